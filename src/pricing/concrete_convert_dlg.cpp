/*
 * Holds the state of a dialog that picks a concrete mix through seven option groups and finds the
 * matching semi-finished product in the system libraries. Each group has a static option table of
 * id, label and search text. m_nSelection keeps the chosen index of each group (-1 for none), and
 * m_bEnabled keeps which options may be picked. Choosing a type applies that type's TypeRule,
 * which resets the other groups' selections and enabled options. Each selection reruns
 * FindMixProduct, which compares the search texts of all seven groups with each product's fields
 * and stores the first match and its display text.
 */
#include "pricing/concrete_convert_dlg.h"

#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "pricing/xt_grid.h"

namespace {

using Option = CConcreteConvertDlg::Option;

// RuleOf switches on the position in this table, so reordering these types changes which rule each
// one gets.
const std::vector<Option> kTypes = {
    {1126, "现场塌落度10~30", "现场塌落度10~30"},   {1127, "预制塌落度10~30", "预制塌落度10~30"},
    {1128, "普通塌落度30~50", "普通塌落度30~50"},   {1129, "普通塌落度50~70", "普通塌落度50~70"},
    {1130, "普通塌落度70~90", "普通塌落度70~90"},   {1131, "普通塌落度90~110", "普通塌落度90~110"},
    {1132, "普通塌落度110~130", "普通塌落度110~130"}, {1133, "普通塌落度130~150", "普通塌落度130~150"},
    {1134, "普通塌落度150~220", "普通塌落度150~220"}, {1135, "防水抗渗", "防水抗渗"},
    {1136, "高强砼", "高强砼"},                     {1137, "高强砼塌落度70~90", "高强砼塌落度70~90"},
    {1138, "商品砼塌落度70~90", "商品砼塌落度70~90"}, {1139, "普通砼", "普通砼"},
    {1140, "路面抗折砼", "路面抗折砼"},             {1141, "搅拌塌落度30~50", "搅拌塌落度30~50"},
};

// A range grade searches the digits of its label: products of a range grade
// store them run together ("C25~30" -> "2530").
const std::vector<Option> kGrades = {
    {1142, "C10", "10"}, {1143, "C15", "15"}, {1144, "C20", "20"}, {1145, "C25", "25"},
    {1146, "C30", "30"}, {1147, "C35", "35"}, {1148, "C40", "40"}, {1149, "C45", "45"},
    {1150, "C50", "50"}, {1151, "C60", "60"}, {1152, "C65", "65"}, {1153, "C70", "70"},
    {1154, "C75", "75"}, {1155, "C80", "80"},
    {1156, "C20~25", "2025"}, {1157, "C20~30", "2030"}, {1158, "C25~30", "2530"}, {1159, "C25~25", "2525"},
    {1160, "C30~30", "3030"}, {1161, "C30~35", "3035"}, {1162, "C35~40", "3540"},
};
const std::vector<Option> kCements = {{1163, "32.5", "32.5"}, {1165, "42.5", "42.5"}};
const std::vector<Option> kSizes = {
    {1174, "φ10", "10"}, {1175, "φ16", "16"}, {1176, "φ20", "20"}, {1177, "φ31.5", "31.5"}, {1178, "φ40", "40"}};
const std::vector<Option> kAggregates = {{1164, "砾石", "砾石"}, {1166, "碎石", "碎石"}};
const std::vector<Option> kImpermeabilities = {{1170, "P6", "P6"}, {1171, "P8", "P8"}, {1172, "P10", "P10"},
                                               {1173, "P12", "P12"}};
const std::vector<Option> kPumpings = {{1168, "泵送", "泵送"}, {1169, "非泵送", "非泵送"}};

// Option indexes of the grade group.
constexpr int C10 = 0, C15 = 1, C20 = 2, C25 = 3, C30 = 4, C35 = 5, C45 = 7, C50 = 8, C80 = 13;
// These are positions in kGrades, not ids, so inserting a grade shifts them and every span built
// from them.
constexpr int C20_25 = 14, C25_30 = 16, C25_25 = 17, C30_35 = 19, C35_40 = 20;

// What choosing a type sets: the defaults of the six other groups and the
// options left enabled.
struct TypeRule {
    // A default of -1 clears that group's selection, so its search text is empty and only products
    // with that field empty can match.
    std::array<int, CConcreteConvertDlg::kGroupCount> defaults;  // [kType] unused
    std::array<std::vector<int>, CConcreteConvertDlg::kGroupCount> enabled;
};

// Both ends are included: Span(C10, C45) gives 0 through 7, which takes in C40 at 6 as well.
std::vector<int> Span(int first, int last)
{
    std::vector<int> indexes;
    for (int i = first; i <= last; ++i) indexes.push_back(i);
    return indexes;
}

// Groups in selection order: type, grade, cement, size, aggregate,
// impermeability, pumping.
TypeRule CastInPlace()
{
    // Sizes 2 to 4 are the three coarsest; impermeability and pumping are left unselected with no
    // option enabled.
    return {{-1, C20, 0, 2, 0, -1, -1}, {{{}, Span(C10, C45), {0, 1}, {2, 3, 4}, {0, 1}, {}, {}}}};
}
// Grades run from firstGrade through C45; for example, Ordinary(C20, ...) enables indexes 2 to 7.
TypeRule Ordinary(int firstGrade, std::vector<int> sizes)
{
    return {{-1, C20, 0, 2, 0, -1, -1}, {{{}, Span(firstGrade, C45), {0, 1}, std::move(sizes), {0, 1}, {}, {}}}};
}
// The only rule that preselects an impermeability (index 1) as well as a pumping option.
TypeRule Waterproof()
{
    std::vector<int> grades = {C20, C25, C30, C35, C20_25, C25_30, C25_25, C30_35, C35_40};
    return {{-1, C20, 0, 2, 0, 1, 0}, {{{}, grades, {0, 1}, {2, 3, 4}, {0, 1}, {0, 1, 2, 3}, {0, 1}}}};
}
TypeRule HighStrength()
{
    // Grades C50 to C80 are indexes 8 to 13; only the second cement and aggregate and the third
    // size are enabled.
    return {{-1, C50, 1, 2, 1, -1, 0}, {{{}, Span(C50, C80), {1}, {2}, {1}, {}, {0, 1}}}};
}

// The rule of a type; null for the types that have none.
const TypeRule* RuleOf(int type)
{
    // Built once on the first call, so the pointers returned stay valid for the rest of the
    // program.
    static const TypeRule castInPlace = CastInPlace();
    static const TypeRule ordinaryAll = Ordinary(C15, {0, 1, 2, 3, 4});
    static const TypeRule ordinaryCoarse = Ordinary(C15, {2, 3, 4});
    static const TypeRule fluid = Ordinary(C20, {2, 3, 4});
    static const TypeRule waterproof = Waterproof();
    static const TypeRule highStrength = HighStrength();
    // Type indexes 11 to 15 have no rule.
    switch (type) {
    case 0: case 1: return &castInPlace;
    case 2: case 3: case 4: case 5: return &ordinaryAll;
    case 6: case 7: return &ordinaryCoarse;
    case 8: return &fluid;
    case 9: return &waterproof;
    case 10: return &highStrength;
    default: return nullptr;
    }
}

}  // namespace

const std::vector<Option>& CConcreteConvertDlg::Options(int group)
{
    static const std::vector<Option> none;
    switch (group) {
    case kType: return kTypes;
    case kGrade: return kGrades;
    case kCement: return kCements;
    case kSize: return kSizes;
    case kAggregate: return kAggregates;
    case kImpermeability: return kImpermeabilities;
    case kPumping: return kPumpings;
    default: return none;
    }
}

const char* CConcreteConvertDlg::GroupCaption(int group)
{
    static const char* const captions[kGroupCount] = {"砼类别", "砼标号", "水泥标号", "粒径",
                                                      "砾石碎石", "抗渗", "是否泵送"};
    return group >= 0 && group < kGroupCount ? captions[group] : "";
}

CConcreteConvertDlg::CConcreteConvertDlg()
{
    // Every group starts unselected, so each search text is empty until a choice is made.
    m_nSelection.fill(-1);
    for (int g = 0; g < kGroupCount; ++g) m_bEnabled[g].assign(Options(g).size(), true);
}

bool CConcreteConvertDlg::IsEnabled(int group, int index) const
{
    if (group < 0 || group >= kGroupCount) return false;
    const auto& enabled = m_bEnabled[static_cast<std::size_t>(group)];
    return index >= 0 && index < static_cast<int>(enabled.size()) && enabled[static_cast<std::size_t>(index)];
}

std::string CConcreteConvertDlg::SearchText(int group) const
{
    if (group < 0 || group >= kGroupCount) return {};
    const int index = m_nSelection[static_cast<std::size_t>(group)];
    const auto& options = Options(group);
    if (index < 0 || index >= static_cast<int>(options.size())) return {};
    return options[static_cast<std::size_t>(index)].search;
}

void CConcreteConvertDlg::OnSelectType(int index)
{
    // An out-of-range index changes nothing, and the result is not recomputed.
    if (index < 0 || index >= static_cast<int>(kTypes.size())) return;
    m_nSelection[kType] = index;
    const TypeRule* rule = RuleOf(index);
    if (!rule) {
        // A type without its own rule leaves every option open and the
        // selections as they were.
        for (int g = kGrade; g < kGroupCount; ++g) m_bEnabled[g].assign(Options(g).size(), true);
    } else {
        for (int g = kGrade; g < kGroupCount; ++g) {
            const auto group = static_cast<std::size_t>(g);
            // The rule's defaults replace earlier choices in every other group, even ones that the
            // new rule still enables.
            m_nSelection[group] = rule->defaults[group];
            m_bEnabled[group].assign(Options(g).size(), false);
            for (int i : rule->enabled[group]) m_bEnabled[group][static_cast<std::size_t>(i)] = true;
        }
    }
    m_pResult = FindMixProduct();
}

void CConcreteConvertDlg::OnSelectOption(int group, int index)
{
    // The type group is rejected here, so type changes must go through OnSelectType, where the
    // type's rule is applied.
    if (group <= kType || group >= kGroupCount) return;
    // An index of -1 is accepted and clears the group's selection.
    if (index < -1 || index >= static_cast<int>(Options(group).size())) return;
    m_nSelection[static_cast<std::size_t>(group)] = index;
    m_pResult = FindMixProduct();
}

const CHLO* CConcreteConvertDlg::FindMixProduct()
{
    const CHLO* found = nullptr;
    // Without a frame or libraries, the result is null and the text is kNoMatch.
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (libs) {
        const std::string grade = SearchText(kGrade), type = SearchText(kType), cement = SearchText(kCement),
                          imperm = SearchText(kImpermeability), aggregate = SearchText(kAggregate),
                          size = SearchText(kSize), pumping = SearchText(kPumping);
        // Fields are compared exactly and the first product in library order wins.
        for (const auto& product : libs->m_pSemiFinishedLib) {
            if (product->m_strConcreteGrade == grade && product->m_strCategory == type &&
                product->m_strCementGrade == cement && product->m_strImpermeability == imperm &&
                product->m_strAggregateKind == aggregate && product->m_strAggregateSize == size &&
                product->m_strPumping == pumping) {
                found = product.get();
                break;
            }
        }
    }
    // For example, the prefix, then the code, two spaces and the name.
    m_strResultText = found ? std::string(kResultPrefix) + found->m_strCode + "  " + found->m_strName : kNoMatch;
    return found;
}

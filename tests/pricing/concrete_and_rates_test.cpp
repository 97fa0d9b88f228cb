// The concrete conversion dialog's type rules and search, and the fee-rate
// dialog with the two rate commands of the project view.
#include <set>

#include "pricing/concrete_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing_test_world.h"
#include "view_world.h"

namespace {

using D = CConcreteConvertDlg;

// Builds a semi-finished product whose fields hold the texts a search compares; its name is the
// code after a fixed prefix, so the result text for code H1 ends in 砼H1.
std::unique_ptr<CHLO> Mix(const std::string& code, const std::string& type, const std::string& grade,
                          const std::string& cement, const std::string& aggregate, const std::string& size,
                          const std::string& pumping, const std::string& imperm)
{
    auto p = std::make_unique<CHLO>();
    p->m_strCode = code;
    p->m_strName = "砼" + code;
    p->m_strCategory = type;
    p->m_strConcreteGrade = grade;
    p->m_strCementGrade = cement;
    p->m_strAggregateKind = aggregate;
    p->m_strAggregateSize = size;
    p->m_strPumping = pumping;
    p->m_strImpermeability = imperm;
    return p;
}

// A dialog wired to a frame whose semi-finished library starts empty and is filled only through
// Add.
struct ConcreteWorld {
    pricing_test::Frame frame;
    CConcreteConvertDlg dlg;
    ConcreteWorld() { dlg.m_pFrame = &frame; }
    void Add(std::unique_ptr<CHLO> p)
    {
        // The map keeps a raw pointer taken before the move; it stays valid because the vector
        // then owns the same object.
        frame.libs.m_mapSemiFinished[p->m_strCode] = p.get();
        frame.libs.m_pSemiFinishedLib.push_back(std::move(p));
    }
    // The option indices of one group that the dialog reports as enabled, checked over every
    // option Options lists for that group.
    std::set<int> Enabled(int group) const
    {
        std::set<int> on;
        for (int i = 0; i < static_cast<int>(D::Options(group).size()); ++i)
            if (dlg.IsEnabled(group, i)) on.insert(i);
        return on;
    }
};

// Inclusive on both ends, so Span(0, 20) holds 21 indices; first greater than last gives an empty
// set.
std::set<int> Span(int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i) s.insert(i);
    return s;
}

// Selections in group order after a type: grade, cement, size, aggregate,
// impermeability, pumping; and the options left enabled.
struct TypeCase {
    int type;
    // Each entry is an option index, and -1 means nothing is selected, as in a new dialog.
    std::array<int, 6> defaults;
    std::set<int> grades, cements, sizes, aggregates, imperms, pumpings;
};

TEST(ConcreteConvertDialog, TypeRulesSetDefaultsAndEnabling)
{
    // none is the empty set that a group with every option disabled gives.
    const std::set<int> all21 = Span(0, 20), both = {0, 1}, coarse = {2, 3, 4}, none;
    // Grade 2, cement 0, size 2, aggregate 0, with impermeability and pumping left unselected.
    const std::array<int, 6> plain = {2, 0, 2, 0, -1, -1};
    const TypeCase cases[] = {
        {0, plain, Span(0, 7), both, coarse, both, none, none},
        {1, plain, Span(0, 7), both, coarse, both, none, none},
        {2, plain, Span(1, 7), both, Span(0, 4), both, none, none},
        {5, plain, Span(1, 7), both, Span(0, 4), both, none, none},
        {6, plain, Span(1, 7), both, coarse, both, none, none},
        {7, plain, Span(1, 7), both, coarse, both, none, none},
        {8, plain, Span(2, 7), both, coarse, both, none, none},
        {9, {2, 0, 2, 0, 1, 0}, {2, 3, 4, 5, 14, 16, 17, 19, 20}, both, coarse, both, Span(0, 3), both},
        {10, {8, 1, 2, 1, -1, 0}, Span(8, 13), {1}, {2}, {1}, none, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(D::Options(D::kType)[static_cast<std::size_t>(c.type)].label);
        ConcreteWorld w;
        // Choices made before the type are overridden by its defaults.
        w.dlg.OnSelectOption(D::kGrade, 13);
        w.dlg.OnSelectOption(D::kImpermeability, 3);
        w.dlg.OnSelectType(c.type);
        const std::array<int, 6> got = {w.dlg.m_nSelection[D::kGrade], w.dlg.m_nSelection[D::kCement],
                                        w.dlg.m_nSelection[D::kSize], w.dlg.m_nSelection[D::kAggregate],
                                        w.dlg.m_nSelection[D::kImpermeability], w.dlg.m_nSelection[D::kPumping]};
        EXPECT_EQ(got, c.defaults);
        EXPECT_EQ(w.Enabled(D::kGrade), c.grades);
        EXPECT_EQ(w.Enabled(D::kCement), c.cements);
        EXPECT_EQ(w.Enabled(D::kSize), c.sizes);
        EXPECT_EQ(w.Enabled(D::kAggregate), c.aggregates);
        EXPECT_EQ(w.Enabled(D::kImpermeability), c.imperms);
        EXPECT_EQ(w.Enabled(D::kPumping), c.pumpings);
        // Choosing any type never disables another type: all 16 stay enabled.
        EXPECT_EQ(w.Enabled(D::kType), Span(0, 15));
        // No product is added in these cases, so each search ends in the no-match text.
        EXPECT_EQ(w.dlg.m_strResultText, D::kNoMatch);
    }
    // The five types without a rule leave every option open and the
    // selections as they were, and search.
    for (int type : {11, 12, 13, 14, 15}) {
        ConcreteWorld w;
        // Type 10 first narrows the options, so the next type must open them all again while
        // keeping grade 9.
        w.dlg.OnSelectType(10);
        w.dlg.OnSelectOption(D::kGrade, 9);
        // Matches every text type 10's defaults plus grade 9 give: grade 9 searches as "60", and
        // impermeability unselected searches as an empty text.
        w.Add(Mix("X", D::Options(D::kType)[static_cast<std::size_t>(type)].search, "60", "42.5", "碎石", "20",
                  "泵送", ""));
        w.dlg.OnSelectType(type);
        EXPECT_EQ(w.dlg.m_nSelection[D::kGrade], 9);
        EXPECT_EQ(w.Enabled(D::kGrade), all21);
        EXPECT_EQ(w.Enabled(D::kImpermeability), Span(0, 3));
        ASSERT_NE(w.dlg.m_pResult, nullptr) << type;
        EXPECT_EQ(w.dlg.m_pResult->m_strCode, "X");
    }
}

TEST(ConcreteConvertDialog, SearchTextsOfTheGrades)
{
    // Ranged grades search as their two bounds run together, so index 16 gives "2530".
    const std::pair<int, const char*> cases[] = {
        {0, "10"}, {2, "20"}, {8, "50"}, {9, "60"}, {13, "80"},
        {14, "2025"}, {15, "2030"}, {16, "2530"}, {17, "2525"}, {18, "3030"}, {19, "3035"}, {20, "3540"}};
    for (const auto& [index, text] : cases) {
        ConcreteWorld w;
        w.dlg.OnSelectOption(D::kGrade, index);
        EXPECT_EQ(w.dlg.SearchText(D::kGrade), text) << D::Options(D::kGrade)[static_cast<std::size_t>(index)].label;
    }
    ConcreteWorld w;
    // With no selection the search text is empty.
    EXPECT_EQ(w.dlg.SearchText(D::kGrade), "");
    w.dlg.OnSelectOption(D::kSize, 3);
    EXPECT_EQ(w.dlg.SearchText(D::kSize), "31.5");
}

TEST(ConcreteConvertDialog, SearchFindsTheFirstProductOfTheSevenTexts)
{
    ConcreteWorld w;
    // A new dialog: nothing selected, everything enabled, no result.
    EXPECT_EQ(w.dlg.m_nSelection, (std::array<int, 7>{-1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(w.dlg.m_strResultText, "");
    EXPECT_EQ(w.dlg.m_pResult, nullptr);
    w.dlg.OnSelectType(10);
    // Selecting a type searches at once, even in an empty library.
    EXPECT_EQ(w.dlg.m_strResultText, D::kNoMatch);  // an empty library

    w.Add(Mix("P1", "普通塌落度30~50", "20", "32.5", "砾石", "20", "泵送", ""));
    w.Add(Mix("H1", "高强砼", "50", "42.5", "碎石", "20", "泵送", ""));
    w.Add(Mix("H2", "高强砼", "50", "42.5", "碎石", "20", "泵送", ""));
    w.Add(Mix("W1", "防水抗渗", "20", "32.5", "砾石", "20", "泵送", "P10"));
    w.Add(Mix("W2", "防水抗渗", "2530", "32.5", "砾石", "20", "泵送", "P8"));

    // Adding products does not search again; choosing the type again does.
    w.dlg.OnSelectType(10);
    ASSERT_NE(w.dlg.m_pResult, nullptr);
    EXPECT_EQ(w.dlg.m_pResult->m_strCode, "H1");  // the earlier of two equal products
    EXPECT_EQ(w.dlg.m_strResultText, "对应选中的半成品:H1  砼H1");

    // Type 9's defaults select impermeability 1, which searches as P8. Grade 2 searches as "20",
    // so W2 (grade 2530) is not found, and W1 is not found because it holds P10.
    w.dlg.OnSelectType(9);  // 防水抗渗 after 高强砼
    EXPECT_EQ(w.dlg.SearchText(D::kGrade), "20");
    EXPECT_EQ(w.dlg.SearchText(D::kCement), "32.5");
    EXPECT_EQ(w.dlg.SearchText(D::kAggregate), "砾石");
    EXPECT_EQ(w.dlg.SearchText(D::kImpermeability), "P8");
    EXPECT_EQ(w.dlg.SearchText(D::kPumping), "泵送");
    EXPECT_EQ(w.dlg.m_pResult, nullptr);
    w.dlg.OnSelectOption(D::kImpermeability, 2);  // P10 searches at once
    ASSERT_NE(w.dlg.m_pResult, nullptr);
    EXPECT_EQ(w.dlg.m_pResult->m_strCode, "W1");
    // Back to P8; then grade 16 searches "2530", which only W2 holds.
    w.dlg.OnSelectOption(D::kImpermeability, 1);
    w.dlg.OnSelectOption(D::kGrade, 16);  // C25~30
    ASSERT_NE(w.dlg.m_pResult, nullptr);
    EXPECT_EQ(w.dlg.m_pResult->m_strCode, "W2");

    // A pumped product is never found under a 普通 type (pumping stays none).
    w.dlg.OnSelectType(2);
    EXPECT_EQ(w.dlg.m_pResult, nullptr);
}

// ---------------------------------------------------------------------------
// The fee-rate dialog

TEST(QuotaRateDialog, ConfirmWritesAllThreeOnlyWhenOneChanged)
{
    CQDDEO quota;
    quota.m_dManageRate = 6.5;
    quota.m_dProfitRate = 4;
    quota.m_dRiskRate = 0;
    ScriptedPrompts prompts;
    CQuotaRateDlg dlg;
    dlg.m_pQuota = &quota;
    dlg.m_pPrompts = &prompts;
    // OnInitDialog writes the rates as text without trailing zeros, so 4.0 shows as "4".
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_strManageRate, "6.5");
    EXPECT_EQ(dlg.m_strProfitRate, "4");
    // Texts left as they were are accepted, but nothing is marked as edited.
    EXPECT_TRUE(dlg.OnConfirm());
    EXPECT_EQ(quota.m_bRatesEdited, 0);

    // Each refused text adds one message and keeps the dialog open, so the five texts give five
    // messages.
    for (const char* bad : {"", "abc", "4.5x", "1e", "--1"}) {
        dlg.m_strProfitRate = bad;
        EXPECT_FALSE(dlg.OnConfirm()) << bad;
    }
    EXPECT_EQ(prompts.messages.size(), 5u);
    EXPECT_EQ(quota.m_dProfitRate, 4);
    EXPECT_EQ(quota.m_bRatesEdited, 0);

    // Blanks around a figure and a leading plus sign are accepted as numbers.
    dlg.m_strManageRate = " 7 ";
    dlg.m_strProfitRate = "+5.25";
    EXPECT_TRUE(dlg.OnConfirm());
    EXPECT_EQ(quota.m_dManageRate, 7);
    EXPECT_EQ(quota.m_dProfitRate, 5.25);
    // The risk rate is written back unchanged, yet the flag is set because other rates changed.
    EXPECT_EQ(quota.m_dRiskRate, 0);
    EXPECT_EQ(quota.m_bRatesEdited, 1);
}

}  // namespace

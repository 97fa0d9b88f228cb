/*
 * Builds the whole demo folder from DemoData. FolderWriter turns each source table into the
 * model's in-memory records (catalogue trees, quota, bill, semi-finished and self-material
 * records, rate and program rows, item tables, information prices) and passes them to the model's
 * writers. Run calls the steps in a fixed order, stops at the first failure and keeps its message.
 * The semi-finished step has to come before every step that builds quotas, because quota lines
 * copy its products. Each record library is written as a version, a count and then the records,
 * and each catalogue node gets its record's file offset before the catalogue itself is saved.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <system_error>

#include "demo_data.h"
#include "demo_gen.h"
#include "model/bill_records.h"
#include "model/application.h"
#include "model/catalogue_records.h"
#include "model/doc_lifecycle.h"
#include "model/info_prices.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "model/table_files.h"
#include "model/tips.h"
#include "platform/archive.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"
#include "pricing/system_variables.h"

namespace fs = std::filesystem;

namespace {

// Node kinds of the catalogues, as every reader of the system takes them.
constexpr std::int32_t kQuotaNodeKind = 8;      // plus the speciality 1..6
constexpr std::int32_t kBillNodeKind = 1;       // a bill item
constexpr std::int32_t kSemiProductKind = 6;    // a semi-finished product (bit 1 or 2)
constexpr std::int32_t kSemiGroupKind = 1;      // a group of products (bit 0)
// Written first in every raw library, in the element and template archives, in each guide group
// and bill record, and passed to the information-price writer.
constexpr std::int32_t kFileVersion = 10;

// Display numbers for program rows: 19 for level A and ten for level C. Level B uses "<n>" up to
// 19. Once a level's table runs out, NumberRows gives no number.
const char* const kLevelOneNumbers[] = {"(一)", "(二)", "(三)", "(四)", "(五)", "(六)", "(七)",
                                        "(八)", "(九)", "(十)", "(十一)", "(十二)", "(十三)",
                                        "(十四)", "(十五)", "(十六)", "(十七)", "(十八)", "(十九)"};
const char* const kLevelThreeNumbers[] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩"};

// Rounds by formatting to two decimals and reading the text back. For example, 4.319 becomes
// "4.32" and then 4.32.
double Round2(double value) { return ReadLeadingNumber(FormatFixed(value, 2)); }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Searching again from pos + to.size() skips the text just inserted, so a replacement that
    // contains `from` is not replaced again and the loop always ends.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

template <class T>
std::map<std::string, const T*> ByCode(const std::vector<T>& rows)
{
    std::map<std::string, const T*> index;
    // If two rows share a code, the later row wins. The pointers point into `rows`, so they stay
    // valid only while that vector is unchanged.
    for (const auto& row : rows) index[row.code] = &row;
    return index;
}

// The files the rows name, each once, in the order they first appear.
template <class T>
std::vector<std::string> FileNames(const std::vector<T>& rows)
{
    std::vector<std::string> files;
    for (const auto& row : rows)
        if (std::find(files.begin(), files.end(), row.file) == files.end()) files.push_back(row.file);
    return files;
}

// Depth first over a catalogue tree, the node before its children.
void Walk(CMLO& node, const std::function<void(CMLO&)>& visit)
{
    visit(node);
    for (auto& child : node.m_pChildren) Walk(*child, visit);
}

template <class Node>
Node* AddChild(Node& parent, std::unique_ptr<Node> child)
{
    // The parent takes ownership. The returned raw pointer stays valid as long as the parent's
    // child list keeps that node.
    child->m_pParent = &parent;
    parent.m_pChildren.push_back(std::move(child));
    return parent.m_pChildren.back().get();
}

std::unique_ptr<CMLO> NewNode(const std::string& code, const std::string& name, std::int32_t kind,
                              const std::string& unit = {})
{
    // Kind 0 is used throughout for root, group and chapter nodes, which carry no record.
    auto node = std::make_unique<CMLO>();
    node->m_nKind = kind;
    node->m_strCode = code;
    node->m_strName = name;
    node->m_strUnit = unit;
    return node;
}

// Writes every library, supplement, information-price and settings file of the folder from one
// DemoData. Its members keep only the first error, plus the semi-finished products that later
// quota steps copy.
class FolderWriter {
public:
    FolderWriter(const DemoData& d, const std::string& target)
        : m_d(d),
          m_root(target),
          m_lib(JoinPath(target, kLibFolderName)),
          m_supp(JoinPath(target, kSuppFolderName)),
          m_info(JoinPath(target, kInfoPriceFolderName)),
          m_materials(ByCode(d.materials)),
          m_selfMaterials(ByCode(d.selfMaterials))
    {
    }

    bool Run(std::string* error)
    {
        // The order matters. Folders must exist before any save, and WriteSemiFinished fills
        // m_semiIndex, which MakeQuota uses in the quota, supplement and item-table steps.
        MakeFolders();
        if (m_ok) WriteMaterialCatalogue();
        if (m_ok) WriteSemiFinished();
        if (m_ok) WriteQuotaLibraries();
        if (m_ok) WriteSupplements();
        if (m_ok) WriteBillLibrary();
        if (m_ok) WriteMeasureLibraries();
        if (m_ok) WriteFeeRates();
        if (m_ok) WritePrograms();
        if (m_ok) WriteItemTables();
        if (m_ok) WriteInfoPrices();
        if (m_ok) WriteSettings();
        if (m_ok) WriteReportSettings();
        if (m_ok) WriteTips();
        if (m_ok) WriteExcelTemplate();
        if (!m_ok && error) *error = m_error;
        return m_ok;
    }

private:
    void Fail(const std::string& what)
    {
        // Only the first failure's message is kept, so the reported error names the earliest file
        // that failed. Later failures only keep m_ok false.
        if (m_ok) m_error = what;
        m_ok = false;
    }

    void MakeFolder(const std::string& path)
    {
        std::error_code ec;
        // A folder that already exists is not an error here. Only a folder that cannot be made
        // fails the run.
        fs::create_directories(path, ec);
        if (ec) Fail(path + ": " + ec.message());
    }

    void MakeFolders()
    {
        MakeFolder(m_root);
        MakeFolder(m_lib);
        MakeFolder(m_supp);
        MakeFolder(m_info);
        MakeFolder(JoinPath(m_root, kQuoteFolderName));
        // Makes only the regions listed in m_d.regions. WriteInfoPrices writes into these folders
        // and creates none of its own.
        for (const auto& region : m_d.regions) MakeFolder(JoinPath(m_info, region));
    }

    void Save(const CArchive& ar, const std::string& path)
    {
        std::string why;
        // Saving sets m_ok through Fail but does not stop the step that called it. The remaining
        // steps are skipped by Run's m_ok checks.
        if (!ar.SaveToFile(path, &why)) Fail(path + ": " + why);
    }

    void Save(const RawWriter& raw, const std::string& path)
    {
        std::string why;
        if (!raw.SaveTo(path, &why)) Fail(path + ": " + why);
    }

    // ---- material catalogue ----

    void WriteMaterialCatalogue()
    {
        // at() throws std::out_of_range if the sources have no such root, and nothing here catches
        // it. The same holds for every at() lookup below.
        const DemoGroup& rootRow = m_d.roots.at("材料");
        CCLMLO root;
        root.m_strCode = rootRow.code;
        root.m_strName = rootRow.name;
        std::map<std::string, CCLMLO*> groups;
        for (const auto& g : m_d.materialGroups) {
            auto node = std::make_unique<CCLMLO>();
            node->m_strCode = g.code;
            node->m_strName = g.name;
            // Material groups form one level under the root. Materials are hung under them by
            // group code in the next loop.
            groups[g.code] = AddChild(root, std::move(node));
        }
        for (const auto& m : m_d.materials) {
            auto node = std::make_unique<CCLMLO>();
            node->m_nKind = CCLMLO::kKindMaterial;
            node->m_strCode = m.code;
            node->m_strName = m.name;
            node->m_strSpec = m.spec;
            node->m_strUnit = m.unit;
            node->m_dPrice = m.price;
            node->m_strCategory = m.category;
            node->m_strNature = m.nature;
            AddChild(*groups.at(m.group), std::move(node));
        }
        CArchive ar;
        CodeMap<CCLMLO> index;
        WriteCatalogue(ar, root, index);
        Save(ar, JoinPath(m_lib, kMaterialCatalogueFile));
    }

    // ---- semi-finished catalogue and library ----

    void WriteSemiFinished()
    {
        const DemoGroup& rootRow = m_d.roots.at("半成品");
        auto root = NewNode(rootRow.code, rootRow.name, 0);
        std::map<std::string, CMLO*> groups;
        // Products are placed under their group in source order. Their kind carries
        // kSemiProductKind, and groups carry kSemiGroupKind.
        for (const auto& g : m_d.semiGroups) groups[g.code] = AddChild(*root, NewNode(g.code, g.name, kSemiGroupKind));
        for (const auto& s : m_d.semiFinished)
            AddChild(*groups.at(s.group), NewNode(s.code, s.name, kSemiProductKind, s.unit));
        CArchive catalogue;
        CodeMap<CMLO> index;
        WriteCatalogue(catalogue, *root, index);
        Save(catalogue, JoinPath(m_lib, kSemiFinishedCatalogueFile));

        // Non-owning lookup used only while components are added. Ownership stays in
        // m_semiFinished.
        std::map<std::string, CHLO*> products;
        for (const auto& s : m_d.semiFinished) {
            auto product = std::make_unique<CHLO>();
            product->m_strCode = s.code;
            product->m_strName = s.name;
            product->m_strUnit = s.unit;
            product->m_strCategory = s.category;
            product->m_strConcreteGrade = s.concreteGrade;
            product->m_strCementGrade = s.cementGrade;
            product->m_strAggregateKind = s.aggregateKind;
            product->m_strAggregateSize = s.aggregateSize;
            product->m_strPumping = s.pumping;
            product->m_strImpermeability = s.impermeability;
            products[s.code] = product.get();
            m_semiFinished.push_back(std::move(product));
        }
        for (const auto& c : m_d.components) {
            const DemoMaterial& m = *m_materials.at(c.material);
            auto line = std::make_unique<CQDZMO>();
            line->m_strCode = m.code;
            line->m_dContent = c.content;
            line->m_dPrice = m.price;
            line->m_strCategory = m.category;
            line->m_strNature = m.nature;
            // The product price grows with each component line. Each product is rounded first and
            // the running sum again, so a content of 0.35 at 12.34 (4.319) adds 4.32.
            CHLO& product = *products.at(c.product);
            // The price the semi-finished library keeps: each component's
            // content times its catalogue price, to two decimals, summed.
            product.m_dPrice = Round2(product.m_dPrice + Round2(c.content * m.price));
            product.m_pComponents.push_back(std::move(line));
        }
        // The index is built only after all components are added, so MakeQuota copies products
        // with their final summed prices.
        for (const auto& product : m_semiFinished) m_semiIndex[product->m_strCode] = product.get();
        CArchive library;
        WriteSemiFinishedLibrary(library, m_semiFinished);
        Save(library, JoinPath(m_lib, kSemiFinishedLibraryFile));
    }

    // ---- quota records ----

    // A quota as the library reader makes it: code, name, unit, fee category and
    // its lines, a semi-finished line being a copy of the product.
    std::unique_ptr<CQDDEO> MakeQuota(const DemoQuota& q) const
    {
        // Quota lines come in source order. A code found among the semi-finished products becomes
        // a full product copy; any other code becomes a plain line.
        auto quota = std::make_unique<CQDDEO>();
        quota->m_strCode = q.code;
        quota->m_strName = q.name;
        quota->m_strUnit = q.unit;
        quota->m_strFeeCategory = q.feeCategory;
        for (const auto& l : q.lines) {
            auto semi = m_semiIndex.find(l.code);
            // The product copy takes the quota's own content in place of the product's, with the
            // fixed expressions "HL" and "DJ".
            if (semi != m_semiIndex.end()) {
                auto product = std::make_unique<CHLO>();
                product->CopyFrom(*semi->second);
                product->m_dContent = l.content;
                product->m_strContentExpr = "HL";
                product->m_strPriceExpr = "DJ";
                quota->m_pSubLines.push_back(std::move(product));
                continue;
            }
            // A plain line keeps only code, content and nature. Its price is not set here.
            auto line = std::make_unique<CQDZMO>();
            line->m_strCode = l.code;
            line->m_dContent = l.content;
            // The nature comes from the main catalogue first, then from the self-supplement
            // materials. A code in neither leaves the nature empty.
            if (auto m = m_materials.find(l.code); m != m_materials.end())
                line->m_strNature = m->second->nature;
            else if (auto s = m_selfMaterials.find(l.code); s != m_selfMaterials.end())
                line->m_strNature = s->second->nature;
            quota->m_pSubLines.push_back(std::move(line));
        }
        return quota;
    }

    // ---- quota catalogue and the six speciality libraries ----

    void WriteQuotaLibraries()
    {
        const DemoGroup& rootRow = m_d.roots.at("定额");
        auto root = NewNode(rootRow.code, rootRow.name, 0);
        std::map<int, CMLO*> specialities;
        for (const auto& s : m_d.specialities)
            specialities[s.speciality] = AddChild(*root, NewNode(s.quotaNode, s.quotaNodeName, 0));
        std::map<std::string, CMLO*> chapters;
        std::map<std::string, int> chapterSpeciality;
        for (const auto& c : m_d.chapters) {
            // A chapter's parent must appear earlier in the source rows, otherwise chapters.at
            // throws. Chapters without a parent sit directly under their speciality node.
            CMLO& parent = c.parent.empty() ? *specialities.at(c.speciality) : *chapters.at(c.parent);
            chapters[c.code] = AddChild(parent, NewNode(c.code, c.name, 0));
            chapterSpeciality[c.code] = c.speciality;
        }
        std::map<std::string, const DemoQuota*> quotas;
        std::map<int, int> counts;
        for (const auto& q : m_d.quotas) {
            // The speciality comes from the quota's chapter, not from the quota row itself. A
            // quota in chapter C of speciality 3 therefore gets node kind 8 + 3 = 11.
            const int s = chapterSpeciality.at(q.chapter);
            AddChild(*chapters.at(q.chapter), NewNode(q.code, q.name, kQuotaNodeKind + s, q.unit));
            quotas[q.code] = &q;
            // Counts each speciality's quotas so the library header can give the record count
            // before the records follow.
            ++counts[s];
        }
        // Each library holds its records in catalogue order; every quota node
        // gets the offset of its record.
        for (const auto& [s, node] : specialities) {
            // Writes one library per speciality present in the sources, in ascending speciality
            // number. counts[s] writes 0 for a speciality without quotas.
            RawWriter file;
            file.WriteInt32(kFileVersion);
            file.WriteInt32(counts[s]);
            Walk(*node, [&](CMLO& n) {
                // Chapter and speciality nodes have kind 0 and are skipped. A quota node of kind
                // 11 passes, because 11 & 8 is 8.
                if (!(n.m_nKind & kQuotaNodeKind)) return;
                // The offset is taken just before the record is written, so it points to the start
                // of that record in this speciality's file.
                n.m_nOffset = static_cast<std::int32_t>(file.Position());
                WriteQuotaLibraryRecord(file, *MakeQuota(*quotas.at(n.m_strCode)));
            });
            Save(file, JoinPath(m_lib, QuotaLibraryFileName(s)));
        }
        // The catalogue is written only after every Walk, so the saved nodes carry the offsets
        // just set.
        CArchive catalogue;
        CodeMap<CMLO> index;
        WriteCatalogue(catalogue, *root, index);
        Save(catalogue, JoinPath(m_lib, kQuotaCatalogueFile));
    }

    // ---- supplements ----

    void WriteSupplements()
    {
        const DemoGroup& rootRow = m_d.roots.at("省补");
        auto root = NewNode(rootRow.code, rootRow.name, 0);
        std::map<int, CMLO*> specialities;
        for (const auto& s : m_d.specialities)
            specialities[s.speciality] = AddChild(*root, NewNode(s.provNode, s.provNodeName, 0));
        // Both supplement libraries draw from supplementQuotas. A row belongs to a library when
        // its chapter field equals the library name.
        for (const char* library : {"省补", "自补"}) {
            std::vector<const DemoQuota*> rows;
            for (const auto& q : m_d.supplementQuotas)
                if (q.chapter == library) rows.push_back(&q);
            RawWriter file;
            file.WriteInt32(kFileVersion);
            file.WriteInt32(static_cast<std::int32_t>(rows.size()));
            // Only 省补 records get catalogue nodes. 自补 records are written to their file with no
            // catalogue entry.
            const bool provincial = std::string(library) == "省补";
            for (const DemoQuota* q : rows) {
                // The offset is taken before the record is written, just as for the main
                // libraries.
                const auto offset = static_cast<std::int32_t>(file.Position());
                WriteQuotaLibraryRecord(file, *MakeQuota(*q));
                if (!provincial) continue;
                // The speciality is the first character of the code as a digit, so code "3-001"
                // goes under speciality 3. A first character that names no speciality throws from
                // at().
                const int s = q->code[0] - '0';
                CMLO* node = AddChild(*specialities.at(s), NewNode(q->code, q->name, kQuotaNodeKind + s, q->unit));
                node->m_nOffset = offset;
            }
            Save(file, JoinPath(m_supp, provincial ? kProvQuotaFile : kSelfQuotaFile));
        }
        CArchive catalogue;
        CodeMap<CMLO> index;
        WriteCatalogue(catalogue, *root, index);
        Save(catalogue, JoinPath(m_supp, kProvQuotaCatalogueFile));

        // Self-supplement materials, in code order of their GBK bytes.
        std::vector<const DemoSelfMaterial*> materials;
        for (const auto& m : m_d.selfMaterials) materials.push_back(&m);
        // stable_sort keeps source order for codes that compare equal.
        std::stable_sort(materials.begin(), materials.end(), [](const auto* a, const auto* b) {
            return CompareGbk(a->code, b->code) < 0;
        });
        RawWriter file;
        file.WriteInt32(kFileVersion);
        file.WriteInt32(static_cast<std::int32_t>(materials.size()));
        for (const auto* m : materials) {
            CXCLO record;
            record.m_strCode = m->code;
            record.m_strName = m->name;
            record.m_strSpec = m->spec;
            record.m_strUnit = m->unit;
            record.m_dBasePrice = m->basePrice;
            record.m_dPrice = m->price;
            record.m_strCategory = m->category;
            record.m_strNature = m->nature;
            WriteSelfMaterialRecord(file, record);
        }
        Save(file, JoinPath(m_supp, kSelfMaterialFile));
    }

    // ---- bill catalogue, bill-item library and guide ----

    static void WriteGuideGroups(RawWriter& file, const std::vector<const DemoGuideGroup*>& groups)
    {
        // Each group is written as the group count, then per group the version, a zero, the name,
        // the line count and the lines.
        file.WriteInt32(static_cast<std::int32_t>(groups.size()));
        for (const auto* g : groups) {
            file.WriteInt32(kFileVersion);
            file.WriteInt32(0);
            file.WriteString(g->name);
            file.WriteInt32(static_cast<std::int32_t>(g->lines.size()));
            for (const auto& line : g->lines) file.WriteString(line);
        }
    }

    void WriteBillLibrary()
    {
        const DemoGroup& rootRow = m_d.roots.at("清单");
        auto root = NewNode(rootRow.code, rootRow.name, 0);
        std::map<std::string, CMLO*> chapters;
        for (const auto& c : m_d.billChapters) {
            CMLO& parent = c.parent.empty() ? *root : *chapters.at(c.parent);
            chapters[c.code] = AddChild(parent, NewNode(c.code, c.name, 0));
        }
        std::map<std::string, const DemoBillItem*> items;
        for (const auto& b : m_d.billItems) {
            AddChild(*chapters.at(b.chapter), NewNode(b.code, b.name, kBillNodeKind, b.unit));
            items[b.code] = &b;
        }
        std::map<std::string, std::vector<const DemoGuideGroup*>> features, works;
        // Guide groups are split by their feature flag into feature and work groups per bill code,
        // each keeping source order.
        for (const auto& g : m_d.guide) (g.feature ? features : works)[g.bill].push_back(&g);

        RawWriter file;
        file.WriteInt32(kFileVersion);
        // The count is the number of bill items, while the records follow in catalogue order. Each
        // item therefore has to sit under a chapter, and at() throws otherwise.
        file.WriteInt32(static_cast<std::int32_t>(m_d.billItems.size()));
        Walk(*root, [&](CMLO& n) {
            if (n.m_nKind != kBillNodeKind) return;
            const DemoBillItem& b = *items.at(n.m_strCode);
            // The offset is taken before the version integer, so it points to the start of the
            // record.
            n.m_nOffset = static_cast<std::int32_t>(file.Position());
            // The first integer becomes a loaded bill item's version.
            file.WriteInt32(kFileVersion);
            file.WriteInt32(0);
            file.WriteString(b.code);
            file.WriteString(b.name);
            file.WriteString(b.unit);
            file.WriteString(b.rule);
            // operator[] gives an empty list for an item with no guide, so its record holds a
            // group count of 0.
            WriteGuideGroups(file, features[b.code]);
            WriteGuideGroups(file, works[b.code]);
        });
        Save(file, JoinPath(m_lib, kBillLibraryFile));

        // As with the quota catalogue, this is saved after the Walk so the node offsets are
        // included.
        CArchive catalogue;
        CodeMap<CMLO> index;
        WriteCatalogue(catalogue, *root, index);
        Save(catalogue, JoinPath(m_lib, kBillCatalogueFile));
    }

    // ---- measure(一) libraries ----

    void WriteMeasureLibraries()
    {
        OwningList<CCSXMYS> elements;
        std::map<std::string, const CCSXMYS*> byCode;
        for (const auto& e : m_d.elements) {
            auto element = std::make_unique<CCSXMYS>();
            element->m_strCode = e.code;
            element->m_strName = e.name;
            element->m_dRate = e.rate;
            byCode[e.code] = element.get();
            elements.push_back(std::move(element));
        }
        CArchive elementFile;
        // The element archive starts with the version, followed by the element list.
        elementFile.WriteInt32(kFileVersion);
        SerializePlainList(elementFile, elements);
        Save(elementFile, JoinPath(m_lib, kMeasureElementFile));

        std::map<int, OwningList<CCSXM>> templates;
        // Consecutive rows of a speciality with the same template code fill one template. If a
        // code reappears after a different code, a second template with that code is started.
        for (const auto& row : m_d.templates) {
            auto& list = templates[row.speciality];
            if (list.empty() || list.back()->m_strCode != row.templateCode) {
                auto t = std::make_unique<CCSXM>();
                t->m_strCode = row.templateCode;
                t->m_strCategory = row.category;
                list.push_back(std::move(t));
            }
            auto element = std::make_unique<CCSXMYS>();
            element->CopyFrom(*byCode.at(row.element));
            // Each template element is a copy of the catalogue element with the row's own rate in
            // place of the catalogue rate.
            element->m_dRate = row.rate;
            list.back()->m_pElements.push_back(std::move(element));
        }
        CArchive templateFile;
        templateFile.WriteInt32(kFileVersion);
        // Writes a list for every speciality from 1 to kSpecialityCount, empty where the sources
        // give none, so a reader can take them by position.
        for (int s = 1; s <= kSpecialityCount; ++s) SerializePlainList(templateFile, templates[s]);
        Save(templateFile, JoinPath(m_lib, kMeasureTemplateFile));
    }

    // ---- default fee rates ----

    void WriteFeeRates()
    {
        RateGroups groups;
        // Group g takes the rows whose list name equals kDemoRateLists[g], in source order. Rows
        // naming no listed group are not written.
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const auto& r : m_d.feeRates) {
                if (r.list != kDemoRateLists[g]) continue;
                auto rate = std::make_unique<CGLFO>();
                rate->m_strCode = r.code;
                rate->m_strName = r.name;
                rate->m_dRate = r.rate;
                rate->m_strBase = r.base;
                groups[g].push_back(std::move(rate));
            }
        }
        const std::string path = JoinPath(m_lib, kDefaultRatesFile);
        std::string why;
        if (!WriteRateFile(path, groups, &why)) Fail(path + ": " + why);
    }

    // ---- calculation programs ----

    // The names and computation texts as the program table shows them: "BH"
    // replaced by the display number of the row's level, row codes in the texts
    // by those numbers and system variables by their texts.
    static void NumberRows(OwningList<CZJO>& rows)
    {
        // The first pass gives display numbers, the second rewrites computation texts with them.
        // Rows are taken in file order, and only rows whose name holds "BH" use up a number.
        std::map<std::string, std::string> numbers;
        int one = 0, two = 0, three = 0;
        for (auto& row : rows) {
            // The level is the first character of the code. An empty code counts as no level and
            // resets the level-three counter.
            const char level = row->m_strCode.empty() ? ' ' : row->m_strCode[0];
            // For example, rows A1, B1, B2, C1, A2, all named with "BH", get (一), <1>, <2>, ①,
            // (二). A resets B, and any non-C row resets C.
            if (level == 'A') two = 0;
            if (level != 'C') three = 0;
            row->m_strShownName = row->m_strName;
            if (row->m_strName.find("BH") == std::string::npos) continue;
            std::string number;
            if (level == 'A' && one < 19) number = kLevelOneNumbers[one++];
            else if (level == 'B' && two < 19) number = "<" + std::to_string(++two) + ">";
            else if (level == 'C' && three < 10) number = kLevelThreeNumbers[three++];
            // When a level's numbers run out, the shown name keeps "BH" and the code is not
            // mapped.
            if (number.empty()) continue;
            ReplaceAll(row->m_strShownName, "BH", number);
            numbers[row->m_strCode] = number;
        }
        for (auto& row : rows) {
            // The placeholder text that WritePrograms stores for an empty source text is shown as
            // empty.
            std::string text = row->m_strText == "请填写具体内容" ? std::string() : row->m_strText;
            // Row codes are replaced in the map's code order, then system variables are replaced
            // by their descriptions.
            for (const auto& [code, number] : numbers) ReplaceAll(text, code, number);
            for (const auto& [code, shown] : SystemVariableDescriptions()) ReplaceAll(text, code, shown);
            row->m_strShownText = text;
        }
    }

    // Writes one program file per distinct file name, in first-appearance order, each with its
    // rows in source order.
    void WritePrograms()
    {
        for (const auto& name : FileNames(m_d.programs)) {
            OwningList<CZJO> rows;
            for (const auto& r : m_d.programs) {
                if (r.file != name) continue;
                auto row = std::make_unique<CZJO>();
                row->m_strCode = r.code;
                row->m_strName = r.name;
                row->m_strFormula = r.formula;
                // An empty source text is stored as the placeholder, which NumberRows then shows
                // as empty.
                row->m_strText = r.text.empty() ? "请填写具体内容" : r.text;
                rows.push_back(std::move(row));
            }
            NumberRows(rows);
            const std::string path = JoinPath(m_lib, name);
            std::string why;
            if (!WriteProgramFile(path, rows, &why)) Fail(path + ": " + why);
        }
    }

    // ---- default item tables ----

    void WriteItemTables()
    {
        // Only main-library quotas are looked up here. A code found only among the supplements
        // throws from at().
        const auto quotas = ByCode(m_d.quotas);
        for (const auto& name : FileNames(m_d.itemTables)) {
            OwningList<CQDXMO> items;
            for (const auto& r : m_d.itemTables) {
                if (r.file != name) continue;
                auto item = std::make_unique<CQDXMO>();
                item->m_strCode = r.code;
                item->m_strName = r.name;
                item->m_strUnit = r.unit;
                // The quotas are built like library records, so semi-finished lines carry product
                // copies with final prices.
                for (const auto& code : r.quotas) item->m_pQuotaItems.push_back(MakeQuota(*quotas.at(code)));
                items.push_back(std::move(item));
            }
            const std::string path = JoinPath(m_lib, name);
            std::string why;
            if (!WriteItemTableFile(path, items, &why)) Fail(path + ": " + why);
        }
    }

    // ---- information prices ----

    void WriteInfoPrices()
    {
        // Distinct (region, file) pairs in first-appearance order. Each pair becomes one file
        // holding its entries in source order.
        std::vector<std::pair<std::string, std::string>> files;  // region, file
        for (const auto& p : m_d.infoPrices) {
            const std::pair<std::string, std::string> key{p.region, p.file};
            if (std::find(files.begin(), files.end(), key) == files.end()) files.push_back(key);
        }
        for (const auto& [region, name] : files) {
            std::vector<InfoPriceEntry> entries;
            for (const auto& p : m_d.infoPrices)
                if (p.region == region && p.file == name) entries.push_back({p.code, p.price});
            const std::string path = JoinPath(JoinPath(m_info, region), name);
            std::string why;
            if (!WriteInfoPriceFile(path, entries, &why, kFileVersion)) Fail(path + ": " + why);
        }
    }

    // ---- settings ini and tip file ----

    using IniSections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

    static void AddIniKey(IniSections& sections, const std::string& section, const std::string& key,
                          const std::string& value)
    {
        auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == section; });
        // A new section goes to the end, so sections keep first-seen order. A repeated key is
        // appended again, not merged.
        if (it == sections.end()) it = sections.insert(sections.end(), {section, {}});
        it->second.emplace_back(key, value);
    }

    // The whole ini in one save, in the private-profile form the system reads
    // (one save per key would cost a disk flush per key).
    void WriteIni(const std::string& name, const IniSections& sections)
    {
        std::string text;
        for (const auto& [section, keys] : sections) {
            // A blank line separates sections, and every line ends with CRLF. The whole text is
            // converted to GBK once, before the single save.
            if (!text.empty()) text += "\r\n";
            text += "[" + section + "]\r\n";
            for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
        }
        const std::string path = JoinPath(m_root, name);
        std::string why;
        if (!SafeSave(path, Utf8ToGbk(text), &why)) Fail(path + ": " + why);
    }

    void WriteSettings()
    {
        IniSections sections;
        for (const auto& s : m_d.settings) AddIniKey(sections, s.section, s.key, s.value);
        // One 税金 key per year and area, year by year, the areas in source order.
        int first = 0, last = -1;
        for (const auto& t : m_d.taxRates) {
            // first and last start at 0 and -1, so the first row sets first directly. Rows
            // 2003–2005 for X and 2004–2006 for Y give years 2003 to 2006, with year 2004 writing
            // keys 2004X and then 2004Y.
            first = last < first ? t.firstYear : std::min(first, t.firstYear);
            last = std::max(last, t.lastYear);
        }
        // With no tax rows, first 0 and last -1 make this loop write nothing.
        for (int year = first; year <= last; ++year)
            for (const auto& t : m_d.taxRates)
                if (year >= t.firstYear && year <= t.lastYear)
                    AddIniKey(sections, "税金", std::to_string(year) + t.area, t.rate);
        WriteIni(kSettingsIniName, sections);
    }

    void WriteReportSettings()
    {
        IniSections sections;
        for (const auto& s : m_d.reportSettings) AddIniKey(sections, s.section, s.key, s.value);
        WriteIni(kReportIniName, sections);
    }

    void WriteTips()
    {
        std::string text;
        // Each line is converted to GBK on its own and ended with CRLF, including the last one.
        for (const auto& line : m_d.tips) text += Utf8ToGbk(line) + "\r\n";
        const std::string path = JoinPath(m_root, kTipFileName);
        std::string why;
        if (!SafeSave(path, text, &why)) Fail(path + ": " + why);
    }

    // The spreadsheet export's template in 系统库 (the name the export looks for).
    void WriteExcelTemplate()
    {
        std::string text;
        for (const auto& line : m_d.excelTemplate) text += Utf8ToGbk(line) + "\r\n";
        const std::string path = JoinPath(m_lib, "岚澈工程模板.txt");
        std::string why;
        if (!SafeSave(path, text, &why)) Fail(path + ": " + why);
    }

    const DemoData& m_d;
    std::string m_root, m_lib, m_supp, m_info;
    std::map<std::string, const DemoMaterial*> m_materials;
    std::map<std::string, const DemoSelfMaterial*> m_selfMaterials;
    // Owns the semi-finished products from WriteSemiFinished, so the pointers in m_semiIndex stay
    // valid for the later steps.
    OwningList<CHLO> m_semiFinished;
    std::map<std::string, const CHLO*> m_semiIndex;
    // Cleared by the first Fail. After that, Run skips every remaining step.
    bool m_ok = true;
    std::string m_error;
};

}  // namespace

bool DemoTargetAllowed(const std::string& targetDir, bool replace, std::string* error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(targetDir, ec);
    // A path that does not exist yet is allowed. The writer creates it later with
    // create_directories.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || !fs::is_directory(status)) {
        *error = targetDir + " is not a folder";
        return false;
    }
    const bool empty = fs::is_empty(targetDir, ec);
    if (ec) {
        *error = "cannot read the folder " + targetDir;
        return false;
    }
    // A non-empty folder passes only with replace, and existing files of the same names are then
    // overwritten.
    if (empty || replace) return true;
    *error = targetDir + " is not empty: demo_gen writes only into a new or empty folder";
    return false;
}

bool WriteDemoFolder(const DemoData& data, const std::string& targetDir, std::string* error)
{
    // The sample projects load the libraries just written, so they come second. && skips them when
    // the folder write fails, leaving its error in place.
    return FolderWriter(data, targetDir).Run(error) && WriteSampleProjects(data, targetDir, error);
}

bool WriteDemoFolder(const std::string& sourceDir, const std::string& targetDir, int scale,
                     std::string* error)
{
    DemoData data;
    // Loading and scaling each stop the whole run on failure, with the reason already in *error.
    if (!LoadDemoData(sourceDir, data, error)) return false;
    if (!ScaleDemoData(data, scale, error)) return false;
    return WriteDemoFolder(data, targetDir, error);
}

/*
 * Reads the demo generator's sources, which are tab-separated tables plus two text files in one
 * folder, into a DemoData, then cross-checks the tables against each other; ScaleDemoData can then
 * multiply the data into numbered copies. LoadDemoData first rejects an unusable folder, then runs
 * the five loaders in a fixed order through one Reader. The Reader checks every cell on reading
 * and gathers every message in one shared Problems, so a single run lists all faults in the
 * sources. CheckDemoData runs only when reading raised nothing, and ScaleDemoData runs it again on
 * the enlarged data.
 */
#include "demo_data.h"

#include <set>

#include "platform/file_read.h"
#include "platform/text.h"
#include "tool_paths.h"
#include "platform/raw_file.h"

namespace {

// Every text of the sources ends up in a GBK file, the raw ones holding at
// most kMaxRawText bytes per text.
void CheckTexts(const TsvTable& table, Problems& problems)
{
    // Each cell can raise two problems: a character with no GBK code, and a converted length over
    // kMaxRawText. The length is counted in GBK bytes, where a CJK character takes two bytes, not
    // the three it takes in UTF-8.
    for (const auto& row : table.rows) {
        for (const auto& cell : row.cells) {
            bool lossy = false;
            const std::string gbk = Utf8ToGbk(cell, &lossy);
            if (lossy) problems.Add(table.name, row.line, "text without a GBK code: " + cell);
            if (gbk.size() > static_cast<std::size_t>(kMaxRawText))
                problems.Add(table.name, row.line, "text longer than 299 GBK bytes");
        }
    }
}

// Wraps the sources folder and the one Problems every loader writes to. Number and Int report a
// bad cell and return 0, so the row is still stored and reading goes on to find further faults.
class Reader {
public:
    Reader(const std::string& dir, Problems& problems) : m_dir(dir), m_problems(problems) {}

    TsvTable Read(const std::string& name, const std::vector<std::string>& columns)
    {
        // A table counts as found when its path is anything but missing. LoadDemoData uses this
        // count to tell a folder holding no sources from one that lacks only some.
        if (KindOfPath(m_dir + "/" + name) != PathKind::Missing) ++m_found;
        TsvTable table = ReadTsv(m_dir, name, columns, m_problems);
        CheckTexts(table, m_problems);
        return table;
    }

    double Number(const TsvTable& t, const TsvRow& r, std::size_t col)
    {
        double v = 0;
        if (!ParseNumber(r.cells[col], v))
            m_problems.Add(t.name, r.line, "not a number: \"" + r.cells[col] + "\"");
        return v;
    }

    int Int(const TsvTable& t, const TsvRow& r, std::size_t col)
    {
        int v = 0;
        if (!ParseInt(r.cells[col], v))
            m_problems.Add(t.name, r.line, "not a whole number: \"" + r.cells[col] + "\"");
        return v;
    }

    // The cells that must not be empty.
    void Require(const TsvTable& t, const TsvRow& r, std::initializer_list<std::size_t> cols)
    {
        // Columns are counted from 1 in the message, so a message about index 0 names column 1.
        for (std::size_t c : cols)
            if (r.cells[c].empty()) m_problems.Add(t.name, r.line, "empty cell in column " + std::to_string(c + 1));
    }

    // "code=content code=content ..." (blanks between the pairs).
    std::vector<DemoLine> Lines(const TsvTable& t, const TsvRow& r, std::size_t col)
    {
        // Splits on single blanks and drops empty pieces, so doubled blanks are harmless. For
        // example, "M1=0.5  M2=2" gives two lines. A piece such as "M1", "=0.5" or "M1=x" is
        // reported and skipped, and the others are still kept.
        std::vector<DemoLine> lines;
        for (const auto& part : SplitCell(r.cells[col], ' ')) {
            if (part.empty()) continue;
            const std::size_t eq = part.find('=');
            DemoLine line;
            // Each line carries its row's line number, so later messages can point at the row.
            line.line = r.line;
            if (eq == std::string::npos || eq == 0 || !ParseNumber(part.substr(eq + 1), line.content)) {
                m_problems.Add(t.name, r.line, "line must be code=content: \"" + part + "\"");
                continue;
            }
            line.code = part.substr(0, eq);
            lines.push_back(line);
        }
        return lines;
    }

    // Lets the loaders add messages the Reader's own helpers cannot word, such as a bad guide
    // group.
    Problems& problems() { return m_problems; }
    // How many of the tables read stand in the folder.
    int Found() const { return m_found; }

private:
    std::string m_dir;
    Problems& m_problems;
    int m_found = 0;
};

// File names of the sources, also used in messages.
constexpr const char* kCataloguesFile = "catalogues.tsv";
// The names are used to open the files and also in messages, so a message names the file to mend.
constexpr const char* kMaterialGroupsFile = "material_groups.tsv";
constexpr const char* kMaterialsFile = "materials.tsv";
constexpr const char* kSemiGroupsFile = "semi_finished_groups.tsv";
constexpr const char* kSemiFile = "semi_finished.tsv";
constexpr const char* kComponentsFile = "semi_finished_components.tsv";
constexpr const char* kSpecialitiesFile = "specialities.tsv";
constexpr const char* kChaptersFile = "quota_chapters.tsv";
constexpr const char* kQuotasFile = "quotas.tsv";
constexpr const char* kBillChaptersFile = "bill_chapters.tsv";
constexpr const char* kBillItemsFile = "bill_items.tsv";
constexpr const char* kGuideFile = "bill_guide.tsv";
constexpr const char* kFeeRatesFile = "fee_rates.tsv";
constexpr const char* kElementsFile = "measure_elements.tsv";
constexpr const char* kTemplatesFile = "measure_templates.tsv";
constexpr const char* kProgramsFile = "programs.tsv";
constexpr const char* kItemTablesFile = "item_tables.tsv";
constexpr const char* kSuppQuotasFile = "supplement_quotas.tsv";
constexpr const char* kSelfMaterialsFile = "self_materials.tsv";
constexpr const char* kRegionsFile = "regions.tsv";
constexpr const char* kInfoPricesFile = "info_prices.tsv";
constexpr const char* kSettingsFile = "settings.tsv";
constexpr const char* kReportSettingsFile = "report_settings.tsv";
constexpr const char* kTaxRatesFile = "tax_rates.tsv";
constexpr const char* kTipsFile = "tips.txt";
constexpr const char* kExcelTemplateFile = "excel_template.txt";
constexpr const char* kSamplesFile = "sample_projects.tsv";

// Each table is read, and then its rows are turned into records. Required columns are listed by
// index, and optional ones such as a material's spec and nature are stored even when empty.
void LoadCatalogueTables(Reader& in, DemoData& d)
{
    TsvTable t = in.Read(kCataloguesFile, {"catalogue", "code", "name"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2});
        // Assignment by key: a later row for the same catalogue replaces the earlier one.
        d.roots[r.cells[0]] = DemoGroup{r.line, r.cells[1], r.cells[2]};
    }
    t = in.Read(kMaterialGroupsFile, {"code", "name"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.materialGroups.push_back({r.line, r.cells[0], r.cells[1]});
    }
    t = in.Read(kMaterialsFile, {"group", "code", "name", "spec", "unit", "price", "category", "nature"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 4, 6});
        DemoMaterial m;
        m.line = r.line;
        m.group = r.cells[0];
        m.code = r.cells[1];
        m.name = r.cells[2];
        m.spec = r.cells[3];
        m.unit = r.cells[4];
        m.price = in.Number(t, r, 5);
        m.category = r.cells[6];
        m.nature = r.cells[7];
        d.materials.push_back(m);
    }
    t = in.Read(kSemiGroupsFile, {"code", "name"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.semiGroups.push_back({r.line, r.cells[0], r.cells[1]});
    }
    t = in.Read(kSemiFile, {"group", "code", "name", "unit", "category", "concrete_grade",
                            "cement_grade", "aggregate_kind", "aggregate_size", "pumping",
                            "impermeability"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 3});
        DemoSemiFinished s;
        s.line = r.line;
        s.group = r.cells[0];
        s.code = r.cells[1];
        s.name = r.cells[2];
        s.unit = r.cells[3];
        s.category = r.cells[4];
        s.concreteGrade = r.cells[5];
        s.cementGrade = r.cells[6];
        s.aggregateKind = r.cells[7];
        s.aggregateSize = r.cells[8];
        s.pumping = r.cells[9];
        s.impermeability = r.cells[10];
        d.semiFinished.push_back(s);
    }
    t = in.Read(kComponentsFile, {"product", "material", "content"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.components.push_back({r.line, r.cells[0], r.cells[1], in.Number(t, r, 2)});
    }
}

// The speciality column is read as a whole number through Int rather than being required, and the
// quota lines of column 5 are parsed by Lines.
void LoadQuotaTables(Reader& in, DemoData& d)
{
    TsvTable t = in.Read(kSpecialitiesFile, {"speciality", "name", "quota_node", "quota_node_name",
                                             "prov_node", "prov_node_name"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {1, 2, 3, 4, 5});
        d.specialities.push_back({r.line, in.Int(t, r, 0), r.cells[1], r.cells[2], r.cells[3],
                                  r.cells[4], r.cells[5]});
    }
    t = in.Read(kChaptersFile, {"speciality", "code", "name", "parent"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {1, 2});
        d.chapters.push_back({r.line, in.Int(t, r, 0), r.cells[1], r.cells[2], r.cells[3]});
    }
    t = in.Read(kQuotasFile, {"chapter", "code", "name", "unit", "fee_category", "lines"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 3, 4});
        d.quotas.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3], r.cells[4],
                            in.Lines(t, r, 5)});
    }
    // The library column goes into the field where quotas keep their chapter. CheckDemoData reads
    // it there as 省补 or 自补.
    t = in.Read(kSuppQuotasFile, {"library", "code", "name", "unit", "fee_category", "lines"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 3, 4});
        d.supplementQuotas.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3],
                                      r.cells[4], in.Lines(t, r, 5)});
    }
    t = in.Read(kSelfMaterialsFile, {"code", "name", "spec", "unit", "base_price", "price",
                                     "category", "nature"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 3, 6});
        DemoSelfMaterial m;
        m.line = r.line;
        m.code = r.cells[0];
        m.name = r.cells[1];
        m.spec = r.cells[2];
        m.unit = r.cells[3];
        m.basePrice = in.Number(t, r, 4);
        m.price = in.Number(t, r, 5);
        m.category = r.cells[6];
        m.nature = r.cells[7];
        d.selfMaterials.push_back(m);
    }
}

// A guide group of 特征 marks a feature. 内容 is work content. Any other value is reported, though the
// row is still stored.
void LoadBillTables(Reader& in, DemoData& d)
{
    TsvTable t = in.Read(kBillChaptersFile, {"code", "name", "parent"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.billChapters.push_back({r.line, r.cells[0], r.cells[1], r.cells[2]});
    }
    t = in.Read(kBillItemsFile, {"chapter", "code", "name", "unit", "rule"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 3});
        d.billItems.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3], r.cells[4]});
    }
    t = in.Read(kGuideFile, {"bill", "group", "name", "lines"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2});
        DemoGuideGroup g;
        g.line = r.line;
        g.bill = r.cells[0];
        if (r.cells[1] == "特征") g.feature = true;
        else if (r.cells[1] != "内容") in.problems().Add(t.name, r.line, "group must be 特征 or 内容");
        g.name = r.cells[2];
        // The guide's lines are split on '|'. Empty pieces are kept here, unlike the blank-split
        // lists elsewhere.
        g.lines = SplitCell(r.cells[3], '|');
        d.guide.push_back(g);
    }
}

// An item table's quotas column is split on blanks, and empty pieces are dropped.
void LoadTableFiles(Reader& in, DemoData& d)
{
    TsvTable t = in.Read(kFeeRatesFile, {"list", "code", "name", "rate", "base"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 4});
        d.feeRates.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], in.Number(t, r, 3), r.cells[4]});
    }
    t = in.Read(kElementsFile, {"code", "name", "rate"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.elements.push_back({r.line, r.cells[0], r.cells[1], in.Number(t, r, 2)});
    }
    t = in.Read(kTemplatesFile, {"speciality", "template_code", "category", "element", "rate"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {1, 2, 3});
        d.templates.push_back({r.line, in.Int(t, r, 0), r.cells[1], r.cells[2], r.cells[3],
                               in.Number(t, r, 4)});
    }
    t = in.Read(kProgramsFile, {"file", "code", "name", "formula", "text"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2, 3});
        d.programs.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3], r.cells[4]});
    }
    t = in.Read(kItemTablesFile, {"file", "code", "name", "unit", "quotas"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2});
        DemoItemRow item{r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3], {}};
        for (const auto& q : SplitCell(r.cells[4], ' '))
            if (!q.empty()) item.quotas.push_back(q);
        d.itemTables.push_back(item);
    }
}

// For tax rates, the rate is checked to be a number but stored as the text it was. For samples,
// the quantity is checked only on rows whose kind is not "part", and the parsed value is thrown
// away.
void LoadFolderTables(Reader& in, const std::string& dir, DemoData& d)
{
    TsvTable t = in.Read(kRegionsFile, {"region"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0});
        d.regions.push_back(r.cells[0]);
    }
    t = in.Read(kInfoPricesFile, {"region", "file", "code", "price"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1, 2});
        d.infoPrices.push_back({r.line, r.cells[0], r.cells[1], r.cells[2], in.Number(t, r, 3)});
    }
    t = in.Read(kSettingsFile, {"section", "key", "value"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.settings.push_back({r.line, r.cells[0], r.cells[1], r.cells[2]});
    }
    t = in.Read(kReportSettingsFile, {"section", "key", "value"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        d.reportSettings.push_back({r.line, r.cells[0], r.cells[1], r.cells[2]});
    }
    t = in.Read(kTaxRatesFile, {"first_year", "last_year", "area", "rate"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {2, 3});
        double rate = 0;
        if (!ParseNumber(r.cells[3], rate)) in.problems().Add(t.name, r.line, "rate is not a number");
        d.taxRates.push_back({r.line, in.Int(t, r, 0), in.Int(t, r, 1), r.cells[2], r.cells[3]});
    }
    t = in.Read(kSamplesFile, {"kind", "code", "name", "quantity"});
    for (const auto& r : t.rows) {
        in.Require(t, r, {0, 1});
        DemoSampleRow row{r.line, r.cells[0], r.cells[1], r.cells[2], r.cells[3]};
        if (row.kind != "part") in.Number(t, r, 3);
        d.samples.push_back(row);
    }
    std::vector<std::string> lines;
    // A tips file that cannot be read ends the loading here, so the template below is then not
    // read.
    if (!ReadTextLines(dir + "/" + kTipsFile, lines)) {
        in.problems().Add(kTipsFile, 0, "cannot be read");
        return;
    }
    // Line numbers in messages start at 1. Blank tip lines are dropped, but each line is checked
    // for GBK first.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool lossy = false;
        Utf8ToGbk(lines[i], &lossy);
        if (lossy) in.problems().Add(kTipsFile, static_cast<int>(i) + 1, "text without a GBK code");
        if (!lines[i].empty()) d.tips.push_back(lines[i]);
    }
    // The spreadsheet template, line by line as it stands.
    if (!ReadTextLines(dir + "/" + kExcelTemplateFile, d.excelTemplate))
        in.problems().Add(kExcelTemplateFile, 0, "cannot be read");
    // Template lines are kept as read, blank ones included, and are only checked for GBK.
    for (std::size_t i = 0; i < d.excelTemplate.size(); ++i) {
        bool lossy = false;
        Utf8ToGbk(d.excelTemplate[i], &lossy);
        if (lossy) in.problems().Add(kExcelTemplateFile, static_cast<int>(i) + 1, "text without a GBK code");
    }
}

// ---------------------------------------------------------------------------
// Cross checks

template <class T>
std::map<std::string, const T*> IndexByCode(const std::vector<T>& rows, const char* file,
                                            Problems& problems)
{
    // Maps each code to its first row. A later duplicate keeps the first entry and is reported.
    // The pointers point into `rows` and stay valid only while that vector is unchanged.
    std::map<std::string, const T*> index;
    for (const auto& row : rows)
        if (!index.emplace(row.code, &row).second)
            problems.Add(file, row.line, "code used twice: " + row.code);
    return index;
}

// Exactly three categories are accepted, with no trimming or other spellings.
bool IsCategory(const std::string& c) { return c == "人工" || c == "材料" || c == "机械"; }

// The library windows and pane trees read a catalogue code of five bytes or
// fewer as a group and a longer one as a material.
bool IsGroupLength(const std::string& code) { return Utf8ToGbk(code).size() <= 5; }

// True when `s` ends with `tail`. An empty tail always matches, and a tail longer than `s` never
// does.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first character 1 to 6 gives the speciality, for example "3-12" gives 3. Anything else, an
// empty code included, gives 0.
int SpecialityOfCode(const std::string& code)
{
    return !code.empty() && code[0] >= '1' && code[0] <= '6' ? code[0] - '0' : 0;
}

}  // namespace

// Goes through the tables section by section and records every problem instead of stopping at the
// first one. The result is false if p holds any problem, including ones added before the call.
bool CheckDemoData(const DemoData& d, Problems& p)
{
    // All five catalogue roots must be present.
    for (const char* cat : {"材料", "半成品", "定额", "清单", "省补"})
        if (!d.roots.count(cat)) p.Add(kCataloguesFile, 0, std::string("no root for ") + cat);

    // Materials and semi-finished products.
    const auto groups = IndexByCode(d.materialGroups, kMaterialGroupsFile, p);
    // A material needs a known group and a code that is not a group's code. Its code must also be
    // longer than five GBK bytes: "01001" would read as a group and "0100101" as a material.
    const auto materials = IndexByCode(d.materials, kMaterialsFile, p);
    for (const auto& m : d.materials) {
        if (!groups.count(m.group)) p.Add(kMaterialsFile, m.line, "unknown group " + m.group);
        if (groups.count(m.code)) p.Add(kMaterialsFile, m.line, "code is also a group: " + m.code);
        if (IsGroupLength(m.code)) p.Add(kMaterialsFile, m.line, "code of a group's length: " + m.code);
        if (!IsCategory(m.category)) p.Add(kMaterialsFile, m.line, "category must be 人工, 材料 or 机械");
    }
    for (const auto& g : d.materialGroups)
        if (!IsGroupLength(g.code)) p.Add(kMaterialGroupsFile, g.line, "group code longer than five: " + g.code);
    const auto semiGroups = IndexByCode(d.semiGroups, kSemiGroupsFile, p);
    const auto semis = IndexByCode(d.semiFinished, kSemiFile, p);
    // Every semi-finished product needs at least one component row naming it, so this set gathers
    // the products that have one.
    std::set<std::string> withComponents;
    for (const auto& s : d.semiFinished) {
        if (!semiGroups.count(s.group)) p.Add(kSemiFile, s.line, "unknown group " + s.group);
        if (materials.count(s.code)) p.Add(kSemiFile, s.line, "code is also a material: " + s.code);
        if (IsGroupLength(s.code)) p.Add(kSemiFile, s.line, "code of a group's length: " + s.code);
    }
    for (const auto& c : d.components) {
        if (!semis.count(c.product)) p.Add(kComponentsFile, c.line, "unknown product " + c.product);
        if (!materials.count(c.material)) p.Add(kComponentsFile, c.line, "unknown material " + c.material);
        withComponents.insert(c.product);
    }
    for (const auto& s : d.semiFinished)
        if (!withComponents.count(s.code)) p.Add(kSemiFile, s.line, "product without mix: " + s.code);
    const auto selfMaterials = IndexByCode(d.selfMaterials, kSelfMaterialsFile, p);
    for (const auto& m : d.selfMaterials) {
        // A self material may not reuse a catalogue code, so a quota line naming it can only mean
        // one thing.
        if (materials.count(m.code) || semis.count(m.code))
            p.Add(kSelfMaterialsFile, m.line, "code is in the catalogue already: " + m.code);
        if (IsGroupLength(m.code)) p.Add(kSelfMaterialsFile, m.line, "code of a group's length: " + m.code);
        if (!IsCategory(m.category)) p.Add(kSelfMaterialsFile, m.line, "category must be 人工, 材料 or 机械");
    }

    // Fee-rate lists: names by list.
    std::map<std::string, std::set<std::string>> rateNames;
    // A list must be one of kDemoRateLists. Names must be unique within a list, but the same name
    // may appear in two lists.
    for (const auto& r : d.feeRates) {
        bool known = false;
        for (const char* list : kDemoRateLists) known = known || r.list == list;
        if (!known) p.Add(kFeeRatesFile, r.line, "unknown list " + r.list);
        if (!rateNames[r.list].insert(r.name).second) p.Add(kFeeRatesFile, r.line, "name used twice: " + r.name);
    }
    for (const char* cls : {"利润一类", "利润二类", "利润三类"})
        if (!rateNames["利润"].count(cls)) p.Add(kFeeRatesFile, 0, std::string("no profit class ") + cls);

    // Quotas: a fee category of a speciality must be there for each class of
    // works, since a project reads 二类 with its own class.
    auto checkQuota = [&](const DemoQuota& q, const char* file, int speciality, bool allowSelf) {
        // A fee category with 二类 after some text needs all three classes in its speciality's list.
        // For example, 土石方二类 needs 土石方一类, 土石方二类 and 土石方三类. Speciality 0 skips this check.
        if (SpecialityOfCode(q.code) != speciality)
            p.Add(file, q.line, "code does not begin with its speciality: " + q.code);
        if (speciality >= 1 && speciality <= 6) {
            const auto& names = rateNames[kDemoRateLists[speciality]];
            std::vector<std::string> wanted{q.feeCategory};
            const std::size_t pos = q.feeCategory.find("二类");
            if (pos != std::string::npos && pos > 0)
                wanted = {q.feeCategory.substr(0, pos) + "一类", q.feeCategory,
                          q.feeCategory.substr(0, pos) + "三类"};
            for (const auto& name : wanted)
                if (!names.count(name)) p.Add(file, q.line, "fee category is no rate item of its speciality: " + name);
        }
        // Lines must name a material or a semi-finished product. Self materials count too, but
        // only when allowSelf is set, which it is for 自补 quotas.
        if (q.lines.empty()) p.Add(file, q.line, "quota without lines: " + q.code);
        for (const auto& l : q.lines)
            if (!materials.count(l.code) && !semis.count(l.code) && !(allowSelf && selfMaterials.count(l.code)))
                p.Add(file, q.line, "line names no material or semi-finished product: " + l.code);
    };

    // Exactly six specialities, listed in order as 1 to 6.
    if (d.specialities.size() != 6) p.Add(kSpecialitiesFile, 0, "needs the six specialities");
    for (std::size_t i = 0; i < d.specialities.size(); ++i)
        if (d.specialities[i].speciality != static_cast<int>(i) + 1)
            p.Add(kSpecialitiesFile, d.specialities[i].line, "specialities must run 1 to 6");
    // A parent must be a chapter from an earlier row and of the same speciality. A parent defined
    // further down is reported even though its code exists.
    const auto chapters = IndexByCode(d.chapters, kChaptersFile, p);
    std::set<std::string> seenChapters;
    for (const auto& c : d.chapters) {
        if (c.speciality < 1 || c.speciality > 6) p.Add(kChaptersFile, c.line, "speciality must be 1 to 6");
        if (!c.parent.empty()) {
            auto it = chapters.find(c.parent);
            if (it == chapters.end() || !seenChapters.count(c.parent))
                p.Add(kChaptersFile, c.line, "parent must be a chapter of an earlier row: " + c.parent);
            else if (it->second->speciality != c.speciality)
                p.Add(kChaptersFile, c.line, "parent belongs to another speciality");
        }
        seenChapters.insert(c.code);
    }
    // Quota codes must be unique across the library. An unknown chapter passes speciality 0, which
    // skips the fee check.
    std::set<std::string> quotaCodes;
    for (const auto& q : d.quotas) {
        auto it = chapters.find(q.chapter);
        if (it == chapters.end()) p.Add(kQuotasFile, q.line, "unknown chapter " + q.chapter);
        checkQuota(q, kQuotasFile, it == chapters.end() ? 0 : it->second->speciality, false);
        if (!quotaCodes.insert(q.code).second) p.Add(kQuotasFile, q.line, "code used twice: " + q.code);
    }
    // Only 省补 codes are gathered, and they must be unique. 自补 codes are not gathered, so the guide
    // and the samples cannot name them.
    std::set<std::string> provCodes;
    for (const auto& q : d.supplementQuotas) {
        const bool prov = q.chapter == "省补";
        if (!prov && q.chapter != "自补") p.Add(kSuppQuotasFile, q.line, "library must be 省补 or 自补");
        // The speciality is taken from the code itself, so the prefix check cannot fail here. A
        // code not starting with 1 to 6 gets speciality 0 and skips the fee check.
        checkQuota(q, kSuppQuotasFile, SpecialityOfCode(q.code), !prov);
        if (quotaCodes.count(q.code)) p.Add(kSuppQuotasFile, q.line, "code is a library quota: " + q.code);
        if (prov && !provCodes.insert(q.code).second) p.Add(kSuppQuotasFile, q.line, "code used twice: " + q.code);
    }

    // Bill catalogue and guide.
    const auto billChapters = IndexByCode(d.billChapters, kBillChaptersFile, p);
    // As with quota chapters, a parent must come from an earlier row, but speciality is not
    // compared here.
    std::set<std::string> seenBillChapters;
    for (const auto& c : d.billChapters) {
        if (!c.parent.empty() && !seenBillChapters.count(c.parent))
            p.Add(kBillChaptersFile, c.line, "parent must be a chapter of an earlier row: " + c.parent);
        seenBillChapters.insert(c.code);
    }
    const auto bills = IndexByCode(d.billItems, kBillItemsFile, p);
    // A bill code is nine ASCII digits starting 01 to 06. For example, "010101001" passes, while
    // "070101001" and "01010100A" are reported.
    for (const auto& b : d.billItems) {
        if (!billChapters.count(b.chapter)) p.Add(kBillItemsFile, b.line, "unknown chapter " + b.chapter);
        if (billChapters.count(b.code)) p.Add(kBillItemsFile, b.line, "code is also a chapter: " + b.code);
        bool digits = b.code.size() == 9;
        for (char ch : b.code) digits = digits && ch >= '0' && ch <= '9';
        if (!digits) p.Add(kBillItemsFile, b.line, "code must be nine digits: " + b.code);
        else if (b.code[0] != '0' || b.code[1] < '1' || b.code[1] > '6')
            p.Add(kBillItemsFile, b.line, "code must begin with its speciality 01 to 06: " + b.code);
    }
    // Feature groups only need a known bill item. Work-content groups must name library or 省补
    // quotas, and every bill item needs at least one of them.
    std::set<std::string> billsWithWork;
    for (const auto& g : d.guide) {
        if (!bills.count(g.bill)) p.Add(kGuideFile, g.line, "unknown bill item " + g.bill);
        if (g.feature) continue;
        billsWithWork.insert(g.bill);
        for (const auto& code : g.lines)
            if (!quotaCodes.count(code) && !provCodes.count(code))
                p.Add(kGuideFile, g.line, "work content names no quota: " + code);
    }
    for (const auto& b : d.billItems)
        if (!billsWithWork.count(b.code)) p.Add(kBillItemsFile, b.line, "bill item without work content: " + b.code);

    // Measure(一) libraries: template categories are looked up by name.
    const auto elements = IndexByCode(d.elements, kElementsFile, p);
    // A template's rows must be contiguous, and its category must not be used by any other
    // template. Given rows T1, T1, T2, T1, the fourth row raises both messages, because its
    // category was already taken when T1 first began.
    std::map<std::string, std::string> templateCategory;  // template code -> category
    std::set<std::string> categories;
    std::map<int, int> templatesPerSpeciality;
    std::string previous;
    for (const auto& t : d.templates) {
        if (t.speciality < 1 || t.speciality > 6) p.Add(kTemplatesFile, t.line, "speciality must be 1 to 6");
        if (!elements.count(t.element)) p.Add(kTemplatesFile, t.line, "unknown element " + t.element);
        if (t.templateCode != previous) {
            if (templateCategory.count(t.templateCode))
                p.Add(kTemplatesFile, t.line, "rows of a template must stand together: " + t.templateCode);
            if (!categories.insert(t.category).second)
                p.Add(kTemplatesFile, t.line, "category used by two templates: " + t.category);
            templateCategory[t.templateCode] = t.category;
            ++templatesPerSpeciality[t.speciality];
        } else if (templateCategory[t.templateCode] != t.category) {
            p.Add(kTemplatesFile, t.line, "one template, two categories");
        }
        previous = t.templateCode;
    }
    if (templatesPerSpeciality[1] < 2)
        p.Add(kTemplatesFile, 0, "speciality 1 needs two templates: a new project takes its second");

    // Calculation programs and item tables.
    std::map<std::string, std::set<std::string>> rowCodes;
    // A program file must end in .CSM, .QTM, .GFM or .ZJM. Its code must be two bytes, such as
    // "A1", unique within that file.
    for (const auto& r : d.programs) {
        if (!EndsWith(r.file, ".CSM") && !EndsWith(r.file, ".QTM") && !EndsWith(r.file, ".GFM") &&
            !EndsWith(r.file, ".ZJM"))
            p.Add(kProgramsFile, r.line, "file must end in .CSM, .QTM, .GFM or .ZJM");
        if (r.code.size() != 2 || (r.code[0] != 'A' && r.code[0] != 'B' && r.code[0] != 'C'))
            p.Add(kProgramsFile, r.line, "code must be A, B or C and one counter character");
        if (!rowCodes[r.file].insert(r.code).second) p.Add(kProgramsFile, r.line, "code used twice in its file");
    }
    // Only library quotas may appear in item tables; 省补 codes are reported as unknown.
    for (const auto& item : d.itemTables) {
        if (!EndsWith(item.file, ".cs2") && !EndsWith(item.file, ".LXM"))
            p.Add(kItemTablesFile, item.line, "file must end in .cs2 or .LXM");
        for (const auto& q : item.quotas)
            if (!quotaCodes.count(q)) p.Add(kItemTablesFile, item.line, "unknown quota " + q);
    }

    // Information prices and settings.
    std::set<std::string> regions;
    for (const auto& r : d.regions)
        if (!regions.insert(r).second) p.Add(kRegionsFile, 0, "region named twice: " + r);
    for (const auto& ip : d.infoPrices) {
        if (!regions.count(ip.region)) p.Add(kInfoPricesFile, ip.line, "unknown region " + ip.region);
        if (!EndsWith(ip.file, ".XXJ")) p.Add(kInfoPricesFile, ip.line, "file must end in .XXJ");
        if (!materials.count(ip.code)) p.Add(kInfoPricesFile, ip.line, "unknown material " + ip.code);
    }
    for (const auto& t : d.taxRates)
        if (t.firstYear > t.lastYear) p.Add(kTaxRatesFile, t.line, "first year after last year");

    // Sample projects: parts of known categories, library bill items, and
    // quotas that stand under a bill item (nested ones under a quota).
    std::string above;  // kind of the row above, within the part
    // `above` holds the previous row's kind across the whole file. A bill row needs some row above
    // it. A quota row needs a bill, quota or nested row above it. A nested row needs a quota or
    // nested row above it.
    for (const auto& r : d.samples) {
        if (r.kind == "part") {
            if (!categories.count(r.code)) p.Add(kSamplesFile, r.line, "no measure template for " + r.code);
            if (r.name.empty()) p.Add(kSamplesFile, r.line, "part without a name");
        } else if (r.kind == "bill") {
            if (!bills.count(r.code)) p.Add(kSamplesFile, r.line, "unknown bill item " + r.code);
            if (above.empty()) p.Add(kSamplesFile, r.line, "bill item outside a part");
        } else if (r.kind == "quota" || r.kind == "nested") {
            if (!quotaCodes.count(r.code) && !provCodes.count(r.code))
                p.Add(kSamplesFile, r.line, "unknown quota " + r.code);
            if (r.kind == "quota" && above != "bill" && above != "quota" && above != "nested")
                p.Add(kSamplesFile, r.line, "quota outside a bill item");
            if (r.kind == "nested" && above != "quota" && above != "nested")
                p.Add(kSamplesFile, r.line, "nested quota not under a quota");
        } else if (r.kind == "measure2" || r.kind == "sporadic") {
            if (!quotaCodes.count(r.code) && !provCodes.count(r.code))
                p.Add(kSamplesFile, r.line, "unknown quota " + r.code);
            if (r.name.empty()) p.Add(kSamplesFile, r.line, "no item number for " + r.code);
        } else {
            p.Add(kSamplesFile, r.line, "kind must be part, bill, quota, nested, measure2 or sporadic");
        }
        above = r.kind;
    }
    // Returns false when any problem was recorded, whether by this call or before it.
    return !p.Any();
}

// Clears data first, so a failed load never leaves earlier tables behind. A folder that is
// unusable or holds no sources gets one message, not one per missing file.
bool LoadDemoData(const std::string& dir, DemoData& data, std::string* error)
{
    data = DemoData{};
    // A folder mistyped or out of reach is said once, not as every source it lacks.
    const std::string wanted = ": name the folder data/demo of the source tree";
    // The folder is checked before any table is read, so a mistyped path gives a single message.
    if (const std::string problem = FolderProblem(dir); !problem.empty()) {
        if (error) *error = "the sources folder " + dir + " " + problem + wanted;
        return false;
    }
    Problems problems;
    Reader in(dir, problems);
    LoadCatalogueTables(in, data);
    LoadQuotaTables(in, data);
    LoadBillTables(in, data);
    LoadTableFiles(in, data);
    LoadFolderTables(in, dir, data);
    if (in.Found() == 0) {
        if (error) *error = "the sources folder " + dir + " holds none of the sources (" + kCataloguesFile + ", " +
                            kMaterialsFile + ", ...)" + wanted;
        return false;
    }
    // Cross checks run only when reading found nothing, so they never work on tables that failed
    // to read.
    if (!problems.Any()) CheckDemoData(data, problems);
    if (problems.Any()) {
        if (error) *error = problems.Text();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scaling

namespace {

// Appends "_n" to a code, for example "M001" in copy 3 becomes "M001_3". An empty code, such as an
// absent parent, stays empty, so a copy has no parent where the original had none.
std::string Copied(const std::string& code, int copy)
{
    return code.empty() ? code : code + "_" + std::to_string(copy);
}

// A nine-digit bill code of copy n: the three-digit serial moves on by a
// hundred per copy, so the copy is again a code of its chapter.
bool CopiedBillCode(const std::string& code, int copy, std::string& out)
{
    // For example, serial 003 in copy 3 becomes 003 + 200 = 203, giving "010101203". Serial 950 in
    // copy 2 would be 1050, over 999, so the copy fails. The new string is built whole before it
    // is assigned, so `out` may be the same string as `code`.
    int serial = 0;
    if (code.size() != 9 || !ParseInt(code.substr(6), serial)) return false;
    const int moved = serial + 100 * (copy - 1);
    if (moved > 999) return false;
    std::string digits = std::to_string(moved);
    out = code.substr(0, 6) + std::string(3 - digits.size(), '0') + digits;
    return true;
}

}  // namespace

// Only a scale of 1 to 10 is accepted. Scale 1 adds nothing but still re-checks. Each copy takes
// its rows from `base`, the originals, never from earlier copies.
bool ScaleDemoData(DemoData& d, int scale, std::string* error)
{
    if (scale < 1 || scale > 10) {
        if (error) *error = "scale must be 1 to 10";
        return false;
    }
    // Only the tables below are copied. Supplement quotas, self materials, fee rates, templates,
    // samples and the rest remain single.
    const DemoData base = d;
    std::set<std::string> libraryQuotas;  // provincial codes in the guide stay as they are
    for (const auto& q : base.quotas) libraryQuotas.insert(q.code);
    for (int copy = 2; copy <= scale; ++copy) {
        const std::string tag = " (" + std::to_string(copy) + ")";
        // Groups and chapters get " (n)" added to their names. Materials, semi-finished products,
        // quotas and bill items keep theirs and differ only by code.
        for (auto g : base.materialGroups) {
            g.code = Copied(g.code, copy);
            g.name += tag;
            d.materialGroups.push_back(g);
        }
        for (auto m : base.materials) {
            m.group = Copied(m.group, copy);
            m.code = Copied(m.code, copy);
            d.materials.push_back(m);
        }
        for (auto g : base.semiGroups) {
            g.code = Copied(g.code, copy);
            g.name += tag;
            d.semiGroups.push_back(g);
        }
        for (auto s : base.semiFinished) {
            s.group = Copied(s.group, copy);
            s.code = Copied(s.code, copy);
            d.semiFinished.push_back(s);
        }
        for (auto c : base.components) {
            c.product = Copied(c.product, copy);
            c.material = Copied(c.material, copy);
            d.components.push_back(c);
        }
        for (auto c : base.chapters) {
            c.code = Copied(c.code, copy);
            c.parent = Copied(c.parent, copy);
            c.name += tag;
            d.chapters.push_back(c);
        }
        // A copied quota's code keeps its first character, so SpecialityOfCode still finds its
        // speciality. Its lines point to the same copy's materials.
        for (auto q : base.quotas) {
            q.chapter = Copied(q.chapter, copy);
            q.code = Copied(q.code, copy);
            for (auto& l : q.lines) l.code = Copied(l.code, copy);
            d.quotas.push_back(q);
        }
        for (auto c : base.billChapters) {
            c.code = Copied(c.code, copy);
            c.parent = Copied(c.parent, copy);
            c.name += tag;
            d.billChapters.push_back(c);
        }
        for (auto b : base.billItems) {
            b.chapter = Copied(b.chapter, copy);
            // On failure, d keeps the copies already appended.
            if (!CopiedBillCode(b.code, copy, b.code)) {
                if (error) *error = "bill code " + b.code + " leaves no room for the copies";
                return false;
            }
            d.billItems.push_back(b);
        }
        // The guide follows its bill item to the copied code. Library quotas in its lines move to
        // the copy, and 省补 codes stay as they are, since they are not copied.
        for (auto g : base.guide) {
            CopiedBillCode(g.bill, copy, g.bill);
            if (!g.feature)
                for (auto& code : g.lines)
                    if (libraryQuotas.count(code)) code = Copied(code, copy);
            d.guide.push_back(g);
        }
    }
    Problems problems;
    // A fresh Problems, so only faults in the enlarged data are reported.
    if (!CheckDemoData(d, problems)) {
        if (error) *error = problems.Text();
        return false;
    }
    return true;
}

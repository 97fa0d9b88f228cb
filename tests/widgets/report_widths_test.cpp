// The shipped report settings on paper: every report of both sample projects,
// of a 2,000-item project priced from the sample's items at 400 times their
// quantities, and of a 2,000-item project with 12-digit quantities and
// amounts, laid out page by page in the print font, holds every single-line
// text (heading, code, unit, short name, figure) inside its cell; only names
// over the long-name threshold wrap, as the tables make them. The sample
// projects also go to PDF and are read back: nothing elided, cover 4 titled as
// on screen. The large priced project's workbook shows every figure whole in
// its column, and so does the workbook of the project with 12-digit figures;
// a report of few or narrow columns still prints its title block
// whole, on a page at least as wide as that block.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tools/print_reports/headless_project.h"
#include "../grid/recording_painter.h"
#include "excel/excel_automation.h"
#include "excel/excel_export.h"
#include "excel/xls_row_heights.h"
#include "excel/xls_workbook.h"
#include "../platform/temp_folder.h"
#include "model/catalogue_records.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/grid_print.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"
#include "reports/widgets/dyf_view.h"
#include "print_font_painter.h"
#include "widgets_app.h"

namespace {

// A single-line text that does not fit its cell or box: the painter would
// elide or cut it.
struct CutText {
    int report = 0;
    std::string text;
    int room = 0;     // width of the cell or box, logical units
    int advance = 0;  // the text's width in its font
};

std::ostream& operator<<(std::ostream& os, const CutText& c)
{
    return os << c.report << ": \"" << c.text << "\" " << c.advance << " > " << c.room;
}

// Lays a page out as the printer would, and notes each single-line text that
// does not fit its cell or box.
class FitPainter : public PrintFontPainter {
public:
    FitPainter(GridSize page, int report, std::vector<CutText>& cut)
        : PrintFontPainter(page), m_report(report), m_cut(cut)
    {
    }
    void DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour) override
    {
        // Wrapped texts are the long names the tables wrap on purpose.
        if (text.empty() || !(format & DT_SINGLELINE)) return;
        QString s = QString::fromStdString(text);
        s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        const int advance = Metrics().horizontalAdvance(s);
        if (advance > rect.Width() || Metrics().height() > rect.Height())
            m_cut.push_back({m_report, text, rect.Width(), advance});
        ++texts;
    }

    int texts = 0;

private:
    int m_report;
    std::vector<CutText>& m_cut;
};

struct LayoutResult {
    std::vector<CutText> cut;
    int texts = 0;
    int pages = 0;
};

// Every report of the project, the risk-fee columns shown, every page laid out.
LayoutResult LayOutEveryReport(HeadlessProject& p)
{
    LayoutResult result;
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    for (int id : master.m_arrReportIds) {
        master.ShowSelectedReport(id);
        master.OnRiskColumn(true);
        CReportGrid& grid = master.m_grid;
        FitPainter dc(PrintFontPainter::A4Page(grid.m_bPortrait != 0), id, result.cut);
        result.pages += PrintEveryPage(grid, dc);
        result.texts += dc.texts;
    }
    return result;
}

constexpr const char* kSampleBillProject = "示例工程(清单计价).vq5";
constexpr const char* kSampleQuotaProject = "示例工程(定额计价).vq5";

std::string SampleProject(const char* name)
{
    return JoinPath(KV_DEMO_DIR, name);
}

bool OpenSample(HeadlessProject& p, const char* name)
{
    std::string error;
    const bool ok = p.Open(KV_DEMO_DIR, SampleProject(name), "", &error);
    EXPECT_TRUE(ok) << name << ": " << error;
    return ok;
}

// ---- the 2,000-item project ----

// What the libraries hold: codes, names and units of bill items, quotas and
// materials, and every unit any of them uses.
struct Entry {
    std::string code, name, unit, spec;
};

struct Vocabulary {
    std::vector<Entry> bills, quotas, materials;
    std::vector<std::string> units;

    void AddUnit(const std::string& unit)
    {
        if (!unit.empty() && std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    }
    void Walk(const CMLO* node, std::vector<Entry>& into)
    {
        if (!node) return;
        if (!node->m_strUnit.empty()) {
            into.push_back({node->m_strCode, node->m_strName, node->m_strUnit, {}});
            AddUnit(node->m_strUnit);
        }
        for (const auto& child : node->m_pChildren)
            if (child.get() != node) Walk(child.get(), into);
    }
    void Walk(const CCLMLO* node)
    {
        if (!node) return;
        if (node->m_nKind == CCLMLO::kKindMaterial) {
            materials.push_back({node->m_strCode, node->m_strName, node->m_strUnit, node->m_strSpec});
            AddUnit(node->m_strUnit);
        }
        for (const auto& child : node->m_pChildren)
            if (child.get() != node) Walk(child.get());
    }
    explicit Vocabulary(const SystemLibraries& libs)
    {
        Walk(libs.m_pBillCatalogue.get(), bills);
        Walk(libs.m_pQuotaCatalogue.get(), quotas);
        Walk(libs.m_pProvQuotaCatalogue.get(), quotas);
        for (const auto& q : libs.m_pSelfQuotaList) {
            quotas.push_back({q->m_strCode, q->m_strName, q->m_strUnit, {}});
            AddUnit(q->m_strUnit);
        }
        Walk(libs.m_pMaterialRoot.get());
        for (const auto& m : libs.m_pSelfMaterialList) {
            materials.push_back({m->m_strCode, m->m_strName, m->m_strUnit, m->m_strSpec});
            AddUnit(m->m_strUnit);
        }
    }
};

constexpr int kParts = 10;
constexpr int kItemsPerPart = 200;
constexpr int kQuotasPerItem = 5;
// Twelve digits before the point for every quantity and amount; unit prices
// and per-unit amounts of seven digits.
constexpr double kAmount = 987654321098.76;
constexpr double kUnit = 9876543.21;
constexpr double kQuantity = 987654321098.765;
// Fourteen characters: the longest name the tables keep on one line.
constexpr const char* kLongestOneLineName = "现浇钢筋混凝土矩形柱模板支撑";

void SetQuotaFigures(CQDDEO& q)
{
    q.m_dQuantity = kQuantity;
    q.m_dLabourUnit = q.m_dMaterialUnit = q.m_dMachineUnit = kUnit;
    q.m_dManageUnit = q.m_dProfitUnit = q.m_dRiskUnit = kUnit;
    q.m_dManageRate = 112.5;
    q.m_dProfitRate = 17.25;
    q.m_dRiskRate = 10.5;
    q.m_dUnitPrice = kUnit;
    q.m_dAmount = kAmount;
}

void SetItemFigures(CQDXMO& item)
{
    item.m_dQuantity = kQuantity;
    item.m_dUnitPrice = kUnit;
    item.m_totals.amount = kAmount;
    for (int i = 0; i < 6; ++i) {
        item.m_dUnitFees[i] = kUnit;
        item.m_totals.fee[i] = kAmount;
    }
    for (const auto& q : item.m_pQuotaItems) SetQuotaFigures(*q);
}

std::unique_ptr<CQDDEO> MakeQuota(const Vocabulary& v, int n)
{
    const Entry& e = v.quotas[static_cast<std::size_t>(n) % v.quotas.size()];
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = e.code;
    q->m_strName = n % 11 == 0 ? std::string("模板支撑") : e.name;
    q->m_strUnit = v.units[static_cast<std::size_t>(n) % v.units.size()];
    SetQuotaFigures(*q);
    return q;
}

// The bill sample turned into 2,000 bill items of five quotas each (and, for
// pricing by quotas, the same quotas under the parts), every code, name and
// unit of the libraries among them, every figure at its widest.
void MakeBigProject(HeadlessProject& p)
{
    const Vocabulary v(p.frame.libs);
    ASSERT_FALSE(v.bills.empty());
    ASSERT_FALSE(v.quotas.empty());
    ASSERT_FALSE(v.materials.empty());
    CKORVANTEDoc& doc = p.doc;
    doc.m_strAmountFormat = "%.2f";
    doc.m_pPartList.clear();
    int serial = 0;
    for (int partNo = 0; partNo < kParts; ++partNo) {
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = partNo % 2 ? "安装工程" : "土建工程";
        for (int i = 0; i < kItemsPerPart; ++i, ++serial) {
            const Entry& e = v.bills[static_cast<std::size_t>(serial) % v.bills.size()];
            auto item = std::make_unique<CQDXMO>();
            char code[16];
            std::snprintf(code, sizeof code, "%03d", serial % 1000 + 1);
            item->m_strCode = e.code + code;
            item->m_strName = serial % 7 == 0 ? std::string(kLongestOneLineName) : e.name;
            item->m_strUnit = v.units[static_cast<std::size_t>(serial) % v.units.size()];
            for (int q = 0; q < kQuotasPerItem; ++q) {
                item->m_pQuotaItems.push_back(MakeQuota(v, serial * kQuotasPerItem + q));
                part->m_pQuotaItems.push_back(MakeQuota(v, serial * kQuotasPerItem + q));
            }
            SetItemFigures(*item);
            part->m_pBillItems.push_back(std::move(item));
        }
        part->BillTotal() = kAmount;
        CCSXM& measure1 = *part->m_pMeasure1;
        measure1.m_pElements.clear();
        for (const auto& element : p.frame.libs.m_pMeasureElements) {
            auto e = std::make_unique<CCSXMYS>();
            e->m_strCode = element->m_strCode;
            e->m_strName = element->m_strName;
            e->m_dRate = 112.5;
            e->m_dAmount = kAmount;
            measure1.m_pElements.push_back(std::move(e));
        }
        measure1.m_dSubtotal = kAmount;
        doc.m_pPartList.push_back(std::move(part));
    }
    for (auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList})
        for (const auto& item : *list) SetItemFigures(*item);
    doc.m_billTotals.amount = doc.m_measure2Totals.amount = doc.m_sporadicTotals.amount = kAmount;
    doc.m_dMeasure1Total = kAmount;
    doc.m_dCostComputed = doc.m_dCostEntered = kAmount;
    for (auto* program : {&doc.m_pMeasureProg, &doc.m_pOtherProg, &doc.m_pFeeProg, &doc.m_pCostProg})
        for (const auto& row : *program) row->m_dValue = kAmount;
    // Amount = quantity x price, twelve digits: a twelve-digit quantity at a
    // price below 1, or a five-digit one at a seven-digit price.
    for (auto* list : {&p.calc.m_pAllMaterials, &p.calc.m_pMainMaterials, &p.calc.m_pEquipment}) {
        list->clear();
        for (std::size_t m = 0; m < v.materials.size(); ++m) {
            auto material = std::make_unique<CXCLO>();
            material->m_strCode = v.materials[m].code;
            material->m_strName = v.materials[m].name;
            material->m_strSpec = v.materials[m].spec;
            material->m_strUnit = v.units[m % v.units.size()];
            material->m_dQuantity = m % 2 ? 98765.432 : kQuantity;
            material->m_dPrice = m % 2 ? kUnit : 0.99;
            list->push_back(std::move(material));
        }
    }
}

// ---- the sample priced at the size of a large project ----

constexpr double kQuantityScale = 400;

// Ten parts of 200 bill items with five quotas each (priced by quotas, 1,000
// quotas a part), the sample's parts, items and quotas taken in turn, every
// quantity 400 times the sample's; written as a project file, so that opening
// it prices every figure.
void WriteLargePricedProject(const char* sample, const std::string& path)
{
    HeadlessProject p;
    if (!OpenSample(p, sample)) return;
    CKORVANTEDoc& doc = p.doc;
    const bool quotaPricing = doc.m_nPricingMode == 1;
    std::vector<const CQDXMO*> items;
    std::vector<const CQDDEO*> quotas;
    for (const auto& part : doc.m_pPartList) {
        for (const auto& item : part->m_pBillItems) {
            items.push_back(item.get());
            for (const auto& q : item->m_pQuotaItems) quotas.push_back(q.get());
        }
        for (const auto& q : part->m_pQuotaItems)
            if (!q->IsEmptyEntry()) quotas.push_back(q.get());
    }
    ASSERT_FALSE(quotas.empty()) << sample;
    ASSERT_TRUE(quotaPricing || !items.empty()) << sample;
    auto scaled = [](const std::string& expr) { return "(" + expr + ")*" + FormatFixed(kQuantityScale, 0); };
    std::size_t nextQuota = 0;
    auto takeQuota = [&] {
        auto q = std::make_unique<CQDDEO>();
        q->CopyFrom(*quotas[nextQuota++ % quotas.size()]);
        q->m_strQuantityExpr = scaled(q->m_strQuantityExpr);
        return q;
    };
    OwningList<CWNBFO> parts;
    for (int partNo = 0; partNo < kParts; ++partNo) {
        const CWNBFO& like = *doc.m_pPartList[static_cast<std::size_t>(partNo) % doc.m_pPartList.size()];
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = like.m_strName;
        part->m_strCategory = like.m_strCategory;
        part->m_pMeasure1->CopyFrom(*like.m_pMeasure1);
        for (int i = 0; i < kItemsPerPart; ++i) {
            if (quotaPricing) {
                for (int q = 0; q < kQuotasPerItem; ++q) part->m_pQuotaItems.push_back(takeQuota());
                continue;
            }
            auto item = std::make_unique<CQDXMO>();
            item->CopyFrom(*items[static_cast<std::size_t>(partNo * kItemsPerPart + i) % items.size()]);
            item->m_strQuantityExpr = scaled(item->m_strQuantityExpr);
            item->ClearQuotaItems();
            for (int q = 0; q < kQuotasPerItem; ++q) item->m_pQuotaItems.push_back(takeQuota());
            part->m_pBillItems.push_back(std::move(item));
        }
        parts.push_back(std::move(part));
    }
    doc.m_pPartList = std::move(parts);
    std::string error;
    ASSERT_TRUE(doc.SaveFile(path, &error)) << error;
}

// The largest quantity of the material summaries.
double LargestMaterialQuantity(const HeadlessProject& p)
{
    double largest = 0;
    for (const auto* list : {&p.calc.m_pAllMaterials, &p.calc.m_pMainMaterials, &p.calc.m_pEquipment})
        for (const auto& m : *list) largest = std::max(largest, m->m_dQuantity);
    return largest;
}

// The figures of a workbook that the spreadsheet shows as "###" instead: a
// number whose shown text has more characters than its column (or the columns
// of its merged block) holds digits.
std::vector<std::string> FiguresTooWide(const XlsWorkbook& book)
{
    std::vector<std::string> found;
    for (int n = 1; n <= book.SheetCount(); ++n) {
        const XlsSheet& sheet = *book.Sheet(n);
        for (int row = 0; row < sheet.RowCount(); ++row)
            for (int col = 0; col < sheet.ColumnCount(row); ++col) {
                const XlsValue v = sheet.Value(row, col);
                if (v.kind != XlsCellKind::Number) continue;
                const XlsRange* block = sheet.MergeAt(row, col);
                double width = 0;
                for (int c = block ? block->col1 : col; c <= (block ? block->col2 : col); ++c) {
                    const auto w = sheet.ColumnWidths().find(c);
                    width += w == sheet.ColumnWidths().end() ? kXlsDefaultColumnWidth : w->second;
                }
                const std::string shown = FormatFixed(v.number, std::max(v.decimals, 0));
                if (static_cast<double>(shown.size()) > width)
                    found.push_back(sheet.Name() + " " + CellAddress(row, col) + ": " + shown + " in " +
                                    FormatFixed(width, 1));
            }
    }
    return found;
}

}  // namespace

TEST(ReportWidths, EveryTextOfTheSampleProjectsFitsItsCell)
{
    App();
    for (const char* name : {kSampleBillProject, kSampleQuotaProject}) {
        HeadlessProject p;
        if (!OpenSample(p, name)) continue;
        const LayoutResult r = LayOutEveryReport(p);
        EXPECT_GT(r.texts, 1000) << name;
        for (const CutText& c : r.cut) ADD_FAILURE() << name << " " << c;
    }
}

TEST(ReportWidths, EveryTextOfATwoThousandItemProjectWithTwelveDigitAmountsFitsItsCell)
{
    App();
    HeadlessProject p;
    if (!OpenSample(p, kSampleBillProject)) return;
    MakeBigProject(p);
    for (int mode : {0, 1}) {
        p.doc.m_nPricingMode = mode;
        const LayoutResult r = LayOutEveryReport(p);
        EXPECT_GT(r.pages, 500) << "mode " << mode;
        // The same figures in the exported workbook: none shown as "###".
        CExcelApplication excel;
        CExcelWorkbook workbook;
        std::string error;
        ASSERT_TRUE(CExcelExport(p.calc).BuildWorkbook(excel, &workbook, &error)) << error;
        const std::vector<std::string> wide = FiguresTooWide(*workbook.Book());
        for (std::size_t i = 0; i < wide.size() && i < 40; ++i) ADD_FAILURE() << "mode " << mode << " " << wide[i];
        // A handful per report and kind is enough to say what is wrong.
        std::vector<std::pair<int, std::string>> told;
        for (const CutText& c : r.cut) {
            const std::pair<int, std::string> key{c.report, c.text};
            if (std::find(told.begin(), told.end(), key) != told.end() || told.size() > 60) continue;
            told.push_back(key);
            ADD_FAILURE() << "mode " << mode << " " << c;
        }
    }
}

// The figures pricing gives a project of 2,000 bill items at 400 times the
// sample's quantities: material quantities of ten digits and more, amounts to
// match, every one whole in its cell, on paper and in the exported workbook.
TEST(ReportWidths, EveryFigureOfALargePricedProjectFitsItsCell)
{
    App();
    TempFolder dir;
    for (const char* sample : {kSampleBillProject, kSampleQuotaProject}) {
        const std::string path = dir.File("large.vq5");
        WriteLargePricedProject(sample, path);
        HeadlessProject p;
        std::string error;
        ASSERT_TRUE(p.Open(KV_DEMO_DIR, path, "", &error)) << sample << ": " << error;
        // The project is as large as it is meant to be.
        EXPECT_GE(LargestMaterialQuantity(p), 1e9) << sample;
        const LayoutResult r = LayOutEveryReport(p);
        EXPECT_GT(r.pages, 300) << sample;
        std::vector<std::pair<int, std::string>> told;
        for (const CutText& c : r.cut) {
            const std::pair<int, std::string> key{c.report, c.text};
            if (std::find(told.begin(), told.end(), key) != told.end() || told.size() > 60) continue;
            told.push_back(key);
            ADD_FAILURE() << sample << " " << c;
        }
        CExcelApplication excel;
        CExcelWorkbook workbook;
        ASSERT_TRUE(CExcelExport(p.calc).BuildWorkbook(excel, &workbook, &error)) << error;
        const std::vector<std::string> wide = FiguresTooWide(*workbook.Book());
        for (std::size_t i = 0; i < wide.size() && i < 40; ++i) ADD_FAILURE() << sample << " " << wide[i];
    }
}

namespace {

// ---- few or narrow columns ----

// A text as laid out on a page: its box, alignment and width in its font.
struct PlacedText {
    GridRect rect;
    std::string text;
    unsigned format = 0;
    int advance = 0;
};

// Records every single-line text with its width in the font selected for it.
class PlacingPainter : public FitPainter {
public:
    PlacingPainter(GridSize page, std::vector<CutText>& cut) : FitPainter(page, 0, cut) {}
    void DrawText(const GridRect& rect, const std::string& text, unsigned format, GridColour colour) override
    {
        FitPainter::DrawText(rect, text, format, colour);
        if (!text.empty() && (format & DT_SINGLELINE))
            placed.push_back({rect, text, format, TextExtent(text).cx});
    }
    std::vector<PlacedText> placed;
};

// The texts of one box that overlap: one left-aligned, one right-aligned, the
// two together wider than the box.
std::vector<std::string> Overlapping(const std::vector<PlacedText>& texts)
{
    std::vector<std::string> found;
    for (const PlacedText& a : texts)
        for (const PlacedText& b : texts)
            if (a.rect == b.rect && (a.format & (DT_CENTER | DT_RIGHT)) == DT_LEFT && (b.format & DT_RIGHT) &&
                a.rect.left + a.advance > b.rect.right - b.advance)
                found.push_back("\"" + a.text + "\" and \"" + b.text + "\"");
    return found;
}

struct NarrowCase {
    const char* what;
    int id;
    std::vector<std::pair<const char*, const char*>> keys;  // of the report's section
    const char* said;                                       // part of the message; null for none
};

// The sample's reports with their sections so changed. A table keeps the
// columns asked for, filling the page's width as it always does, but its page
// is never narrower than its title block: the title, the project line and the
// page text stay whole and apart instead of growing past the page (a table
// of one column filling the page alone prints a page per row of giant glyphs
// on top of one another). A cover's count that leaves its lines no room, or
// gives them more columns than they need, gives way to the cover's own, said
// once.
const NarrowCase kNarrowCases[] = {
    {"a table of one column", 101, {{"列数", "1"}}, nullptr},
    {"a landscape table of one column", 103, {{"列数", "1"}}, nullptr},
    {"a material table of two columns", 114, {{"列数", "2"}}, nullptr},
    // (A narrower column prints in its installed width: it would show no
    // character with its "…".)
    {"a table of columns of one character and its …",
     102,
     {{"列0", "36"}, {"列1", "36"}, {"列2", "36"}, {"列3", "36"}, {"列4", "36"}, {"列5", "36"}, {"列6", "36"}},
     nullptr},
    {"a cover of one column", 3, {{"列数", "1"}}, "[WN003]的列数=1使页面放不下封面,按8使用."},
    {"a cover of four columns", 4, {{"列数", "4"}}, "[WN004]的列数=4使页面放不下封面,按8使用."},
    {"a cover of seven columns", 1, {{"列数", "7"}}, "[WN001]的列数=7使页面放不下封面,按8使用."},
    // More columns than its lines need would print the cover small in the
    // page's corner.
    {"a cover of twelve columns", 2, {{"列数", "12"}}, "[WN002]的列数=12多于封面所需,按8使用."},
};

// Every page of the report shown: the texts placed on each, the page count.
struct PrintedReport {
    std::vector<std::vector<PlacedText>> pages;
    std::vector<CutText> cut;
    int headingTop = 0;  // where the title block ends
};

PrintedReport PrintShown(CPrintMaster& master)
{
    PrintedReport out;
    CReportGrid& grid = master.m_grid;
    PlacingPainter dc(PrintFontPainter::A4Page(grid.m_bPortrait != 0), out.cut);
    PrintEveryPage(grid, dc, [&](int) {
        out.pages.push_back(std::move(dc.placed));
        dc.placed.clear();
    });
    out.headingTop = grid.GetPrintLayout().HeadingTop();
    return out;
}

void CheckNarrowColumns(const NarrowCase& c)
{
    HeadlessProject p;
    if (!OpenSample(p, kSampleBillProject)) return;
    CPrintMaster shipped(&p.app, &p.doc, &p.calc);
    shipped.ShowSelectedReport(c.id);
    const PrintedReport before = PrintShown(shipped);

    TempFolder dir;
    const std::string ini = dir.File("报表设置.ini");
    std::filesystem::copy_file(p.app.m_strReportIniPath, ini);
    for (const auto& [key, value] : c.keys)
        ASSERT_TRUE(WritePrivateProfileString(ReportSection(c.id), key, value, ini));
    p.app.m_strReportIniPath = ini;
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    master.ShowSelectedReport(c.id);
    master.TakeSettingsMessages();
    const PrintedReport after = PrintShown(master);

    std::vector<std::string> said = master.TakeSettingsMessages();
    if (c.said) {
        EXPECT_EQ(said.size(), 1u);
        for (const std::string& message : said) EXPECT_NE(message.find(c.said), std::string::npos) << message;
    } else {
        EXPECT_TRUE(said.empty()) << said.front();
    }
    if (IsCoverReport(c.id)) {
        // The cover's texts, every one whole, as with the shipped count.
        ASSERT_EQ(after.pages.size(), 1u);
        std::vector<std::string> texts, shippedTexts;
        for (const PlacedText& t : after.pages[0]) texts.push_back(t.text);
        for (const PlacedText& t : before.pages[0]) shippedTexts.push_back(t.text);
        EXPECT_EQ(texts, shippedTexts);
        for (const CutText& cut : after.cut) ADD_FAILURE() << cut;
    } else {
        // No page without rows; the title block's texts are whole and
        // apart on every page (the cells are as narrow as asked).
        const int rows = master.m_grid.GetRowCount() - master.m_grid.GetFixedRowCount();
        EXPECT_LE(static_cast<int>(after.pages.size()), rows);
        for (std::size_t page = 0; page < after.pages.size(); ++page) {
            std::vector<PlacedText> block;
            for (const PlacedText& t : after.pages[page])
                if (t.rect.bottom <= after.headingTop) block.push_back(t);
            EXPECT_EQ(block.size(), 3u) << "page " << page + 1;
            for (const PlacedText& t : block)
                EXPECT_LE(t.advance, t.rect.Width()) << "page " << page + 1 << ": " << t.text;
            for (const std::string& both : Overlapping(block)) ADD_FAILURE() << "page " << page + 1 << ": " << both;
        }
    }
    // Chosen and printed again: nothing more to say.
    master.ShowSelectedReport(c.id);
    PrintShown(master);
    EXPECT_TRUE(master.TakeSettingsMessages().empty());
}

}  // namespace

TEST(ReportWidths, FewOrNarrowColumnsNeverPrintLargerThanThePage)
{
    App();
    for (const NarrowCase& c : kNarrowCases) {
        SCOPED_TRACE(c.what);
        CheckNarrowColumns(c);
    }
}

// The page section the tables are measured with is the one the program falls
// back to when a band leaves no room.
TEST(ReportWidths, ShippedPageBandsAreTheOnesFallenBackTo)
{
    const GridPrintMargins m = ReadPageMargins(CProfileFile(JoinPath(KV_DEMO_DIR, "报表设置.ini")));
    EXPECT_EQ(m.header, kShippedHeaderBand);
    EXPECT_EQ(m.footer, kShippedFooterBand);
    EXPECT_EQ(m.left, kShippedLeftBand);
    EXPECT_EQ(m.right, kShippedRightBand);
    EXPECT_EQ(m.gap, kShippedTitleBand);
}

// What the layout measures is what the PDF shows: the sample's reports keep
// every text whole, and the covers carry the titles the screen shows.
TEST(ReportWidths, SampleReportsOnPaperAreWholeAndCoversTitledAsOnScreen)
{
    App();
    HeadlessProject p;
    if (!OpenSample(p, kSampleBillProject)) return;
    TempFolder dir;
    CPrintMaster master(&p.app, &p.doc, &p.calc);
    ScriptedPrompts prompts;
    CDYFView view([] { return nullptr; }, prompts);
    view.m_pDoc = &p.doc;
    view.m_pGrid = &master.m_grid;
    const std::pair<int, const char*> titles[] = {
        {1, "工程量清单报价表"}, {2, "工程量清单报价表"}, {3, "投标总价"}, {4, "投标总价(厦门)"}};
    for (int id : master.m_arrReportIds) {
        master.ShowSelectedReport(id);
        master.OnRiskColumn(true);
        const QString pdf = QString::fromStdString(dir.File(std::to_string(id) + ".pdf"));
        ASSERT_TRUE(view.PrintToPdf(pdf)) << id;
        const std::string text = RunTool("pdftotext", {"-layout", pdf, "-"});
        EXPECT_EQ(text.find("…"), std::string::npos) << id << "\n" << text;
        for (const auto& [cover, title] : titles)
            if (cover == id) {
                EXPECT_NE(text.find(title), std::string::npos) << id << "\n" << text;
            }
    }
    // Cover 4's printed title is its own, not cover 3's.
    master.ShowSelectedReport(4);
    EXPECT_EQ(master.m_grid.m_strTitle, "投标总价(厦门)");
}

// The name column of table 101 at the widths that once printed a bare "…",
// on paper: a width too narrow for a character and its "…" prints in
// the installed width, every name whole; the least width prints each name's
// first character and its "…". pdftotext reads what the page shows.
TEST(ReportWidths, ANameColumnOfAnyWidthPrintsItsNames)
{
    App();
    HeadlessProject p;
    if (!OpenSample(p, kSampleBillProject)) return;
    TempFolder dir;
    const std::string least = std::to_string(LeastColumnWidth());
    struct Case {
        std::string width;
        bool whole;  // every name whole; else each as its first character and "…" where it is cut
    };
    const Case cases[] = {{"18", true},  {"19", true},  {"24", true}, {"30", true},
                          {"31", true},  {"18.5", true}, {least, false}, {"220", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("列2=" + c.width);
        std::filesystem::remove(dir.File("报表设置.ini"));
        std::filesystem::copy_file(p.app.m_strReportIniPath, dir.File("报表设置.ini"));
        const std::string ini = dir.File("报表设置.ini");
        ASSERT_TRUE(WritePrivateProfileString("WN101", "列2", c.width, ini));
        HeadlessProject q;
        if (!OpenSample(q, kSampleBillProject)) return;
        q.app.m_strReportIniPath = ini;
        CPrintMaster master(&q.app, &q.doc, &q.calc);
        ScriptedPrompts prompts;
        CDYFView view([] { return nullptr; }, prompts);
        view.m_pDoc = &q.doc;
        view.m_pGrid = &master.m_grid;
        master.ShowSelectedReport(101);
        const QString pdf = QString::fromStdString(dir.File("101.pdf"));
        ASSERT_TRUE(view.PrintToPdf(pdf));
        const std::string text = RunTool("pdftotext", {"-layout", pdf, "-"});
        CReportGrid& grid = master.m_grid;
        int names = 0;
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            const QString name = QString::fromStdString(grid.GetItemText(r, 2));
            if (name.isEmpty()) continue;
            ++names;
            const std::string first = QString(name.front()).toStdString();
            const bool whole = text.find(name.toStdString()) != std::string::npos;
            if (c.whole) {
                EXPECT_TRUE(whole) << name.toStdString() << "\n" << text;
            } else {
                EXPECT_TRUE(whole || text.find(first + "…") != std::string::npos) << name.toStdString() << "\n" << text;
            }
        }
        EXPECT_GT(names, 5);
        // No cell of it prints "…" alone.
        for (std::size_t at = text.find("…"); at != std::string::npos; at = text.find("…", at + 1))
            EXPECT_TRUE(at > 0 && text[at - 1] != ' ' && text[at - 1] != '\n') << text.substr(at < 40 ? 0 : at - 40, 80);
    }
}

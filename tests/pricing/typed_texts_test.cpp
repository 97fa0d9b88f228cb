// Texts typed into the project's tables must be ones its file can keep: what
// the file cannot keep is refused with the old text shown again, the common
// unit signs are written as the libraries write them in names, units and
// other texts and refused in codes, figures and formulas, and after a save
// and a reopen every text reads back as the table showed it.
#include <gtest/gtest.h>

#include <functional>

#include "../grid/type_into_cell.h"
#include "../platform/temp_folder.h"
#include "platform/numbers.h"
#include "sample_project.h"

namespace {

using namespace view_test;

void TypeThroughEditor(ViewWorld& w, int row, int col, const std::string& text)
{
    TypeIntoCell(w.grid, row, col, text);
}

struct TextCase {
    const char* typed;
    const char* kept;  // nullptr: refused, the old text stays
    const char* named;  // in the message
};

const TextCase kTexts[] = {
    {"m\u00B2", "m2", "\u00B2"},
    {"\u00D850钢管", "\u03C650钢管", "\u00D8"},
    {"\U00020000", nullptr, "U+20000"},
    {"楼\U0001F3E0", nullptr, "U+1F3E0"},
    {"A\uEF81B", nullptr, "U+EF81"},
};

TEST(TypedTexts, RefusedOrWrittenAsTheLibrariesDoAndReadBackAsShown)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    CWNBFO& earth = AddPart(w, "土方");
    CQDXMO& item = AddItem(w, earth, "010101001001", "120");
    CQDDEO& q = AddQuota(w, item, "101001", "1.2");

    // The cells of the bill and the overview that hold typed texts.
    struct Cell {
        const char* what;
        int tab;
        std::function<int()> row;
        int col;
        std::function<std::string&(CKORVANTEDoc&)> field;  // of the project given
    };
    const auto partOf = [](CKORVANTEDoc& d) -> CWNBFO& { return *d.m_pPartList[0]; };
    const auto itemOf = [&](CKORVANTEDoc& d) -> CQDXMO& { return *partOf(d).m_pBillItems[0]; };
    const auto quotaOf = [&](CKORVANTEDoc& d) -> CQDDEO& { return *itemOf(d).m_pQuotaItems[0]; };
    const std::vector<Cell> cells{
        {"part name", kTabBill, [&] { return w.Row(&earth); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return partOf(d).m_strName; }},
        {"item name", kTabBill, [&] { return w.Row(&item); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return itemOf(d).m_strName; }},
        {"item unit", kTabBill, [&] { return w.Row(&item); }, 3,
         [&](CKORVANTEDoc& d) -> std::string& { return itemOf(d).m_strUnit; }},
        {"quota name", kTabBill, [&] { return w.Row(&q); }, 2,
         [&](CKORVANTEDoc& d) -> std::string& { return quotaOf(d).m_strName; }},
        {"quota unit", kTabBill, [&] { return w.Row(&q); }, 3,
         [&](CKORVANTEDoc& d) -> std::string& { return quotaOf(d).m_strUnit; }},
        {"owner unit", kTabOverview, [] { return 9; }, 2,
         [](CKORVANTEDoc& d) -> std::string& { return d.m_strOwnerUnit; }},
        {"project name", kTabOverview, [] { return 1; }, 4,
         [](CKORVANTEDoc& d) -> std::string& { return d.m_strProjectName; }},
    };

    TempFolder folder;
    for (const TextCase& t : kTexts) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            SCOPED_TRACE(std::string(c.what) + " typed " + t.typed);
            w.Show(c.tab);
            const int row = c.row();
            const std::string before = c.field(w.doc);
            const std::string beforeShown = w.Text(row, c.col);
            w.prompts.messages.clear();
            TypeThroughEditor(w, row, c.col, t.typed);
            ASSERT_EQ(w.prompts.messages.size(), 1u);
            EXPECT_NE(w.prompts.messages[0].find(t.named), std::string::npos) << w.prompts.messages[0];
            if (t.kept) {
                EXPECT_EQ(c.field(w.doc), t.kept);
                EXPECT_EQ(w.Text(row, c.col), t.kept);
            } else {
                EXPECT_EQ(c.field(w.doc), before);
                EXPECT_EQ(w.Text(row, c.col), beforeShown);
            }
        }
        // Saved and opened again, every text is what the table shows.
        const std::string file = folder.File("项目.vq5");
        w.prompts.savePaths = {file};
        w.prompts.messages.clear();
        ASSERT_EQ(w.doc.SaveWithDialog(), SaveOutcome::Saved);
        EXPECT_TRUE(w.prompts.messages.empty());  // nothing the file cannot keep
        CKORVANTEDoc reread;
        reread.m_env = w.doc.m_env;
        ASSERT_TRUE(reread.OnOpenDocument(file));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            w.Show(cells[i].tab);  // the project name follows the file it was saved as
            EXPECT_EQ(cells[i].field(reread), w.Text(cells[i].row(), cells[i].col))
                << cells[i].what << " after " << t.typed;
        }
    }
}

// ---------------------------------------------------------------------------
// Signs in codes, figures and formulas

// The first row of the table shown whose record is a T.
template <class T>
int FirstRowOf(ViewWorld& w)
{
    for (int r = 1; r < w.grid.GetRowCount(); ++r)
        if (dynamic_cast<T*>(w.grid.RowRecord(r))) return r;
    return 0;
}

CQDDEO& LevelQuota(ViewWorld& w) { return *QuotaOfCode(w.doc, "101007"); }  // 平整场地
CGLFO& EarthRate(ViewWorld& w) { return *w.doc.m_mapRates[kRateCivil].at("土石方二类"); }

// A cell of a sample project, a sign typed into it and what its record
// holds.
struct SignCell {
    const char* what;
    int tab;
    std::function<int(ViewWorld&)> row;  // 0: the sample has no such row
    int col;
    const char* typed;
    const char* sign;  // what the message names
    const char* kept;  // the text kept, the sign written otherwise; nullptr: refused
    std::function<std::string(ViewWorld&)> held;
};

int LevelQuotaRow(ViewWorld& w) { return w.Row(&LevelQuota(w)); }
int LevelItemRow(ViewWorld& w) { return LevelQuota(w).m_pParentItem ? w.Row(LevelQuota(w).m_pParentItem) : 0; }
int EarthRateRow(ViewWorld& w) { return w.Row(&EarthRate(w)); }

const SignCell kSignCells[] = {
    // Codes, figures and formulas.
    {"quota quantity", kTabBill, LevelQuotaRow, 4, "3\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return LevelQuota(w).m_strQuantityExpr; }},
    {"quota code", kTabBill, LevelQuotaRow, 1, "\u00D8101007", "\u00D8", nullptr,
     [](ViewWorld& w) { return LevelQuota(w).m_strCode; }},
    {"bill item quantity", kTabBill, LevelItemRow, 4, "560\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return LevelQuota(w).m_pParentItem->m_strQuantityExpr; }},
    {"bill item code", kTabBill, LevelItemRow, 1, "\u00D8010101001", "\u00D8", nullptr,
     [](ViewWorld& w) { return LevelQuota(w).m_pParentItem->m_strCode; }},
    {"fee rate", kTabFeeRates, EarthRateRow, 3, "3.5\u00B3", "\u00B3", nullptr,
     [](ViewWorld& w) { return FormatFixed(EarthRate(w).m_dRate, 2); }},
    {"fee base", kTabFeeRates, EarthRateRow, 4, "FY1+FY3\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return EarthRate(w).m_strBase; }},
    {"risk base", kTabOverview, [](ViewWorld&) { return 7; }, 2, "FY1\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return w.doc.m_strRiskBase; }},
    {"risk rate", kTabOverview, [](ViewWorld&) { return 7; }, 4, "1.5\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return FormatFixed(w.doc.m_dRiskRate, 2); }},
    {"password", kTabOverview, [](ViewWorld&) { return 3; }, 2, "12\u00B3", "\u00B3", nullptr,
     [](ViewWorld& w) { return std::to_string(w.doc.m_nPassword); }},
    {"cost typed", kTabOverview, [](ViewWorld&) { return 8; }, 4, "100\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return FormatFixed(w.doc.m_dCostEntered, 2); }},
    {"measure template", kTabOverview, [](ViewWorld&) { return 18; }, 2, "\u00D8.CSM", "\u00D8", nullptr,
     [](ViewWorld& w) { return w.doc.m_strProgFiles[kProgMeasure]; }},
    {"measure(一) rate", kTabMeasure1, FirstRowOf<CCSXMYS>, 4, "2\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return FormatFixed(w.doc.m_pPartList[0]->m_pMeasure1->m_pElements[0]->m_dRate, 2); }},
    {"measure(二) quantity", kTabMeasure2, FirstRowOf<CQDDEO>, 4, "1\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return w.doc.m_pMeasure2List[0]->m_pQuotaItems[0]->m_strQuantityExpr; }},
    {"measure program formula", kTabMeasureProgram, FirstRowOf<CZJO>, 3, "GCSTF\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return w.doc.m_pMeasureProg[0]->m_strFormula; }},
    {"cost program code", kTabCostProgram, FirstRowOf<CZJO>, 1, "\u00D81", "\u00D8", nullptr,
     [](ViewWorld& w) { return w.doc.m_pCostProg[0]->m_strCode; }},
    {"building area", kTabOverview, [](ViewWorld&) { return 12; }, 4, "1260\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return w.doc.m_strArea; }},
    {"quoted price", kTabMaterialPrices, FirstRowOf<CXCLO>, 7, "300\u00B2", "\u00B2", nullptr,
     [](ViewWorld& w) { return FormatFixed(w.grid.m_pAllMaterials[0]->m_dPrice, 2); }},
    // Names, units, 规格 and other texts.
    {"quota name", kTabBill, LevelQuotaRow, 2, "\u00D850平整", "\u00D8", "\u03C650平整",
     [](ViewWorld& w) { return LevelQuota(w).m_strName; }},
    {"quota unit", kTabBill, LevelQuotaRow, 3, "m\u00B2", "\u00B2", "m2",
     [](ViewWorld& w) { return LevelQuota(w).m_strUnit; }},
    {"measure(二) item name", kTabMeasure2, FirstRowOf<CQDXMO>, 2, "脚手架m\u00B3", "\u00B3", "脚手架m3",
     [](ViewWorld& w) { return w.doc.m_pMeasure2List[0]->m_strName; }},
    {"material spec", kTabMaterialPrices, FirstRowOf<CXCLO>, 3, "\u00D820", "\u00D8", "\u03C620",
     [](ViewWorld& w) { return w.grid.m_pAllMaterials[0]->m_strSpec; }},
};

// Shows a table of the sample with every part and item open.
void ShowOpen(ViewWorld& w, int tab)
{
    for (const auto& part : w.doc.m_pPartList) {
        part->m_nKind |= 1;
        for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
    }
    for (const auto* list : {&w.doc.m_pMeasure2List, &w.doc.m_pSporadicList})
        for (const auto& item : *list) item->m_nKind |= 1;
    if (tab == kTabMaterialPrices) w.grid.CollectMaterialSummaries();
    w.Show(tab);
}

// A sign the files cannot keep is refused in a code, figure or formula,
// naming it: the record, the cell and every figure stay as they were ("3²"
// is never 32). In a name, unit or other text it is written as the libraries
// write it, and the person is told. Either way the table is what a fresh
// build writes, and a fresh pricing of the saved project gives the same
// figures.
TEST(TypedSigns, RefusedInCodesFiguresAndFormulasWrittenOtherwiseInTexts)
{
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        ViewWorld& w = s.w;
        w.doc.m_bUseComputedCost = 0;
        const auto before = s.Figures();
        for (const SignCell& c : kSignCells) {
            SCOPED_TRACE(c.what);
            ShowOpen(w, c.tab);
            const int row = c.row(w);
            if (row == 0 && c.tab == kTabBill) continue;  // no bill items in quota pricing
            ASSERT_GT(row, 0);
            const std::string held = c.held(w);
            const std::string shown = w.Text(row, c.col);
            Messages(w);
            TypeThroughEditor(w, row, c.col, c.typed);
            const auto told = Messages(w);
            ASSERT_EQ(told.size(), 1u);
            const std::string quoted = "“" + std::string(c.sign) + "”";
            if (c.kept) {
                EXPECT_EQ(told[0].rfind("文件不能保存" + quoted + "，已按库中的写法", 0), 0u) << told[0];
                EXPECT_EQ(c.held(w), c.kept);
                EXPECT_EQ(w.Text(row, c.col), c.kept);
            } else {
                EXPECT_EQ(told[0].rfind("文件不能保存这些字符：" + quoted, 0), 0u) << told[0];
                EXPECT_EQ(c.held(w), held);
                EXPECT_EQ(w.Text(row, c.col), shown);
            }
            EXPECT_EQ(s.Figures(), before);
            EXPECT_EQ(project_rows::RowTexts(w.grid), FreshRows(w, c.tab));
        }
        EXPECT_EQ(ReopenedFigures(w), before);
    }
}

// The conversion grid: a line's code, content and price take no sign the
// files cannot keep; its name and 规格 write it as the libraries do.
TEST(TypedSigns, TheConversionLineGrid)
{
    using Grid = CQuotaConvertGrid;
    const struct {
        int col;
        const char* typed;
        const char* sign;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {Grid::kColCode, "\u00D80500001", "\u00D8", nullptr},
        {Grid::kColContent, "0.3\u00B2", "\u00B2", nullptr},
        {Grid::kColPrice, "5\u00B3", "\u00B3", nullptr},
        {Grid::kColName, "\u00D850砂浆", "\u00D8", "\u03C650砂浆"},
        {Grid::kColSpec, "\u00D850", "\u00D8", "\u03C650"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ViewWorld w;
        REQUIRE_DEMO(w);
        CQuotaConvertDlg dlg;
        OpenOneLineConversion(w, dlg);
        const auto& line = *dynamic_cast<CQDZMO*>(dlg.m_grid.GetItemData(1, 0));
        const std::string shown = dlg.m_grid.GetItemText(1, c.col);
        TypeIntoCell(dlg.m_grid, 1, c.col, c.typed);
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        EXPECT_NE(w.prompts.messages[0].find(c.sign), std::string::npos) << w.prompts.messages[0];
        EXPECT_EQ(dlg.m_grid.GetItemText(1, c.col), c.kept ? c.kept : shown);
        if (c.kept) continue;
        EXPECT_EQ(line.m_strCode, "0500001");
        EXPECT_EQ(line.m_strContentExpr, "HL");
        EXPECT_EQ(line.m_strPriceExpr, "DJ");
        EXPECT_TRUE(w.doc.m_pSuppMaterialList.empty());
    }
}

}  // namespace

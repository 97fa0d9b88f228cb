// The sixteen report tables over a small fixture project: reference grids
// (texts, heights, formats, merges) for every table, then the rules the
// references alone would not make plain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text.h"
#include "report_tables_fixture.h"
#include "reports/report_text.h"

namespace {

using report_fixture::World;

std::string ReferencePath(const std::string& name)
{
    return std::string(KV_TEST_DATA) + "/reports/" + name + ".txt";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// KV_UPDATE_REFERENCES=1 writes the references afresh (then read them through
// before committing).
void ExpectReference(const CReportGrid& grid, const std::string& name)
{
    const std::string shown = ReportGridReference(grid);
    if (std::getenv("KV_UPDATE_REFERENCES")) std::ofstream(ReferencePath(name), std::ios::binary) << shown;
    EXPECT_EQ(shown, ReadFile(ReferencePath(name))) << name;
}

TEST(ReportTables, EveryTableOfTheFixtureMatchesItsReference)
{
    for (const ReportInfo& r : ReportMap()) {
        if (!r.IsTable()) continue;
        World w;
        w.Show(r.id, 1);
        ExpectReference(w.grid, "bill_" + std::to_string(r.id));
    }
    for (int id : {101, 102, 103, 104}) {
        World w(1);
        w.Show(id, 1);
        ExpectReference(w.grid, "quota_" + std::to_string(id));
    }
}

// A bill item of three quota items takes four rows in table 104 (its own row
// with the first quota, the second and third, the 小计 row), with its own
// cells merged down the block; an item without quota items takes one row.
TEST(ReportTables, CompositionBlocksOfTable104)
{
    World w;
    w.Show(104, 1);
    CReportGrid& g = w.grid;
    // Row 2 the part, rows 3-6 the block of 平整场地, row 7 土(石)方回填.
    ASSERT_EQ(g.GetItemText(3, 2), "平整场地");
    EXPECT_EQ(g.GetItemText(3, 0), "2");
    for (int col : {0, 1, 2, 3, 15, 16}) {
        const CCellRange block = g.GetMergedRange(3, col);
        EXPECT_EQ(block.GetMinRow(), 3) << col;
        EXPECT_EQ(block.GetMaxRow(), 6) << col;
    }
    EXPECT_EQ(g.GetItemText(3, 4), "1-7");
    EXPECT_EQ(g.GetItemText(4, 4), "1-4");
    EXPECT_EQ(g.GetRowHeight(4), 30);  // 18-byte quota name wraps
    EXPECT_EQ(g.GetItemFormat(4, 5), kFormatWrapped);
    EXPECT_EQ(g.GetItemText(5, 4), "1-6");
    EXPECT_EQ(g.GetItemText(6, 4), "小计");
    const CCellRange subtotal = g.GetMergedRange(6, 4);
    EXPECT_EQ(subtotal.GetMinCol(), 4);
    EXPECT_EQ(subtotal.GetMaxCol(), 7);
    EXPECT_EQ(g.GetItemText(6, 14), "3.50");
    EXPECT_EQ(g.GetItemData(3, 0), w.doc.m_pPartList[0]->m_pBillItems[0].get());

    // Without quota items: one row with the item's cells and its 小计.
    EXPECT_EQ(g.GetItemText(7, 0), "3");
    EXPECT_EQ(g.GetItemText(7, 2), "土(石)方回填");
    EXPECT_EQ(g.GetItemText(7, 4), "小计");
    EXPECT_EQ(g.GetItemText(7, 14), "26.75");
    EXPECT_EQ(g.GetItemText(7, 16), "4815.00");
    EXPECT_EQ(g.GetItemText(8, 2), "小计");  // the part's
    EXPECT_EQ(g.GetItemText(8, 0), "4");
}

// The 小计 row of a measure(二) or sporadic item in tables 107 and 110 shows
// the item's own amounts (a 项 has no per-unit figures), while a bill item's
// block in 104 shows its per-unit amounts; an item without quota items carries
// them on its one row.
TEST(ReportTables, CompositionSubtotalOfMeasureAndSporadicItemsShowsTheirAmounts)
{
    struct Case {
        int id;
        int row;                  // the 小计 row
        std::vector<std::string> subtotal;  // columns 8 to 14
    };
    const Case cases[] = {
        // 脚手架: one 项 of 1530.50, one quota row, then 小计.
        {107, 3, {"459.15", "612.20", "153.05", "153.05", "107.14", "45.91", "1530.50"}},
        // 零星用工: 10 工日 of 45.25 without quota items, one row.
        {110, 2, {"135.75", "181.00", "45.25", "45.25", "31.68", "13.57", "452.50"}},
        // 平整场地 (bill item): per unit, its unit price in 14.
        {104, 6, {"1.05", "1.40", "0.35", "0.35", "0.25", "0.11", "3.50"}},
    };
    for (const Case& c : cases) {
        World w;
        // Priced as one 项 without a quantity, as measure items mostly are:
        // no per-unit amounts at all.
        CQDXMO& scaffold = *w.doc.m_pMeasure2List.front();
        scaffold.m_dQuantity = 0;
        for (double& fee : scaffold.m_dUnitFees) fee = 0;
        w.Show(c.id, 1);
        EXPECT_EQ(w.grid.GetItemText(c.row, 4), "小计") << c.id;
        for (int col = 8; col <= 14; ++col)
            EXPECT_EQ(w.grid.GetItemText(c.row, col), c.subtotal[static_cast<std::size_t>(col - 8)])
                << c.id << " column " << col;
    }
}

// Priced by quotas each quota of a part has a numbered row of its own: the
// part row carries none, numbers run on, no empty row before 小计.
TEST(ReportTables, Table104PricedByQuotasNumbersEveryQuota)
{
    World w(1);
    w.Show(104, 1);
    CReportGrid& g = w.grid;
    EXPECT_EQ(g.GetItemText(2, 2), "土建工程");
    EXPECT_EQ(g.GetItemText(2, 4), "");
    const char* codes[] = {"1-7", "1-4", "1-6"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.GetItemText(3 + i, 0), std::to_string(2 + i));
        EXPECT_EQ(g.GetItemText(3 + i, 4), codes[i]);
        EXPECT_EQ(g.GetItemData(3 + i, 0), w.doc.m_pPartList[0]->m_pQuotaItems[static_cast<std::size_t>(i)].get());
    }
    EXPECT_EQ(g.GetItemText(6, 2), "小计");
    EXPECT_EQ(g.GetItemText(6, 0), "5");
    EXPECT_EQ(g.GetItemText(6, 16), "6775.50");
}

// Table 103: two rows per quota under one number, the rates under their
// amounts; the bill item's row stands alone.
TEST(ReportTables, AnalysisPairsOfTable103)
{
    World w;
    w.Show(103, 1);
    CReportGrid& g = w.grid;
    ASSERT_EQ(g.GetItemText(3, 2), "平整场地");
    EXPECT_FALSE(g.GetCell(3, 1)->IsMergeOwner());
    EXPECT_EQ(g.GetItemText(4, 0), "3");
    EXPECT_EQ(g.GetItemText(4, 1), "1-7");
    EXPECT_EQ(g.GetItemFormat(4, 1), kFormatRight);
    EXPECT_EQ(g.GetMergedRange(4, 0).GetMaxRow(), 5);
    EXPECT_EQ(g.GetMergedRange(4, 12).GetMaxRow(), 5);
    EXPECT_EQ(g.GetItemText(4, 8), "3.07");   // FY4
    EXPECT_EQ(g.GetItemText(5, 8), "12.50");  // FL4
    EXPECT_EQ(g.GetItemText(5, 10), "1.50");  // FL6
    EXPECT_EQ(g.GetRowHeight(4), 25);
    EXPECT_EQ(g.GetItemText(6, 0), "4");     // the next quota's number
}

// Money "%.0f" against "%.2f": totals and amounts follow the project's
// format, unit prices and per-unit amounts keep two decimals; the quota 小计
// of 104 is money, of 107 two decimals.
TEST(ReportTables, MoneyFormatAgainstPrices)
{
    struct Case {
        int id, row, col;
        const char* whole;
        const char* cents;
    };
    const Case cases[] = {
        {101, 3, 6, "1960", "1960.00"},      // bill total
        {101, 3, 5, "3.50", "3.50"},         // unit price
        {101, 5, 6, "6776", "6775.50"},      // part 小计
        {101, 9, 6, "12596", "12595.50"},    // 工程实体费
        {104, 3, 14, "42", "42.02"},         // quota ZHDJ in money
        {104, 6, 8, "1.05", "1.05"},         // per-unit amount
        {107, 2, 14, "203.97", "203.97"},    // quota ZHDJ, two decimals
        {107, 2, 15, "1531", "1530.50"},     // item total
        {105, 3, 3, "6776", "6775.50"},      // base
        {105, 3, 5, "169.39", "169.39"},     // measure amount
        {113, 3, 4, "15480", "15480.16"},    // program amount
    };
    for (const char* format : {"%.0f", "%.2f"}) {
        World w(0, format);
        for (const Case& c : cases) {
            w.Show(c.id, 1);
            EXPECT_EQ(w.grid.GetItemText(c.row, c.col), format[2] == '0' ? c.whole : c.cents)
                << c.id << " " << c.row << "," << c.col << " " << format;
        }
    }
}

TEST(ReportTables, RiskColumnsHiddenWithTheirCellsKept)
{
    World w;
    for (const auto& [id, col, row] : {std::tuple{103, 10, 4}, std::tuple{104, 13, 3}, std::tuple{107, 13, 2}}) {
        w.Show(id, 0);
        EXPECT_EQ(w.grid.GetColumnWidth(col), 0) << id;
        EXPECT_FALSE(w.grid.GetItemText(row, col).empty()) << id;
        w.Show(id, 1);
        EXPECT_EQ(w.grid.GetColumnWidth(col), 60) << id;
    }
}

TEST(ReportTables, ProjectWithoutPartsOrItemsGivesHeadingsAndTotalRow)
{
    World w;
    w.doc.m_pPartList.clear();
    w.doc.m_pMeasure2List.clear();
    w.doc.m_pSporadicList.clear();
    const std::tuple<int, int, const char*> totals[] = {
        {101, 6, "工程实体费"},    {102, 6, "工程实体费"},    {103, 12, "工程实体费"},
        {104, 16, "工程实体费"},   {106, 6, "工程非实体费"},  {107, 15, "工程非实体费"},
        {109, 6, "工程零星项目费"}, {110, 15, "工程零星项目费"}, {105, 5, "措施(一)总计"},
    };
    for (const auto& [id, col, label] : totals) {
        w.Show(id, 1);
        ASSERT_EQ(w.grid.GetRowCount(), 3) << id;
        EXPECT_EQ(w.grid.GetItemText(2, 0), "1") << id;
        EXPECT_EQ(w.grid.GetItemText(2, 2), label) << id;
        EXPECT_FALSE(w.grid.GetItemText(2, col).empty()) << id;
        EXPECT_EQ(w.grid.GetItemData(2, 0), nullptr);
    }
    EXPECT_EQ(w.grid.GetItemText(2, 5), "387.42");
    EXPECT_EQ(w.grid.GetItemText(2, 3), "");
}

// Table 105 tells its rows by kind: an element named "小计" or like its part
// keeps its base, rate and editable rate cell; the rate cells of the 小计
// and 措施(一)总计 rows are read-only, the caption's is not.
TEST(ReportTables, Measure1RowsByKind)
{
    World w;
    w.Show(105);
    CReportGrid& g = w.grid;
    struct Row {
        int row;
        const char* name;
        const char* base;
        const char* rate;
        bool readOnly;
        bool element;
    };
    const Row rows[] = {
        {2, "土建工程", "", "", false, false},          // caption
        {3, "安全文明施工费", "6775.50", "2.50", false, true},
        {4, "小计", "6775.50", "1.00", false, true},      // an element so named
        {5, "土建工程", "6775.50", "0.50", false, true},  // an element named like its part
        {6, "小计", "", "", true, false},               // the part's 小计
        {10, "措施(一)总计", "", "", true, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(g.GetItemText(r.row, 2), r.name) << r.row;
        EXPECT_EQ(g.GetItemText(r.row, 3), r.base) << r.row;
        EXPECT_EQ(g.GetItemText(r.row, 4), r.rate) << r.row;
        EXPECT_EQ(g.IsCellEditable(r.row, 4), !r.readOnly) << r.row;
        EXPECT_EQ(g.GetItemData(r.row, 0) != nullptr, r.element) << r.row;
    }
    EXPECT_EQ(g.GetItemText(6, 5), "271.02");
    EXPECT_EQ(g.GetItemText(10, 5), "387.42");
    EXPECT_EQ(g.GetRowHeight(0), g.GetDefaultRowHeight());
}

TEST(ReportTables, ProgramRowsAreFortyHighWithWrappedText)
{
    World w;
    std::string longText;
    for (int i = 0; i < 20; ++i) longText += "分部分项工程费+";
    w.doc.m_pCostProg.back()->m_strShownText = longText;
    for (int id : {108, 111, 112, 113}) {
        w.Show(id);
        ASSERT_EQ(w.grid.GetRowCount(), 4) << id;
        for (int row : {2, 3}) {
            EXPECT_EQ(w.grid.GetRowHeight(row), 40);
            EXPECT_EQ(w.grid.GetItemFormat(row, 3), kFormatWrapped);
            EXPECT_EQ(w.grid.GetItemFormat(row, 2), kFormatLeft);
        }
        EXPECT_EQ(w.grid.GetRowHeight(0), kHeadingRowHeight);
    }
    EXPECT_EQ(w.grid.GetItemText(3, 3), longText);
    EXPECT_EQ(w.grid.GetItemText(3, 1), "A2");
}

// Amounts are YL*DJ at two decimals, rounded half away from zero, stored in
// the summary record; a zero amount leaves the material out.
TEST(ReportTables, MaterialAmountsStoredBackAndZeroesLeftOut)
{
    World w;
    w.calc.m_pAllMaterials.push_back(report_fixture::Material("0000001", "铁钉", "", "kg", 0.125, 1));
    w.Show(114);
    CReportGrid& g = w.grid;
    const auto& all = w.calc.m_pAllMaterials;
    EXPECT_DOUBLE_EQ(all[0]->m_dAmount, 3880);     // 12.125 * 320
    EXPECT_DOUBLE_EQ(all[1]->m_dAmount, 0);        // no price
    EXPECT_DOUBLE_EQ(all[2]->m_dAmount, 0);        // no quantity
    EXPECT_DOUBLE_EQ(all[3]->m_dAmount, 1511.03);  // 1511.028
    EXPECT_DOUBLE_EQ(all[4]->m_dAmount, 0.13);     // 0.125 rounds away from zero
    ASSERT_EQ(g.GetRowCount(), 5);
    EXPECT_EQ(g.GetItemText(2, 2), "水泥");
    EXPECT_EQ(g.GetItemText(2, 6), "320.000");
    EXPECT_EQ(g.GetItemText(2, 7), "3880.00");
    EXPECT_EQ(g.GetItemText(3, 1), "1101021");
    EXPECT_EQ(g.GetItemText(3, 0), "2");
    EXPECT_EQ(g.GetItemText(4, 7), "0.13");
    EXPECT_EQ(g.GetRowHeight(3), 40);
    EXPECT_EQ(g.GetItemData(3, 0), all[3].get());

    w.Show(115);
    EXPECT_DOUBLE_EQ(w.calc.m_pMainMaterials[0]->m_dAmount, 1511.03);
    w.Show(116);
    EXPECT_DOUBLE_EQ(w.calc.m_pEquipment[0]->m_dAmount, 3700);
    EXPECT_EQ(w.grid.GetItemText(2, 3), "IS50-32-125");
}

// Nothing of the project changes but the material amounts; on-screen edits
// go with the next build.
TEST(ReportTables, RebuildDiscardsEditsAndLeavesTheProjectAlone)
{
    World w;
    w.Show(101);
    const std::string before = ReportGridText(w.grid);
    w.grid.SetItemText(3, 2, "改过");
    w.Show(101);
    EXPECT_EQ(ReportGridText(w.grid), before);
    EXPECT_EQ(w.doc.m_pPartList[0]->m_pBillItems[0]->m_strName, "平整场地");
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.amount, 12595.5);
}

}  // namespace

// The empty quota a table leaves open for the next entry (no code, nothing
// typed into it) prints in no table: every table of both pricing modes is the
// same with one after every item's quotas and every part's as without. A quota
// with only a name typed into it is work and prints.
TEST(ReportTables, AnEmptyQuotaLeftForTheNextEntryPrintsNowhere)
{
    auto openEntries = [](World& w) {
        for (auto& part : w.doc.m_pPartList) {
            part->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
            for (auto& item : part->m_pBillItems) item->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
        }
        for (auto* list : {&w.doc.m_pMeasure2List, &w.doc.m_pSporadicList})
            for (auto& item : *list) item->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
    };
    for (int mode : {0, 1}) {
        for (const ReportInfo& r : ReportMap()) {
            if (!r.IsTable()) continue;
            SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(r.id));
            World plain(mode), open(mode);
            openEntries(open);
            plain.Show(r.id, 1);
            open.Show(r.id, 1);
            EXPECT_EQ(ReportGridReference(open.grid), ReportGridReference(plain.grid));
        }
    }

    World typed;
    World plain;
    auto named = std::make_unique<CQDDEO>();
    named->m_strName = "待定子目";
    typed.doc.m_pMeasure2List.front()->m_pQuotaItems.push_back(std::move(named));
    typed.Show(106, 1);
    plain.Show(106, 1);
    EXPECT_EQ(typed.grid.GetRowCount(), plain.grid.GetRowCount() + 1);
}

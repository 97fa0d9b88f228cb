// The sheets of the priced items, the measures and the programs (6 to 8, 12
// to 20), on the in-memory workbook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel_fixture.h"

namespace {

using excel_test::Row;
using excel_test::Shown;
using excel_test::World;
using Rows = std::vector<std::vector<std::string>>;

// Checks sheets 6 to 8 and 12 to 20 cell by cell: each test builds a World with just the parts,
// items or program rows it needs, runs the export, and compares rows as shown text through
// ExpectRows, Row and Shown, merged blocks through Merged and styles through Look. Prefilled
// instead writes 旧 over a template sheet before filling, so a cell the export skipped still shows
// 旧 while one it emptied shows nothing, and TemplateMerges counts the untouched template's blocks
// so a test can tell how many the export added. A closing test dumps every sheet of both samples,
// with and without an extra empty quota after each list, and requires the dumps to match.
void ExpectRows(const XlsSheet& s, int first, char from, char to, const Rows& rows)
{
    // first is a one-based sheet row; rows[i] is compared with row first + i over columns from to
    // to.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(Row(s, first + static_cast<int>(i), from, to), rows[i]) << s.Name() << " row " << first + i;
}

// True when the cells from..to form one merged block.
bool Merged(const XlsSheet& s, const std::string& from, const std::string& to)
{
    XlsRange want;
    EXPECT_TRUE(ParseCellAddress(from, &want.row1, &want.col1));
    EXPECT_TRUE(ParseCellAddress(to, &want.row2, &want.col2));
    // The block found at from must equal from..to exactly, so a larger block or an unmerged cell
    // fails.
    const XlsRange* block = s.MergeAt(want.row1, want.col1);
    return block && *block == want;
}

const XlsStyle& Look(const XlsSheet& s, const std::string& address)
{
    int row = 0, col = 0;
    EXPECT_TRUE(ParseCellAddress(address, &row, &col));
    return s.Style(row, col);
}

// The workbook filled over a template whose sheet holds "旧" in B6 to
// <last>20, to tell cells left alone from cells emptied.
const XlsSheet& Prefilled(World& w, int number, char last)
{
    // Static, so it lives to the end of the program, while the sheet returned here is read after
    // this function returns.
    static CExcelApplication excel;
    std::string error;
    CExcelWorkbook book = excel.GetWorkbooks().Add(CExcelExport(w.grid).TemplatePath(), &error);
    EXPECT_TRUE(book.IsValid()) << error;
    CExcelWorksheet sheet = book.GetWorksheets().GetItem(number);
    // Every cell of rows 6 to 20, B to last, gets 旧 before the export fills the book.
    for (int row = 6; row <= 20; ++row)
        for (char c = 'B'; c <= last; ++c) WritePlainCell(sheet, std::string(1, c) + std::to_string(row), ExcelText("旧"));
    CExcelExport(w.grid).FillWorkbook(book);
    return *sheet.Sheet();
}

int TemplateMerges(int sheet)
{
    XlsWorkbook pristine;
    // Loaded afresh from the demo template, so the count leaves out anything an export added;
    // nullptr passes no error text.
    EXPECT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), pristine, nullptr));
    return static_cast<int>(pristine.Sheet(sheet)->MergeCount());
}

// ---- Sheets 6, 13, 16 ----

TEST(ExcelPricingSheets, BillItemsAndQuotasNumberedEveryRow)
{
    World w;
    w.FillOverview(0);
    // "%.0f" governs amounts only: 10 × 20.5 shows as 205 and 5000.4 as 5000, while quantities
    // keep three decimals and prices two.
    w.doc.m_strAmountFormat = "%.0f";
    CWNBFO& part = w.AddPart("土石方工程", 5000.4);
    w.AddBillItem(part, "010101001001", "平整场地", 10, 20.5, 3);
    w.AddBillItem(part, "010101002001", "挖土", 0, 0, 3);
    w.doc.m_billTotals.amount = 5000.4;
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(6);
    EXPECT_EQ(Shown(s, "B3"), "工程名称:示例工程(清单计价)");
    // Every row is numbered, part, quota and subtotal rows included; the empty last row shows
    // nothing follows the total.
    ExpectRows(s, 6, 'B', 'H',
               {{"1", "", "土石方工程", "", "", "", ""},
                {"2", "010101001001", "平整场地", "m2", "10.000", "20.50", "205"},
                {"3", "T10001", "子目", "m3", "10.000", "20.50", "205"},
                {"4", "T10002", "子目", "m3", "10.000", "20.50", "205"},
                {"5", "T10003", "子目", "m3", "10.000", "20.50", "205"},
                {"6", "010101002001", "挖土", "m2", "0.000", "0.00", "0"},
                {"7", "T10001", "子目", "m3", "0.000", "0.00", "0"},
                {"8", "T10002", "子目", "m3", "0.000", "0.00", "0"},
                {"9", "T10003", "子目", "m3", "0.000", "0.00", "0"},
                {"10", "", "小计", "", "", "", "5000"},
                {"11", "", "工程实体费", "", "", "", "5000"},
                {"", "", "", "", "", "", ""}});
    EXPECT_EQ(Look(s, "C8").hAlign, XlsAlign::Right);  // quota codes right on sheet 6
    EXPECT_EQ(Look(s, "C7").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "D6").hAlign, XlsAlign::Centre);
    EXPECT_EQ(Look(s, "D7").hAlign, XlsAlign::Left);
    EXPECT_TRUE(Look(s, "E15").wrap);
    EXPECT_TRUE(Look(s, "C6").border);
    // Sheet 6 adds no merged block of its own.
    EXPECT_EQ(static_cast<int>(s.MergeCount()), TemplateMerges(6));
}

TEST(ExcelPricingSheets, Measure2AndSporadicItemsWithSubtotals)
{
    const struct {
        int sheet;
        // Member pointers let one body run over sheet 13 with the measure (二) list and sheet 16
        // with the sporadic list.
        OwningList<CQDXMO> CKORVANTEDoc::*list;
        CostVector CKORVANTEDoc::*totals;
        const char* label;
    } cases[] = {{13, &CKORVANTEDoc::m_pMeasure2List, &CKORVANTEDoc::m_measure2Totals, "工程非实体费"},
                 {16, &CKORVANTEDoc::m_pSporadicList, &CKORVANTEDoc::m_sporadicTotals, "工程零星项目费"}};
    for (const auto& c : cases) {
        for (int mode : {0, 1}) {
            World w;
            w.FillOverview(mode);
            (w.doc.*c.list).push_back(World::Item("脚手架", "项", 300, 1));
            (w.doc.*c.list).push_back(World::Item("+FY1", "m2", 0, 0));
            (w.doc.*c.totals).amount = 300;
            CExcelApplication excel;
            const XlsSheet& s = *w.Build(excel).Sheet(c.sheet);
            // 脚手架 of 300 with one quota shows quantity 10 at 30.00; +FY1 has no quota, so its
            // subtotal of 0.00 follows its own row. Amounts follow FillOverview's "%.2f".
            ExpectRows(s, 6, 'B', 'H',
                       {{"1", "", "脚手架", "", "", "", ""},
                        {"2", "T11001", "措施子目", "m3", "10.000", "30.00", "300.00"},
                        {"3", "", "小计", "", "", "", "300.00"},
                        {"4", "", "+FY1", "", "", "", ""},
                        {"5", "", "小计", "", "", "", "0.00"},
                        {"6", "", c.label, "", "", "", "300.00"}});
            EXPECT_EQ(Look(s, "C7").hAlign, XlsAlign::Left);
            EXPECT_EQ(Look(s, "D6").hAlign, XlsAlign::Centre);
            EXPECT_FALSE(Look(s, "E8").wrap);  // subtotal's E: no wrap here
            EXPECT_TRUE(Look(s, "E11").wrap);
        }
        // An empty list: the total alone, numbered 1.
        World w;
        w.FillOverview(0);
        CExcelApplication excel;
        const XlsSheet& s = *w.Build(excel).Sheet(c.sheet);
        // With no items the total row comes first and takes number 1.
        ExpectRows(s, 6, 'B', 'H', {{"1", "", c.label, "", "", "", "0.00"}, {"", "", "", "", "", "", ""}});
    }
}

// ---- Sheet 7 ----

TEST(ExcelUnitPriceAnalysis, BillModeRowsPairsAndMerges)
{
    World w;
    w.FillOverview(0);
    CWNBFO& part = w.AddPart("土石方工程", 1000);
    w.AddBillItem(part, "010101001001", "平整场地", 10, 50, 2);
    w.doc.m_billTotals.amount = 1000;
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(7);
    // Worked: the item, 10 at 50, and each quota, 10 at 50, amount to 500, with fees 15, 20, 5, 5,
    // 3 and 2 from kShares. Each quota takes two rows, the second holding the rates 12.00, 5.50
    // and 0.00; the subtotal shows the part's set 1000, not its one item's 500.
    ExpectRows(s, 6, 'B', 'N',
               {{"", "", "土石方工程", "", "", "", "", "", "", "", "", "", ""},
                {"1", "010101001001", "平整场地", "m2", "10.000", "15.00", "20.00", "5.00", "5.00", "3.00", "2.00", "50.00", "500.00"},
                {"<1>", "T10001", "子目", "m3", "10.000", "15.00", "20.00", "5.00", "5.00", "3.00", "2.00", "50.00", "500.00"},
                {"", "", "", "", "", "", "", "", "12.00", "5.50", "0.00", "", ""},
                {"<2>", "T10002", "子目", "m3", "10.000", "15.00", "20.00", "5.00", "5.00", "3.00", "2.00", "50.00", "500.00"},
                {"", "", "", "", "", "", "", "", "12.00", "5.50", "0.00", "", ""},
                {"", "", "小计", "", "", "", "", "", "", "", "", "", "1000.00"},
                {"", "", "工程实体费", "", "", "", "", "", "", "", "", "", "1000.00"},
                {"", "", "", "", "", "", "", "", "", "", "", "", ""}});
    // Each quota pair is merged in the ten columns B to I, M and N, leaving J to L per row: two
    // pairs times ten columns are the 20 blocks counted below.
    for (const char* c : {"B", "C", "D", "E", "F", "G", "H", "I", "M", "N"}) {
        EXPECT_TRUE(Merged(s, c + std::string("8"), c + std::string("9"))) << c;
        EXPECT_TRUE(Merged(s, c + std::string("10"), c + std::string("11"))) << c;
    }
    EXPECT_FALSE(s.MergeAt(8, 9));  // J9: the rate, a cell of its own
    EXPECT_EQ(static_cast<int>(s.MergeCount()), TemplateMerges(7) + 20);
    // The finished looks of a pair and of the group rows.
    EXPECT_EQ(Look(s, "C8").hAlign, XlsAlign::Right);
    EXPECT_EQ(Look(s, "D8").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "D9").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "E8").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "B8").hAlign, XlsAlign::Centre);
    EXPECT_EQ(Look(s, "J9").hAlign, XlsAlign::Right);
    EXPECT_EQ(Look(s, "D12").hAlign, XlsAlign::Centre);
}

TEST(ExcelUnitPriceAnalysis, BlankCellsKeepTheTemplateEmptyOnesClearIt)
{
    World w;
    w.FillOverview(0);
    w.AddPart("土石方工程", 0);
    // A part without items on a prefilled sheet 7.
    const XlsSheet& s = Prefilled(w, 7, 'N');
    // Row 6 empties B and writes the name in D; C and E to N are left alone and keep 旧.
    EXPECT_EQ(Row(s, 6, 'B', 'N'), (std::vector<std::string>{"", "旧", "土石方工程", "旧", "旧", "旧", "旧", "旧", "旧", "旧", "旧", "旧", "旧"}));
    // The subtotal row leaves C and E alone, empties B and F to M, and writes 0.00 in N.
    EXPECT_EQ(Row(s, 7, 'B', 'N'), (std::vector<std::string>{"", "旧", "小计", "旧", "", "", "", "", "", "", "", "", "0.00"}));
    // The total row empties every column but D and N.
    EXPECT_EQ(Row(s, 8, 'B', 'N'), (std::vector<std::string>{"", "", "工程实体费", "", "", "", "", "", "", "", "", "", "0.00"}));
    // Row 9 lies past the table and keeps 旧.
    EXPECT_EQ(Shown(s, "B9"), "旧");
}

TEST(ExcelUnitPriceAnalysis, BillNumbersRunOverThePartsAndAmountsFollowTheFormat)
{
    World w;
    w.FillOverview(0);
    w.doc.m_strAmountFormat = "%.0f";
    w.AddBillItem(w.AddPart("一", 10.6), "A", "甲", 1, 10.6, 0);
    w.AddBillItem(w.AddPart("二", 10.6), "B", "乙", 1, 10.6, 1);
    w.doc.m_billTotals.amount = 21.2;
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(7);
    EXPECT_EQ(Row(s, 7, 'B', 'D'), (std::vector<std::string>{"1", "A", "甲"}));
    EXPECT_EQ(Row(s, 8, 'D', 'D'), (std::vector<std::string>{"小计"}));
    // Numbering runs on across parts, so the second part's first item is 2, at row 10 after the
    // first part's name, item, subtotal and the second part's name.
    EXPECT_EQ(Row(s, 10, 'B', 'D'), (std::vector<std::string>{"2", "B", "乙"}));
    EXPECT_EQ(Row(s, 11, 'B', 'B'), (std::vector<std::string>{"<1>"}));
    // The unit price keeps two decimals whatever the format, while the amount 10.6 shows as 11
    // under "%.0f".
    EXPECT_EQ(Row(s, 11, 'M', 'N'), (std::vector<std::string>{"10.60", "11"}));
    // 21.2 under "%.0f".
    EXPECT_EQ(Row(s, 14, 'D', 'N').back(), "21");
    EXPECT_EQ(Shown(s, "D14"), "工程实体费");
}

TEST(ExcelUnitPriceAnalysis, QuotaModeNumbersPerPartAndItsOwnLooks)
{
    World w;
    w.FillQuotaSample();
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(7);
    EXPECT_EQ(Row(s, 6, 'B', 'D'), (std::vector<std::string>{"", "", "土石方工程"}));
    // In quota mode the quotas themselves are numbered, from 1 in each part, and take two rows
    // each, so the second starts at row 9.
    EXPECT_EQ(Row(s, 7, 'B', 'F'), (std::vector<std::string>{"1", "T10001", "人工挖土方", "m3", "100.000"}));
    EXPECT_EQ(Row(s, 9, 'B', 'D'), (std::vector<std::string>{"2", "A20105", "=1+1"}));
    // Row 11 is the first part's subtotal, 1250 + 1663.25.
    EXPECT_EQ(Row(s, 11, 'D', 'N').back(), "2913.25");
    // The second part has no quotas: its name row, then its subtotal and the total at rows 13 and
    // 14.
    EXPECT_EQ(Row(s, 12, 'B', 'D'), (std::vector<std::string>{"", "", "砌筑工程"}));
    EXPECT_EQ(Shown(s, "D13"), "小计");
    EXPECT_EQ(Shown(s, "D14"), "工程实体费");
    EXPECT_EQ(Look(s, "C7").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "E7").hAlign, XlsAlign::Centre);
    EXPECT_EQ(Look(s, "D11").hAlign, XlsAlign::Left);
    EXPECT_TRUE(Merged(s, "E9", "E10"));
}

// ---- Sheet 8 ----

TEST(ExcelUnitPriceComposition, QuantitiesPerBillUnitBlocksAndNumbers)
{
    World w;
    w.FillOverview(0);
    CWNBFO& first = w.AddPart("土石方工程", 1300);
    CQDXMO& three = w.AddBillItem(first, "010101001001", "平整场地", 100, 13, 3);
    // Quota quantities set apart from the item's 100, so each row shows a quantity per bill unit:
    // 12.5 / 100 = 0.125, 1 / 100 = 0.010 and (100 / 3) / 100 = 0.333.
    three.m_pQuotaItems[0]->m_dQuantity = 12.5;
    three.m_pQuotaItems[1]->m_dQuantity = 1;
    three.m_pQuotaItems[2]->m_dQuantity = 100 / 3.0;
    // An item of quantity 0 whose quota copies that 0: its quantity per unit shows 0.000.
    w.AddBillItem(first, "010101002001", "挖土", 0, 7, 1);
    CWNBFO& second = w.AddPart("砌筑工程", 0);
    w.AddBillItem(second, "010301001001", "砖基础", 2, 1, 0);
    // The second part's items have no quotas, and numbering starts again at 1 in that part.
    w.AddBillItem(second, "010302001001", "实心砖墙", 4, 1, 0);
    w.doc.m_billTotals.amount = 1300;
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(8);
    ExpectRows(s, 6, 'B', 'I',
               {{"", "", "土石方工程", "", "", "", "", ""},
                {"1", "010101001001", "平整场地", "m2", "T10001", "子目", "m3", "0.125"},
                {"", "", "", "", "T10002", "子目", "m3", "0.010"},
                {"", "", "", "", "T10003", "子目", "m3", "0.333"},
                {"", "", "", "", "小计", "", "", ""},
                {"2", "010101002001", "挖土", "m2", "T10001", "子目", "m3", "0.000"},
                {"", "", "", "", "小计", "", "", ""},
                {"3", "", "小计", "", "", "", "", ""},
                {"", "", "砌筑工程", "", "", "", "", ""},
                {"1", "010301001001", "砖基础", "m2", "小计", "", "", ""},
                {"2", "010302001001", "实心砖墙", "m2", "小计", "", "", ""},
                {"3", "", "小计", "", "", "", "", ""},
                {"", "", "工程实体费", "", "", "", "", ""}});
    // The item row: its unit fees, 13 × kShares, then 13.00 in P and Q and the amount 100 × 13 =
    // 1300 in R.
    EXPECT_EQ(Row(s, 7, 'J', 'R'),
              (std::vector<std::string>{"3.90", "5.20", "1.30", "1.30", "0.78", "0.52", "13.00", "13.00", "1300.00"}));
    // The item's subtotal row repeats the fees and the 13.00 in P.
    EXPECT_EQ(Row(s, 10, 'J', 'P'), (std::vector<std::string>{"3.90", "5.20", "1.30", "1.30", "0.78", "0.52", "13.00"}));
    // R13 and R18 are the first part's subtotal and the total, both the set 1300.
    EXPECT_EQ(Shown(s, "R13"), "1300.00");
    EXPECT_EQ(Shown(s, "R18"), "1300.00");
    // A bill item of three quotas: B to E, Q and R over its four rows.
    for (const char* c : {"B", "C", "D", "E", "Q", "R"}) EXPECT_TRUE(Merged(s, c + std::string("7"), c + std::string("10"))) << c;
    for (int row : {6, 10, 12, 13, 14, 15, 16, 17, 18})
        EXPECT_TRUE(Merged(s, "F" + std::to_string(row), "I" + std::to_string(row))) << row;
    EXPECT_FALSE(s.MergeAt(14, 1));  // B15: an item without quotas merges one row, i.e. nothing
    EXPECT_EQ(Look(s, "B7").hAlign, XlsAlign::Centre);
    EXPECT_EQ(Look(s, "D7").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "Q7").hAlign, XlsAlign::Right);
    EXPECT_EQ(Look(s, "F10").hAlign, XlsAlign::Centre);
    // The export leaves nothing in the table a formula of the project reads.
    EXPECT_EQ(w.grid.m_mapVars.count("GCLXM"), 0u);
}

TEST(ExcelUnitPriceComposition, EmptyPartListGivesTheTotalAlone)
{
    World w;
    w.FillOverview(0);
    w.doc.m_billTotals.amount = 5;
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(8);
    EXPECT_EQ(Row(s, 6, 'B', 'D'), (std::vector<std::string>{"", "", "工程实体费"}));
    // With no parts the total row comes first and shows the set 5.00.
    EXPECT_EQ(Shown(s, "R6"), "5.00");
    // Seventeen empty strings, one per column B to R.
    EXPECT_EQ(Row(s, 7, 'B', 'R'), std::vector<std::string>(17));
    EXPECT_EQ(w.grid.m_mapVars.count("GCLXM"), 0u);
}

// ---- Sheet 12 ----

TEST(ExcelMeasure1, PartsElementsSubtotalsAndTotal)
{
    World w;
    w.FillBillSample();
    w.doc.m_strAmountFormat = "%.0f";
    CExcelApplication excel;
    const XlsSheet& s = *w.Build(excel).Sheet(12);
    // Under "%.0f" the base column shows 3034.79 as 3035, while rates keep three decimals and
    // amounts two: 3034.79 × 0.5% = 15.17 and × 2.125% = 64.49.
    ExpectRows(s, 6, 'B', 'F',
               {{"1", "土石方工程", "", "", ""},
                {"2", "环境保护费", "3035", "0.500", "15.17"},
                {"3", "=WNBF*2 安全文明施工费", "3035", "2.125", "64.49"},
                {"4", "小计", "", "", "79.66"},
                {"5", "砌筑工程", "", "", ""},
                {"6", "小计", "", "", "0.00"},
                {"7", "总计", "", "", "79.66"},
                {"", "", "", "", ""}});
    EXPECT_EQ(Look(s, "C7").hAlign, XlsAlign::Left);
    EXPECT_EQ(Look(s, "C9").hAlign, XlsAlign::Centre);
    EXPECT_TRUE(Look(s, "D7").wrap);

    World none;
    CExcelApplication excel2;
    // A World with no parts: only the 总计 row, numbered 1.
    const XlsSheet& t = *none.Build(excel2).Sheet(12);
    ExpectRows(t, 6, 'B', 'F', {{"1", "总计", "", "", "0.00"}, {"", "", "", "", ""}});
}

TEST(ExcelMeasure1, EmptyTextCellsClearTheTemplate)
{
    World w;
    w.AddPart("土石方工程", 100);
    CExcelApplication excel;
    std::string error;
    CExcelWorkbook book = excel.GetWorkbooks().Add(CExcelExport(w.grid).TemplatePath(), &error);
    ASSERT_TRUE(book.IsValid()) << error;
    CExcelWorksheet sheet = book.GetWorksheets().GetItem(12);
    for (const char* cell : {"D6", "E6", "F6", "D7", "E7", "D8"}) WritePlainCell(sheet, cell, ExcelText("旧"));
    // Only the measure (一) table is written, without FillWorkbook, so the cells set to 旧 show what
    // that writer alone empties.
    CExcelExport(w.grid).ExcelWriteMeasure1Table(sheet);
    const XlsSheet& s = *sheet.Sheet();
    // A part without elements: its row, a 0.00 subtotal and the total, each emptying the cells of
    // D to F where it writes no value.
    ExpectRows(s, 6, 'B', 'F', {{"1", "土石方工程", "", "", ""}, {"2", "小计", "", "", "0.00"}, {"3", "总计", "", "", "0.00"}});
}

// ---- Sheets 14, 17 ----

TEST(ExcelItemAnalysis, ItemBlocksSubtotalsAndGrandTotal)
{
    const struct {
        int sheet;
        OwningList<CQDXMO> CKORVANTEDoc::*list;
        CostVector CKORVANTEDoc::*totals;
        const char* label;
        // What the grand total row shows in column O: 400 on sheet 14, nothing on sheet 17.
        const char* totalInO;
    } cases[] = {{14, &CKORVANTEDoc::m_pMeasure2List, &CKORVANTEDoc::m_measure2Totals, "工程非实体费", "400"},
                 {17, &CKORVANTEDoc::m_pSporadicList, &CKORVANTEDoc::m_sporadicTotals, "零星项目费", ""}};
    for (const auto& c : cases) {
        World w;
        w.FillOverview(1);
        w.doc.m_strAmountFormat = "%.0f";
        (w.doc.*c.list).push_back(World::Item("脚手架", "项", 300, 3));
        (w.doc.*c.list).push_back(World::Item("模板", "m2", 100, 1));
        (w.doc.*c.list).push_back(World::Item("=A1*2", "m", 0, 0));
        CostVector& totals = w.doc.*c.totals;
        // Totals set by hand as 400 split by kShares: 120, 160, 40, 40, 24 and 16.
        totals.amount = 400;
        for (int f = 0; f < 6; ++f) totals.fee[f] = 400 * World::kShares[f];
        CExcelApplication excel;
        const XlsSheet& s = *w.Build(excel).Sheet(c.sheet);
        // Worked for 脚手架: quotas of 10, 20 and 30 each amount to 100, so unit prices 10, 5 and
        // 3.33 split by kShares, and the subtotal sums the quota amounts per fee, 90 + 120 + 30 +
        // 30 + 18 + 12 = 300. P and the grand total's fees follow "%.0f"; quota and subtotal
        // values keep two decimals.
        ExpectRows(s, 6, 'B', 'P',
                   {{"1", "脚手架", "项", "T11001", "措施子目", "m3", "10.000", "3.00", "4.00", "1.00", "1.00", "0.60", "0.40", "10.00", "300"},
                    {"", "", "", "T11002", "措施子目", "m3", "20.000", "1.50", "2.00", "0.50", "0.50", "0.30", "0.20", "5.00", ""},
                    {"", "", "", "T11003", "措施子目", "m3", "30.000", "1.00", "1.33", "0.33", "0.33", "0.20", "0.13", "3.33", ""},
                    {"", "", "", "小计", "", "", "", "90.00", "120.00", "30.00", "30.00", "18.00", "12.00", "300.00", ""},
                    {"2", "模板", "m2", "T11001", "措施子目", "m3", "10.000", "3.00", "4.00", "1.00", "1.00", "0.60", "0.40", "10.00", "100"},
                    {"", "", "", "小计", "", "", "", "30.00", "40.00", "10.00", "10.00", "6.00", "4.00", "100.00", ""},
                    {"3", "=A1*2", "m", "小计", "", "", "", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0"},
                    {"4", c.label, "", "汇总合计", "", "", "", "120", "160", "40", "40", "24", "16", c.totalInO, "400"},
                    {"", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}});
        // B, C, D and P span each item's rows, four for 脚手架 and two for 模板; the item without
        // quotas takes one row and merges nothing.
        for (const char* col : {"B", "C", "D", "P"}) {
            EXPECT_TRUE(Merged(s, col + std::string("6"), col + std::string("9"))) << col;
            EXPECT_TRUE(Merged(s, col + std::string("10"), col + std::string("11"))) << col;
            EXPECT_EQ(Look(s, col + std::string("6")).hAlign, XlsAlign::Centre) << col;
            EXPECT_EQ(Look(s, col + std::string("12")).hAlign, XlsAlign::Centre) << col;
        }
        // E:H on each subtotal row and on the grand total adds 4 to the 8 item blocks, the 12
        // counted below.
        for (int row : {9, 11, 12, 13}) EXPECT_TRUE(Merged(s, "E" + std::to_string(row), "H" + std::to_string(row))) << row;
        EXPECT_EQ(static_cast<int>(s.MergeCount()), TemplateMerges(c.sheet) + 12);
        EXPECT_EQ(Look(s, "C13").hAlign, XlsAlign::Left);

        // Cells a row does not write keep what was there; empty texts clear it.
        World pre;
        pre.FillOverview(0);
        (pre.doc.*c.list).push_back(World::Item("脚手架", "项", 300, 2));
        // Two quotas on rows 6 and 7, the subtotal on 8 and the grand total on 9, under
        // FillOverview's "%.2f".
        const XlsSheet& p = Prefilled(pre, c.sheet, 'P');
        EXPECT_EQ(Row(p, 6, 'B', 'D'), (std::vector<std::string>{"1", "脚手架", "项"}));
        EXPECT_EQ(Row(p, 8, 'B', 'D'), (std::vector<std::string>{"旧", "旧", "旧"}));  // hidden under the blocks
        // The grand total row's F to H keep 旧 under its E:H block; its figures are 0.00, as pre
        // never set the totals.
        EXPECT_EQ(Row(p, 9, 'B', 'P'), (std::vector<std::string>{"2", c.label, "", "汇总合计", "旧", "旧", "旧", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", *c.totalInO ? "0.00" : "", "0.00"}));

        // An empty list: the grand total alone on row 6, numbered 1.
        World none;
        CExcelApplication excel2;
        const XlsSheet& t = *none.Build(excel2).Sheet(c.sheet);
        // With no items the grand total takes row 6 and number 1.
        EXPECT_EQ(Row(t, 6, 'B', 'E'), (std::vector<std::string>{"1", c.label, "", "汇总合计"}));
        EXPECT_EQ(Row(t, 7, 'B', 'P'), std::vector<std::string>(15));
    }
}

// ---- Sheets 15, 18, 19, 20 ----

TEST(ExcelProgramSheets, OneRowPerProgramRowRatesAsNumbers)
{
    World w;
    w.FillBillSample();
    w.doc.m_strAmountFormat = "%.0f";
    CExcelApplication excel;
    XlsWorkbook& book = w.Build(excel);
    // Rates are general numbers, 0 showing as "general 0.000000", and program amounts keep two
    // decimals though the format is "%.0f".
    ExpectRows(*book.Sheet(15), 6, 'B', 'F',
               {{"1", "(一)措施项目(一)", "CSF", "general 0.000000", "79.66"},
                {"2", "(二)措施项目(二)", "+GCNST", "general 0.000000", "1500.40"},
                {"", "", "", "", ""}});
    ExpectRows(*book.Sheet(18), 6, 'B', 'F',
               {{"1", "(一)预留金", "=A1*2", "general 0.000000", "0.00"},
                {"2", "(二)零星工作项目费", "GCLXF", "general 0.000000", "250.25"}});
    // 3.52% of 3034.79 is 106.82.
    ExpectRows(*book.Sheet(19), 6, 'B', 'F', {{"1", "(一)社会保障费", "GCSTF*FL", "general 3.520000", "106.82"}});
    const XlsSheet& summary = *book.Sheet(20);
    EXPECT_EQ(Row(summary, 7, 'B', 'C'), (std::vector<std::string>{"2", "<1>其中人工费"}));
    // The last level-A row: the computed cost the covers show.
    EXPECT_EQ(Shown(summary, "F9"), FormatFixed(w.doc.m_dCostComputed, 2));
    // The cover shows the same cost under the amount format, so without decimals.
    EXPECT_EQ(Shown(*book.Sheet(3), "E8"), FormatFixed(w.doc.m_dCostComputed, 0));
    EXPECT_EQ(Look(summary, "E6").hAlign, XlsAlign::Left);
    EXPECT_TRUE(Look(summary, "E6").wrap);
    EXPECT_EQ(Look(summary, "F6").hAlign, XlsAlign::Right);

    // An empty program: B3 alone.
    World none;
    CExcelApplication excel2;
    XlsWorkbook& empty = none.Build(excel2);
    for (int sheet : {15, 18, 19, 20}) {
        // Each sheet keeps only its first five rows, with B3 naming the project 新工程, as a World
        // without FillOverview leaves it.
        EXPECT_EQ(Shown(*empty.Sheet(sheet), "B3"), "工程名称:新工程");
        EXPECT_EQ(empty.Sheet(sheet)->RowCount(), 5) << sheet;
    }
}

}  // namespace

// ---- The empty quota a table leaves open for the next entry ----

namespace {

// Every sheet's values and merged blocks.
std::vector<std::string> SheetDump(const XlsWorkbook& book)
{
    // Cells are listed as sheet!row,col=value, with zero-based indices and numbers at six
    // decimals, then each merged block; empty cells are skipped, so a cleared cell and one never
    // written look alike.
    std::vector<std::string> dump;
    for (int n = 1; n <= book.SheetCount(); ++n) {
        const XlsSheet& s = *book.Sheet(n);
        // ColumnCount is asked per row, so rows of different lengths are all read whole.
        for (int row = 0; row < s.RowCount(); ++row)
            for (int col = 0; col < s.ColumnCount(row); ++col) {
                const XlsValue v = s.Value(row, col);
                if (v.kind == XlsCellKind::Empty) continue;
                dump.push_back(s.Name() + "!" + std::to_string(row) + "," + std::to_string(col) + "=" +
                               (v.kind == XlsCellKind::Text ? v.text : FormatFixed(v.number, 6)));
            }
        for (const XlsRange& m : s.Merges())
            dump.push_back(s.Name() + " merge " + std::to_string(m.row1) + "," + std::to_string(m.col1) + ":" +
                           std::to_string(m.row2) + "," + std::to_string(m.col2));
    }
    return dump;
}

}  // namespace

// An empty quota after every item's quotas and every part's (no code, nothing
// typed into it) is on no sheet: both samples export as without them.
TEST(ExcelSheets, AnEmptyQuotaLeftForTheNextEntryIsOnNoSheet)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Both worlds get the same sample; open also gets an empty CQDDEO after the quotas of each
        // part, each bill item and each measure (二) and sporadic item.
        World plain, open;
        for (World* w : {&plain, &open}) {
            if (mode == 0) w->FillBillSample();
            else w->FillQuotaSample();
        }
        for (auto& part : open.doc.m_pPartList) {
            part->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
            for (auto& item : part->m_pBillItems) item->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
        }
        for (auto* list : {&open.doc.m_pMeasure2List, &open.doc.m_pSporadicList})
            for (auto& item : *list) item->m_pQuotaItems.push_back(std::make_unique<CQDDEO>());
        // A separate application for each build.
        CExcelApplication plainExcel, openExcel;
        const std::vector<std::string> expected = SheetDump(plain.Build(plainExcel));
        // Keeps two empty dumps from passing as equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(SheetDump(open.Build(openExcel)), expected);
    }
}

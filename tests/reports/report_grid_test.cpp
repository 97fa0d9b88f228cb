// The report grid: the report map, the layout rules shared by the tables, the
// part rows and the printed page with its title block.
#include <gtest/gtest.h>

#include "../grid/recording_painter.h"
#include "../platform/temp_folder.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "report_fixture.h"
#include "reports/report_settings.h"

namespace {

TEST(ReportMap, TwentyReportsInTreeOrderWithTheirColumnsAndRiskColumns)
{
    const auto& map = ReportMap();
    ASSERT_EQ(map.size(), 20u);
    const int columns[16] = {7, 7, 13, 17, 6, 7, 16, 5, 7, 16, 5, 5, 5, 8, 8, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(map[static_cast<std::size_t>(i)].id, i + 1);
        EXPECT_FALSE(map[static_cast<std::size_t>(i)].IsTable());
    }
    for (int i = 0; i < 16; ++i) {
        const ReportInfo& r = map[static_cast<std::size_t>(i + 4)];
        EXPECT_EQ(r.id, 101 + i);
        EXPECT_EQ(r.columns, columns[i]) << r.id;
        EXPECT_TRUE(r.IsTable());
        const int risk = r.id == 103 ? 10 : (r.id == 104 || r.id == 107 || r.id == 110) ? 13 : -1;
        EXPECT_EQ(r.riskColumn, risk) << r.id;
    }
    EXPECT_EQ(FindReport(107)->Section(), "WN107");
    EXPECT_EQ(FindReport(5), nullptr);
    EXPECT_EQ(ReportSection(0), "");  // no report, no section
}

TEST(ReportGrid, LongNameRuleCountsGbkBytes)
{
    struct Case {
        std::string name;
        int wrapAbove, tallFrom;
        unsigned format;
        int height;
    };
    auto han = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "砼";
        return s;
    };
    const Case cases[] = {
        {han(14), 28, 57, kFormatLeft, 25},             // 28 bytes: one line
        {han(14) + "a", 28, 57, kFormatWrapped, 30},   // 29
        {han(28), 28, 57, kFormatWrapped, 30},         // 56
        {han(28) + "a", 28, 57, kFormatWrapped, 40},   // 57
        {han(7), 14, 29, kFormatLeft, 25},             // composition thresholds: 14
        {han(7) + "a", 14, 29, kFormatWrapped, 30},    // 15
        {han(14), 14, 29, kFormatWrapped, 30},         // 28
        {han(14) + "a", 14, 29, kFormatWrapped, 40},   // 29
    };
    for (const Case& c : cases) {
        CReportGrid grid;
        grid.m_nColumnCount = 5;
        grid.Build();
        const int row = grid.AppendNumberedRow();
        grid.SetRowHeight(row, 25);
        grid.ApplyLongNameRule(row, 2, c.name, c.wrapAbove, c.tallFrom);
        EXPECT_EQ(grid.GetItemFormat(row, 2), c.format) << GbkLength(c.name);
        EXPECT_EQ(grid.GetRowHeight(row), c.height) << GbkLength(c.name);
    }
}

class ReportGridWithSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.m_strReportIniPath = dir.File("报表设置.ini");
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
    }
    void Show(int id)
    {
        grid.m_nReportId = id;
        grid.m_strSection = ReportSection(id);
        const ReportEntry e = ReadReportEntry(id, CProfileFile(app.m_strReportIniPath));
        grid.m_nColumnCount = e.columns;
        grid.m_strTitle = e.title;
        grid.Build();
    }
    TempFolder dir;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    CReportGrid grid;
};

TEST_F(ReportGridWithSettings, BuildGivesHeadingsWidthsAndRiskColumn)
{
    dir.Write("报表设置.ini", Utf8ToGbk("[WN103]\r\n列数=13\r\n列0=36\r\n列2=150\r\n列10=55\r\n"
                                      "[WN001]\r\n列数=6\r\n列0=99\r\n"));
    Show(103);
    EXPECT_EQ(grid.GetColumnCount(), 13);
    EXPECT_EQ(grid.GetRowCount(), 3);  // a project without parts: the total row
    EXPECT_EQ(grid.GetFixedRowCount(), 2);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    EXPECT_EQ(grid.GetColumnWidth(0), 36);
    EXPECT_EQ(grid.GetColumnWidth(1), ShippedColumnWidth("WN103", 1, -1));  // missing: as installed
    EXPECT_EQ(grid.GetColumnWidth(2), 150);
    EXPECT_EQ(grid.GetColumnWidth(10), 0);  // risk fee hidden
    EXPECT_EQ(grid.GetRowHeight(0), kHeadingRowHeight);
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), kReportBackground);
    grid.m_bRiskColumn = 1;
    grid.Build();
    EXPECT_EQ(grid.GetColumnWidth(10), 55);

    // A cover keeps the kit's default widths and has two empty heading rows.
    Show(1);
    EXPECT_EQ(grid.GetColumnCount(), 6);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetColumnWidth(0), grid.GetDefaultColumnWidth());
}

TEST_F(ReportGridWithSettings, PartRowsAndSubtotalInTheTablesColumn)
{
    doc.m_strAmountFormat = "%.2f";
    auto part = std::make_unique<CWNBFO>();
    part->m_strName = "土建工程";
    part->BillTotal() = 1234.5;
    part->m_pBillItems.push_back(std::make_unique<CQDXMO>());
    struct Case {
        int id, columns, totalCol;
    };
    for (const Case c : {Case{101, 7, 6}, Case{102, 7, 6}, Case{103, 13, 12}, Case{104, 17, 16}, Case{105, 6, -1}}) {
        grid.m_nReportId = 0;
        grid.m_nColumnCount = c.columns;
        grid.Build();
        grid.m_nReportId = c.id;
        grid.m_nSerial = 1;
        const int last = grid.AddPartRows(part.get(), 1);
        // The bill item takes one row in tables 101 to 104; 105 has no writer.
        const int itemRows = c.totalCol >= 0 ? 1 : 0;
        ASSERT_EQ(grid.GetRowCount(), 4 + itemRows) << c.id;
        EXPECT_EQ(last, 3 + itemRows);
        EXPECT_EQ(grid.GetItemText(2, 0), "1");
        EXPECT_EQ(grid.GetItemText(2, 2), "土建工程");
        EXPECT_EQ(grid.GetItemData(2, 0), part.get());
        EXPECT_EQ(grid.GetItemText(last, 0), std::to_string(2 + itemRows));
        EXPECT_EQ(grid.GetItemFormat(last, 0), kFormatCentred);
        EXPECT_EQ(grid.GetItemText(last, 2), "小计");
        EXPECT_EQ(grid.GetItemData(last, 0), part.get());
        if (c.totalCol >= 0) {
            EXPECT_EQ(grid.GetItemText(last, c.totalCol), "1234.50") << c.id;
            EXPECT_EQ(grid.GetItemFormat(last, c.totalCol), kFormatRight);
        }
    }
}

TEST_F(ReportGridWithSettings, SettingsSavedAsUtf8WithoutMarkStillRead)
{
    const std::string text = "[WN101]\r\n表名=分部分项工程量清单计价表\r\n标题=分部分项工程量清单计价表\r\n列数=7\r\n";
    dir.Write("报表设置.ini", text);  // a desktop editor's UTF-8, no byte-order mark
    const ReportEntry e = ReadReportEntry(101, CProfileFile(app.m_strReportIniPath));
    EXPECT_EQ(e.name, "分部分项工程量清单计价表");
    EXPECT_EQ(e.columns, 7);
    ASSERT_TRUE(WriteColumnWidths(CProfileFile(app.m_strReportIniPath), "WN101", {{0, 44}}));
    EXPECT_EQ(dir.Read("报表设置.ini"), text + "列0=44\r\n");  // written back as UTF-8
    // A title longer than 259 bytes is cut on a character boundary.
    std::string longTitle;
    for (int i = 0; i < 140; ++i) longTitle += "表";
    dir.Write("报表设置.ini", Utf8ToGbk("[WN102]\r\n标题=" + longTitle + "\r\n"));
    EXPECT_EQ(GbkLength(ReadReportEntry(102, CProfileFile(app.m_strReportIniPath)).title), 258u);
}

// One page of a table as the printer gets it: the title block, headings on
// every page, rows at 9 points, blocks without inner lines and closed at the
// page end.
TEST_F(ReportGridWithSettings, PrintedPageWithTitleBlock)
{
    doc.m_strProjectName = "测试工程";
    FillAnalysisLikeTable(grid, 60, "综合单价分析表");
    grid.SetRowHeight(2, 40);  // the first page then ends inside a pair
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    const GridPageLayout& L = grid.GetPrintLayout();
    ASSERT_EQ(L.cw, 6);
    ASSERT_EQ(L.ch, 12);
    ASSERT_EQ(info.GetMaxPage(), 2);
    ASSERT_EQ(L.LastRow(1), 46);  // body rows 1..45 on page 1

    info.m_nCurPage = 1;
    grid.OnPrint(&dc, &info);
    const GridRect title = L.TitleRect();
    EXPECT_EQ(title, (GridRect{0, 120, 824, 240}));
    const auto* t = dc.Find("综合单价分析表");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rect, (GridRect{0, 120, 824, 200}));  // upper two thirds
    EXPECT_EQ(t->font.height, -21);                  // 16 points
    EXPECT_EQ(t->format & (DT_CENTER | DT_VCENTER | DT_SINGLELINE), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const auto* page = dc.Find("第1页 共2页");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rect, title);
    EXPECT_EQ(page->font.height, -16);  // 12 points
    EXPECT_EQ(page->format & (DT_RIGHT | DT_BOTTOM), DT_RIGHT | DT_BOTTOM);
    const auto* project = dc.Find("工程名称:测试工程");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->font.height, -16);
    EXPECT_EQ(project->format & (DT_RIGHT | DT_CENTER | DT_BOTTOM), DT_BOTTOM);
    const auto* row = dc.Find(FixtureRowText(1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->font.height, -12);  // 9 points
    EXPECT_GE(row->rect.top, 280);     // under the title block and the headings
    EXPECT_LT(row->rect.top, 290);
    EXPECT_EQ(dc.Count("综合单价组成"), 1);
    EXPECT_FALSE(dc.Find(FixtureRowText(46)));

    // The pair of rows 1-2 (grid rows 2-3) has no line between its rows in the
    // code column (x 36..116); the name column beside it has one.
    EXPECT_FALSE(dc.HasHLine(280 + 40 - 1, 36, 115));
    EXPECT_TRUE(dc.HasHLine(280 + 40 - 1, 116, 265));
    EXPECT_TRUE(dc.HasHLine(280 + 60 - 1, 0, 824));  // the pair's bottom edge, across the table
    // Row 45 opens a pair that goes on to the next page: closed by a line.
    EXPECT_TRUE(dc.HasHLine(280 + 40 + 44 * 20 - 1, 0, 824));
    EXPECT_LE(280 + 40 + 44 * 20, L.Hp - 10 * 12);  // nothing below the footer band

    dc.Clear();
    info.m_nCurPage = 2;
    grid.OnPrint(&dc, &info);
    EXPECT_TRUE(dc.Find("第2页 共2页"));
    EXPECT_EQ(dc.Count("综合单价组成"), 1);
    EXPECT_TRUE(dc.Find(FixtureRowText(46)));
    EXPECT_TRUE(dc.Find(FixtureRowText(60)));
    EXPECT_FALSE(dc.Find(FixtureRowText(45)));
}

TEST_F(ReportGridWithSettings, GridWithoutRowsPrintsOnePage)
{
    Show(101);
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    ASSERT_EQ(info.GetMaxPage(), 1);
    grid.OnPrint(&dc, &info);
    EXPECT_TRUE(dc.Find("第1页 共1页"));
    EXPECT_TRUE(dc.Find(kDefaultReportTitle));
}

}  // namespace

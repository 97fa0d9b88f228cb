// The in-memory workbook, the cell writing every sheet uses, the template and
// the .xlsx writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/temp_folder.h"
#include "excel/excel_automation.h"
#include "excel/excel_template.h"
#include "excel/xls_row_heights.h"
#include "excel/xlsx_writer.h"
#include "../platform/time_limit.h"
#include "excel_fixture.h"
#include "platform/numbers.h"

namespace {

// Tests of the cell layer under the export sheets: a Book holds one in-memory workbook with a
// single sheet and a CExcelWorksheet handle on it, which WriteTableCell and WritePlainCell fill
// through cell addresses, while the checks read the sheet back by zero-based row and column, so
// "B6" is row 5, column 1. Template tests feed text to ParseExcelTemplate and expect each refusal
// to name the file and the line. Row-height and column-width tests fit a sheet after it is filled,
// and the writer tests put a workbook into a temporary folder and inspect what files remain.
struct Book {
    XlsWorkbook book;
    // Members start in declaration order, so book exists before AddSheet is called on it and
    // before ws takes its address.
    XlsSheet& sheet = book.AddSheet("表");
    // This handle numbers sheets from 1, as book.Sheet(n) does, so 1 is the one sheet added above.
    CExcelWorksheet ws{&book, 1};
};

// A nullopt content writes only the look and leaves the template's value, while an ExcelText of ""
// replaces it with an empty cell. Both kinds still get a border and vertical centring; horizontal
// alignment and wrapping come from the arguments.
TEST(ExcelCells, BlankCellKeepsTheTemplateAndEmptyTextClearsIt)
{
    Book b;
    // Values put in before the writes, to tell a cell left alone from one emptied.
    b.sheet.SetValue(5, 1, XlsValue::Text("模板B6"));
    b.sheet.SetValue(5, 2, XlsValue::Text("模板C6"));
    WriteTableCell(b.ws, "B6", "B6", std::nullopt, kXlCenter, false);
    WriteTableCell(b.ws, "C6", "C6", ExcelText(""), kXlLeft, true);

    EXPECT_EQ(b.sheet.Value(5, 1), XlsValue::Text("模板B6"));
    EXPECT_EQ(b.sheet.Value(5, 2).kind, XlsCellKind::Empty);
    for (int col : {1, 2}) {
        const XlsStyle& s = b.sheet.Style(5, col);
        EXPECT_TRUE(s.border);
        EXPECT_EQ(s.vAlign, XlsVAlign::Centre);
    }
    EXPECT_EQ(b.sheet.Style(5, 1).hAlign, XlsAlign::Centre);
    EXPECT_FALSE(b.sheet.Style(5, 1).wrap);
    EXPECT_EQ(b.sheet.Style(5, 2).hAlign, XlsAlign::Left);
    EXPECT_TRUE(b.sheet.Style(5, 2).wrap);
    // Well-formed addresses leave no remembered error on the workbook.
    EXPECT_TRUE(b.book.Error().empty());
}

TEST(ExcelCells, NumbersHoldWhatTheirFormattedTextReads)
{
    struct Case {
        double value;
        int decimals;
        double held;
        const char* shown;
    };
    const Case cases[] = {
        {12.5, 3, 12.5, "12.500"}, {0, 2, 0, "0.00"},     {13, 0, 13, "13"},
        {0.125, 2, 0.13, "0.13"},  {-2.5, 0, -3, "-3"},   {1234.5678, 1, 1234.6, "1234.6"},
    };
    for (const Case& c : cases) {
        const XlsValue v = ExcelFixed(c.value, c.decimals);
        EXPECT_EQ(v.kind, XlsCellKind::Number) << c.shown;
        // An exact comparison: the held double must equal the literal, not merely print like it.
        EXPECT_EQ(v.number, c.held) << c.shown;
        EXPECT_EQ(v.decimals, c.decimals) << c.shown;
        EXPECT_EQ(FormatFixed(v.number, v.decimals), c.shown);
    }
    // ExcelAmount takes its decimals from the printf-style format: "%.0f" gives 0 and holds
    // 12345.4 as 12345, and "%.1f" gives 1 and holds 0.25 as 0.3, by the same rounding of halves.
    EXPECT_EQ(ExcelAmount("%.0f", 12345.4), XlsValue::Number(12345, 0));
    EXPECT_EQ(ExcelAmount("%.1f", 0.25), XlsValue::Number(0.3, 1));
    // The programs' rate is a number in the general format, 0 included.
    EXPECT_EQ(ExcelNumber(0), XlsValue::Number(0, -1));

    Book b;
    // Through WriteTableCell a number keeps its decimals both in the value and in the cell's
    // style, and a general number keeps -1.
    WriteTableCell(b.ws, "F6", "F6", ExcelFixed(12.5, 3), kXlRight, false);
    WriteTableCell(b.ws, "G6", "G6", ExcelNumber(3.5), kXlLeft, true);
    EXPECT_EQ(b.sheet.Value(5, 5), XlsValue::Number(12.5, 3));
    EXPECT_EQ(b.sheet.Style(5, 5).decimals, 3);
    EXPECT_EQ(b.sheet.Value(5, 6), XlsValue::Number(3.5, -1));
}

// B6:B9 becomes XlsRange{5, 1, 8, 1}, as first row, first column, last row, last column; MergeAt
// finds the block from any cell inside it and gives nullptr beyond it, as for B10.
TEST(ExcelCells, MergedBlockTakesContentAtTopLeftAndLookEverywhere)
{
    Book b;
    WriteTableCell(b.ws, "B6", "B9", ExcelText("<1>"), kXlCenter, true);
    const XlsRange block{5, 1, 8, 1};
    ASSERT_NE(b.sheet.MergeAt(8, 1), nullptr);
    EXPECT_EQ(*b.sheet.MergeAt(7, 1), block);
    EXPECT_EQ(b.sheet.MergeAt(9, 1), nullptr);
    EXPECT_EQ(b.sheet.Value(5, 1), XlsValue::Text("<1>"));
    // Only the top-left cell holds the text; the other cells of the block stay empty.
    EXPECT_EQ(b.sheet.Value(6, 1).kind, XlsCellKind::Empty);
    for (int row = 5; row <= 8; ++row) {
        EXPECT_TRUE(b.sheet.Style(row, 1).border);
        EXPECT_TRUE(b.sheet.Style(row, 1).wrap);
        EXPECT_EQ(b.sheet.Style(row, 1).hAlign, XlsAlign::Centre);
    }
    // A block laid over another replaces it; no cell lies in two blocks.
    WriteTableCell(b.ws, "B9", "D9", ExcelText("x"), kXlLeft, false);
    // B9:D9 shares B9 with B6:B9, so the older block is dropped whole rather than cut, leaving a
    // single block.
    EXPECT_EQ(b.sheet.MergeCount(), 1u);
    EXPECT_EQ(b.sheet.MergeAt(5, 1), nullptr);
    EXPECT_EQ(*b.sheet.MergeAt(8, 3), (XlsRange{8, 1, 8, 3}));
}

// WritePlainCell stores the text as it is, even one that reads like a formula, and leaves the
// style at its default.
TEST(ExcelCells, PlainCellSetsContentOnlyAndBadAddressesAreRemembered)
{
    Book b;
    WritePlainCell(b.ws, "B3", ExcelText("=A1*2"));
    EXPECT_EQ(b.sheet.Value(2, 1), XlsValue::Text("=A1*2"));
    EXPECT_EQ(b.sheet.Style(2, 1), XlsStyle{});
    EXPECT_TRUE(b.book.Error().empty());

    // Rows start at 1, so B0 is refused, and the workbook keeps an error that names the address.
    WritePlainCell(b.ws, "B0", ExcelText("x"));
    EXPECT_NE(b.book.Error().find("B0"), std::string::npos);
    CExcelWorksheets sheets(&b.book);
    XlsWorkbook other;
    // A workbook without sheets: asking its sheet list for sheet 3 gives an invalid handle and
    // leaves an error on that workbook.
    CExcelWorksheets none(&other);
    EXPECT_FALSE(none.GetItem(3).IsValid());
    EXPECT_FALSE(other.Error().empty());
}

// ParseCellAddress turns the letters and the one-based row into zero-based indices, and
// CellAddress turns them back into the same text. AA10 gives column 26 because A to Z take 0 to
// 25, and XFD1048576 is the last cell accepted; lower case, a missing part or a trailing space is
// refused.
TEST(ExcelCells, CellAddresses)
{
    const struct {
        const char* text;
        bool ok;
        int row, col;
    } cases[] = {{"A1", true, 0, 0},     {"B6", true, 5, 1},         {"R12", true, 11, 17}, {"AA10", true, 9, 26},
                 {"XFD1048576", true, 1048575, 16383}, {"XFE1", false, 0, 0}, {"B0", false, 0, 0},
                 {"b6", false, 0, 0},    {"6", false, 0, 0},         {"B", false, 0, 0},    {"B6 ", false, 0, 0}};
    for (const auto& c : cases) {
        // Start values that a successful parse must overwrite.
        int row = -1, col = -1;
        EXPECT_EQ(ParseCellAddress(c.text, &row, &col), c.ok) << c.text;
        // After a refusal the outputs are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(col, c.col) << c.text;
        EXPECT_EQ(CellAddress(row, col), c.text);
    }
}

// ---- Template ----

std::string TwentySheets(const std::string& extra = {})
{
    // With the comment line first and then one sheet line per sheet, the first line of extra is
    // line kExcelSheetCount + 2, which the cases below expect as 第22行.
    std::string text = "# test\n";
    for (int n = 1; n <= kExcelSheetCount; ++n) text += "sheet\t表" + std::to_string(n) + "\n";
    return text + extra;
}

TEST(ExcelTemplate, DemoTemplateHasTheTwentySheetsAndTheirHeadings)
{
    XlsWorkbook book;
    std::string error;
    // The demo template as shipped; its sheets are counted from 1, and values, merges and styles
    // are read by zero-based row and column.
    ASSERT_TRUE(LoadExcelTemplate(excel_test::DemoTemplatePath(), book, &error)) << error;
    ASSERT_EQ(book.SheetCount(), kExcelSheetCount);
    const XlsSheet& bill = *book.Sheet(5);
    EXPECT_EQ(bill.Value(3, 6), XlsValue::Text("金额(元)"));
    EXPECT_EQ(*bill.MergeAt(3, 7), (XlsRange{3, 6, 3, 7}));
    EXPECT_EQ(bill.Value(4, 7), XlsValue::Text("综合合价"));
    EXPECT_TRUE(bill.Style(4, 7).border);
    // Column widths are keyed by zero-based column, so 3 is column D.
    EXPECT_GT(bill.ColumnWidths().at(3), 20);
    EXPECT_EQ(book.Sheet(9)->Value(3, 8), XlsValue::Text("合价"));
    EXPECT_EQ(book.Sheet(3)->Value(0, 1), XlsValue::Text("投标总价"));
}

// Every refusal names both the file and the place: a cell, width, height, frame or page line with
// a bad value, a cell line before any sheet line, a repeated or unusable sheet name, or too few
// sheets.
TEST(ExcelTemplate, DamagedOrShortTemplateIsReportedByName)
{
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {TwentySheets("cell\tB0\tplain\tx\n"), "第22行"},
        {TwentySheets("cell\tB1\tshiny\tx\n"), "第22行"},
        {TwentySheets("width\tB\t0\n"), "第22行"},
        {TwentySheets("height\t3\tabc\n"), "第22行"},
        {TwentySheets("frame\tB1\n"), "第22行"},
        {TwentySheets("page\tsideways\n"), "第22行"},
        {"cell\tB1\tplain\tx\n" + TwentySheets(), "第1行"},
        {TwentySheets("sheet\t表1\n"), "第22行"},  // the same name twice
        {TwentySheets("sheet\ta/b\n"), "第22行"},
        {"sheet\t一\nsheet\t二\n", "缺少第3张工作表"},
    };
    for (const auto& c : cases) {
        XlsWorkbook book;
        std::string error;
        // The name passed in is what the error must carry, though the text itself comes from
        // memory.
        EXPECT_FALSE(ParseExcelTemplate(c.text, "岚澈工程模板.txt", book, &error)) << c.text;
        EXPECT_NE(error.find("岚澈工程模板.txt"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    XlsWorkbook book;
    std::string error;
    // A file that cannot be opened still gets its name into the error.
    EXPECT_FALSE(LoadExcelTemplate("/nonexistent/岚澈工程模板.txt", book, &error));
    EXPECT_NE(error.find("岚澈工程模板.txt"), std::string::npos);
}

// A template styles what a sheet's titles and headings need: a block beyond
// that is a damaged line, refused at once with the line, the directive and the
// block; blocks that style too much together are refused with the largest.
TEST(ExcelTemplate, BlocksBeyondWhatATemplateStylesAreRefused)
{
    // Per case, the lines added after the sheets and the words the error must hold.
    const struct {
        std::string lines;
        const char* says;  // empty: accepted
    } cases[] = {
        {"cell\tA1:XFD1048576\tplain\tx\n", "第22行有误(cell A1:XFD1048576"},
        {"cell\tA1:A1048576\theading\tx\n", "第22行有误(cell A1:A1048576"},
        {"cell\tA1:XFD6\theading\tx\n", ""},  // six whole rows of headings
        // A line is refused for its own block, never for what lines before it styled.
        {"cell\tA1:XFD6\theading\tx\ncell\tA7:XFD7\tplain\t\n", ""},
        {"cell\tA1:XFD6\theading\tx\ncell\tA7:Z100\tplain\t\ncell\tB1\ttitle\tx\n", ""},
        {"cell\tA1:XFD6\theading\tx\ncell\tB1\ttitle\tx\ncell\tA7:XFD13\tplain\t\n", "第24行有误(cell A7:XFD13 "},
        // Too much in all: the largest block is the line to mend.
        {std::string("cell\tB1\ttitle\tx\n") + [] {
             std::string big;
             for (int i = 0; i < 11; ++i) big += "cell\tA1:XFD" + std::to_string(5 + i % 2) + "\theading\tx\n";
             return big;
         }() + "cell\tA20:XFD21\tplain\t\n",
         "第24行有误(cell A1:XFD6 使模板设置的单元格超过1000000个)"},
        {"width\tA:XFD\t12\nheight\t1048576\t409\n", ""},
    };
    for (const auto& c : cases) {
        XlsWorkbook book;
        std::string error;
        bool read = false;
        // Each parse runs inside GuardAgainstEndlessBlock, handed the case's lines.
        GuardAgainstEndlessBlock(c.lines, [&] {
            read = ParseExcelTemplate(TwentySheets(c.lines), "岚澈工程模板.txt", book, &error);
        });
        // An empty says, whose first character is the terminator, marks a case that must be
        // accepted.
        EXPECT_EQ(read, *c.says == 0) << c.lines << error;
        if (*c.says) {
            EXPECT_NE(error.find("岚澈工程模板.txt"), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

// Directives after the last sheet line apply to that sheet only, as sheet 19 stays portrait. C:E
// sets zero-based columns 2 to 4, height 4 sets row index 3, and the trailing \r\n does not reach
// the text 序号. A heading block gets a border, bold and wrapping.
TEST(ExcelTemplate, BlocksWidthsHeightsAndLooks)
{
    XlsWorkbook book;
    std::string error;
    ASSERT_TRUE(ParseExcelTemplate(TwentySheets("width\tC:E\t12.5\nheight\t4\t20\npage\tlandscape\ncell\tB4:B5\theading\t序号\r\n"),
                                   "t", book, &error))
        << error;
    const XlsSheet& last = *book.Sheet(20);
    EXPECT_EQ(last.ColumnWidths().at(2), 12.5);
    EXPECT_EQ(last.ColumnWidths().at(4), 12.5);
    EXPECT_EQ(last.ColumnWidths().count(5), 0u);
    EXPECT_EQ(last.RowHeights().at(3), 20);
    EXPECT_TRUE(last.Landscape());
    EXPECT_FALSE(book.Sheet(19)->Landscape());
    EXPECT_EQ(last.Value(3, 1), XlsValue::Text("序号"));
    EXPECT_EQ(*last.MergeAt(4, 1), (XlsRange{3, 1, 4, 1}));
    EXPECT_TRUE(last.Style(4, 1).border && last.Style(4, 1).bold && last.Style(4, 1).wrap);
}

// ---- Rows as high as their wrapped texts ----

TEST(ExcelRowHeights, LinesOfAWrappedText)
{
    // Widths are in units where each CJK character takes two, as the eight characters of 管道支架制作安装
    // fill 16 but not 15.9; an empty text still takes one line.
    struct Case {
        const char* text;
        double width;
        int lines;
    } cases[] = {
        {"", 10, 1},
        {"管道支架制作安装", 16, 1},                  // 16 of 16
        {"管道支架制作安装", 15.9, 2},                // the column's fraction holds no half character
        {"砖混凝土结构暗配 刚性阻燃管 PC20", 20, 2},  // breaks at the space before PC20
        {"室内镀锌钢管 螺纹连接 DN50", 20, 2},
        {"abcdefghij abcdefghij", 10, 2},             // a space at the edge is the break
        {"0123456789012345678901234", 10, 3},         // a word wider than the cell goes on over lines
        {"第一行\n第二行", 20, 2},                     // line feeds count
        {"甲", 1, 2},                                 // a cell narrower than one character
    };
    for (const Case& c : cases) EXPECT_EQ(WrappedLineCount(c.text, c.width), c.lines) << c.text << " in " << c.width;
    // One line gets the default height, and each line beyond the first adds more than the second
    // argument.
    EXPECT_EQ(WrappedRowHeight(1, 10.5), kXlsDefaultRowHeight);
    EXPECT_GT(WrappedRowHeight(2, 10.5), 2 * 10.5);
    EXPECT_GT(WrappedRowHeight(3, 10.5), WrappedRowHeight(2, 10.5) + 10.5);
}

// Worked: the name is six CJK characters, a space and three more, 12 + 1 + 6 = 19 wide. In width 6
// the first word needs two lines and the second one, three in all; in the 12 of B8:C8 each word
// fits a line, two in all.
TEST(ExcelRowHeights, RowsGrowToTheirWrappedCellsOnly)
{
    Book b;
    XlsSheet& s = b.sheet;
    s.SetColumnWidth(1, 6);
    s.SetColumnWidth(2, 6);
    s.SetColumnWidth(3, 6);
    const std::string name = "现浇构件钢筋 螺纹钢";  // 19 characters wide: three lines in 6, two in 12
    WriteTableCell(b.ws, "B6", "B6", ExcelText(name), kXlLeft, true);    // wrapped: grows
    WriteTableCell(b.ws, "B7", "B7", ExcelText(name), kXlLeft, false);   // not wrapped: stays
    WriteTableCell(b.ws, "B8", "C8", ExcelText(name), kXlLeft, true);    // a block two columns wide
    WriteTableCell(b.ws, "D9", "D10", ExcelText(name), kXlLeft, true);   // a block over two rows
    WriteTableCell(b.ws, "B11", "B11", ExcelText("短"), kXlLeft, true);  // one line: no height
    WriteTableCell(b.ws, "B12", "B12", ExcelText(name), kXlLeft, true);
    // Row index 11 is B12; its 80 is expected to stay above what its three lines need.
    s.SetRowHeight(11, 80);                                              // a larger height stays
    FitRowsToWrappedText(s);

    const auto& h = s.RowHeights();
    // Heights are keyed by zero-based row, so 5 is B6.
    EXPECT_EQ(h.at(5), WrappedRowHeight(3, 10.5));
    EXPECT_EQ(h.count(6), 0u);
    EXPECT_EQ(h.at(7), WrappedRowHeight(2, 10.5));
    EXPECT_EQ(h.count(8), 0u);
    // D9:D10 spreads its three lines over two rows: the first keeps the default height and the
    // last takes the rest.
    EXPECT_EQ(h.at(9), WrappedRowHeight(3, 10.5) - kXlsDefaultRowHeight);  // the block's last row
    EXPECT_EQ(h.count(10), 0u);
    EXPECT_EQ(h.at(11), 80);
}

// A figure wider than its column would show as "###": the column grows to
// it, a block grows its last column, a wider column and texts stay as they are.
TEST(ExcelColumnWidths, ColumnsGrowToTheirWidestFigure)
{
    // Widths are set per zero-based column, so 1 is B and 5 is F.
    Book b;
    XlsSheet& s = b.sheet;
    s.SetColumnWidth(1, 12);
    s.SetColumnWidth(2, 12);
    s.SetColumnWidth(3, 6);
    s.SetColumnWidth(4, 6);
    s.SetColumnWidth(5, 20);
    WriteTableCell(b.ws, "B6", "B6", ExcelFixed(987654321098.765, 3), kXlRight, false);  // 16 characters
    WriteTableCell(b.ws, "B7", "B7", ExcelFixed(12.5, 3), kXlRight, false);
    WriteTableCell(b.ws, "C6", "C6", ExcelFixed(-98765432109.76, 2), kXlRight, false);   // 15 with its sign
    WriteTableCell(b.ws, "D6", "E6", ExcelFixed(987654321098.765, 3), kXlRight, false);  // 16 in a block of 12
    WriteTableCell(b.ws, "F6", "F6", ExcelFixed(987654321098.765, 3), kXlRight, false);  // a wider column
    WriteTableCell(b.ws, "G6", "G6", ExcelFixed(99.99, 2), kXlRight, false);             // the default width
    WriteTableCell(b.ws, "H6", "H6", ExcelText("987654321098.765 元"), kXlLeft, false);   // a text is no figure
    // Each number is measured as formatted with its decimals, e.g. 987654321098.765 at 3 as 16
    // characters.
    FitColumnsToFigures(s);

    const auto& w = s.ColumnWidths();
    // B keeps 16 though B7's 12.5 is narrower: a column takes its widest figure.
    EXPECT_EQ(w.at(1), 16);
    EXPECT_EQ(w.at(2), 15);
    EXPECT_EQ(w.at(3), 6);
    // D6:E6 needs 16 over 6 + 6, so only its last column E grows, to 16 - 6 = 10, and D keeps 6.
    EXPECT_EQ(w.at(4), 10);
    EXPECT_EQ(w.at(5), 20);
    // G holds 99.99, which fits the default width, and H holds a text; neither gets an entry.
    EXPECT_EQ(w.count(6), 0u);
    EXPECT_EQ(w.count(7), 0u);
}

// ---- The .xlsx file ----

TEST(XlsxWriter, WritesBesideAndRenamesOverTheTarget)
{
    // The target already exists with other content; afterwards only book.xlsx is in the folder,
    // and it begins with the zip signature PK that .xlsx files carry.
    TempFolder dir;
    dir.Write("book.xlsx", "old");
    Book b;
    WriteTableCell(b.ws, "B6", "B7", ExcelText("=A1*2"), kXlCenter, true);
    WriteTableCell(b.ws, "C6", "C6", ExcelFixed(12.5, 3), kXlRight, false);
    std::string error;
    ASSERT_TRUE(WriteXlsx(b.book, dir.File("book.xlsx"), &error)) << error;
    EXPECT_EQ(dir.Read("book.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(dir.Listing(), "book.xlsx");
}

TEST(XlsxWriter, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempFolder dir;
    dir.Write("book.xlsx", "old");
    Book b;
    // WritePlainCell takes the 40000 characters; the refusal comes only from WriteXlsx, which
    // names the cell.
    WritePlainCell(b.ws, "B3", ExcelText(std::string(40000, 'x')));  // beyond a cell's 32767
    std::string error;
    EXPECT_FALSE(WriteXlsx(b.book, dir.File("book.xlsx"), &error));
    EXPECT_NE(error.find("B3"), std::string::npos) << error;
    // The failed write leaves the earlier content and no other file in the folder.
    EXPECT_EQ(dir.Read("book.xlsx"), "old");
    EXPECT_EQ(dir.Listing(), "book.xlsx");

    // A target whose folder does not exist fails as well.
    EXPECT_FALSE(WriteXlsx(b.book, dir.File("no/such/folder/book.xlsx"), &error));
}

}  // namespace

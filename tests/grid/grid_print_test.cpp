// Page layout and page printing of the grid.
#include <gtest/gtest.h>

#include <climits>

#include "recording_painter.h"
#include "grid_test_support.h"
#include "platform/grid.h"

namespace {

struct LayoutCase {
    const char* name;
    std::vector<int> colWidths;
    std::vector<int> bodyRows;  // heights; the two heading rows are 20 each
    GridPrintMargins margins;
    std::vector<int> firstRows;
    int Hp;
};

std::vector<int> Repeat(int n, int h)
{
    return std::vector<int>(static_cast<std::size_t>(n), h);
}

GridPrintMargins Margins(int header, int footer)
{
    GridPrintMargins m;
    m.header = m.top = header;
    m.footer = m.bottom = footer;
    return m;
}

// cw 6, ch 12, A4 at 300 dpi (2480 x 3508). Seven columns of 600 in all give
// Wp = 600 + 20 x 6 = 720, Hp = 720 x 3508 / 2480 = 1018, room for rows
// 1018 - 30 x 12 - 40 = 618: thirty rows of 20.
const LayoutCase kCases[] = {
    {"defaults", {40, 100, 100, 100, 100, 80, 80}, Repeat(100, 20), {}, {2, 32, 62, 92}, 1018},
    {"header_not_footer", {40, 100, 100, 100, 100, 80, 80}, Repeat(100, 20), Margins(15, 5), {2, 32, 62, 92}, 1018},
    {"tall_row_between", {40, 100, 100, 100, 100, 80, 80}, {20, 700, 20}, {}, {2, 3, 4}, 1018},
    {"tall_first_row", {40, 100, 100, 100, 100, 80, 80}, {700, 20, 20}, {}, {2, 3}, 1018},
    {"no_body_rows", {40, 100, 100, 100, 100, 80, 80}, {}, {}, {2}, 1018},
    // 1200 + 120 = 1320 wide, 1867 high, 1467 for rows: 73 rows a page.
    {"wider_grid", {40, 200, 200, 200, 200, 200, 160}, Repeat(100, 20), {}, {2, 75}, 1867},
    {"hidden_rows_open_no_page", {40, 100, 100, 100, 100, 80, 80}, {600, 0, 0, 20}, {}, {2, 5}, 1018},
};

class PageLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayoutTest, PagesAndBands)
{
    const LayoutCase& c = GetParam();
    GridPageLayoutInput in;
    in.colWidths = c.colWidths;
    in.rowHeights = {20, 20};
    in.rowHeights.insert(in.rowHeights.end(), c.bodyRows.begin(), c.bodyRows.end());
    in.fixedRows = 2;
    in.fixedCols = 1;
    in.margins = c.margins;
    in.cw = 6;
    in.ch = 12;
    in.paper = {2480, 3508};
    const GridPageLayout L = LayOutGridPages(in);
    EXPECT_EQ(L.Hp, c.Hp);
    EXPECT_EQ(L.firstRows, c.firstRows);
    // The title block stands right under the header band and a full page's
    // rows end where the footer band begins.
    EXPECT_EQ(L.TitleRect().top, c.margins.header * 12);
    EXPECT_EQ(L.TitleRect().bottom, (c.margins.header + c.margins.gap) * 12);
    EXPECT_EQ(L.RowsBottom(), L.Hp - c.margins.footer * 12);
    EXPECT_EQ(L.FooterRect().top, L.Hp - c.margins.footer * 12);
    // Every body row lies on exactly one page, and no page is empty.
    int next = 2;
    for (int p = 1; p <= L.PageCount(); ++p) {
        EXPECT_EQ(L.FirstRow(p), next);
        if (!c.bodyRows.empty()) {
            EXPECT_GE(L.LastRow(p), L.FirstRow(p)) << "page " << p;
        }
        next = L.LastRow(p) + 1;
    }
    EXPECT_EQ(next, static_cast<int>(in.rowHeights.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PageLayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageLayout, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(720, 3508, 2480), 1018);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, 0), 0);
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);  // no overflow on the way
}

// Widths, heights, margins and character sizes at the ends of int: the layout
// neither overflows nor loses a row, and its bands stay ordered on the page.
TEST(PageLayout, ExtremeSizesStayWithinThePage)
{
    const int big = INT_MAX;
    struct Case {
        const char* what;
        std::vector<int> colWidths;
        std::vector<int> rowHeights;
        GridPrintMargins margins;
        int cw, ch;
    } cases[] = {
        {"widths", {big, big, big}, {20, 20, 20}, {}, 6, 12},
        {"heights", {40, 100}, {big, big, 20, big}, {}, 6, 12},
        {"margins", {40, 100}, {20, 20, 20}, {big, big, big, big, big, big, big}, 6, 12},
        {"character size", {40, 100}, {20, 20, 20}, {}, big, big},
        {"everything", {big, big}, {big, big, big}, {big, big, big, big, big, big, big}, big, big},
        {"negative everything", {-big, 5}, {INT_MIN, 20}, {-1, -1, -1, -1, -1, -1, -1}, -7, -7},
    };
    for (const Case& c : cases) {
        GridPageLayoutInput in;
        in.colWidths = c.colWidths;
        in.rowHeights = c.rowHeights;
        in.fixedRows = 1;
        in.fixedCols = 1;
        in.margins = c.margins;
        in.cw = c.cw;
        in.ch = c.ch;
        in.paper = {2480, 3508};
        const GridPageLayout L = LayOutGridPages(in);
        EXPECT_GE(L.Wp, 0) << c.what;
        EXPECT_GE(L.Hp, 0) << c.what;
        EXPECT_LE(L.HeaderRect().bottom, L.TitleRect().bottom) << c.what;
        EXPECT_LE(L.TitleRect().bottom, L.RowsTop()) << c.what;
        EXPECT_GE(L.HeaderRect().right, -L.Wp) << c.what;
        EXPECT_LE(L.Window().left, 0) << c.what;
        // Every body row on one page, no page empty.
        int next = 1;
        for (int p = 1; p <= L.PageCount(); ++p) {
            EXPECT_EQ(L.FirstRow(p), next) << c.what;
            next = L.LastRow(p) + 1;
        }
        EXPECT_EQ(next, static_cast<int>(in.rowHeights.size())) << c.what;
    }
    EXPECT_EQ(PrintFontHeight(INT_MAX), static_cast<int>(-(96LL * INT_MAX / 720)));
}

TEST(PrintFont, HeightFollowsTheScreenAndSizeZeroTakesTheDefault)
{
    CGridCtrl grid;
    struct Case {
        int tenths, style;
        GridFontSpec want;
    };
    const Case cases[] = {
        {90, 0, {"宋体", 90, false, false, false, -12}},
        {160, 0, {"宋体", 160, false, false, false, -21}},
        {120, 7, {"宋体", 120, true, true, true, -16}},
        {0, 1, {"宋体", 0, true, false, false, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(grid.SetPrintFont("宋体", c.tenths, c.style));
        EXPECT_EQ(*grid.GetPrintFont(), c.want) << c.tenths;
    }
}

// A grid whose columns and rows are as wide and as high as an int holds
// prints every page without a sum running over.
TEST(GridPrint, ExtremeWidthsAndHeightsPrint)
{
    CGridCtrl grid;
    BuildGrid(grid, 1 + 6, 4);
    grid.SetColumnWidth(1, INT_MAX);
    grid.SetColumnWidth(2, INT_MAX);
    grid.SetRowHeight(2, INT_MAX);
    grid.SetRowHeight(3, INT_MAX);
    grid.MergeCells(2, 1, 2, 2, 0);
    grid.SetPrintMarginInfo(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    ASSERT_GE(info.GetMaxPage(), 1);
    for (int page = 1; page <= info.GetMaxPage(); ++page) {
        info.m_nCurPage = page;
        grid.OnPrint(&dc, &info);
    }
    for (const auto& line : dc.lines) {
        EXPECT_LE(line.from.x, line.to.x);
        EXPECT_LE(line.from.y, line.to.y);
    }
}

// A grid of heading rows and numbered body rows printed page by page: the
// headings repeat on every page, each body row prints once, and the rows of
// the page count that the layout gives.
TEST(GridPrint, EveryRowOnceHeadingsOnEveryPage)
{
    CGridCtrl grid;
    BuildGrid(grid, 1 + 70, 4);  // one heading row, 70 body rows of 20, widths 50
    grid.SetItemText(0, 1, "名称");
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    const GridPageLayout& L = grid.GetPrintLayout();
    ASSERT_EQ(info.GetMaxPage(), L.PageCount());
    ASSERT_GT(L.PageCount(), 1);
    std::vector<int> seen(71, 0);
    for (int p = 1; p <= info.GetMaxPage(); ++p) {
        dc.Clear();
        info.m_nCurPage = p;
        grid.OnPrint(&dc, &info);
        EXPECT_EQ(dc.Count("名称"), 1) << "page " << p;
        for (int r = 1; r <= 70; ++r)
            if (dc.Find(std::to_string(r) + ":1")) ++seen[static_cast<std::size_t>(r)];
        EXPECT_EQ(dc.window, L.Window());
    }
    for (int r = 1; r <= 70; ++r) EXPECT_EQ(seen[static_cast<std::size_t>(r)], 1) << "row " << r;
}

// A least width above the columns' makes the page wider, not the table: the
// page takes more rows, and no line of the table (below the title block, which
// spans the page) runs past its last column.
TEST(GridPrint, LeastWidthWidensThePageNotTheTable)
{
    CGridCtrl grid;
    BuildGrid(grid, 1 + 70, 2);  // columns of 50: the table is 100 wide
    grid.SetPrintMarginInfo(2, 2, 2, 2, 2, 2, 2);
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    const int narrowPages = info.GetMaxPage();
    const int cw = grid.GetPrintLayout().cw;

    grid.SetMinimumPrintWidth(400);
    grid.OnBeginPrinting(&dc, &info);
    const GridPageLayout& L = grid.GetPrintLayout();
    EXPECT_EQ(L.Wp, 400 + 4 * cw);
    EXPECT_LT(info.GetMaxPage(), narrowPages);
    for (int page = 1; page <= info.GetMaxPage(); ++page) {
        info.m_nCurPage = page;
        grid.OnPrint(&dc, &info);
    }
    for (const auto& line : dc.lines) {
        if (line.from.y >= L.HeadingTop()) {
            EXPECT_LE(std::max(line.from.x, line.to.x), 100);
        }
    }

    // A least width below the columns' changes nothing.
    grid.SetMinimumPrintWidth(60);
    grid.OnBeginPrinting(&dc, &info);
    EXPECT_EQ(grid.GetPrintLayout().Wp, 100 + 4 * cw);
    EXPECT_EQ(info.GetMaxPage(), narrowPages);
}

TEST(GridPrint, ZeroWidthColumnPrintsNothing)
{
    CGridCtrl grid;
    BuildGrid(grid, 4, 4);
    grid.SetColumnWidth(2, 0);
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(&dc, &info);
    grid.OnPrint(&dc, &info);
    EXPECT_TRUE(dc.Find("1:1"));
    EXPECT_FALSE(dc.Find("1:2"));
    EXPECT_TRUE(dc.Find("1:3"));
    // The hidden column's edge is no line of its own: every vertical line sits at
    // the right edge of a shown column (50, 100, 150 less one).
    for (const auto& l : dc.lines)
        if (l.from.x == l.to.x && l.from.x != 0) {
            EXPECT_TRUE(l.from.x == 49 || l.from.x == 99 || l.from.x == 149) << l.from.x;
        }
}

TEST(GridPrint, MissingDeviceOrInfoDoesNothing)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    RecordingPainter dc;
    CPrintInfo info;
    grid.OnBeginPrinting(nullptr, &info);
    grid.OnBeginPrinting(&dc, nullptr);
    EXPECT_EQ(info.GetMaxPage(), 0);
    grid.OnPrint(&dc, &info);  // nothing begun: no page
    EXPECT_TRUE(dc.texts.empty());
}

}  // namespace

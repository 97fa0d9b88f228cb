// The four covers: the printed elements laid out from a fixture section of the
// settings file, the tender total in figures and capitals, the date, and a
// few positions of the screen drawing; all through a recording painter.
#include <gtest/gtest.h>

#include "../grid/recording_painter.h"
#include "model/capital_amount.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "report_tables_fixture.h"

namespace {

using report_fixture::CoverSection;
using report_fixture::World;

// Adds frame recording to the recording painter so a test can count cover frames and compare them
// with the draw area. IndexOf gives a text's place in drawing order, or -1 if it was never drawn.
// HasLine needs both endpoints exactly, in the same direction.
struct CoverPainter : RecordingPainter {
    std::vector<GridRect> frames;
    void FrameRect(const GridRect& r, GridColour) override { frames.push_back(r); }
    int IndexOf(const std::string& text) const
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].text == text) return static_cast<int>(i);
        return -1;
    }
    bool HasLine(GridPoint from, GridPoint to) const
    {
        for (const Line& l : lines)
            if (l.from == from && l.to == to) return true;
        return false;
    }
};

// Flags shared by every printed cover text; each test ORs in one alignment flag (centre, left or
// right) on top of these.
constexpr unsigned kPrinted = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX;

struct CoverWorld : World {
    CoverPainter dc;
    CPrintInfo info;

    // The date is stored as eight digits, year then month then day, which the cover splits into
    // 2005年10月31日.
    CoverWorld()
    {
        doc.m_strOwnerUnit = "福州市示例置业有限公司";
        doc.m_strTenderer = "福建示例建设工程有限公司";
        doc.m_strLegalRep = "林海";
        doc.m_strAgentRep = "陈静";
        doc.m_strCostEngineer = "王敏";
        doc.m_strDate = "20051031";
    }
    // Writes the section converted to GBK before showing and printing, so both see the new
    // settings. The frames are cleared here along with the painter's other records, so calling
    // Print again on the same world counts only that run's frames; the missing-keys test depends
    // on this.
    void Print(int id, const std::string& section)
    {
        dir.Write("报表设置.ini", Utf8ToGbk(section));
        Show(id);
        dc.Clear();
        dc.frames.clear();
        grid.OnBeginPrinting(&dc, &info);
        grid.OnPrint(&dc, &info);
    }
};

TEST(ReportCovers, TenderTotalElementsInOrderWithTheirBoxes)
{
    CoverWorld w;
    w.Print(3, CoverSection(3));
    const CoverPainter& dc = w.dc;
    // The tender total cover is a single page with one frame. That frame is exactly the draw area,
    // which starts at the origin.
    ASSERT_EQ(w.info.GetMaxPage(), 1);
    const GridRect area = w.info.m_rectDraw;
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    ASSERT_EQ(dc.frames.size(), 1u);
    EXPECT_EQ(dc.frames[0], area);
    const GridPageLayout& L = w.grid.GetPrintLayout();
    // The window origin is moved back by the margins, counted in character cells: the left margin
    // times the cell width, and the header margin times the cell height.
    EXPECT_EQ(dc.window.left, -L.margins.left * L.cw);
    EXPECT_EQ(dc.window.top, -L.margins.header * L.ch);
    // The draw area's right edge is the page width less both side margins, in cells times the cell
    // width.
    EXPECT_EQ(area.right, L.Wp - (L.margins.left + L.margins.right) * L.cw);

    const auto* title = dc.Find("投 标 总 价");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->rect, (GridRect{0, 0, area.right, 100}));
    EXPECT_EQ(title->format, kPrinted | DT_CENTER);
    EXPECT_EQ(title->font.face, "黑体");
    EXPECT_TRUE(title->font.bold);
    EXPECT_EQ(title->font.height, PrintFontHeight(260));

    struct Expect {
        const char* text;
        GridRect rect;
        unsigned align;
    };
    const std::string figures = "15480.16";
    const std::string capitals = CCapitalAmount::AmountToCapital(figures);
    const Expect shown[] = {
        {"建设单位:", {0, 100, 200, 160}, DT_RIGHT},
        {"福州市示例置业有限公司", {200, 100, 600, 160}, DT_LEFT},
        {"工程名称:", {0, 160, 200, 200}, DT_RIGHT},
        {"报表测试工程", {200, 160, 600, 200}, DT_LEFT},
        {"投标总价(小写):", {0, 200, 200, 240}, DT_RIGHT},
        {figures.c_str(), {200, 200, 600, 240}, DT_LEFT},
        {"(大写):", {0, 240, 200, 280}, DT_RIGHT},
        {capitals.c_str(), {200, 240, 600, 280}, DT_LEFT},
        {"投 标 人:", {0, 280, 200, 360}, DT_RIGHT},
        {"福建示例建设工程有限公司", {200, 280, 600, 360}, DT_LEFT},
        {"(单位盖章)", {600, 280, area.right, 360}, DT_LEFT},
        {"法定代表人", {0, 360, 200, 385}, DT_RIGHT},  // first label line, to 代表Y
        {"或其委托代理人:", {0, 360, 200, 400}, DT_RIGHT},
        {"林海", {200, 360, 600, 400}, DT_LEFT},
        {"(签字或盖章)", {600, 360, area.right, 400}, DT_LEFT},
        {"造价工程师", {0, 400, 200, 430}, DT_RIGHT},
        {"及注册证号:", {0, 400, 200, 460}, DT_RIGHT},
        {"王敏", {200, 400, 600, 460}, DT_LEFT},
        {"(签字盖执业专用章)", {600, 400, area.right, 460}, DT_LEFT},
        {"编制时间:", {0, 460, 200, 520}, DT_RIGHT},
        {"2005年10月31日", {200, 460, 600, 520}, DT_LEFT},
    };
    // Starting from the title's index means every element must be drawn after the title, and each
    // after the one listed before it. A missing text stops the test at the ASSERT rather than
    // comparing a rect at index -1.
    int last = dc.IndexOf("投 标 总 价");
    for (const Expect& e : shown) {
        const int at = dc.IndexOf(e.text);
        ASSERT_GE(at, 0) << e.text;
        EXPECT_GT(at, last) << e.text;  // in the cover's order
        last = at;
        const auto& t = dc.texts[static_cast<std::size_t>(at)];
        EXPECT_EQ(t.rect, e.rect) << e.text;
        EXPECT_EQ(t.format, kPrinted | e.align) << e.text;
        EXPECT_EQ(t.font.height, PrintFontHeight(120)) << e.text;
    }
    // One underline runs under the value column (x 200 to 600) at the bottom edge of each value
    // box. The size check then rules out any other line.
    for (int y : {160, 200, 240, 280, 360, 400, 460, 520}) EXPECT_TRUE(dc.HasLine({200, y}, {600, y})) << y;
    EXPECT_EQ(dc.lines.size(), 8u);
}

// Cover 4 prints the total twice in figures and twice in capitals, each line
// at its own place; "&" prints as itself.
TEST(ReportCovers, RegionalCoverPrintsTheTotalTwice)
{
    CoverWorld w;
    w.Print(4, CoverSection(4));
    const std::string capitals = CCapitalAmount::AmountToCapital("15480.16");
    // The same figures string and its capitals each appear twice on cover 4, not once as on cover
    // 3.
    EXPECT_EQ(w.dc.Count("15480.16"), 2);
    EXPECT_EQ(w.dc.Count(capitals), 2);
    const int second = w.dc.IndexOf("其中安全文明(小写):");
    ASSERT_GE(second, 0);
    // The text drawn right after the second label is its own figures line, at 280..310 rather than
    // the first total's place.
    EXPECT_EQ(w.dc.texts[static_cast<std::size_t>(second + 1)].rect, (GridRect{200, 280, 600, 310}));
    ASSERT_TRUE(w.dc.Find("(大写)&:"));
    // With DT_NOPREFIX, DrawText prints "&" literally instead of underlining the next character.
    EXPECT_TRUE(w.dc.Find("(大写)&:")->format & DT_NOPREFIX);
}

// The capitals are AmountToCapital of exactly the figures text; 造价取计算值
// chooses the computed or the rounded cost.
TEST(ReportCovers, CapitalsFollowTheFiguresText)
{
    struct Case {
        const char* format;
        int computed;
        const char* figures;
    };
    // With the computed cost, %.2f gives 15480.16. With the rounded cost the pennies are gone, so
    // %.2f gives 15480.00, while %.0f gives 15480 either way. Each case checks that the capitals
    // are built from that exact text.
    const Case cases[] = {
        {"%.2f", 1, "15480.16"},
        {"%.0f", 1, "15480"},
        {"%.2f", 0, "15480.00"},
        {"%.0f", 0, "15480"},
    };
    for (const Case& c : cases) {
        CoverWorld w;
        w.doc.m_strAmountFormat = c.format;
        w.doc.m_bUseComputedCost = c.computed;
        w.Print(3, CoverSection(3));
        EXPECT_EQ(w.grid.TenderTotalText(), c.figures);
        EXPECT_TRUE(w.dc.Find(c.figures)) << c.figures;
        const std::string capitals = CCapitalAmount::AmountToCapital(c.figures);
        EXPECT_FALSE(capitals.empty());
        EXPECT_TRUE(w.dc.Find(capitals)) << capitals;
    }
}

TEST(ReportCovers, DateCutByCharacters)
{
    // Dates are cut as four characters of year, two of month and the rest as day, with any missing
    // part left empty. "二〇〇五年十月" therefore splits into 二〇〇五 / 年十 / 月, giving 二〇〇五年年十月月日.
    const std::pair<const char*, const char*> cases[] = {
        {"20051031", "2005年10月31日"}, {"2005", "2005年月日"}, {"", "年月日"}, {"200510", "2005年10月日"},
        {"二〇〇五年十月", "二〇〇五年年十月月日"}  // characters, not bytes,
    };
    for (const auto& [stored, printed] : cases) EXPECT_EQ(CReportGrid::CoverDateText(stored), printed) << stored;
    CoverWorld w;
    w.doc.m_strDate = "2005";
    w.Print(3, CoverSection(3));
    EXPECT_TRUE(w.dc.Find("2005年月日"));
}

// Missing keys read as installed: the installed labels, fonts "宋体", the
// frame drawn; no font name printed as a label.
TEST(ReportCovers, MissingKeysPrintNoFontNameAsLabel)
{
    CoverWorld w;
    // The section holds only a column count, so every label comes from the installed settings. The
    // default face 宋体 must be used as the font and never printed as text.
    w.Print(1, "[WN001]\r\n列数=5\r\n");
    EXPECT_FALSE(w.dc.Find("宋体"));
    EXPECT_TRUE(w.dc.Find(*ShippedReportSetting("WN001", "投标人")));
    EXPECT_EQ(w.dc.frames.size(), 1u);
    EXPECT_EQ(w.dc.font.face, "宋体");
    // A section with its labels but without its 盖章 text draws the installed
    // suffix; one whose 盖章 text is left empty draws none.
    for (const char* replaced : {"外边=0\r\n", "投标人盖章=\r\n"}) {
        std::string section = CoverSection(3);
        section.replace(section.find("投标人盖章=(单位盖章)\r\n"), std::string("投标人盖章=(单位盖章)\r\n").size(),
                        replaced);
        w.Print(3, section);
        EXPECT_FALSE(w.dc.Find("宋体"));
        // Only the second replacement begins with the key name, which marks the pass where no
        // suffix should appear.
        const bool emptied = std::string(replaced).starts_with("投标人盖章");
        EXPECT_EQ(w.dc.Find(*ShippedReportSetting("WN003", "投标人盖章")) != nullptr, !emptied) << replaced;
        EXPECT_TRUE(w.dc.Find("投 标 人:"));
    }
}

TEST(ReportCovers, ScreenDrawingAtItsPixelPositions)
{
    CoverWorld w;
    w.doc.m_strProjectName = "一个很长很长很长很长很长很长很长很长的工程名称";
    w.Show(1);
    CoverPainter dc;
    // The screen drawing uses fixed pixel positions on an 800 by 600 client area. A right edge
    // past 2000 shows that texts run on rather than being clipped to the window.
    ASSERT_TRUE(w.grid.OnDraw(dc, {0, 0, 800, 600}));
    struct At {
        const char* text;
        int x, y;
        int tenths;
    };
    const At at[] = {
        {"工程", 550, 50, 160},
        {"一个很长很长很长很长很长很长很长很长的工程名称", 100, 50, 160},
        {"工程量清单报价表", 220, 100, 200},
        {"福建示例建设工程有限公司", 190, 180, 160},
        {"陈静", 190, 260, 160},
        {"及注册证号:", 60, 400, 160},
        {"20051031", 190, 500, 160},  // as stored
    };
    for (const At& a : at) {
        const auto* t = dc.Find(a.text);
        ASSERT_TRUE(t) << a.text;
        EXPECT_EQ(t->rect.left, a.x) << a.text;
        EXPECT_EQ(t->rect.top, a.y) << a.text;
        EXPECT_GT(t->rect.right, 2000) << a.text;  // never cut
        EXPECT_EQ(t->font.height, PrintFontHeight(a.tenths)) << a.text;
    }
    EXPECT_TRUE(dc.HasLine({100, 70}, {550, 70}));
    EXPECT_TRUE(dc.HasLine({190, 520}, {500, 520}));

    w.Show(3);
    dc.Clear();
    ASSERT_TRUE(w.grid.OnDraw(dc, {0, 0, 800, 600}));
    EXPECT_EQ(dc.Find("投标总价")->rect.left, 220);
    EXPECT_TRUE(dc.Find("其委托代理人:"));
    // The screen form of cover 3 shows its 投标总价 heading at x 220 but never the total amount. Cover
    // 1's title does not carry over to it.
    EXPECT_FALSE(dc.Find("15480.16"));  // no total on screen
    EXPECT_FALSE(dc.Find("工程量清单报价表"));

    w.Show(101);
    // Once report 101 is shown, OnDraw returns false, unlike covers 1 and 3.
    EXPECT_FALSE(w.grid.OnDraw(dc, {0, 0, 800, 600}));
}

}  // namespace

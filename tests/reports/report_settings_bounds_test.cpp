// The numbers of the report settings file at their extremes: each report is
// chosen and printed page by page under a guard against an endless block, the
// values used are the nearest a page can hold, and the print master says, once,
// which file, key and value it could not use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "../grid/recording_painter.h"
#include "../platform/another_person.h"
#include "../platform/time_limit.h"
#include "platform/file_read.h"
#include "platform/text.h"
#include "reports/print_master.h"
#include "report_tables_fixture.h"

namespace {

using report_fixture::World;

// A case: a report, the lines of its section and of 页面, what the report
// then uses, and the messages' key=value texts ("" for none).
struct BoundsCase {
    const char* what;
    int id;
    std::string section;  // lines of the report's own section
    std::string page;     // lines of 页面
    int columns;          // column count used
    int width0;           // width of column 0 used (tables), or kInstalled
    GridPrintMargins margins;
    std::vector<std::string> said;
};

GridPrintMargins Bands(int header, int footer, int left, int right, int gap)
{
    GridPrintMargins m;
    m.header = m.top = header;
    m.footer = m.bottom = footer;
    m.left = left;
    m.right = right;
    m.gap = gap;
    return m;
}

// The bands a 页面 that lacks them reads as installed.
const GridPrintMargins kInstalledBands =
    Bands(kShippedHeaderBand, kShippedFooterBand, kShippedLeftBand, kShippedRightBand, kShippedTitleBand);
// A width the section does not give: the installed one.
constexpr int kInstalled = -1;

const BoundsCase kCases[] = {
    // More columns than the table has would print empty ones and shrink the
    // table on its page: the table's own count stands in.
    {"列数 of 100000", 101, "列数=100000\r\n", "", 7, kInstalled, kInstalledBands, {"[WN101]的列数=100000多于报表的7列,按7使用."}},
    {"列数 of 10^7", 101, "列数=10000000\r\n", "", 7, kInstalled, kInstalledBands, {"列数=10000000多于报表的7列"}},
    {"列数 of 2^31-1", 101, "列数=2147483647\r\n", "", 7, kInstalled, kInstalledBands, {"列数=2147483647多于"}},
    {"列数 past 64 bits", 101, "列数=99999999999999999999999\r\n", "", 7, kInstalled, kInstalledBands,
     {"列数=99999999999999999999999多于"}},
    {"列数 that would wrap to 5", 101, "列数=4294967301\r\n", "", 7, kInstalled, kInstalledBands, {"列数=4294967301多于"}},
    {"列数 one above the table's own", 103, "列数=14\r\n", "", 13, kInstalled, kInstalledBands, {"[WN103]的列数=14多于报表的13列,按13使用."}},
    {"列数 below the table's own", 104, "列数=9\r\n", "", 9, kInstalled, kInstalledBands, {}},
    // No column at all would print every text on top of the others: the
    // report's own count stands in.
    {"negative 列数", 101, "列数=-5\r\n", "", 7, kInstalled, kInstalledBands, {"[WN101]的列数=-5小于1,按7使用."}},
    {"列数 of 0", 103, "列数=0\r\n", "", 13, kInstalled, kInstalledBands, {"[WN103]的列数=0小于1,按13使用."}},
    {"列数 that is no number", 114, "列数=八\r\n", "", 8, kInstalled, kInstalledBands, {"[WN114]的列数=八不是整数,按8使用."}},
    {"列数 that is no whole number", 101, "列数=1e3\r\n", "", 7, kInstalled, kInstalledBands, {"[WN101]的列数=1e3不是整数,按7使用."}},
    {"a cover's 列数 of 0", 1, "列数=0\r\n", "", kCoverColumns, 10, kInstalledBands, {"[WN001]的列数=0小于1,按8使用."}},
    {"a cover's 列数 past its bound", 4, "列数=1000\r\n", "", kCoverColumns, 10, kInstalledBands,
     {"[WN004]的列数=1000大于100,按8使用."}},
    // A width beyond its bound, below 0 or too narrow for a character gives
    // the installed width.
    {"widths at the extremes", 101, "列数=7\r\n列0=2147483647\r\n列1=-2147483648\r\n", "", 7, 40, kInstalledBands,
     {"列0=2147483647大于5000,按40使用.", "列1=-2147483648小于0,按100使用."}},
    {"widths that hold no character", 101, "列数=7\r\n列0=0\r\n列1=17\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=0容不下一个字,按40使用.", "[WN101]的列1=17容不下一个字,按100使用."}},
    // Nor does one that holds a character but not its "…" (it would print
    // "…" alone), read as a whole number or not.
    {"widths of 19 and 31", 101, "列数=7\r\n列0=31\r\n列1=19\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=31容不下一个字,按40使用.", "[WN101]的列1=19容不下一个字,按100使用."}},
    {"widths of 18.5 and 24px", 101, "列数=7\r\n列0=18.5\r\n列1=24px\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=18.5不是整数且容不下一个字,按40使用.", "[WN101]的列1=24px不是整数且容不下一个字,按100使用."}},
    {"the risk-fee column's 0 says nothing", 103, "列数=13\r\n列0=36\r\n列10=0\r\n", "", 13, 36, kInstalledBands, {}},
    // An empty value is no number.
    {"values left empty", 101, "列数=7\r\n列0=\r\n", "顶部=\r\n", 7, 40, kInstalledBands,
     {"[WN101]的列0=不是整数,按40使用.", "[页面]的顶部=不是整数,按4使用."}},
    {"a table's 列数 left empty", 103, "列数=\r\n", "", 13, kInstalled, kInstalledBands, {"[WN103]的列数=不是整数,按13使用."}},
    // A cover has no title block: its 标题 is not said.
    {"a cover's 标题 band that is no number", 2, "列数=8\r\n", "标题=abc\r\n", 8, 10,
     kInstalledBands, {}},
    // A width, a position or a font size that is no whole number is read as
    // the profile functions read it, the number it starts with, and said;
    // one with no number at all gives the installed file's value.
    {"a width that is no whole number", 101, "列数=7\r\n列0=40px\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=40px不是整数,按40使用."}},
    {"a width with no number at all", 101, "列数=7\r\n列0=宽\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=宽不是整数,按40使用."}},
    // A band beyond what a page holds, or no whole number, gives the shipped
    // band; so does a negative one.
    {"bands at the extremes", 103, "列数=13\r\n",
     "顶部=2147483647\r\n底部=-3\r\n左边=2147483647\r\n右边=1000\r\n标题=2147483647\r\n", 13, kInstalled,
     Bands(kShippedHeaderBand, kShippedFooterBand, kShippedLeftBand, kShippedRightBand, kShippedTitleBand),
     {"[页面]的顶部=2147483647大于100,按4使用.", "[页面]的底部=-3小于0,按3使用.", "左边=2147483647大于100,按3使用.",
      "右边=1000大于100,按3使用.",
      "标题=2147483647大于100,按6使用."}},
    {"bands that are no whole numbers", 101, "列数=7\r\n", "顶部=abc\r\n底部=十\r\n左边=1e3\r\n右边=\"5 mm\"\r\n标题=0x10\r\n",
     7, kInstalled, Bands(kShippedHeaderBand, kShippedFooterBand, kShippedLeftBand, kShippedRightBand, kShippedTitleBand),
     {"[页面]的顶部=abc不是整数,按4使用.", "[页面]的底部=十不是整数,按3使用.", "[页面]的左边=1e3不是整数,按3使用.",
      "[页面]的右边=5 mm不是整数,按3使用.", "[页面]的标题=0x10不是整数,按6使用."}},
    {"a cover's positions and font sizes", 3,
     "列数=8\r\n标题Y=2147483647\r\n标题S=2147483647\r\n单位Y=-2147483648\r\n单位L=99999\r\n单位R=40\r\n"
     "单位S=-9\r\n代表Y=2147483647\r\n",
     "", 8, kInstalled, kInstalledBands,
     {"标题Y=2147483647", "标题S=2147483647", "单位Y=-2147483648", "单位L=99999", "单位S=-9", "代表Y=2147483647"}},
    {"a cover's positions and font sizes that are no whole numbers", 2,
     "列数=8\r\n工程Y=130.5\r\n工程S=16pt\r\n投标人R=四百\r\n", "", 8, kInstalled, kInstalledBands,
     {"[WN002]的工程Y=130.5不是整数,按130使用.", "[WN002]的工程S=16pt不是整数,按16使用.",
      "[WN002]的投标人R=四百不是整数,按460使用."}},
    // (The columns together no wider than twice as installed, the narrowest
    // holding a character and its "…".)
    {"settings in bounds say nothing", 101, "列数=7\r\n列0=700\r\n列1=34\r\n",
     "顶部=100\r\n底部=0\r\n标题=+12\r\n", 7, 700, Bands(100, 0, kShippedLeftBand, kShippedRightBand, 12), {}},
    {"a width beyond its bound with the others", 101, "列数=7\r\n列0=5000\r\n列1=34\r\n", "", 7, 40, kInstalledBands,
     {"[WN101]的列0=5000使页面上的字小于正常的一半,按40使用."}},
    {"negative bands", 101, "列数=7\r\n", "左边=-1\r\n右边=－２\r\n", 7, kInstalled,
     kInstalledBands,
     {"[页面]的左边=-1小于0,按3使用.", "[页面]的右边=－２小于0,按3使用."}},
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.what; }

class ReportSettingsBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ReportSettingsBounds, UsedWithinBoundsSaidOnceAndPrinted)
{
    const BoundsCase& c = GetParam();
    World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk("[" + ReportSection(c.id) + "]\r\n" + c.section + "[页面]\r\n" + c.page));
    CPrintMaster pm(&w.app, &w.doc, &w.calc);
    GuardAgainstEndlessBlock(c.what, [&] {
        pm.SelectReport(c.id);
        CReportGrid& g = pm.m_grid;
        EXPECT_EQ(g.m_nColumnCount, c.columns);
        if (c.columns > 0 && IsTableReport(c.id)) {
            EXPECT_EQ(g.GetColumnWidth(0), c.width0 == kInstalled ? ShippedColumnWidth(ReportSection(c.id), 0, -1)
                                                                  : c.width0);
        }
        EXPECT_EQ(g.GetPrintMargins(), c.margins);

        // What the screen shows is said as the report is chosen; what only
        // the pages take (the page bands, a cover's keys) as the print begins.
        std::vector<std::string> said = pm.TakeSettingsMessages();
        for (const std::string& message : said)
            EXPECT_EQ(message.find("[页面]"), std::string::npos) << "said at the choice: " << message;
        // (The section's other keys it leaves out, read as installed, are
        // another test's matter.)
        std::erase_if(said, [](const std::string& m) { return m.find(",按安装时的") != std::string::npos; });
        // The widths the section leaves out are said in one message, naming
        // them, with the installed widths they take.
        std::string missing, installed;
        for (int col = 0; IsTableReport(c.id) && col < c.columns; ++col)
            if (c.section.find("列" + std::to_string(col) + "=") == std::string::npos) {
                missing += (missing.empty() ? "没有" : "、") + ("列" + std::to_string(col));
                installed += (installed.empty() ? ",按" : "、") +
                             std::to_string(ShippedColumnWidth(ReportSection(c.id), col, -1));
            }
        const auto missingSaid = std::find_if(said.begin(), said.end(), [](const std::string& m) {
            return m.find("]没有列") != std::string::npos;
        });
        EXPECT_EQ(missingSaid != said.end(), !missing.empty()) << missing;
        if (missingSaid != said.end() && !missing.empty()) {
            EXPECT_NE(missingSaid->find("[" + ReportSection(c.id) + "]" + missing + installed + "使用."),
                      std::string::npos)
                << *missingSaid;
            said.erase(missingSaid);
        }
        RecordingPainter dc;
        CPrintInfo info;
        g.OnBeginPrinting(&dc, &info);
        // (Bands the page cannot print with, "...使页面..." and "...使标题栏...",
        // and a cover's elements off its page, "...使封面...", are the other
        // tests' matter.)
        // The bands 页面 leaves out, read as installed, are another test's too.
        for (std::string& message : pm.TakeSettingsMessages())
            if (message.find("使页面") == std::string::npos && message.find("使标题栏") == std::string::npos &&
                message.find("使封面") == std::string::npos && message.find(",按安装时的") == std::string::npos)
                said.push_back(std::move(message));
        ASSERT_EQ(said.size(), c.said.size());
        for (std::size_t i = 0; i < said.size(); ++i) {
            EXPECT_NE(said[i].find("报表设置.ini"), std::string::npos) << said[i];
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
        }
        // Chosen and begun again: nothing more to say.
        pm.SelectReport(c.id);
        g.OnBeginPrinting(&dc, &info);
        for (const std::string& m : pm.TakeSettingsMessages()) ADD_FAILURE() << "said again: " << m;

        // Every page prints, and the page bands stay on the page.
        const GridPageLayout& L = g.GetPrintLayout();
        EXPECT_GE(L.Wp, 0);
        EXPECT_GE(L.Hp, 0);
        EXPECT_LE(info.GetMaxPage(), g.GetRowCount() + 1);
        for (int page = 1; page <= info.GetMaxPage(); ++page) {
            info.m_nCurPage = page;
            g.OnPrint(&dc, &info);
        }
        g.OnEndPrinting(&dc, &info);
        EXPECT_GE(info.GetMaxPage(), 1);
    });
}

INSTANTIATE_TEST_SUITE_P(Extremes, ReportSettingsBounds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Page bands that leave a page no room for a row, or less than half the room
// the shipped bands leave the rows (or a cover no room for its lowest line),
// print with the installed file's bands instead, the largest first, each said
// once with the file, the section, the key and the value; bands that leave
// room are used as they stand. Every row then prints inside the page. (The
// tables' rows here are at most 30 high on a portrait page 730 high, 40 of it
// headings, and a band is 12 high per unit: the shipped 13 units leave the
// rows 534, so 35 units in all keep at least half of it.)
struct BandCase {
    const char* what;
    int id;
    std::string page;  // lines of 页面 besides 左边=3 and 右边=3
    int header, footer, gap;  // bands printed with
    std::vector<std::string> said;
};

const BandCase kBandCases[] = {
    {"顶部 of 100", 101, "顶部=100\r\n底部=3\r\n标题=6\r\n", 4, 3, 6,
     {"报表设置文件报表设置.ini中[页面]的顶部=100使页面放不下一行,按4使用."}},
    {"顶部 of 50, within the bound", 105, "顶部=50\r\n底部=3\r\n标题=6\r\n", 4, 3, 6, {"[页面]的顶部=50使"}},
    {"顶部 of 45: a row, but not half the rows", 101, "顶部=45\r\n底部=3\r\n标题=6\r\n", 4, 3, 6,
     {"报表设置文件报表设置.ini中[页面]的顶部=45使页面上的行少于正常的一半,按4使用."}},
    {"底部 too large", 114, "顶部=4\r\n底部=60\r\n标题=6\r\n", 4, 3, 6, {"[页面]的底部=60使"}},
    {"two bands together, the larger set back", 101, "顶部=30\r\n底部=3\r\n标题=15\r\n", 4, 3, 15,
     {"[页面]的顶部=30使"}},
    {"every band missing: as installed, said once", 101, "", kShippedHeaderBand, kShippedFooterBand,
     kShippedTitleBand, {"报表设置文件报表设置.ini中[页面]没有顶部、底部、标题,按安装时的顶部=4、底部=3、标题=6使用."}},
    {"bands that leave room", 104, "顶部=20\r\n底部=10\r\n标题=20\r\n", 20, 10, 20, {}},
    {"a cover's 顶部 of 100", 3, "顶部=100\r\n底部=3\r\n标题=6\r\n", 4, 3, 6, {"[页面]的顶部=100使"}},
    // A cover has no title block: its 标题 takes nothing from it.
    {"a cover's 标题 of 100", 4, "顶部=4\r\n底部=3\r\n标题=100\r\n", 4, 3, 100, {}},
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class PageBandsWithoutRoom : public ::testing::TestWithParam<BandCase> {};

TEST_P(PageBandsWithoutRoom, FallBackToTheShippedBandsSaidOnce)
{
    const BandCase& c = GetParam();
    World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk(report_fixture::SettingsText() + report_fixture::CoverSection(3) +
                                          report_fixture::CoverSection(4) + "[页面]\r\n左边=3\r\n右边=3\r\n" +
                                          c.page));
    CPrintMaster pm(&w.app, &w.doc, &w.calc);
    pm.SelectReport(c.id);
    pm.TakeSettingsMessages();  // what the choice itself says
    CReportGrid& g = pm.m_grid;
    for (int print = 1; print <= 2; ++print) {
        // Every row (a cover: every line of it) comes out inside its page.
        RecordingPainter dc;
        std::set<std::string> printed;
        const GridPrintMargins& m = g.GetPrintMargins();
        const int pages = PrintEveryPage(g, dc, [&](int) {
            const GridPageLayout& L = g.GetPrintLayout();
            const int pageTop = IsCoverReport(c.id) ? -m.header * L.ch : 0;
            for (const auto& t : dc.texts)
                if (t.rect.top >= pageTop && t.rect.bottom <= pageTop + L.Hp) printed.insert(t.text);
            dc.Clear();
        });
        EXPECT_EQ(m.header, c.header) << "print " << print;
        EXPECT_EQ(m.footer, c.footer) << "print " << print;
        EXPECT_EQ(m.gap, c.gap) << "print " << print;
        if (IsCoverReport(c.id)) {
            EXPECT_TRUE(printed.count("编制时间:")) << "print " << print;
        } else {
            EXPECT_EQ(pages, 1);
            for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
                EXPECT_TRUE(printed.count(g.GetItemText(r, 0))) << "row " << r << ", print " << print;
        }
        const std::vector<std::string> said = pm.TakeSettingsMessages();
        if (print == 2) {
            EXPECT_TRUE(said.empty()) << said.front();  // said once
            continue;
        }
        ASSERT_EQ(said.size(), c.said.size());
        for (std::size_t i = 0; i < said.size(); ++i) EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, PageBandsWithoutRoom, ::testing::ValuesIn(kBandCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A section heading and a width line as an input method types them (the
// ideographic space, the full-width equals sign and brackets) are read as
// their ASCII forms, said nothing of; a width written twice once so read
// keeps the line written in ASCII, said once naming both lines.
TEST(ReportSettingsFile, HeadingsAndKeysAsAnInputMethodTypesThemAreRead)
{
    struct Case {
        const char* heading;
        const char* line;   // column 2's width line, among the others
        int width;          // column 2's width
        const char* said;   // null: nothing
    };
    const Case cases[] = {
        {"[WN101]", "列2=300", 300, nullptr},
        {"[WN101]", "列2　=300", 300, nullptr},
        {"[WN101]", "列2＝300", 300, nullptr},
        {"[WN101]", "　列２　＝　300", 300, nullptr},
        {"[WN１０１　]", "列2=300", 300, nullptr},
        {"［WN101］", "列2=300", 300, nullptr},
        {"［ＷＮ１０１　］", "列２＝300", 300, nullptr},
        {"[WN101]", "列２=9\r\n列2=300", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列２=9\"和第6行\"列2=300\"写的是同一个键,按第6行使用."},
        {"[WN101]", "列2=300\r\n列2　=9", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列2=300\"和第6行\"列2　=9\"写的是同一个键,按第5行使用."},
        {"[WN101]", "列２=300\r\n列２=9", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列２=300\"和第6行\"列２=9\"写的是同一个键,按第5行使用."},
        // A line an input method spelt otherwise never outranks the one
        // written as the program writes it.
        {"[WN101]", "列2　=9\r\n列2=300", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列2　=9\"和第6行\"列2=300\"写的是同一个键,按第6行使用."},
        {"[WN101]", "列2＝9\r\n列2=300", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列2＝9\"和第6行\"列2=300\"写的是同一个键,按第6行使用."},
        {"[WN101]", "列2=300\r\n列2＝9", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"列2=300\"和第6行\"列2＝9\"写的是同一个键,按第5行使用."},
        {"[WN101]", "　列2=9\r\n列２　＝8\r\n列2=300", 300,
         "报表设置文件报表设置.ini中[WN101]的第5行\"　列2=9\"和第6行\"列２　＝8\"和第7行\"列2=300\"写的是同一个键,按第7行使用."},
    };
    for (const Case& c : cases) {
        World w;
        w.dir.Write("报表设置.ini", Utf8ToGbk(std::string(c.heading) + "\r\n表名=清单\r\n列0=40\r\n列1=100\r\n" + c.line +
                                              "\r\n列3=60\r\n列4=105\r\n列5=80\r\n列6=100\r\n列数=7\r\n标题=清单\r\n纵向=1\r\n"));
        CPrintMaster pm(&w.app, &w.doc, &w.calc);
        EXPECT_EQ(pm.FillReportTree()[7].text, "清单") << c.heading << " " << c.line;
        pm.SelectReport(101);
        EXPECT_EQ(pm.m_grid.GetColumnCount(), 7) << c.heading << " " << c.line;
        EXPECT_EQ(pm.m_grid.GetColumnWidth(2), c.width) << c.heading << " " << c.line;
        pm.SelectReport(102);
        pm.SelectReport(101);
        std::vector<std::string> said = pm.TakeSettingsMessages();
        std::erase_if(said, [](const std::string& m) { return m.find("WN101") == std::string::npos; });
        if (!c.said) {
            EXPECT_TRUE(said.empty()) << c.heading << " " << c.line << ": " << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u) << c.heading << " " << c.line;
        EXPECT_EQ(said[0], c.said);
    }
    // A section headed twice: the heading written in ASCII holds, said once.
    World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk("[WN１０１]\r\n表名=旧\r\n[WN101]\r\n表名=清单\r\n列数=7\r\n"));
    CPrintMaster pm(&w.app, &w.doc, &w.calc);
    EXPECT_EQ(pm.FillReportTree()[7].text, "清单");
    pm.SelectReport(101);
    pm.SelectReport(101);
    const std::vector<std::string> said = pm.TakeSettingsMessages();
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "报表设置文件报表设置.ini中第1行\"[WN１０１]\"和第3行\"[WN101]\"写的是同一节,按第3行使用."),
              1);
}

// Something in the settings file's place that cannot be read (a folder, a
// FIFO, a file too large, another account's file this one may not read)
// reads as installed: each report's name, title, columns and widths, the
// page bands. One message says why, and that the installed settings are
// used; the widths are never written over it. Its twin, a file this account
// may read, is read as written.
TEST(ReportSettingsFile, WhatCannotBeReadReadsAsInstalledSaidWhyOnce)
{
    const std::optional<Person> nobody = Person::Named("nobody");
    const std::string own = "[WN101]\r\n表名=我的清单\r\n标题=我的标题\r\n纵向=1\r\n列数=5\r\n"
                            "列0=40\r\n列1=100\r\n列2=200\r\n列3=60\r\n列4=90\r\n"
                            "[页面]\r\n顶部=5\r\n底部=5\r\n左边=5\r\n右边=5\r\n标题=7\r\n";
    struct Case {
        const char* what;
        const char* kind;  // "file", "folder", "fifo", "large"
        mode_t mode;       // of a file
        bool asNobody;
        const char* said;  // empty: the file is read
    };
    const Case cases[] = {
        {"a folder", "folder", 0, false, "报表设置文件报表设置.ini是一个文件夹,不是文件,按安装时的设置使用."},
        {"a folder as another account", "folder", 0, true,
         "报表设置文件报表设置.ini是一个文件夹,不是文件,按安装时的设置使用."},
        {"a FIFO", "fifo", 0, false, "报表设置文件报表设置.ini不是一个文件,按安装时的设置使用."},
        {"a file too large", "large", 0644, false, "报表设置文件报表设置.ini太大,未能读入,按安装时的设置使用."},
        {"another account's file", "file", 0600, true,
         "报表设置文件报表设置.ini不能读(这个账户没有读它的权限),按安装时的设置使用."},
        {"a file this account may read", "file", 0644, true, ""},
        {"one's own file", "file", 0600, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && (!CanActAsOthers() || !nobody)) continue;
        World w;
        ::chmod(w.dir.Path().c_str(), 0755);
        const std::string ini = w.app.m_strReportIniPath;
        std::filesystem::remove(ini);
        const std::string kind = c.kind;
        if (kind == "folder") {
            std::filesystem::create_directory(ini);
        } else if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        } else {
            w.dir.Write("报表设置.ini", Utf8ToGbk(own));
            // Beyond what a settings file may be: the rest is a hole.
            if (kind == "large") std::filesystem::resize_file(ini, std::uintmax_t(17) << 20);
            ::chmod(ini.c_str(), c.mode);
        }
        const std::string before = kind == "folder" || kind == "fifo" ? std::string() : w.dir.Read("报表设置.ini");
        std::optional<ActingAs> acting;
        if (c.asNobody) {
            acting.emplace(*nobody);
            ASSERT_TRUE(acting->Acting());
        }
        CPrintMaster pm(&w.app, &w.doc, &w.calc);
        std::vector<std::string> said;
        GuardAgainstEndlessBlock(c.what, [&] {
            const auto tree = pm.FillReportTree();
            for (const auto& e : tree)
                if (e.id != 0 && *c.said) {
                    EXPECT_EQ(e.text, *ShippedReportSetting(ReportSection(e.id), "表名")) << e.id;
                }
            for (const int id : {101, 103, 101}) {
                pm.SelectReport(id);
                RecordingPainter dc;
                CPrintInfo info;
                pm.m_grid.OnBeginPrinting(&dc, &info);
                pm.m_grid.OnEndPrinting(&dc, &info);
                for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
            }
            CReportGrid& g = pm.m_grid;
            if (*c.said) {
                EXPECT_EQ(g.m_strTitle, *ShippedReportSetting("WN101", "标题"));
                ASSERT_EQ(g.GetColumnCount(), 7);
                for (int col = 0; col < 7; ++col)
                    EXPECT_EQ(g.GetColumnWidth(col), ShippedColumnWidth("WN101", col, -1)) << col;
                EXPECT_EQ(g.GetPrintMargins(), Bands(kShippedHeaderBand, kShippedFooterBand, kShippedLeftBand,
                                                     kShippedRightBand, kShippedTitleBand));
                EXPECT_EQ(said, std::vector<std::string>{c.said});
            } else {
                EXPECT_EQ(g.m_strTitle, "我的标题");
                EXPECT_EQ(g.GetColumnCount(), 5);
                EXPECT_EQ(g.GetColumnWidth(2), 200);
                EXPECT_EQ(g.GetPrintMargins(), Bands(5, 5, 5, 5, 7));
            }
            pm.m_grid.SetColumnWidth(1, 99);
            pm.SelectReport(102);  // the widths of 101 are written now, where the file was read
        });
        acting.reset();
        if (*c.said) {
            if (!before.empty()) EXPECT_EQ(w.dir.Read("报表设置.ini"), before);
            else EXPECT_NE(KindOfPath(ini), PathKind::RegularFile);
            EXPECT_EQ(w.dir.Listing(), "报表设置.ini");  // no temporary left either
        } else {
            EXPECT_EQ(GetPrivateProfileInt("WN101", "列1", -1, ini), c.asNobody ? 100 : 99);
        }
    }
}

}  // namespace

namespace {

// What a value that cannot be used gives way to is the installed file: every
// key of the demo folder's 报表设置.ini, and its page bands as the printing
// takes them.
TEST(ReportSettingsShipped, TheInstalledValuesAreTheDemoFoldersFile)
{
    std::string bytes;
    ASSERT_EQ(ReadRegularFile(std::string(KV_DEMO_DIR) + "/报表设置.ini", bytes), FileReadStatus::Read);
    const std::string text = GbkToUtf8(bytes);
    std::string section;
    int keys = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        const std::string* shipped = ShippedReportSetting(section, key);
        ASSERT_TRUE(shipped) << section << " " << key;
        EXPECT_EQ(*shipped, value) << section << " " << key;
        if (section == kPageSection) {
            EXPECT_EQ(std::to_string(ShippedPageBand(key)), value) << key;
        }
        ++keys;
    }
    EXPECT_GT(keys, 400);
    EXPECT_EQ(ShippedColumnWidth("WN101", 2, -1), 220);
    EXPECT_EQ(ShippedColumnWidth("wn101", 7, -1), -1);  // sections without regard to case; no 列7
}

}  // namespace

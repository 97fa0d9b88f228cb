// The numbers of the report settings file at their extremes: each report is
// chosen and printed page by page within a time limit of the test's own, the
// values used are the nearest a page can hold, and the print master says, once,
// which file, key and value it could not use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "../grid/recording_painter.h"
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
    int width0;           // width of column 0 used (tables)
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

const GridPrintMargins kTens = Bands(10, 10, 10, 10, 10);

const BoundsCase kCases[] = {
    {"列数 of 100000", 101, "列数=100000\r\n", "", kMaxReportColumns, 10, kTens, {"[WN101]的列数=100000"}},
    {"列数 of 10^7", 101, "列数=10000000\r\n", "", kMaxReportColumns, 10, kTens, {"列数=10000000"}},
    {"列数 of 2^31-1", 101, "列数=2147483647\r\n", "", kMaxReportColumns, 10, kTens, {"列数=2147483647"}},
    {"列数 past 64 bits", 101, "列数=99999999999999999999999\r\n", "", kMaxReportColumns, 10, kTens,
     {"列数=99999999999999999999999"}},
    {"列数 that would wrap to 5", 101, "列数=4294967301\r\n", "", kMaxReportColumns, 10, kTens, {"列数=4294967301"}},
    {"negative 列数", 101, "列数=-5\r\n", "", 0, 0, kTens, {"列数=-5"}},
    {"widths at the extremes", 101, "列数=7\r\n列0=2147483647\r\n列1=-2147483648\r\n", "", 7,
     kMaxReportColumnWidth, kTens, {"列0=2147483647", "列1=-2147483648"}},
    {"bands at the extremes", 103, "列数=13\r\n",
     "顶部=2147483647\r\n底部=-3\r\n左边=2147483647\r\n右边=1000\r\n标题=2147483647\r\n", 13, 10,
     Bands(kMaxPageBand, 10, kMaxPageBand, kMaxPageBand, kMaxPageBand),
     {"[页面]的顶部=2147483647", "左边=2147483647", "右边=1000", "标题=2147483647"}},
    {"a cover's positions and font sizes", 3,
     "列数=8\r\n标题Y=2147483647\r\n标题S=2147483647\r\n单位Y=-2147483648\r\n单位L=99999\r\n单位R=40\r\n"
     "单位S=-9\r\n代表Y=2147483647\r\n",
     "", 8, 10, kTens,
     {"标题Y=2147483647", "标题S=2147483647", "单位Y=-2147483648", "单位L=99999", "单位S=-9", "代表Y=2147483647"}},
    {"settings in bounds say nothing", 101, "列数=7\r\n列0=5000\r\n列1=0\r\n",
     "顶部=100\r\n底部=0\r\n左边=-1\r\n", 7, 5000, Bands(100, 0, 10, 10, 10), {}},
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.what; }

class ReportSettingsBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ReportSettingsBounds, UsedWithinBoundsSaidOnceAndPrinted)
{
    const BoundsCase& c = GetParam();
    World w;
    w.dir.Write("报表设置.ini", Utf8ToGbk("[" + ReportSection(c.id) + "]\r\n" + c.section + "[页面]\r\n" + c.page));
    CPrintMaster pm(&w.app, &w.doc, &w.calc);
    WithinSeconds(60, c.what, [&] {
        pm.SelectReport(c.id);
        CReportGrid& g = pm.m_grid;
        EXPECT_EQ(g.m_nColumnCount, c.columns);
        if (c.columns > 0 && IsTableReport(c.id)) {
            EXPECT_EQ(g.GetColumnWidth(0), c.width0);
        }
        EXPECT_EQ(g.GetPrintMargins(), c.margins);

        const std::vector<std::string> said = pm.TakeSettingsMessages();
        ASSERT_EQ(said.size(), c.said.size());
        for (std::size_t i = 0; i < said.size(); ++i) {
            EXPECT_NE(said[i].find("报表设置.ini"), std::string::npos) << said[i];
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
        }
        // Chosen again: nothing more to say.
        pm.SelectReport(c.id);
        EXPECT_TRUE(pm.TakeSettingsMessages().empty());

        // Every page prints, and the page bands stay on the page.
        RecordingPainter dc;
        CPrintInfo info;
        g.OnBeginPrinting(&dc, &info);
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

// A folder or FIFO in the settings file's place: the defaults, a message
// naming the file, and the widths are never written over it.
TEST(ReportSettingsFile, SomethingThatIsNoFileIsSaidAndNeverReplaced)
{
    for (const char* kind : {"folder", "fifo"}) {
        World w;
        const std::string ini = w.app.m_strReportIniPath;
        std::filesystem::remove(ini);
        if (std::string(kind) == "folder")
            std::filesystem::create_directory(ini);
        else
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        CPrintMaster pm(&w.app, &w.doc, &w.calc);
        WithinSeconds(60, kind, [&] {
            pm.SelectReport(101);
            EXPECT_EQ(pm.m_grid.GetColumnCount(), kDefaultColumnCount);
            const std::vector<std::string> said = pm.TakeSettingsMessages();
            ASSERT_EQ(said.size(), 1u) << kind;
            EXPECT_NE(said[0].find("报表设置.ini"), std::string::npos) << said[0];
            pm.m_grid.SetColumnWidth(1, 99);
            pm.SelectReport(102);  // the widths of 101 would be written now
        });
        EXPECT_NE(KindOfPath(ini), PathKind::RegularFile) << kind;
        EXPECT_EQ(w.dir.Listing(), "报表设置.ini") << kind;  // no temporary left either
    }
}

}  // namespace

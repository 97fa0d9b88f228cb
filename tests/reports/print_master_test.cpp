// The print master's logic: the report tree, choosing reports with the widths
// written back, the risk-fee box, the settings button, and the windows a
// project view keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../grid/recording_painter.h"
#include "../platform/temp_folder.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/file_read.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "pricing/print_master_opener.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"

namespace {

class PrintMasterTest : public ::testing::Test {
protected:
    void SetUp() override { app.m_strReportIniPath = dir.File("报表设置.ini"); }
    void WriteIni(const std::string& text) { dir.Write("报表设置.ini", Utf8ToGbk(text)); }
    int Key(const std::string& section, const std::string& key)
    {
        return GetPrivateProfileInt(section, key, -1, app.m_strReportIniPath);
    }
    TempFolder dir;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
};

TEST_F(PrintMasterTest, TreeFromTheSettingsFile)
{
    WriteIni("[WN001]\r\n表名=投标封面\r\n[WN103]\r\n表名=综合单价分析表\r\n纵向=0\r\n");
    CPrintMaster pm(&app, &doc, nullptr);
    const auto tree = pm.FillReportTree();
    ASSERT_EQ(tree.size(), 24u);
    EXPECT_EQ(tree[0].text, "可供选择打印报表");
    EXPECT_EQ(tree[0].image, kImageRoot);
    EXPECT_EQ(tree[1].text, "封面部分");
    EXPECT_EQ(tree[1].image, kImageGroup);
    EXPECT_EQ(tree[1].parent, 0);
    EXPECT_EQ(tree[2].text, "投标封面");
    EXPECT_EQ(tree[2].id, 1);
    EXPECT_EQ(tree[2].parent, 1);
    EXPECT_EQ(tree[2].image, kImagePortrait);
    EXPECT_EQ(tree[2].selectedImage, kImageTick);
    EXPECT_EQ(tree[6].text, "原样打印部分");
    EXPECT_EQ(tree[7].id, 101);
    EXPECT_EQ(tree[7].parent, 6);
    EXPECT_EQ(tree[9].text, "综合单价分析表");
    EXPECT_EQ(tree[9].image, kImageLandscape);
    EXPECT_EQ(tree[23].text, "排序打印部分");
    EXPECT_EQ(tree[23].id, 0);
    EXPECT_EQ(CPrintMaster::FirstCoverEntry(tree), 2);
}

// "报表设置文件报表设置.ini中没有[WN001]、...,按安装时的设置使用." of every
// installed section but `held`, in the installed file's order.
std::string MissingSectionsSaid(const std::vector<std::string>& held)
{
    std::vector<std::string> sections;
    for (const int id : {1, 2, 3, 4}) sections.push_back(ReportSection(id));
    for (int id = 101; id <= 116; ++id) sections.push_back(ReportSection(id));
    sections.push_back("页面");
    std::string list;
    for (const std::string& s : sections)
        if (std::find(held.begin(), held.end(), s) == held.end()) list += (list.empty() ? "[" : "、[") + s + "]";
    return "报表设置文件报表设置.ini中没有" + list + ",按安装时的设置使用.";
}

// Without a settings file the installed settings stand in, said once for
// the file; sections missing from the file (a report's own, or 页面), the
// installed sections stand in, all said in one message for the file. A file
// that holds the section reads as before.
TEST_F(PrintMasterTest, AMissingFileOrSectionTakesTheInstalledSettingsSaidOnce)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file
        std::vector<std::string> said;  // choosing 101, 102 and 101 again, then printing 101
    };
    const Case cases[] = {
        {"no file", nullptr, {"报表设置文件报表设置.ini不存在,按安装时的设置使用."}},
        {"a file without 101", "[WN102]\r\n表名=清单(含定额)\r\n[页面]\r\n顶部=4\r\n底部=3\r\n左边=3\r\n右边=3\r\n标题=6\r\n",
         {MissingSectionsSaid({"WN102", "页面"})}},
        {"a file without 页面", "[WN101]\r\n表名=清单\r\n[WN102]\r\n表名=清单(含定额)\r\n",
         {MissingSectionsSaid({"WN101", "WN102"})}},
        {"an empty file", "", {MissingSectionsSaid({})}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(app.m_strReportIniPath);
        if (c.text) WriteIni(c.text);
        CPrintMaster pm(&app, &doc, nullptr);
        for (const auto& e : pm.FillReportTree()) {
            if (e.id == 0 || (c.text && e.id == 101 && std::string(c.text).find("[WN101]") != std::string::npos) ||
                (c.text && e.id == 102))
                continue;
            EXPECT_EQ(e.text, *ShippedReportSetting(ReportSection(e.id), "表名")) << c.what << " " << e.id;
            EXPECT_EQ(e.image, ShippedReportNumber(ReportSection(e.id), "纵向", 1) ? kImagePortrait : kImageLandscape)
                << c.what << " " << e.id;
        }
        std::vector<std::string> said;
        for (const int id : {101, 102, 101}) {
            pm.SelectReport(id);
            for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
        }
        const CReportGrid& g = pm.m_grid;
        if (!c.text || std::string(c.text).find("[WN101]") == std::string::npos) {
            EXPECT_EQ(g.m_strTitle, *ShippedReportSetting("WN101", "标题")) << c.what;
            EXPECT_EQ(g.GetColumnCount(), 7) << c.what;
            for (int col = 0; col < 7; ++col)
                EXPECT_EQ(g.GetColumnWidth(col), ShippedColumnWidth("WN101", col, -1)) << c.what << " " << col;
        }
        RecordingPainter dc;
        CPrintInfo info;
        pm.m_grid.OnBeginPrinting(&dc, &info);
        pm.m_grid.OnEndPrinting(&dc, &info);
        for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
        EXPECT_EQ(pm.m_grid.GetPrintMargins().header, kShippedHeaderBand) << c.what;
        EXPECT_EQ(pm.m_grid.GetPrintMargins().gap, kShippedTitleBand) << c.what;
        // (What else the file leaves out, the widths of a section it has, is
        // another test's matter.)
        std::erase_if(said, [](const std::string& m) { return m.find("安装时的设置") == std::string::npos; });
        EXPECT_EQ(said, c.said) << c.what;
        // Nothing is written by looking.
        EXPECT_EQ(std::filesystem::exists(app.m_strReportIniPath), c.text != nullptr) << c.what;
    }
}

// A width the person sets where the section was missing writes the section
// as installed with that width, so that the report reads on as it did; the
// other sections stay missing, read as installed. Where the file was missing,
// the file made holds every installed section.
TEST_F(PrintMasterTest, AWidthSetWithoutItsSectionWritesTheInstalledSection)
{
    for (const bool file : {false, true}) {
        std::filesystem::remove(app.m_strReportIniPath);
        if (file) WriteIni("[WN102]\r\n列2=230\r\n");
        CPrintMaster pm(&app, &doc, nullptr);
        pm.SelectReport(101);
        pm.m_grid.SetColumnWidth(2, 300);
        pm.SelectReport(102);
        const std::string text = GbkToUtf8(dir.Read("报表设置.ini"));
        EXPECT_NE(text.find("[WN101]\r\n表名=" + *ShippedReportSetting("WN101", "表名") + "\r\n"), std::string::npos)
            << text;
        EXPECT_EQ(Key("WN101", "列2"), 300) << text;
        EXPECT_EQ(Key("WN101", "列3"), ShippedColumnWidth("WN101", 3, -1)) << text;
        EXPECT_EQ(text.find("[WN103]") == std::string::npos, file) << text;
        EXPECT_EQ(Key("WN102", "列2"), file ? 230 : ShippedColumnWidth("WN102", 2, -1)) << text;
        pm.TakeSettingsMessages();
        pm.SelectReport(101);
        EXPECT_EQ(pm.m_grid.m_strTitle, *ShippedReportSetting("WN101", "标题"));
        EXPECT_EQ(pm.m_grid.GetColumnWidth(2), 300);
        for (const std::string& m : pm.TakeSettingsMessages()) EXPECT_EQ(m.find("WN101"), std::string::npos) << m;
    }
}

// The installed settings file's lines (UTF-8), as the demo folder has it.
std::vector<std::string> InstalledLines()
{
    std::string bytes;
    EXPECT_EQ(ReadRegularFile(std::string(KV_DEMO_DIR) + "/报表设置.ini", bytes), FileReadStatus::Read);
    std::vector<std::string> lines;
    std::string text = GbkToUtf8(bytes);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The installed file without the lines of `keys` in `section`, CRLF lines.
std::string InstalledWithout(const std::string& section, const std::vector<std::string>& keys)
{
    std::string text, current;
    for (const std::string& line : InstalledLines()) {
        if (line.starts_with("[")) current = line.substr(1, line.find(']') - 1);
        const std::string key = line.substr(0, line.find('='));
        if (current == section && std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        text += line + "\r\n";
    }
    return text;
}

// A key the report's section lacks reads as installed, as the section would
// if it were missing whole, and is said once with the installed value: a
// table without its 列数 shows every column, its prices too. Written as the
// message says, the key is used and nothing more is said.
TEST_F(PrintMasterTest, AKeyTheSectionLacksReadsAsInstalledSaidOnce)
{
    struct Case {
        int id;
        std::vector<std::string> lacking;  // in the installed file's order
    };
    const Case cases[] = {
        {101, {"列数"}},
        {103, {"列数"}},
        {104, {"表名", "标题"}},
        {103, {"纵向"}},
        {105, {"表名", "标题", "纵向", "列数"}},
        {1, {"列数", "工程Y"}},
        {4, {"标题"}},
    };
    for (const Case& c : cases) {
        const std::string section = ReportSection(c.id);
        std::string what = section;
        std::string keys, values, lines;
        for (const std::string& key : c.lacking) {
            what += " " + key;
            const std::string value = *ShippedReportSetting(section, key);
            keys += (keys.empty() ? "" : "、") + key;
            values += (values.empty() ? "" : "、") + key + "=" + value;
            lines += key + "=" + value + "\r\n";
        }
        const std::string message =
            "报表设置文件报表设置.ini中[" + section + "]没有" + keys + ",按安装时的" + values + "使用.";
        WriteIni(InstalledWithout(section, c.lacking));
        for (const bool advised : {false, true}) {
            CPrintMaster pm(&app, &doc, nullptr);
            for (const ReportTreeEntry& e : pm.FillReportTree()) {
                if (e.id != c.id) continue;
                EXPECT_EQ(e.text, *ShippedReportSetting(section, "表名")) << what;
                EXPECT_EQ(e.image, ShippedReportNumber(section, "纵向", 1) ? kImagePortrait : kImageLandscape) << what;
            }
            std::vector<std::string> said;
            for (const int id : {c.id, 102, c.id}) {
                pm.SelectReport(id);
                for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
            }
            const CReportGrid& g = pm.m_grid;
            EXPECT_EQ(g.m_strTitle, *ShippedReportSetting(section, "标题")) << what;
            EXPECT_EQ(g.m_bPortrait, ShippedReportNumber(section, "纵向", -1)) << what;
            EXPECT_EQ(g.GetColumnCount(), ShippedReportNumber(section, "列数", -1)) << what;
            if (c.id == 101 || c.id == 103) {
                std::string headings;
                for (int r = 0; r < g.GetFixedRowCount(); ++r)
                    for (int col = 0; col < g.GetColumnCount(); ++col) headings += g.GetItemText(r, col) + "|";
                EXPECT_NE(headings.find("综合单价|"), std::string::npos) << what << ": " << headings;
                EXPECT_NE(headings.find("综合合价|"), std::string::npos) << what << ": " << headings;
            }
            RecordingPainter dc;
            CPrintInfo info;
            pm.m_grid.OnBeginPrinting(&dc, &info);
            pm.m_grid.OnEndPrinting(&dc, &info);
            for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
            std::erase_if(said, [](const std::string& m) { return m.find("没有") == std::string::npos; });
            EXPECT_EQ(said, advised ? std::vector<std::string>{} : std::vector<std::string>{message}) << what;
            // Written as the message says: used, and nothing said.
            std::string text = GbkToUtf8(dir.Read("报表设置.ini"));
            const std::size_t head = text.find("[" + section + "]\r\n");
            ASSERT_NE(head, std::string::npos) << what;
            text.insert(head + section.size() + 4, lines);
            WriteIni(text);
        }
    }
}

// A band the page section lacks reads as installed, whichever report prints,
// and is said once for the file with the installed value, a cover printed
// first or a table; written as the message says, it is used and nothing is
// said. The section whole says nothing.
TEST_F(PrintMasterTest, ABandThePageSectionLacksReadsAsInstalledSaidOnce)
{
    const std::vector<std::vector<std::string>> cases = {
        {"顶部"}, {"底部"}, {"左边"}, {"右边"}, {"标题"}, {"顶部", "底部", "左边", "右边", "标题"}, {},
    };
    const GridPrintMargins shipped = [] {
        GridPrintMargins m;
        m.header = m.top = kShippedHeaderBand;
        m.footer = m.bottom = kShippedFooterBand;
        m.left = kShippedLeftBand;
        m.right = kShippedRightBand;
        m.gap = kShippedTitleBand;
        return m;
    }();
    for (const auto& lacking : cases) {
        std::string what = "页面", keys, values, lines;
        for (const std::string& key : lacking) {
            what += " " + key;
            const std::string value = *ShippedReportSetting("页面", key);
            keys += (keys.empty() ? "" : "、") + key;
            values += (values.empty() ? "" : "、") + key + "=" + value;
            lines += key + "=" + value + "\r\n";
        }
        const std::string message = "报表设置文件报表设置.ini中[页面]没有" + keys + ",按安装时的" + values + "使用.";
        WriteIni(InstalledWithout("页面", lacking));
        for (const bool advised : {false, true}) {
            for (const int first : {1, 103}) {
                CPrintMaster pm(&app, &doc, nullptr);
                std::vector<std::string> said;
                for (const int id : {first, 102, 103, 101}) {
                    pm.SelectReport(id);
                    EXPECT_EQ(pm.m_grid.GetPrintMargins(), shipped) << what << " " << id;
                    RecordingPainter dc;
                    CPrintInfo info;
                    pm.m_grid.OnBeginPrinting(&dc, &info);
                    pm.m_grid.OnEndPrinting(&dc, &info);
                    for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
                }
                EXPECT_EQ(said, advised || lacking.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{message})
                    << what << ", " << first << " first";
            }
            // Written as the message says: used, and nothing said.
            std::string text = GbkToUtf8(dir.Read("报表设置.ini"));
            const std::size_t head = text.find("[页面]\r\n");
            ASSERT_NE(head, std::string::npos) << what;
            text.insert(head + std::string("[页面]\r\n").size(), lines);
            WriteIni(text);
        }
    }
}

// A file the program wrote before it wrote a section whole, only the widths
// of the one report dragged: every other section reads as installed and is
// told in one message, however many reports are chosen and printed; the
// report's own missing keys are told with it. Each report prints the pages
// the installed file gives it. The installed file whole says nothing.
TEST_F(PrintMasterTest, AFileWithOnlyTheWidthsOfOneReportTellsTheOtherSectionsOnce)
{
    std::vector<int> ids;
    {
        CPrintMaster pm(&app, &doc, nullptr);
        ids = pm.m_arrReportIds;
    }
    std::string widths;
    for (int col = 0; col < 7; ++col)
        widths += "列" + std::to_string(col) + "=" + std::to_string(ShippedColumnWidth("WN101", col, -1)) + "\r\n";
    std::vector<std::string> keys101;
    for (const char* key : {"表名", "标题", "纵向", "列数"})
        if (ShippedReportSetting("WN101", key)) keys101.push_back(key);
    std::string keys, values;
    for (const std::string& key : keys101) {
        keys += (keys.empty() ? "" : "、") + key;
        values += (values.empty() ? "" : "、") + key + "=" + *ShippedReportSetting("WN101", key);
    }
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> said;
    };
    std::string installed;
    for (const std::string& line : InstalledLines()) installed += line + "\r\n";
    const Case cases[] = {
        {"only [WN101] with its widths", "[WN101]\r\n" + widths,
         {MissingSectionsSaid({"WN101"}),
          "报表设置文件报表设置.ini中[WN101]没有" + keys + ",按安装时的" + values + "使用."}},
        {"the installed file", installed, {}},
    };
    std::vector<int> pages;
    for (const Case& c : cases) {
        WriteIni(c.text);
        CPrintMaster pm(&app, &doc, nullptr);
        for (const auto& e : pm.FillReportTree())
            if (e.id != 0) {
                EXPECT_EQ(e.text, *ShippedReportSetting(ReportSection(e.id), "表名")) << c.what;
            }
        std::vector<std::string> said;
        std::vector<int> printed;
        for (const int id : ids) {
            pm.SelectReport(id);
            RecordingPainter dc;
            CPrintInfo info;
            pm.m_grid.OnBeginPrinting(&dc, &info);
            printed.push_back(info.GetMaxPage());
            EXPECT_EQ(pm.m_grid.m_strTitle, *ShippedReportSetting(ReportSection(id), "标题")) << c.what << " " << id;
            pm.m_grid.OnEndPrinting(&dc, &info);
            for (std::string& m : pm.TakeSettingsMessages()) said.push_back(std::move(m));
        }
        EXPECT_EQ(said, c.said) << c.what;
        if (pages.empty()) pages = printed;
        EXPECT_EQ(printed, pages) << c.what;
    }
}

TEST_F(PrintMasterTest, ChoosingAReportShowsItsSettings)
{
    WriteIni("[WN105]\r\n标题=措施项目(一)\r\n纵向=0\r\n列数=6\r\n列1=77\r\n"
             "[页面]\r\n顶部=12\r\n底部=8\r\n左边=5\r\n右边=6\r\n标题=9\r\n");
    CPrintMaster pm(&app, &doc, nullptr);
    pm.SelectReport(105);
    const CReportGrid& g = pm.m_grid;
    EXPECT_EQ(g.m_nReportId, 105);
    EXPECT_EQ(g.m_strSection, "WN105");
    EXPECT_EQ(g.m_strTitle, "措施项目(一)");
    EXPECT_EQ(g.m_bPortrait, 0);
    EXPECT_EQ(g.GetColumnCount(), 6);
    EXPECT_EQ(g.GetColumnWidth(1), 77);
    const GridPrintMargins m = g.GetPrintMargins();
    EXPECT_EQ(m.header, 12);
    EXPECT_EQ(m.top, 12);
    EXPECT_EQ(m.footer, 8);
    EXPECT_EQ(m.left, 5);
    EXPECT_EQ(m.right, 6);
    EXPECT_EQ(m.gap, 9);
    // The root or a group: no report, the configured default column count.
    pm.SelectReport(0);
    EXPECT_EQ(g.m_nReportId, 0);
    EXPECT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetColumnCount(), kDefaultColumnCount);
    EXPECT_FALSE(pm.m_bRiskEnabled);
}

TEST_F(PrintMasterTest, WidthsOfTheReportShownAreWrittenWhenAnotherIsChosen)
{
    WriteIni("[WN101]\r\n列数=7\r\n");
    CPrintMaster pm(&app, &doc, nullptr);
    pm.SelectReport(101);
    EXPECT_EQ(Key("WN101", "列0"), -1);  // nothing written by showing it
    pm.m_grid.SetColumnWidth(2, 123);
    pm.SelectReport(102);
    // Only the column the person set: the others keep what the file says of
    // them, here nothing (a width of 10 written for them would hold no
    // character).
    for (int c = 0; c < 7; ++c) EXPECT_EQ(Key("WN101", "列" + std::to_string(c)), c == 2 ? 123 : -1) << c;
    EXPECT_EQ(Key("WN101", "列7"), -1);
    // The root and the groups write nothing and get no section of their own.
    pm.SelectReport(0);
    pm.SelectReport(1);
    EXPECT_EQ(dir.Read("报表设置.ini").find("WN000"), std::string::npos);
}

// A width the file gives in a form the program could not use as it stands
// (no number, an empty value, no whole number, beyond its bound, negative,
// too narrow for a character) is never written over by the width it used
// instead (the installed one); one read as meant (full-width digits, a sign,
// a leading zero) is not rewritten either. A width the person sets on screen
// is written.
TEST_F(PrintMasterTest, AWidthThatCouldNotBeUsedAsWrittenIsNeverWrittenOver)
{
    struct Case {
        const char* written;
        int shown;  // the width column 2 is built with
    };
    for (const Case c : {Case{"２２０", 220}, Case{"abc", 220}, Case{"220.5", 220}, Case{"9000", 220}, Case{"99999", 220},
                         Case{"-5", 220}, Case{"-50", 220}, Case{"－５０", 220}, Case{"　１５０　", 150}, Case{"", 220},
                         Case{"0", 220}, Case{"５", 220}, Case{"17", 220}, Case{"5.5", 220}, Case{"18", 220},
                         Case{"31", 220}, Case{"18.5", 220}, Case{"36", 36}, Case{"+220", 220}, Case{"＋２２０", 220},
                         Case{"0220", 220}, Case{"900", 900}, Case{"5000", 220}, Case{"2200.5", 220}}) {
        const std::string text = "[WN101]\r\n列数=7\r\n列0=40\r\n列1=100\r\n列2=" + std::string(c.written) +
                                 "\r\n列3=60\r\n列4=105\r\n列5=80\r\n列6=100\r\n";
        WriteIni(text);
        CPrintMaster pm(&app, &doc, nullptr);
        pm.SelectReport(101);
        EXPECT_EQ(pm.m_grid.GetColumnWidth(2), c.shown) << c.written;
        pm.SelectReport(102);
        pm.SelectReport(101);  // 102's widths go in after 101's section
        EXPECT_EQ(GbkToUtf8(dir.Read("报表设置.ini")).substr(0, text.size()), text) << c.written;
        // The person's own width goes in.
        pm.m_grid.SetColumnWidth(2, 230);
        pm.SelectReport(102);
        EXPECT_EQ(Key("WN101", "列2"), 230) << c.written;
    }
}

// A key or section name typed in full-width digits or letters is the key or
// section of its ASCII form: its width is used and kept as written, and a
// width the person sets goes into that line, no second key or section added.
TEST_F(PrintMasterTest, KeysAndSectionsTypedInFullWidthFormsAreTheirAsciiForms)
{
    struct Case {
        const char* section;
        const char* key;
    };
    for (const Case c : {Case{"WN101", "列2"}, Case{"WN101", "列２"}, Case{"WN１０１", "列2"}, Case{"ＷＮ１０１", "列２"},
                         Case{"wn101", "列2"}}) {
        const std::string text = "[" + std::string(c.section) + "]\r\n列数=7\r\n列0=40\r\n列1=100\r\n" + c.key +
                                 "=300\r\n列3=60\r\n列4=105\r\n列5=80\r\n列6=100\r\n表名=清单\r\n标题=清单\r\n纵向=1\r\n";
        WriteIni(text);
        CPrintMaster pm(&app, &doc, nullptr);
        pm.SelectReport(101);
        EXPECT_EQ(pm.m_grid.GetColumnWidth(2), 300) << c.section << " " << c.key;
        EXPECT_EQ(pm.m_grid.GetColumnCount(), 7);
        EXPECT_TRUE(pm.TakeSettingsMessages().empty());
        pm.SelectReport(102);
        pm.SelectReport(101);
        EXPECT_EQ(GbkToUtf8(dir.Read("报表设置.ini")).substr(0, text.size()), text) << c.section << " " << c.key;
        pm.m_grid.SetColumnWidth(2, 230);
        pm.SelectReport(102);
        const std::string after = GbkToUtf8(dir.Read("报表设置.ini"));
        EXPECT_NE(after.find("[" + std::string(c.section) + "]\r\n列数=7\r\n列0=40\r\n列1=100\r\n" + c.key + "=230\r\n"),
                  std::string::npos)
            << after;
        EXPECT_EQ(after.find("[WN101]"), c.section == std::string("WN101") ? 0u : std::string::npos) << after;
    }
}

TEST_F(PrintMasterTest, RiskBoxFollowsTheRiskRateOnTheFourTables)
{
    struct Case {
        int id, riskCol;
    };
    for (const Case c : {Case{103, 10}, Case{104, 13}, Case{107, 13}, Case{110, 13}}) {
        const std::string section = ReportSection(c.id);
        WriteIni("[" + section + "]\r\n列数=17\r\n列" + std::to_string(c.riskCol) + "=0\r\n");
        doc.m_dRiskRate = 0;
        CPrintMaster pm(&app, &doc, nullptr);
        pm.SelectReport(c.id);
        EXPECT_TRUE(pm.m_bRiskEnabled) << c.id;
        EXPECT_EQ(pm.m_bRiskColumn, 0);
        EXPECT_EQ(pm.m_grid.GetColumnWidth(c.riskCol), 0) << c.id;
        pm.OnRiskColumn(true);
        EXPECT_EQ(pm.m_grid.m_bRiskColumn, 1);
        EXPECT_EQ(pm.m_grid.GetColumnWidth(c.riskCol), kRiskColumnDefaultWidth) << c.id;  // key holds 0
        pm.SelectReport(c.id);  // chosen again: from the rate anew
        EXPECT_EQ(pm.m_bRiskColumn, 0);
        EXPECT_EQ(pm.m_grid.GetColumnWidth(c.riskCol), 0);

        doc.m_dRiskRate = 1.5;
        pm.SelectReport(c.id);
        EXPECT_EQ(pm.m_bRiskColumn, 1) << c.id;
        EXPECT_EQ(pm.m_grid.GetColumnWidth(c.riskCol), kRiskColumnDefaultWidth);

        // Another table leaves the box disabled and the flag as it was.
        pm.SelectReport(101);
        EXPECT_FALSE(pm.m_bRiskEnabled);
        EXPECT_EQ(pm.m_grid.m_bRiskColumn, 1);
    }
}

// A column dragged as wide as it goes, with the risk box ticked or cleared,
// is read back as dragged silently with the box in either state: the box
// follows each project's rate, so the width must be legible both ways. So is
// a column dragged as narrow as it goes, and the risk-fee column itself.
TEST_F(PrintMasterTest, ADraggedWidthIsReadBackInBothStatesOfTheRiskBox)
{
    struct Case {
        int id, col;
        bool ticked;  // the box as the column is dragged
        int toward;   // the width dragged toward
    };
    const Case cases[] = {
        {103, 2, true, 100000},  {103, 2, false, 100000}, {103, 10, true, 100000}, {103, 2, true, 0},
        {104, 2, true, 100000},  {104, 5, false, 100000}, {104, 13, true, 100000}, {107, 1, true, 100000},
        {110, 1, true, 100000},  {110, 1, false, 100000}, {101, 2, false, 100000}, {103, 0, true, 100000},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.id) + " 列" + std::to_string(c.col) + (c.ticked ? " ticked" : " cleared");
        std::string installed;
        for (const std::string& line : InstalledLines()) installed += line + "\r\n";
        WriteIni(installed);
        CPrintMaster pm(&app, &doc, nullptr);
        doc.m_dRiskRate = c.ticked ? 1.5 : 0;
        pm.SelectReport(c.id);
        ASSERT_EQ(pm.m_grid.m_bRiskColumn, c.ticked ? 1 : 0) << what;
        const int dragged = pm.m_grid.DraggedColumnWidth(c.col, c.toward);
        pm.m_grid.SetColumnWidth(c.col, dragged);
        pm.SelectReport(102);
        EXPECT_EQ(Key(ReportSection(c.id), "列" + std::to_string(c.col)), dragged) << what;
        pm.TakeSettingsMessages();
        for (const double rate : {0.0, 1.5, 0.0}) {
            doc.m_dRiskRate = rate;
            pm.SelectReport(c.id);
            // (A hidden risk-fee column shows no width.)
            if (c.col != FindReport(c.id)->riskColumn || rate != 0) {
                EXPECT_EQ(pm.m_grid.GetColumnWidth(c.col), dragged) << what << " rate " << rate;
            }
            for (const bool ticked : {false, true}) {
                pm.OnRiskColumn(ticked);
                RecordingPainter dc;
                CPrintInfo info;
                pm.m_grid.OnBeginPrinting(&dc, &info);
                pm.m_grid.OnEndPrinting(&dc, &info);
            }
            for (const std::string& m : pm.TakeSettingsMessages()) ADD_FAILURE() << what << " rate " << rate << ": " << m;
        }
    }
}

// A width set in a folder without a settings file makes one that holds every
// installed section, the width in its place: every report reads on as it
// did, and nothing says a section is missing.
TEST_F(PrintMasterTest, AFileTheProgramMakesHoldsEveryInstalledSection)
{
    std::filesystem::remove(app.m_strReportIniPath);
    CPrintMaster pm(&app, &doc, nullptr);
    pm.SelectReport(101);
    pm.m_grid.SetColumnWidth(2, 300);
    pm.SelectReport(102);
    const CProfileFile made(app.m_strReportIniPath);
    std::string section;
    for (const std::string& line : InstalledLines()) {
        if (line.starts_with("[")) section = line.substr(1, line.find(']') - 1);
        const std::size_t eq = line.find('=');
        if (line.starts_with("[") || line.starts_with(";") || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string* value = made.Find(section, key);
        ASSERT_TRUE(value) << section << " " << key;
        EXPECT_EQ(*value, section == "WN101" && key == "列2" ? "300" : line.substr(eq + 1)) << section << " " << key;
    }
    pm.TakeSettingsMessages();
    CPrintMaster next(&app, &doc, nullptr);
    for (const int id : next.m_arrReportIds) {
        next.SelectReport(id);
        RecordingPainter dc;
        CPrintInfo info;
        next.m_grid.OnBeginPrinting(&dc, &info);
        next.m_grid.OnEndPrinting(&dc, &info);
    }
    for (const std::string& m : next.TakeSettingsMessages()) ADD_FAILURE() << m;
    EXPECT_EQ(next.m_grid.GetColumnCount(), ShippedReportNumber("WN116", "列数", -1));
}

// A value refused for two reasons names both, so that the next value written
// is refused for neither; written as the message says, it is used silently.
TEST_F(PrintMasterTest, AValueRefusedForTwoReasonsNamesBoth)
{
    struct Case {
        int id;
        const char* section;  // where the key is
        const char* key;
        const char* value;
        const char* why;
    };
    const Case cases[] = {
        {101, "WN101", "列2", "18.5", "不是整数且容不下一个字"},
        {101, "WN101", "列2", "0.5", "不是整数且容不下一个字"},
        {103, "WN103", "列2", "-5.5", "不是整数且小于0"},
        {103, "WN103", "列2", "6000.5", "不是整数且大于5000"},
        {101, "WN101", "列2", "17px", "不是整数且容不下一个字"},
        {101, "WN101", "列2", "１８．５", "不是整数且容不下一个字"},
        {104, "WN104", "列2", "－５．５", "不是整数且小于0"},
        {101, "WN101", "列数", "8.5", "不是整数且多于报表的7列"},
        {103, "WN103", "列数", "0.5", "不是整数且小于1"},
        {104, "WN104", "列数", "-1.5", "不是整数且小于1"},
        {101, "页面", "顶部", "150.5", "不是整数且大于100"},
        {103, "页面", "左边", "-2.5", "不是整数且小于0"},
        {2, "WN002", "工程L", "-3.5", "不是整数且小于0"},
        {2, "WN002", "工程Y", "40000.5", "不是整数且大于32767"},
        {4, "WN004", "编制时间Y", "99999", "大于32767"},
        {1, "WN001", "工程S", "300.5", "不是整数且大于200"},
        {3, "WN003", "标题S", "-1.5", "不是整数且小于0"},
        // One reason: one named.
        {101, "WN101", "列2", "220.5", "不是整数"},
        {101, "WN101", "列2", "abc", "不是整数"},
        {101, "WN101", "列2", "17", "容不下一个字"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.section) + " " + c.key + "=" + c.value;
        std::string installed;
        for (const std::string& line : InstalledLines()) installed += line + "\r\n";
        WriteIni(installed);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, app.m_strReportIniPath));
        std::string advice;
        for (const bool advised : {false, true}) {
            CPrintMaster pm(&app, &doc, nullptr);
            pm.SelectReport(c.id);
            RecordingPainter dc;
            CPrintInfo info;
            pm.m_grid.OnBeginPrinting(&dc, &info);
            pm.m_grid.OnEndPrinting(&dc, &info);
            const std::vector<std::string> said = pm.TakeSettingsMessages();
            if (advised) {
                for (const std::string& m : said) ADD_FAILURE() << what << " written " << advice << ": " << m;
                break;
            }
            ASSERT_EQ(said.size(), 1u) << what;
            const std::string head = "[" + std::string(c.section) + "]的" + c.key + "=" + c.value + c.why + ",按";
            const std::size_t at = said[0].find(head);
            ASSERT_NE(at, std::string::npos) << said[0];
            // "...,按220使用.": the value the message uses, written in its place.
            advice = said[0].substr(at + head.size(), said[0].size() - at - head.size() - std::string("使用.").size());
            ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, advice, app.m_strReportIniPath));
        }
    }
}

TEST_F(PrintMasterTest, HiddenRiskColumnKeepsItsConfiguredWidth)
{
    WriteIni("[WN103]\r\n列数=13\r\n列10=55\r\n");
    CPrintMaster pm(&app, &doc, nullptr);
    pm.SelectReport(103);
    ASSERT_EQ(pm.m_grid.GetColumnWidth(10), 0);
    pm.SelectReport(101);
    EXPECT_EQ(Key("WN103", "列10"), 55);
    EXPECT_EQ(Key("WN103", "列9"), -1);  // not set, not written
    // Shown, its width is written like any other.
    pm.SelectReport(103);
    pm.OnRiskColumn(true);
    pm.m_grid.SetColumnWidth(10, 66);
    pm.SelectReport(101);
    EXPECT_EQ(Key("WN103", "列10"), 66);
}

TEST_F(PrintMasterTest, SettingsButtonShowsTheNoticeAndOpensTheFile)
{
    CPrintMaster pm(&app, &doc, nullptr);
    ScriptedPrompts prompts;
    pm.OnEditSettings(prompts);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{kEditSettingsNotice});
    EXPECT_EQ(prompts.openedFiles, std::vector<std::string>{app.m_strReportIniPath});
}

// ---- the windows a project view keeps ----

struct RecordingWindow : IPrintMasterWindow {
    int prints = 0;
    std::function<void(IPrintMasterWindow*)> closed;
    bool open = true;
    void PrintShownReport() override { ++prints; }
    void CloseWindow() override
    {
        open = false;
        if (closed) closed(this);
    }
};

struct RecordingOpener : IPrintMasterOpener {
    std::vector<std::unique_ptr<RecordingWindow>> windows;
    IPrintMasterWindow* OpenPrintMaster(CKORVANTEApp*, CKORVANTEDoc*, CXTGridCtrl*,
                                        std::function<void(IPrintMasterWindow*)> closed) override
    {
        windows.push_back(std::make_unique<RecordingWindow>());
        windows.back()->closed = std::move(closed);
        return windows.back().get();
    }
};

TEST(PrintMasterLinks, LatestWindowPrintsAndAllCloseWithTheView)
{
    RecordingOpener opener;
    {
        CPrintMasterLinks links;
        links.PrintCurrentReport();  // nothing opened: nothing happens
        EXPECT_FALSE(links.Open(nullptr, nullptr, nullptr));  // no opener installed
        InstallPrintMasterOpener(&opener);
        ASSERT_TRUE(links.Open(nullptr, nullptr, nullptr));
        ASSERT_TRUE(links.Open(nullptr, nullptr, nullptr));
        links.PrintCurrentReport();
        EXPECT_EQ(opener.windows[0]->prints, 0);
        EXPECT_EQ(opener.windows[1]->prints, 1);
        // Closing the latest leaves no target although the first is open.
        opener.windows[1]->CloseWindow();
        EXPECT_EQ(links.Latest(), nullptr);
        EXPECT_EQ(links.OpenCount(), 1u);
        links.PrintCurrentReport();
        EXPECT_EQ(opener.windows[0]->prints, 0);
        // Closing an older one leaves the latest in place.
        ASSERT_TRUE(links.Open(nullptr, nullptr, nullptr));
        opener.windows[0]->CloseWindow();
        EXPECT_EQ(links.Latest(), opener.windows[2].get());
        ASSERT_TRUE(links.Open(nullptr, nullptr, nullptr));
    }  // the view goes: its windows close
    for (const auto& w : opener.windows) EXPECT_FALSE(w->open);
    // A window closing after the view is gone finds no view to tell.
    opener.windows[3]->CloseWindow();
    InstallPrintMasterOpener(nullptr);
}

}  // namespace

namespace {

// The file a print to a file offers: the project's and the report's names,
// with what a file name cannot hold replaced and no more bytes than a file
// system takes.
TEST(ReportFileNames, ProjectAndReportNameSafeForTheFileSystem)
{
    const struct {
        std::string project, report, file;
    } cases[] = {
        {"示例工程(清单计价)", "分部分项工程量清单计价表", "示例工程(清单计价)-分部分项工程量清单计价表.pdf"},
        {"一期/二期", "土建\\安装", "一期_二期-土建_安装.pdf"},
        {"A:B*C?", "<表>|\"汇总\"", "A_B_C_-_表___汇总_.pdf"},
        {"工程\t一", "表\r\n", "工程_一-表__.pdf"},
        {". 隐藏工程", "材料汇总表 ", "隐藏工程-材料汇总表.pdf"},
        {"", "设备汇总表", "设备汇总表.pdf"},
        {"示例工程", "", "示例工程.pdf"},
        {"", "", "报表.pdf"},
        {"1.5期工程", "规费汇总表", "1.5期工程-规费汇总表.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportFileName(c.project, c.report), c.file) << c.project << "|" << c.report;

    // 200 characters of three bytes each: cut to whole characters within 255 bytes.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "楼";
    const std::string file = ReportFileName(longName, "分部分项工程量清单计价表");
    EXPECT_LE(file.size(), 255u);
    EXPECT_GE(file.size(), 250u);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file.substr(file.size() - 4), ".pdf");
    EXPECT_EQ(file.substr(0, file.size() - 4).size() % 3, 0u);  // no character cut in two
}

}  // namespace

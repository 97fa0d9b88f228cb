#include "reports/report_settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/profile.h"
#include "reports/report_grid.h"

namespace {

// The number at the start of a value as the profile functions take it, but
// without wrapping: digits beyond what 64 bits hold stay at the largest value.
std::int64_t LeadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n > (INT64_MAX - 9) / 10 ? INT64_MAX : n * 10 + (text[i] - '0');
    return negative ? -n : n;
}

std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string ColumnKey(int col)
{
    return "列" + std::to_string(col);
}

}  // namespace

std::string ReportSection(int id)
{
    if (id == 0) return {};
    std::string digits = std::to_string(id);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "WN" + digits;
}

std::string ReportSettingMessage(const std::string& iniPath, const std::string& section, const std::string& key,
                                 const std::string& value, const std::string& why, int used)
{
    return "报表设置文件" + FileName(iniPath) + "中[" + section + "]的" + key + "=" + value + why + ",按" +
           std::to_string(used) + "使用.";
}

int ReadBoundedSetting(const CProfileFile& ini, const std::string& section, const std::string& key, int def, int lo,
                       int hi, std::vector<std::string>* problems)
{
    const std::string* text = ini.Find(section, key);
    if (!text || text->empty()) return def;
    const std::int64_t value = LeadingInteger(*text);
    if (value >= lo && value <= hi) return static_cast<int>(value);
    const int used = value < lo ? lo : hi;
    if (problems)
        problems->push_back(ReportSettingMessage(ini.Path(), section, key, *text,
                                                 (value < lo ? "小于" : "大于") + std::to_string(used), used));
    return used;
}

int ReadColumnCount(int id, const CProfileFile& ini, std::vector<std::string>* problems)
{
    const std::string section = ReportSection(id);
    const std::string* text = ini.Find(section, "列数");
    if (!text || text->empty()) return kDefaultColumnCount;
    if (LeadingInteger(*text) < 1) {
        // No column at all would print the report's texts on top of one
        // another across the page: the report's own count stands in.
        const ReportInfo* report = FindReport(id);
        const int own = report ? report->columns : kDefaultColumnCount;
        if (problems) problems->push_back(ReportSettingMessage(ini.Path(), section, "列数", *text, "小于1", own));
        return own;
    }
    return ReadBoundedSetting(ini, section, "列数", kDefaultColumnCount, 1, kMaxReportColumns, problems);
}

ReportEntry ReadReportEntry(int id, const CProfileFile& ini)
{
    const std::string section = ReportSection(id);
    ReportEntry e;
    e.name = ini.GetString(section, "表名", kDefaultReportName, kReportTextBytes);
    e.title = ini.GetString(section, "标题", kDefaultReportTitle, kReportTextBytes);
    e.portrait = ini.GetInt(section, "纵向", 1);
    e.columns = ReadColumnCount(id, ini);
    return e;
}

int ReadColumnWidth(const CProfileFile& ini, const std::string& section, int col)
{
    return ReadBoundedSetting(ini, section, ColumnKey(col), kDefaultColumnWidth, 0, kMaxReportColumnWidth);
}

bool WriteColumnWidths(const CProfileFile& ini, const std::string& section,
                       const std::vector<std::pair<int, int>>& widths)
{
    std::vector<std::pair<std::string, std::string>> changed;
    for (const auto& [col, width] : widths) {
        const std::string key = ColumnKey(col);
        const std::string text = std::to_string(width);
        const std::string* held = ini.Find(section, key);
        if (!held || *held != text) changed.emplace_back(key, text);
    }
    return changed.empty() || WritePrivateProfileStrings(section, changed, ini.Path());
}

namespace {

// A band of 页面: negative values pass (they keep the grid's setting).
int PageBand(const CProfileFile& ini, const char* key, std::vector<std::string>* problems)
{
    return ReadBoundedSetting(ini, kPageSection, key, 10, INT_MIN, kMaxPageBand, problems);
}

}  // namespace

GridPrintMargins ReadPageMargins(const CProfileFile& ini)
{
    GridPrintMargins m;
    m.header = m.top = PageBand(ini, "顶部", nullptr);
    m.footer = m.bottom = PageBand(ini, "底部", nullptr);
    m.left = PageBand(ini, "左边", nullptr);
    m.right = PageBand(ini, "右边", nullptr);
    m.gap = PageBand(ini, "标题", nullptr);
    return m;
}

std::vector<std::string> CheckReportSettings(int id, const CProfileFile& ini)
{
    std::vector<std::string> problems;
    if (std::string refused = ini.Problem(); !refused.empty()) {
        problems.push_back(refused);
        return problems;
    }
    if (id == 0) return problems;
    const std::string section = ReportSection(id);
    const int columns = ReadColumnCount(id, ini, &problems);
    // A table takes its widths from the file; a cover lays itself out by its own keys.
    if (IsTableReport(id))
        for (int c = 0; c < columns; ++c)
            ReadBoundedSetting(ini, section, ColumnKey(c), kDefaultColumnWidth, 0, kMaxReportColumnWidth, &problems);
    for (const char* key : {"顶部", "底部", "左边", "右边", "标题"}) PageBand(ini, key, &problems);
    if (IsCoverReport(id)) CheckCoverSettings(id, ini, problems);
    return problems;
}

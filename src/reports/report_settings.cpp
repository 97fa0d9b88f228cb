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

// No value ever holds this text: it tells a missing key from an empty one.
constexpr const char* kAbsent = "\x01";

}  // namespace

std::string ReportSection(int id)
{
    if (id == 0) return {};
    std::string digits = std::to_string(id);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "WN" + digits;
}

int ReadBoundedSetting(const std::string& section, const std::string& key, int def, int lo, int hi,
                       const std::string& ini, std::vector<std::string>* problems)
{
    const std::string text = GetPrivateProfileString(section, key, kAbsent, ini);
    if (text == kAbsent || text.empty()) return def;
    const std::int64_t value = LeadingInteger(text);
    if (value >= lo && value <= hi) return static_cast<int>(value);
    const int used = value < lo ? lo : hi;
    if (problems)
        problems->push_back("报表设置文件" + FileName(ini) + "中[" + section + "]的" + key + "=" + text +
                            (value < lo ? "小于" : "大于") + std::to_string(used) + ",按" + std::to_string(used) +
                            "使用.");
    return used;
}

ReportEntry ReadReportEntry(const std::string& section, const std::string& ini)
{
    ReportEntry e;
    e.name = GetPrivateProfileString(section, "表名", kDefaultReportName, ini, kReportTextBytes);
    e.title = GetPrivateProfileString(section, "标题", kDefaultReportTitle, ini, kReportTextBytes);
    e.portrait = GetPrivateProfileInt(section, "纵向", 1, ini);
    e.columns = ReadBoundedSetting(section, "列数", kDefaultColumnCount, 0, kMaxReportColumns, ini);
    return e;
}

int ReadColumnWidth(const std::string& section, int col, const std::string& ini)
{
    return ReadBoundedSetting(section, "列" + std::to_string(col), kDefaultColumnWidth, 0, kMaxReportColumnWidth,
                              ini);
}

bool WriteColumnWidth(const std::string& section, int col, int width, const std::string& ini)
{
    return WritePrivateProfileString(section, "列" + std::to_string(col), std::to_string(width), ini);
}

namespace {

// A band of 页面: negative values pass (they keep the grid's setting).
int PageBand(const char* key, const std::string& ini, std::vector<std::string>* problems)
{
    return ReadBoundedSetting(kPageSection, key, 10, INT_MIN, kMaxPageBand, ini, problems);
}

}  // namespace

GridPrintMargins ReadPageMargins(const std::string& ini)
{
    GridPrintMargins m;
    m.header = m.top = PageBand("顶部", ini, nullptr);
    m.footer = m.bottom = PageBand("底部", ini, nullptr);
    m.left = PageBand("左边", ini, nullptr);
    m.right = PageBand("右边", ini, nullptr);
    m.gap = PageBand("标题", ini, nullptr);
    return m;
}

std::vector<std::string> CheckReportSettings(int id, const std::string& ini)
{
    std::vector<std::string> problems;
    if (std::string refused = ProfileFileProblem(ini); !refused.empty()) {
        problems.push_back(refused);
        return problems;
    }
    if (id == 0) return problems;
    const std::string section = ReportSection(id);
    const int columns = ReadBoundedSetting(section, "列数", kDefaultColumnCount, 0, kMaxReportColumns, ini, &problems);
    // A table takes its widths from the file; a cover lays itself out by its own keys.
    if (IsTableReport(id))
        for (int c = 0; c < columns; ++c)
            ReadBoundedSetting(section, "列" + std::to_string(c), kDefaultColumnWidth, 0, kMaxReportColumnWidth, ini,
                               &problems);
    for (const char* key : {"顶部", "底部", "左边", "右边", "标题"}) PageBand(key, ini, &problems);
    if (IsCoverReport(id)) CheckCoverSettings(id, ini, problems);
    return problems;
}

#include "reports/report_settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/grid_cell.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "reports/report_grid.h"

namespace {

// The installed file's rows (section, key, value), each line tab-separated
// after a heading line; '#' starts a comment line.
constexpr std::string_view kShippedRows =
#include "reports/shipped_report_settings.inc"
    ;

// Sections and keys compare as the profile functions compare them: ASCII
// letters without regard to case.
std::string FoldedKey(const std::string& section, const std::string& key)
{
    std::string folded = section + '\n' + key;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

struct ShippedRow {
    std::string section, key, value;
};

// The installed file's rows in its order.
const std::vector<ShippedRow>& ShippedRowList()
{
    static const std::vector<ShippedRow> list = [] {
        std::vector<ShippedRow> rows;
        bool heading = true;
        for (std::size_t at = 0; at < kShippedRows.size();) {
            std::size_t end = kShippedRows.find('\n', at);
            if (end == std::string_view::npos) end = kShippedRows.size();
            std::string_view line = kShippedRows.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty() || line.front() == '#') continue;
            if (heading) {  // section, key, value
                heading = false;
                continue;
            }
            const std::size_t tab1 = line.find('\t');
            if (tab1 == std::string_view::npos) continue;
            const std::size_t tab2 = line.find('\t', tab1 + 1);
            rows.push_back({std::string(line.substr(0, tab1)),
                            std::string(line.substr(tab1 + 1, tab2 == std::string_view::npos ? tab2 : tab2 - tab1 - 1)),
                            std::string(tab2 == std::string_view::npos ? std::string_view() : line.substr(tab2 + 1))});
        }
        return rows;
    }();
    return list;
}

const std::unordered_map<std::string, std::string>& ShippedRows()
{
    static const std::unordered_map<std::string, std::string> rows = [] {
        std::unordered_map<std::string, std::string> map;
        for (const ShippedRow& row : ShippedRowList()) map.emplace(FoldedKey(row.section, row.key), row.value);
        return map;
    }();
    return rows;
}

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

// True when a value starts with digits, after an optional sign.
bool StartsWithNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string ColumnKey(int col)
{
    return "列" + std::to_string(col);
}

constexpr const char* kNotWhole = "不是整数";
constexpr const char* kIllegible = "使页面上的字小于正常的一半";

// Why a value is refused: that it is no whole number, and what the whole
// number it starts with is refused for (empty when nothing), both when both
// hold, so that the next value written is refused for neither.
std::string Reasons(bool whole, const std::string& numberWhy)
{
    if (whole) return numberWhy;
    return numberWhy.empty() ? std::string(kNotWhole) : std::string(kNotWhole) + "且" + numberWhy;
}

// What a whole number is refused for against lo..hi: "小于1", "大于100", or
// nothing.
std::string RangeWhy(std::int64_t value, std::int64_t lo, std::int64_t hi)
{
    if (value < lo) return "小于" + std::to_string(lo);
    if (value > hi) return "大于" + std::to_string(hi);
    return {};
}

// "第12行"列２=9"" of a line of the file.
std::string QuotedLine(const ProfileLine& line)
{
    return "第" + std::to_string(line.number) + "行\"" + line.text + "\"";
}

// "报表设置文件<file>中<where>的第3行"..."和第9行"..."写的是同一个键,按第9行使用."
std::string ClashMessage(const std::string& iniPath, const std::string& where, const ProfileClash& clash,
                         const char* what)
{
    std::vector<ProfileLine> lines = clash.others;
    lines.push_back(clash.used);
    std::sort(lines.begin(), lines.end(), [](const ProfileLine& a, const ProfileLine& b) { return a.number < b.number; });
    std::string text = "报表设置文件" + FileName(iniPath) + "中" + where;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "和" : "") + QuotedLine(lines[i]);
    return text + "写的是同一" + what + ",按第" + std::to_string(clash.used.number) + "行使用.";
}

// What the file says twice of a section: its heading and its keys.
void CheckClashes(const CProfileFile& ini, const std::string& section, std::vector<std::string>& problems)
{
    if (auto clash = ini.SectionClash(section)) problems.push_back(ClashMessage(ini.Path(), "", *clash, "节"));
    for (const ProfileClash& clash : ini.KeyClashes(section))
        problems.push_back(ClashMessage(ini.Path(), "[" + section + "]的", clash, "个键"));
}

// The key is missing from a section the file has: the installed value
// stands in, and is said (a missing file or section is said as a whole).
bool LacksKey(const CProfileFile& ini, const std::string& section, const std::string& key)
{
    return ini.KeyFromInstalled(section, key) && ini.Problem().empty() && !ini.FileFromInstalled() &&
           !ini.SectionFromInstalled(section);
}

// "列0", "列12": a column's width.
bool IsWidthKey(const std::string& key)
{
    const std::string prefix = ColumnKey(0).substr(0, ColumnKey(0).size() - 1);
    if (key.size() <= prefix.size() || !key.starts_with(prefix)) return false;
    return std::all_of(key.begin() + static_cast<std::ptrdiff_t>(prefix.size()), key.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "报表设置文件<file>中[<section>]没有表名、列数,按安装时的表名=清单、列数=7使用."
// of every key but the widths (said as they are decided) that the section
// lacks and the installed file gives.
void CheckMissingKeys(const CProfileFile& ini, const std::string& section, std::vector<std::string>& problems)
{
    std::string keys, values;
    for (const ShippedRow& row : ShippedRowList()) {
        if (FoldedKey(row.section, {}) != FoldedKey(section, {}) || IsWidthKey(row.key) ||
            !LacksKey(ini, section, row.key))
            continue;
        keys += (keys.empty() ? "" : "、") + row.key;
        values += (values.empty() ? "" : "、") + row.key + "=" + row.value;
    }
    if (!keys.empty())
        problems.push_back("报表设置文件" + FileName(ini.Path()) + "中[" + section + "]没有" + keys +
                           ",按安装时的" + values + "使用.");
}

// "报表设置文件<file>中没有[WN001]、[WN002]、[页面],按安装时的设置使用." of
// every installed section the file lacks, in the installed file's order;
// empty when it lacks none.
std::string MissingSectionsMessage(const CProfileFile& ini)
{
    std::string sections, last;
    for (const ShippedRow& row : ShippedRowList()) {
        if (row.section == last) continue;
        last = row.section;
        if (ini.SectionFromInstalled(row.section)) sections += (sections.empty() ? "[" : "、[") + row.section + "]";
    }
    if (sections.empty()) return {};
    return "报表设置文件" + FileName(ini.Path()) + "中没有" + sections + ",按安装时的设置使用.";
}

}  // namespace

std::string SettingNumberText(const std::string& value)
{
    std::string text = AsciiForms(value);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const std::string* ShippedReportSetting(const std::string& section, const std::string& key)
{
    const auto& rows = ShippedRows();
    const auto it = rows.find(FoldedKey(section, key));
    return it == rows.end() ? nullptr : &it->second;
}

int ShippedReportNumber(const std::string& section, const std::string& key, int def)
{
    const std::string* value = ShippedReportSetting(section, key);
    return value && IsWholeNumber(*value) ? static_cast<int>(std::clamp<std::int64_t>(LeadingInteger(*value), INT_MIN,
                                                                                          INT_MAX))
                                          : def;
}

bool IsWholeNumber(const std::string& text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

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
    const std::string* written = ini.Find(section, key);
    if (!written) return def;
    const std::string text = SettingNumberText(*written);
    const std::int64_t value = LeadingInteger(text);
    const bool whole = IsWholeNumber(text);
    // Read as the profile functions read it, the whole number it starts with
    // ("220.5" as 220), so a file that printed as meant before prints the
    // same. One with no number at all, or beyond the bounds, gives what the
    // installed file gives there (a 10-pixel column would lose its texts, a
    // baseline at the bound lies off every page), which then prints as it
    // is, as the message says.
    const bool number = whole || StartsWithNumber(text);
    const std::string why = Reasons(whole, number ? RangeWhy(value, lo, hi) : "");
    if (why.empty()) return static_cast<int>(value);
    const int used = number && value >= lo && value <= hi ? static_cast<int>(value)
                                                          : std::clamp(ShippedReportNumber(section, key, def), lo, hi);
    if (problems) problems->push_back(ReportSettingMessage(ini.Path(), section, key, *written, why, used));
    return used;
}

int ReadColumnCount(int id, const CProfileFile& ini, std::vector<std::string>* problems)
{
    const std::string section = ReportSection(id);
    const std::string* written = ini.Find(section, "列数");
    if (!written) return kDefaultColumnCount;
    const std::string text = SettingNumberText(*written);
    // No column at all would print the report's texts on top of one another
    // across the page; columns beyond a table's own print empty and shrink
    // the table on its page: the report's own count stands in.
    const ReportInfo* report = FindReport(id);
    const int own = report ? report->columns : kDefaultColumnCount;
    const bool whole = IsWholeNumber(text);
    std::string why;
    const std::int64_t count = whole || StartsWithNumber(text) ? LeadingInteger(text) : 1;
    if (count < 1)
        why = "小于1";
    else if (report && report->IsTable() && count > own)
        why = "多于报表的" + std::to_string(own) + "列";
    else if (count > kMaxReportColumns)
        why = "大于" + std::to_string(kMaxReportColumns);
    why = Reasons(whole, why);
    if (why.empty()) return static_cast<int>(count);
    if (problems) problems->push_back(ReportSettingMessage(ini.Path(), section, "列数", *written, why, own));
    return own;
}

ReportEntry ReadReportEntry(int id, const CProfileFile& ini)
{
    const std::string section = ReportSection(id);
    ReportEntry e;
    e.name = ini.GetString(section, "表名", kDefaultReportName, kReportTextBytes);
    e.title = ini.GetString(section, "标题", kDefaultReportTitle, kReportTextBytes);
    e.portrait = ReadPortrait(id, ini);
    e.columns = ReadColumnCount(id, ini);
    return e;
}

int ReadPortrait(int id, const CProfileFile& ini, std::vector<std::string>* problems)
{
    return ReadBoundedSetting(ini, ReportSection(id), "纵向", 1, INT_MIN, INT_MAX, problems);
}

int LeastColumnWidth()
{
    // A Chinese character and the "…" after it are each as wide as the font
    // is high; the print font's glyphs of 宋体 stand a little wider on paper
    // than their nominal size, which a twelfth of each allows for.
    const int em = -PrintFontHeight(90);
    static const int least = 2 * em + (2 * em + 11) / 12 + 2 * CGridCell().GetMargin();
    return least;
}

ColumnWidthSetting ReadColumnWidth(const CProfileFile& ini, int id, int col)
{
    ColumnWidthSetting setting;
    const std::string section = ReportSection(id);
    const std::string key = ColumnKey(col);
    const std::string* written = ini.Find(section, key);
    if (!written || ini.KeyFromInstalled(section, key)) {
        // A 10-pixel column would print without its texts.
        setting.missing = true;
        setting.width = ShippedColumnWidth(section, col, LeastColumnWidth());
        return setting;
    }
    const std::string text = SettingNumberText(*written);
    const bool whole = IsWholeNumber(text);
    // Read as the profile functions read it, the whole number it starts with
    // ("220.5" as 220), so a file that printed as meant before prints the same.
    const std::int64_t value = whole || StartsWithNumber(text) ? LeadingInteger(text) : -1;
    const ReportInfo* report = FindReport(id);
    const bool riskColumn = report && col == report->riskColumn;
    const bool usable = value >= 0 && value <= kMaxReportColumnWidth &&
                        (value >= LeastColumnWidth() || (value == 0 && riskColumn));
    std::string numberWhy;
    if (!whole && !StartsWithNumber(text))
        ;  // no number at all
    else if (value < 0)
        numberWhy = "小于0";
    else if (value > kMaxReportColumnWidth)
        numberWhy = "大于" + std::to_string(kMaxReportColumnWidth);
    else if (!usable)
        numberWhy = "容不下一个字";  // the column would print without its texts
    setting.why = Reasons(whole, numberWhy);
    setting.width = usable ? static_cast<int>(value) : ShippedColumnWidth(section, col, LeastColumnWidth());
    if (!setting.why.empty())
        setting.message = ReportSettingMessage(ini.Path(), section, key, *written, setting.why, setting.width);
    return setting;
}

ColumnWidths DecideColumnWidths(const CProfileFile& ini, int id, int columns, bool riskShown)
{
    ColumnWidths out;
    const std::string section = ReportSection(id);
    const ReportInfo* report = FindReport(id);
    const auto n = static_cast<std::size_t>(std::max(columns, 0));
    std::vector<ColumnWidthSetting> read(n);
    out.widths.resize(n);
    out.installed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i);
        read[i] = ReadColumnWidth(ini, id, c);
        int width = read[i].width;
        const bool risk = report && c == report->riskColumn;
        if (risk && !riskShown)
            width = 0;  // hidden; its cells are still written
        else if (risk && width == 0)
            width = kRiskColumnDefaultWidth;
        out.widths[i] = width;
        out.installed[i] = risk && !riskShown ? 0 : std::max(ShippedColumnWidth(section, c, width), 0);
    }
    // Columns that together widen the page beyond twice the installed width
    // print every glyph at less than half its size: the widest beyond its
    // installed width gives way first.
    std::int64_t sum = 0, limit = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += out.widths[i];
        limit += 2 * std::int64_t{out.installed[i]};
    }
    std::vector<bool> illegible(n);
    while (sum > limit) {
        std::size_t pick = n;
        for (std::size_t i = 0; i < n; ++i)
            if (out.widths[i] > out.installed[i] &&
                (pick == n || out.widths[i] - out.installed[i] > out.widths[pick] - out.installed[pick]))
                pick = i;
        if (pick == n) break;
        sum -= out.widths[pick] - out.installed[pick];
        out.widths[pick] = out.installed[pick];
        illegible[pick] = true;
    }
    std::string missingKeys, missingWidths;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i);
        if (read[i].missing) {
            missingKeys += (missingKeys.empty() ? "" : "、") + ColumnKey(c);
            missingWidths += (missingWidths.empty() ? "" : "、") + std::to_string(read[i].width);
            continue;
        }
        if (read[i].why.empty() && !illegible[i]) continue;
        // One message for the value: what was written, why it is not used
        // so, what is.
        std::string why = read[i].why;
        if (illegible[i]) why += (why.empty() ? "" : "且") + std::string(kIllegible);
        out.messages.push_back(
            ReportSettingMessage(ini.Path(), section, ColumnKey(c), *ini.Find(section, ColumnKey(c)), why, out.widths[i]));
    }
    // A section the installed file stands in for gives its widths unsaid.
    if (!missingKeys.empty() && ini.Problem().empty() && !ini.FileFromInstalled() && !ini.SectionFromInstalled(section))
        out.messages.push_back("报表设置文件" + FileName(ini.Path()) + "中[" + section + "]没有" + missingKeys + ",按" +
                               missingWidths + "使用.");
    return out;
}

int WidestLegibleColumn(const std::vector<int>& widths, const std::vector<int>& installed, int col)
{
    std::int64_t others = 0, limit = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (static_cast<int>(i) != col) others += widths[i];
        if (i < installed.size()) limit += 2 * std::int64_t{installed[i]};
    }
    return static_cast<int>(
        std::clamp<std::int64_t>(limit - others, LeastColumnWidth(), kMaxReportColumnWidth));
}

int ShippedColumnWidth(const std::string& section, int col, int def)
{
    return ShippedReportNumber(section, ColumnKey(col), def);
}

std::shared_ptr<const CProfileFile> InstalledReportSettings()
{
    static const std::shared_ptr<const CProfileFile> installed = [] {
        std::string text, section;
        for (const ShippedRow& row : ShippedRowList()) {
            if (row.section != section) {
                section = row.section;
                text += "[" + section + "]\r\n";
            }
            text += row.key + "=" + row.value + "\r\n";
        }
        return CProfileFile::FromText("报表设置.ini", text);
    }();
    return installed;
}

bool WriteColumnWidths(const CProfileFile& ini, const std::string& section,
                       const std::vector<std::pair<int, int>>& widths)
{
    std::vector<ProfileRow> rows;
    for (const auto& [col, width] : widths) {
        const std::string key = ColumnKey(col);
        const std::string* held = ini.Find(section, key);
        // "２２０", "+220" and "0220" hold 220 as much as "220" does: the
        // person's form stays. A key the file lacks reads as installed.
        const std::string number = held ? SettingNumberText(*held) : std::string();
        if (held && IsWholeNumber(number) && LeadingInteger(number) == width) continue;
        rows.push_back({section, ColumnKey(col), std::to_string(width)});
    }
    if (rows.empty()) return true;
    if (ini.FileFromInstalled() || ini.SectionFromInstalled(section)) {
        // A file the program makes holds every section as installed, and a
        // section it adds every key as installed, so that every report reads
        // on as it did. What another hand wrote there meanwhile stays.
        std::vector<ProfileRow> installed;
        for (const ShippedRow& row : ShippedRowList())
            if (ini.FileFromInstalled() || FoldedKey(row.section, {}) == FoldedKey(section, {}))
                installed.push_back({row.section, row.key, row.value, /*onlyWhereMissing=*/true});
        rows.insert(rows.begin(), installed.begin(), installed.end());
    }
    return WritePrivateProfileRows(rows, ini.Path());
}

namespace {

// A band of 页面: one that is no whole number (an empty one too), lies below
// 0 or beyond what a page holds gives the shipped band, which prints every
// report.
int PageBand(const CProfileFile& ini, const char* key, std::vector<std::string>* problems)
{
    // A key the section lacks reads as installed (said as the section's
    // missing keys are, CheckPageBands); 10 where nothing gives it.
    const std::string* written = ini.Find(kPageSection, key);
    if (!written) return 10;
    const std::string text = SettingNumberText(*written);
    const int shipped = ShippedPageBand(key);
    const bool whole = IsWholeNumber(text);
    const std::string why =
        Reasons(whole, whole || StartsWithNumber(text) ? RangeWhy(LeadingInteger(text), 0, kMaxPageBand) : "");
    if (why.empty()) return static_cast<int>(LeadingInteger(text));
    if (problems) problems->push_back(ReportSettingMessage(ini.Path(), kPageSection, key, *written, why, shipped));
    return shipped;
}

}  // namespace

int ShippedPageBand(const std::string& key)
{
    if (key == "顶部") return kShippedHeaderBand;
    if (key == "底部") return kShippedFooterBand;
    if (key == "左边") return kShippedLeftBand;
    if (key == "右边") return kShippedRightBand;
    return kShippedTitleBand;
}

std::string ReportFileName(const std::string& projectName, const std::string& reportName)
{
    std::string name = projectName.empty() || reportName.empty() ? projectName + reportName
                                                                 : projectName + "-" + reportName;
    for (char& ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) ch = '_';
    }
    // A leading dot would hide the file; spaces at either end are lost easily.
    const std::size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = kDefaultReportTitle;
    // File systems take names of up to 255 bytes; the cut keeps whole characters.
    constexpr std::size_t kMaxNameBytes = 255 - 4;
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name + ".pdf";
}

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

std::vector<std::string> CheckSettingsFile(int id, const CProfileFile& ini)
{
    std::vector<std::string> problems;
    const std::string file = "报表设置文件" + FileName(ini.Path());
    if (ini.UnreadFromInstalled())
        problems.push_back(file + ini.ProblemReason() + ",按安装时的设置使用.");
    else if (std::string refused = ini.Problem(); !refused.empty())
        problems.push_back(std::move(refused));
    else if (ini.FileFromInstalled())
        problems.push_back(file + "不存在,按安装时的设置使用.");
    else if (id != 0 && ini.SectionFromInstalled(ReportSection(id)))
        // An older file the program wrote holds only the sections whose
        // widths were set: the others are told at once, not report by report.
        problems.push_back(MissingSectionsMessage(ini));
    return problems;
}

std::vector<std::string> CheckReportSettings(int id, const CProfileFile& ini)
{
    std::vector<std::string> problems;
    if (id == 0 || !ini.Problem().empty() || ini.FileFromInstalled()) return problems;
    const std::string section = ReportSection(id);
    // A missing section is told for the file (CheckSettingsFile).
    if (ini.SectionFromInstalled(section)) return problems;
    CheckClashes(ini, section, problems);
    CheckMissingKeys(ini, section, problems);
    // A table shows its columns in the widths the file gives (said as they
    // are decided, DecideColumnWidths).
    if (IsTableReport(id)) ReadColumnCount(id, ini, &problems);
    return problems;
}

std::vector<std::string> CheckPrintSettings(int id, const CProfileFile& ini)
{
    std::vector<std::string> problems;
    if (id == 0 || !ini.Problem().empty()) return problems;
    ReadPortrait(id, ini, &problems);
    // A cover's column count makes only its page's width: it lays itself out
    // by its own keys.
    if (IsCoverReport(id)) {
        ReadColumnCount(id, ini, &problems);
        CheckCoverSettings(id, ini, problems);
    }
    return problems;
}

std::vector<std::string> CheckPageBands(int id, const CProfileFile& ini)
{
    std::vector<std::string> problems;
    if (id == 0 || !ini.Problem().empty() || ini.FileFromInstalled()) return problems;
    if (ini.SectionFromInstalled(kPageSection)) {
        // Told with every other section the file lacks, as CheckSettingsFile
        // tells them: said once, whichever comes first.
        problems.push_back(MissingSectionsMessage(ini));
        return problems;
    }
    CheckClashes(ini, kPageSection, problems);
    // Every band the section lacks, 标题 too: the same for every report, said
    // once whichever report prints first.
    CheckMissingKeys(ini, kPageSection, problems);
    for (const char* key : {"顶部", "底部", "左边", "右边"}) PageBand(ini, key, &problems);
    if (!IsCoverReport(id)) PageBand(ini, "标题", &problems);
    return problems;
}

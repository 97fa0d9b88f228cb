// The report settings file 报表设置.ini: per report its name in the tree, its
// title, its orientation, its column count and column widths; for all reports
// the page section. Read and written through the profile functions over the
// installed file (InstalledReportSettings): a missing file, section or key,
// and a file that cannot be read, give the installed values; the defaults
// below stand where nothing gives one.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/grid_print.h"

inline constexpr const char* kPageSection = "页面";
inline constexpr const char* kDefaultReportName = "岚澈报表";
inline constexpr const char* kDefaultReportTitle = "报表";
inline constexpr int kDefaultColumnCount = 5;
inline constexpr int kDefaultColumnWidth = 10;
// Texts are read into buffers of 260 bytes.
inline constexpr std::size_t kReportTextBytes = 259;

// What a page can hold. A number of the file outside its bounds (a page of
// a million columns would never come out), and a width, band, column count
// or cover number that is no whole number, give way to the shipped value or
// the report's own count (a cover number that starts with a whole number
// within its bounds is read as that number), and CheckReportSettings,
// CheckPrintSettings or CheckPageBands says so with the value used.
inline constexpr int kMaxReportColumns = 100;       // 列数
inline constexpr int kMaxReportColumnWidth = 5000;  // 列%d, pixels
inline constexpr int kMaxPageBand = 100;            // 页面 keys, character units
inline constexpr int kMaxCoverPosition = 32767;     // a cover's baselines and line ends
inline constexpr int kMaxCoverFontPoints = 200;     // a cover's font sizes (S)

// The page section as the installed 报表设置.ini gives it. Bands that leave a
// page no room for a row, side bands that shrink a page's glyphs below half
// the size these give, and a title band lower than the title block's texts
// need fall back to these.
inline constexpr int kShippedHeaderBand = 4;  // 顶部
inline constexpr int kShippedFooterBand = 3;  // 底部
inline constexpr int kShippedLeftBand = 3;    // 左边
inline constexpr int kShippedRightBand = 3;   // 右边
inline constexpr int kShippedTitleBand = 6;   // 标题

class CProfileFile;

// "WN%03d" of a report id; empty for 0 (a tree node that is no report).
std::string ReportSection(int id);

// "报表设置文件<file>中[<section>]的<key>=<value><why>,按<used>使用."
std::string ReportSettingMessage(const std::string& iniPath, const std::string& section, const std::string& key,
                                 const std::string& value, const std::string& why, int used);

// True for a whole number as the file may give one: digits after an optional
// sign, nothing else ("0x10", "1e3", "5 mm" and "十" are none).
bool IsWholeNumber(const std::string& text);

// A number of the file as the person meant it: full-width digits and signs
// and the ideographic space (a Chinese input method's) read as ASCII, as in
// the program's cells, and blanks trimmed ("２２０" is 220).
std::string SettingNumberText(const std::string& value);

// The value of key in section as the installed file gives it; null where it
// gives none.
const std::string* ShippedReportSetting(const std::string& section, const std::string& key);
// The installed file's number of key in section, or def where it gives none.
int ShippedReportNumber(const std::string& section, const std::string& key, int def);

// The number of key in section, kept within lo..hi. A missing key gives def;
// an empty one counts as no number. A value that is no whole number gives
// the whole number it starts with ("220.5", "16pt"), as the profile functions
// read it; one that starts with none ("abc") or lies outside lo..hi gives the
// installed file's value (within lo..hi).
// When the value cannot be used as it stands and `problems` is given, a
// message naming the file, the section, the key, the value and the number
// used is added.
int ReadBoundedSetting(const CProfileFile& ini, const std::string& section, const std::string& key, int def, int lo,
                       int hi, std::vector<std::string>* problems = nullptr);

// 列数 of report `id`: the installed count when missing (5 where it has
// none). A count below 1, one that is no whole
// number, a table's count above its own columns and a cover's above
// kMaxReportColumns are refused for the report's own count (the table's
// columns, the width a cover is laid out for). Whether a cover's count leaves
// its lines room, or more than they need, is judged when it is printed.
int ReadColumnCount(int id, const CProfileFile& ini, std::vector<std::string>* problems = nullptr);

// What the file says about report `id` that cannot be shown as it stands,
// one message each with the value used instead: the report's section written
// twice, and each key of it written twice; the keys it lacks (their
// installed values stand in); a table's column count. (A missing section is
// CheckSettingsFile's, the widths DecideColumnWidths'.)
std::vector<std::string> CheckReportSettings(int id, const CProfileFile& ini);
// The messages of the file as a whole, where the installed settings stand
// in, as report `id` is chosen: something in the file's place that cannot be
// read (saying why), no file at all, or, where the report's section is
// missing, every section the file lacks in one message (the same message
// whichever report, or the page section, finds its section missing first);
// empty otherwise.
std::vector<std::string> CheckSettingsFile(int id, const CProfileFile& ini);
// What only the printed pages of report `id` take from its section and
// cannot take as it stands, one message each: its orientation, a cover's
// column count and its layout keys. Said when a print or preview begins.
std::vector<std::string> CheckPrintSettings(int id, const CProfileFile& ini);
// The same of the page bands that report `id` prints with (a cover has no
// title block, so the value of 标题 is none of its business), and the bands
// the section lacks (read as installed); a missing section as
// CheckSettingsFile tells it. They are the same for every report: said once
// for the file as it stands.
std::vector<std::string> CheckPageBands(int id, const CProfileFile& ini);
// The cover keys of CheckPrintSettings (report_covers.cpp).
void CheckCoverSettings(int id, const CProfileFile& ini, std::vector<std::string>& problems);

struct ReportEntry {
    std::string name = kDefaultReportName;    // 表名
    std::string title = kDefaultReportTitle;  // 标题
    int portrait = 1;                          // 纵向: non-zero portrait
    int columns = kDefaultColumnCount;         // 列数, as ReadColumnCount gives it
};

ReportEntry ReadReportEntry(int id, const CProfileFile& ini);
// 纵向 of report `id`: 1 when missing; a value that is no number gives the
// report's installed orientation.
int ReadPortrait(int id, const CProfileFile& ini, std::vector<std::string>* problems = nullptr);
// The narrowest column that holds a character and its "…" of the printed
// rows' font (9-point 宋体, each a Chinese character's full width) between the
// cell's margins: a text cut to it still shows its first character.
int LeastColumnWidth();

// What "列%d" of a table's column gives.
struct ColumnWidthSetting {
    int width = kDefaultColumnWidth;  // the width the column takes
    bool missing = false;             // no key: the installed width
    std::string why;                  // why the file's value is not used as written; empty when it is
    std::string message;              // the same said in full; empty when the value is used
};
// "列%d" of column col of report id. A missing key gives the installed width
// (or the least width where the installed file has none). A value that is no
// whole number (an empty one too) gives the whole number it starts with
// ("220.5"); one below 0, one that cannot hold a character and its "…" and
// one above kMaxReportColumnWidth give the installed width instead, saying
// so in one message with the width used (naming both reasons where the value
// is no whole number either). The risk-fee column alone takes
// 0, which shows it in its default width.
ColumnWidthSetting ReadColumnWidth(const CProfileFile& ini, int id, int col);

// The widths report id's `columns` columns take, on screen and on paper,
// each decided here alone: as ReadColumnWidth reads them, the risk-fee column
// hidden (0) unless `riskShown` and at kRiskColumnDefaultWidth for its 0; then,
// while the columns together are more than twice as wide as in the installed
// file (the page's glyphs would print below half their size), the one widest
// beyond its installed width takes it, the largest first. One message per
// column whose value is not used as written, naming it as typed and the width
// used, and one naming the section's missing widths.
struct ColumnWidths {
    std::vector<int> widths;
    std::vector<int> installed;  // each column's installed width (0 for a hidden one)
    std::vector<std::string> messages;
};
ColumnWidths DecideColumnWidths(const CProfileFile& ini, int id, int columns, bool riskShown);
// The widest column `col` may be dragged to, the others as they are, with
// its page still legible as DecideColumnWidths judges it; never less than
// the least width, never more than kMaxReportColumnWidth.
int WidestLegibleColumn(const std::vector<int>& widths, const std::vector<int>& installed, int col);

// "列%d" of the column as the installed file gives it; `def` where it gives none.
int ShippedColumnWidth(const std::string& section, int col, int def);
// The installed report settings file, read; the person's file is read over it
// (CProfileFile::OverInstalled), so that a missing file or section gives the
// installed values.
std::shared_ptr<const CProfileFile> InstalledReportSettings();
// Writes "列%d" of each (column, width) whose width the file, as `ini` read
// it, does not hold already (in whatever form the person wrote it), in one
// save of the file. Where the section is missing, it is written whole as
// installed, with these widths; where the file is missing, every installed
// section is.
bool WriteColumnWidths(const CProfileFile& ini, const std::string& section,
                       const std::vector<std::pair<int, int>>& widths);
// 顶部, 底部, 左边, 右边 and 标题 of 页面 as header, footer, left, right, top
// (顶部), bottom (底部) and gap (标题); a missing one as installed (10 where
// `ini` has no installed reading under it). One below 0 or
// above kMaxPageBand, or one that is no whole number (an empty one too),
// gives the shipped band.
GridPrintMargins ReadPageMargins(const CProfileFile& ini);
// The band of 页面 the installed file gives for key (顶部 ... 标题).
int ShippedPageBand(const std::string& key);

// The name a print to a file offers: "<project>-<report name>.pdf", with what
// a file name cannot hold (folder separators, control characters and the
// characters other systems refuse) written as "_", and cut on a character
// boundary so the name stays within what a file system takes.
std::string ReportFileName(const std::string& projectName, const std::string& reportName);

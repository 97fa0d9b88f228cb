// The report settings file 报表设置.ini: per report its name in the tree, its
// title, its orientation, its column count and column widths; for all reports
// the page section. Read and written through the profile functions; a missing
// file or key gives the defaults below.
#pragma once
#include <cstddef>
#include <string>

#include "platform/grid_print.h"

inline constexpr const char* kPageSection = "页面";
inline constexpr const char* kDefaultReportName = "岚澈报表";
inline constexpr const char* kDefaultReportTitle = "报表";
inline constexpr int kDefaultColumnCount = 5;
inline constexpr int kDefaultColumnWidth = 10;
// Texts are read into buffers of 260 bytes.
inline constexpr std::size_t kReportTextBytes = 259;

// "WN%03d" of a report id; empty for 0 (a tree node that is no report).
std::string ReportSection(int id);

struct ReportEntry {
    std::string name = kDefaultReportName;    // 表名
    std::string title = kDefaultReportTitle;  // 标题
    int portrait = 1;                          // 纵向: non-zero portrait
    int columns = kDefaultColumnCount;         // 列数
};

ReportEntry ReadReportEntry(const std::string& section, const std::string& iniPath);
// "列%d" of the column; 10 when missing.
int ReadColumnWidth(const std::string& section, int col, const std::string& iniPath);
bool WriteColumnWidth(const std::string& section, int col, int width, const std::string& iniPath);
// 顶部, 底部, 左边, 右边 and 标题 of 页面 as header, footer, left, right, top
// (顶部), bottom (底部) and gap (标题), 10 each when missing.
GridPrintMargins ReadPageMargins(const std::string& iniPath);

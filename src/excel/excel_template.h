// The workbook template of the spreadsheet export: a readable text file (GBK)
// in 系统库 that names the twenty sheets in order and gives their column
// widths, row heights and the titles, headings and cover labels the sheet
// writers fill around. One directive a line, fields separated by tabs:
//
//   # a comment; empty lines are skipped
//   sheet   <name>                      starts the next sheet
//   width   <column or columns>  <width in characters>   width C:D 12
//   height  <row>  <height in points>
//   page    landscape | portrait        how the sheet prints (one page wide)
//   cell    <cell or block>  <look>  <text>              cell B1:H1 title 工程量清单
//
// A block (B1:H1) is merged. Looks: plain, bold, title (large, bold, centred),
// caption (bold, centred), heading (bordered, bold, centred, wrapped),
// left, centre, right.
#pragma once
#include <string>

#include "excel/xls_workbook.h"

// The file name the export looks for in 系统库 (without regard to case).
inline constexpr const char* kExcelTemplateName = "岚澈工程模板.txt";
// The number of sheets an export fills.
inline constexpr int kExcelSheetCount = 20;

// Reads the template into an empty workbook. False, with a message naming the
// file (and the line or the missing sheet) in *error, when the file is missing
// or unreadable, a line is damaged or it holds fewer than twenty sheets.
bool LoadExcelTemplate(const std::string& path, XlsWorkbook& book, std::string* error);

// The same from the template's text (UTF-8); `name` is used in the messages.
bool ParseExcelTemplate(const std::string& text, const std::string& name, XlsWorkbook& book, std::string* error);

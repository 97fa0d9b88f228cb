// Column widths for figures and row heights for wrapped texts. A spreadsheet program shows a wrapped text in
// the height its row has and overprints nothing else only when the row is as
// high as the lines; it does not grow rows for merged blocks, and LibreOffice
// does not grow them on opening a file either. So the export gives every row
// the height its wrapped cells need, worked out from the column widths.
//
// A column width counts characters of the workbook's digit width; the sheets'
// font (宋体 10.5 points) draws a half-width character in one of them and a
// Chinese character in two: the width of a text is its GBK byte length.
#pragma once
#include <string_view>

#include "excel/xls_workbook.h"

// The width a column has when the workbook gives it none, in characters.
inline constexpr double kXlsDefaultColumnWidth = 8.43;
// The height of a row the workbook gives no height, in points.
inline constexpr double kXlsDefaultRowHeight = 15;

// The lines a wrapped text takes in a cell `width` characters wide: breaks at
// its line feeds, between Chinese characters and at the spaces between words;
// a word wider than the cell is broken where it reaches the edge.
int WrappedLineCount(std::string_view text, double width);

// The height, in points, of `lines` lines of text in a font of `points` size.
double WrappedRowHeight(int lines, double points);

// Widens each column whose figures (numbers as shown, with their decimals)
// have more characters than it holds: a spreadsheet program shows such a
// figure as "###". A merged block that holds a figure too wide grows its last
// column. A column keeps a larger width it has; none grows past 255.
void FitColumnsToFigures(XlsSheet& sheet);

// Gives each row of the sheet the height its wrapped texts need: a row keeps
// a larger height it has; a merged block over several rows that needs more
// than its rows give grows its last row.
void FitRowsToWrappedText(XlsSheet& sheet);

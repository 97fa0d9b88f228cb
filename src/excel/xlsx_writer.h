// Writes an in-memory workbook as an .xlsx file (libxlsxwriter). Texts go in
// as strings, never parsed; numbers with their number format; merged blocks,
// borders, alignment, wrapping, widths, heights and the active sheet as held.
// The file is written through the program's safe save (a temporary file with
// a short name beside the target, renamed over it only when complete), so a
// failed write leaves an existing file as it was.
#pragma once
#include <string>

#include "excel/xls_workbook.h"

// False when the workbook or the file could not be written, with *error naming
// the file and saying why in the program's words; nothing is then left at
// `path` that was not there before.
bool WriteXlsx(const XlsWorkbook& book, const std::string& path, std::string* error);

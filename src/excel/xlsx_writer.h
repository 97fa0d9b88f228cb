// Writes an in-memory workbook as an .xlsx file (libxlsxwriter). Texts go in
// as strings, never parsed; numbers with their number format; merged blocks,
// borders, alignment, wrapping, widths, heights and the active sheet as held.
// The file is written beside the target under a temporary name and renamed
// over the target only when complete, so a failed write leaves an existing
// file as it was.
#pragma once
#include <string>

#include "excel/xls_workbook.h"

// False, with the reason in *error, when the workbook or the file could not be
// written; nothing is then left at `path` that was not there before.
bool WriteXlsx(const XlsWorkbook& book, const std::string& path, std::string* error);

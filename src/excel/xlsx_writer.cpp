/*
 * Turns an in-memory workbook into an .xlsx file with libxlsxwriter. WriteXlsx has the library
 * write into a safe-save temporary file and commits it over the target only when filling and
 * closing both succeed. XlsxFile adds the sheets in workbook order and writes each as column
 * widths, page setup, row heights, merged blocks and then cells, with one library format per
 * distinct look, made on first use. The first failing call stops the work, and its message names
 * the sheet and cell.
 */
#include "excel/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <unordered_map>

#include "platform/safekeeping/safe_save.h"

namespace {

constexpr const char* kNotWritten = "工作簿的内容不能写入";

// Why the library could not write the file, in the program's words: the
// system's reason when it gave one the person can act on.
std::string CloseFailureReason(lxw_error result, int err)
{
    // The errno is looked at first: a full disk, a quota, an I/O error, too large a file and lack
    // of memory get SaveFailureReason's wording; the library's own result decides only when errno
    // names none of them.
    switch (err) {
    case ENOSPC: case EDQUOT: case EIO: case EFBIG: case ENOMEM: return SaveFailureReason(err);
    default: break;
    }
    if (result == LXW_ERROR_MEMORY_MALLOC_FAILED) return SaveFailureReason(ENOMEM);
    if (result == LXW_ERROR_CREATING_TMPFILE || result == LXW_ERROR_READING_TMPFILE)
        return "不能写入工作簿的临时文件";
    return kNotWritten;
}

// Number formats by decimals: "0", "0.0", "0.00", ...
std::string NumberFormat(int decimals)
{
    // Decimals 0 give "0" and 2 give "0.00"; Format calls this only for 0 or more, so -1 keeps the
    // general format.
    if (decimals <= 0) return "0";
    return "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

class XlsxFile {
public:
    XlsxFile(const XlsWorkbook& book, lxw_workbook* file) : m_book(book), m_file(file) {}

    bool Write(std::string* error)
    {
        // Sheets go in their 1-based order; a name the library refuses stops the export, with the
        // sheet's name as the message.
        for (int n = 1; n <= m_book.SheetCount(); ++n) {
            const XlsSheet& sheet = *m_book.Sheet(n);
            lxw_worksheet* ws = workbook_add_worksheet(m_file, sheet.Name().c_str());
            if (!ws) return Fail(error, sheet.Name() + ": sheet name");
            if (n == m_book.ActiveSheet()) worksheet_activate(ws);
            if (!WriteSheet(sheet, ws, error)) return false;
        }
        return true;
    }

private:
    // One format per distinct look, made on first use.
    lxw_format* Format(std::uint16_t index)
    {
        // Cached by look index, so a look used by many cells makes one library format.
        auto it = m_formats.find(index);
        if (it != m_formats.end()) return it->second;
        const XlsStyle& s = m_book.StyleAt(index);
        lxw_format* f = workbook_add_format(m_file);
        format_set_font_name(f, "宋体");
        // 10.5 points is the size the row heights are worked out for when a look names none.
        format_set_font_size(f, s.fontSize ? s.fontSize : 10.5);
        if (s.bold) format_set_bold(f);
        switch (s.hAlign) {
        case XlsAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case XlsAlign::Centre: format_set_align(f, LXW_ALIGN_CENTER); break;
        case XlsAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
        case XlsAlign::General: break;
        }
        switch (s.vAlign) {
        case XlsVAlign::Centre: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
        case XlsVAlign::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
        case XlsVAlign::Bottom: break;
        }
        if (s.wrap) format_set_text_wrap(f);
        if (s.border) format_set_border(f, LXW_BORDER_THIN);
        if (s.decimals >= 0) format_set_num_format(f, NumberFormat(s.decimals).c_str());
        m_formats.emplace(index, f);
        return f;
    }

    bool Check(lxw_error result, const XlsSheet& sheet, int row, int col, std::string* error)
    {
        if (result == LXW_NO_ERROR) return true;
        // Gives "Sheet!B3: " and the library's text; WriteXlsx keeps only the part before ": ".
        return Fail(error, sheet.Name() + "!" + CellAddress(row, col) + ": " + lxw_strerror(result));
    }

    static bool Fail(std::string* error, const std::string& what)
    {
        if (error) *error = what;
        return false;
    }

    bool WriteCell(const XlsSheet& sheet, lxw_worksheet* ws, int row, int col, const XlsCell& cell,
                   std::string* error)
    {
        // Look 0 is the default look and goes to the library with no format.
        lxw_format* f = cell.style ? Format(cell.style) : nullptr;
        const auto r = static_cast<lxw_row_t>(row);
        const auto c = static_cast<lxw_col_t>(col);
        switch (cell.kind) {
        case XlsCellKind::Text:
            // An empty text is an empty cell; a spreadsheet keeps no empty strings.
            if (cell.text.empty()) return !f || Check(worksheet_write_blank(ws, r, c, f), sheet, row, col, error);
            return Check(worksheet_write_string(ws, r, c, cell.text.c_str(), f), sheet, row, col, error);
        case XlsCellKind::Number:
            return Check(worksheet_write_number(ws, r, c, cell.number, f), sheet, row, col, error);
        case XlsCellKind::Empty:
            // An empty cell is written only when it has a look, as a blank that carries it.
            return !f || Check(worksheet_write_blank(ws, r, c, f), sheet, row, col, error);
        }
        return true;
    }

    bool WriteSheet(const XlsSheet& sheet, lxw_worksheet* ws, std::string* error)
    {
        for (const auto& [col, width] : sheet.ColumnWidths())
            worksheet_set_column(ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr);
        // A4, one page wide, as the printed tables.
        worksheet_set_paper(ws, 9);
        if (sheet.Landscape()) worksheet_set_landscape(ws);
        // One page wide and, with 0, as many pages tall as the rows need.
        worksheet_fit_to_pages(ws, 1, 0);
        if (sheet.RepeatFirst() >= 0)
            worksheet_repeat_rows(ws, static_cast<lxw_row_t>(sheet.RepeatFirst()),
                                  static_cast<lxw_row_t>(sheet.RepeatLast()));
        for (const auto& [row, height] : sheet.RowHeights())
            worksheet_set_row(ws, static_cast<lxw_row_t>(row), height, nullptr);
        // Blocks first: the merge writes the block's look into every cell of it;
        // the top-left cell's content follows with the cells.
        for (const XlsRange& b : sheet.Merges()) {
            // The block takes its top-left cell's look; the looks of its other cells are not
            // written.
            const XlsCell* topLeft = sheet.Cell(b.row1, b.col1);
            lxw_format* f = topLeft && topLeft->style ? Format(topLeft->style) : nullptr;
            const lxw_error result = worksheet_merge_range(
                ws, static_cast<lxw_row_t>(b.row1), static_cast<lxw_col_t>(b.col1), static_cast<lxw_row_t>(b.row2),
                static_cast<lxw_col_t>(b.col2), "", f);
            if (!Check(result, sheet, b.row1, b.col1, error)) return false;
        }
        for (int row = 0; row < sheet.RowCount(); ++row)
            for (int col = 0; col < sheet.ColumnCount(row); ++col) {
                const XlsCell& cell = *sheet.Cell(row, col);
                // An empty cell with the default look would write nothing.
                if (cell.kind == XlsCellKind::Empty && cell.style == 0) continue;
                const XlsRange* block = sheet.MergeAt(row, col);
                // Any cell of a block but the top-left one was written by the merge, so its own
                // content and look are dropped.
                if (block && (block->row1 != row || block->col1 != col)) continue;
                if (block && cell.kind == XlsCellKind::Empty) continue;  // the merge wrote it
                if (!WriteCell(sheet, ws, row, col, cell, error)) return false;
            }
        return true;
    }

    const XlsWorkbook& m_book;
    lxw_workbook* m_file;
    std::unordered_map<std::uint16_t, lxw_format*> m_formats;
};

}  // namespace

bool WriteXlsx(const XlsWorkbook& book, const std::string& path, std::string* error)
{
    // The library writes the workbook by name into the save's temporary file,
    // which then replaces the target as every save of the program does.
    SafeSaveFile save;
    if (!save.Open(path, error)) return false;
    lxw_workbook_options options{};
    // In constant-memory mode the library needs rows written in order, but merged blocks go before
    // all cells, so the workbook is kept in memory.
    options.constant_memory = LXW_FALSE;
    lxw_workbook* file = workbook_new_opt(save.TempPath().c_str(), &options);
    // A workbook the library cannot make is reported as a lack of memory.
    if (!file) {
        if (error) *error = save.Target() + "：" + SaveFailureReason(ENOMEM);
        return false;
    }
    std::string why;
    const bool filled = XlsxFile(book, file).Write(&why);
    // Cleared just before closing, so the errno read after belongs to the close; the close runs
    // even after a failed fill, so the library's workbook is freed.
    errno = 0;
    const lxw_error closed = workbook_close(file);  // writes the file and frees the workbook
    const int closeErrno = errno;
    if (!filled) {
        // The place that failed ("sheet!B3") without the library's own English.
        if (error) *error = save.Target() + "：" + kNotWritten + "(" + why.substr(0, why.find(": ")) + ")";
        return false;
    }
    if (closed != LXW_NO_ERROR) {
        if (error) *error = save.Target() + "：" + CloseFailureReason(closed, closeErrno);
        return false;
    }
    // Only here, after the library closed without error, does the temporary file replace the
    // target.
    return save.Commit(error);
}

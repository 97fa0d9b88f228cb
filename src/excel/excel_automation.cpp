/*
 * Implements the spreadsheet wrappers over the in-memory workbook. A worksheet handle looks its
 * sheet up through the workbook by number on every call. GetRange turns two addresses such as "B6"
 * into an XlsRange. Range and border handles read, change and write back the style of each cell in
 * that range. A failed lookup yields a handle with a null sheet, so every later operation on it
 * returns without effect, while the workbook keeps the fault through Fail. The helpers at the end
 * turn doubles into fixed-decimal values and write table cells in a fixed order of merge, content,
 * border and alignment.
 */
#include "excel/excel_automation.h"

#include "excel/excel_template.h"
#include "platform/numbers.h"

namespace {

// Only the three horizontal codes are recognised; any other code, kXlBottom included, gives
// General.
XlsAlign HorizontalOf(int code)
{
    switch (code) {
    case kXlCenter: return XlsAlign::Centre;
    case kXlLeft: return XlsAlign::Left;
    case kXlRight: return XlsAlign::Right;
    default: return XlsAlign::General;
    }
}

// Any code other than centre or top, kXlBottom included, gives Bottom.
XlsVAlign VerticalOf(int code)
{
    switch (code) {
    case kXlCenter: return XlsVAlign::Centre;
    case kXlTop: return XlsVAlign::Top;
    default: return XlsVAlign::Bottom;
    }
}

}  // namespace

// ---- Borders and ranges ----

void CExcelBorders::SetLineStyle(int style)
{
    if (!m_sheet) return;
    // Bounds are inclusive on both ends, so B6:H6 touches seven cells. Each style is read, changed
    // and stored back, so fields other than the border keep their values.
    for (int r = m_range.row1; r <= m_range.row2; ++r)
        for (int c = m_range.col1; c <= m_range.col2; ++c) {
            XlsStyle look = m_sheet->Style(r, c);
            look.border = style != 0;
            m_sheet->SetStyle(r, c, look);
        }
}

template <class F>
void CExcelRange::ForEachCell(F change)
{
    if (!m_sheet) return;
    for (int r = m_range.row1; r <= m_range.row2; ++r)
        for (int c = m_range.col1; c <= m_range.col2; ++c) {
            XlsStyle look = m_sheet->Style(r, c);
            change(look);
            m_sheet->SetStyle(r, c, look);
        }
}

void CExcelRange::SetFormulaR1C1Local(const XlsValue& content)
{
    // Only the top-left cell receives the value; in a merged block, that cell holds the content.
    if (m_sheet) m_sheet->SetValue(m_range.row1, m_range.col1, content);
}

void CExcelRange::SetHorizontalAlignment(int code)
{
    ForEachCell([code](XlsStyle& s) { s.hAlign = HorizontalOf(code); });
}

void CExcelRange::SetVerticalAlignment(int code)
{
    ForEachCell([code](XlsStyle& s) { s.vAlign = VerticalOf(code); });
}

void CExcelRange::SetMergeCells(int merge)
{
    // A zero flag or a one-cell range leaves the sheet unmerged.
    if (m_sheet && merge && !m_range.Single()) m_sheet->Merge(m_range);
}

void CExcelRange::SetWrapText(int wrap)
{
    ForEachCell([wrap](XlsStyle& s) { s.wrap = wrap != 0; });
}

// ---- Sheets, workbooks, application ----

void CExcelWorksheet::Activate()
{
    if (m_book) m_book->Activate(m_number);
}

CExcelRange CExcelWorksheet::GetRange(const std::string& first, const std::string& last) const
{
    XlsSheet* sheet = Sheet();
    if (!sheet) return {};
    XlsRange range;
    // A reversed pair is refused as well: "H6" then "B6" gives col2 < col1, records "<sheet name>:
    // H6:B6", and returns an invalid range.
    if (!ParseCellAddress(first, &range.row1, &range.col1) || !ParseCellAddress(last, &range.row2, &range.col2) ||
        range.row2 < range.row1 || range.col2 < range.col1) {
        m_book->Fail(sheet->Name() + ": " + first + ":" + last);
        return {};
    }
    return {sheet, range};
}

CExcelWorksheet CExcelWorksheets::GetItem(int number) const
{
    if (!m_book) return {};
    // The handle is still returned with the number; its IsValid is false, and the fault stays in
    // the workbook.
    if (!m_book->Sheet(number)) m_book->Fail(std::to_string(number));
    return {m_book, number};
}

CExcelWorkbook CExcelWorkbooks::Add(const std::string& templatePath, std::string* error)
{
    if (!m_app) return {};
    XlsWorkbook& book = m_app->NewBook();
    if (!LoadExcelTemplate(templatePath, book, error)) return {};
    return CExcelWorkbook(&book);
}

XlsWorkbook& CExcelApplication::NewBook()
{
    // Each workbook lives in its own heap object, so its address stays fixed as the vector grows,
    // and raw pointers in handles stay valid while the application object lives.
    m_books.push_back(std::make_unique<XlsWorkbook>());
    return *m_books.back();
}

// ---- Cell writing ----

XlsValue ExcelText(std::string text) { return XlsValue::Text(std::move(text)); }

XlsValue ExcelFixed(double value, int decimals)
{
    // The value is formatted and then read back, so the cell holds the figure the formatted text
    // shows, tagged with the same number of places.
    return XlsValue::Number(ReadLeadingNumber(FormatFixed(value, decimals)), decimals);
}

XlsValue ExcelAmount(const std::string& amountFormat, double value)
{
    return ExcelFixed(value, AmountFormatDecimals(amountFormat));
}

// A decimals value of -1 marks the general number format.
XlsValue ExcelNumber(double value) { return XlsValue::Number(value, -1); }

void WritePlainCell(CExcelWorksheet& sheet, const std::string& address, const XlsValue& content)
{
    // An address that does not parse gives an invalid range, and the write then does nothing.
    CExcelRange range = sheet.GetRange(address, address);
    range.SetFormulaR1C1Local(content);
}

void WriteTableCell(CExcelWorksheet& sheet, const std::string& first, const std::string& last,
                    const ExcelContent& content, int hAlign, bool wrap)
{
    CExcelRange range = sheet.GetRange(first, last);
    if (first != last) range.SetMergeCells(1);
    // Blank content (nullopt) skips the write, so the template's text stays while border and
    // alignment still apply.
    if (content) range.SetFormulaR1C1Local(*content);
    range.GetBorders().SetLineStyle(1);
    range.SetVerticalAlignment(kXlCenter);
    range.SetHorizontalAlignment(hAlign);
    if (wrap) range.SetWrapText(1);
}

void WriteTableRow(CExcelWorksheet& sheet, int row, std::initializer_list<ExcelRowCell> cells)
{
    const std::string number = std::to_string(row);
    for (const ExcelRowCell& cell : cells) {
        // The address is the column letters followed by the row number; for example, "C" on row 12
        // gives "C12".
        const std::string address = cell.column + number;
        WriteTableCell(sheet, address, address, cell.content, cell.look.hAlign, cell.look.wrap);
    }
}

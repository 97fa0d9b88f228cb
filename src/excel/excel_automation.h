// The spreadsheet objects the export drives, under the names and with the
// operations the sheet writers use: application, workbooks, workbook, sheets,
// sheet, range and borders. They work on an in-memory workbook (xls_workbook.h)
// that the .xlsx writer saves afterwards, so no office program runs during an
// export. Each wrapper is a small handle; copying one copies the handle.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "excel/xls_workbook.h"

// Alignment codes of the spreadsheet's object model.
inline constexpr int kXlCenter = -4108;
inline constexpr int kXlLeft = -4131;
inline constexpr int kXlRight = -4152;
inline constexpr int kXlTop = -4160;
inline constexpr int kXlBottom = -4107;

class CExcelBorders {
public:
    CExcelBorders() = default;
    CExcelBorders(XlsSheet* sheet, const XlsRange& range) : m_sheet(sheet), m_range(range) {}
    // 1 (continuous) draws a thin line round every cell of the range; 0 none.
    void SetLineStyle(int style);

private:
    XlsSheet* m_sheet = nullptr;
    XlsRange m_range;
};

class CExcelRange {
public:
    CExcelRange() = default;
    CExcelRange(XlsSheet* sheet, const XlsRange& range) : m_sheet(sheet), m_range(range) {}
    bool IsValid() const { return m_sheet != nullptr; }
    const XlsRange& Range() const { return m_range; }

    CExcelBorders GetBorders() const { return {m_sheet, m_range}; }
    // The content of the range: of its top-left cell, which holds a merged
    // block's content. A text is taken as it stands, never as a formula.
    void SetFormulaR1C1Local(const XlsValue& content);
    void SetHorizontalAlignment(int code);
    void SetVerticalAlignment(int code);
    void SetMergeCells(int merge);
    void SetWrapText(int wrap);

private:
    template <class F>
    void ForEachCell(F change);

    XlsSheet* m_sheet = nullptr;
    XlsRange m_range;
};

class CExcelWorksheet {
public:
    CExcelWorksheet() = default;
    CExcelWorksheet(XlsWorkbook* book, int number) : m_book(book), m_number(number) {}
    bool IsValid() const { return m_book && m_book->Sheet(m_number); }
    int Number() const { return m_number; }
    XlsSheet* Sheet() const { return m_book ? m_book->Sheet(m_number) : nullptr; }

    void Activate();
    // The block from the first to the last address ("B6", "H6"). An address
    // that is no cell gives an invalid range whose operations do nothing, and
    // the workbook remembers the fault.
    CExcelRange GetRange(const std::string& first, const std::string& last) const;

private:
    XlsWorkbook* m_book = nullptr;
    int m_number = 0;
};

class CExcelWorksheets {
public:
    CExcelWorksheets() = default;
    explicit CExcelWorksheets(XlsWorkbook* book) : m_book(book) {}
    // Sheet n, counted from 1; a sheet the workbook lacks gives an invalid
    // sheet and the workbook remembers the fault.
    CExcelWorksheet GetItem(int number) const;
    int GetCount() const { return m_book ? m_book->SheetCount() : 0; }

private:
    XlsWorkbook* m_book = nullptr;
};

class CExcelWorkbook {
public:
    CExcelWorkbook() = default;
    explicit CExcelWorkbook(XlsWorkbook* book) : m_book(book) {}
    bool IsValid() const { return m_book != nullptr; }
    CExcelWorksheets GetWorksheets() const { return CExcelWorksheets(m_book); }
    XlsWorkbook* Book() const { return m_book; }

private:
    XlsWorkbook* m_book = nullptr;
};

class CExcelApplication;

class CExcelWorkbooks {
public:
    CExcelWorkbooks() = default;
    explicit CExcelWorkbooks(CExcelApplication* app) : m_app(app) {}
    // A new workbook made from the template file: an invalid workbook, with the
    // reason in *error, when the template is missing or damaged.
    CExcelWorkbook Add(const std::string& templatePath, std::string* error);

private:
    CExcelApplication* m_app = nullptr;
};

// Owns the workbooks of one export.
class CExcelApplication {
public:
    CExcelWorkbooks GetWorkbooks() { return CExcelWorkbooks(this); }
    // Kept for the driver's order of steps; the workbook is shown once it is a
    // file (the hand-over), so these only record the request.
    void SetVisible(bool visible) { m_bVisible = visible; }
    void SetUserControl(bool control) { m_bUserControl = control; }
    bool Visible() const { return m_bVisible; }
    bool UserControl() const { return m_bUserControl; }

    XlsWorkbook& NewBook();

private:
    std::vector<std::unique_ptr<XlsWorkbook>> m_books;
    bool m_bVisible = false;
    bool m_bUserControl = false;
};

// ---- Cell writing shared by every sheet writer ----

// The content of a table cell: a value, or none for a blank cell, which keeps
// what the template holds and only takes border and alignment.
using ExcelContent = std::optional<XlsValue>;

// A text cell's content, as it stands.
XlsValue ExcelText(std::string text);
// A number shown with `decimals` places: the cell holds exactly the number its
// formatted text reads (rounded half away from zero), so the sheet shows that
// text and sums add the shown figures.
XlsValue ExcelFixed(double value, int decimals);
// A money figure in one of the project's amount formats ("%.0f", "%.1f", "%.2f").
XlsValue ExcelAmount(const std::string& amountFormat, double value);
// A number in the general format (the programs' rates).
XlsValue ExcelNumber(double value);

// The content of one cell, without border, alignment or wrap.
void WritePlainCell(CExcelWorksheet& sheet, const std::string& address, const XlsValue& content);
// One bordered table cell (first == last) or a merged block: merged first,
// then the content, border, vertical centring, the horizontal alignment and,
// when asked, wrapping.
void WriteTableCell(CExcelWorksheet& sheet, const std::string& first, const std::string& last,
                    const ExcelContent& content, int hAlign, bool wrap);

// How a table cell is aligned and whether it wraps; the kinds of table cell.
struct ExcelCellLook {
    int hAlign;
    bool wrap;
};
inline constexpr ExcelCellLook kSequenceCell{kXlCenter, false};  // the row's running number
inline constexpr ExcelCellLook kLabelCell{kXlCenter, true};      // a group name, 小计, 总计
inline constexpr ExcelCellLook kTextCell{kXlLeft, true};         // a name, unit or description
inline constexpr ExcelCellLook kCodeCell{kXlLeft, false};        // a code
inline constexpr ExcelCellLook kAmountCell{kXlRight, false};     // a quantity, price or amount

// One cell of a table row: its column letter(s), content and look.
struct ExcelRowCell {
    const char* column;
    ExcelContent content;
    ExcelCellLook look;
};
// Writes the cells of one table row, each a single bordered cell.
void WriteTableRow(CExcelWorksheet& sheet, int row, std::initializer_list<ExcelRowCell> cells);
// The table row number of a sheet row: 1 on row 6.
inline int TableRowNumber(int row) { return row - 5; }

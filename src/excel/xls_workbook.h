// The workbook of a spreadsheet export, held in memory: sheets of typed cells
// (text, a number with its decimals, or nothing), one look per cell, merged
// blocks, column widths and row heights. The template fills it, the sheet
// writers change it cell by cell, and the .xlsx writer turns it into a file.
// Nothing here parses a text: a cell's text is shown exactly as written.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Horizontal alignment of a cell.
enum class XlsAlign : std::uint8_t { General, Left, Centre, Right };
// Vertical alignment of a cell.
enum class XlsVAlign : std::uint8_t { Bottom, Centre, Top };

// The look of a cell. `decimals` is the number format of a number cell
// (-1: the general format, else a fixed number of decimals).
struct XlsStyle {
    XlsAlign hAlign = XlsAlign::General;
    XlsVAlign vAlign = XlsVAlign::Bottom;
    bool border = false;
    bool wrap = false;
    bool bold = false;
    std::uint8_t fontSize = 0;  // points; 0 = the workbook's default
    std::int8_t decimals = -1;
    bool operator==(const XlsStyle&) const = default;
};

enum class XlsCellKind : std::uint8_t { Empty, Text, Number };

// A cell's content as a writer hands it over.
struct XlsValue {
    XlsCellKind kind = XlsCellKind::Empty;
    std::string text;
    double number = 0;
    int decimals = -1;  // number format of a number; -1 general

    static XlsValue Text(std::string text) { return {XlsCellKind::Text, std::move(text), 0, -1}; }
    static XlsValue Number(double value, int decimals = -1) { return {XlsCellKind::Number, {}, value, decimals}; }
    bool operator==(const XlsValue&) const = default;
};

struct XlsCell {
    std::string text;
    double number = 0;
    std::uint16_t style = 0;  // index into the workbook's styles; 0 = default look
    XlsCellKind kind = XlsCellKind::Empty;
};

// A block of cells, 0-based and inclusive.
struct XlsRange {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool operator==(const XlsRange&) const = default;
    bool Single() const { return row1 == row2 && col1 == col2; }
    bool Contains(int row, int col) const { return row >= row1 && row <= row2 && col >= col1 && col <= col2; }
};

// "B6" -> row 5, column 1. False for anything that is not letters then a row
// number (columns A to XFD, rows 1 to 1048576).
bool ParseCellAddress(std::string_view address, int* row, int* col);
// Column 1 -> "B".
std::string ColumnLetters(int col);
// "B6" for row 5, column 1.
std::string CellAddress(int row, int col);

class XlsWorkbook;

class XlsSheet {
public:
    XlsSheet(XlsWorkbook& book, std::string name) : m_book(book), m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }

    // The cell, or none when it was never touched.
    const XlsCell* Cell(int row, int col) const;
    // The cell, made when absent.
    XlsCell& At(int row, int col);

    // Content: a text, a number with its format, or an emptied cell.
    void SetValue(int row, int col, const XlsValue& value);
    XlsValue Value(int row, int col) const;
    const XlsStyle& Style(int row, int col) const;
    void SetStyle(int row, int col, const XlsStyle& style);

    // Merges a block; blocks it overlaps are undone first. The content of the
    // block is that of its top-left cell.
    void Merge(const XlsRange& range);
    // The block a cell lies in, or none.
    const XlsRange* MergeAt(int row, int col) const;
    // Every block, in the order merged (undone ones left out).
    std::vector<XlsRange> Merges() const;
    std::size_t MergeCount() const { return m_mergeCount; }

    void SetColumnWidth(int col, double width) { m_colWidths[col] = width; }
    void SetRowHeight(int row, double height) { m_rowHeights[row] = height; }
    const std::map<int, double>& ColumnWidths() const { return m_colWidths; }
    const std::map<int, double>& RowHeights() const { return m_rowHeights; }

    // Printed across (landscape) instead of upright; every sheet prints one
    // page wide.
    void SetLandscape(bool landscape) { m_bLandscape = landscape; }
    bool Landscape() const { return m_bLandscape; }
    // Rows printed again at the top of every page (0-based, inclusive); a
    // first row of -1 prints none.
    void SetRepeatRows(int first, int last)
    {
        m_repeatFirst = first;
        m_repeatLast = last;
    }
    int RepeatFirst() const { return m_repeatFirst; }
    int RepeatLast() const { return m_repeatLast; }

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ColumnCount(int row) const
    {
        return row < RowCount() ? static_cast<int>(m_rows[static_cast<std::size_t>(row)].size()) : 0;
    }

    XlsWorkbook& Book() const { return m_book; }

private:
    static std::uint64_t Key(int row, int col)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
    }

    XlsWorkbook& m_book;
    std::string m_name;
    std::vector<std::vector<XlsCell>> m_rows;
    std::vector<XlsRange> m_merges;  // an undone block has row1 = -1
    std::unordered_map<std::uint64_t, std::uint32_t> m_mergeCells;  // every cell of a block -> block
    std::size_t m_mergeCount = 0;
    std::map<int, double> m_colWidths;
    std::map<int, double> m_rowHeights;
    bool m_bLandscape = false;
    int m_repeatFirst = -1;
    int m_repeatLast = -1;
};

class XlsWorkbook {
public:
    XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    XlsSheet& AddSheet(std::string name);
    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    // Sheets are numbered from 1, as the export counts them.
    XlsSheet* Sheet(int number);
    const XlsSheet* Sheet(int number) const;

    // The sheet shown when the file opens (1-based); every activation is kept
    // in order.
    void Activate(int number);
    int ActiveSheet() const { return m_active; }
    const std::vector<int>& Activations() const { return m_activations; }

    // One entry per distinct look.
    std::uint16_t InternStyle(const XlsStyle& style);
    const XlsStyle& StyleAt(std::uint16_t index) const { return m_styles[index]; }
    std::size_t StyleCount() const { return m_styles.size(); }

    // The first fault a writer ran into (an address that is no cell, a sheet
    // that does not exist); empty while all is well.
    void Fail(const std::string& what)
    {
        if (m_error.empty()) m_error = what;
    }
    const std::string& Error() const { return m_error; }

private:
    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
    std::vector<XlsStyle> m_styles;
    std::unordered_map<std::uint64_t, std::uint16_t> m_styleIndex;  // packed look -> index
    int m_active = 1;
    std::vector<int> m_activations;
    std::string m_error;
};

/*
 * Holds the workbook in memory. Each sheet keeps rows of cells that grow on demand, its merged
 * blocks with a map from every covered cell to its block, and widths and heights by index. A cell
 * keeps no look of its own, only an index into the workbook's table of distinct looks. The
 * constructor interns the default look first, so index 0 always means it. A number's decimals live
 * in that look, so storing a number re-interns the cell's look.
 */
#include "excel/xls_workbook.h"

#include <limits>

namespace {

// The spreadsheet's limits, checked by ParseCellAddress.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Alignments take four bits each, border, wrap and bold take bits 8 to 10, the font size bits 16
// to 23 and the decimals an unsigned byte from bit 24 (-1 becomes 255); no two fields share a bit,
// so only equal looks share a key.
std::uint64_t PackStyle(const XlsStyle& s)
{
    return static_cast<std::uint64_t>(s.hAlign) | static_cast<std::uint64_t>(s.vAlign) << 4 |
           static_cast<std::uint64_t>(s.border) << 8 | static_cast<std::uint64_t>(s.wrap) << 9 |
           static_cast<std::uint64_t>(s.bold) << 10 | static_cast<std::uint64_t>(s.fontSize) << 16 |
           static_cast<std::uint64_t>(static_cast<std::uint8_t>(s.decimals)) << 24;
}

// Returned by Style for a cell that was never touched, so callers always get a reference.
const XlsStyle kDefaultStyle{};

}  // namespace

// Columns count in base 26 without a zero (A 1, Z 26, AA 27, XFD 16384) over at most three
// capitals; lower case, a fourth letter, no row, or a row starting with 0 give false. "AB12" gives
// c = 28 and r = 12, so row 11 and column 27.
bool ParseCellAddress(std::string_view address, int* row, int* col)
{
    std::size_t i = 0;
    long c = 0;
    while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z' && i < 3) {
        c = c * 26 + (address[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxColumns) return false;
    if (i == address.size() || address[i] == '0') return false;
    long r = 0;
    for (; i < address.size(); ++i) {
        if (address[i] < '0' || address[i] > '9') return false;
        r = r * 10 + (address[i] - '0');
        if (r > kMaxRows) return false;
    }
    *row = static_cast<int>(r - 1);
    *col = static_cast<int>(c - 1);
    return true;
}

std::string ColumnLetters(int col)
{
    std::string letters;
    // Column 27 gives n = 28, letter B, then n = 1, letter A, so "AB"; a negative column gives an
    // empty string.
    for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string CellAddress(int row, int col) { return ColumnLetters(col) + std::to_string(row + 1); }

// ---- XlsSheet ----

const XlsCell* XlsSheet::Cell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= RowCount()) return nullptr;
    const auto& cells = m_rows[static_cast<std::size_t>(row)];
    return col < static_cast<int>(cells.size()) ? &cells[static_cast<std::size_t>(col)] : nullptr;
}

XlsCell& XlsSheet::At(int row, int col)
{
    if (row >= RowCount()) m_rows.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = m_rows[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(col) + 1);
    return cells[static_cast<std::size_t>(col)];
}

void XlsSheet::SetValue(int row, int col, const XlsValue& value)
{
    XlsCell& cell = At(row, col);
    // An empty text clears the cell: a spreadsheet keeps no empty strings.
    cell.kind = value.kind == XlsCellKind::Text && value.text.empty() ? XlsCellKind::Empty : value.kind;
    cell.text = value.kind == XlsCellKind::Text ? value.text : std::string();
    cell.number = value.kind == XlsCellKind::Number ? value.number : 0;
    if (value.kind == XlsCellKind::Number) {
        // Keeps the rest of the cell's look and swaps in the decimals; a text or an emptied cell
        // leaves the look's decimals as they were, and Value reports -1 for them.
        XlsStyle style = m_book.StyleAt(cell.style);
        style.decimals = static_cast<std::int8_t>(value.decimals);
        cell.style = m_book.InternStyle(style);
    }
}

XlsValue XlsSheet::Value(int row, int col) const
{
    const XlsCell* cell = Cell(row, col);
    if (!cell) return {};
    XlsValue v;
    v.kind = cell->kind;
    v.text = cell->text;
    v.number = cell->number;
    v.decimals = cell->kind == XlsCellKind::Number ? m_book.StyleAt(cell->style).decimals : -1;
    return v;
}

const XlsStyle& XlsSheet::Style(int row, int col) const
{
    const XlsCell* cell = Cell(row, col);
    return cell ? m_book.StyleAt(cell->style) : kDefaultStyle;
}

void XlsSheet::SetStyle(int row, int col, const XlsStyle& style) { At(row, col).style = m_book.InternStyle(style); }

void XlsSheet::Merge(const XlsRange& range)
{
    // Undo every block the new one overlaps, so that no cell lies in two.
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c) {
            // Erasing the old block's cells from the map means a later cell of the same block
            // finds nothing, so each overlapped block is undone and counted off once.
            auto it = m_mergeCells.find(Key(r, c));
            if (it == m_mergeCells.end()) continue;
            XlsRange& old = m_merges[it->second];
            for (int orow = old.row1; orow <= old.row2; ++orow)
                for (int ocol = old.col1; ocol <= old.col2; ++ocol) m_mergeCells.erase(Key(orow, ocol));
            old.row1 = -1;
            --m_mergeCount;
        }
    const auto index = static_cast<std::uint32_t>(m_merges.size());
    m_merges.push_back(range);
    ++m_mergeCount;
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c) m_mergeCells.emplace(Key(r, c), index);
    At(range.row2, range.col2);  // the block's cells exist, for the file writer's loop
}

const XlsRange* XlsSheet::MergeAt(int row, int col) const
{
    // The pointer points into m_merges, which the next Merge may move when it adds a block.
    auto it = m_mergeCells.find(Key(row, col));
    return it == m_mergeCells.end() ? nullptr : &m_merges[it->second];
}

std::vector<XlsRange> XlsSheet::Merges() const
{
    std::vector<XlsRange> blocks;
    blocks.reserve(m_mergeCount);
    for (const XlsRange& r : m_merges)
        if (r.row1 >= 0) blocks.push_back(r);
    return blocks;
}

// ---- XlsWorkbook ----

XlsWorkbook::XlsWorkbook() { InternStyle(XlsStyle{}); }

XlsSheet& XlsWorkbook::AddSheet(std::string name)
{
    m_sheets.push_back(std::make_unique<XlsSheet>(*this, std::move(name)));
    return *m_sheets.back();
}

XlsSheet* XlsWorkbook::Sheet(int number)
{
    return number >= 1 && number <= SheetCount() ? m_sheets[static_cast<std::size_t>(number) - 1].get() : nullptr;
}

const XlsSheet* XlsWorkbook::Sheet(int number) const
{
    return number >= 1 && number <= SheetCount() ? m_sheets[static_cast<std::size_t>(number) - 1].get() : nullptr;
}

void XlsWorkbook::Activate(int number)
{
    m_active = number;
    m_activations.push_back(number);
}

std::uint16_t XlsWorkbook::InternStyle(const XlsStyle& style)
{
    const std::uint64_t key = PackStyle(style);
    auto it = m_styleIndex.find(key);
    if (it != m_styleIndex.end()) return it->second;
    // Once the table holds 65535 looks, a new look gets index 0, the default look, instead of an
    // entry of its own.
    if (m_styles.size() >= std::numeric_limits<std::uint16_t>::max()) return 0;
    const auto index = static_cast<std::uint16_t>(m_styles.size());
    m_styles.push_back(style);
    m_styleIndex.emplace(key, index);
    return index;
}

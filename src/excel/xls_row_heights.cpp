#include "excel/xls_row_heights.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/numbers.h"
#include "platform/text.h"

namespace {

// The sheets' font when a cell names none, in points.
constexpr double kDefaultFontPoints = 10.5;
// One line of text takes its font's size and this much more again.
constexpr double kLineSpacing = 1.36;

std::size_t CharacterLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// Lines of one paragraph (no line feed in it).
int ParagraphLines(std::string_view text, long capacity)
{
    int lines = 1;
    long used = 0;
    auto place = [&](long width) {
        if (used + width <= capacity) {
            used += width;
            return;
        }
        if (used > 0) {
            ++lines;
            used = 0;
        }
        // A word wider than the cell goes on over as many lines as it fills.
        while (width > capacity) {
            ++lines;
            width -= capacity;
        }
        used = width;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == ' ') {
            // A space at the edge is where the line breaks; it takes no room.
            if (used + 1 <= capacity)
                ++used;
            else {
                ++lines;
                used = 0;
            }
            ++i;
        } else if (ch < 0x80) {
            std::size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 && text[end] != ' ') ++end;
            place(static_cast<long>(end - i));
            i = end;
        } else {
            // Lines may break after any Chinese character.
            const std::size_t length = std::min(CharacterLength(ch), text.size() - i);
            place(static_cast<long>(GbkLength(text.substr(i, length))));
            i += length;
        }
    }
    return lines;
}

double RowHeight(const XlsSheet& sheet, int row)
{
    const auto& heights = sheet.RowHeights();
    const auto it = heights.find(row);
    return it == heights.end() ? kXlsDefaultRowHeight : it->second;
}

double BlockWidth(const XlsSheet& sheet, int col1, int col2)
{
    double width = 0;
    for (int c = col1; c <= col2; ++c) {
        const auto it = sheet.ColumnWidths().find(c);
        width += it == sheet.ColumnWidths().end() ? kXlsDefaultColumnWidth : it->second;
    }
    return width;
}

}  // namespace

int WrappedLineCount(std::string_view text, double width)
{
    const long capacity = std::max(1L, static_cast<long>(std::floor(width + 1e-9)));
    int lines = 0;
    for (;;) {
        const std::size_t feed = text.find('\n');
        lines += ParagraphLines(text.substr(0, feed), capacity);
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

double WrappedRowHeight(int lines, double points)
{
    const double height = lines * points * kLineSpacing;
    // Whole quarter points, as a spreadsheet keeps row heights.
    return std::max(kXlsDefaultRowHeight, std::ceil(height * 4) / 4);
}

void FitColumnsToFigures(XlsSheet& sheet)
{
    // The largest width a spreadsheet gives a column.
    constexpr double kMaxColumnWidth = 255;
    for (int row = 0; row < sheet.RowCount(); ++row)
        for (int col = 0; col < sheet.ColumnCount(row); ++col) {
            const XlsCell* cell = sheet.Cell(row, col);
            if (!cell || cell->kind != XlsCellKind::Number || !std::isfinite(cell->number)) continue;
            const XlsValue value = sheet.Value(row, col);
            const XlsRange* block = sheet.MergeAt(row, col);
            const XlsRange range = block ? *block : XlsRange{row, col, row, col};
            const double have = BlockWidth(sheet, range.col1, range.col2);
            // Sign, whole digits, point and decimals; rounding may add a
            // digit, so only a figure that comes near the width is written
            // out to be counted.
            const int decimals = std::max(value.decimals, 0);
            const double magnitude = std::fabs(value.number);
            const int whole = magnitude < 10 ? 1 : static_cast<int>(std::log10(magnitude)) + 1;
            if (whole + (decimals ? decimals + 1 : 0) + 2 < have) continue;
            const double shown = static_cast<double>(FormatFixed(value.number, decimals).size());
            if (shown <= have) continue;
            const auto last = sheet.ColumnWidths().find(range.col2);
            const double width = last == sheet.ColumnWidths().end() ? kXlsDefaultColumnWidth : last->second;
            sheet.SetColumnWidth(range.col2, std::min(width + (shown - have), kMaxColumnWidth));
        }
}

void FitRowsToWrappedText(XlsSheet& sheet)
{
    std::map<int, double> needs;
    struct TallBlock {
        int row1, row2;
        double height;
    };
    std::vector<TallBlock> tall;
    for (int row = 0; row < sheet.RowCount(); ++row)
        for (int col = 0; col < sheet.ColumnCount(row); ++col) {
            const XlsCell& cell = *sheet.Cell(row, col);
            if (cell.kind != XlsCellKind::Text) continue;
            const XlsStyle& look = sheet.Style(row, col);
            if (!look.wrap) continue;
            const XlsRange* block = sheet.MergeAt(row, col);
            const XlsRange range = block ? *block : XlsRange{row, col, row, col};
            const double width = BlockWidth(sheet, range.col1, range.col2);
            // Most texts fit one line: no need to follow their words.
            if (cell.text.find('\n') == std::string::npos && static_cast<double>(GbkLength(cell.text)) <= width)
                continue;
            const int lines = WrappedLineCount(cell.text, width);
            if (lines <= 1) continue;
            const double height = WrappedRowHeight(lines, look.fontSize ? look.fontSize : kDefaultFontPoints);
            if (range.row1 == range.row2)
                needs[row] = std::max(needs[row], height);
            else
                tall.push_back({range.row1, range.row2, height});
        }
    for (const auto& [row, height] : needs)
        if (RowHeight(sheet, row) < height) sheet.SetRowHeight(row, height);
    for (const TallBlock& b : tall) {
        double have = 0;
        for (int r = b.row1; r <= b.row2; ++r) have += RowHeight(sheet, r);
        if (have < b.height) sheet.SetRowHeight(b.row2, RowHeight(sheet, b.row2) + (b.height - have));
    }
}

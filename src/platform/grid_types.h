// Small value types of the grid: points and rectangles in grid client pixels,
// colours, text-format and state bits, cell addresses and ranges, keys and drop
// answers. Plain C++ so the table logic runs without a display.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

struct GridPoint {
    int x = 0;
    int y = 0;
    bool operator==(const GridPoint&) const = default;
};

struct GridSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const GridSize&) const = default;
};

// Left/top inclusive, right/bottom exclusive, like the drawing rectangles of the
// windows the system was laid out for.
struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(GridPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    GridPoint TopLeft() const { return {left, top}; }
    void Deflate(int dx, int dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
    bool Intersects(const GridRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool operator==(const GridRect&) const = default;
};

// A colour, or the marker "use the default cell's colour".
struct GridColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool isDefault = true;

    static constexpr GridColour Default() { return {}; }
    bool operator==(const GridColour&) const = default;
};

constexpr GridColour RGB(int r, int g, int b)
{
    return GridColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b), false};
}

// Text format bits of a cell, with the values the system's tables are written with
// ("centred" = 0x8025, "right" = 0x8026, "left" = 0x8024, "wrapped" = 0x8014).
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Cell state bits. Only the read-only bit is stored by callers; the grid reports
// focus and selection through the same word.
inline constexpr unsigned GVIS_FOCUSED = 0x0001;
inline constexpr unsigned GVIS_SELECTED = 0x0002;
inline constexpr unsigned GVIS_DROPHILITED = 0x0004;
inline constexpr unsigned GVIS_READONLY = 0x0008;
inline constexpr unsigned GVIS_MODIFIED = 0x0080;

// A cell address. (-1, -1) is "no cell".
class CCellID {
public:
    int row = -1;
    int col = -1;

    CCellID() = default;
    CCellID(int nRow, int nCol) : row(nRow), col(nCol) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID&) const = default;
};

// An inclusive rectangle of cells; invalid when any bound is negative.
class CCellRange {
public:
    CCellRange() = default;
    CCellRange(int minRow, int minCol, int maxRow, int maxCol)
        : m_nMinRow(minRow), m_nMinCol(minCol), m_nMaxRow(maxRow), m_nMaxCol(maxCol) {}

    int GetMinRow() const { return m_nMinRow; }
    int GetMinCol() const { return m_nMinCol; }
    int GetMaxRow() const { return m_nMaxRow; }
    int GetMaxCol() const { return m_nMaxCol; }
    int GetRowSpan() const { return m_nMaxRow - m_nMinRow + 1; }
    int GetColSpan() const { return m_nMaxCol - m_nMinCol + 1; }
    CCellID GetTopLeft() const { return {m_nMinRow, m_nMinCol}; }
    CCellID GetBottomRight() const { return {m_nMaxRow, m_nMaxCol}; }

    bool IsValid() const
    {
        return m_nMinRow >= 0 && m_nMinCol >= 0 && m_nMaxRow >= m_nMinRow && m_nMaxCol >= m_nMinCol;
    }
    bool InRange(int row, int col) const
    {
        return IsValid() && row >= m_nMinRow && row <= m_nMaxRow && col >= m_nMinCol && col <= m_nMaxCol;
    }
    bool InRange(const CCellID& c) const { return InRange(c.row, c.col); }
    bool operator==(const CCellRange&) const = default;

private:
    int m_nMinRow = -1;
    int m_nMinCol = -1;
    int m_nMaxRow = -1;
    int m_nMaxCol = -1;
};

// Keys the grid itself reacts to; everything else arrives as typed text.
enum class GridKey {
    None, Left, Right, Up, Down, Home, End, PageUp, PageDown, Tab, BackTab, Enter, Escape, Other
};

// What a drop target answers for a drag over a point.
enum class GridDropEffect { None = 0, Copy = 1, Move = 2 };

// The MIME type of a drag that carries nothing but the request to copy into the
// grid: the dragging side inserts its own items when the grid answers "copy".
inline constexpr const char* kGridCopyMimeType = "application/x-korvante-grid-copy";

// A row-image list: a strip of equal images in one picture; `source` is a path
// or resource name the window layer can load. Images are numbered from 0.
struct CGridImageList {
    std::string source;
    int imageWidth = 16;
    int imageHeight = 16;
    GridColour maskColour = GridColour::Default();
};

// The printer font chosen by face, size and style. `height` is in logical
// units (grid pixels): negative gives the character height, 0 the default
// height (that of 9 points).
struct GridFontSpec {
    std::string face;
    int pointSizeTenths = 90;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int height = -12;
    bool operator==(const GridFontSpec&) const = default;
};

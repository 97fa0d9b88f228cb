// Printing of a grid: the print information a print loop hands from page to
// page, the page margins in character units, and the page layout, one pure
// function of the grid's sizes, the margins, the character size and the paper.
// Both the page count and the printing of each page take their rows from the
// same layout, so "共m页" is the number of pages that come out.
#pragma once
#include <vector>

#include "platform/grid_types.h"

// What the print loop and the preview tell a printing grid, and what the grid
// tells them back (the last page, once it has counted them).
class CPrintInfo {
public:
    bool m_bPreview = false;  // a preview, not a print
    int m_nCurPage = 1;       // page being printed, from 1
    GridRect m_rectDraw;      // drawing rectangle of the part being printed (logical units)

    void SetMaxPage(int nMaxPage) { m_nMaxPage = nMaxPage; }
    int GetMaxPage() const { return m_nMaxPage; }
    void SetMinPage(int nMinPage) { m_nMinPage = nMinPage; }
    int GetMinPage() const { return m_nMinPage; }

private:
    int m_nMinPage = 1;
    int m_nMaxPage = 0;
};

// Page margins in character units (multiples of the printer font's average
// character width or height). The bands that print are the header and footer,
// the left and right margins and the gap (the title block between the header
// and the column headings); top and bottom are kept for the settings' sake.
struct GridPrintMargins {
    int header = 10;
    int footer = 10;
    int left = 10;
    int right = 10;
    int top = 10;
    int bottom = 10;
    int gap = 10;
    bool operator==(const GridPrintMargins&) const = default;
};

// What the page layout is computed from.
struct GridPageLayoutInput {
    std::vector<int> colWidths;   // every column, the fixed ones first
    std::vector<int> rowHeights;  // every row, the fixed ones first
    int fixedRows = 0;
    int fixedCols = 0;
    GridPrintMargins margins;
    int cw = 0;        // average character width of the printer font (logical units)
    int ch = 0;        // character height
    GridSize paper;    // printable paper size in device pixels
    int minWidth = 0;  // the least width of the printed area between the margins
};

// The layout of every page in logical units (grid pixels). The logical page is
// as wide as the grid (or the least width asked for, when that is wider) plus
// the left and right margins and as high as the
// paper's proportions make it; logical x 0 is the left edge of the printed grid
// (the left margin lies at negative x). Down a page: the header band, the
// title block, the column headings, the rows, and the footer band at the bottom.
struct GridPageLayout {
    int cw = 0;
    int ch = 0;
    GridSize paper;
    int Wp = 0;             // logical page width
    int Hp = 0;             // logical page height
    int fixedHeight = 0;    // height of the heading rows
    int fixedWidth = 0;     // width of the fixed columns
    int pageHeight = 0;     // room for body rows on a page
    int pageWidth = 0;      // room for body columns on a page
    GridPrintMargins margins;
    std::vector<int> firstRows;  // first body row of each page; one entry per page
    int rowCount = 0;            // all rows of the grid

    int PageCount() const { return static_cast<int>(firstRows.size()); }
    // First and last row (inclusive) of page p (from 1); last < first when the
    // page has no body rows (a grid with none prints one page of headings).
    int FirstRow(int page) const;
    int LastRow(int page) const;

    // Bands of a page, each from the printed grid's left edge to its right edge.
    GridRect HeaderRect() const;
    GridRect TitleRect() const;
    GridRect FooterRect() const;
    int HeadingTop() const { return TitleRect().bottom; }
    int RowsTop() const { return HeadingTop() + fixedHeight; }
    int RowsBottom() const { return RowsTop() + pageHeight; }
    // The logical window that maps onto the whole paper.
    GridRect Window() const { return {-margins.left * cw, 0, -margins.left * cw + Wp, Hp}; }
};

// Lays out the pages. Rows go onto a page while their running height stays
// within the page height; a page always holds at least its first row, so a row
// taller than the page gets a page of its own and is cut at the page end, and
// no page is left empty. A grid without body rows gives one page.
GridPageLayout LayOutGridPages(const GridPageLayoutInput& input);

// a × b ÷ c rounded to the nearest integer (halves away from zero); 0 when c is 0.
int MulDiv(int a, int b, int c);

// The font the printer height of a point size comes from: logical units are
// grid pixels of a 96-dpi screen, so the height is −trunc(96 × tenths ÷ 720).
inline constexpr int kPrintLogicalDpi = 96;
int PrintFontHeight(int nPointSizeTenths);

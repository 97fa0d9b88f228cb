// The grid's printing: page layout, the begin of a print and the page printing.
#include <algorithm>
#include <cstdint>

#include "platform/grid.h"

namespace {

constexpr const char* kCharSample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";
constexpr int kCharSampleLength = 52;
constexpr GridColour kPrintLine = RGB(0, 0, 0);
// What the plain grid prints in its title block when no table gives a title.
constexpr const char* kDefaultPrintTitle = "表格";

// Page arithmetic runs in 64 bits and every length it keeps stays within
// this bound (far beyond any paper), so no width, height, margin or font
// size of the settings can overflow it, however extreme.
constexpr std::int64_t kLayoutLimit = std::int64_t(1) << 29;
// Margins in character units and the character size itself are kept within
// these, so that margin x character stays far inside the bound above.
constexpr int kMaxMarginUnits = 10000;
constexpr int kMaxCharUnit = 1000;

int LayoutUnits(std::int64_t v)
{
    return static_cast<int>(std::clamp(v, -kLayoutLimit, kLayoutLimit));
}

std::int64_t Sum(const std::vector<int>& v, std::size_t from, std::size_t to)
{
    std::int64_t s = 0;
    for (std::size_t i = from; i < to && i < v.size(); ++i) s = std::min(s + std::max(v[i], 0), kLayoutLimit);
    return s;
}

GridPrintMargins BoundedMargins(GridPrintMargins m)
{
    for (int* v : {&m.header, &m.footer, &m.left, &m.right, &m.top, &m.bottom, &m.gap})
        *v = std::clamp(*v, 0, kMaxMarginUnits);
    return m;
}

// The grid lines of a page, gathered cell by cell and drawn as the fewest
// lines: the pieces that continue one another on a row or down a column
// become one line.
class PrintLines {
public:
    void Horizontal(int y, int x0, int x1) { m_h.push_back({y, x0, x1}); }
    void Vertical(int x, int y0, int y1) { m_v.push_back({x, y0, y1}); }
    void Draw(CGridPainter& dc)
    {
        for (const Segment& s : Merge(m_h)) dc.DrawLine({s.from, s.at}, {s.to, s.at}, kPrintLine);
        for (const Segment& s : Merge(m_v)) dc.DrawLine({s.at, s.from}, {s.at, s.to}, kPrintLine);
    }

private:
    struct Segment {
        int at, from, to;  // a line at `at` from `from` up to, not including, `to`
        bool operator<(const Segment& o) const { return at != o.at ? at < o.at : from < o.from; }
    };
    static std::vector<Segment> Merge(std::vector<Segment> pieces)
    {
        std::sort(pieces.begin(), pieces.end());
        std::vector<Segment> merged;
        for (const Segment& p : pieces) {
            if (!merged.empty() && merged.back().at == p.at && p.from <= merged.back().to)
                merged.back().to = std::max(merged.back().to, p.to);
            else
                merged.push_back(p);
        }
        return merged;
    }
    std::vector<Segment> m_h, m_v;
};

}  // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0) return 0;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t n = p < 0 ? -p : p;
    const std::int64_t d = c < 0 ? -static_cast<std::int64_t>(c) : c;
    const std::int64_t q = (n + d / 2) / d;
    return static_cast<int>(negative ? -q : q);
}

int PrintFontHeight(int nPointSizeTenths)
{
    return static_cast<int>(-(std::int64_t{kPrintLogicalDpi} * std::max(nPointSizeTenths, 0) / 720));
}

// ---------------------------------------------------------------------------
// Page layout

int GridPageLayout::FirstRow(int page) const
{
    if (page < 1 || page > PageCount()) return rowCount;
    return firstRows[static_cast<std::size_t>(page - 1)];
}

int GridPageLayout::LastRow(int page) const
{
    if (page < 1 || page > PageCount()) return rowCount - 1;
    if (page < PageCount()) return firstRows[static_cast<std::size_t>(page)] - 1;
    return rowCount - 1;
}

GridRect GridPageLayout::HeaderRect() const
{
    return {0, 0, Wp - (margins.left + margins.right) * cw, margins.header * ch};
}

// The title block stands right below the header band. (Counting the header
// twice, once by moving the origin and once in the rectangle, would push the
// rows of a full page past the paper's bottom whenever 顶部 exceeds 底部.)
GridRect GridPageLayout::TitleRect() const
{
    return {0, margins.header * ch, Wp - (margins.left + margins.right) * cw,
            (margins.header + margins.gap) * ch};
}

GridRect GridPageLayout::FooterRect() const
{
    return {0, Hp - margins.footer * ch, Wp - (margins.left + margins.right) * cw, Hp};
}

GridPageLayout LayOutGridPages(const GridPageLayoutInput& in)
{
    GridPageLayout L;
    L.cw = std::clamp(in.cw, 0, kMaxCharUnit);
    L.ch = std::clamp(in.ch, 0, kMaxCharUnit);
    L.paper = in.paper;
    L.margins = BoundedMargins(in.margins);
    const GridPrintMargins& m = L.margins;
    L.rowCount = static_cast<int>(in.rowHeights.size());
    const int fixedRows = std::clamp(in.fixedRows, 0, L.rowCount);
    const auto cols = in.colWidths.size();
    const std::int64_t sideMargins = std::int64_t{m.left + m.right} * L.cw;
    const std::int64_t printed = std::max(Sum(in.colWidths, 0, cols), std::int64_t{std::max(in.minWidth, 0)});
    const std::int64_t Wp = std::min(printed + sideMargins, kLayoutLimit);
    L.Wp = static_cast<int>(Wp);
    // The paper's proportions: Wp x cy / cx, rounded, within the bound.
    L.Hp = in.paper.cx <= 0 ? 0
                            : LayoutUnits((Wp * std::max(in.paper.cy, 0) + in.paper.cx / 2) / in.paper.cx);
    L.fixedHeight = static_cast<int>(Sum(in.rowHeights, 0, static_cast<std::size_t>(fixedRows)));
    L.fixedWidth = static_cast<int>(Sum(in.colWidths, 0, static_cast<std::size_t>(std::max(in.fixedCols, 0))));
    L.pageHeight = LayoutUnits(std::int64_t{L.Hp} - std::int64_t{m.header + m.footer + m.gap} * L.ch -
                               L.fixedHeight);
    L.pageWidth = LayoutUnits(Wp - L.fixedWidth - sideMargins);

    // A page takes rows while they fit; the row that overflows starts the next
    // page, unless the page holds nothing yet (a row taller than the page).
    L.firstRows.push_back(fixedRows);
    std::int64_t sum = 0;
    int rowsOnPage = 0;
    for (int r = fixedRows; r < L.rowCount; ++r) {
        const std::int64_t h = std::max(in.rowHeights[static_cast<std::size_t>(r)], 0);
        if (h == 0) continue;  // a hidden row never opens a page
        if (rowsOnPage > 0 && sum + h > L.pageHeight) {
            L.firstRows.push_back(r);
            sum = 0;
            rowsOnPage = 0;
        }
        sum += h;
        ++rowsOnPage;
    }
    return L;
}

int CGridCtrl::GetPrintColumnWidth(int nCol) const
{
    if (nCol >= 0 && static_cast<std::size_t>(nCol) < m_printColWidths.size())
        return m_printColWidths[static_cast<std::size_t>(nCol)];
    return GetColumnWidth(nCol);
}

GridPageLayout CGridCtrl::LayOutPages(int cw, int ch, GridSize paper) const
{
    GridPageLayoutInput in;
    in.colWidths.reserve(m_colWidths.size());
    for (int c = 0; c < GetColumnCount(); ++c) in.colWidths.push_back(GetPrintColumnWidth(c));
    in.rowHeights.reserve(m_rows.size());
    for (const auto& row : m_rows) in.rowHeights.push_back(row->height);
    in.fixedRows = m_nFixedRows;
    in.fixedCols = m_nFixedCols;
    in.margins = m_printMargins;
    in.cw = cw;
    in.ch = ch;
    in.paper = paper;
    in.minWidth = m_nMinPrintWidth;
    return LayOutGridPages(in);
}

// ---------------------------------------------------------------------------
// Printing

void CGridCtrl::SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                                   int nTopMargin, int nBottomMargin, int nGap)
{
    auto set = [](int& field, int value) {
        if (value >= 0) field = value;
    };
    set(m_printMargins.header, nHeaderHeight);
    set(m_printMargins.footer, nFooterHeight);
    set(m_printMargins.left, nLeftMargin);
    set(m_printMargins.right, nRightMargin);
    set(m_printMargins.top, nTopMargin);
    set(m_printMargins.bottom, nBottomMargin);
    set(m_printMargins.gap, nGap);
}

void CGridCtrl::SelectPrintFont(CGridPainter& dc)
{
    // A grid never prints without a printer font: 9-point 宋体 stands in.
    if (!m_bHasPrintFont) SetPrintFont("宋体", 90, 0);
    dc.SelectFont(m_printFont);
}

void CGridCtrl::OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    SetPrintFont("宋体", 90, 0);
    pDC->SelectFont(m_printFont);
    const GridSize sample = pDC->TextExtent(kCharSample);
    m_printLayout = LayOutPages(sample.cx / kCharSampleLength, sample.cy, pDC->DeviceSize());
    pInfo->SetMaxPage(m_printLayout.PageCount());
    pInfo->m_nCurPage = 1;
}

void CGridCtrl::OnEndPrinting(CGridPainter*, CPrintInfo*)
{
    ReleasePrintFont();
}

void CGridCtrl::OnPrint(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    const GridPageLayout& L = m_printLayout;
    const int page = pInfo->m_nCurPage;
    if (page < 1 || page > L.PageCount()) return;
    CGridPainter& dc = *pDC;
    SelectPrintFont(dc);
    dc.SetMapping(L.Window(), L.paper);

    pInfo->m_rectDraw = L.HeaderRect();
    PrintHeader(pDC, pInfo);
    pInfo->m_rectDraw = L.TitleRect();
    PrintTitle(pDC, pInfo);
    SelectPrintFont(dc);

    PrintRows(dc, L.FirstRow(page), L.LastRow(page), L.HeadingTop(), L.RowsBottom());

    pInfo->m_rectDraw = L.FooterRect();
    PrintFooter(pDC, pInfo);
    dc.SetClip(nullptr);
}

// Headings first, then the page's rows, each cell in its rectangle and a block
// once over the part of it that lies on the page. Lines run along the bottom and
// right edge of every cell except inside a block; a block cut by the page end
// is closed by a line under the page's last row.
void CGridCtrl::PrintRows(CGridPainter& dc, int firstRow, int lastRow, int top, int bottom)
{
    const int cols = GetColumnCount();
    const GridPageLayout& L = m_printLayout;
    const int right = L.fixedWidth + L.pageWidth;
    // Widths and heights as the layout bounds them, so no sum below overflows.
    auto width = [this](int c) { return LayoutUnits(std::max(GetPrintColumnWidth(c), 0)); };
    auto height = [this](int r) { return LayoutUnits(GetRowHeight(r)); };
    std::vector<int> colLeft(static_cast<std::size_t>(cols) + 1, 0);
    for (int c = 0; c < cols; ++c)
        colLeft[static_cast<std::size_t>(c) + 1] =
            LayoutUnits(std::int64_t{colLeft[static_cast<std::size_t>(c)]} + width(c));
    const bool hLines = (m_nGridLines & GVL_HORZ) != 0;
    const bool vLines = (m_nGridLines & GVL_VERT) != 0;
    PrintLines lines;

    auto band = [&](int r0, int r1, int y0, int yLimit) {
        int y = y0;
        for (int r = r0; r <= r1; ++r) {
            const int h = height(r);
            if (h <= 0) continue;
            const GridRect clip{0, y, right, std::min(y + h, yLimit)};
            for (int c = 0; c < cols; ++c) {
                const int w = width(c);
                if (w <= 0) continue;
                const int x = colLeft[static_cast<std::size_t>(c)];
                CGridCell* cell = FindCell(r, c) ? GetCell(r, c) : nullptr;
                if (cell && !cell->m_bCovered) {
                    GridRect rect{x, y, x + w, y + h};
                    if (cell->IsMergeOwner()) {
                        for (int k = 1; k <= cell->m_nExtraCols && c + k < cols; ++k)
                            rect.right = LayoutUnits(std::int64_t{rect.right} + width(c + k));
                        int yy = y + h;
                        for (int k = 1; k <= cell->m_nExtraRows && r + k <= r1; ++k) {
                            const int hk = std::max(height(r + k), 0);
                            if (yy + hk > yLimit) break;
                            yy += hk;
                        }
                        rect.bottom = yy;
                    }
                    cell->Draw(dc, r, c, rect, false);
                }
                const bool notLastRow = cell && cell->m_bNotLastRow;
                const bool notLastCol = cell && cell->m_bNotLastCol;
                if (hLines && !notLastRow) lines.Horizontal(clip.bottom - 1, x, x + w);
                if (vLines && !notLastCol) lines.Vertical(x + w - 1, y, clip.bottom);
            }
            y += h;
            if (y >= yLimit) return y;
        }
        return y;
    };

    // Nothing prints below the page's rows: a row taller than the page is cut
    // at the page end (texts clip to their cells themselves).
    const GridRect area{-L.margins.left * L.cw, top, right + L.margins.right * L.cw, bottom};
    dc.SetClip(&area);
    const int fixedRows = std::min(m_nFixedRows, GetRowCount());
    const int headingBottom = band(0, fixedRows - 1, top, bottom);
    const int y = std::min(band(firstRow, lastRow, headingBottom, bottom), bottom);

    // Close the blocks that go on below the page's last row.
    int last = lastRow;
    while (last >= firstRow && GetRowHeight(last) <= 0) --last;
    if (hLines && last >= firstRow) {
        for (int c = 0; c < cols; ++c) {
            const CGridCell* cell = FindCell(last, c);
            const int w = width(c);
            if (cell && cell->m_bNotLastRow && w > 0) {
                const int x = colLeft[static_cast<std::size_t>(c)];
                lines.Horizontal(y - 1, x, x + w);
            }
        }
    }
    // The table's outer edges above and left.
    if (m_nGridLines != GVL_NONE && y > top) {
        lines.Horizontal(top, 0, std::min(right, colLeft.back()));
        lines.Vertical(0, top, y);
    }
    lines.Draw(dc);
    dc.SetClip(nullptr);
}

void CGridCtrl::PrintHeader(CGridPainter*, CPrintInfo*) {}

void CGridCtrl::PrintFooter(CGridPainter*, CPrintInfo*) {}

void CGridCtrl::PrintTitle(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo) return;
    CGridPainter& dc = *pDC;
    const GridRect r = pInfo->m_rectDraw;
    GridFontSpec font = m_bHasPrintFont ? m_printFont : GridFontSpec{"宋体"};
    font.bold = true;
    font.height = -32;
    dc.SelectFont(font);
    const GridRect upper{r.left, r.top, r.right, r.bottom - (r.bottom - r.top) / 3};
    constexpr unsigned kLine = DT_SINGLELINE | DT_NOPREFIX;
    dc.DrawText(upper, kDefaultPrintTitle, DT_CENTER | DT_VCENTER | kLine, kPrintLine);
    dc.DrawText(r, kDefaultPrintTitle, DT_RIGHT | DT_TOP | kLine, kPrintLine);
    dc.DrawText(r, kDefaultPrintTitle, DT_LEFT | DT_BOTTOM | kLine, kPrintLine);
    dc.DrawLine({r.left, r.bottom - 1}, {r.right, r.bottom - 1}, kPrintLine);
    dc.DrawLine({r.left, r.top}, {r.right, r.top}, kPrintLine);
    SelectPrintFont(dc);
}

bool CGridCtrl::OnDraw(CGridPainter&, const GridRect&)
{
    return false;
}

GridSize CGridCtrl::OwnDrawingSize(CGridPainter&)
{
    return {};
}

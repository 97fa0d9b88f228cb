/*
 * Implements the calculation grid's own cell types. Two text cells begin an edit with a source
 * text kept in the row's record, found through the item data of column 0, instead of the text they
 * show. The expand box draws a square with a plus while unchecked and a minus while checked, and
 * remembers where it was drawn. On a click inside the box it flips its state and asks
 * CXTGridCtrl::OnExpandBox to write or remove the rows below. The password cell starts its editor
 * empty. The overview's check box writes its state into the document and shows the matching cost
 * beside it.
 */
#include "pricing/xt_cells.h"

#include <algorithm>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/numbers.h"
#include "pricing/xt_grid.h"

KV_IMPLEMENT_GRIDCELL(CXTGridCell)
KV_IMPLEMENT_GRIDCELL(CZJOGridCell)
KV_IMPLEMENT_GRIDCELL(CXTGridCellCheck)
KV_IMPLEMENT_GRIDCELL(CGKCellCheck)
KV_IMPLEMENT_GRIDCELL(CPasswordGridCell)

namespace {

// The record of a data row of the cell's grid, or none.
CObject* DataRowRecord(const CGridCtrl* grid, int nRow)
{
    // Row 0 is the heading row. Out-of-range rows give null, so the casts below fail and the shown
    // text is edited.
    if (!grid || nRow <= 0 || nRow >= grid->GetRowCount()) return nullptr;
    return grid->GetItemData(nRow, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Editors of a source text

std::string CXTGridCell::GetEditText(int nRow, int nCol) const
{
    // Only column 4 edits an expression, and only on quota and bill item rows.
    if (nCol == 4) {
        CObject* record = DataRowRecord(m_pGrid, nRow);
        if (auto* quota = dynamic_cast<CQDDEO*>(record)) return quota->m_strQuantityExpr;
        if (auto* item = dynamic_cast<CQDXMO*>(record)) return item->m_strQuantityExpr;
    }
    return m_strText;
}

std::string CZJOGridCell::GetEditText(int nRow, int nCol) const
{
    if (auto* row = dynamic_cast<CZJO*>(DataRowRecord(m_pGrid, nRow))) {
        if (nCol == 2) return row->m_strName;
        if (nCol == 4) return row->m_strText;
    }
    return m_strText;
}

// ---------------------------------------------------------------------------
// Expand box

void CXTGridCellCheck::Reset()
{
    CGridCell::Reset();
    m_bChecked = 0;
    m_rect = {};
}

bool CXTGridCellCheck::SetCheck(bool bChecked)
{
    // Changed fires only when the state actually flips on a cell that has been drawn. The row
    // writers can set a cell not yet painted without marking it.
    const bool previous = m_bChecked != 0;
    m_bChecked = bChecked ? 1 : 0;
    if (previous != bChecked && !m_rect.IsEmpty()) Changed();
    return previous;
}

int CXTGridCellCheck::BoxSide() const
{
    // With no grid the arrow is taken as 17 pixels, giving a 12-pixel side.
    const int arrow = m_pGrid ? m_pGrid->GetScrollArrowWidth() : 17;
    return std::max(0, arrow - 5);
}

GridRect CXTGridCellCheck::GetCheckPlacement(const GridRect& cellRect) const
{
    // With a margin of 4 and a 12-pixel side, a cell at (100,20) gets the box (102,22,114,34).
    const int inset = GetMargin() - 2;
    const int side = BoxSide();
    const int left = cellRect.left + inset;
    const int top = cellRect.top + inset;
    return {left, top, left + side, top + side};
}

bool CXTGridCellCheck::Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd)
{
    if (!CGridCell::Draw(painter, nRow, nCol, rect, bEraseBkgnd)) return false;
    m_rect = rect;
    const GridRect p = GetCheckPlacement(rect);
    // The drawn square is smaller than the placement: with the placement above it is
    // (100,22,110,32). The bar runs across at y=26, and the upright at x=104 is drawn only while
    // unchecked.
    const GridRect box{p.left - 2, p.top, p.right - 4, p.bottom - 2};
    painter.FillRect(box, gridcolours::kWindow);
    painter.FrameRect(box, gridcolours::kWindowText);
    painter.DrawLine({p.left - 2, p.top + 4}, {p.right - 4, p.top + 4}, gridcolours::kWindowText);
    if (!m_bChecked) painter.DrawLine({p.left + 2, p.top}, {p.left + 2, p.bottom - 2}, gridcolours::kWindowText);
    // From here on m_rect covers only the part of the cell right of the box, starting at x=110 in
    // the example.
    m_rect.left = p.right - 4;
    return true;
}

bool CXTGridCellCheck::GetTextRect(GridRect& rect) const
{
    // The text (a bill item's code) starts right of the box.
    const int boxEnd = GetCheckPlacement(rect).right - 4;
    // boxEnd is taken from the full cell rectangle, before the base narrows it by the margins.
    if (!CGridCell::GetTextRect(rect)) return false;
    // The text starts one pixel past the box but never beyond the rect's right edge.
    rect.left = std::min(std::max(rect.left, boxEnd + 1), rect.right);
    return true;
}

GridSize CXTGridCellCheck::GetCellExtent(CGridPainter& painter) const
{
    return CGridCell::GetCellExtent(painter);
}

bool CXTGridCellCheck::OnClick(GridPoint pointCellRelative, GridSize cellSize)
{
    // The hit test uses the full placement in cell-relative coordinates, a little larger than the
    // drawn square.
    const GridRect box = GetCheckPlacement({0, 0, cellSize.cx, cellSize.cy});
    if (!box.Contains(pointCellRelative)) return false;
    m_bChecked = m_bChecked ? 0 : 1;
    Changed();

    auto* grid = dynamic_cast<CXTGridCtrl*>(m_pGrid);
    if (!grid) return true;
    // The row acted on is the focus row. A focus outside the data rows falls back to the last row,
    // and a grid with no data rows only flips the box.
    int row = grid->GetFocusCell().row;
    const int lastRow = grid->GetRowCount() - 1;
    if (row <= 0 || row > lastRow) row = lastRow;
    if (row <= 0) return true;
    grid->OnExpandBox(row, m_bChecked != 0);
    return true;
}

// ---------------------------------------------------------------------------
// The overview's password cell

std::string CPasswordGridCell::GetEditText(int, int) const
{
    // The cell shows a sentence, not the password: there is nothing to edit
    // but a new number.
    return {};
}

// ---------------------------------------------------------------------------
// The overview's computed-cost box

bool CGKCellCheck::OnClick(GridPoint pointCellRelative, GridSize cellSize)
{
    // The base cell flips the box first, and its answer is returned whatever happens below.
    const bool taken = CGridCellCheck::OnClick(pointCellRelative, cellSize);
    auto* grid = dynamic_cast<CXTGridCtrl*>(m_pGrid);
    if (!grid || !grid->m_pDoc) return taken;
    const int row = grid->GetFocusCell().row;
    if (row <= 0 || row >= grid->GetRowCount()) return taken;
    CKORVANTEDoc& doc = *grid->m_pDoc;
    // The state is read back from the box in column 3 of the focus row; a missing box counts as
    // unchecked.
    const auto* box = dynamic_cast<const CGridCellCheck*>(grid->FindCell(row, 3));
    doc.m_bUseComputedCost = box && box->GetCheck() ? 1 : 0;
    const double cost = doc.m_bUseComputedCost ? doc.m_dCostComputed : doc.m_dCostEntered;
    // Column 4 then shows the chosen cost in the project's amount format.
    grid->SetItemText(row, 4, FormatAmount(doc.m_strAmountFormat, cost));
    grid->Invalidate();
    return taken;
}

// The calculation grid's own cells: two that edit a source text other than the
// value they show, the expand box of part and item rows, and the overview's
// 造价取计算值 check box.
#pragma once
#include <string>

#include "platform/grid_cell.h"

// The quantity cell of bill item and quota rows: shows the quantity, edits the
// quantity expression.
class CXTGridCell : public CGridCell {
    KV_DECLARE_GRIDCELL(CXTGridCell)
public:
    std::string GetEditText(int nRow, int nCol) const override;
};

// The name and computation-text cells of calculation-program rows: show the
// texts with their display numbers, edit the texts as entered.
class CZJOGridCell : public CGridCell {
    KV_DECLARE_GRIDCELL(CZJOGridCell)
public:
    std::string GetEditText(int nRow, int nCol) const override;
};

// The overview's 文件加密 cell: shows whether the project has a password;
// its editor starts empty and shows the typed digits as dots.
class CPasswordGridCell : public CGridCell {
    KV_DECLARE_GRIDCELL(CPasswordGridCell)
public:
    std::string GetEditText(int nRow, int nCol) const override;
    bool MasksEditText() const override { return true; }
};

// The expand box of part and item rows: a plus while the row's children are
// hidden, a minus while they are shown. The state lives in the record; the
// row writers set the box from it.
class CXTGridCellCheck : public CGridCell {
    KV_DECLARE_GRIDCELL(CXTGridCellCheck)
public:
    // Returns the previous state.
    bool SetCheck(bool bChecked = true);
    bool GetCheck() const { return m_bChecked != 0; }
    // The box of a cell rectangle: a square as wide as a scroll-bar arrow less
    // 5 pixels, its corner at the cell's corner moved in by the margin less 2.
    GridRect GetCheckPlacement(const GridRect& cellRect) const;

    void Reset() override;
    bool Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd) override;
    bool GetTextRect(GridRect& rect) const override;
    GridSize GetCellExtent(CGridPainter& painter) const override;
    // A click inside the box turns it over and shows or hides the row's children.
    bool OnClick(GridPoint pointCellRelative, GridSize cellSize) override;

    int m_bChecked = 0;
    GridRect m_rect;  // the cell as last drawn

private:
    int BoxSide() const;
};

// The overview's 造价取计算值 box: switches the project cost shown beside it
// between the computed and the entered cost.
class CGKCellCheck : public CGridCellCheck {
    KV_DECLARE_GRIDCELL(CGKCellCheck)
public:
    bool OnClick(GridPoint pointCellRelative, GridSize cellSize) override;
};

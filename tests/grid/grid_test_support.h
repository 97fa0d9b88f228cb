// Small helpers shared by the grid tests: a record to hang on rows and an
// observer that remembers what the grid told its window.
#pragma once
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/grid.h"

class RowRecord : public CObject {
    KV_DECLARE_SERIAL(RowRecord)
public:
    RowRecord() = default;
    explicit RowRecord(int id) : m_nId(id) {}
    int m_nId = 0;
};

class OtherRecord : public CObject {
    KV_DECLARE_SERIAL(OtherRecord)
};

struct RecordingObserver : IGridObserver {
    int structureChanges = 0;
    int redraws = 0;
    int editsStarted = 0;
    int editsCancelled = 0;
    std::vector<CCellID> ensureVisible;
    bool destroyed = false;
    GridPoint screenOffset{1000, 2000};

    void GridStructureChanged() override { ++structureChanges; }
    void GridRedraw(const CCellRange&) override { ++redraws; }
    void GridEnsureVisible(int row, int col) override { ensureVisible.push_back({row, col}); }
    void GridEditStarted() override { ++editsStarted; }
    void GridEditCancelled() override { ++editsCancelled; }
    GridPoint GridClientToScreen(GridPoint p) override { return {p.x + screenOffset.x, p.y + screenOffset.y}; }
    void GridDestroyed() override { destroyed = true; }
};

// A grid of `rows` x `cols` with one fixed row and column, every column 50 wide
// and every row 20 high, the fixed column holding the row number.
inline void BuildGrid(CGridCtrl& grid, int rows, int cols)
{
    grid.SetColumnCount(cols);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int c = 0; c < cols; ++c) grid.SetColumnWidth(c, 50);
    grid.SetRowHeight(0, 20);
    for (int r = 1; r < rows; ++r) {
        const int row = grid.InsertRow(std::to_string(r));
        grid.SetRowHeight(row, 20);
        for (int c = 1; c < cols; ++c) grid.SetItemText(row, c, std::to_string(r) + ":" + std::to_string(c));
    }
}

// Centre of a cell as laid out now.
inline GridPoint CellCentre(const CGridCtrl& grid, int row, int col)
{
    GridRect rect;
    grid.GetCellRect(row, col, rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

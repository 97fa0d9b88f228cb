// Ends an edit of a cell as the grid view does: the in-place editor opens on
// the focused cell and the text typed goes through the grid's end of edit.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/grid.h"

inline void TypeIntoCell(CGridCtrl& grid, int row, int col, const std::string& text)
{
    grid.SetFocusCell(row, col);
    ASSERT_TRUE(grid.OnEditCell(row, col, {}, {})) << row << "," << col;
    grid.EndEditing(text, GridKey::Enter);
}

/*
 * Checks how the grid's rows, cells, hidden columns, focus and selection behave as rows are
 * inserted and deleted, cells are set and keys are pressed. The row scripts replay each insert or
 * delete on both the grid and a plain vector of record ids, then require the two to agree after
 * every step. The keyboard and focus cases are parameter tables run through one test body each,
 * built on the BuildGrid helper's grid of 50-wide, 20-high cells with one fixed row and column.
 * The last few tests cover the observer: requests to show a cell, and the notice sent when the
 * grid is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "grid_test_support.h"

namespace {

// One step of a script over the rows: insert before `at` (-1 appends) or delete `at`.
struct RowOp {
    bool insert;
    int at;
    int expectIndex;  // InsertRow's answer; for a delete, 1 = done, 0 = refused
};

struct RowScript {
    const char* name;
    std::vector<RowOp> ops;
};

// Lists the id of the record hung in column 0 of each body row, top to bottom, with -1 for a row
// whose data is missing or is not a RowRecord, so a lost or swapped record shows up in the
// comparison.
std::vector<int> RecordIds(const CGridCtrl& grid)
{
    std::vector<int> ids;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
        auto* rec = dynamic_cast<RowRecord*>(grid.GetItemData(r, 0));
        ids.push_back(rec ? rec->m_nId : -1);
    }
    return ids;
}

class RowArithmetic : public ::testing::TestWithParam<RowScript> {};

// Every row carries its record in column 0 and its id in column 2; after each
// step the grid must match a plain list that went through the same steps, so a
// record never parts from its row's texts.
TEST_P(RowArithmetic, RecordsAndTextsFollowTheirRows)
{
    CGridCtrl grid;
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // The test keeps every record alive in this vector and hands the grid only a raw pointer to
    // it.
    std::vector<std::unique_ptr<RowRecord>> records;
    std::vector<int> expected;
    for (int i = 0; i < 4; ++i) {
        records.push_back(std::make_unique<RowRecord>(i));
        // With only the heading row present, each append lands on the next row, so the seeds sit
        // in rows 1 to 4 with ids 0 to 3.
        const int row = grid.InsertRow("h");
        grid.SetItemData(row, 0, records.back().get());
        grid.SetItemText(row, 2, std::to_string(i));
        expected.push_back(i);
    }
    for (const RowOp& op : GetParam().ops) {
        if (op.insert) {
            // Taking the id from the count before the push makes every new id unique, continuing
            // from 4.
            const int id = static_cast<int>(records.size());
            records.push_back(std::make_unique<RowRecord>(id));
            const int row = grid.InsertRow("n", op.at);
            ASSERT_EQ(row, op.expectIndex) << "insert at " << op.at;
            // A refused insert returns a negative index; the new record stays unattached, the
            // expected list is unchanged, and the checks below are skipped for this step.
            if (row < 0) continue;
            grid.SetItemData(row, 0, records.back().get());
            grid.SetItemText(row, 2, std::to_string(id));
            // Body row 1 is expected[0], so a row returned as 2 goes in at index 1.
            expected.insert(expected.begin() + (row - 1), id);
        } else {
            // DeleteRow answers with a bool, which expectIndex encodes as 1 for true and 0 for
            // false.
            ASSERT_EQ(grid.DeleteRow(op.at), op.expectIndex == 1) << "delete " << op.at;
            if (op.expectIndex == 1) expected.erase(expected.begin() + (op.at - 1));
        }
        ASSERT_EQ(RecordIds(grid), expected);
        // The column-2 texts must follow the same order as the records, proving that texts and
        // data move together.
        for (int r = 1; r < grid.GetRowCount(); ++r)
            EXPECT_EQ(grid.GetItemText(r, 2), std::to_string(expected[static_cast<std::size_t>(r - 1)]));
    }
    // The one extra row is the heading row.
    EXPECT_EQ(grid.GetRowCount(), static_cast<int>(expected.size()) + 1);
}

// With four body rows the row count is 5, so inserting at 5 appends while 7 and -2 are refused;
// two appends return 5 and then 6.
INSTANTIATE_TEST_SUITE_P(
    Grid, RowArithmetic,
    ::testing::Values(
        RowScript{"AppendReturnsNewLastIndex", {{true, -1, 5}, {true, -1, 6}}},
        RowScript{"InsertBeforeMiddleRow", {{true, 2, 2}, {true, 2, 2}, {true, 4, 4}}},
        RowScript{"InsertAtRowCountAppends", {{true, 5, 5}}},
        RowScript{"InsertPastEndRefused", {{true, 7, -1}, {true, -2, -1}}},
        RowScript{"DeleteMovesLaterRowsUp", {{false, 2, 1}, {false, 2, 1}, {true, 2, 2}}},
        RowScript{"DeleteLastThenAppend", {{false, 4, 1}, {true, -1, 4}}},
        RowScript{"DeleteOutsideRefused", {{false, 9, 0}, {false, -1, 0}}},
        RowScript{"InsertAfterFocusLikeATreeDrop", {{true, 3, 3}, {true, 4, 4}, {true, 5, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridStructure, InsertRowWritesHeadingAndDefaultHeight)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 4);
    // Inserting before row 1 puts the heading "7" in the new row and pushes the old row 1, with
    // its "1:1" text, down to row 2.
    const int row = grid.InsertRow("7", 1);
    EXPECT_EQ(grid.GetItemText(row, 0), "7");
    EXPECT_EQ(grid.GetRowHeight(row), grid.GetDefaultRowHeight());
    EXPECT_EQ(grid.GetItemText(2, 1), "1:1");  // old row 1 moved down
}

TEST(GridStructure, DeleteAllItemsLeavesAnEmptyGrid)
{
    CGridCtrl grid;
    BuildGrid(grid, 5, 4);
    grid.SetFocusCell(2, 2);
    // Afterwards the counts and the focus are reset, and reading a cell that no longer exists
    // gives an empty string.
    grid.DeleteAllItems();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
    EXPECT_EQ(grid.GetItemText(1, 1), "");
    // Built again from nothing, as every table rebuild does.
    grid.SetRowCount(1);
    grid.SetColumnCount(5);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    EXPECT_EQ(grid.InsertRow("1"), 1);
}

TEST(GridStructure, SettersOutsideTheGridAreIgnored)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    RowRecord rec;
    // BuildGrid(3, 3) gives rows and columns 0 to 2, so index 3 is just past the end; out-of-range
    // getters answer "", nullptr and -1.
    EXPECT_FALSE(grid.SetItemText(3, 0, "x"));
    EXPECT_FALSE(grid.SetItemData(0, 3, &rec));
    EXPECT_FALSE(grid.SetItemState(-1, 0, GVIS_READONLY));
    EXPECT_EQ(grid.GetItemText(9, 9), "");
    EXPECT_EQ(grid.GetItemData(9, 9), nullptr);
    EXPECT_EQ(grid.GetRowHeight(9), -1);
}

TEST(GridStructure, RecordClassDecidesWhatAHandlerDoes)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    RowRecord row;
    OtherRecord other;
    // The grid hands back the pointer it was given, so both the runtime-class check and
    // dynamic_cast can tell which record class a row holds.
    grid.SetItemData(1, 0, &row);
    grid.SetItemData(2, 0, &other);
    EXPECT_TRUE(grid.GetItemData(1, 0)->IsKindOf(KV_RUNTIME_CLASS(RowRecord)));
    EXPECT_NE(dynamic_cast<OtherRecord*>(grid.GetItemData(2, 0)), nullptr);
    EXPECT_EQ(dynamic_cast<RowRecord*>(grid.GetItemData(2, 0)), nullptr);
}

TEST(GridStructure, FormatsFallBackToTheDefaultCellOfTheirKind)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    // An explicitly set format reads back unchanged, while unset cells take the format of their
    // kind's default cell: body cells left-aligned, headings centred.
    grid.SetItemFormat(1, 2, 0x8026);
    EXPECT_EQ(grid.GetItemFormat(1, 2), 0x8026u);
    EXPECT_EQ(grid.GetItemFormat(1, 1) & DT_CENTER, 0u);  // body cells left-aligned
    EXPECT_NE(grid.GetItemFormat(0, 1) & DT_CENTER, 0u);  // headings centred
    // Changing the default cell's colour leaves a body cell's own colour still marked as default.
    grid.GetDefaultCell(false, false)->SetBackClr(RGB(245, 245, 245));
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), RGB(245, 245, 245));
    EXPECT_TRUE(grid.GetItemBkColour(1, 1).isDefault);
}

// ---------------------------------------------------------------------------
// Hidden columns and keyboard moves

struct MoveCase {
    const char* name;
    CCellID from;
    GridKey key;
    CCellID to;
};

class HiddenColumnMoves : public ::testing::TestWithParam<MoveCase> {};

// Columns 0..6, column 0 fixed, columns 3 and 6 hidden (width 0), rows 1..4.
TEST_P(HiddenColumnMoves, KeyboardSkipsHiddenColumns)
{
    CGridCtrl grid;
    BuildGrid(grid, 5, 7);
    grid.SetColumnWidth(3, 0);
    grid.SetColumnWidth(6, 0);
    grid.SetClientSize({400, 65});  // a page of two body rows
    grid.SetFocusCell(GetParam().from);
    grid.KeyDown(GetParam().key);
    EXPECT_EQ(grid.GetFocusCell(), GetParam().to);
}

// Column 0 is fixed and columns 3 and 6 are hidden, so Right from column 2 lands on 4, Right from
// 5 stays put, and Tab from (1,5) wraps to (2,1).
INSTANTIATE_TEST_SUITE_P(
    Grid, HiddenColumnMoves,
    ::testing::Values(MoveCase{"RightJumpsHidden", {1, 2}, GridKey::Right, {1, 4}},
                      MoveCase{"LeftJumpsHidden", {1, 4}, GridKey::Left, {1, 2}},
                      MoveCase{"RightStopsBeforeTrailingHidden", {1, 5}, GridKey::Right, {1, 5}},
                      MoveCase{"LeftStopsAtFixedColumn", {1, 1}, GridKey::Left, {1, 1}},
                      MoveCase{"TabWrapsPastTrailingHidden", {1, 5}, GridKey::Tab, {2, 1}},
                      MoveCase{"BackTabWrapsToLastShown", {2, 1}, GridKey::BackTab, {1, 5}},
                      MoveCase{"EndIsLastShownColumn", {2, 1}, GridKey::End, {2, 5}},
                      MoveCase{"HomeIsFirstBodyColumn", {2, 5}, GridKey::Home, {2, 1}},
                      MoveCase{"DownStopsAtLastRow", {4, 2}, GridKey::Down, {4, 2}},
                      MoveCase{"UpStopsAtFirstBodyRow", {1, 2}, GridKey::Up, {1, 2}},
                      MoveCase{"PageDownMovesAPage", {1, 2}, GridKey::PageDown, {3, 2}},
                      MoveCase{"PageUpStopsAtFirstRow", {2, 2}, GridKey::PageUp, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridStructure, HiddenColumnKeepsItsTextAndTakesNoClicks)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 5);
    grid.SetItemText(1, 3, "主材费");
    grid.SetColumnWidth(3, 0);
    // Hiding a column by setting its width to 0 keeps its cell text.
    EXPECT_EQ(grid.GetItemText(1, 3), "主材费");
    // The point at column 4's left edge is where column 3 would start.
    GridRect rect4;
    ASSERT_TRUE(grid.GetCellRect(1, 4, rect4));
    EXPECT_EQ(grid.GetCellFromPt({rect4.left, rect4.top + 5}), CCellID(1, 4));
    GridRect rect3;
    // The hidden cell still has a rectangle, only zero wide, which is why the point at column 4's
    // left edge belongs to column 4.
    ASSERT_TRUE(grid.GetCellRect(1, 3, rect3));
    EXPECT_EQ(rect3.Width(), 0);
}

// ---------------------------------------------------------------------------
// Focus clamping and following

struct FocusCase {
    const char* name;
    int focusRow;
    bool insert;
    int at;
    int expectRow;  // -1: no focus
};

class FocusAfterRowChange : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusAfterRowChange, FocusStaysOnARowThatExists)
{
    CGridCtrl grid;
    BuildGrid(grid, 5, 3);  // body rows 1..4
    // Body rows are 1 to 4, and the focus column stays 2 in every case.
    grid.SetFocusCell(GetParam().focusRow, 2);
    if (GetParam().insert)
        grid.InsertRow("", GetParam().at);
    else
        grid.DeleteRow(GetParam().at);
    const CCellID focus = grid.GetFocusCell();
    if (GetParam().expectRow < 0) {
        EXPECT_FALSE(focus.IsValid());
    } else {
        EXPECT_EQ(focus, CCellID(GetParam().expectRow, 2));
        EXPECT_LT(focus.row, grid.GetRowCount());
    }
}

// Deleting row 1 moves focus from 3 to 2; deleting the focused row 2 keeps focus on row 2, now the
// old row 3; deleting the last row 4 clamps focus to the new last row 3.
INSTANTIATE_TEST_SUITE_P(
    Grid, FocusAfterRowChange,
    ::testing::Values(FocusCase{"DeleteAboveMovesUp", 3, false, 1, 2},
                      FocusCase{"DeleteBelowKeeps", 2, false, 4, 2},
                      FocusCase{"DeleteFocusRowTakesNextRow", 2, false, 2, 2},
                      FocusCase{"DeleteLastFocusRowClampsToNewLast", 4, false, 4, 3},
                      FocusCase{"InsertAboveMovesDown", 2, true, 1, 3},
                      FocusCase{"InsertBelowKeeps", 2, true, 3, 2},
                      FocusCase{"AppendKeeps", 4, true, -1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridFocus, LastBodyRowDeletedLeavesNoFocus)
{
    CGridCtrl grid;
    // BuildGrid(2, 3) leaves a single body row, so deleting it leaves no cell to take the focus.
    BuildGrid(grid, 2, 3);
    grid.SetFocusCell(1, 1);
    grid.DeleteRow(1);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
    grid.SetFocusCell(5, 1);  // a row that does not exist
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
}

TEST(GridFocus, SetFocusAsksTheWindowToShowTheCell)
{
    CGridCtrl grid;
    RecordingObserver obs;
    BuildGrid(grid, 30, 3);
    grid.SetObserver(&obs);
    grid.SetFocusCell(25, 2);
    ASSERT_FALSE(obs.ensureVisible.empty());
    // Only the latest request is checked, so earlier requests made while the grid was built do not
    // matter.
    EXPECT_EQ(obs.ensureVisible.back(), CCellID(25, 2));
    // The observer was declared after the grid and so is destroyed first; detaching it keeps the
    // grid's destructor, which notifies its observer as the last test shows, from reaching it.
    grid.SetObserver(nullptr);
}

TEST(GridFocus, ListModeSelectsTheWholeFocusRow)
{
    CGridCtrl grid;
    BuildGrid(grid, 4, 4);
    grid.SetListMode(true);
    grid.SetFocusCell(2, 2);
    // In list mode focusing (2,2) selects other cells of row 2 but none of row 1.
    EXPECT_TRUE(grid.IsCellSelected(2, 1));
    EXPECT_TRUE(grid.IsCellSelected(2, 3));
    EXPECT_FALSE(grid.IsCellSelected(1, 2));
    EXPECT_NE(grid.GetItemState(2, 3) & GVIS_SELECTED, 0u);
    grid.SetListMode(false);
    grid.SetFocusCell(3, 2);
    EXPECT_FALSE(grid.IsCellSelected(3, 1));
    EXPECT_NE(grid.GetItemState(3, 2) & GVIS_FOCUSED, 0u);
}

TEST(GridFocus, SingleRowSelectionKeepsOneRow)
{
    CGridCtrl grid;
    BuildGrid(grid, 5, 6);
    grid.SetSingleRowSelection(true);
    // Single-row selection trims the requested rows 2 to 4 down to row 2 and keeps the columns 0
    // to 4.
    grid.SetSelectedRange(2, 0, 4, 4);
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 0, 2, 4));
}

TEST(GridFocus, ObserverHearsTheGridGo)
{
    RecordingObserver obs;
    {
        CGridCtrl grid;
        grid.SetObserver(&obs);
    }
    EXPECT_TRUE(obs.destroyed);
}

}  // namespace

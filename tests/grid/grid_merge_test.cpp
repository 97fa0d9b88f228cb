#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_test_support.h"

namespace {

struct BlockFields {
    int notLastCol, notLastRow, covered, tag, extraRows, extraCols, ownerRow, ownerCol;
};

BlockFields FieldsOf(CGridCtrl& grid, int row, int col)
{
    const CGridCell* c = grid.GetCell(row, col);
    return {c->m_bNotLastCol, c->m_bNotLastRow, c->m_bCovered, c->m_nMergeTag,
            c->m_nExtraRows,  c->m_nExtraCols,  c->m_nOwnerRow, c->m_nOwnerCol};
}

bool operator==(const BlockFields& a, const BlockFields& b)
{
    return a.notLastCol == b.notLastCol && a.notLastRow == b.notLastRow && a.covered == b.covered &&
           a.tag == b.tag && a.extraRows == b.extraRows && a.extraCols == b.extraCols &&
           a.ownerRow == b.ownerRow && a.ownerCol == b.ownerCol;
}

std::ostream& operator<<(std::ostream& os, const BlockFields& f)
{
    return os << "{" << f.notLastCol << "," << f.notLastRow << "," << f.covered << "," << f.tag << ","
              << f.extraRows << "," << f.extraCols << "," << f.ownerRow << "," << f.ownerCol << "}";
}

// A 2 x 3 block at (2, 1): every cell's fields as the painting, editing and
// printing of blocks read them.
TEST(GridMerge, BlockFieldsOfOwnerAndCoveredCells)
{
    CGridCtrl grid;
    BuildGrid(grid, 6, 6);
    grid.MergeCells(2, 1, 2, 1, 7);
    const struct {
        int row, col;
        BlockFields expect;
    } cases[] = {
        {2, 1, {1, 1, 0, 7, 1, 2, 0, 0}},  // owner
        {2, 2, {1, 1, 1, 7, 0, 0, 2, 1}},
        {2, 3, {0, 1, 1, 7, 0, 0, 2, 1}},  // last column
        {3, 1, {1, 0, 1, 7, 0, 0, 2, 1}},  // last row
        {3, 3, {0, 0, 1, 7, 0, 0, 2, 1}},  // far corner
        {4, 1, {0, 0, 0, 0, 0, 0, 0, 0}},  // outside
    };
    for (const auto& c : cases) EXPECT_EQ(FieldsOf(grid, c.row, c.col), c.expect) << c.row << "," << c.col;
    EXPECT_EQ(grid.GetMergedRange(3, 2), CCellRange(2, 1, 3, 3));
    EXPECT_EQ(grid.GetMergeOwner(3, 3), CCellID(2, 1));
    EXPECT_EQ(grid.GetMergeOwner(4, 1), CCellID(4, 1));
}

struct MergeCase {
    const char* name;
    bool header;
    int row, col, extraCols, extraRows;
    bool accepted;
};

class MergeRules : public ::testing::TestWithParam<MergeCase> {};

// Two heading rows and one fixed column, like the report tables; an existing
// block at (3, 2)-(4, 3).
TEST_P(MergeRules, AcceptsOrRefusesAsAWhole)
{
    CGridCtrl grid;
    grid.SetColumnCount(6);
    grid.SetRowCount(8);
    grid.SetFixedRowCount(2);
    grid.SetFixedColumnCount(1);
    grid.MergeCells(3, 2, 1, 1, 1);
    const MergeCase& m = GetParam();
    if (m.header)
        grid.MergeHeaderCells(m.row, m.col, m.extraCols, m.extraRows);
    else
        grid.MergeCells(m.row, m.col, m.extraCols, m.extraRows, 9);
    const CGridCell* first = grid.GetCell(m.row, m.col);
    const bool merged = first && (first->m_nExtraCols == m.extraCols && first->m_nExtraRows == m.extraRows) &&
                        (m.extraCols > 0 || m.extraRows > 0) && !first->m_bCovered;
    EXPECT_EQ(merged, m.accepted);
    // The existing block is never disturbed.
    EXPECT_EQ(grid.GetMergedRange(4, 3), CCellRange(3, 2, 4, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Grid, MergeRules,
    ::testing::Values(MergeCase{"BesideBlock", false, 3, 4, 1, 1, true},
                      MergeCase{"BelowBlock", false, 5, 2, 1, 0, true},
                      MergeCase{"OverlapsCoveredCell", false, 4, 3, 1, 1, false},
                      MergeCase{"OverlapsOwner", false, 2, 1, 1, 1, false},
                      MergeCase{"StartsOnOwner", false, 3, 2, 0, 2, false},
                      MergeCase{"StartsInFixedRow", false, 1, 2, 1, 1, false},
                      MergeCase{"StartsInFixedColumn", false, 5, 0, 1, 0, false},
                      MergeCase{"FarCornerOutside", false, 6, 4, 2, 0, false},
                      MergeCase{"HeadingOverBothRows", true, 0, 3, 0, 1, true},
                      MergeCase{"HeadingGroupAcrossColumns", true, 0, 2, 3, 0, true},
                      MergeCase{"FixedColumnOverTwoBodyRows", true, 5, 0, 0, 1, true},
                      MergeCase{"HeadingEndingInBody", true, 1, 2, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridMerge, OneCellMergeOnlyTags)
{
    CGridCtrl grid;
    BuildGrid(grid, 4, 4);
    grid.MergeCells(1, 1, 0, 0, 5);
    EXPECT_EQ(FieldsOf(grid, 1, 1), (BlockFields{0, 0, 0, 5, 0, 0, 0, 0}));
    grid.MergeHeaderCells(0, 1, 0, 0);
    EXPECT_EQ(FieldsOf(grid, 0, 1), (BlockFields{0, 0, 0, 0, 0, 0, 0, 0}));
    // A later block over the tagged cell is still accepted.
    grid.MergeCells(1, 1, 1, 0, 6);
    EXPECT_EQ(grid.GetMergedRange(1, 2), CCellRange(1, 1, 1, 2));
}

// Every point inside a block hits the owner; points beside it hit their own cell.
TEST(GridMerge, HitTestGivesTheOwner)
{
    CGridCtrl grid;
    BuildGrid(grid, 8, 6);
    grid.MergeCells(2, 2, 2, 1, 0);  // rows 2-3, columns 2-4
    for (int r = 2; r <= 3; ++r)
        for (int c = 2; c <= 4; ++c) EXPECT_EQ(grid.GetCellFromPt(CellCentre(grid, r, c)), CCellID(2, 2));
    EXPECT_EQ(grid.GetCellFromPt(CellCentre(grid, 4, 3)), CCellID(4, 3));
    EXPECT_EQ(grid.GetCellFromPt(CellCentre(grid, 2, 5)), CCellID(2, 5));
    EXPECT_EQ(grid.GetCellFromPt({-1, 5}), CCellID());
    EXPECT_EQ(grid.GetCellFromPt({5, 100000}), CCellID());
}

// Scrolled so that the block's first row is under the headings: it paints from
// its first row in view down to its last row.
TEST(GridMerge, BlockRectStartsAtItsFirstCellInView)
{
    CGridCtrl grid;
    BuildGrid(grid, 10, 6);
    grid.MergeCells(2, 2, 1, 2, 0);  // rows 2-4, columns 2-3
    GridRect full;
    ASSERT_TRUE(grid.GetMergedCellRect(3, 3, full));
    EXPECT_EQ(full, (GridRect{100, 40, 200, 100}));
    grid.SetScrollPosition(3, 1);
    GridRect part;
    ASSERT_TRUE(grid.GetMergedCellRect(2, 2, part));
    EXPECT_EQ(part, (GridRect{100, 20, 200, 60}));
    grid.SetScrollPosition(5, 1);  // the whole block scrolled away
    EXPECT_FALSE(grid.GetMergedCellRect(2, 2, part));
}

// Clicking or typing into any cell of a block edits the owner, and the begin-edit
// notification names the owner.
class BeginEditRecorder : public CGridCtrl {
public:
    std::vector<CCellID> begun;
    bool OnBeginEditCell(int nRow, int nCol) override
    {
        begun.push_back({nRow, nCol});
        return true;
    }
};

TEST(GridMerge, EditingAnyCellOfABlockEditsTheOwner)
{
    for (CCellID clicked : {CCellID(2, 2), CCellID(3, 4), CCellID(2, 3)}) {
        BeginEditRecorder grid;
        BuildGrid(grid, 8, 6);
        grid.SetItemText(2, 2, "owner");
        grid.SetItemText(3, 4, "under");
        grid.MergeCells(2, 2, 2, 1, 0);
        ASSERT_TRUE(grid.OnEditCell(clicked.row, clicked.col, {}, "x"));
        ASSERT_EQ(grid.begun.size(), 1u);
        EXPECT_EQ(grid.begun[0], CCellID(2, 2));
        EXPECT_EQ(grid.GetEditRequest().text, "owner");
        GridRect block;
        grid.GetMergedCellRect(2, 2, block);
        EXPECT_EQ(grid.GetEditRequest().rect, block);
        grid.EndEditing("new");
        EXPECT_EQ(grid.GetItemText(2, 2), "new");
        EXPECT_EQ(grid.GetItemText(3, 4), "under");  // covered cells keep their own text
    }
}

TEST(GridMerge, ReadOnlyCellOfABlockIsNotEdited)
{
    CGridCtrl grid;
    BuildGrid(grid, 6, 6);
    grid.MergeCells(2, 2, 1, 0, 0);
    grid.SetItemState(2, 2, GVIS_READONLY);
    EXPECT_FALSE(grid.OnEditCell(2, 3, {}, "x"));
    EXPECT_FALSE(grid.IsEditing());
}

// Block fields are not moved when rows come and go; a covered cell whose owner
// no longer spans it must not send clicks or edits to an unrelated cell.
TEST(GridMerge, CellsLeftBehindByADeletedOwnerStandAlone)
{
    CGridCtrl grid;
    BuildGrid(grid, 8, 5);
    grid.MergeCells(2, 1, 1, 1, 0);  // rows 2-3
    grid.DeleteRow(2);               // the owner goes; its covered row moves to 2
    EXPECT_EQ(grid.GetMergeOwner(2, 2), CCellID(2, 2));
    EXPECT_EQ(grid.GetMergedRange(2, 2), CCellRange(2, 2, 2, 2));
    EXPECT_EQ(grid.GetCellFromPt(CellCentre(grid, 2, 2)), CCellID(2, 2));

    CGridCtrl small;
    BuildGrid(small, 5, 4);
    small.MergeCells(3, 1, 0, 1, 0);  // rows 3-4, the last rows
    small.DeleteRow(4);
    EXPECT_EQ(small.GetMergedRange(3, 1), CCellRange(3, 1, 3, 1));  // clipped to the grid
}

TEST(GridMerge, PrinterFontByFaceSizeAndStyle)
{
    CGridCtrl grid;
    EXPECT_EQ(grid.GetPrintFont(), nullptr);
    ASSERT_TRUE(grid.SetPrintFont("宋体", 160, 0));
    EXPECT_EQ(*grid.GetPrintFont(), (GridFontSpec{"宋体", 160, false, false, false, -21}));
    ASSERT_TRUE(grid.SetPrintFont("宋体", 160, 7));
    EXPECT_EQ(*grid.GetPrintFont(), (GridFontSpec{"宋体", 160, true, true, true, -21}));
    // A grid never prints without a font: an empty face takes 宋体.
    ASSERT_TRUE(grid.SetPrintFont("", 90, 0));
    EXPECT_EQ(*grid.GetPrintFont(), (GridFontSpec{"宋体", 90, false, false, false, -12}));
}

}  // namespace

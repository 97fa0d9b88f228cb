#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid_test_support.h"
#include "platform/prompts.h"

namespace {

struct EndCall {
    int row, col;
    std::string text;
    bool changed;
};

// A table's own grid: records every end of an edit and runs a hook inside it,
// as the calculation grid's handlers do.
class HandlerGrid : public CGridCtrl {
public:
    std::vector<EndCall> ends;
    std::function<void(HandlerGrid&, int, int)> hook;
    std::vector<GridPoint> clicks;
    std::vector<GridPoint> menus;
    std::vector<CCellID> focusAtClick;
    bool textCells = true;

    bool IsTextCell(int, int) const override { return textCells; }
    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override
    {
        ends.push_back({nRow, nCol, text, changed});
        if (hook) hook(*this, nRow, nCol);
    }
    void OnLButtonDown(GridPoint point) override
    {
        clicks.push_back(point);
        focusAtClick.push_back(GetFocusCell());
    }
    void OnContextMenu(GridPoint screenPoint) override { menus.push_back(screenPoint); }
};

// A cell that shows a computed value but edits its source, like a quantity cell
// that shows 7.000 and edits 2*3.5.
class ExpressionCell : public CGridCell {
    KV_DECLARE_GRIDCELL(ExpressionCell)
public:
    std::string GetEditText(int, int) const override { return "2*3.5"; }
};
KV_IMPLEMENT_GRIDCELL(ExpressionCell)

struct EndCase {
    const char* name;
    std::string typed;     // "" = started by a click
    std::string finalText;
    GridKey key;
    bool changed;
    std::string cellAfter;
    CCellID focusAtHandler;
};

class EndOfEdit : public ::testing::TestWithParam<EndCase> {};

// Cell (2, 2) holds "old". Every end calls the handler once with the changed
// flag; the cell takes the text only when it changed; Tab and the arrows move
// the focus before the handler runs, so a handler's own move wins.
TEST_P(EndOfEdit, HandlerRunsAtEveryEnd)
{
    HandlerGrid grid;
    BuildGrid(grid, 5, 5);
    grid.SetItemText(2, 2, "old");
    CCellID focusSeen;
    grid.hook = [&](HandlerGrid& g, int, int) { focusSeen = g.GetFocusCell(); };
    grid.SetFocusCell(2, 2);
    const EndCase& c = GetParam();
    if (c.typed.empty()) {
        grid.LButtonDown(CellCentre(grid, 2, 2));  // second click on the focus cell
    } else {
        grid.KeyDown(GridKey::Other, c.typed);
        EXPECT_EQ(grid.GetEditRequest().typed, c.typed);
    }
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditRequest().text, "old");
    if (c.key == GridKey::Escape)
        grid.CancelEditing();
    else
        grid.EndEditing(c.finalText, c.key);
    EXPECT_FALSE(grid.IsEditing());
    ASSERT_EQ(grid.ends.size(), 1u);
    EXPECT_EQ(grid.ends[0].row, 2);
    EXPECT_EQ(grid.ends[0].col, 2);
    EXPECT_EQ(grid.ends[0].changed, c.changed);
    EXPECT_EQ(grid.GetItemText(2, 2), c.cellAfter);
    EXPECT_EQ(focusSeen, c.focusAtHandler);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, EndOfEdit,
    ::testing::Values(EndCase{"TypedEnter", "5", "5", GridKey::Enter, true, "5", {2, 2}},
                      EndCase{"ClickUnchangedEnter", "", "old", GridKey::Enter, false, "old", {2, 2}},
                      EndCase{"ClickChangedFocusLost", "", "new", GridKey::None, true, "new", {2, 2}},
                      EndCase{"TabMovesRight", "", "x", GridKey::Tab, true, "x", {2, 3}},
                      EndCase{"DownMovesDown", "", "old", GridKey::Down, false, "old", {3, 2}},
                      EndCase{"EscapeKeepsOld", "9", "", GridKey::Escape, false, "old", {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridEdit, EditTextOfAComputedCellIsItsSource)
{
    HandlerGrid grid;
    BuildGrid(grid, 4, 5);
    grid.SetItemText(1, 4, "7.000");
    ASSERT_TRUE(grid.SetCellType(1, 4, "ExpressionCell"));
    EXPECT_EQ(grid.GetItemText(1, 4), "7.000");
    ASSERT_TRUE(grid.OnEditCell(1, 4, {}, {}));
    EXPECT_EQ(grid.GetEditRequest().text, "2*3.5");
    // Leaving the expression as it was changes nothing, not even the shown value.
    grid.EndEditing("2*3.5", GridKey::Enter);
    ASSERT_EQ(grid.ends.size(), 1u);
    EXPECT_FALSE(grid.ends[0].changed);
    EXPECT_EQ(grid.GetItemText(1, 4), "7.000");
}

// A typed text the files cannot keep never reaches the table: the cell keeps
// what it showed (also a computed value) and the handler hears of no change;
// the common unit signs are written as the libraries write them in a text
// cell and refused, by name, in any other. The person is told before the
// handler runs.
TEST(GridEdit, TypedTextsTheFilesCannotKeep)
{
    const struct {
        const char* typed;
        bool textCell;
        bool changed;
        const char* handed;    // what the handler gets
        const char* shown;     // the cell afterwards
        const char* told;      // in the message; nullptr: nothing told
    } cases[] = {
        {"m\u00B2", true, true, "m2", "m2", "\u00B2"},
        {"\u00D850", true, true, "\u03C650", "\u03C650", "\u00D8"},
        {"3\u00B2", false, false, "2*3.5", "7.000", "\u00B2"},
        {"\u00D850", false, false, "2*3.5", "7.000", "\u00D8"},
        {"\U00020000", true, false, "2*3.5", "7.000", "U+20000"},
        {"A\uEF81B", true, false, "2*3.5", "7.000", "U+EF81"},
        {"\U0001F600", false, false, "2*3.5", "7.000", "U+1F600"},
        {"2*4", true, true, "2*4", "2*4", nullptr},
        {"2*4", false, true, "2*4", "2*4", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.textCell ? " in a text cell" : " in a figure cell"));
        HandlerGrid grid;
        grid.textCells = c.textCell;
        ScriptedPrompts prompts;
        grid.SetPrompts(&prompts);
        BuildGrid(grid, 4, 5);
        grid.SetItemText(1, 4, "7.000");
        ASSERT_TRUE(grid.SetCellType(1, 4, "ExpressionCell"));
        std::size_t toldBeforeHandler = 0;
        grid.hook = [&](HandlerGrid&, int, int) { toldBeforeHandler = prompts.messages.size(); };
        ASSERT_TRUE(grid.OnEditCell(1, 4, {}, {}));
        grid.EndEditing(c.typed, GridKey::Enter);
        ASSERT_EQ(grid.ends.size(), 1u);
        EXPECT_EQ(grid.ends[0].changed, c.changed);
        EXPECT_EQ(grid.ends[0].text, c.handed);
        EXPECT_EQ(grid.GetItemText(1, 4), c.shown);
        ASSERT_EQ(prompts.messages.size(), c.told ? 1u : 0u);
        EXPECT_EQ(toldBeforeHandler, prompts.messages.size());
        if (c.told) {  // a rewritten text is news, a refused one a warning
            EXPECT_NE(prompts.messages[0].find(c.told), std::string::npos) << prompts.messages[0];
            EXPECT_EQ(prompts.icons[0], c.changed ? IPrompts::IconInformation : IPrompts::IconWarning);
        }
    }
}

struct StartCase {
    const char* name;
    std::function<void(CGridCtrl&)> setup;
    bool starts;
};

class EditStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EditStart, TypingStartsAnEditOnlyWhereOneIsAllowed)
{
    CGridCtrl grid;
    BuildGrid(grid, 4, 4);
    grid.SetFocusCell(1, 1);
    GetParam().setup(grid);
    grid.KeyDown(GridKey::Other, "a");
    EXPECT_EQ(grid.IsEditing(), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, EditStart,
    ::testing::Values(StartCase{"PlainCell", [](CGridCtrl&) {}, true},
                      StartCase{"ReadOnlyCell", [](CGridCtrl& g) { g.SetItemState(1, 1, GVIS_READONLY); }, false},
                      StartCase{"GridNotEditable", [](CGridCtrl& g) { g.SetEditable(false); }, false},
                      StartCase{"NoFocus", [](CGridCtrl& g) { g.SetFocusCell(-1, -1); }, false},
                      StartCase{"CheckCellHasNoTextEditor",
                                [](CGridCtrl& g) { g.SetCellType(1, 1, KV_GRIDCELL_CLASS(CGridCellCheck)); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridEdit, ControlKeysStartNoEdit)
{
    CGridCtrl grid;
    BuildGrid(grid, 4, 4);
    grid.SetFocusCell(1, 1);
    grid.KeyDown(GridKey::Other, "\x08");
    EXPECT_FALSE(grid.IsEditing());
    grid.KeyDown(GridKey::Enter, "\r");
    EXPECT_FALSE(grid.IsEditing());
}

TEST(GridEdit, FirstClickMovesFocusSecondClickEdits)
{
    HandlerGrid grid;
    BuildGrid(grid, 4, 4);
    const GridPoint p = CellCentre(grid, 2, 3);
    grid.LButtonDown(p);
    EXPECT_FALSE(grid.IsEditing());
    ASSERT_EQ(grid.focusAtClick.size(), 1u);
    EXPECT_EQ(grid.focusAtClick[0], CCellID(2, 3));  // the notification sees the moved focus
    grid.LButtonDown(p);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditCell(), CCellID(2, 3));
}

// A handler that deletes the row it was called for (the grid must not touch the
// row afterwards) and one that deletes it and every row after.
TEST(GridEdit, HandlerMayDeleteTheEditedRow)
{
    for (bool deleteRest : {false, true}) {
        HandlerGrid grid;
        RecordingObserver obs;
        BuildGrid(grid, 6, 4);
        grid.SetObserver(&obs);
        grid.hook = [deleteRest](HandlerGrid& g, int row, int) {
            const int last = deleteRest ? g.GetRowCount() - 1 : row;
            for (int r = last; r >= row; --r) g.DeleteRow(r);
        };
        grid.SetFocusCell(4, 2);
        grid.KeyDown(GridKey::Other, "z");
        grid.EndEditing("z", GridKey::Down);
        EXPECT_EQ(grid.GetRowCount(), deleteRest ? 4 : 5);
        const CCellID focus = grid.GetFocusCell();
        ASSERT_TRUE(focus.IsValid());
        EXPECT_LT(focus.row, grid.GetRowCount());
        EXPECT_EQ(obs.editsCancelled, 0);  // the edit was over before the handler ran
        grid.SetObserver(nullptr);
    }
}

TEST(GridEdit, HandlerMayStartTheNextEdit)
{
    HandlerGrid grid;
    BuildGrid(grid, 5, 5);
    grid.hook = [](HandlerGrid& g, int row, int) {
        const int inserted = g.InsertRow("", row + 1);
        g.SetFocusCell(inserted, 1);
        g.OnEditCell(inserted, 1, {}, {});
    };
    grid.SetFocusCell(2, 4);
    grid.KeyDown(GridKey::Other, "3");
    grid.EndEditing("3", GridKey::Enter);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditCell(), CCellID(3, 1));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
}

TEST(GridEdit, RowDeletedUnderAnOpenEditorDropsTheEdit)
{
    HandlerGrid grid;
    RecordingObserver obs;
    BuildGrid(grid, 5, 4);
    grid.SetObserver(&obs);
    grid.SetFocusCell(3, 1);
    grid.KeyDown(GridKey::Other, "q");
    grid.InsertRow("", 1);  // a row above: the edit moves down with its row
    EXPECT_EQ(grid.GetEditCell(), CCellID(4, 1));
    grid.DeleteRow(4);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(obs.editsCancelled, 1);
    EXPECT_FALSE(grid.CommitEdit("q").valid);  // a late commit from the window is ignored
    EXPECT_TRUE(grid.ends.empty());
    grid.SetObserver(nullptr);
}

TEST(GridEdit, ComboCellOffersItsOptions)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 4);
    ASSERT_TRUE(grid.SetCellType(1, 2, KV_GRIDCELL_CLASS(CGridCellCombo)));
    auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(1, 2));
    ASSERT_NE(combo, nullptr);
    combo->SetOptions({"不计费", "土建"});
    for (unsigned style : {unsigned(CGridCellCombo::DropDown), unsigned(CGridCellCombo::DropDownList)}) {
        combo->SetStyle(style);
        ASSERT_TRUE(grid.OnEditCell(1, 2, {}, "x"));
        const GridEditRequest& req = grid.GetEditRequest();
        EXPECT_EQ(req.kind, GridEditRequest::Kind::Combo);
        EXPECT_EQ(req.options, (std::vector<std::string>{"不计费", "土建"}));
        EXPECT_EQ(req.allowTyping, style == CGridCellCombo::DropDown);
        EXPECT_EQ(req.typed, style == CGridCellCombo::DropDown ? "x" : "");
        grid.EndEditing("土建");
    }
    EXPECT_EQ(grid.GetItemText(1, 2), "土建");
}

// The box of a check cell toggles on a click inside it; a click on the text
// beside it changes nothing and, on the focus cell, starts no text editor.
TEST(GridEdit, CheckCellTogglesOnlyInItsBox)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    grid.SetColumnWidth(1, 120);
    grid.SetCellType(1, 1, KV_GRIDCELL_CLASS(CGridCellCheck));
    grid.SetItemText(1, 1, "造价取计算值");
    auto* check = dynamic_cast<CGridCellCheck*>(grid.GetCell(1, 1));
    ASSERT_NE(check, nullptr);
    GridRect cell;
    grid.GetCellRect(1, 1, cell);
    const GridRect box = check->GetCheckPlacement(cell);
    const GridPoint inBox{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const GridPoint onText{cell.right - 5, inBox.y};
    grid.LButtonDown(inBox);
    EXPECT_TRUE(check->GetCheck());
    grid.LButtonDown(onText);
    EXPECT_TRUE(check->GetCheck());
    EXPECT_FALSE(grid.IsEditing());
    grid.LButtonDown(inBox);
    EXPECT_FALSE(check->GetCheck());
    EXPECT_EQ(grid.GetItemText(1, 1), "造价取计算值");
}

TEST(GridEdit, CellTypeByNameKeepsWhatTheCellCarried)
{
    CGridCtrl grid;
    BuildGrid(grid, 3, 3);
    RowRecord rec;
    grid.SetItemText(1, 1, "t");
    grid.SetItemData(1, 1, &rec);
    grid.SetItemFormat(1, 1, 0x8026);
    grid.SetItemFgColour(1, 1, RGB(255, 0, 0));
    grid.SetItemState(1, 1, GVIS_READONLY);
    grid.SetItemImage(1, 1, 7);
    ASSERT_TRUE(grid.SetCellType(1, 1, "CGridCellCheck"));
    EXPECT_NE(dynamic_cast<CGridCellCheck*>(grid.GetCell(1, 1)), nullptr);
    EXPECT_EQ(grid.GetItemText(1, 1), "t");
    EXPECT_EQ(grid.GetItemData(1, 1), &rec);
    EXPECT_EQ(grid.GetItemFormat(1, 1), 0x8026u);
    EXPECT_EQ(grid.GetItemFgColour(1, 1), RGB(255, 0, 0));
    EXPECT_NE(grid.GetItemState(1, 1) & GVIS_READONLY, 0u);
    EXPECT_EQ(grid.GetItemImage(1, 1), 7);
    EXPECT_FALSE(grid.SetCellType(1, 1, "NoSuchCell"));
    EXPECT_EQ(CGridCellClass::FromName("CGridCellCombo"), KV_GRIDCELL_CLASS(CGridCellCombo));
}

// ---------------------------------------------------------------------------
// Drops and menus

// Answers a copy on some tabs only, the way the project grid answers by table.
class TabbedDropGrid : public CGridCtrl {
public:
    int m_nCurTab = 0;
    std::vector<CCellID> focusAtDrop;
    GridDropEffect OnDragEnter(GridPoint) override { return GridDropEffect::Copy; }
    GridDropEffect OnDragOver(GridPoint) override
    {
        return m_nCurTab == 2 || m_nCurTab == 4 || m_nCurTab == 6 ? GridDropEffect::Copy : GridDropEffect::None;
    }
    bool OnDrop(GridPoint) override
    {
        focusAtDrop.push_back(GetFocusCell());
        return true;
    }
};

TEST(GridDrop, AnswerByTabAndFocusToTheDropPoint)
{
    const struct {
        int tab;
        GridDropEffect over;
    } answers[] = {{0, GridDropEffect::None}, {1, GridDropEffect::None}, {2, GridDropEffect::Copy},
                   {3, GridDropEffect::None}, {4, GridDropEffect::Copy}, {5, GridDropEffect::None},
                   {6, GridDropEffect::Copy}, {7, GridDropEffect::None}, {10, GridDropEffect::None}};
    for (const auto& a : answers) {
        TabbedDropGrid grid;
        BuildGrid(grid, 6, 4);
        grid.m_nCurTab = a.tab;
        const GridPoint p = CellCentre(grid, 4, 2);
        EXPECT_EQ(grid.DragEnter(p), GridDropEffect::Copy) << a.tab;
        EXPECT_EQ(grid.DragOver(p), a.over) << a.tab;
    }
    TabbedDropGrid grid;
    BuildGrid(grid, 6, 4);
    grid.SetFocusCell(1, 1);
    EXPECT_TRUE(grid.Drop(CellCentre(grid, 4, 2)));
    ASSERT_EQ(grid.focusAtDrop.size(), 1u);
    EXPECT_EQ(grid.focusAtDrop[0], CCellID(4, 2));

    CGridCtrl plain;  // a grid of no table takes no drop
    BuildGrid(plain, 3, 3);
    EXPECT_EQ(plain.DragOver(CellCentre(plain, 1, 1)), GridDropEffect::None);
}

TEST(GridMenu, MenuKeyOpensAtTopLeftPlusFive)
{
    HandlerGrid grid;
    RecordingObserver obs;
    BuildGrid(grid, 4, 4);
    grid.SetObserver(&obs);
    grid.ContextMenu({300, 300}, true);
    grid.RButtonDown(CellCentre(grid, 2, 2));
    grid.ContextMenu({75, 50}, false);
    ASSERT_EQ(grid.menus.size(), 2u);
    EXPECT_EQ(grid.menus[0], (GridPoint{1005, 2005}));
    EXPECT_EQ(grid.menus[1], (GridPoint{1075, 2050}));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 2));  // a right click moves the focus first
    grid.SetObserver(nullptr);
}

}  // namespace

/*
 * Checks the project grid control against fakes of its main frame and balloon host: each tab's
 * table shape and context menu, drop answers, the dialog-bar totals, the current bill item the
 * frame shares with the grid, category painting and popups, the choice lists built from rates and
 * libraries, the grid's own cell types, and the tip's timing and placement. A World links a fresh
 * grid to a document and a FakeFrame. Tests either let RefreshTable build a table or append bare
 * rows whose column-0 item data points at a record owned by the test. Clicks are aimed at cell
 * centres, so Show sets every column 100 wide and AddRow makes rows 25 high before any click.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

namespace {

// The main frame as the grid sees it: remembers what the grid asked of it.
struct FakeFrame : IMainFrameServices {
    // The library store Libraries() hands the grid; ChoiceLists fills its measure templates and
    // elements before the grid's fill methods read them.
    SystemLibraries libs;
    // The current bill item the grid sets and clears; tests read from it the record, the owner
    // grid and the row it holds.
    CCurrentBillItem current;
    // The last text written to each dialog-bar id; a later write to the same id replaces the
    // earlier one.
    std::map<int, std::string> bar;
    std::vector<std::pair<int, GridPoint>> menus;  // resource id, screen point
    std::vector<std::vector<std::string>> choiceMenus;
    // The index the next choice popup answers; the category test reads 0 as dismissed and 2 as the
    // second entry, so entries count from 1.
    int choice = 0;
    // The code and name pairs the grid asked the bill guide to show, in call order.
    std::vector<std::pair<std::string, std::string>> guides;
    std::vector<std::string> messages;

    SystemLibraries* Libraries() override { return &libs; }
    CCurrentBillItem& CurrentBillItem() override { return current; }
    void SetDialogBarText(int id, const std::string& text) override { bar[id] = text; }
    void TrackContextMenu(const XTContextMenu& menu, GridPoint p) override { menus.push_back({menu.resourceId, p}); }
    // Keeps the offered items and answers with choice, ignoring the point.
    int TrackChoiceMenu(const std::vector<std::string>& items, GridPoint) override
    {
        choiceMenus.push_back(items);
        return choice;
    }
    void ShowBillGuide(const std::string& code, const std::string& name) override { guides.push_back({code, name}); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A grid linked to a document and a frame, showing a table, its rows laid out
// 100 wide and 25 high so that clicks can be aimed.
struct World {
    CKORVANTEDoc doc;
    FakeFrame frame;
    // Held by pointer so that a test can destroy the grid while the frame, and the current bill
    // item it holds, live on.
    std::unique_ptr<CXTGridCtrl> grid = std::make_unique<CXTGridCtrl>();

    World()
    {
        grid->m_pDoc = &doc;
        grid->m_pFrame = &frame;
        grid->SetClientSize({2000, 2000});
    }

    // The table comes from RefreshTable, which must succeed; the table's own widths are then
    // overwritten, so the shape tests set m_nCurTab and refresh themselves instead of calling
    // Show.
    void Show(int tab)
    {
        grid->m_nCurTab = tab;
        ASSERT_TRUE(grid->RefreshTable());
        for (int c = 0; c < grid->GetColumnCount(); ++c) grid->SetColumnWidth(c, 100);
    }

    // Appends a row the table did not build; the record goes into column 0's item data, where the
    // click, expand and find code look for it. The record stays owned by the caller.
    int AddRow(CObject* record)
    {
        const int row = grid->InsertRow("");
        grid->SetRowHeight(row, 25);
        grid->SetItemData(row, 0, record);
        return row;
    }

    // The midpoint of the cell's rectangle in whole pixels, the point a mouse click on that cell
    // is given.
    GridPoint Centre(int row, int col) const
    {
        GridRect rect;
        EXPECT_TRUE(grid->GetCellRect(row, col, rect));
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    void Click(int row, int col) { grid->LButtonDown(Centre(row, col)); }
};

// Texts of the fixed heading row, row 0, one per column.
std::vector<std::string> Headings(const CXTGridCtrl& grid)
{
    std::vector<std::string> out;
    for (int c = 0; c < grid.GetColumnCount(); ++c) out.push_back(grid.GetItemText(0, c));
    return out;
}

// Column widths in column order, as the table set them.
std::vector<int> Widths(const CXTGridCtrl& grid)
{
    std::vector<int> out;
    for (int c = 0; c < grid.GetColumnCount(); ++c) out.push_back(grid.GetColumnWidth(c));
    return out;
}

// ---------------------------------------------------------------------------
// Table shapes

struct ShapeCase {
    int tab;
    // Row count including the heading row.
    int rows;
    std::vector<std::string> headings;
    // A width of 0 is expected for the 主材费 column of the item tables.
    std::vector<int> widths;
};

class TableShape : public ::testing::TestWithParam<ShapeCase> {};

// Every table has one fixed row and one fixed column, a 25-high heading row of centred texts, the
// light grey default background and an image list, and is editable, not in list mode and takes
// drags.
TEST_P(TableShape, HeadingsWidthsAndRows)
{
    const ShapeCase& c = GetParam();
    World w;
    w.grid->m_nCurTab = c.tab;
    ASSERT_TRUE(w.grid->RefreshTable());
    const CXTGridCtrl& g = *w.grid;
    EXPECT_EQ(g.GetRowCount(), c.rows);
    EXPECT_EQ(g.GetFixedRowCount(), 1);
    EXPECT_EQ(g.GetFixedColumnCount(), 1);
    EXPECT_EQ(Headings(g), c.headings);
    EXPECT_EQ(Widths(g), c.widths);
    EXPECT_EQ(g.GetRowHeight(0), 25);
    for (int col = 0; col < g.GetColumnCount(); ++col)
        EXPECT_EQ(g.GetItemFormat(0, col), CXTGridCtrl::kFormatCentred) << "column " << col;
    EXPECT_TRUE(g.IsEditable());
    EXPECT_FALSE(g.GetListMode());
    EXPECT_TRUE(g.GetDragAndDrop());
    EXPECT_EQ(g.GetDefaultCell(false, false)->GetBackClr(), RGB(245, 245, 245));
    ASSERT_NE(g.GetImageList(), nullptr);
}

const std::vector<std::string> kItemHeadings{"序号", "定额编号", "分部分项工程名称", "单位", "工程量",
                                             "主材费", "综合单价", "综合合价", "类别", "备注"};
const std::vector<std::string> kProgramHeadings{"序号", "编号", "名 称", "数学公式", "计算式", "费用"};
const std::vector<int> kProgramWidths{40, 40, 200, 180, 200, 80};

// The overview has 21 rows and the fee rates 8 (the heading plus seven group headings); the item
// and program tables start with the heading alone, and 措施(一) adds its total row.
INSTANTIATE_TEST_SUITE_P(
    EveryTab, TableShape,
    ::testing::Values(
        ShapeCase{kTabOverview, 21, {"序号", "名 称", "内 容", "名 称", "内 容"}, {40, 100, 200, 120, 200}},
        ShapeCase{kTabFeeRates, 8, {"序号", "编 号", "名 称", "费 率(%)", "取费基数"}, {40, 80, 250, 80, 150}},
        ShapeCase{kTabBill, 1, kItemHeadings, {50, 95, 200, 60, 70, 0, 70, 80, 80, 70}},
        // A project without parts: the 措施(一)总计 row alone.
        ShapeCase{kTabMeasure1, 2, {"序号", "编号", "名 称", "取费基数", "费率(%)", "合计"}, {40, 40, 345, 75, 80, 80}},
        ShapeCase{kTabMeasure2, 1, kItemHeadings, {44, 100, 200, 70, 80, 0, 70, 80, 80, 70}},
        ShapeCase{kTabMeasureProgram, 1, kProgramHeadings, kProgramWidths},
        ShapeCase{kTabSporadic, 1, kItemHeadings, {44, 100, 200, 70, 80, 0, 70, 80, 80, 70}},
        ShapeCase{kTabOtherProgram, 1, kProgramHeadings, kProgramWidths},
        ShapeCase{kTabFeeProgram, 1, kProgramHeadings, kProgramWidths},
        ShapeCase{kTabCostProgram, 1, kProgramHeadings, kProgramWidths},
        ShapeCase{kTabMaterialPrices, 1,
                  {"序号", "编 号", "名 称", "规 格", "单 位", "用 量", "基 价", "单 价", "合 计", "备注"},
                  {40, 70, 180, 100, 70, 90, 80, 80, 90, 40}}));

// Rows added by hand and a focused cell must not survive a tab switch: the part's row is no longer
// found, and the overview is laid out from scratch with an empty last row.
TEST(TableSwitch, RebuildDropsTheOldTableAndItsRecords)
{
    World w;
    w.Show(kTabBill);
    CWNBFO part;
    w.AddRow(&part);
    w.grid->SetItemText(1, 2, "部分");
    w.grid->SetFocusCell(1, 2);
    w.Show(kTabFeeRates);
    EXPECT_EQ(w.grid->GetRowCount(), 8);  // the seven group headings
    EXPECT_EQ(w.grid->GetColumnCount(), 5);
    EXPECT_EQ(w.grid->FindRecordRow(&part), -1);
    w.Show(kTabOverview);
    EXPECT_EQ(w.grid->GetRowCount(), 21);
    EXPECT_EQ(w.grid->GetItemText(20, 1), "");
}

// ---------------------------------------------------------------------------
// Context menus, drops

struct MenuCase {
    int tab;
    int resource;
    std::vector<int> ids;  // 0 = separator
};

class ContextMenu : public ::testing::TestWithParam<MenuCase> {};

// Separators, and only separators, have empty text. The second half checks that ContextMenu hands
// the frame the tab's resource id and the given point, and that the keyboard flag replaces the
// point with the grid's top-left corner plus (5, 5), here (5, 5).
TEST_P(ContextMenu, EachTabOffersItsOwnCommands)
{
    const MenuCase& c = GetParam();
    const XTContextMenu menu = CXTGridCtrl::ContextMenuForTab(c.tab);
    EXPECT_EQ(menu.resourceId, c.resource);
    std::vector<int> ids;
    for (const XTMenuItem& item : menu.items) {
        ids.push_back(item.id);
        EXPECT_EQ(item.id == 0, item.text.empty()) << "item " << item.id;
    }
    EXPECT_EQ(ids, c.ids);

    // The grid hands the menu of its tab to the main frame at the screen point.
    World w;
    w.Show(c.tab);
    w.grid->ContextMenu({30, 40}, false);
    w.grid->ContextMenu({300, 400}, true);  // menu key: the top-left corner + (5, 5)
    ASSERT_EQ(w.frame.menus.size(), 2u);
    EXPECT_EQ(w.frame.menus[0].first, c.resource);
    EXPECT_EQ(w.frame.menus[0].second, (GridPoint{30, 40}));
    EXPECT_EQ(w.frame.menus[1].second, (GridPoint{5, 5}));
}

// The menu resource and item ids each tab uses, with 0 marking a separator; the overview and
// fee-rate tabs share one menu.
INSTANTIATE_TEST_SUITE_P(
    EveryTab, ContextMenu,
    ::testing::Values(
        MenuCase{kTabOverview, 159, {32805}}, MenuCase{kTabFeeRates, 159, {32805}},
        MenuCase{kTabBill, 160, {32813, 32807, 32808, 32806, 32809, 0, 32844, 32845, 32854}},
        MenuCase{kTabMeasure1, 128, {57600, 57601, 0, 57606, 0, 57616, 0, 57665}},
        MenuCase{kTabMeasure2, 163, {32815, 32813, 32808, 32816, 0, 32849, 32850, 32844, 32845}},
        MenuCase{kTabMeasureProgram, 164, {32817, 32818, 32819, 32820, 32821, 32822, 32823}},
        MenuCase{kTabSporadic, 168, {32842, 32813, 32808, 32843, 0, 32851, 32852, 32844, 32845}},
        MenuCase{kTabOtherProgram, 165, {32824, 32825, 32826, 32827, 32828, 32829, 32823}},
        MenuCase{kTabFeeProgram, 166, {32830, 32831, 32832, 32833, 32834, 32835, 32823}},
        MenuCase{kTabCostProgram, 167, {32836, 32837, 32838, 32839, 32840, 32841, 32823}},
        MenuCase{kTabMaterialPrices, 1022, {32846, 32847, 32848, 32853}}));

// Item indices count separators too. In the 措施(一) menu the only grayed item is 57616.
TEST(ContextMenuTexts, ProgramMenusNameTheirProgramAndTheRecentListIsGrayed)
{
    EXPECT_EQ(CXTGridCtrl::ContextMenuForTab(kTabFeeProgram).items[4].text, "打开规费项目计算程序表");
    EXPECT_EQ(CXTGridCtrl::ContextMenuForTab(kTabCostProgram).items[5].text, "保存造价项目计算程序表");
    EXPECT_EQ(CXTGridCtrl::ContextMenuForTab(kTabBill).items[0].text, "定额换算     热键F4");
    const XTContextMenu file = CXTGridCtrl::ContextMenuForTab(kTabMeasure1);
    for (const XTMenuItem& item : file.items) EXPECT_EQ(item.grayed, item.id == 57616) << item.id;
}

// DragEnter answers Copy on every tab, while DragOver answers Copy only over the bill, measure(二)
// and sporadic tables, so the copy cursor stays only over those three.
TEST(DropAnswer, CopyOnlyOverTheTablesThatTakeLibraryRows)
{
    World w;
    for (int tab = 0; tab < kTabCount; ++tab) {
        w.Show(tab);
        const bool takes = tab == kTabBill || tab == kTabMeasure2 || tab == kTabSporadic;
        EXPECT_EQ(w.grid->DragEnter({10, 10}), GridDropEffect::Copy) << "tab " << tab;
        EXPECT_EQ(w.grid->DragOver({10, 10}), takes ? GridDropEffect::Copy : GridDropEffect::None) << "tab " << tab;
    }
    // A drop moves the focus to the cell under the point and inserts nothing.
    w.Show(kTabBill);
    CWNBFO part;
    CQDXMO item;
    w.AddRow(&part);
    w.AddRow(&item);
    EXPECT_TRUE(w.grid->Drop(w.Centre(2, 3)));
    EXPECT_EQ(w.grid->GetFocusCell(), CCellID(2, 3));
    // Still the heading plus the two rows added here.
    EXPECT_EQ(w.grid->GetRowCount(), 3);
}

// ---------------------------------------------------------------------------
// Dialog-bar totals

struct TotalsCase {
    // The printf-style amount format of the project; it shapes the first two texts only.
    const char* format;
    double bill;
    double measure2;
    // Labour days of each part, added into the third text together with those of the measure(二)
    // items.
    std::vector<double> partHoleDays;
    std::vector<double> itemHoleDays;
    std::array<std::string, 3> texts;
};

class StatusTotals : public ::testing::TestWithParam<TotalsCase> {};

// StatusTotalsTexts builds the three texts from the document alone; UpdateStatusTotals writes
// them, in that order, to dialog-bar ids 1097, 1098 and 1099.
TEST_P(StatusTotals, AmountsInTheProjectFormatLabourDaysWithThreeDecimals)
{
    const TotalsCase& c = GetParam();
    World w;
    w.doc.m_strAmountFormat = c.format;
    w.doc.m_billTotals.amount = c.bill;
    w.doc.m_measure2Totals.amount = c.measure2;
    for (double d : c.partHoleDays) {
        w.doc.m_pPartList.push_back(std::make_unique<CWNBFO>());
        w.doc.m_pPartList.back()->m_totals.holeLabourDays = d;
    }
    for (double d : c.itemHoleDays) {
        w.doc.m_pMeasure2List.push_back(std::make_unique<CQDXMO>());
        w.doc.m_pMeasure2List.back()->m_totals.holeLabourDays = d;
    }
    EXPECT_EQ(CXTGridCtrl::StatusTotalsTexts(w.doc), c.texts);
    w.grid->UpdateStatusTotals();
    EXPECT_EQ(w.frame.bar[1097], c.texts[0]);
    EXPECT_EQ(w.frame.bar[1098], c.texts[1]);
    EXPECT_EQ(w.frame.bar[1099], c.texts[2]);
}

// First case: 0.25 + 1.5 + 0.0625 = 1.8125 labour days, shown as 1.813, and the amounts go to the
// format's places, 1234.5 to 1235 and 99.49 to 99. With no parts and no items the labour days read
// 0.000, and a negative amount keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Formats, StatusTotals,
    ::testing::Values(
        TotalsCase{"%.0f", 1234.5, 99.49, {0.25, 1.5}, {0.0625}, {"工程实体费:1235", "工程非实体:99", "洞体人工日:1.813"}},
        TotalsCase{"%.1f", 0.05, -2.25, {}, {}, {"工程实体费:0.1", "工程非实体:-2.3", "洞体人工日:0.000"}},
        TotalsCase{"%.2f", 0.125, 1e6, {12.3456}, {}, {"工程实体费:0.13", "工程非实体:1000000.00", "洞体人工日:12.346"}}));

// Without a frame UpdateStatusTotals still writes the fresh sum into the document, so 0.25 + 1.5 +
// 0.0625 = 1.8125 takes the place of 99. With the first part at 2 the sum is 3.5625, which the bar
// shows as 3.563.
TEST(StatusTotalsStore, TheProjectKeepsItsTunnelWorkLabourDaysEvenWithoutADialogBar)
{
    World w;
    w.grid->m_pFrame = nullptr;
    w.doc.m_dHoleLabourDays = 99;  // an earlier figure is replaced, not added to
    for (double d : {0.25, 1.5}) {
        w.doc.m_pPartList.push_back(std::make_unique<CWNBFO>());
        w.doc.m_pPartList.back()->m_totals.holeLabourDays = d;
    }
    w.doc.m_pMeasure2List.push_back(std::make_unique<CQDXMO>());
    w.doc.m_pMeasure2List.back()->m_totals.holeLabourDays = 0.0625;
    w.grid->UpdateStatusTotals();
    EXPECT_DOUBLE_EQ(w.doc.m_dHoleLabourDays, 1.8125);

    w.doc.m_pPartList.front()->m_totals.holeLabourDays = 2;
    w.grid->m_pFrame = &w.frame;
    w.grid->UpdateStatusTotals();
    EXPECT_DOUBLE_EQ(w.doc.m_dHoleLabourDays, 3.5625);
    EXPECT_EQ(w.frame.bar[1099], "洞体人工日:3.563");
}

// ---------------------------------------------------------------------------
// The current bill item

struct BillTable : ::testing::Test {
    // Six hand-added bill rows: part1 holding item1 and a quota under item1, then part2 holding
    // item2 and an item with no code. The parent pointers are set by hand because no document list
    // owns these records.
    World w;
    CWNBFO part1, part2;
    CQDXMO item1, item2, emptyCode;
    CQDDEO quota;
    // Rows AddRow returned, 1 to 6 in the order added below the heading.
    int part1Row = 0, item1Row = 0, quotaRow = 0, part2Row = 0, item2Row = 0, emptyRow = 0;

    void SetUp() override
    {
        item1.m_strCode = "010101001001";
        item1.m_strName = "平整场地";
        item1.m_pParentPart = &part1;
        item2.m_strCode = "010101002001";
        item2.m_strName = "挖土方";
        item2.m_pParentPart = &part2;
        emptyCode.m_pParentPart = &part2;
        quota.m_pParentItem = &item1;
        quota.m_pParentPart = &part1;
        w.Show(kTabBill);
        part1Row = w.AddRow(&part1);
        item1Row = w.AddRow(&item1);
        quotaRow = w.AddRow(&quota);
        part2Row = w.AddRow(&part2);
        item2Row = w.AddRow(&item2);
        emptyRow = w.AddRow(&emptyCode);
    }
    CCurrentBillItem& current() { return w.frame.current; }
};

// A click on a coded item makes it the frame's current item, owned by this grid at the clicked
// row. The guide gets the first nine characters of the code, 010101001 from 010101001001, and the
// item's name.
TEST_F(BillTable, ABillItemClickSetsItAndShowsItsGuideEntry)
{
    w.Click(item1Row, 2);
    EXPECT_EQ(current().Item(), &item1);
    EXPECT_EQ(current().Owner(), w.grid.get());
    EXPECT_EQ(current().Row(), item1Row);
    ASSERT_EQ(w.frame.guides.size(), 1u);
    EXPECT_EQ(w.frame.guides[0], (std::pair<std::string, std::string>{"010101001", "平整场地"}));

    // The row follows the record when rows come and go above it.
    w.grid->InsertRow("", 1);
    EXPECT_EQ(current().Row(), item1Row + 1);
    // The first deletion removes the row just inserted and the second removes part1's row, leaving
    // item1 one row higher than at the start.
    w.grid->DeleteRow(1);
    w.grid->DeleteRow(1);  // the part row above it
    EXPECT_EQ(current().Row(), item1Row - 1);

    // An item without a code changes nothing.
    w.Click(w.grid->FindRecordRow(&emptyCode), 2);
    EXPECT_EQ(current().Item(), &item1);
    EXPECT_EQ(w.frame.guides.size(), 1u);
}

// Each pass first selects item2 so that there is something to clear; a part or quota click then
// leaves no current item and row 0.
TEST_F(BillTable, PartAndQuotaClicksClearIt)
{
    for (int row : {part1Row, quotaRow}) {
        w.Click(item2Row, 2);
        ASSERT_EQ(current().Item(), &item2);
        w.Click(row, 2);
        EXPECT_EQ(current().Item(), nullptr) << "row " << row;
        EXPECT_EQ(current().Row(), 0);
    }
}

// ForgetRecord clears the current item only when the forgotten record is the item itself or its
// parent part. The item belongs to the grid that set it: ItemFor answers it only for that grid,
// and destroying that grid clears both the item and the owner.
TEST_F(BillTable, ItGoesWithItsRecordItsPartOrItsGrid)
{
    struct Case {
        const char* name;
        const CObject* deleted;
        bool cleared;
    };
    const Case cases[] = {
        {"the item itself", &item1, true},
        {"its part", &part1, true},
        {"another item", &item2, false},
        {"another part", &part2, false},
        {"a quota under it", &quota, false},
    };
    for (const Case& c : cases) {
        w.Click(item1Row, 2);
        w.grid->ForgetRecord(c.deleted);
        EXPECT_EQ(current().Item() == nullptr, c.cleared) << c.name;
    }

    // Another project's grid neither owns it nor clears it when it closes.
    w.Click(item1Row, 2);
    {
        CXTGridCtrl other;
        other.m_pFrame = &w.frame;
        EXPECT_EQ(current().ItemFor(&other), nullptr);
        EXPECT_EQ(current().ItemFor(w.grid.get()), &item1);
    }
    EXPECT_EQ(current().Item(), &item1);
    // Its own grid going away (the project closes) clears it.
    w.grid.reset();
    EXPECT_EQ(current().Item(), nullptr);
    EXPECT_EQ(current().Owner(), nullptr);
}

// Rebuilding as another tab removes the item's row; the item stays current, but its row reads 0,
// the same as for a cleared item.
TEST_F(BillTable, AnItemWhoseRowIsGoneHasRowZero)
{
    w.Click(item1Row, 2);
    w.grid->m_nCurTab = kTabFeeRates;
    w.grid->RefreshTable();
    EXPECT_EQ(current().Item(), &item1);
    EXPECT_EQ(current().Row(), 0);
}

// With painting on, a click on a quota row writes the paint category into the quota and marks it
// edited as a manual pick does, rewrites column 8, clears the current item set by the item click
// before it, and writes the dialog bar.
TEST_F(BillTable, PaintingGivesTheQuotaTheCategoryAsIfChosen)
{
    quota.m_strFeeCategory = "建筑二类";
    w.grid->m_bPaintCategory = 1;
    w.grid->m_strPaintCategory = "装饰三类";
    w.Click(item1Row, 2);
    w.Click(quotaRow, 2);
    EXPECT_EQ(quota.m_strFeeCategory, "装饰三类");
    EXPECT_EQ(quota.m_bCategoryEdited, 1);
    EXPECT_EQ(w.grid->GetItemText(quotaRow, 8), "装饰三类");
    EXPECT_EQ(current().Item(), nullptr);
    EXPECT_FALSE(w.frame.bar.empty());

    // A click on the headings leaves the focused quota alone.
    quota.m_strFeeCategory = "建筑二类";
    w.grid->LButtonDown(w.Centre(0, 3));
    EXPECT_EQ(quota.m_strFeeCategory, "建筑二类");

    // Painting off: a click changes nothing.
    w.grid->m_bPaintCategory = 0;
    w.grid->m_strPaintCategory = "不计费";
    w.Click(quotaRow, 3);
    EXPECT_EQ(quota.m_strFeeCategory, "建筑二类");
}

// A click on column 2 only shows the tip. A click on column 8 pops up m_arrPartCategories: 0
// leaves the category empty, and 2 picks 装饰一类 and copies the elements of its template from
// m_mapPartTemplates into the part's measure(一).
TEST_F(BillTable, PartCategoryPopupOnTheCategoryCellTipElsewhere)
{
    CCSXM tmpl;
    tmpl.m_strCategory = "装饰一类";
    tmpl.m_pElements.push_back(std::make_unique<CCSXMYS>());
    tmpl.m_pElements.back()->m_strName = "安全文明施工费";
    w.grid->m_arrPartCategories = {"建筑二类", "装饰一类"};
    w.grid->m_mapPartTemplates["装饰一类"] = &tmpl;

    w.Click(part1Row, 2);
    EXPECT_EQ(w.grid->m_tip.Text(), CXTGridCtrl::kPartCategoryTip);
    EXPECT_TRUE(w.frame.choiceMenus.empty());

    w.frame.choice = 0;  // dismissed
    w.Click(part1Row, 8);
    ASSERT_EQ(w.frame.choiceMenus.size(), 1u);
    EXPECT_EQ(part1.m_strCategory, "");

    w.frame.choice = 2;
    w.Click(part1Row, 8);
    EXPECT_EQ(part1.m_strCategory, "装饰一类");
    EXPECT_EQ(w.grid->GetItemText(part1Row, 8), "装饰一类");
    ASSERT_EQ(part1.m_pMeasure1->m_pElements.size(), 1u);
    EXPECT_EQ(part1.m_pMeasure1->m_pElements[0]->m_strName, "安全文明施工费");
    // The copied element is a separate object from the template's.
    EXPECT_NE(part1.m_pMeasure1->m_pElements[0].get(), tmpl.m_pElements[0].get());
}

// Only rows whose data is a rate record show the fee tip; a row with null data, like a group
// heading, shows none.
TEST(FeeRateClick, RateRowsShowTheFeeTipHeadingRowsNothing)
{
    World w;
    w.Show(kTabFeeRates);
    CGLFO rate;
    const int heading = w.AddRow(nullptr);
    const int rateRow = w.AddRow(&rate);
    w.Click(heading, 2);
    EXPECT_EQ(w.grid->m_tip.Text(), "");
    w.Click(rateRow, 2);
    EXPECT_EQ(w.grid->m_tip.Text(), "FY1表示人工费\nFY2表示材料费\nFY3表示机械费\nFY4表示企业管理费");
}

// ---------------------------------------------------------------------------
// Choice lists

TEST(ChoiceLists, FromTheProjectRatesAndTheFrameMeasureLibraries)
{
    // List 0 becomes a single fixed 不计费 entry rather than the project's 利润一类. The other lists copy
    // the rate names in order, and an empty list stays empty. Part categories run over the
    // templates speciality by speciality, 1, 2 and then 6, keeping repeats, and the template map
    // keeps the last template of a repeated category.
    World w;
    auto addRate = [&](int list, const char* name) {
        w.doc.m_pRateLists[static_cast<std::size_t>(list)].push_back(std::make_unique<CGLFO>());
        w.doc.m_pRateLists[static_cast<std::size_t>(list)].back()->m_strName = name;
    };
    addRate(0, "利润一类");
    addRate(1, "建筑一类");
    addRate(1, "建筑二类");
    addRate(3, "安装一类");
    auto addTemplate = [&](int speciality, const char* category) {
        auto& list = w.frame.libs.m_pMeasureTemplates[static_cast<std::size_t>(speciality)];
        list.push_back(std::make_unique<CCSXM>());
        list.back()->m_strCategory = category;
        return list.back().get();
    };
    addTemplate(2, "装饰一类");
    CCSXM* first = addTemplate(1, "建筑一类");
    CCSXM* later = addTemplate(6, "建筑一类");
    w.frame.libs.m_pMeasureElements.push_back(std::make_unique<CCSXMYS>());
    w.frame.libs.m_pMeasureElements.back()->m_strName = "夜间施工费";

    w.grid->FillFeeCategoryLists();
    w.grid->FillPartCategories();
    w.grid->FillMeasureElementNames();

    EXPECT_EQ(w.grid->m_arrFeeCategories[0], std::vector<std::string>{"不计费"});
    EXPECT_EQ(w.grid->m_arrFeeCategories[1], (std::vector<std::string>{"建筑一类", "建筑二类"}));
    EXPECT_TRUE(w.grid->m_arrFeeCategories[2].empty());
    EXPECT_EQ(w.grid->m_arrFeeCategories[3], std::vector<std::string>{"安装一类"});
    EXPECT_EQ(w.grid->m_arrPartCategories, (std::vector<std::string>{"建筑一类", "装饰一类", "建筑一类"}));
    EXPECT_NE(first, later);
    EXPECT_EQ(w.grid->m_mapPartTemplates.at("建筑一类"), later);
    EXPECT_EQ(w.grid->m_arrMeasureElementNames, std::vector<std::string>{"夜间施工费"});
}

// ---------------------------------------------------------------------------
// Own cells

TEST(OwnCells, EditorsStartWithTheSourceTextNotTheShownValue)
{
    // The grid's own cells edit the source behind a shown value: the quantity expression of a
    // quota or item, the m_strName and m_strText of a program row. A part has no expression, so
    // its editor starts with the shown 7.000, and the unit column and the program's column 3 edit
    // the text as shown.
    World w;
    w.Show(kTabBill);
    CQDDEO quota;
    quota.m_strQuantityExpr = "2*3.5";
    CQDXMO item;
    item.m_strQuantityExpr = "10+5";
    CWNBFO part;
    const int quotaRow = w.AddRow(&quota);
    const int itemRow = w.AddRow(&item);
    const int partRow = w.AddRow(&part);
    for (int row : {quotaRow, itemRow, partRow}) {
        ASSERT_TRUE(w.grid->SetCellType(row, 4, KV_GRIDCELL_CLASS(CXTGridCell)));
        ASSERT_TRUE(w.grid->SetCellType(row, 3, KV_GRIDCELL_CLASS(CXTGridCell)));
        w.grid->SetItemText(row, 4, "7.000");
        w.grid->SetItemText(row, 3, "m3");
    }
    struct Case {
        int row, col;
        std::string editText;
    };
    const Case cases[] = {{quotaRow, 4, "2*3.5"}, {itemRow, 4, "10+5"}, {partRow, 4, "7.000"}, {quotaRow, 3, "m3"}};
    for (const Case& c : cases) {
        EXPECT_EQ(w.grid->GetItemText(c.row, c.col), c.col == 4 ? "7.000" : "m3");
        ASSERT_TRUE(w.grid->OnEditCell(c.row, c.col, {}, {})) << c.row;
        EXPECT_EQ(w.grid->GetEditRequest().text, c.editText) << c.row << "," << c.col;
        w.grid->CancelEditing();
    }

    w.Show(kTabCostProgram);
    CZJO program;
    program.m_strName = "BH、直接费";
    program.m_strShownName = "一、直接费";
    program.m_strText = "A1+A2";
    program.m_strShownText = "人工费+材料费";
    const int row = w.AddRow(&program);
    for (int col : {2, 4, 3}) ASSERT_TRUE(w.grid->SetCellType(row, col, "CZJOGridCell"));
    w.grid->SetItemText(row, 2, program.m_strShownName);
    w.grid->SetItemText(row, 4, program.m_strShownText);
    w.grid->SetItemText(row, 3, "A1");
    const std::pair<int, std::string> expected[] = {{2, "BH、直接费"}, {4, "A1+A2"}, {3, "A1"}};
    for (const auto& [col, text] : expected) {
        ASSERT_TRUE(w.grid->OnEditCell(row, col, {}, {}));
        EXPECT_EQ(w.grid->GetEditRequest().text, text) << col;
        w.grid->CancelEditing();
    }
}

TEST(OwnCells, ExpandBoxTurnsOnlyOnAClickInsideTheBox)
{
    // Only a click inside the check placement turns the box, and such a click starts no edit; a
    // click on the code text to its right leaves the box as it was.
    World w;
    w.Show(kTabBill);
    CQDXMO item;
    item.m_strCode = "010101001001";
    const int row = w.AddRow(&item);
    ASSERT_TRUE(w.grid->SetCellType(row, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck)));
    w.grid->SetItemText(row, 1, item.m_strCode);
    auto* box = dynamic_cast<CXTGridCellCheck*>(w.grid->GetCell(row, 1));
    ASSERT_NE(box, nullptr);
    GridRect cell;
    ASSERT_TRUE(w.grid->GetCellRect(row, 1, cell));
    const GridRect place = box->GetCheckPlacement(cell);
    // Scroll arrow 17 wide: a 12-pixel square one pixel in from the corner (margin 3).
    EXPECT_EQ(place, (GridRect{cell.left + 1, cell.top + 1, cell.left + 13, cell.top + 13}));

    // The code text right of the box: no turn, the click selects the cell.
    w.grid->LButtonDown({cell.left + 60, cell.top + 12});
    EXPECT_FALSE(box->GetCheck());
    // Inside the box: it turns, and back.
    w.grid->LButtonDown({cell.left + 5, cell.top + 5});
    EXPECT_TRUE(box->GetCheck());
    EXPECT_FALSE(w.grid->IsEditing());
    w.grid->LButtonDown({cell.left + 5, cell.top + 5});
    EXPECT_FALSE(box->GetCheck());

    // The text starts right of the box.
    GridRect text = cell;
    ASSERT_TRUE(box->GetTextRect(text));
    // The box ends at cell.left + 13, so the text starts at cell.left + 10.
    EXPECT_EQ(text.left, place.right - 4 + 1);
    // SetCheck answers the previous state.
    EXPECT_FALSE(box->SetCheck(true));
    EXPECT_TRUE(box->SetCheck(false));
}

// Clicks the expand box of a row.
void ClickBox(World& w, int row)
{
    // (5, 5) from the cell's corner lies inside the box, which runs from (1, 1) to (13, 13).
    GridRect cell;
    ASSERT_TRUE(w.grid->GetCellRect(row, 1, cell));
    w.grid->LButtonDown({cell.left + 5, cell.top + 5});
}

// The records of all body rows in screen order, read back from column 0's item data.
std::vector<CObject*> RowRecords(const CXTGridCtrl& grid)
{
    std::vector<CObject*> out;
    for (int r = 1; r < grid.GetRowCount(); ++r) out.push_back(grid.GetItemData(r, 0));
    return out;
}

TEST(OwnCells, ExpandBoxesShowAndHideTheChildRows)
{
    // In pricing mode 0 the bill table writes the part closed. Opening it inserts its item rows,
    // and under an open item that item's quota rows. Closing an item removes only its quota rows,
    // while closing the part removes every row beneath it, whatever state the items are in.
    World w;
    w.doc.m_nPricingMode = 0;
    auto& part = *w.doc.m_pPartList.emplace_back(std::make_unique<CWNBFO>());
    CQDXMO* items[2];
    for (auto*& item : items) {
        item = part.m_pBillItems.emplace_back(std::make_unique<CQDXMO>()).get();
        item->m_strCode = "010101001001";
        item->m_pParentPart = &part;
    }
    CQDDEO* quotas[2];
    for (auto*& quota : quotas) {
        quota = items[0]->m_pQuotaItems.emplace_back(std::make_unique<CQDDEO>()).get();
        quota->m_pParentItem = items[0];
    }
    items[0]->m_nKind = 1;  // open: its quotas show when the part opens
    w.Show(kTabBill);  // the bill table writes the closed part row itself
    const int partRow = w.grid->FindRecordRow(&part);
    ASSERT_GT(partRow, 0);
    ASSERT_TRUE(w.grid->SetCellType(partRow, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck)));

    ClickBox(w, partRow);
    EXPECT_EQ(part.m_nKind & 1, 1);
    EXPECT_EQ(RowRecords(*w.grid), (std::vector<CObject*>{&part, items[0], quotas[0], quotas[1], items[1]}));

    // The second item has no quotas: its box only turns.
    ASSERT_TRUE(w.grid->SetCellType(5, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck)));
    ClickBox(w, 5);
    EXPECT_EQ(items[1]->m_nKind & 1, 1);
    EXPECT_EQ(w.grid->GetRowCount(), 6);

    // Closing the first item removes its quota rows only.
    auto* itemBox = dynamic_cast<CXTGridCellCheck*>(w.grid->GetCell(2, 1));
    ASSERT_NE(itemBox, nullptr);
    ASSERT_TRUE(itemBox->GetCheck());
    ClickBox(w, 2);
    EXPECT_EQ(items[0]->m_nKind & 1, 0);
    EXPECT_EQ(RowRecords(*w.grid), (std::vector<CObject*>{&part, items[0], items[1]}));

    // Opening it again and closing the part removes everything under the part.
    ClickBox(w, 2);
    EXPECT_EQ(w.grid->GetRowCount(), 6);
    ClickBox(w, partRow);
    EXPECT_EQ(part.m_nKind & 1, 0);
    EXPECT_EQ(RowRecords(*w.grid), (std::vector<CObject*>{&part}));
}

// The part row's expand box writes the item rows (moving the focus to the last
// one) before the click is handled: the click is still the part row's.
TEST(OwnCells, ExpandBoxOfAPartIsAClickOnThePartRow)
{
    World w;
    w.doc.m_nPricingMode = 0;
    auto& part = *w.doc.m_pPartList.emplace_back(std::make_unique<CWNBFO>());
    for (const char* code : {"010101001001", "010101002001"}) {
        CQDXMO* item = part.m_pBillItems.emplace_back(std::make_unique<CQDXMO>()).get();
        item->m_strCode = code;
        item->m_pParentPart = &part;
    }
    w.Show(kTabBill);
    const int partRow = w.grid->FindRecordRow(&part);
    ASSERT_GT(partRow, 0);
    ASSERT_TRUE(w.grid->SetCellType(partRow, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck)));
    // A current item set beforehand lets the test see the part click clear it.
    w.frame.current.Set(part.m_pBillItems[0].get(), w.grid.get());

    ClickBox(w, partRow);
    // The two item rows are now below the part row.
    EXPECT_EQ(w.grid->GetRowCount(), partRow + 3);
    EXPECT_EQ(w.frame.current.Item(), nullptr);
    EXPECT_TRUE(w.frame.guides.empty());
    EXPECT_EQ(w.grid->m_tip.Text(), CXTGridCtrl::kPartCategoryTip);
}

// The box in overview cell (8, 3) flips m_bUseComputedCost, and cell (8, 4) then shows the
// computed or the entered cost in the amount format: 1234.567 as 1234.57, 1000 as 1000.00.
TEST(OwnCells, ComputedCostBoxSwitchesTheCostShownBesideIt)
{
    World w;
    w.Show(kTabOverview);
    w.doc.m_strAmountFormat = "%.2f";
    w.doc.m_dCostComputed = 1234.567;
    w.doc.m_dCostEntered = 1000;
    w.doc.m_bUseComputedCost = 0;
    for (int r = 1; r < 21; ++r) w.grid->SetRowHeight(r, 20);
    ASSERT_TRUE(w.grid->SetCellType(8, 3, KV_GRIDCELL_CLASS(CGKCellCheck)));
    auto* box = dynamic_cast<CGKCellCheck*>(w.grid->GetCell(8, 3));
    ASSERT_NE(box, nullptr);
    GridRect cell;
    ASSERT_TRUE(w.grid->GetCellRect(8, 3, cell));
    const GridRect place = box->GetCheckPlacement(cell);
    const GridPoint inBox{(place.left + place.right) / 2, (place.top + place.bottom) / 2};

    w.grid->LButtonDown(inBox);
    EXPECT_EQ(w.doc.m_bUseComputedCost, 1);
    EXPECT_EQ(w.grid->GetItemText(8, 4), "1234.57");
    w.grid->LButtonDown(inBox);
    EXPECT_EQ(w.doc.m_bUseComputedCost, 0);
    EXPECT_EQ(w.grid->GetItemText(8, 4), "1000.00");
}

// ---------------------------------------------------------------------------
// Info tip

struct FakeTipHost : IInfoTipHost {
    // A tip host that keeps running timers in a map, answers a fixed cursor and area, measures
    // text by bytes, and records the last balloon shape and whether it is shown.
    std::map<int, int> timers;  // running: id -> ms
    GridPoint cursor{500, 400};
    int shows = 0;
    InfoTipShape shape;
    bool visible = false;

    void StartTimer(int id, int ms) override { timers[id] = ms; }
    void KillTimer(int id) override { timers.erase(id); }
    GridPoint CursorPos() const override { return cursor; }
    GridRect area;  // empty: not known
    GridRect AvailableArea(GridPoint) const override { return area; }
    // 7 pixels a byte, 13 a line: enough to see the sizes follow the text.
    GridSize MeasureText(const std::string& text) override
    {
        // Each byte adds 7 to the current line and a newline starts a new one, so a character of
        // three bytes measures 21.
        int lines = 1, widest = 0, width = 0;
        for (char ch : text) {
            if (ch == '\n') {
                ++lines;
                width = 0;
            } else {
                widest = std::max(widest, width += 7);
            }
        }
        return {widest, lines * 13};
    }
    void ShowBalloon(const InfoTipShape& s, const std::string&) override
    {
        shape = s;
        visible = true;
        ++shows;
    }
    void HideBalloon() override { visible = false; }
};

TEST(InfoTip, ShowsAfterItsDelayAndHidesLater)
{
    // Show only takes the cursor as the anchor and starts timer 100 for 100 ms. That timer shows
    // the balloon and is swapped for timer 101 at 800 ms, whose firing hides the balloon and
    // leaves no timer running.
    FakeTipHost host;
    CInfoTipWnd tip;
    tip.Create(&host);
    tip.Show(CXTGridCtrl::kFeeRateTip);
    EXPECT_EQ(tip.m_ptAnchor, host.cursor);
    EXPECT_EQ(host.timers, (std::map<int, int>{{100, 100}}));
    EXPECT_FALSE(host.visible);

    tip.OnTimer(100);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.timers, (std::map<int, int>{{101, 800}}));
    // Four lines; the widest is "FY4表示企业管理费": 3 + 7 * 3 bytes.
    const int w = 24 * 7 + 24;
    // 13 per line plus 20; the window is 25 higher than the body.
    const int h = 4 * 13 + 20;
    EXPECT_EQ(host.shape.body, (GridRect{0, 0, w, h}));
    EXPECT_EQ(host.shape.window.Width(), w);
    EXPECT_EQ(host.shape.window.Height(), h + 25);
    // The tail's tip is on the anchor.
    EXPECT_EQ(host.shape.window.left + host.shape.tail[1].x, host.cursor.x);
    EXPECT_EQ(host.shape.window.top + host.shape.tail[1].y, host.cursor.y);

    tip.OnTimer(101);
    EXPECT_FALSE(host.visible);
    EXPECT_TRUE(host.timers.empty());
}

// A balloon that would reach past an edge of the available area is moved
// inside it; its tail keeps pointing at the anchor while the body allows.
TEST(InfoTip, TheBalloonStaysInsideTheAvailableArea)
{
    const GridRect area{0, 30, 1600, 970};  // panels above and below
    struct Case {
        const char* what;
        GridPoint anchor;
        GridRect area;
        int left, top;    // where the window goes
        bool tailOnAnchor;
    };
    // The part-category tip: one line, 63 bytes at the fake's 7 pixels, so
    // w = 465 and h = 33; the window stands 453 left of the anchor, 48 above.
    const Case cases[] = {
        {"inside", {800, 500}, area, 800 - 453, 500 - 48, true},
        {"area unknown", {100, 500}, {}, 100 - 453, 500 - 48, true},
        {"left edge, tail moves", {200, 500}, area, 0, 500 - 48, true},
        {"left edge, at the corner", {5, 500}, area, 0, 500 - 48, false},
        {"top panel", {800, 40}, area, 800 - 453, 30, false},
        {"screen to the right of the main one", {1700, 500}, GridRect{1600, 0, 3200, 1000}, 1600, 500 - 48,
         true},
    };
    // Each case uses a fresh host and tip. Tracing the left-edge cases: 200 - 453 = -253 is moved
    // to 0 and the tail can still reach x = 200, but at anchor 5 the tail would have to come
    // within 12 of the body's corner. At the top, 40 - 48 = -8 is moved to the area's top, 30.
    for (const auto& c : cases) {
        FakeTipHost host;
        host.area = c.area;
        CInfoTipWnd tip;
        tip.Create(&host);
        tip.Show(CXTGridCtrl::kPartCategoryTip, c.anchor);
        tip.OnTimer(CInfoTipWnd::kShowTimer);
        const InfoTipShape& s = host.shape;
        EXPECT_EQ(s.window.left, c.left) << c.what;
        EXPECT_EQ(s.window.top, c.top) << c.what;
        EXPECT_EQ(s.window.Width(), 465) << c.what;
        if (!c.area.IsEmpty()) {
            EXPECT_GE(s.window.left, c.area.left) << c.what;
            EXPECT_LE(s.window.right, c.area.right) << c.what;
            EXPECT_GE(s.window.top, c.area.top) << c.what;
        }
        const GridPoint tipAt{s.window.left + s.tail[1].x, s.window.top + s.tail[1].y};
        EXPECT_EQ(tipAt == c.anchor, c.tailOnAnchor) << c.what;
        // The tail's base stays on the body between its corners.
        EXPECT_GE(s.tail[2].x, 12) << c.what;
        EXPECT_LE(s.tail[0].x, s.body.right - 12) << c.what;
    }
}

TEST(InfoTip, MouseAndButtonsHideIt)
{
    // Once the balloon is shown, a move that changes the cursor or any button press hides it; a
    // move with the cursor unchanged, or any other event even with the cursor elsewhere, leaves
    // it.
    struct Case {
        const char* name;
        CInfoTipWnd::Event event;
        GridPoint cursorAfter;
        bool stays;
    };
    const Case cases[] = {
        {"still mouse", CInfoTipWnd::Event::MouseMove, {500, 400}, true},
        {"one pixel", CInfoTipWnd::Event::MouseMove, {501, 400}, false},
        {"button", CInfoTipWnd::Event::ButtonDown, {500, 400}, false},
        {"other", CInfoTipWnd::Event::Other, {600, 600}, true},
    };
    for (const Case& c : cases) {
        FakeTipHost host;
        CInfoTipWnd tip;
        tip.Create(&host);
        tip.Show("x");
        tip.OnTimer(100);
        host.cursor = c.cursorAfter;
        tip.RelayEvent(c.event);
        EXPECT_EQ(host.visible, c.stays) << c.name;
    }
}

TEST(InfoTip, ANewRequestMovesTheBalloonAndGetsItsFullTime)
{
    // A Show after the button hid the balloon restarts the 100 ms show timer and anchors at the
    // new cursor. Hiding by a move before that timer fires does not cancel the pending show.
    FakeTipHost host;
    CInfoTipWnd tip;
    tip.Create(&host);
    tip.Show("a");
    tip.OnTimer(100);
    // A click elsewhere: the button hides the old balloon, the click asks anew.
    host.cursor = {100, 100};
    tip.RelayEvent(CInfoTipWnd::Event::ButtonDown);
    tip.Show("b");
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(host.timers, (std::map<int, int>{{100, 100}}));
    tip.OnTimer(100);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.shape.window.left + host.shape.tail[1].x, 100);
    EXPECT_EQ(tip.Text(), "b");

    // Hiding leaves a pending show alone.
    tip.Show("c");
    host.cursor = {0, 0};
    tip.RelayEvent(CInfoTipWnd::Event::MouseMove);
    tip.OnTimer(100);
    EXPECT_TRUE(host.visible);
}

TEST(InfoTip, TheGridRelaysItsMouseToTheTipFirst)
{
    // The grid hands mouse and button events to m_tip before its own handling: a move with the
    // cursor unchanged keeps the balloon, a one-pixel cursor change hides it, and right and middle
    // presses hide it.
    World w;
    FakeTipHost host;
    w.grid->m_tip.Create(&host);
    w.Show(kTabFeeRates);
    CGLFO rate;
    const int row = w.AddRow(&rate);

    w.Click(row, 2);
    w.grid->m_tip.OnTimer(CInfoTipWnd::kShowTimer);
    ASSERT_TRUE(host.visible);
    // A move where the tip points leaves it; a move elsewhere hides it.
    w.grid->MouseMove(w.Centre(row, 2));
    EXPECT_TRUE(host.visible);
    host.cursor.x += 1;
    w.grid->MouseMove(w.Centre(row, 2));
    EXPECT_FALSE(host.visible);
    // A click elsewhere hides the balloon before any handling; a click on a
    // row without a tip leaves it hidden.
    w.grid->m_tip.OnTimer(CInfoTipWnd::kShowTimer);
    ASSERT_TRUE(host.visible);
    w.grid->RButtonDown(w.Centre(row, 3));
    EXPECT_FALSE(host.visible);
    // The middle button hides it too.
    w.grid->m_tip.OnTimer(CInfoTipWnd::kShowTimer);
    ASSERT_TRUE(host.visible);
    w.grid->MButtonDown(w.Centre(row, 3));
    EXPECT_FALSE(host.visible);
    // host is destroyed before w, so the tip is detached from it first.
    w.grid->m_tip.Create(nullptr);
}

}  // namespace

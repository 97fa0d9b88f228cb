// The project view offscreen: the tab bar switches the grid's tables, an open
// edit ends before a switch, and the balloon tip shows and hides with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/rate_records.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/info_tip_popup.h"
#include "pricing/print_master_opener.h"
#include "pricing/widgets/korvante_view.h"
#include "../platform/event_wait.h"
#include "widgets_app.h"

namespace {

// Collects the texts of row 0, one per column; the tests below compare these as the shown table's
// column headings.
std::vector<std::string> Headings(const CXTGridCtrl& grid)
{
    std::vector<std::string> out;
    for (int c = 0; c < grid.GetColumnCount(); ++c) out.push_back(grid.GetItemText(0, c));
    return out;
}

// Each test gets a fresh document and view. The view is sized 900 by 600, bound to the document
// and shown, and the test stops if the window is not exposed within kEndlessBlockMs.
struct ViewFixture : ::testing::Test {
    CKORVANTEDoc doc;
    std::unique_ptr<CKORVANTEView> view;

    void SetUp() override
    {
        // The QApplication must exist before any widget is made.
        App();
        view = std::make_unique<CKORVANTEView>();
        view->resize(900, 600);
        view->OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
        view->show();
        // An ASSERT in SetUp ends the test before its body runs, so no test works on a window that
        // was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kEndlessBlockMs));
    }
};

TEST_F(ViewFixture, ElevenTabsAndTheFirstShowsTheOverview)
{
    const std::vector<std::string> captions{"工程概况", "费率设置", "项目清单", "措施(一)", "措施(二)", "措施项目",
                                            "零星项目", "其他项目", "规费项目", "工程造价", "材料报价"};
    ASSERT_EQ(view->TabBar()->count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(view->TabBar()->tabText(i).toStdString(), captions[static_cast<std::size_t>(i)]);
    EXPECT_EQ(view->TabBar()->currentIndex(), 0);
    EXPECT_EQ(view->CurrentTable(), 0);
    // The overview's 21 rows count row 0, the headings. An empty bill table below has a row count
    // of 1.
    EXPECT_EQ(view->Grid().GetRowCount(), 21);
    // The grid stands below the tabs.
    EXPECT_GE(view->GridView()->geometry().top(), view->TabBar()->geometry().bottom());
}

// The tabs are clicked in the order 2, 5, 10, 1, 0, so switching is checked forwards and back,
// ending on the first tab. The column count and the second heading tell each table apart.
TEST_F(ViewFixture, ClickingATabShowsItsTable)
{
    struct Case {
        int tab;
        int columns;
        std::string secondHeading;
    };
    // The headings "编 号" and "名 称" hold a blank between their characters, as the grid writes them.
    const Case cases[] = {{2, 10, "定额编号"}, {5, 6, "编号"}, {10, 10, "编 号"}, {1, 5, "编 号"}, {0, 5, "名 称"}};
    for (const Case& c : cases) {
        const QRect tabRect = view->TabBar()->tabRect(c.tab);
        QTest::mouseClick(view->TabBar(), Qt::LeftButton, {}, tabRect.center());
        EXPECT_EQ(view->CurrentTable(), c.tab);
        EXPECT_EQ(view->Grid().GetColumnCount(), c.columns) << c.tab;
        ASSERT_GE(Headings(view->Grid()).size(), 2u);
        EXPECT_EQ(Headings(view->Grid())[1], c.secondHeading) << c.tab;
        // The view shows what the grid holds: the scrollable columns.
        QTest::qWait(1);
        // The model shows one column fewer than the grid holds. The qWait(1) above lets the events
        // queued by the click run before the model is read.
        EXPECT_EQ(view->GridView()->GridModel()->columnCount(), c.columns - 1) << c.tab;
    }
}

// The edit stays open when the table changes: the editor's text is altered but Enter is never
// pressed, and SelectTable alone must close the edit.
TEST_F(ViewFixture, AnOpenEditEndsBeforeTheTableChanges)
{
    CXTGridCtrl& grid = view->Grid();
    grid.SetItemText(1, 2, "old");
    grid.SetFocusCell(1, 2);
    // The extra arguments are left empty. Opening the editor can happen later, so the next line
    // waits for it.
    ASSERT_TRUE(grid.OnEditCell(1, 2, {}, {}));
    ASSERT_TRUE(WaitFor([&] { return view->GridView()->CurrentEditor() != nullptr; }));
    auto* editor = qobject_cast<QLineEdit*>(view->GridView()->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("new");

    // SelectTable is called directly, not through a click on the tab bar, so the edit must end
    // inside the switch itself.
    view->SelectTable(kTabBill);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(view->GridView()->CurrentEditor(), nullptr);
    EXPECT_EQ(grid.m_nCurTab, kTabBill);
    // A row count of 1 shows the overview's 21 rows were replaced by the bill table.
    EXPECT_EQ(grid.GetRowCount(), 1);
}

// Clicking a fee-rate cell sets the grid's tip text and starts its show timer. Once the balloon is
// shown, the hide timer runs.
TEST_F(ViewFixture, AFeeRateClickShowsTheBalloonAndTheMouseHidesIt)
{
    view->SelectTable(kTabFeeRates);
    CXTGridCtrl& grid = view->Grid();
    // The row refers to the rate by its address, so the rate lives as long as the test.
    CGLFO rate;
    const int row = grid.InsertRow("1");
    // With its height set, the row has a place on screen, and its cell rect is checked to be
    // non-empty before the click.
    grid.SetRowHeight(row, 25);
    grid.SetItemData(row, 0, &rate);
    grid.SetItemText(row, 2, "建筑一类");
    // Lets the view take in the inserted row before the cell's rect is read.
    QTest::qWait(1);

    CInfoTipPopup* popup = view->TipPopup();
    const QRect cell = view->GridView()->CellRect(row, 2);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(view->GridView()->viewport(), Qt::LeftButton, {}, cell.center());
    // Once the click lands on column 2 of a row holding a CGLFO, the grid's tip text is
    // kFeeRateTip.
    EXPECT_EQ(grid.m_tip.Text(), CXTGridCtrl::kFeeRateTip);
    EXPECT_TRUE(popup->IsTimerRunning(CInfoTipWnd::kShowTimer));
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    // Four lines of text in a box 24 wider and 20 taller than the text, the
    // tail below.
    EXPECT_EQ(popup->height(), popup->Shape().body.Height() + 25);
    EXPECT_TRUE(popup->IsTimerRunning(CInfoTipWnd::kHideTimer));

    // The mouse moving away hides it before its time.
    grid.m_tip.m_ptAnchor = {-1000, -1000};
    // The anchor is moved far away, so a one-pixel move of the mouse counts as leaving it.
    // sendEvent delivers the event at once, and the popup's visibility can be checked on the next
    // line without waiting.
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center() + QPoint(1, 0)),
                     QPointF(view->GridView()->viewport()->mapToGlobal(cell.center() + QPoint(1, 0))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->GridView()->viewport(), &move);
    EXPECT_FALSE(popup->isVisible());

    // Left alone, a balloon hides by itself.
    grid.m_tip.Show("x", GridPoint{300, 300});
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    // Nothing moves the mouse here, so only the hide timer can make this wait succeed.
    EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }));
}

// The bill table's widths are pixels sized for the grid's 12-pixel face: a
// twelve-digit bill code is drawn whole right of its expand box.
TEST(ViewFont, ATwelveDigitCodeFitsItsColumn)
{
    // The document is built before the view; this test does not use the fixture.
    App();
    CKORVANTEDoc doc;
    // The list is emptied so the bill table shows only this part and its one item.
    doc.m_pPartList.clear();
    auto& part = *doc.m_pPartList.emplace_back(std::make_unique<CWNBFO>());
    part.m_nKind = 1;
    auto& item = *part.m_pBillItems.emplace_back(std::make_unique<CQDXMO>());
    item.m_strCode = "010301001001";
    item.m_pParentPart = &part;
    CKORVANTEView view;
    view.resize(900, 600);
    view.OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
    // Tab 2 is the bill table, as the check of m_nCurTab that follows confirms.
    QTest::mouseClick(view.TabBar(), Qt::LeftButton, {}, view.TabBar()->tabRect(2).center());
    CXTGridCtrl& grid = view.Grid();
    ASSERT_EQ(grid.m_nCurTab, 2);
    const int row = grid.FindRecordRow(&item);
    ASSERT_GT(row, 0);
    // 95 pixels is the width the bill table gives column 1. The two checks at the end compare the
    // code's drawn width against the room left in that column.
    EXPECT_EQ(grid.GetColumnWidth(1), 95);
    const CGridCell* cell = grid.FindCell(row, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), item.m_strCode);
    GridRect rect;
    // rect first takes the area the cell covers. GetTextRect then leaves in it the space the text
    // gets, and that is the width the code must fit into.
    ASSERT_TRUE(grid.GetMergedCellRect(row, 1, rect));
    ASSERT_TRUE(cell->GetTextRect(rect));
    const QFontMetrics metrics(view.GridView()->font());
    // A font no taller than 16 pixels: the widths were sized for the grid's small face, so a
    // larger face would not fit.
    EXPECT_LE(metrics.height(), 16);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(item.m_strCode)), rect.Width());
}

}  // namespace

// ---------------------------------------------------------------------------
// The full recalculation, tab 10 and the print master windows of the view

namespace {

// A part holding one bill item with one quota of one line at its own price.
void AddPricedPart(CKORVANTEDoc& doc)
{
    // The material quantity this gives is 0.5 content × 4 quota = 2, with the item quantity 1. The
    // tests below expect that 2 as m_dQuantity and as "2.000".
    auto part = std::make_unique<CWNBFO>();
    part->m_strName = "部分";
    auto item = std::make_unique<CQDXMO>();
    item->m_strCode = "010101001001";
    item->m_strQuantityExpr = "1";
    item->m_pParentPart = part.get();
    auto quota = std::make_unique<CQDDEO>();
    quota->m_strCode = "1-1";
    quota->m_strQuantityExpr = "4";
    auto line = std::make_unique<CQDZMO>();
    line->m_strCode = "X1";
    line->m_dContent = 0.5;
    line->m_dPrice = 5;
    line->m_strCategory = "材料";
    quota->m_pSubLines.push_back(std::move(line));
    quota->m_pParentItem = item.get();
    item->m_pQuotaItems.push_back(std::move(quota));
    part->m_pBillItems.push_back(std::move(item));
    doc.m_pPartList.push_back(std::move(part));
}

// CloseWindow adds one to the counter the opener points `closes` at, then calls the `closed`
// callback the view passed in. Both must be set before the view can close the window.
struct ClosingWindow : IPrintMasterWindow {
    std::function<void(IPrintMasterWindow*)> closed;
    int* closes = nullptr;
    void PrintShownReport() override {}
    void CloseWindow() override
    {
        ++*closes;
        closed(this);
    }
};

// Keeps ownership of every window it opens and records which tab the grid was on at each opening.
struct ClosingOpener : IPrintMasterOpener {
    std::vector<std::unique_ptr<ClosingWindow>> windows;
    int closes = 0;
    std::vector<int> tabsSeen;
    // Returns a raw pointer into `windows`; the view only refers to the window, and the opener
    // keeps it alive.
    IPrintMasterWindow* OpenPrintMaster(CKORVANTEApp*, CKORVANTEDoc*, CXTGridCtrl* grid,
                                        std::function<void(IPrintMasterWindow*)> closed) override
    {
        auto w = std::make_unique<ClosingWindow>();
        w->closed = std::move(closed);
        w->closes = &closes;
        tabsSeen.push_back(grid->m_nCurTab);
        windows.push_back(std::move(w));
        return windows.back().get();
    }
};

}  // namespace

// RecalculateAll must first take in the text of an edit that was never confirmed, then move the
// view to the cost table with the materials collected.
TEST(ViewRecalculation, EndsTheOpenEditThenLeavesTheViewOnTheCostTable)
{
    App();
    CKORVANTEDoc doc;
    AddPricedPart(doc);
    CKORVANTEView view;
    view.resize(900, 600);
    view.OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));

    // An edit left open on the bill table.
    view.SelectTable(kTabBill);
    CXTGridCtrl& grid = view.Grid();
    // Row 1 is the part's own row, so the edit of column 2 below changes the part's name.
    ASSERT_EQ(grid.RowRecord(1), doc.m_pPartList.front().get());
    grid.SetFocusCell(1, 2);
    ASSERT_TRUE(grid.OnEditCell(1, 2, {}, {}));
    ASSERT_TRUE(WaitFor([&] { return view.GridView()->CurrentEditor() != nullptr; }));
    auto* editor = qobject_cast<QLineEdit*>(view.GridView()->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("主体部分");
    // The editor holds new text but Enter was never pressed. The part's name changing afterwards
    // shows the recalculation committed the edit.
    view.RecalculateAll();

    EXPECT_EQ(doc.m_pPartList.front()->m_strName, "主体部分");
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(view.TabBar()->currentIndex(), kTabCostProgram);
    EXPECT_EQ(view.TabBar()->tabText(view.TabBar()->currentIndex()).toStdString(), "工程造价");
    EXPECT_EQ(view.CurrentTable(), kTabCostProgram);
    EXPECT_EQ(Headings(grid).at(5), "费用");
    ASSERT_EQ(grid.m_pAllMaterials.size(), 1u);
    // Quantity 2 is line content 0.5 times quota quantity 4, the item quantity being 1.
    EXPECT_EQ(grid.m_pAllMaterials.front()->m_dQuantity, 2);
}

// The part is added after OnInitialUpdate and the view is never shown, so the material rows can
// only come from collecting when the tab is selected.
TEST(ViewRecalculation, TheMaterialTabCollectsBeforeItShows)
{
    App();
    CKORVANTEDoc doc;
    CKORVANTEView view;
    view.OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
    AddPricedPart(doc);
    view.SelectTable(kTabMaterialPrices);
    // Two rows: row 0 with the headings and row 1 for material X1, whose quantity 2.000 is in
    // column 5.
    ASSERT_EQ(view.Grid().GetRowCount(), 2);
    EXPECT_EQ(view.Grid().GetItemText(1, 1), "X1");
    EXPECT_EQ(view.Grid().GetItemText(1, 5), "2.000");
}

TEST(ViewRecalculation, PrintMasterWindowsCloseWithTheView)
{
    App();
    ClosingOpener opener;
    // The opener is installed for the whole program, so every print command opens its windows
    // through it.
    InstallPrintMasterOpener(&opener);
    {
        CKORVANTEDoc doc;
        CKORVANTEView view;
        view.OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
        // Each print command opens a window of its own. Two commands give two open windows, and
        // both saw the grid on the cost table.
        EXPECT_TRUE(view.OnCommand(viewcmd::kPrint));
        EXPECT_TRUE(view.OnCommand(viewcmd::kPrint));
        EXPECT_EQ(view.PrintMasters().OpenCount(), 2u);
        EXPECT_EQ(view.TabBar()->currentIndex(), kTabCostProgram);
        EXPECT_EQ(opener.closes, 0);
    }
    // Uninstalled while the opener still lives, so no later test reaches it once it is gone;
    // closes reads 2 only because the view's destruction at the closing brace closed both windows.
    InstallPrintMasterOpener(nullptr);
    EXPECT_EQ(opener.tabsSeen, (std::vector<int>{kTabCostProgram, kTabCostProgram}));
    EXPECT_EQ(opener.closes, 2);
}

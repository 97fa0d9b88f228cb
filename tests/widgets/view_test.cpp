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
#include "pricing/widgets/korvante_view.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "view_test";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Never destroyed: at exit Qt's own statics may already be gone, and an
    // application object torn down after them crashes the program.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 150 && !done(); ++i) QTest::qWait(10);
    return done();
}

std::vector<std::string> Headings(const CXTGridCtrl& grid)
{
    std::vector<std::string> out;
    for (int c = 0; c < grid.GetColumnCount(); ++c) out.push_back(grid.GetItemText(0, c));
    return out;
}

struct ViewFixture : ::testing::Test {
    CKORVANTEDoc doc;
    std::unique_ptr<CKORVANTEView> view;

    void SetUp() override
    {
        App();
        view = std::make_unique<CKORVANTEView>();
        view->resize(900, 600);
        view->OnInitialUpdate(nullptr, nullptr, nullptr, &doc);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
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
    EXPECT_EQ(view->Grid().GetRowCount(), 21);
    // The grid stands below the tabs.
    EXPECT_GE(view->GridView()->geometry().top(), view->TabBar()->geometry().bottom());
}

TEST_F(ViewFixture, ClickingATabShowsItsTable)
{
    struct Case {
        int tab;
        int columns;
        std::string secondHeading;
    };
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
        EXPECT_EQ(view->GridView()->GridModel()->columnCount(), c.columns - 1) << c.tab;
    }
}

TEST_F(ViewFixture, AnOpenEditEndsBeforeTheTableChanges)
{
    CXTGridCtrl& grid = view->Grid();
    grid.SetItemText(1, 2, "old");
    grid.SetFocusCell(1, 2);
    ASSERT_TRUE(grid.OnEditCell(1, 2, {}, {}));
    ASSERT_TRUE(WaitFor([&] { return view->GridView()->CurrentEditor() != nullptr; }));
    auto* editor = qobject_cast<QLineEdit*>(view->GridView()->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("new");

    view->SelectTable(kTabBill);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(view->GridView()->CurrentEditor(), nullptr);
    EXPECT_EQ(grid.m_nCurTab, kTabBill);
    EXPECT_EQ(grid.GetRowCount(), 1);
}

TEST_F(ViewFixture, AFeeRateClickShowsTheBalloonAndTheMouseHidesIt)
{
    view->SelectTable(kTabFeeRates);
    CXTGridCtrl& grid = view->Grid();
    CGLFO rate;
    const int row = grid.InsertRow("1");
    grid.SetRowHeight(row, 25);
    grid.SetItemData(row, 0, &rate);
    grid.SetItemText(row, 2, "建筑一类");
    QTest::qWait(1);

    CInfoTipPopup* popup = view->TipPopup();
    const QRect cell = view->GridView()->CellRect(row, 2);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(view->GridView()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(grid.m_tip.Text(), CXTGridCtrl::kFeeRateTip);
    EXPECT_TRUE(popup->IsTimerRunning(CInfoTipWnd::kShowTimer));
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    // Four lines of text in a box 24 wider and 20 taller than the text, the
    // tail below.
    EXPECT_EQ(popup->height(), popup->Shape().body.Height() + 25);
    EXPECT_TRUE(popup->IsTimerRunning(CInfoTipWnd::kHideTimer));

    // The mouse moving away hides it before its time.
    grid.m_tip.m_ptAnchor = {-1000, -1000};
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center() + QPoint(1, 0)),
                     QPointF(view->GridView()->viewport()->mapToGlobal(cell.center() + QPoint(1, 0))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->GridView()->viewport(), &move);
    EXPECT_FALSE(popup->isVisible());

    // Left alone, a balloon hides by itself.
    grid.m_tip.Show("x", GridPoint{300, 300});
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }));
}

// The bill table's widths are pixels sized for the grid's 12-pixel face: a
// twelve-digit bill code is drawn whole right of its expand box.
TEST(ViewFont, ATwelveDigitCodeFitsItsColumn)
{
    App();
    CKORVANTEDoc doc;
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.TabBar(), Qt::LeftButton, {}, view.TabBar()->tabRect(2).center());
    CXTGridCtrl& grid = view.Grid();
    ASSERT_EQ(grid.m_nCurTab, 2);
    const int row = grid.FindRecordRow(&item);
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid.GetColumnWidth(1), 95);
    const CGridCell* cell = grid.FindCell(row, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), item.m_strCode);
    GridRect rect;
    ASSERT_TRUE(grid.GetMergedCellRect(row, 1, rect));
    ASSERT_TRUE(cell->GetTextRect(rect));
    const QFontMetrics metrics(view.GridView()->font());
    EXPECT_LE(metrics.height(), 16);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(item.m_strCode)), rect.Width());
}

}  // namespace

// A project window inside the main window: the project view with its tables,
// the panes following the active view, the main window's services to the grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>

#include "app/childframe.h"
#include "app_test_support.h"
#include "app/command_ids.h"
#include "app/mainframe.h"
#include "libraries/widgets/pane_trees.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/korvante_view.h"

namespace {

struct Window : ShownMainFrame {
    using ShownMainFrame::ShownMainFrame;

    // The view every created pane tree works with; fails when they differ.
    CKORVANTEView* TreesView() const
    {
        std::vector<CKORVANTEView*> views;
        for (int id : CMainFrame::PaneIds())
            if (CPaneTree* tree = frame->PaneTree(id)) views.push_back(tree->m_pView);
        EXPECT_FALSE(views.empty());
        for (CKORVANTEView* v : views) EXPECT_EQ(v, views.front());
        return views.empty() ? nullptr : views.front();
    }
};

QStringList TabTexts(QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
    return texts;
}

}  // namespace

TEST(ProjectWindow, HoldsTheProjectViewAndThePanesFollowTheActiveWindow)
{
    Window w;
    CKORVANTEDoc first;
    first.m_strProjectName = "一号楼";
    CChildFrame* one = w.frame->AddChildFrame(&first);
    QApplication::processEvents();

    CKORVANTEView* view = one->m_pView;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(one->widget(), view);
    EXPECT_EQ(TabTexts(view->TabBar()),
              (QStringList{"工程概况", "费率设置", "项目清单", "措施(一)", "措施(二)", "措施项目",
                           "零星项目", "其他项目", "规费项目", "工程造价", "材料报价"}));
    EXPECT_EQ(view->CurrentTable(), 0);
    // The project's name stays out of the main window's caption.
    EXPECT_TRUE(one->isMaximized());
    EXPECT_EQ(one->windowTitle(), "一号楼");
    EXPECT_EQ(w.frame->windowTitle(), "岚澈建筑系列软件");
    CXTGridCtrl& grid = view->Grid();
    EXPECT_EQ(grid.m_pFrame, static_cast<IMainFrameServices*>(w.frame.get()));
    EXPECT_EQ(grid.m_pDoc, &first);
    EXPECT_EQ(grid.m_pParentFrame, one);
    EXPECT_EQ(grid.m_pFrame->Libraries(), &w.frame->m_libs);
    EXPECT_EQ(grid.GetColumnCount(), 5);  // the overview is built
    EXPECT_EQ(grid.GetRowCount(), 21);
    EXPECT_GT(view->TabBar()->width(), 0);
    EXPECT_GT(view->GridView()->height(), 100);

    // The two trees made at start and a tree made later all work with the view.
    EXPECT_EQ(w.TreesView(), view);
    w.frame->ShowPane(cmd::kPaneMaterial);
    QApplication::processEvents();
    ASSERT_NE(w.frame->PaneTree(cmd::kPaneMaterial), nullptr);
    EXPECT_EQ(w.TreesView(), view);

    CKORVANTEDoc second;
    CChildFrame* two = w.frame->AddChildFrame(&second);
    QApplication::processEvents();
    ASSERT_NE(two->m_pView, nullptr);
    EXPECT_NE(two->m_pView, view);
    EXPECT_EQ(w.TreesView(), two->m_pView);
    // Cascaded, the project windows keep a size to work in.
    w.frame->MdiArea()->cascadeSubWindows();
    EXPECT_GE(two->width(), w.frame->MdiArea()->viewport()->width() / 2);
    EXPECT_GE(two->height(), w.frame->MdiArea()->viewport()->height() / 2);

    two->close();
    QApplication::processEvents();
    EXPECT_EQ(w.TreesView(), view);
    one->close();
    QApplication::processEvents();
    EXPECT_EQ(w.TreesView(), nullptr);
    EXPECT_TRUE(w.frame->ChildFrames().empty());
}

TEST(ProjectWindow, RowImagesAreNineMaskedImages)
{
    Window w;
    CKORVANTEDoc doc;
    CChildFrame* child = w.frame->AddChildFrame(&doc);
    const CGridImageList* images = child->m_pView->Grid().GetImageList();
    ASSERT_NE(images, nullptr);
    const QImage strip(QString::fromStdString(images->source));
    ASSERT_FALSE(strip.isNull()) << images->source;
    EXPECT_EQ(strip.size(), QSize(9 * images->imageWidth, images->imageHeight));
    EXPECT_EQ(images->imageWidth, 16);
    // Every image has its background in the mask colour and something drawn.
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(strip.pixelColor(16 * k, 0), QColor(0, 128, 128)) << k;
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) drawn += strip.pixelColor(16 * k + x, y) != QColor(0, 128, 128);
        EXPECT_GT(drawn, 40) << k;
    }
}

TEST(ProjectWindow, TotalsGoToTheDialogBarAndTheCurrentBillItemGoesWithItsWindow)
{
    Window w;
    CKORVANTEDoc doc;
    CChildFrame* child = w.frame->AddChildFrame(&doc);
    CXTGridCtrl& grid = child->m_pView->Grid();
    doc.m_billTotals.amount = 1234.5;
    doc.m_measure2Totals.amount = 20;
    grid.UpdateStatusTotals();
    EXPECT_EQ(w.frame->m_wndGuideBar->TotalLabel(1097)->text(), "工程实体费:1235");
    EXPECT_EQ(w.frame->m_wndGuideBar->TotalLabel(1098)->text(), "工程非实体:20");
    EXPECT_EQ(w.frame->m_wndGuideBar->TotalLabel(1099)->text(), "洞体人工日:0.000");

    CQDXMO item;
    w.frame->CurrentBillItem().Set(&item, &grid);
    EXPECT_EQ(w.frame->m_pCurrentBillItem.Item(), &item);
    EXPECT_EQ(w.frame->CurrentBillRow(), 0);  // the item has no row on the overview
    child->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.frame->m_pCurrentBillItem.Item(), nullptr);

    // A main window that goes with a project window still open releases it
    // while the current bill item can still be told.
    CChildFrame* again = w.frame->AddChildFrame(&doc);
    w.frame->CurrentBillItem().Set(&item, &again->m_pView->Grid());
    w.frame.reset();
}

TEST(ProjectWindow, TheDialogBarShowsTheTotalsOfTheActiveProject)
{
    Window w;
    const auto bar = [&w] {
        QStringList texts;
        for (int id : {1097, 1098, 1099}) texts << w.frame->m_wndGuideBar->TotalLabel(id)->text();
        return texts;
    };
    // Totals live only in memory: the bill, measure(二) and sporadic items are
    // priced again when a window opens, whatever stale totals they had.
    CKORVANTEDoc first, second;
    first.m_measure2Totals.amount = 20;
    first.m_pMeasure2List.push_back(std::make_unique<CQDXMO>());
    first.m_pMeasure2List.back()->m_totals.holeLabourDays = 1.5;
    second.m_strAmountFormat = "%.2f";
    second.m_measure2Totals.amount = 375.6;
    second.m_pPartList.push_back(std::make_unique<CWNBFO>());
    second.m_pPartList.back()->m_totals.amount = 999;  // stale: the part has nothing to price

    const QStringList firstTexts{"工程实体费:0", "工程非实体:0", "洞体人工日:0.000"};
    {
        // The view's first update writes them, before its window is activated
        // and before the bill table was ever shown.
        CChildFrame opening(&first, w.frame.get());
        EXPECT_EQ(bar(), firstTexts);
    }
    CChildFrame* one = w.frame->AddChildFrame(&first);
    QApplication::processEvents();
    EXPECT_EQ(bar(), firstTexts);
    CChildFrame* two = w.frame->AddChildFrame(&second);
    QApplication::processEvents();
    const QStringList secondTexts{"工程实体费:0.00", "工程非实体:0.00", "洞体人工日:0.000"};
    EXPECT_EQ(bar(), secondTexts);

    w.frame->MdiArea()->setActiveSubWindow(one);
    QApplication::processEvents();
    EXPECT_EQ(bar(), firstTexts);
    w.frame->MdiArea()->setActiveSubWindow(two);
    QApplication::processEvents();
    EXPECT_EQ(bar(), secondTexts);
}

TEST(ProjectWindow, ContextMenusUseTheMainWindowCommands)
{
    Window w;
    CKORVANTEDoc doc;
    w.frame->AddChildFrame(&doc);
    QApplication::processEvents();

    // The measure(一) table offers the main menu's file popup.
    std::unique_ptr<QMenu> file = w.frame->BuildContextMenu(CXTGridCtrl::ContextMenuForTab(kTabMeasure1));
    QStringList texts;
    QAction* fileNew = nullptr;
    for (QAction* a : file->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->data().toInt() == cmd::kFileNew) fileNew = a;
    }
    EXPECT_EQ(texts, (QStringList{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "-", "打印设置(&R)...",
                                  "-", "最近文件", "-", "退出(&X)"}));
    ASSERT_NE(fileNew, nullptr);
    EXPECT_TRUE(fileNew->isEnabled());
    int news = 0;
    QObject::connect(w.frame->Action(cmd::kFileNew), &QAction::triggered, [&news] { ++news; });
    fileNew->trigger();
    EXPECT_EQ(news, 0);  // runs after the popup's handler is done
    QApplication::processEvents();
    EXPECT_EQ(news, 1);
    for (QAction* a : file->actions()) {
        if (a->data().toInt() == cmd::kFileMru1) {
            EXPECT_FALSE(a->isEnabled());  // grayed in the menu
        }
    }

    // Commands the main window does not carry stand disabled.
    std::unique_ptr<QMenu> bill = w.frame->BuildContextMenu(CXTGridCtrl::ContextMenuForTab(kTabBill));
    ASSERT_EQ(bill->actions().size(), 9);
    EXPECT_TRUE(bill->actions()[5]->isSeparator());
    EXPECT_EQ(bill->actions()[0]->text(), "定额换算     热键F4");
    for (QAction* a : bill->actions()) {
        if (!a->isSeparator() && !w.frame->Action(a->data().toInt())) {
            EXPECT_FALSE(a->isEnabled()) << a->data().toInt();
        }
    }
}

TEST(ProjectWindow, TheDemoFolderLogoClipPlays)
{
    Window w(KV_DEMO_DIR);
    EXPECT_TRUE(w.frame->m_wndLogo->IsPlaying());
}

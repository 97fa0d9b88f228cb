// The commands of the project view in the main window: their actions take
// enabling and checks from the active project window, the context menus and
// the toolbar use the same actions, and a command reaches only the active
// project.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/project_view_commands.h"
#include "pricing/widgets/korvante_view.h"

namespace {

struct DemoWindow {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;

    DemoWindow()
    {
        CMainFrame::Options o;
        o.rootDir = KV_DEMO_DIR;
        o.libDir = KV_DEMO_DIR "/系统库";
        o.suppDir = KV_DEMO_DIR "/补充";
        o.prompts = &prompts;
        o.splash = false;
        frame = std::make_unique<CMainFrame>(o);
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
        QApplication::processEvents();
    }

    // A project of one part with one bill item, in a new window.
    CKORVANTEView* Open(CKORVANTEDoc& doc, int pricingMode = 0)
    {
        doc.m_env.prompts = &prompts;
        doc.m_nPricingMode = pricingMode;
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = "部分";
        part->m_nKind = 1;
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = "010101001001";
        item->m_strQuantityExpr = "10";
        part->m_pBillItems.push_back(std::move(item));
        doc.m_pPartList.push_back(std::move(part));
        CChildFrame* child = frame->AddChildFrame(&doc);
        QApplication::processEvents();
        return child->m_pView;
    }

    // The enabled entries of a table's context menu, by command.
    std::map<int, bool> MenuStates(int tab)
    {
        std::map<int, bool> states;
        const std::unique_ptr<QMenu> menu = frame->BuildContextMenu(CXTGridCtrl::ContextMenuForTab(tab));
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) states[a->data().toInt()] = a->isEnabled();
        return states;
    }
};

}  // namespace

TEST(ProjectViewRoute, WithoutAProjectWindowNothingIsEnabled)
{
    DemoWindow w;
    for (int i = 0; i < viewcmd::kProjectViewCommandCount; ++i) {
        const int id = viewcmd::kProjectViewCommands[i].id;
        QAction* action = w.frame->Action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_FALSE(action->isEnabled()) << id;
    }
}

TEST(ProjectViewRoute, ContextMenusOfTheItemTablesEnableTheirOwnCommands)
{
    DemoWindow w;
    CKORVANTEDoc doc;
    CKORVANTEView* view = w.Open(doc);
    view->SelectTable(kTabBill);
    EXPECT_EQ(w.MenuStates(kTabBill), (std::map<int, bool>{{32813, true}, {32807, true}, {32808, true},
                                                           {32806, true}, {32809, true}, {32844, true},
                                                           {32845, true}, {32854, false}}));
    view->SelectTable(kTabMeasure2);
    EXPECT_EQ(w.MenuStates(kTabMeasure2), (std::map<int, bool>{{32815, true}, {32813, true}, {32808, true},
                                                               {32816, true}, {32849, true}, {32850, true},
                                                               {32844, true}, {32845, true}}));
    view->SelectTable(kTabSporadic);
    EXPECT_EQ(w.MenuStates(kTabSporadic), (std::map<int, bool>{{32842, true}, {32813, true}, {32808, true},
                                                               {32843, true}, {32851, true}, {32852, true},
                                                               {32844, true}, {32845, true}}));
    // In quota pricing the bill table offers the copy and no new items.
    doc.m_nPricingMode = 1;
    view->SelectTable(kTabBill);
    const auto bill = w.MenuStates(kTabBill);
    EXPECT_FALSE(bill.at(32807));
    EXPECT_TRUE(bill.at(32854));
}

TEST(ProjectViewRoute, PaintingButtonFollowsTheTabAndShowsItsState)
{
    DemoWindow w;
    CKORVANTEDoc doc;
    CKORVANTEView* view = w.Open(doc);
    QAction* paint = w.frame->Action(viewcmd::kCategoryCopy);
    ASSERT_TRUE(paint->isCheckable());
    EXPECT_FALSE(paint->isEnabled());  // tab 0
    view->SelectTable(kTabBill);
    ASSERT_TRUE(paint->isEnabled());
    paint->trigger();
    EXPECT_EQ(view->Grid().m_bPaintCategory, 1);
    EXPECT_TRUE(paint->isChecked());
    view->SelectTable(kTabSporadic);
    EXPECT_FALSE(paint->isEnabled());
    view->SelectTable(kTabMeasure2);
    paint->trigger();
    EXPECT_EQ(view->Grid().m_bPaintCategory, 0);
    EXPECT_FALSE(paint->isChecked());
}

TEST(ProjectViewRoute, ACommandReachesOnlyTheActiveProject)
{
    DemoWindow w;
    CKORVANTEDoc first, second;
    CKORVANTEView* one = w.Open(first);
    CKORVANTEView* two = w.Open(second);
    one->SelectTable(kTabBill);
    two->SelectTable(kTabBill);
    ASSERT_EQ(w.frame->ActiveChild()->m_pView, two);
    two->Grid().SetFocusCell(1, 1);
    w.frame->Action(viewcmd::kAddPart)->trigger();
    EXPECT_EQ(first.m_pPartList.size(), 1u);
    EXPECT_EQ(second.m_pPartList.size(), 2u);

    // The feature list of the dialog bar goes to the active view too: the bill
    // item clicked in the other window takes nothing.
    w.frame->m_pCurrentBillItem.Set(first.m_pPartList[0]->m_pBillItems[0].get(), &one->Grid());
    QListWidget* features = w.frame->m_wndGuideBar->FeatureList();
    features->addItem(QStringLiteral("项目特征"));
    emit features->itemClicked(features->item(0));
    QApplication::processEvents();
    EXPECT_EQ(first.m_pPartList[0]->m_pBillItems[0]->m_strName, "");
}

// The function keys the context menus name run the commands named, in each
// table that names them; the other tables leave them to the main window.
TEST(ProjectViewHotkeys, EachKeyRunsWhatItsTablesMenuNames)
{
    struct Case {
        int tab;
        std::map<int, int> keys;  // F<n> -> command, 0 = none
    } cases[] = {
        {kTabBill, {{4, 32813}, {5, 32807}, {6, 32808}, {7, 32806}, {8, 32809}}},
        {kTabMeasure2, {{4, 32813}, {5, 32815}, {6, 32808}, {7, 0}, {8, 0}}},
        {kTabSporadic, {{4, 32813}, {5, 32842}, {6, 32808}, {7, 0}, {8, 0}}},
        {kTabOverview, {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}},
        {kTabMeasure1, {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}},
        {kTabCostProgram, {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}},
    };
    for (const Case& c : cases)
        for (const auto& [key, command] : c.keys)
            EXPECT_EQ(CKORVANTEView::HotkeyCommand(c.tab, key), command) << "tab " << c.tab << " F" << key;
}

TEST(ProjectViewHotkeys, KeysSentToTheFocusedGridDoWhatTheMenuSays)
{
    DemoWindow w;
    CKORVANTEDoc doc;
    CKORVANTEView* view = w.Open(doc);
    // The quota finder of 增加定额 is closed without a choice: the row stays empty.
    w.frame->m_runModal = [](QDialog&) { return int(QDialog::Rejected); };
    view->SelectTable(kTabBill);
    CXTGridCtrl& grid = view->Grid();
    CWNBFO& part = *doc.m_pPartList[0];
    grid.SetFocusCell(grid.FindRecordRow(part.m_pBillItems[0].get()), 1);
    QWidget* gridView = view->GridView();
    gridView->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), gridView);

    // The main window's own F6 stands for the tables that do not name the key.
    QAction* nextPane = w.frame->Action(57680);
    ASSERT_NE(nextPane, nullptr);
    nextPane->setEnabled(true);
    int paneSwitches = 0;
    QObject::connect(nextPane, &QAction::triggered, [&paneSwitches] { ++paneSwitches; });
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
    };

    // F5 on a bill row: 增加项目, a new bill item after it.
    press(Qt::Key_F5);
    EXPECT_EQ(part.m_pBillItems.size(), 2u);
    // F7: 增加部分.
    press(Qt::Key_F7);
    EXPECT_EQ(doc.m_pPartList.size(), 2u);
    // F6 is the bill table's 增加定额, not the main window's.
    const std::size_t quotasBefore = part.m_pBillItems[0]->m_pQuotaItems.size() + part.m_pBillItems[1]->m_pQuotaItems.size();
    grid.SetFocusCell(grid.FindRecordRow(part.m_pBillItems[0].get()), 1);
    press(Qt::Key_F6);
    EXPECT_EQ(paneSwitches, 0);
    EXPECT_EQ(part.m_pBillItems[0]->m_pQuotaItems.size() + part.m_pBillItems[1]->m_pQuotaItems.size(),
              quotasBefore + 1);
    // With a modifier the key is not the menu's.
    press(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(part.m_pBillItems.size(), 2u);

    // A table whose menu names no F6 leaves the key to the main window.
    view->SelectTable(kTabCostProgram);
    gridView->setFocus();
    QApplication::processEvents();
    const std::size_t parts = doc.m_pPartList.size();
    press(Qt::Key_F6);
    EXPECT_EQ(paneSwitches, 1);
    press(Qt::Key_F7);
    EXPECT_EQ(doc.m_pPartList.size(), parts);

    // In quota pricing 增加项目 is disabled: F5 does nothing.
    doc.m_nPricingMode = 1;
    view->SelectTable(kTabBill);
    gridView->setFocus();
    grid.SetFocusCell(grid.FindRecordRow(part.m_pBillItems[0].get()), 1);
    press(Qt::Key_F5);
    EXPECT_EQ(part.m_pBillItems.size(), 2u);
    EXPECT_EQ(paneSwitches, 1);
}

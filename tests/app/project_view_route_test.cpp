// The commands of the project view in the main window: their actions take
// enabling and checks from the active project window, the context menus and
// the toolbar use the same actions, and a command reaches only the active
// project.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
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

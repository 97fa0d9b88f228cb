// Commands of the main window that the active project window's view handles:
// the calculation-program rows and the system-variables window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "pricing/view_commands.h"
#include "pricing/widgets/korvante_view.h"

namespace {

struct Frame {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;

    Frame()
    {
        CMainFrame::Options o;
        o.rootDir = root.path().toStdString();
        o.libDir = (root.path() + "/系统库").toStdString();
        o.suppDir = (root.path() + "/补充").toStdString();
        o.prompts = &prompts;
        o.splash = false;
        frame = std::make_unique<CMainFrame>(o);
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
        QApplication::processEvents();
    }

    CChildFrame* Open(CKORVANTEDoc& doc, int tab)
    {
        doc.m_env.prompts = &prompts;
        CChildFrame* child = frame->AddChildFrame(&doc);
        QApplication::processEvents();
        child->m_pView->SelectTable(tab);
        return child;
    }
};

const int kRoutedIds[] = {32817, 32818, 32819, 32820, 32823, 32824, 32825, 32826, 32827,
                          32830, 32831, 32832, 32833, 32836, 32837, 32838, 32839};

}  // namespace

TEST(ViewCommands, AreDisabledWithoutAProjectWindowAndEnabledWithOne)
{
    Frame f;
    for (int id : kRoutedIds) {
        ASSERT_NE(f.frame->Action(id), nullptr) << id;
        EXPECT_FALSE(f.frame->Action(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(f.frame->RouteToActiveView(32817));

    CKORVANTEDoc doc;
    CChildFrame* child = f.Open(doc, kTabMeasureProgram);
    for (int id : kRoutedIds) EXPECT_TRUE(f.frame->Action(id)->isEnabled()) << id;

    // The context menu of tab 5: its row commands and 显示系统变量 work, the
    // program file commands come later and stand disabled.
    std::unique_ptr<QMenu> menu = f.frame->BuildContextMenu(CXTGridCtrl::ContextMenuForTab(kTabMeasureProgram));
    QStringList enabled;
    for (QAction* a : menu->actions())
        if (a->isEnabled()) enabled << a->text();
    EXPECT_EQ(enabled, (QStringList{"增加一级", "增加二级", "增加三级", "删除", "显示系统变量"}));

    child->close();
    QApplication::processEvents();
    for (int id : kRoutedIds) EXPECT_FALSE(f.frame->Action(id)->isEnabled()) << id;
}

TEST(ViewCommands, ReachOnlyTheActiveProjectAndOnlyTheTableOnScreen)
{
    Frame f;
    CKORVANTEDoc first, second;
    first.ClearMeasureProgram();
    second.ClearMeasureProgram();
    CChildFrame* one = f.Open(first, kTabMeasureProgram);
    CChildFrame* two = f.Open(second, kTabMeasureProgram);
    ASSERT_EQ(f.frame->ActiveChild(), two);

    f.frame->Action(viewcmd::kMeasureProgramFirst)->trigger();
    EXPECT_EQ(first.m_pMeasureProg.size(), 0u);
    ASSERT_EQ(second.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(second.m_pMeasureProg[0]->m_strCode, "A1");
    EXPECT_EQ(f.prompts.messages.back(), CXTGridCtrl::kProgramWarning);

    f.frame->MdiArea()->setActiveSubWindow(one);
    QApplication::processEvents();
    f.frame->Action(viewcmd::kMeasureProgramFirst + 1)->trigger();
    ASSERT_EQ(first.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(first.m_pMeasureProg[0]->m_strCode, "B1");
    EXPECT_EQ(one->m_pView->Grid().GetRowCount(), 2);

    // A command of another program table does nothing on this one.
    const std::size_t costRows = first.m_pCostProg.size();
    f.frame->Action(viewcmd::kCostProgramFirst)->trigger();
    EXPECT_EQ(first.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(first.m_pCostProg.size(), costRows);
}

// Commands of the main window that the active project window's view handles:
// the calculation-program rows and the system-variables window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/childframe.h"
#include "app_test_support.h"
#include "app/mainframe.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "pricing/view_commands.h"
#include "pricing/widgets/korvante_view.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/sys_var_dlg.h"

namespace {

// Adds to the shown main frame a way to put a project in its own window on a chosen table; each
// test builds its own, so each starts with no project window open.
struct Frame : ShownMainFrame {
    using ShownMainFrame::ShownMainFrame;

    // The document's prompts are pointed at the fixture's before the window is made, so whatever
    // the view reports lands in prompts.messages; events are processed so the new window is active
    // before its view switches to tab.
    CChildFrame* Open(CKORVANTEDoc& doc, int tab)
    {
        doc.m_env.prompts = &prompts;
        CChildFrame* child = frame->AddChildFrame(&doc);
        QApplication::processEvents();
        child->m_pView->SelectTable(tab);
        return child;
    }
};

// The command ids the main frame hands on to the active view; the tests need each to exist as an
// action, disabled with no project window and enabled with one.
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
    // With no active project window there is no view to take the command, so routing it reports
    // false.
    EXPECT_FALSE(f.frame->RouteToActiveView(32817));

    CKORVANTEDoc doc;
    CChildFrame* child = f.Open(doc, kTabMeasureProgram);
    for (int id : kRoutedIds) EXPECT_TRUE(f.frame->Action(id)->isEnabled()) << id;

    // The context menu of tab 5: its row commands, the program files and
    // 显示系统变量 work.
    std::unique_ptr<QMenu> menu = f.frame->BuildContextMenu(CXTGridCtrl::ContextMenuForTab(kTabMeasureProgram));
    QStringList enabled;
    for (QAction* a : menu->actions())
        if (a->isEnabled()) enabled << a->text();
    EXPECT_EQ(enabled, (QStringList{"增加一级", "增加二级", "增加三级", "删除", "打开措施项目计算程序表",
                                    "保存措施项目计算程序表", "显示系统变量"}));

    // Closing alone is not enough: the events must run before the frame notices it has no active
    // child and disables the actions again.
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
    // The window opened last is the active one, so the next command must reach second and leave
    // first untouched.
    ASSERT_EQ(f.frame->ActiveChild(), two);

    f.frame->Action(viewcmd::kMeasureProgramFirst)->trigger();
    EXPECT_EQ(first.m_pMeasureProg.size(), 0u);
    ASSERT_EQ(second.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(second.m_pMeasureProg[0]->m_strCode, "A1");
    EXPECT_EQ(f.prompts.messages.back(), CXTGridCtrl::kProgramWarning);

    // Activating the other window moves every later command to first's view, and its grid shows
    // the new row, 2 rows in all.
    f.frame->MdiArea()->setActiveSubWindow(one);
    QApplication::processEvents();
    f.frame->Action(viewcmd::kMeasureProgramFirst + 1)->trigger();
    ASSERT_EQ(first.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(first.m_pMeasureProg[0]->m_strCode, "B1");
    EXPECT_EQ(one->m_pView->Grid().GetRowCount(), 2);

    // A command of another program table does nothing on this one.
    const std::size_t costRows = first.m_pCostProg.size();
    // A cost-program command while the measure-program table is on screen changes neither table:
    // the view acts only for the table it shows.
    f.frame->Action(viewcmd::kCostProgramFirst)->trigger();
    EXPECT_EQ(first.m_pMeasureProg.size(), 1u);
    EXPECT_EQ(first.m_pCostProg.size(), costRows);
}

TEST(ViewCommands, SystemVariablesWindowsStandAloneAndGoWithEscape)
{
    Frame f;
    CKORVANTEDoc doc;
    doc.m_billTotals.fee[0] = 100;  // stale until the first update prices the bill
    doc.m_strArea = "120.5平方米";
    f.Open(doc, kTabCostProgram);
    // Triggered twice on purpose: each trigger makes a new window rather than raising the first,
    // so two are expected below.
    f.frame->Action(viewcmd::kShowSystemVariables)->trigger();
    f.frame->Action(viewcmd::kShowSystemVariables)->trigger();
    QApplication::processEvents();
    const QList<CSysVarDlg*> windows = f.frame->findChildren<CSysVarDlg*>();
    ASSERT_EQ(windows.size(), 2);
    CSysVarDlg* first = windows[0];
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "显示系统变量窗口");
    const CGridCtrl& grid = first->m_Grid;
    ASSERT_EQ(grid.GetRowCount(), 43);
    EXPECT_EQ(grid.GetItemText(0, 2), "变量名称");
    EXPECT_EQ(grid.GetItemText(8, 1), "JZMJ");
    EXPECT_EQ(grid.GetItemText(8, 3), "120.5平方米");
    // Reads 0, not the stale 100 set above, because the window works its figures out from the
    // priced project.
    EXPECT_EQ(grid.GetItemText(11, 3), "0");  // FY1 of the priced project
    EXPECT_FALSE(grid.IsEditable());

    // The QPointer turns null once the window is deleted; DeferredDelete events are not delivered
    // by processEvents, so they are sent explicitly before checking.
    QPointer<CSysVarDlg> gone = first;
    QTest::keyClick(first, Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(f.frame->findChildren<CSysVarDlg*>().size(), 1);
}

TEST(ViewCommands, FiguresWorkedOutOnOpeningAreNoChange)
{
    Frame f;
    const std::string path = (f.root.path() + "/工程.vq5").toStdString();
    {
        CKORVANTEDoc stored;
        auto element = std::make_unique<CCSXMYS>();
        element->m_strName = "安全文明施工费";
        element->m_dRate = 1.5;
        stored.m_pPartList.push_back(std::make_unique<CWNBFO>());
        stored.m_pPartList[0]->m_totals.amount = 1000;
        stored.m_pPartList[0]->m_pMeasure1->m_pElements.push_back(std::move(element));
        auto row = std::make_unique<CZJO>();
        row->m_strCode = "A1";
        row->m_strName = "BH合计";
        row->m_strFormula = "GCSTF+100";
        stored.m_pCostProg.push_back(std::move(row));
        ASSERT_TRUE(stored.SaveFile(path));
    }
    CKORVANTEDoc doc;
    doc.m_env.prompts = &f.prompts;
    // The stored row has a code and formula but no shown name or computed value; both are worked
    // out on opening and must not mark the project modified, while a real edit does.
    ASSERT_TRUE(doc.OnOpenDocument(path));
    f.frame->AddChildFrame(&doc);
    QApplication::processEvents();
    EXPECT_EQ(doc.m_pCostProg[0]->m_strShownName, "(一)合计");
    EXPECT_EQ(doc.m_dCostComputed, 100);
    EXPECT_FALSE(doc.IsModified());
    doc.m_pCostProg[0]->m_strFormula = "1";
    EXPECT_TRUE(doc.IsModified());
}

// The keys go where a person presses them: to the window's grid, which has the
// focus; Enter and Esc close the window like its close box.
TEST(ViewCommands, SystemVariablesWindowClosesWithEnterOrEscOnItsGrid)
{
    Frame f;
    CKORVANTEDoc doc;
    f.Open(doc, kTabCostProgram);
    // One window per key: each iteration expects the previous window gone, so a key that failed to
    // close it makes the next iteration find two.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        f.frame->Action(viewcmd::kShowSystemVariables)->trigger();
        QApplication::processEvents();
        const QList<CSysVarDlg*> windows = f.frame->findChildren<CSysVarDlg*>();
        ASSERT_EQ(windows.size(), 1);
        QPointer<CSysVarDlg> window = windows[0];
        window->activateWindow();
        // Focus is put on the grid and checked, so the key goes to the grid as a person's press
        // would, not to the dialog itself.
        window->GridView()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(window->GridView()->hasFocus());
        QTest::keyClick(window->GridView(), key);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(f.frame->findChildren<CSysVarDlg*>().empty());
    }
}

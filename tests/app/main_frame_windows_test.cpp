// The main window's place on the screen and its list of project windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include "app/childframe.h"
#include "app/command_ids.h"
#include "app_test_support.h"
#include "app/mainframe.h"
#include "model/project_doc.h"
#include "platform/prompts.h"

namespace {

struct Frame : ShownMainFrame {
    using ShownMainFrame::ShownMainFrame;
};

// The entries of the window list: text and check mark.
std::vector<std::pair<QString, bool>> WindowList(CMainFrame& f)
{
    emit f.WindowMenu()->aboutToShow();
    std::vector<std::pair<QString, bool>> list;
    for (QAction* a : f.WindowMenu()->actions())
        if (a->property("windowList").toBool() && !a->isSeparator()) list.emplace_back(a->text(), a->isChecked());
    return list;
}

}  // namespace

// The frame rectangle, title bar included, is the available area from its
// top-left corner, no taller than the screen less 30 pixels.
TEST(MainFrameWindows, TheFrameFillsTheAvailableAreaButTheBottomStrip)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRect available, frame;
    } cases[] = {
        {"no panels", screen, QRect(0, 0, 1600, 970)},
        {"panel at the bottom", QRect(0, 0, 1600, 960), QRect(0, 0, 1600, 960)},
        {"thin panel at the bottom", QRect(0, 0, 1600, 990), QRect(0, 0, 1600, 970)},
        {"panel at the top", QRect(0, 28, 1600, 972), QRect(0, 28, 1600, 970)},
        {"panel at the left", QRect(48, 0, 1552, 1000), QRect(48, 0, 1552, 970)},
        {"area not known", QRect(), QRect(0, 0, 1600, 970)},
    };
    for (const auto& c : cases) EXPECT_EQ(CMainFrame::FrameRectFor(screen, c.available), c.frame) << c.what;

    Frame f;
    const QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    const QRect want = CMainFrame::FrameRectFor(s->geometry(), s->availableGeometry());
    EXPECT_EQ(f.frame->frameGeometry().topLeft(), want.topLeft());
    EXPECT_EQ(f.frame->frameGeometry().width(), want.width());
}

// The 窗口 menu lists the project windows in the order they were opened, each
// with its project's name, the active one checked; choosing one activates it.
TEST(MainFrameWindows, TheWindowMenuListsTheProjectWindows)
{
    Frame f;
    EXPECT_TRUE(WindowList(*f.frame).empty());

    CKORVANTEDoc first, second;
    first.m_strProjectName = "一号楼";
    second.m_strProjectName = "二号楼";
    CChildFrame* one = f.frame->AddChildFrame(&first);
    CChildFrame* two = f.frame->AddChildFrame(&second);
    QApplication::processEvents();
    EXPECT_EQ(one->windowTitle(), "一号楼");
    EXPECT_EQ(f.frame->windowTitle(), "岚澈建筑系列软件");
    using List = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(WindowList(*f.frame), (List{{"&1 一号楼", false}, {"&2 二号楼", true}}));

    for (QAction* a : f.frame->WindowMenu()->actions())
        if (a->text() == "&1 一号楼") a->trigger();
    QApplication::processEvents();
    EXPECT_EQ(f.frame->MdiArea()->activeSubWindow(), one);
    // Rebuilt, not added to: each window once.
    EXPECT_EQ(WindowList(*f.frame), (List{{"&1 一号楼", true}, {"&2 二号楼", false}}));

    two->close();
    QApplication::processEvents();
    EXPECT_EQ(WindowList(*f.frame), (List{{"&1 一号楼", true}}));
}

// Two windows of one project are told apart by number in their captions and
// in the 窗口 menu (another project's window keeps its plain name); when one
// goes, the other is the project's only window again and loses its number.
TEST(MainFrameWindows, WindowsOfOneProjectAreNumbered)
{
    Frame f;
    CKORVANTEDoc first, second;
    first.m_strProjectName = "一号楼";
    second.m_strProjectName = "二号楼";
    CChildFrame* one = f.frame->AddChildFrame(&first);
    CChildFrame* other = f.frame->AddChildFrame(&second);
    f.frame->MdiArea()->setActiveSubWindow(one);
    QApplication::processEvents();
    f.frame->Action(cmd::kWindowNew)->trigger();
    QApplication::processEvents();
    CChildFrame* two = f.frame->ActiveChild();
    ASSERT_NE(two, one);
    ASSERT_EQ(two->Document(), &first);
    EXPECT_EQ(one->windowTitle(), "一号楼:1");
    EXPECT_EQ(two->windowTitle(), "一号楼:2");
    EXPECT_EQ(other->windowTitle(), "二号楼");
    using List = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(WindowList(*f.frame), (List{{"&1 一号楼:1", false}, {"&2 二号楼", false}, {"&3 一号楼:2", true}}));

    one->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(two->windowTitle(), "一号楼");
    EXPECT_EQ(WindowList(*f.frame), (List{{"&1 二号楼", false}, {"&2 一号楼", true}}));
}

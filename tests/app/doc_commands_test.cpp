// The project commands through the real main window (offscreen): File New,
// Save, Close, reopening from the recent-file list, closing with Cancel and the
// program's exit.
#include "app/doc_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "../platform/another_person.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/mainframe.h"
#include "app_test_support.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"

namespace {

struct Window {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    CKORVANTEApp app;
    std::unique_ptr<QSettings> profile;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CDocCommands> docs;

    Window()
    {
        app.InitFolders(root.path().toStdString());
        app.m_bSkipFirstNew = 0;
        profile = std::make_unique<QSettings>(root.path() + "/profile.ini", QSettings::IniFormat);
        frame = std::make_unique<CMainFrame>(MainFrameOptions(app, prompts));
        EXPECT_TRUE(frame->OnCreate());
        docs = std::make_unique<CDocCommands>(
            CDocCommands::Options{frame.get(), &app, &prompts, profile.get()});
        docs->Wire();
        frame->show();
        QApplication::processEvents();
        prompts.messages.clear();  // the empty folder's missing libraries
    }
    ~Window()
    {
        docs.reset();
        frame.reset();
    }

    std::string Path(const char* name) const { return (root.path() + "/" + name).toStdString(); }
    void Run(int id)
    {
        frame->Action(id)->trigger();
        Settle();
    }
    static void Settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    CKORVANTEDoc* ActiveDoc() const
    {
        CChildFrame* child = frame->ActiveChild();
        return child ? child->Document() : nullptr;
    }
    // The recent-file entries of the File menu, in order.
    std::vector<QAction*> RecentActions() const
    {
        std::vector<QAction*> actions;
        for (QMenu* m : frame->Menus(frame->ProjectMenuShown()))
            for (QAction* a : m->actions())
                if (a->property("recent").toBool()) actions.push_back(a);
        return actions;
    }
};

TEST(DocCommands, NewSaveCloseAndReopenFromTheRecentList)
{
    Window w;
    w.prompts.savePaths = {w.Path("住宅楼.vq5")};
    w.Run(cmd::kFileNew);
    ASSERT_EQ(w.docs->DocumentCount(), 1u);
    ASSERT_NE(w.ActiveDoc(), nullptr);
    EXPECT_EQ(w.frame->ActiveChild()->windowTitle(), "住宅楼");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(w.Path("住宅楼.vq5"))));
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 1);
    EXPECT_TRUE(w.frame->ProjectMenuShown());

    // An edit, saved under another name: the window follows the name.
    w.ActiveDoc()->m_strOwnerUnit = "建设单位甲";
    w.prompts.savePaths = {w.Path("办公楼.vq5")};
    w.Run(cmd::kFileSave);
    EXPECT_EQ(w.frame->ActiveChild()->windowTitle(), "办公楼");
    EXPECT_EQ(w.frame->RecentFiles(),
              (std::vector<std::string>{w.Path("办公楼.vq5"), w.Path("住宅楼.vq5")}));

    // Nothing changed since the save: closing asks nothing.
    w.Run(cmd::kFileClose);
    EXPECT_EQ(w.docs->DocumentCount(), 0u);
    EXPECT_EQ(w.frame->ActiveChild(), nullptr);
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 0);
    EXPECT_TRUE(w.prompts.messages.empty());

    // The first recent entry opens the saved project again.
    const auto recent = w.RecentActions();
    ASSERT_EQ(recent.size(), 2u);
    recent.front()->trigger();
    Window::Settle();
    ASSERT_NE(w.ActiveDoc(), nullptr);
    EXPECT_EQ(w.ActiveDoc()->m_strOwnerUnit, "建设单位甲");
    EXPECT_EQ(w.frame->ActiveChild()->windowTitle(), "办公楼");
    // Choosing it again brings the open window forward instead of a second copy.
    w.RecentActions().front()->trigger();
    Window::Settle();
    EXPECT_EQ(w.docs->DocumentCount(), 1u);

    // The list is kept in the profile.
    w.docs->StoreRecentFiles();
    EXPECT_EQ(w.profile->value("Recent File List/File1").toString().toStdString(), w.Path("办公楼.vq5"));
}

// Save-As onto the file another open project holds is refused, naming it,
// and asked again: otherwise the file would hold project B while reopening it
// brought up project A, whose next save would overwrite B's work.
TEST(DocCommands, SaveAsOntoTheFileOfAnotherOpenProjectIsRefused)
{
    Window w;
    w.prompts.savePaths = {w.Path("甲.vq5")};
    w.Run(cmd::kFileNew);
    CKORVANTEDoc* a = w.ActiveDoc();
    ASSERT_NE(a, nullptr);
    a->m_strOwnerUnit = "甲的单位";
    w.prompts.savePaths = {w.Path("甲.vq5")};
    w.Run(cmd::kFileSave);
    w.prompts.savePaths = {w.Path("乙.vq5")};
    w.Run(cmd::kFileNew);
    CKORVANTEDoc* b = w.ActiveDoc();
    ASSERT_NE(b, a);
    b->m_strOwnerUnit = "乙的单位";

    w.prompts.messages.clear();
    w.prompts.saveDialogs.clear();
    w.prompts.savePaths = {w.Path("甲.VQ5"), w.Path("丙.vq5")};
    w.Run(cmd::kFileSave);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_NE(w.prompts.messages[0].find("“甲”"), std::string::npos) << w.prompts.messages[0];
    EXPECT_NE(w.prompts.messages[0].find(w.Path("甲.vq5")), std::string::npos) << w.prompts.messages[0];
    EXPECT_EQ(w.prompts.saveDialogs.size(), 2u);
    EXPECT_EQ(b->GetPathName(), w.Path("丙.vq5"));
    EXPECT_EQ(w.frame->ActiveChild()->windowTitle(), "丙");

    // 甲's file still holds 甲, and the recent entry opens 甲's own window.
    CKORVANTEDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(w.Path("甲.vq5")));
    EXPECT_EQ(reread.m_strOwnerUnit, "甲的单位");
    EXPECT_TRUE(w.docs->OpenDocumentFile(w.Path("甲.vq5")));
    EXPECT_EQ(w.ActiveDoc(), a);
    EXPECT_EQ(w.docs->DocumentCount(), 2u);
}

TEST(DocCommands, CancelledClosingKeepsTheProjectAndStopsTheExit)
{
    Window w;
    w.prompts.savePaths = {w.Path("a.vq5")};
    w.Run(cmd::kFileNew);
    ASSERT_NE(w.ActiveDoc(), nullptr);
    w.ActiveDoc()->m_strArea = "1200";

    // The window's close box: Save-As cancelled, "close without saving?" No.
    w.prompts.savePaths = {""};
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.frame->ActiveChild()->close();
    Window::Settle();
    EXPECT_EQ(w.docs->DocumentCount(), 1u);
    ASSERT_NE(w.ActiveDoc(), nullptr);
    EXPECT_EQ(w.prompts.messages.size(), 1u);

    // The program's exit stops the same way.
    w.prompts.savePaths = {""};
    w.prompts.yesNoAnswers = {IPrompts::No};
    EXPECT_FALSE(w.frame->close());
    Window::Settle();
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_EQ(w.docs->DocumentCount(), 1u);

    // Yes closes it unsaved and lets the program end.
    w.prompts.savePaths = {""};
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    EXPECT_TRUE(w.frame->close());
    Window::Settle();
    EXPECT_EQ(w.docs->DocumentCount(), 0u);
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 0);
    QFile file(QString::fromStdString(w.Path("a.vq5")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("1200"));
}

// A project with two windows (Window New) closes with its last window only.
TEST(DocCommands, ProjectClosesWithItsLastWindow)
{
    Window w;
    w.prompts.savePaths = {w.Path("b.vq5")};
    w.Run(cmd::kFileNew);
    w.Run(cmd::kWindowNew);
    ASSERT_EQ(w.frame->ChildFrames().size(), 2u);
    w.ActiveDoc()->m_strArea = "800";

    w.frame->ActiveChild()->close();
    Window::Settle();
    EXPECT_EQ(w.frame->ChildFrames().size(), 1u);
    EXPECT_EQ(w.docs->DocumentCount(), 1u);
    EXPECT_TRUE(w.prompts.messages.empty());

    // The last window offers the Save-As for the change.
    w.prompts.savePaths = {w.Path("b.vq5")};
    w.frame->ChildFrames().front()->close();
    Window::Settle();
    EXPECT_TRUE(w.prompts.savePaths.empty());
    EXPECT_EQ(w.docs->DocumentCount(), 0u);
    EXPECT_TRUE(w.frame->ChildFrames().empty());
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 0);
}

void NewProjects(Window& w, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        w.prompts.savePaths = {w.Path(name)};
        w.Run(cmd::kFileNew);
    }
}

// The program's exit with three projects open closes all three, each with its
// windows, and no window is left holding a project that is gone.
TEST(DocCommands, ExitClosesEveryProject)
{
    Window w;
    NewProjects(w, {"一.vq5", "二.vq5", "三.vq5"});
    w.Run(cmd::kWindowNew);  // the third project has two windows
    ASSERT_EQ(w.docs->DocumentCount(), 3u);
    ASSERT_EQ(w.frame->ChildFrames().size(), 4u);

    EXPECT_TRUE(w.frame->close());
    Window::Settle();
    EXPECT_EQ(w.docs->DocumentCount(), 0u);
    EXPECT_TRUE(w.frame->ChildFrames().empty());
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 0);
}

// Windows left when the project commands end (the program ends without the
// exit's closing) go with them, every one: none may outlive its project.
TEST(DocCommands, WindowsLeftAtTheEndGoWithTheirProjects)
{
    Window w;
    NewProjects(w, {"一.vq5", "二.vq5", "三.vq5"});
    ASSERT_EQ(w.frame->ChildFrames().size(), 3u);
    w.docs.reset();
    Window::Settle();
    EXPECT_TRUE(w.frame->ChildFrames().empty());
}

// A second copy hands a project over while the exit's Save-As dialog is open:
// it is held, opened when the exit is cancelled, never opened when it goes on.
TEST(DocCommands, ProjectHandedOverDuringTheExitWaitsForItsOutcome)
{
    for (const bool cancel : {true, false}) {
        Window w;
        {
            CKORVANTEDoc other;
            ASSERT_TRUE(other.SaveFile(w.Path("别的.vq5")));
        }
        w.prompts.savePaths = {w.Path("a.vq5")};
        w.Run(cmd::kFileNew);
        w.ActiveDoc()->m_strArea = "1200";  // so that closing asks

        struct HandOverDuringSave : ScriptedPrompts {
            std::function<void()> during;
            bool ChooseSaveFile(const std::string& t, const std::string& n, const std::string& e,
                                const std::string& f, std::string* path) override
            {
                if (during) std::exchange(during, nullptr)();
                return ScriptedPrompts::ChooseSaveFile(t, n, e, f, path);
            }
        };
        HandOverDuringSave prompts;
        std::size_t countDuring = 0;
        prompts.during = [&] {
            w.docs->OpenHandedOver({w.Path("别的.vq5")});
            countDuring = w.docs->DocumentCount();
        };
        prompts.savePaths = {""};
        prompts.yesNoAnswers = {cancel ? IPrompts::No : IPrompts::Yes};
        w.ActiveDoc()->m_env.prompts = &prompts;

        EXPECT_EQ(w.frame->close(), !cancel);
        Window::Settle();
        EXPECT_EQ(countDuring, 1u) << "held while the exit is decided";
        EXPECT_EQ(w.docs->DocumentCount(), cancel ? 2u : 0u);
        EXPECT_EQ(w.frame->m_libs.m_nDocCount, cancel ? 2 : 0);
        for (CKORVANTEDoc* doc : w.docs->Documents()) doc->m_env.prompts = &w.prompts;
    }
}

TEST(DocCommands, OpenWithThePassword)
{
    Window w;
    {
        CKORVANTEDoc locked;
        locked.m_nPassword = 2005;
        ASSERT_TRUE(locked.SaveFile(w.Path("密.vq5")));
    }
    w.prompts.openPaths = {w.Path("密.vq5")};
    w.prompts.passwords = {1999};
    w.Run(cmd::kFileOpen);
    EXPECT_EQ(w.docs->DocumentCount(), 0u);
    EXPECT_EQ(w.frame->ActiveChild(), nullptr);
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"密码不正确，你无权打开已加密文件！"});
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 0);

    w.prompts.openPaths = {w.Path("密.vq5")};
    w.prompts.passwords = {2005};
    w.Run(cmd::kFileOpen);
    EXPECT_EQ(w.docs->DocumentCount(), 1u);
    EXPECT_EQ(w.frame->m_libs.m_nDocCount, 1);
    EXPECT_EQ(w.RecentActions().size(), 1u);
}

}  // namespace

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// A profile the person may not write (the file set read-only, or its folder)
// is left as it is: the opened and saved projects do not go into its recent
// list, and the person is told once why the list was not stored.
TEST(DocCommands, TheRecentListIsNotStoredIntoAProfileThePersonMayNotWrite)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder without rights" : "read-only file");
        Window w;
        const QString dir = w.root.path() + "/profile";
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString file = dir + "/profile.ini";
        {
            QSettings seed(file, QSettings::IniFormat);
            seed.setValue("Recent File List/File1", "/somewhere/旧工程.vq5");
            seed.sync();
        }
        w.docs.reset();
        w.profile = std::make_unique<QSettings>(file, QSettings::IniFormat);
        w.docs = std::make_unique<CDocCommands>(CDocCommands::Options{w.frame.get(), &w.app, &w.prompts, w.profile.get()});
        w.docs->Wire();
        w.docs->LoadRecentFiles();
        const QByteArray before = FileBytes(file);
        ASSERT_EQ(::chmod(QFile::encodeName(folder ? dir : file).constData(), folder ? 0555 : 0444), 0);

        w.prompts.savePaths = {w.Path("甲.vq5")};
        w.Run(cmd::kFileNew);
        w.prompts.savePaths = {w.Path("乙.vq5")};
        w.Run(cmd::kFileNew);
        w.docs->StoreRecentFiles();
        w.profile->sync();

        EXPECT_EQ(FileBytes(file), before);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing made beside it";
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        EXPECT_NE(w.prompts.messages[0].find(file.toStdString()), std::string::npos) << w.prompts.messages[0];
        EXPECT_NE(w.prompts.messages[0].find(folder ? "文件夹" : "文件是只读的"), std::string::npos)
            << w.prompts.messages[0];
        // This window's list still has them.
        EXPECT_EQ(w.frame->RecentFiles().front(), w.Path("乙.vq5"));
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    }
}

// Save-As (as one person) onto another person's project that everybody may
// write, in a folder with the sticky bit, where only the file's owner may
// replace it: refused before anything is made in the folder (no lock, no
// temporary), with the reason naming the sticky bit and the owner; the
// other's project stays as it was.
TEST(DocCommands, SaveAsOntoAnotherPersonsProjectInAStickyFolderIsRefusedFirst)
{
    const std::optional<Person> nobody = CanActAsOthers() ? Person::Named("nobody") : std::nullopt;
    const std::optional<Person> daemon = CanActAsOthers() ? Person::Named("daemon") : std::nullopt;
    if (!nobody || !daemon) GTEST_SKIP() << "needs root, and the users nobody and daemon";
    Window w;
    const std::string shared = w.Path("共享");
    ASSERT_EQ(::chmod(QFile::encodeName(w.root.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(shared)));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string theirs = shared + "/甲.vq5";
    {
        QFile f(QString::fromStdString(theirs));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("daemon's project");
    }
    ASSERT_EQ(::chown(theirs.c_str(), daemon->uid, daemon->gid), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    w.prompts.savePaths = {w.Path("旧.vq5")};
    w.Run(cmd::kFileNew);
    CKORVANTEDoc* doc = w.ActiveDoc();
    ASSERT_NE(doc, nullptr);
    w.prompts.messages.clear();
    {
        ActingAs as(*nobody);
        ASSERT_TRUE(as.Acting());
        w.prompts.savePaths = {theirs};
        w.Run(cmd::kFileSave);
    }
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    const std::string& said = w.prompts.messages[0];
    EXPECT_NE(said.find(theirs), std::string::npos) << said;
    EXPECT_NE(said.find("原因：" + StickyFolderReason("daemon") + "。"), std::string::npos) << said;
    EXPECT_EQ(said.find("锁文件"), std::string::npos) << said;
    EXPECT_EQ(doc->GetPathName(), w.Path("旧.vq5"));
    EXPECT_EQ(QDir(QString::fromStdString(shared)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"甲.vq5"});
    QFile f(QString::fromStdString(theirs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("daemon's project"));
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, daemon->uid);
}

// Save-As to a new name where the save itself is refused (a folder the person
// may not write, one that is not there) says the save's own reason: no lock
// file is made or named, and the project stays as it was.
TEST(DocCommands, SaveAsWhereTheSaveIsRefusedSaysTheSavesOwnReason)
{
    Window w;
    const QString readOnly = w.root.path() + "/只读";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"folder without rights", w.Path("只读/新.vq5"), "原因：没有在这个文件夹里写文件的权限。"},
        {"missing folder", w.Path("没有/新.vq5"), "原因：文件夹不存在。"},
    };
    w.prompts.savePaths = {w.Path("旧.vq5")};
    w.Run(cmd::kFileNew);
    CKORVANTEDoc* doc = w.ActiveDoc();
    ASSERT_NE(doc, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.prompts.messages.clear();
        w.prompts.savePaths = {c.path};
        w.Run(cmd::kFileSave);
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        const std::string& said = w.prompts.messages[0];
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("锁文件"), std::string::npos) << said;
        EXPECT_EQ(doc->GetPathName(), w.Path("旧.vq5"));
    }
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../platform/event_wait.h"
#include "app/single_instance.h"
#include "platform/safekeeping/file_lock.h"

namespace {

// A private runtime folder, as the session gives one (only the user may enter).
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() { ::chmod(dir.path().toLocal8Bit().constData(), 0700); }
    QString Path() const { return dir.path(); }
};

// The program itself, as a later copy runs it; empty when it is not built.
QString Program()
{
    const QString program = QDir::cleanPath(QStringLiteral(KV_DEMO_DIR "/../src/korvante"));
    return QFileInfo::exists(program) ? program : QString();
}

// Starts the program as a copy on `display` (offscreen), its runtime folder
// `folder`, in the folder `where`.
void StartCopy(QProcess& copy, const QString& program, const RuntimeFolder& folder, const char* display,
               const QTemporaryDir& where, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", folder.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DISPLAY", display);
    env.remove("WAYLAND_DISPLAY");
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(where.path());
    copy.start(program, arguments);
}

}  // namespace

TEST(SingleInstance, OnlyOneCopyRunsAndLaterOnesHandTheirFilesOver)
{
    RuntimeFolder folder;
    SingleInstance first(folder.Path(), SingleInstance::SessionName({}, ":105", {}, false));
    ASSERT_TRUE(first.Claim());
    QSignalSpy activated(&first, &SingleInstance::Activated);
    // Opening the handed files may show a dialog; the other copy is gone
    // meanwhile and its connection with it.
    QObject::connect(&first, &SingleInstance::Activated, [] {
        QEventLoop dialog;
        QTimer::singleShot(500, &dialog, &QEventLoop::quit);
        dialog.exec();
    });

    SingleInstance second(folder.Path(), SingleInstance::SessionName({}, ":105.0", {}, false));
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.IsRunningCopy());

    // The answer needs the running copy's event loop, so the hand-over runs in
    // another process here: the program itself.
    const QString program = Program();
    if (program.isEmpty()) GTEST_SKIP() << "program not built";
    QTemporaryDir elsewhere;
    QProcess copy;
    StartCopy(copy, program, folder, ":105", elsewhere, {"工程一.vq5", "-p"});
    ASSERT_TRUE(activated.wait(kEndlessBlockMs));
    if (copy.state() != QProcess::NotRunning) {
        ASSERT_TRUE(copy.waitForFinished(kEndlessBlockMs));
    }
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toStringList(), QStringList{elsewhere.path() + "/工程一.vq5"});
    // The second copy wrote nothing where it was started.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The display (or, without one, the session) names the lock and the socket.
TEST(SingleInstance, SessionNames)
{
    struct Case {
        const char* wayland;
        const char* x11;
        const char* session;
        bool preferWayland;
        const char* name;
    };
    const Case cases[] = {
        {"", ":105", "", false, "x11-_105"},
        {"", ":105.0", "3", false, "x11-_105"},
        {"", "unix:105.1", "", false, "x11-_105"},
        {"", ":106", "", false, "x11-_106"},
        {"", "localhost:10.0", "", false, "x11-localhost_10"},
        {"", "/tmp/x/../y:0", "", false, "x11-%2ftmp%2fx%2f..%2fy_0"},
        {"wayland-0", ":0", "", true, "wayland-wayland-0"},
        {"wayland-0", ":0", "", false, "x11-_0"},
        {"wayland-1", "", "", false, "wayland-wayland-1"},
        {"", "", "c2", false, "session-c2"},
        {"", "", "", false, "console"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstance::SessionName(c.wayland, c.x11, c.session, c.preferWayland), QString(c.name))
            << c.wayland << " " << c.x11 << " " << c.session;
    }
}

// Copies started on two displays each run and keep their own projects: a copy
// on another display takes its own lock and hands nothing over.
TEST(SingleInstance, CopiesOnTwoDisplaysEachRun)
{
    RuntimeFolder folder;
    SingleInstance on105(folder.Path(), SingleInstance::SessionName({}, ":105", {}, false));
    ASSERT_TRUE(on105.Claim());
    {
        SingleInstance on106(folder.Path(), SingleInstance::SessionName({}, ":106", {}, false));
        EXPECT_TRUE(on106.Claim());
        EXPECT_NE(on106.SocketPath(), on105.SocketPath());
        SingleInstance again(folder.Path(), SingleInstance::SessionName({}, ":106.0", {}, false));
        EXPECT_FALSE(again.Claim());
    }
    QSignalSpy activated(&on105, &SingleInstance::Activated);

    const QString program = Program();
    if (program.isEmpty()) GTEST_SKIP() << "program not built";
    QTemporaryDir elsewhere;
    QProcess copy;
    SingleInstance third(folder.Path(), SingleInstance::SessionName({}, ":106", {}, false));
    ASSERT_FALSE(QFileInfo::exists(third.LockPath()));
    StartCopy(copy, program, folder, ":106", elsewhere, {"工程二.vq5"});
    ASSERT_TRUE(copy.waitForStarted(kEndlessBlockMs));
    // The copy on :106 takes its own lock and listens, then takes the folder
    // it was started in (and goes on to its login), instead of handing its
    // project to the copy on :105: by then it is past any hand-over.
    const QString folderLock = QString::fromStdString(FolderLockPath(elsewhere.path().toStdString()));
    const auto tookFolder = [&] {
        QFile lock(folderLock);
        return lock.open(QIODevice::ReadOnly) && lock.readAll().contains("\ntaken\n");
    };
    ASSERT_TRUE(WaitFor([&] { return tookFolder() || copy.state() != QProcess::Running; }));
    EXPECT_TRUE(QFileInfo::exists(third.SocketPath()));
    EXPECT_TRUE(tookFolder());
    // What the copy sent before it took the folder has come in.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_EQ(copy.state(), QProcess::Running);
    EXPECT_FALSE(third.Claim());
    copy.kill();
    copy.waitForFinished(kEndlessBlockMs);
    EXPECT_TRUE(activated.isEmpty());
}

TEST(SingleInstance, ALockLeftByAFinishedCopyIsTakenOver)
{
    RuntimeFolder folder;
    {
        SingleInstance gone(folder.Path());
        ASSERT_TRUE(gone.Claim());
    }
    SingleInstance next(folder.Path());
    EXPECT_TRUE(next.Claim());
    // Nobody answers for a folder without a running copy.
    RuntimeFolder empty;
    SingleInstance lonely(empty.Path());
    EXPECT_FALSE(lonely.HandOver({"x"}, 300));
}

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/single_instance.h"

namespace {

// A private runtime folder, as the session gives one (only the user may enter).
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() { ::chmod(dir.path().toLocal8Bit().constData(), 0700); }
    QString Path() const { return dir.path(); }
};

}  // namespace

TEST(SingleInstance, OnlyOneCopyRunsAndLaterOnesHandTheirFilesOver)
{
    RuntimeFolder folder;
    SingleInstance first(folder.Path());
    ASSERT_TRUE(first.Claim());
    QSignalSpy activated(&first, &SingleInstance::Activated);
    // Opening the handed files may show a dialog; the other copy is gone
    // meanwhile and its connection with it.
    QObject::connect(&first, &SingleInstance::Activated, [] {
        QEventLoop dialog;
        QTimer::singleShot(500, &dialog, &QEventLoop::quit);
        dialog.exec();
    });

    SingleInstance second(folder.Path());
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.IsRunningCopy());

    // The answer needs the running copy's event loop, so the hand-over runs in
    // another process here: the program itself.
    const QString program = QDir::cleanPath(QStringLiteral(KV_DEMO_DIR "/../src/korvante"));
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "program not built";
    QTemporaryDir elsewhere;
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", folder.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(elsewhere.path());
    copy.start(program, {"工程一.vq5", "-p"});
    ASSERT_TRUE(activated.wait(20000));
    if (copy.state() != QProcess::NotRunning) {
        ASSERT_TRUE(copy.waitForFinished(20000));
    }
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toStringList(), QStringList{elsewhere.path() + "/工程一.vq5"});
    // The second copy wrote nothing where it was started.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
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

// Copies of the program running at once, each on its own display: one start-up
// folder is worked in by one copy, one project is open in one copy, a copy
// that was killed blocks nothing, and what a copy did not change it does not
// write back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QStringList>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

#include "../platform/event_wait.h"
#include "../platform/race_load.h"
#include "another_copy.h"
#include "app/copy_locks.h"
#include "app/doc_commands.h"
#include "app/single_instance.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "model/users.h"
#include "platform/safekeeping/file_lock.h"
#include "platform/safekeeping/safe_save.h"

namespace fs = std::filesystem;

namespace {

// A private runtime folder (only the user may enter), as a session gives one.
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() { ::chmod(dir.path().toLocal8Bit().constData(), 0700); }
    QString Path() const { return dir.path(); }
};

// Every file below a folder with its bytes, inode and time of change: a
// folder looks the same afterwards only when nothing in it was written.
using Snapshot = std::map<std::string, std::tuple<std::string, ino_t, long long>>;
Snapshot Snap(const QString& folder)
{
    Snapshot files;
    for (const auto& e : fs::recursive_directory_iterator(folder.toStdString())) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string bytes;
        if (e.is_regular_file()) {
            QFile f(QString::fromStdString(e.path().string()));
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll().toStdString();
        }
        files[e.path().string()] = {bytes, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return files;
}

std::string MakeProject(const QString& folder, const std::string& name)
{
    CKORVANTEDoc doc;
    doc.m_strProjectName = name;
    const std::string path = (folder + "/").toStdString() + name + ".vq5";
    EXPECT_TRUE(doc.SaveFile(path));
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The messages that say a file is held by a copy of the program or cannot be
// locked (an empty start-up folder also tells of its missing rates).
std::vector<std::string> HeldMessages(const ScriptedPrompts& prompts)
{
    std::vector<std::string> held;
    for (const std::string& m : prompts.messages)
        if (Contains(m, "岚澈建筑系列软件") || Contains(m, "锁文件")) held.push_back(m);
    return held;
}

// The copies of one test: two runtime folders (two sessions) and one profile
// file that every copy of the user shares.
struct Copies {
    RuntimeFolder runtimeA;
    RuntimeFolder runtimeB;
    QTemporaryDir profileFolder;
    QString profileFile = profileFolder.path() + "/profile.ini";
    QSettings profile{profileFile, QSettings::IniFormat};
    Copies() { NoTipsAtStartUp(profileFile); }
    std::unique_ptr<AnotherCopy> OnDisplay141(const StartUpFolder& folder, const QStringList& args = {})
    {
        return std::make_unique<AnotherCopy>(folder.Path(), ":141", runtimeA.Path(), profileFile, args);
    }
    std::unique_ptr<ThisCopy> OnDisplay142(const StartUpFolder& folder)
    {
        return std::make_unique<ThisCopy>(folder.Path(), ":142", runtimeB.Path(), &profile);
    }
};

}  // namespace

// A later copy on another display started in the folder a running copy holds
// does not run: it names the display of the copy that holds the folder and
// ends, changing nothing there. Once that copy has ended, the folder is free.
TEST(RunningCopies, TwoCopiesOnTwoDisplaysInOneFolder)
{
    Copies copies;
    StartUpFolder folder;
    auto a = copies.OnDisplay141(folder);
    ASSERT_TRUE(a->Started()) << a->said.join("|").toStdString();
    const Snapshot held = Snap(folder.Path());

    {
        auto b = copies.OnDisplay142(folder);
        EXPECT_FALSE(b->Start());
        EXPECT_TRUE(b->app->RefusedFolder());
        ASSERT_EQ(b->prompts.messages.size(), 1u);
        const std::string& said = b->prompts.messages[0];
        EXPECT_TRUE(Contains(said, "显示器“:141”")) << said;
        EXPECT_TRUE(Contains(said, "进程" + std::to_string(a->Pid()))) << said;
        EXPECT_TRUE(Contains(said, folder.Path().toStdString())) << said;
        EXPECT_EQ(theApp().m_pUserList.size(), 0u);  // it did not even read the users
        b->Exit();
        EXPECT_EQ(b->prompts.messages.size(), 1u);
    }
    EXPECT_EQ(Snap(folder.Path()), held);

    ASSERT_EQ(a->Do("exit", "exited"), QString());
    EXPECT_FALSE(fs::exists(FolderLockPath(folder.Path().toStdString())));
    auto c = copies.OnDisplay142(folder);
    EXPECT_TRUE(c->Start());
    EXPECT_FALSE(c->app->RefusedFolder());
}

// A project another running copy has open is not opened a second time, by
// any of its names, nor written over by a Save-As; the message names the
// copy's display. Once that copy has ended it opens.
TEST(RunningCopies, OneProjectOpenedFromTwoFolders)
{
    Copies copies;
    StartUpFolder folderA;
    StartUpFolder folderB;
    QTemporaryDir projects;
    const std::string project = MakeProject(projects.path(), "住宅楼");
    const QString dir = projects.path();
    fs::create_symlink(project, (dir + "/捷径.vq5").toStdString());
    fs::create_directory((dir + "/子").toStdString());

    auto a = copies.OnDisplay141(folderA);
    ASSERT_TRUE(a->Started());
    ASSERT_EQ(a->Do(QString::fromStdString("open " + project), "opened"), QString("1"));
    const Snapshot opened = Snap(dir);

    auto b = copies.OnDisplay142(folderB);
    ASSERT_TRUE(b->Start());
    CDocCommands* docs = b->app->DocCommands();
    b->prompts.messages.clear();
    for (const QString& name : {QString::fromStdString(project), dir + "/住宅楼.VQ5", dir + "/捷径.vq5",
                                dir + "/子/../住宅楼.vq5"}) {
        EXPECT_FALSE(docs->OpenDocumentFile(name.toStdString())) << name.toStdString();
        ASSERT_EQ(b->prompts.messages.size(), 1u) << name.toStdString();
        const std::string said = b->prompts.messages.back();
        EXPECT_TRUE(Contains(said, "显示器“:141”")) << said;
        EXPECT_TRUE(Contains(said, "不能再打开一次")) << said;
        b->prompts.messages.clear();
    }
    EXPECT_EQ(docs->DocumentCount(), 0u);
    // A new project's Save-As onto the file is refused and the dialog comes
    // again; cancelled, the project stays without a file.
    b->prompts.savePaths = {project, ""};
    docs->OnFileNew();
    const auto refusals = HeldMessages(b->prompts);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(Contains(refusals[0], "不能保存到这个文件")) << refusals[0];
    EXPECT_TRUE(Contains(refusals[0], "显示器“:141”")) << refusals[0];
    EXPECT_EQ(b->prompts.saveDialogs.size(), 2u);
    EXPECT_EQ(Snap(dir), opened);
    ASSERT_TRUE(docs->CloseAllDocuments());
    EXPECT_EQ(Snap(dir), opened);

    ASSERT_EQ(a->Do("exit", "exited"), QString());
    b->prompts.messages.clear();
    EXPECT_TRUE(docs->OpenDocumentFile(dir.toStdString() + "/捷径.vq5"));
    EXPECT_TRUE(HeldMessages(b->prompts).empty());
    EXPECT_TRUE(fs::exists(FileLockPath(project)));
    b->Exit();
    EXPECT_FALSE(fs::exists(FileLockPath(project)));
}

// A copy killed outright (as by a crash or a power cut) leaves its lock files
// behind; they keep nobody out: a new start in its folder runs and opens its
// project, and its own locks then name the new copy.
TEST(RunningCopies, ACopyKilledWithSigkillBlocksNothing)
{
    Copies copies;
    StartUpFolder folder;
    QTemporaryDir projects;
    const std::string project = MakeProject(projects.path(), "办公楼");
    auto a = copies.OnDisplay141(folder);
    ASSERT_TRUE(a->Started());
    ASSERT_EQ(a->Do(QString::fromStdString("open " + project), "opened"), QString("1"));
    a->Kill();
    const std::string folderLock = FolderLockPath(folder.Path().toStdString());
    const std::string projectLock = FileLockPath(project);
    ASSERT_TRUE(fs::exists(folderLock));
    ASSERT_TRUE(fs::exists(projectLock));

    auto b = copies.OnDisplay142(folder);
    ASSERT_TRUE(b->Start());
    b->prompts.messages.clear();
    EXPECT_TRUE(b->app->DocCommands()->OpenDocumentFile(project));
    EXPECT_TRUE(HeldMessages(b->prompts).empty()) << HeldMessages(b->prompts).front();
    for (const std::string& lock : {folderLock, projectLock}) {
        QFile f(QString::fromStdString(lock));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lock;
        const LockOwner holder = ParseLockFileText(f.readAll().toStdString());
        EXPECT_EQ(holder.pid, QCoreApplication::applicationPid()) << lock;
        EXPECT_EQ(holder.display, ":142") << lock;
    }
    b->Exit();
    EXPECT_FALSE(fs::exists(folderLock));
    EXPECT_FALSE(fs::exists(projectLock));
}

// A copy writes back only what it changed: the users file and the settings
// stay unwritten by a copy whose users nobody changed (also when another
// program replaced the users file meanwhile), a changed password is written,
// and the recent projects of two copies sharing one profile both stay.
TEST(RunningCopies, WhatACopyDidNotChangeItDoesNotWriteBack)
{
    Copies copies;
    StartUpFolder folderA;
    StartUpFolder folderB;
    QTemporaryDir projects;
    const std::string x = MakeProject(projects.path(), "甲");
    const std::string y = MakeProject(projects.path(), "乙");

    auto a = copies.OnDisplay141(folderA);
    ASSERT_TRUE(a->Started());
    ASSERT_EQ(a->Do(QString::fromStdString("open " + x), "opened"), QString("1"));
    auto b = copies.OnDisplay142(folderB);
    ASSERT_TRUE(b->Start());
    ASSERT_TRUE(b->app->DocCommands()->OpenDocumentFile(y));
    const std::string usersB = folderB.File("WNYHO.YHO");
    // Another program puts a users file of its own in B's folder meanwhile.
    OwningList<CYHO> outside;
    outside.push_back(MakeAdministrator(7));
    ASSERT_TRUE(SaveUserList(usersB, outside, nullptr));
    // B's own lock goes with B; everything else stays as it is now.
    Snapshot beforeB = Snap(folderB.Path());
    ASSERT_EQ(beforeB.erase(FolderLockPath(folderB.Path().toStdString())), 1u);

    ASSERT_EQ(a->Do("password 2", "done"), QString());
    ASSERT_EQ(a->Do("exit", "exited"), QString());
    b->Exit();

    // B changed nothing: its folder is as it was, the settings and the
    // other program's users file unwritten.
    EXPECT_EQ(Snap(folderB.Path()), beforeB);
    OwningList<CYHO> users;
    ASSERT_EQ(LoadUserList(usersB, users).state, UsersFileState::Loaded);
    EXPECT_EQ(users[0]->m_nPassword, 7);
    // A changed its administrator's password: that is written.
    ASSERT_EQ(LoadUserList(folderA.File("WNYHO.YHO"), users).state, UsersFileState::Loaded);
    EXPECT_EQ(users[0]->m_nPassword, 2);
    // Both copies' projects are in the shared recent list, the later first.
    QSettings profile(copies.profileFile, QSettings::IniFormat);
    EXPECT_EQ(profile.value("Recent File List/File1").toString().toStdString(), y);
    EXPECT_EQ(profile.value("Recent File List/File2").toString().toStdString(), x);
    EXPECT_FALSE(profile.contains("Recent File List/File3"));
}

// A later start on the display of a running copy that does not answer
// within the wait says that the running program is busy and the file was
// not opened, and ends.
TEST(RunningCopies, ALaterStartSaysWhenTheRunningCopyIsBusy)
{
    RuntimeFolder runtime;
    StartUpFolder folder;
    // A running copy that holds the display but never gets to answer.
    SingleInstance running(runtime.Path());
    ASSERT_TRUE(running.Claim());
    ThisCopy later(folder.Path(), ":142", runtime.Path(), nullptr, 300);
    const Snapshot before = Snap(folder.Path());
    EXPECT_FALSE(later.Start({"工程.vq5"}));
    EXPECT_TRUE(later.app->EndedAsSecondCopy());
    EXPECT_FALSE(later.app->HandedOver());
    const std::string file = folder.File("工程.vq5");
    ASSERT_EQ(later.prompts.messages, std::vector<std::string>{RunningCopyBusyMessage({file})});
    EXPECT_TRUE(Contains(later.prompts.messages[0], "没有响应")) << later.prompts.messages[0];
    EXPECT_TRUE(Contains(later.prompts.messages[0], file)) << later.prompts.messages[0];
    later.Exit();
    EXPECT_EQ(Snap(folder.Path()), before);
    // The running copy comes to the request once it is free again, after the
    // later start has given up: it opens nothing, as the message said. A
    // start after that one hands over a file of its own, which the running
    // copy comes to only after the earlier request: its file alone is opened.
    QSignalSpy activated(&running, &SingleInstance::Activated);
    bool handed = false;
    std::thread next([&] { handed = SingleInstance(runtime.Path()).HandOver({"标记.vq5"}, kEndlessBlockMs); });
    const bool came = WaitFor([&] { return !activated.isEmpty(); });
    next.join();
    ASSERT_TRUE(came);
    EXPECT_TRUE(handed);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toStringList(), QStringList{"标记.vq5"});
}

// A start stopped by a lock file a process holds without saying who it is
// names the lock file, whose it is, and the process and account that hold it.
TEST(RunningCopies, AStartStoppedByAnUnnamedHolderNamesTheLockFile)
{
    RuntimeFolder runtime;
    StartUpFolder folder;
    const std::string lock = FolderLockPath(folder.Path().toStdString());
    // A process that locked an empty file (another user's, when the test may
    // give it away).
    const struct passwd* daemon = ::geteuid() == 0 ? ::getpwnam("daemon") : nullptr;
    QFile(QString::fromStdString(lock)).open(QIODevice::WriteOnly);
    if (daemon) {
        ASSERT_EQ(::chown(lock.c_str(), daemon->pw_uid, daemon->pw_gid), 0);
    }
    QProcess holder;
    // flock runs its command once it holds the file: the command's word is
    // awaited, however long that takes on a busy machine.
    holder.start("flock", {"-n", QString::fromStdString(lock), "sh", "-c", "echo held; exec sleep 60"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(-1)) << "flock ended without holding the file";
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "held");
    const Snapshot before = Snap(folder.Path());
    {
        ThisCopy later(folder.Path(), ":142", runtime.Path(), nullptr);
        EXPECT_FALSE(later.Start());
        // Refused at its first try, without a pause to try again.
        EXPECT_EQ(FileLock::LastSteps().attempts, 1);
        EXPECT_EQ(FileLock::LastSteps().pauses, 0);
        EXPECT_TRUE(later.app->RefusedFolder());
        ASSERT_EQ(later.prompts.messages.size(), 1u);
        const std::string& said = later.prompts.messages[0];
        for (const std::string& part :
             {std::string("正由另一个"), "锁文件：" + lock, "进程" + std::to_string(holder.processId()),
              daemon ? std::string("（属于用户daemon）") : std::string("锁文件："), "用户" + AccountName(::geteuid())})
            EXPECT_TRUE(Contains(said, part)) << part << " in " << said;
    }
    EXPECT_EQ(Snap(folder.Path()), before);
    holder.kill();
    holder.waitForFinished();
}

// A lock whose files someone removes as soon as they are made says so, for
// a folder and for a project, never as a system error; its twin, a lock
// file that cannot be made, still says why.
TEST(RunningCopies, ALockWhoseFilesKeepBeingRemovedSaysSo)
{
    FileLock::Result removed;
    removed.outcome = FileLock::Outcome::Failed;
    removed.error = EAGAIN;
    removed.filesRemoved = true;
    removed.lockPath = "/共享/工程/.~korvante.lock";
    FileLock::Result denied;
    denied.outcome = FileLock::Outcome::Failed;
    denied.error = EACCES;
    denied.lockPath = removed.lockPath;
    for (const std::string& said : {FolderRefusedMessage("/共享/工程", removed),
                                    ProjectRefusedMessage("/共享/工程/住宅楼.vq5", removed, ProjectUse::Open)}) {
        EXPECT_TRUE(Contains(said, "不断删除")) << said;
        EXPECT_TRUE(Contains(said, "锁文件：/共享/工程/.~korvante.lock")) << said;
        EXPECT_FALSE(Contains(said, "系统错误")) << said;
    }
    const std::string said = FolderRefusedMessage("/共享/工程", denied);
    EXPECT_FALSE(Contains(said, "不断删除")) << said;
    EXPECT_TRUE(Contains(said, SaveFailureReason(EACCES))) << said;
}

namespace {

// A person's own private folder (runtime or profile), which root made.
struct FolderOf {
    RuntimeFolder folder;
    explicit FolderOf(const Person& who) { ::chown(folder.Path().toLocal8Bit().constData(), who.uid, who.gid); }
    QString Path() const { return folder.Path(); }
};

// Everything a copy of another account needs: its runtime folder, and a
// profile of its own.
struct Account {
    Person who;
    FolderOf runtime{who};
    FolderOf profiles{who};
    QString profile = profiles.Path() + "/profile.ini";
    explicit Account(Person p) : who(std::move(p))
    {
        NoTipsAtStartUp(profile);
        ::chown(profile.toLocal8Bit().constData(), who.uid, who.gid);
    }
};

// The copies of other accounts a test starts, when it runs as root.
std::optional<Person> Other(const char* name)
{
    return ::geteuid() == 0 ? Person::Named(name) : std::nullopt;
}

// Why copies of these accounts cannot be started here, or empty.
std::string CannotStartCopiesOf(const std::vector<Person>& people)
{
    for (const Person& who : people)
        if (const std::string why = CannotStartAs(who); !why.empty()) return why;
    return {};
}

// How the loser of a race between two copies `a` and `b` of `people`
// (displays :141 and :143) was judged: by what it was told (`refusal` and
// the winner's account and display, never a system error) and by what it has
// (`has`, the winner's answer). Empty when it was told right, else what.
struct RaceJudge {
    int toldError = 0;
    int toldWrong = 0;
    std::string said;
    void Loser(const QString& told, const std::string& refusal, const Person& winner, const QString& display,
               bool hasNothing)
    {
        if (told.contains("系统错误")) {
            ++toldError;
            said = told.toStdString();
        } else if (!told.contains(QString::fromStdString(refusal)) ||
                   !told.contains(QString::fromStdString("用户" + winner.what)) ||
                   !told.contains("显示器“" + display + "”") || !hasNothing) {
            ++toldWrong;
            said = told.toStdString();
        }
    }
};

std::string LockFilesIn(const QString& folder)
{
    std::string names;
    for (const auto& e : fs::directory_iterator(folder.toStdString()))
        if (e.path().filename().string().rfind(".~korvante.lock", 0) == 0)
            names += (names.empty() ? "" : " ") + e.path().filename().string();
    return names;
}

}  // namespace

// Two people starting the program at one moment in one folder, over what a
// copy that is gone may have left at the lock's name (nothing, root's
// unreadable lock file, an unreadable one of the first of them): exactly one
// of them runs, every time. KV_LOCK_RACE_ROUNDS sets the rounds of each (2).
TEST(RunningCopies, TwoPeopleStartingAtOnceRunOneCopy)
{
    const auto nobody = Other("nobody");
    const auto daemon = Other("daemon");
    if (!nobody || !daemon) GTEST_SKIP() << "needs root, and the users nobody and daemon";
    if (const std::string why = CannotStartCopiesOf({*nobody, *daemon}); !why.empty()) GTEST_SKIP() << why;
    Account first(*nobody);
    Account second(*daemon);
    const int rounds = RaceRounds(2);
    RaceLoad load;
    const Person root = *Person::Named("root");
    const struct {
        const char* what;
        const Person* owner;  // nullptr: nothing there
    } leftovers[] = {{"nothing", nullptr}, {"root's", &root}, {"nobody's", &first.who}};
    for (const auto& left : leftovers) {
        int doubled = 0;
        int none = 0;
        RaceJudge judge;
        for (int round = 0; round < rounds; ++round) {
            StartUpFolder folder;
            ::chmod(folder.Path().toLocal8Bit().constData(), 0777);
            const std::string lock = FolderLockPath(folder.Path().toStdString());
            if (left.owner) {
                QFile f(QString::fromStdString(lock));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("pid=999999999\n");
                f.close();
                ASSERT_EQ(::chown(lock.c_str(), left.owner->uid, left.owner->gid), 0);
                ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            }
            const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500;
            AnotherCopy a(folder.Path(), ":141", first.runtime.Path(), first.profile, {}, "1", &first.who, at);
            AnotherCopy b(folder.Path(), ":143", second.runtime.Path(), second.profile, {}, "1", &second.who, at);
            const bool startedA = a.Started();
            const bool startedB = b.Started();
            doubled += startedA && startedB;
            none += !startedA && !startedB;
            if (startedA != startedB) {
                // The one that ended was told who runs in the folder.
                AnotherCopy& loser = startedA ? b : a;
                judge.Loser(loser.said.join("|"), "正由", startedA ? first.who : second.who,
                            startedA ? ":141" : ":143", true);
            }
            for (AnotherCopy* c : {&a, &b}) c->Do("exit", "exited");
            // The leftover stays unless it was the winner's own, which goes with it.
            const std::string remaining = LockFilesIn(folder.Path());
            EXPECT_TRUE(remaining.empty() || (left.owner && remaining == ".~korvante.lock")) << remaining;
        }
        std::printf("two people at once over %s lock file: %d of %d rounds both ran, %d neither; the other told "
                    "a system error %d, something else %d\n",
                    left.what, doubled, rounds, none, judge.toldError, judge.toldWrong);
        EXPECT_EQ(doubled, 0) << left.what;
        EXPECT_EQ(none, 0) << left.what;
        EXPECT_EQ(judge.toldError + judge.toldWrong, 0) << left.what << ": " << judge.said;
    }
}

// Two people starting the program at one moment, each in a start-up folder of
// their own, with one project of a folder both may write (its sticky bit
// set, as shared folders have it), over what may lie at its lock's name:
// exactly one opens it; the other says that it is open in the first.
TEST(RunningCopies, TwoPeopleOpeningOneProjectAtOnceOpenItOnce)
{
    const auto nobody = Other("nobody");
    const auto daemon = Other("daemon");
    if (!nobody || !daemon) GTEST_SKIP() << "needs root, and the users nobody and daemon";
    if (const std::string why = CannotStartCopiesOf({*nobody, *daemon}); !why.empty()) GTEST_SKIP() << why;
    Account first(*nobody);
    Account second(*daemon);
    QTemporaryDir projects;
    ::chmod(projects.path().toLocal8Bit().constData(), 01777);
    const std::string project = MakeProject(projects.path(), "住宅楼");
    ::chmod(project.c_str(), 0666);
    const std::string lock = FileLockPath(project);
    const int rounds = RaceRounds(2);
    RaceLoad load;
    for (const bool left : {false, true}) {
        int doubled = 0;
        int none = 0;
        RaceJudge judge;
        for (int round = 0; round < rounds; ++round) {
            StartUpFolder folderA;
            StartUpFolder folderB;
            for (const StartUpFolder* f : {&folderA, &folderB}) ::chmod(f->Path().toLocal8Bit().constData(), 0777);
            if (left) {
                QFile f(QString::fromStdString(lock));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.close();
                ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            }
            const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500;
            const QStringList args{QString::fromStdString(project)};
            AnotherCopy a(folderA.Path(), ":141", first.runtime.Path(), first.profile, args, "1", &first.who, at);
            AnotherCopy b(folderB.Path(), ":143", second.runtime.Path(), second.profile, args, "1", &second.who, at);
            // A copy that could not open the project runs without it and
            // says who has it open.
            const auto projects = [](AnotherCopy& c) {
                return c.Started() ? c.Do("projects", "projects") : std::nullopt;
            };
            const std::optional<QString> inA = projects(a);
            const std::optional<QString> inB = projects(b);
            const bool openedA = inA == QString("1");
            const bool openedB = inB == QString("1");
            doubled += openedA && openedB;
            none += !openedA && !openedB;
            if (openedA != openedB)
                judge.Loser((openedA ? b : a).said.join("|"), "不能再打开一次", openedA ? first.who : second.who,
                            openedA ? ":141" : ":143", (openedA ? inB : inA) == QString("0"));
            for (AnotherCopy* c : {&a, &b}) c->Do("exit", "exited");
            fs::remove(lock);
        }
        std::printf("two people opening one project at once over %s: %d of %d rounds both opened it, %d neither; "
                    "the other told a system error %d, something else %d\n",
                    left ? "root's unreadable lock file" : "nothing", doubled, rounds, none, judge.toldError,
                    judge.toldWrong);
        EXPECT_EQ(doubled, 0);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(judge.toldError + judge.toldWrong, 0) << judge.said;
    }
}

// In a start-up folder with the sticky bit nobody but its owner (and root)
// may remove a file: what one account left at the lock's name (its lock file
// nobody holds, a folder, a FIFO, a link to a file elsewhere) does not stop
// another's start, is never waited on, and stays as it is; the copy's own
// lock goes with it.
TEST(RunningCopies, NothingAnotherPersonLeftAtTheLocksNameStopsAStart)
{
    const auto daemon = Other("daemon");
    const auto nobody = Other("nobody");
    if (!daemon || !nobody) GTEST_SKIP() << "needs root, and the users daemon and nobody";
    if (const std::string why = CannotStartCopiesOf({*daemon, *nobody}); !why.empty()) GTEST_SKIP() << why;
    Account starter(*nobody);
    QTemporaryDir outside;
    const std::string victim = (outside.path() + "/victim").toStdString();
    {
        QFile f(QString::fromStdString(victim));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const struct {
        const char* what;
        std::function<int(const char*)> make;
    } cases[] = {
        {"its unreadable lock file",
         [](const char* lock) {
             QFile f(lock);
             return f.open(QIODevice::WriteOnly) && f.write("pid=999999999\n") > 0 ? ::chmod(lock, 0600) : -1;
         }},
        {"a folder", [](const char* lock) { return ::mkdir(lock, 0700); }},
        {"a FIFO", [](const char* lock) { return ::mkfifo(lock, 0600); }},
        {"a link to a file elsewhere", [&victim](const char* lock) { return ::symlink(victim.c_str(), lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartUpFolder folder;
        ::chmod(folder.Path().toLocal8Bit().constData(), 01777);
        const std::string lock = FolderLockPath(folder.Path().toStdString());
        ASSERT_EQ(c.make(lock.c_str()), 0);
        ASSERT_EQ(::lchown(lock.c_str(), daemon->uid, daemon->gid), 0);
        struct stat left {};
        ASSERT_EQ(::lstat(lock.c_str(), &left), 0);
        {
            AnotherCopy copy(folder.Path(), ":141", starter.runtime.Path(), starter.profile, {}, "1", &starter.who);
            EXPECT_TRUE(copy.Started()) << copy.said.join("|").toStdString();
            // Its lock tried once and waited on nothing.
            EXPECT_EQ(copy.steps.attempts, 1);
            EXPECT_EQ(copy.steps.waits, 0);
            EXPECT_EQ(copy.steps.pauses, 0);
            EXPECT_EQ(copy.Do("exit", "exited"), QString());
        }
        struct stat now {};
        ASSERT_EQ(::lstat(lock.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, left.st_ino);
        EXPECT_EQ(now.st_uid, daemon->uid);
        EXPECT_EQ(now.st_mode, left.st_mode);
        EXPECT_EQ(LockFilesIn(folder.Path()), ".~korvante.lock");
    }
    QFile f(QString::fromStdString(victim));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

// A start-up folder nobody may write, whose library folder everybody may:
// a copy of a person who may write only the libraries holds the folder all
// the same, and a later start (of root, who may write the libraries too) is
// refused, naming that person, display and process. Once it has ended, the
// folder is free, and the new copy in turn keeps a third person out.
TEST(RunningCopies, ACopyThatMayWriteOnlyTheLibrariesHoldsTheFolder)
{
    const auto daemon = Other("daemon");
    const auto nobody = Other("nobody");
    if (!daemon || !nobody) GTEST_SKIP() << "needs root, and the users daemon and nobody";
    if (const std::string why = CannotStartCopiesOf({*daemon, *nobody}); !why.empty()) GTEST_SKIP() << why;
    Account holder(*daemon);
    Account third(*nobody);
    Copies copies;
    StartUpFolder folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir("系统库"));
    ::chmod(folder.File("系统库").c_str(), 01777);
    ::chmod(folder.Path().toLocal8Bit().constData(), 0555);

    auto a = std::make_unique<AnotherCopy>(folder.Path(), ":141", holder.runtime.Path(), holder.profile,
                                           QStringList{}, "1", &holder.who);
    ASSERT_TRUE(a->Started()) << a->said.join("|").toStdString();
    {
        auto later = copies.OnDisplay142(folder);
        EXPECT_FALSE(later->Start());
        EXPECT_TRUE(later->app->RefusedFolder());
        ASSERT_EQ(later->prompts.messages.size(), 1u);
        const std::string& said = later->prompts.messages[0];
        for (const std::string& part : {std::string("用户daemon"), std::string("显示器“:141”"),
                                        "进程" + std::to_string(a->Pid()), folder.Path().toStdString()})
            EXPECT_TRUE(Contains(said, part)) << part << " in " << said;
    }
    ASSERT_EQ(a->Do("exit", "exited"), QString());
    a.reset();
    {
        auto copy = copies.OnDisplay142(folder);
        ASSERT_TRUE(copy->Start());
        AnotherCopy c(folder.Path(), ":143", third.runtime.Path(), third.profile, {}, "1", &third.who);
        EXPECT_FALSE(c.Started());
        const QString said = c.said.join("|");
        EXPECT_TRUE(said.contains("用户root")) << said.toStdString();
        EXPECT_TRUE(said.contains("显示器“:142”")) << said.toStdString();
    }
    EXPECT_EQ(LockFilesIn(folder.Path()) + LockFilesIn(QString::fromStdString(folder.File("系统库"))), "");
    ::chmod(folder.Path().toLocal8Bit().constData(), 0755);
}

// Another account (bin) that holds a file of its own at a lock's name, in
// any mode, its text naming root's process 1 and a display: a start in that
// folder, and the open of that project, are refused at once naming bin's
// process and account and the lock file, never what the file says and never
// a system error.
TEST(RunningCopies, AFileAnotherAccountHoldsAtTheLocksNameIsNamedForWhatItIs)
{
    const auto bin = Other("bin");
    if (!bin) GTEST_SKIP() << "needs root, and the user bin";
    Copies copies;
    for (const int how : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(how == LOCK_SH ? "shared" : "exclusive");
        StartUpFolder folder;
        StartUpFolder elsewhere;
        ::chmod(folder.Path().toLocal8Bit().constData(), 01777);
        const std::string project = MakeProject(folder.Path(), "住宅楼");
        for (const std::string& lock : {FolderLockPath(folder.Path().toStdString()), FileLockPath(project)}) {
            const std::string lies = "pid=1\nhost=" + ThisProcessOwner("").host + "\ndisplay=:0\n";
            HoldingChild holder([&] {
                if (!BecomeForGood(*bin)) return false;
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                return fd >= 0 && ::write(fd, lies.data(), lies.size()) == ssize_t(lies.size()) &&
                       ::flock(fd, how | LOCK_NB) == 0;
            });
            ASSERT_TRUE(holder.Ready());
            const bool isFolder = lock == FolderLockPath(folder.Path().toStdString());
            auto copy = copies.OnDisplay142(isFolder ? folder : elsewhere);
            std::string said;
            if (isFolder) {
                EXPECT_FALSE(copy->Start());
                ASSERT_EQ(copy->prompts.messages.size(), 1u);
                said = copy->prompts.messages[0];
                EXPECT_TRUE(Contains(said, "正由另一个")) << said;
            } else {
                ASSERT_TRUE(copy->Start());
                copy->prompts.messages.clear();
                EXPECT_FALSE(copy->app->DocCommands()->OpenDocumentFile(project));
                EXPECT_EQ(copy->app->DocCommands()->DocumentCount(), 0u);
                ASSERT_EQ(copy->prompts.messages.size(), 1u);
                said = copy->prompts.messages[0];
                EXPECT_TRUE(Contains(said, "不能再打开一次")) << said;
            }
            for (const std::string& part : {std::string("用户bin，"), "进程" + std::to_string(holder.Pid()) + ")",
                                            "锁文件：" + lock + "（属于用户bin）"})
                EXPECT_TRUE(Contains(said, part)) << part << " in " << said;
            for (const std::string& part : {std::string("进程1)"), std::string("“:0”"), std::string("用户root"),
                                            std::string("系统错误")})
                EXPECT_FALSE(Contains(said, part)) << part << " in " << said;
        }
    }
}

#include "platform/safekeeping/file_lock.h"
#include "another_person.h"
#include "mounted_folder.h"
#include "race_load.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Another process that takes a lock and holds it until it is told to end
// (or killed): a copy of the program elsewhere, as far as the lock can tell.
// Another user, for a child process to become: who it is and its umask.
struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t umask = 022;
    std::string name;
};

// daemon and nobody, when this test runs as root (only root may become them).
std::optional<OtherUser> UserNamed(const char* name, mode_t umask = 022) {
    if (::geteuid() != 0)
        return std::nullopt;
    const struct passwd* pw = ::getpwnam(name);
    if (!pw)
        return std::nullopt;
    return OtherUser{pw->pw_uid, pw->pw_gid, umask, pw->pw_name};
}

// Called in a child process before it acts: it becomes `user`.
void Become(const std::optional<OtherUser>& user) {
    if (!user)
        return;
    ::umask(user->umask);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)
        ::_exit(3);
}

// What a taker in another process got, as far as the test reads it, and
// what it did to get it.
struct Taken {
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    int error = 0;
    LockOwner holder;
    std::string lockUser;
    std::string lockPath;
    FileLock::Steps steps;
    std::string skipped;  // why the taker could not be started as asked
};

// Where a taker runs: as the test's other processes, or as a copy in a
// sandbox or container sharing the folder, in a process-number space of its
// own that sees nothing of the processes outside (its /proc too).
enum class Space { Shared, OwnProcessNumbers };

// Takes the lock in a child process that is `user`, and lets it go again.
Taken TakeAs(const std::optional<OtherUser>& user, const std::string& lockPath, Space space = Space::Shared) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const auto take = [&] {
        Become(user);
        FileLock::Result r = FileLock::Take(lockPath, ThisProcessOwner(":143"));
        const FileLock::Steps steps = FileLock::LastSteps();
        const std::string said = std::to_string(static_cast<int>(r.outcome)) + "\n" + std::to_string(r.error) +
                                 "\n" + std::to_string(r.holder.pid) + "\n" + r.holder.display + "\n" + r.lockUser +
                                 "\n" + r.holder.user + "\n" + r.lockPath + "\n" + std::to_string(steps.attempts) +
                                 " " + std::to_string(steps.looks) + " " + std::to_string(steps.waits) + " " +
                                 std::to_string(steps.pauses) + " " + std::to_string(steps.tableReadings) + " " +
                                 std::to_string(steps.listings) + "\n";
        if (::write(out[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
            ::_exit(2);
        ::_exit(0);
    };
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (space == Space::Shared)
            take();
        // A space of its own, with a /proc of its own: its first process takes.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            const std::string why =
                std::string("skip\nno process-number space of its own here: ") + std::strerror(errno) + "\n";
            if (::write(out[1], why.data(), why.size()) < 0)
                ::_exit(2);
            ::_exit(0);
        }
        const pid_t first = ::fork();
        if (first == 0) {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(2);
            take();
        }
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream lines(said);
    std::string outcome, error, holderPid;
    Taken taken;
    if (said.rfind("skip\n", 0) == 0) {
        taken.skipped = said.substr(5);
        return taken;
    }
    if (std::getline(lines, outcome) && std::getline(lines, error) && std::getline(lines, holderPid) &&
        std::getline(lines, taken.holder.display) && std::getline(lines, taken.lockUser) &&
        std::getline(lines, taken.holder.user) && std::getline(lines, taken.lockPath) &&
        lines >> taken.steps.attempts >> taken.steps.looks >> taken.steps.waits >> taken.steps.pauses >>
            taken.steps.tableReadings >> taken.steps.listings) {
        taken.outcome = static_cast<FileLock::Outcome>(std::stoi(outcome));
        taken.error = std::stoi(error);
        taken.holder.pid = std::stoll(holderPid);
    }
    return taken;
}

// A take that waited on nothing: it tried once, made no pause before trying
// again and no look while waiting for another taker.
void ExpectNoWait(const FileLock::Steps& steps, const std::string& what = "") {
    EXPECT_EQ(steps.attempts, 1) << what;
    EXPECT_EQ(steps.waits, 0) << what;
    EXPECT_EQ(steps.pauses, 0) << what;
}

// The files in the second form of a lock's name beside it.
std::vector<std::string> SecondForms(const std::string& lockPath) {
    std::vector<std::string> found;
    const std::string name = fs::path(lockPath).filename().string() + ".";
    for (const auto& e : fs::directory_iterator(fs::path(lockPath).parent_path()))
        if (e.path().filename().string().rfind(name, 0) == 0)
            found.push_back(e.path().string());
    return found;
}

class LockingProcess {
public:
    LockingProcess(const std::string& lockPath, const std::string& display,
                   const std::optional<OtherUser>& user = std::nullopt) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            Become(user);
            FileLock::Result taken = FileLock::Take(lockPath, ThisProcessOwner(display));
            const char said = taken.outcome == FileLock::Outcome::Taken ? 'T' : 'F';
            if (::write(ready[1], &said, 1) != 1)
                ::_exit(2);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            taken.lock.reset();  // a copy that ends normally removes its lock file
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char said = 0;
        m_taken = ::read(ready[0], &said, 1) == 1 && said == 'T';
        ::close(ready[0]);
    }
    ~LockingProcess() {
        End();
    }
    bool Taken() const { return m_taken; }
    pid_t Pid() const { return m_pid; }
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Reap();
        }
    }
    void End() {
        if (m_hold >= 0) {
            ::close(m_hold);
            m_hold = -1;
        }
        Reap();
    }

private:
    void Reap() {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    pid_t m_pid = -1;
    int m_hold = -1;
    bool m_taken = false;
};

// A folder that anyone may write, with the sticky bit (as /tmp), in `dir`,
// which everyone may then search.
std::string StickyFolderIn(TempFolder& dir, const char* name) {
    ::chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir.File(name);
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 01777);
    return folder;
}

// A process of `user` that has locked something (`lock` says whether it
// could) and holds it until it is let go: not a copy of the program.
class OtherLocker {
public:
    OtherLocker(const std::optional<OtherUser>& user, const std::function<bool()>& lock)
        : m_child([&user, &lock] {
              Become(user);
              return lock();
          }) {}
    bool Locked() const { return m_child.Ready(); }
    pid_t Pid() const { return m_child.Pid(); }

private:
    HoldingChild m_child;
};

// Opens `path` (a file or a folder) for reading and locks it `how`, keeping
// it open.
bool LockAsItStands(const std::string& path, int how) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && ::flock(fd, how | LOCK_NB) == 0;
}

// What a process elsewhere does to make the kernel's table of locks long:
// it makes `count` files in `folder` and holds a lock on each.
std::function<bool()> LocksOnFilesIn(const std::string& folder, int count) {
    return [folder, count] {
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/" + std::to_string(i);
            std::ofstream{path};
            if (!LockAsItStands(path, LOCK_EX))
                return false;
        }
        return true;
    };
}

// The process a taker of account `taker` (root where empty) is told of,
// held by `pid` of another account that is no copy of the program: only
// root may see another account's open files, which show that it holds it.
long long SeenBy(const std::optional<OtherUser>& taker, long long pid) {
    return taker ? 0 : pid;
}

// A later taker was refused by `holder`, a copy on display :143 of `user`,
// and heard who that is.
void ExpectHeldBy(const Taken& seen, const LockingProcess& holder, const OtherUser& user) {
    EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
    EXPECT_EQ(seen.holder.pid, holder.Pid());
    EXPECT_EQ(seen.holder.display, ":143");
    EXPECT_EQ(seen.holder.user, user.name);
}

}  // namespace

// The lock names its holder to a later taker and goes with the holder,
// however the holder ended: normally (its file removed) or killed (its file
// left behind, and taken over at once).
TEST(FileLock, AnotherProcessHoldsItUntilItEndsOrIsKilled) {
    TempFolder dir;
    const std::string path = FolderLockPath(dir.Path());
    const LockOwner me = ThisProcessOwner(":142");
    for (const bool killed : {false, true}) {
        LockingProcess other(path, ":141");
        ASSERT_TRUE(other.Taken());
        FileLock::Result refused = FileLock::Take(path, me);
        EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere);
        EXPECT_EQ(refused.lock, nullptr);
        EXPECT_EQ(refused.holder.display, ":141");
        EXPECT_EQ(refused.holder.host, me.host);
        EXPECT_EQ(refused.holder.pid, other.Pid());

        if (killed)
            other.Kill();
        else
            other.End();
        EXPECT_EQ(fs::exists(path), killed) << "killed " << killed;
        FileLock::Result taken = FileLock::Take(path, me);
        ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken) << "killed " << killed;
        EXPECT_EQ(ParseLockFileText(dir.Read(fs::path(path).filename().string())).pid, me.pid);
        taken.lock.reset();
        EXPECT_FALSE(fs::exists(path));
    }
}

// A lock this process holds is not taken a second time through another
// lock: the second taker learns that this process has it.
TEST(FileLock, ThisProcessHoldsItOnce) {
    TempFolder dir;
    const std::string path = FileLockPath(dir.File("工程.vq5"));
    const LockOwner me = ThisProcessOwner(":142");
    FileLock::Result first = FileLock::Take(path, me);
    ASSERT_EQ(first.outcome, FileLock::Outcome::Taken);
    EXPECT_EQ(FileLock::Take(path, me).outcome, FileLock::Outcome::HeldByThisProcess);
    first.lock.reset();
    EXPECT_EQ(FileLock::Take(path, me).outcome, FileLock::Outcome::Taken);
}

// A lock file left by a copy that is gone, naming it, is taken over and
// names the new holder: its words never keep anybody out.
TEST(FileLock, AStaleLockFileIsTakenOver) {
    TempFolder dir;
    const std::string path = FolderLockPath(dir.Path());
    LockOwner gone = ThisProcessOwner(":141");
    gone.pid = 999999999;
    const std::string name = fs::path(path).filename().string();
    dir.Write(name, LockFileText(gone) + std::string(200, 'x'));
    FileLock::Result taken = FileLock::Take(path, ThisProcessOwner(":142"));
    ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken);
    const LockOwner now = ParseLockFileText(dir.Read(name));
    EXPECT_EQ(now.display, ":142");
    EXPECT_EQ(now.pid, static_cast<long long>(::getpid()));
}

// Every name of one file gives one lock; other files other locks.
TEST(FileLock, EveryNameOfAFileGivesItsOneLock) {
    TempFolder dir;
    dir.Write("住宅楼.vq5", "x");
    dir.Write("办公楼.vq5", "x");
    fs::create_directory(dir.File("子"));
    fs::create_symlink(dir.File("住宅楼.vq5"), dir.File("捷径.vq5"));
    fs::create_directory_symlink(dir.Path(), dir.File("子/上"));
    const std::string lock = FileLockPath(dir.File("住宅楼.vq5"));
    EXPECT_EQ(fs::path(lock).parent_path(), fs::canonical(dir.Path()));
    for (const std::string& name : {dir.File("住宅楼.VQ5"), dir.File("捷径.vq5"), dir.File("子/../住宅楼.vq5"),
                                    dir.File("子/上/住宅楼.vq5"), dir.File("./住宅楼.vq5")})
        EXPECT_EQ(FileLockPath(name), lock) << name;
    EXPECT_NE(FileLockPath(dir.File("办公楼.vq5")), lock);
    // A file not there yet: names in another case are one file to the program.
    EXPECT_EQ(FileLockPath(dir.File("新.VQ5")), FileLockPath(dir.File("新.vq5")));
    EXPECT_NE(FileLockPath(dir.File("新.vq5")), lock);
    // A folder's lock is not any file's.
    EXPECT_NE(FolderLockPath(dir.Path()), lock);
    EXPECT_EQ(FolderLockPath(dir.File("子/上")), FolderLockPath(dir.Path()));
    // A name as long as the system takes still gives a lock name it takes.
    const std::string longName(240, 'a');
    FileLock::Result taken = FileLock::Take(FileLockPath(dir.File(longName)), ThisProcessOwner(""));
    EXPECT_EQ(taken.outcome, FileLock::Outcome::Taken);
}

// Where the person may not write (by the folder's mode bits here, root or
// not), nothing can be saved: the lock of a file there lies in the person's own
// runtime folder, named by what it guards, and still keeps a second taker out;
// a file not there yet needs none. No name in the shared temporary folder,
// which anybody could make first, is ever used.
TEST(FileLock, AFolderThePersonMayNotWriteKeepsItsLockInThePersonsOwnFolder) {
    TempFolder dir;
    fs::create_directory(dir.File("只读"));
    std::ofstream(dir.File("只读/工程.vq5")) << "x";
    ::chmod(dir.File("只读").c_str(), 0555);
    const std::string runtime = PrivateRuntimeFolder();
    ASSERT_FALSE(runtime.empty());
    const std::string folderLock = FolderLockPath(dir.File("只读"));
    const std::string fileLock = FileLockPath(dir.File("只读/工程.vq5"));
    EXPECT_EQ(fs::path(folderLock).parent_path(), fs::path(runtime)) << folderLock;
    EXPECT_EQ(fs::path(fileLock).parent_path(), fs::path(runtime)) << fileLock;
    EXPECT_NE(fileLock, folderLock);
    {
        LockingProcess other(fileLock, ":141");
        ASSERT_TRUE(other.Taken());
        EXPECT_EQ(FileLock::Take(fileLock, ThisProcessOwner(":142")).outcome, FileLock::Outcome::HeldElsewhere);
    }
    EXPECT_FALSE(fs::exists(fileLock));
    EXPECT_EQ(FileLockPath(dir.File("只读/新.vq5")), "");
    FileLock::Result none = FileLock::Take("", ThisProcessOwner(":142"));
    EXPECT_EQ(none.outcome, FileLock::Outcome::Taken);
    EXPECT_EQ(none.lock, nullptr);
    EXPECT_EQ(TempFolder::ListingOf(dir.File("只读")), "工程.vq5");
    ::chmod(dir.File("只读").c_str(), 0755);
}

// The runtime folder is one only the person may enter: XDG_RUNTIME_DIR when
// it is such a folder, else one of the person's own in the temporary folder;
// a name there that somebody else made first, or that is open to others, is
// not taken.
TEST(FileLock, ThePersonsRuntimeFolderIsTheirsAlone) {
    TempFolder dir;
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    const std::string own = dir.File("tmp/korvante-" + std::to_string(::geteuid()));
    fs::create_directory(dir.File("tmp"));
    fs::create_directory(dir.File("private"));
    fs::create_directory(dir.File("open"));
    ::chmod(dir.File("private").c_str(), 0700);
    ::chmod(dir.File("open").c_str(), 0755);
    ::setenv("TMPDIR", dir.File("tmp").c_str(), 1);
    struct Case {
        const char* what;
        const char* runtime;                          // nullptr: unset
        std::function<void()> before;                 // what stands at the fallback's name
        std::string expected;
    };
    const Case cases[] = {
        {"private XDG_RUNTIME_DIR", "private", [] {}, dir.File("private")},
        {"XDG_RUNTIME_DIR open to others", "open", [] {}, own},
        {"no XDG_RUNTIME_DIR", nullptr, [] {}, own},
        {"a relative XDG_RUNTIME_DIR", "relative", [] {}, own},
        {"the name open to others", nullptr, [&] { fs::create_directory(own); ::chmod(own.c_str(), 0777); }, ""},
        {"the name a link to a private folder", nullptr,
         [&] { fs::create_directory_symlink(dir.File("private"), own); }, ""},
        {"the name a FIFO", nullptr, [&] { ::mkfifo(own.c_str(), 0600); }, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(own);
        c.before();
        if (!c.runtime)
            ::unsetenv("XDG_RUNTIME_DIR");
        else if (std::string(c.runtime) == "relative")
            ::setenv("XDG_RUNTIME_DIR", "private", 1);
        else
            ::setenv("XDG_RUNTIME_DIR", dir.File(c.runtime).c_str(), 1);
        EXPECT_EQ(PrivateRuntimeFolder(), c.expected) << c.what;
    }
    // Somebody else's folder of that name, closed to all others.
    if (const auto nobody = UserNamed("nobody")) {
        fs::remove_all(own);
        fs::create_directory(own);
        ::chmod(own.c_str(), 0700);
        ASSERT_EQ(::chown(own.c_str(), nobody->uid, nobody->gid), 0);
        ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(PrivateRuntimeFolder(), "");
    }
    if (savedRuntime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedTemp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", savedTemp.c_str(), 1);
}

// Every user who shares a folder may read who holds it, whatever the umask of
// the copy that made the lock file, also one a narrow umask left behind.
// A lock file with a second name is never written: the file it shares its
// bytes with keeps them, and the lock gets a file of its own.
TEST(FileLock, LockFilesAreReadableByEveryoneAndOnlyTheirOwnAreWritten) {
    TempFolder dir;
    const std::string path = FolderLockPath(dir.Path());
    const mode_t old = ::umask(077);
    {
        FileLock::Result taken = FileLock::Take(path, ThisProcessOwner(":142"));
        ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
    }
    // Left behind by a copy with umask 077 that was killed.
    dir.Write(".~korvante.lock", "pid=999999999\n");
    ::chmod(path.c_str(), 0600);
    {
        FileLock::Result taken = FileLock::Take(path, ThisProcessOwner(":142"));
        ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
        EXPECT_EQ(ParseLockFileText(dir.Read(".~korvante.lock")).display, ":142");
    }
    ::umask(old);
    dir.Write("保存的.vq5", "project bytes");
    fs::create_hard_link(dir.File("保存的.vq5"), path);
    {
        FileLock::Result taken = FileLock::Take(path, ThisProcessOwner(":142"));
        ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken);
        EXPECT_EQ(dir.Read("保存的.vq5"), "project bytes");
        EXPECT_EQ(fs::hard_link_count(path), 1u);
        EXPECT_EQ(ParseLockFileText(dir.Read(".~korvante.lock")).display, ":142");
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }
    EXPECT_EQ(dir.Listing(), "保存的.vq5");
}

// Another user's lock file in a folder both may write (run as root, which
// becomes daemon and nobody): one left behind unreadable by a copy with a
// narrow umask keeps nobody out; while that copy runs it is named; one that
// the folder does not let be replaced is held as it stands, never written.
TEST(FileLock, AnotherUsersLockFile) {
    const auto a = UserNamed("daemon", 077);
    const auto b = UserNamed("nobody");
    if (!a || !b)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0755);
    for (const char* folder : {"shared", "sticky"}) {
        fs::create_directory(dir.File(folder));
        ::chmod(dir.File(folder).c_str(), std::string(folder) == "sticky" ? 01777 : 0777);
    }
    const std::string lock = FolderLockPath(dir.File("shared"));
    {
        // A copy with umask 077 that runs: named by its lock file.
        LockingProcess running(lock, ":141", a);
        ASSERT_TRUE(running.Taken());
        Taken seen = TakeAs(b, lock);
        EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
        EXPECT_EQ(seen.holder.pid, running.Pid());
        EXPECT_EQ(seen.holder.display, ":141");
        // An unreadable file of a copy that runs (as an older copy made it):
        // nothing the taker may see shows the process, and it is named by
        // the lock file's owner.
        ::chmod(lock.c_str(), 0600);
        seen = TakeAs(b, lock);
        EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
        EXPECT_EQ(seen.holder.pid, 0);
        EXPECT_EQ(seen.holder.user, a->name);
        EXPECT_EQ(seen.lockUser, a->name);
        running.Kill();
    }
    // ... left behind: it keeps nobody out and stays as it is; the taker's
    // own file beside it, readable, names the taker.
    ASSERT_TRUE(fs::exists(lock));
    ::chmod(lock.c_str(), 0600);
    {
        LockingProcess taker(lock, ":143", b);
        EXPECT_TRUE(taker.Taken());
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, a->uid);
        const std::vector<std::string> own = SecondForms(lock);
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(::stat(own[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, b->uid);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        std::ifstream in(own[0]);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ParseLockFileText(text).pid, taker.Pid());
    }
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_TRUE(SecondForms(lock).empty());
    // A readable file another user left where the folder's sticky bit keeps
    // it: held as it stands, its bytes and owner unchanged; the taker's own
    // file beside it names the taker.
    const std::string sticky = FolderLockPath(dir.File("sticky"));
    {
        LockingProcess gone(sticky, ":141", a);
        ASSERT_TRUE(gone.Taken());
        gone.Kill();
    }
    ::chmod(sticky.c_str(), 0644);
    std::ifstream before(sticky);
    const std::string left((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    {
        LockingProcess taker(sticky, ":143", b);
        EXPECT_TRUE(taker.Taken());
        ExpectHeldBy(TakeAs(b, sticky), taker, *b);
        std::ifstream after(sticky);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), left);
        struct stat st {};
        ASSERT_EQ(::stat(sticky.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, a->uid);
    }
}

// In a folder with the sticky bit nobody may remove or replace another's
// file: nothing another user leaves at the lock's name (a lock file nobody
// holds, unreadable or not, a folder, a FIFO, a link) stops a taker, and it
// stays as it is. While a copy holds the lock, a later taker of a third
// account is refused and hears the holder's account, display and process.
TEST(FileLock, NothingAnotherUserLeavesInAStickyFolderStopsATaker) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    const auto bin = UserNamed("bin");
    if (!daemon || !nobody || !bin)
        GTEST_SKIP() << "needs root, and the users daemon, nobody and bin";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "sticky");
    dir.Write("victim", "keep");
    const std::string lock = FolderLockPath(folder);
    struct Case {
        const char* what;
        std::function<int()> make;  // as daemon; 0 when made
    };
    const Case cases[] = {
        {"a lock file nobody holds, 0600",
         [&] {
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd < 0 || ::write(fd, "pid=1\n", 6) != 6 ? 1 : ::close(fd);
         }},
        {"a lock file nobody holds, 0644",
         [&] {
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd < 0 ? 1 : (::close(fd), 0);
         }},
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700); }},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0600); }},
        {"a link", [&] { return ::symlink(dir.File("victim").c_str(), lock.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Become(daemon);
            ::_exit(c.make());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat left {};
        ASSERT_EQ(::lstat(lock.c_str(), &left), 0);
        {
            LockingProcess taker(lock, ":143", nobody);
            ASSERT_TRUE(taker.Taken());
            ExpectHeldBy(TakeAs(bin, lock), taker, *nobody);
        }
        struct stat now {};
        ASSERT_EQ(::lstat(lock.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, left.st_ino);
        EXPECT_EQ(now.st_uid, daemon->uid);
        EXPECT_EQ(now.st_mode, left.st_mode);
        EXPECT_TRUE(SecondForms(lock).empty());
        EXPECT_EQ(dir.Read("victim"), "keep");
        fs::remove_all(lock);
    }
}

// A lock that cannot be made says so with the first error: a folder the
// person may not write is that, not the missing file the read-only attempt
// then finds.
TEST(FileLock, TheFirstErrorSaysWhy) {
    const auto b = UserNamed("nobody");
    if (!b)
        GTEST_SKIP() << "needs root, and the user nobody";
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0755);
    const Taken seen = TakeAs(b, dir.File(".~lock.新.vq5#"));
    EXPECT_EQ(seen.outcome, FileLock::Outcome::Failed);
    EXPECT_EQ(seen.error, EACCES);
}

// A folder, a FIFO, a link (also one to nowhere) or a socket at the lock's
// name is nobody's lock: it is passed over at once, without waiting on it and
// without touching it or what a link names, and the lock takes the second
// form of its name, which keeps a second taker out all the same.
TEST(FileLock, SomethingElseAtTheLocksNameIsPassedOver) {
    TempFolder dir;
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    dir.Write("target", "keep");
    fs::create_symlink(dir.File("target"), dir.File("link"));
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string before = dir.Listing();
    for (const char* name : {"folder", "fifo", "link", "dangling", "socket"}) {
        {
            LockingProcess other(dir.File(name), ":141");
            ASSERT_TRUE(other.Taken()) << name;
            FileLock::Result refused = FileLock::Take(dir.File(name), ThisProcessOwner(":142"));
            EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere) << name;
            EXPECT_EQ(refused.holder.display, ":141") << name;
            ExpectNoWait(FileLock::LastSteps(), name);
            EXPECT_NE(dir.Listing(), before) << name;
        }
        EXPECT_EQ(dir.Listing(), before) << name;
        FileLock::Result r = FileLock::Take(dir.File(name), ThisProcessOwner(":142"));
        ExpectNoWait(FileLock::LastSteps(), name);
        ASSERT_EQ(r.outcome, FileLock::Outcome::Taken) << name;
        const std::vector<std::string> files = r.lock->Files();
        ASSERT_EQ(files.size(), 1u) << name;
        EXPECT_EQ(files[0].substr(0, dir.File(name).size() + 1), dir.File(name) + ".") << files[0];
        EXPECT_EQ(ParseLockFileText(dir.Read(fs::path(files[0]).filename().string())).display, ":142");
        r.lock.reset();
        EXPECT_EQ(dir.Listing(), before) << name;
    }
    ::close(listener);
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_EQ(dir.Read("target"), "keep");
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
}

TEST(FileLock, LockFileTextRoundTrip) {
    LockOwner owner{"显示器:47", "机器一", 1234, "nobody"};
    const LockOwner back = ParseLockFileText(LockFileText(owner));
    EXPECT_EQ(back.display, owner.display);
    EXPECT_EQ(back.host, owner.host);
    EXPECT_EQ(back.pid, owner.pid);
    EXPECT_EQ(back.user, "");  // the account is the file's owner, never what it says
    // What a lock file may hold besides: nothing of it names anybody.
    for (const std::string& bytes : {std::string(), std::string("pid=12x\n"), std::string("pid=-5\nhost=h"),
                                     std::string("\xFF\xFE", 2), std::string("pid=99999999999999999999\n")})
        EXPECT_EQ(ParseLockFileText(bytes).pid, 0) << bytes;
}

namespace {

// The kernel locks this process holds: those the kernel's table of locks
// gives it on files it has open. The table gives the process that took a
// lock, which may have ended, its number another's since: a line with this
// process's number on a file it does not have open is not its.
int KernelLocksHeldHere() {
    std::set<std::tuple<unsigned, unsigned, unsigned long long>> open;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0)
            open.insert({major(st.st_dev), minor(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
    }
    std::ifstream table("/proc/locks");
    int held = 0;
    for (std::string line; std::getline(table, line);) {
        char type[32] = {};
        long long pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long ino = 0;
        if (std::sscanf(line.c_str(), "%*d: %31s %*s %*s %lld %x:%x:%llu", type, &pid, &devMajor, &devMinor, &ino) ==
                5 &&
            pid == ::getpid() && open.count({devMajor, devMinor, ino}))
            ++held;
    }
    return held;
}

// What the takers of one moment got: how many took the lock, and how many
// of the others were told a system error, or another taker of the moment
// than the winner (one that let go for it), or something else than a taker
// of the moment (its process and account), or hold a kernel lock all the
// same.
struct Race {
    int taken = 0;
    int toldError = 0;
    int toldTaker = 0;
    int toldOther = 0;
    int loserHolds = 0;
    std::string said;  // what a loser was told wrongly, for the message
};

// Takers in processes of their own, each as its person, let go at one moment
// (the start pipe closing) and holding what they got until every taker has
// said what it got and what it holds.
Race TakenAtOnce(const std::vector<std::optional<OtherUser>>& takers, const std::function<FileLock::Result()>& take) {
    struct Said {
        pid_t pid;
        FileLock::Outcome outcome;
        int error;
        long long holderPid;
        char holderUser[32];
        char user[32];  // the taker's own account
        int locks;
    };
    int start[2];
    int release[2];
    int said[2];
    Race race;
    if (::pipe(start) != 0 || ::pipe(release) != 0 || ::pipe(said) != 0) {
        race.taken = -1;
        return race;
    }
    std::vector<pid_t> pids;
    for (const auto& who : takers) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(release[1]);
            ::close(said[0]);
            Become(who);
            char c;
            while (::read(start[0], &c, 1) > 0) {
            }
            const FileLock::Result taken = take();
            Said mine{::getpid(), taken.outcome, taken.error, taken.holder.pid, {}, {}, KernelLocksHeldHere()};
            std::snprintf(mine.holderUser, sizeof mine.holderUser, "%s", taken.holder.user.c_str());
            const struct passwd* pw = ::getpwuid(::geteuid());
            std::snprintf(mine.user, sizeof mine.user, "%s", pw ? pw->pw_name : "");
            if (::write(said[1], &mine, sizeof mine) != static_cast<ssize_t>(sizeof mine))
                ::_exit(2);
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    ::close(start[0]);
    ::close(release[0]);
    ::close(said[1]);
    ::close(start[1]);  // all go
    std::vector<Said> heard;
    Said one{};
    while (heard.size() < takers.size() && ::read(said[0], &one, sizeof one) == static_cast<ssize_t>(sizeof one))
        heard.push_back(one);
    ::close(release[1]);
    ::close(said[0]);
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    if (heard.size() != takers.size()) {
        race.taken = -1;
        return race;
    }
    const Said* winner = nullptr;
    for (const Said& s : heard)
        if (s.outcome == FileLock::Outcome::Taken) {
            ++race.taken;
            winner = &s;
        }
    for (const Said& s : heard) {
        if (&s == winner)
            continue;
        race.loserHolds += s.locks != 0;
        if (s.outcome == FileLock::Outcome::Failed) {
            ++race.toldError;
            race.said = "a system error " + std::to_string(s.error);
        } else if (s.outcome == FileLock::Outcome::HeldElsewhere && winner && s.holderPid == winner->pid &&
                   std::string(s.holderUser) == winner->user) {
            continue;
        } else if (s.outcome == FileLock::Outcome::HeldElsewhere &&
                   std::any_of(heard.begin(), heard.end(), [&s](const Said& t) {
                       return &t != &s && t.pid == s.holderPid && std::string(t.user) == s.holderUser;
                   })) {
            ++race.toldTaker;
            race.said = "another taker of the moment, " + std::to_string(s.holderPid) + " of " + s.holderUser +
                        ", not " + (winner ? std::to_string(winner->pid) + " of " + winner->user : std::string("anybody"));
        } else {
            ++race.toldOther;
            race.said = "outcome " + std::to_string(static_cast<int>(s.outcome)) + ", process " +
                        std::to_string(s.holderPid) + " of " + s.holderUser + ", not " +
                        (winner ? std::to_string(winner->pid) + " of " + winner->user : std::string("anybody"));
        }
    }
    return race;
}

// Adds up what the losers of a round were told.
void Tally(Race& all, const Race& round) {
    all.toldError += round.toldError;
    all.toldTaker += round.toldTaker;
    all.toldOther += round.toldOther;
    all.loserHolds += round.loserHolds;
    if (!round.said.empty())
        all.said = round.said;
}

}  // namespace

// Takers of two and three accounts (root, nobody, daemon) starting at one
// moment over whatever a copy that is gone (or anybody) left at the lock's
// name: exactly one of them holds the lock, in a folder all may write, in one
// with the sticky bit, and in a start-up folder only root may write whose
// library folder all may (the others' lock lies there). KV_LOCK_RACE_ROUNDS
// sets the rounds of each case (10).
TEST(FileLock, TakersAtOnceOverEveryLeftover) {
    const auto root = UserNamed("root");
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    const auto bin = UserNamed("bin");
    if (!root || !daemon || !nobody || !bin)
        GTEST_SKIP() << "needs root, and the users daemon, nobody and bin";
    const std::optional<OtherUser> asRoot;  // the test process's own account
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0755);
    struct Leftover {
        const char* what;
        const std::optional<OtherUser>* owner;  // nullptr: nothing there
        mode_t mode;
    };
    const Leftover leftovers[] = {
        {"none", nullptr, 0},
        {"readable, of bin", &bin, 0644},
        {"unreadable, of bin", &bin, 0600},
        {"root's unreadable", &root, 0600},
        {"a taker's own unreadable", &nobody, 0600},
    };
    const std::vector<std::vector<std::optional<OtherUser>>> takerSets = {
        {nobody, daemon}, {asRoot, nobody}, {asRoot, nobody, daemon}};
    struct Folder {
        const char* what;
        mode_t mode;      // the start-up folder's
        mode_t libMode;   // its library folder's; 0: none
    };
    const Folder folders[] = {{"shared", 0777, 0}, {"sticky", 01777, 0}, {"read-only", 0755, 01777}};
    const int rounds = RaceRounds(10);
    RaceLoad load;
    for (const Folder& f : folders) {
        const std::string folder = dir.File(f.what);
        const std::string lib = folder + "/系统库";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), f.mode);
        if (f.libMode) {
            fs::create_directory(lib);
            ::chmod(lib.c_str(), f.libMode);
        }
        const std::string left = (f.libMode ? lib : folder) + "/.~korvante.lock";
        for (const Leftover& leftover : leftovers) {
            for (std::size_t set = 0; set < takerSets.size(); ++set) {
                int doubled = 0;
                int none = 0;
                Race wrong;
                for (int round = 0; round < rounds; ++round) {
                    for (const std::string& in : {folder, lib})
                        if (fs::is_directory(in))
                            for (const auto& e : fs::directory_iterator(in))
                                if (e.path() != lib)
                                    fs::remove_all(e.path());
                    if (leftover.owner) {
                        std::ofstream(left) << "pid=999999999\n";
                        const auto& owner = *leftover.owner;
                        ASSERT_EQ(::chown(left.c_str(), owner->uid, owner->gid), 0);
                        ::chmod(left.c_str(), leftover.mode);
                    }
                    const Race race = TakenAtOnce(takerSets[set], [&] {
                        const std::vector<std::string> savedIn = {lib};
                        return FileLock::Take(FolderLockPlace(folder, savedIn), ThisProcessOwner(":150"));
                    });
                    ASSERT_GE(race.taken, 0);
                    doubled += race.taken > 1;
                    none += race.taken == 0;
                    Tally(wrong, race);
                }
                std::printf("%s folder, left %s, %zu takers (set %zu): %d of %d rounds more than one taker, %d none; "
                            "losers told a system error %d, another taker of the moment %d, another holder %d, "
                            "holding a lock %d\n",
                            f.what, leftover.what, takerSets[set].size(), set, doubled, rounds, none, wrong.toldError,
                            wrong.toldTaker, wrong.toldOther, wrong.loserHolds);
                const std::string where = std::string(f.what) + ", " + leftover.what + ", taker set " +
                                          std::to_string(set) + ": " + wrong.said;
                EXPECT_EQ(doubled, 0) << where;
                EXPECT_EQ(none, 0) << where;
                // Every loser names the winner, of two takers and of three.
                EXPECT_EQ(wrong.toldError + wrong.toldTaker + wrong.toldOther + wrong.loserHolds, 0) << where;
            }
        }
    }
}

namespace {

// A file of `user`'s in the second form of the lock's name, which only that
// account may read; empty where it could not be made.
std::string UnreadableSecondFormOf(const std::string& lock, const OtherUser& user) {
    std::string path = lock + ".XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    const bool made = ::fchown(fd, user.uid, user.gid) == 0 && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return made ? path : std::string();
}

}  // namespace

// Lock files of the second form of the name that another account left in a
// shared folder (sticky bit), which the taker may neither read nor remove:
// while nobody holds them they keep nobody out and stay as they are; while a
// process holds one of them, among the others, a taker is refused and hears
// the process and its account. Each is told apart among many, while a
// process elsewhere holds many kernel locks of its own.
TEST(FileLock, UnreadableSecondFormsAnotherAccountLeft) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    if (!daemon || !nobody)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(elsewhere);
    const std::string lock = FolderLockPath(folder);
    std::vector<std::string> planted;
    for (int i = 0; i < 50; ++i) {
        planted.push_back(UnreadableSecondFormOf(lock, *daemon));
        ASSERT_FALSE(planted.back().empty());
    }
    const std::string before = TempFolder::ListingOf(folder);
    OtherLocker locksElsewhere(std::nullopt, LocksOnFilesIn(elsewhere, 200));
    ASSERT_TRUE(locksElsewhere.Locked());
    const struct {
        const char* what;
        int held;  // which planted file daemon's process holds; -1: none
    } cases[] = {{"none held", -1}, {"the first held", 0}, {"one in the middle held", 25}, {"the last held", 49}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<OtherLocker> holder;
        if (c.held >= 0) {
            holder = std::make_unique<OtherLocker>(daemon, [&] { return LockAsItStands(planted[c.held], LOCK_EX); });
            ASSERT_TRUE(holder->Locked());
        }
        const Taken seen = TakeAs(nobody, lock);
        if (c.held < 0) {
            EXPECT_EQ(seen.outcome, FileLock::Outcome::Taken);
        } else {
            EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
            EXPECT_EQ(seen.holder.pid, SeenBy(nobody, holder->Pid()));
            EXPECT_EQ(seen.holder.user, daemon->name);
            EXPECT_EQ(seen.lockUser, daemon->name);
        }
        fs::remove(lock);  // the taker's, which ended without letting go
        EXPECT_EQ(TempFolder::ListingOf(folder), before);
    }
}

// The kernel's table of locks comes a page at a time, and locks come and go
// between the pages: a taker still finds a holder that the table is its
// only witness of (another account's unreadable second form), while other
// processes take and let go of hundreds of locks all the time. Each of 100
// takes is refused naming that holder; with nobody holding it, the file
// keeps nobody out under the same stir.
TEST(FileLock, AHolderOnlyTheTableShowsIsFoundWhileLocksComeAndGo) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    if (!daemon || !nobody)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(elsewhere);
    const std::string lock = FolderLockPath(folder);
    const std::string planted = UnreadableSecondFormOf(lock, *daemon);
    ASSERT_FALSE(planted.empty());
    // Two threads, each taking 60 locks and letting go of them again and
    // again: the table runs over several pages and changes all the time.
    OtherLocker stir(std::nullopt, [&elsewhere] {
        for (int t = 0; t < 2; ++t) {
            std::vector<std::string> paths;
            for (int i = 0; i < 60; ++i) {
                paths.push_back(elsewhere + "/" + std::to_string(t) + "-" + std::to_string(i));
                std::ofstream{paths.back()};
            }
            std::thread([paths] {
                for (;;) {
                    std::vector<int> fds;
                    for (const std::string& path : paths) {
                        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                            fds.push_back(fd);
                        else if (fd >= 0)
                            ::close(fd);
                    }
                    for (const int fd : fds)
                        ::close(fd);
                    ::usleep(10);
                }
            }).detach();
        }
        return true;
    });
    ASSERT_TRUE(stir.Locked());
    {
        OtherLocker holder(daemon, [&] { return LockAsItStands(planted, LOCK_EX); });
        ASSERT_TRUE(holder.Locked());
        int named = 0;
        for (int round = 0; round < 100; ++round) {
            const Taken seen = TakeAs(nobody, lock);
            EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere) << "round " << round << ", error " << seen.error;
            named += seen.holder.pid == SeenBy(nobody, holder.Pid()) && seen.holder.user == daemon->name;
            fs::remove(lock);  // the taker's, where it took the lock
        }
        EXPECT_EQ(named, 100);
    }
    EXPECT_EQ(TakeAs(nobody, lock).outcome, FileLock::Outcome::Taken);
    EXPECT_TRUE(fs::exists(planted));
}

// While another process holds many locks (the kernel's table runs over
// many pages), a lock file that nobody holds and the taker may open, its own
// left by a crash among them, at the lock's name or in its second form, is
// tried and taken without reading the table at all; one the taker may not
// open (another account's) is looked up there, and keeps nobody out either.
// Their twins: each, held by another process, keeps the taker out, naming
// that process.
TEST(FileLock, ALeftoverBesideALongTableOfLocksNeedsNoReadingOfIt) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    if (!daemon || !nobody)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(elsewhere);
    OtherLocker locksElsewhere(std::nullopt, LocksOnFilesIn(elsewhere, 600));
    ASSERT_TRUE(locksElsewhere.Locked());
    const std::string lock = FolderLockPath(folder);
    const struct {
        const char* what;
        std::string path;
        const std::optional<OtherUser>* owner;  // nullptr: the taker's own
        mode_t mode;
        bool opened;  // the taker (nobody) may open it
    } cases[] = {
        {"its own at the name", lock, nullptr, 0644, true},
        {"its own in the second form", lock + ".crash1", nullptr, 0644, true},
        {"another account's, readable, at the name", lock, &daemon, 0644, true},
        {"another account's, unreadable, at the name", lock, &daemon, 0600, false},
        {"another account's, unreadable, in the second form", lock + ".crash2", &daemon, 0600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(c.path) << "pid=999999999\nhost=" << ThisProcessOwner("").host << "\n";
        const OtherUser& owner = c.owner ? **c.owner : *nobody;
        ASSERT_EQ(::chown(c.path.c_str(), owner.uid, owner.gid), 0);
        ::chmod(c.path.c_str(), c.mode);
        const Taken taken = TakeAs(nobody, lock);
        EXPECT_EQ(taken.outcome, FileLock::Outcome::Taken) << "error " << taken.error;
        if (c.opened)
            EXPECT_EQ(taken.steps.tableReadings, 0);
        else
            EXPECT_GE(taken.steps.tableReadings, 1);
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove(e.path());

        // The twin: the same file, held.
        std::ofstream(c.path) << "pid=999999999\n";
        ASSERT_EQ(::chown(c.path.c_str(), owner.uid, owner.gid), 0);
        ::chmod(c.path.c_str(), c.mode);
        {
            OtherLocker holder(c.owner ? *c.owner : nobody, [&] { return LockAsItStands(c.path, LOCK_SH); });
            ASSERT_TRUE(holder.Locked());
            const Taken refused = TakeAs(nobody, lock);
            EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere) << "error " << refused.error;
            EXPECT_EQ(refused.holder.user, owner.name);
            EXPECT_EQ(refused.lockPath, c.path);
        }
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove(e.path());
    }
}

// Anyone who may read a folder may lock the folder itself: takers never wait
// on that, and of takers at one moment exactly one wins all the same, while
// another account's process holds the folder locked, exclusively or shared.
// A copy that holds the lock is named as before, not that process.
TEST(FileLock, AFolderAnotherAccountLocksIsNotWaitedOn) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    const auto bin = UserNamed("bin");
    if (!daemon || !nobody || !bin)
        GTEST_SKIP() << "needs root, and the users daemon, nobody and bin";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string lock = FolderLockPath(folder);
    const int rounds = RaceRounds(10);
    RaceLoad load;
    for (const int how : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(how == LOCK_EX ? "exclusive" : "shared");
        OtherLocker squatter(bin, [&folder, how] { return LockAsItStands(folder, how); });
        ASSERT_TRUE(squatter.Locked());
        for (int i = 0; i < 3; ++i) {
            const Taken taken = TakeAs(nobody, lock);
            EXPECT_EQ(taken.outcome, FileLock::Outcome::Taken);
            ExpectNoWait(taken.steps);
        }
        {
            LockingProcess running(lock, ":143", daemon);
            ASSERT_TRUE(running.Taken());
            ExpectHeldBy(TakeAs(nobody, lock), running, *daemon);
        }
        int doubled = 0;
        int none = 0;
        Race wrong;
        for (int round = 0; round < rounds; ++round) {
            const Race race = TakenAtOnce({nobody, daemon}, [&lock] {
                return FileLock::Take(lock, ThisProcessOwner(":150"));
            });
            ASSERT_GE(race.taken, 0);
            doubled += race.taken > 1;
            none += race.taken == 0;
            Tally(wrong, race);
        }
        EXPECT_EQ(doubled, 0);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(wrong.toldError + wrong.toldTaker + wrong.toldOther + wrong.loserHolds, 0) << wrong.said;
    }
}

namespace {

// Opens (making it, 0644 or `mode`, with `text`) the file at `path` and
// locks it `how`: flock shared or exclusive, or a POSIX read lock (F_RDLCK).
constexpr int kPosixReadLock = -1;
bool MakeAndLock(const std::string& path, int how, const std::string& text = "", mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fchmod(fd, mode) != 0)
        return false;
    if (how != kPosixReadLock)
        return ::flock(fd, how | LOCK_NB) == 0;
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &range) == 0;
}

// Whether another lock file than `own` stands in `folder` beside the lock
// named `name`.
bool AnotherTakersFileIn(const std::string& folder, const std::string& name, const std::string& own) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string entry = e.path().filename().string();
        if (entry != own && entry.rfind(name, 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

// A process that is no copy of the program (flock(1), a copy on another
// machine) holding a file at the lock's name, in a folder of 3,000 other
// files: the taker waits for it at the files it found, listing the folder
// only to find them and to name their holder, and is refused naming it, as
// in an empty folder. Its twin: a copy
// holding the lock there is named at once, with its display.
TEST(FileLock, ARefusalListsTheFolderOnceAmongManyFiles) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    if (!daemon || !nobody)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    for (int i = 0; i < 3000; ++i)
        std::ofstream(folder + "/定额" + std::to_string(i) + ".txt") << i;
    const std::string lock = FolderLockPath(folder);
    {
        OtherLocker holder(nobody, [&] { return MakeAndLock(lock, LOCK_EX, "pid=1\n"); });
        ASSERT_TRUE(holder.Locked());
        const Taken seen = TakeAs(nobody, lock);
        EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere) << "error " << seen.error;
        EXPECT_EQ(seen.holder.user, nobody->name);
        EXPECT_EQ(seen.lockPath, lock);
        EXPECT_GE(seen.steps.looks, 100);
        EXPECT_LE(seen.steps.listings, 2);
    }
    fs::remove(lock);
    LockingProcess copy(lock, ":143", daemon);
    ASSERT_TRUE(copy.Taken());
    const Taken seen = TakeAs(nobody, lock);
    EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
    EXPECT_EQ(seen.holder.user, daemon->name);
    EXPECT_EQ(seen.steps.listings, 1);
}

// While another process holds many locks (the kernel's table of locks runs
// over many pages), a process that is no copy of the program holding a file
// at the lock's name, however it holds it, keeps the taker out for all its
// looks and is named, with a few readings of the table, not one a look: a
// look again tries the file it found. Its twin: a copy holding the lock there
// is named at once, with its display.
TEST(FileLock, ARefusalBesideALongTableOfLocksReadsItAFewTimes) {
    TempFolder dir;
    const std::string folder = dir.File("project");
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    OtherLocker locksElsewhere(std::nullopt, LocksOnFilesIn(elsewhere, 2000));
    ASSERT_TRUE(locksElsewhere.Locked());
    const std::string lock = FolderLockPath(folder);
    const struct {
        const char* what;
        int how;
    } cases[] = {
        {"flock -x", LOCK_EX},
        {"flock -s", LOCK_SH},
        {"a POSIX read lock", kPosixReadLock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            OtherLocker holder(std::nullopt, [&] { return MakeAndLock(lock, c.how, "pid=1\n"); });
            ASSERT_TRUE(holder.Locked());
            const Taken seen = TakeAs(std::nullopt, lock);
            EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere) << "error " << seen.error;
            EXPECT_EQ(seen.holder.pid, holder.Pid());
            EXPECT_EQ(seen.holder.display, "");
            EXPECT_EQ(seen.lockPath, lock);
            EXPECT_GE(seen.steps.looks, 100);
            EXPECT_GE(seen.steps.tableReadings, 1);
            EXPECT_LE(seen.steps.tableReadings, 4);
        }
        fs::remove(lock);
    }
    LockingProcess copy(lock, ":143");
    ASSERT_TRUE(copy.Taken());
    const Taken seen = TakeAs(std::nullopt, lock);
    EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
    EXPECT_EQ(seen.holder.pid, copy.Pid());
    EXPECT_EQ(seen.holder.display, ":143");
    EXPECT_EQ(seen.steps.looks, 1);
    EXPECT_LE(seen.steps.tableReadings, 2);
}

// What another account (bin) holds at a shared folder's lock name keeps a
// taker out however it holds it: flock shared or exclusive, a POSIX lock, at
// the name or its second form, readable or not. The taker (root, nobody) is
// refused at once, naming the process that holds it (to root, who sees that
// its open files show it) and its account, never what the file says (it says pid 1,
// root's machine and a display): the lock file's path is what a person goes
// by. Each has its twin: the same file while nobody holds it keeps nobody
// out, and a genuine holder is named with its display. The same for a
// project's lock.
TEST(FileLock, WhatAnotherAccountHoldsKeepsOutNamingIt) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    const auto bin = UserNamed("bin");
    if (!daemon || !nobody || !bin)
        GTEST_SKIP() << "needs root, and the users daemon, nobody and bin";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string lies = "pid=1\nhost=" + ThisProcessOwner("").host + "\ndisplay=:0\n";
    const struct {
        const char* what;
        const char* tail;  // after the lock's name
        int how;
        mode_t mode;
    } cases[] = {
        {"flock -s", "", LOCK_SH, 0644},
        {"flock -x", "", LOCK_EX, 0644},
        {"a POSIX read lock", "", kPosixReadLock, 0644},
        {"flock -s, unreadable", "", LOCK_SH, 0600},
        {"flock -s on the second form", ".bin123", LOCK_SH, 0644},
        {"flock -x on the second form, unreadable", ".bin456", LOCK_EX, 0600},
    };
    for (const std::string& lock : {FolderLockPath(folder), FileLockPath(folder + "/住宅楼.vq5")}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + lock);
            const std::string planted = lock + c.tail;
            {
                OtherLocker holder(bin, [&] { return MakeAndLock(planted, c.how, lies, c.mode); });
                ASSERT_TRUE(holder.Locked());
                for (const auto& taker : {std::optional<OtherUser>(), nobody}) {
                    const Taken seen = TakeAs(taker, lock);
                    EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere) << "error " << seen.error;
                    EXPECT_EQ(seen.holder.pid, SeenBy(taker, holder.Pid()));
                    EXPECT_EQ(seen.holder.user, "bin");
                    EXPECT_EQ(seen.holder.display, "");
                    EXPECT_EQ(seen.lockPath, planted);
                    EXPECT_EQ(seen.lockUser, "bin");
                }
            }
            // Its twins: left as it is, it keeps nobody out; a copy that
            // holds the lock beside it is named with its display.
            EXPECT_EQ(TakeAs(nobody, lock).outcome, FileLock::Outcome::Taken);
            {
                LockingProcess running(lock, ":143", daemon);
                ASSERT_TRUE(running.Taken());
                ExpectHeldBy(TakeAs(nobody, lock), running, *daemon);
            }
            ASSERT_TRUE(fs::exists(planted));
            for (const auto& e : fs::directory_iterator(folder))
                fs::remove(e.path());
        }
    }
}

// Another account (bin) that holds a file at the lock's name, or at its
// second form, only while it sees a taker's file beside it, however it
// holds it (flock shared or exclusive, a POSIX or an open-file lock): a
// taker is refused naming bin, and its process where the kernel's table
// gives one, or takes the lock, within a handful of tries, and is never told
// a system error. bin holds and lets go many times a millisecond, so that a
// taker often finds it holding at one look and not at the next: it names
// bin as it holds at the moment it is named, and never a process it cannot
// see holding it (another account's: process 0). Without bin watching, the
// file keeps nobody out.
TEST(FileLock, AnAccountThatHoldsOnlyWhileItSeesATakerIsNamedAtOnce) {
    const auto nobody = UserNamed("nobody");
    const auto bin = UserNamed("bin");
    if (!nobody || !bin)
        GTEST_SKIP() << "needs root, and the users nobody and bin";
    constexpr int kOpenFileLock = -2;
    const struct {
        const char* what;
        int how;  // flock's mode, or kPosixReadLock, or kOpenFileLock
        bool pidShown;  // the kernel's table gives the holder's process
    } modes[] = {
        {"flock -x", LOCK_EX, true},
        {"flock -s", LOCK_SH, true},
        {"a POSIX read lock", kPosixReadLock, true},
        {"an open-file read lock", kOpenFileLock, false},
    };
    for (const auto& mode : modes) {
        TempFolder dir;
        const std::string folder = StickyFolderIn(dir, "shared");
        const std::string lock = FolderLockPath(folder);
        const std::string name = fs::path(lock).filename().string();
        for (const char* tail : {"", ".bin123"}) {
            SCOPED_TRACE(std::string(mode.what) + " on bin's file at " + name + tail);
            const std::string planted = lock + tail;
            const std::string own = name + tail;
            {
                OtherLocker watcher(bin, [&] {
                    const int fd = ::open(planted.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd < 0)
                        return false;
                    const int how = mode.how;
                    std::thread([fd, folder, name, own, how] {
                        for (;;) {
                            const bool hold = AnotherTakersFileIn(folder, name, own);
                            if (how >= 0) {
                                ::flock(fd, hold ? how | LOCK_NB : LOCK_UN);
                            } else {
                                struct flock range {};
                                range.l_type = hold ? F_RDLCK : F_UNLCK;
                                range.l_whence = SEEK_SET;
                                ::fcntl(fd, how == kPosixReadLock ? F_SETLK : F_OFD_SETLK, &range);
                            }
                            ::usleep(100);
                        }
                    }).detach();
                    return true;
                });
                ASSERT_TRUE(watcher.Locked());
                int mostAttempts = 0;
                int refused = 0;
                for (int i = 0; i < 5; ++i) {
                    const Taken seen = TakeAs(nobody, lock);
                    mostAttempts = std::max(mostAttempts, seen.steps.attempts);
                    EXPECT_NE(seen.outcome, FileLock::Outcome::Failed) << "error " << seen.error;
                    refused += seen.outcome == FileLock::Outcome::HeldElsewhere;
                    if (seen.outcome == FileLock::Outcome::HeldElsewhere) {
                        EXPECT_EQ(seen.holder.pid, mode.pidShown ? SeenBy(nobody, watcher.Pid()) : 0);
                        EXPECT_EQ(seen.holder.user, "bin");
                        EXPECT_EQ(seen.lockPath, planted);
                    }
                    for (const std::string& f : SecondForms(lock))
                        if (f != planted)
                            fs::remove(f);  // the taker's, which ended without letting go
                    if (planted != lock)
                        fs::remove(lock);
                }
                std::printf("%s on bin's file at %s%s: %d of 5 takes refused naming bin, at most %d tries\n",
                            mode.what, name.c_str(), tail, refused, mostAttempts);
                // A handful of tries, however busy the machine.
                EXPECT_LE(mostAttempts, 5);
            }
            EXPECT_EQ(TakeAs(nobody, lock).outcome, FileLock::Outcome::Taken);
            fs::remove_all(lock);
            fs::remove(planted);
        }
    }
}

// A copy in a process-number space of its own (a sandbox or a container
// sharing the folder), whose kernel table of locks lists none of the locks
// of the processes outside: while daemon's copy holds the lock, at its name
// or (a folder standing there) at its second form, that copy, as root who
// may remove anything, is refused naming daemon and the lock file, removes
// nothing, and a third copy outside is refused naming daemon's copy too.
// Once daemon's copy was killed, its file keeps nobody out and is cleared
// away.
TEST(FileLock, ACopyInAProcessNumberSpaceOfItsOwnIsKeptOut) {
    const auto daemon = UserNamed("daemon");
    const auto nobody = UserNamed("nobody");
    if (!daemon || !nobody)
        GTEST_SKIP() << "needs root, and the users daemon and nobody";
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "a folder at the lock's name" : "the lock's name free");
        TempFolder dir;
        const std::string folder = StickyFolderIn(dir, "shared");
        const std::string lock = FolderLockPath(folder);
        if (nameTaken)
            fs::create_directory(lock);
        LockingProcess copy(lock, ":143", daemon);
        ASSERT_TRUE(copy.Taken());
        const std::string daemonsFile = nameTaken ? SecondForms(lock).at(0) : lock;
        const std::string before = TempFolder::ListingOf(folder);
        const Taken inside = TakeAs(std::nullopt, lock, Space::OwnProcessNumbers);
        if (!inside.skipped.empty())
            GTEST_SKIP() << inside.skipped;
        EXPECT_EQ(inside.outcome, FileLock::Outcome::HeldElsewhere) << "error " << inside.error;
        EXPECT_EQ(inside.holder.user, daemon->name);
        EXPECT_EQ(inside.lockUser, daemon->name);
        EXPECT_EQ(inside.lockPath, daemonsFile);
        EXPECT_EQ(TempFolder::ListingOf(folder), before);
        ExpectHeldBy(TakeAs(nobody, lock), copy, *daemon);

        copy.Kill();
        ASSERT_TRUE(fs::exists(daemonsFile));
        const Taken after = TakeAs(std::nullopt, lock, Space::OwnProcessNumbers);
        EXPECT_EQ(after.outcome, FileLock::Outcome::Taken) << "error " << after.error;
        struct stat now {};
        EXPECT_TRUE(::stat(daemonsFile.c_str(), &now) != 0 || now.st_uid != daemon->uid) << daemonsFile;
    }
}

// The account a holder is named by is the one it was started as, whatever a
// program it runs makes of its rights for a while (one that asks for a
// password runs as root): bin's copy that took the lock and then runs so is
// named as bin's, with its display. Its twin: a process that runs as root
// for good holding bin's file is named as root's, and what bin's file says
// of its display is not told.
TEST(FileLock, AHolderIsNamedByTheAccountThatStartedIt) {
    const auto bin = UserNamed("bin");
    const auto nobody = UserNamed("nobody");
    if (!bin || !nobody)
        GTEST_SKIP() << "needs root, and the users bin and nobody";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string lock = FolderLockPath(folder);
    const struct {
        const char* what;
        bool forGood;  // root for good (real and effective), else only effective
        const char* user;
        const char* display;
    } cases[] = {{"running a setuid program", false, "bin", ":143"}, {"root for good", true, "root", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HoldingChild holder([&] {
            // bin, able to become root again, as one that runs a setuid program is.
            if (::setgroups(0, nullptr) != 0 || ::setgid(bin->gid) != 0 || ::setresuid(bin->uid, bin->uid, 0) != 0)
                return false;
            FileLock::Result taken = FileLock::Take(lock, ThisProcessOwner(":143"));
            if (taken.outcome != FileLock::Outcome::Taken)
                return false;
            taken.lock.release();  // held until the process ends
            const uid_t real = c.forGood ? 0 : static_cast<uid_t>(-1);
            return ::setresuid(real, 0, 0) == 0 && ::prctl(PR_SET_DUMPABLE, 0) == 0;
        });
        ASSERT_TRUE(holder.Ready());
        const Taken seen = TakeAs(nobody, lock);
        EXPECT_EQ(seen.outcome, FileLock::Outcome::HeldElsewhere);
        EXPECT_EQ(seen.holder.pid, holder.Pid());
        EXPECT_EQ(seen.holder.user, c.user);
        EXPECT_EQ(seen.holder.display, c.display);
        EXPECT_EQ(seen.lockUser, "bin");
    }
}

namespace {

// What becomes of the process that locked a file.
enum class Locker {
    HoldsOn,      // keeps the file open, holding it
    HandsOnEnds,  // starts a process that holds it on, and ends
    HandsOnRuns,  // starts a process that holds it on, closes it and runs on
};

// A file at `path` (made with `text`) locked by a process that does `what`;
// the processes that hold it end with the object.
class HandedOnLock {
public:
    HandedOnLock(const std::string& path, Locker what, const std::string& text) {
        int said[2];
        if (::pipe(said) != 0)
            return;
        m_locker = ::fork();
        if (m_locker == 0) {
            ::close(said[0]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            pid_t pids[2] = {::getpid(), ::getpid()};
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                ::flock(fd, LOCK_EX) != 0)
                ::_exit(2);
            if (what != Locker::HoldsOn) {
                pids[1] = ::fork();
                if (pids[1] == 0) {
                    ::close(said[1]);
                    for (;;)
                        ::pause();
                }
                ::close(fd);  // the lock stays: the new process has the file open
            }
            if (::write(said[1], pids, sizeof pids) != static_cast<ssize_t>(sizeof pids))
                ::_exit(2);
            if (what == Locker::HandsOnEnds)
                ::_exit(0);
            for (;;)
                ::pause();
        }
        ::close(said[1]);
        pid_t pids[2] = {0, 0};
        m_ready = ::read(said[0], pids, sizeof pids) == static_cast<ssize_t>(sizeof pids);
        ::close(said[0]);
        m_holder = pids[1];
        if (what == Locker::HandsOnEnds) {
            ::waitpid(m_locker, nullptr, 0);  // gone for good
            m_locker = -1;
        }
    }
    ~HandedOnLock() {
        if (m_holder > 0)
            ::kill(m_holder, SIGKILL);
        if (m_locker > 0) {
            ::kill(m_locker, SIGKILL);
            ::waitpid(m_locker, nullptr, 0);
        }
    }
    bool Ready() const { return m_ready; }
    pid_t Holder() const { return m_holder; }

private:
    pid_t m_locker = -1;
    pid_t m_holder = -1;
    bool m_ready = false;
};

}  // namespace

// The kernel's table gives the process that took a lock, which may have
// ended while a process it started holds the file on, or run on without it
// (a shell that ran flock, then another program): only a process whose open
// files show the file is named, else nobody but the lock file's owner, and
// its path. The twin: the process that took it and holds on is named.
TEST(FileLock, OnlyAProcessThatHoldsTheFileIsNamed) {
    const auto bin = UserNamed("bin");
    if (!bin)
        GTEST_SKIP() << "needs root, and the user bin";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string lock = FolderLockPath(folder);
    const struct {
        const char* what;
        Locker locker;
        bool named;
    } cases[] = {{"held by the process that took it", Locker::HoldsOn, true},
                 {"held on after it ended", Locker::HandsOnEnds, false},
                 {"held on while it runs on without it", Locker::HandsOnRuns, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            HandedOnLock held(lock, c.locker, "pid=1\n");
            ASSERT_TRUE(held.Ready());
            ASSERT_EQ(::chown(lock.c_str(), bin->uid, bin->gid), 0);
            const FileLock::Result refused = FileLock::Take(lock, ThisProcessOwner(":142"));
            EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere) << "error " << refused.error;
            EXPECT_EQ(refused.holder.pid, c.named ? held.Holder() : 0);
            EXPECT_EQ(refused.holder.user, c.named ? "root" : "bin");
            EXPECT_EQ(refused.lockPath, lock);
            EXPECT_EQ(refused.lockUser, "bin");
        }
        fs::remove(lock);
    }
}

// A process that names itself in a file at the lock's name (its process,
// this machine and a display) and holds it, but never says that it took the
// lock, is no copy of the program that waits for anybody: a taker names it
// within the looks a copy needs to say so, without the display its file
// claims. The twin: a copy of the same account that took the lock is named
// at once, with its display.
TEST(FileLock, AHolderThatNeverSaysItTookTheLock) {
    const auto bin = UserNamed("bin");
    if (!bin)
        GTEST_SKIP() << "needs root, and the user bin";
    TempFolder dir;
    const std::string folder = StickyFolderIn(dir, "shared");
    const std::string lock = FolderLockPath(folder);
    const std::string host = ThisProcessOwner("").host;
    {
        OtherLocker holder(bin, [&] {
            return MakeAndLock(lock, LOCK_EX, "pid=" + std::to_string(::getpid()) + "\nhost=" + host + "\ndisplay=:0\n");
        });
        ASSERT_TRUE(holder.Locked());
        const FileLock::Result refused = FileLock::Take(lock, ThisProcessOwner(":142"));
        const FileLock::Steps steps = FileLock::LastSteps();
        EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere) << "error " << refused.error;
        EXPECT_EQ(refused.holder.pid, holder.Pid());
        EXPECT_EQ(refused.holder.user, "bin");
        EXPECT_EQ(refused.holder.display, "");
        EXPECT_LT(steps.looks, 1000);
    }
    fs::remove(lock);
    LockingProcess copy(lock, ":143", bin);
    ASSERT_TRUE(copy.Taken());
    const FileLock::Result refused = FileLock::Take(lock, ThisProcessOwner(":142"));
    EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere);
    EXPECT_EQ(refused.holder.pid, copy.Pid());
    EXPECT_EQ(refused.holder.display, ":143");
    EXPECT_EQ(FileLock::LastSteps().looks, 1);
}

// Where the disk will not set a file's mode (a FAT disk in user space, which
// has no links either, and a share that refuses chmod), a lock is taken all
// the same and keeps a second taker out naming the first. The temporaries
// that killed takers left (a taker's new file before it has the lock's name)
// and second forms nobody holds are cleared away by the winner there as
// anywhere; a temporary a process holds stays.
TEST(FileLock, ALockWhereTheDiskWillNotSetAFilesMode) {
    const struct {
        const char* what;
        std::optional<MountedFolder::Kind> kind;  // none: a folder of the test's
    } disks[] = {{"a folder", std::nullopt},
                 {"a FAT disk", MountedFolder::Fat},
                 {"a share that refuses chmod", MountedFolder::ModesRefused}};
    for (const auto& d : disks) {
        SCOPED_TRACE(d.what);
        TempFolder own;
        std::unique_ptr<MountedFolder> mounted;
        if (d.kind) {
            mounted = std::make_unique<MountedFolder>(*d.kind, 4096);
            if (!mounted->Ready()) {
                std::printf("%s skipped: %s\n", d.what, mounted->SkipReason().c_str());
                continue;
            }
        }
        const std::string folder = mounted ? mounted->Path() : own.Path();
        const std::string lock = FolderLockPath(folder);
        const std::string leftTemporary = lock + ".new-Ab12Cd";
        const std::string heldTemporary = lock + ".new-Ef34Gh";
        const std::string leftSecondForm = lock + ".Ij56Kl";
        std::ofstream(leftTemporary) << "pid=999999999\n";
        std::ofstream(leftSecondForm) << "pid=999999999\n";
        std::ofstream(heldTemporary) << "pid=999999999\n";
        OtherLocker taking(std::nullopt, [&] { return LockAsItStands(heldTemporary, LOCK_EX); });
        ASSERT_TRUE(taking.Locked());
        {
            LockingProcess first(lock, ":141");
            ASSERT_TRUE(first.Taken());
            EXPECT_FALSE(fs::exists(leftTemporary));
            EXPECT_FALSE(fs::exists(leftSecondForm));
            EXPECT_TRUE(fs::exists(heldTemporary));
            FileLock::Result refused = FileLock::Take(lock, ThisProcessOwner(":142"));
            EXPECT_EQ(refused.outcome, FileLock::Outcome::HeldElsewhere) << "error " << refused.error;
            EXPECT_EQ(refused.holder.pid, first.Pid());
            EXPECT_EQ(refused.holder.display, ":141");
        }
        FileLock::Result taken = FileLock::Take(lock, ThisProcessOwner(":142"));
        ASSERT_EQ(taken.outcome, FileLock::Outcome::Taken) << "error " << taken.error;
        std::stringstream text;
        text << std::ifstream(lock).rdbuf();
        EXPECT_EQ(ParseLockFileText(text.str()).display, ":142");
        taken.lock.reset();
        EXPECT_FALSE(fs::exists(lock));
    }
}

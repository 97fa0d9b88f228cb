#include "platform/file_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Another process that takes a lock and holds it until it is told to end
// (or killed): a copy of the program elsewhere, as far as the lock can tell.
class LockingProcess {
public:
    LockingProcess(const std::string& lockPath, const std::string& display) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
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

// Where the person may not write (by the folder's mode bits, root or not),
// the lock lies in the temporary folder, named by what it guards, and still
// keeps a second taker out.
TEST(FileLock, AFolderThePersonMayNotWriteKeepsItsLockElsewhere) {
    TempFolder dir;
    fs::create_directory(dir.File("只读"));
    std::ofstream(dir.File("只读/工程.vq5")) << "x";
    ::chmod(dir.File("只读").c_str(), 0555);
    const std::string folderLock = FolderLockPath(dir.File("只读"));
    const std::string fileLock = FileLockPath(dir.File("只读/工程.vq5"));
    EXPECT_NE(folderLock.rfind(fs::temp_directory_path().string(), 0), std::string::npos) << folderLock;
    EXPECT_NE(fileLock, folderLock);
    EXPECT_EQ(fs::path(fileLock).parent_path(), fs::path(folderLock).parent_path());
    {
        LockingProcess other(fileLock, ":141");
        ASSERT_TRUE(other.Taken());
        EXPECT_EQ(FileLock::Take(fileLock, ThisProcessOwner(":142")).outcome, FileLock::Outcome::HeldElsewhere);
    }
    EXPECT_FALSE(fs::exists(fileLock));
    EXPECT_EQ(TempFolder::ListingOf(dir.File("只读")), "工程.vq5");
    ::chmod(dir.File("只读").c_str(), 0755);
}

// A folder, a FIFO or a link in the lock file's place is refused at once,
// without waiting on it and without touching it.
TEST(FileLock, SomethingElseInTheLocksPlaceIsRefused) {
    TempFolder dir;
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    dir.Write("target", "keep");
    fs::create_symlink(dir.File("target"), dir.File("link"));
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c : {Case{"folder", EISDIR}, Case{"fifo", EINVAL}, Case{"link", ELOOP}}) {
        const auto start = std::chrono::steady_clock::now();
        FileLock::Result r = FileLock::Take(dir.File(c.name), ThisProcessOwner(""));
        EXPECT_EQ(r.outcome, FileLock::Outcome::Failed) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    }
    EXPECT_EQ(dir.Read("target"), "keep");
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
}

TEST(FileLock, LockFileTextRoundTrip) {
    LockOwner owner{"显示器:47", "机器一", 1234};
    const LockOwner back = ParseLockFileText(LockFileText(owner));
    EXPECT_EQ(back.display, owner.display);
    EXPECT_EQ(back.host, owner.host);
    EXPECT_EQ(back.pid, owner.pid);
    // What a lock file may hold besides: nothing of it names anybody.
    for (const std::string& bytes : {std::string(), std::string("pid=12x\n"), std::string("pid=-5\nhost=h"),
                                     std::string("\xFF\xFE", 2), std::string("pid=99999999999999999999\n")})
        EXPECT_EQ(ParseLockFileText(bytes).pid, 0) << bytes;
}

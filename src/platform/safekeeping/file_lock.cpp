#include "platform/safekeeping/file_lock.h"

#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char kFolderLockName[] = ".~korvante.lock";
constexpr const char kFileLockPrefix[] = ".~lock.";
constexpr const char kFileLockSuffix[] = "#";
// The second form of a lock's name: the name, a dot and six letters or
// digits (as mkostemp makes them).
constexpr const char kSecondFormTail[] = ".XXXXXX";
constexpr std::size_t kSecondFormLetters = 6;
constexpr std::size_t kMaxLockText = 4096;
// Every user who shares a folder may read who holds it.
constexpr mode_t kLockFileMode = 0644;
// A name longer than this is shortened and told apart by a hash of it.
constexpr std::size_t kMaxNameInLock = 200;
// How a taker paces its tries. Nothing it decides depends on how long
// anything took: a clock only spaces its looks and tries, and whatever
// holds a file is named only while it holds it.
// The pause between looks while it waits for another taker.
constexpr std::chrono::microseconds kLookPause(500);
// The looks, at most, a taker makes while it waits for a copy of the
// program (a process whose file names it) to let go or to say that it took
// the lock: a copy does either within a few looks of its own, so this is
// only reached by a process that names itself in a file and then holds it.
constexpr int kMostLooksForACopy = 2000;
// The looks, at most, a taker that came first makes while a process that is
// no copy holds a file that came later: it may be a copy on another machine,
// which lets go for the earlier taker at its next look.
constexpr int kMostLooksForAnotherHolder = 200;
// How often, one try after the other, a taker lets go for a process that is
// no copy and finds nothing held when it looks again (one that holds a file
// only while it sees a taker's), and how many tries it makes in all: then
// the next holder it sees is named while it holds.
constexpr int kMostYields = 4;
constexpr int kMostTries = 32;
// The tries, at most, after a file of the taker's lost its name meanwhile:
// only one who removes the taker's files again and again (in a folder
// everybody may write and no sticky bit guards) comes there.
constexpr int kMostLostNames = 100;
// The readings, at most, of the kernel's table of locks for a file a try
// finds held while the table shows no holder of it: only a process that
// holds and lets go again and again comes there.
constexpr int kMostTableReads = 100;
// The readings, at most, of a table of locks longer than a page, in which a
// file is looked for before it counts as free: a holder that one reading
// misses is seen by another.
constexpr std::size_t kTableReadings = 32;
// Longer than any line of the kernel's table of locks.
constexpr std::size_t kLongestTableLine = 256;
// The pauses before trying again take at most this long in all, so that a
// taker on a busy machine is not held up longer by its own pauses.
constexpr std::chrono::milliseconds kPatience(1000);
constexpr std::chrono::milliseconds kLeastPause(2);
// A taker's new file has this name before it is locked, which is not one of
// the lock's: a dot, "new-" and six letters or digits after the lock's name.
constexpr char kTemporaryStem[] = ".new-";
// The line a taker adds to its files once it holds the lock: until then it
// may still let go for a taker of the same moment.
constexpr char kTakenLine[] = "taken\n";

// Lock files this process holds, so that a second lock on one file in this
// process is told apart from another copy's.
std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& HeldPaths() {
    static std::set<std::string> held;
    return held;
}

// Whether the person may make files in the folder, by the rule every save
// follows.
bool PersonMayWriteIn(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return PersonMayWrite(folder);
}

// A folder only its owner, the person, may enter.
bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The lock of something in a place the person may not write: in the person's
// runtime folder, named by what it guards; empty when there is no such place.
std::string RuntimeLockPath(const std::string& guarded) {
    struct stat st {};
    if (::stat(guarded.c_str(), &st) != 0)
        return {};
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return {};
    return JoinPath(folder, "korvante-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
                                std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".lock");
}

LockPlace PlaceOf(const std::string& lockPath) {
    if (lockPath.empty())
        return {};
    const fs::path p(lockPath);
    const std::string folder = p.parent_path().string();
    return {p.filename().string(), {folder.empty() ? std::string(".") : folder}};
}

fs::path CanonicalOf(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        p = path;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

// The name a file's lock takes from the file's: in one letter case, since
// the program takes names that differ only in case for one file, and short
// enough for the file system, also in its second form.
std::string LockNameFor(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (folded.size() > kMaxNameInLock) {
        const std::size_t hash = std::hash<std::string>{}(folded);
        std::size_t cut = kMaxNameInLock;
        // Cut at the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(folded[cut]) & 0xC0) == 0x80)
            --cut;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016zx", hash);
        folded = folded.substr(0, cut) + "~" + hex;
    }
    return kFileLockPrefix + folded + kFileLockSuffix;
}

// Whether `entry` is one of the lock's file names: the name itself or its
// second form.
bool IsLockFileName(const std::string& entry, const std::string& name) {
    if (entry == name)
        return true;
    if (entry.size() != name.size() + 1 + kSecondFormLetters || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size() + 1), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The lines of a text, without their line feeds.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string UserName(uid_t uid) {
    const std::string name = AccountName(uid);
    return name.empty() ? "uid " + std::to_string(static_cast<unsigned long long>(uid)) : name;
}

// The user a lock file belongs to, when that is not the taker.
std::string OtherUser(const struct stat& st) {
    return st.st_uid == ::geteuid() ? std::string() : UserName(st.st_uid);
}

// Which processes of this machine hold kernel locks on which files, as the
// kernel's table of locks said when it was read: flock locks of either mode,
// and the POSIX and open-file locks any process that may open a file can put
// on it, so that a file held in any mode counts as held. Read once for all
// the files a taker looks at, which may be thousands, and the table as long.
enum class Holding { Held, Free, Unknown };
class KernelLocks {
public:
    // The kernel gives the table a page at a time, each as the table stands
    // then: where locks listed on an earlier page went meanwhile, the rest
    // move up, and a lock held all along may be on no page, or the table
    // may seem to end early. Where a reading did not come whole in its
    // first page, a `thorough` table looks for a file no reading shows in
    // further readings, made as they are needed and kept for the other
    // files; a file any reading shows counts as held, as the first reading
    // that shows it gives it. One that is not thorough goes by its first
    // reading.
    explicit KernelLocks(bool thorough) : m_thorough(thorough) { m_read = ReadOnce(); }

    bool Read() const { return m_read; }
    // Whether a reading may have missed a lock held all along.
    bool MayMiss() const { return m_mayMiss; }
    void BeThorough() { m_thorough = true; }

    // Whether a process holds a lock on the file, and the holders' process
    // numbers as far as they are known. Some file systems show another
    // device number than stat gives: a lock on the same inode number counts
    // as held all the same (`exact` false), only its holder is not named.
    Holding Of(const struct stat& st, std::vector<long long>* pids, bool* exact) {
        pids->clear();
        *exact = false;
        if (!m_read)
            return Holding::Unknown;
        for (std::size_t i = 0;; ++i) {
            if (i == m_readings.size() && (!m_thorough || !m_mayMiss || i >= kTableReadings || !ReadOnce()))
                return Holding::Free;
            Holding found = Holding::Free;
            const auto [first, last] = m_readings[i].equal_range(static_cast<unsigned long long>(st.st_ino));
            for (auto it = first; it != last; ++it) {
                found = Holding::Held;
                if (it->second.deviceMajor == major(st.st_dev) && it->second.deviceMinor == minor(st.st_dev)) {
                    *exact = true;
                    if (it->second.pid > 0 && std::find(pids->begin(), pids->end(), it->second.pid) == pids->end())
                        pids->push_back(it->second.pid);
                }
            }
            if (found == Holding::Held)
                return found;
        }
    }

private:
    struct Entry {
        long long pid = 0;
        unsigned int deviceMajor = 0;
        unsigned int deviceMinor = 0;
    };
    using Reading = std::unordered_multimap<unsigned long long, Entry>;

    // One more reading of the whole table; false where it cannot be read to
    // its end.
    bool ReadOnce() {
        const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::string text;
        std::vector<char> buffer(64 * 1024);
        int pages = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ::close(fd);
                return false;
            }
            if (n == 0)
                break;
            ++pages;
            text.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
        // A reading that ended within the kernel's first page, short of it
        // by more than any line, came whole, at one moment.
        static const std::size_t page = static_cast<std::size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L));
        m_mayMiss = m_mayMiss || pages > 1 || text.size() + kLongestTableLine >= page;
        Reading& reading = m_readings.emplace_back();
        for (const std::string& line : LinesOf(text)) {
            // "1: FLOCK  ADVISORY  WRITE 8704 fe:00:10954583 0 EOF"; a lock
            // that waits shows "->" before its type, and holds nothing yet.
            char type[32] = {};
            char mode[32] = {};
            char access[32] = {};
            Entry entry;
            unsigned long long ino = 0;
            if (std::sscanf(line.c_str(), "%*d: %31s %31s %31s %lld %x:%x:%llu", type, mode, access, &entry.pid,
                            &entry.deviceMajor, &entry.deviceMinor, &ino) == 7 &&
                (std::strcmp(type, "FLOCK") == 0 || std::strcmp(type, "POSIX") == 0 ||
                 std::strcmp(type, "OFDLCK") == 0))
                reading.emplace(ino, entry);
        }
        return true;
    }

    bool m_thorough = false;
    bool m_read = false;
    bool m_mayMiss = false;
    std::vector<Reading> m_readings;
};

// The table of locks read at the first file that needs it, then kept for
// the rest of one look.
class LazyKernelLocks {
public:
    explicit LazyKernelLocks(bool thorough = true) : m_thorough(thorough) {}
    KernelLocks& Table() {
        if (!m_table)
            m_table.emplace(m_thorough);
        return *m_table;
    }
    // Read anew at the next file that needs it.
    void Forget() { m_table.reset(); }
    bool MayMiss() const { return m_table && m_table->MayMiss(); }
    void BeThorough() {
        m_thorough = true;
        if (m_table)
            m_table->BeThorough();
    }

private:
    bool m_thorough = true;
    std::optional<KernelLocks> m_table;
};

// Whether a lock on the file may be held from another machine, which this
// machine's table of locks does not show.
bool OnSharedNetworkFileSystem(const std::string& path) {
    struct statfs fsInfo {};
    if (::statfs(path.c_str(), &fsInfo) != 0)
        return true;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x01021997UL:  // 9P
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
        return true;
    default: return false;
    }
}

// A file of a lock this process holds, or a lock file in its way.
struct LockFd {
    std::string path;
    int fd = -1;
    bool own = false;  // the taker's own: removed when it lets go
    struct stat st {};
    std::vector<long long> holders;  // in the way: the processes the kernel's table gives
};

// Whether a process holds the open file `fd` in any mode, trying it for a
// moment without taking it from anybody: a shared flock, which another
// taker's try never keeps out, where the disk takes one (else an exclusive
// one), and the open-file lock test, which takes nothing, for POSIX and
// open-file locks.
Holding TryHolding(int fd, bool network, int* error) {
    int tried = ::flock(fd, (network ? LOCK_EX : LOCK_SH) | LOCK_NB);
    if (tried != 0 && errno == EBADF)  // a disk that locks a file open for reading only shared
        tried = ::flock(fd, LOCK_SH | LOCK_NB);
    if (tried != 0) {
        if (errno == EWOULDBLOCK)
            return Holding::Held;
        *error = errno;
        return Holding::Unknown;
    }
    ::flock(fd, LOCK_UN);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK)
        return Holding::Held;
    return Holding::Free;
}

// Whether the kernel's table of locks may miss holders of this machine: this
// process runs in a process-number space of its own (a sandbox or a
// container sharing the folder), whose table lists only the locks of the
// processes it sees.
bool TableMayMissHolders() {
    // The number the kernel gives the first process-number space.
    constexpr ino_t kFirstSpace = 0xEFFFFFFCU;
    struct stat space {};
    return ::stat("/proc/self/ns/pid", &space) != 0 || space.st_ino != kFirstSpace;
}

// Whether another process holds a lock file, in any mode, and which: by the
// kernel's table of locks, which shows every holder on this machine that
// this process can see, without touching the file; with `confirm`, a file
// the table calls free, or held only by an inode of the same number
// elsewhere, is tried for a moment where it could be opened (a holder the
// table does not show is found so). On a disk other machines share, whose
// holders the table does not show, trying is all there is, and needs the
// file open (Unknown, with the error, where it is not). One test for every
// file the lock looks at, wherever it lies.
Holding HoldingOf(LockFd& file, bool network, LazyKernelLocks& table, int* error, bool confirm) {
    *error = 0;
    file.holders.clear();
    if (!network && table.Table().Read()) {
        for (int reads = 1;; ++reads) {
            bool exact = false;
            const Holding holding = table.Table().Of(file.st, &file.holders, &exact);
            if (holding == Holding::Held && exact)
                return holding;
            file.holders.clear();
            if (file.fd < 0 || (!confirm && holding == Holding::Free))
                return holding;
            // Where the disk cannot be tried, the table's word stands.
            int tryError = 0;
            const Holding tried = TryHolding(file.fd, network, &tryError);
            if (tried == Holding::Unknown)
                return holding;
            // Held as the try finds it, while the table, which shows every
            // holder of this machine, showed none: a holder that came or
            // went between the two. The table is read again, to name the
            // holder as it holds now; one that never shows there is held
            // all the same.
            if (tried == Holding::Held && holding == Holding::Free && reads < kMostTableReads &&
                !TableMayMissHolders()) {
                table.Forget();
                if (table.Table().Read())
                    continue;
            }
            return tried;
        }
    }
    if (file.fd < 0) {
        *error = EACCES;
        return Holding::Unknown;
    }
    return TryHolding(file.fd, network, error);
}

bool WriteOwner(int fd, const LockOwner& me) {
    const std::string text = LockFileText(me);
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Lets go of files the taker held: its own are removed first, while the name
// still names them.
void LetGo(std::vector<LockFd>& held) {
    for (LockFd& h : held) {
        struct stat named {};
        if (h.own && ::lstat(h.path.c_str(), &named) == 0 && SameInode(named, h.st))
            ::unlink(h.path.c_str());
        if (h.fd >= 0)
            ::close(h.fd);
    }
    held.clear();
}

// Six letters or digits, for a name of the taker's own.
std::string RandomTail() {
    static std::mutex mutex;
    static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::lock_guard<std::mutex> guard(mutex);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string tail(kSecondFormLetters, 'x');
    for (char& c : tail)
        c = kLetters[pick(random)];
    return tail;
}

// A new lock file of the taker's, locked and naming the taker before any
// name of the lock reaches it, so that no taker ever sees a file of the lock
// nobody holds yet: made without a name where the file system lets it, else
// under a name no taker looks at, which only its maker may open until it is
// locked. Its path is empty until it is put at a name.
struct Unnamed {
    int fd = -1;
    std::string temporary;  // its name meanwhile, where it has one
    struct stat st {};
};

void Discard(Unnamed& made) {
    if (!made.temporary.empty())
        ::unlink(made.temporary.c_str());
    if (made.fd >= 0)
        ::close(made.fd);
    made = {};
}

bool CanLinkUnnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

Unnamed MakeLockedFile(const std::string& folder, const std::string& name, const LockOwner& me, int* error) {
    for (int tries = 0; tries < 100; ++tries) {
        Unnamed made;
        made.fd = CanLinkUnnamed() ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
        if (made.fd < 0 && CanLinkUnnamed() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *error = errno;
            return {};
        }
        if (made.fd < 0) {
            made.temporary = JoinPath(folder, name + kTemporaryStem + "XXXXXX");
            made.fd = ::mkostemp(made.temporary.data(), O_CLOEXEC);
            if (made.fd < 0) {
                *error = errno;
                return {};
            }
        }
        // Nobody else can have it open but a winner that tries a temporary
        // for a moment, to clear away those of takers that were killed:
        // another one is made then.
        if (::flock(made.fd, LOCK_EX | LOCK_NB) != 0) {
            const int failed = errno;
            Discard(made);
            if (failed == EWOULDBLOCK)
                continue;
            *error = failed;
            return {};
        }
        if (!WriteOwner(made.fd, me)) {
            *error = errno;
            Discard(made);
            return {};
        }
        // Where the disk does not let a file's mode be set (a FAT disk, a
        // share of fixed modes), the file keeps the one it has: the lock
        // holds all the same, only others may not read who holds it.
        (void)::fchmod(made.fd, kLockFileMode);
        return made;
    }
    *error = EAGAIN;
    return {};
}

// Where the disk has neither links nor a rename that leaves what stands at
// the name (a FAT disk in user space): the file is made at the name itself
// and locked at once. A taker that comes upon it before it is locked takes
// it for one nobody holds, as it may any such file: it is then that
// taker's, and this one looks again (EEXIST).
int MakeAtName(Unnamed& made, const std::string& path, const LockOwner& me) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return EEXIST;
    }
    if (!WriteOwner(fd, me)) {
        const int error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        return error;
    }
    (void)::fchmod(fd, kLockFileMode);
    Discard(made);
    made.fd = fd;
    return 0;
}

// Gives the file its name `path`: only where nothing stands there, or, with
// `replace`, in the place of what stands there. 0, else the error; ENOENT
// where its temporary name was cleared away meanwhile.
int PutAt(Unnamed& made, const std::string& path, bool replace, const LockOwner& me) {
    if (made.temporary.empty() && replace) {
        // A file without a name gets one of its own first: only a named file
        // can take another's place.
        const std::string temporary = path + kTemporaryStem + RandomTail();
        const std::string self = "/proc/self/fd/" + std::to_string(made.fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno;
        made.temporary = temporary;
    }
    int error = 0;
    if (made.temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(made.fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
            error = errno;
    } else if (replace) {
        if (::rename(made.temporary.c_str(), path.c_str()) == 0)
            made.temporary.clear();
        else
            error = errno;
    } else if (::link(made.temporary.c_str(), path.c_str()) == 0) {
        ::unlink(made.temporary.c_str());
        made.temporary.clear();
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
        // A file system without links: a name that is free is taken all the same.
        if (::renameat2(AT_FDCWD, made.temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            made.temporary.clear();
        else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            error = MakeAtName(made, path, me);
        else
            error = errno;
    } else {
        error = errno;
    }
    if (error == 0)
        ::fstat(made.fd, &made.st);
    return error;
}

LockFd Named(Unnamed& made, const std::string& path) {
    LockFd file{path, made.fd, true, made.st, {}};
    made = {};
    return file;
}

// A new file of the taker's in the second form of the lock's name, locked
// and naming the taker; fd -1 (errno set) when none can be made.
LockFd MakeSecondForm(const std::string& mainPath, const LockOwner& me) {
    const fs::path p(mainPath);
    int error = 0;
    Unnamed made = MakeLockedFile(p.parent_path().string(), p.filename().string(), me, &error);
    for (int tries = 0; made.fd >= 0 && tries < 100; ++tries) {
        const std::string path = mainPath + "." + RandomTail();
        error = PutAt(made, path, false, me);
        if (error == 0)
            return Named(made, path);
        if (error == ENOENT && !made.temporary.empty()) {
            // Its temporary was cleared away: another is made.
            Discard(made);
            made = MakeLockedFile(p.parent_path().string(), p.filename().string(), me, &error);
            continue;
        }
        if (error != EEXIST)
            break;
    }
    Discard(made);
    errno = error;
    return {mainPath, -1, true, {}, {}};
}

// What a taker finds at the lock's name in one folder.
struct AtName {
    enum Kind { Own, Held, CannotTell, Failed } kind = Failed;
    std::vector<LockFd> files;  // Own: what the taker holds now
    LockFd found;               // Held, CannotTell: the file in the way
    int error = 0;              // Failed, CannotTell
};

AtName Failure(const std::string& path, int error) {
    AtName at;
    at.kind = AtName::Failed;
    at.found.path = path;
    at.error = error;
    return at;
}

AtName OwnNow(std::vector<LockFd> files) {
    AtName at;
    at.kind = AtName::Own;
    at.files = std::move(files);
    return at;
}

// Makes or opens the taker's file at the lock's name in `folder`: a file of
// its own at the name where none is there, or in the place of one nobody
// holds (locked meanwhile) where the folder lets it; else beside it, in the
// second form of the name, the one nobody holds kept locked as it stands.
AtName TakeAtName(const std::string& folder, const std::string& name, const LockOwner& me) {
    const std::string path = JoinPath(folder, name);
    auto secondForm = [&path, &me] {
        LockFd made = MakeSecondForm(path, me);
        return made.fd < 0 ? Failure(path, errno) : OwnNow({made});
    };
    const bool network = OnSharedNetworkFileSystem(folder);
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return Failure(path, errno);
            int error = 0;
            Unnamed made = MakeLockedFile(folder, name, me, &error);
            if (made.fd < 0)
                return Failure(path, error);
            const bool temporary = !made.temporary.empty();
            error = PutAt(made, path, false, me);
            if (error == 0)
                return OwnNow({Named(made, path)});
            Discard(made);
            if (error == EEXIST || (error == ENOENT && temporary))
                continue;  // another's came first, or a winner cleared its temporary: looked at again
            return Failure(path, error);
        }
        // A folder, a FIFO, a link or a device there is never opened: it is
        // nobody's lock.
        if (!S_ISREG(named.st_mode))
            return secondForm();
        // Never follows a link, never blocks on a FIFO put there meanwhile,
        // and never makes a file: an existing one is only opened.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        LockFd found{path, ::open(path.c_str(), O_RDWR | flags), false, named, {}};
        if (found.fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            found.fd = ::open(path.c_str(), O_RDONLY | flags);  // it can still be locked, only not written
        if (found.fd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ELOOP || error == ENXIO)
                continue;  // changed meanwhile: looked at again
            if (error != EACCES && error != EPERM)
                return Failure(path, error);
        } else if (::fstat(found.fd, &found.st) != 0 || !SameInode(found.st, named)) {
            ::close(found.fd);
            continue;
        }
        // A file the taker may not even read (left by a copy of another user
        // with a narrow umask, or put there) is held or not as the kernel's
        // table says; one nobody holds stays as it is beside the taker's own.
        LazyKernelLocks table;
        int error = 0;
        AtName at;
        at.found = found;
        switch (HoldingOf(at.found, network, table, &error, false)) {
        case Holding::Held: at.kind = AtName::Held; return at;
        case Holding::Unknown:
            if (found.fd >= 0)
                ::close(found.fd);
            at.found.fd = -1;
            at.kind = AtName::CannotTell;
            at.error = error;
            return at;
        case Holding::Free: break;
        }
        if (found.fd < 0)
            return secondForm();
        if (::flock(found.fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err != EWOULDBLOCK) {
                ::close(found.fd);
                return Failure(path, err);
            }
            // Named as the table shows it now; where the table, which shows
            // every holder of this machine, shows none, the holder let go
            // meanwhile, and the name is looked at again.
            LazyKernelLocks now;
            if (HoldingOf(at.found, network, now, &error, false) == Holding::Free && !network &&
                !TableMayMissHolders()) {
                ::close(found.fd);
                continue;
            }
            at.kind = AtName::Held;
            return at;
        }
        // A holder that ended removes its file: the lock of a name that is
        // gone (or now names a newer file) guards nothing.
        if (::lstat(path.c_str(), &named) != 0 || !SameInode(named, found.st)) {
            ::close(found.fd);
            continue;
        }
        // Holding what the name names, the taker puts a file of its own in
        // its place; where the folder does not let it (its sticky bit), what
        // stands there stays locked as it is, never written, and the taker's
        // own stands beside it.
        Unnamed made = MakeLockedFile(folder, name, me, &error);
        if (made.fd >= 0 && PutAt(made, path, true, me) == 0) {
            ::close(found.fd);
            return OwnNow({Named(made, path)});
        }
        Discard(made);
        LockFd beside = MakeSecondForm(path, me);
        if (beside.fd < 0)
            return OwnNow({found});  // held as it stands, naming nobody
        return OwnNow({found, beside});
    }
    // A name that changes at every look is passed over.
    return secondForm();
}

// A lock file of the place another process holds, or one of which nobody
// can tell; and the files nobody holds, which the winner clears away.
struct Looked {
    std::vector<LockFd> held;  // open where it could be opened, to name its holder
    std::vector<LockFd> cannotTell;
    // Second forms and temporaries of takers that nobody holds, as tried
    // for a moment: not kept open.
    std::vector<LockFd> stale;
    int cannotTellError = 0;
};

bool Holds(const std::vector<LockFd>& own, const struct stat& st) {
    return std::any_of(own.begin(), own.end(), [&st](const LockFd& h) { return SameInode(h.st, st); });
}

// Whether `entry` is a taker's new file before it was locked, by its name:
// the lock's name, ".new-" and six letters or digits.
bool IsTemporaryName(const std::string& entry, const std::string& name) {
    const std::size_t stem = std::strlen(kTemporaryStem);
    return entry.size() == name.size() + stem + kSecondFormLetters && entry.compare(0, name.size(), name) == 0 &&
           entry.compare(name.size(), stem, kTemporaryStem) == 0 &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size() + stem), entry.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Opens a file found in a listing to look at it, where it may be opened
// (fd -1 where it may not); false when it is gone or changed meanwhile.
bool OpenFound(LockFd& file) {
    if (file.fd >= 0)
        return true;
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        return errno == EACCES || errno == EPERM;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0 || !SameInode(opened, file.st)) {
        ::close(file.fd);
        file.fd = -1;
        return false;
    }
    return true;
}

// Looks at every lock file of the place but the taker's own, and at the
// temporaries takers left. The kernel's table is read after every folder
// has been listed: a file is locked before it comes to its name, so a file
// listed is a file whose lock the table shows to those who see its holder.
Looked LookAtOthers(const LockPlace& place, const std::vector<LockFd>& own) {
    struct Found {
        LockFd file;
        bool network = false;
        bool mayClear = false;  // a second form or a temporary, cleared away where nobody holds it
        bool temporary = false;
    };
    std::vector<Found> found;
    for (const std::string& folder : place.folders) {
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        const int listFd = ::dup(dirFd);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            ::close(dirFd);
            continue;
        }
        const bool network = OnSharedNetworkFileSystem(folder);
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const bool temporary = IsTemporaryName(name, place.name);
            if (!temporary && !IsLockFileName(name, place.name))
                continue;
            LockFd file{JoinPath(folder, name), -1, false, {}, {}};
            if (::fstatat(dirFd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st.st_mode) ||
                Holds(own, file.st))
                continue;
            found.push_back({file, network, name != place.name, temporary});
        }
        ::closedir(dir);
        ::close(dirFd);
    }
    // Files are opened one at a time, and only those held stay open (to name
    // their holders): any number of files left there costs no more. A taker
    // that holds files of its own tries every file the table calls free
    // before it takes the lock (its tries are its own, among files that
    // name it); one holding none tries them where the table may miss
    // holders.
    const bool confirm = !own.empty() || TableMayMissHolders();
    auto look = [confirm](std::vector<Found> found, LazyKernelLocks& table) {
        Looked looked;
        for (Found& f : found) {
            LockFd& file = f.file;
            if (f.temporary && !confirm)
                continue;
            if ((f.network || confirm || !table.Table().Read()) && !OpenFound(file))
                continue;
            int error = 0;
            const Holding holding = HoldingOf(file, f.network, table, &error, confirm);
            if (holding == Holding::Held)
                OpenFound(file);
            if (f.temporary) {
                // A taker's file before it is locked, or while it is taking:
                // in nobody's way, and cleared away only where it was tried
                // free.
                if (holding == Holding::Free && file.fd >= 0)
                    looked.stale.push_back(file);
                if (file.fd >= 0)
                    ::close(file.fd);
                continue;
            }
            switch (holding) {
            case Holding::Held: looked.held.push_back(file); continue;
            case Holding::Unknown:
                looked.cannotTellError = error;
                looked.cannotTell.push_back(file);
                break;
            case Holding::Free:
                if (f.mayClear && file.fd >= 0)
                    looked.stale.push_back(file);
                break;
            }
            if (file.fd >= 0)
                ::close(file.fd);
        }
        for (LockFd& file : looked.cannotTell)
            file.fd = -1;
        for (LockFd& file : looked.stale)
            file.fd = -1;
        return looked;
    };
    // A holder found is found at the table's first reading; nothing is held
    // only where no further reading shows a holder either.
    LazyKernelLocks table(false);
    Looked looked = look(found, table);
    if (looked.held.empty() && looked.cannotTell.empty() && table.MayMiss()) {
        table.BeThorough();
        looked = look(found, table);
    }
    return looked;
}

// Clears away second forms of the lock's name and temporaries of takers
// that nobody holds, which copies that were killed left behind: only by a
// winner, only where the folder lets it, and only a file it has tried
// again, as it stands at its name then.
void ClearStale(std::vector<LockFd>& stale) {
    LazyKernelLocks table;
    for (LockFd& file : stale) {
        const bool network = OnSharedNetworkFileSystem(file.path);
        struct stat now {};
        if (network || ::lstat(file.path.c_str(), &now) != 0 || !SameInode(now, file.st) || !OpenFound(file) ||
            file.fd < 0)
            continue;
        int error = 0;
        if (HoldingOf(file, network, table, &error, true) == Holding::Free)
            ::unlink(file.path.c_str());
        ::close(file.fd);
        file.fd = -1;
    }
}

std::string ReadText(int fd) {
    std::string bytes(kMaxLockText, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

LockOwner ReadOwner(int fd) {
    return ParseLockFileText(ReadText(fd));
}

// The account a process of this machine runs as, as a person started it:
// its real user, which a program it runs that changes its rights (one that
// asks for a password) keeps; empty when it is gone or cannot be seen.
std::optional<uid_t> RealUserOf(long long pid) {
    if (pid <= 0)
        return std::nullopt;
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (!status)
        return std::nullopt;
    std::optional<uid_t> real;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long long uid = 0;
        if (std::sscanf(line, "Uid: %llu", &uid) == 1) {
            real = static_cast<uid_t>(uid);
            break;
        }
    }
    std::fclose(status);
    return real;
}

// Which of two lock files came to its name first: by the time its inode last
// changed (a file is put at its name whole), then by its device and inode, so
// that every taker orders every file alike.
bool CameEarlier(const struct stat& a, const struct stat& b) {
    return std::tie(a.st_ctim.tv_sec, a.st_ctim.tv_nsec, a.st_dev, a.st_ino) <
           std::tie(b.st_ctim.tv_sec, b.st_ctim.tv_nsec, b.st_dev, b.st_ino);
}

// The takers behind lock files found held: the files one process holds (as
// the kernel's table gives it) are one taker's, which came when the latest
// of them came to its name (one it holds as it stands may be old); a file
// whose holder the table does not show stands alone. A taker that says it
// took the lock comes first (saying so changes its file, and with it the
// time the file seems to have come), then the earliest.
struct Taker {
    long long pid = 0;
    std::vector<const LockFd*> files;
    struct stat latest {};
    // A copy of the program: a file of its own names its process. A copy
    // either takes the lock or lets go of it within a few looks of its own.
    bool copy = false;
    bool took = false;  // it says that it took the lock
    const LockFd* named = nullptr;  // the file that names it
};

std::vector<Taker> TakersOf(const std::vector<LockFd>& held, const std::string& host) {
    std::vector<Taker> takers;
    for (const LockFd& file : held) {
        const long long pid = file.holders.empty() ? 0 : file.holders.front();
        const auto same = std::find_if(takers.begin(), takers.end(),
                                       [pid](const Taker& t) { return pid != 0 && t.pid == pid; });
        if (same == takers.end()) {
            takers.push_back({pid, {&file}, file.st});
        } else {
            same->files.push_back(&file);
            if (CameEarlier(same->latest, file.st))
                same->latest = file.st;
        }
    }
    const std::size_t n = std::strlen(kTakenLine);
    for (Taker& t : takers) {
        for (const LockFd* file : t.files) {
            if (t.pid == 0 || file->fd < 0)
                continue;
            const std::string text = ReadText(file->fd);
            const LockOwner said = ParseLockFileText(text);
            if (said.pid != t.pid || said.host != host)
                continue;
            t.copy = true;
            if (!t.named)
                t.named = file;
            if (text.size() >= n && text.compare(text.size() - n, n, kTakenLine) == 0) {
                t.took = true;
                t.named = file;
            }
        }
    }
    std::stable_sort(takers.begin(), takers.end(), [](const Taker& a, const Taker& b) {
        return a.took != b.took ? a.took : CameEarlier(a.latest, b.latest);
    });
    return takers;
}

// Who holds the lock, from the files found held: the first taker, as the
// kernel's table gives its process, and the account it runs as. What a lock
// file says (its display) is told only where the file names that process
// and belongs to that account: anybody may write anything in a file of
// their own. Where the table names nobody (a holder on another machine, or
// in a process-number space of its own), the lock file's owner, and the
// lock file for a person to go by.
FileLock::Result HeldBy(const std::vector<LockFd>& held, const LockOwner& me) {
    FileLock::Result result;
    result.outcome = FileLock::Outcome::HeldElsewhere;
    if (held.empty())
        return result;
    const Taker first = TakersOf(held, me.host).front();
    const LockFd* chosen = first.named ? first.named : first.files.front();
    const std::optional<uid_t> real = RealUserOf(first.pid);
    if (first.pid != 0) {
        result.holder.pid = first.pid;
        result.holder.host = me.host;
        if (first.named && real && first.named->st.st_uid == *real)
            result.holder.display = ReadOwner(first.named->fd).display;
    }
    result.lockPath = chosen->path;
    result.lockUser = OtherUser(chosen->st);
    result.holder.user = UserName(real ? *real : chosen->st.st_uid);
    return result;
}

void CloseAll(std::vector<LockFd>& files) {
    for (const LockFd& f : files)
        if (f.fd >= 0)
            ::close(f.fd);
    files.clear();
}

// When a taker came: when the latest of the files it holds came to its
// name, as others see it.
struct stat LatestOf(const std::vector<LockFd>& held) {
    struct stat latest {};
    for (const LockFd& h : held) {
        struct stat now {};
        if (::fstat(h.fd, &now) == 0 && CameEarlier(latest, now))
            latest = now;
    }
    return latest;
}

// What one take did, as the taker counts it.
thread_local FileLock::Steps t_steps;

Looked Look(const LockPlace& place, const std::vector<LockFd>& own) {
    ++t_steps.looks;
    return LookAtOthers(place, own);
}

void PauseBeforeLooking() {
    ++t_steps.waits;
    std::this_thread::sleep_for(kLookPause);
}

// Looks at every file of the lock holding none: while the first taker of
// the files held has not said that it took the lock, takers of this moment
// may still be finding which of them comes first (one may hold a file of
// another's for a moment, to take it over or to try it), and the looker
// waits for the one that takes it, so as to name it, or for all to let go.
// A holder that never says so is named when the looks are over: a copy
// (which only one that names itself and holds on is) after many, any other
// after a few.
Looked LookAgain(const LockPlace& place, const LockOwner& me) {
    Looked again = Look(place, {});
    for (int looks = 1; !again.held.empty() && again.cannotTell.empty(); ++looks) {
        const Taker first = TakersOf(again.held, me.host).front();
        if (first.took || looks >= (first.copy ? kMostLooksForACopy : kMostLooksForAnotherHolder))
            break;
        CloseAll(again.held);
        PauseBeforeLooking();
        again = Look(place, {});
    }
    return again;
}

}  // namespace

std::string LockPlace::Path() const {
    return folders.empty() ? std::string() : JoinPath(folders.front(), name);
}

LockOwner ThisProcessOwner(const std::string& display) {
    LockOwner me;
    me.display = display;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        me.host = host;
    me.pid = static_cast<long long>(::getpid());
    me.user = UserName(::getuid());
    return me;
}

std::string LockFileText(const LockOwner& owner) {
    return Utf8ToGbk("pid=" + std::to_string(owner.pid) + "\nhost=" + owner.host + "\ndisplay=" + owner.display +
                     "\n");
}

LockOwner ParseLockFileText(const std::string& bytes) {
    LockOwner owner;
    for (const std::string& line : LinesOf(GbkToUtf8(bytes))) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "display") {
            owner.display = value;
        } else if (key == "host") {
            owner.host = value;
        } else if (key == "pid") {
            // At most 18 digits: every such number fits.
            long long pid = 0;
            bool digits = !value.empty() && value.size() <= 18;
            for (std::size_t i = 0; digits && i < value.size(); ++i) {
                const char c = value[i];
                digits = c >= '0' && c <= '9';
                pid = pid * 10 + (c - '0');
            }
            owner.pid = digits ? pid : 0;
        }
    }
    return owner;
}

LockPlace FolderLockPlace(const std::string& folder, const std::vector<std::string>& savedIn) {
    const std::string canonical = CanonicalOf(folder.empty() ? "." : folder).string();
    LockPlace place{kFolderLockName, {canonical}};
    std::vector<struct stat> seen(1);
    ::stat(canonical.c_str(), &seen[0]);
    for (const std::string& sub : savedIn) {
        const std::string path = CanonicalOf(sub).string();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            std::any_of(seen.begin(), seen.end(), [&st](const struct stat& s) { return SameInode(s, st); }))
            continue;
        seen.push_back(st);
        place.folders.push_back(path);
    }
    if (std::any_of(place.folders.begin(), place.folders.end(), PersonMayWriteIn))
        return place;
    return PlaceOf(RuntimeLockPath(canonical));
}

std::string FolderLockPath(const std::string& folder) {
    return FolderLockPlace(folder).Path();
}

std::string FileLockPath(const std::string& path) {
    const fs::path target = CanonicalOf(ResolveLinksForWrite(path));
    const std::string folder = target.parent_path().string();
    return PersonMayWriteIn(folder) ? JoinPath(folder, LockNameFor(target.filename().string()))
                                    : RuntimeLockPath(target.string());
}

std::string PrivateRuntimeFolder() {
    struct stat st {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && IsPrivateFolder(st))
        return runtime;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    const std::string own =
        (temp / ("korvante-" + std::to_string(static_cast<unsigned long long>(::geteuid())))).string();
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Anyone may have made that name first: only a folder of the person's,
    // closed to everyone else, is taken.
    if (::lstat(own.c_str(), &st) != 0 || !IsPrivateFolder(st))
        return {};
    return own;
}

FileLock::Result FileLock::Take(const std::string& lockPath, const LockOwner& me) {
    return Take(PlaceOf(lockPath), me);
}

FileLock::Result FileLock::Take(const LockPlace& place, const LockOwner& me) {
    t_steps = {};
    Result result;
    if (place.folders.empty()) {
        result.outcome = Outcome::Taken;
        return result;
    }
    const std::string key = place.Path();
    std::lock_guard<std::mutex> guard(HeldMutex());
    if (HeldPaths().count(key)) {
        result.outcome = Outcome::HeldByThisProcess;
        return result;
    }
    result.lockPath = key;
    // The taker's files go where the person may write, one in each folder
    // that does not lie in another that has one (a folder reached through a
    // link may be another start-up folder's too); where that is nowhere, the
    // first folder's error says why.
    std::vector<std::string> own;
    for (const std::string& folder : place.folders) {
        const bool inside = std::any_of(own.begin(), own.end(), [&folder](const std::string& o) {
            return folder.size() > o.size() && folder.compare(0, o.size(), o) == 0 &&
                   (o.back() == '/' || folder[o.size()] == '/');
        });
        if (!inside && PersonMayWriteIn(folder))
            own.push_back(folder);
    }
    if (own.empty())
        own.push_back(place.folders.front());

    std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto began = std::chrono::steady_clock::now();
    int yields = 0;  // tries in a row that let go for a holder that is no copy
    int lostNames = 0;
    for (int attempt = 0;; ++attempt) {
        ++t_steps.attempts;
        const auto tried = std::chrono::steady_clock::now();
        std::vector<LockFd> held;
        bool lostName = false;
        bool yielded = false;  // let go for a holder that is no copy
        // A taker that has let go often enough names the holder it sees.
        const bool lastTry = yields >= kMostYields || attempt + 1 >= kMostTries;
        for (const std::string& folder : own) {
            AtName at = TakeAtName(folder, place.name, me);
            if (at.kind == AtName::Own) {
                held.insert(held.end(), at.files.begin(), at.files.end());
                continue;
            }
            LetGo(held);
            if (at.kind == AtName::Held) {
                const Taker holder = TakersOf({at.found}, me.host).front();
                if (lastTry && !holder.took) {
                    Result refused = HeldBy({at.found}, me);
                    if (at.found.fd >= 0)
                        ::close(at.found.fd);
                    return refused;
                }
                yielded = !holder.copy;
                if (at.found.fd >= 0)
                    ::close(at.found.fd);
                break;
            }
            result.error = at.error;
            result.lockPath = at.found.path;
            if (at.kind == AtName::CannotTell)
                result.lockUser = OtherUser(at.found.st);
            return result;
        }
        // Holding its own, the taker looks at every other file of the lock:
        // of two takers at one moment, the later to look sees the other's.
        // Every taker is as early as the latest of its files: takers that
        // came after this one are takers of this moment, which see its files
        // and let go, and it waits for them, holding its own; one that came
        // earlier is a holder, or a taker that waits so, and it lets go.
        for (int looks = 0; !held.empty(); ++looks) {
            Looked looked = Look(place, held);
            if (looked.held.empty() && looked.cannotTell.empty()) {
                // A file of the taker's that lost its name meanwhile guards
                // nothing.
                lostName = !std::all_of(held.begin(), held.end(), [](const LockFd& h) {
                    struct stat now {};
                    return ::lstat(h.path.c_str(), &now) == 0 && SameInode(now, h.st);
                });
                if (lostName)
                    break;
                ClearStale(looked.stale);
                const std::string text = LockFileText(me);
                for (const LockFd& h : held)
                    if (h.own && ::pwrite(h.fd, kTakenLine, std::strlen(kTakenLine),
                                          static_cast<off_t>(text.size())) < 0)
                        continue;  // it names the taker all the same
                HeldPaths().insert(key);
                Result taken;
                taken.outcome = Outcome::Taken;
                std::vector<Held> files;
                for (const LockFd& h : held)
                    files.push_back({h.path, h.fd, h.own});
                taken.lock.reset(new FileLock(key, std::move(files)));
                return taken;
            }
            bool waits = false;
            if (looked.cannotTell.empty()) {
                const Taker first = TakersOf(looked.held, me.host).front();
                if (!first.took && !CameEarlier(first.latest, LatestOf(held))) {
                    waits = looks < (first.copy ? kMostLooksForACopy : kMostLooksForAnotherHolder);
                } else if (!first.took && lastTry) {
                    // A process that lets go whenever this taker does (no
                    // copy does so for long): named while it holds, as it
                    // does now.
                    Result refused = HeldBy(looked.held, me);
                    CloseAll(looked.held);
                    LetGo(held);
                    return refused;
                } else {
                    yielded = !first.copy;
                }
            }
            CloseAll(looked.held);
            CloseAll(looked.cannotTell);
            if (!waits)
                break;
            PauseBeforeLooking();
        }
        LetGo(held);
        if (lostName) {
            if (++lostNames > kMostLostNames) {
                result.error = EAGAIN;
                return result;
            }
            continue;
        }
        // Looked at again holding nothing: a file still held is its
        // holder's, named as it holds it now (a copy once it has said that
        // it took the lock, or let go); when none is, what held one let go
        // too, and the taker tries again after a pause of random length, so
        // that one of the takers of this moment is first.
        Looked again = LookAgain(place, me);
        if (!again.held.empty()) {
            Result refused = HeldBy(again.held, me);
            CloseAll(again.held);
            CloseAll(again.cannotTell);
            return refused;
        }
        if (!again.cannotTell.empty()) {
            result.error = again.cannotTellError;
            result.lockPath = again.cannotTell.front().path;
            result.lockUser = OtherUser(again.cannotTell.front().st);
            CloseAll(again.cannotTell);
            return result;
        }
        yields = yielded ? yields + 1 : 0;
        // The pause grows with how long a try took, and all of them together
        // stay within the patience, however busy the machine.
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::max<std::chrono::steady_clock::duration>(began + kPatience - now, kLeastPause);
        const auto most = std::min<std::chrono::steady_clock::duration>(
            (now - tried) * (2 << std::min(attempt, 4)) + kLeastPause, left);
        ++t_steps.pauses;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(most).count())(random)));
    }
}

FileLock::Steps FileLock::LastSteps() {
    return t_steps;
}

std::vector<std::string> FileLock::Files() const {
    std::vector<std::string> files;
    for (const Held& h : m_held)
        if (h.own)
            files.push_back(h.path);
    return files;
}

FileLock::~FileLock() {
    // Removed while still held, so no other copy can take the name in between
    // and lose it again.
    for (const Held& h : m_held) {
        struct stat held {};
        struct stat named {};
        if (h.own && ::fstat(h.fd, &held) == 0 && ::lstat(h.path.c_str(), &named) == 0 && SameInode(held, named))
            ::unlink(h.path.c_str());
    }
    for (const Held& h : m_held)
        ::close(h.fd);
    std::lock_guard<std::mutex> guard(HeldMutex());
    HeldPaths().erase(m_path);
}

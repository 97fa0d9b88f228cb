#include "platform/file_lock.h"

#include "platform/paths.h"
#include "platform/safe_save.h"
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
// How often a taker tries before it gives up: again when a file of its own
// lost its name meanwhile, or when what held another file of the lock was a
// taker of the same moment.
constexpr int kAttempts = 20;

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

// Which processes of this machine hold kernel locks (flock) on which files,
// as the kernel's table of locks said when it was read: read once for all
// the files a taker looks at, which may be thousands, and the table as long.
enum class Holding { Held, Free, Unknown };
class KernelLocks {
public:
    KernelLocks() {
        std::FILE* table = std::fopen("/proc/locks", "re");
        if (!table)
            return;
        m_read = true;
        char line[512];
        while (std::fgets(line, sizeof line, table)) {
            // "1: FLOCK  ADVISORY  WRITE 8704 fe:00:10954583 0 EOF"; a lock
            // that waits shows "->" after the number, and holds nothing yet.
            char type[32] = {};
            char mode[32] = {};
            char access[32] = {};
            Entry entry;
            unsigned long long ino = 0;
            if (std::sscanf(line, "%*d: %31s %31s %31s %lld %x:%x:%llu", type, mode, access, &entry.pid,
                            &entry.deviceMajor, &entry.deviceMinor, &ino) == 7 &&
                std::strcmp(type, "FLOCK") == 0)
                m_byInode.emplace(ino, entry);
        }
        std::fclose(table);
    }

    // Whether a process holds a lock on the file; the holder's process
    // number, 0 when it is not known.
    Holding Of(const struct stat& st, long long* pid) const {
        *pid = 0;
        if (!m_read)
            return Holding::Unknown;
        Holding found = Holding::Free;
        const auto [first, last] = m_byInode.equal_range(static_cast<unsigned long long>(st.st_ino));
        for (auto it = first; it != last; ++it) {
            // Some file systems show another device number than stat gives:
            // a lock on the same inode number counts as held all the same,
            // only its holder is not named then.
            found = Holding::Held;
            if (it->second.deviceMajor == major(st.st_dev) && it->second.deviceMinor == minor(st.st_dev)) {
                *pid = it->second.pid > 0 ? it->second.pid : 0;
                break;
            }
        }
        return found;
    }

private:
    struct Entry {
        long long pid = 0;
        unsigned int deviceMajor = 0;
        unsigned int deviceMinor = 0;
    };
    bool m_read = false;
    std::unordered_multimap<unsigned long long, Entry> m_byInode;
};

// The table of locks read at the first file that needs it, then kept for
// the rest of one look.
class LazyKernelLocks {
public:
    Holding Of(const struct stat& st, long long* pid) {
        if (!m_table)
            m_table.emplace();
        return m_table->Of(st, pid);
    }

private:
    std::optional<KernelLocks> m_table;
};

Holding KernelLockHolder(const struct stat& st, long long* pid) {
    return KernelLocks().Of(st, pid);
}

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

// Whether a process holds the lock of a file no one can open here: by the
// kernel's table, which does not show locks of other machines.
Holding HoldingOfUnopened(const std::string& path, const struct stat& st, long long* pid) {
    const Holding holding = KernelLockHolder(st, pid);
    return holding == Holding::Free && OnSharedNetworkFileSystem(path) ? Holding::Unknown : holding;
}

void WriteOwner(int fd, const LockOwner& me) {
    const std::string text = LockFileText(me);
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        (void)written;
    }
}

// Locks a file the taker has just made. Only a taker that looks whether it is
// held can be holding it, and only for a moment.
bool LockMadeFile(int fd) {
    for (int tries = 0; tries < 40; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A file of a lock this process holds, or a lock file in its way.
struct LockFd {
    std::string path;
    int fd = -1;
    bool own = false;  // the taker's own: removed when it lets go
    struct stat st {};
};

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

// A new file of the taker's in the second form of the lock's name, locked
// and naming the taker; fd -1 (errno set) when none can be made.
LockFd MakeSecondForm(const std::string& mainPath, const LockOwner& me) {
    LockFd made;
    made.path = mainPath + kSecondFormTail;
    made.own = true;
    for (int tries = 0; tries < 10; ++tries) {
        made.path = mainPath + kSecondFormTail;
        const int fd = ::mkostemp(made.path.data(), O_CLOEXEC);
        if (fd < 0)
            return {mainPath, -1, true, {}};
        if (::fchmod(fd, kLockFileMode) == 0 && ::fstat(fd, &made.st) == 0 && LockMadeFile(fd)) {
            WriteOwner(fd, me);
            made.fd = fd;
            return made;
        }
        const int err = errno;
        ::unlink(made.path.c_str());
        ::close(fd);
        errno = err;
    }
    return {mainPath, -1, true, {}};
}

// What a taker finds at the lock's name in one folder.
struct AtName {
    enum Kind { Own, Held, CannotTell, Failed } kind = Failed;
    std::vector<LockFd> files;  // Own: what the taker holds now
    LockFd found;               // Held, CannotTell: the file in the way
    long long kernelPid = 0;    // Held: the holder the kernel's table names
    int error = 0;              // Failed, CannotTell
};

AtName Failure(const std::string& path, int error) {
    AtName at;
    at.kind = AtName::Failed;
    at.found.path = path;
    at.error = error;
    return at;
}

// Makes or opens the taker's file at the lock's name in `folder`: the file
// of the name when it is the taker's, or none is there, or another's that
// the taker can lock (replaced by one of the taker's where the folder lets
// it); else a new file in the second form of the name. The name itself is
// only ever replaced by a taker holding the lock of what it names.
AtName TakeAtName(const std::string& folder, const std::string& name, const LockOwner& me) {
    const std::string path = JoinPath(folder, name);
    auto secondForm = [&path, &me] {
        LockFd made = MakeSecondForm(path, me);
        if (made.fd < 0)
            return Failure(path, errno);
        AtName at;
        at.kind = AtName::Own;
        at.files.push_back(made);
        return at;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return Failure(path, errno);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return Failure(path, errno);
            }
            LockFd made{path, fd, true, {}};
            if (::fchmod(fd, kLockFileMode) != 0 || ::fstat(fd, &made.st) != 0 || !LockMadeFile(fd)) {
                const int err = errno;
                std::vector<LockFd> gone{made};
                LetGo(gone);
                return Failure(path, err);
            }
            WriteOwner(fd, me);
            AtName at;
            at.kind = AtName::Own;
            at.files.push_back(made);
            return at;
        }
        // A folder, a FIFO, a link or a device there is never opened: it is
        // nobody's lock.
        if (!S_ISREG(named.st_mode))
            return secondForm();
        // Never follows a link, never blocks on a FIFO put there meanwhile,
        // and never makes a file: an existing one is only opened.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(path.c_str(), O_RDWR | flags);
        const bool writable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(path.c_str(), O_RDONLY | flags);  // it can still be locked, only not written
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ELOOP || error == ENXIO)
                continue;  // changed meanwhile: looked at again
            if (error != EACCES && error != EPERM)
                return Failure(path, error);
            // A file the taker may not even read: left by a copy of another
            // user with a narrow umask, or put there. The kernel's table
            // tells whether a process holds it; one nobody holds stays as it
            // is beside the taker's own.
            AtName at;
            at.found = {path, -1, false, named};
            switch (HoldingOfUnopened(path, named, &at.kernelPid)) {
            case Holding::Held: at.kind = AtName::Held; return at;
            case Holding::Unknown:
                at.kind = AtName::CannotTell;
                at.error = error;
                return at;
            case Holding::Free: return secondForm();
            }
        }
        LockFd opened{path, fd, false, {}};
        if (::fstat(fd, &opened.st) != 0 || !SameInode(opened.st, named)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err != EWOULDBLOCK) {
                ::close(fd);
                return Failure(path, err);
            }
            AtName at;
            at.kind = AtName::Held;
            at.found = opened;
            return at;
        }
        // A holder that ended removes its file: the lock of a name that is
        // gone (or now names a newer file) guards nothing.
        if (::lstat(path.c_str(), &named) != 0 || !SameInode(named, opened.st)) {
            ::close(fd);
            continue;
        }
        if (writable && opened.st.st_uid == ::geteuid() && opened.st.st_nlink == 1) {
            if ((opened.st.st_mode & 07777) != kLockFileMode)
                ::fchmod(fd, kLockFileMode);
            WriteOwner(fd, me);
            opened.own = true;
            AtName at;
            at.kind = AtName::Own;
            at.files.push_back(opened);
            return at;
        }
        // Another's file, or one with a second name elsewhere, is never
        // written: a file of the taker's replaces it, held before the name
        // changes, or where the folder does not let that (its sticky bit),
        // stands beside it while it stays locked as it is.
        LockFd made = MakeSecondForm(path, me);
        if (made.fd >= 0 && ::rename(made.path.c_str(), path.c_str()) == 0) {
            ::close(fd);
            made.path = path;
            AtName at;
            at.kind = AtName::Own;
            at.files.push_back(made);
            return at;
        }
        if (made.fd < 0) {
            AtName at;
            at.kind = AtName::Own;
            at.files.push_back(opened);  // held as it stands, naming nobody
            return at;
        }
        AtName at;
        at.kind = AtName::Own;
        at.files = {opened, made};
        return at;
    }
    return Failure(path, EAGAIN);
}

// A lock file of the place another process holds, or one of which nobody
// can tell; and the files nobody holds, which the winner clears away.
struct Looked {
    std::vector<LockFd> held;  // open where it could be opened, to name its holder
    std::vector<long long> kernelPids;
    std::vector<LockFd> cannotTell;
    std::vector<LockFd> stale;  // second forms nobody holds, not kept open
    int cannotTellError = 0;
};

bool Holds(const std::vector<LockFd>& own, const struct stat& st) {
    return std::any_of(own.begin(), own.end(), [&st](const LockFd& h) { return SameInode(h.st, st); });
}

// Looks at every lock file of the place but the taker's own.
Looked LookAtOthers(const LockPlace& place, const std::vector<LockFd>& own) {
    Looked looked;
    LazyKernelLocks kernelLocks;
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
            if (!IsLockFileName(name, place.name))
                continue;
            LockFd file{JoinPath(folder, name), -1, false, {}};
            if (::fstatat(dirFd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st.st_mode) ||
                Holds(own, file.st))
                continue;
            file.fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file.fd >= 0) {
                struct stat opened {};
                if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || Holds(own, opened)) {
                    ::close(file.fd);
                    continue;
                }
                file.st = opened;
                // A shared lock for a moment: refused while anybody holds it.
                if (::flock(file.fd, LOCK_SH | LOCK_NB) == 0) {
                    ::flock(file.fd, LOCK_UN);
                    ::close(file.fd);
                    file.fd = -1;
                    if (name != place.name)
                        looked.stale.push_back(file);
                } else if (errno == EWOULDBLOCK) {
                    looked.held.push_back(file);
                    looked.kernelPids.push_back(0);
                } else {
                    looked.cannotTellError = errno;
                    ::close(file.fd);
                    file.fd = -1;
                    looked.cannotTell.push_back(file);
                }
                continue;
            }
            if (errno != EACCES && errno != EPERM)
                continue;  // gone meanwhile
            long long pid = 0;
            const Holding holding = network ? Holding::Unknown : kernelLocks.Of(file.st, &pid);
            if (holding == Holding::Held) {
                looked.held.push_back(file);
                looked.kernelPids.push_back(pid);
            } else if (holding == Holding::Unknown) {
                looked.cannotTellError = EACCES;
                looked.cannotTell.push_back(file);
            } else if (name != place.name) {
                looked.stale.push_back(file);
            }
        }
        ::closedir(dir);
        ::close(dirFd);
    }
    return looked;
}

// Clears away second forms of the lock's name that nobody holds, which copies
// that were killed left behind: only by a winner, and only where the folder
// lets it. A taker of the same moment whose file it was finds its file
// without its name, and tries again.
void ClearStale(const std::vector<LockFd>& stale) {
    LazyKernelLocks kernelLocks;
    for (const LockFd& file : stale) {
        if (OnSharedNetworkFileSystem(file.path))
            continue;
        struct stat now {};
        if (::lstat(file.path.c_str(), &now) != 0 || !SameInode(now, file.st))
            continue;
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
                ::unlink(file.path.c_str());
            ::close(fd);
        } else {
            long long pid = 0;
            if (kernelLocks.Of(now, &pid) == Holding::Free)
                ::unlink(file.path.c_str());
        }
    }
}

LockOwner ReadOwner(int fd) {
    std::string bytes(kMaxLockText, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return ParseLockFileText(bytes);
}

// The holder named by a lock file. A process of this machine that is gone
// said so before it went and the lock now belongs to a process that could not
// write the file: nobody is named then. With `wait`, a file that does not
// name anybody yet is read again for a while: its holder took the lock a
// moment ago and is about to write its name.
LockOwner NamedBy(int fd, const LockOwner& me, bool wait) {
    LockOwner holder = ReadOwner(fd);
    for (int tries = 0; wait && holder.pid == 0 && tries < 40; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        holder = ReadOwner(fd);
    }
    if (holder.pid != 0 && holder.host == me.host && ::kill(static_cast<pid_t>(holder.pid), 0) != 0 &&
        errno == ESRCH)
        return {};
    return holder;
}

// The account a process of this machine runs as; empty when it is gone.
std::string AccountOfProcess(long long pid) {
    struct stat st {};
    if (pid <= 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return {};
    return UserName(st.st_uid);
}

// Who holds the lock, from the files found held: the first that names a
// running copy, else the process the kernel's table gives. The account is
// the holding process's where this machine runs it, else the file's owner.
FileLock::Result HeldBy(const std::vector<LockFd>& held, const std::vector<long long>& kernelPids,
                        const LockOwner& me) {
    FileLock::Result result;
    result.outcome = FileLock::Outcome::HeldElsewhere;
    std::size_t which = 0;
    for (const bool wait : {false, true}) {
        for (std::size_t i = 0; i < held.size() && result.holder.pid == 0; ++i) {
            if (held[i].fd >= 0)
                result.holder = NamedBy(held[i].fd, me, wait);
            which = i;
        }
        if (result.holder.pid != 0)
            break;
        which = 0;
    }
    if (result.holder.pid == 0 && !held.empty()) {
        long long pid = kernelPids.empty() ? 0 : kernelPids[0];
        if (pid == 0)
            KernelLockHolder(held[0].st, &pid);
        if (pid != 0) {
            result.holder.pid = pid;
            result.holder.host = me.host;
        }
    }
    if (!held.empty()) {
        result.lockPath = held[which].path;
        result.lockUser = OtherUser(held[which].st);
    }
    if (result.holder.host == me.host)
        result.holder.user = AccountOfProcess(result.holder.pid);
    if (result.holder.user.empty() && !held.empty())
        result.holder.user = UserName(held[which].st.st_uid);
    return result;
}

void CloseAll(std::vector<LockFd>& files) {
    for (const LockFd& f : files)
        if (f.fd >= 0)
            ::close(f.fd);
    files.clear();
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
    me.user = UserName(::geteuid());
    return me;
}

std::string LockFileText(const LockOwner& owner) {
    return Utf8ToGbk("pid=" + std::to_string(owner.pid) + "\nhost=" + owner.host + "\ndisplay=" + owner.display +
                     "\n");
}

LockOwner ParseLockFileText(const std::string& bytes) {
    LockOwner owner;
    const std::string text = GbkToUtf8(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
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
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto began = std::chrono::steady_clock::now();
        std::vector<LockFd> held;
        bool seenHeld = false;
        for (const std::string& folder : own) {
            AtName at = TakeAtName(folder, place.name, me);
            if (at.kind == AtName::Own) {
                held.insert(held.end(), at.files.begin(), at.files.end());
                continue;
            }
            LetGo(held);
            if (at.kind == AtName::Held) {
                if (at.found.fd >= 0)
                    ::close(at.found.fd);
                seenHeld = true;
                break;
            }
            result.error = at.error;
            result.lockPath = at.found.path;
            if (at.kind == AtName::CannotTell)
                result.lockUser = OtherUser(at.found.st);
            return result;
        }
        if (!seenHeld) {
            // Holding its own, the taker looks at every other file of the
            // lock: of two takers at one moment, the later to look sees the
            // other's.
            Looked looked = LookAtOthers(place, held);
            if (looked.held.empty() && looked.cannotTell.empty()) {
                // A file of the taker's that lost its name meanwhile guards
                // nothing.
                const bool named = std::all_of(held.begin(), held.end(), [](const LockFd& h) {
                    struct stat now {};
                    return ::lstat(h.path.c_str(), &now) == 0 && SameInode(now, h.st);
                });
                if (!named) {
                    LetGo(held);
                    continue;
                }
                ClearStale(looked.stale);
                HeldPaths().insert(key);
                Result taken;
                taken.outcome = Outcome::Taken;
                std::vector<Held> files;
                for (const LockFd& h : held)
                    files.push_back({h.path, h.fd, h.own});
                taken.lock.reset(new FileLock(key, std::move(files)));
                return taken;
            }
            LetGo(held);
            CloseAll(looked.held);
            CloseAll(looked.cannotTell);
        }
        // What held a file of the lock while the taker held its own may be a
        // copy that has the lock, or another taker of this moment, which
        // lets go as this one did. Looked at again holding nothing: a file
        // still held is the holder's; when none is, the takers try again,
        // each after a pause of random length, so that one of them is first.
        Looked again = LookAtOthers(place, {});
        if (!again.held.empty()) {
            Result refused = HeldBy(again.held, again.kernelPids, me);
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
        const auto span = std::chrono::steady_clock::now() - began;
        const auto most = std::chrono::duration_cast<std::chrono::microseconds>(span) * (2 << std::min(attempt, 4)) +
                          std::chrono::milliseconds(2);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, static_cast<long long>(most.count()))(random)));
    }
    result.error = EAGAIN;
    return result;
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

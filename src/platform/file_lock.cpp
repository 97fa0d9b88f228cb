#include "platform/file_lock.h"

#include "platform/paths.h"
#include "platform/safe_save.h"
#include "platform/text.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
constexpr std::size_t kMaxLockText = 4096;
// Every user who shares a folder may read who holds it.
constexpr mode_t kLockFileMode = 0644;
// A name longer than this is shortened and told apart by a hash of it.
constexpr std::size_t kMaxNameInLock = 200;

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
// enough for the file system.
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

LockOwner ReadOwner(int fd) {
    std::string bytes(kMaxLockText, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return ParseLockFileText(bytes);
}

// The holder named by a lock file, once it has said who it is. A process of
// this machine that is gone said so before it went and the lock now belongs to
// a process that could not write the file: nobody is named then.
LockOwner HolderOf(int fd, const LockOwner& me) {
    LockOwner holder;
    for (int tries = 0; tries < 40; ++tries) {
        holder = ReadOwner(fd);
        if (holder.pid != 0)
            break;
        // It took the lock a moment ago and is about to write its name.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (holder.pid != 0 && holder.host == me.host && ::kill(static_cast<pid_t>(holder.pid), 0) != 0 &&
        errno == ESRCH)
        return {};
    return holder;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

LockFileKind KindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return LockFileKind::File;
    if (S_ISDIR(st.st_mode))
        return LockFileKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return LockFileKind::Fifo;
    if (S_ISLNK(st.st_mode))
        return LockFileKind::Link;
    return LockFileKind::Other;
}

std::string UserName(uid_t uid) {
    const std::string name = AccountName(uid);
    return name.empty() ? "uid " + std::to_string(static_cast<unsigned long long>(uid)) : name;
}

// The user a lock file belongs to, when that is not the taker.
std::string OtherUser(const struct stat& st) {
    return st.st_uid == ::geteuid() ? std::string() : UserName(st.st_uid);
}

// Something else than a file stands at the lock's place: refused by what it is.
FileLock::Result NotAFile(const std::string& lockPath, const struct stat& st) {
    FileLock::Result result;
    result.lockPath = lockPath;
    result.kind = KindOf(st);
    result.error = result.kind == LockFileKind::Folder ? EISDIR
                   : result.kind == LockFileKind::Link ? ELOOP
                                                        : EINVAL;
    return result;
}

// Whether a process of this machine holds a kernel lock (flock) on the file,
// as the kernel's table of locks says; the holder's process number, 0 when
// it is not known.
enum class Holding { Held, Free, Unknown };
Holding KernelLockHolder(const struct stat& st, long long* pid) {
    *pid = 0;
    std::FILE* table = std::fopen("/proc/locks", "re");
    if (!table)
        return Holding::Unknown;
    Holding found = Holding::Free;
    char line[512];
    while (std::fgets(line, sizeof line, table)) {
        // "1: FLOCK  ADVISORY  WRITE 8704 fe:00:10954583 0 EOF"; a lock that
        // waits shows "->" after the number, and holds nothing yet.
        char type[32] = {};
        char mode[32] = {};
        char access[32] = {};
        long long holder = 0;
        unsigned int deviceMajor = 0;
        unsigned int deviceMinor = 0;
        unsigned long long ino = 0;
        if (std::sscanf(line, "%*d: %31s %31s %31s %lld %x:%x:%llu", type, mode, access, &holder, &deviceMajor,
                        &deviceMinor, &ino) != 7 ||
            std::strcmp(type, "FLOCK") != 0 || ino != static_cast<unsigned long long>(st.st_ino))
            continue;
        // Some file systems show another device number than stat gives: a
        // lock on the same inode number counts as held all the same, only
        // its holder is not named then.
        const bool sameDevice = deviceMajor == major(st.st_dev) && deviceMinor == minor(st.st_dev);
        found = Holding::Held;
        if (sameDevice) {
            *pid = holder > 0 ? holder : 0;
            break;
        }
    }
    std::fclose(table);
    return found;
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

void WriteOwner(int fd, const LockOwner& me) {
    const std::string text = LockFileText(me);
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        (void)written;
    }
}

// Puts a new lock file of the taker's, already locked and naming it, in
// place of the one at lockPath; -1 when the folder does not let it.
int ReplaceWithOwn(const std::string& lockPath, const LockOwner& me) {
    std::string temp = lockPath + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, kLockFileMode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (WriteOwner(fd, me), ::rename(temp.c_str(), lockPath.c_str()) != 0)) {
        ::unlink(temp.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

LockOwner ThisProcessOwner(const std::string& display) {
    LockOwner me;
    me.display = display;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        me.host = host;
    me.pid = static_cast<long long>(::getpid());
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

std::string FolderLockPath(const std::string& folder) {
    const std::string canonical = CanonicalOf(folder.empty() ? "." : folder).string();
    return PersonMayWriteIn(canonical) ? JoinPath(canonical, kFolderLockName) : RuntimeLockPath(canonical);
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
    Result result;
    if (lockPath.empty()) {
        result.outcome = Outcome::Taken;
        return result;
    }
    std::lock_guard<std::mutex> guard(HeldMutex());
    if (HeldPaths().count(lockPath)) {
        result.outcome = Outcome::HeldByThisProcess;
        return result;
    }
    result.lockPath = lockPath;
    auto takenWith = [&lockPath](int fd) {
        HeldPaths().insert(lockPath);
        Result taken;
        taken.outcome = Outcome::Taken;
        taken.lock.reset(new FileLock(lockPath, fd));
        return taken;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Only a file is opened: a FIFO, a device or a folder there is
        // refused by what it is, before anything could wait on it.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
            return NotAFile(lockPath, named);
        // Never follows a link, never blocks on a FIFO put in the lock's place.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | flags, kLockFileMode);
        const int firstError = fd < 0 ? errno : 0;
        bool writable = fd >= 0;
        if (fd < 0 && (firstError == EACCES || firstError == EPERM || firstError == EROFS)) {
            // Another user's lock file: it can still be locked, only not written.
            fd = ::open(lockPath.c_str(), O_RDONLY | flags);
        }
        if (fd < 0) {
            const int error = errno;
            if (::lstat(lockPath.c_str(), &named) == 0) {
                if (!S_ISREG(named.st_mode))
                    return NotAFile(lockPath, named);
                if (error == EACCES || error == EPERM) {
                    // A file this person may not even read: left by a copy of
                    // another user with a narrow umask, or put there. The
                    // kernel's table tells whether anybody holds it.
                    result.lockUser = OtherUser(named);
                    long long pid = 0;
                    const Holding holding = KernelLockHolder(named, &pid);
                    if (holding == Holding::Held) {
                        result.outcome = Outcome::HeldElsewhere;
                        result.holder.pid = pid;
                        if (pid != 0)
                            result.holder.host = me.host;
                        return result;
                    }
                    if (holding == Holding::Free && !OnSharedNetworkFileSystem(lockPath))
                        fd = ReplaceWithOwn(lockPath, me);
                    if (fd < 0) {
                        result.error = error;
                        return result;
                    }
                    return takenWith(fd);
                }
            }
            // The first error says why: the read-only attempt only follows it.
            result.error = firstError != 0 ? firstError : error;
            return result;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return NotAFile(lockPath, held);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                result.outcome = Outcome::HeldElsewhere;
                result.holder = HolderOf(fd, me);
                result.lockUser = OtherUser(held);
            } else {
                result.error = err;
            }
            ::close(fd);
            return result;
        }
        // A holder that ended removes its file: the lock of a name that is gone
        // (or now names a newer file) guards nothing.
        if (::lstat(lockPath.c_str(), &named) != 0 || !SameInode(named, held)) {
            ::close(fd);
            fd = -1;
            continue;
        }
        if (writable && held.st_uid == ::geteuid() && held.st_nlink == 1) {
            if ((held.st_mode & 07777) != kLockFileMode)
                ::fchmod(fd, kLockFileMode);
            WriteOwner(fd, me);
        } else {
            // Another's file, or one with a second name elsewhere, is never
            // written: a file of the taker's takes its place, or where the
            // folder does not let that, it is held as it stands.
            const int own = ReplaceWithOwn(lockPath, me);
            if (own >= 0) {
                ::close(fd);
                fd = own;
            }
        }
        return takenWith(fd);
    }
    result.error = EAGAIN;
    return result;
}

FileLock::~FileLock() {
    if (m_fd < 0)
        return;
    // Removed while still held, so no other copy can take the name in between
    // and lose it again.
    struct stat held {};
    struct stat named {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 && SameInode(held, named))
        ::unlink(m_path.c_str());
    ::close(m_fd);
    std::lock_guard<std::mutex> guard(HeldMutex());
    HeldPaths().erase(m_path);
}

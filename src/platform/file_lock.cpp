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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char kFolderLockName[] = ".~korvante.lock";
constexpr const char kFileLockPrefix[] = ".~lock.";
constexpr const char kFileLockSuffix[] = "#";
constexpr std::size_t kMaxLockText = 4096;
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

// The lock of something in a place the person may not write: in the
// machine's temporary folder, named by what it guards.
std::string TempLockPath(const std::string& guarded, const std::string& fallback) {
    struct stat st {};
    if (::stat(guarded.c_str(), &st) != 0)
        return fallback;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return (temp / ("korvante-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
                    std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".lock"))
        .string();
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
    const std::string beside = JoinPath(canonical, kFolderLockName);
    return PersonMayWriteIn(canonical) ? beside : TempLockPath(canonical, beside);
}

std::string FileLockPath(const std::string& path) {
    const fs::path target = CanonicalOf(ResolveLinksForWrite(path));
    const std::string folder = target.parent_path().string();
    const std::string beside = JoinPath(folder, LockNameFor(target.filename().string()));
    return PersonMayWriteIn(folder) ? beside : TempLockPath(target.string(), beside);
}

FileLock::Result FileLock::Take(const std::string& lockPath, const LockOwner& me) {
    Result result;
    std::lock_guard<std::mutex> guard(HeldMutex());
    if (HeldPaths().count(lockPath)) {
        result.outcome = Outcome::HeldByThisProcess;
        return result;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Never follows a link, never blocks on a FIFO put in the lock's place.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        bool writable = true;
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0644);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // Another user's lock file: it can still be locked, only not written.
            fd = ::open(lockPath.c_str(), O_RDONLY | flags);
            writable = false;
        }
        if (fd < 0) {
            result.error = errno;
            return result;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            result.error = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return result;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                result.outcome = Outcome::HeldElsewhere;
                result.holder = HolderOf(fd, me);
            } else {
                result.error = err;
            }
            ::close(fd);
            return result;
        }
        // A holder that ended removes its file: the lock of a name that is gone
        // (or now names a newer file) guards nothing.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) != 0 || !SameInode(named, held)) {
            ::close(fd);
            continue;
        }
        if (writable) {
            const std::string text = LockFileText(me);
            if (::ftruncate(fd, 0) == 0) {
                const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
                (void)written;
            }
        }
        HeldPaths().insert(lockPath);
        result.outcome = Outcome::Taken;
        result.lock.reset(new FileLock(lockPath, fd));
        return result;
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

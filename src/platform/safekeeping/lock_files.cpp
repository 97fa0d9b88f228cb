#include "platform/safekeeping/lock_files.h"

#include "platform/paths.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lock_internal {

namespace {

// Every user who shares a folder may read who holds it.
constexpr mode_t kLockFileMode = 0644;

}  // namespace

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

}  // namespace lock_internal

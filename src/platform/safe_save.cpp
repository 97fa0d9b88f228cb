#include "platform/safe_save.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char kTempPrefix[] = ".~kv";
constexpr const char kTempSuffix[] = ".tmp";
constexpr const char kBackupSuffix[] = ".old";
constexpr std::size_t kRandomLetters = 6;

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

constexpr const char kReasonSeparator[] = "：";

std::string Describe(const std::string& path, const std::string& reason) {
    return path + kReasonSeparator + reason;
}

std::string Describe(const std::string& path, int err) {
    return Describe(path, SaveFailureReason(err));
}

SaveFaultHook g_faultHook = nullptr;

// The error number a test makes the step fail with; 0 to go on.
int Injected(const std::string& target, const char* step) {
    return g_faultHook ? g_faultHook(target, step) : 0;
}

bool InGroup(gid_t gid) {
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

// The refusal of a save of `name` in the folder open at dirFd; empty when
// the folder may be written into and the file (when there is one) written.
std::string RefusalAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstat(dirFd, &st) == 0 && !PersonMayWrite(st))
        return SaveFailureReason(EACCES);
    if (::fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) && !PersonMayWrite(st))
        return kReadOnlyFileReason;
    return {};
}

// "folder/name" of a path; the folder of a bare name is ".".
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

std::string RandomName(const char* suffix) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string name = kTempPrefix;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[pick(engine)];
    return name + suffix;
}

bool IsTempName(const char* name) {
    const std::size_t prefix = sizeof(kTempPrefix) - 1;
    const std::size_t suffix = sizeof(kTempSuffix) - 1;
    const std::size_t length = std::strlen(name);
    return length == prefix + kRandomLetters + suffix && std::strncmp(name, kTempPrefix, prefix) == 0 &&
           std::strcmp(name + prefix + kRandomLetters, kTempSuffix) == 0;
}

// Temporary files of saves that did not finish (the program ended during
// them): each is locked by its save while that runs, so one that can be
// locked belongs to no save any more.
void RemoveLeftovers(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const unsigned char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool PersonMayWrite(const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

std::string SaveFailureReason(int err) {
    switch (err) {
    case ENAMETOOLONG: return "文件名太长";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不够";
    case EACCES:
    case EPERM: return "没有在这个文件夹里写文件的权限";
    case EROFS: return "磁盘是只读的";
    case ENOENT: return "文件夹不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EISDIR: return "同名的是一个文件夹";
    case ELOOP: return "符号链接太多或成环";
    case EIO: return "读写磁盘时出错";
    case EMFILE:
    case ENFILE: return "同时打开的文件太多";
    case EBUSY:
    case ETXTBSY: return "文件正被使用";
    case EFBIG: return "文件太大";
    case ENOMEM: return "内存不够";
    default: return "系统错误(错误号" + std::to_string(err) + ")";
    }
}

void SetSaveFaultHookForTesting(SaveFaultHook hook) { g_faultHook = hook; }

std::string SaveRefusalReason(const std::string& path) {
    if (path.empty())
        return {};
    std::string folder;
    std::string name;
    SplitPath(ResolveLinksForWrite(path), folder, name);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return {};
    std::string reason = RefusalAt(dirFd, name);
    ::close(dirFd);
    return reason;
}

std::string SaveErrorReason(const std::string& error) {
    const std::size_t at = error.rfind(kReasonSeparator);
    return at == std::string::npos ? error : error.substr(at + sizeof(kReasonSeparator) - 1);
}

std::string SaveReasonLine(const std::string& error) {
    return error.empty() ? std::string() : "\n原因：" + SaveErrorReason(error) + "。";
}

// ---- SafeSaveFile ------------------------------------------------------------

SafeSaveFile::~SafeSaveFile() { Discard(); }

bool SafeSaveFile::Fail(std::string* error, int err) {
    return Fail(error, SaveFailureReason(err));
}

bool SafeSaveFile::Fail(std::string* error, const std::string& reason) {
    SetError(error, Describe(m_target, reason));
    Discard();
    return false;
}

bool SafeSaveFile::Open(const std::string& path, std::string* error) {
    Discard();
    if (path.empty()) {
        SetError(error, "没有给出文件名");
        return false;
    }
    m_target = ResolveLinksForWrite(path);
    std::string folder;
    SplitPath(m_target, folder, m_targetName);
    m_dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return Fail(error, errno);
    // A link still there after every hop names itself round: the write would
    // only replace the link.
    struct stat st {};
    if (::fstatat(m_dirFd, m_targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Fail(error, ELOOP);
    // A folder is never replaced, nor kept aside by a set.
    if (::fstatat(m_dirFd, m_targetName.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
        return Fail(error, EISDIR);
    const std::string refusal = RefusalAt(m_dirFd, m_targetName);
    if (!refusal.empty())
        return Fail(error, refusal);
    RemoveLeftovers(m_dirFd);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempName = RandomName(kTempSuffix);
        const int fd = ::openat(m_dirFd, m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_tempName.clear();
            return Fail(error, errno);
        }
        // Locked before anything is written; another save that cleaned the
        // folder in between took the name away, and a new one is made.
        struct stat held {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || held.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
    }
    if (m_fd < 0) {
        m_tempName.clear();
        return Fail(error, EEXIST);
    }
    m_tempPath = folder == "/" ? "/" + m_tempName : folder + "/" + m_tempName;
    // The new file keeps the old one's permissions; a new one gets the usual
    // 0666 less the umask rather than the private 0600 it was made with.
    mode_t mode;
    if (::fstatat(m_dirFd, m_targetName.c_str(), &st, 0) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
    return true;
}

bool SafeSaveFile::Write(const void* data, std::size_t size, std::string* error) {
    if (m_fd < 0)
        return Fail(error, EBADF);
    if (const int err = Injected(m_target, "write"))
        return Fail(error, err);
    if (!WriteAll(m_fd, static_cast<const unsigned char*>(data), size))
        return Fail(error, errno);
    return true;
}

bool SafeSaveFile::Flush(std::string* error) {
    if (m_fd < 0)
        return Fail(error, EBADF);
    if (::fsync(m_fd) != 0)
        return Fail(error, errno);
    return true;
}

bool SafeSaveFile::Commit(std::string* error) {
    if (!Flush(error))
        return false;
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_targetName.c_str()) != 0)
        return Fail(error, errno);
    Committed();
    return true;
}

void SafeSaveFile::Committed() {
    // Make the rename itself durable.
    ::fsync(m_dirFd);
    m_tempName.clear();
    Discard();
}

void SafeSaveFile::Discard() {
    if (m_dirFd >= 0 && !m_tempName.empty())
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_tempPath.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
}

// ---- SafeSave ----------------------------------------------------------------

bool SafeSave(const std::string& path, const void* data, std::size_t size, std::string* error) {
    SafeSaveFile file;
    return file.Open(path, error) && file.Write(data, size, error) && file.Commit(error);
}

bool SafeSave(const std::string& path, std::string_view bytes, std::string* error) {
    return SafeSave(path, bytes.data(), bytes.size(), error);
}

bool SafeSave(const std::string& path, const std::vector<unsigned char>& bytes,
              std::string* error) {
    return SafeSave(path, bytes.data(), bytes.size(), error);
}

// ---- SafeSaveSet -------------------------------------------------------------

namespace {

// A file system that keeps no second name for a file says so in one of these.
bool NoHardLinks(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS ||
           err == EMLINK;
}

// Keeps the old file aside under a second name, so that the rename that
// follows replaces the target in one step and the old bytes can come back:
// a hard link where the file system makes one, else the old file itself
// renamed (*moved). False with err when neither can be done.
bool KeepAside(const SafeSaveFile& file, std::string& backup, bool& moved, int& err) {
    const int dirFd = file.FolderFd();
    const char* target = file.TargetName().c_str();
    moved = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = RandomName(kBackupSuffix);
        err = Injected(file.Target(), "link");
        if (err == 0) {
            if (::linkat(dirFd, target, dirFd, backup.c_str(), 0) == 0)
                return true;
            err = errno;
        }
        if (err == EEXIST)
            continue;
        if (!NoHardLinks(err))
            break;
        struct stat st {};
        if (::fstatat(dirFd, target, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            break;  // only a file is moved aside
        if (::fstatat(dirFd, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;  // the rename would replace that file
        if (::renameat(dirFd, target, dirFd, backup.c_str()) == 0) {
            moved = true;
            return true;
        }
        err = errno;
        break;
    }
    backup.clear();
    return false;
}

}  // namespace

SafeSaveSet::~SafeSaveSet() { Discard(); }

void SafeSaveSet::Discard() { m_entries.clear(); }

bool SafeSaveSet::Stage(const std::string& path, std::string_view bytes, std::string* error) {
    Entry entry;
    entry.file = std::make_unique<SafeSaveFile>();
    if (!path.empty()) {
        const std::string target = ResolveLinksForWrite(path);
        if (const int err = Injected(target, "stage")) {
            SetError(error, Describe(target, err));
            return false;
        }
    }
    if (!entry.file->Open(path, error) || !entry.file->Write(bytes.data(), bytes.size(), error) ||
        !entry.file->Flush(error))
        return false;
    m_entries.push_back(std::move(entry));
    return true;
}

void SafeSaveSet::RollBack(std::size_t failed) {
    for (std::size_t i = failed + 1; i-- > 0;) {
        Entry& e = m_entries[i];
        SafeSaveFile& f = *e.file;
        const int dirFd = f.FolderFd();
        const char* target = f.TargetName().c_str();
        if (i < failed) {
            // Replaced: the old file comes back over the new one, or the new
            // file goes where there was none.
            if (!e.backup.empty())
                ::renameat(dirFd, e.backup.c_str(), dirFd, target);
            else
                ::unlinkat(dirFd, target, 0);
            f.Committed();  // its temporary is the target that was just removed or put back
        } else if (e.movedAside) {
            ::renameat(dirFd, e.backup.c_str(), dirFd, target);
        } else if (!e.backup.empty()) {
            ::unlinkat(dirFd, e.backup.c_str(), 0);
        }
        e.backup.clear();
        e.movedAside = false;
    }
}

bool SafeSaveSet::Commit(std::string* error, std::string* failedPath) {
    std::size_t done = 0;
    int err = 0;
    for (; done < m_entries.size(); ++done) {
        Entry& e = m_entries[done];
        SafeSaveFile& f = *e.file;
        struct stat st {};
        if (::fstatat(f.FolderFd(), f.TargetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !KeepAside(f, e.backup, e.movedAside, err))
            break;
        if ((err = Injected(f.Target(), "commit")) != 0)
            break;
        if (::renameat(f.FolderFd(), f.TempName().c_str(), f.FolderFd(), f.TargetName().c_str()) != 0) {
            err = errno;
            break;
        }
    }
    if (done < m_entries.size()) {
        RollBack(done);
        const std::string failed = m_entries[done].file->Target();
        SetError(error, Describe(failed, err));
        if (failedPath) *failedPath = failed;
        Discard();
        return false;
    }
    for (Entry& e : m_entries) {
        if (!e.backup.empty())
            ::unlinkat(e.file->FolderFd(), e.backup.c_str(), 0);
        e.backup.clear();
        e.file->Committed();
    }
    m_entries.clear();
    return true;
}

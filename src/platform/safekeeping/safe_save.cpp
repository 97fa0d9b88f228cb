#include "platform/safekeeping/safe_save.h"

#include "platform/paths.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace save_detail;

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

}  // namespace

namespace save_detail {

int Injected(const std::string& target, const char* step) {
    return g_faultHook ? g_faultHook(target, step) : 0;
}

std::string RandomName(const char* suffix) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string name = kPrefix;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[pick(engine)];
    return name + suffix;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsOwnName(const char* name, const char* suffix) {
    const std::size_t prefix = sizeof(kPrefix) - 1;
    const std::size_t length = std::strlen(name);
    return length == prefix + kRandomLetters + std::strlen(suffix) && std::strncmp(name, kPrefix, prefix) == 0 &&
           std::strcmp(name + prefix + kRandomLetters, suffix) == 0;
}

}  // namespace save_detail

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
    SplitPath(m_target, m_folder, m_targetName);
    m_dirFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return Fail(error, errno);
    // A link still there after every hop names itself round: the write would
    // only replace the link.
    struct stat st {};
    if (::fstatat(m_dirFd, m_targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Fail(error, ELOOP);
    // A folder is never replaced, nor kept aside by a set; nor is anything
    // else that is no file (a FIFO, a device, a socket).
    if (::fstatat(m_dirFd, m_targetName.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? Fail(error, EISDIR) : Fail(error, std::string("同名的不是一个文件"));
    const std::string refusal = RefusalAt(m_dirFd, m_targetName);
    if (!refusal.empty())
        return Fail(error, refusal);
    for (const std::string& note : CleanFolder(m_dirFd, m_folder))
        Notice(note);
    // While it is written, the temporary of an old file is the person's
    // alone; it takes the old file's rights when it is flushed. A new file
    // gets what the folder gives (the umask, or the folder's default ACL).
    const bool replaces = ::fstatat(m_dirFd, m_targetName.c_str(), &st, 0) == 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempName = RandomName(kTempSuffix);
        const int fd = ::openat(m_dirFd, m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                replaces ? 0600 : 0666);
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
    m_tempPath = m_folder == "/" ? "/" + m_tempName : m_folder + "/" + m_tempName;
    return true;
}

bool SafeSaveFile::Write(const void* data, std::size_t size, std::string* error) {
    if (m_fd < 0)
        return Fail(error, EBADF);
    if (const int err = Injected(m_target, "write"))
        return Fail(error, err);
    if (!WriteAll(m_fd, data, size))
        return Fail(error, errno);
    return true;
}

bool SafeSaveFile::Flush(std::string* error) {
    if (m_fd < 0)
        return Fail(error, EBADF);
    m_rightsNote = KeepRights(m_fd, m_dirFd, m_folder, m_targetName, m_target);
    if (::fsync(m_fd) != 0)
        return Fail(error, errno);
    return true;
}

bool SafeSaveFile::Commit(std::string* error) {
    if (!Flush(error))
        return false;
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_targetName.c_str()) != 0)
        return Fail(error, errno);
    const std::string note = m_rightsNote;
    Committed();
    Notice(note);
    return true;
}

void SafeSaveFile::Committed(bool syncFolder) {
    // Make the rename itself durable.
    if (syncFolder)
        ::fsync(m_dirFd);
    m_tempName.clear();
    Discard();
}

void SafeSaveFile::Discard() {
    if (m_dirFd >= 0 && !m_tempName.empty())
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_tempPath.clear();
    m_rightsNote.clear();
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

// Keeps the old file aside under the name `backup` (chosen and written into
// the set's journal beforehand), so that the rename that follows replaces
// the target in one step and the old bytes can come back: a hard link where
// the file system makes one, else the old file itself renamed (*moved).
// False with err when neither can be done.
bool KeepAside(const SafeSaveFile& file, const std::string& backup, bool& moved, int& err) {
    const int dirFd = file.FolderFd();
    const char* target = file.TargetName().c_str();
    moved = false;
    err = Injected(file.Target(), "link");
    if (err == 0) {
        if (::linkat(dirFd, target, dirFd, backup.c_str(), 0) == 0)
            return true;
        err = errno;
    }
    if (!NoHardLinks(err))
        return false;
    struct stat st {};
    if (::fstatat(dirFd, target, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;  // only a file is moved aside
    if (::fstatat(dirFd, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        err = EEXIST;  // the rename would replace that file
        return false;
    }
    if (::renameat(dirFd, target, dirFd, backup.c_str()) != 0) {
        err = errno;
        return false;
    }
    moved = true;
    return true;
}

// A name for an old file kept aside that no file in the folder has, nor
// another file of the set.
std::string UnusedBackupName(int dirFd, const std::vector<std::string>& taken) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomName(kBackupSuffix);
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            std::find(taken.begin(), taken.end(), name) == taken.end())
            return name;
    }
    return RandomName(kBackupSuffix);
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
        Injected(f.Target(), "undo");
        if (i < failed) {
            // Replaced: the old file comes back over the new one, or the new
            // file goes where there was none.
            if (e.hadOld)
                ::renameat(dirFd, e.backup.c_str(), dirFd, target);
            else
                ::unlinkat(dirFd, target, 0);
            f.Committed();  // its temporary is the target that was just removed or put back
        } else if (e.movedAside) {
            ::renameat(dirFd, e.backup.c_str(), dirFd, target);
        } else if (e.hadOld) {
            ::unlinkat(dirFd, e.backup.c_str(), 0);  // a second name, or none made yet
        }
        e.movedAside = false;
    }
}

bool SafeSaveSet::Commit(std::string* error, std::string* failedPath) {
    if (m_entries.empty())
        return true;
    // What the set is about to do goes into its journal before anything is
    // renamed, old files' names aside included.
    std::vector<SetMember> members;
    std::vector<std::string> backups;
    // The digests of the old and the new bytes are read side by side: a
    // large library's take the time of one.
    std::vector<std::future<std::string>> identities;
    for (Entry& e : m_entries) {
        SafeSaveFile& f = *e.file;
        struct stat st {};
        e.hadOld = ::fstatat(f.FolderFd(), f.TargetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        e.backup = e.hadOld ? UnusedBackupName(f.FolderFd(), backups) : std::string();
        backups.push_back(e.backup);
        struct stat temp {};
        const bool written = ::fstatat(f.FolderFd(), f.TempName().c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0;
        const auto identity = [dirFd = f.FolderFd()](bool there, std::string name, struct stat st) {
            return std::async(std::launch::async, [=] { return there ? FileIdentity(dirFd, name, st) : std::string(); });
        };
        identities.push_back(identity(e.hadOld, f.TargetName(), st));
        identities.push_back(identity(written, f.TempName(), temp));
        members.push_back({f.FolderFd(), f.Folder(), f.TargetName(), f.TempName(), e.backup, {}, {}});
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].oldFile = identities[2 * i].get();
        members[i].newFile = identities[2 * i + 1].get();
    }
    SetJournal journal;
    int err = Injected(m_entries.front().file->Target(), "journal");
    std::string unaccepted;
    const bool journaled = err == 0 && journal.Write(members, err, unaccepted);
    if (!journaled && err == 0 && unaccepted.empty())
        err = EIO;
    if (journaled)
        Injected(m_entries.front().file->Target(), "written");
    // What a repair after a crash would refuse is not begun: the set is
    // one its repair will finish or undo.
    if (!unaccepted.empty()) {
        const std::string failedTarget = m_entries.front().file->Target();
        SetError(error, Describe(failedTarget, "万一保存中断，下次启动时不能确认这次保存的记录(" + unaccepted +
                                                   ")，所以没有保存"));
        if (failedPath) *failedPath = failedTarget;
        Discard();
        return false;
    }
    std::size_t done = 0;
    for (; err == 0 && done < m_entries.size(); ++done) {
        Entry& e = m_entries[done];
        SafeSaveFile& f = *e.file;
        if (e.hadOld && !KeepAside(f, e.backup, e.movedAside, err))
            break;
        if ((err = Injected(f.Target(), "commit")) != 0)
            break;
        if (::renameat(f.FolderFd(), f.TempName().c_str(), f.FolderFd(), f.TargetName().c_str()) != 0) {
            err = errno;
            break;
        }
    }
    if (err != 0) {
        const std::size_t failed = std::min(done, m_entries.size() - 1);
        if (journaled) {
            journal.MarkUndo();
            RollBack(failed);
            journal.Remove();
        }
        const std::string failedTarget = m_entries[failed].file->Target();
        SetError(error, Describe(failedTarget, err));
        if (failedPath) *failedPath = failedTarget;
        Discard();
        return false;
    }
    // Every target is replaced: made durable before the old files and the
    // journal go (once for each folder).
    std::vector<struct stat> synced;
    for (Entry& e : m_entries) {
        struct stat folder {};
        if (::fstat(e.file->FolderFd(), &folder) == 0 &&
            std::any_of(synced.begin(), synced.end(), [&folder](const struct stat& s) {
                return s.st_dev == folder.st_dev && s.st_ino == folder.st_ino;
            }))
            continue;
        ::fsync(e.file->FolderFd());
        synced.push_back(folder);
    }
    for (Entry& e : m_entries) {
        Injected(e.file->Target(), "clean");
        if (e.hadOld)
            ::unlinkat(e.file->FolderFd(), e.backup.c_str(), 0);
    }
    Injected(m_entries.front().file->Target(), "end");
    journal.Remove();
    std::vector<std::string> notes;
    for (Entry& e : m_entries) {
        notes.push_back(e.file->RightsNote());
        e.file->Committed(false);
    }
    m_entries.clear();
    for (const std::string& note : notes)
        Notice(note);
    return true;
}

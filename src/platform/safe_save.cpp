#include "platform/safe_save.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Describe(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

// Writes the bytes to a new temporary file beside target (`tag` marks its
// name) and flushes them to the disk; false with *error when that fails, and
// then no temporary is left.
static bool WriteTempFile(const std::string& target, const char* tag, const void* data, std::size_t size,
                   std::string& temp, std::string* error) {
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    temp = folder + "/." + base + tag + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        SetError(error, Describe("cannot create a temporary file for", target, errno));
        return false;
    }
    // The new file keeps the old one's permissions; a new one gets the usual
    // 0666 less the umask rather than mkstemp's private 0600.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    const bool written = WriteAll(fd, static_cast<const unsigned char*>(data), size);
    int err = errno;
    bool ok = written && ::fsync(fd) == 0;
    if (written && !ok)
        err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        SetError(error, Describe("cannot write", target, err));
        return false;
    }
    return true;
}

bool SafeSave(const std::string& path, const void* data, std::size_t size, std::string* error) {
    if (path.empty()) {
        SetError(error, "empty file name");
        return false;
    }
    const std::string target = ResolvePathForWrite(path);
    const std::string folder = FolderOf(target);
    std::string temp;
    if (!WriteTempFile(target, "", data, size, temp, error))
        return false;
    int err = 0;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        SetError(error, Describe("cannot replace", target, err));
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool SafeSave(const std::string& path, std::string_view bytes, std::string* error) {
    return SafeSave(path, bytes.data(), bytes.size(), error);
}

bool SafeSave(const std::string& path, const std::vector<unsigned char>& bytes,
              std::string* error) {
    return SafeSave(path, bytes.data(), bytes.size(), error);
}

// ---------------------------------------------------------------------------

namespace {

SafeSaveSet::FaultHook g_faultHook = nullptr;

bool Injected(const std::string& target, const char* step) {
    return g_faultHook && g_faultHook(target, step);
}

// A new temporary name beside target (mkstemp keeps it unique).
bool MakeTemp(const std::string& target, const char* tag, std::string& temp, int& fd, int& err) {
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    temp = folder + "/." + base + tag + ".XXXXXX";
    fd = ::mkstemp(temp.data());
    err = errno;
    return fd >= 0;
}

}  // namespace

void SafeSaveSet::SetFaultHookForTesting(FaultHook hook) { g_faultHook = hook; }

SafeSaveSet::~SafeSaveSet() { Discard(); }

void SafeSaveSet::Discard() {
    for (const Entry& e : m_entries)
        if (!e.temp.empty()) ::unlink(e.temp.c_str());
    m_entries.clear();
}

bool SafeSaveSet::Stage(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        SetError(error, "empty file name");
        return false;
    }
    Entry entry;
    entry.target = ResolvePathForWrite(path);
    if (Injected(entry.target, "stage")) {
        SetError(error, Describe("cannot write", entry.target, EIO));
        return false;
    }
    if (!WriteTempFile(entry.target, "", bytes.data(), bytes.size(), entry.temp, error))
        return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool SafeSaveSet::Commit(std::string* error, std::string* failedPath) {
    std::size_t done = 0;
    bool ok = true;
    int err = 0;
    for (; done < m_entries.size(); ++done) {
        Entry& e = m_entries[done];
        // The old file is kept aside under a hard link, so the rename below
        // replaces the target in one step and the old bytes can come back.
        if (::access(e.target.c_str(), F_OK) == 0) {
            int fd = -1;
            if (!MakeTemp(e.target, ".old", e.backup, fd, err)) {
                ok = false;
                break;
            }
            ::close(fd);
            ::unlink(e.backup.c_str());
            if (::link(e.target.c_str(), e.backup.c_str()) != 0) {
                err = errno;
                e.backup.clear();
                ok = false;
                break;
            }
        }
        if (Injected(e.target, "commit")) {
            err = EIO;
            ok = false;
            break;
        }
        if (::rename(e.temp.c_str(), e.target.c_str()) != 0) {
            err = errno;
            ok = false;
            break;
        }
        e.temp.clear();
    }
    if (!ok) {
        // Put back what was replaced, newest first, and the failed entry's link.
        for (std::size_t i = done + 1; i-- > 0;) {
            Entry& e = m_entries[i];
            if (i < done) {
                if (!e.backup.empty())
                    ::rename(e.backup.c_str(), e.target.c_str());
                else
                    ::unlink(e.target.c_str());
            } else if (!e.backup.empty()) {
                ::unlink(e.backup.c_str());
            }
            e.backup.clear();
        }
        SetError(error, Describe("cannot replace", m_entries[done].target, err));
        if (failedPath) *failedPath = m_entries[done].target;
        Discard();
        return false;
    }
    std::string lastFolder;
    for (Entry& e : m_entries) {
        if (!e.backup.empty()) ::unlink(e.backup.c_str());
        e.backup.clear();
        const std::string folder = FolderOf(e.target);
        if (folder == lastFolder) continue;
        lastFolder = folder;
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    m_entries.clear();
    return true;
}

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

bool SafeSave(const std::string& path, const void* data, std::size_t size, std::string* error) {
    if (path.empty()) {
        SetError(error, "empty file name");
        return false;
    }
    const std::string target = ResolvePathForWrite(path);
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp = folder + "/." + base + ".XXXXXX";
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

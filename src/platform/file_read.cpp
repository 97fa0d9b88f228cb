/*
 * Reads whole regular files, and byte ranges of already open files, without hanging on FIFOs or
 * devices, and reports each failure as a status plus detail flags instead of throwing.
 * ReadRegularFile opens without blocking, checks the kind on the open descriptor and bounds the
 * size both before and during reading. FileReadMessage and FileReadReason then turn that status
 * and detail into the program's words.
 */
#include "platform/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PathKind KindOfPath(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes,
                               FileReadDetail* detail)
{
    bytes.clear();
    FileReadDetail ignored;
    FileReadDetail& said = detail ? *detail : ignored;
    said = {};
    int fd;
    // Non-blocking, so that opening a FIFO returns at once; the kind is checked
    // on the open descriptor, so nothing can be swapped in between.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means some part of the path is not a folder, so nothing can stand at it.
        if (error == ENOENT || error == ENOTDIR) return FileReadStatus::Missing;
        struct stat st {};
        // After a failed open, stat tells a folder or special file (NotAFile) apart from a refused
        // or broken one; a failing stat falls through to Unreadable.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            said.folder = S_ISDIR(st.st_mode);
            return FileReadStatus::NotAFile;
        }
        said.noRight = error == EACCES || error == EPERM;
        return FileReadStatus::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FileReadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        said.folder = S_ISDIR(st.st_mode);
        return FileReadStatus::NotAFile;
    }
    // Early refusal: with maxBytes 100 and a size of 150, nothing is read.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileReadStatus::TooLarge;
    }
    // Read to the end rather than trusting the size: the file may change.
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            said.noRight = errno == EACCES || errno == EPERM;
            ::close(fd);
            return FileReadStatus::Unreadable;
        }
        if (n == 0) break;
        // With maxBytes 100, 90 bytes held and n of 20, the total of 110 gives TooLarge. bytes
        // stays empty because out is moved into it only on success.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return FileReadStatus::TooLarge;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(out);
    return FileReadStatus::Read;
}

std::size_t ReadAt(int fd, void* out, std::size_t size, std::int64_t offset)
{
    auto* p = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < size) {
        const auto at = static_cast<off_t>(offset + static_cast<std::int64_t>(done));
        const ssize_t n = ::pread(fd, p + done, size - done, at);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the file's end. An error also stops the loop, and the caller sees it only as a
        // short count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string FileReadMessage(FileReadStatus status, const std::string& name)
{
    switch (status) {
    case FileReadStatus::Read: return {};
    case FileReadStatus::Missing: return "文件" + name + "不存在!";
    case FileReadStatus::NotAFile: return name + "不是一个文件!";
    case FileReadStatus::TooLarge: return "文件" + name + "太大,未能读入!";
    case FileReadStatus::Unreadable: break;
    }
    return "不能打开文件" + name + "!";
}

std::string FileReadReason(FileReadStatus status, const FileReadDetail& detail)
{
    switch (status) {
    case FileReadStatus::Read:
    case FileReadStatus::Missing: return {};
    case FileReadStatus::NotAFile: return detail.folder ? "是一个文件夹,不是文件" : "不是一个文件";
    case FileReadStatus::TooLarge: return "太大,未能读入";
    case FileReadStatus::Unreadable: break;
    }
    // noRight is set only when open or read failed with EACCES or EPERM.
    return detail.noRight ? "不能读(这个账户没有读它的权限)" : "读不出来";
}

// Reading a whole file that a user may have replaced by anything: a folder, a
// FIFO, a device. Such a thing is refused by kind, never opened in a way that
// blocks (a FIFO without a writer would hang the window), and nothing throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What stands at a path (symbolic links followed).
enum class PathKind { Missing, RegularFile, Other };
PathKind KindOfPath(const std::string& path);

enum class FileReadStatus {
    Read,        // every byte is in the buffer
    Missing,     // nothing stands at the path
    NotAFile,    // a folder, FIFO, device or socket stands there
    TooLarge,    // more than the caller's bound
    Unreadable,  // it could not be opened or read to its end
};

// What a read that did not come whole ran into, where the status alone does
// not say: the account may not read the file, or what stands there is a
// folder.
struct FileReadDetail {
    bool noRight = false;
    bool folder = false;
};

// Reads the regular file at path (the exact name) whole into bytes, at most
// maxBytes of it. On anything but Read, bytes is left empty (and `detail`,
// where given, says more).
FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes,
                               std::size_t maxBytes = std::size_t(1) << 30, FileReadDetail* detail = nullptr);

// Reads up to `size` bytes of the file open at fd, from `offset` on, into out,
// going on after a call a signal interrupted: how many it read, fewer only at
// the file's end or on an error.
std::size_t ReadAt(int fd, void* out, std::size_t size, std::int64_t offset);

// The program's own words for a status, naming the file: "文件<name>不是一个文件!"
// and so on; empty for Read.
std::string FileReadMessage(FileReadStatus status, const std::string& name);
// Why a file was not read, in words that follow its name ("是一个文件夹",
// "不能读(这个账户没有读它的权限)"); empty for Read and Missing.
std::string FileReadReason(FileReadStatus status, const FileReadDetail& detail);

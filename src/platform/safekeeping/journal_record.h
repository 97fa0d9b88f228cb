// The journal of a set save as it lies on the disk and as the repair reads
// it; nothing outside the save layer includes this.
#pragma once
#include "platform/safekeeping/save_internal.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace save_detail::journal {

// "KVSET1 " and the kind: the whole journal of a set, or another folder's
// journal that points to it.
inline constexpr char kMagic[] = "KVSET1 ";
inline constexpr char kWhole = 'C';
inline constexpr char kPointing = 'P';
inline constexpr std::size_t kMaxJournal = 1 << 20;
inline constexpr std::size_t kMaxSetFolders = 100;
inline constexpr std::size_t kMaxSetFiles = 1000;

struct JournalFile {
    std::string folder;  // relative to the journal's folder ("." for its own), or absolute
    std::string target, temp, backup;  // backup empty: there was no old file
    // FileIdentity of the old file and of the new one; empty where the
    // journal (of an older version) does not say.
    std::string oldFile, newFile;
};

struct Journal {
    bool whole = false;  // written to its end
    char state = 0;
    // The whole journal: the other folders' journals; a pointing one: the whole one.
    std::vector<std::pair<std::string, std::string>> journals;
    std::vector<JournalFile> files;
};

// The journal's text read and written.
Journal Parse(const std::string& text);
// The journal open at fd, up to kMaxJournal bytes.
std::string Read(int fd);
std::string Hex(const std::string& bytes);
bool Unhex(const std::string& hex, std::string& bytes);
std::string FileLine(const std::string& folder, const SetMember& m);

// The marker of a set that puts its old files back: its journal's name with
// the marker's ending.
std::string UndoMarkerOf(const std::string& journal);

// The way from one folder to another, as the journal names it, and the
// folder a way from `folder` leads to.
std::string RelativeFolder(const std::string& from, const std::string& to);
std::string Within(const std::string& folder, const std::string& rel);

bool Exists(int dirFd, const std::string& name, struct stat* st = nullptr);
inline bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// fsync that a file system without it (some FUSE ones) does not fail.
bool Sync(int fd);

// Whether `identity` is what this version records of a file (FileIdentity).
bool IsIdentity(const std::string& identity);
// Which of the two files a journal recorded (FileIdentity; empty where it
// records none) the file `name` (`st`) of the folder open at dirFd is, by its
// bytes: the old one, the new one (both, where the set wrote the bytes that
// stood there), or neither, a file that came since. A file whose bytes
// cannot be read to their end is neither.
void Recognise(int dirFd, const std::string& name, const struct stat& st, const std::string& oldFile,
               const std::string& newFile, bool& isOld, bool& isNew);

// The SHA-256 digest of `bytes`, as hexadecimal.
std::string Sha256OfText(const std::string& bytes);

// Removes a file this process holds open and locked (see the definition).
void RemoveHeld(int dirFd, const std::string& name, int fd);

}  // namespace save_detail::journal

// What the parts of a folder's or a file's lock share: the names of its
// files, a file of the lock as a taker has it open, and the account names
// a taker tells.
#pragma once
#include "platform/safekeeping/file_lock.h"

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace lock_internal {

// The second form of a lock's name ends in a dot and this many letters or
// digits (as mkostemp makes them).
constexpr std::size_t kSecondFormLetters = 6;
// A taker's new file has this name before it is locked, which is not one of
// the lock's: a dot, "new-" and six letters or digits after the lock's name.
constexpr char kTemporaryStem[] = ".new-";
// The line a taker adds to its files once it holds the lock: until then it
// may still let go for a taker of the same moment.
constexpr char kTakenLine[] = "taken\n";

inline bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file of a lock this process holds, or a lock file in its way.
struct LockFd {
    std::string path;
    int fd = -1;
    bool own = false;  // the taker's own: removed when it lets go
    struct stat st {};
    std::vector<long long> holders;  // in the way: the processes the kernel's table gives
    bool network = false;            // found on a disk other machines share
};

// Where a lock lies, and the names of its files (lock_place.cpp).
LockPlace PlaceOf(const std::string& lockPath);
bool PersonMayWriteIn(const std::string& folder);
bool IsLockFileName(const std::string& entry, const std::string& name);
bool IsTemporaryName(const std::string& entry, const std::string& name);

// Texts and accounts (lock_holder.cpp).
std::vector<std::string> LinesOf(const std::string& text);
std::string UserName(uid_t uid);
std::string OtherUser(const struct stat& st);

}  // namespace lock_internal

// Naming who holds a lock, from the files found held.
#pragma once
#include "platform/safekeeping/lock_internal.h"

#include <optional>
#include <string>
#include <vector>

namespace lock_internal {

// The takers behind lock files found held: the files one process holds (as
// the kernel's table gives it) are one taker's, which came when the latest
// of them came to its name (one it holds as it stands may be old); a file
// whose holder the table does not show stands alone. A taker that says it
// took the lock comes first (saying so changes its file, and with it the
// time the file seems to have come), then the earliest.
struct Taker {
    long long pid = 0;
    std::vector<const LockFd*> files;
    struct stat latest {};
    // A copy of the program: a file of its own names its process. A copy
    // either takes the lock or lets go of it within a few looks of its own.
    bool copy = false;
    bool took = false;  // it says that it took the lock
    const LockFd* named = nullptr;  // the file that names it
};

std::string ReadText(int fd);
// When process `pid` started, in the kernel's ticks since the machine
// started; 0 where that cannot be read.
long long StartOf(long long pid);
LockOwner ReadOwner(int fd);
std::optional<uid_t> RealUserOf(long long pid);
bool CameEarlier(const struct stat& a, const struct stat& b);
std::vector<Taker> TakersOf(const std::vector<LockFd>& held, const std::string& host);
FileLock::Result HeldBy(const std::vector<LockFd>& held, const LockOwner& me);

}  // namespace lock_internal

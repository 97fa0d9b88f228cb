// The kernel's table of locks, and whether a process holds a lock file.
#pragma once
#include "platform/safekeeping/lock_internal.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lock_internal {

// Which processes of this machine hold kernel locks on which files, as the
// kernel's table of locks said when it was read: flock locks of either mode,
// and the POSIX and open-file locks any process that may open a file can put
// on it, so that a file held in any mode counts as held. Read once for all
// the files a taker looks at, which may be thousands, and the table as long.
enum class Holding { Held, Free, Unknown };
class KernelLocks {
public:
    // The kernel gives the table a page at a time, each as the table stands
    // then: where locks listed on an earlier page went meanwhile, the rest
    // move up, and a lock held all along may be on no page, or the table
    // may seem to end early. Where a reading did not come whole in its
    // first page, a `thorough` table looks for a file no reading shows in
    // further readings, made as they are needed and kept for the other
    // files; a file any reading shows counts as held, as the first reading
    // that shows it gives it. One that is not thorough goes by its first
    // reading.
    explicit KernelLocks(bool thorough) : m_thorough(thorough) { m_read = ReadOnce(); }

    bool Read() const { return m_read; }
    // Whether a reading may have missed a lock held all along.
    bool MayMiss() const { return m_mayMiss; }
    void BeThorough() { m_thorough = true; }

    // Whether a process holds a lock on the file, and the holders' process
    // numbers as far as they are known. Some file systems show another
    // device number than stat gives: a lock on the same inode number counts
    // as held all the same (`exact` false), only its holder is not named.
    Holding Of(const struct stat& st, std::vector<long long>* pids, bool* exact);

private:
    struct Entry {
        long long pid = 0;
        unsigned int deviceMajor = 0;
        unsigned int deviceMinor = 0;
    };
    using Reading = std::unordered_multimap<unsigned long long, Entry>;

    // One more reading of the whole table; false where it cannot be read to
    // its end.
    bool ReadOnce();

    bool m_thorough = false;
    bool m_read = false;
    bool m_mayMiss = false;
    bool m_stoodStill = false;  // a reading came the same as the one before
    std::string m_lastText;
    std::vector<Reading> m_readings;
};

// The table of locks read at the first file that needs it, then kept for
// the rest of one look.
class LazyKernelLocks {
public:
    explicit LazyKernelLocks(bool thorough = true) : m_thorough(thorough) {}
    KernelLocks& Table() {
        if (!m_table)
            m_table.emplace(m_thorough);
        return *m_table;
    }
    // Read anew at the next file that needs it.
    void Forget() { m_table.reset(); }
    bool MayMiss() const { return m_table && m_table->MayMiss(); }
    void BeThorough() {
        m_thorough = true;
        if (m_table)
            m_table->BeThorough();
    }

private:
    bool m_thorough = true;
    std::optional<KernelLocks> m_table;
};

// The readings of the kernel's table this thread made since it was last set
// to 0.
int& TableReadings();

bool OnSharedNetworkFileSystem(const std::string& path);
Holding TryHolding(int fd, bool network, int* error);
// Whether a POSIX or open-file lock holds any part of the open file `fd`.
bool HeldByRangeLock(int fd);
// Whether a try of the open file `fd` finds every holder: on a disk of this
// machine that keeps one lock per file. A disk in user space (FUSE) may give
// one file a lock of its own for every name it was reached by, which only
// the kernel's table shows held all the same.
bool TryTellsAll(int fd);
// Whether a process holds the open file `fd` in any mode, as an exclusive
// try of a moment (let go at once) and the POSIX-lock test find it; Unknown
// where the try fails otherwise. It tells every holder only where
// TryTellsAll says so.
Holding TriedHolding(int fd);
// Whether nobody holds the open file `fd` in any mode, as an exclusive try
// of a moment finds it (which it lets go at once), on a disk where a try
// tells that; false where it does not.
bool TriedFree(int fd);
bool TableMayMissHolders();
Holding HoldingOf(LockFd& file, bool network, LazyKernelLocks& table, int* error, bool confirm);

}  // namespace lock_internal

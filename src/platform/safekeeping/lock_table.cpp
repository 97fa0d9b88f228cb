#include "platform/safekeeping/lock_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lock_internal {

namespace {

// The readings, at most, of the kernel's table of locks for a file a try
// finds held while the table shows no holder of it: only a process that
// holds and lets go again and again comes there.
constexpr int kMostTableReads = 100;
// The readings, at most, of a table of locks longer than a page, in which a
// file is looked for before it counts as free: a holder that one reading
// misses is seen by another.
constexpr std::size_t kTableReadings = 32;
// Longer than any line of the kernel's table of locks.
constexpr std::size_t kLongestTableLine = 256;

}  // namespace

int& TableReadings() {
    static thread_local int readings = 0;
    return readings;
}

Holding KernelLocks::Of(const struct stat& st, std::vector<long long>* pids, bool* exact) {
    pids->clear();
    *exact = false;
    if (!m_read)
        return Holding::Unknown;
    for (std::size_t i = 0;; ++i) {
        if (i == m_readings.size() &&
            (!m_thorough || !m_mayMiss || m_stoodStill || i >= kTableReadings || !ReadOnce() || m_stoodStill))
            return Holding::Free;
        Holding found = Holding::Free;
        const auto [first, last] = m_readings[i].equal_range(static_cast<unsigned long long>(st.st_ino));
        for (auto it = first; it != last; ++it) {
            found = Holding::Held;
            if (it->second.deviceMajor == major(st.st_dev) && it->second.deviceMinor == minor(st.st_dev)) {
                *exact = true;
                if (it->second.pid > 0 && std::find(pids->begin(), pids->end(), it->second.pid) == pids->end())
                    pids->push_back(it->second.pid);
            }
        }
        if (found == Holding::Held)
            return found;
    }
}

bool KernelLocks::ReadOnce() {
    ++TableReadings();
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    std::vector<char> buffer(64 * 1024);
    int pages = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        ++pages;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A reading that ended within the kernel's first page, short of it
    // by more than any line, came whole, at one moment.
    static const std::size_t page = static_cast<std::size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    m_mayMiss = m_mayMiss || pages > 1 || text.size() + kLongestTableLine >= page;
    // A reading the same as the one before it, line for line, shows the
    // table as it stood all the while: a lock the other readings missed is
    // not held, and no further reading is needed.
    if (!m_readings.empty() && text == m_lastText) {
        m_stoodStill = true;
        return true;
    }
    m_lastText = text;
    Reading& reading = m_readings.emplace_back();
    for (const std::string& line : LinesOf(text)) {
        // "1: FLOCK  ADVISORY  WRITE 8704 fe:00:10954583 0 EOF"; a lock
        // that waits shows "->" before its type, and holds nothing yet.
        char type[32] = {};
        char mode[32] = {};
        char access[32] = {};
        Entry entry;
        unsigned long long ino = 0;
        if (std::sscanf(line.c_str(), "%*d: %31s %31s %31s %lld %x:%x:%llu", type, mode, access, &entry.pid,
                        &entry.deviceMajor, &entry.deviceMinor, &ino) == 7 &&
            (std::strcmp(type, "FLOCK") == 0 || std::strcmp(type, "POSIX") == 0 ||
             std::strcmp(type, "OFDLCK") == 0))
            reading.emplace(ino, entry);
    }
    return true;
}
// Whether a lock on the file may be held from another machine, which this
// machine's table of locks does not show.
bool OnSharedNetworkFileSystem(const std::string& path) {
    struct statfs fsInfo {};
    if (::statfs(path.c_str(), &fsInfo) != 0)
        return true;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x01021997UL:  // 9P
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
        return true;
    default: return false;
    }
}

// Whether a process holds the open file `fd` in any mode, trying it for a
// moment without taking it from anybody: a shared flock, which another
// taker's try never keeps out, where the disk takes one (else an exclusive
// one), and the open-file lock test, which takes nothing, for POSIX and
// open-file locks.
Holding TryHolding(int fd, bool network, int* error) {
    int tried = ::flock(fd, (network ? LOCK_EX : LOCK_SH) | LOCK_NB);
    if (tried != 0 && errno == EBADF)  // a disk that locks a file open for reading only shared
        tried = ::flock(fd, LOCK_SH | LOCK_NB);
    if (tried != 0) {
        if (errno == EWOULDBLOCK)
            return Holding::Held;
        *error = errno;
        return Holding::Unknown;
    }
    ::flock(fd, LOCK_UN);
    return HeldByRangeLock(fd) ? Holding::Held : Holding::Free;
}

bool HeldByRangeLock(int fd) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

bool TryTellsAll(int fd) {
    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) != 0)
        return false;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
        return true;
    default: return false;
    }
}

Holding TriedHolding(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Holding::Held : Holding::Unknown;
    ::flock(fd, LOCK_UN);
    return HeldByRangeLock(fd) ? Holding::Held : Holding::Free;
}

bool TriedFree(int fd) {
    return TryTellsAll(fd) && TriedHolding(fd) == Holding::Free;
}

// Whether the kernel's table of locks may miss holders of this machine: this
// process runs in a process-number space of its own (a sandbox or a
// container sharing the folder), whose table lists only the locks of the
// processes it sees.
bool TableMayMissHolders() {
    // The number the kernel gives the first process-number space.
    constexpr ino_t kFirstSpace = 0xEFFFFFFCU;
    struct stat space {};
    return ::stat("/proc/self/ns/pid", &space) != 0 || space.st_ino != kFirstSpace;
}

// Whether another process holds a lock file, in any mode, and which: by the
// kernel's table of locks, which shows every holder on this machine that
// this process can see, without touching the file; with `confirm`, a file
// the table calls free, or held only by an inode of the same number
// elsewhere, is tried for a moment where it could be opened (a holder the
// table does not show is found so). On a disk other machines share, whose
// holders the table does not show, trying is all there is, and needs the
// file open (Unknown, with the error, where it is not). One test for every
// file the lock looks at, wherever it lies. A file that is to be tried, on
// a disk of this machine, is tried first, exclusively: where that finds
// nobody, the table is not read at all (a long one costs a reading of every
// page), and only a file held, or one that could not be opened, is looked
// up there.
Holding HoldingOf(LockFd& file, bool network, LazyKernelLocks& table, int* error, bool confirm) {
    *error = 0;
    file.holders.clear();
    if (!network && confirm && file.fd >= 0 && TriedFree(file.fd))
        return Holding::Free;
    if (!network && table.Table().Read()) {
        for (int reads = 1;; ++reads) {
            bool exact = false;
            const Holding holding = table.Table().Of(file.st, &file.holders, &exact);
            if (holding == Holding::Held && exact)
                return holding;
            file.holders.clear();
            if (file.fd < 0 || (!confirm && holding == Holding::Free))
                return holding;
            // Where the disk cannot be tried, the table's word stands.
            int tryError = 0;
            const Holding tried = TryHolding(file.fd, network, &tryError);
            if (tried == Holding::Unknown)
                return holding;
            // Held as the try finds it, while the table, which shows every
            // holder of this machine, showed none: a holder that came or
            // went between the two. The table is read again, to name the
            // holder as it holds now; one that never shows there is held
            // all the same.
            if (tried == Holding::Held && holding == Holding::Free && reads < kMostTableReads &&
                !TableMayMissHolders()) {
                table.Forget();
                if (table.Table().Read())
                    continue;
            }
            return tried;
        }
    }
    if (file.fd < 0) {
        *error = EACCES;
        return Holding::Unknown;
    }
    return TryHolding(file.fd, network, error);
}

}  // namespace lock_internal

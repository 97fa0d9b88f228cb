// Marks a folder or a file as worked in by one running copy of the program.
//
// The mark is a small lock file that the copy holds with a kernel lock
// (flock): the kernel drops it when the process ends in any way (exit, crash,
// SIGKILL), so a lock file left behind by a copy that is gone is taken over at
// once and never mistaken for a live one; what the file says is only read to
// name the holder. A folder's lock file lies in the folder, a file's beside
// it, so copies on other displays, in other sessions and on other machines
// sharing the folder see it. Where the person may not write (as a save judges
// it) nothing of the person's can be saved; the lock then lies in the
// person's own runtime folder, which nobody else may enter, named by the
// device and inode of what it guards, and keeps the person's other copies
// out. A copy that ends normally removes its lock files.
//
// Lock files are readable by everyone whatever the umask, so every user who
// shares a folder learns who holds it. A lock file is written only when it is
// the taker's own and has one name; another's (or one with more names) is
// replaced by a new file of the taker's where the folder lets it, else held as
// it stands without writing it.
#pragma once
#include <memory>
#include <string>

// Who holds a lock: enough for a person to find that copy of the program.
struct LockOwner {
    std::string display;  // the display its windows show on (":47"); may be empty
    std::string host;     // the machine it runs on
    long long pid = 0;    // its process number; 0 when the lock file did not say
};

// This process, showing its windows on `display`.
LockOwner ThisProcessOwner(const std::string& display);

// What stands at a lock file's place.
enum class LockFileKind { File, Folder, Fifo, Link, Other };

class FileLock {
public:
    enum class Outcome {
        Taken,              // this caller holds it now
        HeldElsewhere,      // another running process holds it
        HeldByThisProcess,  // this process holds it already, through another lock
        Failed,             // no lock could be made (error says why)
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<FileLock> lock;  // Taken
        LockOwner holder;                // HeldElsewhere: who, as far as its lock file says
        int error = 0;                   // Failed: the system's error number
        // Failed or HeldElsewhere because of what stands at the lock's place
        // rather than a copy that names itself: the lock file, what it is, and
        // the user it belongs to (empty when that is the taker).
        std::string lockPath;
        LockFileKind kind = LockFileKind::File;
        std::string lockUser;
    };

    // Takes the lock file at lockPath (made when missing) for `me`, without
    // waiting: a lock another process holds is reported, not waited for.
    // Anything but a regular file there is refused without being opened for
    // long, and never waited on. Another user's lock file that cannot even be
    // opened is replaced only when no process holds it. An empty lockPath
    // needs no lock: Taken, without a lock to hold.
    static Result Take(const std::string& lockPath, const LockOwner& me);

    // Removes the lock file, then lets the lock go.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::string& Path() const { return m_path; }

private:
    FileLock(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    std::string m_path;
    int m_fd = -1;
};

// Where the lock of the start-up folder `folder` lies: in it, or where the
// person may not write it, in the person's runtime folder; empty when the
// person has no private folder.
std::string FolderLockPath(const std::string& folder);

// Where the lock of the file at `path` lies: the same for every name that
// reaches the file (another letter case, a symbolic link, "..", a relative
// path), also before the file exists. Where the person may not write the
// file's folder, in the person's runtime folder; empty for a file that is not
// there yet (nothing can be saved there) or when the person has no private
// folder.
std::string FileLockPath(const std::string& path);

// The person's own runtime folder, which only the person may enter:
// XDG_RUNTIME_DIR when it is such a folder, else "korvante-<uid>" in the
// temporary folder (made 0700 when missing, taken only when it is the
// person's and closed to everyone else); empty when there is none.
std::string PrivateRuntimeFolder();

// The bytes a lock file holds for its owner, and the owner read back from
// them (fields the bytes do not give stay empty).
std::string LockFileText(const LockOwner& owner);
LockOwner ParseLockFileText(const std::string& bytes);

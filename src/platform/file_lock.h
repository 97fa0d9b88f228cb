// Marks a folder or a file as worked in by one running copy of the program.
//
// The mark is a small lock file that the copy holds with a kernel lock
// (flock): the kernel drops it when the process ends in any way (exit, crash,
// SIGKILL), so a lock file left behind by a copy that is gone is taken over at
// once and never mistaken for a live one; what the file says is only read to
// name the holder. A folder's lock file lies in the folder, a file's beside
// it, so copies on other displays, in other sessions and on other machines
// sharing the folder see it. Where the person may not write (judged as every
// save judges it, PersonMayWrite) the lock lies in the machine's temporary
// folder instead, named by the device and inode of what it guards. A copy that ends normally removes its lock files.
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
    };

    // Takes the lock file at lockPath (made when missing) for `me`, without
    // waiting: a lock another process holds is reported, not waited for.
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

// Where the lock of the start-up folder `folder` lies.
std::string FolderLockPath(const std::string& folder);

// Where the lock of the file at `path` lies: the same for every name that
// reaches the file (another letter case, a symbolic link, "..", a relative
// path), also before the file exists.
std::string FileLockPath(const std::string& path);

// The bytes a lock file holds for its owner, and the owner read back from
// them (fields the bytes do not give stay empty).
std::string LockFileText(const LockOwner& owner);
LockOwner ParseLockFileText(const std::string& bytes);

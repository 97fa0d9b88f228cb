// Marks a folder or a file as worked in by one running copy of the program.
//
// The mark is a small lock file that the copy holds with a kernel lock
// (flock): the kernel drops it when the process ends in any way (exit, crash,
// SIGKILL), so a lock file left behind by a copy that is gone keeps nobody
// out; what the file says is only read to name the holder. A folder's lock
// file lies in the folder, a file's beside it, so copies on other displays,
// in other sessions, of other users and on other machines sharing the folder
// see it. A copy that ends normally removes its lock files.
//
// A lock is held while any process holds a file of its name, or of its name
// with a dot and six letters or digits after it, in any of its folders, in
// any mode (an flock of either kind, a POSIX or open-file lock): the kernel's
// table of locks says which, and which process holds it, for every file of
// this machine alike; on a disk other machines share, trying the lock for a
// moment does. A taker puts a file of its own there that it has locked and
// written before the file has a name of the lock (made without a name, or
// under another one), so no taker ever sees a file of the lock that nobody
// holds yet, and only then looks at every other file of the lock: two takers
// at one moment cannot both miss each other so, and the name itself is only
// ever replaced by one who holds its lock. Of takers that see each other,
// the one whose latest file came to its name later lets go; the earlier
// waits, holding its own, until the later have let go, and once it has the
// lock its files say so. One that has let go looks again: files still held
// are the holder's, and the taker is refused, naming the one that took the
// lock, or another process that holds a file as it looks; when none is, each
// tries again after a pause of random length. A refusal names only a process
// that holds a file of the lock at that moment, and nothing a taker
// decides depends on how long anything took: it counts its looks and tries,
// and a clock only spaces them. However another account holds its files
// (also only while it sees a taker's), a taker is refused naming it, or
// takes the lock, within a few tries. A file the kernel's table calls free
// is tried before the lock is taken, so that a holder the table does not
// show (one in a sandbox or container of its own) keeps a taker out too.
// Nothing in the folders is waited on.
// Whatever else stands at the lock's name (a folder, a FIFO, a link, another
// user's file that is nobody's lock any more and cannot be opened or
// removed) is never opened or followed and left as it is; the taker's file
// then takes the second form of the name.
//
// Lock files are readable by everyone whatever the umask, where the disk
// lets a file's mode be set, so every user who shares a folder learns who
// holds it. A lock file that stands at the name
// and nobody holds is never written: it is replaced by a file of the
// taker's where the folder lets it, and kept locked beside it where it does
// not.
#pragma once
#include <memory>
#include <string>
#include <vector>

// Who holds a lock: enough for a person to find that copy of the program.
struct LockOwner {
    std::string display;  // the display its windows show on (":47"); may be empty
    std::string host;     // the machine it runs on
    long long pid = 0;    // its process number; 0 when the lock file did not say
    std::string user;     // the account it runs as, as far as the taker can tell; may be empty
};

// This process, showing its windows on `display`.
LockOwner ThisProcessOwner(const std::string& display);

// Where a lock lies: the name of its files and the folders they may lie in.
// A taker puts a file of its own in each of them it may write that does not
// lie in another one it has put one in (in the first when it may write none:
// its error then says why), and looks at all of them.
struct LockPlace {
    std::string name;
    std::vector<std::string> folders;
    // The first folder's file of the name, which messages name; empty when
    // nothing needs a lock.
    std::string Path() const;
};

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
        // HeldElsewhere: the process the kernel's table gives, where its open
        // files show that it holds the lock file or it is the copy that made
        // it, and the account it was started as; else no process and the
        // lock file's owner. The display a lock file names only where the
        // file names that process, belongs to that account and says that it
        // took the lock.
        LockOwner holder;
        int error = 0;                   // Failed: the system's error number
        // The lock file that stands in the way (held, or one that cannot be
        // opened and of which nobody can tell whether it is held), or the one
        // that could not be made, and the user it belongs to (empty when that
        // is the taker).
        std::string lockPath;
        std::string lockUser;
        // Failed: the taker's files were removed again and again as soon as
        // it made them (someone keeps removing the lock's files).
        bool filesRemoved = false;
    };

    // Takes the lock at lockPath (its folder and name) for `me`, without
    // waiting: a lock another process holds is reported, not waited for. An
    // empty lockPath needs no lock: Taken, without a lock to hold.
    static Result Take(const std::string& lockPath, const LockOwner& me);
    static Result Take(const LockPlace& place, const LockOwner& me);

    // What a take did: that it tried once and waited on nothing, or how
    // often it looked and tried again.
    struct Steps {
        int attempts = 0;  // times the taker put files of its own at the lock's names
        int looks = 0;     // looks at the other files of the lock
        int listings = 0;  // of them, looks that listed the lock's folders
        int waits = 0;     // pauses between looks, waiting for another taker
        int pauses = 0;    // pauses before trying again
        int tableReadings = 0;  // readings of the kernel's whole table of locks
    };
    // Those of the latest Take on this thread.
    static Steps LastSteps();

    // Removes the lock files, then lets the lock go.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::string& Path() const { return m_path; }
    // The files of the taker's own this lock holds.
    std::vector<std::string> Files() const;

private:
    struct Held {
        std::string path;
        int fd = -1;
        bool own = false;  // the taker's file, removed when the lock goes
    };
    FileLock(std::string path, std::vector<Held> held) : m_path(std::move(path)), m_held(std::move(held)) {}

    std::string m_path;
    std::vector<Held> m_held;
};

// The lock of the start-up folder `folder`, whose subfolders `savedIn` the
// program also saves in: in these folders, wherever the person may write, so
// that copies of every user that could write one file keep each other out,
// also a user who may write only a subfolder. Where the person may write
// none of them, in the person's runtime folder, named by the device and
// inode of the folder; no folders when the person has no private folder.
LockPlace FolderLockPlace(const std::string& folder, const std::vector<std::string>& savedIn = {});
// Its first file: in the folder, or in the runtime folder.
std::string FolderLockPath(const std::string& folder);

// Where the lock of the file at `path` lies: the same for every name that
// reaches the file (another letter case, a symbolic link, "..", a relative
// path), also before the file exists. Where the person may not write the
// file's folder (nothing of the person's can be saved there), in the
// person's runtime folder; empty for a file that is not there yet (nothing
// can be saved there) or when the person has no private folder.
std::string FileLockPath(const std::string& path);

// The person's own runtime folder, which only the person may enter:
// XDG_RUNTIME_DIR when it is such a folder, else "korvante-<uid>" in the
// temporary folder (made 0700 when missing, taken only when it is the
// person's and closed to everyone else); empty when there is none.
std::string PrivateRuntimeFolder();

// The bytes a lock file holds for its owner, and the owner read back from
// them (fields the bytes do not give stay empty; the user is never read from
// them).
std::string LockFileText(const LockOwner& owner);
LockOwner ParseLockFileText(const std::string& bytes);

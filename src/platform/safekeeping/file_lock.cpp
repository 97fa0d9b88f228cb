#include "platform/safekeeping/file_lock.h"

#include "platform/paths.h"
#include "platform/safekeeping/lock_files.h"
#include "platform/safekeeping/lock_holder.h"
#include "platform/safekeeping/lock_internal.h"
#include "platform/safekeeping/lock_table.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lock_internal;

namespace {

// How a taker paces its tries. Nothing it decides depends on how long
// anything took: a clock only spaces its looks and tries, and whatever
// holds a file is named only while it holds it.
// The pause between looks while it waits for another taker.
constexpr std::chrono::microseconds kLookPause(500);
// The looks, at most, a taker makes while it waits for a copy of the
// program (a process whose file names it) to let go or to say that it took
// the lock while other takers are seen: a copy does either within a few
// looks of its own once the takers that came after it let go.
constexpr int kMostLooksForACopy = 2000;
// The looks, at most, a taker that came first makes while a process that is
// no copy holds a file that came later: it may be a copy on another machine,
// which lets go for the earlier taker at its next look. A copy of this
// machine that has not said it took the lock while no other taker is seen
// waits for nobody: it says so, or lets go, at its next look, and is waited
// for as long.
constexpr int kMostLooksForAnotherHolder = 200;

// The looks to make for the first of the takers seen, who has not said that
// it took the lock: `alone` is how many looks in a row saw no other taker.
int LooksFor(const Taker& first, int alone) {
    return first.copy && alone < kMostLooksForAnotherHolder ? kMostLooksForACopy : kMostLooksForAnotherHolder;
}

// How often, one try after the other, a taker lets go for a process that is
// no copy and finds nothing held when it looks again (one that holds a file
// only while it sees a taker's), and how many tries it makes in all: then
// the next holder it sees is named while it holds.
constexpr int kMostYields = 4;
constexpr int kMostTries = 32;
// The tries, at most, after a file of the taker's lost its name meanwhile:
// only one who removes the taker's files again and again (in a folder
// everybody may write and no sticky bit guards) comes there.
constexpr int kMostLostNames = 100;
// The pauses before trying again take at most this long in all, so that a
// taker on a busy machine is not held up longer by its own pauses.
constexpr std::chrono::milliseconds kPatience(1000);
constexpr std::chrono::milliseconds kLeastPause(2);

// Lock files this process holds, so that a second lock on one file in this
// process is told apart from another copy's.
std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& HeldPaths() {
    static std::set<std::string> held;
    return held;
}

// What a taker finds at the lock's name in one folder.
struct AtName {
    enum Kind { Own, Held, CannotTell, Failed } kind = Failed;
    std::vector<LockFd> files;  // Own: what the taker holds now
    LockFd found;               // Held, CannotTell: the file in the way
    int error = 0;              // Failed, CannotTell
};

AtName Failure(const std::string& path, int error) {
    AtName at;
    at.kind = AtName::Failed;
    at.found.path = path;
    at.error = error;
    return at;
}

AtName OwnNow(std::vector<LockFd> files) {
    AtName at;
    at.kind = AtName::Own;
    at.files = std::move(files);
    return at;
}

// Makes or opens the taker's file at the lock's name in `folder`: a file of
// its own at the name where none is there, or in the place of one nobody
// holds (locked meanwhile) where the folder lets it; else beside it, in the
// second form of the name, the one nobody holds kept locked as it stands.
AtName TakeAtName(const std::string& folder, const std::string& name, const LockOwner& me) {
    const std::string path = JoinPath(folder, name);
    auto secondForm = [&path, &me] {
        LockFd made = MakeSecondForm(path, me);
        return made.fd < 0 ? Failure(path, errno) : OwnNow({made});
    };
    const bool network = OnSharedNetworkFileSystem(folder);
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return Failure(path, errno);
            int error = 0;
            Unnamed made = MakeLockedFile(folder, name, me, &error);
            if (made.fd < 0)
                return Failure(path, error);
            const bool temporary = !made.temporary.empty();
            error = PutAt(made, path, false, me);
            if (error == 0)
                return OwnNow({Named(made, path)});
            Discard(made);
            if (error == EEXIST || (error == ENOENT && temporary))
                continue;  // another's came first, or a winner cleared its temporary: looked at again
            return Failure(path, error);
        }
        // A folder, a FIFO, a link or a device there is never opened: it is
        // nobody's lock.
        if (!S_ISREG(named.st_mode))
            return secondForm();
        // Never follows a link, never blocks on a FIFO put there meanwhile,
        // and never makes a file: an existing one is only opened.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        LockFd found{path, ::open(path.c_str(), O_RDWR | flags), false, named, {}};
        if (found.fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            found.fd = ::open(path.c_str(), O_RDONLY | flags);  // it can still be locked, only not written
        if (found.fd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ELOOP || error == ENXIO)
                continue;  // changed meanwhile: looked at again
            if (error != EACCES && error != EPERM)
                return Failure(path, error);
        } else if (::fstat(found.fd, &found.st) != 0 || !SameInode(found.st, named)) {
            ::close(found.fd);
            continue;
        }
        // A file the taker may not even read (left by a copy of another user
        // with a narrow umask, or put there) is held or not as the kernel's
        // table says; one nobody holds stays as it is beside the taker's own.
        // One it opened on a disk of this machine whose tries tell every
        // holder it tries at once, taking it where nobody holds it: a
        // leftover costs no reading of the table, however long that is, and
        // only a holder is looked up there, to be named.
        const bool triedFirst = found.fd >= 0 && !network && TryTellsAll(found.fd);
        int error = 0;
        AtName at;
        at.found = found;
        if (!triedFirst) {
            LazyKernelLocks table;
            switch (HoldingOf(at.found, network, table, &error, false)) {
            case Holding::Held: at.kind = AtName::Held; return at;
            case Holding::Unknown:
                if (found.fd >= 0)
                    ::close(found.fd);
                at.found.fd = -1;
                at.kind = AtName::CannotTell;
                at.error = error;
                return at;
            case Holding::Free: break;
            }
            if (found.fd < 0)
                return secondForm();
        }
        const bool locked = ::flock(found.fd, LOCK_EX | LOCK_NB) == 0;
        const int err = locked ? 0 : errno;
        // A POSIX or open-file lock on it holds it as well.
        const bool heldOtherwise = locked && triedFirst && HeldByRangeLock(found.fd);
        if (heldOtherwise)
            ::flock(found.fd, LOCK_UN);
        if (!locked || heldOtherwise) {
            if (!locked && err != EWOULDBLOCK) {
                ::close(found.fd);
                return Failure(path, err);
            }
            // Named as the table shows it now; where the table, which shows
            // every holder of this machine, shows none, the holder let go
            // meanwhile, and the name is looked at again.
            LazyKernelLocks now;
            if (HoldingOf(at.found, network, now, &error, false) == Holding::Free && !network &&
                !TableMayMissHolders()) {
                ::close(found.fd);
                continue;
            }
            at.kind = AtName::Held;
            return at;
        }
        // A holder that ended removes its file: the lock of a name that is
        // gone (or now names a newer file) guards nothing.
        if (::lstat(path.c_str(), &named) != 0 || !SameInode(named, found.st)) {
            ::close(found.fd);
            continue;
        }
        // Holding what the name names, the taker puts a file of its own in
        // its place; where the folder does not let it (its sticky bit), what
        // stands there stays locked as it is, never written, and the taker's
        // own stands beside it.
        Unnamed made = MakeLockedFile(folder, name, me, &error);
        if (made.fd >= 0 && PutAt(made, path, true, me) == 0) {
            ::close(found.fd);
            return OwnNow({Named(made, path)});
        }
        Discard(made);
        LockFd beside = MakeSecondForm(path, me);
        if (beside.fd < 0)
            return OwnNow({found});  // held as it stands, naming nobody
        return OwnNow({found, beside});
    }
    // A name that changes at every look is passed over.
    return secondForm();
}

// A lock file of the place another process holds, or one of which nobody
// can tell; and the files nobody holds, which the winner clears away.
struct Looked {
    std::vector<LockFd> held;  // open where it could be opened, to name its holder
    std::vector<LockFd> cannotTell;
    // Second forms and temporaries of takers that nobody holds, as tried
    // for a moment: not kept open.
    std::vector<LockFd> stale;
    int cannotTellError = 0;
};

bool Holds(const std::vector<LockFd>& own, const struct stat& st) {
    return std::any_of(own.begin(), own.end(), [&st](const LockFd& h) { return SameInode(h.st, st); });
}

// Opens a file found in a listing to look at it, where it may be opened
// (fd -1 where it may not); false when it is gone or changed meanwhile.
bool OpenFound(LockFd& file) {
    if (file.fd >= 0)
        return true;
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        return errno == EACCES || errno == EPERM;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0 || !SameInode(opened, file.st)) {
        ::close(file.fd);
        file.fd = -1;
        return false;
    }
    return true;
}

// A file of the lock found at a look, and what its name makes of it.
struct Found {
    LockFd file;
    bool network = false;
    bool mayClear = false;  // a second form or a temporary, cleared away where nobody holds it
    bool temporary = false;
    // A file an earlier look found held, at its name as it stood then, and
    // the holders the table gave for it.
    bool seenHeld = false;
    std::vector<long long> holders;
};

// Every lock file of the place but the taker's own, and the temporaries
// takers left, as the folders list them.
std::vector<Found> ListOthers(const LockPlace& place, const std::vector<LockFd>& own) {
    std::vector<Found> found;
    for (const std::string& folder : place.folders) {
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        const int listFd = ::dup(dirFd);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            ::close(dirFd);
            continue;
        }
        const bool network = OnSharedNetworkFileSystem(folder);
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const bool temporary = IsTemporaryName(name, place.name);
            if (!temporary && !IsLockFileName(name, place.name))
                continue;
            LockFd file{JoinPath(folder, name), -1, false, {}, {}};
            if (::fstatat(dirFd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st.st_mode) ||
                Holds(own, file.st))
                continue;
            file.network = network;
            found.push_back({file, network, name != place.name, temporary, false, {}});
        }
        ::closedir(dir);
        ::close(dirFd);
    }
    return found;
}

// Whether each file found is held now, and by which processes.
Looked Examine(const std::vector<Found>& found, const std::vector<LockFd>& own) {
    // Files are opened one at a time, and only those held stay open (to name
    // their holders): any number of files left there costs no more. A taker
    // that holds files of its own tries every file before it takes the lock
    // (first, where a try tells every holder, else where the table calls it
    // free; its tries are its own, among files that name it); one holding
    // none tries them where the table may miss holders, and where it looks
    // again at a file it found held.
    const bool confirm = !own.empty() || TableMayMissHolders();
    auto look = [confirm](std::vector<Found> found, LazyKernelLocks& table) {
        Looked looked;
        for (Found& f : found) {
            LockFd& file = f.file;
            if (f.temporary && !confirm)
                continue;
            // A file looked at again, which the taker may open on a disk
            // whose tries tell every holder, is tried, not looked up in the
            // table (however long that is): held still, it is held by the
            // holders the table gave, as the file is the same. Its holder is
            // named by a look at every file, which reads the table.
            Holding holding = Holding::Unknown;
            if (f.seenHeld && !f.network) {
                if (!OpenFound(file))
                    continue;
                if (file.fd >= 0 && TryTellsAll(file.fd))
                    holding = TriedHolding(file.fd);
                if (holding == Holding::Held)
                    file.holders = f.holders;
            }
            if (holding == Holding::Unknown && (f.network || confirm || !table.Table().Read()) && !OpenFound(file))
                continue;
            int error = 0;
            if (holding == Holding::Unknown)
                holding = HoldingOf(file, f.network, table, &error, confirm);
            if (holding == Holding::Held)
                OpenFound(file);
            if (f.temporary) {
                // A taker's file before it is locked, or while it is taking:
                // in nobody's way, and cleared away only where it was tried
                // free.
                if (holding == Holding::Free && file.fd >= 0)
                    looked.stale.push_back(file);
                if (file.fd >= 0)
                    ::close(file.fd);
                continue;
            }
            switch (holding) {
            case Holding::Held: looked.held.push_back(file); continue;
            case Holding::Unknown:
                looked.cannotTellError = error;
                looked.cannotTell.push_back(file);
                break;
            case Holding::Free:
                if (f.mayClear && file.fd >= 0)
                    looked.stale.push_back(file);
                break;
            }
            if (file.fd >= 0)
                ::close(file.fd);
        }
        for (LockFd& file : looked.cannotTell)
            file.fd = -1;
        for (LockFd& file : looked.stale)
            file.fd = -1;
        return looked;
    };
    // A holder found is found at the table's first reading; nothing is held
    // only where no further reading shows a holder either.
    LazyKernelLocks table(false);
    Looked looked = look(found, table);
    if (looked.held.empty() && looked.cannotTell.empty() && table.MayMiss()) {
        table.BeThorough();
        looked = look(found, table);
    }
    return looked;
}

// Looks at every lock file of the place but the taker's own, and at the
// temporaries takers left. The kernel's table is read after every folder
// has been listed: a file is locked before it comes to its name, so a file
// listed is a file whose lock the table shows to those who see its holder.
Looked LookAtOthers(const LockPlace& place, const std::vector<LockFd>& own) {
    return Examine(ListOthers(place, own), own);
}

// Looks again at the files an earlier look found held, without listing
// their folders (which may hold thousands of other files): each name as it
// stands now, the file found or a newer one put there, and whether it is
// held (the file found tried where it may be, a newer one looked up in the
// table). A file that came since at another name is not seen: a taker holding
// nothing only waits so for the holders it saw, and one holding its own
// looks at every file of the lock before it takes it.
Looked LookAtFound(const std::vector<LockFd>& earlier, const std::vector<LockFd>& own) {
    std::vector<Found> found;
    for (const LockFd& was : earlier) {
        LockFd file{was.path, -1, false, {}, {}};
        file.network = was.network;
        if (::lstat(file.path.c_str(), &file.st) != 0 || !S_ISREG(file.st.st_mode) || Holds(own, file.st))
            continue;
        const bool same = SameInode(file.st, was.st);
        found.push_back({file, was.network, false, false, same, same ? was.holders : std::vector<long long>{}});
    }
    return Examine(found, own);
}

// The files of a look, to look at again: names, without the open files.
std::vector<LockFd> NamesOf(const std::vector<LockFd>& files) {
    std::vector<LockFd> names;
    for (const LockFd& f : files) {
        names.push_back(f);
        names.back().fd = -1;
    }
    return names;
}

// Clears away second forms of the lock's name and temporaries of takers
// that nobody holds, which copies that were killed left behind: only by a
// winner, only where the folder lets it, and only a file it has tried
// again, as it stands at its name then.
void ClearStale(std::vector<LockFd>& stale) {
    LazyKernelLocks table;
    for (LockFd& file : stale) {
        const bool network = OnSharedNetworkFileSystem(file.path);
        struct stat now {};
        if (network || ::lstat(file.path.c_str(), &now) != 0 || !SameInode(now, file.st) || !OpenFound(file) ||
            file.fd < 0)
            continue;
        int error = 0;
        if (HoldingOf(file, network, table, &error, true) == Holding::Free)
            ::unlink(file.path.c_str());
        ::close(file.fd);
        file.fd = -1;
    }
}

void CloseAll(std::vector<LockFd>& files) {
    for (const LockFd& f : files)
        if (f.fd >= 0)
            ::close(f.fd);
    files.clear();
}

// When a taker came: when the latest of the files it holds came to its
// name, as others see it.
struct stat LatestOf(const std::vector<LockFd>& held) {
    struct stat latest {};
    for (const LockFd& h : held) {
        struct stat now {};
        if (::fstat(h.fd, &now) == 0 && CameEarlier(latest, now))
            latest = now;
    }
    return latest;
}

// What one take did, as the taker counts it.
thread_local FileLock::Steps t_steps;

Looked Look(const LockPlace& place, const std::vector<LockFd>& own) {
    ++t_steps.looks;
    ++t_steps.listings;
    return LookAtOthers(place, own);
}

Looked LookAgainAt(const std::vector<LockFd>& earlier, const std::vector<LockFd>& own) {
    ++t_steps.looks;
    return LookAtFound(earlier, own);
}

void PauseBeforeLooking() {
    ++t_steps.waits;
    std::this_thread::sleep_for(kLookPause);
}

// Looks at every file of the lock holding none: while the first taker of
// the files held has not said that it took the lock, takers of this moment
// may still be finding which of them comes first (one may hold a file of
// another's for a moment, to take it over or to try it), and the looker
// waits for the one that takes it, so as to name it, or for all to let go.
// A holder that never says so is named when the looks are over: a copy
// (which only one that names itself and holds on is) after many, any other
// after a few.
Looked LookAgain(const LockPlace& place, const LockOwner& me) {
    Looked again = Look(place, {});
    bool whole = true;  // the latest look listed the folders
    int alone = 0;
    for (int looks = 1; !again.held.empty() && again.cannotTell.empty(); ++looks) {
        const std::vector<Taker> takers = TakersOf(again.held, me.host);
        const Taker& first = takers.front();
        alone = takers.size() == 1 ? alone + 1 : 0;
        if (first.took || looks >= LooksFor(first, alone))
            break;
        const std::vector<LockFd> found = NamesOf(again.held);
        CloseAll(again.held);
        PauseBeforeLooking();
        again = LookAgainAt(found, {});
        whole = false;
    }
    // The holder is named by every file it holds now, a file of its own that
    // came since among them (which names it where another's it holds as it
    // stands does not): the place is looked at whole.
    if (!whole && !again.held.empty()) {
        CloseAll(again.held);
        CloseAll(again.cannotTell);
        again = Look(place, {});
    }
    return again;
}

}  // namespace

FileLock::Result FileLock::Take(const std::string& lockPath, const LockOwner& me) {
    return Take(PlaceOf(lockPath), me);
}

FileLock::Result FileLock::Take(const LockPlace& place, const LockOwner& me) {
    t_steps = {};
    TableReadings() = 0;
    Result result;
    if (place.folders.empty()) {
        result.outcome = Outcome::Taken;
        return result;
    }
    const std::string key = place.Path();
    std::lock_guard<std::mutex> guard(HeldMutex());
    if (HeldPaths().count(key)) {
        result.outcome = Outcome::HeldByThisProcess;
        return result;
    }
    result.lockPath = key;
    // The taker's files go where the person may write, one in each folder
    // that does not lie in another that has one (a folder reached through a
    // link may be another start-up folder's too); where that is nowhere, the
    // first folder's error says why.
    std::vector<std::string> own;
    for (const std::string& folder : place.folders) {
        const bool inside = std::any_of(own.begin(), own.end(), [&folder](const std::string& o) {
            return folder.size() > o.size() && folder.compare(0, o.size(), o) == 0 &&
                   (o.back() == '/' || folder[o.size()] == '/');
        });
        if (!inside && PersonMayWriteIn(folder))
            own.push_back(folder);
    }
    if (own.empty())
        own.push_back(place.folders.front());

    std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto began = std::chrono::steady_clock::now();
    int yields = 0;  // tries in a row that let go for a holder that is no copy
    int lostNames = 0;
    for (int attempt = 0;; ++attempt) {
        ++t_steps.attempts;
        const auto tried = std::chrono::steady_clock::now();
        std::vector<LockFd> held;
        bool lostName = false;
        bool yielded = false;  // let go for a holder that is no copy
        // A taker that has let go often enough names the holder it sees.
        const bool lastTry = yields >= kMostYields || attempt + 1 >= kMostTries;
        for (const std::string& folder : own) {
            AtName at = TakeAtName(folder, place.name, me);
            if (at.kind == AtName::Own) {
                held.insert(held.end(), at.files.begin(), at.files.end());
                continue;
            }
            LetGo(held);
            if (at.kind == AtName::Held) {
                const Taker holder = TakersOf({at.found}, me.host).front();
                if (lastTry && !holder.took) {
                    // Named by all it holds: a copy may hold a file at the
                    // name as it stands (another's it could not replace)
                    // beside one of its own, which names it.
                    Looked all = Look(place, {});
                    Result refused = HeldBy(all.held.empty() ? std::vector<LockFd>{at.found} : all.held, me);
                    CloseAll(all.held);
                    CloseAll(all.cannotTell);
                    if (at.found.fd >= 0)
                        ::close(at.found.fd);
                    return refused;
                }
                yielded = !holder.copy;
                if (at.found.fd >= 0)
                    ::close(at.found.fd);
                break;
            }
            result.error = at.error;
            result.lockPath = at.found.path;
            if (at.kind == AtName::CannotTell)
                result.lockUser = OtherUser(at.found.st);
            return result;
        }
        // Holding its own, the taker looks at every other file of the lock:
        // of two takers at one moment, the later to look sees the other's.
        // Every taker is as early as the latest of its files: takers that
        // came after this one are takers of this moment, which see its files
        // and let go, and it waits for them, holding its own; one that came
        // earlier is a holder, or a taker that waits so, and it lets go.
        // While it waits, it looks again only at the files it waits on; once
        // none of them is held, at every file of the lock before it takes it.
        std::vector<LockFd> waitedOn;
        int alone = 0;
        for (int looks = 0; !held.empty(); ++looks) {
            Looked looked = looks == 0 ? Look(place, held) : LookAgainAt(waitedOn, held);
            if (looks > 0 && looked.held.empty() && looked.cannotTell.empty())
                looked = Look(place, held);
            if (looked.held.empty() && looked.cannotTell.empty()) {
                // A file of the taker's that lost its name meanwhile guards
                // nothing.
                lostName = !std::all_of(held.begin(), held.end(), [](const LockFd& h) {
                    struct stat now {};
                    return ::lstat(h.path.c_str(), &now) == 0 && SameInode(now, h.st);
                });
                if (lostName)
                    break;
                ClearStale(looked.stale);
                const std::string text = LockFileText(me);
                for (const LockFd& h : held)
                    if (h.own && ::pwrite(h.fd, kTakenLine, std::strlen(kTakenLine),
                                          static_cast<off_t>(text.size())) < 0)
                        continue;  // it names the taker all the same
                HeldPaths().insert(key);
                Result taken;
                taken.outcome = Outcome::Taken;
                std::vector<Held> files;
                for (const LockFd& h : held)
                    files.push_back({h.path, h.fd, h.own});
                taken.lock.reset(new FileLock(key, std::move(files)));
                return taken;
            }
            bool waits = false;
            if (looked.cannotTell.empty()) {
                const std::vector<Taker> takers = TakersOf(looked.held, me.host);
                const Taker& first = takers.front();
                alone = takers.size() == 1 ? alone + 1 : 0;
                if (!first.took && !CameEarlier(first.latest, LatestOf(held))) {
                    waits = looks < LooksFor(first, alone);
                } else if (!first.took && lastTry) {
                    // A process that lets go whenever this taker does (no
                    // copy does so for long): named while it holds, as it
                    // does now, by every file it holds.
                    if (looks > 0) {
                        Looked all = Look(place, held);
                        if (!all.held.empty()) {
                            CloseAll(looked.held);
                            looked = std::move(all);
                        }
                        CloseAll(all.held);
                        CloseAll(all.cannotTell);
                    }
                    Result refused = HeldBy(looked.held, me);
                    CloseAll(looked.held);
                    CloseAll(looked.cannotTell);
                    LetGo(held);
                    return refused;
                } else {
                    yielded = !first.copy;
                }
            }
            waitedOn = NamesOf(looked.held);
            CloseAll(looked.held);
            CloseAll(looked.cannotTell);
            if (!waits)
                break;
            PauseBeforeLooking();
        }
        LetGo(held);
        if (lostName) {
            if (++lostNames > kMostLostNames) {
                result.error = EAGAIN;
                result.filesRemoved = true;
                return result;
            }
            continue;
        }
        // Looked at again holding nothing: a file still held is its
        // holder's, named as it holds it now (a copy once it has said that
        // it took the lock, or let go); when none is, what held one let go
        // too, and the taker tries again after a pause of random length, so
        // that one of the takers of this moment is first.
        Looked again = LookAgain(place, me);
        if (!again.held.empty()) {
            Result refused = HeldBy(again.held, me);
            CloseAll(again.held);
            CloseAll(again.cannotTell);
            return refused;
        }
        if (!again.cannotTell.empty()) {
            result.error = again.cannotTellError;
            result.lockPath = again.cannotTell.front().path;
            result.lockUser = OtherUser(again.cannotTell.front().st);
            CloseAll(again.cannotTell);
            return result;
        }
        yields = yielded ? yields + 1 : 0;
        // The pause grows with how long a try took, and all of them together
        // stay within the patience, however busy the machine.
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::max<std::chrono::steady_clock::duration>(began + kPatience - now, kLeastPause);
        const auto most = std::min<std::chrono::steady_clock::duration>(
            (now - tried) * (2 << std::min(attempt, 4)) + kLeastPause, left);
        ++t_steps.pauses;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(most).count())(random)));
    }
}

FileLock::Steps FileLock::LastSteps() {
    FileLock::Steps steps = t_steps;
    steps.tableReadings = TableReadings();
    return steps;
}

std::vector<std::string> FileLock::Files() const {
    std::vector<std::string> files;
    for (const Held& h : m_held)
        if (h.own)
            files.push_back(h.path);
    return files;
}

FileLock::~FileLock() {
    // Removed while still held, so no other copy can take the name in between
    // and lose it again.
    for (const Held& h : m_held) {
        struct stat held {};
        struct stat named {};
        if (h.own && ::fstat(h.fd, &held) == 0 && ::lstat(h.path.c_str(), &named) == 0 && SameInode(held, named))
            ::unlink(h.path.c_str());
    }
    for (const Held& h : m_held)
        ::close(h.fd);
    std::lock_guard<std::mutex> guard(HeldMutex());
    HeldPaths().erase(m_path);
}

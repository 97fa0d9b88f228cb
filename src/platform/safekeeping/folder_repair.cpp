// The repair of a folder: each set a crash interrupted there finished or
// undone by its journal, the journals that show no set of theirs told once,
// and what saves left behind that belongs to no unfinished save removed.
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/repair_plan.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save_detail {

namespace {

using namespace journal;

// The bytes a cleaning reads at most to tell whether old files nobody names
// are kept elsewhere: the few a crash leaves are compared in a moment, and
// files planted there, however large, hold a save or a start up no longer.
constexpr std::uint64_t kMaxCompared = std::uint64_t(256) << 20;

// Whether the journal open at fd (`held`) is named for the first time in
// this run: known by its inode and the time it was made, which nothing
// done to the file changes (where the file system keeps no such time, by
// its inode alone).
bool FirstTimeNamed(int fd, const struct stat& held) {
    struct statx made {};
    const bool born = ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &made) == 0 && (made.stx_mask & STATX_BTIME);
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::int64_t, std::uint32_t>> named;
    std::lock_guard<std::mutex> guard(mutex);
    return named.emplace(held.st_dev, held.st_ino, born ? made.stx_btime.tv_sec : 0, born ? made.stx_btime.tv_nsec : 0)
        .second;
}

// A folder as this run knows it: its inode and the time it was made (where
// the file system keeps one), which nothing done in it changes.
using FolderKey = std::tuple<dev_t, ino_t, std::int64_t, std::uint32_t>;

FolderKey KeyOf(int dirFd) {
    struct stat st {};
    struct statx made {};
    const bool known = ::fstat(dirFd, &st) == 0;
    const bool born = ::statx(dirFd, "", AT_EMPTY_PATH, STATX_BTIME, &made) == 0 && (made.stx_mask & STATX_BTIME);
    return {known ? st.st_dev : 0, known ? st.st_ino : 0, born ? made.stx_btime.tv_sec : 0,
            born ? made.stx_btime.tv_nsec : 0};
}

// Whether the journals the account `owner` left in the folder `key` (path
// `folder`) that the repair refuses are told for the first time in this
// run: known by the folder and the account, so that nothing the account
// does to them (a copy in a journal's place, a new name, a new journal)
// tells them again.
bool FirstTimeRefused(const FolderKey& key, const std::string& folder, uid_t owner) {
    static std::mutex mutex;
    static std::set<std::tuple<FolderKey, std::string, uid_t>> told;
    std::lock_guard<std::mutex> guard(mutex);
    return told.emplace(key, folder, owner).second;
}

// The names a message lists at most of one kind, and the messages of one
// folder told one by one, so that what the person hears fits on the screen.
constexpr std::size_t kListed = 5;
constexpr std::size_t kNotesShown = 3;

// A journal the repair left as it was, to be told once with the others of
// its folder: its path, its owner, why, and whether the person may remove it.
struct Refused {
    std::string path;
    uid_t owner = 0;
    std::string why;
    bool removable = false;
    FolderKey folder;
};

// What the person hears of the journals of one folder the repair left as
// they were: how many, a few of them with why, whose they are and what the
// person can do.
std::string RefusedText(const std::string& folder, const std::vector<Refused>& refused) {
    std::set<uid_t> owners;
    bool removable = true;
    for (const Refused& r : refused) {
        owners.insert(r.owner);
        removable = removable && r.removable;
    }
    std::string whose;
    std::size_t named = 0;
    for (const uid_t owner : owners)
        if (++named <= kListed)
            whose += (whose.empty() ? "用户" : "、") + UserName(owner);
    if (named > kListed)
        whose += "等" + std::to_string(named) + "个用户";
    std::string text;
    if (refused.size() == 1) {
        const Refused& r = refused.front();
        text = "有一份中断的保存留下的记录，不能确认它所说的文件属于那次保存，没有照它改动任何文件，记录留在原处：\n" + r.path +
               "\n原因：" + r.why + "。\n这份记录是" + whose + "留下的。";
    } else {
        text = "文件夹" + folder + "里有" + std::to_string(refused.size()) +
               "份中断的保存留下的记录，不能确认它们所说的文件属于那次保存，没有照它们改动任何文件，记录留在原处，它们是" +
               whose + "留下的：";
        for (std::size_t i = 0; i < refused.size() && i < kListed; ++i)
            text += "\n" + refused[i].path + "\n  原因：" + refused[i].why + "。";
        if (refused.size() > kListed)
            text += "\n……共" + std::to_string(refused.size()) + "份";
    }
    return text + (removable ? "\n确认没有用处后可以删去；不能确认时请问问" + whose + "。"
                             : "\n你不能删去；请" + whose + "或系统管理员删去。");
}

// What the person hears of a damaged journal whose set had begun to rename:
// the files it names, of two saves now, and where the rest of both lies (a
// few of each).
std::string DamagedText(const std::string& folder, const std::string& path, const Journal& j,
                        const std::vector<Seen>& seen, uid_t owner) {
    std::string text = "程序保存时中断了，那次保存的记录已损坏，没能补完也没能恢复；下面的文件可能有的是那次保存以前的，"
                       "有的是那次保存的：";
    for (std::size_t i = 0; i < j.files.size() && i < kListed; ++i)
        text += "\n" + PathOf(folder, j.files[i], j.files[i].target);
    text += (j.files.size() > kListed ? "\n……共" + std::to_string(j.files.size()) + "个文件" : std::string()) +
            "\n记录和那次保存留下的新文件、原文件都留在原处：\n" + path;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < j.files.size(); ++i)
        for (const bool backup : {false, true})
            if (backup ? seen[i].hasBackup : seen[i].hasTemp)
                text += ++shown > kListed ? std::string()
                                          : "\n" + PathOf(folder, j.files[i], backup ? j.files[i].backup : j.files[i].temp);
    if (shown > kListed)
        text += "\n……";
    return text + "\n记录是用户" + UserName(owner) +
           "留下的。请查看上面列出的文件是否完好，需要时换成留在原处的那次保存以前或那次保存的文件，然后删去记录和那次保存留下的文件。";
}

// What the repair of one folder found to tell.
struct Findings {
    std::vector<std::string> notes;
    std::map<std::string, std::vector<Refused>> refused;  // by folder
};

// Deals with the journal `name` in the folder: a running set's is left with
// its files (named in `keep`), a finished or undone set's is gone with it,
// and one that does not show its set, or that the person may not finish, is
// left with its files and named once.
void HandleJournal(int dirFd, const std::string& folder, const std::string& name, std::set<std::string>& keep,
                   Findings& found, bool followPointer) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            keep.insert(name);
        return;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        return;
    }
    const std::string text = Read(fd);
    const Journal j = Parse(text);
    const auto keepOwn = [&] {
        keep.insert(name);
        keep.insert(UndoMarkerOf(name));
        keep.insert(DecisionOf(name));
        for (const JournalFile& f : j.files)
            if (f.folder == ".") {
                keep.insert(f.temp);
                if (!f.backup.empty())
                    keep.insert(f.backup);
            }
    };
    const std::string path = JoinPath(folder, name);
    const auto refuse = [&](const std::string& why) {
        keepOwn();
        found.refused[folder].push_back({path, held.st_uid, why, PersonMayReplace(dirFd, name.c_str()), KeyOf(dirFd)});
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        keepOwn();  // its set is running
    } else if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(named, held)) {
        // repaired by another save a moment ago
    } else if (!j.whole || (j.state != kWhole && j.state != kPointing)) {
        // Cut short or damaged: told of only where the files it names pass
        // the checks every journal gets and show that its set had begun to
        // rename; else it changes nothing, and goes where the person may
        // take it away.
        SetFolders folders(dirFd);
        std::vector<Seen> seen;
        const bool began = j.state == kWhole && held.st_nlink <= 1 && NamesUnproven(j).empty() &&
                           FilesUnproven(folder, held, j, folders, seen).empty() && BeganToRename(j, seen);
        if (!began) {
            if (PersonMayReplace(dirFd, name.c_str()))
                RemoveHeld(dirFd, name, fd);
            else
                ::close(fd);
            return;
        }
        keepOwn();
        if (FirstTimeNamed(fd, held))
            found.notes.push_back(DamagedText(folder, path, j, seen, held.st_uid));
    } else if (j.state == kPointing) {
        const auto& [rel, whole] = j.journals.front();
        const int wholeDir = rel == "." ? -1 : OpenFolderNoLinks(dirFd, rel);
        const int err = wholeDir < 0 ? errno : 0;
        const bool namesJournal = OwnPlainName(whole, kJournalSuffix);
        if (!namesJournal || (wholeDir < 0 && rel != "." && err != ENOENT)) {
            // a name of no journal, a way through a link, or a folder that
            // cannot be looked into now
            if (!namesJournal || err == ELOOP)
                refuse(namesJournal ? "它所指的记录要经过符号链接才能到" : "它所指的不是一份记录");
            else
                keepOwn();
            if (wholeDir >= 0)
                ::close(wholeDir);
            ::close(fd);
            return;
        }
        if (wholeDir >= 0 && followPointer && Exists(wholeDir, whole)) {
            std::set<std::string> thereKept;
            HandleJournal(wholeDir, Within(folder, rel), whole, thereKept, found, false);
        }
        const bool running = wholeDir >= 0 && Exists(wholeDir, whole);
        if (wholeDir >= 0)
            ::close(wholeDir);
        if (!running) {
            RemoveHeld(dirFd, name, fd);  // its set is done, or never began to rename
            return;
        }
        keepOwn();
    } else {
        SetFolders folders(dirFd);
        std::vector<Seen> seen;
        bool pointersGone = false;
        std::string why = Unproven(dirFd, folder, name, held, j, folders, seen, pointersGone);
        // A repair cut short is carried on as it decided.
        Decision decision;
        const bool resumed = why.empty() && ReadDecision(dirFd, name, held, text, j.files.size(), decision);
        Plan& plan = decision.plan;
        if (why.empty() && !resumed) {
            plan = PlanRepair(j, folders, seen, UndoMarked(dirFd, name, held));
            decision.own = held.st_uid == ::geteuid();
            // A set whose other folders' journals are gone had come to its
            // end: it has nothing left to move.
            if (pointersGone && Any(plan.renamed))
                why = "记录所说的另一个文件夹里没有指回这份记录的记录";
            // Another account's set undone without putting anything back
            // changed nothing the person has: an old file it kept aside
            // where another file stands is that account's to tell of.
            else if (held.st_uid != ::geteuid() && !plan.finish && !Any(plan.renamed) && !Any(plan.left) &&
                     Any(plan.keepBackup))
                why = "那次保存没有改动过它所说的文件，它留在一旁的原文件不能确认是那些文件原来的内容";
        }
        if (!why.empty()) {
            refuse(why);
        } else if (!PersonMayCarryOut(dirFd, name, j, folders, plan)) {
            keepOwn();
            // Nothing to move (the set had come to its end): nothing to
            // tell, though the journal and old files stay.
            if (Any(plan.renamed) && FirstTimeNamed(fd, held)) {
                std::string text = "用户" + UserName(held.st_uid) + "的一次保存中断了，没有做完：";
                for (std::size_t i = 0; i < j.files.size() && i < kListed; ++i)
                    text += "\n" + PathOf(folder, j.files[i], j.files[i].target);
                if (j.files.size() > kListed)
                    text += "\n……共" + std::to_string(j.files.size()) + "个文件";
                found.notes.push_back(text + "\n你没有权限补完它，没有改动任何文件；请用户" + UserName(held.st_uid) +
                                      "启动本程序来补完它(记录：" + path + ")，或请系统管理员处理。");
            }
        } else if (RepairSet(dirFd, name, text, folder, j, folders, decision, resumed, found.notes)) {
            Injected(path, "forget");
            RemoveHeld(dirFd, name, fd);
            ::unlinkat(dirFd, UndoMarkerOf(name).c_str(), 0);
            ::unlinkat(dirFd, DecisionOf(name).c_str(), 0);
            ::fsync(dirFd);
            return;
        } else {
            keepOwn();
        }
    }
    ::close(fd);
}

// What lies in a folder under the saves' names, from one listing: those
// names, and the other regular files by size (read only when an old file
// nobody names is to be compared).
class Listing {
public:
    explicit Listing(int dirFd) : m_dirFd(dirFd) {
        const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (AnyOwnName(name))
                m_own.emplace_back(name);
            else if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                m_others.emplace_back(name);
        }
        ::closedir(dir);
        m_ownSet.insert(m_own.begin(), m_own.end());
    }
    const std::vector<std::string>& Own() const { return m_own; }
    bool IsOwn(const std::string& name) const { return m_ownSet.count(name) != 0; }
    // The other regular files of the folder that are `size` bytes long and
    // that no one but the person may take away: the person's own, or any
    // in a folder of the person's that no one else may write (the mode's
    // group bits hold an ACL's mask). What another account may remove keeps
    // no copy of the person's.
    const std::vector<std::string>& OthersOfSize(off_t size) {
        if (!m_sized) {
            m_sized = true;
            struct stat folder {};
            const uid_t person = ::geteuid();
            const bool onlyThePersons = ::fstat(m_dirFd, &folder) == 0 && folder.st_uid == person &&
                                        (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
            for (const std::string& name : m_others) {
                struct stat st {};
                if (::fstatat(m_dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    (st.st_uid == person || onlyThePersons))
                    m_bySize[st.st_size].push_back(name);
            }
        }
        static const std::vector<std::string> none;
        const auto found = m_bySize.find(size);
        return found == m_bySize.end() ? none : found->second;
    }

private:
    int m_dirFd;
    std::vector<std::string> m_own, m_others;
    std::set<std::string> m_ownSet;
    bool m_sized = false;
    std::map<off_t, std::vector<std::string>> m_bySize;
};

// Whether the files open at a and b both hold the same `size` bytes, read a
// piece at a time: an old file as large as the disk takes no more memory.
// The bytes read come out of `budget`; false where it runs out first.
bool SameBytes(int a, int b, std::size_t size, std::uint64_t& budget) {
    constexpr std::size_t kPiece = 1 << 16;
    std::string mine(kPiece, '\0');
    std::string theirs(kPiece, '\0');
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(kPiece, size - at);
        if (2 * n > budget)
            return false;
        const auto offset = static_cast<std::int64_t>(at);
        const std::size_t readMine = ReadAt(a, mine.data(), n, offset);
        const std::size_t readTheirs = ReadAt(b, theirs.data(), n, offset);
        budget -= readMine + readTheirs;
        if (readMine != n || readTheirs != n || mine.compare(0, n, theirs, 0, n) != 0)
            return false;
        at += n;
    }
    return true;
}

// Whether the bytes of the old file `held` (open at fd), which no unfinished
// save names, are kept elsewhere all the same: it is a second name of a file
// (kept aside as a link), or a file of the folder no one else may take away
// holds the same bytes. The bytes read to tell come out of `budget`; an old
// file not compared to its end is kept.
bool HeldElsewhere(int dirFd, int fd, const struct stat& held, Listing& listing, std::uint64_t& budget) {
    if (held.st_nlink > 1)
        return true;
    for (const std::string& name : listing.OthersOfSize(held.st_size)) {
        if (budget == 0)
            return false;
        const int other = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other < 0)
            continue;
        struct stat st {};
        const bool same = ::fstat(other, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == held.st_size &&
                          SameBytes(fd, other, static_cast<std::size_t>(held.st_size), budget);
        ::close(other);
        if (same)
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> CleanFolder(int dirFd, const std::string& folder) {
    Listing listing(dirFd);
    const std::vector<std::string>& names = listing.Own();
    Findings found;
    std::set<std::string> keep;
    std::uint64_t compared = kMaxCompared;
    for (const std::string& name : names)
        if (IsOwnName(name.c_str(), kJournalSuffix))
            HandleJournal(dirFd, folder, name, keep, found, true);
    // A set writes its journal before it keeps an old file aside: an old file
    // seen without one may belong to a set that began while the folder was
    // being listed, whose journal a second look finds.
    const bool oldFileAlone = std::any_of(names.begin(), names.end(), [&keep](const std::string& name) {
        return IsOwnName(name.c_str(), kBackupSuffix) && !keep.count(name);
    });
    if (oldFileAlone) {
        const Listing again(dirFd);
        for (const std::string& name : again.Own())
            if (IsOwnName(name.c_str(), kJournalSuffix) && !listing.IsOwn(name))
                HandleJournal(dirFd, folder, name, keep, found, true);
    }
    for (const std::string& name : names) {
        if (keep.count(name) || IsOwnName(name.c_str(), kJournalSuffix))
            continue;
        // What the person may not take away (another account's, in a folder
        // with the sticky bit) is not looked into: nothing could be done
        // with it.
        if (!PersonMayReplace(dirFd, name.c_str()))
            continue;
        // A temporary is locked by its save while that runs; an old file kept
        // aside and a marker belong to a set whose journal names them.
        const bool temp = IsOwnName(name.c_str(), kTempSuffix);
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && (!temp || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(named, held)) {
            if (!IsOwnName(name.c_str(), kBackupSuffix) || HeldElsewhere(dirFd, fd, held, listing, compared))
                ::unlinkat(dirFd, name.c_str(), 0);
            else if (const std::string kept = KeepUnderVisibleName(dirFd, folder, name); !kept.empty())
                found.notes.push_back("以前有一次保存中断了，留下一个文件原来的内容，不知道它原来的文件名，已另存为：\n" + kept +
                                      "\n请查看它原来是哪个文件；需要时把它改回原来的文件名。");
        }
        ::close(fd);
    }
    // A few sets a crash interrupted are told one by one; what another
    // account may have left in their hundreds is counted.
    if (found.notes.size() > kNotesShown) {
        const std::size_t more = found.notes.size() - kNotesShown;
        found.notes.resize(kNotesShown);
        found.notes.push_back("文件夹" + folder + "里另有" + std::to_string(more) + "条关于中断的保存的消息，没有一一列出。");
    }
    // A folder's refused journals of one account are told once in a run.
    for (const auto& [where, refused] : found.refused) {
        std::map<uid_t, bool> first;
        std::vector<Refused> untold;
        for (const Refused& r : refused) {
            const auto known = first.find(r.owner);
            if (known == first.end() ? first.emplace(r.owner, FirstTimeRefused(r.folder, where, r.owner)).first->second
                                     : known->second)
                untold.push_back(r);
        }
        if (!untold.empty())
            found.notes.push_back(RefusedText(where, untold));
    }
    return found.notes;
}

}  // namespace save_detail

std::vector<std::string> RepairInterruptedSaves(const std::string& folder) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return {};
    std::vector<std::string> notes = save_detail::CleanFolder(dirFd, folder);
    ::close(dirFd);
    return notes;
}

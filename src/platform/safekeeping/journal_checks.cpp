// What a set's journal shows: a journal lies in a folder others may write
// too, so what it says is taken as a claim, never as an order.
//
// The repair acts only on what the journal
// shows to be its set's, and only as far as its author (the account that
// owns the journal, with the journal's group where that group may write it)
// could have acted itself. A save asks the same of its journal before its
// first rename, so that every set it begins is one the repair will take. Its names are names of the
// folder it lies in, or of another folder whose journal points back to it;
// its temporaries and old files carry the saves' names; no folder or file is
// reached through a link; a temporary is the author's own file; and a
// target is one the author may write, put in place by its set's new file or
// its own old file and never taken away. A journal that shows less than that
// changes nothing, stays where it is and is named once; so does one damaged
// after its set began to rename, naming the files now of two saves. The
// repair names only the files it changed: a set with nothing left to move
// (its journals' removal cut short) goes without a word, and one the person
// may not finish (another account's, in a folder with the sticky bit) is
// left as it is and named with the account that may.
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/journal_checks.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save_detail {

namespace journal {


// A name of an entry of the folder itself: no way into another folder, and
// no byte the system would end the name at.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool OwnPlainName(const std::string& name, const char* suffix) {
    return PlainName(name) && IsOwnName(name.c_str(), suffix);
}

bool AnyOwnName(const std::string& name) {
    return IsOwnName(name.c_str(), kTempSuffix) || IsOwnName(name.c_str(), kBackupSuffix) ||
           IsOwnName(name.c_str(), kJournalSuffix) || IsOwnName(name.c_str(), kUndoSuffix) ||
           IsOwnName(name.c_str(), kDecisionSuffix);
}

// Opens the folder `rel` names from the folder open at dirFd (from the root
// when it is absolute) a step at a time, following no link on the way; -1
// with errno, ELOOP where a step is a link.
int OpenFolderNoLinks(int dirFd, const std::string& rel) {
    if (rel.empty() || rel.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int at = rel[0] == '/' ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    for (std::size_t start = 0; at >= 0 && start < rel.size();) {
        const std::size_t slash = std::min(rel.find('/', start), rel.size());
        const std::string step = rel.substr(start, slash - start);
        start = slash + 1;
        if (step.empty() || step == ".")
            continue;
        const int next = ::openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = errno;
        struct stat st {};
        if (next < 0 && ::fstatat(at, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            err = ELOOP;
        ::close(at);
        at = next;
        errno = err;
    }
    return at;
}

std::string PathOf(const std::string& folder, const JournalFile& f, const std::string& name) {
    std::string path = JoinPath(Within(folder, f.folder), name);
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return path;
}


namespace {

// Whether the journal `name` in the folder open at dirFd is a whole pointing
// journal that points back to the whole journal `whole` in the folder `home`
// and names the files `files` (as its own folder's).
bool PointsBack(int dirFd, const std::string& name, const struct stat& home, const std::string& whole,
                const std::vector<JournalFile>& files) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A pointing journal holds the way back (a path, written as twice as
    // many digits) and a line for each of its files (a name takes 255 bytes
    // at most): one larger is not read, so that a journal naming many costs
    // no more than its own size.
    struct stat st {};
    const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::uint64_t>(st.st_size) <= 2 * PATH_MAX + 64 + 2048 * files.size();
    const Journal p = fits ? Parse(Read(fd)) : Journal{};
    ::close(fd);
    const auto same = [](const JournalFile& a, const JournalFile& b) {
        return a.folder == "." && a.target == b.target && a.temp == b.temp && a.backup == b.backup;
    };
    if (!p.whole || p.state != kPointing || p.journals.front().second != whole ||
        !std::equal(p.files.begin(), p.files.end(), files.begin(), files.end(), same))
        return false;
    const int back = OpenFolderNoLinks(dirFd, p.journals.front().first);
    struct stat there {};
    const bool pointsHome = back >= 0 && ::fstat(back, &there) == 0 && SameInode(there, home);
    if (back >= 0)
        ::close(back);
    return pointsHome;
}

// Who may have written the journal, as the save judged itself: its owner;
// where its group may write it, a member of that group (the owner among

}  // namespace

Author AuthorOf(const struct stat& journal) {
    if (journal.st_mode & S_IWOTH)
        return {};
    return {journal.st_uid, (journal.st_mode & S_IWGRP) != 0, journal.st_gid};
}

std::string UserName(uid_t uid) {
    const std::string name = AccountName(uid);
    return name.empty() ? std::to_string(uid) : name;
}

std::string CannotWrite(const Author& author, const std::string& path) {
    if (author.uid == kAnyAccount)
        return "别人也能改这份记录，而" + path + "不是谁都能写的";
    return "记录的作者" + UserName(author.uid) + "不能写" + path;
}

// The temporary and the old file of a file of a set as the journal's check

namespace {

// Whether the files, those there (not null), are root's or one account's.
// Root's save gives its new file the owner of the file it replaces and keeps
// the old one as it was.
bool OneAccountBesidesRoot(std::initializer_list<const struct stat*> files) {
    uid_t one = 0;
    for (const struct stat* st : files)
        if (st && st->st_uid != 0) {
            if (one != 0 && st->st_uid != one)
                return false;
            one = st->st_uid;
        }
    return true;
}

// Why the names of the journal's files are not names a set of saves writes:
// names of the folder, or of the other folders the journal names, each

}  // namespace

// once, the temporaries and old files with the saves' own names. Empty when
// they are.
std::string NamesUnproven(const Journal& j) {
    // A set writes a few files into a few folders: one that names more is
    // not looked into any further.
    if (j.journals.size() > kMaxSetFolders || j.files.size() > kMaxSetFiles)
        return "记录所说的文件太多";
    if (j.files.empty())
        return "记录没有说任何文件";
    std::map<std::string, std::set<std::string>> names{{".", {}}};  // each folder's names, in every role
    for (const auto& [rel, other] : j.journals)
        if (rel.empty() || rel == "." || !OwnPlainName(other, kJournalSuffix) || !names.emplace(rel, std::set<std::string>()).second)
            return "记录所说的另一个文件夹里的记录不对";
    for (const JournalFile& f : j.files) {
        const auto folderNames = names.find(f.folder);
        if (folderNames == names.end())
            return "记录所说的文件不在记录所在的文件夹里，也不在指回这份记录的文件夹里";
        if (!PlainName(f.target) || AnyOwnName(f.target))
            return "记录所说的文件名不是一个文件夹里的文件名";
        if (!OwnPlainName(f.temp, kTempSuffix) || (!f.backup.empty() && !OwnPlainName(f.backup, kBackupSuffix)))
            return "记录所说的新文件或原文件不是保存时起的名字";
        std::set<std::string>& taken = folderNames->second;
        if (!taken.insert(f.target).second || !taken.insert(f.temp).second ||
            (!f.backup.empty() && !taken.insert(f.backup).second))
            return "记录里一个文件名用了两次";
    }
    return {};
}

// Why the files the journal names are not what its author's save would have
// left (each temporary the author's own, everything the author may move, the
// target a file the author may write); empty when they are. What the check
// saw of each file goes to `seen`.
std::string FilesUnproven(const std::string& folder, const struct stat& held, const Journal& j, SetFolders& folders,
                          std::vector<Seen>& seen) {
    const Author author = AuthorOf(held);
    seen.assign(j.files.size(), Seen{});
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const JournalFile& f = j.files[i];
        Seen& s = seen[i];
        const int d = folders.At(f.folder);
        if (d < 0)
            return errno == ELOOP ? "记录所说的另一个文件夹要经过符号链接才能到" : "记录所说的另一个文件夹打不开";
        struct stat target {};
        const bool hasTarget = Exists(d, f.target, &target);
        if (hasTarget && !S_ISREG(target.st_mode))
            return PathOf(folder, f, f.target) + "不是一个文件";
        if (!AccountMayReplace(author.uid, d, f.target.c_str(), true, author.Group()))
            return CannotWrite(author, PathOf(folder, f, f.target));
        s.hasTemp = Exists(d, f.temp, &s.temp);
        if (s.hasTemp &&
            (!S_ISREG(s.temp.st_mode) || s.temp.st_nlink > 1 || (s.temp.st_uid != held.st_uid && held.st_uid != 0) ||
             !AccountMayReplace(author.uid, d, f.temp.c_str(), false, author.Group())))
            return PathOf(folder, f, f.temp) + "不是记录的作者保存时写的新文件";
        s.hasBackup = !f.backup.empty() && Exists(d, f.backup, &s.backup);
        if (s.hasBackup &&
            (!S_ISREG(s.backup.st_mode) || !AccountMayReplace(author.uid, d, f.backup.c_str(), false, author.Group())))
            return PathOf(folder, f, f.backup) + "不是记录的作者能放回去的原文件";
        // Root may replace any file: its set's own new and old files are
        // root's or the target's owner's, which root's save gives them.
        if (held.st_uid == 0 &&
            !OneAccountBesidesRoot({hasTarget ? &target : nullptr, s.hasTemp ? &s.temp : nullptr,
                                    s.hasBackup ? &s.backup : nullptr}))
            return PathOf(folder, f, f.target) + "和记录所说的新文件、原文件属于不同的用户";
    }
    return {};
}

// Why the whole journal `name` (its file `held`) in the folder open at dirFd
// (path `folder`) does not show that the files it names are its set's, and
// that its author may replace them, as the person would hear it; empty when
// it shows that. The set's folders are opened in `folders`, and what the
// check saw of each file is in `seen`. `pointersGone`: another folder's
// journal is gone, as it is once the set (or its repair) has come to its
// end and begun to remove its journals.
std::string Unproven(int dirFd, const std::string& folder, const std::string& name, const struct stat& held,
                     const Journal& j, SetFolders& folders, std::vector<Seen>& seen, bool& pointersGone) {
    pointersGone = false;
    if (held.st_nlink > 1)
        return "记录文件另有别的名字";
    if (std::string why = NamesUnproven(j); !why.empty())
        return why;
    // The other folders: each a folder of its own, reached through no link,
    // holding a journal that points back to this one with the same files, or
    // none any more.
    std::vector<struct stat> opened(1);
    if (::fstat(dirFd, &opened[0]) != 0)
        return SaveFailureReason(errno);
    for (const auto& [rel, other] : j.journals) {
        const int d = folders.At(rel);
        if (d < 0)
            return errno == ELOOP ? "记录所说的另一个文件夹要经过符号链接才能到" : "记录所说的另一个文件夹打不开";
        struct stat st {};
        if (::fstat(d, &st) != 0 || std::any_of(opened.begin(), opened.end(), [&st](const struct stat& s) { return SameInode(s, st); }))
            return "记录所说的两个文件夹是同一个";
        opened.push_back(st);
        if (!Exists(d, other)) {
            pointersGone = true;
            continue;
        }
        std::vector<JournalFile> there;
        for (const JournalFile& f : j.files)
            if (f.folder == rel)
                there.push_back(f);
        if (!PointsBack(d, other, opened[0], name, there))
            return "记录所说的另一个文件夹里没有指回这份记录的记录";
    }
    return FilesUnproven(folder, held, j, folders, seen);
}

// Whether the set of a journal cut short had begun to rename all the same,
// as the files that passed its checks show: an old file of its kept aside,
// or its first file's new file gone from its temporary while a later one's
// is still there. (A set writes its whole journal before it renames
// anything; a journal cut short by that crash names each temporary it got
// to, all still there.)
bool BeganToRename(const Journal& j, const std::vector<Seen>& seen) {
    bool laterTemp = false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].hasBackup)
            return true;
        laterTemp = laterTemp || (i > 0 && seen[i].hasTemp);
    }
    return !seen.empty() && !seen[0].hasTemp && laterTemp && j.files.size() > 1;
}

// Whether the set of the journal `name` (its file `held`) was putting its old
// files back: the marker its process made beside it says so, not one that
// another account put there.
bool UndoMarked(int dirFd, const std::string& name, const struct stat& held) {
    struct stat st {};
    return Exists(dirFd, UndoMarkerOf(name), &st) && S_ISREG(st.st_mode) && st.st_uid == held.st_uid;
}

}  // namespace journal

using namespace journal;

std::string SetCheck(int dirFd, const std::string& folder, const std::string& name, int fd, const std::string& text) {
    struct stat held {};
    if (::fstat(fd, &held) != 0)
        return SaveFailureReason(errno);
    const Journal j = Parse(text);
    if (!j.whole)
        return "记录没有写完整";
    SetFolders folders(dirFd);
    std::vector<Seen> seen;
    bool pointersGone = false;
    std::string why = Unproven(dirFd, folder, name, held, j, folders, seen, pointersGone);
    return why.empty() && pointersGone ? "记录所说的另一个文件夹里没有指回这份记录的记录" : why;
}

}  // namespace save_detail

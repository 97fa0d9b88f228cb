// The journal of a set save, and the repair of set saves a crash interrupted.
//
// A set writes its journal once every file is written and flushed beside its
// target and before its first rename, so a journal that says it is whole
// always has every new file to finish with; the journal is the point after
// which the set is finished rather than dropped. Only a set that failed and
// began to put its old files back is undone: it first makes a marker beside
// its journal (the journal's name ending in ".und"), since writing into a
// file in place is not what every file system (FAT in user space) does well.
// A set that writes into several folders (information prices of several
// regions) has its whole journal in its first file's folder and, in every
// other folder, one that points to it: those are written first and removed
// first, so a pointing journal whose whole journal is gone belongs to a set
// that never began to rename.
//
// A journal (and the temporaries) are locked while their set runs; a journal
// that can be locked belongs to a process that is gone.
//
// A journal lies in a folder others may write too, so what it says is taken
// as a claim, never as an order: the repair acts only on what the journal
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
#include "platform/safekeeping/safe_save.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace save_detail {

namespace {

// The bytes of a file whose digest a journal keeps at most: a larger one is
// known by its size, inode and time alone.
constexpr std::uint64_t kMaxDigested = std::uint64_t(64) << 20;
// What statfs says of a file system in user space.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// The size, inode and time of writing of a file, as text.
std::string StatIdentity(const struct stat& st) {
    return std::to_string(st.st_size) + "." + std::to_string(st.st_ino) + "." + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

// A digest (FNV-1a over 64-bit words) of the bytes of the file `name` of the folder
// open at dirFd, which must be the file `st` and no larger than
// kMaxDigested; empty where it is not, or cannot be read to its end.
std::string Digest(int dirFd, const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxDigested)
        return {};
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat opened {};
    std::uint64_t hash = 14695981039346656037ull;
    bool whole = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
                 opened.st_size == st.st_size;
    std::string piece(1 << 16, '\0');
    for (std::int64_t at = 0; whole && at < st.st_size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(piece.size(), st.st_size - at));
        const std::size_t got = ReadAt(fd, piece.data(), want, at);
        whole = got == want;
        // Eight bytes at a time, the few after them one by one.
        std::size_t i = 0;
        for (std::uint64_t word = 0; i + 8 <= got; i += 8) {
            std::memcpy(&word, piece.data() + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(piece[i])) * 1099511628211ull;
        at += static_cast<std::int64_t>(got);
    }
    ::close(fd);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return whole ? text : "";
}

}  // namespace

std::string FileIdentity(int dirFd, const std::string& name, const struct stat& st) {
    const std::string digest = Digest(dirFd, name, st);
    return StatIdentity(st) + (digest.empty() ? "" : "." + digest);
}

namespace {

// Whether the file `name` (`st`) of the folder open at dirFd is the one a
// journal recorded as `identity`: its size, inode, the time its bytes were
// last written and (where the journal keeps it) the digest of its bytes all
// as recorded. Anything less is a file that came since. A file system in
// user space may number a file anew whenever it looks it up, and show its
// time as the disk keeps it (to two seconds, on FAT) once it looks again:
// there the size and the digest of the bytes tell. (A file too large for a
// digest counts there as come since, and is kept.)
bool IsRecorded(int dirFd, const std::string& name, const struct stat& st, const std::string& identity) {
    const auto fields = [](const std::string& text) {
        std::vector<std::string> parts(1);
        for (const char c : text)
            if (c == '.')
                parts.emplace_back();
            else
                parts.back() += c;
        return parts;
    };
    const std::vector<std::string> recorded = fields(identity);
    const std::vector<std::string> now = fields(StatIdentity(st));
    if ((recorded.size() != 4 && recorded.size() != 5) || recorded[0] != now[0])
        return false;
    struct statfs fs {};
    const bool inUserSpace = ::fstatfs(dirFd, &fs) == 0 && fs.f_type == kFuseMagic;
    if (!inUserSpace && (recorded[1] != now[1] || recorded[2] != now[2] || recorded[3] != now[3]))
        return false;
    return recorded.size() == 5 ? recorded[4] == Digest(dirFd, name, st) : !inUserSpace;
}

// "KVSET1 " and the kind: the whole journal of a set, or another folder's
// journal that points to it.
constexpr char kMagic[] = "KVSET1 ";
constexpr char kWhole = 'C';
constexpr char kPointing = 'P';

// The marker of a set that puts its old files back: its journal's name with
// the marker's ending.
std::string UndoMarkerOf(const std::string& journal) {
    return journal.substr(0, journal.size() - (sizeof(kJournalSuffix) - 1)) + kUndoSuffix;
}
constexpr std::size_t kMaxJournal = 1 << 20;
constexpr std::size_t kMaxSetFolders = 100;
constexpr std::size_t kMaxSetFiles = 1000;
// The bytes a cleaning reads at most to tell whether old files nobody names
// are kept elsewhere: the few a crash leaves are compared in a moment, and
// files planted there, however large, hold a save or a start up no longer.
constexpr std::uint64_t kMaxCompared = std::uint64_t(256) << 20;

// File names go into the journal as hexadecimal: any byte a name may hold
// (a space, a line break) stays what it was.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

bool Unhex(const std::string& hex, std::string& bytes) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return !bytes.empty();
}

struct JournalFile {
    std::string folder;  // relative to the journal's folder ("." for its own), or absolute
    std::string target, temp, backup;  // backup empty: there was no old file
    // FileIdentity of the old file and of the new one; empty where the
    // journal (of an older version) does not say.
    std::string oldFile, newFile;
};

struct Journal {
    bool whole = false;  // written to its end
    char state = 0;
    // The whole journal: the other folders' journals; a pointing one: the whole one.
    std::vector<std::pair<std::string, std::string>> journals;
    std::vector<JournalFile> files;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

Journal Parse(const std::string& text) {
    Journal j;
    const std::size_t magic = sizeof(kMagic) - 1;
    if (text.size() < magic + 2 || text.compare(0, magic, kMagic) != 0 || text[magic + 1] != '\n')
        return j;
    j.state = text[magic];
    std::size_t start = magic + 2;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return j;  // a line cut short
        const std::vector<std::string> f = Fields(text.substr(start, end - start));
        start = end + 1;
        if (f.size() == 1 && f[0] == "end") {
            j.whole = start == text.size() && (j.state == kPointing ? j.journals.size() == 1 : true);
            return j;
        }
        if (f.size() == 3 && f[0] == (j.state == kPointing ? "whole" : "journal")) {
            std::pair<std::string, std::string> named;
            if (!Unhex(f[1], named.first) || !Unhex(f[2], named.second))
                return j;
            j.journals.push_back(named);
        } else if ((f.size() == 5 || f.size() == 7) && f[0] == "file") {
            JournalFile file;
            if (!Unhex(f[1], file.folder) || !Unhex(f[2], file.target) || !Unhex(f[3], file.temp) ||
                (f[4] != "-" && !Unhex(f[4], file.backup)))
                return j;
            if (f.size() == 7) {
                file.oldFile = f[5] == "-" ? std::string() : f[5];
                file.newFile = f[6] == "-" ? std::string() : f[6];
            }
            j.files.push_back(file);
        } else {
            return j;
        }
    }
    return j;
}

std::string Read(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0)
        return {};
    std::string text(std::min(static_cast<std::size_t>(st.st_size), kMaxJournal), '\0');
    text.resize(ReadAt(fd, text.data(), text.size(), 0));
    return text;
}

std::string FileLine(const std::string& folder, const SetMember& m) {
    const auto field = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    return "file " + Hex(folder) + " " + Hex(m.target) + " " + Hex(m.temp) + " " +
           (m.backup.empty() ? std::string("-") : Hex(m.backup)) + " " + field(m.oldFile) + " " + field(m.newFile) +
           "\n";
}

// The way from one folder to another, as the journal names it.
std::string RelativeFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    const fs::path base = fs::absolute(from, ec);
    const fs::path there = fs::absolute(to, ec);
    if (ec)
        return to;
    const fs::path rel = fs::relative(there, base, ec);
    if (!ec && !rel.empty())
        return rel.string();
    // The repair goes no way through a link: the way is named without any.
    const fs::path real = fs::weakly_canonical(there, ec);
    return (ec ? there.lexically_normal() : real).string();
}

std::string Within(const std::string& folder, const std::string& rel) {
    if (rel == ".")
        return folder;
    const fs::path p(rel);
    return (p.is_absolute() ? p : fs::path(folder) / p).lexically_normal().string();
}

bool Exists(int dirFd, const std::string& name, struct stat* st = nullptr) {
    struct stat own {};
    return ::fstatat(dirFd, name.c_str(), st ? st : &own, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// fsync that a file system without it (some FUSE ones) does not fail.
bool Sync(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EROFS;
}

// ---- what a journal shows ----------------------------------------------------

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
           IsOwnName(name.c_str(), kJournalSuffix) || IsOwnName(name.c_str(), kUndoSuffix);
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

// The folders a set writes, opened as its journal names them, none through
// a link.
class SetFolders {
public:
    explicit SetFolders(int dirFd) : m_dirFd(dirFd) {}
    ~SetFolders() {
        for (auto& [rel, fd] : m_opened)
            if (fd >= 0)
                ::close(fd);
    }
    SetFolders(const SetFolders&) = delete;
    SetFolders& operator=(const SetFolders&) = delete;

    // -1 with errno when it cannot be opened.
    int At(const std::string& rel) {
        if (rel == ".")
            return m_dirFd;
        const auto found = m_opened.find(rel);
        if (found != m_opened.end())
            return found->second;
        const int fd = OpenFolderNoLinks(m_dirFd, rel);
        const int err = errno;
        m_opened[rel] = fd;
        errno = err;
        return fd;
    }
    void SyncAll() {
        ::fsync(m_dirFd);
        for (auto& [rel, fd] : m_opened)
            if (fd >= 0)
                ::fsync(fd);
    }

private:
    int m_dirFd;
    std::map<std::string, int> m_opened;
};

// A file of the journal as the person reads it: a line break or another
// control character a name may hold shows as "?", so a name cannot make a
// message say more than it does.
std::string PathOf(const std::string& folder, const JournalFile& f, const std::string& name) {
    std::string path = JoinPath(Within(folder, f.folder), name);
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return path;
}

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
// them, with that group if only for the moment, as after newgrp, or on a
// file system that shows every file group-writable); anyone where others
// may write it.
struct Author {
    uid_t uid = kAnyAccount;
    bool viaGroup = false;
    gid_t group = 0;
    const gid_t* Group() const { return viaGroup ? &group : nullptr; }
};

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
// saw them: the repair moves no other file that takes their names since.
struct Seen {
    struct stat temp {};
    struct stat backup {};
    bool hasTemp = false;
    bool hasBackup = false;
};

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

// Removes a file this process holds open and locked: renamed first to a
// temporary's name (which no other save takes while it is locked), let go,
// then removed; so no other process deals with it in between, and a file
// system in user space keeps no hidden copy of an open file.
void RemoveHeld(int dirFd, const std::string& name, int fd) {
    std::string aside;
    for (int attempt = 0; attempt < 10 && aside.empty(); ++attempt) {
        std::string candidate = RandomName(kTempSuffix);
        if (Exists(dirFd, candidate))
            continue;
        if (::renameat(dirFd, name.c_str(), dirFd, candidate.c_str()) == 0)
            aside = candidate;
        break;
    }
    ::close(fd);
    ::unlinkat(dirFd, aside.empty() ? name.c_str() : aside.c_str(), 0);
}

// Whether the file the check saw at `name` in the folder open at dirFd is
// still there under that name.
bool Still(int dirFd, const std::string& name, bool had, const struct stat& was) {
    struct stat now {};
    return had && Exists(dirFd, name, &now) && SameInode(now, was);
}

// What the repair of a set does: finish it (each new file renamed over its
// target, the old files removed) or undo it (each old file renamed back);
// which targets that changes, which new files it leaves in place, which
// files that came to a target since the crash it keeps, and which bytes it
// keeps under a name the person sees.
struct Plan {
    bool finish = false;
    bool trace = false;            // a temporary or old file of the set is there
    bool unrecorded = false;       // the journal (of an older version) records no file as it stood
    std::vector<char> renamed;     // the target gets its new or its old file back
    std::vector<char> dropTemp;    // the temporary goes
    std::vector<char> dropBackup;  // the old file's name goes (finished, or its bytes are at the target)
    std::vector<char> left;        // an undone set's new file that had no old one stays
    std::vector<char> came;        // an undone set's target holds a file that came since, and keeps it
    std::vector<char> keepBackup;  // the old file, its place taken, is kept under a name the person sees
    // What stands at the target, which the journal cannot tell from a file
    // that came since, is kept under a name the person sees before the
    // set's file takes its place.
    std::vector<char> keepTarget;
    // A finished set's old file whose target is gone is kept under a name
    // the person sees: whether its new file ever got there (and was taken
    // away since) or its temporary was removed, nothing tells.
    std::vector<char> gone;
};

Plan PlanRepair(const Journal& j, SetFolders& folders, const std::vector<Seen>& seen, bool undo) {
    const std::size_t n = j.files.size();
    Plan plan;
    for (std::vector<char>* flags : {&plan.renamed, &plan.dropTemp, &plan.dropBackup, &plan.left, &plan.came,
                                     &plan.keepBackup, &plan.keepTarget, &plan.gone})
        flags->assign(n, 0);
    std::vector<char> hasTarget(n), temp(n), backup(n), shared(n), isOld(n), isNew(n), came(n);
    bool anyTemp = false;
    bool anyOld = false;
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        struct stat target {};
        hasTarget[i] = Exists(d, f.target, &target);
        temp[i] = Still(d, f.temp, seen[i].hasTemp, seen[i].temp);
        backup[i] = Still(d, f.backup, seen[i].hasBackup, seen[i].backup);
        plan.trace = plan.trace || temp[i] || backup[i];
        anyTemp = anyTemp || temp[i];
        // The old file kept aside under a second name of what stands at
        // the target: the old file itself, or a file written over it in place.
        shared[i] = backup[i] && hasTarget[i] && SameInode(target, seen[i].backup);
        if (!hasTarget[i])
            continue;
        // What stands at the target: the set's old file, its new one, or a
        // file that came there since, as the journal recorded the two. A
        // journal of an older version records neither: its old file is the
        // one its second name holds, or one the set had not come to; its
        // new file one whose temporary is gone.
        if (!f.newFile.empty()) {
            isOld[i] = !f.backup.empty() && IsRecorded(d, f.target, target, f.oldFile);
            isNew[i] = IsRecorded(d, f.target, target, f.newFile);
        } else {
            plan.unrecorded = true;
            isOld[i] = shared[i] || (temp[i] && !f.backup.empty() && !backup[i]);
            isNew[i] = !isOld[i] && !temp[i];
        }
        came[i] = !isOld[i] && !isNew[i];
        anyOld = anyOld || isOld[i];
    }
    // Finished where every file has its new bytes: still in its temporary,
    // to go where the old file is (or was, kept aside) or where there was
    // none; or already in its place. A set that had put every new file in
    // place (no temporary left, no target holding its old file) had
    // finished: its old files go, whatever came since.
    plan.finish = !undo;
    for (std::size_t i = 0; i < n && plan.finish && (anyTemp || anyOld); ++i)
        plan.finish = temp[i] ? !came[i] : isNew[i];
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = j.files[i];
        if (plan.finish) {
            plan.renamed[i] = temp[i];
            // What a journal that records nothing calls the old file may
            // have been written over in place since: kept, not removed.
            plan.keepTarget[i] = plan.unrecorded && temp[i] && hasTarget[i] && !shared[i];
            plan.gone[i] = backup[i] && !hasTarget[i] && !temp[i];
            if (backup[i])
                ((plan.unrecorded && temp[i] && shared[i]) || plan.gone[i] ? plan.keepBackup : plan.dropBackup)[i] = 1;
            continue;
        }
        // Undone: an old file comes back where its set's new file (or
        // nothing) is; a file that came since stays where it is, and the
        // old one whose place it took is kept under a name the person sees.
        // A second name of what stands at the target holds no other bytes.
        plan.dropTemp[i] = temp[i];
        if (shared[i]) {
            plan.dropBackup[i] = 1;
        } else if (backup[i] && (!hasTarget[i] || isNew[i])) {
            plan.renamed[i] = 1;
            plan.keepTarget[i] = plan.unrecorded && hasTarget[i];
        } else if (backup[i]) {
            plan.keepBackup[i] = 1;
        }
        plan.left[i] = f.backup.empty() && isNew[i];
        plan.came[i] = came[i];
    }
    return plan;
}

bool Any(const std::vector<char>& flags) { return std::find(flags.begin(), flags.end(), 1) != flags.end(); }

// Whether the person may do all the plan does, the journals' removal
// included: in a folder with the sticky bit, another account's files are
// that account's to move.
bool PersonMayCarryOut(int dirFd, const std::string& name, const Journal& j, SetFolders& folders, const Plan& plan) {
    if (!PersonMayReplace(dirFd, name.c_str()) || !PersonMayReplace(dirFd, UndoMarkerOf(name).c_str()))
        return false;
    for (const auto& [rel, other] : j.journals)
        if (!PersonMayReplace(folders.At(rel), other.c_str()))
            return false;
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        if (((plan.renamed[i] || plan.keepTarget[i]) && !PersonMayReplace(d, f.target.c_str())) ||
            ((plan.dropTemp[i] || (plan.renamed[i] && plan.finish)) && !PersonMayReplace(d, f.temp.c_str())) ||
            ((plan.dropBackup[i] || plan.keepBackup[i] || (plan.renamed[i] && !plan.finish)) &&
             !PersonMayReplace(d, f.backup.c_str())))
            return false;
    }
    return true;
}

std::string KeepUnderVisibleName(int dirFd, const std::string& folder, const std::string& name);

// Carries out the plan for the set of the whole journal (locked by the
// caller, in the folders opened) in the folder `folder`, and tells what it
// changed; the journal itself is left to the caller. `own`: the journal is
// the person's; another account's set whose repair changed nothing the
// person has is not told. False, with the files not yet moved left for a
// later try, when a file cannot be moved.
//
// Files go only once every file that stays is in its place: the old files
// of a finished set, and of an undone one the temporaries last of all, so
// that a repair cut short at any step leaves what tells the next start to
// go on the same way (a temporary beside a file that came since, or a
// target holding its old file again).
bool RepairSet(const std::string& folder, const Journal& j, SetFolders& folders, const Plan& plan, bool own,
               std::vector<std::string>& notes) {
    Injected(PathOf(folder, j.files.front(), j.files.front().target), "repair");
    const std::size_t n = j.files.size();
    std::vector<char> changed(n);
    std::vector<std::string> targetKeptAs(n);
    for (std::size_t k = 0; k < n; ++k) {
        // New files go in from the first, old ones come back from the last.
        const std::size_t i = plan.finish ? k : n - 1 - k;
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        if (plan.keepTarget[i]) {
            Injected(PathOf(folder, f, f.target), "mend");
            targetKeptAs[i] = KeepUnderVisibleName(d, Within(folder, f.folder), f.target);
            if (targetKeptAs[i].empty())
                return false;
        }
        if (plan.renamed[i]) {
            Injected(PathOf(folder, f, f.target), "mend");
            const std::string& from = plan.finish ? f.temp : f.backup;
            if (::renameat(d, from.c_str(), d, f.target.c_str()) != 0)
                return false;
            changed[i] = 1;
        }
    }
    // An old file whose place a file that came since has taken is kept
    // under a name the person sees, told with the name it belonged to.
    std::vector<std::string> keptAs(n);
    for (std::size_t i = 0; i < n; ++i)
        if (plan.keepBackup[i]) {
            const JournalFile& f = j.files[i];
            Injected(PathOf(folder, f, f.target), "mend");
            keptAs[i] = KeepUnderVisibleName(folders.At(f.folder), Within(folder, f.folder), f.backup);
            if (keptAs[i].empty())
                keptAs[i] = PathOf(folder, f, f.backup);
        }
    folders.SyncAll();
    for (const bool temps : {false, true})
        for (std::size_t i = 0; i < n; ++i)
            if (temps ? plan.dropTemp[i] : plan.dropBackup[i]) {
                const JournalFile& f = j.files[i];
                Injected(PathOf(folder, f, f.target), "mend");
                ::unlinkat(folders.At(f.folder), (temps ? f.temp : f.backup).c_str(), 0);
            }
    folders.SyncAll();
    for (const auto& [rel, other] : j.journals)
        if (const int d = folders.At(rel); d >= 0) {
            Injected(JoinPath(Within(folder, rel), other), "forget");
            ::unlinkat(d, other.c_str(), 0);
        }
    // Only the files the repair changed, the new files it left, the files
    // that came since and the bytes it kept aside are named.
    std::string names[6];
    for (std::size_t i = 0; i < n; ++i) {
        const std::string target = PathOf(folder, j.files[i], j.files[i].target);
        if (changed[i])
            names[0] += "\n" + target;
        if (plan.left[i])
            names[1] += "\n" + target;
        if (plan.came[i])
            names[2] += "\n" + target;
        if (plan.keepBackup[i] && !plan.finish)
            names[3] += "\n" + target + "原来的内容另存为：" + keptAs[i];
        if (plan.keepTarget[i] || (plan.keepBackup[i] && plan.finish && !plan.gone[i]))
            names[4] += "\n" + target + "原来的内容另存为：" + (plan.keepTarget[i] ? targetKeptAs[i] : keptAs[i]);
        if (plan.gone[i])
            names[5] += "\n" + target + "原来的内容另存为：" + keptAs[i];
    }
    if (!plan.trace || (names[0].empty() && names[1].empty() && names[3].empty() && names[4].empty() &&
                        names[5].empty() && (names[2].empty() || !own)))
        return true;
    std::string text = plan.finish ? names[0].empty() ? std::string("程序保存时中断了。")
                                                      : "程序保存时中断了，已补完那次保存：" + names[0]
                       : names[0].empty() ? std::string("程序保存时中断了，已撤销那次保存。")
                                          : "程序保存时中断了，已恢复到那次保存以前：" + names[0];
    if (!names[1].empty())
        text += "\n下面这些文件是那次保存新写的，原来没有，没有删去；它们与那次保存的其他文件不是同一次保存的，"
                "请删去它们，或重新做一次那次保存：" + names[1];
    if (!names[2].empty())
        text += "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：" + names[2];
    if (!names[3].empty())
        text += "\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：" + names[3];
    if (!names[4].empty())
        text += "\n那次保存的记录是以前的版本写的，说不出下面这些文件在中断以后有没有换过，换下来的内容已另存：" + names[4];
    if (!names[5].empty())
        text += "\n下面这些文件现在不在原处，那次保存以前的内容已另存：" + names[5];
    notes.push_back(text);
    return true;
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
    const Journal j = Parse(Read(fd));
    const auto keepOwn = [&] {
        keep.insert(name);
        keep.insert(UndoMarkerOf(name));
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
        Plan plan;
        if (why.empty()) {
            plan = PlanRepair(j, folders, seen, UndoMarked(dirFd, name, held));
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
        } else if (RepairSet(folder, j, folders, plan, held.st_uid == ::geteuid(), found.notes)) {
            Injected(path, "forget");
            RemoveHeld(dirFd, name, fd);
            ::unlinkat(dirFd, UndoMarkerOf(name).c_str(), 0);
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

// Gives the old file `name`, whose bytes are nowhere else, a name the person
// sees, never over another file; its path, or empty when it stays as it is.
std::string KeepUnderVisibleName(int dirFd, const std::string& folder, const std::string& name) {
    // A name of ASCII letters only: a FAT file system in user space loses the
    // file it is asked to rename to a name it cannot keep.
    for (int n = 1; n < 1000; ++n) {
        const std::string visible = "interrupted-save-" + std::to_string(n) + kBackupSuffix;
        if (Exists(dirFd, visible))
            continue;
        if (::renameat2(dirFd, name.c_str(), dirFd, visible.c_str(), RENAME_NOREPLACE) == 0 ||
            ((errno == EINVAL || errno == ENOSYS) && !Exists(dirFd, visible) &&
             ::renameat(dirFd, name.c_str(), dirFd, visible.c_str()) == 0)) {
            ::fsync(dirFd);
            return JoinPath(folder, visible);
        }
        if (errno != EEXIST)
            break;
    }
    return {};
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

// ---- SetJournal ----------------------------------------------------------------

SetJournal::~SetJournal() {
    for (Held& h : m_held) {
        ::close(h.fd);
        ::close(h.dirFd);
    }
}

bool SetJournal::Create(int dirFd, Held& held, int& err) {
    // Its own hold on the folder: the set's files let theirs go as they are
    // put back, before the journal goes.
    held.dirFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (held.dirFd < 0) {
        err = errno;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        held.name = RandomName(kJournalSuffix);
        const int fd = ::openat(dirFd, held.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            err = errno;
            ::close(held.dirFd);
            held.dirFd = -1;
            return false;
        }
        // Readable by whoever repairs it, whatever the umask; locked before
        // anything is in it (a repair that removed it first makes a new one).
        ::fchmod(fd, 0644);
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        held.fd = fd;
        return true;
    }
    err = EEXIST;
    ::close(held.dirFd);
    held.dirFd = -1;
    return false;
}

bool SetJournal::Fill(const Held& held, const std::string& text, int& err) {
    // The journal is new and empty: its bytes go from its start.
    if (!WriteAll(held.fd, text.data(), text.size())) {
        err = errno;
        return false;
    }
    if (!Sync(held.fd)) {
        err = errno;
        return false;
    }
    ::fsync(held.dirFd);
    return true;
}

bool SetJournal::Write(const std::vector<SetMember>& members, int& err, std::string& unaccepted) {
    // The folders of the set, the first file's first.
    struct Folder {
        int dirFd;
        std::string path;
        struct stat st;
        std::vector<const SetMember*> members;
    };
    std::vector<Folder> folders;
    for (const SetMember& m : members) {
        struct stat st {};
        if (::fstat(m.dirFd, &st) != 0) {
            err = errno;
            return false;
        }
        auto same = std::find_if(folders.begin(), folders.end(), [&st](const Folder& f) { return SameInode(f.st, st); });
        if (same == folders.end())
            same = folders.insert(folders.end(), Folder{m.dirFd, m.folder, st, {}});
        same->members.push_back(&m);
    }
    if (folders.empty())
        return true;
    m_folder = folders[0].path;
    Held whole;
    bool written = Create(folders[0].dirFd, whole, err);
    std::string text = kMagic + std::string(1, kWhole) + "\n";
    for (std::size_t i = 1; written && i < folders.size(); ++i) {
        Held other;
        if (!Create(folders[i].dirFd, other, err)) {
            written = false;
            break;
        }
        m_held.push_back(other);
        std::string pointer = kMagic + std::string(1, kPointing) + "\n" + "whole " +
                              Hex(RelativeFolder(folders[i].path, folders[0].path)) + " " + Hex(whole.name) + "\n";
        for (const SetMember* m : folders[i].members)
            pointer += FileLine(".", *m);
        written = Fill(other, pointer + "end\n", err);
        text += "journal " + Hex(RelativeFolder(folders[0].path, folders[i].path)) + " " + Hex(other.name) + "\n";
    }
    for (const Folder& f : folders)
        for (const SetMember* m : f.members)
            text += FileLine(&f == &folders[0] ? "." : RelativeFolder(folders[0].path, f.path), *m);
    if (whole.fd >= 0)
        m_held.push_back(whole);
    m_text = text + "end\n";
    // Its group and mode are final before its first byte: a crash from
    // here on leaves a journal its repair takes as it stands.
    if (written) {
        unaccepted = Accept(whole);
        written = unaccepted.empty();
    }
    if (written && Fill(whole, m_text, err))
        return true;
    // Nothing was renamed: the journals go again.
    Remove();
    return false;
}

std::string SetJournal::Unaccepted(const Held& whole) const {
    return SetCheck(whole.dirFd, m_folder, whole.name, whole.fd, m_text);
}

std::string SetJournal::Accept(const Held& whole) {
    std::string why = Unaccepted(whole);
    if (why.empty())
        return why;
    const auto sharedWith = [this, &whole](gid_t group) {
        return (group == static_cast<gid_t>(-1) || ::fchown(whole.fd, static_cast<uid_t>(-1), group) == 0) &&
               ::fchmod(whole.fd, 0664) == 0 && Unaccepted(whole).empty();
    };
    if (sharedWith(static_cast<gid_t>(-1)))
        return {};
    std::vector<gid_t> groups(64);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (sharedWith(groups[static_cast<std::size_t>(i)]))
            return {};
    return why;
}

void SetJournal::MarkUndo() {
    if (m_held.empty())
        return;
    const Held& whole = m_held.back();
    m_undoMarker = UndoMarkerOf(whole.name);
    const int fd = ::openat(whole.dirFd, m_undoMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    ::fsync(whole.dirFd);
}

void SetJournal::Remove() {
    // The other folders' first, the whole journal (and its marker) last.
    for (Held& h : m_held) {
        Injected(JoinPath(m_folder, h.name), "forget");
        RemoveHeld(h.dirFd, h.name, h.fd);
        if (&h == &m_held.back() && !m_undoMarker.empty())
            ::unlinkat(h.dirFd, m_undoMarker.c_str(), 0);
        ::fsync(h.dirFd);
        ::close(h.dirFd);
    }
    m_held.clear();
    m_undoMarker.clear();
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

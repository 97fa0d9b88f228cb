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
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safe_save.h"
#include "platform/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace save_detail {
namespace {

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
        if (f.size() == 3 && (f[0] == "journal" || f[0] == "whole")) {
            std::pair<std::string, std::string> named;
            if (!Unhex(f[1], named.first) || !Unhex(f[2], named.second))
                return j;
            j.journals.push_back(named);
        } else if (f.size() == 5 && f[0] == "file") {
            JournalFile file;
            if (!Unhex(f[1], file.folder) || !Unhex(f[2], file.target) || !Unhex(f[3], file.temp) ||
                (f[4] != "-" && !Unhex(f[4], file.backup)))
                return j;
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
    return "file " + Hex(folder) + " " + Hex(m.target) + " " + Hex(m.temp) + " " +
           (m.backup.empty() ? std::string("-") : Hex(m.backup)) + "\n";
}

// The way from one folder to another, as the journal names it.
std::string RelativeFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    const fs::path base = fs::absolute(from, ec);
    const fs::path there = fs::absolute(to, ec);
    if (ec)
        return to;
    const fs::path rel = fs::relative(there, base, ec);
    return !ec && !rel.empty() ? rel.string() : there.lexically_normal().string();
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

// The folders a set writes, opened as its journal names them.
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

    int At(const std::string& rel) {
        if (rel == ".")
            return m_dirFd;
        const auto found = m_opened.find(rel);
        if (found != m_opened.end())
            return found->second;
        const int fd = ::openat(m_dirFd, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_opened[rel] = fd;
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

// The files of a set, a line each.
std::string NamesOf(const std::string& folder, const Journal& j) {
    std::string names;
    for (const JournalFile& f : j.files)
        names += "\n" + JoinPath(Within(folder, f.folder), f.target);
    return names;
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

// Finishes or undoes the set of the whole journal (locked by the caller) in
// the folder open at dirFd; the journal itself is left to the caller. False,
// with everything as it was left for a later try, when a file cannot be moved.
bool RepairSet(int dirFd, const std::string& folder, const Journal& j, bool undo, std::vector<std::string>& notes) {
    SetFolders folders(dirFd);
    for (const JournalFile& f : j.files)
        if (folders.At(f.folder) < 0)
            return false;
    // Finished where every file has its new bytes: still in its temporary, or
    // already in its place (where the old one was kept aside as a second
    // name, the target is no longer that name's file).
    bool finish = !undo;
    for (const JournalFile& f : j.files) {
        const int d = folders.At(f.folder);
        struct stat target {};
        struct stat backup {};
        if (finish && !Exists(d, f.temp) &&
            (!Exists(d, f.target, &target) || (!f.backup.empty() && Exists(d, f.backup, &backup) && SameInode(target, backup))))
            finish = false;
    }
    if (finish) {
        for (const JournalFile& f : j.files) {
            const int d = folders.At(f.folder);
            if (Exists(d, f.temp) && ::renameat(d, f.temp.c_str(), d, f.target.c_str()) != 0)
                return false;
        }
        for (const JournalFile& f : j.files)
            if (!f.backup.empty())
                ::unlinkat(folders.At(f.folder), f.backup.c_str(), 0);
    } else {
        for (auto f = j.files.rbegin(); f != j.files.rend(); ++f) {
            const int d = folders.At(f->folder);
            if (!f->backup.empty() && Exists(d, f->backup)) {
                if (::renameat(d, f->backup.c_str(), d, f->target.c_str()) != 0)
                    return false;
                ::unlinkat(d, f->backup.c_str(), 0);  // left where it was a second name of the target
            } else if (f->backup.empty() && !Exists(d, f->temp)) {
                ::unlinkat(d, f->target.c_str(), 0);  // a new file the set had put in place
            }
            ::unlinkat(d, f->temp.c_str(), 0);
        }
    }
    folders.SyncAll();
    for (const auto& [rel, other] : j.journals)
        if (const int d = folders.At(rel); d >= 0)
            ::unlinkat(d, other.c_str(), 0);
    notes.push_back((finish ? "程序保存时中断了，已补完那次保存：" : "程序保存时中断了，已恢复到那次保存以前：") +
                    NamesOf(folder, j));
    return true;
}

// Deals with the journal `name` in the folder: a running set's is left with
// its files (named in `keep`), a finished or undone set's is gone with it.
void HandleJournal(int dirFd, const std::string& folder, const std::string& name, std::set<std::string>& keep,
                   std::vector<std::string>& notes, bool followPointer) {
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        keepOwn();  // its set is running
    } else if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(named, held)) {
        // repaired by another save a moment ago
    } else if (!j.whole || (j.state != kWhole && j.state != kPointing)) {
        RemoveHeld(dirFd, name, fd);  // cut short before the set renamed anything
        return;
    } else if (j.state == kPointing) {
        const auto& [rel, whole] = j.journals.front();
        const int wholeDir = rel == "." ? -1 : ::openat(dirFd, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (wholeDir < 0 && rel != "." && errno != ENOENT) {
            keepOwn();  // the whole journal's folder cannot be looked into now
            ::close(fd);
            return;
        }
        if (wholeDir >= 0 && followPointer && Exists(wholeDir, whole)) {
            std::set<std::string> thereKept;
            HandleJournal(wholeDir, Within(folder, rel), whole, thereKept, notes, false);
        }
        const bool running = wholeDir >= 0 && Exists(wholeDir, whole);
        if (wholeDir >= 0)
            ::close(wholeDir);
        if (!running) {
            RemoveHeld(dirFd, name, fd);  // its set is done, or never began to rename
            return;
        }
        keepOwn();
    } else if (RepairSet(dirFd, folder, j, Exists(dirFd, UndoMarkerOf(name)), notes)) {
        RemoveHeld(dirFd, name, fd);
        ::unlinkat(dirFd, UndoMarkerOf(name).c_str(), 0);
        ::fsync(dirFd);
        return;
    } else {
        keepOwn();
    }
    ::close(fd);
}

// The names the saves make in the folder open at dirFd.
std::vector<std::string> OwnNamesIn(int dirFd) {
    std::vector<std::string> names;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (IsOwnName(entry->d_name, kTempSuffix) || IsOwnName(entry->d_name, kBackupSuffix) ||
            IsOwnName(entry->d_name, kJournalSuffix) || IsOwnName(entry->d_name, kUndoSuffix))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// The bytes of the file open at fd, from its start; false when it cannot be
// read to its end.
bool ReadWhole(int fd, std::string& bytes, std::size_t size) {
    bytes.assign(size, '\0');
    return ReadAt(fd, bytes.data(), size, 0) == size;
}

// Whether the bytes of the old file `held` (open at fd), which no unfinished
// save names, are kept elsewhere all the same: it is a second name of a file
// (kept aside as a link), or a file of the folder holds the same bytes.
bool HeldElsewhere(int dirFd, int fd, const struct stat& held, const std::vector<std::string>& ownNames) {
    if (held.st_nlink > 1)
        return true;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    std::string bytes;
    bool read = false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name == "." || name == ".." || std::find(ownNames.begin(), ownNames.end(), name) != ownNames.end() ||
            ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != held.st_size)
            continue;
        if (!read && !(read = ReadWhole(fd, bytes, static_cast<std::size_t>(held.st_size))))
            break;
        const int other = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other < 0)
            continue;
        std::string theirs;
        found = ReadWhole(other, theirs, bytes.size()) && theirs == bytes;
        ::close(other);
        if (found)
            break;
    }
    ::closedir(dir);
    return found;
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
    std::vector<std::string> names = OwnNamesIn(dirFd);
    std::vector<std::string> notes;
    std::set<std::string> keep;
    for (const std::string& name : names)
        if (IsOwnName(name.c_str(), kJournalSuffix))
            HandleJournal(dirFd, folder, name, keep, notes, true);
    // A set writes its journal before it keeps an old file aside: an old file
    // seen without one may belong to a set that began while the folder was
    // being listed, whose journal a second look finds.
    const bool oldFileAlone = std::any_of(names.begin(), names.end(), [&keep](const std::string& name) {
        return IsOwnName(name.c_str(), kBackupSuffix) && !keep.count(name);
    });
    if (oldFileAlone)
        for (const std::string& name : OwnNamesIn(dirFd))
            if (IsOwnName(name.c_str(), kJournalSuffix) && std::find(names.begin(), names.end(), name) == names.end())
                HandleJournal(dirFd, folder, name, keep, notes, true);
    for (const std::string& name : names) {
        if (keep.count(name) || IsOwnName(name.c_str(), kJournalSuffix))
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
            if (!IsOwnName(name.c_str(), kBackupSuffix) || HeldElsewhere(dirFd, fd, held, names))
                ::unlinkat(dirFd, name.c_str(), 0);
            else if (const std::string kept = KeepUnderVisibleName(dirFd, folder, name); !kept.empty())
                notes.push_back("以前有一次保存中断了，留下一个文件原来的内容，不知道它原来的文件名，已另存为：\n" + kept +
                                "\n请查看它原来是哪个文件；需要时把它改回原来的文件名。");
        }
        ::close(fd);
    }
    return notes;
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

bool SetJournal::Write(const std::vector<SetMember>& members, int& err) {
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
    if (written && Fill(whole, text + "end\n", err))
        return true;
    // Nothing was renamed: the journals go again.
    Remove();
    return false;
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

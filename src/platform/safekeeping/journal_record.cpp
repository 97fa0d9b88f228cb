// The journal of a set save as it lies on the disk: what it records of each
// file (its names and, by a digest of its bytes, the file that stood at the
// target and the one the set puts there), how it is written and read, and
// how its set writes, marks and removes it.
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
#include "platform/safekeeping/journal_checks.h"
#include "platform/safekeeping/journal_record.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace save_detail {

namespace journal {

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

}  // namespace journal

std::string FileIdentity(int dirFd, const std::string& name, const struct stat& st) {
    const std::string digest = journal::Digest(dirFd, name, st);
    return journal::StatIdentity(st) + (digest.empty() ? "" : "." + digest);
}

namespace journal {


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

// The marker of a set that puts its old files back: its journal's name with
// the marker's ending.
std::string UndoMarkerOf(const std::string& journal) {
    return journal.substr(0, journal.size() - (sizeof(kJournalSuffix) - 1)) + kUndoSuffix;
}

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

bool Exists(int dirFd, const std::string& name, struct stat* st) {
    struct stat own {};
    return ::fstatat(dirFd, name.c_str(), st ? st : &own, AT_SYMLINK_NOFOLLOW) == 0;
}


// fsync that a file system without it (some FUSE ones) does not fail.
bool Sync(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EROFS;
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


}  // namespace journal

using namespace journal;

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

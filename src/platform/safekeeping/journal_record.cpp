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
#include <unistd.h>

#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace save_detail {

namespace journal {

namespace {

constexpr char kIdentityKind[] = "sha256-";

std::string HexOf(const unsigned char* bytes, unsigned int length);

// The SHA-256 digest of the bytes of the file `name` of the folder open at
// dirFd, a regular file `st.st_size` bytes long, as hexadecimal; empty where
// it is not, or cannot be read to its end. Read a piece at a time: a file as
// large as the disk takes no more memory.
std::string Sha256Of(int dirFd, const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return {};
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat opened {};
    // Its bytes as opened, whatever number a file system in user space gives
    // it on this look.
    bool whole = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == st.st_size;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    whole = whole && context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::string piece(std::size_t(1) << 20, '\0');
    for (std::int64_t at = 0; whole && at < st.st_size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(piece.size(), st.st_size - at));
        const std::size_t got = ReadAt(fd, piece.data(), want, at);
        whole = got == want && EVP_DigestUpdate(context, piece.data(), got) == 1;
        at += static_cast<std::int64_t>(got);
    }
    // Nothing more than its size: a file that grew as it was read is another.
    char extra = 0;
    whole = whole && ReadAt(fd, &extra, 1, st.st_size) == 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    whole = whole && EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 32;
    EVP_MD_CTX_free(context);
    ::close(fd);
    return whole ? HexOf(digest, length) : std::string();
}

// The size a recorded identity gives, and its digest; false where it is not
// an identity of this version.
bool SplitIdentity(const std::string& identity, std::uint64_t& size, std::string& digest) {
    const std::size_t kind = sizeof(kIdentityKind) - 1;
    if (identity.compare(0, kind, kIdentityKind) != 0)
        return false;
    const std::size_t dash = identity.find('-', kind);
    if (dash == std::string::npos || dash == kind || dash - kind > 20)
        return false;
    size = 0;
    for (std::size_t i = kind; i < dash; ++i) {
        if (identity[i] < '0' || identity[i] > '9')
            return false;
        size = size * 10 + static_cast<std::uint64_t>(identity[i] - '0');
    }
    digest = identity.substr(dash + 1);
    return digest.size() == 64 &&
           std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string HexOf(const unsigned char* bytes, unsigned int length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

std::string Sha256OfText(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return HexOf(digest, length);
}

bool IsIdentity(const std::string& identity) {
    std::uint64_t size = 0;
    std::string digest;
    return SplitIdentity(identity, size, digest);
}

void Recognise(int dirFd, const std::string& name, const struct stat& st, const std::string& oldFile,
               const std::string& newFile, bool& isOld, bool& isNew) {
    isOld = isNew = false;
    // Its size is a first look: a file of another size holds other bytes.
    std::uint64_t oldSize = 0, newSize = 0;
    std::string oldDigest, newDigest;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const bool mayBeOld = SplitIdentity(oldFile, oldSize, oldDigest) && oldSize == size;
    const bool mayBeNew = SplitIdentity(newFile, newSize, newDigest) && newSize == size;
    if (!mayBeOld && !mayBeNew)
        return;
    const std::string now = Sha256Of(dirFd, name, st);
    isOld = mayBeOld && !now.empty() && now == oldDigest;
    isNew = mayBeNew && !now.empty() && now == newDigest;
}

}  // namespace journal

std::string FileIdentity(int dirFd, const std::string& name, const struct stat& st) {
    const std::string digest = journal::Sha256Of(dirFd, name, st);
    return digest.empty() ? std::string() : journal::kIdentityKind + std::to_string(st.st_size) + "-" + digest;
}

namespace journal {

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
            // What an older version recorded of the files (their size,
            // inode, time and a weak digest of their bytes) tells a file
            // by a likeness: such a journal is read as one that records
            // nothing.
            if (f.size() == 7 && IsIdentity(f[6]) && (f[5] == "-" || IsIdentity(f[5]))) {
                file.oldFile = f[5] == "-" ? std::string() : f[5];
                file.newFile = f[6];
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

#include "platform/safekeeping/lock_internal.h"

#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lock_internal {

namespace {

constexpr const char kFolderLockName[] = ".~korvante.lock";
constexpr const char kFileLockPrefix[] = ".~lock.";
constexpr const char kFileLockSuffix[] = "#";
// The second form of a lock's name: the name, a dot and six letters or
// digits (as mkostemp makes them).
constexpr const char kSecondFormTail[] = ".XXXXXX";
// A name longer than this is shortened and told apart by a hash of it.
constexpr std::size_t kMaxNameInLock = 200;

}  // namespace

// Whether the person may make files in the folder, by the rule every save
// follows.
bool PersonMayWriteIn(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return PersonMayWrite(folder);
}

// A folder only its owner, the person, may enter.
bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The lock of something in a place the person may not write: in the person's
// runtime folder, named by what it guards; empty when there is no such place.
std::string RuntimeLockPath(const std::string& guarded) {
    struct stat st {};
    if (::stat(guarded.c_str(), &st) != 0)
        return {};
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return {};
    return JoinPath(folder, "korvante-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
                                std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".lock");
}

LockPlace PlaceOf(const std::string& lockPath) {
    if (lockPath.empty())
        return {};
    const fs::path p(lockPath);
    const std::string folder = p.parent_path().string();
    return {p.filename().string(), {folder.empty() ? std::string(".") : folder}};
}

fs::path CanonicalOf(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        p = path;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

// The name a file's lock takes from the file's: in one letter case, since
// the program takes names that differ only in case for one file, and short
// enough for the file system, also in its second form.
std::string LockNameFor(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (folded.size() > kMaxNameInLock) {
        const std::size_t hash = std::hash<std::string>{}(folded);
        std::size_t cut = kMaxNameInLock;
        // Cut at the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(folded[cut]) & 0xC0) == 0x80)
            --cut;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016zx", hash);
        folded = folded.substr(0, cut) + "~" + hex;
    }
    return kFileLockPrefix + folded + kFileLockSuffix;
}

// Whether `entry` is one of the lock's file names: the name itself or its
// second form.
bool IsLockFileName(const std::string& entry, const std::string& name) {
    if (entry == name)
        return true;
    if (entry.size() != name.size() + 1 + kSecondFormLetters || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size() + 1), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Whether `entry` is a taker's new file before it was locked, by its name:
// the lock's name, ".new-" and six letters or digits.
bool IsTemporaryName(const std::string& entry, const std::string& name) {
    const std::size_t stem = std::strlen(kTemporaryStem);
    return entry.size() == name.size() + stem + kSecondFormLetters && entry.compare(0, name.size(), name) == 0 &&
           entry.compare(name.size(), stem, kTemporaryStem) == 0 &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size() + stem), entry.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

}  // namespace lock_internal

using namespace lock_internal;

std::string LockPlace::Path() const {
    return folders.empty() ? std::string() : JoinPath(folders.front(), name);
}

LockPlace FolderLockPlace(const std::string& folder, const std::vector<std::string>& savedIn) {
    const std::string canonical = CanonicalOf(folder.empty() ? "." : folder).string();
    LockPlace place{kFolderLockName, {canonical}};
    std::vector<struct stat> seen(1);
    ::stat(canonical.c_str(), &seen[0]);
    for (const std::string& sub : savedIn) {
        const std::string path = CanonicalOf(sub).string();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            std::any_of(seen.begin(), seen.end(), [&st](const struct stat& s) { return SameInode(s, st); }))
            continue;
        seen.push_back(st);
        place.folders.push_back(path);
    }
    if (std::any_of(place.folders.begin(), place.folders.end(), PersonMayWriteIn))
        return place;
    return PlaceOf(RuntimeLockPath(canonical));
}

std::string FolderLockPath(const std::string& folder) {
    return FolderLockPlace(folder).Path();
}

std::string FileLockPath(const std::string& path) {
    const fs::path target = CanonicalOf(ResolveLinksForWrite(path));
    const std::string folder = target.parent_path().string();
    return PersonMayWriteIn(folder) ? JoinPath(folder, LockNameFor(target.filename().string()))
                                    : RuntimeLockPath(target.string());
}

std::string PrivateRuntimeFolder() {
    struct stat st {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && IsPrivateFolder(st))
        return runtime;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    const std::string own =
        (temp / ("korvante-" + std::to_string(static_cast<unsigned long long>(::geteuid())))).string();
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Anyone may have made that name first: only a folder of the person's,
    // closed to everyone else, is taken.
    if (::lstat(own.c_str(), &st) != 0 || !IsPrivateFolder(st))
        return {};
    return own;
}

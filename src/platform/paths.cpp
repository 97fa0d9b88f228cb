/*
 * Resolves file names without regard to ASCII letter case on a case-sensitive filesystem.
 * FindFileNoCase walks a slash-separated name one part at a time, matching each part against the
 * entries of the folder found so far. ResolveForWrite and ResolvePathForWrite turn that into the
 * path a write should use, keeping existing files and folders in whatever case they have.
 * ResolveLinksForWrite repeats that resolution along a chain of symbolic links. SameFile and
 * ListFilesByExtension build on the same folding.
 */
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One name inside one folder.
std::string FindEntryNoCase(const std::string& dir, const std::string& name) {
    const std::string exact = JoinPath(dir, name);
    std::error_code ec;
    // An exact name is tried first with symlink_status, so a dangling link still counts as found
    // and no folder scan is needed.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    // Several entries may differ only in case; the first in name order wins so
    // that the answer does not depend on the directory's order.
    std::string best;
    // An empty dir stands for the current folder, matching JoinPath, which returns the bare name
    // then. A scan error ends the loop and gives no match.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (SameNameNoCase(entry, name) && (best.empty() || entry < best))
            best = entry;
    }
    return best.empty() ? std::string() : JoinPath(dir, best);
}

}  // namespace

// Only A to Z are folded, so names that differ in the case of non-ASCII letters compare unequal.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    if (name.empty())
        return dir;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    if (name.empty())
        return {};
    std::string current = dir;
    std::size_t start = 0;
    // Empty parts from doubled, leading or trailing slashes leave current unchanged; "a//B"
    // resolves "a" and then "B".
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string part = name.substr(start, end - start);
        if (!part.empty()) {
            current = FindEntryNoCase(current, part);
            if (current.empty())
                return {};
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return current;
}

std::string ResolveForWrite(const std::string& dir, const std::string& name) {
    const std::string found = FindFileNoCase(dir, name);
    if (!found.empty()) {
        std::error_code ec;
        // A match that is a folder cannot be written as a file, so it falls through to the
        // missing-file case.
        if (!fs::is_directory(found, ec))
            return found;
    }
    // A missing file: keep the folders of any case that exist and the name as given.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = FindFileNoCase(dir, name.substr(0, slash));
        if (!folder.empty())
            return JoinPath(folder, name.substr(slash + 1));
    }
    return JoinPath(dir, name);
}

std::string ResolvePathForWrite(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ResolveForWrite(std::string(), path);
    // For "/x" the folder stays "/"; an empty folder would resolve the name against the current
    // folder instead.
    if (slash == 0)
        return ResolveForWrite("/", path.substr(1));
    return ResolveForWrite(path.substr(0, slash), path.substr(slash + 1));
}

std::string ResolveLinksForWrite(const std::string& path) {
    std::string target = ResolvePathForWrite(path);
    // As many links as the system itself follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return target;
        const fs::path named = fs::read_symlink(target, ec);
        if (ec || named.empty())
            return target;
        // A relative link is taken from the link's own folder.
        const fs::path next = named.is_absolute() ? named : fs::path(target).parent_path() / named;
        target = ResolvePathForWrite(next.string());
    }
    return target;
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::string fa = ResolveLinksForWrite(a);
    const std::string fb = ResolveLinksForWrite(b);
    std::error_code ec;
    // When both files exist, equivalent compares the files themselves. Otherwise both paths are
    // made absolute, normalised and compared as paths, falling back to comparing the resolved
    // strings if either step reports an error.
    if (fs::exists(fa, ec) && fs::exists(fb, ec)) {
        const bool same = fs::equivalent(fa, fb, ec);
        return !ec && same;
    }
    std::error_code eca;
    std::error_code ecb;
    const fs::path ca = fs::weakly_canonical(fs::absolute(fa, eca), eca);
    const fs::path cb = fs::weakly_canonical(fs::absolute(fb, ecb), ecb);
    if (eca || ecb)
        return fa == fb;
    return ca == cb;
}

std::vector<std::string> ListFilesByExtension(const std::string& dir, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // The strict size test leaves out a file whose whole name is the extension, such as ".txt"
        // when listing ".txt".
        if (name.size() > extension.size() &&
            SameNameNoCase(name.substr(name.size() - extension.size()), extension))
            names.push_back(name);
    }
    // The folder's own order is arbitrary: the choices keep one order.
    std::sort(names.begin(), names.end());
    return names;
}

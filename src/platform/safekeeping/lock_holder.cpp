#include "platform/safekeeping/lock_holder.h"

#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace lock_internal {

namespace {

constexpr std::size_t kMaxLockText = 4096;

}  // namespace

// The lines of a text, without their line feeds.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string UserName(uid_t uid) {
    const std::string name = AccountName(uid);
    return name.empty() ? "uid " + std::to_string(static_cast<unsigned long long>(uid)) : name;
}

// The user a lock file belongs to, when that is not the taker.
std::string OtherUser(const struct stat& st) {
    return st.st_uid == ::geteuid() ? std::string() : UserName(st.st_uid);
}
std::string ReadText(int fd) {
    std::string bytes(kMaxLockText, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

LockOwner ReadOwner(int fd) {
    return ParseLockFileText(ReadText(fd));
}

// The account a process of this machine runs as, as a person started it:
// its real user, which a program it runs that changes its rights (one that
// asks for a password) keeps; empty when it is gone or cannot be seen.
std::optional<uid_t> RealUserOf(long long pid) {
    if (pid <= 0)
        return std::nullopt;
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
    if (!status)
        return std::nullopt;
    std::optional<uid_t> real;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long long uid = 0;
        if (std::sscanf(line, "Uid: %llu", &uid) == 1) {
            real = static_cast<uid_t>(uid);
            break;
        }
    }
    std::fclose(status);
    return real;
}

// Which of two lock files came to its name first: by the time its inode last
// changed (a file is put at its name whole), then by its device and inode, so
// that every taker orders every file alike.
bool CameEarlier(const struct stat& a, const struct stat& b) {
    return std::tie(a.st_ctim.tv_sec, a.st_ctim.tv_nsec, a.st_dev, a.st_ino) <
           std::tie(b.st_ctim.tv_sec, b.st_ctim.tv_nsec, b.st_dev, b.st_ino);
}

std::vector<Taker> TakersOf(const std::vector<LockFd>& held, const std::string& host) {
    std::vector<Taker> takers;
    for (const LockFd& file : held) {
        const long long pid = file.holders.empty() ? 0 : file.holders.front();
        const auto same = std::find_if(takers.begin(), takers.end(),
                                       [pid](const Taker& t) { return pid != 0 && t.pid == pid; });
        if (same == takers.end()) {
            takers.push_back({pid, {&file}, file.st});
        } else {
            same->files.push_back(&file);
            if (CameEarlier(same->latest, file.st))
                same->latest = file.st;
        }
    }
    const std::size_t n = std::strlen(kTakenLine);
    for (Taker& t : takers) {
        for (const LockFd* file : t.files) {
            if (t.pid == 0 || file->fd < 0)
                continue;
            const std::string text = ReadText(file->fd);
            const LockOwner said = ParseLockFileText(text);
            if (said.pid != t.pid || said.host != host)
                continue;
            t.copy = true;
            if (!t.named)
                t.named = file;
            if (text.size() >= n && text.compare(text.size() - n, n, kTakenLine) == 0) {
                t.took = true;
                t.named = file;
            }
        }
    }
    std::stable_sort(takers.begin(), takers.end(), [](const Taker& a, const Taker& b) {
        return a.took != b.took ? a.took : CameEarlier(a.latest, b.latest);
    });
    return takers;
}

// Who holds the lock, from the files found held: the first taker, as the
// kernel's table gives its process, and the account it runs as. What a lock
// file says (its display) is told only where the file names that process
// and belongs to that account: anybody may write anything in a file of
// their own. Where the table names nobody (a holder on another machine, or
// in a process-number space of its own), the lock file's owner, and the
// lock file for a person to go by.
FileLock::Result HeldBy(const std::vector<LockFd>& held, const LockOwner& me) {
    FileLock::Result result;
    result.outcome = FileLock::Outcome::HeldElsewhere;
    if (held.empty())
        return result;
    const Taker first = TakersOf(held, me.host).front();
    const LockFd* chosen = first.named ? first.named : first.files.front();
    const std::optional<uid_t> real = RealUserOf(first.pid);
    if (first.pid != 0) {
        result.holder.pid = first.pid;
        result.holder.host = me.host;
        if (first.named && real && first.named->st.st_uid == *real)
            result.holder.display = ReadOwner(first.named->fd).display;
    }
    result.lockPath = chosen->path;
    result.lockUser = OtherUser(chosen->st);
    result.holder.user = UserName(real ? *real : chosen->st.st_uid);
    return result;
}

}  // namespace lock_internal

using namespace lock_internal;

LockOwner ThisProcessOwner(const std::string& display) {
    LockOwner me;
    me.display = display;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        me.host = host;
    me.pid = static_cast<long long>(::getpid());
    me.user = UserName(::getuid());
    return me;
}

std::string LockFileText(const LockOwner& owner) {
    return Utf8ToGbk("pid=" + std::to_string(owner.pid) + "\nhost=" + owner.host + "\ndisplay=" + owner.display +
                     "\n");
}

LockOwner ParseLockFileText(const std::string& bytes) {
    LockOwner owner;
    for (const std::string& line : LinesOf(GbkToUtf8(bytes))) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "display") {
            owner.display = value;
        } else if (key == "host") {
            owner.host = value;
        } else if (key == "pid") {
            // At most 18 digits: every such number fits.
            long long pid = 0;
            bool digits = !value.empty() && value.size() <= 18;
            for (std::size_t i = 0; digits && i < value.size(); ++i) {
                const char c = value[i];
                digits = c >= '0' && c <= '9';
                pid = pid * 10 + (c - '0');
            }
            owner.pid = digits ? pid : 0;
        }
    }
    return owner;
}

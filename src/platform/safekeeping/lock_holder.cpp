#include "platform/safekeeping/lock_holder.h"

#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

long long StartOf(long long pid) {
    if (pid <= 0)
        return 0;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    // After the name in parentheses (which may hold anything), the start is
    // the twentieth field.
    const char* rest = std::strrchr(buffer, ')');
    unsigned long long started = 0;
    if (!rest || std::sscanf(rest + 1, " %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                             &started) != 1)
        return 0;
    return static_cast<long long>(started);
}

namespace {

// When the process that wrote a lock file says it started; 0 where it does not.
long long SaidStart(const std::string& text) {
    for (const std::string& line : LinesOf(text)) {
        if (line.rfind("started=", 0) != 0)
            continue;
        const std::string digits = line.substr(8);
        if (digits.empty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        return std::stoll(digits);
    }
    return 0;
}

}  // namespace

// Whether process `pid` has the file `st` open now: the kernel's table
// gives the process that took a lock, which may have ended while a process
// it started holds the file on, and whose number another may have since.
// False where its open files cannot be seen (another account's process, to
// a taker that is not root): the doubtful case names no process.
bool HasOpen(long long pid, const struct stat& st) {
    if (pid <= 0)
        return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool open = false;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // stat follows the link to the open file itself, without opening it.
        struct stat file {};
        if (::stat((folder + "/" + entry->d_name).c_str(), &file) == 0 && SameInode(file, st)) {
            open = true;
            break;
        }
    }
    ::closedir(dir);
    return open;
}

// Who holds the lock, from the files found held: the first taker, as the
// kernel's table gives its process where that process has the file open
// now, or where it is the copy that made the file (the file names it and
// when it started, and it started then: no process that had its number
// before or has it after), and the account it runs as. What a lock file says (its display) is
// told only where the file names that process, belongs to that account and
// says that it took the lock: anybody may write anything in a file of their
// own. Where no process can be named so (a holder on another machine, or in
// a process-number space of its own; one that ended, leaving the file to a
// process it started; another account's, whose open files the taker may not
// see, and which is no copy that made the file), the lock file's owner,
// and the lock file for a person to go by.
FileLock::Result HeldBy(const std::vector<LockFd>& held, const LockOwner& me) {
    FileLock::Result result;
    result.outcome = FileLock::Outcome::HeldElsewhere;
    if (held.empty())
        return result;
    const Taker first = TakersOf(held, me.host).front();
    const LockFd* chosen = first.named ? first.named : first.files.front();
    long long pid = 0;
    if (first.named && SaidStart(ReadText(first.named->fd)) == StartOf(first.pid) && StartOf(first.pid) > 0)
        pid = first.pid;
    for (const LockFd* file : first.files) {
        if (pid != 0)
            break;
        const auto holder = std::find_if(file->holders.begin(), file->holders.end(),
                                         [file](long long p) { return HasOpen(p, file->st); });
        if (holder != file->holders.end()) {
            pid = *holder;
            break;
        }
    }
    const std::optional<uid_t> real = RealUserOf(pid);
    if (pid != 0) {
        result.holder.pid = pid;
        result.holder.host = me.host;
        if (first.took && pid == first.pid && real && first.named->st.st_uid == *real)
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
    // This process's own file also says when the process started, which
    // tells it apart from any process that has its number later.
    const long long started = owner.pid == static_cast<long long>(::getpid()) ? StartOf(owner.pid) : 0;
    return Utf8ToGbk("pid=" + std::to_string(owner.pid) + "\nhost=" + owner.host + "\ndisplay=" + owner.display +
                     "\n" + (started > 0 ? "started=" + std::to_string(started) + "\n" : std::string()));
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

// A set save in a child process that is killed (SIGKILL) or stopped at a
// step of its own, as a crash or a slow disk would end or hold it.
#pragma once
#include "platform/safekeeping/safe_save.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace killed_save {

inline int g_stepsFd = -1;          // the child tells its parent each step here
inline int g_killAt = -1;           // the step (counted from 0) the child dies at
inline int g_stopAt = -1;           // the step it stops at, to be let go by its parent
inline int g_steps = 0;
inline bool g_refuseLinks = false;  // a file system without hard links
inline std::string g_failCommitOf;  // a target whose rename fails

inline int KillingHook(const std::string& target, const char* step)
{
    const std::string s = step;
    if (s == "journal" || s == "written" || s == "link" || s == "commit" || s == "undo" || s == "clean" || s == "end" ||
        s == "forget") {
        const std::string line = s + "\n";
        if (::write(g_stepsFd, line.data(), line.size()) < 0) ::_exit(4);
        if (g_steps == g_stopAt) ::kill(::getpid(), SIGSTOP);
        if (g_steps++ == g_killAt) ::kill(::getpid(), SIGKILL);
    }
    if (s == "link" && g_refuseLinks) return EPERM;
    if (s == "commit" && target == g_failCommitOf) return EIO;
    return 0;
}

}  // namespace killed_save

struct SetFile {
    std::string path;
    std::string oldBytes;  // empty: no file there before
    std::string newBytes;
};

// A child saving the files as one set, killed at step killAt or stopped at
// step stopAt (-1: neither). The steps of a set, counted from 0: "journal",
// "written" (its journal written down), then for each file "link" (when it replaces one) and "commit", then
// "clean" for each file, "end", and "forget" for each journal; a set whose
// rename fails has "undo" for each file it puts back instead, then "forget".
struct SavingChild {
    pid_t pid = -1;
    int stepsFd = -1;

    SavingChild(const std::vector<SetFile>& files, int killAt, int stopAt = -1, bool refuseLinks = false,
                const std::string& failCommitOf = {})
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            using namespace killed_save;
            ::close(fds[0]);
            g_stepsFd = fds[1];
            g_killAt = killAt;
            g_stopAt = stopAt;
            g_refuseLinks = refuseLinks;
            g_failCommitOf = failCommitOf;
            SetSaveFaultHookForTesting(&KillingHook);
            SafeSaveSet set;
            for (const SetFile& f : files)
                if (!set.Stage(f.path, f.newBytes)) ::_exit(5);
            ::_exit(set.Commit() ? 0 : 1);
        }
        ::close(fds[1]);
        stepsFd = fds[0];
    }
    ~SavingChild() { Wait(); }
    SavingChild(const SavingChild&) = delete;
    SavingChild& operator=(const SavingChild&) = delete;

    // The steps it told of, once it has ended; its wait status.
    int Wait(std::vector<std::string>* steps = nullptr)
    {
        if (pid <= 0) return -1;
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(stepsFd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(stepsFd);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        if (steps)
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                steps->push_back(text.substr(start, end - start));
        return status;
    }
};

// How a person puts a file back at a name after a crash without renaming
// one there: `cp` (the file at the name cut to nothing and written, or made
// where there is none), with bytes of another size or of the size the file
// there has, or a program writing over its bytes in place, one that then
// sets the file's time back to what it was too.
enum class PutBack { CopyOtherSize, CopySameSize, InPlace, InPlaceTimeKept };

inline const char* PutBackName(PutBack how)
{
    switch (how) {
    case PutBack::CopyOtherSize: return "cp, another size";
    case PutBack::CopySameSize: return "cp, the same size";
    case PutBack::InPlace: return "written in place";
    case PutBack::InPlaceTimeKept: return "written in place, its time set back";
    }
    return "";
}

// Puts the person's bytes at path as `how` does, as it would some time after
// the crash: written again until the file's time has moved on from what it
// was (a clock that counts in steps may show the same time a moment later),
// a hundred times at most (a FAT file system in user space keeps no time of
// writing). The bytes put there; empty when they could not be written.
inline std::string PutBackAt(const std::string& path, PutBack how)
{
    struct stat was {};
    const bool existed = ::stat(path.c_str(), &was) == 0;
    std::string bytes = "the person's copy of yesterday's file";
    if (how != PutBack::CopyOtherSize && existed) bytes.assign(static_cast<std::size_t>(was.st_size), 'P');
    for (int tries = 1;; ++tries) {
        const bool inPlace = (how == PutBack::InPlace || how == PutBack::InPlaceTimeKept) && existed;
        const int fd = ::open(path.c_str(), (inPlace ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC) | O_CLOEXEC, 0644);
        if (fd < 0) return {};
        bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
        if (how == PutBack::InPlaceTimeKept && existed) {
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            written = written && ::futimens(fd, times) == 0;
            ::close(fd);
            return written ? bytes : std::string();
        }
        ::close(fd);
        struct stat now {};
        if (!written || ::stat(path.c_str(), &now) != 0) return {};
        if (!existed || now.st_mtim.tv_sec != was.st_mtim.tv_sec || now.st_mtim.tv_nsec != was.st_mtim.tv_nsec ||
            tries == 100)
            return bytes;
        ::usleep(1000);
    }
}

/*
 * Turns a failed system call on a path into words that name the system's own reason. FolderProblem
 * checks, in order, the three things a tool needs to read through a folder: that the path can be
 * reached by stat, that it can be listed, and that it can be entered. It reports the first step
 * that fails, through PathErrorText or its own text.
 */
#include "tool_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string PathErrorText(int err)
{
    switch (err) {
    case ENOENT:
        return "does not exist";
    case ENAMETOOLONG:
        return "has too long a name (the system refuses it)";
    case EACCES:
        return "cannot be reached: this account may not enter a folder on its way (no right)";
    case ENOTDIR:
        return "does not exist (a file stands where its path names a folder)";
    case ELOOP:
        return "cannot be reached (its links lead round in a circle)";
    default:
        return std::string("cannot be reached (") + std::strerror(err) + ")";
    }
}

std::string FolderProblem(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link that points to a folder counts as a folder here.
    if (::stat(path.c_str(), &st) != 0) return PathErrorText(errno);
    if (!S_ISDIR(st.st_mode)) return "is no folder";
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        if (errno == EACCES) return "may not be listed by this account (no right to read it)";
        return std::string("cannot be listed (") + std::strerror(errno) + ")";
    }
    // Looking up a name in the folder needs the right to enter it, "." too.
    struct stat self {};
    // Opening the folder needs only the right to read it. Looking up "." through the open folder
    // also needs the right to enter it, so this call is what catches a folder that can be listed
    // but not entered.
    const bool entered = ::fstatat(::dirfd(dir), ".", &self, 0) == 0;
    // errno is saved before closedir, because closedir may change it.
    const int err = errno;
    ::closedir(dir);
    if (entered) return {};
    if (err == EACCES) return "may not be entered by this account (no right to open what it holds)";
    return std::string("cannot be entered (") + std::strerror(err) + ")";
}

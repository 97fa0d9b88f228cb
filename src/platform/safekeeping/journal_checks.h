// What a set's journal shows: whether the names and files it speaks of are
// its set's and its author's to move, as the repair (and a save, of its own
// journal before its first rename) judges them; nothing outside the save
// layer includes this.
#pragma once
#include "platform/safekeeping/journal_record.h"
#include "platform/safekeeping/save_internal.h"

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace save_detail::journal {

// A name of an entry of the folder itself: no way into another folder, and
// no byte the system would end the name at.
bool PlainName(const std::string& name);
bool OwnPlainName(const std::string& name, const char* suffix);
// Whether the name is one the saves make, of any kind.
bool AnyOwnName(const std::string& name);

// Opens the folder `rel` names from the folder open at dirFd (from the root
// when it is absolute) a step at a time, following no link on the way; -1
// with errno, ELOOP where a step is a link.
int OpenFolderNoLinks(int dirFd, const std::string& rel);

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
std::string PathOf(const std::string& folder, const JournalFile& f, const std::string& name);

// them, with that group if only for the moment, as after newgrp, or on a
// file system that shows every file group-writable); anyone where others
// may write it.
struct Author {
    uid_t uid = kAnyAccount;
    bool viaGroup = false;
    gid_t group = 0;
    const gid_t* Group() const { return viaGroup ? &group : nullptr; }
};

Author AuthorOf(const struct stat& journal);
// An account's name, or its number where the machine has no name for it.
std::string UserName(uid_t uid);

// saw them: the repair moves no other file that takes their names since.
struct Seen {
    struct stat temp {};
    struct stat backup {};
    bool hasTemp = false;
    bool hasBackup = false;
};


// Why the names of the journal's files are not names a set of saves writes;
// empty when they are.
std::string NamesUnproven(const Journal& j);
// Why the files the journal names are not what its author's save would have
// left; empty when they are. What the check saw of each file goes to `seen`.
std::string FilesUnproven(const std::string& folder, const struct stat& held, const Journal& j, SetFolders& folders,
                          std::vector<Seen>& seen);
// Why the whole journal `name` (its file `held`) in the folder open at dirFd
// (path `folder`) does not show that the files it names are its set's, and
// that its author may replace them; empty when it shows that.
std::string Unproven(int dirFd, const std::string& folder, const std::string& name, const struct stat& held,
                     const Journal& j, SetFolders& folders, std::vector<Seen>& seen, bool& pointersGone);
// Whether the set of a journal cut short had begun to rename all the same.
bool BeganToRename(const Journal& j, const std::vector<Seen>& seen);
// Whether the set of the journal `name` (its file `held`) was putting its old
// files back.
bool UndoMarked(int dirFd, const std::string& name, const struct stat& held);

}  // namespace save_detail::journal

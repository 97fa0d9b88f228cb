// Pieces the save files share among themselves (the save, its rights, its
// journal and repair); nothing outside the save layer includes this.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace save_detail {

// The names the saves make in a target's folder: ".~kv", six letters or
// digits, and the kind. A temporary file is locked by its save while that
// runs; an old file kept aside, a set's journal and the marker of a set that
// puts its old files back belong to the set whose journal names them.
inline constexpr char kPrefix[] = ".~kv";
inline constexpr char kTempSuffix[] = ".tmp";
inline constexpr char kBackupSuffix[] = ".old";
inline constexpr char kJournalSuffix[] = ".set";
inline constexpr char kUndoSuffix[] = ".und";
// What the repair of a set decided, written beside its journal before it
// moves a file.
inline constexpr char kDecisionSuffix[] = ".dec";

std::string RandomName(const char* suffix);
// Whether `name` is one the saves make with this suffix.
bool IsOwnName(const char* name, const char* suffix);

// Writes all `size` bytes at the file's offset, going on after a call a
// signal interrupted; false with errno set when they cannot be written.
bool WriteAll(int fd, const void* data, std::size_t size);

// The error number a test makes the step fail with; 0 to go on.
int Injected(const std::string& target, const char* step);

// Tells the program what the person should hear about a save that succeeded.
void Notice(const std::string& text);

// Anyone at all, as an account AccountMayReplace answers for.
inline constexpr uid_t kAnyAccount = static_cast<uid_t>(-1);

// Whether the account `uid` may take the entry `name` of the folder open at
// dirFd away or put another file in its place, as the system would let that
// account (its groups those of its login): the folder writable and
// searchable for it and, in a folder with the sticky bit, the entry or the
// folder its own; with `writes`, also an existing file writable for it (for
// root: a file with a write bit), and neither kept from change. With
// `group`, the account has that group too (a group it took for the moment),
// and any member of that group must be able to do the same with what is not
// the account's own, the sticky bit's rule aside.
bool AccountMayReplace(uid_t uid, int dirFd, const char* name, bool writes, const gid_t* group = nullptr);
// Whether the person running the program may take the entry `name` of the
// folder open at dirFd away, rename it or put another entry in its place
// (true also where there is none): the folder writable for the person and,
// with the sticky bit, the entry or the folder the person's own.
bool PersonMayReplace(int dirFd, const char* name);

// 0 when the person may write `name` in the folder open at dirFd ("." for
// the folder itself), else the error number standing in the way.
int WriteErrorAt(int dirFd, const char* name);
// The refusal of a save of `name` in the folder open at dirFd; empty when
// nothing stands in the way.
std::string RefusalAt(int dirFd, const std::string& name);

// Gives the temporary file open at fd the owner (where the process may),
// group, mode, ACL and extended attributes of the file `name` in the folder
// (whose path is `folder`) that it is to replace. Returns what the person
// should hear when the file's rights change all the same; empty when they
// stay as they were or there is no old file.
std::string KeepRights(int fd, int dirFd, const std::string& folder, const std::string& name,
                       const std::string& target);

// Repairs the set saves a crash interrupted in the folder open at dirFd
// (path `folder`) and removes the files saves left behind there that belong
// to no unfinished save. Returns a line for each repaired set.
std::vector<std::string> CleanFolder(int dirFd, const std::string& folder);

// Why a repair would not take the whole journal `name`, open at fd in the
// folder open at dirFd (path `folder`) and holding `text`, to show its set;
// empty when it would.
std::string SetCheck(int dirFd, const std::string& folder, const std::string& name, int fd, const std::string& text);

// One file of a set save, as its journal names it.
struct SetMember {
    int dirFd = -1;      // its folder, open (not owned)
    std::string folder;  // the folder's path
    std::string target;  // names in the folder
    std::string temp;
    std::string backup;  // empty when there is no old file
    // What stands at the target before the set and what the set puts there
    // (FileIdentity); the first empty where nothing stands there.
    std::string oldFile;
    std::string newFile;
};

// The file `name` (`st`) of the folder open at dirFd as a set's journal
// keeps it: the SHA-256 digest of its bytes, whatever its size, and the size
// as a first look (a file of another size holds other bytes). What tells a
// file that came to a target after a crash from the one that stood there
// and from the one the set put there, on every file system: its number, its
// size and its time may stay as they were while its bytes change (`cp` over
// it, a program writing in place, a time set back) or change while its
// bytes stay (`touch`, a file system in user space that numbers a file anew).
// Empty where its bytes cannot be read to their end.
std::string FileIdentity(int dirFd, const std::string& name, const struct stat& st);

// What a set save is about to do, written down before its first rename and
// removed once it is done (or undone), locked while the set runs.
class SetJournal {
public:
    SetJournal() = default;
    ~SetJournal();
    SetJournal(const SetJournal&) = delete;
    SetJournal& operator=(const SetJournal&) = delete;

    // Writes the journals of the set: each folder's and then the first
    // folder's, which holds the whole set; false with err when they cannot
    // be written (none are left then). The whole journal has the group and
    // mode a repair after a crash takes it by before its first byte is
    // written: where that repair would not take it as its set's, nothing is
    // written, and `unaccepted` says why.
    bool Write(const std::vector<SetMember>& members, int& err, std::string& unaccepted);
    // The set puts its old files back; a repair after a crash would too.
    void MarkUndo();
    // The set is done: its journals go, the first folder's last.
    void Remove();

private:
    struct Held {
        int dirFd = -1;  // its folder, held open by the journal
        std::string name;
        int fd = -1;
    };
    bool Create(int dirFd, Held& held, int& err);
    // Why a repair after a crash would not take the whole journal `whole`
    // (still empty) with the text m_text as its set's; empty when it would.
    std::string Unaccepted(const Held& whole) const;
    // Gives the empty whole journal the group and mode its repair takes it
    // by: as it is, else writable by its group (its own, or another of the
    // person's), as a repair takes a journal its group may write to be a
    // member's of that group, where the person writes the set's files
    // through a group taken for the moment. Why none is taken where none is.
    std::string Accept(const Held& whole);
    bool Fill(const Held& held, const std::string& text, int& err);
    std::vector<Held> m_held;  // the other folders' journals, then the first folder's
    std::string m_folder;      // the first folder's path
    std::string m_text;        // the whole journal
    std::string m_undoMarker;  // made by MarkUndo
};

}  // namespace save_detail

// Saving without ever losing the old file: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and only then replace the target.
//
// Every save writes to the file its path names: an existing file whose name
// differs only in letter case, and through a symbolic link the file the link
// names (the link stays). The temporary file has a short name of its own
// (".~kv" + six letters + ".tmp"), so every name the file system takes can be
// saved, and is locked while its save runs; a save removes the temporary files
// in its folder that no save holds any more (left by one that did not finish).
// The new file takes the old one's owner, group, mode, ACL and extended
// attributes before it replaces it.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

// Why a save failed, in the program's words ("文件名太长", "磁盘空间不够", ...),
// from the system's error number.
std::string SaveFailureReason(int err);

// The reason a save gives for a file the person may read but not write.
inline constexpr const char* kReadOnlyFileReason = "文件是只读的";
// The reason a save gives for an existing file the system keeps from being
// changed (immutable, append-only), whatever the person's rights.
inline constexpr const char* kUnchangeableFileReason = "文件不允许修改";
// ... and for a folder the system keeps so: no file in it may be made or replaced.
inline constexpr const char* kUnchangeableFolderReason = "文件夹不允许修改";
// The reason a save gives for another user's file in a folder with the sticky
// bit, where only the file's owner, the folder's owner and root may replace
// a file.
std::string StickyFolderReason(const std::string& owner);

// Who may write, one rule for every save and every lock: 0 when the person
// running the program may write what `path` names (a folder: make and replace
// files in it; a file: change it), else the system's error number for what
// stands in the way (EACCES: the rights; EPERM: the system keeps it as it is,
// immutable or append-only, or another user's file in a folder with the
// sticky bit; EROFS: a read-only disk; ENOENT: nothing there). A person other
// than root has the rights the system gives (owner, groups, ACL), and in a
// folder with the sticky bit changes only files of the person's own or in a
// folder of the person's. The system lets root past every right, so for root
// only the meaning the person gave counts: what has no write bit in any
// class is read-only, anything else is written.
int WriteRightsError(const std::string& path);
inline bool PersonMayWrite(const std::string& path) { return WriteRightsError(path) == 0; }
// The name of the account with this user number; empty when the machine
// has none of that number.
std::string AccountName(uid_t uid);

// Why a save to path would be refused before anything is written, in the
// program's words: the person may not write into its folder, the file there
// is read-only to the person, or the system keeps it from any change. Judged
// by WriteRightsError. Empty when nothing stands in the way (a failure of
// the save itself still has its own reason).
std::string SaveRefusalReason(const std::string& path);

// A save keeps the owner (where the process may give a file away), group,
// mode, ACL and extended attributes of the file it replaces. Where it cannot
// and someone's rights on the file change by that (the person saved another
// person's file in a shared folder, and the owner is not in the file's
// group), the save goes on and the handler hears one sentence about it, as
// it hears what the repair of a set save a crash interrupted did during a
// later save. Without a handler nothing is said.
using SaveNoticeHandler = std::function<void(const std::string& notice)>;
void SetSaveNoticeHandler(SaveNoticeHandler handler);

// Set saves in `folder` that a crash interrupted are finished (or, where one
// had begun to put its old files back, undone), so the files of each set are
// all of one save; a file put at a set's name since the crash is kept where
// it is and the set undone around it, the old file whose place it took kept
// under a name the person sees. Files saves left there that belong to no
// unfinished save (temporaries, old files kept aside whose bytes a file no
// one else may remove holds) are removed. A set's journal acts only
// on files it shows to be its set's and its author's to write; one that does
// not, or a damaged one, changes nothing and stays; so does a set the person
// may not finish (another account's, in a folder with the sticky bit).
// Returns, for each set repaired, what was done and the files it changed (a
// line each; nothing for a set that had nothing left to move), once in a run
// each set left unfinished with the account that may finish it, and, for
// each folder, the journals left so, whose they are and why (a few by name);
// beyond three the sets of a folder are counted in one line. What stands at
// a set's name is told by its bytes (a digest the set's journal keeps of
// each old and new file); a set one of whose new files is nowhere is undone
// while its old files are there to come back. The repair of a set writes
// down what it decided before it moves a file: one cut short is carried on
// by the next start as decided, and told as the first would have told it.
// Every save does this for its folder before it writes; the program does it
// for its folders at start-up.
std::vector<std::string> RepairInterruptedSaves(const std::string& folder);

// A failed save's error text is the target, "：" and the reason; this is the
// reason alone (the whole text when it names no target).
std::string SaveErrorReason(const std::string& error);
// The line a message adds below its sentence on a failed save: "原因：" and
// the reason of the error text; empty for an empty error.
std::string SaveReasonLine(const std::string& error);

// Tests make a step of a save fail: the hook is called with the target and
// the step ("stage" before a set stages a file, "write" before the bytes go
// to the temporary, "journal" before a set writes down what it is about to
// do, "link" before a set keeps an old file aside under a second name,
// "commit" before a set renames a temporary over its target); a result other
// than 0 is the error number the step then fails with. The hook is also told
// of the steps that cannot fail, so a test can end the process there:
// "written" once the set's journals are written, before it acts on them; "undo"
// before a failed set puts a file back, "clean" before a set that replaced
// its targets removes an old file kept aside, "end" before it removes its
// journals, "forget" before each journal goes (with the journal's path; the
// other folders' first), and "repair" once the repair of an interrupted set
// has checked its journal, before it writes down what it decided (with the
// set's first target), then "mend" before each move or removal of a file of
// the set's still to be made (with its target) and "forget" before each
// journal of the set goes.
using SaveFaultHook = int (*)(const std::string& target, const char* step);
void SetSaveFaultHookForTesting(SaveFaultHook hook);

// One temporary file beside its target, for a writer that fills it itself
// (through Write, or by its name: the workbook writer opens TempPath()). The
// temporary is removed unless Commit replaced the target with it.
class SafeSaveFile {
public:
    SafeSaveFile() = default;
    ~SafeSaveFile();
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;

    // Finds the target and creates the temporary beside it (private to the
    // person while it is written when there is an old file; a new file gets
    // what the folder gives: 0666 less the umask, or its default ACL). False,
    // with the target and the reason in *error, when that cannot be done,
    // also when SaveRefusalReason refuses the target.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool Write(const void* data, std::size_t size, std::string* error = nullptr);
    // Flushes the temporary to the disk and renames it over the target. On
    // failure the target is as it was and the temporary is gone.
    bool Commit(std::string* error = nullptr);
    // Removes the temporary; the target stays as it was.
    void Discard();

    const std::string& Target() const { return m_target; }
    const std::string& TempPath() const { return m_tempPath; }

    // The pieces a set of files needs to replace targets together.
    int FolderFd() const { return m_dirFd; }
    const std::string& Folder() const { return m_folder; }
    const std::string& TargetName() const { return m_targetName; }
    const std::string& TempName() const { return m_tempName; }
    // Gives the temporary the old file's rights (see KeepRights) and flushes
    // it to the disk (its data and the file itself).
    bool Flush(std::string* error = nullptr);
    // The temporary was renamed over the target by the caller (who made the
    // rename durable itself when syncFolder is false).
    void Committed(bool syncFolder = true);
    // What the person should hear once the temporary has replaced the target:
    // how the file's rights changed where the save could not keep them (set
    // by Flush); empty when they stay.
    const std::string& RightsNote() const { return m_rightsNote; }

private:
    bool Fail(std::string* error, int err);
    bool Fail(std::string* error, const std::string& reason);

    std::string m_target;      // the file the save replaces
    std::string m_folder;      // its folder
    std::string m_targetName;  // its name in the folder
    std::string m_tempName;
    std::string m_tempPath;
    std::string m_rightsNote;
    int m_dirFd = -1;
    int m_fd = -1;
};

// Writes size bytes to path. On failure the old file is left as it was, the
// temporary file is removed, false is returned and *error (when given) names
// the file and says why in the program's words.
bool SafeSave(const std::string& path, const void* data, std::size_t size,
              std::string* error = nullptr);
bool SafeSave(const std::string& path, std::string_view bytes, std::string* error = nullptr);
bool SafeSave(const std::string& path, const std::vector<unsigned char>& bytes,
              std::string* error = nullptr);

// Files that must change together (a library and the catalogue that holds its
// record offsets). Every file is first written and flushed to a temporary file
// beside its target; Commit then replaces the targets in order, keeping each old
// file aside until all are replaced, and puts the old files back when one
// cannot be replaced. An old file is kept aside under a second name (a hard
// link), or, on a file system without hard links (FAT, exFAT), renamed aside
// and renamed back the same way. A set that is not committed removes its
// temporaries.
//
// Before its first rename a set writes down what it is about to do: a small
// journal (".~kv" + six letters + ".set") in the folder of its first file,
// and one in each other folder it writes, pointing to that one. A crash from
// then on is repaired by RepairInterruptedSaves: the set is finished, or,
// when it had begun to put its old files back, undone. Before the journal's
// first byte the set makes sure that the repair would take it as its own
// (letting its group write the journal where the person writes through a
// group taken for the moment), so a crash at any moment leaves a journal its
// repair takes; it fails, saying why, where the repair would not.
class SafeSaveSet {
public:
    SafeSaveSet() = default;
    ~SafeSaveSet();
    SafeSaveSet(const SafeSaveSet&) = delete;
    SafeSaveSet& operator=(const SafeSaveSet&) = delete;

    // Writes the bytes to a temporary file for path (its target found as
    // SafeSave finds it). False with *error on failure.
    bool Stage(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    // Replaces every staged target. On failure every target is as it was,
    // *failedPath names the target that could not be replaced and *error says why.
    bool Commit(std::string* error = nullptr, std::string* failedPath = nullptr);

private:
    struct Entry {
        std::unique_ptr<SafeSaveFile> file;
        std::string backup;  // the old file's name aside while the set commits; empty when none
        bool hadOld = false;      // there was a file to replace
        bool movedAside = false;  // the old file itself was renamed to backup (no hard links)
    };
    // Puts back what entries [0, failed] changed, newest first.
    void RollBack(std::size_t failed);
    void Discard();
    std::vector<Entry> m_entries;
};

// The repair of a set a crash interrupted: the plan its journal and the
// files now there make (finish or undo, and what it keeps aside and tells),
// and the moves that carry it out; nothing outside the save layer includes
// this.
#pragma once
#include "platform/safekeeping/journal_checks.h"
#include "platform/safekeeping/journal_record.h"

#include <string>
#include <vector>

namespace save_detail::journal {


// What the repair of a set does: finish it (each new file renamed over its
// target, the old files removed) or undo it (each old file renamed back);
// which targets that changes, which new files it leaves in place, which
// files that came to a target since the crash it keeps, and which bytes it
// keeps under a name the person sees.
struct Plan {
    bool finish = false;
    bool trace = false;            // a temporary or old file of the set is there
    bool unrecorded = false;       // the journal (of an older version) records no file as it stood
    std::vector<char> renamed;     // the target gets its new or its old file back
    std::vector<char> dropTemp;    // the temporary goes
    std::vector<char> dropBackup;  // the old file's name goes (finished, or its bytes are at the target)
    std::vector<char> left;        // an undone set's new file that had no old one stays
    std::vector<char> came;        // an undone set's target holds a file that came since, and keeps it
    std::vector<char> keepBackup;  // the old file, its place taken, is kept under a name the person sees
    // What stands at the target, which the journal cannot tell from a file
    // that came since, is kept under a name the person sees before the
    // set's file takes its place.
    std::vector<char> keepTarget;
    // A finished set's old file whose target is gone is kept under a name
    // the person sees: whether its new file ever got there (and was taken
    // away since) or its temporary was removed, nothing tells.
    std::vector<char> gone;
};

Plan PlanRepair(const Journal& j, SetFolders& folders, const std::vector<Seen>& seen, bool undo);

bool Any(const std::vector<char>& flags);

// Whether the person may do all the plan does, the journals' removal
// included: in a folder with the sticky bit, another account's files are
// that account's to move.
bool PersonMayCarryOut(int dirFd, const std::string& name, const Journal& j, SetFolders& folders, const Plan& plan);

// Carries out the plan for the set of the whole journal (locked by the
// caller, in the folders opened) in the folder `folder`, and tells what it
// changed; the journal itself is left to the caller. `own`: the journal is
// the person's; another account's set whose repair changed nothing the
// person has is not told. False, with the files not yet moved left for a
// later try, when a file cannot be moved.
//
// Files go only once every file that stays is in its place: the old files
// of a finished set, and of an undone one the temporaries last of all, so
// that a repair cut short at any step leaves what tells the next start to
// go on the same way (a temporary beside a file that came since, or a
// target holding its old file again).
bool RepairSet(const std::string& folder, const Journal& j, SetFolders& folders, const Plan& plan, bool own,
               std::vector<std::string>& notes);

// Gives the old file `name`, whose bytes are nowhere else, a name the person
// sees, never over another file; its path, or empty when it stays as it is.
std::string KeepUnderVisibleName(int dirFd, const std::string& folder, const std::string& name);

}  // namespace save_detail::journal

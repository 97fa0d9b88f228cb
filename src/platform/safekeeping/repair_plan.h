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

// What the repair of a set decided, written durably beside its whole
// journal (the journal's name with ".dec") before it moves any file: the
// plan, whether the set's repair is told as the person's own, the names
// the bytes it keeps aside get, and what stood at each target it replaces
// (FileIdentity, "absent" where nothing stood there). A repair cut short
// is carried on by the next start from this, never planned anew, and told
// as the first would have told it.
struct Decision {
    Plan plan;
    bool own = false;
    std::vector<std::string> targetKeptAs;  // names in the file's folder; empty: none
    std::vector<std::string> keptAs;
    std::vector<std::string> standing;
};

std::string DecisionOf(const std::string& journal);

// The decision beside the whole journal `name` (its file `held`, holding
// `text`) in the folder open at dirFd, for its `files` files: read where it
// was written to its end for that journal by the person, by root, or by the
// journal's author, any of whom could have made its moves; false where
// there is none such.
bool ReadDecision(int dirFd, const std::string& name, const struct stat& held, const std::string& text,
                  std::size_t files, Decision& decision);

// Carries out the plan for the set of the whole journal `name` (holding
// `text`, locked by the caller, in the folders opened) in the folder open
// at dirFd (path `folder`), and tells what it changed; the journal itself
// is left to the caller. A repair not `resumed` writes its decision down
// first, choosing the names of what it keeps aside (where another account
// keeps a file at the decision's name that the person may not take away,
// it goes on without). `own`: the journal is
// the person's; another account's set whose repair changed nothing the
// person has is not told. False, with the files not yet moved left for a
// later try, when the decision cannot be written or a file cannot be moved.
//
// Every move is made only where it is still to be made, so that the next
// start carries on a repair cut short at any step; a file that came to a
// target after the decision was written is kept under a name the person
// sees before the set's file takes its place. Files go only once every
// file that stays is in its place.
bool RepairSet(int dirFd, const std::string& name, const std::string& text, const std::string& folder,
               const Journal& j, SetFolders& folders, Decision& decision, bool resumed,
               std::vector<std::string>& notes);

// Gives the old file `name`, whose bytes are nowhere else, a name the person
// sees, never over another file; its path, or empty when it stays as it is.
std::string KeepUnderVisibleName(int dirFd, const std::string& folder, const std::string& name);

}  // namespace save_detail::journal

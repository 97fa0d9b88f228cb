// The plan of the repair of a set a crash interrupted: finished or undone,
// as the files now at its names show, and which files it keeps aside.
#include "platform/safekeeping/repair_plan.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>

#include <sys/stat.h>

namespace save_detail::journal {

namespace {

// Whether the file the check saw at `name` in the folder open at dirFd is
// still there under that name.
bool Still(int dirFd, const std::string& name, bool had, const struct stat& was) {
    struct stat now {};
    return had && Exists(dirFd, name, &now) && SameInode(now, was);
}

}  // namespace

Plan PlanRepair(const Journal& j, SetFolders& folders, const std::vector<Seen>& seen, bool undo) {
    const std::size_t n = j.files.size();
    Plan plan;
    for (std::vector<char>* flags : {&plan.renamed, &plan.dropTemp, &plan.dropBackup, &plan.left, &plan.came,
                                     &plan.keepBackup, &plan.keepTarget, &plan.gone})
        flags->assign(n, 0);
    std::vector<char> hasTarget(n), temp(n), backup(n), shared(n), isOld(n), isNew(n), came(n);
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        struct stat target {};
        hasTarget[i] = Exists(d, f.target, &target);
        temp[i] = Still(d, f.temp, seen[i].hasTemp, seen[i].temp);
        backup[i] = Still(d, f.backup, seen[i].hasBackup, seen[i].backup);
        plan.trace = plan.trace || temp[i] || backup[i];
        // The old file kept aside under a second name of what stands at
        // the target: the old file itself, or a file written over it in place.
        shared[i] = backup[i] && hasTarget[i] && SameInode(target, seen[i].backup);
        if (!hasTarget[i])
            continue;
        // What stands at the target: the set's old file, its new one, or a
        // file that came there since, as the journal recorded the two. A
        // journal of an older version records neither: its old file is the
        // one its second name holds, or one the set had not come to; its
        // new file one whose temporary is gone.
        if (!f.newFile.empty()) {
            bool old = false, fresh = false;
            Recognise(d, f.target, target, f.backup.empty() ? std::string() : f.oldFile, f.newFile, old, fresh);
            isOld[i] = old;
            isNew[i] = fresh;
        } else {
            plan.unrecorded = true;
            isOld[i] = shared[i] || (temp[i] && !f.backup.empty() && !backup[i]);
            isNew[i] = !isOld[i] && !temp[i];
        }
        came[i] = !isOld[i] && !isNew[i];
    }
    // Finished where every file has its new bytes: still in its temporary,
    // to go where the old file is (or was, kept aside) or where there was
    // none; or already in its place. Anything else (a file that came since,
    // a file whose new bytes are nowhere) undoes the set around it, as long
    // as every old file is there to come back: a set that had begun to
    // remove its old files (one gone with its temporary, its new file at
    // its name or nothing there) had put every new file in place, and is
    // finished, keeping what came since.
    bool oldFileGone = false;
    for (std::size_t i = 0; i < n; ++i)
        oldFileGone = oldFileGone || (!j.files[i].backup.empty() && !backup[i] && !temp[i] && (isNew[i] || !hasTarget[i]));
    plan.finish = !undo;
    for (std::size_t i = 0; i < n && plan.finish && !oldFileGone; ++i)
        plan.finish = temp[i] ? !came[i] : isNew[i];
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = j.files[i];
        if (plan.finish) {
            // A file that came since stays, its old file kept beside it.
            plan.came[i] = came[i];
            plan.renamed[i] = temp[i] && !came[i];
            plan.dropTemp[i] = temp[i] && came[i];
            // What a journal that records nothing calls the old file may
            // have been written over in place since: kept, not removed.
            plan.keepTarget[i] = plan.unrecorded && plan.renamed[i] && hasTarget[i] && !shared[i];
            plan.gone[i] = backup[i] && !hasTarget[i] && !temp[i];
            if (backup[i])
                ((plan.unrecorded && temp[i] && shared[i]) || plan.gone[i] || (came[i] && !shared[i])
                     ? plan.keepBackup
                     : plan.dropBackup)[i] = 1;
            continue;
        }
        // Undone: an old file comes back where its set's new file (or
        // nothing) is; a file that came since stays where it is, and the
        // old one whose place it took is kept under a name the person sees.
        // A second name of what stands at the target holds no other bytes.
        plan.dropTemp[i] = temp[i];
        if (shared[i]) {
            plan.dropBackup[i] = 1;
        } else if (backup[i] && (!hasTarget[i] || isNew[i])) {
            plan.renamed[i] = 1;
            plan.keepTarget[i] = plan.unrecorded && hasTarget[i];
        } else if (backup[i]) {
            plan.keepBackup[i] = 1;
        }
        plan.left[i] = f.backup.empty() && isNew[i];
        plan.came[i] = came[i];
    }
    return plan;
}

bool Any(const std::vector<char>& flags) { return std::find(flags.begin(), flags.end(), 1) != flags.end(); }

bool PersonMayCarryOut(int dirFd, const std::string& name, const Journal& j, SetFolders& folders, const Plan& plan) {
    if (!PersonMayReplace(dirFd, name.c_str()) || !PersonMayReplace(dirFd, UndoMarkerOf(name).c_str()))
        return false;
    for (const auto& [rel, other] : j.journals)
        if (!PersonMayReplace(folders.At(rel), other.c_str()))
            return false;
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        if (((plan.renamed[i] || plan.keepTarget[i]) && !PersonMayReplace(d, f.target.c_str())) ||
            ((plan.dropTemp[i] || (plan.renamed[i] && plan.finish)) && !PersonMayReplace(d, f.temp.c_str())) ||
            ((plan.dropBackup[i] || plan.keepBackup[i] || (plan.renamed[i] && !plan.finish)) &&
             !PersonMayReplace(d, f.backup.c_str())))
            return false;
    }
    return true;
}

}  // namespace save_detail::journal

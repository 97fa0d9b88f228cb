// The moves of the repair of a set a crash interrupted: the plan carried
// out file by file, and what the person hears of it.
#include "platform/paths.h"
#include "platform/safekeeping/repair_plan.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save_detail::journal {

namespace {

// Every decision file begins with these bytes, and ReadDecision compares exactly sizeof - 1 of
// them, leaving out the terminating NUL.
constexpr char kDecisionMagic[] = "KVREP1\n";
// This is the standing written when nothing is at the target. ReadDecision accepts it beside "-"
// and a FileIdentity value.
constexpr char kAbsent[] = "absent";

// Writes one character per plan vector, in this fixed order. The order must match the flags vector
// in ReadDecision, or each flag is read back into the wrong vector. Example: with renamed and
// dropBackup set, the result is "10100000".
std::string Flags(const Plan& plan, std::size_t i) {
    std::string flags;
    for (const std::vector<char>* f : {&plan.renamed, &plan.dropTemp, &plan.dropBackup, &plan.left, &plan.came,
                                       &plan.keepBackup, &plan.keepTarget, &plan.gone})
        flags += (*f)[i] ? '1' : '0';
    return flags;
}

// The layout is: the magic; "journal" and the digest of the journal text; "plan" with four fields;
// one "file" line per standing entry; then "end". An empty name is written as "-", so each line
// keeps the field count ReadDecision demands. Example: finish, trace, recorded and own give "plan
// F 1 0 1".
std::string DecisionText(const std::string& journalText, const Decision& d) {
    const auto field = [](const std::string& text) { return text.empty() ? std::string("-") : Hex(text); };
    std::string text = std::string(kDecisionMagic) + "journal " + Sha256OfText(journalText) + "\nplan " +
                       (d.plan.finish ? "F" : "U") + (d.plan.trace ? " 1" : " 0") + (d.plan.unrecorded ? " 1" : " 0") +
                       (d.own ? " 1" : " 0") + "\n";
    for (std::size_t i = 0; i < d.standing.size(); ++i)
        text += "file " + Flags(d.plan, i) + " " + field(d.targetKeptAs[i]) + " " + field(d.keptAs[i]) + " " +
                d.standing[i] + "\n";
    return text + "end\n";
}

// A name the person sees for bytes the repair keeps aside in the folder open
// at dirFd: free there and not among those already chosen.
std::string FreeVisibleName(int dirFd, std::vector<std::pair<int, std::string>>& chosen) {
    // Tries interrupted-save-1 up to interrupted-save-999 and returns empty after that, which
    // RepairSet treats as failure. Nothing is renamed while the names are chosen, so `chosen`
    // keeps two files of one folder from getting the same name. The stat does not follow links, so
    // a link at a name also makes it taken.
    for (int n = 1; n < 1000; ++n) {
        const std::string visible = "interrupted-save-" + std::to_string(n) + kBackupSuffix;
        struct stat st {};
        if (::fstatat(dirFd, visible.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            std::find(chosen.begin(), chosen.end(), std::make_pair(dirFd, visible)) != chosen.end())
            continue;
        chosen.emplace_back(dirFd, visible);
        return visible;
    }
    return {};
}

// Renames `from` to the free name `visible` of the folder open at dirFd,
// never over another file; false where it cannot.
bool RenameToFree(int dirFd, const std::string& from, const std::string& visible) {
    // With RENAME_NOREPLACE, a name that is already taken fails with EEXIST instead of being
    // replaced.
    if (::renameat2(dirFd, from.c_str(), dirFd, visible.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only where the no-replace flag is unsupported (EINVAL or ENOSYS) does it check for the name
    // and then rename plainly. Every other error, EEXIST included, gives false.
    return (errno == EINVAL || errno == ENOSYS) && !Exists(dirFd, visible) &&
           ::renameat(dirFd, from.c_str(), dirFd, visible.c_str()) == 0;
}

// What stands at the target `name` of the folder open at dirFd, as the
// decision records it.
std::string Standing(int dirFd, const std::string& name) {
    // On a resumed repair, RepairSet compares this value with the recorded one to tell whether a
    // file came to the target after the decision.
    struct stat st {};
    if (!Exists(dirFd, name, &st))
        return kAbsent;
    const std::string identity = FileIdentity(dirFd, name, st);
    return identity.empty() ? std::string("-") : identity;
}

}  // namespace

std::string DecisionOf(const std::string& journal) {
    // The journal name must end with kJournalSuffix. That suffix is cut off and the decision
    // suffix appended, so "x" plus the journal suffix becomes "x" plus the decision suffix.
    return journal.substr(0, journal.size() - (sizeof(kJournalSuffix) - 1)) + kDecisionSuffix;
}

bool ReadDecision(int dirFd, const std::string& name, const struct stat& held, const std::string& text,
                  std::size_t files, Decision& d) {
    // O_NOFOLLOW refuses a link at the name. O_NONBLOCK keeps the open from waiting on a FIFO
    // placed there.
    const int fd = ::openat(dirFd, DecisionOf(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only a regular file with one link, owned by the effective user, root or the journal's owner,
    // and not writable by others is read. For anything else the text stays empty and the magic
    // check below returns false.
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                         (st.st_uid == ::geteuid() || st.st_uid == 0 || st.st_uid == held.st_uid) &&
                         (st.st_mode & S_IWOTH) == 0;
    const std::string decision = trusted ? Read(fd) : std::string();
    ::close(fd);
    // Splits the text into lines at each '\n', dropping anything after the last one, and each line
    // at every single space. Two spaces in a row therefore give an empty field, and the size
    // checks fail. Example: "plan F 1 0 1" becomes {"plan","F","1","0","1"}.
    const auto lines = [&decision] {
        std::vector<std::vector<std::string>> all;
        for (std::size_t start = 0, end; (end = decision.find('\n', start)) != std::string::npos; start = end + 1) {
            all.emplace_back();
            const std::string line = decision.substr(start, end - start);
            for (std::size_t at = 0, space; at <= line.size(); at = space + 1) {
                space = std::min(line.find(' ', at), line.size());
                all.back().push_back(line.substr(at, space - at));
            }
        }
        return all;
    }();
    const std::size_t magic = sizeof(kDecisionMagic) - 1;
    // The magic comparison comes first, so an empty text fails before back() is reached. files + 4
    // counts the magic, journal, plan and end lines. The digest ties the decision to this exact
    // journal text.
    if (decision.compare(0, magic, kDecisionMagic) != 0 || lines.size() != files + 4 ||
        decision.back() != '\n' || lines[1] != std::vector<std::string>{"journal", Sha256OfText(text)} ||
        lines[2].size() != 5 || lines[2][0] != "plan" || (lines[2][1] != "F" && lines[2][1] != "U") ||
        lines.back() != std::vector<std::string>{"end"})
        return false;
    // d is overwritten only once the header passes. A later false leaves it partly filled, so
    // callers must go by the return value.
    d = Decision{};
    Plan& plan = d.plan;
    plan.finish = lines[2][1] == "F";
    // Any value other than "1" reads as false here and in the next two lines.
    plan.trace = lines[2][2] == "1";
    plan.unrecorded = lines[2][3] == "1";
    d.own = lines[2][4] == "1";
    std::vector<std::vector<char>*> flags = {&plan.renamed, &plan.dropTemp, &plan.dropBackup, &plan.left,
                                             &plan.came,    &plan.keepBackup, &plan.keepTarget, &plan.gone};
    for (std::vector<char>* f : flags)
        f->assign(files, 0);
    d.targetKeptAs.assign(files, {});
    d.keptAs.assign(files, {});
    d.standing.assign(files, {});
    // "-" means no name and leaves `name` empty. Any other field must unhex to a name beginning
    // "interrupted-save-" with no slash, so a decision can only direct renames within the file's
    // own folder.
    const auto visible = [](const std::string& field, std::string& name) {
        if (field == "-")
            return true;
        // Only a name of the kind the repair gives.
        return Unhex(field, name) && name.rfind("interrupted-save-", 0) == 0 && name.find('/') == std::string::npos;
    };
    for (std::size_t i = 0; i < files; ++i) {
        const std::vector<std::string>& f = lines[3 + i];
        if (f.size() != 5 || f[0] != "file" || f[1].size() != flags.size() || !visible(f[2], d.targetKeptAs[i]) ||
            !visible(f[3], d.keptAs[i]) || (f[4] != kAbsent && f[4] != "-" && !IsIdentity(f[4])))
            return false;
        for (std::size_t k = 0; k < flags.size(); ++k) {
            if (f[1][k] != '0' && f[1][k] != '1')
                return false;
            (*flags[k])[i] = f[1][k] == '1';
        }
        d.standing[i] = f[4];
        // A keep flag with no name is refused, since the moves would otherwise rename to an empty
        // name.
        if ((plan.keepTarget[i] && d.targetKeptAs[i].empty()) || (plan.keepBackup[i] && d.keptAs[i].empty()))
            return false;
    }
    return true;
}

bool RepairSet(int dirFd, const std::string& name, const std::string& text, const std::string& folder,
               const Journal& j, SetFolders& folders, Decision& d, bool resumed, std::vector<std::string>& notes) {
    Injected(PathOf(folder, j.files.front(), j.files.front().target), "repair");
    const std::size_t n = j.files.size();
    const Plan& plan = d.plan;
    // A resumed repair keeps the names and standings that ReadDecision read, and writes nothing.
    if (!resumed) {
        // The decision, durable before the first move.
        d.targetKeptAs.assign(n, {});
        d.keptAs.assign(n, {});
        d.standing.assign(n, {});
        std::vector<std::pair<int, std::string>> chosen;
        for (std::size_t i = 0; i < n; ++i) {
            const JournalFile& f = j.files[i];
            const int at = folders.At(f.folder);
            if (plan.keepTarget[i] && (d.targetKeptAs[i] = FreeVisibleName(at, chosen)).empty())
                return false;
            if (plan.keepBackup[i] && (d.keptAs[i] = FreeVisibleName(at, chosen)).empty())
                return false;
            // Standing is recorded only for targets the repair renames over. Targets it skips get
            // "-".
            d.standing[i] = plan.renamed[i] ? Standing(at, f.target) : std::string("-");
        }
        const std::string decision = DecisionOf(name);
        ::unlinkat(dirFd, decision.c_str(), 0);  // one cut short before its end
        const int fd = ::openat(dirFd, decision.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // EEXIST means the unlink above could not remove a file at that name. The repair then goes
        // on without writing a decision.
        if (fd < 0 && errno != EEXIST)
            return false;
        if (fd >= 0) {
            // Readable by whoever carries it on, whatever the umask.
            ::fchmod(fd, 0644);
            const std::string written = DecisionText(text, d);
            const bool durable = WriteAll(fd, written.data(), written.size()) && Sync(fd);
            ::close(fd);
            // Both the file and its folder entry must be durable before the first move. On failure
            // the partial file is removed and the repair stops.
            if (!durable || !Sync(dirFd)) {
                ::unlinkat(dirFd, decision.c_str(), 0);
                return false;
            }
        }
    }
    // Bytes that came to a target after the decision, kept aside before
    // the set's file takes their place.
    std::vector<std::string> cameAfter(n), targetKeptPath(n);
    // When undoing with n = 3, the order of i is 2, 1, 0.
    for (std::size_t k = 0; k < n; ++k) {
        // New files go in from the first, old ones come back from the last.
        const std::size_t i = plan.finish ? k : n - 1 - k;
        const JournalFile& f = j.files[i];
        const int at = folders.At(f.folder);
        const std::string& from = plan.finish ? f.temp : f.backup;
        // A source that is gone was moved before the cut. Skipping it is what lets a later start
        // carry the repair on from any step.
        if (!plan.renamed[i] || !Exists(at, from))
            continue;  // done before the cut
        Injected(PathOf(folder, f, f.target), "mend");
        const std::string within = Within(folder, f.folder);
        // Whatever stands at the target is moved to the chosen name first. If that name is taken
        // on a first run, a newcomer took it after it was chosen, so another name is found. On a
        // resumed run, the earlier run already moved the old file there, so the file now at the
        // target came afterwards.
        if (plan.keepTarget[i] && Exists(at, f.target)) {
            if (!Exists(at, d.targetKeptAs[i])) {
                if (!RenameToFree(at, f.target, d.targetKeptAs[i]))
                    return false;
            } else if (!resumed) {
                // The name chosen was taken a moment ago: another one.
                targetKeptPath[i] = KeepUnderVisibleName(at, within, f.target);
                if (targetKeptPath[i].empty())
                    return false;
            } else if ((cameAfter[i] = KeepUnderVisibleName(at, within, f.target)).empty()) {
                return false;
            }
        } else if (resumed && Exists(at, f.target) && Standing(at, f.target) != d.standing[i]) {
            if ((cameAfter[i] = KeepUnderVisibleName(at, within, f.target)).empty())
                return false;
        }
        // renameat replaces the target in one step.
        if (::renameat(at, from.c_str(), at, f.target.c_str()) != 0)
            return false;
    }
    // An old file whose place a file that came since has taken is kept
    // under a name the person sees, told with the name it belonged to.
    std::vector<std::string> keptAs(n), targetKeptAs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = j.files[i];
        const std::string within = Within(folder, f.folder);
        if (plan.keepTarget[i])
            targetKeptAs[i] = targetKeptPath[i].empty() ? JoinPath(within, d.targetKeptAs[i]) : targetKeptPath[i];
        if (!plan.keepBackup[i])
            continue;
        keptAs[i] = JoinPath(within, d.keptAs[i]);
        const int at = folders.At(f.folder);
        // The backup is already under its kept name.
        if (!Exists(at, f.backup))
            continue;  // kept before the cut
        Injected(PathOf(folder, f, f.target), "mend");
        // If the chosen name is taken, another visible name is tried. If that fails too, the note
        // gives the backup's own path, where the bytes stay.
        if (!RenameToFree(at, f.backup, d.keptAs[i])) {
            keptAs[i] = KeepUnderVisibleName(at, within, f.backup);
            if (keptAs[i].empty())
                keptAs[i] = PathOf(folder, f, f.backup);
        }
        ::fsync(at);
    }
    // Every file that stays is made durable in its place before anything is removed.
    folders.SyncAll();
    // Old files are removed before temporaries.
    for (const bool temps : {false, true})
        for (std::size_t i = 0; i < n; ++i)
            if (temps ? plan.dropTemp[i] : plan.dropBackup[i]) {
                const JournalFile& f = j.files[i];
                const int at = folders.At(f.folder);
                const std::string& gone = temps ? f.temp : f.backup;
                if (!Exists(at, gone))
                    continue;
                Injected(PathOf(folder, f, f.target), "mend");
                ::unlinkat(at, gone.c_str(), 0);
            }
    folders.SyncAll();
    // Journals in folders that are not open (a negative descriptor) are skipped.
    for (const auto& [rel, other] : j.journals)
        if (const int at = folders.At(rel); at >= 0 && Exists(at, other)) {
            Injected(JoinPath(Within(folder, rel), other), "forget");
            ::unlinkat(at, other.c_str(), 0);
        }
    // Only the files the repair changes, the new files it leaves, the files
    // that came since and the bytes it keeps aside are named, as decided.
    std::string names[7];
    for (std::size_t i = 0; i < n; ++i) {
        const std::string target = PathOf(folder, j.files[i], j.files[i].target);
        if (plan.renamed[i])
            names[0] += "\n" + target;
        if (plan.left[i])
            names[1] += "\n" + target;
        if (plan.came[i])
            names[2] += "\n" + target;
        // An old file is reported as displaced when undoing, or when finishing where a file came
        // since.
        if (plan.keepBackup[i] && (!plan.finish || plan.came[i]))
            names[3] += "\n" + target + "原来的内容另存为：" + keptAs[i];
        // Besides keepTarget, this covers a finished set's kept old file that is neither gone nor
        // next to a newcomer.
        if (plan.keepTarget[i] || (plan.keepBackup[i] && plan.finish && !plan.gone[i] && !plan.came[i]))
            names[4] += "\n" + target + "原来的内容另存为：" + (plan.keepTarget[i] ? targetKeptAs[i] : keptAs[i]);
        if (plan.gone[i])
            names[5] += "\n" + target + "原来的内容另存为：" + keptAs[i];
        if (!cameAfter[i].empty())
            names[6] += "\n" + target + "原来的内容另存为：" + cameAfter[i];
    }
    // The repair stays silent when nothing came after the decision and either no trace was found
    // or the only names are newcomers in another account's set.
    if (names[6].empty() &&
        (!plan.trace || (names[0].empty() && names[1].empty() && names[3].empty() && names[4].empty() &&
                         names[5].empty() && (names[2].empty() || !d.own))))
        return true;
    std::string told = plan.finish ? names[0].empty() ? std::string("程序保存时中断了。")
                                                      : "程序保存时中断了，已补完那次保存：" + names[0]
                       : names[0].empty() ? std::string("程序保存时中断了，已撤销那次保存。")
                                          : "程序保存时中断了，已恢复到那次保存以前：" + names[0];
    if (!names[1].empty())
        told += "\n下面这些文件是那次保存新写的，原来没有，没有删去；它们与那次保存的其他文件不是同一次保存的，"
                "请删去它们，或重新做一次那次保存：" + names[1];
    if (!names[2].empty())
        told += "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：" + names[2];
    if (!names[3].empty())
        told += "\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：" + names[3];
    if (!names[4].empty())
        told += "\n那次保存的记录是以前的版本写的，说不出下面这些文件在中断以后有没有换过，换下来的内容已另存：" + names[4];
    if (!names[5].empty())
        told += "\n下面这些文件现在不在原处，那次保存以前的内容已另存：" + names[5];
    if (!names[6].empty())
        told += "\n下面这些文件在补完或撤销那次保存的中途放到了原处，换下来的内容已另存：" + names[6];
    // Each set that is told adds exactly one note.
    notes.push_back(told);
    return true;
}


// Uses the same sequence of names as FreeVisibleName, but renames at once and syncs the folder. It
// returns the name joined to `folder`.
std::string KeepUnderVisibleName(int dirFd, const std::string& folder, const std::string& name) {
    // A name of ASCII letters only: a FAT file system in user space loses the
    // file it is asked to rename to a name it cannot keep.
    for (int n = 1; n < 1000; ++n) {
        const std::string visible = "interrupted-save-" + std::to_string(n) + kBackupSuffix;
        if (Exists(dirFd, visible))
            continue;
        if (::renameat2(dirFd, name.c_str(), dirFd, visible.c_str(), RENAME_NOREPLACE) == 0 ||
            ((errno == EINVAL || errno == ENOSYS) && !Exists(dirFd, visible) &&
             ::renameat(dirFd, name.c_str(), dirFd, visible.c_str()) == 0)) {
            ::fsync(dirFd);
            return JoinPath(folder, visible);
        }
        // Only EEXIST (the name was taken between the check and the rename) moves on to the next
        // number. Any other error ends the search with an empty result.
        if (errno != EEXIST)
            break;
    }
    return {};
}


}  // namespace save_detail::journal

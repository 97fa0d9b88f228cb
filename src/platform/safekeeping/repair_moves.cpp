// The moves of the repair of a set a crash interrupted: the plan carried
// out file by file, and what the person hears of it.
#include "platform/paths.h"
#include "platform/safekeeping/repair_plan.h"
#include "platform/safekeeping/save_internal.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save_detail::journal {

bool RepairSet(const std::string& folder, const Journal& j, SetFolders& folders, const Plan& plan, bool own,
               std::vector<std::string>& notes) {
    Injected(PathOf(folder, j.files.front(), j.files.front().target), "repair");
    const std::size_t n = j.files.size();
    std::vector<char> changed(n);
    std::vector<std::string> targetKeptAs(n);
    for (std::size_t k = 0; k < n; ++k) {
        // New files go in from the first, old ones come back from the last.
        const std::size_t i = plan.finish ? k : n - 1 - k;
        const JournalFile& f = j.files[i];
        const int d = folders.At(f.folder);
        if (plan.keepTarget[i]) {
            Injected(PathOf(folder, f, f.target), "mend");
            targetKeptAs[i] = KeepUnderVisibleName(d, Within(folder, f.folder), f.target);
            if (targetKeptAs[i].empty())
                return false;
        }
        if (plan.renamed[i]) {
            Injected(PathOf(folder, f, f.target), "mend");
            const std::string& from = plan.finish ? f.temp : f.backup;
            if (::renameat(d, from.c_str(), d, f.target.c_str()) != 0)
                return false;
            changed[i] = 1;
        }
    }
    // An old file whose place a file that came since has taken is kept
    // under a name the person sees, told with the name it belonged to.
    std::vector<std::string> keptAs(n);
    for (std::size_t i = 0; i < n; ++i)
        if (plan.keepBackup[i]) {
            const JournalFile& f = j.files[i];
            Injected(PathOf(folder, f, f.target), "mend");
            keptAs[i] = KeepUnderVisibleName(folders.At(f.folder), Within(folder, f.folder), f.backup);
            if (keptAs[i].empty())
                keptAs[i] = PathOf(folder, f, f.backup);
        }
    folders.SyncAll();
    for (const bool temps : {false, true})
        for (std::size_t i = 0; i < n; ++i)
            if (temps ? plan.dropTemp[i] : plan.dropBackup[i]) {
                const JournalFile& f = j.files[i];
                Injected(PathOf(folder, f, f.target), "mend");
                ::unlinkat(folders.At(f.folder), (temps ? f.temp : f.backup).c_str(), 0);
            }
    folders.SyncAll();
    for (const auto& [rel, other] : j.journals)
        if (const int d = folders.At(rel); d >= 0) {
            Injected(JoinPath(Within(folder, rel), other), "forget");
            ::unlinkat(d, other.c_str(), 0);
        }
    // Only the files the repair changed, the new files it left, the files
    // that came since and the bytes it kept aside are named.
    std::string names[6];
    for (std::size_t i = 0; i < n; ++i) {
        const std::string target = PathOf(folder, j.files[i], j.files[i].target);
        if (changed[i])
            names[0] += "\n" + target;
        if (plan.left[i])
            names[1] += "\n" + target;
        if (plan.came[i])
            names[2] += "\n" + target;
        if (plan.keepBackup[i] && !plan.finish)
            names[3] += "\n" + target + "原来的内容另存为：" + keptAs[i];
        if (plan.keepTarget[i] || (plan.keepBackup[i] && plan.finish && !plan.gone[i]))
            names[4] += "\n" + target + "原来的内容另存为：" + (plan.keepTarget[i] ? targetKeptAs[i] : keptAs[i]);
        if (plan.gone[i])
            names[5] += "\n" + target + "原来的内容另存为：" + keptAs[i];
    }
    if (!plan.trace || (names[0].empty() && names[1].empty() && names[3].empty() && names[4].empty() &&
                        names[5].empty() && (names[2].empty() || !own)))
        return true;
    std::string text = plan.finish ? names[0].empty() ? std::string("程序保存时中断了。")
                                                      : "程序保存时中断了，已补完那次保存：" + names[0]
                       : names[0].empty() ? std::string("程序保存时中断了，已撤销那次保存。")
                                          : "程序保存时中断了，已恢复到那次保存以前：" + names[0];
    if (!names[1].empty())
        text += "\n下面这些文件是那次保存新写的，原来没有，没有删去；它们与那次保存的其他文件不是同一次保存的，"
                "请删去它们，或重新做一次那次保存：" + names[1];
    if (!names[2].empty())
        text += "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：" + names[2];
    if (!names[3].empty())
        text += "\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：" + names[3];
    if (!names[4].empty())
        text += "\n那次保存的记录是以前的版本写的，说不出下面这些文件在中断以后有没有换过，换下来的内容已另存：" + names[4];
    if (!names[5].empty())
        text += "\n下面这些文件现在不在原处，那次保存以前的内容已另存：" + names[5];
    notes.push_back(text);
    return true;
}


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
        if (errno != EEXIST)
            break;
    }
    return {};
}


}  // namespace save_detail::journal

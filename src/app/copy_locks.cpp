#include "app/copy_locks.h"

#include "app/app_strings.h"
#include "platform/safekeeping/safe_save.h"

#include <cerrno>

namespace {

// Why no lock could be made, in the program's words.
std::string Why(const FileLock::Result& refused)
{
    if (refused.filesRemoved) return "锁文件刚建立就被删除，一再如此：有程序或用户在不断删除这里的锁文件";
    // Only where the system cannot tell (a file of another user on a disk
    // other machines share, whose locks this machine does not see).
    if (!refused.lockUser.empty() && (refused.error == EACCES || refused.error == EPERM))
        return "锁文件属于另一个用户，不能打开，也不能确定没有程序在用它";
    return SaveFailureReason(refused.error);
}

// The lock file that stands in the way, and whose it is, for a person to find.
std::string LockFileLine(const FileLock::Result& refused)
{
    if (refused.lockPath.empty()) return {};
    return "\n锁文件：" + refused.lockPath +
           (refused.lockUser.empty() ? std::string() : "（属于用户" + refused.lockUser + "）");
}

// A holder whose lock file did not say where it shows: the lock file itself
// is what a person can go by.
std::string UnnamedHolderLine(const FileLock::Result& refused)
{
    return refused.holder.display.empty() ? LockFileLine(refused) : std::string();
}

}  // namespace

std::string RunningCopyText(const LockOwner& holder)
{
    const std::string program = kMainTitle;
    const std::string user = holder.user.empty() ? std::string() : "用户" + holder.user;
    if (holder.pid == 0) return "另一个正在运行的" + program + (user.empty() ? std::string() : "(" + user + ")");
    std::string where = holder.display.empty() ? "另一个" : "显示器“" + holder.display + "”上的";
    std::string which = (user.empty() ? std::string() : user + "，") + "计算机" +
                        (holder.host.empty() ? std::string("?") : holder.host) + "，进程" + std::to_string(holder.pid);
    return where + program + "(" + which + ")";
}

std::string FolderRefusedMessage(const std::string& folder, const FileLock::Result& refused)
{
    const std::string ending = "\n本次启动不运行，没有改动任何文件。";
    switch (refused.outcome) {
    case FileLock::Outcome::HeldElsewhere:
        return "文件夹" + folder + "\n正由" + RunningCopyText(refused.holder) + "使用。" +
               UnnamedHolderLine(refused) + "\n一个文件夹同时只能由一个" + kMainTitle + "使用。" + ending;
    case FileLock::Outcome::HeldByThisProcess:
        return "文件夹" + folder + "\n正由本程序使用。\n一个文件夹同时只能由一个" + kMainTitle + "使用。" + ending;
    case FileLock::Outcome::Failed:
    case FileLock::Outcome::Taken: break;
    }
    return "不能为文件夹" + folder + "建立锁文件：" + Why(refused) + "。" + LockFileLine(refused) + ending;
}

std::string ProjectRefusedMessage(const std::string& path, const FileLock::Result& refused, ProjectUse use)
{
    const std::string cannot = use == ProjectUse::Open ? "不能再打开一次。" : "不能保存到这个文件。\n请另选一个文件名。";
    switch (refused.outcome) {
    case FileLock::Outcome::HeldElsewhere:
        return "工程文件" + path + "\n已在" + RunningCopyText(refused.holder) + "中打开，" + cannot +
               UnnamedHolderLine(refused);
    case FileLock::Outcome::HeldByThisProcess: return "工程文件" + path + "\n已在本程序中打开，" + cannot;
    case FileLock::Outcome::Failed:
    case FileLock::Outcome::Taken: break;
    }
    return "不能为工程文件" + path + "建立锁文件：" + Why(refused) + "。" + LockFileLine(refused) + "\n" +
           (use == ProjectUse::Open ? "工程没有打开。" : "工程没有保存。");
}

std::string RunningCopyBusyMessage(const std::vector<std::string>& files)
{
    std::string text = std::string("正在运行的") + kMainTitle + "没有响应，可能正忙";
    if (files.empty()) return text + "。\n请稍后再试。";
    std::string names;
    for (const std::string& f : files) names += "\n" + f;
    return text + "，这些文件没有打开：" + names + "\n请稍后再试。";
}

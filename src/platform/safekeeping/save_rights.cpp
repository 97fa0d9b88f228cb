// Who may write a file, and a save that keeps who owns the file it replaces
// and who may write it.
#include "platform/safekeeping/safe_save.h"
#include "platform/safekeeping/save_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char kAclName[] = "system.posix_acl_access";

// Whether the system keeps the file or folder from every change (immutable)
// or lets it only grow (append-only, which no save can keep: a save replaces
// the file). A file system that keeps no such flags has none set.
bool SystemKeepsAsItIs(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool kept = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(fd);
    return kept;
}

// Whether the process may act for the owner of any file (root may), which a
// folder's sticky bit does not hold back.
bool MayActForAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// In a folder with the sticky bit (a folder shared by many, as /tmp) only the
// entry's owner and the folder's owner may rename an entry or put another in
// its place, whatever the entry's own rights say.
bool StickyKeepsFrom(uid_t uid, const struct stat& folder, const struct stat& entry) {
    return (folder.st_mode & S_ISVTX) && uid != folder.st_uid && uid != entry.st_uid;
}

// Whether a sticky folder keeps the file `name` from the person: no save by
// anybody but those above, or a process that may act for any owner, can
// replace it.
bool StickyFolderKeeps(int dirFd, const char* name, const struct stat& file) {
    if (S_ISDIR(file.st_mode))
        return false;
    const char* slash = std::strrchr(name, '/');
    const std::string folder = !slash ? std::string(".") : slash == name ? std::string("/") : std::string(name, slash);
    struct stat st {};
    return ::fstatat(dirFd, folder.c_str(), &st, 0) == 0 && StickyKeepsFrom(::geteuid(), st, file) &&
           !MayActForAnyOwner();
}

// What stands in the way of writing `name` in the folder open at dirFd (see
// WriteErrorAt), and whether that is a sticky folder's keeping it for its
// owner.
int WriteError(int dirFd, const char* name, bool* sticky) {
    *sticky = false;
    struct stat st {};
    if (::fstatat(dirFd, name, &st, 0) != 0)
        return errno;
    const bool folder = S_ISDIR(st.st_mode);
    // The system lets root past every right: what the person set read-only
    // (no write bit in any class) stays read-only all the same.
    if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    // Anyone else has what the system gives: owner, groups and ACL. Root
    // hears here only of a read-only disk and an immutable file.
    if (::faccessat(dirFd, name, folder ? W_OK | X_OK : W_OK, AT_EACCESS) != 0)
        return errno;
    if ((folder || S_ISREG(st.st_mode)) && SystemKeepsAsItIs(dirFd, name))
        return EPERM;
    if (StickyFolderKeeps(dirFd, name, st)) {
        *sticky = true;
        return EPERM;
    }
    return 0;
}

std::mutex& NoticeMutex() {
    static std::mutex m;
    return m;
}
SaveNoticeHandler& NoticeHandler() {
    static SaveNoticeHandler handler;
    return handler;
}

// ---- ACLs, as the kernel keeps them in their extended attribute --------------

enum AclTag : std::uint16_t { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };

struct AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t perm = 0;
    std::uint32_t id = 0;
};

// The entries of an ACL attribute (version 2, little-endian); none for a
// file without one or an attribute this reader does not know.
std::vector<AclEntry> ParseAcl(const std::string& value) {
    auto le = [&value](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value[at + static_cast<std::size_t>(i)]);
        return v;
    };
    std::vector<AclEntry> entries;
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || le(0, 4) != 2)
        return entries;
    for (std::size_t at = 4; at < value.size(); at += 8)
        entries.push_back({static_cast<std::uint16_t>(le(at, 2)), static_cast<std::uint16_t>(le(at + 2, 2)),
                           le(at + 4, 4)});
    return entries;
}

std::vector<gid_t> GroupsOf(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};  // no such person on this machine: a member of no group
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    return groups;
}

// The rights (rwx, 0-7) a person has on a file with this owner, group, mode
// and ACL, as the system works them out.
int AccessOf(uid_t who, const std::vector<gid_t>& groups, const struct stat& st, const std::vector<AclEntry>& acl) {
    const auto member = [&groups](gid_t g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); };
    if (who == st.st_uid)
        return (st.st_mode >> 6) & 7;
    if (acl.empty())
        return member(st.st_gid) ? (st.st_mode >> 3) & 7 : st.st_mode & 7;
    int mask = 7;
    for (const AclEntry& e : acl)
        if (e.tag == Mask)
            mask = e.perm;
    for (const AclEntry& e : acl)
        if (e.tag == User && e.id == who)
            return e.perm & mask;
    bool matched = false;
    int perm = 0;
    for (const AclEntry& e : acl)
        if ((e.tag == GroupObj && member(st.st_gid)) || (e.tag == Group && member(e.id))) {
            matched = true;
            perm |= e.perm;
        }
    return matched ? perm & mask : st.st_mode & 7;
}

// What the members of the file's group may do with it, as members.
int GroupClassOf(const struct stat& st, const std::vector<AclEntry>& acl) {
    int perm = (st.st_mode >> 3) & 7;
    for (const AclEntry& e : acl)
        if (e.tag == GroupObj)
            perm &= e.perm;  // the mode's group bits are the ACL's mask
    return perm;
}

std::string UserName(uid_t uid) {
    const std::string name = AccountName(uid);
    return name.empty() ? std::to_string(uid) : name;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found)
        return gr.gr_name;
    return std::to_string(gid);
}

std::string ModeText(mode_t mode) {
    std::string text;
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? 'r' : '-';
        text += (mode >> shift) & 2 ? 'w' : '-';
        text += (mode >> shift) & 1 ? 'x' : '-';
    }
    return text;
}

// ---- extended attributes -----------------------------------------------------

std::vector<std::string> SplitNames(const std::vector<char>& list) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t length = ::strnlen(list.data() + at, list.size() - at);
        if (length > 0)
            names.emplace_back(list.data() + at, length);
        at += length + 1;
    }
    return names;
}

template <class List>
std::vector<std::string> AttributeNames(List list) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return SplitNames(buffer);
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

template <class Get>
bool AttributeValue(Get get, std::string& value) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

std::string FileAcl(int fd) {
    std::string value;
    if (!AttributeValue([fd](char* b, std::size_t n) { return ::fgetxattr(fd, kAclName, b, n); }, value))
        value.clear();
    return value;
}

// Makes the temporary's extended attributes those of the old file: its ACL
// and the person's own attributes go over, an ACL the temporary took from
// the folder's default goes. False when the ACL could not be given as it was.
bool CopyAttributes(const std::string& oldPath, int fd) {
    const char* old = oldPath.c_str();
    const std::vector<std::string> oldNames =
        AttributeNames([old](char* b, std::size_t n) { return ::llistxattr(old, b, n); });
    const std::vector<std::string> newNames =
        AttributeNames([fd](char* b, std::size_t n) { return ::flistxattr(fd, b, n); });
    bool aclKept = true;
    for (const std::string& name : newNames)
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() && ::fremovexattr(fd, name.c_str()) != 0 &&
            name == kAclName)
            aclKept = false;
    for (const std::string& name : oldNames) {
        std::string value;
        const bool copied =
            AttributeValue([old, &name](char* b, std::size_t n) { return ::lgetxattr(old, name.c_str(), b, n); },
                           value) &&
            ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
        if (!copied && name == kAclName)
            aclKept = false;
    }
    return aclKept;
}

// What the person should hear when a save could not keep the file's rights
// as they were; empty when everyone may do with the file what they could.
std::string RightsChange(const std::string& target, const struct stat& old, const std::vector<AclEntry>& oldAcl,
                         const struct stat& now, const std::vector<AclEntry>& newAcl, bool aclKept) {
    std::vector<std::string> changes;
    // The one who owned the file keeps its owner's rights through the group
    // or the ACL, or loses them (root has every right whoever owns the file).
    if (now.st_uid != old.st_uid && old.st_uid != 0) {
        const int before = (old.st_mode >> 6) & 7;
        const int after = AccessOf(old.st_uid, GroupsOf(old.st_uid), now, newAcl);
        if (after != before) {
            const std::string owner = UserName(old.st_uid);
            std::string change = "文件的所有者由" + owner + "变为" + UserName(now.st_uid) + "，" + owner;
            if ((before & 2) && !(after & 2))
                change += "不能再写这个文件";
            else if ((before & 4) && !(after & 4))
                change += "不能再读这个文件";
            else
                change += "对这个文件的权限变了";
            changes.push_back(change);
        }
    }
    // Members of the old group become others, those of the new one members.
    if (now.st_gid != old.st_gid && GroupClassOf(old, oldAcl) != static_cast<int>(old.st_mode & 7))
        changes.push_back("文件的组由" + GroupName(old.st_gid) + "变为" + GroupName(now.st_gid));
    if (!aclKept)
        changes.push_back("文件的访问控制列表(ACL)没能保留");
    if ((now.st_mode & 0777) != (old.st_mode & 0777))
        changes.push_back("文件的权限由" + ModeText(old.st_mode) + "变为" + ModeText(now.st_mode));
    if (changes.empty())
        return {};
    std::string text = target + "已保存，但";
    for (std::size_t i = 0; i < changes.size(); ++i)
        text += (i ? "；" : "") + changes[i];
    return text + "。";
}

}  // namespace

namespace save_detail {

int WriteErrorAt(int dirFd, const char* name) {
    bool sticky = false;
    return WriteError(dirFd, name, &sticky);
}

std::string RefusalAt(int dirFd, const std::string& name) {
    if (const int err = WriteErrorAt(dirFd, "."))
        return err == EPERM ? kUnchangeableFolderReason : SaveFailureReason(err);
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return {};
    bool sticky = false;
    switch (const int err = WriteError(dirFd, name.c_str(), &sticky)) {
    case 0: return {};
    case EACCES: return kReadOnlyFileReason;
    case EPERM: return sticky ? StickyFolderReason(UserName(st.st_uid)) : kUnchangeableFileReason;
    default: return SaveFailureReason(err);
    }
}

std::string KeepRights(int fd, int dirFd, const std::string& folder, const std::string& name,
                       const std::string& target) {
    struct stat old {};
    if (::fstatat(dirFd, name.c_str(), &old, 0) != 0 || !S_ISREG(old.st_mode))
        return {};
    const std::string oldPath = folder == "/" ? "/" + name : folder + "/" + name;
    const std::vector<AclEntry> oldAcl = ParseAcl([&oldPath] {
        std::string value;
        const char* p = oldPath.c_str();
        if (!AttributeValue([p](char* b, std::size_t n) { return ::lgetxattr(p, kAclName, b, n); }, value))
            value.clear();
        return value;
    }());
    // The owner only root may give away; a group the person belongs to any
    // owner may. The mode comes last: a change of owner clears set-id bits,
    // and the ACL's mask is the mode's group bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    const bool aclKept = CopyAttributes(oldPath, fd);
    ::fchmod(fd, old.st_mode & 07777);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return {};
    return RightsChange(target, old, oldAcl, now, ParseAcl(FileAcl(fd)), aclKept);
}

void Notice(const std::string& text) {
    if (text.empty())
        return;
    SaveNoticeHandler handler;
    {
        std::lock_guard<std::mutex> guard(NoticeMutex());
        handler = NoticeHandler();
    }
    if (handler)
        handler(text);
}

}  // namespace save_detail

std::string AccountName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

std::string StickyFolderReason(const std::string& owner) {
    return "文件属于用户" + owner + "，文件夹设有粘滞位(sticky)，只有文件的所有者、文件夹的所有者或root能替换它";
}

int WriteRightsError(const std::string& path) {
    if (path.empty())
        return ENOENT;
    return save_detail::WriteErrorAt(AT_FDCWD, path.c_str());
}

void SetSaveNoticeHandler(SaveNoticeHandler handler) {
    std::lock_guard<std::mutex> guard(NoticeMutex());
    NoticeHandler() = std::move(handler);
}

namespace {

// The ACL of the entry `name` of the folder open at dirFd ("." for the
// folder), the entry's link not followed; false when it cannot be read.
bool AclAt(int dirFd, const char* name, std::vector<AclEntry>& acl) {
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    const char* p = path.c_str();
    std::string value;
    if (!AttributeValue([p](char* b, std::size_t n) { return ::lgetxattr(p, kAclName, b, n); }, value)) {
        if (errno != ENODATA && errno != ENOTSUP && errno != ENOSYS)
            return false;
        value.clear();
    }
    acl = ParseAcl(value);
    return true;
}

}  // namespace

namespace save_detail {

bool AccountMayReplace(uid_t uid, int dirFd, const char* name, bool writes, const gid_t* group) {
    struct stat folder {};
    struct stat entry {};
    if (::fstat(dirFd, &folder) != 0 || SystemKeepsAsItIs(dirFd, "."))
        return false;
    const bool there = ::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT)
        return false;
    const bool written = there && writes;
    if (written && S_ISREG(entry.st_mode) && SystemKeepsAsItIs(dirFd, name))
        return false;
    // Root writes anything with a write bit, as its saves do.
    if (uid == 0)
        return !written || (entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    std::vector<gid_t> groups = GroupsOf(uid);
    if (group)
        groups.push_back(*group);
    // With the group, any member of it may have acted: on what is not the
    // account's own, what the group's members may do counts too (the sticky
    // bit's rule stays the account's).
    const auto may = [&](const struct stat& st, std::vector<AclEntry>& acl, int wanted) {
        return (AccessOf(uid, groups, st, acl) & wanted) == wanted &&
               (!group || st.st_uid == uid || (AccessOf(kAnyAccount, {*group}, st, acl) & wanted) == wanted);
    };
    std::vector<AclEntry> acl;
    if (!AclAt(dirFd, ".", acl) || !may(folder, acl, 3))
        return false;
    if (there && StickyKeepsFrom(uid, folder, entry))
        return false;
    return !written || (AclAt(dirFd, name, acl) && may(entry, acl, 2));
}

bool PersonMayReplace(int dirFd, const char* name) {
    struct stat folder {};
    struct stat entry {};
    if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstat(dirFd, &folder) != 0 ||
        SystemKeepsAsItIs(dirFd, "."))
        return false;
    if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return !StickyKeepsFrom(::geteuid(), folder, entry) || MayActForAnyOwner();
}

}  // namespace save_detail

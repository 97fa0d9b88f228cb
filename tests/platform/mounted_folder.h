// A folder on a file system of its own for one test, unmounted and removed
// afterwards: a FAT image mounted in user space (no hard links, as on a USB
// stick), a folder bound with bindfs that shows every file with one owner,
// group and mode (as a share mounted with fixed modes), or a small tmpfs that
// fills up. Where the mount cannot be made here
// (no FUSE, no tools, no right to mount), Ready() is false and SkipReason()
// says why, for GTEST_SKIP.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

class MountedFolder {
public:
    enum Kind {
        Fat,         // FAT in an image file, mounted read-write with fusefat (packages dosfstools, fusefat)
        SmallTmpfs,  // a tmpfs; mounting it needs root
        // A folder that shows every file as the account nobody's, of the group
        // nogroup, 0660 (folders 0770) whatever is asked, as a network share
        // mounted with fixed modes or a USB disk with a umask does: bindfs
        // (package bindfs), for every account.
        ForcedModes,
        // A folder bound with bindfs that refuses to change any file's mode
        // (EPERM), as some shares and disks do.
        ModesRefused,
    };

    MountedFolder(Kind kind, int kilobytes) {
        std::string scratch = (std::filesystem::temp_directory_path() / "kvmount.XXXXXX").string();
        if (::mkdtemp(scratch.data()))
            m_scratch = scratch;
        if (m_scratch.empty())
            m_skip = "no scratch folder";
        else if (kind == Fat)
            MountFat(*this, kilobytes);
        else if (kind == ForcedModes)
            MountBound(*this, "-o allow_other --force-user=nobody --force-group=nogroup --perms=0660:ug+D "
                              "--chmod-ignore --chown-ignore --chgrp-ignore");
        else if (kind == ModesRefused)
            MountBound(*this, "--chmod-deny");
        else
            MountTmpfs(*this, kilobytes);
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;
    ~MountedFolder() {
        if (m_tmpfs) ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_unmount.empty()) Run(m_unmount);
        std::error_code ec;
        if (!m_scratch.empty()) std::filesystem::remove_all(m_scratch, ec);
    }

    bool Ready() const { return !m_path.empty(); }
    const std::string& SkipReason() const { return m_skip; }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    // Whether `tools` and fusermount are installed (from `packages`) and FUSE
    // may be used here; if not, the reason to skip is kept.
    static bool CanMountWith(MountedFolder& m, std::initializer_list<const char*> tools, const char* packages) {
        std::string check = "command -v fusermount >/dev/null";
        std::string names;
        for (const char* tool : tools) {
            check += std::string(" && command -v ") + tool + " >/dev/null";
            names += std::string(tool) + ", ";
        }
        if (!Run(check)) {
            m.m_skip = names + "or fusermount is not installed (packages " + packages + ")";
            return false;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m.m_skip = "/dev/fuse cannot be used here";
            return false;
        }
        return true;
    }

    static void MountFat(MountedFolder& m, int kilobytes) {
        const std::string image = m.m_scratch + "/fat.img";
        const std::string point = m.m_scratch + "/fat";
        if (!CanMountWith(m, {"mkfs.vfat", "fusefat"}, "dosfstools, fusefat")) return;
        std::filesystem::create_directory(point);
        if (!Run("truncate -s " + std::to_string(kilobytes) + "K '" + image + "' && mkfs.vfat '" + image +
                 "' >/dev/null 2>&1")) {
            m.m_skip = "mkfs.vfat could not make the image";
            return;
        }
        if (!Run("fusefat -o rw+ '" + image + "' '" + point + "' >/dev/null 2>&1")) {
            m.m_skip = "fusefat could not mount the image (no FUSE mounts allowed here?)";
            return;
        }
        m.m_path = point;
        m.m_unmount = "fusermount -u '" + point + "' >/dev/null 2>&1";
    }

    static void MountBound(MountedFolder& m, const std::string& options) {
        const std::string source = m.m_scratch + "/source";
        const std::string point = m.m_scratch + "/bound";
        if (!CanMountWith(m, {"bindfs"}, "bindfs")) return;
        std::filesystem::create_directory(source);
        std::filesystem::create_directory(point);
        ::chmod(m.m_scratch.c_str(), 0755);
        if (!Run("bindfs " + options + " '" + source + "' '" + point + "' >/dev/null 2>&1")) {
            m.m_skip = "bindfs could not mount the folder (no FUSE mounts allowed here?)";
            return;
        }
        m.m_path = point;
        m.m_unmount = "fusermount -u '" + point + "' >/dev/null 2>&1";
    }

    static void MountTmpfs(MountedFolder& m, int kilobytes) {
        const std::string point = m.m_scratch + "/tmpfs";
        std::filesystem::create_directory(point);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m.m_skip = "a tmpfs cannot be mounted here (it needs root)";
            return;
        }
        m.m_path = point;
        m.m_tmpfs = true;
    }

    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

    std::string m_scratch;  // holds the image and the mount point
    std::string m_path;
    std::string m_skip;
    std::string m_unmount;
    bool m_tmpfs = false;
};

#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "mounted_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Paths, JoinPath) {
    EXPECT_EQ(JoinPath("", "a.lib"), "a.lib");
    EXPECT_EQ(JoinPath("dir", "a.lib"), "dir/a.lib");
    EXPECT_EQ(JoinPath("dir/", "a.lib"), "dir/a.lib");
    EXPECT_EQ(JoinPath("/", "a.lib"), "/a.lib");
}

TEST(Paths, FindFileWhateverTheCase) {
    TempFolder dir;
    dir.Write("WNHL.LIB", "x");
    dir.Write("wntjde.lib", "x");
    dir.Write("岚澈设置.ini", "x");
    std::filesystem::create_directory(dir.File("补充"));
    dir.Write("补充/WNBCDE.MLL", "x");
    struct Case {
        const char* name;
        const char* found;  // empty: none
    };
    const Case cases[] = {
        {"WNHL.LIB", "WNHL.LIB"},
        {"WNHL.lib", "WNHL.LIB"},
        {"wnhl.Lib", "WNHL.LIB"},
        {"WNTJDE.lib", "wntjde.lib"},
        {"岚澈设置.ini", "岚澈设置.ini"},
        {"岚澈设置.INI", "岚澈设置.ini"},
        {"补充/wnbcde.mll", "补充/WNBCDE.MLL"},
        {"WNHL.LI", ""},
        {"WNHL.LIB2", ""},
        {"missing.lib", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string expected = *c.found ? dir.File(c.found) : std::string();
        EXPECT_EQ(FindFileNoCase(dir.Path(), c.name), expected) << c.name;
    }
}

TEST(Paths, ExactNameWinsOverAnotherCase) {
    TempFolder dir;
    dir.Write("a.lib", "1");
    dir.Write("A.LIB", "2");
    EXPECT_EQ(FindFileNoCase(dir.Path(), "A.LIB"), dir.File("A.LIB"));
    EXPECT_EQ(FindFileNoCase(dir.Path(), "a.lib"), dir.File("a.lib"));
    EXPECT_EQ(FindFileNoCase(dir.Path(), "A.lib"), dir.File("A.LIB"));  // first in name order
}

TEST(Paths, ResolveForWrite) {
    TempFolder dir;
    dir.Write("WNHL.LIB", "x");
    std::filesystem::create_directory(dir.File("Sub"));
    EXPECT_EQ(ResolveForWrite(dir.Path(), "WNHL.lib"), dir.File("WNHL.LIB"));
    EXPECT_EQ(ResolveForWrite(dir.Path(), "new.lib"), dir.File("new.lib"));
    EXPECT_EQ(ResolveForWrite(dir.Path(), "sub/new.lib"), dir.File("Sub/new.lib"));
    EXPECT_EQ(ResolveForWrite(dir.Path(), "sub"), dir.File("sub"));  // a folder is not a file to replace
    EXPECT_EQ(ResolvePathForWrite(dir.File("wnhl.lib")), dir.File("WNHL.LIB"));
}

TEST(Paths, ReplaceQuestionForAnyCaseOfTheName) {
    TempFolder dir;
    dir.Write("住宅楼.VQ5", "x");
    std::filesystem::create_directory(dir.File("folder.vq5"));
    const std::string asked = "住宅楼.VQ5 已存在。\n要替换它吗？";
    EXPECT_EQ(ReplaceQuestion(dir.File("住宅楼.VQ5")), asked);
    EXPECT_EQ(ReplaceQuestion(dir.File("住宅楼.vq5")), asked);  // the name on the disk
    EXPECT_EQ(ReplaceQuestion(dir.File("别的.vq5")), "");
    EXPECT_EQ(ReplaceQuestion(dir.File("FOLDER.vq5")), "");  // a folder is not replaced
    EXPECT_EQ(ReplaceQuestion(""), "");
}

TEST(Paths, ListFilesByExtensionWhateverTheCaseInNameOrder) {
    TempFolder dir;
    for (const char* name : {"b.CSM", "a.csm", "c.Csm.bak", "d.QTM", "乙.CSM", "甲.CSM"})
        dir.Write(name, "x");
    std::filesystem::create_directory(dir.File("e.CSM"));  // a folder is no file
    EXPECT_EQ(ListFilesByExtension(dir.Path(), ".CSM"),
              (std::vector<std::string>{"a.csm", "b.CSM", "乙.CSM", "甲.CSM"}));
    EXPECT_TRUE(ListFilesByExtension(dir.Path(), ".GFM").empty());
    EXPECT_TRUE(ListFilesByExtension(dir.File("none"), ".CSM").empty());
}

TEST(SafeSave, WritesAndReplacesTheFileOfAnyCase) {
    TempFolder dir;
    std::string error;
    ASSERT_TRUE(SafeSave(dir.File("WNHL.LIB"), std::string("first"), &error)) << error;
    EXPECT_EQ(dir.Read("WNHL.LIB"), "first");
    ASSERT_TRUE(SafeSave(dir.File("WNHL.lib"), std::string("second\0x", 8), &error)) << error;
    EXPECT_EQ(dir.Read("WNHL.LIB"), std::string("second\0x", 8));
    EXPECT_EQ(dir.Listing(), "WNHL.LIB");  // no second file, no temporary left
    const std::vector<unsigned char> empty;
    ASSERT_TRUE(SafeSave(dir.File("wnhl.lib"), empty, &error)) << error;
    EXPECT_EQ(dir.Read("WNHL.LIB"), "");
    EXPECT_EQ(dir.Listing(), "WNHL.LIB");
}

TEST(SafeSave, KeepsThePermissionsOfTheFileItReplaces) {
    TempFolder dir;
    dir.Write("a.ini", "old");
    ::chmod(dir.File("a.ini").c_str(), 0640);
    ASSERT_TRUE(SafeSave(dir.File("a.ini"), std::string("new")));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("a.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeSave, FailureIsReportedAndLeavesTheOldFile) {
    TempFolder dir;
    dir.Write("keep.lib", "old bytes");
    dir.Write("plainfile", "I am a file, not a folder");
    std::filesystem::create_directory(dir.File("target_is_folder"));
    dir.Write("target_is_folder/inside", "x");
    const std::string targets[] = {
        dir.File("missing_folder/keep.lib"),
        dir.File("plainfile/keep.lib"),
        dir.File("target_is_folder"),
        "",
    };
    for (const std::string& target : targets) {
        std::string error;
        EXPECT_FALSE(SafeSave(target, std::string("new bytes"), &error)) << target;
        EXPECT_FALSE(error.empty()) << target;
    }
    EXPECT_EQ(dir.Read("keep.lib"), "old bytes");
    EXPECT_EQ(dir.Read("target_is_folder/inside"), "x");
    EXPECT_EQ(dir.Listing(), "keep.lib plainfile target_is_folder");  // no temporary left behind
}

// Saving through a symbolic link changes the file the link names; the link
// stays a link. Links may be absolute, relative, of links, or name a file
// not made yet.
TEST(SafeSave, WritesTheFileALinkNames) {
    namespace fs = std::filesystem;
    TempFolder dir;
    fs::create_directory(dir.File("真的"));
    dir.Write("真的/住宅楼.vq5", "old");
    fs::create_symlink(dir.File("真的/住宅楼.vq5"), dir.File("absolute.vq5"));
    fs::create_symlink("真的/住宅楼.vq5", dir.File("relative.vq5"));
    fs::create_symlink("relative.vq5", dir.File("chain.vq5"));
    fs::create_symlink("真的/新.vq5", dir.File("dangling.vq5"));
    const struct {
        const char* link;
        const char* file;
    } cases[] = {
        {"absolute.vq5", "真的/住宅楼.vq5"},
        {"relative.vq5", "真的/住宅楼.vq5"},
        {"CHAIN.VQ5", "真的/住宅楼.vq5"},  // the link found whatever its case
        {"dangling.vq5", "真的/新.vq5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string bytes = "saved " + std::to_string(++n);
        std::string error;
        ASSERT_TRUE(SafeSave(dir.File(c.link), bytes, &error)) << c.link << ": " << error;
        EXPECT_EQ(dir.Read(c.file), bytes) << c.link;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ResolvePathForWrite(dir.File(c.link))))) << c.link;
        EXPECT_EQ(ResolveLinksForWrite(dir.File(c.link)), dir.File(c.file)) << c.link;
    }
    EXPECT_EQ(dir.Listing(), "absolute.vq5 chain.vq5 dangling.vq5 relative.vq5 真的");
    EXPECT_EQ(TempFolder::ListingOf(dir.File("真的")), "住宅楼.vq5 新.vq5");

    // A link that names itself round is refused, and nothing changes.
    fs::create_symlink("loop2", dir.File("loop1"));
    fs::create_symlink("loop1", dir.File("loop2"));
    std::string error;
    EXPECT_FALSE(SafeSave(dir.File("loop1"), std::string("x"), &error));
    EXPECT_NE(error.find("符号链接"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("loop1"))));
}

// The temporary file's name is short and in the target's folder, so a name
// at the file system's limit (82 Chinese characters and ".vq5": 250 bytes)
// can be saved.
TEST(SafeSave, ANameAtTheFileSystemsLimitIsSaved) {
    TempFolder dir;
    std::string name;
    for (int i = 0; i < 82; ++i) name += "工";
    name += ".vq5";
    ASSERT_EQ(name.size(), 250u);
    std::string error;
    ASSERT_TRUE(SafeSave(dir.File(name), std::string("first"), &error)) << error;
    ASSERT_TRUE(SafeSave(dir.File(name), std::string("second"), &error)) << error;
    EXPECT_EQ(dir.Read(name), "second");
    EXPECT_EQ(dir.Listing(), name);

    SafeSaveFile file;
    ASSERT_TRUE(file.Open(dir.File(name), &error)) << error;
    EXPECT_EQ(file.TempPath().substr(0, dir.Path().size() + 1), dir.Path() + "/");
    EXPECT_EQ(file.TempPath().size() - dir.Path().size() - 1, 14u);  // ".~kv" + 6 + ".tmp"
}

// A save removes the temporary files that saves which did not finish left
// in its folder, and old files a set kept aside that no unfinished set
// names where their bytes are kept elsewhere too; never a temporary a running
// save holds, nor other files.
TEST(SafeSave, RemovesTemporaryFilesLeftByASaveThatDidNotFinish) {
    TempFolder dir;
    dir.Write(".~kvAbC123.tmp", "left by a save that did not finish");
    dir.Write(".~kvAbC123.old", "old");  // a.ini's bytes
    dir.Write(".~kvlonger1.tmp", "not a name the saves make");
    dir.Write("a.ini", "old");
    SafeSaveFile running;
    std::string error;
    ASSERT_TRUE(running.Open(dir.File("b.ini"), &error)) << error;
    const std::string runningName = running.TempPath().substr(dir.Path().size() + 1);
    ASSERT_TRUE(SafeSave(dir.File("a.ini"), std::string("new"), &error)) << error;
    EXPECT_EQ(dir.Read("a.ini"), "new");
    std::vector<std::string> left{".~kvlonger1.tmp", runningName, "a.ini"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.Listing(), left[0] + " " + left[1] + " " + left[2]);
    ASSERT_TRUE(running.Write("b", 1, &error)) << error;
    ASSERT_TRUE(running.Commit(&error)) << error;
    EXPECT_EQ(dir.Read("b.ini"), "b");
    EXPECT_EQ(dir.Listing(), ".~kvlonger1.tmp a.ini b.ini");
}

// A failed save names the file and says why in the program's words.
TEST(SafeSave, FailureSaysWhyInTheProgramsWords) {
    TempFolder dir;
    dir.Write("plainfile", "x");
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("missing/a.ini"), "文件夹不存在"},
        {dir.File("plainfile/a.ini"), "路径中有一段不是文件夹"},
        {dir.File("folder"), "同名的是一个文件夹"},
        {dir.File("fifo"), "同名的不是一个文件"},
        {dir.File(std::string(300, 'n')), "文件名太长"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SafeSave(c.path, std::string("x"), &error)) << c.path;
        EXPECT_EQ(error, c.path + "：" + c.reason) << c.path;
    }
    EXPECT_EQ(dir.Listing(), "fifo folder plainfile");
    EXPECT_EQ(KindOfPath(dir.File("fifo")), PathKind::Other);
}

TEST(Paths, SameFileThroughLinksCaseAndDots) {
    namespace fs = std::filesystem;
    TempFolder dir;
    fs::create_directory(dir.File("sub"));
    dir.Write("sub/A.vq5", "x");
    dir.Write("sub/B.vq5", "x");
    fs::create_symlink(dir.File("sub/A.vq5"), dir.File("link.vq5"));
    EXPECT_TRUE(SameFile(dir.File("sub/A.vq5"), dir.File("link.vq5")));
    EXPECT_TRUE(SameFile(dir.File("sub/a.VQ5"), dir.File("sub/../sub/A.vq5")));
    EXPECT_FALSE(SameFile(dir.File("sub/A.vq5"), dir.File("sub/B.vq5")));
    EXPECT_TRUE(SameFile(dir.File("sub/new.vq5"), dir.File("sub/./new.vq5")));  // neither there yet
    EXPECT_FALSE(SameFile(dir.File("sub/new.vq5"), dir.File("sub/A.vq5")));
}

}  // namespace

// ---- rights, full disks and file systems without hard links ----------------

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A file's bytes, the file closed again (a FUSE mount keeps a file that is
// still open aside under a hidden name when a save replaces it).
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A file the person may not write is never replaced, nor a file put into a
// folder the person may not write. Root, whom the system lets past every
// right, keeps only what has no write bit in any class as read-only.
TEST(SafeSave, AFileOrFolderThePersonMayNotWriteIsRefusedAndStaysAsItWas) {
    const uid_t other = 54321;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        mode_t fileMode;    // 0: no file there yet
        mode_t folderMode;
        uid_t owner;        // the file's owner and group: the person's, or another's
        gid_t group;
        const char* reason; // nullptr: saved
    } cases[] = {
        {"read-only file", 0444, 0700, ::geteuid(), ::getegid(), kReadOnlyFileReason},
        {"file with only read and run bits", 0555, 0700, ::geteuid(), ::getegid(), kReadOnlyFileReason},
        {"writable file in a folder without write bits", 0644, 0555, ::geteuid(), ::getegid(),
         "没有在这个文件夹里写文件的权限"},
        {"new file in a folder without write bits", 0, 0555, ::geteuid(), ::getegid(),
         "没有在这个文件夹里写文件的权限"},
        {"another's file others may only read: root writes it", 0664, 0700, other, other, nullptr},
        {"another's file others may write", 0666, 0700, other, other, nullptr},
        {"another's file the person's group may write", 0664, 0700, other, ::getegid(), nullptr},
        {"the person's own writable file", 0600, 0700, ::geteuid(), ::getegid(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != ::geteuid() && !root) continue;  // only root can give a file away
        TempFolder dir;
        const std::string folder = dir.File("库");
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/WNCLML.MLL";
        if (c.fileMode) {
            dir.Write("库/WNCLML.MLL", "old bytes");
            ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string listing = TempFolder::ListingOf(folder);

        EXPECT_EQ(SaveRefusalReason(target), c.reason ? c.reason : "");
        std::string error;
        const bool saved = SafeSave(target, std::string("new bytes"), &error);
        EXPECT_EQ(saved, c.reason == nullptr) << error;
        if (c.reason) {
            EXPECT_EQ(error, target + "：" + c.reason);
            EXPECT_EQ(SaveErrorReason(error), c.reason);
            EXPECT_EQ(TempFolder::ListingOf(folder), listing);  // no temporary left
            if (c.fileMode) {
                EXPECT_EQ(dir.Read("库/WNCLML.MLL"), "old bytes");
                EXPECT_EQ(ModeOf(target), c.fileMode);
            }
        } else {
            EXPECT_EQ(dir.Read("库/WNCLML.MLL"), "new bytes");
            EXPECT_EQ(ModeOf(target), c.fileMode);
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.owner);  // the file stays its owner's
            EXPECT_EQ(st.st_gid, c.group);
        }
        // A set stages nothing for a refused target either.
        SafeSaveSet set;
        EXPECT_EQ(set.Stage(target, "set bytes", &error), c.reason == nullptr);
        ::chmod(folder.c_str(), 0700);
    }
}

namespace {

int g_linkErr = 0;
std::string g_failCommitOf;

int LinkFailsAndMaybeACommit(const std::string& target, const char* step) {
    if (std::string(step) == "link") return g_linkErr;
    if (std::string(step) == "commit" && target == g_failCommitOf) return EIO;
    return 0;
}

}  // namespace

// Where the file system makes no hard link, a set keeps each old file aside
// by renaming it, and a failed set renames every old file back.
TEST(SafeSaveSet, WithoutHardLinksTheOldFilesAreRenamedAsideAndPutBack) {
    for (const int err : {EPERM, EXDEV, ENOTSUP}) {
        for (const bool secondFails : {false, true}) {
            SCOPED_TRACE(std::to_string(err) + (secondFails ? " second fails" : " all go"));
            TempFolder dir;
            dir.Write("WNDE.MLL", "old catalogue");
            dir.Write("wnazde.lib", "old library");
            g_linkErr = err;
            g_failCommitOf = secondFails ? dir.File("wnazde.lib") : std::string();
            SetSaveFaultHookForTesting(&LinkFailsAndMaybeACommit);
            SafeSaveSet set;
            std::string error, failed;
            ASSERT_TRUE(set.Stage(dir.File("WNDE.MLL"), "new catalogue", &error)) << error;
            ASSERT_TRUE(set.Stage(dir.File("WNAZDE.lib"), "new library", &error)) << error;
            const bool committed = set.Commit(&error, &failed);
            SetSaveFaultHookForTesting(nullptr);
            EXPECT_EQ(committed, !secondFails) << error;
            EXPECT_EQ(dir.Read("WNDE.MLL"), secondFails ? "old catalogue" : "new catalogue");
            EXPECT_EQ(dir.Read("wnazde.lib"), secondFails ? "old library" : "new library");
            EXPECT_EQ(dir.Listing(), "WNDE.MLL wnazde.lib");  // nothing left aside
            if (secondFails) {
                EXPECT_EQ(failed, dir.File("wnazde.lib"));
                EXPECT_EQ(error, dir.File("wnazde.lib") + "：读写磁盘时出错");
            }
        }
    }
    // A folder in a target's place is never moved aside and replaced.
    TempFolder dir;
    std::filesystem::create_directory(dir.File("WNBCDEL.LIB"));
    g_linkErr = EPERM;
    SetSaveFaultHookForTesting(&LinkFailsAndMaybeACommit);
    SafeSaveSet set;
    std::string error;
    EXPECT_FALSE(set.Stage(dir.File("WNBCDEL.LIB"), "quotas", &error));
    SetSaveFaultHookForTesting(nullptr);
    EXPECT_EQ(error, dir.File("WNBCDEL.LIB") + "：同名的是一个文件夹");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("WNBCDEL.LIB")));
    EXPECT_EQ(dir.Listing(), "WNBCDEL.LIB");
}

// The same on a real FAT file system, where link() is refused.
TEST(SafeSaveSet, OnAFatFileSystemSetsAreSavedAndPutBack) {
    MountedFolder fat(MountedFolder::Fat, 2048);
    if (!fat.Ready()) GTEST_SKIP() << fat.SkipReason();
    std::string error, failed;
    ASSERT_TRUE(SafeSave(fat.File("WNHL.LIB"), std::string("old library"), &error)) << error;
    ASSERT_TRUE(SafeSave(fat.File("WNHL.MLL"), std::string("old catalogue"), &error)) << error;

    g_linkErr = 0;
    g_failCommitOf = fat.File("WNHL.MLL");
    SetSaveFaultHookForTesting(&LinkFailsAndMaybeACommit);
    {
        SafeSaveSet set;
        ASSERT_TRUE(set.Stage(fat.File("WNHL.LIB"), "failed library", &error)) << error;
        ASSERT_TRUE(set.Stage(fat.File("WNHL.MLL"), "failed catalogue", &error)) << error;
        EXPECT_FALSE(set.Commit(&error, &failed));
    }
    SetSaveFaultHookForTesting(nullptr);
    EXPECT_EQ(TempFolder::ListingOf(fat.Path()), "WNHL.LIB WNHL.MLL");
    EXPECT_EQ(ReadAll(fat.File("WNHL.LIB")), "old library");

    SafeSaveSet set;
    ASSERT_TRUE(set.Stage(fat.File("WNHL.LIB"), "new library", &error)) << error;
    ASSERT_TRUE(set.Stage(fat.File("WNHL.MLL"), "new catalogue", &error)) << error;
    ASSERT_TRUE(set.Commit(&error, &failed)) << error;
    EXPECT_EQ(TempFolder::ListingOf(fat.Path()), "WNHL.LIB WNHL.MLL");
    EXPECT_EQ(ReadAll(fat.File("WNHL.MLL")), "new catalogue");
}

namespace {

int DiskFull(const std::string&, const char* step) { return std::string(step) == "write" ? ENOSPC : 0; }

}  // namespace

// A disk that fills up during a save says so and keeps the old file.
TEST(SafeSave, AFullDiskSaysSoAndKeepsTheOldFile) {
    TempFolder dir;
    dir.Write("a.vq5", "old project");
    SetSaveFaultHookForTesting(&DiskFull);
    std::string error;
    const bool saved = SafeSave(dir.File("a.vq5"), std::string("new project"), &error);
    SetSaveFaultHookForTesting(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, dir.File("a.vq5") + "：磁盘空间不够");
    EXPECT_EQ(dir.Read("a.vq5"), "old project");
    EXPECT_EQ(dir.Listing(), "a.vq5");
}

TEST(SafeSave, AFullTmpfsSaysSoAndKeepsTheOldFile) {
    MountedFolder disk(MountedFolder::SmallTmpfs, 64);
    if (!disk.Ready()) GTEST_SKIP() << disk.SkipReason();
    std::string error;
    ASSERT_TRUE(SafeSave(disk.File("a.vq5"), std::string("old project"), &error)) << error;
    EXPECT_FALSE(SafeSave(disk.File("a.vq5"), std::string(256 * 1024, 'x'), &error));
    EXPECT_EQ(error, disk.File("a.vq5") + "：磁盘空间不够");
    EXPECT_EQ(TempFolder::ListingOf(disk.Path()), "a.vq5");
    EXPECT_EQ(ReadAll(disk.File("a.vq5")), "old project");
}

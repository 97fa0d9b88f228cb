#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safe_save.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
// in its folder, never one a running save holds, nor other files.
TEST(SafeSave, RemovesTemporaryFilesLeftByASaveThatDidNotFinish) {
    TempFolder dir;
    dir.Write(".~kvAbC123.tmp", "left by a save that did not finish");
    dir.Write(".~kvAbC123.old", "kept aside by a set");
    dir.Write(".~kvlonger1.tmp", "not a name the saves make");
    dir.Write("a.ini", "old");
    SafeSaveFile running;
    std::string error;
    ASSERT_TRUE(running.Open(dir.File("b.ini"), &error)) << error;
    const std::string runningName = running.TempPath().substr(dir.Path().size() + 1);
    ASSERT_TRUE(SafeSave(dir.File("a.ini"), std::string("new"), &error)) << error;
    EXPECT_EQ(dir.Read("a.ini"), "new");
    std::vector<std::string> left{".~kvAbC123.old", ".~kvlonger1.tmp", runningName, "a.ini"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.Listing(), left[0] + " " + left[1] + " " + left[2] + " " + left[3]);
    ASSERT_TRUE(running.Write("b", 1, &error)) << error;
    ASSERT_TRUE(running.Commit(&error)) << error;
    EXPECT_EQ(dir.Read("b.ini"), "b");
    EXPECT_EQ(dir.Listing(), ".~kvAbC123.old .~kvlonger1.tmp a.ini b.ini");
}

// A failed save names the file and says why in the program's words.
TEST(SafeSave, FailureSaysWhyInTheProgramsWords) {
    TempFolder dir;
    dir.Write("plainfile", "x");
    std::filesystem::create_directory(dir.File("folder"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("missing/a.ini"), "文件夹不存在"},
        {dir.File("plainfile/a.ini"), "路径中有一段不是文件夹"},
        {dir.File("folder"), "同名的是一个文件夹"},
        {dir.File(std::string(300, 'n')), "文件名太长"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SafeSave(c.path, std::string("x"), &error)) << c.path;
        EXPECT_EQ(error, c.path + "：" + c.reason) << c.path;
    }
    EXPECT_EQ(dir.Listing(), "folder plainfile");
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

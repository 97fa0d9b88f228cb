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

}  // namespace

#include "platform/archive.h"
#include "platform/file_read.h"
#include "platform/profile.h"
#include "platform/raw_file.h"
#include "another_person.h"
#include "temp_folder.h"
#include "time_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Whatever stands where a file goes, the reader answers at once and by kind.
TEST(FileRead, RefusesByKindWithoutBlocking) {
    TempFolder dir;
    dir.Write("file.txt", "abc");
    dir.Write("empty.txt", "");
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        FileReadStatus status;
        PathKind kind;
    };
    const Case cases[] = {
        {dir.File("file.txt"), FileReadStatus::Read, PathKind::RegularFile},
        {dir.File("empty.txt"), FileReadStatus::Read, PathKind::RegularFile},
        {dir.File("missing.txt"), FileReadStatus::Missing, PathKind::Missing},
        {dir.File("file.txt/under"), FileReadStatus::Missing, PathKind::Missing},
        {dir.File("folder"), FileReadStatus::NotAFile, PathKind::Other},
        {dir.File("fifo"), FileReadStatus::NotAFile, PathKind::Other},
        {"/dev/zero", FileReadStatus::NotAFile, PathKind::Other},
    };
    for (const Case& c : cases) {
        std::string bytes = "old";
        EXPECT_EQ(ReadRegularFile(c.path, bytes), c.status) << c.path;
        EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
        if (c.status != FileReadStatus::Read) {
            EXPECT_TRUE(bytes.empty()) << c.path;
        }
        RawFile raw;
        EXPECT_EQ(raw.Open(c.path), c.kind == PathKind::RegularFile) << c.path;
    }
    std::string bytes;
    ASSERT_EQ(ReadRegularFile(dir.File("file.txt"), bytes), FileReadStatus::Read);
    EXPECT_EQ(bytes, "abc");
    EXPECT_EQ(ReadRegularFile(dir.File("file.txt"), bytes, 2), FileReadStatus::TooLarge);
    EXPECT_TRUE(bytes.empty());
}

// What a read that did not come whole ran into is said in words: a folder
// as a folder, another account's file as one this account may not read, and
// its twin the account may read is read.
TEST(FileRead, ReasonsSayWhatStoodInTheWay) {
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0755);
    dir.Write("file.txt", "abc");
    dir.Write("secret.txt", "abc");
    ::chmod(dir.File("secret.txt").c_str(), 0600);
    ::chmod(dir.File("file.txt").c_str(), 0644);
    std::filesystem::create_directory(dir.File("folder"));
    std::filesystem::create_directory(dir.File("closed"));
    ::chmod(dir.File("closed").c_str(), 0700);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool asNobody;
        std::size_t bound;
        FileReadStatus status;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("file.txt"), false, 100, FileReadStatus::Read, ""},
        {dir.File("missing.txt"), false, 100, FileReadStatus::Missing, ""},
        {dir.File("folder"), false, 100, FileReadStatus::NotAFile, "是一个文件夹,不是文件"},
        {dir.File("fifo"), false, 100, FileReadStatus::NotAFile, "不是一个文件"},
        {dir.File("file.txt"), false, 2, FileReadStatus::TooLarge, "太大,未能读入"},
        {dir.File("file.txt"), true, 100, FileReadStatus::Read, ""},
        {dir.File("secret.txt"), true, 100, FileReadStatus::Unreadable, "不能读(这个账户没有读它的权限)"},
        // A folder this account may not open is a folder all the same.
        {dir.File("closed"), true, 100, FileReadStatus::NotAFile, "是一个文件夹,不是文件"},
    };
    const std::optional<Person> nobody = Person::Named("nobody");
    for (const Case& c : cases) {
        if (c.asNobody && (!CanActAsOthers() || !nobody)) continue;
        std::string bytes;
        FileReadDetail detail;
        FileReadStatus status;
        if (c.asNobody) {
            ActingAs acting(*nobody);
            ASSERT_TRUE(acting.Acting());
            status = ReadRegularFile(c.path, bytes, c.bound, &detail);
        } else {
            status = ReadRegularFile(c.path, bytes, c.bound, &detail);
        }
        EXPECT_EQ(status, c.status) << c.path << " " << c.asNobody;
        EXPECT_EQ(FileReadReason(status, detail), c.reason) << c.path << " " << c.asNobody;
    }
}

TEST(FileRead, MessagesNameTheFile) {
    EXPECT_EQ(FileReadMessage(FileReadStatus::Read, "a.txt"), "");
    for (auto s : {FileReadStatus::Missing, FileReadStatus::NotAFile, FileReadStatus::TooLarge,
                   FileReadStatus::Unreadable})
        EXPECT_NE(FileReadMessage(s, "WNTips.txt").find("WNTips.txt"), std::string::npos);
}

// The readers built on it: a settings file, an archive. Something that is no
// file gives no values and a message naming it, at once, and is never
// replaced by a write that took it for a missing file.
TEST(FileRead, ReadersRefuseAFolderOrFifoByName) {
    TempFolder dir;
    std::filesystem::create_directory(dir.File("folder.ini"));
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    for (const std::string name : {"folder.ini", "fifo.ini"}) GuardAgainstEndlessBlock(name, [&] {
        const std::string path = dir.File(name);
        EXPECT_EQ(GetPrivateProfileString("配置", "版本", "默认", path), "默认") << name;
        EXPECT_EQ(GetPrivateProfileInt("配置", "自动", 7, path), 7) << name;
        EXPECT_NE(ProfileFileProblem(path).find(name), std::string::npos) << name;
        std::string error;
        EXPECT_FALSE(WritePrivateProfileString("配置", "网址", "x", path, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_NE(KindOfPath(path), PathKind::RegularFile) << name;  // still there, as it was

        CArchive ar;
        error.clear();
        EXPECT_FALSE(CArchive::LoadFile(path, ar, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    });
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Listing(), "fifo.ini folder.ini");  // no temporary left behind
    // A missing file is no problem: it reads as defaults and a write makes it.
    EXPECT_EQ(ProfileFileProblem(dir.File("new.ini")), "");
    EXPECT_TRUE(WritePrivateProfileString("配置", "网址", "x", dir.File("new.ini")));
    EXPECT_EQ(GetPrivateProfileString("配置", "网址", "", dir.File("new.ini")), "x");
}

}  // namespace

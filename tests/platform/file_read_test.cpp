#include "platform/file_read.h"
#include "platform/raw_file.h"
#include "temp_folder.h"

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

TEST(FileRead, MessagesNameTheFile) {
    EXPECT_EQ(FileReadMessage(FileReadStatus::Read, "a.txt"), "");
    for (auto s : {FileReadStatus::Missing, FileReadStatus::NotAFile, FileReadStatus::TooLarge,
                   FileReadStatus::Unreadable})
        EXPECT_NE(FileReadMessage(s, "WNTips.txt").find("WNTips.txt"), std::string::npos);
}

}  // namespace

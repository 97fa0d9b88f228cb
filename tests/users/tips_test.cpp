/*
 * Checks how tips are read from a tip file and how the tip-of-day state is carried between
 * sessions in a TipProfile. TipFolder gives each test a temporary folder, and Write stores raw
 * bytes in the tip file with no conversion. The TipReader tests call Open, then Next repeatedly,
 * with Seek and Position to check byte offsets, wrapping and line splitting. The TipOfDay tests
 * build the dialog model over a folder and one shared profile, then check the tip it shows and the
 * position, start-up flag and time stamp it leaves in the profile. The last test puts a folder or
 * FIFO where the tip file goes and runs inside a guard against blocking.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../platform/time_limit.h"
#include "model/tips.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The folder is named after the running test, so a loop that makes one TipFolder per pass reuses
// the same path. That works because the previous pass's destructor has already removed it.
class TipFolder {
public:
    TipFolder()
    {
        path_ = fs::temp_directory_path() /
                ("kv_tips_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TipFolder() { fs::remove_all(path_); }
    std::string Dir() const { return path_.string(); }
    // The temporary ofstream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::string Write(const std::string& gbkBytes, const std::string& name = kTipFileName) const
    {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << gbkBytes;
        return p;
    }

private:
    fs::path path_;
};

std::vector<std::string> Tips(TipReader& r, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(r.Next().value_or("<none>"));
    return out;
}

}  // namespace

// Lines starting with ';', empty lines and lines starting with a blank or tab are skipped, and
// reading wraps to the top after the last tip. In the first case only "one" and "three" are tips,
// so five reads give one, three, one, three, one.
TEST(TipReader, SkipsCommentsBlanksAndIndentedLinesAndWrapsAround)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> tips;  // the next five tips from the top
    };
    const std::vector<Case> cases = {
        {"skip rules", "; comment\none\n\n\tindented\n two\nthree\n;x\n",
         {"one", "three", "one", "three", "one"}},
        {"CRLF lines", "a\r\n\r\n;c\r\nb\r\n", {"a", "b", "a", "b", "a"}},
        {"no final line end", "x\ny", {"x", "y", "x", "y", "x"}},
        {"semicolon later in a line", "a;b\n", {"a;b", "a;b", "a;b", "a;b", "a;b"}},
    };
    for (const Case& c : cases) {
        TipFolder dir;
        TipReader r;
        ASSERT_TRUE(r.Open(dir.Write(c.file)));
        EXPECT_EQ(Tips(r, 5), c.tips) << c.what;
    }
}

TEST(TipReader, FileWithNothingToShowEnds)
{
    // Four files with no tip: empty, only comments, only blank or indented lines, and a comment
    // with no line end.
    for (const std::string& file : {std::string(), std::string("; only\n;comments\n"),
                                    std::string("\n\n\r\n \tx\n\ty\n"), std::string(";no end")}) {
        TipFolder dir;
        TipReader r;
        ASSERT_TRUE(r.Open(dir.Write(file)));
        ASSERT_TRUE(r.Seek(1000));  // from the end: the search starts again at the top
        // A second read must also come back empty, so a file without tips wraps once and stops
        // instead of looping.
        EXPECT_EQ(r.Next(), std::nullopt) << file;
        EXPECT_EQ(r.Next(), std::nullopt) << file;
    }
}

TEST(TipReader, LongLineGivesTwoTipsCutOnACharacter)
{
    struct Case {
        std::string line;
        std::string first;
        std::string second;
    };
    // The character is stored as GBK in the written line. With 998 single bytes before it, the
    // case expects the cut to fall before the character, so it arrives whole in the second tip.
    const std::string han = Utf8ToGbk("汉");
    const std::vector<Case> cases = {
        {std::string(1500, 'A'), std::string(999, 'A'), std::string(501, 'A')},
        {std::string(998, 'a') + han + "z", std::string(998, 'a'), "汉z"},
        {std::string(999, 'b'), std::string(999, 'b'), "next"},
        // The rest of a long line that begins with a blank is skipped like a line.
        {std::string(999, 'c') + " rest", std::string(999, 'c'), "next"},
    };
    for (const Case& c : cases) {
        TipFolder dir;
        TipReader r;
        ASSERT_TRUE(r.Open(dir.Write(c.line + "\nnext\n")));
        EXPECT_EQ(r.Next(), c.first);
        EXPECT_EQ(r.Next(), c.second);
    }
}

TEST(TipReader, PositionsCountFileBytes)
{
    TipFolder dir;
    TipReader r;
    ASSERT_TRUE(r.Open(dir.Write("一\r\n二\n")));  // UTF-8 here: 3-byte characters
    EXPECT_EQ(r.Next(), GbkToUtf8("一"));
    // Five bytes: three for the character, then CR and LF.
    EXPECT_EQ(r.Position(), 5);
    ASSERT_TRUE(r.Seek(1000));  // past the end: the next read starts at the top
    EXPECT_EQ(r.Next(), GbkToUtf8("一"));
    // A negative position is refused.
    EXPECT_FALSE(r.Seek(-1));
}

TEST(TipOfDay, EachConstructionAdvancesTheStoredPositionByOneTip)
{
    TipFolder dir;
    dir.Write(";tips\nfirst\nsecond\n");
    TipProfile profile;
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        // Each construction reads the stored position from the profile and writes the advanced one
        // back. With two tips, three dialogs show first, second and then first again.
        TipOfDay tip(dir.Dir(), profile);
        shown.push_back(tip.m_strTip);
        EXPECT_TRUE(tip.m_bStartup);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "first"}));
    // The first construction records the file's time stamp in the profile.
    EXPECT_FALSE(profile.timeStamp.empty());

    {
        TipOfDay tip(dir.Dir(), profile);
        EXPECT_EQ(tip.m_strTip, "second");
        // NextTip moves on within one dialog and wraps like Next: after "second" comes "first".
        tip.NextTip();
        EXPECT_EQ(tip.m_strTip, "first");
    }
    // A replaced file (another time stamp) starts again at its first tip.
    profile.timeStamp = "Thu Jan  1 00:00:00 1970";
    TipOfDay tip(dir.Dir(), profile);
    EXPECT_EQ(tip.m_strTip, "first");
}

TEST(TipOfDay, StartUpFlagAndMissingOrUnreachableFile)
{
    TipFolder dir;
    TipProfile profile;
    {
        // With no tip file, the dialog shows the missing-file text and does not throw.
        TipOfDay tip(dir.Dir(), profile);
        EXPECT_FALSE(tip.HasFile());
        EXPECT_EQ(tip.m_strTip, kTipFileMissingText);
        tip.Close(false);
    }
    // Close(false) stores 1, and a dialog built from that profile has m_bStartup false;
    // Close(true) stores 0.
    EXPECT_EQ(profile.startUp, 1);
    EXPECT_EQ(profile.filePos, 0);  // no file: the position is kept
    {
        TipOfDay tip(dir.Dir(), profile);
        EXPECT_FALSE(tip.m_bStartup);
        tip.Close(true);
    }
    EXPECT_EQ(profile.startUp, 0);

    dir.Write("tip\n", "wntips.TXT");  // found whatever the case of its name
    // The time stamp is taken from the file itself, so it counts as the same file and the stored
    // position is used. The negative position then makes the read fail, with HasFile still true,
    // an error set and no tip.
    profile.filePos = -5;
    profile.timeStamp = TipFileTimeStamp(dir.Dir() + "/wntips.TXT");
    TipOfDay tip(dir.Dir(), profile);
    EXPECT_TRUE(tip.HasFile());
    EXPECT_EQ(tip.m_strError, kTipFileReadFailedText);
    EXPECT_EQ(tip.m_strTip, "");
}

// A folder or FIFO where the tip file goes: the dialog shows the no-file text,
// says once what stands there by its name, and the profile keeps its values.
// Nothing is thrown and nothing waits for a writer.
TEST(TipOfDay, FolderOrFifoInPlaceOfTheTipFileIsRefusedByName)
{
    TipFolder dir;
    for (const char* kind : {"folder", "fifo"}) {
        const std::string path = dir.Dir() + "/WNTips.txt";
        // Clears whatever the previous pass left at the path, so the FIFO pass does not find the
        // folder.
        fs::remove_all(path);
        if (std::string(kind) == "folder")
            fs::create_directory(path);
        else
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        TipProfile profile;
        profile.filePos = 42;
        profile.timeStamp = "Wed Jun 30 21:49:08 1993";
        // Opening a FIFO for reading can block until a writer opens it, so the dialog is built
        // inside a guard that fails the test instead of hanging.
        GuardAgainstEndlessBlock(kind, [&] {
            TipOfDay tip(dir.Dir(), profile);
            EXPECT_FALSE(tip.HasFile()) << kind;
            EXPECT_EQ(tip.m_strTip, kTipFileMissingText) << kind;
            EXPECT_NE(tip.m_strError.find("WNTips.txt"), std::string::npos) << kind << ": " << tip.m_strError;
            tip.NextTip();
            EXPECT_EQ(tip.m_strTip, kTipFileMissingText) << kind;
        });
        EXPECT_EQ(profile.filePos, 42) << kind;
        EXPECT_EQ(profile.timeStamp, "Wed Jun 30 21:49:08 1993") << kind;
        // symlink_status checks the entry itself without following links.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << kind;  // left where it was
    }
}

#include "platform/profile.h"
#include "platform/text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace {

// A settings file as a desktop editor leaves it, in GBK with CRLF lines.
const std::string kSettings =
    "; settings\r\n"
    "[配置]\r\n"
    "版本=20040518\r\n"
    "  用户 =  张三  \r\n"
    "自动=1\r\n"
    "Quoted=\"  a b  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "Comment=a;b\r\n"
    ";自动=9\r\n"
    "\r\n"
    "[Rates]\r\n"
    "Neg=-12abc\r\n"
    "Plus=+7\r\n"
    "Blank=  42 \r\n"
    "Text=abc\r\n"
    "Key=first\r\n"
    "KEY=second\r\n";

class Profile : public testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("岚澈设置.ini");
        dir_.Write("岚澈设置.ini", Utf8ToGbk(kSettings));
    }
    TempFolder dir_;
    std::string path_;
};

TEST_F(Profile, ReadsStrings) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    };
    const Case cases[] = {
        {"配置", "版本", "x", "20040518"},
        {"配置", "用户", "管理员", "张三"},
        {" 配置 ", " 用户 ", "", "张三"},
        {"rates", "text", "", "abc"},          // names without regard to case
        {"RATES", "TEXT", "", "abc"},
        {"配置", "Quoted", "", "  a b  "},     // one pair of quotes goes
        {"配置", "Single", "", "x"},
        {"配置", "Half", "", "\"abc"},
        {"配置", "Empty", "dflt", ""},         // present but empty: not the default
        {"配置", "Comment", "", "a;b"},
        {"Rates", "Key", "", "first"},         // the first of two keys
        {"配置", ";自动", "none", "none"},     // comments are no keys
        {"配置", "Text", "none", "none"},      // a key of another section
        {"配置", "missing", "默认  ", "默认"}, // the default loses trailing blanks
        {"missing", "版本", "20040518", "20040518"},
        // Letters and digits of a Chinese input method's full width are
        // their ASCII forms, in the file and in what is asked for.
        {"ＲＡＴＥＳ", "ｔｅｘｔ", "", "abc"},
        {"WN101", "列2", "", "220"},
        {"WN１０１", "列２", "", "220"},
        {"WN101", "列3", "", "60"},
        {"WN102", "列2", "none", "none"},          // a digit is not another
        {"WN101", "列２２", "none", "none"},
    };
    dir_.Write("岚澈设置.ini", Utf8ToGbk(kSettings + std::string("[ＷＮ１０１]\r\n列２=220\r\n列3=60\r\n")));
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, path_), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(Profile, LimitsTheLengthInGbkBytes) {
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", path_, 3), "张");
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", path_, 4), "张三");
    EXPECT_EQ(GetPrivateProfileString("配置", "版本", "", path_, 4), "2004");
    EXPECT_EQ(GetPrivateProfileString("配置", "missing", "管理员", path_, 5), "管理");
}

TEST_F(Profile, ReadsIntegers) {
    struct Case {
        const char* section;
        const char* key;
        int def;
        int expected;
    };
    const Case cases[] = {
        {"配置", "自动", 0, 1},
        {"配置", "版本", 0, 20040518},
        {"Rates", "Neg", 5, -12},
        {"Rates", "Plus", 5, 7},
        {"Rates", "Blank", 5, 42},
        {"Rates", "Text", 5, 0},     // no digits: 0
        {"配置", "Empty", 5, 5},     // empty: the default
        {"Rates", "missing", -3, -3},
        {"missing", "自动", 9, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.def, path_), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(Profile, MissingFileGivesDefaults) {
    // A folder in the settings file's place reads as no file and cannot be written.
    for (const std::string& none : {dir_.File("none.ini"), dir_.Path()}) {
        EXPECT_EQ(GetPrivateProfileString("配置", "版本", "20040518", none), "20040518");
        EXPECT_EQ(GetPrivateProfileInt("配置", "自动", 0, none), 0);
    }
    EXPECT_FALSE(WritePrivateProfileString("配置", "网址", "x", dir_.Path()));
}

// A key or section typed in full-width forms is written where it stands,
// spelled as the file spells it, not added a second time.
TEST_F(Profile, WritesAKeyTypedInFullWidthFormsInItsPlace) {
    dir_.Write("岚澈设置.ini", Utf8ToGbk("[ＷＮ１０１]\r\n列２=220\r\n列3=60\r\n"));
    ASSERT_TRUE(WritePrivateProfileString("WN101", "列2", "230", path_));
    ASSERT_TRUE(WritePrivateProfileString("WN101", "列4", "70", path_));
    EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), "[ＷＮ１０１]\r\n列２=230\r\n列3=60\r\n列4=70\r\n");
}

// The blank, equals sign and brackets of a Chinese input method read as
// their ASCII forms, each beside its ASCII twin; a value keeps what follows
// the first equals sign.
TEST_F(Profile, ReadsTheSpaceEqualsSignAndBracketsOfAnInputMethod) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;  // 列2 of WN101
    };
    const Case cases[] = {
        {"ASCII", "[WN101]\r\n列2=220\r\n", "220"},
        {"an ideographic space before =", "[WN101]\r\n列2　=220\r\n", "220"},
        {"an ideographic space before the key", "[WN101]\r\n　列2=220\r\n", "220"},
        {"a full-width =", "[WN101]\r\n列2＝220\r\n", "220"},
        {"both", "[WN101]\r\n列２　＝220\r\n", "220"},
        {"an ideographic space in the brackets", "[WN１０１　]\r\n列2=220\r\n", "220"},
        {"full-width brackets", "［WN101］\r\n列2=220\r\n", "220"},
        {"one of each", "［WN101]\r\n列2=220\r\n", "220"},
        {"a full-width = in the value", "[WN101]\r\n列2=2＝20\r\n", "2＝20"},
        {"an ASCII = in the value", "[WN101]\r\n列2＝2=20\r\n", "2=20"},
        {"another key with a full-width =", "[WN101]\r\n列２２＝220\r\n", "none"},
        {"a key of another section", "[WN101]\r\n［WN102］\r\n列2=220\r\n", "none"},
    };
    for (const Case& c : cases) {
        dir_.Write("岚澈设置.ini", Utf8ToGbk(c.text));
        EXPECT_EQ(GetPrivateProfileString("WN101", "列2", "none", path_), c.expected) << c.what;
    }
    // A width written back lands on the line the input method wrote.
    dir_.Write("岚澈设置.ini", Utf8ToGbk("［WN101　］\r\n列2　＝220\r\n"));
    ASSERT_TRUE(WritePrivateProfileString("WN101", "列2", "230", path_));
    EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), "［WN101　］\r\n列2=230\r\n");
}

// A key written twice once folded: the line written as asked for holds (as
// before full-width keys were read at all), else the first, and the lines are
// told; a key written once in full-width forms is read.
TEST_F(Profile, AKeyWrittenTwiceHoldsItsAsciiLineAndIsTold) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;
        std::size_t used;                 // the line that holds; 0: no clash
        std::vector<std::size_t> others;  // the other lines
    };
    const Case cases[] = {
        {"full-width above ASCII", "[税金]\r\n２００５市区=9.99\r\n2005市区=3.41\r\n", "3.41", 3, {2}},
        {"ASCII above full-width", "[税金]\r\n2005市区=3.41\r\n２００５市区=9.99\r\n", "3.41", 2, {3}},
        {"an ideographic space's line below", "[税金]\r\n2005市区=3.41\r\n2005市区　=9.99\r\n", "3.41", 2, {3}},
        // A line an input method spelt otherwise never outranks the line
        // written as the program writes it, above it or below.
        {"an ideographic space's line above", "[税金]\r\n2005市区　=9.99\r\n2005市区=3.41\r\n", "3.41", 3, {2}},
        {"a full-width = above", "[税金]\r\n2005市区＝9.99\r\n2005市区=3.41\r\n", "3.41", 3, {2}},
        {"a full-width = below", "[税金]\r\n2005市区=3.41\r\n2005市区＝9.99\r\n", "3.41", 2, {3}},
        {"an ideographic space before the key above", "[税金]\r\n　2005市区=9.99\r\n2005市区=3.41\r\n", "3.41", 3,
         {2}},
        {"both and full-width digits above", "[税金]\r\n２００５市区　＝9.99\r\n2005市区=3.41\r\n", "3.41", 3, {2}},
        {"three lines, the program's between", "[税金]\r\n2005市区＝9.99\r\n2005市区=3.41\r\n2005市区　=1\r\n",
         "3.41", 3, {2, 4}},
        {"ASCII blanks around the key and =", "[税金]\r\n2005市区　=9.99\r\n  2005市区 \t= 3.41\r\n", "3.41", 3, {2}},
        {"a full-width = in the value of the program's line", "[税金]\r\n2005市区　=9.99\r\n2005市区=3＝41\r\n",
         "3＝41", 3, {2}},
        // Without such a line, the one spelt as asked but for the input
        // method's spaces and signs holds, as before.
        {"an ideographic space's line above full width", "[税金]\r\n2005市区　=9.99\r\n２００５市区=1\r\n", "9.99", 2,
         {3}},
        {"full width above an ideographic space's line", "[税金]\r\n２００５市区=1\r\n2005市区　=9.99\r\n", "9.99", 3,
         {2}},
        {"a full-width = above an ideographic space's line", "[税金]\r\n2005市区＝1\r\n2005市区　=9.99\r\n", "1", 2, {3}},
        {"a full-width = alone", "[税金]\r\n2005市区＝9.99\r\n", "9.99", 0, {}},
        {"full-width alone", "[税金]\r\n２００５市区=9.99\r\n", "9.99", 0, {}},
        {"ASCII alone", "[税金]\r\n2005市区=3.41\r\n", "3.41", 0, {}},
        {"twice in full width", "[税金]\r\n２００５市区=1\r\n2００5市区=2\r\n", "1", 2, {3}},
        {"twice in ASCII", "[税金]\r\n2005市区=1\r\n2005市区=2\r\n2005县城=3\r\n", "1", 2, {3}},
        {"another section's key", "[税金]\r\n2005市区=3.41\r\n[其他]\r\n２００５市区=9.99\r\n", "3.41", 0, {}},
    };
    for (const Case& c : cases) {
        dir_.Write("岚澈设置.ini", Utf8ToGbk(c.text));
        const CProfileFile ini(path_);
        EXPECT_EQ(ini.GetString("税金", "2005市区", "none"), c.expected) << c.what;
        const auto clash = ini.KeyClash("税金", "2005市区");
        const std::vector<ProfileClash> all = ini.KeyClashes("税金");
        ASSERT_EQ(clash.has_value(), c.used != 0) << c.what;
        ASSERT_EQ(all.size(), c.used != 0 ? 1u : 0u) << c.what;
        if (!clash) continue;
        for (const ProfileClash& told : {*clash, all[0]}) {
            EXPECT_EQ(told.used.number, c.used) << c.what;
            ASSERT_EQ(told.others.size(), c.others.size()) << c.what;
            for (std::size_t i = 0; i < c.others.size(); ++i) EXPECT_EQ(told.others[i].number, c.others[i]) << c.what;
            EXPECT_EQ(told.used.text.find(c.expected) + std::strlen(c.expected), told.used.text.size()) << c.what;
        }
    }
    // A section headed twice: the heading written as asked for holds.
    dir_.Write("岚澈设置.ini", Utf8ToGbk("[ＷＮ１０１]\r\n列2=9\r\n[WN101]\r\n列2=220\r\n"));
    const CProfileFile ini(path_);
    EXPECT_EQ(ini.GetString("WN101", "列2", ""), "220");
    const auto heading = ini.SectionClash("wn101");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->used.number, 3u);
    EXPECT_EQ(heading->used.text, "[WN101]");
    ASSERT_EQ(heading->others.size(), 1u);
    EXPECT_EQ(heading->others[0].text, "[ＷＮ１０１]");
    // A write changes the line that holds.
    ASSERT_TRUE(WritePrivateProfileString("WN101", "列2", "230", path_));
    EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), "[ＷＮ１０１]\r\n列2=9\r\n[WN101]\r\n列2=230\r\n");
    dir_.Write("岚澈设置.ini", Utf8ToGbk("[税金]\r\n２００５市区=9.99\r\n2005市区=3.41\r\n"));
    ASSERT_TRUE(WritePrivateProfileString("税金", "2005市区", "3.5", path_));
    EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), "[税金]\r\n２００５市区=9.99\r\n2005市区=3.5\r\n");
}

// A section headed twice, once as an input method types it: the heading
// written as the program writes it holds, above it or below; without one,
// the one named as asked but for the input method's spaces, else the first.
// A write lands on the line that holds, the key's or the heading's.
TEST_F(Profile, AHeadingOrKeyAnInputMethodSpeltNeverOutranksTheProgramsOwn) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;     // 列2 of WN101
        std::size_t heading;      // the heading that holds; 0: headed once
        const char* afterWrite;   // the file once 列2 is set to 5
    };
    const Case cases[] = {
        {"an ideographic space's heading above", "[WN101　]\r\n列2=9\r\n[WN101]\r\n列2=220\r\n", "220", 3,
         "[WN101　]\r\n列2=9\r\n[WN101]\r\n列2=5\r\n"},
        {"an ideographic space's heading below", "[WN101]\r\n列2=220\r\n[WN101　]\r\n列2=9\r\n", "220", 1,
         "[WN101]\r\n列2=5\r\n[WN101　]\r\n列2=9\r\n"},
        {"full-width brackets above", "［WN101］\r\n列2=9\r\n[WN101]\r\n列2=220\r\n", "220", 3,
         "［WN101］\r\n列2=9\r\n[WN101]\r\n列2=5\r\n"},
        {"one full-width bracket above", "[WN101］\r\n列2=9\r\n[WN101]\r\n列2=220\r\n", "220", 3,
         "[WN101］\r\n列2=9\r\n[WN101]\r\n列2=5\r\n"},
        {"an ideographic space before the heading above", "　[WN101]\r\n列2=9\r\n[WN101]\r\n列2=220\r\n", "220", 3,
         "　[WN101]\r\n列2=9\r\n[WN101]\r\n列2=5\r\n"},
        {"another case of the letters above", "[wn101]\r\n列2=9\r\n[WN101]\r\n列2=220\r\n", "9", 1,
         "[wn101]\r\n列2=5\r\n[WN101]\r\n列2=220\r\n"},
        {"ASCII blanks in the brackets below", "［WN101］\r\n列2=9\r\n[ WN101 ]\r\n列2=220\r\n", "220", 3,
         "［WN101］\r\n列2=9\r\n[ WN101 ]\r\n列2=5\r\n"},
        {"odd headings alone", "［ＷＮ１０１］\r\n列2=1\r\n[WN101　]\r\n列2=9\r\n", "9", 3,
         "［ＷＮ１０１］\r\n列2=1\r\n[WN101　]\r\n列2=5\r\n"},
        {"the key's odd line in the holding section", "［WN101］\r\n列2=9\r\n[WN101]\r\n列2＝7\r\n列2=220\r\n",
         "220", 3, "［WN101］\r\n列2=9\r\n[WN101]\r\n列2＝7\r\n列2=5\r\n"},
        {"a heading once, in full width", "［WN101］\r\n列2=9\r\n", "9", 0, "［WN101］\r\n列2=5\r\n"},
    };
    for (const Case& c : cases) {
        dir_.Write("岚澈设置.ini", Utf8ToGbk(c.text));
        {
            const CProfileFile ini(path_);
            EXPECT_EQ(ini.GetString("WN101", "列2", "none"), c.expected) << c.what;
            const auto clash = ini.SectionClash("WN101");
            ASSERT_EQ(clash.has_value(), c.heading != 0) << c.what;
            if (clash) {
                EXPECT_EQ(clash->used.number, c.heading) << c.what;
            }
        }
        ASSERT_TRUE(WritePrivateProfileString("WN101", "列2", "5", path_)) << c.what;
        EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), c.afterWrite) << c.what;
        EXPECT_EQ(GetPrivateProfileString("WN101", "列2", "none", path_), "5") << c.what;
    }
    // A key's lines: the write lands on the program's line, whichever comes
    // first, and is read back.
    for (const char* odd : {"2005市区　=9.99", "2005市区＝9.99", "　2005市区=9.99", "２００５市区＝9.99"}) {
        for (const bool above : {true, false}) {
            const std::string lines = above ? std::string(odd) + "\r\n2005市区=3.41" : "2005市区=3.41\r\n" + std::string(odd);
            dir_.Write("岚澈设置.ini", Utf8ToGbk("[税金]\r\n" + lines + "\r\n"));
            ASSERT_TRUE(WritePrivateProfileString("税金", "2005市区", "3.5", path_));
            const std::string written = above ? std::string(odd) + "\r\n2005市区=3.5" : "2005市区=3.5\r\n" + std::string(odd);
            EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")), "[税金]\r\n" + written + "\r\n") << odd << above;
            EXPECT_EQ(GetPrivateProfileString("税金", "2005市区", "none", path_), "3.5") << odd << above;
        }
    }
}

// Read over an installed reading, a missing file reads as installed, and so
// do a missing section and a section's missing key; a section of the file, even without the key, is
// the file's; a folder in the file's place reads as installed too, and says why.
TEST_F(Profile, AMissingFileOrSectionReadsAsInstalled) {
    const auto installed = CProfileFile::FromText("x.ini", "[WN101]\r\n表名=清单\r\n列2=220\r\n[页面]\r\n顶部=4\r\n");
    struct Case {
        const char* what;
        const char* text;  // null: no file
        const char* name;  // 表名 of WN101
        const char* top;   // 顶部 of 页面
        bool fileInstalled, sectionInstalled, keyInstalled;
    };
    const Case cases[] = {
        {"no file", nullptr, "清单", "4", true, false, true},
        {"an empty file", "", "清单", "4", false, true, true},
        {"no WN101", "[页面]\r\n顶部=9\r\n", "清单", "9", false, true, true},
        {"WN101 without 表名", "[WN101]\r\n列2=200\r\n", "清单", "4", false, false, true},
        {"WN101 with an empty 表名", "[WN101]\r\n表名=\r\n", "", "4", false, false, false},
        {"WN101 in full-width brackets", "［WN101］\r\n表名=价\r\n", "价", "4", false, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path_);
        if (c.text) dir_.Write("岚澈设置.ini", Utf8ToGbk(c.text));
        const auto ini = CProfileFile(path_).OverInstalled(installed);
        EXPECT_EQ(ini->GetString("WN101", "表名", "none"), c.name) << c.what;
        EXPECT_EQ(ini->GetString("页面", "顶部", "none"), c.top) << c.what;
        EXPECT_EQ(ini->FileFromInstalled(), c.fileInstalled) << c.what;
        EXPECT_EQ(ini->SectionFromInstalled("WN101"), c.sectionInstalled) << c.what;
        EXPECT_EQ(ini->KeyFromInstalled("WN101", "表名"), c.keyInstalled) << c.what;
        EXPECT_FALSE(ini->KeyFromInstalled("WN101", "列9")) << c.what;  // neither has it
        EXPECT_EQ(CProfileFile(path_).GetString("WN101", "表名", "none"), c.keyInstalled ? "none" : c.name) << c.what;
        // The next reading of the same file, changed or not, keeps the
        // installed one under it.
        EXPECT_EQ(CProfileFile::Refresh(ini, path_)->GetString("WN101", "表名", "none"), c.name) << c.what;
        dir_.Write("岚澈设置.ini", Utf8ToGbk("[其他]\r\n"));
        EXPECT_EQ(CProfileFile::Refresh(ini, path_)->GetString("WN101", "表名", "none"), "清单") << c.what;
    }
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    const auto folder = CProfileFile(path_).OverInstalled(installed);
    EXPECT_EQ(folder->GetString("WN101", "表名", "none"), "清单");
    EXPECT_EQ(folder->GetString("页面", "顶部", "none"), "4");
    EXPECT_FALSE(folder->FileFromInstalled());
    EXPECT_FALSE(folder->SectionFromInstalled("WN101"));
    EXPECT_TRUE(folder->UnreadFromInstalled());
    EXPECT_EQ(folder->ProblemReason(), "是一个文件夹,不是文件");
    // Without an installed reading under it, nothing.
    EXPECT_EQ(CProfileFile(path_).GetString("WN101", "表名", "none"), "none");
    EXPECT_FALSE(CProfileFile(path_).UnreadFromInstalled());
}

TEST_F(Profile, WriteChangesOnlyItsLine) {
    ASSERT_TRUE(WritePrivateProfileString("配置", "用户", "李四", path_));
    ASSERT_TRUE(WritePrivateProfileString("rates", "key", "changed", path_));  // keeps "Key"
    ASSERT_TRUE(WritePrivateProfileString("Rates", "New", "n", path_));
    ASSERT_TRUE(WritePrivateProfileString("配置", "网址", "http://example.invalid/", path_));
    ASSERT_TRUE(WritePrivateProfileString("税金", "市区", "3.41", path_));
    const std::string expected =
        "; settings\r\n"
        "[配置]\r\n"
        "版本=20040518\r\n"
        "用户=李四\r\n"
        "自动=1\r\n"
        "Quoted=\"  a b  \"\r\n"
        "Single='x'\r\n"
        "Half=\"abc\r\n"
        "Empty=\r\n"
        "Comment=a;b\r\n"
        ";自动=9\r\n"
        "网址=http://example.invalid/\r\n"
        "\r\n"
        "[Rates]\r\n"
        "Neg=-12abc\r\n"
        "Plus=+7\r\n"
        "Blank=  42 \r\n"
        "Text=abc\r\n"
        "Key=changed\r\n"
        "KEY=second\r\n"
        "New=n\r\n"
        "\r\n"
        "[税金]\r\n"
        "市区=3.41\r\n";
    EXPECT_EQ(dir_.Read("岚澈设置.ini"), Utf8ToGbk(expected));  // GBK on disk
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", path_), "李四");
    EXPECT_EQ(GetPrivateProfileString("税金", "市区", "", path_), "3.41");
    EXPECT_EQ(dir_.Listing(), "岚澈设置.ini");
}

// Writing the value a key holds already (as it reads, blanks around it and
// all) leaves the file as it was: not even rewritten alike, so another
// program's change made meanwhile would stay. Any other value is written.
TEST_F(Profile, WritingTheValueAKeyHoldsLeavesTheFileUnwritten) {
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileString("配置", "用户", "张三", path_));
    ASSERT_TRUE(WritePrivateProfileString("配置", "自动", "1", path_));
    ASSERT_TRUE(WritePrivateProfileString("RATES", "text", "abc", path_));
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir_.Read("岚澈设置.ini"), Utf8ToGbk(kSettings));
    for (const auto& [key, value] : {std::pair{"自动", "0"}, {"Empty", " "}, {"缺", ""}}) {
        ASSERT_TRUE(WritePrivateProfileString("配置", key, value, path_));
        EXPECT_NE(dir_.Read("岚澈设置.ini"), Utf8ToGbk(kSettings)) << key;
        dir_.Write("岚澈设置.ini", Utf8ToGbk(kSettings));
    }
}

TEST_F(Profile, WriteCreatesAMissingFile) {
    const std::string fresh = dir_.File("报表设置.ini");
    ASSERT_TRUE(WritePrivateProfileString("WN001", "表名", "封面", fresh));
    ASSERT_TRUE(WritePrivateProfileString("WN001", "列0", "12", fresh));
    EXPECT_EQ(dir_.Read("报表设置.ini"), Utf8ToGbk("[WN001]\r\n表名=封面\r\n列0=12\r\n"));
}

TEST_F(Profile, WriteKeepsLfLinesAndUndecodableBytes) {
    // Bytes that are no GBK character, and a file without a final newline,
    // come back exactly as they were.
    const std::string original = std::string("[a]\nx=\xFF\x81\n[b]\ny=1");
    dir_.Write("odd.ini", original);
    ASSERT_TRUE(WritePrivateProfileString("b", "y", "2", dir_.File("odd.ini")));
    EXPECT_EQ(dir_.Read("odd.ini"), std::string("[a]\nx=\xFF\x81\n[b]\ny=2"));
}

TEST_F(Profile, Utf8FileWithByteOrderMarkStaysUtf8) {
    dir_.Write("utf8.ini", "\xEF\xBB\xBF[配置]\r\n用户=王五\r\n");
    const std::string path = dir_.File("utf8.ini");
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", path), "王五");
    ASSERT_TRUE(WritePrivateProfileString("配置", "自动", "1", path));
    EXPECT_EQ(dir_.Read("utf8.ini"), "\xEF\xBB\xBF[配置]\r\n用户=王五\r\n自动=1\r\n");
}

TEST_F(Profile, FileNameWithoutRegardToCase) {
    dir_.Write("SETUP.INI", "[s]\r\nk=v\r\n");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", dir_.File("setup.ini")), "v");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "w", dir_.File("Setup.ini")));
    EXPECT_EQ(dir_.Read("SETUP.INI"), "[s]\r\nk=w\r\n");
}

TEST_F(Profile, WriteIntoAMissingFolderFails) {
    std::string error;
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir_.File("no/such.ini"), &error));
    EXPECT_FALSE(error.empty());
}

// One reading answers every key; it is read again only when the file's bytes
// changed, also when rewritten in place at the same length.
TEST_F(Profile, ReadingIsRenewedOnlyWhenTheFileChanged) {
    const auto first = CProfileFile::Refresh(nullptr, path_);
    EXPECT_EQ(first->GetString("配置", "用户", ""), "张三");
    EXPECT_EQ(first->GetInt("Rates", "Plus", 0), 7);
    EXPECT_EQ(CProfileFile::Refresh(first, path_), first);

    std::string changed = kSettings;
    changed.replace(changed.find("张三"), std::string("张三").size(), "李四");
    dir_.Write("岚澈设置.ini", Utf8ToGbk(changed));
    const auto second = CProfileFile::Refresh(first, path_);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetString("配置", "用户", ""), "李四");
    EXPECT_EQ(first->GetString("配置", "用户", ""), "张三");  // a reading stays as read

    std::filesystem::remove(path_);
    const auto gone = CProfileFile::Refresh(second, path_);
    EXPECT_EQ(gone->GetString("配置", "用户", "无"), "无");
    EXPECT_TRUE(gone->Problem().empty());
    std::filesystem::create_directory(path_);
    EXPECT_NE(CProfileFile::Refresh(gone, path_)->Problem().find("岚澈设置.ini"), std::string::npos);
}

TEST_F(Profile, SeveralKeysWrittenInOneSaveAsOneByOne) {
    const std::vector<std::pair<std::string, std::string>> values = {{"key", "changed"}, {"New", "n"}, {"Neg", "-1"}};
    const std::string other = dir_.File("other.ini");
    dir_.Write("other.ini", Utf8ToGbk(kSettings));
    for (const auto& [key, value] : values)
        ASSERT_TRUE(WritePrivateProfileString("Rates", key, value, other));
    ASSERT_TRUE(WritePrivateProfileStrings("Rates", values, path_));
    EXPECT_EQ(dir_.Read("岚澈设置.ini"), dir_.Read("other.ini"));
    ASSERT_TRUE(WritePrivateProfileStrings("WN101", {{"列0", "40"}, {"列1", "100"}}, path_));
    EXPECT_EQ(GetPrivateProfileInt("wn101", "列1", 0, path_), 100);
    EXPECT_FALSE(WritePrivateProfileStrings("s", {{"k", "v"}}, dir_.Path()));  // a folder is never written
}

// Rows of several sections go in one save, in their order; a row set only
// where the file lacks its key leaves a key written there (by another hand
// meanwhile, in whatever form) as it stands, and adds the missing ones.
TEST_F(Profile, RowsOfSeveralSectionsFillOnlyWhatTheFileLacks) {
    dir_.Write("岚澈设置.ini", Utf8ToGbk("[WN102]\r\n列２　＝230\r\n"));
    const std::vector<ProfileRow> rows = {
        {"WN101", "表名", "清单", true}, {"WN101", "列2", "220", true}, {"WN102", "表名", "定额", true},
        {"WN102", "列2", "180", true},  {"页面", "顶部", "4", true},   {"WN101", "列2", "300"},
    };
    ASSERT_TRUE(WritePrivateProfileRows(rows, path_));
    EXPECT_EQ(GbkToUtf8(dir_.Read("岚澈设置.ini")),
              "[WN102]\r\n列２　＝230\r\n表名=定额\r\n\r\n[WN101]\r\n表名=清单\r\n列2=300\r\n\r\n[页面]\r\n顶部=4\r\n");
    // Nothing lacking and nothing to change: the file is not written.
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileRows({{"WN102", "列2", "1", true}, {"WN101", "列2", "300"}}, path_));
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(GetPrivateProfileString("WN102", "列2", "", path_), "230");
}

// 岚澈设置.ini is rewritten at every login: through a symbolic link the
// file the link names takes the change and the link stays.
TEST(ProfileFile, WritesTheFileALinkNames) {
    namespace fs = std::filesystem;
    TempFolder dir;
    fs::create_directory(dir.File("共用"));
    dir.Write("共用/岚澈设置.ini", Utf8ToGbk("[配置]\r\n用户=张三\r\n"));
    fs::create_symlink("共用/岚澈设置.ini", dir.File("岚澈设置.ini"));
    std::string error;
    ASSERT_TRUE(WritePrivateProfileString("配置", "用户", "李四", dir.File("岚澈设置.INI"), &error)) << error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("岚澈设置.ini"))));
    EXPECT_EQ(GbkToUtf8(dir.Read("共用/岚澈设置.ini")), "[配置]\r\n用户=李四\r\n");
    EXPECT_EQ(GetPrivateProfileString("配置", "用户", "", dir.File("岚澈设置.ini")), "李四");
}

}  // namespace

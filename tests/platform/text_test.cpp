#include "platform/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

struct DecodeCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

class GbkDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(GbkDecode, DecodesAndEncodesBack) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    bool lossy = true;
    EXPECT_EQ(Utf8ToGbk(c.utf8, &lossy), c.gbk);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(GbkLength(c.utf8), c.gbk.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkDecode,
    testing::Values(
        DecodeCase{"empty", "", ""},
        DecodeCase{"ascii", "ab 1\t~", "ab 1\t~"},
        DecodeCase{"chinese", Bytes({0xD6, 0xD0, 0xCE, 0xC4}), "中文"},
        DecodeCase{"mixed", Bytes({'A', 0xB6, 0xA8, 0xB6, 0xEE, '1'}), "A定额1"},
        DecodeCase{"euro", Bytes({0x80}), "\u20AC"},
        DecodeCase{"byte_ff", Bytes({0xFF}), "\uEFFF"},
        DecodeCase{"cut_lead_at_end", Bytes({'x', 0xD6}), "x\uEFD6"},
        DecodeCase{"lead_then_bad_trail", Bytes({0xD6, 0x30}), "\uEFD60"},
        DecodeCase{"lead_then_7f", Bytes({0xD6, 0x7F}), "\uEFD6\x7F"},
        DecodeCase{"lead_then_ff", Bytes({0xB0, 0xFF}), "\uEFB0\uEFFF"},
        DecodeCase{"user_area_aaa1", Bytes({0xAA, 0xA1}), "\uE000"},
        DecodeCase{"user_area_f8a1", Bytes({0xF8, 0xA1}), "\uE234"},
        DecodeCase{"middle_dot", Bytes({0xA1, 0xA4}), "\u00B7"},
        DecodeCase{"trail_below_80", Bytes({0x81, 0x40}), "\u4E02"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Gbk, EveryOneAndTwoByteStringRoundTrips) {
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(Utf8ToGbk(GbkToUtf8(one)), one) << a;
        for (int b = 0; b < 256; ++b) {
            const std::string two = Bytes({a, b});
            const std::string utf8 = GbkToUtf8(two);
            bool lossy = true;
            ASSERT_EQ(Utf8ToGbk(utf8, &lossy), two) << a << "," << b;
            ASSERT_FALSE(lossy);
            ASSERT_EQ(GbkLength(utf8), 2u);
        }
    }
}

TEST(Gbk, EveryTwoByteCodeIsOneCharacter) {
    // A valid lead and trail always make one character, never an escape.
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string utf8 = GbkToUtf8(Bytes({lead, trail}));
            int starts = 0;
            for (char ch : utf8)
                starts += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            ASSERT_EQ(starts, 1) << std::hex << lead << trail;
            // U+EF80..U+EFFF are the escapes: UTF-8 EE BE 80 .. EE BF BF.
            const bool isEscape = utf8.size() == 3 && static_cast<unsigned char>(utf8[0]) == 0xEE &&
                                  static_cast<unsigned char>(utf8[1]) >= 0xBE;
            ASSERT_FALSE(isEscape) << std::hex << lead << trail;
            ++characters;
        }
    }
    EXPECT_EQ(characters, 126 * 190);
}

TEST(Gbk, RandomByteStringsRoundTrip) {
    std::mt19937 rng(20040518);
    std::uniform_int_distribution<int> len(0, 64);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    for (int i = 0; i < 20000; ++i) {
        std::string s(static_cast<std::size_t>(len(rng)), '\0');
        for (char& ch : s)
            ch = static_cast<char>(i % 2 ? byte(rng) : high(rng));
        ASSERT_EQ(Utf8ToGbk(GbkToUtf8(s)), s);
    }
}

TEST(Gbk, LongRunsOfEscapesAndAsciiRoundTrip) {
    // Each undecodable byte grows to three bytes of UTF-8.
    const std::string escapes(10000, '\xFF');
    const std::string utf8 = GbkToUtf8(escapes);
    EXPECT_EQ(utf8.size(), 30000u);
    EXPECT_EQ(Utf8ToGbk(utf8), escapes);
    std::string mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += i % 3 ? std::string("abcdefghij") : Bytes({0xD6, 0xD0, 0x81, 0xFF});
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(mixed)), mixed);
}

TEST(Gbk, CharactersWithoutCodeBecomeQuestionMark) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"a\u00DFb", "a?b"},             // ß has no code page 936 code
        {"\U0001F600", "?"},             // outside the basic plane
        {"x\xC3", "x?"},                 // UTF-8 cut off
        {"\xE4\xB8\xAD\xFF", Bytes({0xD6, 0xD0, '?'})},  // invalid byte after 中
        {"\xED\xA0\x80", "???"},         // encoded surrogate
        {"\xC0\xAF", "??"},              // overlong form
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(Utf8ToGbk(c.utf8, &lossy), c.gbk) << c.utf8;
        EXPECT_TRUE(lossy) << c.utf8;
        EXPECT_EQ(GbkLength(c.utf8), c.gbk.size()) << c.utf8;
    }
}

TEST(Gbk, CutStopsOnCharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const Case cases[] = {
        {"中文ab", 0, ""},
        {"中文ab", 1, ""},
        {"中文ab", 2, "中"},
        {"中文ab", 3, "中"},
        {"中文ab", 4, "中文"},
        {"中文ab", 5, "中文a"},
        {"中文ab", 6, "中文ab"},
        {"中文ab", 100, "中文ab"},
        {"a\u20ACb", 2, "a\u20AC"},     // the euro sign is one byte
        {"\uEF81\uEF82x", 2, "\uEF81\uEF82"},  // escapes are one byte each
        {"a\u00DFb", 2, "a\u00DF"},     // a "?" counts one byte
    };
    for (const Case& c : cases) {
        const std::string cut = CutToGbkBytes(c.text, c.max);
        EXPECT_EQ(cut, c.expected) << c.text << " " << c.max;
        EXPECT_LE(GbkLength(cut), c.max);
    }
}

TEST(Gbk, CompareUsesUnsignedGbkBytes) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"abd", "abc", 1},
        {"Z", "a", -1},
        {"z", "中", -1},           // ASCII below every two-byte character
        {"啊", "中", -1},          // B0A1 < D6D0 while U+554A > U+4E2D
                {"一", "丁", 1},           // D2BB > B6A1 while U+4E00 < U+4E01: GBK order, not Unicode
        {"\u20AC", "\u4E02", -1},  // 0x80 < 0x81
        {"\uEFFF", "齄", 1},      // a raw 0xFF sorts after every lead byte (F7FE)
    };
    for (const Case& c : cases) {
        const int r = CompareGbk(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = CompareGbk(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

// Typed texts: what the files cannot keep is named and refused, the common
// unit signs are written as the libraries write them, and what is accepted
// comes back from its GBK form as it is.
TEST(TypedText, RefusedOrWrittenAsTheLibrariesDo) {
    const struct {
        const char* typed;
        bool accepted;
        const char* kept;     // the text kept when accepted
        const char* names;    // what the message must name ("" = no message)
    } cases[] = {
        {"钢筋混凝土 C20", true, "钢筋混凝土 C20", ""},
        {"m\u00B2", true, "m2", "“\u00B2”"},
        {"m\u00B3", true, "m3", "“\u00B3”"},
        {"\u33A1", true, "\u33A1", ""},  // ㎡ has a code of its own
        {"\u33A5", true, "m3", "“\u33A5”"},
        {"\u00D850钢管", true, "\u03C650钢管", "“\u00D8”"},
        {"\u220520 \u00F810", true, "\u03C620 \u03C610", "“\u2205”“\u00F8”"},
        {"\u00B5m", true, "\u03BCm", "“\u00B5”"},
        {"\U00020000", false, "", "“\U00020000”(U+20000)"},
        {"\u4DAE姓", false, "", "“\u4DAE”(U+4DAE)"},
        {"楼\U0001F3E0", false, "", "“\U0001F3E0”(U+1F3E0)"},
        {"A\uEF81B", false, "", "U+EF81"},
        {"\uEFFF", false, "", "U+EFFF"},
        {"m\u00B2\u00BD", false, "", "“\u00BD”(U+00BD)"},  // one sign mapped, one refused
        {"\u00AE\u00AE", false, "", "“\u00AE”(U+00AE)。"},  // named once
    };
    for (const auto& c : cases) {
        const TypedTextCheck check = CheckTypedText(c.typed);
        EXPECT_EQ(check.accepted, c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(check.text, c.kept) << c.typed;
            bool lossy = true;
            EXPECT_EQ(GbkToUtf8(Utf8ToGbk(check.text, &lossy)), check.text) << c.typed;
            EXPECT_FALSE(lossy) << c.typed;
        } else {
            EXPECT_EQ(check.text, c.typed) << c.typed;
        }
        if (*c.names) {
            EXPECT_NE(check.message.find(c.names), std::string::npos) << c.typed << ": " << check.message;
        } else {
            EXPECT_TRUE(check.message.empty()) << c.typed << ": " << check.message;
        }
    }
    // The kept text is named in the message that tells of it.
    EXPECT_EQ(CheckTypedText("m\u00B2").message, "文件不能保存“\u00B2”，已按库中的写法写成“m2”。");
    // A code is never written otherwise: another code could be taken by it.
    const TypedTextCheck code = CheckTypedText("A\u00B2", false);
    EXPECT_FALSE(code.accepted);
    EXPECT_NE(code.message.find("U+00B2"), std::string::npos);
}

TEST(TypedText, CharactersTheFilesCannotKeep) {
    const std::string text = "a\u00B2b\U00020000\u00B2\uEF81中";
    EXPECT_EQ(CharactersGbkCannotKeep(text, false), (std::vector<std::string>{"\u00B2", "\U00020000"}));
    // In typed text the escapes for file bytes are refused too; read from a
    // file they are its bytes.
    EXPECT_EQ(CharactersGbkCannotKeep(text, true),
              (std::vector<std::string>{"\u00B2", "\U00020000", "\uEF81"}));
    EXPECT_TRUE(CharactersGbkCannotKeep(GbkToUtf8(Bytes({0xD6, 0xD0, 0xFF})), false).empty());
}

}  // namespace

TEST(AsciiForms, FullWidthFormsAndTheSignsTimesAndDivideBecomeAscii) {
    const std::pair<const char*, const char*> cases[] = {
        {"６", "6"},
        {"（1+2）＊３", "(1+2)*3"},
        {"１２．５％", "12.5%"},
        {"６。５", "6.5"},
        {"ＦＹ１＋ｆｙ２", "FY1+fy2"},
        {"！～＾｜＆＜＞＝－／", "!~^|&<>=-/"},
        {"1　2", "1 2"},
        {"平整场地×2÷3", "平整场地*2/3"},
        {"φ48²·m", "φ48²·m"},
        {"", ""},
        {"\xff", "\xff"},  // a broken byte stays as it is
    };
    for (const auto& [typed, ascii] : cases)
        EXPECT_EQ(AsciiForms(typed), ascii) << typed;
}

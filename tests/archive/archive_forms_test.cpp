// The primitive archive forms: numbers, texts with their three prefix sizes,
// the two count forms, string arrays, files, and the sticky failure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "byte_builder.h"
#include "platform/archive.h"

namespace {

// Each value goes out low byte first: -2 becomes FE FF FF FF and 0x12345678 becomes 78 56 34 12.
// Doubles are their IEEE bit patterns, so 1.5 ends in F8 3F and -0.0 is seven zero bytes followed
// by 80.
TEST(ArchiveForms, NumbersAreLittleEndian)
{
    CArchive ar;
    ar.WriteInt32(-2);
    ar.WriteInt32(0x12345678);
    ar.WriteDouble(1.5);
    ar.WriteDouble(-0.0);
    ar.WriteUInt16(0xABCD);
    EXPECT_EQ(Hex(ar.Buffer()),
              "FE FF FF FF 78 56 34 12 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 00 80 CD AB");

    CArchive in(ar.Buffer());
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadInt32(), 0x12345678);
    EXPECT_EQ(in.ReadDouble(), 1.5);
    const double negZero = in.ReadDouble();
    // Negative zero equals 0.0 under ==, so the sign bit is checked on its own to prove that the
    // final 80 byte came back.
    EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
    EXPECT_EQ(in.ReadUInt16(), 0xABCD);
    // AtEnd with no failure shows that the reads used exactly the 26 bytes that were written.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.Failed());
}

TEST(ArchiveForms, DoublesKeepEveryBit)
{
    // The list holds the smallest subnormal, infinity and a NaN, all values a detour through text
    // or float would alter.
    const double values[] = {0.1, 1e308, -4.9e-324, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    CArchive ar;
    for (double v : values) ar.WriteDouble(v);
    CArchive in(ar.Buffer());
    for (double v : values) {
        const double r = in.ReadDouble();
        // memcmp is used rather than == because a NaN never equals itself, and this compares the
        // eight stored bytes directly.
        EXPECT_EQ(std::memcmp(&r, &v, 8), 0) << v;
    }
}

// A price, content or rate that is not a figure fails the archive, so the file
// holding it is refused as damaged; a figure is read as stored.
TEST(ArchiveForms, FiguresAreFiniteAndInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1e308 and -1e13 are finite yet refused while 1e12 is taken, so Figure bounds the magnitude
    // somewhere between 1e12 and 1e13.
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308, -1e13};
    for (double v : refused) {
        CArchive ar;
        // Plain WriteDouble stores the bad value, so only the reading Figure judges it.
        ar.WriteDouble(v);
        CArchive in(ar.Buffer());
        double read = 7;
        in.Figure(read);
        EXPECT_TRUE(in.Failed()) << v;
        // On refusal Figure leaves its target untouched, so the 7 placed there beforehand
        // survives.
        EXPECT_EQ(read, 7) << v;
    }
    // A subnormal such as 1e-310 passes, so a very small magnitude is not refused.
    const double taken[] = {0.0, 12.5, -3.25, 1e12, 1e-310};
    CArchive ar;
    // Figure both writes and reads: on the storing archive it appends the value, and on the
    // loading one it fills the variable.
    for (double v : taken) ar.Figure(v);
    CArchive in(ar.Buffer());
    for (double v : taken) {
        double read = 7;
        in.Figure(read);
        EXPECT_EQ(read, v);
    }
    EXPECT_FALSE(in.Failed());
    EXPECT_TRUE(in.AtEnd());
}

// The length prefix counts GBK bytes: one byte below 255, FF + uint16 up to
// 65533, FF FFFF + uint32 above.
struct TextCase {
    const char* name;
    std::string utf8;
    // Number of bytes after the prefix, used to split the prefix off the buffer.
    std::size_t gbkBytes;
    std::string prefixHex;
};

// Joins n copies of s, used to build Chinese texts whose GBK and UTF-8 lengths differ.
std::string Repeat(const std::string& s, std::size_t n)
{
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

class TextPrefix : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPrefix, WritesPrefixAndReadsBack)
{
    const TextCase& c = GetParam();
    CArchive ar;
    ar.WriteString(c.utf8);
    // The prefix is whatever comes before the text bytes. For example, 70000 ASCII bytes leave a
    // 7-byte prefix.
    const std::size_t prefix = ar.Buffer().size() - c.gbkBytes;
    EXPECT_EQ(Hex(ar.Buffer(), 0, prefix), c.prefixHex);

    CArchive in(ar.Buffer());
    // ReadString returns UTF-8, so the text must survive the trip through GBK unchanged.
    EXPECT_EQ(in.ReadString(), c.utf8);
    EXPECT_FALSE(in.Failed());
    EXPECT_TRUE(in.AtEnd());
}

const std::string kZhong = "中";  // two bytes in GBK, three in UTF-8

// Worked forms: 255 cannot use one byte because FF is the escape, so it is FF then uint16 00FF.
// 65533 is FF FD FF. 65534 escapes again through uint16 FFFF to a uint32, and 70000 is 0x00011170,
// stored 70 11 01 00. The Chinese cases reach the same edges by GBK size.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TextPrefix,
    ::testing::Values(
        TextCase{"empty", "", 0, "00"},
        TextCase{"ascii254", std::string(254, 'a'), 254, "FE"},
        TextCase{"ascii255", std::string(255, 'a'), 255, "FF FF 00"},
        TextCase{"ascii65533", std::string(65533, 'a'), 65533, "FF FD FF"},
        TextCase{"ascii65534", std::string(65534, 'a'), 65534, "FF FF FF FE FF 00 00"},
        TextCase{"ascii70000", std::string(70000, 'a'), 70000, "FF FF FF 70 11 01 00"},
        // 85 characters are 255 UTF-8 bytes but only 170 GBK bytes.
        TextCase{"chinese85", Repeat(kZhong, 85), 170, "AA"},
        TextCase{"chinese127", Repeat(kZhong, 127), 254, "FE"},
        TextCase{"chinese127a", Repeat(kZhong, 127) + "a", 255, "FF FF 00"},
        TextCase{"chinese32766a", Repeat(kZhong, 32766) + "a", 65533, "FF FD FF"},
        TextCase{"chinese32767", Repeat(kZhong, 32767), 65534, "FF FF FF FE FF 00 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveForms, TextIsStoredAsGbk)
{
    CArchive ar;
    ar.WriteString("中文A");
    // Three characters give five bytes, two for each Chinese character and one for A, so the
    // prefix is 05 and not the UTF-8 length of 7.
    EXPECT_EQ(Hex(ar.Buffer()), "05 D6 D0 CE C4 41");
}

// A character GBK has no code for is written as "?", and the archive says
// which it lost so the save can tell the person before writing.
TEST(ArchiveForms, CharactersWrittenAsQuestionMarksAreNamed)
{
    CArchive ar;
    ar.WriteString("中文A");
    // A text that converts fully records nothing.
    EXPECT_TRUE(ar.LostCharacters().empty());
    ar.WriteString("m\u00B2\U00020000");
    ar.WriteString("\U00020000\uEF81");  // an escape is a file byte, kept
    // substr(18) skips the first text's six bytes at three hex characters each. U+00B2 and U+20000
    // both come out as 3F, while U+EF81 turns back into the single byte 81.
    EXPECT_EQ(Hex(ar.Buffer()).substr(18), "03 6D 3F 3F 02 3F 81");
    // U+20000 is lost twice but named once, and the escaped 81 is not named, so each lost
    // character appears only once, in the order it was first met.
    EXPECT_EQ(ar.LostCharacters(), (std::vector<std::string>{"\u00B2", "\U00020000"}));
}

// The collection form is a uint16 with FFFF reserved as the escape: 65534 fits as FE FF, and 65535
// needs FFFF followed by a uint32.
TEST(ArchiveForms, CollectionCountForms)
{
    const struct {
        std::size_t n;
        const char* hex;
    } cases[] = {{0, "00 00"}, {65534, "FE FF"}, {65535, "FF FF FF FF 00 00"},
                 {70000, "FF FF 70 11 01 00"}};
    for (const auto& c : cases) {
        CArchive ar;
        ar.WriteCollectionCount(c.n);
        EXPECT_EQ(Hex(ar.Buffer()), c.hex) << c.n;
        // ReadCollectionCount(1) demands at least one byte per element still unread, so n padding
        // bytes are added. Without them any count above zero would be refused.
        Bytes withRoom = ar.Buffer();
        withRoom.resize(withRoom.size() + c.n);
        CArchive in(withRoom);
        EXPECT_EQ(in.ReadCollectionCount(1), c.n);
        EXPECT_FALSE(in.Failed());
    }
}

TEST(ArchiveForms, StringArrayRoundTrip)
{
    const std::vector<std::string> texts = {"", "土建", std::string(300, 'x'), "a"};
    CArchive ar;
    ar.WriteStringArray(texts);
    // The bytes are the count 04 00 in collection form, then the empty text as a lone 00, then the
    // two-character text with its GBK length 04.
    EXPECT_EQ(Hex(ar.Buffer(), 0, 7), "04 00 00 04 CD C1 BD");
    CArchive in(ar.Buffer());
    EXPECT_EQ(in.ReadStringArray(), texts);
    EXPECT_TRUE(in.AtEnd());

    // 65535 texts take the long count form.
    std::vector<std::string> many(65535, "z");
    CArchive big;
    big.WriteStringArray(many);
    EXPECT_EQ(Hex(big.Buffer(), 0, 6), "FF FF FF FF 00 00");
    CArchive bigIn(big.Buffer());
    EXPECT_EQ(bigIn.ReadStringArray(), many);
}

// Counts are checked against the bytes left before anything is made from them.
TEST(ArchiveForms, CountsLargerThanTheFileAreRefused)
{
    // minBytes is the least size of one element, and the count times minBytes must fit in what
    // follows the count. For "plain one short", 2 times 8 needs 16 bytes but only 7 follow. "long
    // collection cut" has the FFFF escape with only two of the four count bytes.
    const struct {
        const char* name;
        Bytes bytes;
        bool collection;
        std::size_t minBytes;
    } cases[] = {
        {"negative plain", ByteBuilder().I32(-1), false, 1},
        {"huge plain", ByteBuilder().I32(0x7FFFFFFF).U32(0), false, 1},
        {"plain one short", ByteBuilder().I32(2).U32(0).U16(0).U8(0), false, 8},
        {"huge short collection", ByteBuilder().U16(0xFFFE).U32(0), true, 1},
        {"huge long collection", ByteBuilder().U16(0xFFFF).U32(0xFFFFFFFF).U32(0), true, 1},
        {"long collection cut", ByteBuilder().U16(0xFFFF).U16(1), true, 1},
    };
    for (const auto& c : cases) {
        CArchive in(c.bytes);
        const std::size_t n = c.collection ? in.ReadCollectionCount(c.minBytes)
                                           : in.ReadCount(c.minBytes);
        // A refused count reads as zero as well as failing, so a loop over it makes nothing.
        EXPECT_EQ(n, 0u) << c.name;
        EXPECT_TRUE(in.Failed()) << c.name;
    }
}

TEST(ArchiveForms, DamagedTextsAreRefused)
{
    // The cases are: "middle prefix cut" holds one byte of the uint16; in "wide text marker"
    // uint16 FFFE announces a form that is refused; "empty input" has no prefix byte at all.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"short text cut", ByteBuilder().U8(3).Raw("ab")},
        {"middle prefix cut", ByteBuilder().U8(0xFF).U8(0x10)},
        {"long length beyond file", ByteBuilder().U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFF).Raw("abc")},
        {"wide text marker", ByteBuilder().U8(0xFF).U16(0xFFFE).U8(2).Raw(std::string("a\0", 2))},
        {"empty input", Bytes{}},
    };
    for (const auto& c : cases) {
        CArchive in(c.bytes);
        EXPECT_EQ(in.ReadString(), "") << c.name;
        EXPECT_TRUE(in.Failed()) << c.name;
    }
}

TEST(ArchiveForms, FailureIsStickyAndKeepsTheFirstReason)
{
    // These are ten bytes: a uint16 and a uint32 that read cleanly, then four bytes, too few for a
    // double.
    CArchive in(ByteBuilder().U16(7).U32(0x01020304).U32(5));
    EXPECT_EQ(in.ReadUInt16(), 7);
    EXPECT_EQ(in.ReadInt32(), 0x01020304);
    EXPECT_EQ(in.ReadDouble(), 0.0);  // four bytes left, eight needed
    ASSERT_TRUE(in.Failed());
    EXPECT_EQ(in.ReadInt32(), 0);  // the four bytes that are there are not read
    const std::string reason = in.FailReason();
    // Only the word "end" is checked, not the whole reason text.
    EXPECT_NE(reason.find("end"), std::string::npos) << reason;

    in.Fail("something else");
    // A later Fail keeps the first reason rather than replacing it.
    EXPECT_EQ(in.FailReason(), reason);
    // After failure Remaining reports zero even though four bytes were never read.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.ReadCount(1), 0u);
    EXPECT_EQ(in.ReadCollectionCount(1), 0u);
    EXPECT_TRUE(in.ReadStringArray().empty());
    // Once failed, every reader, including ReadObject, gives its empty result.
    EXPECT_EQ(in.ReadObject({}), nullptr);
}

class ArchiveFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the run's random seed and the test name, so each test gets its own
        // folder. Removing it first clears whatever an earlier run left behind.
        m_dir = std::filesystem::temp_directory_path() /
                ("kv_archive_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(ArchiveFile, SaveAndLoadTheWholeFile)
{
    CArchive out;
    out.WriteInt32(10);
    out.WriteString("岚澈");
    // The file name holds a non-ASCII character, so saving and loading must handle such paths.
    const std::string path = (m_dir / "表.CSM").string();
    std::string error;
    ASSERT_TRUE(out.SaveToFile(path, &error)) << error;

    CArchive in;
    ASSERT_TRUE(CArchive::LoadFile(path, in, &error)) << error;
    // LoadFile puts the target archive into loading mode.
    EXPECT_TRUE(in.IsLoading());
    EXPECT_EQ(in.ReadInt32(), 10);
    EXPECT_EQ(in.ReadString(), "岚澈");
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(ArchiveFile, MissingAndOversizedFilesAreRefused)
{
    CArchive in;
    std::string error;
    EXPECT_FALSE(CArchive::LoadFile((m_dir / "none.vq5").string(), in, &error));
    // A missing file fails and fills the error text.
    EXPECT_FALSE(error.empty());

    const auto path = (m_dir / "big.vq5").string();
    std::ofstream(path, std::ios::binary) << std::string(100, 'x');
    error.clear();
    // The fourth argument is a size limit: the 100-byte file is refused at 99 and accepted at 100,
    // so a file exactly at the limit loads.
    EXPECT_FALSE(CArchive::LoadFile(path, in, &error, 99));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(CArchive::LoadFile(path, in, &error, 100));
    // After a load the whole file is still unread input.
    EXPECT_EQ(in.Remaining(), 100u);

    // A folder path fails as well, here with the same archive reused.
    EXPECT_FALSE(CArchive::LoadFile(m_dir.string(), in, &error));  // a folder
}

}  // namespace

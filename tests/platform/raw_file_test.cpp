/*
 * Checks that RawWriter lays values out little-endian, with each text stored as its GBK bytes
 * after a 32-bit length, and that RawFile reads the same layout back from memory or from a file on
 * disk. A RawFile read that fails returns zero or an empty text and sets a failure flag, which
 * stays set until ClearFailure. The tests hold texts to 299 GBK bytes and check refused lengths,
 * every truncation of a record, seeking by a saved offset, doubles that keep every bit, and
 * ReadFigure's refusal of values that are no figure.
 */
#include "platform/raw_file.h"
#include "platform/text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Shifts the value as unsigned so negatives work: 300 gives 2C 01 00 00, and -1 gives FF FF FF FF.
std::string Le32(std::int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return s;
}

// One quota library record as the libraries hold it: four texts, a line count
// and the lines.
std::string QuotaRecordBytes() {
    RawWriter w;
    w.WriteString("1-1");
    w.WriteString("人工挖土方");
    w.WriteString("100m3");
    w.WriteString("一类");
    w.WriteInt32(2);
    w.WriteString("00001");
    w.WriteDouble(12.5);
    w.WriteString("人工");
    w.WriteString("C0101");
    w.WriteDouble(-0.003);
    w.WriteString("主材");
    return w.Bytes();
}

TEST(RawFile, WriterBytesAreLittleEndianWithGbkTexts) {
    RawWriter w;
    w.WriteInt32(10);
    w.WriteInt32(-2);
    w.WriteDouble(1.0);
    w.WriteString("中a");
    w.WriteString("");
    // The explicit lengths keep the zero bytes inside the literals. 1.0 is 0x3FF0000000000000, so
    // its last two bytes are F0 3F. "中a" takes three GBK bytes, and the "a" is split off so that
    // \xD0a is not read as one escape.
    const std::string expected = std::string("\x0A\0\0\0", 4) + "\xFE\xFF\xFF\xFF" +
                                 std::string("\0\0\0\0\0\0\xF0\x3F", 8) + std::string("\x03\0\0\0", 4) +
                                 "\xD6\xD0" "a" + std::string(4, '\0');
    EXPECT_EQ(w.Bytes(), expected);
    EXPECT_EQ(w.Position(), static_cast<std::int64_t>(expected.size()));
}

TEST(RawFile, ReadsBackWhatWasWritten) {
    RawFile f;
    f.OpenMemory(QuotaRecordBytes());
    EXPECT_EQ(f.ReadString(), "1-1");
    EXPECT_EQ(f.ReadString(), "人工挖土方");
    EXPECT_EQ(f.ReadString(), "100m3");
    EXPECT_EQ(f.ReadString(), "一类");
    ASSERT_EQ(f.ReadInt32(), 2);
    EXPECT_EQ(f.ReadString(), "00001");
    EXPECT_EQ(f.ReadDouble(), 12.5);
    EXPECT_EQ(f.ReadString(), "人工");
    EXPECT_EQ(f.ReadString(), "C0101");
    EXPECT_EQ(f.ReadDouble(), -0.003);
    EXPECT_EQ(f.ReadString(), "主材");
    EXPECT_FALSE(f.Failed());
    // The last field ends exactly at Size, so the ReadInt32 after it has nothing to read and
    // fails.
    EXPECT_EQ(f.Position(), f.Size());
    f.ReadInt32();
    EXPECT_TRUE(f.Failed());
}

TEST(RawFile, LongTextsAreCutWhenWrittenAndRefusedWhenRead) {
    struct Case {
        std::string text;
        std::size_t written;  // GBK bytes stored
    };
    // A two-byte character that would cross the 299-byte limit is dropped whole. 298 'a' plus 中
    // makes 300 bytes, so 298 are kept, while 297 plus 2 fits exactly.
    const Case cases[] = {
        {std::string(299, 'a'), 299},
        {std::string(300, 'a'), 299},
        {std::string(298, 'a') + "中", 298},   // 300 bytes: the character does not fit whole
        {std::string(297, 'a') + "中", 299},   // exactly 299
        {std::string(1000, 'x'), 299},
    };
    for (const Case& c : cases) {
        RawWriter w;
        w.WriteString(c.text);
        w.WriteInt32(7);
        RawFile f;
        f.OpenMemory(w.Bytes());
        const std::string back = f.ReadString();
        EXPECT_EQ(GbkLength(back), c.written);
        // What comes back is a prefix of the text given.
        EXPECT_EQ(back, c.text.substr(0, back.size()));
        // Reading the 7 afterwards shows that the stored length matches the bytes actually
        // written.
        EXPECT_EQ(f.ReadInt32(), 7);
        EXPECT_FALSE(f.Failed());
    }

    // A stored length over the limit, negative, or past the end is refused.
    const std::string damaged[] = {
        Le32(300) + std::string(300, 'a'),
        Le32(-1) + "abc",
        Le32(std::numeric_limits<std::int32_t>::min()),
        Le32(10) + "short",
        Le32(1),
        std::string("\x05\0", 2),
    };
    // In order: a length over the limit, a negative length, the smallest int32, a length past the
    // end, a length with no bytes after it, and only two bytes where a four-byte length should be.
    for (const std::string& bytes : damaged) {
        RawFile f;
        f.OpenMemory(bytes);
        EXPECT_EQ(f.ReadString(), "");
        EXPECT_TRUE(f.Failed());
        // The failure stays until cleared.
        EXPECT_EQ(f.ReadInt32(), 0);
        EXPECT_TRUE(f.Failed());
    }
}

TEST(RawFile, EveryTruncationOfARecordFails) {
    const std::string whole = QuotaRecordBytes();
    // Tries every proper prefix of the record, from empty to one byte short.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        RawFile f;
        f.OpenMemory(whole.substr(0, cut));
        for (int i = 0; i < 4; ++i)
            f.ReadString();
        const std::int32_t lines = f.ReadInt32();
        // ReadInt32 returns 0 after a failure, so a bad count simply skips the lines; the Failed
        // check stops the loop as soon as a line read fails.
        for (std::int32_t i = 0; i < lines && !f.Failed(); ++i) {
            f.ReadString();
            f.ReadDouble();
            f.ReadString();
        }
        EXPECT_TRUE(f.Failed()) << "cut at " << cut;
        // A failed read must not move the position past the bytes that exist.
        EXPECT_LE(f.Position(), static_cast<std::int64_t>(cut));
    }
}

TEST(RawFile, RandomReadsByOffsetInAFileKeptOpen) {
    TempFolder dir;
    RawWriter w;
    w.WriteInt32(10);
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < 50; ++i) {
        offsets.push_back(w.Position());
        w.WriteString("定额" + std::to_string(i));
        w.WriteDouble(i * 1.5);
    }
    std::string error;
    ASSERT_TRUE(w.SaveTo(dir.File("WNTJDE.lib"), &error)) << error;

    RawFile f;
    ASSERT_TRUE(f.Open(dir.File("WNTJDE.lib")));
    EXPECT_EQ(f.Size(), w.Position());
    // Seeks out of order and repeats 17, so offsets work backwards and a second time.
    for (int i : {49, 0, 17, 17, 3}) {
        ASSERT_TRUE(f.Seek(offsets[static_cast<std::size_t>(i)]));
        EXPECT_EQ(f.ReadString(), "定额" + std::to_string(i));
        EXPECT_EQ(f.ReadDouble(), i * 1.5);
    }
    EXPECT_FALSE(f.Failed());

    // Offsets out of the file fail; clearing the failure lets reads go on.
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_TRUE(f.Failed());
    f.ClearFailure();
    EXPECT_FALSE(f.Seek(f.Size() + 1));
    f.ClearFailure();
    // Seeking to exactly Size is allowed; only the read after it fails.
    EXPECT_TRUE(f.Seek(f.Size()));
    EXPECT_EQ(f.ReadInt32(), 0);
    EXPECT_TRUE(f.Failed());
    f.ClearFailure();
    ASSERT_TRUE(f.Seek(0));
    EXPECT_EQ(f.ReadInt32(), 10);
    EXPECT_FALSE(f.Failed());

    RawFile otherCase;
    // The test expects a name that differs only in case to open the same file.
    ASSERT_TRUE(otherCase.Open(dir.File("wntjde.LIB")));
    EXPECT_EQ(otherCase.ReadInt32(), 10);

    RawFile missing;
    EXPECT_FALSE(missing.Open(dir.File("none.lib")));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ReadInt32(), 0);
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(RawFile().Open(dir.Path()));  // a folder is not a file
}

TEST(RawFile, DoublesKeepEveryBit) {
    const double values[] = {0.0, -0.0, 1e-310, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(), 3.141592653589793};
    RawWriter w;
    for (double v : values)
        w.WriteDouble(v);
    // NaN is written apart from the rest because it never compares equal; it is checked with isnan
    // instead.
    w.WriteDouble(std::numeric_limits<double>::quiet_NaN());
    RawFile f;
    f.OpenMemory(w.Bytes());
    for (double v : values) {
        const double back = f.ReadDouble();
        EXPECT_EQ(back, v);
        // Needed because -0.0 == 0.0 is true; only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    EXPECT_TRUE(std::isnan(f.ReadDouble()));
}

TEST(RawFile, AFigureThatIsNoneFailsTheFile) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each of these makes ReadFigure fail, while the 1e12 read below passes.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308, 2e12}) {
        RawWriter w;
        w.WriteDouble(v);
        w.WriteDouble(1.5);
        RawFile f;
        f.OpenMemory(w.Bytes());
        EXPECT_EQ(f.ReadFigure(), 0) << v;
        EXPECT_TRUE(f.Failed()) << v;
        EXPECT_EQ(f.ReadDouble(), 0) << v;  // nothing after the failure
    }
    RawWriter w;
    w.WriteDouble(-12.5);
    w.WriteDouble(1e12);
    RawFile f;
    f.OpenMemory(w.Bytes());
    EXPECT_EQ(f.ReadFigure(), -12.5);
    EXPECT_EQ(f.ReadFigure(), 1e12);
    // Both figures have been read, so nothing is left.
    EXPECT_TRUE(f.AtEnd());
}

}  // namespace

// The raw library records read by offset: a quota library record (also the
// supplementary quota record) and a bill-item library record with its guide.
#include <gtest/gtest.h>

#include <limits>

#include "model/bill_records.h"
#include "model/system_libraries.h"
#include "syslib_fixture.h"

namespace {

using namespace syslib_test;

// Builds the four little-endian-or-whatever bytes RawWriter produces for one int32, so length
// prefixes and counts can be spliced by hand into damaged records without a writer for the whole
// record.
std::string Int32Bytes(std::int32_t v)
{
    RawWriter w;
    w.WriteInt32(v);
    return w.Bytes();
}

TEST(QuotaLibraryRecord, ReadsResourceAndSemiFinishedLines)
{
    // The product is owned here and the map only points into it, so products must outlive every
    // read that uses semi.
    OwningList<CHLO> products;
    products.push_back(Product("8001", "C20混凝土", "半成品"));
    CodeMap<CHLO> semi{{"8001", products[0].get()}};

    // Two int32 lead the buffer before the record, so offset is 8, the position a catalogue leaf
    // would give for the first record.
    RawWriter w;
    w.WriteInt32(10);
    w.WriteInt32(1);
    const auto offset = w.Position();
    // Only 8001 is in semi, so the first and third lines stay plain resource lines while the
    // second becomes a semi-finished line.
    WriteQuotaRecord(w, "1-1", "人工挖土方", {{"0001", 0.5, ""}, {"8001", 1.015, "别的文字"},
                                            {"3001", 2.25, "主材"}});
    RawFile file;
    file.OpenMemory(w.Bytes());
    ASSERT_TRUE(file.Seek(offset));
    CQDDEO q;
    ASSERT_TRUE(ReadQuotaLibraryRecord(file, q, semi));
    // The reader must consume exactly one record and stop at its end, here the buffer's end, so
    // records read back to back line up.
    EXPECT_EQ(file.Position(), static_cast<std::int64_t>(w.Bytes().size()));
    EXPECT_EQ(q.m_strCode, "1-1");
    EXPECT_EQ(q.m_strName, "人工挖土方");
    // Unit and fee category were not passed, so these are the values WriteQuotaRecord writes on
    // its own.
    EXPECT_EQ(q.m_strUnit, "m3");
    EXPECT_EQ(q.m_strFeeCategory, "建筑二类");
    ASSERT_EQ(q.m_pSubLines.size(), 3u);

    auto* labour = dynamic_cast<CQDZMO*>(q.m_pSubLines[0].get());
    ASSERT_NE(labour, nullptr);
    EXPECT_EQ(labour->m_strCode, "0001");
    EXPECT_EQ(labour->m_dContent, 0.5);
    EXPECT_EQ(labour->m_strNature, "");
    EXPECT_EQ(labour->m_strContentCoef, "*1");

    auto* mix = dynamic_cast<CHLO*>(q.m_pSubLines[1].get());
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->m_strName, "C20混凝土");
    EXPECT_EQ(mix->m_dContent, 1.015);
    EXPECT_EQ(mix->m_strNature, "半成品");  // the product's own text, not the file's
    EXPECT_EQ(mix->m_strContentExpr, "HL");
    EXPECT_EQ(mix->m_strPriceExpr, "DJ");
    ASSERT_EQ(mix->m_pComponents.size(), 1u);
    // The line's components are separate objects from the library product's, so editing the
    // quota's mix cannot change the product.
    EXPECT_NE(mix->m_pComponents[0].get(), products[0]->m_pComponents[0].get());

    auto* main = dynamic_cast<CQDZMO*>(q.m_pSubLines[2].get());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_strNature, "主材");

    // Written back: same code, content, and the product's nature for the mix.
    RawWriter back;
    // The round trip writes the product's nature 半成品 where the file had 别的文字, so the bytes differ
    // from the input only in that text.
    WriteQuotaLibraryRecord(back, q);
    RawWriter expected;
    WriteQuotaRecord(expected, "1-1", "人工挖土方", {{"0001", 0.5, ""}, {"8001", 1.015, "半成品"},
                                                   {"3001", 2.25, "主材"}});
    EXPECT_EQ(back.Bytes(), expected.Bytes());
}

// Damaged records are refused without reading past the file or its buffers, and
// leave the quota without lines.
TEST(QuotaLibraryRecord, RefusesDamagedRecords)
{
    RawWriter good;
    WriteQuotaRecord(good, "1-2", "name", {{"0001", 1, ""}, {"0002", 2, ""}});
    const std::string bytes = good.Bytes();

    // A text length of 300 with all 300 bytes present is still refused; the save test in the
    // loading tests shows 299 bytes as the most a text keeps.
    std::string longText = Int32Bytes(300) + std::string(300, 'a');
    std::string negativeCount;
    {
        RawWriter w;
        for (const char* t : {"1-3", "n", "m", "c"}) w.WriteString(t);
        w.WriteInt32(-1);
        negativeCount = w.Bytes();
    }
    std::string hugeCount;
    {
        RawWriter w;
        for (const char* t : {"1-3", "n", "m", "c"}) w.WriteString(t);
        w.WriteInt32(0x7fffffff);
        w.WriteString("0001");
        hugeCount = w.Bytes();
    }
    const std::string negativeText = Int32Bytes(-5) + bytes;
    // Records differing only in the second line's content; 1e308 is finite yet refused like NaN
    // and infinity.
    const auto Record = [](double content) {
        RawWriter w;
        WriteQuotaRecord(w, "1-4", "name", {{"0001", 1, ""}, {"0002", content, ""}});
        return w.Bytes();
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text of 300 bytes", longText + bytes},
        {"negative text length", negativeText},
        {"negative line count", negativeCount},
        {"line count beyond the file", hugeCount},
        {"cut inside a line", bytes.substr(0, bytes.size() - 3)},
        {"cut inside the head", bytes.substr(0, 6)},
        {"empty", ""},
        {"content NaN", Record(std::numeric_limits<double>::quiet_NaN())},
        {"content infinite", Record(std::numeric_limits<double>::infinity())},
        {"content 1e308", Record(1e308)},
    };
    for (const Case& c : cases) {
        RawFile file;
        file.OpenMemory(c.bytes);
        CQDDEO q;
        // The quota starts with a line so the test shows a failed read empties the lines instead
        // of keeping old or partly read ones; the semi map passed is empty.
        auto line = std::make_unique<CQDZMO>();
        q.m_pSubLines.push_back(std::move(line));
        EXPECT_FALSE(ReadQuotaLibraryRecord(file, q, {})) << c.what;
        EXPECT_TRUE(q.m_pSubLines.empty()) << c.what;
    }
}

// The shape of one feature or work-content group as written in a guide record: two int32, a text,
// then a count-prefixed list of texts.
struct Group {
    int a, b;
    std::string text;
    std::vector<std::string> lines;
};

void WriteGroups(RawWriter& w, const std::vector<Group>& groups)
{
    w.WriteInt32(static_cast<std::int32_t>(groups.size()));
    for (const auto& g : groups) {
        w.WriteInt32(g.a);
        w.WriteInt32(g.b);
        w.WriteString(g.text);
        w.WriteInt32(static_cast<std::int32_t>(g.lines.size()));
        for (const auto& l : g.lines) w.WriteString(l);
    }
}

// The head is 10, 7, then code, name, unit and rule texts, followed by the feature groups and then
// the work-content groups, each block led by its group count.
std::string GuideRecord(const std::vector<Group>& features, const std::vector<Group>& works)
{
    RawWriter w;
    w.WriteInt32(10);
    w.WriteInt32(7);
    w.WriteString("010101001");
    w.WriteString("平整场地");
    w.WriteString("m2");
    w.WriteString("按设计图示尺寸以建筑物首层面积计算");
    WriteGroups(w, features);
    WriteGroups(w, works);
    return w.Bytes();
}

TEST(BillLibraryRecord, ReadsTheHeadAndTheWholeGuideEntry)
{
    const std::string rec = GuideRecord({{10, 0, "土壤类别", {"一类土", "二类土"}}, {10, 0, "弃土运距", {}}},
                                        {{10, 1, "土方挖填", {"1-1", "1-2", "1-1"}}, {10, 1, "场地找平", {}}});
    // Two leading int32 put the record at byte 8, where the reads below seek.
    const std::string file = Int32Bytes(10) + Int32Bytes(1) + rec;

    RawFile f;
    f.OpenMemory(file);
    ASSERT_TRUE(f.Seek(8));
    CQDXMO item;
    ASSERT_TRUE(ReadBillItemRecord(f, item));
    EXPECT_EQ(item.m_nVersion, 10);
    // The file holds 7 here, yet the item reports 3: ReadBillItemRecord sets that kind itself and
    // reads only the head.
    EXPECT_EQ(item.m_nKind, 3);
    EXPECT_EQ(item.m_strCode, "010101001");
    EXPECT_EQ(item.m_strName, "平整场地");
    EXPECT_EQ(item.m_strUnit, "m2");

    // The item read moved the position, so the test seeks back before reading the whole guide
    // entry from the same record.
    ASSERT_TRUE(f.Seek(8));
    CQDO entry;
    // A stray feature placed beforehand must not survive: the read replaces the features, leaving
    // exactly the two in the file.
    entry.m_pFeatures.push_back(std::make_unique<CNLO>());
    ASSERT_TRUE(ReadBillGuideRecord(f, entry));
    EXPECT_EQ(f.Position(), static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(entry.m_nKind, 7);
    EXPECT_EQ(entry.m_strRule, "按设计图示尺寸以建筑物首层面积计算");
    ASSERT_EQ(entry.m_pFeatures.size(), 2u);
    EXPECT_EQ(entry.m_pFeatures[0]->m_strName, "土壤类别");
    EXPECT_EQ(entry.m_pFeatures[0]->m_arrLines, (std::vector<std::string>{"一类土", "二类土"}));
    ASSERT_EQ(entry.m_pWorkContents.size(), 2u);
    EXPECT_EQ(entry.m_pWorkContents[0]->m_nKind, 1);
    // Repeated codes in a work-content list are kept, in file order.
    EXPECT_EQ(entry.m_pWorkContents[0]->m_arrLines, (std::vector<std::string>{"1-1", "1-2", "1-1"}));
    EXPECT_TRUE(entry.m_pWorkContents[1]->m_arrLines.empty());
}

TEST(BillLibraryRecord, ADamagedGuideLeavesTheEntryAsItWas)
{
    const std::string rec = GuideRecord({{10, 0, "特征", {"a"}}}, {{10, 1, "内容", {"1-1"}}});
    std::string negativeGroups = GuideRecord({}, {});
    // With no groups the record ends in two zero counts; size - 8 is the feature count, which
    // becomes -3.
    negativeGroups.replace(negativeGroups.size() - 8, 4, Int32Bytes(-3));
    std::string longLine = GuideRecord({}, {});
    // The last 4 bytes, the zero work count, are dropped and replaced by a count of 1 and one
    // group whose text is 300 bytes long.
    longLine.resize(longLine.size() - 4);
    longLine += Int32Bytes(1) + Int32Bytes(10) + Int32Bytes(1) + Int32Bytes(300) + std::string(300, 'x') +
                Int32Bytes(0);
    // Twenty bytes end inside the code: 8 bytes of head ints plus a 4-byte length reach byte 12,
    // and 010101001 needs 9 more, up to byte 21.
    const std::string cases[] = {rec.substr(0, rec.size() - 1), negativeGroups, longLine,
                                 rec.substr(0, 20)};
    for (const std::string& bytes : cases) {
        RawFile f;
        f.OpenMemory(bytes);
        CQDO entry;
        // The code and a pre-placed work content must both survive each failed read, so a damaged
        // guide changes nothing in the entry.
        entry.m_strCode = "keep";
        entry.m_pWorkContents.push_back(std::make_unique<CNLO>());
        EXPECT_FALSE(ReadBillGuideRecord(f, entry));
        EXPECT_EQ(entry.m_strCode, "keep");
        EXPECT_EQ(entry.m_pWorkContents.size(), 1u);
    }
}

}  // namespace

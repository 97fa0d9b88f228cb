/*
 * Tests three table file kinds, the program table, the item table and the rate file, each written
 * by its Write function and read back by its Read function against a temporary folder. Expected
 * file bytes are built from little-endian 32-bit integers, and lists read back are compared by
 * reserializing them rather than field by field. The tests check that empty tables write only
 * their headers, that written tables read back whole, and that Damaged and Missing files are
 * reported as such while the list or groups passed in keep their prior contents.
 */
#include "model/table_files.h"

#include <gtest/gtest.h>

#include <string>

#include "doc_world.h"
#include "platform/archive.h"

namespace {

// Each value becomes four bytes, low byte first, in a char string that can be compared with a
// file's contents; {10, 0} gives 0A 00 00 00 00 00 00 00.
std::string Int32s(std::initializer_list<std::int32_t> values)
{
    std::string out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(std::uint32_t(v) >> (8 * i)));
    return out;
}

// All records go into one archive in list order, so two lists compare equal only when every record
// writes the same bytes in the same sequence.
template <class T>
std::string BytesOf(const OwningList<T>& list)
{
    CArchive ar;
    for (const auto& rec : list) rec->Serialize(ar);
    return std::string(ar.Buffer().begin(), ar.Buffer().end());
}

TEST(TableFiles, EmptyTablesAreTheirHeadersOnly)
{
    TempFolder dir;
    ASSERT_TRUE(WriteProgramFile(dir.File("a.CSM"), {}));
    ASSERT_TRUE(WriteItemTableFile(dir.File("a.cs2"), {}));
    ASSERT_TRUE(WriteRateFile(dir.File("WNGLFOL.LIB"), RateGroups{}));
    // An empty table is only its header: a leading 10, then zeros, two for the program file, one
    // for the item table and seven for the rate file.
    EXPECT_EQ(dir.Read("a.CSM"), Int32s({10, 0, 0}));
    EXPECT_EQ(dir.Read("a.cs2"), Int32s({10, 0}));
    EXPECT_EQ(dir.Read("WNGLFOL.LIB"), Int32s({10, 0, 0, 0, 0, 0, 0, 0}));

    // Reading an empty program empties the table.
    OwningList<CZJO> rows;
    rows.push_back(Row("A", "旧", "1"));
    // The row pushed before the read is gone afterwards, so a read replaces the list instead of
    // appending to it.
    EXPECT_EQ(ReadProgramFile(dir.File("a.CSM"), rows), TableFileStatus::Read);
    EXPECT_TRUE(rows.empty());
}

TEST(TableFiles, WrittenTablesReadBackWhole)
{
    TempFolder dir;
    OwningList<CZJO> rows;
    rows.push_back(Row("A", "BH 措施项目费", "A1+A2"));
    rows.push_back(Row("A1", "环境保护", "GCSTF*0.01"));
    OwningList<CQDXMO> items;
    items.push_back(Item("1", "脚手架费", 2));
    items.push_back(Item("2", "模板"));
    const RateGroups rates = SampleRates();
    ASSERT_TRUE(WriteProgramFile(dir.File("p.QTM"), rows));
    ASSERT_TRUE(WriteItemTableFile(dir.File("t.LXM"), items));
    ASSERT_TRUE(WriteRateFile(dir.File("r.LIB"), rates));

    OwningList<CZJO> rowsBack;
    OwningList<CQDXMO> itemsBack;
    RateGroups ratesBack;
    ASSERT_EQ(ReadProgramFile(dir.File("p.QTM"), rowsBack), TableFileStatus::Read);
    ASSERT_EQ(ReadItemTableFile(dir.File("t.LXM"), itemsBack), TableFileStatus::Read);
    ASSERT_EQ(ReadRateFile(dir.File("r.LIB"), ratesBack), TableFileStatus::Read);
    EXPECT_EQ(BytesOf(rowsBack), BytesOf(rows));
    EXPECT_EQ(BytesOf(itemsBack), BytesOf(items));
    ASSERT_EQ(itemsBack[0]->m_pQuotaItems.size(), 2u);  // a default table may carry quota items
    for (int g = 0; g < kRateGroupCount; ++g) {
        EXPECT_EQ(BytesOf(ratesBack[g]), BytesOf(rates[g])) << "group " << g;
        // Group g of the sample holds g + 1 rates, so a group that was swapped or shifted also
        // shows up as a size mismatch.
        EXPECT_EQ(ratesBack[g].size(), std::size_t(g + 1));
    }
}

// Damaged files change nothing and say so; a missing file is told apart.
TEST(TableFiles, DamagedOrMissingFilesLeaveTheTable)
{
    TempFolder dir;
    OwningList<CZJO> good;
    good.push_back(Row("A", "规费", "GCSTF"));
    ASSERT_TRUE(WriteProgramFile(dir.File("good.GFM"), good));
    const std::string whole = dir.Read("good.GFM");

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"header only", Int32s({10, 0})},
        {"negative count", Int32s({10, 0, -1})},
        {"count beyond the file", Int32s({10, 0, 1000})},
        {"cut inside the row", whole.substr(0, whole.size() - 3)},
        {"a byte after the last row", whole + "\x01"},
        {"count 0, a row after it", Int32s({10, 0, 0}) + whole.substr(12)},
    };
    for (const auto& c : cases) {
        dir.Write("bad.GFM", c.bytes);
        OwningList<CZJO> rows;
        rows.push_back(Row("X", "原有", "1"));
        std::string why;
        // A Damaged status must come with a reason, and the row already in the list must survive.
        EXPECT_EQ(ReadProgramFile(dir.File("bad.GFM"), rows, &why), TableFileStatus::Damaged) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0]->m_strCode, "X") << c.what;
    }

    OwningList<CQDXMO> items;
    items.push_back(Item("1", "原有"));
    EXPECT_EQ(ReadItemTableFile(dir.File("none.cs2"), items), TableFileStatus::Missing);
    // The header announces two items but only one byte follows it.
    dir.Write("bad.cs2", Int32s({10, 2}) + "\x0a");
    EXPECT_EQ(ReadItemTableFile(dir.File("bad.cs2"), items), TableFileStatus::Damaged);
    EXPECT_EQ(items.size(), 1u);
    dir.Write("bad.cs2", Int32s({10, 0, 0}));  // an empty table and four bytes more
    EXPECT_EQ(ReadItemTableFile(dir.File("bad.cs2"), items), TableFileStatus::Damaged);
    EXPECT_EQ(items.size(), 1u);

    RateGroups rates = SampleRates();
    // The rate file is rejected and group 6 still holds the seven sample rates from before the
    // read.
    dir.Write("bad.LIB", Int32s({10, 0, 0, 0}));  // three of the seven groups
    EXPECT_EQ(ReadRateFile(dir.File("bad.LIB"), rates), TableFileStatus::Damaged);
    EXPECT_EQ(rates[6].size(), 7u);
    dir.Write("bad.LIB", Int32s({10, 0, 0, 0, 0, 0, 0, 0, 0}));  // seven empty groups and more
    EXPECT_EQ(ReadRateFile(dir.File("bad.LIB"), rates), TableFileStatus::Damaged);
    EXPECT_EQ(rates[6].size(), 7u);
}

}  // namespace

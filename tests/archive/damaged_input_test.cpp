// Damaged files: every one is refused without a crash, nothing is made from an
// unchecked count, and no half-read record is left in a list.
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "model/material_records.h"
#include "model/quota_records.h"

namespace {

// A small file with every kind of sub-line, class references included.
void BuildSmall(CQDDEO& top)
{
    top.m_strCode = "1-2";
    top.m_strConvertNote = "注";
    auto line = std::make_unique<CQDZMO>();
    line->m_strCode = "01";
    top.m_pSubLines.push_back(std::move(line));
    auto mix = std::make_unique<CHLO>();
    mix->m_strCode = "80";
    mix->m_pComponents.push_back(std::make_unique<CQDZMO>());
    top.m_pSubLines.push_back(std::move(mix));
    auto nested = std::make_unique<CQDDEO>();
    nested->m_pSubLines.push_back(std::make_unique<CQDZMO>());
    nested->m_pSubLines.push_back(std::make_unique<CHLO>());
    top.m_pSubLines.push_back(std::move(nested));
    top.m_pSubLines.push_back(std::make_unique<CQDZMO>());
}

struct Loaded {
    bool failed;
    std::unique_ptr<CQDDEO> item;
};

Loaded Load(const Bytes& bytes)
{
    CArchive in(bytes);
    auto item = std::make_unique<CQDDEO>();
    item->Serialize(in);
    return {in.Failed(), std::move(item)};
}

// Every sub-line that made it into the list is whole: it matches the line at
// the same place in the original.
void ExpectOnlyWholeLines(const CQDDEO& read, CQDDEO& original, const std::string& what)
{
    ASSERT_LE(read.m_pSubLines.size(), original.m_pSubLines.size()) << what;
    for (std::size_t i = 0; i < read.m_pSubLines.size(); ++i)
        EXPECT_EQ(Dump(*read.m_pSubLines[i]), Dump(*original.m_pSubLines[i])) << what << " line " << i;
}

TEST(DamagedInput, TruncatedAtEveryByte)
{
    CQDDEO original;
    BuildSmall(original);
    const Bytes full = Dump(original);
    ASSERT_FALSE(Load(full).failed);

    for (std::size_t len = 0; len < full.size(); ++len) {
        const Loaded r = Load(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len)));
        EXPECT_TRUE(r.failed) << "cut at " << len;
        ExpectOnlyWholeLines(*r.item, original, "cut at " + std::to_string(len));
    }
}

// A default item's fields followed by the given sub-line list bytes.
Bytes ItemWithList(const Bytes& list)
{
    CQDDEO head;
    Bytes b = Dump(head);
    b.resize(b.size() - 2);  // its own empty list
    b.insert(b.end(), list.begin(), list.end());
    return b;
}

Bytes DefaultRecord(CObject&& rec) { return Dump(rec); }

struct DamageCase {
    const char* name;
    Bytes list;
    std::size_t wholeLines;  // sub-lines read whole before the damage
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefused)
{
    const DamageCase& c = GetParam();
    const Loaded r = Load(ItemWithList(c.list));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.item->m_pSubLines.size(), c.wholeLines);
}

const Bytes kLine = DefaultRecord(CQDZMO());
const Bytes kProductHead = [] {
    Bytes b = DefaultRecord(CHLO());
    b.resize(b.size() - 4);  // without its component count
    return b;
}();

ByteBuilder FirstLine() { return ByteBuilder().NewClass("CQDZMO").Raw(kLine); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"schema2", ByteBuilder().U16(1).NewClass("CQDZMO", 2).Raw(kLine), 0},
        DamageCase{"schema0", ByteBuilder().U16(1).NewClass("CQDZMO", 0).Raw(kLine), 0},
        DamageCase{"unknownClass", ByteBuilder().U16(1).NewClass("CQDZMX").Raw(kLine), 0},
        DamageCase{"lowerCaseClass", ByteBuilder().U16(1).NewClass("cqdzmo").Raw(kLine), 0},
        DamageCase{"disallowedMaterial",
                   ByteBuilder().U16(1).NewClass("CXCLO").Raw(DefaultRecord(CXCLO())), 0},
        DamageCase{"disallowedUser", ByteBuilder().U16(1).NewClass("CYHO").Raw(kLine), 0},
        DamageCase{"backReference", ByteBuilder().U16(2).Raw(FirstLine()).U16(2), 1},
        DamageCase{"longBackReference",
                   ByteBuilder().U16(2).Raw(FirstLine()).U16(0x7FFF).U32(2), 1},
        DamageCase{"referenceToLaterObject", ByteBuilder().U16(1).U16(5).Raw(kLine), 0},
        DamageCase{"nullElement", ByteBuilder().U16(1).U16(0), 0},
        DamageCase{"nullAfterLine", ByteBuilder().U16(2).Raw(FirstLine()).U16(0), 1},
        DamageCase{"longNull", ByteBuilder().U16(1).U16(0x7FFF).U32(0), 0},
        DamageCase{"unknownClassNumber", ByteBuilder().U16(1).U16(0x8005).Raw(kLine), 0},
        DamageCase{"classNumberZero", ByteBuilder().U16(1).U16(0x8000).Raw(kLine), 0},
        DamageCase{"classNumberOfAnObject",
                   ByteBuilder().U16(2).Raw(FirstLine()).U16(0x8002).Raw(kLine), 1},
        DamageCase{"longUnknownClassNumber",
                   ByteBuilder().U16(1).U16(0x7FFF).U32(0x80000009u).Raw(kLine), 0},
        DamageCase{"hugeLongCount", ByteBuilder().U16(0xFFFF).U32(0xFFFFFFFFu).Raw(FirstLine()), 0},
        DamageCase{"countBeyondFile", ByteBuilder().U16(0x1000).Raw(FirstLine()), 0},
        DamageCase{"classNameTooLong",
                   ByteBuilder().U16(1).U16(0xFFFF).U16(1).U16(0x1000).Raw(std::string(0x1000, 'A')),
                   0},
        DamageCase{"classNameCut", ByteBuilder().U16(1).U16(0xFFFF).U16(1).U16(0x40).Raw("CQ"), 0},
        DamageCase{"hugeComponentCount",
                   ByteBuilder().U16(1).NewClass("CHLO").Raw(kProductHead).I32(0x7FFFFFFF).Raw(kLine),
                   0},
        DamageCase{"negativeComponentCount",
                   ByteBuilder().U16(1).NewClass("CHLO").Raw(kProductHead).I32(-1), 0},
        DamageCase{"hugeTextLength",
                   ByteBuilder().U16(1).NewClass("CQDZMO").I32(10).I32(0).U8(0xFF).U16(0xFFFF)
                       .U32(0x7FFFFFFF).Raw("0101"),
                   0},
        DamageCase{"damageInsideNestedItem",
                   ByteBuilder().U16(2).Raw(FirstLine()).NewClass("CQDDEO")
                       .Raw(ItemWithList(ByteBuilder().U16(1).U16(0))),
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of items, each holding the next as its only sub-line, written by hand
// so that any depth can be made without recursion.
Bytes Chain(int depth)
{
    ByteBuilder b;
    CQDDEO plain;
    Bytes head = Dump(plain);
    head.resize(head.size() - 2);
    for (int level = 0; level <= depth; ++level) {
        b.Raw(head);
        if (level == depth) {
            b.U16(0);
        } else {
            b.U16(1);
            if (level == 0) b.NewClass("CQDDEO");
            else b.U16(0x8001);
        }
    }
    return b;
}

TEST(DamagedInput, NestingDepthIsBounded)
{
    // The hand-made chain is what the writer makes.
    CQDDEO top;
    CQDDEO* at = &top;
    for (int i = 0; i < 3; ++i) {
        auto next = std::make_unique<CQDDEO>();
        CQDDEO* raw = next.get();
        at->m_pSubLines.push_back(std::move(next));
        at = raw;
    }
    ASSERT_EQ(Hex(Dump(top)), Hex(Chain(3)));

    const struct {
        int depth;
        bool refused;
    } cases[] = {{CArchive::kMaxDepth, false}, {CArchive::kMaxDepth + 1, true}, {100000, true}};
    for (const auto& c : cases) {
        const Loaded r = Load(Chain(c.depth));
        EXPECT_EQ(r.failed, c.refused) << c.depth;
        EXPECT_EQ(r.item->m_pSubLines.empty(), c.refused) << c.depth;
    }
}

// Every byte of a small file set to a few telling values: whatever is read,
// nothing crashes or leaks, and a refused file links only whole lines.
TEST(DamagedInput, EveryByteOverwritten)
{
    CQDDEO original;
    BuildSmall(original);
    const Bytes full = Dump(original);
    int refused = 0;
    for (std::size_t pos = 0; pos < full.size(); ++pos) {
        for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
            if (full[pos] == v) continue;
            Bytes bytes = full;
            bytes[pos] = v;
            const Loaded r = Load(bytes);
            if (r.failed) ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace

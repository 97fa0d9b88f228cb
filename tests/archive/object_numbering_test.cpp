// Class and object numbers past 0x7FFF: a large project's sub-lines push the
// numbering beyond the short tag, and class references take the long form.
#include <gtest/gtest.h>

#include <algorithm>

#include "byte_builder.h"
#include "model/quota_records.h"

namespace {

// Numbers: class CQDZMO 1, lines 2..32765, class CHLO 0x7FFE, a product 0x7FFF,
// class CQDDEO 0x8000, an item 0x8001, then more objects.
constexpr int kLines = 0x7FFC;

TEST(ObjectNumbering, LongFormsWhereTheNumberingCrosses7FFF)
{
    CQDDEO top;
    for (int i = 0; i < kLines; ++i) {
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = std::to_string(i);
        top.m_pSubLines.push_back(std::move(line));
    }
    const std::size_t firstCrossing = top.m_pSubLines.size();
    top.m_pSubLines.push_back(std::make_unique<CHLO>());    // new class 0x7FFE, object 0x7FFF
    top.m_pSubLines.push_back(std::make_unique<CQDDEO>());  // new class 0x8000, object 0x8001
    top.m_pSubLines.push_back(std::make_unique<CHLO>());    // class 0x7FFE: still short
    top.m_pSubLines.push_back(std::make_unique<CQDDEO>());  // class 0x8000: long form
    top.m_pSubLines.push_back(std::make_unique<CQDZMO>());  // class 1: short
    auto nested = std::make_unique<CQDDEO>();
    nested->m_pSubLines.push_back(std::make_unique<CQDDEO>());  // long form inside a nested list
    top.m_pSubLines.push_back(std::move(nested));
    ASSERT_GT(top.m_pSubLines.size(), 32767u);

    CArchive ar;
    top.Serialize(ar);

    // The sub-line records' own bytes, written with the tags in between.
    const Bytes product = Dump(*top.m_pSubLines[firstCrossing]);
    const Bytes item = Dump(*top.m_pSubLines[firstCrossing + 1]);
    const Bytes line = Dump(*top.m_pSubLines[firstCrossing + 4]);
    const Bytes innerItem = Dump(*static_cast<CQDDEO&>(*top.m_pSubLines.back()).m_pSubLines[0]);
    Bytes nestedHead = Dump(*top.m_pSubLines.back());
    // Without its list: count, new class tag of CQDDEO and the inner item.
    nestedHead.resize(nestedHead.size() - 2 - 12 - innerItem.size());

    const Bytes expectedTail = ByteBuilder()
        .NewClass("CHLO").Raw(product)
        .NewClass("CQDDEO").Raw(item)
        .HexBytes("FE FF").Raw(product)
        .HexBytes("FF 7F 00 80 00 80").Raw(item)
        .HexBytes("01 80").Raw(line)
        .HexBytes("FF 7F 00 80 00 80").Raw(nestedHead)
        .HexBytes("01 00 FF 7F 00 80 00 80").Raw(innerItem);
    const Bytes& all = ar.Buffer();
    ASSERT_GT(all.size(), expectedTail.size());
    const Bytes tail(all.end() - static_cast<std::ptrdiff_t>(expectedTail.size()), all.end());
    EXPECT_EQ(Hex(tail), Hex(expectedTail));
    // The list count itself takes the short form (below 0xFFFF).
    EXPECT_EQ(top.m_pSubLines.size(), static_cast<std::size_t>(kLines + 6));

    // Read back with the same numbering.
    CArchive in(all);
    CQDDEO read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Dump(read), all);
    ASSERT_EQ(read.m_pSubLines.size(), top.m_pSubLines.size());
    const char* expectedClasses[] = {"CHLO", "CQDDEO", "CHLO", "CQDDEO", "CQDZMO", "CQDDEO"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(read.m_pSubLines[firstCrossing + i]->GetRuntimeClass()->m_lpszClassName,
                     expectedClasses[i]);
    EXPECT_EQ(static_cast<CQDZMO&>(*read.m_pSubLines[kLines - 1]).m_strCode,
              std::to_string(kLines - 1));
}

// More than 65534 sub-lines take the long count form, and object numbers run
// far past the 16-bit range.
TEST(ObjectNumbering, LongCountAndManyObjects)
{
    CQDDEO top;
    for (int i = 0; i < 70000; ++i) top.m_pSubLines.push_back(std::make_unique<CQDZMO>());
    top.m_pSubLines.push_back(std::make_unique<CHLO>());  // new class numbered 70002
    top.m_pSubLines.push_back(std::make_unique<CHLO>());

    CArchive ar;
    top.Serialize(ar);
    const Bytes longCount = ByteBuilder().HexBytes("FF FF 72 11 01 00 FF FF 01 00 06 00");
    const Bytes& all = ar.Buffer();
    EXPECT_NE(std::search(all.begin(), all.end(), longCount.begin(), longCount.end()), all.end());
    const Bytes product = Dump(*top.m_pSubLines.back());
    const Bytes lastTag = ByteBuilder().HexBytes("FF 7F").U32(0x80000000u | 70002).Raw(product);
    EXPECT_TRUE(std::equal(lastTag.rbegin(), lastTag.rend(), all.rbegin()));

    CArchive in(all);
    CQDDEO read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    EXPECT_EQ(read.m_pSubLines.size(), 70002u);
    EXPECT_TRUE(read.m_pSubLines.back()->IsKindOf(KV_RUNTIME_CLASS(CHLO)));
}

}  // namespace

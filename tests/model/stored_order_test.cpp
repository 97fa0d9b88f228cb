// The stored field order of the bill, part, catalogue, bill-guide, measure(一)
// and fee-rate records. Project, catalogue and table files rely on it byte for
// byte, and a round trip through the same Serialize cannot see two fields that
// changed places. So each record is filled with a distinct value in every stored
// field, written, and compared with bytes laid out here by hand in the order the
// files hold; the hand-built bytes are then read back into a fresh record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected archive bytes, built without CArchive. Every run of bytes carries the
// name of the field it stands for, so a mismatch names the first field out of
// place.
class Expected {
public:
    // Writes the value low byte first; the cast to unsigned keeps negatives as two's complement,
    // so 10 gives 0A 00 00 00 and -1 gives FF FF FF FF.
    Expected& I32(const std::string& field, std::int32_t v)
    {
        // The mark is taken before any byte is pushed, so it records the offset where this field
        // starts.
        Mark(field);
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    Expected& F64(const std::string& field, double v)
    {
        Mark(field);
        // memcpy copies the double's bit pattern into an integer without breaking aliasing rules;
        // 7.5 is 0x401E000000000000 and is laid out as 00 00 00 00 00 00 1E 40.
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    // A short text: its GBK byte count in one byte, then the GBK bytes.
    Expected& Text(const std::string& field, const std::string& utf8)
    {
        // The check only records a failure, it does not stop; a longer text would still be
        // appended, with only the low eight bits of its size in the length byte.
        const std::string gbk = Utf8ToGbk(utf8);
        EXPECT_LT(gbk.size(), 255u) << field << " is too long for a one-byte length";
        Mark(field);
        // The length counts GBK bytes, not characters: the two-character "部分" gives 04 and then
        // four bytes.
        m_bytes.push_back(static_cast<std::uint8_t>(gbk.size()));
        m_bytes.insert(m_bytes.end(), gbk.begin(), gbk.end());
        return *this;
    }
    // A string array: a uint16 count (the arrays here are short), then each text.
    Expected& StringArray(const std::string& field, const std::vector<std::string>& texts)
    {
        // The count takes two bytes, low first, so three lines give 03 00; each element is then
        // named by its index, so a mismatch can point at "m_arrLines[1]".
        Mark(field + " count");
        m_bytes.push_back(static_cast<std::uint8_t>(texts.size() & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(texts.size() >> 8));
        for (std::size_t i = 0; i < texts.size(); ++i)
            Text(field + "[" + std::to_string(i) + "]", texts[i]);
        return *this;
    }
    // A nested record laid out by hand elsewhere in this file.
    Expected& Record(const std::string& prefix, const Expected& rec)
    {
        // The nested marks are shifted by the current size before the nested bytes are appended,
        // so a mismatch inside it is named as, for example, "m_pBillItems[0].m_strCode".
        for (const auto& [offset, field] : rec.m_marks)
            m_marks.emplace_back(m_bytes.size() + offset, prefix + "." + field);
        m_bytes.insert(m_bytes.end(), rec.m_bytes.begin(), rec.m_bytes.end());
        return *this;
    }
    // A nested record whose own field order is pinned by the archive tests.
    Expected& Whole(const std::string& field, const Bytes& bytes)
    {
        // Only one mark is taken for the whole run, so a difference anywhere inside it is reported
        // under this one field name.
        Mark(field);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    const Bytes& bytes() const { return m_bytes; }

    // Takes the last mark that starts at or before the offset, which works because marks are
    // appended in byte order; with marks at 0, 4 and 8, offset 6 names the field marked at 4, and
    // an offset past the end keeps the default name.
    std::string FieldAt(std::size_t offset) const
    {
        std::string name = "(after the last field)";
        for (const auto& [start, field] : m_marks)
            if (start <= offset && offset < m_bytes.size()) name = field;
        return name;
    }

private:
    void Mark(const std::string& field) { m_marks.emplace_back(m_bytes.size(), field); }

    Bytes m_bytes;
    // Pairs of start offset and field name, in the order the fields were appended.
    std::vector<std::pair<std::size_t, std::string>> m_marks;
};

// Prints up to count bytes as uppercase hex pairs separated by spaces and stops early at the end
// of the buffer, so {0x0A, 0x00} prints "0A 00".
std::string Hex(const Bytes& b, std::size_t from, std::size_t count)
{
    std::ostringstream out;
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = from; i < b.size() && i < from + count; ++i)
        out << (i > from ? " " : "") << digits[b[i] >> 4] << digits[b[i] & 15];
    return out.str();
}

// Succeeds when the written bytes are the expected ones; otherwise names the
// first field where the written record leaves the stored order.
::testing::AssertionResult InStoredOrder(const Bytes& written, const Expected& expected)
{
    const Bytes& want = expected.bytes();
    std::size_t i = 0;
    while (i < written.size() && i < want.size() && written[i] == want[i]) ++i;
    // Success needs both a full match and equal lengths; a written record that is a prefix of the
    // expected one fails at its own length.
    if (i == written.size() && i == want.size()) return ::testing::AssertionSuccess();
    // The dump starts eight bytes before the mismatch so the end of the preceding field is
    // visible; a mismatch at byte 20 shows bytes 12 to 35, one at byte 5 starts at byte 0.
    const std::size_t from = i < 8 ? 0 : i - 8;
    return ::testing::AssertionFailure()
           << "STORED ORDER BROKEN: the written record differs from the stored order at byte " << i
           << ", where the file holds " << expected.FieldAt(i) << " (written " << written.size()
           << " bytes, expected " << want.size() << ")\n  written  from byte " << from << ": "
           << Hex(written, from, 24) << "\n  expected from byte " << from << ": "
           << Hex(want, from, 24);
}

template <class T>
Bytes Written(T& rec)
{
    // A default-built archive is the writing side here; Buffer() returns what Serialize put into
    // it.
    CArchive ar;
    rec.Serialize(ar);
    return ar.Buffer();
}

// Reads the bytes into the record; every byte must be consumed.
template <class T>
::testing::AssertionResult ReadInto(const Bytes& bytes, T& rec)
{
    // An archive built from bytes is the reading side, and the same Serialize then fills the
    // record from it.
    CArchive ar(bytes);
    rec.Serialize(ar);
    if (ar.Failed()) return ::testing::AssertionFailure() << "read failed: " << ar.FailReason();
    // Bytes left over mean the record read fewer fields than the hand-built layout holds, which
    // would be missed if only the read values were checked.
    if (!ar.AtEnd())
        return ::testing::AssertionFailure() << "read stopped at byte " << ar.Position() << " of "
                                             << bytes.size();
    return ::testing::AssertionSuccess();
}

// ---- nested records ----

// A quota item; its own bytes are pinned by the archive tests, here it only has
// to land in the right list at the right place.
std::unique_ptr<CQDDEO> Quota(const std::string& code)
{
    // Every stored text gets a value so the quota bytes are not trivially short; QuotaBytes
    // produces the same bytes for the same code, which is what lets the tests place them with
    // Whole.
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = code;
    q->m_strName = "子目" + code;
    q->m_strUnit = "m3";
    q->m_strQuantityExpr = "2.5";
    return q;
}

Bytes QuotaBytes(const std::string& code) { return Written(*Quota(code)); }

// BillItemBytes must mirror every value set here; changing one without the other breaks the Part
// test.
std::unique_ptr<CQDXMO> BillItem(const std::string& code)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_nVersion = 12;
    item->m_nKind = 1;
    item->m_strCode = code;
    item->m_strName = "清单" + code;
    item->m_strUnit = "m2";
    item->m_strText = "说明" + code;
    item->m_strQuantityExpr = "3*4";
    item->m_nReserved = 55;
    item->m_pQuotaItems.push_back(Quota(code + "-q"));
    return item;
}

Expected BillItemBytes(const std::string& code)
{
    Expected e;
    // A bill item stores m_nReserved after the texts and before its quota count, which is a 32-bit
    // integer followed by each quota's own bytes.
    e.I32("m_nVersion", 12)
        .I32("m_nKind", 1)
        .Text("m_strCode", code)
        .Text("m_strName", "清单" + code)
        .Text("m_strUnit", "m2")
        .Text("m_strText", "说明" + code)
        .Text("m_strQuantityExpr", "3*4")
        .I32("m_nReserved", 55)
        .I32("m_pQuotaItems count", 1)
        .Whole("m_pQuotaItems[0]", QuotaBytes(code + "-q"));
    return e;
}

std::unique_ptr<CXCLO> Material(const std::string& code)
{
    auto m = std::make_unique<CXCLO>();
    m->m_nVersion = 10;  // written as 11 all the same
    m->m_nKind = 2;
    m->m_strCode = code;
    m->m_strName = "螺纹钢";
    m->m_strSpec = "Φ12";
    m->m_strUnit = "t";
    m->m_dBasePrice = 3800;
    m->m_dPrice = 4100.5;
    m->m_strCategory = "材料";
    m->m_strNature = "主材";
    m->m_dQuantity = 1.25;
    m->m_dAmount = 5125.625;
    return m;
}

Expected MaterialBytes(const std::string& code)
{
    Expected e;
    // The stored order differs from the order the fields are set in Material: m_strNature comes
    // right after the two prices, and m_strCategory is stored last, after m_dAmount.
    e.I32("m_nVersion", 11)
        .I32("m_nKind", 2)
        .Text("m_strCode", code)
        .Text("m_strName", "螺纹钢")
        .Text("m_strSpec", "Φ12")
        .Text("m_strUnit", "t")
        .F64("m_dBasePrice", 3800)
        .F64("m_dPrice", 4100.5)
        .Text("m_strNature", "主材")
        .F64("m_dQuantity", 1.25)
        .F64("m_dAmount", 5125.625)
        .Text("m_strCategory", "材料");
    return e;
}

std::unique_ptr<CCSXMYS> Element(const std::string& code, double rate)
{
    // m_strTemp and m_nTemp get values so that writing them would shift the bytes; ElementBytes
    // holds none for them.
    auto e = std::make_unique<CCSXMYS>();
    e->m_nVersion = 11;
    e->m_nKind = 4;
    e->m_strCode = code;
    e->m_strName = "措施" + code;
    e->m_dReserved = 0.5;
    e->m_dRate = rate;
    e->m_dAmount = rate * 100;
    e->m_strTemp = "不存";  // run time
    e->m_nTemp = 99;        // run time
    return e;
}

Expected ElementBytes(const std::string& code, double rate)
{
    // m_dAmount is rate times 100, so rate 1.5 stores 150.
    Expected e;
    e.I32("m_nVersion", 11)
        .I32("m_nKind", 4)
        .Text("m_strCode", code)
        .Text("m_strName", "措施" + code)
        .F64("m_dReserved", 0.5)
        .F64("m_dRate", rate)
        .F64("m_dAmount", rate * 100);
    return e;
}

std::unique_ptr<CNLO> Group(const std::string& name, std::vector<std::string> lines)
{
    auto g = std::make_unique<CNLO>();
    g->m_nVersion = 3;  // written as 10
    g->m_nKind = 2;
    g->m_strName = name;
    g->m_arrLines = std::move(lines);
    g->m_nItemData = 42;  // run time
    return g;
}

Expected GroupBytes(const std::string& name, const std::vector<std::string>& lines)
{
    Expected e;
    // The version is written as 10 whatever the record held, and the lines use the two-byte count,
    // not a 32-bit one.
    e.I32("m_nVersion", 10).I32("m_nKind", 2).Text("m_strName", name).StringArray("m_arrLines", lines);
    return e;
}

// ---- tests ----

TEST(StoredOrder, BillItem)
{
    // Every stored field has a value distinct from the others, so two fields that swap places
    // change the bytes.
    CQDXMO item;
    item.m_nVersion = 13;
    item.m_nKind = 3;
    item.m_strCode = "010101001001";
    item.m_strName = "平整场地";
    item.m_strUnit = "m2";
    item.m_strText = "备注";
    item.m_strQuantityExpr = "12.5*4";
    item.m_nReserved = 77;
    item.m_strTemp = "临时";  // run time, not stored
    item.m_pQuotaItems.push_back(Quota("1-1"));
    item.m_pQuotaItems.push_back(Quota("1-2"));

    Expected expected;
    // After the 32-bit quota count, each quota follows as its own run with no tag between them.
    expected.I32("m_nVersion", 13)
        .I32("m_nKind", 3)
        .Text("m_strCode", "010101001001")
        .Text("m_strName", "平整场地")
        .Text("m_strUnit", "m2")
        .Text("m_strText", "备注")
        .Text("m_strQuantityExpr", "12.5*4")
        .I32("m_nReserved", 77)
        .I32("m_pQuotaItems count", 2)
        .Whole("m_pQuotaItems[0]", QuotaBytes("1-1"))
        .Whole("m_pQuotaItems[1]", QuotaBytes("1-2"));
    EXPECT_TRUE(InStoredOrder(Written(item), expected));

    CQDXMO read;
    read.m_pQuotaItems.push_back(Quota("stale"));  // reading replaces the list
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 13);
    EXPECT_EQ(read.m_nKind, 3);
    EXPECT_EQ(read.m_strCode, "010101001001");
    EXPECT_EQ(read.m_strName, "平整场地");
    EXPECT_EQ(read.m_strUnit, "m2");
    EXPECT_EQ(read.m_strText, "备注");
    EXPECT_EQ(read.m_strQuantityExpr, "12.5*4");
    EXPECT_EQ(read.m_nReserved, 77);
    EXPECT_EQ(read.m_strTemp, "");
    // A size of 2 also shows the stale entry pushed before reading did not survive.
    ASSERT_EQ(read.m_pQuotaItems.size(), 2u);
    EXPECT_EQ(read.m_pQuotaItems[0]->m_strCode, "1-1");
    EXPECT_EQ(read.m_pQuotaItems[1]->m_strCode, "1-2");
    // Reading sets each quota's back pointer to the bill item that owns it and leaves the part
    // pointer null, since this item is not inside a part.
    for (const auto& q : read.m_pQuotaItems) {
        EXPECT_EQ(q->m_pParentItem, &read);
        EXPECT_EQ(q->m_pParentPart, nullptr);
    }
}

// Quota items ahead of bill items ahead of materials, then the measure(一)
// template's own fields straight after, with neither a count nor a tag.
TEST(StoredOrder, Part)
{
    // The test writes through m_pMeasure1 without creating it, so it relies on a newly built part
    // already owning a measure(一) template.
    CWNBFO part;
    part.m_nVersion = 14;
    part.m_nKind = 1;
    part.m_strNumber = "一";
    part.m_strName = "部分";
    part.m_strCategory = "建筑二类";
    part.m_pQuotaItems.push_back(Quota("2-5"));
    part.m_pBillItems.push_back(BillItem("B1"));
    part.m_pBillItems.push_back(BillItem("B2"));
    part.m_pMaterials.push_back(Material("0101"));
    part.m_pMaterials.push_back(Material("0102"));
    part.m_pMaterials.push_back(Material("0103"));
    part.m_pMeasure1->m_nVersion = 15;
    part.m_pMeasure1->m_nKind = 6;
    part.m_pMeasure1->m_strCode = "CS";
    part.m_pMeasure1->m_strCategory = "建筑一类";
    part.m_pMeasure1->m_dSubtotal = 321.75;
    part.m_pMeasure1->m_pElements.push_back(Element("E1", 1.5));
    // m_pMainMaterials has no bytes in the expected layout and must come back empty after reading.
    part.m_pMainMaterials.push_back(Material("0999"));  // run-time summary, not stored

    Expected measure1;
    // The template is laid out on its own and appended with Record, so a mismatch inside it is
    // named under "m_pMeasure1".
    measure1.I32("m_nVersion", 15)
        .I32("m_nKind", 6)
        .Text("m_strCode", "CS")
        .Text("m_strCategory", "建筑一类")
        .F64("m_dSubtotal", 321.75)
        .I32("m_pElements count", 1)
        .Record("m_pElements[0]", ElementBytes("E1", 1.5));
    Expected expected;
    expected.I32("m_nVersion", 14)
        .I32("m_nKind", 1)
        .Text("m_strNumber", "一")
        .Text("m_strName", "部分")
        .Text("m_strCategory", "建筑二类")
        .I32("m_pQuotaItems count", 1)
        .Whole("m_pQuotaItems[0]", QuotaBytes("2-5"))
        .I32("m_pBillItems count", 2)
        .Record("m_pBillItems[0]", BillItemBytes("B1"))
        .Record("m_pBillItems[1]", BillItemBytes("B2"))
        .I32("m_pMaterials count", 3)
        .Record("m_pMaterials[0]", MaterialBytes("0101"))
        .Record("m_pMaterials[1]", MaterialBytes("0102"))
        .Record("m_pMaterials[2]", MaterialBytes("0103"))
        .Record("m_pMeasure1", measure1);
    EXPECT_TRUE(InStoredOrder(Written(part), expected));

    CWNBFO read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 14);
    EXPECT_EQ(read.m_nKind, 1);
    EXPECT_EQ(read.m_strNumber, "一");
    EXPECT_EQ(read.m_strName, "部分");
    EXPECT_EQ(read.m_strCategory, "建筑二类");
    ASSERT_EQ(read.m_pQuotaItems.size(), 1u);
    EXPECT_EQ(read.m_pQuotaItems[0]->m_strCode, "2-5");
    // A quota item held directly by a part points back to that part after reading.
    EXPECT_EQ(read.m_pQuotaItems[0]->m_pParentPart, &read);
    ASSERT_EQ(read.m_pBillItems.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CQDXMO& item = *read.m_pBillItems[i];
        EXPECT_EQ(item.m_strCode, i == 0 ? "B1" : "B2");
        EXPECT_EQ(item.m_strText, i == 0 ? "说明B1" : "说明B2");
        EXPECT_EQ(item.m_nReserved, 55);
        // Bill items in a part point back to the part, and their own quota items point back to the
        // item, not the part.
        EXPECT_EQ(item.m_pParentPart, &read);
        ASSERT_EQ(item.m_pQuotaItems.size(), 1u);
        EXPECT_EQ(item.m_pQuotaItems[0]->m_pParentItem, &item);
    }
    ASSERT_EQ(read.m_pMaterials.size(), 3u);
    for (const char* code : {"0101", "0102", "0103"}) {
        // Reading also indexes materials by code, each code exactly once, so the map is checked
        // beside the list.
        ASSERT_EQ(read.m_mapMaterials.count(code), 1u) << code;
        const CXCLO& m = *read.m_mapMaterials.at(code);
        EXPECT_EQ(m.m_strCode, code);
        EXPECT_EQ(m.m_strSpec, "Φ12");
        EXPECT_EQ(m.m_strNature, "主材");
        EXPECT_EQ(m.m_strCategory, "材料");
        EXPECT_EQ(m.m_dBasePrice, 3800);
        EXPECT_EQ(m.m_dPrice, 4100.5);
        EXPECT_EQ(m.m_dQuantity, 1.25);
        EXPECT_EQ(m.m_dAmount, 5125.625);
    }
    // The list keeps file order alongside the map, so the first and last entries are checked by
    // position.
    EXPECT_EQ(read.m_pMaterials[0]->m_strCode, "0101");
    EXPECT_EQ(read.m_pMaterials[2]->m_strCode, "0103");
    EXPECT_TRUE(read.m_pMainMaterials.empty());
    // The template is read into the part's existing m_pMeasure1 object.
    const CCSXM& m1 = *read.m_pMeasure1;
    EXPECT_EQ(m1.m_nVersion, 15);
    EXPECT_EQ(m1.m_nKind, 6);
    EXPECT_EQ(m1.m_strCode, "CS");
    EXPECT_EQ(m1.m_strCategory, "建筑一类");
    EXPECT_EQ(m1.m_dSubtotal, 321.75);
    ASSERT_EQ(m1.m_pElements.size(), 1u);
    EXPECT_EQ(m1.m_pElements[0]->m_strCode, "E1");
}

TEST(StoredOrder, MeasureTemplateAndElements)
{
    CCSXM tmpl;
    tmpl.m_nVersion = 16;
    tmpl.m_nKind = 2;
    tmpl.m_strCode = "T01";
    tmpl.m_strCategory = "建筑二类";
    tmpl.m_dSubtotal = 987.25;
    tmpl.m_pElements.push_back(Element("E1", 1.5));
    tmpl.m_pElements.push_back(Element("E2", 2.75));

    Expected expected;
    expected.I32("m_nVersion", 16)
        .I32("m_nKind", 2)
        .Text("m_strCode", "T01")
        .Text("m_strCategory", "建筑二类")
        .F64("m_dSubtotal", 987.25)
        .I32("m_pElements count", 2)
        .Record("m_pElements[0]", ElementBytes("E1", 1.5))
        .Record("m_pElements[1]", ElementBytes("E2", 2.75));
    // The template stores its subtotal before the element count, and each element follows with no
    // tag.
    EXPECT_TRUE(InStoredOrder(Written(tmpl), expected));

    CCSXM read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 16);
    EXPECT_EQ(read.m_nKind, 2);
    EXPECT_EQ(read.m_strCode, "T01");
    EXPECT_EQ(read.m_strCategory, "建筑二类");
    EXPECT_EQ(read.m_dSubtotal, 987.25);
    ASSERT_EQ(read.m_pElements.size(), 2u);
    struct Want {
        const char* code;
        double rate;
    };
    const Want want[] = {{"E1", 1.5}, {"E2", 2.75}};
    for (std::size_t i = 0; i < 2; ++i) {
        const CCSXMYS& e = *read.m_pElements[i];
        SCOPED_TRACE(want[i].code);
        // Each element reads back the version 11 that was written.
        EXPECT_EQ(e.m_nVersion, 11);
        EXPECT_EQ(e.m_nKind, 4);
        EXPECT_EQ(e.m_strCode, want[i].code);
        EXPECT_EQ(e.m_strName, std::string("措施") + want[i].code);
        EXPECT_EQ(e.m_dReserved, 0.5);
        EXPECT_EQ(e.m_dRate, want[i].rate);
        EXPECT_EQ(e.m_dAmount, want[i].rate * 100);
        // The run-time fields come back empty and zero because no bytes hold them.
        EXPECT_EQ(e.m_strTemp, "");
        EXPECT_EQ(e.m_nTemp, 0);
    }

    // An element alone: the same bytes as inside the template.
    auto element = Element("E9", 4.25);
    // An element alone writes the same bytes as inside the template, so the template adds no
    // framing around its elements.
    EXPECT_TRUE(InStoredOrder(Written(*element), ElementBytes("E9", 4.25)));
}

TEST(StoredOrder, FeeRate)
{
    CGLFO rate;
    rate.m_nVersion = 17;
    rate.m_nKind = 5;
    rate.m_strCode = "R2";
    rate.m_strName = "利润二类";
    rate.m_dRate = 7.5;
    rate.m_strBase = "FY1+FY3";

    Expected expected;
    // The double rate sits between the two texts of name and base; m_strBase is the last stored
    // field.
    expected.I32("m_nVersion", 17)
        .I32("m_nKind", 5)
        .Text("m_strCode", "R2")
        .Text("m_strName", "利润二类")
        .F64("m_dRate", 7.5)
        .Text("m_strBase", "FY1+FY3");
    EXPECT_TRUE(InStoredOrder(Written(rate), expected));

    CGLFO read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 17);
    EXPECT_EQ(read.m_nKind, 5);
    EXPECT_EQ(read.m_strCode, "R2");
    EXPECT_EQ(read.m_strName, "利润二类");
    EXPECT_EQ(read.m_dRate, 7.5);
    EXPECT_EQ(read.m_strBase, "FY1+FY3");
}

// ---- catalogue trees: node fields, child count, then each child in full ----

std::unique_ptr<CCLMLO> MaterialNode(const std::string& code, std::int32_t kind, double price)
{
    auto n = std::make_unique<CCLMLO>();
    n->m_nVersion = 8;  // written as 10
    n->m_nKind = kind;
    n->m_strCode = code;
    n->m_strName = "名" + code;
    n->m_nReserved1 = 31;
    n->m_nReserved2 = 32;
    n->m_strUnit = "kg";
    n->m_strSpec = "规" + code;
    n->m_dPrice = price;
    n->m_strCategory = "机械";
    n->m_strNature = "性" + code;
    return n;
}

Expected MaterialNodeFields(const std::string& code, std::int32_t kind, double price)
{
    Expected e;
    // The two reserved integers lie between the name and the unit, and the price double lies
    // between spec and category.
    e.I32("m_nVersion", 10)
        .I32("m_nKind", kind)
        .Text("m_strCode", code)
        .Text("m_strName", "名" + code)
        .I32("m_nReserved1", 31)
        .I32("m_nReserved2", 32)
        .Text("m_strUnit", "kg")
        .Text("m_strSpec", "规" + code)
        .F64("m_dPrice", price)
        .Text("m_strCategory", "机械")
        .Text("m_strNature", "性" + code);
    return e;
}

template <class Node>
Node* AddChild(Node& parent, std::unique_ptr<Node> child)
{
    // The parent pointer is set before ownership moves into the list, because child is empty after
    // the move; the pointer returned stays valid only while the parent owns the child.
    child->m_pParent = &parent;
    parent.m_pChildren.push_back(std::move(child));
    return parent.m_pChildren.back().get();
}

// root
//   G1 (group)
//     M1 (material)
//   M2 (material)
TEST(StoredOrder, MaterialCatalogueTree)
{
    CCLMLO root;
    root.m_nVersion = 9;  // written as 10
    root.m_nKind = 1;
    root.m_strCode = "ROOT";
    root.m_strName = "材料目录";
    root.m_nReserved1 = 21;
    root.m_nReserved2 = 22;
    root.m_strUnit = "项";
    root.m_strSpec = "总";
    root.m_dPrice = 0.25;
    root.m_strCategory = "材料";
    root.m_strNature = "其他";
    // m_hItem points at a live object so that storing it would add bytes; after reading it must be
    // null.
    root.m_hItem = &root;  // run time, not stored
    CCLMLO* g1 = AddChild(root, MaterialNode("G1", 2, 0.5));
    AddChild(*g1, MaterialNode("M1", CCLMLO::kKindMaterial, 12.5));
    AddChild(root, MaterialNode("M2", CCLMLO::kKindMaterial, 99.75));

    Expected expected;
    // The tree is written depth first: a node's fields, its 32-bit child count, then each child in
    // full before the next sibling, so a leaf ends with count 0; here the counts run 2, 1, 0, 0.
    expected.I32("m_nVersion", 10)
        .I32("m_nKind", 1)
        .Text("m_strCode", "ROOT")
        .Text("m_strName", "材料目录")
        .I32("m_nReserved1", 21)
        .I32("m_nReserved2", 22)
        .Text("m_strUnit", "项")
        .Text("m_strSpec", "总")
        .F64("m_dPrice", 0.25)
        .Text("m_strCategory", "材料")
        .Text("m_strNature", "其他")
        .I32("child count", 2)
        .Record("G1", MaterialNodeFields("G1", 2, 0.5))
        .I32("G1.child count", 1)
        .Record("G1.M1", MaterialNodeFields("M1", CCLMLO::kKindMaterial, 12.5))
        .I32("G1.M1.child count", 0)
        .Record("M2", MaterialNodeFields("M2", CCLMLO::kKindMaterial, 99.75))
        .I32("M2.child count", 0);
    EXPECT_TRUE(InStoredOrder(Written(root), expected));

    CCLMLO read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 10);
    EXPECT_EQ(read.m_nKind, 1);
    EXPECT_EQ(read.m_strCode, "ROOT");
    EXPECT_EQ(read.m_strName, "材料目录");
    EXPECT_EQ(read.m_nReserved1, 21);
    EXPECT_EQ(read.m_nReserved2, 22);
    EXPECT_EQ(read.m_strUnit, "项");
    EXPECT_EQ(read.m_strSpec, "总");
    EXPECT_EQ(read.m_dPrice, 0.25);
    EXPECT_EQ(read.m_strCategory, "材料");
    EXPECT_EQ(read.m_strNature, "其他");
    EXPECT_EQ(read.m_hItem, nullptr);
    ASSERT_EQ(read.m_pChildren.size(), 2u);
    const CCLMLO& rg1 = *read.m_pChildren[0];
    const CCLMLO& rm2 = *read.m_pChildren[1];
    ASSERT_EQ(rg1.m_pChildren.size(), 1u);
    const CCLMLO& rm1 = *rg1.m_pChildren[0];
    struct Want {
        const CCLMLO* node;
        const char* code;
        std::int32_t kind;
        double price;
        const CCLMLO* parent;
    };
    // Reading rebuilds each node's parent pointer: M1 points to G1, and both G1 and M2 point to
    // the root.
    const Want want[] = {{&rg1, "G1", 2, 0.5, &read},
                         {&rm1, "M1", CCLMLO::kKindMaterial, 12.5, &rg1},
                         {&rm2, "M2", CCLMLO::kKindMaterial, 99.75, &read}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.code);
        EXPECT_EQ(w.node->m_nVersion, 10);
        EXPECT_EQ(w.node->m_nKind, w.kind);
        EXPECT_EQ(w.node->m_strCode, w.code);
        EXPECT_EQ(w.node->m_strName, std::string("名") + w.code);
        EXPECT_EQ(w.node->m_nReserved1, 31);
        EXPECT_EQ(w.node->m_nReserved2, 32);
        EXPECT_EQ(w.node->m_strUnit, "kg");
        EXPECT_EQ(w.node->m_strSpec, std::string("规") + w.code);
        EXPECT_EQ(w.node->m_dPrice, w.price);
        EXPECT_EQ(w.node->m_strCategory, "机械");
        EXPECT_EQ(w.node->m_strNature, std::string("性") + w.code);
        EXPECT_EQ(w.node->m_pParent, w.parent);
    }
    EXPECT_TRUE(rm2.m_pChildren.empty());
}

std::unique_ptr<CMLO> CatalogueNode(const std::string& code, std::int32_t kind, std::int32_t offset)
{
    auto n = std::make_unique<CMLO>();
    n->m_nVersion = 7;  // written as 10
    n->m_nKind = kind;
    n->m_strCode = code;
    n->m_strName = "节" + code;
    n->m_nOffset = offset;
    n->m_nReserved = 66;
    n->m_strUnit = "m3";
    n->m_strLabel = "目录";  // run time, not stored
    return n;
}

Expected CatalogueNodeFields(const std::string& code, std::int32_t kind, std::int32_t offset)
{
    Expected e;
    // The offset and reserved integers come before the unit, the only text after them.
    e.I32("m_nVersion", 10)
        .I32("m_nKind", kind)
        .Text("m_strCode", code)
        .Text("m_strName", "节" + code)
        .I32("m_nOffset", offset)
        .I32("m_nReserved", 66)
        .Text("m_strUnit", "m3");
    return e;
}

// root
//   A
//     A1
//     A2
//   B
TEST(StoredOrder, CatalogueTree)
{
    CMLO root;
    root.m_nVersion = 5;  // written as 10
    root.m_nKind = 3;
    root.m_strCode = "R";
    root.m_strName = "定额目录";
    root.m_nOffset = 4096;
    root.m_nReserved = 88;
    root.m_strUnit = "段";
    root.m_strLabel = "半成品";  // run time, not stored
    CMLO* a = AddChild(root, CatalogueNode("A", 1, 100));
    AddChild(*a, CatalogueNode("A1", 9, 200));
    AddChild(*a, CatalogueNode("A2", 17, 300));
    AddChild(root, CatalogueNode("B", 2, 400));

    Expected expected;
    // A's two children and their zero counts come before B, since each subtree is written whole
    // before its next sibling.
    expected.I32("m_nVersion", 10)
        .I32("m_nKind", 3)
        .Text("m_strCode", "R")
        .Text("m_strName", "定额目录")
        .I32("m_nOffset", 4096)
        .I32("m_nReserved", 88)
        .Text("m_strUnit", "段")
        .I32("child count", 2)
        .Record("A", CatalogueNodeFields("A", 1, 100))
        .I32("A.child count", 2)
        .Record("A.A1", CatalogueNodeFields("A1", 9, 200))
        .I32("A.A1.child count", 0)
        .Record("A.A2", CatalogueNodeFields("A2", 17, 300))
        .I32("A.A2.child count", 0)
        .Record("B", CatalogueNodeFields("B", 2, 400))
        .I32("B.child count", 0);
    EXPECT_TRUE(InStoredOrder(Written(root), expected));

    CMLO read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 10);
    EXPECT_EQ(read.m_nKind, 3);
    EXPECT_EQ(read.m_strCode, "R");
    EXPECT_EQ(read.m_strName, "定额目录");
    EXPECT_EQ(read.m_nOffset, 4096);
    EXPECT_EQ(read.m_nReserved, 88);
    EXPECT_EQ(read.m_strUnit, "段");
    EXPECT_EQ(read.m_strLabel, "");
    ASSERT_EQ(read.m_pChildren.size(), 2u);
    const CMLO& ra = *read.m_pChildren[0];
    ASSERT_EQ(ra.m_pChildren.size(), 2u);
    struct Want {
        const CMLO* node;
        const char* code;
        std::int32_t kind;
        std::int32_t offset;
        const CMLO* parent;
    };
    const Want want[] = {{&ra, "A", 1, 100, &read},
                         {ra.m_pChildren[0].get(), "A1", 9, 200, &ra},
                         {ra.m_pChildren[1].get(), "A2", 17, 300, &ra},
                         {read.m_pChildren[1].get(), "B", 2, 400, &read}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.code);
        EXPECT_EQ(w.node->m_nVersion, 10);
        EXPECT_EQ(w.node->m_nKind, w.kind);
        EXPECT_EQ(w.node->m_strCode, w.code);
        EXPECT_EQ(w.node->m_strName, std::string("节") + w.code);
        EXPECT_EQ(w.node->m_nOffset, w.offset);
        EXPECT_EQ(w.node->m_nReserved, 66);
        EXPECT_EQ(w.node->m_strUnit, "m3");
        EXPECT_EQ(w.node->m_pParent, w.parent);
    }
    // B is a leaf, so its stored child count of 0 reads back as an empty list.
    EXPECT_TRUE(read.m_pChildren[1]->m_pChildren.empty());
}

// ---- bill guide ----

TEST(StoredOrder, BillGuideGroup)
{
    // The lines mix plain ASCII and Chinese text, so both one-byte and GBK two-byte characters
    // pass through the length bytes.
    const std::vector<std::string> lines = {"1-1", "挖土方", "1-27"};
    auto group = Group("工作内容", lines);
    EXPECT_TRUE(InStoredOrder(Written(*group), GroupBytes("工作内容", lines)));

    CNLO read;
    ASSERT_TRUE(ReadInto(GroupBytes("工作内容", lines).bytes(), read));
    EXPECT_EQ(read.m_nVersion, 10);
    EXPECT_EQ(read.m_nKind, 2);
    EXPECT_EQ(read.m_strName, "工作内容");
    EXPECT_EQ(read.m_arrLines, lines);
    // m_nItemData was 42 before writing but has no bytes, so it reads back as 0.
    EXPECT_EQ(read.m_nItemData, 0);
}

TEST(StoredOrder, BillGuideEntry)
{
    CQDO entry;
    entry.m_nVersion = 18;
    entry.m_nKind = 4;
    entry.m_strCode = "010101001";
    entry.m_strName = "平整场地";
    entry.m_strUnit = "m2";
    entry.m_strRule = "按设计图示尺寸以建筑物首层面积计算";
    entry.m_pWorkContents.push_back(Group("土方挖填", {"1-1", "1-2"}));
    entry.m_pWorkContents.push_back(Group("场地找平", {"1-9"}));
    entry.m_pFeatures.push_back(Group("土壤类别", {"一类土"}));  // run time, not stored
    entry.m_arrLines = {"行一", "second"};
    entry.m_nItemData = 5;  // run time, not stored

    Expected expected;
    // The work-content groups use a 32-bit count while the entry's own lines use the two-byte
    // count; the features list and m_nItemData have no bytes.
    expected.I32("m_nVersion", 18)
        .I32("m_nKind", 4)
        .Text("m_strCode", "010101001")
        .Text("m_strName", "平整场地")
        .Text("m_strUnit", "m2")
        .Text("m_strRule", "按设计图示尺寸以建筑物首层面积计算")
        .I32("m_pWorkContents count", 2)
        .Record("m_pWorkContents[0]", GroupBytes("土方挖填", {"1-1", "1-2"}))
        .Record("m_pWorkContents[1]", GroupBytes("场地找平", {"1-9"}))
        .StringArray("m_arrLines", {"行一", "second"});
    EXPECT_TRUE(InStoredOrder(Written(entry), expected));

    CQDO read;
    ASSERT_TRUE(ReadInto(expected.bytes(), read));
    EXPECT_EQ(read.m_nVersion, 18);
    EXPECT_EQ(read.m_nKind, 4);
    EXPECT_EQ(read.m_strCode, "010101001");
    EXPECT_EQ(read.m_strName, "平整场地");
    EXPECT_EQ(read.m_strUnit, "m2");
    EXPECT_EQ(read.m_strRule, "按设计图示尺寸以建筑物首层面积计算");
    ASSERT_EQ(read.m_pWorkContents.size(), 2u);
    EXPECT_EQ(read.m_pWorkContents[0]->m_strName, "土方挖填");
    EXPECT_EQ(read.m_pWorkContents[0]->m_arrLines, (std::vector<std::string>{"1-1", "1-2"}));
    EXPECT_EQ(read.m_pWorkContents[1]->m_strName, "场地找平");
    EXPECT_EQ(read.m_pWorkContents[1]->m_arrLines, (std::vector<std::string>{"1-9"}));
    // m_pFeatures had one group before writing but is not stored, so it reads back empty.
    EXPECT_TRUE(read.m_pFeatures.empty());
    EXPECT_EQ(read.m_arrLines, (std::vector<std::string>{"行一", "second"}));
    EXPECT_EQ(read.m_nItemData, 0);
}

// The expected bytes above lean on the GBK conversion; one text spelled out in
// raw code-page-936 bytes keeps that conversion honest for these records.
TEST(StoredOrder, ChineseTextIsWrittenAsGbk)
{
    CGLFO rate;
    rate.m_strName = "部分";
    const Bytes written = Written(rate);
    // The name starts after the two 32-bit fields and the one length byte of m_strCode, which this
    // test takes as holding no text bytes in a default-built record.
    const Bytes name = {0x04, 0xB2, 0xBF, 0xB7, 0xD6};  // length 4, 部 B2BF, 分 B7D6
    // The size check keeps the five-byte slice from 9 to 14 inside the written buffer.
    ASSERT_GE(written.size(), 4 + 4 + 1 + name.size());
    EXPECT_EQ(Bytes(written.begin() + 9, written.begin() + 9 + 5), name);
}

}  // namespace

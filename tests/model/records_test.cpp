/*
 * Checks the binary record types by comparing their Serialize output with byte layouts written
 * field by field through CArchive, and by reading those bytes back while checking Failed,
 * FailReason and AtEnd. Equal Write results serve as proof that CopyFrom copied everything that is
 * stored. Catalogue trees own their children through m_pChildren and point back through m_pParent.
 * SerializeIndexed also fills a CodeMap by code, and a later node with the same code replaces an
 * earlier one. The part tests cover the order in which items are stored, the pointers from records
 * to their holders, and how material summaries merge by code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Serializes into a fresh archive and returns its bytes, giving a byte-exact comparison for round
// trips and copies.
template <class T>
Bytes Write(T& rec)
{
    CArchive ar;
    rec.Serialize(ar);
    return ar.Buffer();
}

// ---- CXCLO ----

// A material in the stored order, with the given version; the category text is
// written only when asked, as a version 10 writer would leave it out.
void PutMaterial(CArchive& ar, std::int32_t version, const std::string& code, bool withCategory)
{
    // This field order is the stored layout CXCLO must match. The tests read the 2 back as
    // m_nKind, "Φ12" as the spec, the text after the two prices as the nature, and the last double
    // as m_dAmount.
    ar.WriteInt32(version);
    ar.WriteInt32(2);
    ar.WriteString(code);
    ar.WriteString("螺纹钢");
    ar.WriteString("Φ12");
    ar.WriteString("t");
    ar.WriteDouble(3800);
    ar.WriteDouble(4100.5);
    ar.WriteString("主材");
    ar.WriteDouble(1.25);
    ar.WriteDouble(5125.63);
    if (withCategory) ar.WriteString("材料");
}

TEST(MaterialRecord, VersionDecidesWhetherTheCategoryIsRead)
{
    struct Case {
        std::int32_t version;
        bool withCategory;
        const char* category;
    };
    // In these cases only version 11 carries the category, and versions 9 and 12 are read like
    // version 10, with the category left empty.
    const Case cases[] = {{10, false, ""}, {11, true, "材料"}, {9, false, ""}, {12, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CArchive out;
        PutMaterial(out, c.version, "0201001", c.withCategory);
        // If the first read took too many or too few bytes, for example by reading a category that
        // is not there, the second record's code would come out wrong.
        PutMaterial(out, 11, "0201002", true);  // the next record starts right after
        CArchive in(out.Buffer());
        CXCLO first, second;
        first.Serialize(in);
        second.Serialize(in);
        ASSERT_FALSE(in.Failed()) << in.FailReason();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(first.m_nVersion, c.version);
        EXPECT_EQ(first.m_nKind, 2);
        EXPECT_EQ(first.m_strSpec, "Φ12");
        EXPECT_EQ(first.m_strNature, "主材");
        EXPECT_EQ(first.m_dAmount, 5125.63);
        EXPECT_EQ(first.m_strCategory, c.category);
        EXPECT_EQ(second.m_strCode, "0201002");
        EXPECT_EQ(second.m_strCategory, "材料");
    }
}

// Reading a version 10 record and writing it again gives the version 11 layout with the category
// at the end, and the in-memory version becomes 11.
TEST(MaterialRecord, WrittenAsVersion11WithCategoryLast)
{
    CArchive old;
    PutMaterial(old, 10, "0201001", false);
    CArchive in(old.Buffer());
    CXCLO m;
    m.Serialize(in);
    m.m_strCategory = "材料";

    CArchive expected;
    PutMaterial(expected, 11, "0201001", true);
    EXPECT_EQ(Write(m), expected.Buffer());
    EXPECT_EQ(m.m_nVersion, 11);
}

TEST(MaterialRecord, CopyAndCatalogueFill)
{
    auto src = fixtures::Material("0101001", "水泥", 0.35, "主材");
    src->m_nVersion = 11;
    CXCLO copy;
    copy.CopyFrom(*src);
    EXPECT_EQ(Write(copy), Write(*src));

    // The catalogue's material kind comes out as kind 6 in the record. The catalogue price fills
    // both m_dBasePrice and m_dPrice, while quantity and amount keep their values from the earlier
    // copy.
    CCLMLO node;
    node.m_nVersion = 12;
    node.m_nKind = CCLMLO::kKindMaterial;
    node.m_strCode = "0401031";
    node.m_strName = "中砂";
    node.m_strSpec = "细度2.3";
    node.m_strUnit = "m3";
    node.m_dPrice = 45.5;
    node.m_strCategory = "材料";
    node.m_strNature = "其他";
    copy.InitFromCatalogue(node);
    EXPECT_EQ(copy.m_nVersion, 12);
    EXPECT_EQ(copy.m_nKind, 6);
    EXPECT_EQ(copy.m_strCode, "0401031");
    EXPECT_EQ(copy.m_strName, "中砂");
    EXPECT_EQ(copy.m_strSpec, "细度2.3");
    EXPECT_EQ(copy.m_strUnit, "m3");
    EXPECT_EQ(copy.m_strCategory, "材料");
    EXPECT_EQ(copy.m_strNature, "其他");
    EXPECT_EQ(copy.m_dBasePrice, 45.5);
    EXPECT_EQ(copy.m_dPrice, 45.5);
    EXPECT_EQ(copy.m_dQuantity, src->m_dQuantity);  // kept
    EXPECT_EQ(copy.m_dAmount, src->m_dAmount);
}

// ---- CZJO, CGLFO ----

TEST(ProgramRow, TenTextsAndThreeDoublesKeepTheirPlaces)
{
    // Stored layout: version, kind, the first seven texts, m_dValue and m_dValue2, the last three
    // texts, then m_dRate.
    CZJO row;
    row.m_nVersion = 12;
    row.m_nKind = 3;
    const std::vector<std::string*> texts = {&row.m_strCode, &row.m_strOldCode, &row.m_strShownName,
                                             &row.m_strName, &row.m_strFormula, &row.m_strShownText,
                                             &row.m_strText, &row.m_strText2, &row.m_strText3,
                                             &row.m_strText4};
    for (std::size_t i = 0; i < texts.size(); ++i) *texts[i] = "文本" + std::to_string(i);
    row.m_dValue = 1.5;
    row.m_dValue2 = -2.25;
    row.m_dRate = 3.125;

    CArchive expected;
    expected.WriteInt32(12);
    expected.WriteInt32(3);
    for (int i = 0; i < 7; ++i) expected.WriteString("文本" + std::to_string(i));
    expected.WriteDouble(1.5);
    expected.WriteDouble(-2.25);
    for (int i = 7; i < 10; ++i) expected.WriteString("文本" + std::to_string(i));
    expected.WriteDouble(3.125);
    const Bytes bytes = Write(row);
    EXPECT_EQ(bytes, expected.Buffer());

    CArchive in(bytes);
    CZJO read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_TRUE(in.AtEnd());
    const std::vector<std::string*> readTexts = {&read.m_strCode, &read.m_strOldCode, &read.m_strShownName,
                                                 &read.m_strName, &read.m_strFormula, &read.m_strShownText,
                                                 &read.m_strText, &read.m_strText2, &read.m_strText3,
                                                 &read.m_strText4};
    for (std::size_t i = 0; i < readTexts.size(); ++i) EXPECT_EQ(*readTexts[i], *texts[i]);
    EXPECT_EQ(read.m_dValue, 1.5);
    EXPECT_EQ(read.m_dValue2, -2.25);
    EXPECT_EQ(read.m_dRate, 3.125);
    EXPECT_EQ(read.m_nVersion, 12);
    // A default-constructed row starts with m_strOldCode set to "OLD".
    EXPECT_EQ(CZJO().m_strOldCode, "OLD");
}

TEST(FeeRate, StoredOrder)
{
    // A default fee rate writes version 10 and kind 0 ahead of code, name, rate and base.
    CGLFO rate;
    rate.m_strCode = "1";
    rate.m_strName = "利润一类";
    rate.m_dRate = 7.5;
    rate.m_strBase = "FY1+FY3";
    CArchive expected;
    expected.WriteInt32(10);
    expected.WriteInt32(0);
    expected.WriteString("1");
    expected.WriteString("利润一类");
    expected.WriteDouble(7.5);
    expected.WriteString("FY1+FY3");
    EXPECT_EQ(Write(rate), expected.Buffer());
}

// ---- catalogues ----

std::unique_ptr<CCLMLO> Node(const std::string& code, std::int32_t kind = 0)
{
    // Name, unit, price and m_nReserved2 are filled so that every node writes non-empty fields.
    auto n = std::make_unique<CCLMLO>();
    n->m_strCode = code;
    n->m_strName = "名称" + code;
    n->m_nKind = kind;
    n->m_nReserved2 = 4;
    n->m_strUnit = "t";
    n->m_dPrice = 1.5;
    return n;
}

// Links the child both ways: the parent owns it through m_pChildren, and the child keeps a plain
// back pointer. Returns the stored child.
CCLMLO* Add(CCLMLO& parent, std::unique_ptr<CCLMLO> child)
{
    child->m_pParent = &parent;
    parent.m_pChildren.push_back(std::move(child));
    return parent.m_pChildren.back().get();
}

// root
//   01            (group)
//     0101001     (material)
//     dup         (material)
//   02            (group)
//     dup         (group, the later node with this code)
//       0201001
void BuildMaterialTree(CCLMLO& root)
{
    // The root has a code of its own, so it is indexed like any other node.
    root.m_strCode = "ROOT";
    CCLMLO* g1 = Add(root, Node("01"));
    Add(*g1, Node("0101001", 6));
    Add(*g1, Node("dup", 6));
    CCLMLO* g2 = Add(root, Node("02"));
    CCLMLO* dup = Add(*g2, Node("dup"));
    Add(*dup, Node("0201001", 6));
}

TEST(MaterialCatalogue, IndexedReadGivesTheTreeAndLaterCodesWin)
{
    CCLMLO root;
    BuildMaterialTree(root);
    CodeMap<CCLMLO> writeMap;
    CArchive out;
    root.SerializeIndexed(out, writeMap);
    // Seven nodes but only six codes (ROOT, 01, 0101001, dup, 02, 0201001), because "dup" appears
    // twice.
    EXPECT_EQ(writeMap.size(), 6u);
    // The "dup" group under "02" is reached after the material "dup" under "01", so it is the one
    // kept in the map.
    EXPECT_EQ(writeMap.at("dup"), root.m_pChildren[1]->m_pChildren[0].get());

    CArchive in(out.Buffer());
    CCLMLO read;
    CodeMap<CCLMLO> map;
    read.SerializeIndexed(in, map);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(map.size(), 6u);  // every node, groups included; "dup" once
    EXPECT_EQ(map.at("ROOT"), &read);
    const CCLMLO* laterDup = read.m_pChildren[1]->m_pChildren[0].get();
    EXPECT_EQ(map.at("dup"), laterDup);
    EXPECT_EQ(laterDup->m_pChildren.size(), 1u);
    EXPECT_EQ(map.at("0201001")->m_pParent, laterDup);
    // After reading, the root's parent pointer is the root itself.
    EXPECT_EQ(read.m_pParent, &read);
    EXPECT_EQ(read.m_pChildren[0]->m_pParent, &read);

    // The same bytes again, through the plain Serialize as well.
    CArchive again;
    // Plain Serialize writes the same bytes as SerializeIndexed, so the index does not change the
    // file.
    read.Serialize(again);
    EXPECT_EQ(again.Buffer(), out.Buffer());
}

TEST(MaterialCatalogue, WrittenAsVersion10)
{
    CCLMLO root;
    root.m_nVersion = 13;
    const Bytes b = Write(root);
    ASSERT_GE(b.size(), 4u);
    // A first byte of 10 shows that the version is written first, least significant byte first,
    // and is forced to 10 whatever it held.
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(root.m_nVersion, 10);
}

TEST(MaterialCatalogue, ChildCounts)
{
    struct Case {
        std::int32_t count;
        bool fails;
    };
    // A count of 0 or less reads no children; a count the file cannot hold fails.
    const Case cases[] = {{0, false}, {-5, false}, {1, true}, {0x7FFFFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CCLMLO node;
        node.m_strCode = "X";
        Bytes b = Write(node);
        // A childless node ends with its four-byte child count, and this loop overwrites it least
        // significant byte first; for example, -5 becomes FB FF FF FF. Counts of 1 and 0x7FFFFFFF
        // fail because no child bytes follow, and no case leaves any children behind.
        const std::size_t at = b.size() - 4;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(std::uint32_t(c.count) >> (8 * i));
        CArchive in(b);
        CCLMLO read;
        read.Serialize(in);
        EXPECT_EQ(in.Failed(), c.fails);
        EXPECT_TRUE(read.m_pChildren.empty());
    }
}

TEST(MaterialCatalogue, CopyPointsChildrenAtTheirCopiedParents)
{
    CCLMLO root;
    BuildMaterialTree(root);
    int handle = 0;
    // m_hItem is copied as the same pointer, not duplicated, as the next checks show.
    root.m_pChildren[0]->m_hItem = &handle;

    CCLMLO copy;
    copy.CopyFrom(root);
    EXPECT_EQ(Write(copy), Write(root));
    EXPECT_EQ(copy.m_pParent, &copy);
    EXPECT_EQ(copy.m_pChildren[0]->m_hItem, &handle);
    // Every copied node points at its parent in the copy, never into the source.
    std::vector<CCLMLO*> work{&copy};
    int visited = 0;
    while (!work.empty()) {
        CCLMLO* n = work.back();
        work.pop_back();
        for (auto& c : n->m_pChildren) {
            EXPECT_EQ(c->m_pParent, n);
            work.push_back(c.get());
            ++visited;
        }
    }
    // Six nodes below the copy's root: 01, 0101001, dup, 02, dup and 0201001.
    EXPECT_EQ(visited, 6);

    // A copied inner node keeps the source's parent until the caller re-parents it.
    CCLMLO inner;
    // Copying a node that is not a root takes the source's m_pParent as it is, while its own
    // children are pointed at the copy.
    inner.CopyFrom(*root.m_pChildren[1]);
    EXPECT_EQ(inner.m_pParent, &root);
    EXPECT_EQ(inner.m_pChildren[0]->m_pParent, &inner);
}

TEST(MaterialCatalogue, CopyFromANodeOfItsOwnSubtree)
{
    // The source lies in the subtree the copy replaces: one level down and
    // two levels down. The copy must equal what the source was.
    for (int depth : {1, 2}) {
        CCLMLO root;
        BuildMaterialTree(root);
        const CCLMLO* src = root.m_pChildren[1].get();           // "02"
        if (depth == 2) src = src->m_pChildren[0].get();          // "dup" under "02"
        // The expected bytes come from an untouched tree before root copies a node inside its own
        // subtree. The test therefore needs the source to stay readable until the copy has taken
        // it in.
        CCLMLO expected;
        expected.CopyFrom(*src);
        const Bytes bytes = Write(expected);

        root.CopyFrom(*src);
        EXPECT_EQ(Write(root), bytes) << "depth " << depth;
        EXPECT_EQ(root.m_pParent, &root);
        for (auto& c : root.m_pChildren) EXPECT_EQ(c->m_pParent, &root);
    }
}

TEST(MaterialCatalogue, VeryDeepTreeIsReadCopiedAndFreed)
{
    // Deep enough to overflow the stack of a recursive walker.
    constexpr int kDepth = 100000;
    CCLMLO root;
    CCLMLO* at = &root;
    for (int i = 0; i < kDepth; ++i) at = Add(*at, Node("n" + std::to_string(i)));
    CodeMap<CCLMLO> map;
    CArchive out;
    root.SerializeIndexed(out, map);
    // 100000 chained nodes plus the root give 100001 map entries.
    EXPECT_EQ(map.size(), std::size_t(kDepth) + 1);

    CArchive in(out.Buffer());
    auto read = std::make_unique<CCLMLO>();
    CodeMap<CCLMLO> readMap;
    read->SerializeIndexed(in, readMap);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(readMap.size(), std::size_t(kDepth) + 1);
    EXPECT_EQ(readMap.at("n99999")->m_pParent, readMap.at("n99998"));

    CCLMLO copy;
    copy.CopyFrom(*read);
    // Freeing the read tree before the comparison shows that the copy shares no nodes with it, and
    // the 100000-level tree is freed as well.
    read.reset();
    EXPECT_EQ(Write(copy), out.Buffer());
}

TEST(Catalogue, NodeKeepsOffsetAndSpecialityThroughTheFile)
{
    CMLO root;
    root.m_strCode = "DE";
    auto child = std::make_unique<CMLO>();
    child->m_strCode = "1-1";
    child->m_strName = "人工挖土方";
    // The kind combines 0x10 with 3. It reads back unchanged as 0x13, and Speciality() gives 3.
    child->m_nKind = 0x10 | 3;
    child->m_nOffset = 0x12345678;
    child->m_nReserved = 9;
    child->m_strUnit = "m3";
    child->m_strLabel = "目录";  // run time only
    child->m_pParent = &root;
    root.m_pChildren.push_back(std::move(child));
    auto dup = std::make_unique<CMLO>();
    dup->m_strCode = "1-1";
    dup->m_pParent = &root;
    // A second child with the same code "1-1", so the read map should point at this later node.
    root.m_pChildren.push_back(std::move(dup));

    CodeMap<CMLO> map;
    CArchive out;
    root.SerializeIndexed(out, map);
    CArchive in(out.Buffer());
    CMLO read;
    CodeMap<CMLO> readMap;
    read.SerializeIndexed(in, readMap);
    ASSERT_FALSE(in.Failed());
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(read.m_pChildren.size(), 2u);
    const CMLO& c = *read.m_pChildren[0];
    EXPECT_EQ(c.m_nOffset, 0x12345678);
    EXPECT_EQ(c.Speciality(), 3);
    EXPECT_EQ(c.m_nKind, 0x13);
    EXPECT_EQ(c.m_strUnit, "m3");
    // The label is not stored, so it reads back empty.
    EXPECT_EQ(c.m_strLabel, "");
    EXPECT_EQ(c.m_pParent, &read);
    EXPECT_EQ(readMap.at("1-1"), read.m_pChildren[1].get());
}

TEST(BillGuide, EntryWithGroupsRoundTrips)
{
    CQDO entry;
    entry.m_strCode = "010101001";
    entry.m_strName = "平整场地";
    entry.m_strRule = "按设计图示尺寸以建筑物首层面积计算";
    auto work = std::make_unique<CNLO>();
    // Work-content groups are written as version 10 whatever version they held.
    work->m_nVersion = 3;  // written as 10
    work->m_strName = "土方挖填";
    work->m_arrLines = {"1-1", "1-2", "1-19"};
    entry.m_pWorkContents.push_back(std::move(work));
    // Feature groups are not stored, so this one is gone after reading.
    entry.m_pFeatures.push_back(std::make_unique<CNLO>());  // run time only
    // An empty string in the line list must survive the round trip.
    entry.m_arrLines = {"甲", ""};

    const Bytes b = Write(entry);
    CArchive in(b);
    CQDO read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(read.m_pWorkContents.size(), 1u);
    EXPECT_EQ(read.m_pWorkContents[0]->m_nVersion, 10);
    EXPECT_EQ(read.m_pWorkContents[0]->m_arrLines, (std::vector<std::string>{"1-1", "1-2", "1-19"}));
    EXPECT_TRUE(read.m_pFeatures.empty());
    EXPECT_EQ(read.m_arrLines, entry.m_arrLines);
    EXPECT_EQ(read.m_strRule, entry.m_strRule);
}

TEST(MeasureTemplate, CopyAndRoundTrip)
{
    CCSXM t;
    t.m_strCode = "1";
    t.m_strCategory = "建筑二类";
    t.m_dSubtotal = 99;
    for (int i = 0; i < 2; ++i) {
        auto e = std::make_unique<CCSXMYS>();
        e->m_strCode = std::to_string(i);
        e->m_strName = "安全施工";
        e->m_dReserved = 0.5;
        e->m_dRate = 1.75;
        e->m_dAmount = 12;
        e->m_strTemp = "x";
        e->m_nTemp = 4;
        t.m_pElements.push_back(std::move(e));
    }
    CCSXM copy;
    // The element already in the copy is replaced, not added to, so two elements remain.
    copy.m_pElements.push_back(std::make_unique<CCSXMYS>());
    copy.CopyFrom(t);
    EXPECT_EQ(Write(copy), Write(t));
    ASSERT_EQ(copy.m_pElements.size(), 2u);
    EXPECT_EQ(copy.m_pElements[1]->m_nTemp, 4);
    // m_nTemp is copied but m_strTemp is not, which is why the copy's bytes still equal the
    // source's.
    EXPECT_EQ(copy.m_pElements[1]->m_strTemp, "");

    CArchive in(Write(t));
    CCSXM read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(Write(read), Write(t));
}

// ---- bill items and parts ----

TEST(Part, QuotaItemsComeFirstAndEveryRecordPointsToItsHolders)
{
    CWNBFO part;
    part.m_strName = "部分";
    part.m_pQuotaItems.push_back(fixtures::Quota("DIRECT", false));
    part.m_pBillItems.push_back(fixtures::BillItem("010101001001", 3));
    part.m_pMaterials.push_back(fixtures::Material("0101001", "水泥", 1));
    part.m_pMaterials.push_back(fixtures::Material("0101001", "水泥", 2));
    const Bytes b = Write(part);
    const std::string bytes(b.begin(), b.end());
    // Strings are stored as readable bytes, so the quota code appearing before the bill code shows
    // that quota items are written first.
    EXPECT_LT(bytes.find("DIRECT"), bytes.find("010101001001"));

    CArchive in(b);
    CWNBFO read;
    // Reading clears existing quota items rather than adding to them.
    read.m_pQuotaItems.push_back(fixtures::Quota("OLD"));  // cleared by reading
    read.Serialize(in);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(read.m_pQuotaItems.size(), 1u);
    EXPECT_EQ(read.m_pQuotaItems[0]->m_strCode, "DIRECT");
    EXPECT_EQ(read.m_pQuotaItems[0]->m_pParentPart, &read);
    ASSERT_EQ(read.m_pBillItems.size(), 1u);
    CQDXMO& item = *read.m_pBillItems[0];
    EXPECT_EQ(item.m_pParentPart, &read);
    ASSERT_EQ(item.m_pQuotaItems.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The fixture bill item's quota items have codes "10100", "10101", "10102", …, one per
        // requested count.
        EXPECT_EQ(item.m_pQuotaItems[i]->m_strCode, "1010" + std::to_string(i));
        EXPECT_EQ(item.m_pQuotaItems[i]->m_pParentItem, &item);
        EXPECT_EQ(item.m_pQuotaItems[i]->m_pParentPart, &read);
    }
    // Two materials share a code, and the map keeps the later one.
    EXPECT_EQ(read.m_mapMaterials.at("0101001"), read.m_pMaterials[1].get());
    // Writing the read part again gives the original bytes.
    EXPECT_EQ(Write(read), b);
}

TEST(BillItem, CopyReplacesQuotaItems)
{
    CWNBFO part;
    auto src = fixtures::BillItem("010101001001", 2);
    src->m_pParentPart = &part;
    src->m_strTemp = "临时";
    src->m_dUnitPrice = 12.5;
    src->m_totals.fee[3] = 7;
    src->m_pQuotaItems[0]->m_pParentItem = src.get();

    CQDXMO copy;
    copy.m_pQuotaItems.push_back(fixtures::Quota("OLD"));
    // CopyFrom drops the copy's own quota item and takes fresh copies of the source's two.
    copy.CopyFrom(*src);
    ASSERT_EQ(copy.m_pQuotaItems.size(), 2u);
    EXPECT_EQ(copy.m_pQuotaItems[1]->m_strCode, "10101");
    EXPECT_NE(copy.m_pQuotaItems[1].get(), src->m_pQuotaItems[1].get());
    EXPECT_EQ(copy.m_nKind, 1);
    EXPECT_EQ(copy.m_strText, src->m_strText);
    EXPECT_EQ(copy.m_strQuantityExpr, "1200");
    EXPECT_EQ(copy.m_nReserved, 7);
    // The holder part is not copied; temporary text, unit price and totals are.
    EXPECT_EQ(copy.m_pParentPart, nullptr);
    EXPECT_EQ(copy.m_strTemp, "临时");
    EXPECT_EQ(copy.m_dUnitPrice, 12.5);
    EXPECT_EQ(copy.m_totals.fee[3], 7);
    // Copied quota items keep the source item as m_pParentItem, so the caller must re-point them.
    EXPECT_EQ(copy.m_pQuotaItems[0]->m_pParentItem, src.get());

    CQDXMO empty;
    // Copying from an item with no quota items leaves the list empty.
    copy.CopyFrom(empty);
    EXPECT_TRUE(copy.m_pQuotaItems.empty());
}

TEST(Part, MaterialSummariesStayInCodeOrder)
{
    struct Step {
        const char* code;
        const char* nature;
        double quantity;
    };
    // Codes arrive out of order, with repeats. The empty nature and the nature of 0801 go to the
    // other-materials list, 0401 and 0501 go to main materials, and 0901 goes to equipment.
    const Step steps[] = {
        {"0301", "", 2},     {"0101", "", 1},      {"0201", "", 3},  {"0101", "", 4},
        {"0001", "", 0},     {"0501", "主材", 5},  {"0401", "主材", 6}, {"0501", "主材", 1.5},
        {"0901", "设备", 7}, {"0801", "其他", 8},
    };
    CWNBFO part;
    for (const Step& s : steps) {
        auto m = fixtures::Material(s.code, "材料" + std::string(s.code), 10, s.nature);
        // A repeated code adds its quantity to the record already there: 0101 gets 1 + 4 = 5, and
        // 0501 gets 5 + 1.5 = 6.5.
        part.AddMaterialQuantity(*m, s.quantity);
    }
    auto listed = [](const OwningList<CXCLO>& list) {
        std::vector<std::pair<std::string, double>> out;
        for (auto& m : list) out.emplace_back(m->m_strCode, m->m_dQuantity);
        return out;
    };
    using V = std::vector<std::pair<std::string, double>>;
    // Each list comes out sorted by code whatever the arrival order, and 0001 with quantity 0 gets
    // no entry.
    EXPECT_EQ(listed(part.m_pOtherMaterials), (V{{"0101", 5}, {"0201", 3}, {"0301", 2}, {"0801", 8}}));
    EXPECT_EQ(listed(part.m_pMainMaterials), (V{{"0401", 6}, {"0501", 6.5}}));
    EXPECT_EQ(listed(part.m_pEquipment), (V{{"0901", 7}}));
    EXPECT_EQ(part.m_mapOtherMaterials.size(), 4u);
    EXPECT_EQ(part.m_mapMainMaterials.at("0501"), part.m_pMainMaterials[1].get());
    EXPECT_EQ(part.m_mapEquipment.at("0901"), part.m_pEquipment[0].get());
    // Only the quantity accumulates: the first record keeps its own amount.
    EXPECT_EQ(part.m_pOtherMaterials[0]->m_dAmount, 10 * 12.5);

    // Clearing empties the other-materials list and its code map together, so no map entry is left
    // pointing at a freed record.
    part.ClearOtherMaterials();
    EXPECT_TRUE(part.m_pOtherMaterials.empty());
    EXPECT_TRUE(part.m_mapOtherMaterials.empty());
}

}  // namespace

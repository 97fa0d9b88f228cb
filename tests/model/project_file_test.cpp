/*
 * Tests that a project document written through an archive reads back to the same bytes, with its
 * records relinked and its lookup maps filled. It also tests that damaged or cut-off input is
 * refused without touching the target document. Every test goes through Serialize, either on a
 * writing archive via fixtures::Bytes or on a reading archive built from bytes, and compares byte
 * vectors or fields. The fixture pins today's date in SetUp and clears it in TearDown, so a new
 * project's date is fixed and a reader can move the clock to show the date comes from the file.
 * The damage cases patch a small marked project at offsets found by searching for its marker text
 * and class name.
 */
#include "model/project_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/clock.h"
#include "model_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::FillRichProject;

// Fixes "today" for every test of this file.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { SetToday(LocalDate{2005, 3, 7}); }
    void TearDown() override { SetToday(std::nullopt); }
};

// Reads four bytes, low byte first, starting at at. b.at throws std::out_of_range if fewer than
// four remain, so a bad offset fails the test instead of reading past the end.
std::int32_t Int32At(const Bytes& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(b.at(at + i)) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// The inverse of Int32At: it writes value low byte first with the same bounds check. It is used to
// patch counts and the version.
void PutInt32(Bytes& b, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(std::uint32_t(value) >> (8 * i));
}

// Searches bytes for the needle starting at from and returns npos when it is absent. Callers add
// and subtract offsets from the result directly, so the searched text must be present.
std::size_t Find(const Bytes& b, const std::string& needle, std::size_t from = 0)
{
    const Bytes n(needle.begin(), needle.end());
    auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), n.begin(), n.end());
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

// An archive built from bytes is the reading side. Success means Serialize finished without the
// archive marking itself failed.
bool ReadInto(CKORVANTEDoc& doc, const Bytes& bytes)
{
    CArchive ar(bytes);
    doc.Serialize(ar);
    return !ar.Failed();
}

TEST_F(ProjectFileTest, NewProjectHasTheDefaults)
{
    CKORVANTEDoc doc;
    EXPECT_EQ(doc.m_nVersion, 10);
    EXPECT_EQ(doc.m_strProjectName, "新工程");
    EXPECT_EQ(doc.m_strProjectClass, "二类");
    // The date is the pinned today, written as eight digits.
    EXPECT_EQ(doc.m_strDate, "20050307");
    EXPECT_EQ(doc.m_strTaxArea, "2005市区");
    EXPECT_EQ(doc.m_strCompileKind, "投标");
    EXPECT_EQ(doc.m_strInfoPriceFile, "福州地区\\请单击这里选好材料信息价");
    EXPECT_EQ(doc.m_strOwnPriceMode, "本工程无自己输入材料价格");
    EXPECT_EQ(doc.m_strAmountFormat, "%.0f");
    EXPECT_EQ(doc.m_strLabourInsurance, "甲类");
    EXPECT_EQ(doc.m_strCompanyInsurance, "不计");
    EXPECT_EQ(doc.m_strQuotaFeeRegion, "福州厦门漳州泉州莆田");
    EXPECT_EQ(doc.m_strRiskBase, "FY1+FY2+FY3+FY4");
    EXPECT_EQ(doc.m_bUseComputedCost, 1);
    EXPECT_EQ(doc.m_nPassword, 0);
    EXPECT_EQ(doc.m_bReady, 0);
    EXPECT_EQ(doc.m_strProgFiles[kProgCost], "单位工程费汇总表.ZJM");
}

TEST_F(ProjectFileTest, HeaderBytesAndPasswordOffset)
{
    CKORVANTEDoc doc;
    doc.m_nPricingMode = 1;
    doc.m_nPassword = 654321;
    // The pricing mode and password are set away from their defaults so their int32 fields can be
    // recognized in the output.
    const Bytes b = fixtures::Bytes(doc);
    const Bytes golden = {0x0A, 0x00, 0x00, 0x00,  // version
                          0x00, 0x00, 0x00, 0x00,  // reserved
                          0x00,                    // empty project number
                          0x06, 0xD0, 0xC2, 0xB9, 0xA4, 0xB3, 0xCC,  // 新工程
                          0x04, 0xB6, 0xFE, 0xC0, 0xE0,              // 二类
                          0x01, 0x00, 0x00, 0x00};                   // pricing mode
    // The golden prefix is 25 bytes. The password int32 then sits at bytes 25 to 28, the date's
    // length byte 8 at 29, and its eight digits at 30 to 37, which is where the next checks look.
    ASSERT_GE(b.size(), golden.size() + 4);
    EXPECT_TRUE(std::equal(golden.begin(), golden.end(), b.begin()));
    EXPECT_EQ(Int32At(b, golden.size()), 654321);
    // The date follows the password as the first of the seventeen texts.
    EXPECT_EQ(b[golden.size() + 4], 8);
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 38), "20050307");
    // An empty project ends with its eighteen empty lists.
    for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(Int32At(b, b.size() - 4 * (i + 1)), 0);
}

class RichProjectTest : public ProjectFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(RichProjectTest, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
    CKORVANTEDoc doc;
    FillRichProject(doc, GetParam());
    const Bytes first = fixtures::Bytes(doc);

    SetToday(LocalDate{2031, 12, 31});  // a reader on another day changes nothing
    CKORVANTEDoc read;
    ASSERT_TRUE(ReadInto(read, first));
    // Byte equality covers every field, list and nested record at once, for each pricing mode.
    EXPECT_EQ(fixtures::Bytes(read), first);

    // The texts on both sides of the one-byte length form are in the file.
    const std::string gbk254 = std::string("\xFE") + fixtures::Repeat("\xBC\xDB", 127);
    const std::string gbk300 = std::string("\xFF\x2C\x01") + fixtures::Repeat("\xB2\xC4", 150);
    EXPECT_NE(Find(first, gbk254), std::string::npos);
    EXPECT_NE(Find(first, gbk300), std::string::npos);

    EXPECT_EQ(read.m_nPricingMode, GetParam());
    EXPECT_EQ(read.m_strDate, "20050307");
    EXPECT_EQ(read.m_strDesignUnit, fixtures::kText254);
    EXPECT_EQ(read.m_strBuildUnit, fixtures::kText300);
    EXPECT_EQ(read.m_strAmountFormat, "%.1f");
    // The own-price text comes from the non-empty own-price list, not from the default a new
    // document starts with.
    EXPECT_EQ(read.m_strOwnPriceMode, "本工程有自己控制材料价格");
}

// Runs the round trip once for each pricing mode, 0 and 1.
INSTANTIATE_TEST_SUITE_P(BothPricingModes, RichProjectTest, ::testing::Values(0, 1));

TEST_F(ProjectFileTest, ReadingLinksRecordsAndFillsTheMaps)
{
    CKORVANTEDoc doc;
    FillRichProject(doc, 0);
    CKORVANTEDoc read;
    ASSERT_TRUE(ReadInto(read, fixtures::Bytes(doc)));

    ASSERT_EQ(read.m_pPartList.size(), 2u);
    for (auto& part : read.m_pPartList) {
        // Reading sets the parent pointers to the records just read. A quota item under a bill
        // item points to both its item and its part.
        for (auto& q : part->m_pQuotaItems) EXPECT_EQ(q->m_pParentPart, part.get());
        for (auto& item : part->m_pBillItems) {
            EXPECT_EQ(item->m_pParentPart, part.get());
            for (auto& q : item->m_pQuotaItems) {
                EXPECT_EQ(q->m_pParentItem, item.get());
                EXPECT_EQ(q->m_pParentPart, part.get());
            }
        }
        // Material maps are keyed by code; the part's only material has code 0101001.
        EXPECT_EQ(part->m_mapMaterials.at("0101001"), part->m_pMaterials[0].get());
        EXPECT_EQ(part->m_pMeasure1->m_pElements.size(), 3u);
    }
    for (auto& item : read.m_pMeasure2List)
        for (auto& q : item->m_pQuotaItems) EXPECT_EQ(q->m_pParentItem, item.get());

    for (int i = 0; i < kRateListCount; ++i) {
        ASSERT_EQ(read.m_pRateLists[i].size(), 2u);
        // Rate maps are keyed by row name, which differs between the two rows of each list.
        // Program row maps are keyed by code.
        EXPECT_EQ(read.m_mapRates[i].at(read.m_pRateLists[i][1]->m_strName), read.m_pRateLists[i][1].get());
    }
    EXPECT_EQ(read.m_mapProgRows[kProgMeasure].at("B1"), read.m_pMeasureProg[1].get());
    EXPECT_EQ(read.m_mapProgRows[kProgCost].at("A2"), read.m_pCostProg[1].get());
    EXPECT_EQ(read.m_mapProgRows[kProgOther].at("A1"), read.m_pOtherProg[0].get());
    // The supplementary, own-price and semi-finished maps point at the list elements themselves,
    // as the pointer equality shows.
    EXPECT_EQ(read.m_mapSuppQuotas.at("1001001~1"), read.m_pSuppQuotaList[0].get());
    EXPECT_EQ(read.m_mapSuppMaterials.at("0401031~1"), read.m_pSuppMaterialList[0].get());
    EXPECT_EQ(read.m_mapOwnPrices.at("0201001"), read.m_pOwnPriceList[1].get());
    EXPECT_EQ(read.m_mapSemiFinished.at("8001"), read.m_pSemiFinishedList[0].get());

    // The nested sub-lines come back in order and kind.
    const CQDDEO& q = *read.m_pPartList[0]->m_pBillItems[0]->m_pQuotaItems[0];
    // The fixture fixes the order as resource line, semi-finished record with two components, then
    // inner quota item with one line. The static_casts rely on that order.
    ASSERT_EQ(q.m_pSubLines.size(), 3u);
    EXPECT_TRUE(q.m_pSubLines[0]->IsKindOf(KV_RUNTIME_CLASS(CQDZMO)));
    EXPECT_EQ(static_cast<CHLO&>(*q.m_pSubLines[1]).m_pComponents.size(), 2u);
    const auto& inner = static_cast<CQDDEO&>(*q.m_pSubLines[2]);
    EXPECT_EQ(inner.m_strName, fixtures::kText254);
    EXPECT_EQ(inner.m_pSubLines.size(), 1u);
}

TEST_F(ProjectFileTest, StoredTextsThatFollowTheirLists)
{
    struct Case {
        const char* storedFormat;
        const char* readFormat;
        bool ownPrices;
        const char* storedMode;
        const char* readMode;
    };
    // In these cases only %.0f, %.1f and %.2f survive a read. Every other stored text, including
    // an empty one or one with a trailing space, comes back as %.2f. The mode text follows whether
    // the own-price list is empty, whatever was stored.
    const Case cases[] = {
        {"%.0f", "%.0f", false, "本工程有自己控制材料价格", "本工程无自己输入材料价格"},
        {"%.1f", "%.1f", true, "本工程无自己输入材料价格", "本工程有自己控制材料价格"},
        {"%.2f", "%.2f", false, "", "本工程无自己输入材料价格"},
        // Anything else is not a money format of the project.
        {"%s%s%s%n", "%.2f", false, "x", "本工程无自己输入材料价格"},
        {"%.3f", "%.2f", true, "", "本工程有自己控制材料价格"},
        {"%.0f ", "%.2f", false, "", "本工程无自己输入材料价格"},
        {"", "%.2f", false, "", "本工程无自己输入材料价格"},
        {"造价取整", "%.2f", false, "", "本工程无自己输入材料价格"},
    };
    for (const Case& c : cases) {
        // Each case runs inside the same test, so the stored format labels any failure.
        SCOPED_TRACE(c.storedFormat);
        CKORVANTEDoc doc;
        doc.m_strAmountFormat = c.storedFormat;
        doc.m_strOwnPriceMode = c.storedMode;
        if (c.ownPrices) doc.m_pOwnPriceList.push_back(fixtures::Material("01", "水泥", 1));
        CKORVANTEDoc read;
        ASSERT_TRUE(ReadInto(read, fixtures::Bytes(doc)));
        EXPECT_EQ(read.m_strAmountFormat, c.readFormat);
        EXPECT_EQ(read.m_strOwnPriceMode, c.readMode);
    }
}

TEST_F(ProjectFileTest, OpeningResetsWhatTheFileDoesNotCarry)
{
    CKORVANTEDoc doc;
    FillRichProject(doc, 0);
    Bytes bytes = fixtures::Bytes(doc);
    PutInt32(bytes, 0, 11);  // a later version opens like 10

    // The document being opened first holds state the file does not carry: a custom program file
    // name, a bill code, an information price record with its map entry, and a non-zero bill
    // total. Reading must reset all of it.
    CKORVANTEDoc open;
    open.m_strProgFiles[kProgMeasure] = "我的措施.CSM";
    open.m_mapBillCodes.insert("010101001001");
    open.m_pInfoPriceList.push_back(fixtures::Material("01", "水泥", 1));
    open.m_mapInfoPrices["01"] = open.m_pInfoPriceList[0].get();
    open.m_billTotals.amount = 5;
    ASSERT_TRUE(ReadInto(open, bytes));
    // The version is kept in memory as read.
    EXPECT_EQ(open.m_nVersion, 11);
    EXPECT_EQ(open.m_strProgFiles[kProgMeasure], "标准措施项目计算程序.CSM");
    EXPECT_TRUE(open.m_mapBillCodes.empty());
    EXPECT_TRUE(open.m_pInfoPriceList.empty());
    EXPECT_TRUE(open.m_mapInfoPrices.empty());
    EXPECT_EQ(open.m_billTotals.amount, 0);
    EXPECT_EQ(open.m_strProjectName, "福州市某住宅楼");

    // Written again it carries version 10 and is otherwise the same file.
    PutInt32(bytes, 0, 10);
    EXPECT_EQ(fixtures::Bytes(open), bytes);
}

// ---- damaged files ----

struct Damage {
    // A named patch applied to a copy of the marked project's bytes. The name labels the case
    // through SCOPED_TRACE.
    std::string name;
    std::function<void(Bytes&)> apply;
};

// A small project whose bytes the damage cases patch by the markers in it.
Bytes MarkedProject()
{
    // One part with one bill item, which holds one quota item with two resource lines, plus a cost
    // program row. The quantity text QTYMARK and the first CQDZMO class name are the markers the
    // cases search for. Both lines share that class, so the second line's tag is the 01 80 pair
    // found after the class record.
    CKORVANTEDoc doc;
    auto part = std::make_unique<CWNBFO>();
    auto item = std::make_unique<CQDXMO>();
    item->m_strQuantityExpr = "QTYMARK";
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = "1001001";
    q->m_pSubLines.push_back(fixtures::Line("0001001", 1));
    q->m_pSubLines.push_back(fixtures::Line("0001002", 2));
    item->m_pQuotaItems.push_back(std::move(q));
    part->m_pBillItems.push_back(std::move(item));
    doc.m_pPartList.push_back(std::move(part));
    doc.m_pCostProg.push_back(fixtures::ProgramRow("A1", "工程造价"));
    return fixtures::Bytes(doc);
}

std::vector<Damage> DamageCases()
{
    std::vector<Damage> cases;
    const Bytes marked = MarkedProject();
    // Cut-off files: every length up to 300 bytes, then every 13th.
    for (std::size_t cut = 0; cut < marked.size(); cut += (cut < 300 ? 1 : 13))
        cases.push_back({"cut at " + std::to_string(cut), [cut](Bytes& b) { b.resize(cut); }});
    // Covers size minus one, which the step of 13 may skip, by cutting into the final list count.
    cases.push_back({"last byte missing", [](Bytes& b) { b.pop_back(); }});

    // Points at the new-class tag FF FF six bytes before the name. From there, +2 is the schema
    // number and +11 the name's last letter.
    auto atClass = [](Bytes& b) { return Find(b, "CQDZMO") - 6; };  // FF FF 01 00 06 00
    // Changing the last letter gives a class name no reader knows.
    cases.push_back({"unknown class name", [=](Bytes& b) { b.at(atClass(b) + 11) = 'X'; }});
    // Only schema 1 is written, so a stored 2 must be refused.
    cases.push_back({"schema 2", [=](Bytes& b) { b.at(atClass(b) + 2) = 2; }});
    cases.push_back({"tag of a class never seen", [=](Bytes& b) {
        // The next 01 80 after the class record is the second line's class reference. Writing 09
        // makes it refer to a class index never defined.
        const std::size_t second = Find(b, std::string("\x01\x80", 2), atClass(b));
        b.at(second) = 0x09;
    }});
    // A zero tag where the first sub-line starts stands for a null pointer, which must not be
    // accepted as a sub-line.
    cases.push_back({"null sub-line", [=](Bytes& b) { b.at(atClass(b)) = 0; b.at(atClass(b) + 1) = 0; }});
    // Tag 0x0002 refers back to an earlier stored item instead of naming a class.
    cases.push_back({"reference to an object already read", [=](Bytes& b) {
        const std::size_t second = Find(b, std::string("\x01\x80", 2), atClass(b));
        b.at(second) = 0x02;
        b.at(second + 1) = 0x00;
    }});
    // Writing FE FF over the two bytes before the class tag makes the sub-line count far larger
    // than the records that follow.
    cases.push_back({"sub-line count beyond the file", [=](Bytes& b) {
        b.at(atClass(b) - 2) = 0xFE;
        b.at(atClass(b) - 1) = 0xFF;
    }});
    // Skips the seven marker bytes and the bill item's four-byte m_nReserved to land on its quota
    // count.
    auto afterQty = [](Bytes& b) { return Find(b, "QTYMARK") + 7 + 4; };  // past m_nReserved
    cases.push_back({"quota count beyond the file", [=](Bytes& b) { PutInt32(b, afterQty(b), 1000000); }});
    cases.push_back({"negative quota count", [=](Bytes& b) { PutInt32(b, afterQty(b), -1); }});
    // The item holds one quota item, so a count of 2 asks for one more than was written.
    cases.push_back({"quota count one too many", [=](Bytes& b) { PutInt32(b, afterQty(b), 2); }});
    cases.push_back({"text length beyond the file", [=](Bytes& b) {
        // The byte before the marker is its length, 7. Writing FF FF FF turns it into the long
        // length form, with a value far past the end.
        const std::size_t at = Find(b, "QTYMARK") - 1;
        b.at(at) = 0xFF;
        b.at(at + 1) = 0xFF;
        b.at(at + 2) = 0xFF;
    }});
    cases.push_back({"part count beyond the file", [=](Bytes& b) {
        // The part count is the first int32 after the overview; find it as the
        // int32 1 right before the first part's version.
        const std::size_t at = Find(b, std::string("\x01\x00\x00\x00\x0A\x00\x00\x00", 8));
        PutInt32(b, at, 0x7FFFFFFF);
    }});
    // The file ends with the last list's count, so 50 asks for records that are not there.
    cases.push_back({"last list count beyond the file", [](Bytes& b) { PutInt32(b, b.size() - 4, 50); }});
    // Reading must consume the whole file. A single trailing byte, or the file's first 64 bytes
    // appended, is refused as well.
    cases.push_back({"a byte after the last list", [](Bytes& b) { b.push_back(0); }});
    cases.push_back({"a whole part after the last list", [](Bytes& b) {
        const Bytes copy = b;
        b.insert(b.end(), copy.begin(), copy.begin() + 64);
    }});
    return cases;
}

TEST_F(ProjectFileTest, DamagedFilesAreRefusedAndChangeNothing)
{
    // The unpatched file must open, so each failure below comes from its patch.
    const Bytes marked = MarkedProject();
    {
        CKORVANTEDoc check;
        ASSERT_TRUE(ReadInto(check, marked)) << "the undamaged file must open";
    }
    CKORVANTEDoc doc;
    FillRichProject(doc, 1);
    // The target is a rich project, so a read that partly applied a damaged file would show in its
    // bytes.
    const Bytes before = fixtures::Bytes(doc);
    // Keeping the first part's address shows the old lists are not even replaced when reading
    // fails.
    CWNBFO* firstPart = doc.m_pPartList[0].get();

    for (const Damage& d : DamageCases()) {
        SCOPED_TRACE(d.name);
        Bytes damaged = marked;
        d.apply(damaged);
        // A patch that left the bytes unchanged would test the valid file instead.
        ASSERT_NE(damaged, marked);
        // The same document is reused for every case, so each case also confirms that earlier
        // refused reads left it intact.
        CArchive ar(damaged);
        doc.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
        EXPECT_FALSE(ar.FailReason().empty());
        EXPECT_EQ(doc.m_pPartList[0].get(), firstPart);
        EXPECT_EQ(fixtures::Bytes(doc), before);
    }
}

TEST_F(ProjectFileTest, FilesOnDisk)
{
    // The directory name includes the run's random seed, so runs with different seeds use
    // different directories. The non-ASCII file name below is part of what saving and loading
    // cover.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kv_project_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "住宅楼.vq5").string();

    CKORVANTEDoc doc;
    FillRichProject(doc, 0);
    std::string error;
    ASSERT_TRUE(doc.SaveFile(path, &error)) << error;

    CKORVANTEDoc read;
    ASSERT_TRUE(read.LoadFile(path, &error)) << error;
    EXPECT_EQ(fixtures::Bytes(read), fixtures::Bytes(doc));

    // A cut-off file on disk is refused with a reason and changes nothing.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    CKORVANTEDoc other;
    const Bytes before = fixtures::Bytes(other);
    // Clearing error means the check sees only this load's message.
    error.clear();
    EXPECT_FALSE(other.LoadFile(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fixtures::Bytes(other), before);

    error.clear();
    // A path that does not exist also fails with a message.
    EXPECT_FALSE(other.LoadFile((dir / "missing.vq5").string(), &error));
    EXPECT_FALSE(error.empty());
    // The directory is removed only when every ASSERT above passed, since a failed ASSERT returns
    // early.
    std::filesystem::remove_all(dir);
}

}  // namespace

// The bill guide's entry read from a byte fixture of the bill-item library,
// and what the guide shows of it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../platform/temp_folder.h"
#include "libraries/bill_guide.h"
#include "model/catalogue_records.h"
#include "model/system_libraries.h"
#include "platform/raw_file.h"

namespace {

struct Group {
    std::string text;
    std::vector<std::string> strings;
};

void WriteGroups(RawWriter& w, const std::vector<Group>& groups)
{
    w.WriteInt32(static_cast<std::int32_t>(groups.size()));
    for (const Group& g : groups) {
        w.WriteInt32(1);
        w.WriteInt32(2);
        w.WriteString(g.text);
        w.WriteInt32(static_cast<std::int32_t>(g.strings.size()));
        for (const auto& s : g.strings) w.WriteString(s);
    }
}

// A bill-item library holding one guide record after a few bytes of padding,
// a bill catalogue node pointing at it and a quota catalogue with 1-1.
struct GuideWorld {
    TempFolder folder;
    SystemLibraries libs;
    CMLO billNode;
    CMLO quotaNode;
    std::string bytes;
    std::int32_t offset = 0;

    explicit GuideWorld(const std::vector<Group>& contents = {{"土方挖填", {"1-1", "9-99"}}, {"运输", {}}},
                        const std::vector<Group>& features = {{"土壤类别", {"一类"}}, {"弃土运距", {}}})
    {
        RawWriter w;
        w.WriteInt32(0x5A5A5A5A);  // bytes before the record
        offset = static_cast<std::int32_t>(w.Position());
        w.WriteInt32(7);
        w.WriteInt32(8);
        w.WriteString("010101001");
        w.WriteString("平整场地");
        w.WriteString("m2");
        w.WriteString("按设计图示尺寸以建筑物首层面积计算");
        WriteGroups(w, features);
        WriteGroups(w, contents);
        bytes = w.Bytes();
        billNode.m_strCode = "010101001";
        billNode.m_nOffset = offset;
        libs.m_mapBillCatalogue[billNode.m_strCode] = &billNode;
        quotaNode.m_strCode = "1-1";
        quotaNode.m_strName = "人工挖土方";
        libs.m_mapQuotaIndex["1-1"] = &quotaNode;
        Reopen(bytes);
    }
    void Reopen(const std::string& content)
    {
        folder.Write("WNQD.lib", content);
        ASSERT_TRUE(libs.m_fileBillLib.Open(folder.File("WNQD.lib")));
    }
};

CQDO Clicked(const std::string& code)
{
    CQDO entry;
    entry.m_strCode = code;
    entry.m_strName = "点击的清单";
    entry.m_strUnit = "旧单位";
    entry.m_strRule = "旧规则";
    entry.m_pWorkContents.push_back(std::make_unique<CNLO>());
    entry.m_pFeatures.push_back(std::make_unique<CNLO>());
    return entry;
}

TEST(BillGuide, ARecordIsReadAndShownWithItsQuotasAndSortedFeatures)
{
    GuideWorld w;
    CQDO entry = Clicked("010101001");
    LoadGuideEntry(w.libs, entry);
    EXPECT_EQ(entry.m_nVersion, 7);
    EXPECT_EQ(entry.m_nKind, 8);
    EXPECT_EQ(entry.m_strName, "平整场地");
    EXPECT_EQ(entry.m_strUnit, "m2");
    const GuideView view = BuildGuideView(entry, w.libs);
    EXPECT_EQ(view.rootText, "平整场地");
    ASSERT_EQ(view.contents.size(), 2u);
    EXPECT_EQ(view.contents[0].text, "土方挖填");
    ASSERT_EQ(view.contents[0].codes.size(), 2u);
    // A code the quota catalogue holds shows with its name; another by itself.
    EXPECT_EQ(view.contents[0].codes[0].text, "1-1人工挖土方");
    EXPECT_EQ(view.contents[0].codes[0].code, "1-1");
    EXPECT_EQ(view.contents[0].codes[1].text, "9-99");
    EXPECT_TRUE(view.contents[1].codes.empty());
    // 弃 (qi) comes before 土 (tu) in Chinese collation.
    EXPECT_EQ(view.features, (std::vector<std::string>{"弃土运距", "土壤类别"}));
    EXPECT_EQ(view.rule, "按设计图示尺寸以建筑物首层面积计算");
}

TEST(BillGuide, ACodeListedTwiceGivesTwoRows)
{
    GuideWorld w({{"挖土", {"1-1", "1-1"}}}, {});
    CQDO entry = Clicked("010101001");
    LoadGuideEntry(w.libs, entry);
    const GuideView view = BuildGuideView(entry, w.libs);
    ASSERT_EQ(view.contents.size(), 1u);
    EXPECT_EQ(view.contents[0].codes.size(), 2u);
    EXPECT_TRUE(view.features.empty());
}

// An unknown code, a record cut short and a string length far beyond a
// record's: the clicked code and name stay, the rest is cleared.
TEST(BillGuide, UnknownCodesAndDamagedRecordsClearTheEntry)
{
    struct Case {
        const char* name;
        std::string code;
        std::function<std::string(const GuideWorld&)> bytes;
    };
    const std::vector<Case> cases = {
        {"unknown code", "999999999", [](const GuideWorld& w) { return w.bytes; }},
        {"truncated", "010101001", [](const GuideWorld& w) { return w.bytes.substr(0, w.bytes.size() - 3); }},
        {"5000-byte length", "010101001",
         [](const GuideWorld& w) {
             std::string b = w.bytes;
             const std::int32_t huge = 5000;
             std::memcpy(&b[static_cast<std::size_t>(w.offset) + 8], &huge, 4);  // the code's length
             return b + std::string(6000, 'x');
         }},
    };
    for (const Case& c : cases) {
        GuideWorld w;
        w.Reopen(c.bytes(w));
        CQDO entry = Clicked(c.code);
        LoadGuideEntry(w.libs, entry);
        EXPECT_EQ(entry.m_strCode, c.code) << c.name;
        EXPECT_EQ(entry.m_strName, "点击的清单") << c.name;
        EXPECT_EQ(entry.m_strUnit, "") << c.name;
        EXPECT_EQ(entry.m_strRule, "") << c.name;
        EXPECT_TRUE(entry.m_pWorkContents.empty()) << c.name;
        EXPECT_TRUE(entry.m_pFeatures.empty()) << c.name;
        const GuideView view = BuildGuideView(entry, w.libs);
        EXPECT_EQ(view.rootText, "点击的清单") << c.name;
        EXPECT_TRUE(view.contents.empty() && view.features.empty() && view.rule.empty()) << c.name;
    }
}

}  // namespace

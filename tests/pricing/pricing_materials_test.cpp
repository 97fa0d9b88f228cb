// Material resolution over its six sources, quota equality and the variant
// codes of converted quotas and changed materials.
#include <functional>

#include "pricing/pricing_rules.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// The flags are powers of two, so a case combines sources with |. Their order matches the priority
// that the first resolution test expects.
enum Source { kOwn = 1, kSupp = 2, kSelf = 4, kInfo = 8, kCatalogue = 16, kSemi = 32 };

// One code held by the chosen sources, each with its own price.
struct Sources {
    // The world whose document lists and library maps are filled. It must outlive this object,
    // because the destructor writes to it.
    World& w;
    // These roots own the catalogue and semi-finished nodes; the library maps hold only raw
    // pointers into them.
    CCLMLO catalogueRoot;
    CMLO semiRoot;

    Sources(World& world, unsigned which) : w(world)
    {
        // Every chosen source holds this one code at a distinct price from 1 to 5, so the resolved
        // price tells which source won.
        const std::string code = "05001";
        auto put = [&](OwningList<CXCLO>& list, CodeMap<CXCLO>& map, double price) {
            auto m = World::Material(code, "材料", price);
            // Nature 源 marks the four list sources. The catalogue and semi-finished cases instead
            // leave the line's own nature 主材 in place.
            m->m_strNature = "源";
            map[code] = m.get();
            list.push_back(std::move(m));
        };
        if (which & kOwn) put(w.doc.m_pOwnPriceList, w.doc.m_mapOwnPrices, 1);
        if (which & kSupp) put(w.doc.m_pSuppMaterialList, w.doc.m_mapSuppMaterials, 2);
        if (which & kSelf) put(w.frame.libs.m_pSelfMaterialList, w.frame.libs.m_mapSelfMaterials, 3);
        if (which & kInfo) put(w.doc.m_pInfoPriceList, w.doc.m_mapInfoPrices, 4);
        if (which & kCatalogue) {
            auto node = std::make_unique<CCLMLO>();
            node->m_strCode = code;
            node->m_strName = "标准砖";
            node->m_strSpec = "240";
            node->m_strUnit = "千块";
            node->m_dPrice = 5;
            // Category 机械 here differs from the 材料 of the list sources, so the expected category
            // also shows when the catalogue won.
            node->m_strCategory = "机械";
            w.frame.libs.m_mapMaterials[code] = node.get();
            catalogueRoot.m_pChildren.push_back(std::move(node));
        }
        if (which & kSemi) {
            auto node = std::make_unique<CMLO>();
            node->m_strCode = code;
            node->m_strName = "砂浆";
            node->m_strUnit = "m3";
            w.frame.libs.m_mapSemiFinishedCatalogue[code] = node.get();
            semiRoot.m_pChildren.push_back(std::move(node));
        }
    }
    // Clears only the two maps that point into catalogueRoot and semiRoot, whose nodes die with
    // this object. The other maps point into lists owned by the world.
    ~Sources()
    {
        w.frame.libs.m_mapMaterials.clear();
        w.frame.libs.m_mapSemiFinishedCatalogue.clear();
    }
};

TEST(MaterialResolution, FirstSourceHoldingTheCodeWins)
{
    struct Case {
        unsigned sources;
        double price;
        const char* category;
        int kind;
        const char* nature;
    };
    // Each row drops the highest-priority source of the row before: own, supplement, self,
    // information, catalogue, then semi-finished. With catalogue and semi-finished only, price 5
    // and category 机械 come from the catalogue. With semi-finished only, the price is 0, the
    // category 半成品 and the kind 1. With none, only the line's nature 主材 reaches the material.
    const std::vector<Case> cases{
        {kOwn | kSupp | kSelf | kInfo | kCatalogue | kSemi, 1, "材料", 0, "源"},
        {kSupp | kSelf | kInfo | kCatalogue | kSemi, 2, "材料", 0, "源"},
        {kSelf | kInfo | kCatalogue | kSemi, 3, "材料", 0, "源"},
        {kInfo | kCatalogue | kSemi, 4, "材料", 0, "源"},
        {kCatalogue | kSemi, 5, "机械", 0, "主材"},
        {kSemi, 0, "半成品", 1, "主材"},
        {0, 0, "", 0, "主材"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources);
        // A fresh world for each case, since Sources adds to the world's lists and those additions
        // are not removed.
        World w;
        Sources sources(w, c.sources);
        CQDZMO line;
        line.m_strCode = "05001";
        line.m_strNature = "主材";
        CXCLO material;
        w.grid.ResolveLineMaterial(nullptr, line, material, kTabBill);
        EXPECT_DOUBLE_EQ(material.m_dPrice, c.price);
        EXPECT_EQ(material.m_strCategory, c.category);
        EXPECT_EQ(material.m_nKind, c.kind);
        EXPECT_EQ(material.m_strNature, c.nature);
    }
}

TEST(MaterialResolution, CatalogueAndSemiFinishedFields)
{
    World w;
    {
        Sources sources(w, kCatalogue);
        CQDZMO line;
        line.m_strCode = "05001";
        CXCLO m;
        // The kind starts at 9 to show that the catalogue resets it to 0.
        m.m_nKind = 9;
        w.grid.ResolveLineMaterial(nullptr, line, m, kTabBill);
        EXPECT_EQ(m.m_nKind, 0);
        EXPECT_EQ(m.m_strName, "标准砖");
        EXPECT_EQ(m.m_strSpec, "240");
        EXPECT_EQ(m.m_strUnit, "千块");
        // The catalogue price of 5 lands in the base price.
        EXPECT_DOUBLE_EQ(m.m_dBasePrice, 5);
    }
    {
        Sources sources(w, kSemi);
        CQDZMO line;
        line.m_strCode = "05001";
        CXCLO m;
        m.m_dPrice = 12;  // the semi-finished catalogue leaves prices as they were
        w.grid.ResolveLineMaterial(nullptr, line, m, kTabBill);
        EXPECT_DOUBLE_EQ(m.m_dPrice, 12);
        EXPECT_EQ(m.m_strName, "砂浆");
        EXPECT_EQ(m.m_strUnit, "m3");
    }
}

TEST(MaterialResolution, AnalysisPricesLinesFromTheFirstSource)
{
    World w;
    Sources sources(w, kInfo | kCatalogue);
    // One line of 05001 with content 2. The material unit is content × resolved price, 2 × 4 = 8;
    // the catalogue would have given 10.
    auto q = World::Quota("1-1", "1", "不计费", {{"05001", 2, ""}});
    w.grid.CalcQuotaItem(*q, kTabBill);
    EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, 8);  // the information price 4, not the catalogue's 5
    EXPECT_DOUBLE_EQ(q->m_dMachineUnit, 0);
}

// A two-line quota whose speciality is worked out from its code, as pricing would leave it.
// Callers vary only the code and the first line's content.
std::unique_ptr<CQDDEO> ConvertibleQuota(const std::string& code, double content)
{
    auto q = World::Quota(code, "1", "建筑二类", {{"00001", content, ""}, {"01001", 0.5, ""}});
    q->m_nSpeciality = QuotaSpeciality(code);
    return q;
}

TEST(QuotaEquality, WhatCountsAndWhatDoesNot)
{
    struct Case {
        const char* name;
        std::function<void(CQDDEO&)> change;
        bool same;
    };
    const std::vector<Case> cases{
        {"name, unit, category, rates and quantity do not count",
         [](CQDDEO& q) {
             q.m_strName = "另";
             q.m_strUnit = "m";
             q.m_strFeeCategory = "不计费";
             q.m_dManageRate = 99;
             q.m_bRatesEdited = 1;
             q.m_strQuantityExpr = "7";
             // A changed code counts only through the speciality it gives. 1-9 keeps the
             // speciality of 1-1, while 2-1 in a later case does not.
             q.m_strCode = "1-9";
         },
         true},
        {"a line's content", [](CQDDEO& q) { dynamic_cast<CQDZMO&>(*q.m_pSubLines[0]).m_dContent = 2.6; }, false},
        {"a line's price", [](CQDDEO& q) { dynamic_cast<CQDZMO&>(*q.m_pSubLines[1]).m_dPrice = 1; }, false},
        {"a coefficient", [](CQDDEO& q) { q.m_strLabourCoef = "*1.1"; }, false},
        {"the content expression", [](CQDDEO& q) { q.m_strContentExpr = "2"; }, false},
        {"the speciality its code gives", [](CQDDEO& q) { q.m_strCode = "2-1"; }, false},
        {"the speciality not yet worked out (read from a file)", [](CQDDEO& q) { q.m_nSpeciality = 0; },
         true},
        {"one line more", [](CQDDEO& q) { q.m_pSubLines.push_back(World::Line({"99001", 1, ""})); }, false},
        {"a line of another class",
         [](CQDDEO& q) { q.m_pSubLines[1] = std::make_unique<CHLO>(); }, false},
    };
    // b starts equal to a, and each case changes only b.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ConvertibleQuota("1-1", 2.5);
        auto b = ConvertibleQuota("1-1", 2.5);
        c.change(*b);
        EXPECT_EQ(CXTGridCtrl::IsSameQuota(a.get(), b.get()), c.same);
    }
    auto a = ConvertibleQuota("1-1", 2.5);
    // A null on either side compares as not the same.
    EXPECT_FALSE(CXTGridCtrl::IsSameQuota(a.get(), nullptr));
    EXPECT_FALSE(CXTGridCtrl::IsSameQuota(nullptr, a.get()));

    // Nested quotas are compared as quotas.
    auto outerA = ConvertibleQuota("1-1", 2.5);
    auto outerB = ConvertibleQuota("1-1", 2.5);
    outerA->m_pSubLines.push_back(ConvertibleQuota("1-2", 1));
    outerB->m_pSubLines.push_back(ConvertibleQuota("1-2", 1.5));
    EXPECT_FALSE(CXTGridCtrl::IsSameQuota(outerA.get(), outerB.get()));
}

TEST(QuotaVariants, AVariantReadBackFromTheFileLendsItsCode)
{
    // The variant list is saved and reopened; the same conversion made after
    // the reopen takes the variant's code instead of a new number.
    World before;
    // The first conversion of 1001 takes variant number 1.
    auto first = ConvertibleQuota("1001", 3);
    before.grid.AssignQuotaVariantCode(*first);
    ASSERT_EQ(first->m_strCode, "1001~1");
    // The round trip goes through memory: the writer's Buffer() feeds the reading archive.
    CArchive out;
    before.doc.Serialize(out);

    World after;
    CArchive in(out.Buffer());
    after.doc.Serialize(in);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    ASSERT_EQ(after.doc.m_pSuppQuotaList.size(), 1u);

    auto again = ConvertibleQuota("1001", 3);
    after.grid.AssignQuotaVariantCode(*again);
    EXPECT_EQ(again->m_strCode, "1001~1");
    // No second entry is added, because the read-back variant matched the new conversion.
    EXPECT_EQ(after.doc.m_pSuppQuotaList.size(), 1u);
}

TEST(QuotaVariants, NumberingAndReuse)
{
    World w;
    auto& list = w.doc.m_pSuppQuotaList;

    auto first = ConvertibleQuota("1001", 3);
    w.grid.AssignQuotaVariantCode(*first);
    EXPECT_EQ(first->m_strCode, "1001~1");

    // A converted variant counts from the base code; taken numbers are skipped.
    auto second = ConvertibleQuota("1001~1", 4);
    w.grid.AssignQuotaVariantCode(*second);
    EXPECT_EQ(second->m_strCode, "1001~2");

    // The same conversion of another quota of the speciality shares the code.
    auto same = ConvertibleQuota("1777", 3);
    w.grid.AssignQuotaVariantCode(*same);
    EXPECT_EQ(same->m_strCode, "1001~1");
    EXPECT_EQ(list.size(), 2u);

    // A "~" at the second character is part of the base code.
    auto odd = ConvertibleQuota("1~5", 9);
    w.grid.AssignQuotaVariantCode(*odd);
    EXPECT_EQ(odd->m_strCode, "1~5~1");
    EXPECT_EQ(w.doc.m_mapSuppQuotas.at("1~5~1"), list.back().get());
    EXPECT_EQ(list.back()->m_pParentItem, nullptr);

    // With all 98 numbers taken, nothing is added and the quota keeps its code.
    for (int n = 3; n <= 98; ++n) {
        auto v = ConvertibleQuota("1001", 100 + n);
        w.grid.AssignQuotaVariantCode(*v);
        EXPECT_EQ(v->m_strCode, "1001~" + std::to_string(n));
    }
    const std::size_t count = list.size();
    // The 99th distinct conversion finds no free number.
    auto extra = ConvertibleQuota("1001", 999);
    w.grid.AssignQuotaVariantCode(*extra);
    EXPECT_EQ(extra->m_strCode, "1001");
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(w.doc.m_mapSuppQuotas.size(), list.size());
}

TEST(MaterialVariants, NumberingReuseAndChangesOfAVariant)
{
    World w;
    // Every call makes a 01001 material with base price 0.36 and the given price. Equal prices
    // match an existing variant; new prices take the next free number.
    auto changed = [](double price) {
        auto m = World::Material("01001", "材料", price, "水泥");
        m->m_dBasePrice = 0.36;
        return m;
    };
    auto a = changed(0.40);
    w.grid.AddMaterialVariant(*a);
    EXPECT_EQ(a->m_strCode, "01001~1");
    auto b = changed(0.45);
    w.grid.AddMaterialVariant(*b);
    EXPECT_EQ(b->m_strCode, "01001~2");
    auto back = changed(0.40);
    w.grid.AddMaterialVariant(*back);
    // A price equal to an existing variant's reuses its code: 0.40 takes ~1 again, and the list
    // stays at two.
    EXPECT_EQ(back->m_strCode, "01001~1");
    ASSERT_EQ(w.doc.m_pSuppMaterialList.size(), 2u);
    EXPECT_EQ(w.doc.m_mapSuppMaterials.at("01001~1")->m_nKind, CXCLO::kKindVariant);

    // A variant changed again becomes another variant; the one other quotas use
    // keeps its price.
    auto again = changed(0.50);
    again->m_strCode = "01001~1";
    w.grid.AddMaterialVariant(*again);
    // ~1 and ~2 are taken, so the changed ~1 becomes ~3.
    EXPECT_EQ(again->m_strCode, "01001~3");
    EXPECT_DOUBLE_EQ(w.doc.m_mapSuppMaterials.at("01001~1")->m_dPrice, 0.40);
    // ... or takes an identical one, or stays when unchanged.
    auto toSecond = changed(0.45);
    toSecond->m_strCode = "01001~1";
    w.grid.AddMaterialVariant(*toSecond);
    EXPECT_EQ(toSecond->m_strCode, "01001~2");
    auto unchanged = changed(0.40);
    unchanged->m_strCode = "01001~1";
    w.grid.AddMaterialVariant(*unchanged);
    EXPECT_EQ(unchanged->m_strCode, "01001~1");
    // Three variants now exist: ~1 at 0.40, ~2 at 0.45 and ~3 at 0.50.
    EXPECT_EQ(w.doc.m_pSuppMaterialList.size(), 3u);

    // All 49 numbers taken by other materials: the code stays, nothing is added.
    for (int n = 4; n <= 49; ++n) {
        auto m = changed(1 + n);
        w.grid.AddMaterialVariant(*m);
        EXPECT_EQ(m->m_strCode, "01001~" + std::to_string(n));
    }
    auto last = changed(100);
    w.grid.AddMaterialVariant(*last);
    EXPECT_EQ(last->m_strCode, "01001");
    EXPECT_EQ(w.doc.m_pSuppMaterialList.size(), 49u);
}

TEST(VariantCodes, BaseCodes)
{
    const std::vector<std::pair<std::string, std::string>> quota{
        {"1001~1", "1001"}, {"1~5", "1~5"}, {"~3", "~3"}, {"10~2~7", "10"}, {"1001", "1001"}, {"", ""}};
    for (const auto& [code, base] : quota) EXPECT_EQ(BaseQuotaCode(code), base) << code;
    const std::vector<std::pair<std::string, std::string>> material{
        {"01001~2", "01001"}, {"0~1", "0"}, {"~1", "~1"}, {"01001", "01001"}};
    for (const auto& [code, base] : material) EXPECT_EQ(BaseMaterialCode(code), base) << code;
}

}  // namespace

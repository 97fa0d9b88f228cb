// Library records into project records, over the generated demo start-up folder.
#include <cstdio>
#include <filesystem>
#include <set>

#include "model/application.h"
#include "pricing/pricing_rules.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// The demo libraries loaded by the main frame and the default fee rates of a
// new project.
struct DemoWorld : World {
    // Application object handed to LoadDemoLibraries together with the frame's libraries and the
    // document; it lives as long as the world does.
    CKORVANTEApp app;
    // Set only when the load succeeded and the quota index is non-empty. Tests use it to skip
    // rather than fail when the demo folder is absent.
    bool loaded = false;

    DemoWorld()
    {
        // A failed load returns at once, so loaded stays false and no rates or category lists are
        // set up.
        if (!pricing_test::LoadDemoLibraries(app, frame.libs, doc)) return;
        // This runs only after a successful load: the default rates first, then the grid's fee
        // category lists.
        doc.LoadDefaultRates();
        grid.FillFeeCategoryLists();
        // An empty quota index counts as no demo folder, even when LoadDemoLibraries reported
        // success.
        loaded = !frame.libs.m_mapQuotaIndex.empty();
    }
};

// KV_DEMO_DIR is joined to the message by literal concatenation, so it must be defined as a string
// literal.
#define REQUIRE_DEMO(w)                                             \
    if (!(w).loaded) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR

// One row per speciality. It holds the quota code to load, the speciality and fee category
// expected after pricing, the labour content and price, the management rate, and which units join
// the labour unit in the management base.
struct SpecialityCase {
    const char* code;
    int speciality;
    const char* category;
    double labourContent;
    double labourPrice;
    double manageRate;
    bool baseHasMaterial;  // base FY1+FY2+FY3 instead of FY1(+FY3)
    // Whether the machine unit joins the management base.
    bool baseHasMachine;
};

TEST(LibraryQuotas, AQuotaOfEachSpecialityIsPricedWithItsOwnRates)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    const std::vector<SpecialityCase> cases{
        {"101001", 1, "土石方二类", 28.60, 58, 3.5, false, true},
        {"201001", 2, "装饰二类", 7.80, 66, 25, false, false},
        {"301001", 3, "安装二类", 1.83, 60, 32, false, false},
        {"401001", 4, "市政二类", 0.80, 56, 5.5, true, true},
        {"501001", 5, "园林二类", 0.56, 54, 21, false, false},
        {"601001", 6, "修缮二类", 9.50, 62, 18, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The quota hangs under an item that hangs under a part, so loading runs with a full
        // parent chain that it must leave in place.
        CWNBFO part;
        CQDXMO item;
        CQDDEO q;
        q.m_strCode = c.code;
        q.m_pParentItem = &item;
        item.m_pParentPart = &part;
        // With quantity 3, the amount must be 3 × the unit price, rounded to 2 places.
        q.m_strQuantityExpr = "3";
        ASSERT_TRUE(w.grid.LoadQuotaFromLibrary(q));
        EXPECT_EQ(q.m_pParentItem, &item);  // loading keeps its place
        EXPECT_FALSE(q.m_strName.empty());
        EXPECT_EQ(q.m_strFeeCategory, c.category);
        ASSERT_FALSE(q.m_pSubLines.empty());

        // Pricing on the bill tab fills the speciality, the unit prices, the management rate and
        // the amount checked below.
        w.grid.CalcQuotaItem(q, kTabBill);
        EXPECT_EQ(q.m_nSpeciality, c.speciality);
        // The first sub-line must be the labour line, of class CQDZMO.
        const auto* labour = dynamic_cast<CQDZMO*>(q.m_pSubLines[0].get());
        ASSERT_NE(labour, nullptr);
        EXPECT_EQ(labour->m_strCategory, "人工");
        EXPECT_DOUBLE_EQ(labour->m_dPrice, c.labourPrice);
        // Worked example for 101001: 28.60 × 58 = 1658.8, so the labour unit must be 1658.80.
        EXPECT_DOUBLE_EQ(q.m_dLabourUnit, Round(c.labourContent * c.labourPrice, 2));
        // Example: for 401001 the base is labour plus material plus machine units. For 201001 it
        // is the labour unit alone.
        const double base = q.m_dLabourUnit + (c.baseHasMaterial ? q.m_dMaterialUnit : 0) +
                            (c.baseHasMachine ? q.m_dMachineUnit : 0);
        // A tolerance of 0.0005 admits a management unit rounded at the third decimal; the extra
        // 1e-9 absorbs floating error.
        EXPECT_NEAR(q.m_dManageUnit, base * c.manageRate / 100, 0.0005 + 1e-9);
        EXPECT_DOUBLE_EQ(q.m_dManageRate, c.manageRate);
        EXPECT_EQ(q.m_strProfitClass, "利润二类");
        EXPECT_GT(q.m_dUnitPrice, 0);
        EXPECT_DOUBLE_EQ(q.m_dAmount, Round(3 * q.m_dUnitPrice, 2));
    }
}

TEST(LibraryQuotas, LoadingRules)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    struct Case {
        const char* name;
        const char* code;
        const char* projectClass;
        bool categoryEdited;
        bool found;
        const char* category;
        std::size_t lines;
    };
    // Each case starts from category 安装二类 and one stale OLD line. Loading replaces the lines
    // rather than appending to them, so 5 lines are expected, not 6. Unless the category was
    // edited, its 二类 part becomes the project class. An unknown code returns false, keeps its
    // code, leaves no lines and sets the category to 不计费.
    const std::vector<Case> cases{
        {"class of works replaces 二类", "301001", "三类", false, true, "安装三类", 5},
        {"a chosen category stays", "301001", "三类", true, true, "安装二类", 5},
        {"class 一类", "102001", "一类", false, true, "建筑一类", 5},
        {"provincial supplement copied whole", "1B002", "三类", false, true, "建筑二类", 6},
        {"unknown code gives an empty quota", "1-NOSUCH", "二类", false, false, "不计费", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The project class is written on the shared document, so each case must set its own.
        w.doc.m_strProjectClass = c.projectClass;
        CQDDEO q;
        q.m_strCode = c.code;
        // An edited category (flag 1) is kept as 安装二类 even when the project class is 三类.
        q.m_bCategoryEdited = c.categoryEdited ? 1 : 0;
        q.m_strFeeCategory = "安装二类";
        q.m_pSubLines.push_back(World::Line({"OLD", 1, ""}));
        EXPECT_EQ(w.grid.LoadQuotaFromLibrary(q), c.found);
        EXPECT_EQ(q.m_strCode, c.code);
        EXPECT_EQ(q.m_strFeeCategory, c.category);
        EXPECT_EQ(q.m_pSubLines.size(), c.lines);
    }
    // A category that starts with 二类 is never replaced.
    EXPECT_EQ(CategoryForProjectClass("二类建筑", "一类"), "二类建筑");
    // A category ending in 三类 also stays when the project class is 一类. Only the 二类 ending is shown
    // being replaced.
    EXPECT_EQ(CategoryForProjectClass("建筑三类", "一类"), "建筑三类");
}

TEST(LibraryQuotas, SemiFinishedLinesComeWithTheirComponents)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    CQDDEO q;
    q.m_strCode = "103001";  // concrete bedding: one semi-finished line 8000001
    q.m_strQuantityExpr = "1";
    ASSERT_TRUE(w.grid.LoadQuotaFromLibrary(q));
    CHLO* mix = nullptr;
    // If several semi-finished lines were present, the last one found would be kept; quota 103001
    // is expected to hold one.
    for (auto& line : q.m_pSubLines)
        if (auto* h = dynamic_cast<CHLO*>(line.get())) mix = h;
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->m_strCode, "8000001");
    EXPECT_DOUBLE_EQ(mix->m_dContent, 10.1);
    ASSERT_EQ(mix->m_pComponents.size(), 4u);
    w.grid.CalcQuotaItem(q, kTabBill);
    // 275 kg of cement at 0.36, and three more components at catalogue prices.
    EXPECT_GT(mix->m_dPrice, 99);
    EXPECT_DOUBLE_EQ(mix->m_pComponents[0]->m_dPrice, 0.36);
    // The cement quantity comes from the mix content times 275 kg: 10.1 × 275 = 2777.5, with
    // quantity expression 1.
    EXPECT_NEAR(q.m_dCementQuantity, 10.1 * 275, 1e-9);
}

TEST(LibraryQuotas, TypedCodes)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    // A material code becomes a one-line quota of that material.
    CQDDEO m;
    m.m_strCode = "0100001";
    // A seven-digit material code is loaded as a quota whose single line has content 1 and the
    // material's price and category.
    EXPECT_TRUE(w.grid.LoadTypedQuotaCode(m));
    EXPECT_EQ(m.m_strName, "普通硅酸盐水泥P.O 32.5");
    EXPECT_EQ(m.m_strUnit, "kg");
    ASSERT_EQ(m.m_pSubLines.size(), 1u);
    const auto* line = dynamic_cast<CQDZMO*>(m.m_pSubLines[0].get());
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->m_dContent, 1);
    EXPECT_DOUBLE_EQ(line->m_dPrice, 0.36);
    EXPECT_EQ(line->m_strCategory, "材料");
    EXPECT_EQ(line->m_strNature, "");

    // A code that names a quota and a material loads the quota only.
    auto self = World::Material("101001", "材料", 5);
    w.frame.libs.m_mapSelfMaterials["101001"] = self.get();
    w.frame.libs.m_pSelfMaterialList.push_back(std::move(self));
    CQDDEO q;
    q.m_strCode = "101001";
    EXPECT_TRUE(w.grid.LoadTypedQuotaCode(q));
    // One line and the quota's own fee category show that the quota library won over the self
    // material with the same code.
    EXPECT_EQ(q.m_pSubLines.size(), 1u);
    EXPECT_EQ(q.m_strFeeCategory, "土石方二类");

    // A code nobody holds: an empty quota with that code.
    CQDDEO none;
    none.m_strCode = "ZZZ";
    EXPECT_FALSE(w.grid.LoadTypedQuotaCode(none));
    EXPECT_EQ(none.m_strCode, "ZZZ");
    EXPECT_TRUE(none.m_pSubLines.empty());
}

TEST(LibraryBillItems, ProjectBillCodes)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    // An item in a collapsed part that no table has shown still holds its code.
    CWNBFO& part = w.AddPart("土建", false);
    World::AddItem(part, "010101001001", "1", false);
    CWNBFO& other = w.AddPart("装饰", false);

    struct Case { const char* typed; bool found; const char* code; const char* name; };
    // Serials are three digits after a nine-digit code. 001 is held by the item in the collapsed
    // part, so the first free serial is 002. A twelve-digit code is cut to its nine-digit base;
    // 002 is by then taken by the first case's item, so it gets 003. A code absent from the
    // catalogue returns false, keeps the typed text and ends with an empty name.
    const std::vector<Case> cases{
        {"010101001", true, "010101001002", "平整场地"},
        {"010101001999", true, "010101001003", "平整场地"},
        {"010101003", true, "010101003001", "挖基础土方"},
        {"999999999", false, "999999999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case adds another item to the same part, and earlier items keep their codes. That
        // is why the serials climb across cases.
        CQDXMO& item = World::AddItem(other, c.typed, "5", false);
        item.m_strName = "旧名";
        EXPECT_EQ(w.grid.LoadBillItemFromLibrary(item), c.found);
        EXPECT_EQ(item.m_strCode, c.code);
        EXPECT_EQ(item.m_strName, c.name);
        // Whether found or not, loading sets the quantity expression to 0 and the kind to 3, and
        // leaves the item in its part.
        EXPECT_EQ(item.m_strQuantityExpr, "0");
        EXPECT_EQ(item.m_nKind, 3);
        EXPECT_EQ(item.m_pParentPart, &other);
    }
    // Loading an item again gives up its own code first.
    CQDXMO& again = *other.m_pBillItems[2];
    again.m_strCode = "010101003";
    EXPECT_TRUE(w.grid.LoadBillItemFromLibrary(again));
    EXPECT_EQ(again.m_strCode, "010101003001");
    // A deleted item's code is free again once the map is rebuilt.
    other.m_pBillItems.erase(other.m_pBillItems.begin());
    w.grid.RebuildBillCodeMap();
    CQDXMO& next = World::AddItem(other, "010101001", "1", false);
    EXPECT_TRUE(w.grid.LoadBillItemFromLibrary(next));
    EXPECT_EQ(next.m_strCode, "010101001002");
    EXPECT_TRUE(w.frame.messages.empty());

    // Every serial taken: the person is told and the item keeps the catalogue code.
    CWNBFO& full = w.AddPart("满", false);
    // Serials 001 to 999 are all registered through another part, leaving no free serial for
    // 010103001.
    for (int n = 1; n <= 999; ++n) {
        char serial[8];
        std::snprintf(serial, sizeof serial, "%03d", n);
        World::AddItem(full, std::string("010103001") + serial, "1", false);
    }
    CQDXMO& last = World::AddItem(other, "010103001", "1", false);
    EXPECT_TRUE(w.grid.LoadBillItemFromLibrary(last));
    EXPECT_EQ(last.m_strCode, "010103001");
    // Load still returns true: the item keeps the nine-digit catalogue code, and exactly one
    // message is posted.
    EXPECT_EQ(w.frame.messages, std::vector<std::string>{CXTGridCtrl::kBillCodesUsedUp});
}

TEST(LibraryBillItems, RebuiltCodeMapKeepsMeasure2AndSporadicCodes)
{
    // After a delete the map is rebuilt: the codes of measure(二) and sporadic
    // items are still given out, so a bill item never takes one of them.
    World w;
    CWNBFO& part = w.AddPart("土建", false);
    World::AddItem(part, "010101001001", "1", false);
    auto measure2 = std::make_unique<CQDXMO>();
    measure2->m_strCode = "010101001002";
    w.doc.m_pMeasure2List.push_back(std::move(measure2));
    auto sporadic = std::make_unique<CQDXMO>();
    sporadic->m_strCode = "010101001003";
    w.doc.m_pSporadicList.push_back(std::move(sporadic));

    w.grid.RebuildBillCodeMap();
    EXPECT_EQ(w.doc.m_mapBillCodes,
              (std::set<std::string>{"010101001001", "010101001002", "010101001003"}));
    CQDXMO item;
    item.m_strCode = "010101001";
    EXPECT_TRUE(w.grid.MakeBillCode(item));
    EXPECT_EQ(item.m_strCode, "010101001004");
}

TEST(LibraryBillItems, ReloadingAnExpandedItemTakesItsQuotaRowsAway)
{
    DemoWorld w;
    REQUIRE_DEMO(w);
    CWNBFO& part = w.AddPart("土建", true);
    CQDXMO& item = World::AddItem(part, "010101001001", "1", true);
    World::AddQuota(item, World::Quota("101001", "1", "土石方二类", {{"0000001", 1, ""}}));
    World::AddQuota(item, World::Quota("101002", "1", "土石方二类", {{"0000001", 1, ""}}));
    w.ShowBill();
    ASSERT_EQ(w.grid.GetRowCount(), 5);

    item.m_strCode = "010101003";
    const int row = w.grid.FindRecordRow(&item);
    EXPECT_TRUE(w.grid.LoadBillItemFromLibrary(item));
    w.grid.RepriceBillItemRow(row, item, true);

    EXPECT_TRUE(item.m_pQuotaItems.empty());
    EXPECT_EQ(w.grid.GetRowCount(), 3);
    for (int r = 1; r < w.grid.GetRowCount(); ++r) EXPECT_EQ(dynamic_cast<CQDDEO*>(w.grid.RowRecord(r)), nullptr);
    EXPECT_DOUBLE_EQ(part.m_totals.amount, 0);
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.amount, 0);
}

}  // namespace

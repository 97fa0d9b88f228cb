// What the project file keeps of a quota does not depend on whether the
// pricing or the material collection ran last: a nested quota is kept at one
// unit of the quota holding it, and its consumption still counts that quota's
// quantity.
#include <gtest/gtest.h>

#include "platform/archive.h"
#include "pricing_test_world.h"

using pricing_test::World;

namespace {

std::string StoredBytes(CQDDEO& quota)
{
    CArchive ar;
    quota.Serialize(ar);
    const auto& b = ar.Buffer();
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(StoredFigures, ANestedQuotaIsKeptTheSameWhicheverRanLast)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& part = w.AddPart("部分", true);
    CQDXMO& item = World::AddItem(part, "010101001001", "1", true);
    auto outer = World::Quota("1-1", "2.4", "建筑二类", {{"00001", 1, ""}});
    auto nested = World::Quota("1-2", "1", "建筑二类", {{"01001", 0.5, ""}});
    nested->m_strContentExpr = "0.95";
    CQDDEO* inner = nested.get();
    outer->m_pSubLines.push_back(std::move(nested));
    CQDDEO& quota = World::AddQuota(item, std::move(outer));

    w.grid.CalcQuotaItem(quota, kTabBill);
    const std::string priced = StoredBytes(quota);
    EXPECT_EQ(inner->m_strQuantityExpr, "1");

    // The collection counts the nested quota at the outer quantity.
    w.grid.CollectMaterialSummaries();
    ASSERT_EQ(w.grid.m_pAllMaterials.size(), 2u);
    const CXCLO& cement = *w.grid.m_pAllMaterials.back();
    EXPECT_EQ(cement.m_strCode, "01001");
    EXPECT_EQ(FormatFixed(cement.m_dQuantity, 3), "1.140");  // 2.4 × 0.95 × 0.5
    EXPECT_EQ(StoredBytes(quota), priced);

    // And pricing again after the collection gives the same file and amounts.
    const double amount = quota.m_dAmount;
    w.grid.CalcQuotaItem(quota, kTabBill);
    EXPECT_EQ(StoredBytes(quota), priced);
    EXPECT_EQ(quota.m_dAmount, amount);
}

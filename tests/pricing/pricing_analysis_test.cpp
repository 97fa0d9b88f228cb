// The unit-price analysis of a quota item.
#include <functional>

#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// The worked example's totals: direct 75 + 252 + 50 = 377, and unit price 377 + 12.5 + 6.25 +
// 3.895 = 399.645. With quantity 10 this gives an amount of 3996.45, labour days 10 * 2.5 = 25,
// labour amount 750 and main material amount 1020.
TEST(UnitPriceAnalysis, WorkedExampleOnTheBillTable)
{
    World w;
    w.SetUpWorkedExample();
    auto q = World::Quota("1-1", "10", "建筑二类", World::WorkedExampleLines());
    w.grid.CalcQuotaItem(*q, kTabBill);

    // Code "1-1" gives speciality 1, and the fee category 建筑二类 leads to the profit class 利润二类.
    EXPECT_EQ(q->m_nSpeciality, 1);
    EXPECT_DOUBLE_EQ(q->m_dQuantity, 10);
    EXPECT_DOUBLE_EQ(q->m_dLabourUnit, 75);
    EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, 252);
    EXPECT_DOUBLE_EQ(q->m_dMachineUnit, 50);
    EXPECT_DOUBLE_EQ(q->m_dDirectUnit, 377);
    EXPECT_DOUBLE_EQ(q->m_dMainMaterialUnit, 102);
    EXPECT_DOUBLE_EQ(q->m_dEquipmentUnit, 0);
    EXPECT_DOUBLE_EQ(q->m_dManageUnit, 12.5);
    EXPECT_DOUBLE_EQ(q->m_dProfitUnit, 6.25);
    EXPECT_DOUBLE_EQ(q->m_dRiskUnit, 3.895);
    EXPECT_DOUBLE_EQ(q->m_dUnitPrice, 399.645);
    EXPECT_DOUBLE_EQ(q->m_dAmount, 3996.45);
    EXPECT_DOUBLE_EQ(q->m_dLabourDays, 25);
    EXPECT_DOUBLE_EQ(q->m_dCementQuantity, 5);
    EXPECT_DOUBLE_EQ(q->m_dMainMaterialAmount, 1020);
    EXPECT_DOUBLE_EQ(q->m_dLabourAmount, 750);
    EXPECT_EQ(q->m_strProfitClass, "利润二类");
    // The lines carry their resolved prices, categories and evaluated values.
    const auto* labour = dynamic_cast<CQDZMO*>(q->m_pSubLines[0].get());
    // The first line is the labour line: content 2.5 at 30 makes the labour unit 75.
    ASSERT_NE(labour, nullptr);
    EXPECT_EQ(labour->m_strCategory, "人工");
    EXPECT_DOUBLE_EQ(labour->m_dPrice, 30);
    EXPECT_DOUBLE_EQ(labour->m_dContentValue, 2.5);
    EXPECT_DOUBLE_EQ(labour->m_dPriceValue, 30);
    // The variable table keeps the last analysis; CL ends up as the machine cost.
    EXPECT_DOUBLE_EQ(w.grid.m_mapVars.at("ZHDJ"), 399.645);
    EXPECT_DOUBLE_EQ(w.grid.m_mapVars.at("CL"), 50);
    EXPECT_DOUBLE_EQ(w.grid.m_mapVars.at("FY3"), 50);
}

// Each case changes the worked example and checks what the change must do.
struct AnalysisCase {
    const char* name;
    std::function<void(World&, CQDDEO&)> setUp;
    int tab;
    std::function<void(const World&, const CQDDEO&)> check;
};

TEST(UnitPriceAnalysis, EdgeCases)
{
    const std::vector<AnalysisCase> cases{
        {"labour coefficient applies to labour lines only",
         [](World&, CQDDEO& q) { q.m_strLabourCoef = "*1.1"; }, kTabBill,
         [](const World& w, const CQDDEO& q) {
             // Only the labour line is scaled: 75 * 1.1 = 82.5 and 10 * 2.5 * 1.1 = 27.5 days.
             // Material and machine are unchanged.
             EXPECT_DOUBLE_EQ(q.m_dLabourUnit, 82.5);
             EXPECT_DOUBLE_EQ(q.m_dLabourDays, 27.5);
             EXPECT_DOUBLE_EQ(q.m_dMaterialUnit, 252);
             EXPECT_DOUBLE_EQ(q.m_dMachineUnit, 50);
             EXPECT_DOUBLE_EQ(w.grid.m_mapVars.at("XS"), 1);  // the machine line came last
         }},
        {"unit coefficient applies to all three",
         [](World&, CQDDEO& q) { q.m_strUnitCoef = "*2"; }, kTabBill,
         [](const World&, const CQDDEO& q) {
             // The unit coefficient doubles each category: 75, 252 and 50 become 150, 504 and 100.
             EXPECT_DOUBLE_EQ(q.m_dLabourUnit, 150);
             EXPECT_DOUBLE_EQ(q.m_dMaterialUnit, 504);
             EXPECT_DOUBLE_EQ(q.m_dMachineUnit, 100);
         }},
        {"category with 二类 after its start takes 利润二类 among all three classes",
         [](World& w, CQDDEO&) {
             // The extra classes 利润一类 and 利润三类 do not win. 二类 appears after the start of 建筑二类,
             // which selects 利润二类 at rate 5.
             w.AddRate(kRateProfit, "利润一类", 7, "FY1");
             w.AddRate(kRateProfit, "利润三类", 3, "FY1");
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_EQ(q.m_strProfitClass, "利润二类");
             EXPECT_DOUBLE_EQ(q.m_dProfitRate, 5);
         }},
        {"category that starts with 二类 keeps 利润三类",
         [](World& w, CQDDEO& q) {
             w.AddRate(kRateProfit, "利润三类", 3, "FY1");
             w.AddRate(kRateCivil, "二类建筑", 8, "FY1");
             // A category that starts with 二类 falls to 利润三类 at 3 %, giving 2.25 on FY1. Management
             // takes its 8 % from the civil rate named 二类建筑.
             q.m_strFeeCategory = "二类建筑";
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_EQ(q.m_strProfitClass, "利润三类");
             EXPECT_DOUBLE_EQ(q.m_dProfitUnit, 2.25);  // 3 % of FY1 75
             EXPECT_DOUBLE_EQ(q.m_dManageUnit, 6);     // 8 % of FY1
         }},
        {"不计费: no profit, management from its own entry, risk still computed",
         [](World& w, CQDDEO& q) {
             // The civil rate 不计费 has rate 0 and base "0", so management comes out as 0. Profit is
             // dropped, yet risk is still 1 % of the direct 377.
             w.AddRate(kRateCivil, "不计费", 0, "0");
             q.m_strFeeCategory = "不计费";
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_DOUBLE_EQ(q.m_dProfitUnit, 0);
             EXPECT_EQ(q.m_strProfitClass, "不计利润");
             EXPECT_EQ(q.m_strProfitBase, "0");
             EXPECT_DOUBLE_EQ(q.m_dManageUnit, 0);
             EXPECT_DOUBLE_EQ(q.m_dRiskUnit, 3.77);  // 1 % of 377
         }},
        {"rates fixed by hand stay, and the marks show 改",
         [](World&, CQDDEO& q) {
             // With the rates marked as edited, the hand-set values are used as they stand:
             // management is 20 % of FY1 75 = 15 and risk is 0.
             q.m_bRatesEdited = 1;
             q.m_dManageRate = 20;
             q.m_strManageBase = "FY1";
             q.m_dProfitRate = 0;
             q.m_dRiskRate = 0;
             q.m_strRiskBase = "0";
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_DOUBLE_EQ(q.m_dManageUnit, 15);
             EXPECT_DOUBLE_EQ(q.m_dRiskUnit, 0);
             EXPECT_EQ(q.m_strMarks, "0  改    ");
         }},
        {"a code starting with a letter looks its category up among the profit rates",
         [](World& w, CQDDEO& q) {
             // A letter code gives speciality 0, and its category is found among the profit rates
             // at 40: 40 % of 75 = 30 for management.
             q.m_strCode = "B-7";
             w.AddRate(kRateProfit, "建筑二类", 40, "FY1");
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_EQ(q.m_nSpeciality, 0);
             EXPECT_DOUBLE_EQ(q.m_dManageUnit, 30);
         }},
        {"a code starting with 8 is speciality 0",
         [](World&, CQDDEO& q) { q.m_strCode = "8-1"; }, kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_EQ(q.m_nSpeciality, 0);
             EXPECT_DOUBLE_EQ(q.m_dManageUnit, 0);  // no 建筑二类 among the profit rates, rate stays 0
         }},
        {"equipment counts as material and lowers the profit base",
         [](World& w, CQDDEO& q) {
             // The 设备 line at 100 adds to material, 252 + 100 = 352, and is also kept as
             // equipment, 100 per unit and 1000 for quantity 10. The profit base FY1+FY2+FY3 is 75
             // + 352 + 50 = 477, and the equipment is taken out of it.
             w.AddMaterial("70001", "材料", 100);
             q.m_pSubLines.push_back(World::Line({"70001", 1, "设备"}));
             w.doc.m_mapRates[kRateProfit]["利润二类"]->m_strBase = "FY1+FY2+FY3";
         },
         kTabBill,
         [](const World&, const CQDDEO& q) {
             EXPECT_DOUBLE_EQ(q.m_dMaterialUnit, 352);
             EXPECT_DOUBLE_EQ(q.m_dEquipmentUnit, 100);
             EXPECT_DOUBLE_EQ(q.m_dEquipmentAmount, 1000);
             EXPECT_DOUBLE_EQ(q.m_dProfitUnit, 18.85);  // 5 % of (477 - 100)
         }},
        {"measure(二) amounts follow the amount format, the bill table keeps two decimals",
         [](World& w, CQDDEO&) { w.doc.m_strAmountFormat = "%.0f"; }, kTabMeasure2,
         [](const World&, const CQDDEO& q) { EXPECT_DOUBLE_EQ(q.m_dAmount, 3996); }},
        {"the bill table ignores the amount format",
         [](World& w, CQDDEO&) { w.doc.m_strAmountFormat = "%.0f"; }, kTabBill,
         [](const World&, const CQDDEO& q) { EXPECT_DOUBLE_EQ(q.m_dAmount, 3996.45); }},
        {"quantity 0 gives amounts 0 and unit values as before",
         [](World&, CQDDEO& q) { q.m_strQuantityExpr = "0"; }, kTabBill,
         [](const World&, const CQDDEO& q) {
             // Quantity 0 clears every amount and the days, while the unit values match the worked
             // example.
             EXPECT_DOUBLE_EQ(q.m_dAmount, 0);
             EXPECT_DOUBLE_EQ(q.m_dLabourAmount, 0);
             EXPECT_DOUBLE_EQ(q.m_dLabourDays, 0);
             EXPECT_DOUBLE_EQ(q.m_dUnitPrice, 399.645);
         }},
        {"a quota without lines is worth nothing",
         [](World&, CQDDEO& q) { q.m_pSubLines.clear(); }, kTabBill,
         [](const World&, const CQDDEO& q) {
             // With no lines, every cost is 0, and so is the risk built on them.
             EXPECT_DOUBLE_EQ(q.m_dUnitPrice, 0);
             EXPECT_DOUBLE_EQ(q.m_dAmount, 0);
             EXPECT_DOUBLE_EQ(q.m_dRiskUnit, 0);
         }},
        {"a formula that cannot be evaluated counts as 0",
         [](World&, CQDDEO& q) { q.m_strQuantityExpr = "NOSUCHVAR*+"; }, kTabBill,
         [](const World&, const CQDDEO& q) { EXPECT_DOUBLE_EQ(q.m_dAmount, 0); }},
        {"a content of 2 doubles the amounts, not the unit price",
         [](World&, CQDDEO& q) { q.m_strContentExpr = "2"; }, kTabBill,
         [](const World&, const CQDDEO& q) {
             // Content 2 doubles the labour amount to 1500, but the unit price and the total
             // amount are those of the worked example.
             EXPECT_DOUBLE_EQ(q.m_dLabourAmount, 1500);
             EXPECT_DOUBLE_EQ(q.m_dUnitPrice, 399.645);
             EXPECT_DOUBLE_EQ(q.m_dAmount, 3996.45);
         }},
        {"the hole flag keeps the labour days as 洞体 days and marks 洞",
         [](World&, CQDDEO& q) { q.m_bHole = 1; q.m_bFormwork = 1; }, kTabBill,
         [](const World&, const CQDDEO& q) {
             // The hole flag copies the 25 labour days into the hole figure. With formwork also
             // set, the marks become "0洞    模".
             EXPECT_DOUBLE_EQ(q.m_dHoleLabourDays, 25);
             EXPECT_EQ(q.m_strMarks, "0洞    模");
         }},
        {"marks typed by the person stay",
         [](World&, CQDDEO& q) { q.m_strMarks = "X自定"; q.m_bHole = 1; }, kTabBill,
         [](const World&, const CQDDEO& q) { EXPECT_EQ(q.m_strMarks, "X自定"); }},
    };
    // Each case starts from a fresh World and a fresh quota, so no variable or rate change leaks
    // into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.SetUpWorkedExample();
        auto q = World::Quota("1-1", "10", "建筑二类", World::WorkedExampleLines());
        c.setUp(w, *q);
        w.grid.CalcQuotaItem(*q, c.tab);
        c.check(w, *q);
    }
}

TEST(UnitPriceAnalysis, SemiFinishedLineTakesTheSumOfItsComponents)
{
    World w;
    w.SetUpWorkedExample();
    w.AddMaterial("04002", "材料", 50);
    auto q = World::Quota("1-2", "10", "建筑二类", {{"00001", 1, ""}});
    auto product = std::make_unique<CHLO>();
    product->m_strCode = "80001";
    product->m_dContent = 2;
    // 999 is overwritten by the sum of the components.
    product->m_dPrice = 999;  // a stale price is replaced by the components' sum
    product->m_pComponents.push_back(World::Line({"01001", 0.5, ""}));
    product->m_pComponents.push_back(World::Line({"04002", 1.0, ""}));
    CHLO& h = *product;
    q->m_pSubLines.push_back(std::move(product));

    w.grid.CalcQuotaItem(*q, kTabBill);

    // The sum is 0.5 * 300 + 1 * 50 = 200. The line's content 2 then gives a material unit of 400,
    // and none of it counts as main material.
    EXPECT_DOUBLE_EQ(h.m_dPrice, 200);  // 0.5 * 300 + 1 * 50
    EXPECT_DOUBLE_EQ(h.m_dPriceValue, 200);
    EXPECT_DOUBLE_EQ(h.m_dContentValue, 2);
    EXPECT_EQ(h.m_pComponents[0]->m_strCategory, "材料");
    // Pricing also fills in each component's category and evaluated content.
    EXPECT_DOUBLE_EQ(h.m_pComponents[0]->m_dContentValue, 0.5);
    EXPECT_DOUBLE_EQ(q->m_dLabourUnit, 30);
    EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, 400);  // 2 m3 at 200
    EXPECT_DOUBLE_EQ(q->m_dMainMaterialUnit, 0);
    EXPECT_DOUBLE_EQ(q->m_dCementQuantity, 10);  // 10 * 2 * 0.5
}

TEST(UnitPriceAnalysis, NestedQuotaAddsItsAmountsAndItsUnitMainMaterial)
{
    World w;
    w.SetUpWorkedExample();
    auto q = World::Quota("1-3", "10", "建筑二类", {{"00001", 1, ""}});
    // The nested quota's quantity 55 is replaced by "1". Its content 2 gives labour 2 * 30 = 60,
    // material 2 * 100 = 200, machine 2 * 0.2 * 500 = 200 and 2 labour days.
    auto nested = World::Quota("1-4", "55", "建筑二类", {{"00001", 1, ""}, {"04001", 1, "主材"}, {"99001", 0.2, ""}});
    nested->m_strContentExpr = "2";
    CQDDEO& n = *nested;
    q->m_pSubLines.push_back(std::move(nested));

    w.grid.CalcQuotaItem(*q, kTabBill);

    // The nested quota is priced for one unit of its parent.
    EXPECT_EQ(n.m_strQuantityExpr, "1");
    EXPECT_DOUBLE_EQ(n.m_dLabourAmount, 60);
    EXPECT_DOUBLE_EQ(n.m_dMaterialAmount, 200);
    EXPECT_DOUBLE_EQ(n.m_dLabourDays, 2);
    // Its amounts add to the parent's unit costs; its main material as a unit value.
    EXPECT_DOUBLE_EQ(q->m_dLabourUnit, 90);
    EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, 200);
    EXPECT_DOUBLE_EQ(q->m_dMachineUnit, 200);
    EXPECT_DOUBLE_EQ(q->m_dMainMaterialUnit, 100);
    EXPECT_DOUBLE_EQ(q->m_dLabourDays, 12);  // 10 of its own and 2 from the nested quota
    // The parent's own quantity is back in force for its amounts.
    EXPECT_DOUBLE_EQ(q->m_dQuantity, 10);
    EXPECT_DOUBLE_EQ(q->m_dAmount, Round(10 * q->m_dUnitPrice, 2));
    EXPECT_DOUBLE_EQ(w.grid.m_mapVars.at("GCL"), 10);
}

TEST(UnitPriceAnalysis, LineWithoutMaterialTakesNothingFromTheLineBefore)
{
    World w;
    w.SetUpWorkedExample();
    // NOSUCH is held by no source, so the price 77 and category it was given are cleared to 0 and
    // empty rather than kept or copied from the 01001 line.
    auto q = World::Quota("1-5", "1", "建筑二类", {{"01001", 1, ""}, {"NOSUCH", 3, ""}});
    auto* unknown = dynamic_cast<CQDZMO*>(q->m_pSubLines[1].get());
    unknown->m_dPrice = 77;  // whatever it held is replaced
    unknown->m_strCategory = "材料";

    w.grid.CalcQuotaItem(*q, kTabBill);

    EXPECT_DOUBLE_EQ(unknown->m_dPrice, 0);
    EXPECT_EQ(unknown->m_strCategory, "");
    EXPECT_EQ(unknown->m_nKind, 0);
    // Only 01001 counts: 1 * 300 for the material unit and 1 as the cement quantity.
    EXPECT_DOUBLE_EQ(q->m_dMaterialUnit, 300);  // only the cement line counts
    EXPECT_DOUBLE_EQ(q->m_dCementQuantity, 1);
}

TEST(UnitPriceAnalysis, EveryCallUsesTheGridsOwnTable)
{
    // Two projects open at once: pricing one must not read the other's values.
    World a;
    World b;
    a.SetUpWorkedExample();
    b.SetUpWorkedExample();
    auto qa = World::Quota("1-1", "GCLA", "建筑二类", World::WorkedExampleLines());
    auto qb = World::Quota("1-1", "GCLA", "建筑二类", World::WorkedExampleLines());
    // The same variable name holds 4 in one grid and 2 in the other. Each quota must read its own
    // grid's value, and a's GCL must still be 4 after b is priced.
    a.grid.m_mapVars["GCLA"] = 4;
    b.grid.m_mapVars["GCLA"] = 2;
    a.grid.CalcQuotaItem(*qa, kTabBill);
    b.grid.CalcQuotaItem(*qb, kTabBill);
    EXPECT_DOUBLE_EQ(qa->m_dQuantity, 4);
    EXPECT_DOUBLE_EQ(qb->m_dQuantity, 2);
    EXPECT_DOUBLE_EQ(a.grid.m_mapVars.at("GCL"), 4);
}

}  // namespace

namespace {

TEST(UnitPriceAnalysis, ResultsFollowTheEvaluatorsBaseOnOneGrid)
{
    // Quantity "10" priced, then a formula switches the evaluator to
    // hexadecimal and back: "10" is 10 again, not what hexadecimal gave.
    World w;
    w.SetUpWorkedExample();
    // Prices a fresh worked-example quota on the same grid and returns the evaluated quantity, so
    // the evaluator's state carries over from one call to the next.
    const auto price = [&](const std::string& quantity) {
        auto q = World::Quota("1-1", quantity, "建筑二类", World::WorkedExampleLines());
        w.grid.CalcQuotaItem(*q, kTabBill);
        return q->m_dQuantity;
    };
    EXPECT_DOUBLE_EQ(price("10"), 10);
    // hex(255) and dec(0) switch the evaluator's base. Only the results before and after the pair
    // are checked, and "10" must again read 10.
    price("hex(255)");
    price("10");
    price("dec(0)");
    EXPECT_DOUBLE_EQ(price("10"), 10);
    // After the base switches, the full analysis must again match the worked example: 399.645 per
    // unit and 3996.45 in all.
    auto q = World::Quota("1-1", "10", "建筑二类", World::WorkedExampleLines());
    w.grid.CalcQuotaItem(*q, kTabBill);
    EXPECT_DOUBLE_EQ(q->m_dUnitPrice, 399.645);
    EXPECT_DOUBLE_EQ(q->m_dAmount, 3996.45);
}

TEST(UnitPriceAnalysis, AQuotasFiguresDoNotDependOnTheQuotaPricedBefore)
{
    // A management base that names a fee computed later (FY5) reads 0 in
    // every order; a quota with a nested quota reads 0 too, not the nested one's.
    struct Figures {
        // The defaulted == compares all five figures exactly, which is what the order checks below
        // rely on.
        double labour, manage, profit, risk, unit;
        bool operator==(const Figures&) const = default;
    };
    // Each quota has fixed rates. The management base names a fee variable, FY5 or FY6, that is
    // computed later in the analysis, and the nested flag adds a worked-example quota as a
    // sub-line.
    const auto make = [](const std::string& code, const std::string& manageBase, bool nested) {
        auto q = World::Quota(code, "2", "建筑二类", World::WorkedExampleLines());
        q->m_bRatesEdited = 1;
        q->m_dManageRate = 10;
        q->m_strManageBase = manageBase;
        q->m_dProfitRate = 5;
        q->m_strProfitBase = "FY1+FY3";
        q->m_dRiskRate = 1;
        q->m_strRiskBase = "FY1+FY2+FY3+FY4";
        if (nested) q->m_pSubLines.push_back(World::Quota("1-9", "1", "建筑二类", World::WorkedExampleLines()));
        return q;
    };
    const auto figures = [](const CQDDEO& q) {
        return Figures{q.m_dLabourUnit, q.m_dManageUnit, q.m_dProfitUnit, q.m_dRiskUnit, q.m_dUnitPrice};
    };
    // Prices one quota alone in a new World, which gives the reference figures that every order
    // must reproduce.
    const auto alone = [&](const std::string& code, const std::string& base, bool nested) {
        World w;
        w.SetUpWorkedExample();
        auto q = make(code, base, nested);
        w.grid.CalcQuotaItem(*q, kTabBill);
        return figures(*q);
    };
    const Figures a = alone("1-1", "FY1+FY5", false);
    const Figures b = alone("1-2", "FY1+FY6", true);
    // 10 % of FY1 75 = 7.5, because FY5 still reads 0 when the base is evaluated.
    EXPECT_DOUBLE_EQ(a.manage, 7.5);  // FY5 is 0 when the base is read
    EXPECT_DOUBLE_EQ(b.manage, Round(b.labour * 0.1, 3));  // so is the nested quota's FY6
    // Both orders are tried, and each is run twice on the same grid, so neither quota's figures
    // may depend on what was priced before it or in an earlier round.
    for (bool aFirst : {true, false}) {
        World w;
        w.SetUpWorkedExample();
        auto qa = make("1-1", "FY1+FY5", false);
        auto qb = make("1-2", "FY1+FY6", true);
        for (int round = 0; round < 2; ++round) {
            if (aFirst) {
                w.grid.CalcQuotaItem(*qa, kTabBill);
                w.grid.CalcQuotaItem(*qb, kTabBill);
            } else {
                w.grid.CalcQuotaItem(*qb, kTabBill);
                w.grid.CalcQuotaItem(*qa, kTabBill);
            }
            EXPECT_EQ(figures(*qa), a) << "a first: " << aFirst << " round " << round;
            EXPECT_EQ(figures(*qb), b) << "a first: " << aFirst << " round " << round;
        }
    }
}

}  // namespace

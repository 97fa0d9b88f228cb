// The commands of a project window and the tables they work on, without a
// window: the update rules, the overview and fee-rate tables, typing into the
// bill, and the row commands of the bill table.
#include <algorithm>
#include <array>

#include "pricing/xt_cells.h"
#include "view_world.h"

namespace {

using namespace view_test;
using viewcmd::ViewCommandState;

// ---------------------------------------------------------------------------
// Totals against a fresh build

struct Totals {
    // Bill items part by part, then the measure(二) items, then the sporadic items. Two calls line
    // up index by index only while no record is added or removed between them.
    std::vector<CostVector> items;  // bill, measure(二) and sporadic items
    std::vector<CostVector> parts;
    CostVector bill, measure2, sporadic;
    // Entity total, non-entity total and hole labour days, in that order.
    std::array<std::string, 3> bar;
};

// Compares the amount, main material, equipment, labour days and the six fees exactly; cement and
// hole labour days are not compared.
void ExpectSameCosts(const CostVector& a, const CostVector& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_EQ(a.mainMaterial, b.mainMaterial);
    EXPECT_EQ(a.equipment, b.equipment);
    EXPECT_EQ(a.labourDays, b.labourDays);
    // Streams n + 1, so a failure names the fee as FY1 to FY6.
    for (int n = 0; n < 6; ++n) EXPECT_EQ(a.fee[n], b.fee[n]) << "FY" << n + 1;
}

Totals TotalsOf(ViewWorld& w)
{
    Totals t;
    for (const auto& part : w.doc.m_pPartList) {
        t.parts.push_back(part->m_totals);
        for (const auto& item : part->m_pBillItems) t.items.push_back(item->m_totals);
    }
    for (const auto* list : {&w.doc.m_pMeasure2List, &w.doc.m_pSporadicList})
        for (const auto& item : *list) t.items.push_back(item->m_totals);
    t.bill = w.doc.m_billTotals;
    t.measure2 = w.doc.m_measure2Totals;
    t.sporadic = w.doc.m_sporadicTotals;
    t.bar = {w.frame.bar[kBarEntityTotal], w.frame.bar[kBarNonEntityTotal], w.frame.bar[kBarHoleLabourDays]};
    return t;
}

// Every total and the three dialog-bar texts equal those new builds of the
// bill, measure(二) and sporadic tables give.
void ExpectFreshBuildAgrees(ViewWorld& w, const std::string& step)
{
    // Snapshot, rebuild, snapshot again: the first set must already equal what the rebuild
    // produces.
    SCOPED_TRACE(step);
    const Totals now = TotalsOf(w);
    w.RebuildTotals();
    const Totals built = TotalsOf(w);
    // The rebuild must not change how many items or parts there are, so the index loops below
    // compare like with like.
    ASSERT_EQ(now.items.size(), built.items.size());
    ASSERT_EQ(now.parts.size(), built.parts.size());
    for (std::size_t i = 0; i < now.items.size(); ++i) ExpectSameCosts(now.items[i], built.items[i], "item");
    for (std::size_t i = 0; i < now.parts.size(); ++i) ExpectSameCosts(now.parts[i], built.parts[i], "part");
    ExpectSameCosts(now.bill, built.bill, "bill");
    ExpectSameCosts(now.measure2, built.measure2, "measure(二)");
    ExpectSameCosts(now.sporadic, built.sporadic, "sporadic");
    EXPECT_EQ(now.bar, built.bar);
}

// Two parts: 土方 with two bill items of two quotas each, 砌筑 with one item of
// one quota; in quota pricing the parts hold two and one quotas of their own.
void BuildDemoBill(ViewWorld& w)
{
    // Quotas are added both under items and directly under parts, so a test can switch
    // m_nPricingMode later and find quotas to price in either mode.
    CWNBFO& earth = AddPart(w, "土方");
    CQDXMO& a = AddItem(w, earth, "010101001001", "120");
    AddQuota(w, a, "101001", "1.2");
    AddQuota(w, a, "101005", "0.3");
    CQDXMO& b = AddItem(w, earth, "010101003001", "45.5");
    AddQuota(w, b, "101002", "0.455");
    AddQuota(w, b, "101003", "0.2");
    AddQuota(w, earth, "101001", "2");
    AddQuota(w, earth, "101004", "0.8");
    CWNBFO& wall = AddPart(w, "砌筑");
    CQDXMO& c = AddItem(w, wall, "010103001001", "30");
    AddQuota(w, c, "101003", "0.3");
    AddQuota(w, wall, "101002", "1.5");
}

// ---------------------------------------------------------------------------
// The update rules

struct RuleCase {
    // Command id, tab, pricing mode, painting flag and the expected enabled/checked pair.
    int id;
    int tab;
    int pricingMode;
    bool painting;
    ViewCommandState expected;
};

TEST(ViewCommandRules, AsATable)
{
    // Each state is written as {enabled, checked}.
    const ViewCommandState off{false, false}, on{true, false}, onChecked{true, true}, offChecked{false, true};
    const std::vector<RuleCase> cases{
        // 增加项目 only in bill pricing, on every tab.
        {32807, kTabBill, 0, false, on}, {32807, kTabBill, 1, false, off}, {32807, kTabMeasure2, 0, false, on},
        // 类别复制 on tabs 2 and 4, checked while painting.
        {32810, kTabBill, 0, false, on}, {32810, kTabMeasure2, 1, true, onChecked},
        {32810, kTabBill, 1, true, onChecked}, {32810, kTabSporadic, 0, false, off},
        {32810, kTabOverview, 0, true, offChecked},
        // 清单计价定额复制到定额计价 only on tab 2 in quota pricing.
        {32854, kTabBill, 1, false, on}, {32854, kTabBill, 0, false, off}, {32854, kTabMeasure2, 1, false, off},
        {32854, kTabOverview, 1, false, off},
        // 删除子目 always.
        {32809, kTabOverview, 0, false, on}, {32809, kTabMaterialPrices, 1, true, on},
        // The rest of the view's commands whenever there is a project window.
        {32805, kTabFeeRates, 0, false, on}, {32806, kTabCostProgram, 1, false, on}, {32808, kTabSporadic, 1, false, on},
        {32815, kTabMeasure2, 0, false, on}, {32853, kTabMaterialPrices, 0, false, on}, {32782, kTabBill, 0, false, on},
        {32817, kTabMeasureProgram, 0, false, on}, {32823, kTabCostProgram, 0, false, on},
        {32813, kTabBill, 0, false, on}, {32844, kTabBill, 0, false, on}, {32845, kTabSporadic, 0, false, on},
        // The table files and the quotation modes.
        {32821, kTabMeasureProgram, 0, false, on}, {32849, kTabMeasure2, 0, false, on},
        {32846, kTabMaterialPrices, 0, false, on},
        // Windows of later parts of the program (printing and the export until
        // the program installs them).
        {32771, kTabBill, 0, false, off}, {32856, kTabBill, 0, false, off}, {57607, kTabBill, 0, false, off},
        // Not a command of the view.
        {57600, kTabBill, 0, false, off}, {32772, kTabBill, 0, false, off},
    };
    // Each case is traced with its id, tab and mode, so a failing row of the table can be found.
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " tab " << c.tab << " mode " << c.pricingMode);
        EXPECT_EQ(viewcmd::ProjectViewCommandState(c.id, c.tab, c.pricingMode, c.painting), c.expected);
    }
}

// A grid with no document or frame: each command in the view's list must be disabled and Run must
// refuse it.
TEST(ViewCommandRules, AGridWithoutAProjectRunsNothing)
{
    CXTGridCtrl grid;
    CProjectViewCommands commands(grid);
    for (int i = 0; i < viewcmd::kProjectViewCommandCount; ++i) {
        const int id = viewcmd::kProjectViewCommands[i].id;
        EXPECT_FALSE(commands.State(id).enabled) << id;
        EXPECT_FALSE(commands.Run(id)) << id;
    }
}

// ---------------------------------------------------------------------------
// Tab 0: the overview

TEST(OverviewTable, RowsLabelsAndValues)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    w.doc.m_strProjectName = "一号楼";
    // Quota pricing, so row 2 should name 定额计价.
    w.doc.m_nPricingMode = 1;
    w.doc.m_dRiskRate = 1.5;
    w.doc.m_strAmountFormat = "%.2f";
    // 0 leaves the 造价取计算值 box unchecked, so row 8 shows the entered cost.
    w.doc.m_bUseComputedCost = 0;
    w.doc.m_dCostEntered = 1234.5;
    w.doc.m_strOwnerUnit = "甲方";
    // The measure program of a new project; the cost program has no rows.
    w.doc.LoadMeasureProgram();
    ASSERT_FALSE(w.doc.m_pMeasureProg.empty());
    w.Show(kTabOverview);

    // A heading row, 19 numbered rows of 20 pixels and one final row with nothing in its first two
    // columns.
    EXPECT_EQ(w.grid.GetRowCount(), 21);
    for (int row = 1; row <= 19; ++row) {
        EXPECT_EQ(w.Text(row, 0), std::to_string(row));
        EXPECT_EQ(w.grid.GetRowHeight(row), 20);
    }
    EXPECT_EQ(w.Text(20, 0), "");
    EXPECT_EQ(w.Text(20, 1), "");

    struct LabelCase {
        int row, col;
        const char* text;
        GridColour colour;
    };
    // Label cells are read-only and take one of three colours; plain is the grid's default colour.
    const GridColour red = RGB(255, 0, 0), blue = RGB(0, 0, 255), plain = GridColour::Default();
    for (const LabelCase& c : std::vector<LabelCase>{{1, 1, "工程编号", plain}, {1, 3, "工程名称", red},
                                                     {2, 1, "工程类别", red}, {2, 3, "计价方式", blue},
                                                     {4, 1, "材料信息价", red}, {5, 3, "企业劳保不计造价", blue},
                                                     {7, 3, "风险费率(%)", blue}, {8, 1, "合价精度", plain},
                                                     {16, 1, "中介机构代表人", plain}, {19, 3, "造价模板", plain}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(w.Text(c.row, c.col), c.text);
        EXPECT_EQ(w.grid.GetItemFgColour(c.row, c.col), c.colour);
        EXPECT_TRUE(w.grid.GetItemState(c.row, c.col) & GVIS_READONLY);
    }

    EXPECT_EQ(w.Text(1, 4), "一号楼");
    EXPECT_EQ(w.Text(2, 4), "定额计价");
    EXPECT_EQ(w.Text(3, 2), "未加密请输入数字密码");
    EXPECT_EQ(w.Text(4, 2), "请单击这里选好材料信息价");  // without its region folder
    EXPECT_TRUE(w.grid.GetItemState(4, 2) & GVIS_READONLY);
    EXPECT_EQ(w.Text(4, 4), "本工程无自己输入材料价格");
    // The risk rate 1.5 is shown with two decimals.
    EXPECT_EQ(w.Text(7, 4), "1.50");
    EXPECT_EQ(w.Text(8, 2), "造价保留二位");
    EXPECT_EQ(w.Text(8, 3), "造价取计算值");
    const auto* box = dynamic_cast<const CGKCellCheck*>(w.grid.FindCell(8, 3));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetCheck());
    // The entered cost 1234.5 is shown in the project's %.2f format.
    EXPECT_EQ(w.Text(8, 4), "1234.50");

    // Combos offer the user's lists; the templates the files of 系统库 in name order.
    const auto* owner = dynamic_cast<const CGridCellCombo*>(w.grid.FindCell(9, 2));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(w.Text(9, 2), "甲方");
    // The owner combo offers the current user's fourth option list.
    EXPECT_EQ(owner->GetOptions(), w.app.m_pCurrentUser->m_aOptionLists[3]);
    const auto* format = dynamic_cast<const CGridCellCombo*>(w.grid.FindCell(8, 2));
    ASSERT_NE(format, nullptr);
    // The three rounding texts are offered in this fixed order, coarsest first.
    EXPECT_EQ(format->GetOptions(), (std::vector<std::string>{"造价取整", "造价保留一位", "造价保留二位"}));
    const auto* measure = dynamic_cast<const CGridCellCombo*>(w.grid.FindCell(18, 2));
    ASSERT_NE(measure, nullptr);
    // The measure-program combo offers the .CSM files of the library in name order, and the cell
    // shows the first.
    EXPECT_EQ(measure->GetOptions(), (std::vector<std::string>{"标准措施项目计算程序.CSM", "简易措施项目计算程序.CSM"}));
    EXPECT_EQ(w.Text(18, 2), "标准措施项目计算程序.CSM");
    EXPECT_EQ(w.Text(19, 4), "");  // no template holds the rows
    EXPECT_EQ(w.grid.m_arrCostProgFiles, (std::vector<std::string>{"单位工程费汇总表.ZJM", "简易工程费汇总表.ZJM"}));
    // The password cell is a password cell, so what is typed into it is masked.
    EXPECT_NE(dynamic_cast<const CPasswordGridCell*>(w.grid.FindCell(3, 2)), nullptr);
}

TEST(OverviewTable, ShownValuesOfTheEdgeCases)
{
    ViewWorld w;
    // A mode other than 1 shows 清单计价.
    w.doc.m_nPricingMode = 5;
    w.doc.m_nPassword = 42;
    w.doc.m_strInfoPriceFile = "福州\a";
    // A format that is not one of the three listed shows as 造价取整.
    w.doc.m_strAmountFormat = "%.3f";
    // A library folder that does not exist gives empty template lists instead of an error.
    w.app.m_strLibDir = "/no/such/folder";
    w.Show(kTabOverview);
    EXPECT_EQ(w.Text(2, 4), "清单计价");
    EXPECT_EQ(w.Text(3, 2), "已加密请记住你的密码");
    EXPECT_EQ(w.Text(4, 2), "");  // shorter than its region folder
    EXPECT_EQ(w.Text(8, 2), "造价取整");
    // Without a 系统库 folder the templates offer nothing.
    EXPECT_TRUE(w.grid.m_arrMeasureProgFiles.empty());
}

TEST(OverviewEdits, TheTableIsReadBackIntoTheProjectAndTheUserLists)
{
    ViewWorld w;
    CYHO& user = *w.app.m_pCurrentUser;
    w.Show(kTabOverview);
    // Both lambdas return copies, so values taken here stay as they were after later typing.
    const auto list = [&user](int n) { return user.m_aOptionLists[static_cast<std::size_t>(n)]; };
    const auto options = [&w](int row, int col) {
        return dynamic_cast<const CGridCellCombo*>(w.grid.FindCell(row, col))->GetOptions();
    };
    // Lists taken before any typing, compared afterwards to prove that they did not grow.
    const auto classes = list(0), modes = list(8), formats = list(12), labour = list(9);

    w.Type(1, 4, "二号楼");
    w.Type(9, 2, "闽江建设集团");
    w.Type(5, 2, "戊类");
    w.Type(12, 4, "120.5平方米");
    EXPECT_EQ(w.doc.m_strProjectName, "二号楼");
    EXPECT_EQ(w.doc.m_strOwnerUnit, "闽江建设集团");
    EXPECT_EQ(w.doc.m_strLabourInsurance, "戊类");
    EXPECT_EQ(w.doc.m_strArea, "120.5平方米");
    // A party is offered at once; a labour-insurance class after the next build.
    EXPECT_EQ(list(3).back(), "闽江建设集团");
    EXPECT_EQ(options(9, 2), list(3));
    EXPECT_EQ(list(9).back(), "戊类");
    // The labour-insurance list grows too, but the combo keeps the old options until the overview
    // is shown again.
    EXPECT_EQ(options(5, 2), labour);
    w.Show(kTabOverview);
    EXPECT_EQ(options(5, 2), list(9));
    EXPECT_EQ(w.Text(9, 2), "闽江建设集团");

    // 工程类别, 计价方式 and 合价精度 never grow; unknown texts leave the mode.
    w.Type(2, 2, "四类");
    w.Type(2, 4, "按实计价");
    w.Type(8, 2, "造价保留三位");
    EXPECT_EQ(w.doc.m_strProjectClass, "四类");
    // An unknown pricing text leaves the mode as it was; this project was in bill pricing, so it
    // stays 0.
    EXPECT_EQ(w.doc.m_nPricingMode, 0);
    // An unknown rounding text falls back to %.0f.
    EXPECT_EQ(w.doc.m_strAmountFormat, "%.0f");
    EXPECT_EQ(list(0), classes);
    EXPECT_EQ(list(8), modes);
    EXPECT_EQ(list(12), formats);
    // Typing the same value again adds nothing.
    const auto owners = list(3);
    // "甲" is new and is appended once; "闽江建设集团" is already in the list, so the list grows by
    // exactly one.
    w.Type(9, 2, "甲");
    w.Type(9, 2, "闽江建设集团");
    EXPECT_EQ(list(3).size(), owners.size() + 1);
}

TEST(OverviewEdits, PasswordEntries)
{
    struct Case {
        const char* typed;
        std::int32_t password;  // the project's password afterwards (it was 55)
        bool refused;
    };
    // Leading digits are taken and the rest dropped ("123abc" gives 123, " 77" gives 77), and text
    // with no leading digits gives 0. Values above 999999, negative values and numbers too long to
    // hold are refused, and the old password 55 stays.
    for (const Case& c : std::vector<Case>{{"123abc", 123, false}, {"abc", 0, false}, {"0", 0, false},
                                           {"999999", 999999, false}, {" 77", 77, false},
                                           {"1234567", 55, true}, {"-3", 55, true},
                                           {"99999999999999999999", 55, true}}) {
        SCOPED_TRACE(c.typed);
        ViewWorld w;
        w.doc.m_nPassword = 55;
        w.Show(kTabOverview);
        w.Type(3, 2, c.typed);
        EXPECT_EQ(w.doc.m_nPassword, c.password);
        // A refused entry shows exactly one message; an accepted one shows none.
        EXPECT_EQ(w.prompts.messages,
                  c.refused ? std::vector<std::string>{"请输入一个介于 0 和 999999 之间的整数。"} : std::vector<std::string>{});
        // The digits never stay on screen.
        EXPECT_EQ(w.Text(3, 2), c.password ? "已加密请记住你的密码" : "未加密请输入数字密码");
    }
    // The editor starts empty and masks what is typed.
    ViewWorld w;
    w.Show(kTabOverview);
    w.grid.SetClientSize({2000, 2000});
    // OnEditCell returns true for the password cell.
    ASSERT_TRUE(w.grid.OnEditCell(3, 2, {0, 0}, ""));
    // The edit request is masked and starts with no text, so the stored password is never put into
    // the editor.
    EXPECT_TRUE(w.grid.GetEditRequest().masked);
    EXPECT_EQ(w.grid.GetEditRequest().text, "");
}

TEST(OverviewEdits, AmountFormatsAndTheCostCell)
{
    for (const auto& [text, format] : std::vector<std::pair<std::string, std::string>>{
             {"造价取整", "%.0f"}, {"造价保留一位", "%.1f"}, {"造价保留二位", "%.2f"}, {"随便", "%.0f"}}) {
        ViewWorld w;
        w.doc.m_strAmountFormat = "%.1f";
        w.Show(kTabOverview);
        w.Type(8, 2, text);
        EXPECT_EQ(w.doc.m_strAmountFormat, format) << text;
    }

    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    // Each program is loaded and the bill is priced, so the overview can compute the cost through
    // the whole chain.
    w.doc.LoadMeasureProgram();
    w.doc.LoadOtherProgram();
    w.doc.LoadFeeProgram();
    w.doc.LoadCostProgram();
    w.grid.RecalculateBillTable();
    w.doc.m_strAmountFormat = "%.2f";
    w.doc.m_dCostEntered = 100;
    w.Show(kTabOverview);
    // The cost the chain gives now, whatever table was shown before.
    ASSERT_GT(w.doc.m_dCostComputed, w.doc.m_billTotals.amount);
    const std::string computed = FormatAmount("%.2f", w.doc.m_dCostComputed);
    EXPECT_EQ(w.Text(8, 4), computed);
    // 造价取计算值 set: typing into the cost shows the computed cost again.
    w.Type(8, 4, "777");
    EXPECT_EQ(w.Text(8, 4), computed);
    EXPECT_EQ(w.doc.m_dCostEntered, 100);
    // Cleared: the typed cost is taken and shows as a build writes it.
    dynamic_cast<CGridCellCheck*>(w.grid.GetCell(8, 3))->SetCheck(false);
    // A cost that is not a number as a whole is refused; the old one shows.
    w.Type(8, 4, "888.5元");
    EXPECT_EQ(w.doc.m_bUseComputedCost, 0);
    EXPECT_EQ(w.doc.m_dCostEntered, 100);
    EXPECT_EQ(w.Text(8, 4), "100.00");
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CXTGridCtrl::kNotANumber});
    w.Type(8, 4, "888.5");
    EXPECT_EQ(w.doc.m_dCostEntered, 888.5);
    EXPECT_EQ(w.Text(8, 4), "888.50");
    // Another edit shows it in the amount format.
    w.Type(8, 2, "造价取整");
    // Changing the rounding rewrites the cost cell in the new format, so 888.5 shows as 889.
    EXPECT_EQ(w.Text(8, 4), "889");
    // Set again: the computed cost in the new format.
    dynamic_cast<CGridCellCheck*>(w.grid.GetCell(8, 3))->SetCheck(true);
    // Setting the box again rewrites nothing by itself; the edit of another cell rebuilds row 8
    // with the computed cost.
    w.Type(1, 2, "A-01");
    EXPECT_EQ(w.Text(8, 4), FormatAmount("%.0f", w.doc.m_dCostComputed));
}

TEST(OverviewEdits, ATemplateTypedOnRow18IsLoaded)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    w.Show(kTabOverview);
    // Leaving the cell as it was loads nothing.
    w.grid.OnEndEditCell(18, 2, w.Text(18, 2), false);
    EXPECT_TRUE(w.doc.m_pMeasureProg.empty());
    w.Type(18, 2, "简易措施项目计算程序.CSM");
    // The typed file name is stored as the measure program's file and its rows are loaded: two
    // rows, the first with the formula CSF+GCNST.
    EXPECT_EQ(w.doc.m_strProgFiles[kProgMeasure], "简易措施项目计算程序.CSM");
    ASSERT_EQ(w.doc.m_pMeasureProg.size(), 2u);
    EXPECT_EQ(w.doc.m_pMeasureProg[0]->m_strFormula, "CSF+GCNST");
    EXPECT_TRUE(w.doc.m_pCostProg.empty());  // the other programs stay
    w.Type(19, 4, "简易工程费汇总表.ZJM");
    // The cost-program template typed on row 19 loads its six rows.
    EXPECT_EQ(w.doc.m_pCostProg.size(), 6u);
}

TEST(OverviewEdits, PricingModeRoundingAndRiskRepriceTheProject)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.grid.RecalculateBillTable();
    const double billPricing = w.doc.m_billTotals.amount;
    w.Show(kTabOverview);

    // Switching to quota pricing reprices the whole project at once; the entity total changes
    // without any table being shown.
    w.Type(2, 4, "定额计价");
    EXPECT_EQ(w.doc.m_nPricingMode, 1);
    EXPECT_NE(w.doc.m_billTotals.amount, billPricing);
    // The frame's command states are refreshed, since the enabled commands depend on the mode.
    EXPECT_GT(w.frame.stateUpdates, 0);  // 增加项目 and the copy command follow
    ExpectFreshBuildAgrees(w, "quota pricing");

    w.Show(kTabOverview);
    // A new risk rate reprices at once; the rebuild check shows that the incremental totals match.
    w.Type(7, 4, "3");
    EXPECT_EQ(w.doc.m_dRiskRate, 3);
    ExpectFreshBuildAgrees(w, "risk rate");
    w.Show(kTabOverview);
    w.Type(8, 2, "造价保留二位");
    // After a rounding change the bar shows the entity total with the label 工程实体费: and two
    // decimals.
    EXPECT_EQ(w.frame.bar[kBarEntityTotal], "工程实体费:" + FormatFixed(w.doc.m_billTotals.amount, 2));
    ExpectFreshBuildAgrees(w, "rounding");
}

// ---------------------------------------------------------------------------
// Tab 1: the fee rates

TEST(FeeRateTable, SevenGroupsWithTheirRates)
{
    ViewWorld w;
    // The rate lists are cleared first, so only the three rates added below appear.
    w.doc.ClearRateLists();
    w.AddRate(kRateProfit, "01", "利润二类", 4.5, "FY1+FY2+FY3+FY4");
    w.AddRate(kRateCivil, "02", "建筑二类", 6.5, "FY1+FY2+FY3");
    w.AddRate(kRateCivil, "05", "土石方二类", 3.456, "FY1+FY3");
    w.Show(kTabFeeRates);

    // Each of the seven groups gets a heading row with no code, a rate of 0.00 and no base. Rates
    // follow under their group with the rate in two decimals, so 3.456 shows as 3.46.
    const std::vector<std::vector<std::string>> expected{
        {"1", "", "利润费率", "0.00", ""},     {"2", "01", "利润二类", "4.50", "FY1+FY2+FY3+FY4"},
        {"3", "", "土建工程费率", "0.00", ""}, {"4", "02", "建筑二类", "6.50", "FY1+FY2+FY3"},
        {"5", "05", "土石方二类", "3.46", "FY1+FY3"},
        {"6", "", "装饰工程费率", "0.00", ""}, {"7", "", "安装工程费率", "0.00", ""},
        {"8", "", "市政工程费率", "0.00", ""}, {"9", "", "园林工程费率", "0.00", ""},
        {"10", "", "修缮工程费率", "0.00", ""}};
    ASSERT_EQ(w.grid.GetRowCount(), static_cast<int>(expected.size()) + 1);
    for (int row = 1; row < w.grid.GetRowCount(); ++row) {
        SCOPED_TRACE(row);
        std::vector<std::string> texts;
        for (int col = 0; col < 5; ++col) texts.push_back(w.Text(row, col));
        EXPECT_EQ(texts, expected[static_cast<std::size_t>(row - 1)]);
        const bool heading = texts[1].empty();
        // Heading rows carry no record; rate rows carry their rate.
        EXPECT_EQ(w.grid.RowRecord(row) == nullptr, heading);
        for (int col = 0; col < 5; ++col) {
            const bool readOnly = (w.grid.GetItemState(row, col) & GVIS_READONLY) != 0;
            // Heading rows are read-only in every column. Rate rows are read-only in the number,
            // code and name columns, leaving the rate and base columns to type into.
            EXPECT_EQ(readOnly, heading || col <= 2) << col;
        }
    }
    // Rate cells are right-aligned.
    EXPECT_EQ(w.grid.GetItemFormat(4, 3), CXTGridCtrl::kFormatRight);
}

TEST(FeeRateEdits, RatesAndBasesReachEveryTotalAtOnce)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    // The bill is shown once so that its totals exist before the rate is changed.
    w.Show(kTabBill);
    const double before = w.doc.m_billTotals.amount;
    w.Show(kTabFeeRates);
    int row = 0;
    // The row is found by its name, so the test does not depend on where the group headings fall.
    for (int r = 1; r < w.grid.GetRowCount(); ++r)
        if (w.Text(r, 2) == "土石方二类") row = r;
    ASSERT_GT(row, 0);
    auto* rate = dynamic_cast<CGLFO*>(w.grid.RowRecord(row));
    ASSERT_NE(rate, nullptr);

    // Not a number: refused, the rate and every total stay.
    const double rateBefore = rate->m_dRate;
    // A rate that is not a number is refused with one message; the cell shows the old rate again
    // and no total moves.
    w.Type(row, 3, "abc");
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CXTGridCtrl::kNotANumber});
    EXPECT_EQ(rate->m_dRate, rateBefore);
    EXPECT_EQ(w.Text(row, 3), FormatFixed(rateBefore, 2));
    EXPECT_EQ(w.doc.m_billTotals.amount, before);

    // A rate of 0 removes that fee, so the bill total falls.
    w.Type(row, 3, "0");
    EXPECT_EQ(rate->m_dRate, 0);
    EXPECT_EQ(w.Text(row, 3), "0.00");
    EXPECT_LT(w.doc.m_billTotals.amount, before);
    ExpectFreshBuildAgrees(w, "rate 0");

    // The stored rate keeps 12.345; only the shown text is rounded to 12.35.
    w.Type(row, 3, "12.345");
    EXPECT_EQ(w.Text(row, 3), "12.35");
    ExpectFreshBuildAgrees(w, "rate 12.345");
    // A new base is stored as typed and reprices the project, which the rebuild check confirms.
    w.Type(row, 4, "FY1");
    EXPECT_EQ(rate->m_strBase, "FY1");
    EXPECT_EQ(w.Text(row, 4), "FY1");
    ExpectFreshBuildAgrees(w, "base");

    // Heading rows and the read-only columns change nothing.
    const double now = w.doc.m_billTotals.amount;
    // Typing into a heading row's rate and into a rate row's name column both change nothing.
    w.Type(1, 3, "50");
    w.Type(row, 2, "别名");
    EXPECT_EQ(rate->m_strName, "土石方二类");
    EXPECT_EQ(w.doc.m_billTotals.amount, now);
}

TEST(DefaultRates, AskFirstThenReplaceTheRatesAndReprice)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.grid.RecalculateBillTable();
    const double standard = w.doc.m_billTotals.amount;
    // The rate is changed directly on the record and the bill is recalculated, so the typed total
    // differs from the standard one.
    w.doc.m_mapRates[kRateCivil]["土石方二类"]->m_dRate = 40;
    w.grid.RecalculateBillTable();
    w.Show(kTabFeeRates);
    const double typed = w.doc.m_billTotals.amount;
    ASSERT_NE(typed, standard);

    // The answer No leaves the custom rate in place; the question is asked before anything is
    // replaced.
    w.prompts.yesNoAnswers = {IPrompts::No};
    EXPECT_TRUE(w.Run(viewcmd::kLoadDefaultRates));
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"读取默认费率将覆盖本工程的费率设置,是否继续?"});
    EXPECT_EQ(w.doc.m_mapRates[kRateCivil]["土石方二类"]->m_dRate, 40);

    w.prompts.yesNoAnswers = {IPrompts::Yes};
    EXPECT_TRUE(w.Run(viewcmd::kLoadDefaultRates));
    // With Yes the defaults come back (3.5 for this category), and the repricing brings the bill
    // total back to exactly its standard value.
    EXPECT_EQ(w.doc.m_mapRates[kRateCivil]["土石方二类"]->m_dRate, 3.5);
    EXPECT_EQ(w.doc.m_billTotals.amount, standard);
    EXPECT_GT(w.grid.GetRowCount(), 8);  // the table shows the new rates
    // The first fee-category list is rebuilt with the single entry 不计费.
    EXPECT_EQ(w.grid.m_arrFeeCategories[0], std::vector<std::string>{"不计费"});
    ExpectFreshBuildAgrees(w, "default rates");
}

// ---------------------------------------------------------------------------
// Tab 2: typing into the bill

TEST(BillTyping, ANewBillCodeAsksAndReloadsTheItem)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    CQDXMO& item = *w.doc.m_pPartList[0]->m_pBillItems[0];
    // An expression, so the check after the reload shows that the expression text is kept.
    item.m_strQuantityExpr = "2*60";
    w.Show(kTabBill);
    const int row = w.Row(&item);
    const int rows = w.grid.GetRowCount();

    // The same code again is no change: nothing is asked.
    w.Type(row, 1, item.m_strCode);
    EXPECT_TRUE(w.prompts.messages.empty());

    w.prompts.yesNoAnswers = {IPrompts::No};
    // With No the code, the cell text and both quotas stay.
    w.Type(row, 1, "010101003");
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"真要重新编制该清单，注意所有定额子目将删除?"});
    EXPECT_EQ(item.m_strCode, "010101001001");
    EXPECT_EQ(w.Text(row, 1), "010101001001");
    EXPECT_EQ(item.m_pQuotaItems.size(), 2u);

    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Type(row, 1, "010101003");
    // The nine typed digits are completed with the first free three-digit suffix; 001 is already
    // used by the demo's second item.
    EXPECT_EQ(item.m_strCode, "010101003002");  // 001 belongs to the next item
    EXPECT_EQ(item.m_strName, "挖基础土方");
    EXPECT_EQ(item.m_strQuantityExpr, "2*60");
    EXPECT_TRUE(item.m_pQuotaItems.empty());
    // The item's two quota rows are removed along with its quotas, and focus moves to the quantity
    // column.
    EXPECT_EQ(w.grid.GetRowCount(), rows - 2);
    EXPECT_EQ(w.Text(row, 1), "010101003002");
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(row, 4));
    ExpectFreshBuildAgrees(w, "reloaded item");

    // An empty code asks nothing and keeps the code.
    w.prompts.messages.clear();
    // An empty code asks nothing and the cell shows the old code again.
    w.Type(row, 1, "");
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(w.Text(row, 1), "010101003002");
}

TEST(BillTyping, QuantitiesCodesAndCategoriesFollowEverywhereAtOnce)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ViewWorld w;
        REQUIRE_DEMO(w);
        BuildDemoBill(w);
        w.doc.m_nPricingMode = mode;
        w.Show(kTabBill);
        CWNBFO& earth = *w.doc.m_pPartList[0];
        // In bill pricing the quota comes from the first item; in quota pricing from the part's
        // own list.
        CQDDEO& quota = mode == 0 ? *earth.m_pBillItems[0]->m_pQuotaItems[0] : *earth.m_pQuotaItems[0];
        const int row = w.Row(&quota);

        w.Type(row, 4, "3.5");
        EXPECT_EQ(quota.m_strQuantityExpr, "3.5");
        // A quota quantity is shown with three decimals.
        EXPECT_EQ(w.Text(row, 4), "3.500");
        ExpectFreshBuildAgrees(w, "quantity");
        w.Type(row, 1, "101004");
        EXPECT_EQ(quota.m_strCode, "101004");
        // Typing a new code reloads the quota from the library but keeps its quantity expression
        // and moves focus to the quantity.
        EXPECT_EQ(quota.m_strQuantityExpr, "3.5");  // kept through the reload
        EXPECT_EQ(w.grid.GetFocusCell(), CCellID(row, 4));
        ExpectFreshBuildAgrees(w, "code");
        w.Type(row, 8, "土石方一类");
        EXPECT_EQ(quota.m_strFeeCategory, "土石方一类");
        // A typed category sets m_bCategoryEdited.
        EXPECT_EQ(quota.m_bCategoryEdited, 1);
        ExpectFreshBuildAgrees(w, "category");
        w.Type(row, 2, "我的定额");
        w.Type(row, 3, "m3");
        EXPECT_EQ(quota.m_strName, "我的定额");
        EXPECT_EQ(quota.m_strUnit, "m3");
        // An empty code puts the code back.
        w.Type(row, 1, "");
        EXPECT_EQ(w.Text(row, 1), "101004");
        w.Type(w.Row(&earth), 2, "基础土方");
        EXPECT_EQ(earth.m_strName, "基础土方");
        if (mode == 0) {
            CQDXMO& item = *earth.m_pBillItems[1];
            const double total = item.m_totals.amount;
            // An item's own quantity changes only the unit values: the total stays, and the unit
            // price becomes total / 91 in two decimals.
            w.Type(w.Row(&item), 4, "91");
            EXPECT_EQ(item.m_dQuantity, 91);
            EXPECT_EQ(item.m_totals.amount, total);
            EXPECT_EQ(w.Text(w.Row(&item), 6), FormatFixed(total / 91, 2));
            w.Type(w.Row(&item), 2, "回填");
            EXPECT_EQ(item.m_strName, "回填");
        }
    }
}

TEST(BillTyping, AQuantityMovesOnOrOpensAnEmptyQuota)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.Show(kTabBill);
    CWNBFO& earth = *w.doc.m_pPartList[0];
    CQDXMO& first = *earth.m_pBillItems[0];
    CQDXMO& second = *earth.m_pBillItems[1];

    // Another quota follows: the focus goes to its quantity.
    const int top = w.Row(first.m_pQuotaItems[0].get());
    // When another quota of the same item follows, focus moves down to its quantity cell.
    w.Type(top, 4, "1.1");
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(top + 1, 4));
    // A bill item follows: an empty quota is inserted between.
    const int last = w.Row(first.m_pQuotaItems[1].get());
    // Typing the quantity of an item's last quota while another item follows inserts an empty
    // quota for the same item and puts focus on its code. Its number 3 continues the item's count.
    w.Type(last, 4, "0.25");
    ASSERT_EQ(first.m_pQuotaItems.size(), 3u);
    EXPECT_EQ(w.grid.RowRecord(last + 1), first.m_pQuotaItems[2].get());
    EXPECT_EQ(w.grid.RowRecord(last + 2), &second);
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(last + 1, 1));
    EXPECT_EQ(w.Text(last + 1, 0), "3");
    ExpectFreshBuildAgrees(w, "between");
    // The last row of the table: an empty quota is appended.
    CQDXMO& wallItem = *w.doc.m_pPartList[1]->m_pBillItems[0];
    // The last row of the table is the quota of the second part's only item.
    const int end = w.grid.GetRowCount() - 1;
    ASSERT_EQ(w.grid.RowRecord(end), wallItem.m_pQuotaItems[0].get());
    // On the table's last row the empty quota is appended, with focus on its code.
    w.Type(end, 4, "0.5");
    ASSERT_EQ(wallItem.m_pQuotaItems.size(), 2u);
    EXPECT_EQ(w.grid.RowRecord(end + 1), wallItem.m_pQuotaItems[1].get());
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(end + 1, 1));
    ExpectFreshBuildAgrees(w, "appended");
}

// ---------------------------------------------------------------------------
// Commands of the bill table

TEST(BillCommands, AddPart)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    // A table without data rows takes a new part at its end.
    w.Show(kTabBill);
    EXPECT_TRUE(w.Run(viewcmd::kAddPart));
    ASSERT_EQ(w.doc.m_pPartList.size(), 1u);
    EXPECT_EQ(w.doc.m_pPartList[0]->m_strNumber, "  0");
    EXPECT_EQ(w.grid.RowRecord(1), w.doc.m_pPartList[0].get());

    BuildDemoBill(w);  // parts 2 and 3
    w.doc.m_strProjectClass = "一类";
    w.Show(kTabBill);
    // Focus on the heading row: nothing.
    w.Focus(0);
    w.Run(viewcmd::kAddPart);
    EXPECT_EQ(w.doc.m_pPartList.size(), 3u);

    w.Focus(w.Row(w.doc.m_pPartList[1]->m_pBillItems[0].get()));
    EXPECT_TRUE(w.Run(viewcmd::kAddPart));
    ASSERT_EQ(w.doc.m_pPartList.size(), 4u);
    // Added after the focused item's part. The project class 一类 gives the category 建筑一类, which
    // brings its measure template.
    const CWNBFO& added = *w.doc.m_pPartList[2];  // after the focused item's part
    EXPECT_EQ(added.m_strNumber, "  3");
    EXPECT_EQ(added.m_strName, "部分");
    EXPECT_EQ(added.m_strCategory, "建筑一类");
    EXPECT_FALSE(added.m_pMeasure1->m_pElements.empty());  // the category's template
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(w.Row(&added), 1));
    ExpectFreshBuildAgrees(w, "part added");
}

TEST(BillCommands, AddItemAndQuota)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.Show(kTabBill);
    CWNBFO& earth = *w.doc.m_pPartList[0];

    w.Focus(0);
    // With focus on the heading no item is added.
    w.Run(viewcmd::kAddItem);
    EXPECT_EQ(earth.m_pBillItems.size(), 2u);
    w.Focus(w.Row(earth.m_pBillItems[0]->m_pQuotaItems[1].get()));
    // On a quota of the first item, the new item goes after that item's block and becomes the
    // second. The items below it are renumbered, so the third shows 3.
    EXPECT_TRUE(w.Run(viewcmd::kAddItem));
    ASSERT_EQ(earth.m_pBillItems.size(), 3u);
    CQDXMO& item = *earth.m_pBillItems[1];
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(w.Row(&item), 1));
    EXPECT_EQ(w.Text(w.Row(&item), 0), "2");
    EXPECT_EQ(w.Text(w.Row(earth.m_pBillItems[2].get()), 0), "3");

    // The picker cancelled: an empty quota row to type into.
    w.frame.picks = {""};
    EXPECT_TRUE(w.Run(viewcmd::kAddQuota));
    ASSERT_EQ(item.m_pQuotaItems.size(), 1u);
    const CQDDEO& empty = *item.m_pQuotaItems[0];
    EXPECT_EQ(empty.m_strCode, "");
    EXPECT_EQ(w.Row(&empty), w.Row(&item) + 1);
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(w.Row(&empty), 4));
    // A chosen quota comes from the library.
    w.frame.picks = {"101002"};
    // A picked code is loaded from the library with its name.
    EXPECT_TRUE(w.Run(viewcmd::kAddQuota));
    ASSERT_EQ(item.m_pQuotaItems.size(), 2u);
    EXPECT_EQ(item.m_pQuotaItems[1]->m_strName, "人工挖土方 三类土 深2m以内");
    w.Type(w.Row(item.m_pQuotaItems[1].get()), 4, "2");
    ExpectFreshBuildAgrees(w, "quota added");
    // Not on a part in bill pricing.
    w.Focus(w.Row(&earth));
    w.frame.picks = {"101002"};
    w.Run(viewcmd::kAddQuota);
    EXPECT_TRUE(earth.m_pQuotaItems.size() == 2u);
}

TEST(BillCommands, Deletes)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.Show(kTabBill);
    CWNBFO& earth = *w.doc.m_pPartList[0];
    CQDXMO& first = *earth.m_pBillItems[0];

    // A single quota goes at once; its item row, part row and the bar follow.
    const int quotaRow = w.Row(first.m_pQuotaItems[0].get());
    w.Focus(quotaRow, 4);
    const std::string barBefore = w.frame.bar[kBarEntityTotal];
    // A single quota is deleted without asking. The remaining quota moves up to its row, is
    // renumbered 1, and takes the focus on its code.
    EXPECT_TRUE(w.Run(viewcmd::kDeleteBillRow));
    EXPECT_TRUE(w.prompts.messages.empty());
    ASSERT_EQ(first.m_pQuotaItems.size(), 1u);
    EXPECT_EQ(w.Text(w.Row(&first), 7), FormatAmount(w.doc.m_strAmountFormat, first.m_totals.amount));
    EXPECT_EQ(w.Text(w.Row(&earth), 7), FormatAmount(w.doc.m_strAmountFormat, earth.m_totals.amount));
    EXPECT_NE(w.frame.bar[kBarEntityTotal], barBefore);
    EXPECT_EQ(w.Text(quotaRow, 0), "1");
    EXPECT_EQ(w.grid.GetFocusCell(), CCellID(quotaRow, 1));
    ExpectFreshBuildAgrees(w, "quota deleted");

    // An item with quotas asks; No keeps it.
    w.Focus(w.Row(&first));
    w.prompts.yesNoAnswers = {IPrompts::No};
    // An item with quotas asks first; No leaves all items in place.
    w.Run(viewcmd::kDeleteBillRow);
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"真要删除该项目及其全部定额子目吗?"});
    EXPECT_EQ(earth.m_pBillItems.size(), 2u);
    // Yes: it goes and its code is given out again.
    w.frame.current.Set(&first, &w.grid);
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Run(viewcmd::kDeleteBillRow);
    ASSERT_EQ(earth.m_pBillItems.size(), 1u);
    EXPECT_EQ(w.frame.current.Item(), nullptr);
    ExpectFreshBuildAgrees(w, "item deleted");
    CQDXMO& survivor = *earth.m_pBillItems[0];
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    // The deleted item's code is free again, so the completion hands 001 out to the survivor.
    w.Type(w.Row(&survivor), 1, "010101001");
    EXPECT_EQ(survivor.m_strCode, "010101001001");

    // A part with work asks; the codes of its items are free again.
    CWNBFO& wall = *w.doc.m_pPartList[1];
    w.Focus(w.Row(&wall));
    w.prompts.messages.clear();
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    EXPECT_TRUE(w.Run(viewcmd::kDeleteBillRow));
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"真要删除该部分及其全部清单项目和定额子目吗?"});
    ASSERT_EQ(w.doc.m_pPartList.size(), 1u);
    // Deleting a part also removes its items' codes from the code map.
    EXPECT_EQ(w.doc.m_mapBillCodes.count("010103001001"), 0u);
    // After the delete the table holds the heading and the remaining part's rows.
    EXPECT_EQ(w.grid.GetRowCount() - 1, w.grid.CountChildRows(1, earth));
    ExpectFreshBuildAgrees(w, "part deleted");
    // The last part cannot go.
    w.Focus(1);
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Run(viewcmd::kDeleteBillRow);
    // With only one part left, the delete does nothing even after Yes.
    EXPECT_EQ(w.doc.m_pPartList.size(), 1u);
}

TEST(BillCommands, DeletesInQuotaPricing)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.doc.m_nPricingMode = 1;
    w.Show(kTabBill);
    CWNBFO& earth = *w.doc.m_pPartList[0];
    // In quota pricing the focused quota belongs to the part's own list and is deleted from it;
    // the part row is rewritten.
    w.Focus(w.Row(earth.m_pQuotaItems[1].get()));
    w.Run(viewcmd::kDeleteBillRow);
    EXPECT_EQ(earth.m_pQuotaItems.size(), 1u);
    EXPECT_EQ(w.Text(w.Row(&earth), 7), FormatAmount(w.doc.m_strAmountFormat, earth.m_totals.amount));
    ExpectFreshBuildAgrees(w, "part quota deleted");
}

TEST(BillCommands, PaintingSwitch)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.Show(kTabBill);
    CQDXMO& item = *w.doc.m_pPartList[0]->m_pBillItems[0];
    // Over a bill item row the painting category stays 不计费.
    w.Focus(w.Row(&item));
    // Switching painting on over an item row sets the painting category to 不计费 and marks the
    // command checked.
    EXPECT_TRUE(w.Run(viewcmd::kCategoryCopy));
    EXPECT_EQ(w.grid.m_bPaintCategory, 1);
    EXPECT_EQ(w.grid.m_strPaintCategory, "不计费");
    EXPECT_TRUE(w.commands.State(viewcmd::kCategoryCopy).checked);
    // The command toggles: running it again switches painting off and clears the check.
    w.Run(viewcmd::kCategoryCopy);
    EXPECT_EQ(w.grid.m_bPaintCategory, 0);
    EXPECT_FALSE(w.commands.State(viewcmd::kCategoryCopy).checked);
    // Over a quota row it takes that quota's category.
    w.Focus(w.Row(item.m_pQuotaItems[1].get()));
    w.Run(viewcmd::kCategoryCopy);
    // Over a quota row, switching painting on takes that quota's category.
    EXPECT_EQ(w.grid.m_strPaintCategory, item.m_pQuotaItems[1]->m_strFeeCategory);
}

TEST(BillCommands, CopyBillQuotasIntoQuotaPricing)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    // Clearing the parts' own quotas makes the first copy find nothing, so it asks nothing.
    for (auto& part : w.doc.m_pPartList) part->m_pQuotaItems.clear();
    w.doc.m_nPricingMode = 1;
    w.Show(kTabBill);
    EXPECT_TRUE(w.Run(viewcmd::kCopyBillQuotas));
    EXPECT_TRUE(w.prompts.messages.empty());
    CWNBFO& earth = *w.doc.m_pPartList[0];
    // The earth part gets copies of its two items' quotas, four in all, in item order; index 2 is
    // the first quota of the second item.
    ASSERT_EQ(earth.m_pQuotaItems.size(), 4u);
    EXPECT_EQ(earth.m_pQuotaItems[2]->m_strCode, "101002");
    // Each copy is attached to the part, with no parent item.
    EXPECT_EQ(earth.m_pQuotaItems[2]->m_pParentPart, &earth);
    EXPECT_EQ(earth.m_pQuotaItems[2]->m_pParentItem, nullptr);
    EXPECT_EQ(earth.m_pBillItems[0]->m_pQuotaItems.size(), 2u);  // the bill keeps its quotas
    const double once = w.doc.m_billTotals.amount;
    ExpectFreshBuildAgrees(w, "copied");
    // Again: it asks, since every quota would be priced twice.
    w.prompts.yesNoAnswers = {IPrompts::No};
    // A second copy asks first; No leaves the four quotas.
    w.Run(viewcmd::kCopyBillQuotas);
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"定额计价部分已有定额子目,再次复制将重复计价,是否继续?"});
    EXPECT_EQ(earth.m_pQuotaItems.size(), 4u);
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Run(viewcmd::kCopyBillQuotas);
    // With Yes the quotas are copied again, so the part holds eight and the total grows.
    EXPECT_EQ(earth.m_pQuotaItems.size(), 8u);
    EXPECT_GT(w.doc.m_billTotals.amount, once);
    // Not in bill pricing.
    w.doc.m_nPricingMode = 0;
    // In bill pricing the command does not run.
    EXPECT_FALSE(w.Run(viewcmd::kCopyBillQuotas));
}

TEST(FeaturePopup, AppendsTheChosenLineToTheCurrentBillItem)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    BuildDemoBill(w);
    w.Show(kTabBill);
    CQDXMO& item = *w.doc.m_pPartList[0]->m_pBillItems[1];
    // The guide must be showing and hold the named feature group before a line can be chosen.
    w.frame.showsGuide = true;
    auto group = std::make_unique<CNLO>();
    group->m_strName = "项目特征";
    group->m_arrLines = {"1.土壤类别", "2.弃土运距"};
    w.frame.guide.m_pFeatures.push_back(std::move(group));

    // Without a current bill item nothing happens.
    w.commands.OnFeatureSelected("项目特征");
    EXPECT_TRUE(w.frame.choiceMenus.empty());

    w.frame.current.Set(&item, &w.grid);
    // The next menu choice is 1-based, so 2 picks the second line.
    w.frame.choice = 2;
    w.commands.OnFeatureSelected("项目特征");
    ASSERT_EQ(w.frame.choiceMenus.size(), 1u);
    EXPECT_EQ(w.frame.choiceMenus[0], (std::vector<std::string>{"1.土壤类别", "2.弃土运距"}));
    // The menu opens at this fixed point.
    EXPECT_EQ(w.frame.choicePoints[0], (GridPoint{150, 80}));
    // The chosen line is appended to the item's name, and the item's row shows the new name.
    EXPECT_EQ(item.m_strName, "清单010101003001" "2.弃土运距");
    EXPECT_EQ(w.Text(w.Row(&item), 2), item.m_strName);
    // Dismissed, or another group: nothing.
    w.frame.choice = 0;
    // A choice of 0 is a dismissed menu, and a group the guide lacks opens nothing; the name
    // stays.
    w.commands.OnFeatureSelected("项目特征");
    w.commands.OnFeatureSelected("工作内容");
    EXPECT_EQ(item.m_strName, "清单010101003001" "2.弃土运距");

    // On another tab the name changes but no row is rewritten.
    w.Show(kTabOverview);
    w.frame.current.Set(&item, &w.grid);
    const std::string row2 = w.Text(2, 2);
    w.frame.choice = 1;
    // On another tab the name still changes, but the table is left alone, so row 2 keeps its text.
    w.commands.OnFeatureSelected("项目特征");
    EXPECT_EQ(item.m_strName, "清单010101003001" "2.弃土运距" "1.土壤类别");
    EXPECT_EQ(w.Text(2, 2), row2);

    // The item of another project's window is not this window's.
    CXTGridCtrl other;
    other.m_pDoc = &w.doc;
    other.m_pFrame = &w.frame;
    CProjectViewCommands otherCommands(other);
    // The current item was set with w.grid, so another grid's commands leave it unchanged even
    // with the same document and frame.
    otherCommands.OnFeatureSelected("项目特征");
    EXPECT_EQ(item.m_strName, "清单010101003001" "2.弃土运距" "1.土壤类别");
}

TEST(ScriptedBill, TotalsEqualAFreshBuildAfterEveryStep)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ViewWorld w;
        REQUIRE_DEMO(w);
        w.doc.m_nPricingMode = mode;
        BuildDemoBill(w);
        w.Show(kTabBill);
        CWNBFO& earth = *w.doc.m_pPartList[0];
        // Add a quota under the first item (or part), type code and quantity.
        w.Focus(mode == 0 ? w.Row(earth.m_pBillItems[0].get()) : w.Row(&earth));
        w.Run(viewcmd::kAddQuota);
        ExpectFreshBuildAgrees(w, "added");
        // Focus after the add marks the new quota's row, used for the typing that follows.
        const CCellID focus = w.grid.GetFocusCell();
        w.Type(focus.row, 1, "101003");
        ExpectFreshBuildAgrees(w, "code typed");
        w.Type(focus.row, 4, "0.75");
        ExpectFreshBuildAgrees(w, "quantity typed");
        // Paint its category over the next quota.
        w.Focus(focus.row, 8);
        w.Run(viewcmd::kCategoryCopy);
        w.grid.PaintQuotaCategory(focus.row + 1, *dynamic_cast<CQDDEO*>(w.grid.RowRecord(focus.row + 1)));
        w.Run(viewcmd::kCategoryCopy);
        ExpectFreshBuildAgrees(w, "painted");
        // A new part with an item, then deletes.
        w.Focus(w.grid.GetRowCount() - 1);
        w.Run(viewcmd::kAddPart);
        ExpectFreshBuildAgrees(w, "part");
        w.Focus(focus.row);
        w.Run(viewcmd::kDeleteBillRow);
        ExpectFreshBuildAgrees(w, "deleted");
        // From here every question is answered Yes, so the part delete goes through.
        w.prompts.defaultYesNo = IPrompts::Yes;
        w.Focus(w.Row(w.doc.m_pPartList[1].get()));
        w.Run(viewcmd::kDeleteBillRow);
        ExpectFreshBuildAgrees(w, "part deleted");

        // The same on the measure(二) and sporadic tables.
        w.doc.LoadDefaultMeasure2();
        w.doc.LoadDefaultSporadic();
        for (int tab : {kTabMeasure2, kTabSporadic}) {
            SCOPED_TRACE(tab);
            const int addItem = tab == kTabMeasure2 ? viewcmd::kAddMeasure2Item : viewcmd::kAddSporadicItem;
            const int remove = tab == kTabMeasure2 ? viewcmd::kDeleteMeasure2Row : viewcmd::kDeleteSporadicRow;
            auto& list = tab == kTabMeasure2 ? w.doc.m_pMeasure2List : w.doc.m_pSporadicList;
            w.Show(tab);
            ExpectFreshBuildAgrees(w, "shown");
            // Focus on the heading, so the item is appended at the end of its list.
            w.Focus(0);
            EXPECT_TRUE(w.Run(addItem));
            const int itemRow = w.grid.GetFocusCell().row;
            const CQDXMO* added = list.back().get();
            ASSERT_EQ(w.grid.RowRecord(itemRow), added);  // appended
            EXPECT_EQ(list.back()->m_strName, tab == kTabMeasure2 ? "措施部分" : "零星项目部分");
            ExpectFreshBuildAgrees(w, "item added");
            w.frame.picks = {"101001"};
            EXPECT_TRUE(w.Run(viewcmd::kAddQuota));
            const int quotaRow = w.grid.GetFocusCell().row;
            ASSERT_EQ(quotaRow, itemRow + 1);
            ExpectFreshBuildAgrees(w, "quota added");
            // Typing the quantity on the table's last row appends an empty quota below, which the
            // next two edits fill in.
            w.Type(quotaRow, 4, "2.5");
            ExpectFreshBuildAgrees(w, "quantity typed");
            w.Type(quotaRow + 1, 1, "101002");
            w.Type(quotaRow + 1, 4, "1");
            ExpectFreshBuildAgrees(w, "second quota typed");
            w.Focus(quotaRow);
            // This quota is deleted without asking, since it is a single quota.
            EXPECT_TRUE(w.Run(remove));
            ExpectFreshBuildAgrees(w, "quota deleted");
            // The item still holds a quota: it asks.
            w.prompts.messages.clear();
            w.Focus(itemRow);
            // The item still holds the second quota, so the delete asks, and the default Yes
            // removes it.
            EXPECT_TRUE(w.Run(remove));
            EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"真要删除该项目及其全部定额子目吗?"});
            EXPECT_TRUE(std::none_of(list.begin(), list.end(), [added](const auto& i) { return i.get() == added; }));
            // The item and its quota were the table's last rows, so the table now ends just before
            // the item's old row.
            EXPECT_EQ(w.grid.GetRowCount(), itemRow);
            ExpectFreshBuildAgrees(w, "item deleted");
            // The commands of the other item table do nothing here.
            const std::size_t count = list.size();
            w.Focus(1);
            // Commands that belong to the other table leave this list's size unchanged.
            w.Run(tab == kTabMeasure2 ? viewcmd::kDeleteSporadicRow : viewcmd::kDeleteMeasure2Row);
            w.Run(tab == kTabMeasure2 ? viewcmd::kAddSporadicItem : viewcmd::kAddMeasure2Item);
            EXPECT_EQ(list.size(), count);
        }
    }
}

}  // namespace

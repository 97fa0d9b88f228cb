// Measure(二) and sporadic items and the project cost: the two item tables keep
// totals equal to a fresh build through inserts, typed edits and deletes, and
// the cost is one figure for one project however its tables were visited.
#include <filesystem>
#include <functional>

#include "model/application.h"
#include "pricing/system_variables.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// A quota in category 建筑二类 with the worked-example lines, so its amounts depend only on the code
// and the quantity expression.
std::unique_ptr<CQDDEO> PricedQuota(const std::string& code, const std::string& quantity)
{
    return World::Quota(code, quantity, "建筑二类", World::WorkedExampleLines());
}

// Flattens a cost vector, six fee slots included, so two totals compare field by field with exact
// double equality in one EXPECT_EQ.
std::vector<double> Values(const CostVector& c)
{
    return {c.mainMaterial, c.equipment, c.labourDays, c.cement, c.fee[0], c.fee[1], c.fee[2],
            c.fee[3], c.fee[4], c.fee[5], c.holeLabourDays, c.amount};
}

OwningList<CQDXMO>& ListOf(CKORVANTEDoc& doc, int tab)
{
    // Any tab other than measure(二) maps to the sporadic list. Callers must pass one of the two
    // item tabs.
    return tab == kTabMeasure2 ? doc.m_pMeasure2List : doc.m_pSporadicList;
}

const CostVector& GroupOf(const CKORVANTEDoc& doc, int tab)
{
    return tab == kTabMeasure2 ? doc.m_measure2Totals : doc.m_sporadicTotals;
}

// Every item and the group hold what a fresh pricing gives; the rows show it.
void ExpectAsBuilt(World& w, int tab, const std::string& step)
{
    SCOPED_TRACE(step);
    // Totals are captured before the full recalculation. The incremental updates are then compared
    // exactly, with no tolerance, against what a fresh build gives.
    std::vector<std::vector<double>> before{Values(GroupOf(w.doc, tab))};
    for (const auto& item : ListOf(w.doc, tab)) before.push_back(Values(item->m_totals));
    w.grid.RecalculateItemTables();
    std::vector<std::vector<double>> built{Values(GroupOf(w.doc, tab))};
    for (const auto& item : ListOf(w.doc, tab)) built.push_back(Values(item->m_totals));
    EXPECT_EQ(before, built);
    // Row 0 is skipped. Column 7 of each item row must show that item's amount in the document's
    // amount format.
    for (int row = 1; row < w.grid.GetRowCount(); ++row) {
        if (auto* item = dynamic_cast<CQDXMO*>(w.grid.RowRecord(row))) {
            EXPECT_EQ(w.Text(row, 7), FormatAmount(w.doc.m_strAmountFormat, item->m_totals.amount)) << row;
        }
    }
    // Only the measure(二) table is checked against the status bar's non-entity total, which is the
    // second of the status texts.
    if (tab == kTabMeasure2) {
        EXPECT_EQ(w.frame.bar[kBarNonEntityTotal], CXTGridCtrl::StatusTotalsTexts(w.doc)[1]);
    }
}

CQDXMO& AddItem(World& w, int tab, const std::string& name, bool expanded)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_strName = name;
    // Bit 1 of the kind marks an expanded item. The returned reference stays valid after the move,
    // because the list now owns the same object.
    item->m_nKind = expanded ? 1 : 0;
    CQDXMO& ref = *item;
    ListOf(w.doc, tab).push_back(std::move(item));
    return ref;
}

// The view's delete of a row of tabs 4 and 6, ending like every road.
void DeleteRowOf(World& w, int tab, int row)
{
    CObject* record = w.grid.RowRecord(row);
    auto& list = ListOf(w.doc, tab);
    // The parent item is read before the erase destroys the quota. The row goes first, then the
    // quota; after that the item's totals are settled and its row refreshed from the shortened
    // list.
    if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        CQDXMO* item = quota->m_pParentItem;
        w.grid.DeleteRow(row);
        std::erase_if(item->m_pQuotaItems, [quota](const auto& q) { return q.get() == quota; });
        w.grid.SettleItemTotals(item, tab);
        w.grid.UpdateMeasure2ItemRow(w.grid.FindRecordRow(item), *item);
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        // An expanded item shows one row per quota below its own. Deleting shown + 1 times at the
        // same index removes them all, because each delete moves the next row up.
        const int shown = (item->m_nKind & 1) ? static_cast<int>(item->m_pQuotaItems.size()) : 0;
        for (int i = 0; i <= shown; ++i) w.grid.DeleteRow(row);
        std::erase_if(list, [item](const auto& i) { return i.get() == item; });
        // Once the item is gone, the totals are settled with a null item and the status totals are
        // refreshed.
        w.grid.SettleItemTotals(nullptr, tab);
        w.grid.UpdateStatusTotals();
    }
}

// The table's own operations.
int InsertItem(World& w, int tab, int row, std::unique_ptr<CQDXMO>& item)
{
    return tab == kTabMeasure2 ? w.grid.InsertMeasure2Item(row, item, false)
                               : w.grid.InsertSporadicItem(row, item, false);
}

int InsertQuota(World& w, int tab, int row, std::unique_ptr<CQDDEO>& quota, bool recalc)
{
    return tab == kTabMeasure2 ? w.grid.InsertMeasure2Quota(row, quota, recalc)
                               : w.grid.InsertSporadicQuota(row, quota, recalc);
}

void Type(World& w, int tab, int row, int col, const std::string& text)
{
    tab == kTabMeasure2 ? w.grid.ApplyMeasure2Edit(row, col, text) : w.grid.ApplySporadicEdit(row, col, text);
}

class ItemTables : public ::testing::TestWithParam<int> {};

TEST_P(ItemTables, TotalsEqualAFreshBuildAfterEveryInsertEditAndDelete)
{
    const int tab = GetParam();
    World w;
    w.SetUpWorkedExample();
    CQDXMO& closed = AddItem(w, tab, "脚手架", false);
    World::AddQuota(closed, PricedQuota("1-1", "10"));
    World::AddQuota(closed, PricedQuota("1-2", "2.5"));
    CQDXMO& open = AddItem(w, tab, "模板", true);
    World::AddQuota(open, PricedQuota("1-3", "4"));
    // The current tab must be set before RefreshTable, since it chooses which table is built.
    w.grid.m_nCurTab = tab;
    ASSERT_TRUE(w.grid.RefreshTable());
    ExpectAsBuilt(w, tab, "build");
    EXPECT_GT(GroupOf(w.doc, tab).amount, 0);

    auto rowOf = [&w](const CObject* r) { return w.grid.FindRecordRow(r); };
    // The steps run in order on one world. Each relies on the rows and list positions that the
    // earlier steps left behind.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"an item inserted on the collapsed item",
         [&] {
             auto item = std::make_unique<CQDXMO>();
             item->m_strName = "新项目";
             // Inserting on the collapsed item's row places the new item after it, at index 1. The
             // unique_ptr is moved out and left null.
             const int row = InsertItem(w, tab, rowOf(&closed), item);
             EXPECT_EQ(item, nullptr);
             EXPECT_EQ(ListOf(w.doc, tab)[1]->m_strName, "新项目");
             EXPECT_EQ(w.grid.RowRecord(row), ListOf(w.doc, tab)[1].get());
         }},
        {"a quota on the new, collapsed item, which opens",
         [&] {
             auto quota = PricedQuota("1-4", "3");
             // A quota inserted on a collapsed item's row expands that item: bit 1 of its kind
             // becomes set.
             InsertQuota(w, tab, rowOf(ListOf(w.doc, tab)[1].get()), quota, false);
             EXPECT_EQ(quota, nullptr);
             EXPECT_EQ(ListOf(w.doc, tab)[1]->m_nKind & 1, 1);
         }},
        {"a quota after a quota row",
         [&] {
             auto quota = PricedQuota("1-5", "1.5");
             InsertQuota(w, tab, rowOf(open.m_pQuotaItems[0].get()), quota, true);
         }},
        {"an item appended without a focus row",
         [&] {
             auto item = std::make_unique<CQDXMO>();
             // Row 0 means no focus row, so the item is appended and the list grows to four.
             InsertItem(w, tab, 0, item);
             EXPECT_EQ(ListOf(w.doc, tab).size(), 4u);
         }},
        {"a typed quantity",
         [&] {
             CQDDEO& quota = *open.m_pQuotaItems[1];
             // Column 4 takes the quantity; the typed text is parsed into m_dQuantity.
             Type(w, tab, rowOf(&quota), 4, "7.5");
             EXPECT_EQ(quota.m_dQuantity, 7.5);
         }},
        {"a typed category",
         [&] {
             CQDDEO& quota = *open.m_pQuotaItems[0];
             // Column 8 takes the fee category, and typing there sets the edited flag.
             Type(w, tab, rowOf(&quota), 8, "不计费");
             EXPECT_EQ(quota.m_bCategoryEdited, 1);
         }},
        {"a quota deleted", [&] { DeleteRowOf(w, tab, rowOf(open.m_pQuotaItems[0].get())); }},
        {"an item with its quotas deleted", [&] { DeleteRowOf(w, tab, rowOf(&open)); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        ExpectAsBuilt(w, tab, name);
    }
    // The quantity of an item's last quota appends an empty quota to type into.
    CQDXMO& first = *ListOf(w.doc, tab)[0];
    first.m_nKind = 1;
    w.grid.RefreshTable();
    const std::size_t quotas = first.m_pQuotaItems.size();
    const int lastQuotaRow = rowOf(first.m_pQuotaItems.back().get());
    // Typing a quantity on the last quota row appends one empty quota, and focus moves to column 1
    // of the new row.
    Type(w, tab, lastQuotaRow, 4, "2");
    EXPECT_EQ(first.m_pQuotaItems.size(), quotas + 1);
    EXPECT_EQ(w.grid.GetFocusCell().row, lastQuotaRow + 1);
    EXPECT_EQ(w.grid.GetFocusCell().col, 1);
    ExpectAsBuilt(w, tab, "empty quota appended");
}

INSTANTIATE_TEST_SUITE_P(Tabs, ItemTables, ::testing::Values(kTabMeasure2, kTabSporadic));

TEST(ItemTables, CollapsedAndExpandedItemsGiveTheSameGroupTotals)
{
    // Four amounts are collected in order: collapsed after recalculation, collapsed after the rate
    // change, expanded after recalculation, expanded after the rate change.
    std::vector<double> gcnst;
    for (bool expanded : {false, true}) {
        World w;
        w.SetUpWorkedExample();
        CQDXMO& item = AddItem(w, kTabMeasure2, "脚手架", expanded);
        World::AddQuota(item, PricedQuota("1-1", "10"));
        CQDXMO& sporadic = AddItem(w, kTabSporadic, "零星", expanded);
        World::AddQuota(sporadic, PricedQuota("1-2", "3"));
        // As after opening a file: the quotas hold no results.
        w.grid.RecalculateProject();
        gcnst.push_back(w.doc.m_measure2Totals.amount);
        EXPECT_GT(w.doc.m_sporadicTotals.amount, 0);
        // A rate changed since: the table build prices the collapsed items too.
        w.doc.m_pRateLists[kRateCivil][0]->m_dRate = 20;
        w.grid.m_nCurTab = kTabMeasure2;
        w.grid.RefreshTable();
        gcnst.push_back(w.doc.m_measure2Totals.amount);
    }
    EXPECT_GT(gcnst[0], 0);
    EXPECT_EQ(gcnst[0], gcnst[2]);
    EXPECT_EQ(gcnst[1], gcnst[3]);
    EXPECT_GT(gcnst[1], gcnst[0]);
}

TEST(ItemTables, MeasureItemsAreNumberedAndRowsShowTheTotals)
{
    World w;
    w.SetUpWorkedExample();
    for (const char* name : {"一", "二", "三"}) AddItem(w, kTabMeasure2, name, false);
    w.grid.m_nCurTab = kTabMeasure2;
    w.grid.RefreshTable();
    auto item = std::make_unique<CQDXMO>();
    item->m_strName = "措施部分";
    // Inserting at row 2 puts the new item after the second one and returns row 3.
    const int row = w.grid.InsertMeasure2Item(2, item, false);
    EXPECT_EQ(row, 3);
    // Renumbering gives codes 1 to 4 in list order.
    w.grid.RenumberRows();
    std::vector<std::string> codes, names;
    for (const auto& i : w.doc.m_pMeasure2List) {
        codes.push_back(i->m_strCode);
        names.push_back(i->m_strName);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(names, (std::vector<std::string>{"一", "二", "措施部分", "三"}));
    EXPECT_EQ(w.doc.m_mapBillCodes.count("3"), 0u) << "the insert registers the code it had";
    // An empty list: GCNST 0 after a build.
    w.doc.m_pMeasure2List.clear();
    w.grid.RefreshTable();
    EXPECT_EQ(w.doc.m_measure2Totals.amount, 0);
}

// ---------------------------------------------------------------------------
// The cost chain

struct CostWorld : World {
    CKORVANTEApp app;

    CostWorld()
    {
        SetUpWorkedExample();
        grid.m_pApp = &app;
        doc.m_strAmountFormat = "%.2f";
        CWNBFO& part = AddPart("土建", true);
        auto element = std::make_unique<CCSXMYS>();
        element->m_strName = "安全文明施工费";
        element->m_dRate = 2.5;
        part.m_pMeasure1->m_pElements.push_back(std::move(element));
        CQDXMO& bill = AddItem(part, "010101001001", "10", true);
        AddQuota(bill, PricedQuota("1-1", "10"));
        // The file's own AddItem is named with ::, because inside this struct World::AddItem would
        // hide it.
        CQDXMO& measure = ::AddItem(*this, kTabMeasure2, "脚手架", false);
        AddQuota(measure, PricedQuota("1-2", "5"));
        CQDXMO& sporadic = ::AddItem(*this, kTabSporadic, "零星", false);
        AddQuota(sporadic, PricedQuota("1-3", "2"));
        // Adds a program row named BH with the given code and formula.
        auto row = [](OwningList<CZJO>& rows, const char* code, const char* formula) {
            auto r = std::make_unique<CZJO>();
            r->m_strCode = code;
            r->m_strName = "BH";
            r->m_strFormula = formula;
            rows.push_back(std::move(r));
        };
        // All four programs are cleared first, so only the rows below are evaluated.
        doc.ClearMeasureProgram();
        doc.ClearOtherProgram();
        doc.ClearFeeProgram();
        doc.ClearCostProgram();
        // B1 (CSF) and B2 (GCNST) turn into the rounded measure(一) total and measure(二) amount
        // that the first test checks against the measure program amount.
        row(doc.m_pMeasureProg, "B1", "CSF");
        row(doc.m_pMeasureProg, "B2", "GCNST");
        row(doc.m_pMeasureProg, "A1", "B1+B2");
        row(doc.m_pOtherProg, "A1", "GCLXF+GCCSF*0.01");
        row(doc.m_pFeeProg, "A1", "(GCSTF+GCCSF+GCQTF)*0.02");
        row(doc.m_pCostProg, "A1", "GCSTF+GCCSF+GCQTF+GCGFF");
    }
};

TEST(CostChain, OneCostForOneProjectWhateverTablesWereVisited)
{
    CostWorld w;
    w.grid.RecalculateProject();
    const double cost = w.doc.m_dCostComputed;
    EXPECT_GT(w.doc.m_dMeasure1Total, 0);
    EXPECT_GT(w.doc.m_measure2Totals.amount, 0);
    EXPECT_GT(cost, w.doc.m_billTotals.amount + w.doc.m_measure2Totals.amount);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount,
              Round(Round(w.doc.m_dMeasure1Total, 2) + Round(w.doc.m_measure2Totals.amount, 2), 2));

    // Overwrites the cached program amounts, the measure(一) total and two cached variables. A
    // later refresh passes only if it recomputes the whole chain instead of reading them.
    auto stale = [&w] {
        // What other roads could have left behind.
        w.doc.m_dMeasure1Total = 0;
        w.doc.m_dMeasureProgAmount = w.doc.m_dOtherProgAmount = w.doc.m_dFeeProgAmount = 12345;
        w.grid.m_mapVars["A1"] = 999;
        w.grid.m_mapVars["B2"] = 999;
    };
    auto show = [&w](int tab) {
        w.grid.m_nCurTab = tab;
        ASSERT_TRUE(w.grid.RefreshTable());
    };
    stale();
    show(kTabCostProgram);
    EXPECT_EQ(w.doc.m_dCostComputed, cost) << "tab 9 alone";
    stale();
    for (int tab : {kTabBill, kTabMeasureProgram, kTabOtherProgram, kTabFeeProgram, kTabCostProgram}) show(tab);
    EXPECT_EQ(w.doc.m_dCostComputed, cost) << "tabs 2, 5, 7, 8, 9";
    // The bill's rebuild leaves CSF as the measure(一) computation set it.
    const double csf = w.doc.m_dMeasure1Total;
    show(kTabBill);
    EXPECT_EQ(w.doc.m_dMeasure1Total, csf);
    stale();
    // A different order, starting at the cost program, must reach the same cost.
    for (int tab : {kTabCostProgram, kTabFeeProgram, kTabMeasure1, kTabOtherProgram}) show(tab);
    EXPECT_EQ(w.doc.m_dCostComputed, cost) << "another order";
    // What the system-variables window does: the chain, then its rows.
    stale();
    // The window's order: UpdateProjectCost first, then the rows read from the document. Row 2
    // shows the measure program amount.
    w.grid.UpdateProjectCost();
    const auto rows = SystemVariableRows(w.doc, w.app.m_strIniPath);
    EXPECT_EQ(rows[2].value, FormatAmount("%.2f", w.doc.m_dMeasureProgAmount));
    EXPECT_EQ(w.doc.m_dCostComputed, cost) << "the window";
    // Repeated chains must not accumulate: the cost is unchanged after ten runs.
    for (int i = 0; i < 10; ++i) w.grid.UpdateProjectCost();
    EXPECT_EQ(w.doc.m_dCostComputed, cost) << "ten chains";
}

TEST(CostChain, ANewProjectOfTheDemoFolder)
{
    const std::string root = KV_DEMO_DIR;
    // Skips when the demo folder has no 系统库 subfolder.
    if (!std::filesystem::is_directory(std::filesystem::path(root) / "系统库")) GTEST_SKIP() << "no demo folder";
    CKORVANTEApp app;
    app.InitFolders(root);
    app.m_bSkipFirstNew = 0;
    World w;
    w.frame.libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
    w.frame.libs.LoadAll();
    w.doc.m_env.app = &app;
    w.doc.m_env.libs = &w.frame.libs;
    // The document is given the app and the libraries through its env before OnNewDocument builds
    // the default tables.
    w.doc.OnNewDocument();
    w.grid.m_pApp = &app;
    w.grid.FillFeeCategoryLists();
    // The default tables come without quantities: the estimator types them.
    ASSERT_FALSE(w.doc.m_pMeasure2List.empty());
    ASSERT_FALSE(w.doc.m_pMeasure2List[0]->m_pQuotaItems.empty());
    // Only the first quota of the first measure(二) item gets a quantity, 2.5; that is enough to
    // make the totals positive.
    w.doc.m_pMeasure2List[0]->m_pQuotaItems[0]->m_strQuantityExpr = "2.5";
    w.grid.RecalculateProject();
    EXPECT_GT(w.doc.m_measure2Totals.amount, 0);
    EXPECT_GT(w.doc.m_dCostComputed, 0);
    for (auto* rows : {&w.doc.m_pMeasureProg, &w.doc.m_pOtherProg, &w.doc.m_pFeeProg, &w.doc.m_pCostProg}) {
        ASSERT_FALSE(rows->empty());
        for (const auto& row : *rows) {
            // For rows named with BH that have a two-character code, the shown name must not
            // contain BH.
            if (row->m_strName.find("BH") != std::string::npos && row->m_strCode.size() == 2) {
                EXPECT_EQ(row->m_strShownName.find("BH"), std::string::npos) << row->m_strName;
            }
            // Every program row must produce some value text.
            EXPECT_FALSE(w.grid.ProgramValueText(*row).empty());
        }
    }
}

}  // namespace

// Edits on the sample projects and small fixtures keep every figure in step:
// program rows added and deleted, the information-price file and the program
// templates chosen on the overview, codes typed into the bill with blanks or
// into a new item, and rows opened and closed, which change nothing.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "../platform/temp_folder.h"
#include "model/quota_records.h"
#include "pricing/pricing_rules.h"
#include "view_world.h"

namespace {

using namespace view_test;

constexpr int kCostRow = 8, kCostCol = 4;  // the overview's 工程造价 cell

// A sample project of the demo folder opened as the program opens it: the file
// read, then the view's first update prices it without making it a change.
struct SampleWorld : ViewWorld {
    bool opened = false;

    explicit SampleWorld(const char* name)
    {
        if (!loaded) return;
        opened = doc.OnOpenDocument((std::filesystem::path(KV_DEMO_DIR) / name).string());
        if (!opened) return;
        grid.FillFeeCategoryLists();
        grid.RebuildBillCodeMap();
        grid.RecalculateProject();
        grid.UpdateStatusTotals();
        doc.TakeUnchangedState();
        grid.SetClientSize({3000, 3000});
    }

    // The row of a program table that carries a code.
    int ProgramRow(const std::string& code) const
    {
        for (int row = 1; row < grid.GetRowCount(); ++row)
            if (grid.GetItemText(row, 1) == code) return row;
        return -1;
    }
    // The cost as the last row of tab 9 shows it (the table's result), then
    // as tab 0 shows it.
    std::string CostOnTab9() const { return grid.GetItemText(grid.GetRowCount() - 1, 5); }
    std::string CostOnTab0()
    {
        Show(kTabOverview);
        return Text(kCostRow, kCostCol);
    }
    // The cost a fresh evaluation of the whole project gives, in the amount format.
    std::string FreshCost()
    {
        CXTGridCtrl fresh;
        fresh.m_pApp = &app;
        fresh.m_pDoc = &doc;
        fresh.m_pFrame = &frame;
        fresh.RecalculateProject();
        return FormatAmount(doc.m_strAmountFormat, doc.m_dCostComputed);
    }
    void Click(int row, int col) { ClickCell(grid, row, col); }
};

#define REQUIRE_SAMPLE(w)                                                  \
    REQUIRE_DEMO(w);                                                       \
    ASSERT_TRUE((w).opened)

}  // namespace

// ---------------------------------------------------------------------------
// Program rows added and deleted

TEST(ProgramRowsInStep, TabsZeroAndNineShowOneCostAfterEveryAddAndDelete)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    w.Show(kTabCostProgram);
    const std::string priced = w.CostOnTab9();
    ASSERT_EQ(priced, w.CostOnTab0());

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps{
        // The tax row goes: the rows after it move up a code.
        {"delete A5", [&w] {
             w.Focus(w.ProgramRow("A5"));
             w.prompts.yesNoAnswers = {IPrompts::Yes};
             w.grid.DeleteProgramRow();
         }},
        // A level-one row where the tax row stood takes its code back.
        {"add A5", [&w] {
             w.Focus(w.ProgramRow("A4"));
             w.grid.AddLevel1Row();
         }},
        {"add a level-two row", [&w] {
             w.Focus(w.ProgramRow("A1"));
             w.grid.AddLevel2Row();
         }},
        {"delete B1", [&w] {
             w.Focus(w.ProgramRow("B1"));
             w.prompts.yesNoAnswers = {IPrompts::Yes};
             w.grid.DeleteProgramRow();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        w.Show(kTabCostProgram);
        step.run();
        const std::string cost = FormatAmount(w.doc.m_strAmountFormat, w.doc.m_dCostComputed);
        const std::string onTab9 = w.CostOnTab9();
        // A cost row whose formula gives no figure says why there and counts 0.
        if (onTab9.starts_with("Syntax Error")) {
            EXPECT_EQ(cost, "0");
        } else {
            EXPECT_EQ(onTab9, cost);
        }
        EXPECT_EQ(cost, w.CostOnTab0());
        EXPECT_EQ(cost, w.FreshCost());
    }
    // Without the tax row the cost row summed a row that no longer exists.
    EXPECT_NE(w.CostOnTab0(), priced);
}

// ---------------------------------------------------------------------------
// The overview: information prices and program templates

TEST(OverviewChoices, AnInformationPriceFileRepricesAtOnce)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    w.Show(kTabOverview);
    const std::string entity = w.frame.bar[kBarEntityTotal];
    const std::string cost = w.Text(kCostRow, kCostCol);

    w.frame.infoPriceChoice = "福州地区\\2005年02月.XXJ";
    w.Click(4, 2);
    EXPECT_EQ(w.doc.m_strInfoPriceFile, "福州地区\\2005年02月.XXJ");
    EXPECT_EQ(w.Text(4, 2), "2005年02月.XXJ");
    // The dialog bar and the cost cell changed with the prices...
    EXPECT_NE(w.frame.bar[kBarEntityTotal], entity);
    EXPECT_NE(w.Text(kCostRow, kCostCol), cost);
    // ...to what the print and export give.
    const std::string shownEntity = w.frame.bar[kBarEntityTotal];
    const std::string shownCost = w.Text(kCostRow, kCostCol);
    EXPECT_EQ(shownCost, w.FreshCost());
    w.grid.UpdateStatusTotals();
    EXPECT_EQ(w.frame.bar[kBarEntityTotal], shownEntity);

    // Back to the first file: the first figures again.
    w.frame.infoPriceChoice = "福州地区\\2005年01月.XXJ";
    w.Click(4, 2);
    EXPECT_EQ(w.frame.bar[kBarEntityTotal], entity);
    EXPECT_EQ(w.Text(kCostRow, kCostCol), cost);
}

TEST(OverviewChoices, ATemplateAsksBeforeRowsOfThePersonsOwnGo)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    w.Show(kTabOverview);
    const std::string cost = w.Text(kCostRow, kCostCol);
    ASSERT_EQ(w.doc.m_strProgFiles[kProgCost], "单位工程费汇总表.ZJM");
    ASSERT_EQ(w.doc.m_pCostProg.size(), 10u);

    // The rows are the template's own: the other template replaces them
    // without a question, and the cost follows at once.
    w.Type(19, 4, "简易工程费汇总表.ZJM");
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(w.doc.m_strProgFiles[kProgCost], "简易工程费汇总表.ZJM");
    EXPECT_EQ(w.doc.m_pCostProg.size(), 6u);
    EXPECT_EQ(w.Text(kCostRow, kCostCol), w.FreshCost());

    // A formula of the person's own: asked first; No keeps the rows, which
    // no template holds any more.
    w.doc.m_pCostProg[4]->m_strFormula = "FLSJ*0.01*(A1+A2+A3+A4)+100";
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.Type(19, 4, "单位工程费汇总表.ZJM");
    EXPECT_EQ(w.prompts.messages,
              std::vector<std::string>{CXTGridCtrl::ReplaceTemplateQuestion("造价项目")});
    EXPECT_EQ(w.doc.m_strProgFiles[kProgCost], "");
    EXPECT_EQ(w.Text(19, 4), "");
    ASSERT_EQ(w.doc.m_pCostProg.size(), 6u);
    EXPECT_EQ(w.doc.m_pCostProg[4]->m_strFormula, "FLSJ*0.01*(A1+A2+A3+A4)+100");
    // Yes takes the template (its name in any letter case).
    w.prompts.messages.clear();
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Type(19, 4, "单位工程费汇总表.zjm");
    EXPECT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.doc.m_pCostProg.size(), 10u);
    EXPECT_EQ(w.Text(kCostRow, kCostCol), cost);

    // Names 系统库 does not hold among the templates of that kind: a message
    // naming them, and nothing changes.
    const std::vector<std::pair<int, std::string>> refused{
        {4, "没有的模板.ZJM"}, {4, "简易措施项目计算程序.CSM"}, {4, "../系统库/简易工程费汇总表.ZJM"},
        {2, "简易工程费汇总表.ZJM"}};
    for (const auto& [col, name] : refused) {
        SCOPED_TRACE(name);
        const int row = col == 4 ? 19 : 18;
        const std::string kept = w.Text(row, col);
        const auto measure = w.doc.m_pMeasureProg.size();
        w.prompts.messages.clear();
        w.Type(row, col, name);
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CXTGridCtrl::NoSuchTemplateMessage(name)});
        EXPECT_EQ(w.Text(row, col), kept);
        EXPECT_EQ(w.doc.m_pCostProg.size(), 10u);
        EXPECT_EQ(w.doc.m_pMeasureProg.size(), measure);
    }
    EXPECT_EQ(w.doc.m_strProgFiles[kProgCost], "单位工程费汇总表.zjm");
    EXPECT_EQ(w.doc.m_strProgFiles[kProgMeasure], "标准措施项目计算程序.CSM");
    EXPECT_EQ(w.Text(kCostRow, kCostCol), cost);
}

// ---------------------------------------------------------------------------
// Typing into the bill

TEST(BillTypingInStep, ACodeIntoAnItemWithoutQuotasAsksNothing)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    w.Show(kTabBill);
    CWNBFO& part = *w.doc.m_pPartList[0];
    w.Focus(w.Row(&part));
    ASSERT_TRUE(w.Run(viewcmd::kAddItem));
    CQDXMO& fresh = *part.m_pBillItems.front();
    ASSERT_TRUE(fresh.m_strCode.empty());
    w.prompts.messages.clear();
    w.Type(w.Row(&fresh), 1, "010101003");
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(fresh.m_strName, "挖基础土方");
    EXPECT_EQ(w.Text(w.Row(&fresh), 1), fresh.m_strCode);

    // An item that holds quotas asks before they go.
    CQDXMO& priced = *part.m_pBillItems[1];
    ASSERT_FALSE(priced.m_pQuotaItems.empty());
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.Type(w.Row(&priced), 1, "010101003");
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CXTGridCtrl::kRecodeBillQuestion});
    EXPECT_FALSE(priced.m_pQuotaItems.empty());
}

TEST(BillTypingInStep, TypedCodesAreTakenWithoutTheBlanksAroundThem)
{
    EXPECT_EQ(TypedCode(" 101004 "), "101004");
    EXPECT_EQ(TypedCode("\t101004\u3000"), "101004");
    EXPECT_EQ(TypedCode("\u3000 "), "");
    EXPECT_EQ(TypedCode("1 01"), "1 01");  // blanks inside stay

    struct Case {
        int tab;
        std::string typed;
    };
    const std::vector<Case> cases{{kTabBill, " 101004"}, {kTabBill, "101004 "}, {kTabBill, "\u3000101004\u3000"},
                                  {kTabMeasure2, "101004  "}, {kTabSporadic, " 101004"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "[" + c.typed + "]");
        SampleWorld w("示例工程(清单计价).vq5");
        REQUIRE_SAMPLE(w);
        CQDDEO* quota = nullptr;
        if (c.tab == kTabBill) {
            quota = w.doc.m_pPartList[0]->m_pBillItems[0]->m_pQuotaItems[0].get();
            w.doc.m_pPartList[0]->m_nKind |= 1;
            w.doc.m_pPartList[0]->m_pBillItems[0]->m_nKind |= 1;
        } else {
            auto& list = c.tab == kTabMeasure2 ? w.doc.m_pMeasure2List : w.doc.m_pSporadicList;
            auto it = std::find_if(list.begin(), list.end(), [](const auto& i) { return !i->m_pQuotaItems.empty(); });
            ASSERT_NE(it, list.end());
            (*it)->m_nKind |= 1;
            quota = (*it)->m_pQuotaItems[0].get();
        }
        w.Show(c.tab);
        const int row = w.Row(quota);
        ASSERT_GT(row, 0);
        w.Type(row, 1, c.typed);
        EXPECT_EQ(quota->m_strCode, "101004");
        EXPECT_EQ(w.Text(row, 1), "101004");
        EXPECT_FALSE(quota->m_strName.empty());
        EXPECT_GT(quota->m_dUnitPrice, 0);
    }

    // A bill code with a leading blank reloads the item from the library.
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    w.doc.m_pPartList[0]->m_nKind |= 1;
    w.Show(kTabBill);
    CQDXMO& item = *w.doc.m_pPartList[0]->m_pBillItems[0];
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.Type(w.Row(&item), 1, " 010101003");
    EXPECT_EQ(item.m_strName, "挖基础土方");
    EXPECT_EQ(item.m_strCode.substr(0, 9), "010101003");
    // The item's own code with blanks around it is no new code.
    const std::string code = item.m_strCode;
    w.prompts.messages.clear();
    w.Type(w.Row(&item), 1, " " + code + " ");
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(w.Text(w.Row(&item), 1), code);
}

// ---------------------------------------------------------------------------
// Opening and closing rows

TEST(ExpandInStep, OpeningAndClosingRowsIsNoChange)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    ASSERT_FALSE(w.doc.IsModified());
    w.Show(kTabBill);
    CWNBFO& part = *w.doc.m_pPartList[0];
    const int partRow = w.Row(&part);
    const bool open = (part.m_nKind & 1) != 0;
    w.grid.OnExpandBox(partRow, !open);
    EXPECT_NE((part.m_nKind & 1) != 0, open);
    EXPECT_FALSE(w.doc.IsModified());
    if (!open) {
        CQDXMO& item = *part.m_pBillItems[0];
        w.grid.OnExpandBox(w.Row(&item), (item.m_nKind & 1) == 0);
        EXPECT_FALSE(w.doc.IsModified());
    }
    w.grid.OnExpandBox(partRow, open);
    EXPECT_FALSE(w.doc.IsModified());

    // A real edit is a change, and opening rows after it does not hide it.
    w.doc.m_pPartList[1]->m_strName = "安装工程(改)";
    EXPECT_TRUE(w.doc.IsModified());
    w.grid.OnExpandBox(partRow, !open);
    EXPECT_TRUE(w.doc.IsModified());
}

// ---------------------------------------------------------------------------
// The empty quota left for the next entry

TEST(EmptyEntryInStep, TheQuotaOpenedAfterAQuantityChangesNoFigureAndStaysInTheFile)
{
    SampleWorld w("示例工程(清单计价).vq5");
    REQUIRE_SAMPLE(w);
    auto summaries = [&w] {
        w.grid.CollectMaterialSummaries();
        std::vector<std::string> rows;
        for (const auto* list : {&w.grid.m_pAllMaterials, &w.grid.m_pMainMaterials, &w.grid.m_pEquipment})
            for (const auto& m : *list) rows.push_back(m->m_strCode + " " + FormatFixed(m->m_dQuantity, 3));
        return rows;
    };
    const std::vector<std::string> before = summaries();
    ASSERT_FALSE(before.empty());

    CQDXMO& item = *w.doc.m_pPartList[0]->m_pBillItems[0];
    w.doc.m_pPartList[0]->m_nKind |= 1;
    item.m_nKind |= 1;
    w.Show(kTabBill);
    CQDDEO& last = *item.m_pQuotaItems.back();
    const std::size_t quotas = item.m_pQuotaItems.size();
    const std::string quantity = last.m_strQuantityExpr;  // the shown text has three decimals
    ASSERT_NE(w.Text(w.Row(&last), 4), quantity);
    w.Type(w.Row(&last), 4, quantity);
    ASSERT_EQ(item.m_pQuotaItems.size(), quotas + 1);
    EXPECT_TRUE(item.m_pQuotaItems.back()->IsEmptyEntry());
    EXPECT_EQ(summaries(), before);
    EXPECT_EQ(FormatAmount(w.doc.m_strAmountFormat, w.doc.m_dCostComputed), w.FreshCost());

    // The file keeps the row for typing.
    TempFolder folder;
    const std::string path = folder.File("empty_entry.vq5");
    std::string error;
    ASSERT_TRUE(w.doc.SaveFile(path, &error)) << error;
    CKORVANTEDoc reopened;
    ASSERT_TRUE(reopened.LoadFile(path, &error)) << error;
    EXPECT_EQ(reopened.m_pPartList[0]->m_pBillItems[0]->m_pQuotaItems.size(), quotas + 1);
}

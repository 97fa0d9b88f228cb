// Two windows on one project, without a window: what one window adds, deletes
// or reprices, the other shows at once, and no row of either outlives its
// record.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "project_rows.h"
#include "project_windows.h"
#include "sample_project.h"
#include "view_world.h"

namespace {

using namespace view_test;
using project_rows::LiveRecords;

// The second window of the world's project: its own grid and commands over the
// same project and main frame, told of the first one's changes by the project.
struct TwoViews : ViewWorld {
    CXTGridCtrl other;
    CProjectViewCommands otherCommands{other};

    TwoViews()
    {
        other.m_pApp = &app;
        other.m_pDoc = &doc;
        other.m_pFrame = &frame;
        other.FillFeeCategoryLists();
        other.FillPartCategories();
        doc.AddView(&grid);
        doc.AddView(&other);
        for (CXTGridCtrl* g : {&grid, &other}) g->SetClientSize({1600, 4000});
    }

    void ShowBoth(int tab)
    {
        for (CXTGridCtrl* g : {&grid, &other}) {
            g->m_nCurTab = tab;
            ASSERT_TRUE(g->RefreshTable());
            for (int c = 1; c < g->GetColumnCount(); ++c) g->SetColumnWidth(c, 80);
        }
    }
};

// An item of the measure(二) or sporadic table with two quotas, shown open.
CQDXMO& AddTableItem(ViewWorld& w, OwningList<CQDXMO>& list, const std::string& name)
{
    CQDXMO& ref = AddListItem(list, name);
    AddQuota(w, ref, "101001", "1.5");
    AddQuota(w, ref, "101003", "0.4");
    return ref;
}

// Two parts of bill items with quotas, two measure(二) and two sporadic items.
void BuildProject(ViewWorld& w)
{
    CWNBFO& earth = AddPart(w, "土方");
    CWNBFO& wall = AddPart(w, "砌筑");
    for (const auto& [part, code, quantity] : {std::tuple{&earth, "010101001001", "120"},
                                               std::tuple{&earth, "010101003001", "45.5"},
                                               std::tuple{&wall, "010103001001", "30"}}) {
        CQDXMO& item = AddItem(w, *part, code, quantity);
        AddQuota(w, item, "101001", "1.2");
        AddQuota(w, item, "101002", "0.455");
    }
    for (const char* name : {"脚手架", "模板"}) AddTableItem(w, w.doc.m_pMeasure2List, name);
    for (const char* name : {"零星砌筑", "零星抹灰"}) AddTableItem(w, w.doc.m_pSporadicList, name);
}

// The rows of a grid as their texts and records.
struct Rows {
    std::vector<std::vector<std::string>> texts;
    std::vector<const CObject*> records;
    bool operator==(const Rows&) const = default;
};

Rows RowsOf(const CXTGridCtrl& g)
{
    Rows rows;
    rows.texts = project_rows::RowTexts(g);
    for (int r = 0; r < g.GetRowCount(); ++r) rows.records.push_back(r > 0 ? g.RowRecord(r) : nullptr);
    return rows;
}

// Both windows show the same rows, every one of a record the project holds,
// and the dialog bar the project's totals.
void ExpectBothShowTheProject(TwoViews& w, const std::string& step)
{
    SCOPED_TRACE(step);
    const Rows one = RowsOf(w.grid);
    const Rows two = RowsOf(w.other);
    EXPECT_EQ(one.texts, two.texts);
    EXPECT_EQ(one.records, two.records);
    const std::set<const CObject*> live = LiveRecords(w.doc);
    for (const CXTGridCtrl* g : {&w.grid, &w.other})
        for (int r = 1; r < g->GetRowCount(); ++r)
            EXPECT_TRUE(live.count(g->RowRecord(r))) << "row " << r << " outlives its record";
    const auto texts = CXTGridCtrl::StatusTotalsTexts(w.doc);
    EXPECT_EQ(w.frame.bar[kBarEntityTotal], texts[0]);
    EXPECT_EQ(w.frame.bar[kBarNonEntityTotal], texts[1]);
}

struct DeleteCase {
    const char* what;
    int tab;
    int command;
    // The record deleted, from the project.
    std::function<const CObject*(CKORVANTEDoc&)> record;
};

}  // namespace

// A bill item, a quota, a measure(二) row and a sporadic row deleted in one
// window: the other shows the same rows and totals at once, and a click and a
// delete there act on records the project still holds.
TEST(ProjectViews, ADeleteInOneWindowReachesTheOther)
{
    const std::vector<DeleteCase> cases{
        {"bill item", kTabBill, viewcmd::kDeleteBillRow,
         [](CKORVANTEDoc& d) { return d.m_pPartList[0]->m_pBillItems[0].get(); }},
        {"bill quota", kTabBill, viewcmd::kDeleteBillRow,
         [](CKORVANTEDoc& d) { return d.m_pPartList[0]->m_pBillItems[1]->m_pQuotaItems[0].get(); }},
        {"bill part", kTabBill, viewcmd::kDeleteBillRow, [](CKORVANTEDoc& d) { return d.m_pPartList[0].get(); }},
        {"measure(二) item", kTabMeasure2, viewcmd::kDeleteMeasure2Row,
         [](CKORVANTEDoc& d) { return d.m_pMeasure2List[0].get(); }},
        {"measure(二) quota", kTabMeasure2, viewcmd::kDeleteMeasure2Row,
         [](CKORVANTEDoc& d) { return d.m_pMeasure2List[1]->m_pQuotaItems[1].get(); }},
        {"sporadic item", kTabSporadic, viewcmd::kDeleteSporadicRow,
         [](CKORVANTEDoc& d) { return d.m_pSporadicList[0].get(); }},
        {"sporadic quota", kTabSporadic, viewcmd::kDeleteSporadicRow,
         [](CKORVANTEDoc& d) { return d.m_pSporadicList[0]->m_pQuotaItems[0].get(); }},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwoViews w;
        REQUIRE_DEMO(w);
        BuildProject(w);
        w.ShowBoth(c.tab);
        ExpectBothShowTheProject(w, "shown");
        // The sporadic items have no total of their own in the dialog bar.
        const int barId = c.tab == kTabBill ? kBarEntityTotal : kBarNonEntityTotal;
        const std::string barBefore = w.frame.bar[barId];
        const CObject* gone = c.record(w.doc);
        // The other window's current bill item and focus lie on the record.
        if (auto* item = dynamic_cast<const CQDXMO*>(gone); item && c.tab == kTabBill)
            ClickCell(w.other, w.other.FindRecordRow(gone), 2);
        w.other.SetFocusCell(w.other.FindRecordRow(gone), 2);
        w.grid.SetFocusCell(w.grid.FindRecordRow(gone), 1);
        w.prompts.yesNoAnswers = {IPrompts::Yes};
        ASSERT_TRUE(w.Run(c.command));
        EXPECT_FALSE(LiveRecords(w.doc).count(gone));
        EXPECT_EQ(w.frame.current.Item(), nullptr);
        if (c.tab != kTabSporadic) {
            EXPECT_NE(w.frame.bar[barId], barBefore);
        }
        ExpectBothShowTheProject(w, "deleted in the first window");

        // The other window works on what is there now: a click on every row,
        // then a delete of the row its focus went to.
        for (int r = 1; r < w.other.GetRowCount(); ++r) ClickCell(w.other, r, 2);
        const int focus = w.other.GetFocusCell().row;
        ASSERT_GT(focus, 0);
        const CObject* next = w.other.RowRecord(focus);
        w.prompts.yesNoAnswers = {IPrompts::Yes};
        ASSERT_TRUE(w.otherCommands.Run(c.command));
        EXPECT_FALSE(LiveRecords(w.doc).count(next));
        ExpectBothShowTheProject(w, "deleted in the second window");
    }
}

// The other window keeps its focus on its record when rows above it go, so a
// command there acts on the record the person chose.
TEST(ProjectViews, TheOtherWindowKeepsItsFocusRecordAndEditsReachIt)
{
    TwoViews w;
    REQUIRE_DEMO(w);
    BuildProject(w);
    w.ShowBoth(kTabBill);
    CWNBFO& wall = *w.doc.m_pPartList[1];
    const CQDDEO* chosen = wall.m_pBillItems[0]->m_pQuotaItems[1].get();
    w.other.SetFocusCell(w.other.FindRecordRow(chosen), 4);
    w.Focus(w.Row(w.doc.m_pPartList[0]->m_pBillItems[0].get()));
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    ASSERT_TRUE(w.Run(viewcmd::kDeleteBillRow));
    EXPECT_EQ(w.other.RowRecord(w.other.GetFocusCell().row), chosen);
    EXPECT_EQ(w.other.GetFocusCell().col, 4);

    // A quota quantity typed in the first window reprices in the second.
    CQDXMO& item = *wall.m_pBillItems[0];
    const std::string before = w.other.GetItemText(w.other.FindRecordRow(&item), 7);
    w.Type(w.Row(item.m_pQuotaItems[0].get()), 4, "2.5");
    EXPECT_NE(w.other.GetItemText(w.other.FindRecordRow(&item), 7), before);
    ExpectBothShowTheProject(w, "quantity typed");

    // A measure(二) item added in the second window shows in the first.
    w.ShowBoth(kTabMeasure2);
    w.other.SetFocusCell(1, 1);
    ASSERT_TRUE(w.otherCommands.Run(viewcmd::kAddMeasure2Item));
    EXPECT_EQ(w.doc.m_pMeasure2List.size(), 3u);
    ExpectBothShowTheProject(w, "measure(二) item added");
}

// Whether an item shows open is kept in its record: closed in one window, it
// shows closed in the other at once, and deleting it there takes its rows.
TEST(ProjectViews, AnItemClosedInOneWindowShowsClosedInTheOther)
{
    for (const int tab : {kTabBill, kTabSporadic}) {
        SCOPED_TRACE(tab);
        TwoViews w;
        REQUIRE_DEMO(w);
        BuildProject(w);
        w.ShowBoth(tab);
        CQDXMO* item = tab == kTabBill ? w.doc.m_pPartList[0]->m_pBillItems[0].get() : w.doc.m_pSporadicList[0].get();
        w.grid.OnExpandBox(w.Row(item), false);  // the first window closes it
        ASSERT_FALSE(item->m_nKind & 1);
        ExpectBothShowTheProject(w, "closed");
        EXPECT_NE(w.other.RowRecord(w.other.FindRecordRow(item) + 1), item->m_pQuotaItems[0].get());
        w.other.SetFocusCell(w.other.FindRecordRow(item), 1);
        w.prompts.yesNoAnswers = {IPrompts::Yes};
        ASSERT_TRUE(w.otherCommands.Run(tab == kTabBill ? viewcmd::kDeleteBillRow : viewcmd::kDeleteSporadicRow));
        ExpectBothShowTheProject(w, "deleted");
    }
}

// A window that goes, or a project that goes first, leaves nothing behind to
// be told.
TEST(ProjectViews, ViewsLeaveTheirProject)
{
    auto doc = std::make_unique<CKORVANTEDoc>();
    auto one = std::make_unique<CXTGridCtrl>();
    {
        CXTGridCtrl two;
        doc->AddView(one.get());
        doc->AddView(&two);
        EXPECT_EQ(doc->Views().size(), 2u);
        EXPECT_EQ(two.ViewedDocument(), doc.get());
    }
    EXPECT_EQ(doc->Views(), std::vector<ProjectDocView*>{one.get()});
    CKORVANTEDoc second;
    second.AddView(one.get());  // a view is in one project's list at a time
    EXPECT_TRUE(doc->Views().empty());
    EXPECT_EQ(second.Views().size(), 1u);
    second.RemoveView(one.get());
    doc->AddView(one.get());
    doc.reset();
    EXPECT_EQ(one->ViewedDocument(), nullptr);
    one.reset();
}

// ---------------------------------------------------------------------------
// The sample project in two windows, the steps taken as the person takes them:
// after each, every window shows what a fresh build and a fresh pricing give,
// and a click on every row of every window acts on a record the project holds.

namespace {

using project_windows::SampleWindows;

struct Step {
    const char* what;
    std::function<void(SampleWindows&)> act;
};

// The bill item of a window's row by name, its row and quota rows open.
void OpenBillItems(SampleWindows& s, std::size_t w, const std::string& partName)
{
    s.ClickBox(w, s.RowNamed<CWNBFO>(w, partName));
    for (int r = 1; r < s.Grid(w).GetRowCount(); ++r) {
        const auto* item = dynamic_cast<const CQDXMO*>(s.Grid(w).RowRecord(r));
        if (item && item->m_pParentPart && item->m_pParentPart->m_strName == partName && !(item->m_nKind & 1))
            s.ClickBox(w, r);
    }
}

void FocusOn(SampleWindows& s, std::size_t w, int row)
{
    ASSERT_GT(row, 0);
    s.Grid(w).SetFocusCell(row, 1);
}

void RunIn(SampleWindows& s, std::size_t w, int command)
{
    s.prompts.yesNoAnswers = {IPrompts::Yes};
    ASSERT_TRUE(s.Commands(w).Run(command));
}

Step BothShowTheBillOpen()
{
    return {"both windows show 土建工程 with its items open", [](SampleWindows& s) {
                for (std::size_t w : {0u, 1u}) s.Show(w, kTabBill);
                OpenBillItems(s, 0, "土建工程");
            }};
}

void WalkRoute(const std::vector<Step>& steps)
{
    SampleWindows s(project_windows::kBillSample, 2);
    REQUIRE_SAMPLE(s);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(s);
        if (!s.ExpectEveryWindowShowsTheProject()) return;
        s.ClickEveryRow();
    }
}

}  // namespace

// 增加定额 left by 退出 on an item the other window closed, then both quotas
// of that code deleted: neither window shows a row twice or a quota that went.
TEST(ProjectViews, AQuotaAddedOnAnItemTheOtherWindowClosed)
{
    WalkRoute({
        BothShowTheBillOpen(),
        {"the right window closes 挖基础土方",
         [](SampleWindows& s) { s.ClickBox(1, s.RowNamed<CQDXMO>(1, "挖基础土方")); }},
        {"the left window adds a quota there and leaves the picker",
         [](SampleWindows& s) {
             FocusOn(s, 0, s.RowNamed<CQDXMO>(0, "挖基础土方"));
             s.frame.picks = {""};
             RunIn(s, 0, viewcmd::kAddQuota);
         }},
        {"the right window deletes 101004",
         [](SampleWindows& s) {
             FocusOn(s, 1, s.RowNamed<CQDDEO>(1, "101004"));
             RunIn(s, 1, viewcmd::kDeleteBillRow);
         }},
        {"the left window deletes the empty quota",
         [](SampleWindows& s) {
             FocusOn(s, 0, s.RowNamed<CQDXMO>(0, "挖基础土方") + 1);
             RunIn(s, 0, viewcmd::kDeleteBillRow);
         }},
    });
}

// On 措施(二): a quota added on an item the other window closed, then the
// item's quotas deleted one after another in the other window.
TEST(ProjectViews, Measure2QuotasAddedAndDeletedAcrossWindows)
{
    WalkRoute({
        {"both windows show item 1 open",
         [](SampleWindows& s) {
             for (std::size_t w : {0u, 1u}) s.Show(w, kTabMeasure2);
             CQDXMO& item = *s.doc.m_pMeasure2List.front();
             if (!(item.m_nKind & 1)) s.ClickBox(0, s.Grid(0).FindRecordRow(&item));
         }},
        {"the left window closes item 1",
         [](SampleWindows& s) { s.ClickBox(0, s.Grid(0).FindRecordRow(s.doc.m_pMeasure2List.front().get())); }},
        {"the right window adds a quota on item 1 and leaves the picker",
         [](SampleWindows& s) {
             FocusOn(s, 1, s.Grid(1).FindRecordRow(s.doc.m_pMeasure2List.front().get()));
             s.frame.picks = {""};
             RunIn(s, 1, viewcmd::kAddQuota);
         }},
        {"the left window deletes 103201",
         [](SampleWindows& s) {
             FocusOn(s, 0, s.RowNamed<CQDDEO>(0, "103201"));
             RunIn(s, 0, viewcmd::kDeleteMeasure2Row);
         }},
        {"the right window deletes 103203",
         [](SampleWindows& s) {
             FocusOn(s, 1, s.RowNamed<CQDDEO>(1, "103203"));
             RunIn(s, 1, viewcmd::kDeleteMeasure2Row);
         }},
        {"the right window adds a measure item after item 1",
         [](SampleWindows& s) {
             FocusOn(s, 1, s.Grid(1).FindRecordRow(s.doc.m_pMeasure2List.front().get()));
             RunIn(s, 1, viewcmd::kAddMeasure2Item);
         }},
    });
}

// A part closed in one window while an item under it was closed in the other,
// then opened again: no row stays behind or shows twice.
TEST(ProjectViews, APartClosedAndOpenedWhileTheOtherWindowClosedAnItem)
{
    WalkRoute({
        {"both windows show 土建工程 open",
         [](SampleWindows& s) {
             for (std::size_t w : {0u, 1u}) s.Show(w, kTabBill);
             OpenBillItems(s, 0, "土建工程");
         }},
        {"the right window closes 平整场地",
         [](SampleWindows& s) { s.ClickBox(1, s.RowNamed<CQDXMO>(1, "平整场地")); }},
        {"the left window closes 土建工程",
         [](SampleWindows& s) { s.ClickBox(0, s.RowNamed<CWNBFO>(0, "土建工程")); }},
        {"the left window opens 土建工程 again",
         [](SampleWindows& s) { s.ClickBox(0, s.RowNamed<CWNBFO>(0, "土建工程")); }},
        {"the right window deletes 实心砖墙",
         [](SampleWindows& s) {
             FocusOn(s, 1, s.RowNamed<CQDXMO>(1, "实心砖墙"));
             RunIn(s, 1, viewcmd::kDeleteBillRow);
         }},
        {"the left window adds a bill item and a part",
         [](SampleWindows& s) {
             FocusOn(s, 0, s.RowNamed<CQDXMO>(0, "平整场地"));
             RunIn(s, 0, viewcmd::kAddItem);
             RunIn(s, 0, viewcmd::kAddPart);
         }},
    });
}

// Texts typed where the record keeps nothing, or keeps something else than
// the typed text: a price, amount or note of a row, a mode, rounding, rate or
// cost of the overview. Each window shows the record, as a build writes it,
// once the edit ended, the window typed in too.
TEST(ProjectViews, ATypedTextShowsAsTheRecordKeepsIt)
{
    struct Typed {
        int tab;
        const char* record;  // the name or code of the row's record; null: an overview row
        int row;             // the overview row, or the rows below the record's
        int col;
        const char* text;
    };
    const Typed cases[] = {
        {kTabBill, "土建工程", 0, 4, "12"},        // a part has no quantity
        {kTabBill, "挖基础土方", 0, 6, "1.00"},    // an item's unit price is worked out
        {kTabBill, "挖基础土方", 0, 9, "备注"},    // an item keeps no note
        {kTabBill, "挖基础土方", 1, 7, "0.01"},    // a quota's amount is worked out
        {kTabBill, "挖基础土方", 1, 5, "9"},       // the hidden main-material column
        {kTabMeasure2, "103201", 0, 6, "12"},
        {kTabMeasure2, "103201", -1, 9, "x"},      // the item above the quota: no note
        {kTabSporadic, nullptr, 1, 4, "3"},        // an item of the table has no quantity
        {kTabOverview, nullptr, 2, 4, "计价"},     // no pricing mode of that name
        {kTabOverview, nullptr, 8, 2, "保留三位"}, // no rounding of that name: whole amounts
        {kTabOverview, nullptr, 7, 4, "2.5"},      // the risk rate with two decimals
    };
    SampleWindows s(project_windows::kBillSample, 2);
    REQUIRE_SAMPLE(s);
    for (const Typed& c : cases) {
        SCOPED_TRACE(std::string("tab ") + std::to_string(c.tab) + " column " + std::to_string(c.col) + ": " +
                     c.text);
        for (std::size_t w : {0u, 1u}) s.Show(w, c.tab);
        if (c.tab == kTabBill && !(s.doc.m_pPartList.front()->m_nKind & 1)) OpenBillItems(s, 0, "土建工程");
        if (c.tab == kTabMeasure2 && !(s.doc.m_pMeasure2List.front()->m_nKind & 1))
            s.ClickBox(0, s.Grid(0).FindRecordRow(s.doc.m_pMeasure2List.front().get()));
        int row = c.row;
        if (c.record) {
            int found = s.RowNamed<CWNBFO>(0, c.record);
            if (found < 0) found = s.RowNamed<CQDXMO>(0, c.record);
            if (found < 0) found = s.RowNamed<CQDDEO>(0, c.record);
            ASSERT_GT(found, 0);
            row += found;
        }
        ASSERT_FALSE(s.Grid(0).GetCell(row, c.col)->IsReadOnly());
        s.Type(0, row, c.col, c.text);
        EXPECT_NE(s.Grid(0).GetItemText(row, c.col), c.text);
        if (!s.ExpectEveryWindowShowsTheProject()) return;
    }
    // The overview's last row stays empty: nothing can be typed there.
    s.Show(0, kTabOverview);
    for (int col = 1; col < s.Grid(0).GetColumnCount(); ++col)
        EXPECT_TRUE(s.Grid(0).GetCell(s.Grid(0).GetRowCount() - 1, col)->IsReadOnly()) << col;
}

// A quantity formula reads the same figures in every pricing, whichever quota
// or window was priced before, and in the material summaries as in the
// analysis: the analysis figures as 0 and the building area as the overview
// gives it now, also right after the area changed in another window.
TEST(ProjectViews, AQuantityFormulaReadsTheSameFiguresInEveryPricing)
{
    WalkRoute({
        BothShowTheBillOpen(),
        {"the left window types a quantity naming a quota's labour into 垫层",
         [](SampleWindows& s) { s.Type(0, s.RowNamed<CQDXMO>(0, "垫层"), 4, "FY1*0.1+18.2"); }},
        {"the left window types a quantity naming the area into 平整场地's quota",
         [](SampleWindows& s) { s.Type(0, s.RowNamed<CQDDEO>(0, "101007"), 4, "JZMJ*0.005"); }},
        {"the left window types a quantity naming the content into 挖基础土方's quota",
         [](SampleWindows& s) { s.Type(0, s.RowNamed<CQDDEO>(0, "101004"), 4, "DEHL*5+1"); }},
        {"the right window changes the area on 工程概况",
         [](SampleWindows& s) {
             s.Show(1, kTabOverview);
             s.Type(1, 12, 4, "2000");
         }},
        {"the right window collects the materials on 材料报价",
         [](SampleWindows& s) { s.Show(1, kTabMaterialPrices); }},
        {"the left window shows the labour and content as 0 and the new area",
         [](SampleWindows& s) {
             EXPECT_EQ(s.Grid(0).GetItemText(s.RowNamed<CQDXMO>(0, "垫层"), 4), "18.200");
             EXPECT_EQ(s.Grid(0).GetItemText(s.RowNamed<CQDDEO>(0, "101007"), 4), "10.000");
             EXPECT_EQ(s.Grid(0).GetItemText(s.RowNamed<CQDDEO>(0, "101004"), 4), "1.000");
         }},
    });
}

// A building area the overview refuses leaves JZMJ as it was: the quantity
// and the program rows reading it show, in every window, what a fresh pricing
// gives with the old area. A note beside the number changes no figure, and
// another number reaches every window.
TEST(ProjectViews, ARefusedAreaLeavesEveryFigureReadingItAsTheOldAreaGives)
{
    SampleWindows s(project_windows::kBillSample, 4);
    REQUIRE_SAMPLE(s);
    constexpr std::size_t kBill = 0, kMeasureProgram = 1, kCostProgram = 2, kOverview = 3;
    const auto firstProgramRow = [&s](std::size_t w) {
        for (int r = 1; r < s.Grid(w).GetRowCount(); ++r)
            if (dynamic_cast<const CZJO*>(s.Grid(w).RowRecord(r))) return r;
        return -1;
    };
    s.Show(kBill, kTabBill);
    OpenBillItems(s, kBill, "土建工程");
    const int quotaRow = s.RowNamed<CQDDEO>(kBill, "101007");
    ASSERT_GT(quotaRow, 0);
    s.Type(kBill, quotaRow, 4, "JZMJ*0.005");
    s.Show(kMeasureProgram, kTabMeasureProgram);
    s.Show(kCostProgram, kTabCostProgram);
    for (std::size_t w : {kMeasureProgram, kCostProgram}) {
        ASSERT_GT(firstProgramRow(w), 0);
        s.Type(w, firstProgramRow(w), 3, "JZMJ*2");
    }
    const CZJO& measureRow = *s.doc.m_pMeasureProg.front();
    const CZJO& costRow = *s.doc.m_pCostProg.front();
    ASSERT_EQ(measureRow.m_strFormula, "JZMJ*2");
    ASSERT_EQ(costRow.m_strFormula, "JZMJ*2");
    s.Show(kOverview, kTabOverview);
    s.Type(kOverview, 12, 4, "1200");
    ASSERT_EQ(s.prompts.messages, std::vector<std::string>{});
    ASSERT_TRUE(s.ExpectEveryWindowShowsTheProject());
    const auto withOldArea = view_test::Sample::FiguresOf(s.doc);

    const struct {
        const char* typed;
        bool taken;
        const char* quantity;  // the quota's quantity shown then
        double program;        // each program row's figure then
    } steps[] = {
        {"600㎡×2", false, "6.000", 2400},       {"1200㎡+300㎡", false, "6.000", 2400},
        {"1200㎡-300㎡", false, "6.000", 2400},  {"1200㎡/2", false, "6.000", 2400},
        {"600平方米*2层", false, "6.000", 2400}, {"1260m2x3", false, "6.000", 2400},
        {"1200 m2 ×2", false, "6.000", 2400},    {"1200m2-5", false, "6.000", 2400},
        {"1200ha", false, "6.000", 2400},        {"1200 sqft", false, "6.000", 2400},
        {"1200米", false, "6.000", 2400},        {"1200㎡(地上)", true, "6.000", 2400},
        {"1200平方米（含地下室）", true, "6.000", 2400},
        {"1200 m2（地上）", true, "6.000", 2400},
        {"1200m2 地上", true, "6.000", 2400},
        // Another area reaches every window, and a refusal then keeps it.
        {"600㎡(地上)", true, "3.000", 1200},    {"1200㎡-300㎡", false, "3.000", 1200},
        {"1200", true, "6.000", 2400},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        const std::string area = s.doc.m_strArea;
        s.Type(kOverview, 12, 4, step.typed);
        EXPECT_EQ(s.prompts.messages.size(), step.taken ? 0u : 1u);
        s.prompts.messages.clear();
        EXPECT_EQ(s.doc.m_strArea, step.taken ? std::string(step.typed) : area);
        EXPECT_EQ(s.Grid(kOverview).GetItemText(12, 4), s.doc.m_strArea);
        EXPECT_EQ(s.Grid(kBill).GetItemText(quotaRow, 4), step.quantity);
        EXPECT_EQ(measureRow.m_dValue, step.program);
        EXPECT_EQ(costRow.m_dValue, step.program);
        if (!s.ExpectEveryWindowShowsTheProject()) return;
        if (step.program == 2400) {
            EXPECT_EQ(view_test::Sample::FiguresOf(s.doc), withOldArea);
        }
    }
}

// Save As gives the project the file's name: 工程名称 on 工程概况 shows it in
// every window at once.
TEST(ProjectViews, SaveAsShowsTheNewNameInEveryWindow)
{
    SampleWindows s(project_windows::kBillSample, 2);
    REQUIRE_SAMPLE(s);
    const auto folder = std::filesystem::temp_directory_path() / ("kv_views_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    s.prompts.savePaths = {(folder / "新名称.vq5").string()};
    ASSERT_TRUE(s.Commands(0).Run(viewcmd::kSaveProject));
    for (std::size_t w : {0u, 1u}) EXPECT_EQ(s.Grid(w).GetItemText(1, 4), "新名称") << "window " << w;
    EXPECT_TRUE(s.ExpectEveryWindowShowsTheProject());
    std::filesystem::remove_all(folder);
}

// A switch back to a table prices nothing when nothing changed since it was
// priced (a figure planted in a quota stays), and prices again after each
// change of what pricing reads, whatever table the window shows next.
TEST(TabSwitch, PricesAgainOnlyWhatChangedSinceTheLastPricing)
{
    struct Change {
        const char* what;
        std::function<void(CKORVANTEDoc&)> make;
    };
    CXCLO material;
    material.m_strCode = "01001";
    material.m_strName = "水泥";
    material.m_dPrice = 512.5;
    const std::vector<Change> changes{
        {"information prices read again", [](CKORVANTEDoc& d) { d.LoadInfoPrices(); }},
        {"an own price", [&material](CKORVANTEDoc& d) { d.AddOwnPrice(material); }},
        {"a supplementary material", [&material](CKORVANTEDoc& d) { d.AddSuppMaterial(material); }},
        {"a typed own price",
         [&material](CKORVANTEDoc& d) {
             CXCLO typed;
             typed.CopyFrom(material);
             typed.m_dPrice = 99;
             d.SetOwnMaterialPrice(typed);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        SampleWindows s(project_windows::kBillSample, 1);
        REQUIRE_SAMPLE(s);
        CXTGridCtrl& g = s.Grid(0);
        for (auto& part : s.doc.m_pPartList) part->m_nKind = 1;
        for (auto& item : s.doc.m_pPartList.front()->m_pBillItems) item->m_nKind = 1;
        s.Show(0, kTabBill);
        CQDDEO& quota = *s.doc.m_pPartList.front()->m_pBillItems.front()->m_pQuotaItems.front();
        const std::string priced = g.GetItemText(g.FindRecordRow(&quota), 6);
        quota.m_dUnitPrice = 12345;  // no pricing gives this
        s.Show(0, kTabOverview);
        s.Show(0, kTabBill);
        EXPECT_EQ(g.GetItemText(g.FindRecordRow(&quota), 6), "12345.00");

        change.make(s.doc);
        s.Show(0, kTabCostProgram);
        s.Show(0, kTabBill);
        EXPECT_EQ(g.GetItemText(g.FindRecordRow(&quota), 6), priced);
        EXPECT_TRUE(s.ExpectEveryWindowShowsTheProject());
    }
}

// 增加定额 on an item closed in the first window, on 措施(二) and on 零星项目:
// both windows show the item's rows as a fresh build writes them.
TEST(ProjectViews, AQuotaAddedOnAClosedItemOfEachItemTable)
{
    for (const int tab : {kTabMeasure2, kTabSporadic}) {
        SCOPED_TRACE(kTableCaptions[tab]);
        const auto firstWithQuotas = [tab](SampleWindows& s) -> CQDXMO& {
            auto& list = tab == kTabMeasure2 ? s.doc.m_pMeasure2List : s.doc.m_pSporadicList;
            const auto item = std::find_if(list.begin(), list.end(),
                                           [](const auto& i) { return !i->m_pQuotaItems.empty(); });
            EXPECT_NE(item, list.end());
            return **item;
        };
        WalkRoute({
            {"both windows show the table, the first item with quotas closed in the first",
             [&](SampleWindows& s) {
                 for (std::size_t w : {0u, 1u}) s.Show(w, tab);
                 CQDXMO& item = firstWithQuotas(s);
                 if (item.m_nKind & 1) s.ClickBox(0, s.Grid(0).FindRecordRow(&item));
                 ASSERT_FALSE(item.m_nKind & 1);
             }},
            {"the first window adds a quota there and leaves the picker",
             [&](SampleWindows& s) {
                 FocusOn(s, 0, s.Grid(0).FindRecordRow(&firstWithQuotas(s)));
                 s.frame.picks = {""};
                 RunIn(s, 0, viewcmd::kAddQuota);
             }},
        });
    }
}

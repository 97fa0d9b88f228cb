// Two windows on one project, without a window: what one window adds, deletes
// or reprices, the other shows at once, and no row of either outlives its
// record.
#include <set>
#include <tuple>

#include "project_rows.h"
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

// An item closed in one window is still open in the other, whose rows were
// written before; deleting it there takes its quota rows with it.
TEST(ProjectViews, ADeleteTakesTheRowsShownWhateverTheExpandStateSays)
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
        ASSERT_TRUE(w.other.RowRecord(w.other.FindRecordRow(item) + 1) == item->m_pQuotaItems[0].get());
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

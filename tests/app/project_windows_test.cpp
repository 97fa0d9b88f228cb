// Two windows on the sample project (窗口 › 新建窗口): what one deletes, the
// other shows at once, with the same rows and totals, and a click and a delete
// there act on the records the project holds.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "../pricing/project_rows.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/mainframe.h"
#include "app_test_support.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/project_view_commands.h"
#include "pricing/widgets/korvante_view.h"

namespace {

using project_rows::LiveRecords;
using project_rows::RowTexts;

const char* const kSample = KV_DEMO_DIR "/示例工程(清单计价).vq5";

struct SampleWindows {
    ScriptedPrompts prompts;
    CKORVANTEApp app;
    std::unique_ptr<CMainFrame> frame;
    CKORVANTEDoc doc;
    CChildFrame* one = nullptr;
    CChildFrame* two = nullptr;
    bool loaded = false;

    SampleWindows()
    {
        if (!QFileInfo::exists(QString::fromUtf8(kSample))) return;
        app.InitFolders(KV_DEMO_DIR);
        frame = std::make_unique<CMainFrame>(MainFrameOptions(app, prompts));
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
        doc.m_env.app = &app;
        doc.m_env.libs = &frame->m_libs;
        doc.m_env.prompts = &prompts;
        std::string error;
        if (!doc.LoadFile(kSample, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        one = frame->AddChildFrame(&doc);
        QApplication::processEvents();
        // 窗口 › 新建窗口 on the active project.
        frame->Action(cmd::kWindowNew)->trigger();
        QApplication::processEvents();
        const auto children = frame->ChildFrames();
        if (children.size() != 2u) {
            ADD_FAILURE() << children.size() << " windows";
            return;
        }
        two = children[0] == one ? children[1] : children[0];
        loaded = two->Document() == &doc && frame->ActiveChild() == two;
    }
    ~SampleWindows()
    {
        // The windows go before the project they show.
        frame.reset();
    }

    CKORVANTEView* View(CChildFrame* child) const { return child->m_pView; }
    void Activate(CChildFrame* child)
    {
        frame->MdiArea()->setActiveSubWindow(child);
        QApplication::processEvents();
    }
    void ShowBoth(int tab)
    {
        for (CChildFrame* child : {one, two}) View(child)->SelectTable(tab);
        QApplication::processEvents();
    }
    // The first row of the active window holding a record of the kind asked
    // for, focused there; the delete command of its table runs through the
    // main window.
    template <class Record>
    const CObject* DeleteFirst(CChildFrame* child, int command, int skip = 0)
    {
        CXTGridCtrl& grid = View(child)->Grid();
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            if (!dynamic_cast<Record*>(grid.RowRecord(row)) || skip-- > 0) continue;
            const CObject* record = grid.RowRecord(row);
            grid.SetFocusCell(row, 1);
            prompts.yesNoAnswers = {IPrompts::Yes};
            EXPECT_TRUE(frame->RouteToActiveView(command));
            QApplication::processEvents();
            return record;
        }
        ADD_FAILURE() << "no such row";
        return nullptr;
    }
    std::string Bar(int id) const { return frame->m_wndGuideBar->TotalLabel(id)->text().toStdString(); }
};

// Both windows show the same rows, each of a record the project holds, every
// part and item with its own total, and the dialog bar shows the project's.
void ExpectOneProject(SampleWindows& w, const std::string& step)
{
    SCOPED_TRACE(step);
    const CXTGridCtrl& a = w.View(w.one)->Grid();
    const CXTGridCtrl& b = w.View(w.two)->Grid();
    EXPECT_EQ(RowTexts(a), RowTexts(b));
    const std::set<const CObject*> live = LiveRecords(w.doc);
    for (const CXTGridCtrl* g : {&a, &b}) {
        for (int r = 1; r < g->GetRowCount(); ++r) {
            EXPECT_EQ(g->RowRecord(r), a.RowRecord(r));
            EXPECT_TRUE(live.count(g->RowRecord(r))) << "row " << r << " outlives its record";
            if (auto* part = dynamic_cast<const CWNBFO*>(g->RowRecord(r))) {
                EXPECT_EQ(g->GetItemText(r, 7), FormatAmount(w.doc.m_strAmountFormat, part->m_totals.amount));
            }
            if (auto* item = dynamic_cast<const CQDXMO*>(g->RowRecord(r))) {
                EXPECT_EQ(g->GetItemText(r, 7), FormatAmount(w.doc.m_strAmountFormat, item->m_totals.amount));
            }
        }
    }
    const auto texts = CXTGridCtrl::StatusTotalsTexts(w.doc);
    EXPECT_EQ(w.Bar(kBarEntityTotal), texts[0]);
    EXPECT_EQ(w.Bar(kBarNonEntityTotal), texts[1]);
}

// Clicks every row of a window in view, as the person does.
void ClickRows(SampleWindows& w, CChildFrame* child)
{
    CGridView* view = w.View(child)->GridView();
    CXTGridCtrl& grid = w.View(child)->Grid();
    for (int r = 1; r < grid.GetRowCount(); ++r) {
        const QRect cell = view->CellRect(r, 2);
        if (cell.isEmpty()) continue;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }
}

}  // namespace

TEST(ProjectWindows, DeletesInOneWindowOfTheSampleProjectReachTheOther)
{
    SampleWindows w;
    if (!w.loaded) GTEST_SKIP() << "no sample project in " KV_DEMO_DIR;
    // Every part and item open, so that their rows are there to act on.
    for (const auto& part : w.doc.m_pPartList) {
        part->m_nKind |= 1;
        for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
    }
    for (const auto* list : {&w.doc.m_pMeasure2List, &w.doc.m_pSporadicList})
        for (const auto& item : *list) item->m_nKind |= 1;
    w.ShowBoth(kTabBill);
    ExpectOneProject(w, "opened");
    const std::string entity = w.Bar(kBarEntityTotal);

    // The second window is active: a bill item, then a quota go there.
    const CObject* item = w.DeleteFirst<CQDXMO>(w.two, viewcmd::kDeleteBillRow);
    EXPECT_FALSE(LiveRecords(w.doc).count(item));
    EXPECT_NE(w.Bar(kBarEntityTotal), entity);
    ExpectOneProject(w, "bill item deleted");
    const CObject* quota = w.DeleteFirst<CQDDEO>(w.two, viewcmd::kDeleteBillRow);
    EXPECT_FALSE(LiveRecords(w.doc).count(quota));
    ExpectOneProject(w, "quota deleted");

    // The first window: a click on each row, then a delete, on live records.
    w.Activate(w.one);
    ClickRows(w, w.one);
    w.DeleteFirst<CQDXMO>(w.one, viewcmd::kDeleteBillRow);
    ExpectOneProject(w, "bill item deleted in the first window");

    // A measure(二) row and a sporadic row.
    w.ShowBoth(kTabMeasure2);
    const std::string nonEntity = w.Bar(kBarNonEntityTotal);
    w.Activate(w.two);
    ASSERT_FALSE(w.doc.m_pMeasure2List.empty());
    w.DeleteFirst<CQDXMO>(w.two, viewcmd::kDeleteMeasure2Row);
    EXPECT_NE(w.Bar(kBarNonEntityTotal), nonEntity);
    ExpectOneProject(w, "measure(二) row deleted");
    w.Activate(w.one);
    ClickRows(w, w.one);
    w.DeleteFirst<CQDXMO>(w.one, viewcmd::kDeleteMeasure2Row);
    ExpectOneProject(w, "measure(二) row deleted in the first window");

    w.ShowBoth(kTabSporadic);
    w.Activate(w.two);
    if (w.doc.m_pSporadicList.empty()) {
        ASSERT_TRUE(w.frame->RouteToActiveView(viewcmd::kAddSporadicItem));
        ASSERT_TRUE(w.frame->RouteToActiveView(viewcmd::kAddSporadicItem));
        ExpectOneProject(w, "sporadic items added");
    }
    const std::size_t sporadic = w.doc.m_pSporadicList.size();
    w.DeleteFirst<CQDXMO>(w.two, viewcmd::kDeleteSporadicRow);
    EXPECT_EQ(w.doc.m_pSporadicList.size(), sporadic - 1);
    ExpectOneProject(w, "sporadic row deleted");
    w.Activate(w.one);
    ClickRows(w, w.one);
    ExpectOneProject(w, "clicked in the first window");
}

// A window the person scrolled away from its focus stays where it was while
// the other window closes an item above: on the record at its top, its focus
// on its record; a window whose focus is in view keeps it in view.
TEST(ProjectWindows, TheOtherWindowKeepsItsScrollPlace)
{
    for (const bool focusInView : {false, true}) {
        SCOPED_TRACE(focusInView ? "focus in view" : "focus scrolled away");
        SampleWindows w;
        if (!w.loaded) GTEST_SKIP() << "no sample project in " KV_DEMO_DIR;
        for (const auto& part : w.doc.m_pPartList) {
            part->m_nKind |= 1;
            for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
        }
        w.frame->MdiArea()->tileSubWindows();
        w.ShowBoth(kTabBill);
        CXTGridCtrl& one = w.View(w.one)->Grid();
        CGridView* view = w.View(w.one)->GridView();
        ASSERT_GT(one.GetRowCount(), 30);
        const int first = 1 + view->verticalScrollBar()->maximum() / 2;
        one.SetFocusCell(focusInView ? first + 2 : 1, 2);
        view->verticalScrollBar()->setValue(first - 1);
        QApplication::processEvents();
        const int topRow = one.GetTopleftNonFixedCell().row;
        ASSERT_GT(topRow, 5);
        const CObject* top = one.RowRecord(topRow);
        const CObject* focused = one.RowRecord(one.GetFocusCell().row);

        // The second window closes the first bill item that has quotas.
        w.Activate(w.two);
        CXTGridCtrl& two = w.View(w.two)->Grid();
        int itemRow = -1;
        for (int r = 1; r < two.GetRowCount() && itemRow < 0; ++r)
            if (auto* item = dynamic_cast<const CQDXMO*>(two.RowRecord(r)); item && !item->m_pQuotaItems.empty())
                itemRow = r;
        ASSERT_GT(itemRow, 0);
        ASSERT_LT(itemRow, topRow);
        const int rowsBefore = one.GetRowCount();
        two.OnExpandBox(itemRow, false);
        QApplication::processEvents();
        ASSERT_LT(one.GetRowCount(), rowsBefore);

        EXPECT_EQ(one.RowRecord(one.GetFocusCell().row), focused);
        if (focusInView) {
            EXPECT_FALSE(view->CellRect(one.GetFocusCell().row, 2).isEmpty()) << "the focus went out of view";
        } else {
            EXPECT_EQ(one.RowRecord(one.GetTopleftNonFixedCell().row), top);
            EXPECT_EQ(view->verticalScrollBar()->value() + 1, one.GetTopleftNonFixedCell().row);
        }
    }
}

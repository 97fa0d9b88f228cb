// A window's focus stays on its record whatever rebuilds its table: on
// 材料报价, whose summaries are collected anew for every build, on the same
// material; when another window closes the part or item that holds it, on the
// nearest record above it that is still shown, never on whatever record now
// has its row number.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <map>
#include <set>

#include "model/bill_records.h"
#include "model/quota_records.h"
#include "platform/numbers.h"
#include "pricing/xt_cells.h"
#include "program_world.h"

namespace {

using namespace program_world;

constexpr int kColCode = kQuoteColCode, kColPrice = kQuoteColPrice;

// Prices typed down the whole list of 材料报价 in one window, each ended with
// Enter and followed by the Down key, while a second window shows the list
// with its focus on a material of its own.
void TypePricesDownTheList(const char* sample)
{
    Program p("kv_focusprices");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(sample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* one = p.frame->ActiveChild();
    CChildFrame* two = p.NewWindow();
    one->m_pView->SelectTable(kTabMaterialPrices);
    two->m_pView->SelectTable(kTabMaterialPrices);
    CXTGridCtrl& typed = one->m_pView->Grid();
    CXTGridCtrl& watching = two->m_pView->Grid();
    ASSERT_GT(typed.GetRowCount(), 10);
    const int watchedRow = watching.GetRowCount() / 2;
    watching.SetFocusCell(watchedRow, kColPrice);
    const std::string watched = watching.GetItemText(watchedRow, kColCode);

    std::map<std::string, double> prices;
    typed.SetFocusCell(1, kColPrice);
    const int rows = typed.GetRowCount();
    for (int step = 0; step < rows; ++step) {
        const int row = typed.GetFocusCell().row;
        const std::string code = typed.GetItemText(row, kColCode);
        SCOPED_TRACE("row " + std::to_string(row) + ", " + code);
        const double price = 100 + step + 0.25;
        prices[code] = price;
        p.TypeAtFocus(one, FormatFixed(price, 2));
        const int now = typed.GetFocusCell().row;
        EXPECT_EQ(typed.GetItemText(now, kColCode), code) << "the focus left the material typed into";
        EXPECT_EQ(typed.GetItemText(now, kColPrice), FormatFixed(price, 2));
        ASSERT_TRUE(doc->m_mapOwnPrices.count(code));
        EXPECT_EQ(doc->m_mapOwnPrices.at(code)->m_dPrice, price);
        EXPECT_EQ(watching.GetItemText(watching.GetFocusCell().row, kColCode), watched)
            << "the other window left its material";
        if (now >= typed.GetRowCount() - 1) break;
        p.Keys(one, {Qt::Key_Down});
        ASSERT_EQ(typed.GetFocusCell().row, now + 1);
        ASSERT_LT(step + 1, rows) << "the list was not walked down to its end";
    }
    // Every price went to the material it was typed for.
    std::map<std::string, double> own;
    for (const auto& rec : doc->m_pOwnPriceList) own[rec->m_strCode] = rec->m_dPrice;
    EXPECT_EQ(own, prices);
    ExpectFresh(p, *doc, {one, two}, "every price typed");
}

}  // namespace

TEST(FocusRecord, PricesTypedDownTheMaterialQuotationEachLandOnItsOwnMaterial)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        TypePricesDownTheList(sample);
    }
}

namespace {

// The row of the first record of a kind that `pick` accepts; 0 when none.
template <class Record, class Pick>
int FirstRow(const CXTGridCtrl& grid, Pick pick)
{
    for (int row = 1; row < grid.GetRowCount(); ++row)
        if (const auto* rec = dynamic_cast<const Record*>(grid.RowRecord(row)); rec && pick(*rec)) return row;
    return 0;
}

// A click on the expand box of a row, as the mouse gives it.
void ClickBox(Program& p, CChildFrame* child, int row)
{
    child->m_pView->Grid().EnsureVisible(row, 1);
    p.Activate(child);
    CGridView* view = child->m_pView->GridView();
    auto* box = dynamic_cast<CXTGridCellCheck*>(child->m_pView->Grid().GetCell(row, 1));
    ASSERT_NE(box, nullptr) << "row " << row << " has no expand box";
    const QRect cell = view->CellRect(row, 1);
    ASSERT_FALSE(cell.isEmpty());
    const GridRect place = box->GetCheckPlacement({cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, {(place.left + place.right) / 2, (place.top + place.bottom) / 2});
    Settle();
}

struct Collapse {
    const char* name;
    const char* sample;
    int tab;
    // The record the first window's focus and top row stand on, and the
    // record whose rows the second window closes: the focus's part or item.
    std::function<const CObject*(CKORVANTEDoc&)> focus;
    std::function<const CObject*(CKORVANTEDoc&)> closed;
};

const CQDDEO* FirstQuota(const CQDXMO& item) { return item.m_pQuotaItems.front().get(); }

const Collapse kCollapses[] = {
    {"a bill item's quota, its item closed", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pPartList[0]->m_pBillItems[1]); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pBillItems[1].get(); }},
    {"a bill item's quota, its part closed", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pPartList[0]->m_pBillItems[2]); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0].get(); }},
    {"平整场地, its part closed", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pBillItems[0].get(); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0].get(); }},
    {"a part's quota, the part closed", kQuotaSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pQuotaItems[3].get(); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0].get(); }},
    {"a measure(二) quota, its item closed", kQuotaSample, kTabMeasure2,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pMeasure2List[1]); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pMeasure2List[1].get(); }},
    {"a sporadic quota, its item closed", kBillSample, kTabSporadic,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pSporadicList[1]); },
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pSporadicList[1].get(); }},
};

}  // namespace

// The first window's focus (clicked) and its top row lie inside a part or
// item that the second window closes: both go to the row of the part or item
// closed, the nearest record above them still shown; opened again there, the
// focus stays on it, and 删除子目 (F8) would act on the record the person sees.
TEST(FocusRecord, APartOrItemClosedInTheOtherWindowTakesTheFocusThatLayInside)
{
    for (const Collapse& c : kCollapses) {
        SCOPED_TRACE(c.name);
        Program p("kv_focuscollapse");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(c.sample);
        ASSERT_NE(doc, nullptr);
        OpenEverything(*doc);
        CChildFrame* one = p.frame->ActiveChild();
        CChildFrame* two = p.NewWindow();
        one->m_pView->SelectTable(c.tab);
        two->m_pView->SelectTable(c.tab);
        CXTGridCtrl& a = one->m_pView->Grid();
        CXTGridCtrl& b = two->m_pView->Grid();
        const CObject* focus = c.focus(*doc);
        const CObject* closed = c.closed(*doc);
        const int focusRow = a.FindRecordRow(focus);
        ASSERT_GT(focusRow, 0);
        a.EnsureVisible(focusRow, 2);
        p.Click(one, focusRow, 2);
        ASSERT_EQ(a.RowRecord(a.GetFocusCell().row), focus);
        const int closedRow = b.FindRecordRow(closed);
        ASSERT_GT(closedRow, 0);
        // The row the focus had shows another record once the rows close.
        ClickBox(p, two, closedRow);
        ASSERT_FALSE(b.ShowsOpen(b.FindRecordRow(closed)));
        EXPECT_EQ(a.RowRecord(a.GetFocusCell().row), closed) << "the focus is on row " << a.GetFocusCell().row;
        EXPECT_FALSE(a.ShowsOpen(a.FindRecordRow(closed)));
        // Opened again in the other window: the focus stays where it went.
        ClickBox(p, two, b.FindRecordRow(closed));
        EXPECT_EQ(a.RowRecord(a.GetFocusCell().row), closed);
        EXPECT_GT(a.FindRecordRow(focus), 0);
    }
}

namespace {

// A's focus and top row on a record; what the other window B does then, on
// the same table; and the record A must then stand on.
struct OtherWindowStep {
    const char* name;
    const char* sample;
    int tab;
    std::function<const CObject*(CKORVANTEDoc&)> focus;
    // B's step, given the program, B and the record A stands on.
    std::function<void(Program&, CChildFrame*, const CObject*)> step;
    // A stays on its record; else on the record of the row above it.
    bool staysOnItsRecord = true;
    // Or on this record (the part or item closed over it).
    std::function<const CObject*(CKORVANTEDoc&)> landsOn = {};
};

// A function key on B's table, with its focus on a record.
void KeyOn(Program& p, CChildFrame* child, const CObject* record, int key)
{
    CXTGridCtrl& g = child->m_pView->Grid();
    const int row = g.FindRecordRow(record);
    ASSERT_GT(row, 0);
    g.SetFocusCell(row, 2);
    p.Keys(child, {key});
}

// A record with every record it holds: what deleting it deletes.
std::set<const CObject*> WithWhatItHolds(const CObject* record)
{
    std::set<const CObject*> held{record};
    const auto addItem = [&held](const CQDXMO& item) {
        held.insert(&item);
        for (const auto& q : item.m_pQuotaItems) held.insert(q.get());
    };
    if (const auto* part = dynamic_cast<const CWNBFO*>(record)) {
        for (const auto& item : part->m_pBillItems) addItem(*item);
        for (const auto& q : part->m_pQuotaItems) held.insert(q.get());
    } else if (const auto* item = dynamic_cast<const CQDXMO*>(record)) {
        addItem(*item);
    }
    return held;
}

const CQDXMO& BillItem(CKORVANTEDoc& d, int i) { return *d.m_pPartList[0]->m_pBillItems[static_cast<std::size_t>(i)]; }

const OtherWindowStep kOtherWindowSteps[] = {
    {"增加定额 (F6) above the focus", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(BillItem(d, 4)); },
     [](Program& p, CChildFrame* b, const CObject*) { KeyOn(p, b, FirstQuota(BillItem(*b->Document(), 1)), Qt::Key_F6); }},
    {"删除子目 (F8) of a quota above the focus", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(BillItem(d, 4)); },
     [](Program& p, CChildFrame* b, const CObject*) { KeyOn(p, b, FirstQuota(BillItem(*b->Document(), 1)), Qt::Key_F8); }},
    {"删除子目 (F8) of the focus quota", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(BillItem(d, 4)); },
     [](Program& p, CChildFrame* b, const CObject* focus) { KeyOn(p, b, focus, Qt::Key_F8); }, false},
    {"删除子目 (F8) of the focus bill item, answered 是", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return &BillItem(d, 4); },
     [](Program& p, CChildFrame* b, const CObject* focus) {
         p.prompts.yesNoAnswers = {IPrompts::Yes};
         KeyOn(p, b, focus, Qt::Key_F8);
     },
     false},
    {"删除子目 (F8) of a part's quota above the focus", kQuotaSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pQuotaItems[5].get(); },
     [](Program& p, CChildFrame* b, const CObject*) {
         KeyOn(p, b, b->Document()->m_pPartList[0]->m_pQuotaItems[1].get(), Qt::Key_F8);
     }},
    {"a quantity typed above the focus", kQuotaSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pQuotaItems[5].get(); },
     [](Program& p, CChildFrame* b, const CObject*) {
         CXTGridCtrl& g = b->m_pView->Grid();
         p.Type(b, g.FindRecordRow(b->Document()->m_pPartList[0]->m_pQuotaItems[1].get()), 4, "9");
     }},
    {"增加定额 (F6) above the focus on 措施(二)", kQuotaSample, kTabMeasure2,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pMeasure2List[1]); },
     [](Program& p, CChildFrame* b, const CObject*) {
         KeyOn(p, b, FirstQuota(*b->Document()->m_pMeasure2List[0]), Qt::Key_F6);
     }},
    {"增加定额 (F6) above the focus on 零星项目", kBillSample, kTabSporadic,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(*d.m_pSporadicList[1]); },
     [](Program& p, CChildFrame* b, const CObject*) {
         KeyOn(p, b, FirstQuota(*b->Document()->m_pSporadicList[0]), Qt::Key_F6);
     }},
    {"增加一级 above the focus on 工程造价", kQuotaSample, kTabCostProgram,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pCostProg[6].get(); },
     [](Program& p, CChildFrame* b, const CObject*) {
         CXTGridCtrl& g = b->m_pView->Grid();
         const std::size_t rows = b->Document()->m_pCostProg.size();
         g.SetFocusCell(g.FindRecordRow(b->Document()->m_pCostProg[1].get()), 2);
         ASSERT_TRUE(p.Run(b, viewcmd::kCostProgramFirst));
         EXPECT_EQ(b->Document()->m_pCostProg.size(), rows + 1);
     }},
    {"删除 of the focus row on 措施项目", kBillSample, kTabMeasureProgram,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pMeasureProg[2].get(); },
     [](Program& p, CChildFrame* b, const CObject* focus) {
         CXTGridCtrl& g = b->m_pView->Grid();
         g.SetFocusCell(g.FindRecordRow(focus), 2);
         p.prompts.defaultYesNo = IPrompts::Yes;
         ASSERT_TRUE(p.Run(b, viewcmd::kMeasureProgramFirst + 3));
     },
     false},
    {"its bill item closed in the other window", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(BillItem(d, 4)); },
     [](Program& p, CChildFrame* b, const CObject*) {
         ClickBox(p, b, b->m_pView->Grid().FindRecordRow(&BillItem(*b->Document(), 4)));
     },
     false, [](CKORVANTEDoc& d) -> const CObject* { return &BillItem(d, 4); }},
    {"its part closed in the other window", kQuotaSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0]->m_pQuotaItems[5].get(); },
     [](Program& p, CChildFrame* b, const CObject*) {
         ClickBox(p, b, b->m_pView->Grid().FindRecordRow(b->Document()->m_pPartList[0].get()));
     },
     false, [](CKORVANTEDoc& d) -> const CObject* { return d.m_pPartList[0].get(); }},
    {"every table in turn in the other window", kBillSample, kTabBill,
     [](CKORVANTEDoc& d) -> const CObject* { return FirstQuota(BillItem(d, 4)); },
     [](Program& p, CChildFrame* b, const CObject*) {
         for (int tab = 0; tab < kTabCount; ++tab) {
             b->m_pView->SelectTable(tab);
             Settle();
         }
         p.Activate(b);
     }},
};

}  // namespace

// The first window stands (focus and top row, scrolled there) on a record;
// the second adds, deletes, closes, types or looks on the same table: the
// first stays on its record, or on the nearest record above it still shown
// when that went or was closed away, and F8 there deletes that record and no
// other.
TEST(FocusRecord, AStepInTheOtherWindowLeavesTheFocusOnItsRecord)
{
    for (const OtherWindowStep& s : kOtherWindowSteps) {
        SCOPED_TRACE(std::string(s.name) + " on " + kTableCaptions[s.tab] + " of " + s.sample);
        Program p("kv_focussteps");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        p.frame->m_runModal = [](QDialog& d) {
            d.reject();
            return d.result();
        };
        CKORVANTEDoc* doc = p.Open(s.sample);
        ASSERT_NE(doc, nullptr);
        OpenEverything(*doc);
        CChildFrame* a = p.frame->ActiveChild();
        CChildFrame* b = p.NewWindow();
        a->m_pView->SelectTable(s.tab);
        b->m_pView->SelectTable(s.tab);
        CXTGridCtrl& g = a->m_pView->Grid();
        const CObject* focus = s.focus(*doc);
        const int focusRow = g.FindRecordRow(focus);
        ASSERT_GT(focusRow, 1);
        const CObject* expected =
            s.landsOn ? s.landsOn(*doc) : s.staysOnItsRecord ? focus : g.RowRecord(focusRow - 1);
        ASSERT_NE(expected, nullptr);
        g.EnsureVisible(focusRow, 2);
        p.Click(a, focusRow, 2);
        // A window a few rows high, so the record can be scrolled to its top.
        a->showNormal();
        a->resize(900, 160);
        Settle();
        a->m_pView->GridView()->verticalScrollBar()->setValue(focusRow - g.GetFixedRowCount());
        Settle();
        // A short table may not scroll that far: the top row's record stays
        // then, as it is above what the step touches.
        const CObject* top = g.RowRecord(g.GetTopleftNonFixedCell().row);
        const CObject* expectedTop = top == focus ? expected : top;

        s.step(p, b, focus);
        EXPECT_EQ(g.RowRecord(g.GetFocusCell().row), expected) << "the focus is on row " << g.GetFocusCell().row;
        EXPECT_EQ(g.RowRecord(g.GetTopleftNonFixedCell().row), expectedTop)
            << "the top row is " << g.GetTopleftNonFixedCell().row;
        ExpectFresh(p, *doc, {a, b}, "after the other window's step", {.everyTab = false, .costAtOnce = false});
        if (s.tab != kTabBill) continue;

        // F8 in the first window deletes the record it stands on.
        const std::set<const CObject*> live = project_rows::LiveRecords(*doc);
        const std::set<const CObject*> deleting = WithWhatItHolds(expected);
        p.prompts.defaultYesNo = IPrompts::Yes;
        p.Keys(a, {Qt::Key_F8});
        const std::set<const CObject*> left = project_rows::LiveRecords(*doc);
        std::set<const CObject*> gone;
        for (const CObject* r : live)
            if (!left.count(r)) gone.insert(r);
        EXPECT_EQ(gone, deleting) << "F8 deleted other records than the one the focus is on";
    }
}

// A window whose table has no focus keeps none when the other window's step
// builds it again, and stays scrolled where it was: 增加定额 or 删除子目 there
// acts on nothing the person did not choose.
TEST(FocusRecord, AWindowWithoutAFocusGetsNoneFromTheOtherWindow)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_nofocus");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(sample);
        ASSERT_NE(doc, nullptr);
        CChildFrame* a = p.frame->ActiveChild();
        CChildFrame* b = p.NewWindow();
        // Every part closed: the table is built with no focus on it.
        for (const auto& part : doc->m_pPartList) part->m_nKind &= ~1;
        a->m_pView->SelectTable(kTabOverview);
        a->m_pView->SelectTable(kTabBill);
        b->m_pView->SelectTable(kTabBill);
        CXTGridCtrl& g = a->m_pView->Grid();
        ASSERT_FALSE(g.GetFocusCell().IsValid());
        ASSERT_EQ(g.GetTopleftNonFixedCell().row, 1);

        // The other window opens the first part, then its first item.
        ClickBox(p, b, 1);
        if (!doc->m_pPartList[0]->m_pBillItems.empty()) ClickBox(p, b, 2);
        EXPECT_FALSE(g.GetFocusCell().IsValid()) << "the focus is on row " << g.GetFocusCell().row;
        EXPECT_EQ(g.GetTopleftNonFixedCell().row, 1);
        const std::size_t records = project_rows::LiveRecords(*doc).size();
        p.prompts.defaultYesNo = IPrompts::Yes;
        p.Keys(a, {Qt::Key_F8});
        EXPECT_EQ(project_rows::LiveRecords(*doc).size(), records) << "F8 deleted a record no one chose";
    }
}

// A window's focus stays on its record whatever rebuilds its table: on
// 材料报价, whose summaries are collected anew for every build, on the same
// material; when another window closes the part or item that holds it, on the
// nearest record above it that is still shown, never on whatever record now
// has its row number.
#include <gtest/gtest.h>

#include <map>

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

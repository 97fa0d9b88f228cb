// The focus and the top row of a window follow their records through the
// steps of another window: a record closed away or deleted leaves them on the
// nearest record above it that is still shown.
#include <gtest/gtest.h>

#include "pricing/project_view_commands.h"
#include "project_windows.h"

namespace {

using project_windows::SampleWindows;

void OpenEverything(CKORVANTEDoc& doc)
{
    for (const auto& part : doc.m_pPartList) {
        part->m_nKind |= 1;
        for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
    }
}

const CObject* FocusRecord(const CXTGridCtrl& g) { return g.RowRecord(g.GetFocusCell().row); }
const CObject* TopRecord(const CXTGridCtrl& g) { return g.RowRecord(g.GetTopleftNonFixedCell().row); }

// The first window stands (focus and top row) on `row`: a window five rows
// high, scrolled there.
void StandOn(CXTGridCtrl& g, int row)
{
    g.SetClientSize({1600, 6 * 25});
    g.SetFocusCell(row, 2);
    g.SetScrollPosition(row, 0);
    ASSERT_EQ(g.GetTopleftNonFixedCell().row, row);
}

}  // namespace

TEST(FocusRows, TheFocusAndTheTopRowStandOnTheNearestShownRecordAboveTheirOwn)
{
    for (const char* sample : {project_windows::kBillSample, project_windows::kQuotaSample}) {
        SCOPED_TRACE(sample);
        SampleWindows s(sample, 2);
        REQUIRE_SAMPLE(s);
        OpenEverything(s.doc);
        s.Show(0, kTabBill);
        s.Show(1, kTabBill);
        CXTGridCtrl& a = s.Grid(0);
        CXTGridCtrl& b = s.Grid(1);
        const CWNBFO* part = s.doc.m_pPartList[0].get();

        // The last record of the first part, closed away in the other window.
        const int inside = a.LastRowUnder(a.FindRecordRow(part));
        ASSERT_GT(inside, a.FindRecordRow(part) + 1);
        StandOn(a, inside);
        s.ClickBox(1, b.FindRecordRow(part));
        ASSERT_FALSE(part->m_nKind & 1);
        EXPECT_EQ(FocusRecord(a), part);
        EXPECT_EQ(TopRecord(a), part);
        s.ClickBox(1, b.FindRecordRow(part));
        EXPECT_EQ(FocusRecord(a), part);
        EXPECT_EQ(TopRecord(a), part);
        EXPECT_TRUE(s.ExpectEveryWindowShowsTheProject());

        // A quota deleted in the other window: the record of the row above it.
        int quotaRow = a.LastRowUnder(a.FindRecordRow(part));
        while (quotaRow > 1 && !dynamic_cast<const CQDDEO*>(a.RowRecord(quotaRow))) --quotaRow;
        const CObject* quota = a.RowRecord(quotaRow);
        ASSERT_NE(dynamic_cast<const CQDDEO*>(quota), nullptr);
        const CObject* above = a.RowRecord(quotaRow - 1);
        StandOn(a, quotaRow);
        b.SetFocusCell(b.FindRecordRow(quota), 2);
        s.prompts.yesNoAnswers = {IPrompts::Yes};
        ASSERT_TRUE(s.Commands(1).Run(viewcmd::kDeleteBillRow));
        ASSERT_LT(a.FindRecordRow(quota), 0);
        EXPECT_EQ(FocusRecord(a), above);
        EXPECT_EQ(TopRecord(a), above);
        EXPECT_TRUE(s.ExpectEveryWindowShowsTheProject());
    }
}

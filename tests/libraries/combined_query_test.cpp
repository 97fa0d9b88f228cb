// The combined material and quota queries and their check cells.
#include <gtest/gtest.h>

#include "libraries/combined_query_dlg.h"
#include "libraries/library_commands.h"
#include "lib_world.h"
#include "material_world.h"
#include "model/project_doc.h"

using namespace mat_test;

namespace {

std::vector<std::string> Codes(const CGridCtrl& g)
{
    std::vector<std::string> codes;
    for (int r = 1; r < g.GetRowCount(); ++r) codes.push_back(g.GetItemText(r, 1));
    return codes;
}

// Clicks a row's check box as the person does: the grid puts the focus on the
// cell, then the cell takes the click.
void ClickBox(CGridCtrl& g, int row)
{
    // The client area is made large so that the row lies inside it before its rectangle is asked
    // for.
    g.SetClientSize({2000, 2000});
    GridRect rect;
    ASSERT_TRUE(g.GetMergedCellRect(row, 1, rect));
    // The press and release land 5 pixels in from the cell's top-left corner, where the check cell
    // draws its box (see the drawing test below). Both are needed for the cell to take one click.
    g.LButtonDown({rect.left + 5, rect.top + 5});
    g.LButtonUp({rect.left + 5, rect.top + 5});
}

// Stands in for the library windows. The two library windows do nothing. Each pick dialog is
// initialised, handed to the function the test set for it, which plays the person's part, and its
// result is returned. The matching function must be set before its pick runs, or calling the empty
// std::function throws.
struct Pickers : ILibraryWindows {
    std::function<void(CMaterialPickDlg&)> material;
    std::function<void(CQuotaPickDlg&)> quota;
    void RunQuotaLibrary(CQuotaLibDlg&) override {}
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
    int RunMaterialPick(CMaterialPickDlg& dlg) override
    {
        dlg.OnInitDialog();
        material(dlg);
        return dlg.Result();
    }
    int RunQuotaPick(CQuotaPickDlg& dlg) override
    {
        dlg.OnInitDialog();
        quota(dlg);
        return dlg.Result();
    }
};

}  // namespace

TEST(MaterialPick, ListsCatalogueThenProjectThenOwnSupplementsAndNeedsACountedCriterion)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    CKORVANTEDoc doc;
    // Put at the front of the program's own list, yet the expected codes below show it listed
    // last. The listing order goes by source, not by storage order.
    auto own = std::make_unique<CXCLO>();
    own->m_strCode = "0400002";
    own->m_strName = "碎石";
    own->m_strSpec = "5~20mm";
    own->m_nKind = CXCLO::kKindInfoPrice;
    world.libs.m_pSelfMaterialList.insert(world.libs.m_pSelfMaterialList.begin(), std::move(own));
    auto supp = std::make_unique<CXCLO>();
    supp->m_strCode = "P-01";
    supp->m_strName = "项目碎石";
    supp->m_strSpec = "5~20mm";
    doc.m_pSuppMaterialList.push_back(std::move(supp));

    CMaterialPickDlg d(world.prompts, world.libs);
    d.m_pDoc = &doc;
    d.OnInitDialog();
    // Only 规格 ticked: 规格 does not count as a criterion.
    d.m_bSpecCriterion = 1;
    d.m_strSpec = "5~20";
    d.OnFind();
    // With 规格 as the only ticked criterion, the find is refused with kNeedCriterion and the grid
    // gets no rows at all, not even a header.
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kNeedCriterion});
    EXPECT_EQ(d.m_grid.GetRowCount(), 0);
    // 单位 ticked but empty, a name typed unticked: by 规格 alone.
    d.m_bUnitCriterion = 1;
    d.m_strName = "砂";
    d.OnFind();
    // The untyped 单位 and the unticked name 砂 are both ignored. "5~20" matches "5~20mm" as part of
    // the text, so code 0400002 appears twice: once from the catalogue and once as the program's
    // own supplement.
    EXPECT_EQ(Codes(d.m_grid), (std::vector<std::string>{"0400002", "0400004", "P-01", "0400002"}));
    EXPECT_EQ(lib_test::Rows(d.m_grid, 0)[0], "序号|编号|名称|规格|单位|类别");
    EXPECT_EQ(d.m_grid.GetCell(1, 1)->GetCellClass()->m_lpszClassName, std::string("CFMCLGridCellCheck"));
    // Each result starts with kind 0, even the supplement stored as kKindInfoPrice. Bit 0 of a
    // result's kind is its tick, as the next test reads it.
    for (const auto& r : d.m_pResults) EXPECT_EQ(r->m_nKind, 0);
    EXPECT_EQ(d.m_pResults[0]->m_dPrice, 58);
}

TEST(MaterialPick, AClickTicksTheRowsOwnRecordTwoClicksUntickAndCancelUnticksAll)
{
    DemoWorld world;
    REQUIRE_DEMO(world);
    CKORVANTEDoc doc;
    Pickers windows;
    windows.material = [](CMaterialPickDlg& d) {
        d.m_bNameCriterion = 1;
        d.m_strName = "碎石";
        d.m_bCodeCriterion = 1;
        d.m_strCode = "040";
        d.OnFind();
        ASSERT_EQ(d.m_pResults.size(), 2u);
        // Row r of the grid stands for m_pResults[r - 1], so a click on row 2 ticks only the
        // second result.
        ClickBox(d.m_grid, 2);
        EXPECT_EQ(d.m_pResults[1]->m_nKind & 1, 1);
        EXPECT_EQ(d.m_pResults[0]->m_nKind & 1, 0);
        auto* cell = dynamic_cast<CPickGridCellCheck*>(d.m_grid.GetCell(2, 1));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->m_nCheck, 1);
        ClickBox(d.m_grid, 1);
        ClickBox(d.m_grid, 1);
        EXPECT_EQ(d.m_pResults[0]->m_nKind & 1, 0);
        d.OnConfirm();
    };
    // Only the record ticked in row 2 is handed back. Row 1 was ticked and unticked again.
    EXPECT_EQ(PickMaterialCodes(world.libs, world.prompts, windows, doc), std::vector<std::string>{"0400003"});

    windows.material = [](CMaterialPickDlg& d) {
        d.m_bNameCriterion = 1;
        d.m_strName = "碎石";
        d.OnFind();
        ClickBox(d.m_grid, 1);
        // The return command cancels, so the tick just made is dropped and no codes come back.
        d.OnCommand(libcmd::kReturn);
    };
    EXPECT_TRUE(PickMaterialCodes(world.libs, world.prompts, windows, doc).empty());
}

TEST(MaterialPick, TheCheckCellDrawsItsBoxAtTheTopLeftMarginAndMovesItsTextRight)
{
    CGridCtrl g;
    g.SetColumnCount(2);
    g.SetRowCount(2);
    g.SetFixedRowCount(1);
    g.SetFixedColumnCount(1);
    g.SetItemText(1, 1, "0400001");
    ASSERT_TRUE(g.SetCellType(1, 1, "CFMDEGridCellCheck"));
    auto* cell = dynamic_cast<CFMDEGridCellCheck*>(g.GetCell(1, 1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), "0400001");

    struct Painter : CGridPainter {
        GridRect box{};
        bool checked = false;
        void FillRect(const GridRect&, GridColour) override {}
        void FrameRect(const GridRect&, GridColour) override {}
        void DrawLine(GridPoint, GridPoint, GridColour) override {}
        void DrawText(const GridRect&, const std::string&, unsigned, GridColour) override {}
        // Text is measured at 7 pixels per byte and 14 high, so the extents compared below are
        // fixed numbers.
        GridSize TextExtent(const std::string& text) override { return {static_cast<int>(text.size()) * 7, 14}; }
        void DrawImage(const CGridImageList&, int, GridPoint) override {}
        void DrawCheckBox(const GridRect& b, bool c) override { box = b, checked = c; }
        int ScrollBarExtent() const override { return 17; }
    } painter;
    cell->m_nCheck = 1;
    cell->Draw(painter, 1, 1, {100, 40, 220, 70}, true);
    const int m = cell->GetMargin();
    // With a margin of 3, the box spans 103 to 120 and starts 43 from the top, and the text starts
    // at 126.
    EXPECT_EQ(painter.box.left, 100 + m);
    EXPECT_EQ(painter.box.top, 40 + m);
    EXPECT_EQ(painter.box.Width(), 17);
    EXPECT_TRUE(painter.checked);
    GridRect text{100, 40, 220, 70};
    ASSERT_TRUE(cell->GetTextRect(text));
    EXPECT_EQ(text.left, 100 + m + 17 + 2 * m);
    const GridSize extent = cell->GetCellExtent(painter);
    CGridCell plainCell;
    plainCell.SetText("0400001");
    GridSize plain = plainCell.GetCellExtent(painter);
    // The check cell is wider than a plain cell with the same text by exactly the box plus two
    // margins.
    EXPECT_EQ(extent.cx - plain.cx, 17 + 2 * m);
    // A click on the text beside the box changes nothing.
    EXPECT_FALSE(cell->OnClick({60, m + 2}, {120, 30}));
    EXPECT_EQ(cell->m_nCheck, 1);
}

TEST(QuotaPick, ReadsEachMatchByOffsetWithTheProjectClassUnlessOverridden)
{
    lib_test::SmallWorld world;
    CKORVANTEDoc doc;
    doc.m_strProjectClass = "一类";
    CQuotaPickDlg d(world.prompts, world.libs);
    d.m_pDoc = &doc;
    d.OnInitDialog();
    d.m_bNameCriterion = 1;
    d.m_strName = "安装";
    d.OnFind();
    EXPECT_EQ(Codes(d.m_grid), (std::vector<std::string>{"3-1", "3-2", "3-3"}));
    EXPECT_EQ(lib_test::Rows(d.m_grid)[0], "1|3-1|镀锌钢管安装|m|安装一类");
    EXPECT_EQ(d.m_pResults[0]->m_pSubLines.size(), 2u);

    CMLO* node = world.Chapter().m_pChildren[0].get();
    CQDDEO kept;
    kept.m_bCategoryEdited = 1;
    // With m_bCategoryEdited set, the stored category is kept and the project class is not
    // applied.
    d.ReadQuotaByOffset(kept, *node);
    EXPECT_EQ(kept.m_strFeeCategory, "安装二类");

    // 类别 matches the category as read, not the node's run-time text.
    d.m_bNameCriterion = 0;
    d.m_bCategoryCriterion = 1;
    d.m_strCategory = "一类";
    d.OnFind();
    // 3-9 has no record of its own: its offset points at 3-1's, which is not its.
    EXPECT_EQ(d.m_pResults.size(), 4u);
    d.m_strCategory = "二类";
    d.OnFind();
    // The category criterion matches against the category as read with the project class 一类, so 二类
    // finds nothing.
    EXPECT_EQ(d.m_pResults.size(), 0u);
    EXPECT_TRUE(world.prompts.messages.empty());
}

TEST(QuotaPick, DamagedRecordsAndStrangeNodesEndSafely)
{
    lib_test::SmallWorld world;
    CKORVANTEDoc doc;
    CQuotaPickDlg d(world.prompts, world.libs);
    d.m_pDoc = &doc;
    struct Case {
        int kind;
        std::int32_t offset;
    };
    // Speciality bits 0 and 7, an offset inside a record (its text read as a
    // length), beyond the end, and negative.
    const Case cases[] = {{8, 8}, {8 | 7, 8}, {8 | 3, 11}, {8 | 3, 1 << 30}, {8 | 3, -4}};
    // Each case reads through a bare node with no library record behind it. The cases of
    // speciality 3 only have to end without harm. The others must come back with the defaults: an
    // empty code and 不计费.
    for (const Case& c : cases) {
        CMLO node;
        node.m_nKind = c.kind;
        node.m_nOffset = c.offset;
        CQDDEO q;
        d.ReadQuotaByOffset(q, node);
        if ((c.kind & 7) != 3) {
            EXPECT_EQ(q.m_strCode, "") << c.kind;
            EXPECT_EQ(q.m_strFeeCategory, "不计费");
        }
    }
    // A closed file gives the defaults.
    world.libs.m_fileQuotaLib[3].Close();
    CQDDEO q;
    d.ReadQuotaByOffset(q, *world.Chapter().m_pChildren[0]);
    EXPECT_EQ(q.m_strCode, "");
}

TEST(QuotaPick, PickQuotasCopiesTheTickedQuotasWhole)
{
    lib_test::SmallWorld world;
    CKORVANTEDoc doc;
    Pickers windows;
    windows.quota = [](CQuotaPickDlg& d) {
        d.m_bCodeCriterion = 1;
        d.m_strCode = "3-";
        d.OnFind();
        EXPECT_EQ(d.m_grid.GetCell(1, 1)->GetCellClass()->m_lpszClassName, std::string("CFMDEGridCellCheck"));
        ClickBox(d.m_grid, 3);
        ClickBox(d.m_grid, 1);
        d.OnOK();
    };
    OwningList<CQDDEO> picked = PickQuotaCopies(world.libs, world.prompts, windows, doc);
    ASSERT_EQ(picked.size(), 2u);
    // The picks come back in row order (3-1 before 3-3), not in the order the boxes were clicked.
    EXPECT_EQ(picked[0]->m_strCode, "3-1");
    EXPECT_EQ(picked[1]->m_strCode, "3-3");
    // A copy is whole: it carries the quota's two sub-lines too.
    EXPECT_EQ(picked[0]->m_pSubLines.size(), 2u);
}

TEST(QuotaPick, TwoNodesWithSwappedOffsetsGiveNeitherTheOtherQuota)
{
    lib_test::SmallWorld world;
    CKORVANTEDoc doc;
    CMLO& first = *world.Chapter().m_pChildren[0];   // 3-1
    CMLO& second = *world.Chapter().m_pChildren[1];  // 3-2
    // Each of the two nodes now points at the other's record. The code read there differs from the
    // node's code, so the match is dropped rather than shown as another quota.
    std::swap(first.m_nOffset, second.m_nOffset);
    Pickers windows;
    windows.quota = [](CQuotaPickDlg& d) {
        d.m_bCodeCriterion = 1;
        d.m_strCode = "3-";
        d.OnFind();
        // The two swapped nodes and 3-9 (whose offset is 3-1's) point at records
        // of other codes: none of them is listed as another quota.
        EXPECT_EQ(Codes(d.m_grid), (std::vector<std::string>{"3-3", "3-4"}));
        ClickBox(d.m_grid, 1);
        d.OnOK();
    };
    OwningList<CQDDEO> picked = PickQuotaCopies(world.libs, world.prompts, windows, doc);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0]->m_strCode, "3-3");
    EXPECT_EQ(picked[0]->m_strName, "阀门安装");
}

// The drop of ticked library entries into a project table, on the demo
// libraries and a real calculation grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "../pricing/view_world.h"
#include "libraries/pane_drop.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"

namespace {

using view_test::ViewWorld;

// The first quota node (not a chapter) of the quota catalogue.
const CMLO* FirstQuota(const SystemLibraries& libs)
{
    // Scans the quota index in its own iteration order; a node counts as a quota when bit 8 of its
    // kind is set and it has no children, since chapters hold children. It returns nullptr when
    // there is none, but the DropWorld constructor reads the result's code at once, so the demo
    // catalogue must hold at least one quota.
    for (const auto& [code, node] : libs.m_mapQuotaIndex)
        if ((node->m_nKind & 8) && node->m_pChildren.empty()) return node;
    return nullptr;
}

// A part with one expanded bill item of the demo's first bill code, shown on tab 2.
struct DropWorld : ViewWorld {
    // These are non-owning pointers into the objects that the constructor moves into the document.
    // They stay null when the demo did not load.
    CWNBFO* part = nullptr;
    CQDXMO* item = nullptr;
    CQDDEO* existing = nullptr;

    // Builds a part holding one bill item, which holds one quota, and hands ownership of the whole
    // chain to the document. The raw pointers are taken before each move, and they stay valid
    // because moving a unique_ptr does not move the object it owns.
    DropWorld()
    {
        // When the demo did not load, the fields stay null, so every test must call REQUIRE_DEMO
        // before it touches them.
        if (!loaded) return;
        auto p = std::make_unique<CWNBFO>();
        p->m_strName = "土建部分";
        p->m_nKind = 1;
        auto i = std::make_unique<CQDXMO>();
        i->m_strCode = "010101001001";
        i->m_strName = "平整场地";
        i->m_strQuantityExpr = "100";
        i->m_nKind = 1;
        // The back-pointers from item to part and from quota to item are set by hand here; nothing
        // else in the fixture links them.
        i->m_pParentPart = p.get();
        item = i.get();
        // One quota with a quantity already there, so the totals are not zero.
        auto q = std::make_unique<CQDDEO>();
        q->m_strCode = FirstQuota(frame.libs)->m_strCode;
        q->m_strQuantityExpr = "10";
        q->m_pParentItem = item;
        // The quota is loaded from the library before it is attached. The rebuild test later
        // expects even this quota to have a name and a unit price above zero.
        grid.LoadQuotaFromLibrary(*q);
        existing = q.get();
        item->m_pQuotaItems.push_back(std::move(q));
        p->m_pBillItems.push_back(std::move(i));
        part = p.get();
        doc.m_pPartList.push_back(std::move(p));
        // The bill tab is shown, the table is recalculated, and the tab is shown again, so the
        // grid ends on kTabBill after the totals exist.
        Show(kTabBill);
        grid.RecalculateBillTable();
        Show(kTabBill);
    }

    // Counts only the quotas beyond the fixture's one, so a test that inserts nothing sees 0. It
    // is valid only when the demo loaded, because item is null otherwise.
    std::size_t Added() const { return item->m_pQuotaItems.size() - 1; }
};

// Quota nodes of the demo catalogue in depth-first order, grouped by chapter.
void CollectChapters(const CMLO& node, std::vector<std::vector<const CMLO*>>& chapters)
{
    // Only the direct leaf-quota children of this node form its group, and a node without any adds
    // no group.
    std::vector<const CMLO*> quotas;
    for (const auto& child : node.m_pChildren)
        if ((child->m_nKind & 8) && child->m_pChildren.empty()) quotas.push_back(child.get());
    if (!quotas.empty()) chapters.push_back(quotas);
    // Every child is recursed into, so the groups come out in pre-order. For example, chapter A
    // with quotas a1 and a2 and a sub-chapter B with b1 gives [[a1,a2],[b1]].
    for (const auto& child : node.m_pChildren) CollectChapters(*child, chapters);
}

// Returns at most three entries, and the caller asserts exactly three.
std::vector<PaneDropEntry> ThreeQuotasUnderTwoChapters(const SystemLibraries& libs)
{
    std::vector<std::vector<const CMLO*>> chapters;
    CollectChapters(*libs.m_pQuotaCatalogue, chapters);
    std::vector<PaneDropEntry> entries;
    for (const auto& chapter : chapters) {
        // Takes the first two quotas of the first group that has at least two. The
        // !entries.empty() check keeps later groups from replacing them.
        if (chapter.size() < 2 || !entries.empty()) continue;
        entries = {{chapter[0], chapter[0]->m_strCode}, {chapter[1], chapter[1]->m_strCode}};
    }
    // Appends the first quota of one other group. The size()==2 check stops after a single append,
    // and the find excludes the group that holds entries[0]. If no group had two quotas, entries
    // is empty and nothing is appended.
    for (const auto& chapter : chapters)
        if (entries.size() == 2 && chapter[0] != entries[0].record && chapter[0] != entries[1].record &&
            std::find(chapter.begin(), chapter.end(), entries[0].record) == chapter.end())
            entries.push_back({chapter[0], chapter[0]->m_strCode});
    return entries;
}

// The first bill item (not a chapter) of the bill catalogue, and the first
// material (not a category) of the material catalogue.
const CMLO* FirstBillItem(const SystemLibraries& libs)
{
    // Bit 1 of the kind marks a bill item rather than a chapter. The first one in map order is
    // taken, or nullptr when there is none.
    for (const auto& [code, node] : libs.m_mapBillCatalogue)
        if (node->m_nKind & 1) return node;
    return nullptr;
}

const CCLMLO* FirstMaterial(const SystemLibraries& libs)
{
    // Any node with bit 2 or bit 4 of its kind set is taken.
    for (const auto& [code, node] : libs.m_mapMaterials)
        if (node->m_nKind & 6) return node;
    return nullptr;
}

// Keeps the item's order, so tests can check where insertions landed.
std::vector<std::string> QuotaCodes(const CQDXMO& item)
{
    std::vector<std::string> codes;
    for (const auto& q : item.m_pQuotaItems) codes.push_back(q->m_strCode);
    return codes;
}

// All three dropped quotas are expected at indices 0, 1 and 2, ahead of the fixture's quota, which
// moves to the end.
TEST(PaneDrop, ThreeQuotasUnderTwoChaptersBecomeTheBillItemsFirstQuotasPricedAsARebuild)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    const std::vector<PaneDropEntry> entries = ThreeQuotasUnderTwoChapters(w.frame.libs);
    ASSERT_EQ(entries.size(), 3u);
    w.Focus(w.Row(w.item));
    const PaneDropResult result = RunPaneDrop(PaneKind::Quota, w.grid, &w.grid, entries);

    EXPECT_TRUE(result.counted);
    EXPECT_EQ(result.inserted, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(QuotaCodes(*w.item), (std::vector<std::string>{entries[0].code, entries[1].code,
                                                              entries[2].code, w.existing->m_strCode}));
    for (const auto& q : w.item->m_pQuotaItems) {
        EXPECT_FALSE(q->m_strName.empty()) << q->m_strCode;
        EXPECT_GT(q->m_dUnitPrice, 0) << q->m_strCode;
        // The range-for binds q to each element of the vector, so &q minus the address of element
        // 0 is q's index. Each quota's row is the item's row plus one plus that index.
        EXPECT_EQ(w.Row(q.get()), w.Row(w.item) + 1 + (&q - &w.item->m_pQuotaItems[0]));
    }
    EXPECT_TRUE(w.frame.messages.empty());
    // The totals kept while inserting are those a fresh rebuild gives.
    // The totals kept while inserting are those a fresh rebuild gives.
    const double itemTotal = w.item->m_totals.amount;
    const double partTotal = w.part->m_totals.amount;
    const double docTotal = w.doc.m_billTotals.amount;
    EXPECT_GT(itemTotal, 0);
    // A recalculation from scratch must reproduce the totals left by the drop, at item, part and
    // document level.
    w.grid.RecalculateBillTable();
    EXPECT_DOUBLE_EQ(w.item->m_totals.amount, itemTotal);
    EXPECT_DOUBLE_EQ(w.part->m_totals.amount, partTotal);
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.amount, docTotal);
}

TEST(PaneDrop, NothingTickedInsertsNothingButRenumbers)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    const int row = w.Row(w.item);
    // Column 0 holds the serial. Writing "x" there shows that an empty drop still renumbers it
    // back to "1".
    w.grid.SetItemText(row, 0, "x");
    w.Focus(row);
    const PaneDropResult result = RunPaneDrop(PaneKind::Quota, w.grid, &w.grid, {});
    EXPECT_TRUE(result.counted);
    EXPECT_TRUE(result.inserted.empty());
    EXPECT_EQ(w.Added(), 0u);
    EXPECT_EQ(w.Text(row, 0), "1");
    EXPECT_TRUE(w.frame.messages.empty());
}

// Each case sets the pricing mode on the document, shows the tab, focuses the row and expects
// exactly one message.
struct Refusal {
    const char* name;
    PaneKind kind;
    int tab;
    int row;  // -1: the row count (beyond the last row)
    int pricingMode;
    const char* message;
};

class PaneDropRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PaneDropRefusal, TellsOnceAndInsertsNothing)
{
    const Refusal& c = GetParam();
    DropWorld w;
    REQUIRE_DEMO(w);
    w.doc.m_nPricingMode = c.pricingMode;
    w.Show(c.tab);
    // -1 becomes the row count, one past the last row.
    w.Focus(c.row < 0 ? w.grid.GetRowCount() : c.row);
    const CMLO* quota = FirstQuota(w.frame.libs);
    const CMLO* bill = FirstBillItem(w.frame.libs);
    // Only Bill cases pass the bill item, and every other kind, the material kinds included,
    // passes the quota. The static_cast gives the conditional operator a common pointer type.
    const CObject* record = c.kind == PaneKind::Bill ? static_cast<const CObject*>(bill) : quota;
    const std::string code = c.kind == PaneKind::Bill ? bill->m_strCode : quota->m_strCode;
    const PaneDropResult result = RunPaneDrop(c.kind, w.grid, &w.grid, {{record, code}});
    EXPECT_TRUE(result.inserted.empty());
    // Comparing against a one-element vector proves the message was shown once and no other
    // message was added.
    EXPECT_EQ(w.frame.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(w.Added(), 0u);
    EXPECT_EQ(w.part->m_pBillItems.size(), 1u);
}

// The generator names each case after Refusal::name. Row 0 is the heading and row 1 on the bill
// tab is the part row. BillInQuotaPricing is the only case with pricing mode 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneDropRefusal,
    ::testing::Values(
        Refusal{"HeadingRow", PaneKind::Quota, kTabBill, 0, 0, CXTGridCtrl::kChooseTargetRow},
        Refusal{"BeyondTheLastRow", PaneKind::Quota, kTabBill, -1, 0, CXTGridCtrl::kChooseTargetRow},
        Refusal{"BillOnMeasure2", PaneKind::Bill, kTabMeasure2, 1, 0, kNoBillInMeasure2},
        Refusal{"BillOnSporadic", PaneKind::Bill, kTabSporadic, 1, 0, CXTGridCtrl::kChooseTargetRow},
        Refusal{"SelfMaterialOnSporadic", PaneKind::SelfMaterial, kTabSporadic, 1, 0,
                CXTGridCtrl::kChooseTargetRow},
        Refusal{"ProjectMaterialOnSporadic", PaneKind::ProjectMaterial, kTabSporadic, 1, 0,
                CXTGridCtrl::kChooseTargetRow},
        Refusal{"BillInQuotaPricing", PaneKind::Bill, kTabBill, 1, 1, kBillNeedsBillPricing},
        // A quota cannot stand on a part row in bill pricing: kept, told once.
        Refusal{"QuotaOnPartRow", PaneKind::Quota, kTabBill, 1, 0, CXTGridCtrl::kChooseTargetRow},
        Refusal{"MaterialOnPartRow", PaneKind::Material, kTabBill, 1, 0, CXTGridCtrl::kChooseTargetRow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaneDrop, TheLastRowIsAcceptedAndItemsGoAfterIt)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    const int last = w.grid.GetRowCount() - 1;
    // The last row must be the fixture's quota, so the drop lands on a quota row rather than the
    // item row.
    ASSERT_EQ(w.grid.RowRecord(last), w.existing);
    w.Focus(last);
    const CMLO* quota = FirstQuota(w.frame.libs);
    const PaneDropResult result = RunPaneDrop(PaneKind::Quota, w.grid, &w.grid, {{quota, quota->m_strCode}});
    EXPECT_EQ(result.inserted.size(), 1u);
    ASSERT_EQ(w.Added(), 1u);
    // The new quota follows the existing one, at index 1 and on the row after it.
    EXPECT_EQ(w.Row(w.item->m_pQuotaItems[1].get()), last + 1);
}

// The fixture's own item holds serial 001 of the demo's first bill code.
TEST(PaneDrop, BillItemsTakeSuccessiveSerialsOfTheirCode)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    // The drop targets the part row, where bill items are accepted.
    w.Focus(w.Row(w.part));
    const CMLO* bill = FirstBillItem(w.frame.libs);
    ASSERT_TRUE(bill);
    const PaneDropResult result =
        RunPaneDrop(PaneKind::Bill, w.grid, &w.grid, {{bill, bill->m_strCode}, {bill, bill->m_strCode}});
    EXPECT_EQ(result.inserted, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(w.part->m_pBillItems.size(), 3u);
    // The serial is the first nine characters of the code plus three digits. The fixture's item
    // took 001, so the two new items at indices 0 and 1 get 002 and 003.
    EXPECT_EQ(w.part->m_pBillItems[0]->m_strCode, bill->m_strCode.substr(0, 9) + "002");
    EXPECT_EQ(w.part->m_pBillItems[1]->m_strCode, bill->m_strCode.substr(0, 9) + "003");
}

TEST(PaneDrop, MaterialsAndSelfQuotasOnTheMeasure2Table)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    // The measure item starts with no quotas and no parent part.
    auto m2 = std::make_unique<CQDXMO>();
    m2->m_strName = "脚手架";
    m2->m_strQuantityExpr = "1";
    m2->m_nKind = 1;
    CQDXMO* measure = m2.get();
    w.doc.m_pMeasure2List.push_back(std::move(m2));
    w.Show(kTabMeasure2);
    w.Focus(w.Row(measure));
    const CCLMLO* material = FirstMaterial(w.frame.libs);
    ASSERT_TRUE(material);
    // This supplementary material is not in the libraries; it is handed to the drop directly, and
    // the drop copies its code and name.
    auto supp = std::make_unique<CXCLO>();
    supp->m_strCode = "800001";
    supp->m_strName = "补充材料";
    supp->m_dPrice = 12.5;
    const PaneDropResult result = RunPaneDrop(PaneKind::Material, w.grid, &w.grid,
                                              {{material, material->m_strCode}});
    EXPECT_EQ(result.inserted.size(), 1u);
    const PaneDropResult second =
        RunPaneDrop(PaneKind::ProjectMaterial, w.grid, &w.grid, {{supp.get(), supp->m_strCode}});
    EXPECT_EQ(second.inserted.size(), 1u);
    // Each drop on the item row gives the item's first quota.
    ASSERT_EQ(measure->m_pQuotaItems.size(), 2u);
    // The second drop went in front, pushing the material to index 1, and a material's quota is
    // named by its name followed by its spec.
    EXPECT_EQ(measure->m_pQuotaItems[1]->m_strCode, material->m_strCode);
    EXPECT_EQ(measure->m_pQuotaItems[1]->m_strName, material->m_strName + material->m_strSpec);
    EXPECT_EQ(measure->m_pQuotaItems[0]->m_strCode, "800001");
    EXPECT_EQ(measure->m_pQuotaItems[0]->m_strName, "补充材料");
}

TEST(PaneDrop, ADropOnAnotherProjectsTableChangesOnlyThatProject)
{
    // The two worlds are separate documents and grids. REQUIRE_DEMO checks only active, because
    // both copy the same demo.
    DropWorld active;
    DropWorld other;
    REQUIRE_DEMO(active);
    other.Focus(other.Row(other.item));
    active.Focus(active.Row(active.item));
    const CMLO* quota = FirstQuota(active.frame.libs);
    const PaneDropResult result =
        RunPaneDrop(PaneKind::Quota, other.grid, &active.grid, {{quota, quota->m_strCode}});
    EXPECT_EQ(result.inserted.size(), 1u);
    EXPECT_EQ(other.Added(), 1u);
    EXPECT_EQ(active.Added(), 0u);
    // The project materials belong to the active project: nothing goes elsewhere.
    CXCLO supp;
    supp.m_strCode = "800001";
    const PaneDropResult none = RunPaneDrop(PaneKind::ProjectMaterial, other.grid, &active.grid, {{&supp, "800001"}});
    // A project-material drop whose target is not the active grid is not counted and gives no
    // message.
    EXPECT_FALSE(none.counted);
    EXPECT_EQ(other.Added(), 1u);
    EXPECT_TRUE(other.frame.messages.empty());
}

TEST(PaneDrop, NothingHappensWithoutAnActiveProjectOrFromTheSemiFinishedTree)
{
    DropWorld w;
    REQUIRE_DEMO(w);
    w.Focus(w.Row(w.item));
    const CMLO* quota = FirstQuota(w.frame.libs);
    // Without an active grid nothing is counted. The semi-finished kind is not counted either,
    // even with a valid quota record.
    EXPECT_FALSE(RunPaneDrop(PaneKind::Quota, w.grid, nullptr, {{quota, quota->m_strCode}}).counted);
    EXPECT_FALSE(RunPaneDrop(PaneKind::SemiFinished, w.grid, &w.grid, {{quota, quota->m_strCode}}).counted);
    EXPECT_EQ(w.Added(), 0u);
    EXPECT_TRUE(w.frame.messages.empty());
}

TEST(PanePolicy, PlainImagesAndTips)
{
    // These pin the image and tip values per kind and code. Tip number 8 has no text, and
    // semi-finished entries do not drag.
    EXPECT_EQ(PlainImageOf(PaneKind::Bill, "030101001"), 3);
    EXPECT_EQ(PlainImageOf(PaneKind::Quota, "3-12"), 3);
    EXPECT_EQ(PlainImageOf(PaneKind::Quota, "DE"), 0);
    EXPECT_EQ(PlainImageOf(PaneKind::Material, "04001"), 1);
    EXPECT_EQ(PanePolicyOf(PaneKind::Material).tickImage, 2);
    EXPECT_EQ(IconTipOf(PaneKind::Quota, 3), "安装工程,单击这里选中该清单项目!");
    EXPECT_EQ(IconTipOf(PaneKind::Quota, 8), "");
    EXPECT_EQ(IconTipOf(PaneKind::SemiFinished, 1), "半成品,单击这里选中该半成品项目!");
    EXPECT_FALSE(PanePolicyOf(PaneKind::SemiFinished).drags);
}

}  // namespace

// Totals of the bill table and the rows that show them: whatever is inserted,
// dropped, typed or deleted, every total equals what a rebuild gives.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "pricing/xt_cells.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// A flat list of every total the document holds, in the fixed order Snapshot walks them. The
// defaulted equality compares the vectors element by element with exact double equality, so two
// snapshots match only when every value agrees to the last bit and the lists have the same length.
struct TotalsSnapshot {
    std::vector<double> values;
    bool operator==(const TotalsSnapshot&) const = default;
};

// Adds twelve numbers per cost vector in a fixed order: main material, equipment, labour days,
// cement, the six fees, hole labour days and the amount. Because the order never varies, position
// i in one snapshot refers to the same quantity as position i in another, which
// ExpectTotalsAsRebuilt relies on to name the differing value.
void Append(std::vector<double>& out, const CostVector& c)
{
    out.insert(out.end(), {c.mainMaterial, c.equipment, c.labourDays, c.cement, c.fee[0], c.fee[1], c.fee[2],
                           c.fee[3], c.fee[4], c.fee[5], c.holeLabourDays, c.amount});
}

// Walks the document total first, then each part's totals, and for each bill item its totals, unit
// price and every unit fee. Quota amounts are not taken on their own; they reach the snapshot only
// through the item and part sums.
TotalsSnapshot Snapshot(const CKORVANTEDoc& doc)
{
    TotalsSnapshot s;
    Append(s.values, doc.m_billTotals);
    for (const auto& part : doc.m_pPartList) {
        Append(s.values, part->m_totals);
        for (const auto& item : part->m_pBillItems) {
            Append(s.values, item->m_totals);
            // Unit price and unit fees are included so that the division by the item quantity is
            // checked as well as the sums.
            s.values.push_back(item->m_dUnitPrice);
            for (double fee : item->m_dUnitFees) s.values.push_back(fee);
        }
    }
    return s;
}

// The totals as they stand must be exactly those of a full recalculation, and
// the rows on screen must show them.
void ExpectTotalsAsRebuilt(World& w)
{
    // The snapshot is taken before the recalculation, so any total that the incremental edit left
    // stale shows up as a difference after it.
    const TotalsSnapshot before = Snapshot(w.doc);
    w.grid.RecalculateBillTable();
    const TotalsSnapshot rebuilt = Snapshot(w.doc);
    // A size mismatch would make the index loop below compare unrelated values, so the test stops
    // here. The sizes differ only if the recalculation changed the set of parts or items.
    ASSERT_EQ(before.values.size(), rebuilt.values.size());
    for (std::size_t i = 0; i < before.values.size(); ++i) {
        // Exact equality rather than EXPECT_DOUBLE_EQ: an incremental update must add in the same
        // order as the rebuild, or the last bits differ.
        EXPECT_EQ(before.values[i], rebuilt.values[i]) << "value " << i;
    }
    // Row 0 is the heading. Column 7 of each data row is compared with its record's amount after
    // the recalculation, so the screen must already show the rebuilt values.
    for (int row = 1; row < w.grid.GetRowCount(); ++row) {
        CObject* record = w.grid.RowRecord(row);
        std::string shown;
        // Part and item rows are formatted with the document's amount format, while quota rows
        // always use two decimals. A row whose record is none of these three types leaves shown
        // empty, so its column 7 must be empty too.
        if (auto* part = dynamic_cast<CWNBFO*>(record)) {
            shown = FormatAmount(w.doc.m_strAmountFormat, part->m_totals.amount);
        } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
            shown = FormatAmount(w.doc.m_strAmountFormat, item->m_totals.amount);
        } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
            shown = FormatFixed(quota->m_dAmount, 2);
        }
        EXPECT_EQ(w.Text(row, 7), shown) << "row " << row;
    }
    // The status bar's entity total must equal the first text StatusTotalsTexts builds from the
    // document as it now stands.
    EXPECT_EQ(w.frame.bar[kBarEntityTotal], CXTGridCtrl::StatusTotalsTexts(w.doc)[0]);
}

// Every quota in these tests uses the same fee category and the worked example's lines, so its
// price depends on its quantity alone.
std::unique_ptr<CQDDEO> PricedQuota(const std::string& code, const std::string& quantity)
{
    return World::Quota(code, quantity, "建筑二类", World::WorkedExampleLines());
}

// Repeats the steps a quota deletion takes. The grid row is removed before the record is erased
// from its list, and the quota pointer is not read after the erase. The totals are then settled,
// the item row is rewritten if there is an item, and then the part row and the status bar are
// rewritten, in that order, so each row shows totals that are already settled.
void DeleteQuotaRow(World& w, int row)
{
    auto* quota = dynamic_cast<CQDDEO*>(w.grid.RowRecord(row));
    ASSERT_NE(quota, nullptr);
    CQDXMO* item = quota->m_pParentItem;
    // In pricing mode 1 the quota hangs directly under a part and its item is not used, so the
    // part comes from the quota; otherwise it comes through the item.
    CWNBFO* part = w.doc.m_nPricingMode == 1 ? quota->m_pParentPart : item->m_pParentPart;
    auto& list = w.doc.m_nPricingMode == 1 ? part->m_pQuotaItems : item->m_pQuotaItems;
    w.grid.DeleteRow(row);
    std::erase_if(list, [&](const auto& q) { return q.get() == quota; });
    // A null item tells SettleBillTotals that only the part's own quota list changed.
    w.grid.SettleBillTotals(part, w.doc.m_nPricingMode == 1 ? nullptr : item);
    // Skipped when the quota has no parent item.
    if (item) w.grid.UpdateBillItemRow(w.grid.FindRecordRow(item), *item, false);
    w.grid.WritePartTotalsRow(w.grid.FindRecordRow(part), *part);
    w.grid.UpdateStatusTotals();
}

// Removes a bill item together with the quota rows shown under it. Bit 1 of m_nKind marks an
// expanded item. Deleting the same row index repeatedly works because each deletion moves the next
// row up. For an expanded item with two quotas, shown is 2 and the loop deletes three rows; for a
// collapsed item it deletes one.
void DeleteItemRow(World& w, int row)
{
    auto* item = dynamic_cast<CQDXMO*>(w.grid.RowRecord(row));
    ASSERT_NE(item, nullptr);
    CWNBFO* part = item->m_pParentPart;
    const int shown = (item->m_nKind & 1) ? static_cast<int>(item->m_pQuotaItems.size()) : 0;
    for (int i = 0; i <= shown; ++i) w.grid.DeleteRow(row);
    std::erase_if(part->m_pBillItems, [&](const auto& b) { return b.get() == item; });
    w.grid.SettleBillTotals(part, nullptr);
    w.grid.WritePartTotalsRow(w.grid.FindRecordRow(part), *part);
    w.grid.UpdateStatusTotals();
    // The code map is rebuilt only after the item has left the part's list, so it is built from
    // the remaining items.
    w.grid.RebuildBillCodeMap();
}

// Rows shift with every insert and delete, so each step looks its record's row up afresh instead
// of keeping a number.
int RowOf(World& w, const CObject* record)
{
    return w.grid.FindRecordRow(record);
}

TEST(BillTotals, InvariantOverEditsInBillPricing)
{
    World w;
    w.SetUpWorkedExample();
    // The second argument of AddPart sets the part expanded (true) or collapsed (false); the same
    // holds for AddItem. This gives one case of each for the drops and inserts below.
    CWNBFO& p1 = w.AddPart("土建", true);
    CWNBFO& p2 = w.AddPart("装饰", false);
    CQDXMO& a = World::AddItem(p1, "010101001001", "10", true);
    // Quantity 0 on b exercises the branch where unit values cannot be divided out; ItemUnitPrice
    // shows that they become 0.
    CQDXMO& b = World::AddItem(p1, "010101001002", "0", false);
    CQDXMO& c = World::AddItem(p2, "010101003001", "5", true);
    World::AddQuota(a, PricedQuota("1-1", "10"));
    World::AddQuota(a, PricedQuota("1-2", "3.5"));
    World::AddQuota(b, PricedQuota("1-3", "2"));
    World::AddQuota(c, PricedQuota("1-4", "1"));
    w.ShowBill();
    // Checks the freshly shown table before any edit, so a later failure can be blamed on a step.
    ExpectTotalsAsRebuilt(w);

    // The steps run in order and depend on each other's results. For example, a.m_pQuotaItems[2]
    // exists only after the first drop, and p2.m_pBillItems[0] is the item added two steps
    // earlier.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"drop two quotas on an expanded item",
         [&] {
             OwningList<CQDDEO> drop;
             drop.push_back(PricedQuota("1-5", "4"));
             drop.push_back(PricedQuota("1-6", "6"));
             // The last argument asks for recalculation. The third step passes false, so there the
             // insert alone must leave the totals right.
             w.grid.InsertQuotaItems(RowOf(w, &a), drop, true);
             // Inserting shifts the numbering in column 0, so rows are renumbered before the
             // totals check reads the table.
             w.grid.RenumberRows();
         }},
        {"drop on a collapsed item, which opens",
         [&] {
             OwningList<CQDDEO> drop;
             drop.push_back(PricedQuota("1-7", "8"));
             w.grid.InsertQuotaItems(RowOf(w, &b), drop, true);
             w.grid.RenumberRows();
         }},
        {"add a quota by command after a quota row, without recalculation",
         [&] {
             auto q = PricedQuota("1-8", "2.25");
             // With recalculation off, the quota arrives already priced by PricedQuota, and the
             // insert still has to carry its amount up into the item and part totals.
             w.grid.InsertQuotaItem(RowOf(w, a.m_pQuotaItems[1].get()), q, false);
             w.grid.RenumberRows();
         }},
        {"type a quantity into a quota",
         [&] {
             CQDDEO& q = *a.m_pQuotaItems[0];
             q.m_strQuantityExpr = "7.5";
             // The expression is changed on the record first; RepriceQuotaRow then reprices from
             // it and rewrites the row.
             w.grid.RepriceQuotaRow(RowOf(w, &q), q);
         }},
        {"type a fee category into a quota",
         [&] {
             // The new category gets a rate before the quota switches to it, so repricing finds a
             // rate and a base for it.
             w.AddRate(kRateCivil, "建筑一类", 12, "FY1+FY3");
             CQDDEO& q = *c.m_pQuotaItems[0];
             q.m_strFeeCategory = "建筑一类";
             w.grid.RepriceQuotaRow(RowOf(w, &q), q);
         }},
        {"type a quantity into a bill item",
         [&] {
             a.m_strQuantityExpr = "12";
             // Changes only the item quantity. As ItemUnitPrice shows, the item total comes from
             // its quotas and only the unit values are divided again.
             w.grid.RepriceBillItemRow(RowOf(w, &a), a, false);
         }},
        {"add a bill item on the collapsed part",
         [&] {
             auto item = std::make_unique<CQDXMO>();
             item->m_strCode = "010103001001";
             item->m_strQuantityExpr = "3";
             // The new item has no quotas. PlacementOfNewRecords shows that it goes first in the
             // collapsed part and opens it.
             w.grid.InsertBillItem(RowOf(w, &p2), item, false);
             w.grid.RenumberRows();
         }},
        {"drop a quota on the new item",
         [&] {
             OwningList<CQDDEO> drop;
             drop.push_back(PricedQuota("1-9", "5"));
             w.grid.InsertQuotaItems(RowOf(w, p2.m_pBillItems[0].get()), drop, true);
             w.grid.RenumberRows();
         }},
        {"delete a quota", [&] { DeleteQuotaRow(w, RowOf(w, a.m_pQuotaItems[2].get())); }},
        {"delete a bill item", [&] { DeleteItemRow(w, RowOf(w, &b)); }},
        {"add a part after the first",
         [&] {
             auto part = std::make_unique<CWNBFO>();
             part->m_strName = "安装";
             // Inserted on a quota row of p1, the part goes after p1's last row and so becomes the
             // second part, which the checks after the loop confirm.
             w.grid.InsertPart(RowOf(w, a.m_pQuotaItems[0].get()), part, true);
             w.grid.RenumberRows();
         }},
        {"type a quantity into a quota of the second part",
         [&] {
             CQDDEO& q = *c.m_pQuotaItems[0];
             q.m_strQuantityExpr = "0.333";
             w.grid.RepriceQuotaRow(RowOf(w, &q), q);
         }},
    };
    for (const auto& [name, step] : steps) {
        // Labels any failure in the step or in the totals check with the step's name.
        SCOPED_TRACE(name);
        step();
        ExpectTotalsAsRebuilt(w);
    }
    // Two parts were added at the start and one by a step; b's deletion removed an item, not a
    // part.
    EXPECT_EQ(w.doc.m_pPartList.size(), 3u);
    EXPECT_EQ(w.doc.m_pPartList[1]->m_strName, "安装");
}

TEST(BillTotals, InvariantOverEditsInQuotaPricing)
{
    World w;
    w.SetUpWorkedExample();
    // The mode is set before any records are added, so the quotas below attach directly to the
    // parts.
    w.doc.m_nPricingMode = 1;
    CWNBFO& p1 = w.AddPart("土建", true);
    CWNBFO& p2 = w.AddPart("装饰", false);
    World::AddQuota(p1, PricedQuota("1-1", "10"));
    World::AddQuota(p1, PricedQuota("1-2", "1.5"));
    World::AddQuota(p2, PricedQuota("1-3", "2"));
    w.ShowBill();
    ExpectTotalsAsRebuilt(w);

    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"drop on an expanded part",
         [&] {
             OwningList<CQDDEO> drop;
             drop.push_back(PricedQuota("1-4", "4"));
             w.grid.InsertQuotaItems(RowOf(w, &p1), drop, true);
         }},
        {"drop on a collapsed part, which opens",
         [&] {
             OwningList<CQDDEO> drop;
             drop.push_back(PricedQuota("1-5", "9"));
             drop.push_back(PricedQuota("1-6", "1"));
             w.grid.InsertQuotaItems(RowOf(w, &p2), drop, true);
         }},
        {"add after a quota row without recalculation",
         [&] {
             auto q = PricedQuota("1-7", "3");
             w.grid.InsertQuotaItem(RowOf(w, p1.m_pQuotaItems[1].get()), q, false);
         }},
        {"type a quantity",
         [&] {
             CQDDEO& q = *p2.m_pQuotaItems[0];
             q.m_strQuantityExpr = "2.5";
             w.grid.RepriceQuotaRow(RowOf(w, &q), q);
         }},
        {"delete a quota", [&] { DeleteQuotaRow(w, RowOf(w, p1.m_pQuotaItems[0].get())); }},
        {"add a part at the end",
         [&] {
             auto part = std::make_unique<CWNBFO>();
             // Row 0 is the heading; the step's name says that a part inserted there goes at the
             // end.
             w.grid.InsertPart(0, part, true);
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Here the renumbering is done once per step, not inside each lambda.
        w.grid.RenumberRows();
        ExpectTotalsAsRebuilt(w);
    }
    // No bill item rows in quota pricing; a part's total is the sum of its quotas.
    double sum = 0;
    // Sums p2's quota amounts in list order. EXPECT_DOUBLE_EQ tolerates a few units in the last
    // place, where the invariant check above uses exact equality.
    for (const auto& q : p2.m_pQuotaItems) sum += q->m_dAmount;
    EXPECT_DOUBLE_EQ(p2.m_totals.amount, sum);
    // Quota pricing never shows a bill item row, even though the part list could still hold items.
    for (int row = 1; row < w.grid.GetRowCount(); ++row) EXPECT_EQ(dynamic_cast<CQDXMO*>(w.grid.RowRecord(row)), nullptr);
}

TEST(BillTotals, DropOnAPartInBillPricingInsertsNothingAndSaysSoOnce)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& part = w.AddPart("土建", true);
    World::AddItem(part, "010101001001", "1", true);
    w.ShowBill();
    const int rows = w.grid.GetRowCount();
    OwningList<CQDDEO> drop;
    drop.push_back(PricedQuota("1-1", "1"));
    drop.push_back(PricedQuota("1-2", "1"));

    // Row 1 is the part row. In bill pricing quotas need an item, so the call returns the row it
    // was given and inserts nothing.
    EXPECT_EQ(w.grid.InsertQuotaItems(1, drop, true), 1);

    // One message for the whole drop of two quotas, not one per quota.
    EXPECT_EQ(w.frame.messages, std::vector<std::string>{CXTGridCtrl::kChooseTargetRow});
    EXPECT_EQ(w.grid.GetRowCount(), rows);
    ASSERT_EQ(drop.size(), 2u);  // still the caller's, not silently deleted
    EXPECT_NE(drop[0], nullptr);
    auto single = PricedQuota("1-3", "1");
    // The single-quota form behaves the same: it returns the row and leaves the pointer with the
    // caller.
    EXPECT_EQ(w.grid.InsertQuotaItem(1, single, true), 1);
    EXPECT_NE(single, nullptr);
    EXPECT_TRUE(part.m_pQuotaItems.empty());
}

TEST(BillTotals, ItemUnitPrice)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& part = w.AddPart("土建", true);
    CQDXMO& item = World::AddItem(part, "010101001001", "10", true);
    World::AddQuota(item, PricedQuota("1-1", "10"));
    w.ShowBill();
    // The row is read after ShowBill, once the table exists.
    const int row = RowOf(w, &item);
    // The item total 3996.45 divided by its quantity of 10 gives 399.645.
    EXPECT_DOUBLE_EQ(item.m_dUnitPrice, 399.645);
    EXPECT_EQ(w.Text(row, 6), "399.64");  // 399.645 is held as 399.64499999999998
    EXPECT_DOUBLE_EQ(item.m_dUnitFees[0], 75);

    // Quantity 0: the total stays, the unit values are 0 (not those of before).
    item.m_strQuantityExpr = "0";
    w.grid.RepriceBillItemRow(row, item, false);
    // The total still comes from the quota, so it keeps the value it had at quantity 10.
    EXPECT_DOUBLE_EQ(item.m_totals.amount, 3996.45);
    EXPECT_DOUBLE_EQ(item.m_dUnitPrice, 0);
    EXPECT_DOUBLE_EQ(item.m_dUnitFees[0], 0);
    EXPECT_EQ(w.Text(row, 6), "0.00");
    // Column 4 shows the item quantity with three decimals and column 6 the unit price with two.
    EXPECT_EQ(w.Text(row, 4), "0.000");
}

TEST(BillTotals, FullRecalculationNeedsNoTable)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& p1 = w.AddPart("土建", false);
    CQDXMO& a = World::AddItem(p1, "010101001001", "10", false);
    World::AddQuota(a, PricedQuota("1-1", "10"));
    World::AddQuota(a, PricedQuota("1-2", "1"));
    // An expanded part with no items or quotas has to add nothing to the bill totals.
    w.AddPart("空", true);

    w.grid.RecalculateBillTable();

    // The recalculation works on the records alone and never builds rows.
    EXPECT_EQ(w.grid.GetRowCount(), 0);
    // Quota 1-2 at quantity 1 rounds 399.645 to 399.64 in its own amount, while 1-1 at quantity 10
    // gives 3996.45.
    EXPECT_DOUBLE_EQ(a.m_pQuotaItems[1]->m_dAmount, 399.64);
    EXPECT_DOUBLE_EQ(a.m_totals.amount, 3996.45 + 399.64);
    EXPECT_DOUBLE_EQ(p1.m_totals.amount, a.m_totals.amount);
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.amount, a.m_totals.amount);
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.labourDays, 27.5);
    EXPECT_DOUBLE_EQ(w.doc.m_billTotals.fee[3], 137.5);
    // Building the table afterwards gives the same totals.
    const TotalsSnapshot before = Snapshot(w.doc);
    w.ShowBill();
    // Showing the table afterwards must not reprice anything or change a single value.
    EXPECT_EQ(Snapshot(w.doc), before);
}

TEST(BillTotals, AnOpenedProjectHasItsTotalsWithoutShowingTheTable)
{
    // The process id in the file name keeps concurrent test runs from writing the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kv_pricing_" + std::to_string(::getpid()) + ".vq5")).string();
    TotalsSnapshot saved;
    {
        World w;
        w.SetUpWorkedExample();
        CWNBFO& part = w.AddPart("土建", false);
        CQDXMO& item = World::AddItem(part, "010101001001", "10", false);
        World::AddQuota(item, PricedQuota("1-1", "10"));
        World::AddQuota(item, PricedQuota("1-2", "2"));
        w.grid.RecalculateBillTable();
        saved = Snapshot(w.doc);
        std::string error;
        ASSERT_TRUE(w.doc.SaveFile(path, &error)) << error;
    }
    World opened;
    opened.SetUpWorkedExample();
    std::string error;
    ASSERT_TRUE(opened.doc.LoadFile(path, &error)) << error;
    std::filesystem::remove(path);
    // The file is loaded into a new world and recalculated without ShowBill, so the totals have to
    // come from the loaded records alone.
    opened.grid.RecalculateBillTable();
    EXPECT_EQ(Snapshot(opened.doc), saved);
    // Quota 1-2 at quantity 2 gives 2 × 399.645 = 799.29 from the unrounded price, not twice the
    // rounded 399.64.
    EXPECT_DOUBLE_EQ(opened.doc.m_billTotals.amount, 3996.45 + 799.29);
}

TEST(BillRows, LayoutOfTheBillTable)
{
    World w;
    w.SetUpWorkedExample();
    // The fee-category lists are filled before the table is built, so the category combo below
    // gets its options.
    w.grid.FillFeeCategoryLists();
    CWNBFO& part = w.AddPart("土建", true);
    part.m_strCategory = "建筑二类";
    for (const char* code : {"010101001001", "010101001002"}) {
        CQDXMO& item = World::AddItem(part, code, "10", true);
        for (const char* q : {"1-1", "1-2", "1-3"}) World::AddQuota(item, PricedQuota(q, "1"));
    }
    part.m_pBillItems[1]->m_pQuotaItems[0]->m_strMarks = "备注文字";  // the person's own text
    w.ShowBill();

    // 1 part row + 2 item rows + 6 quota rows.
    ASSERT_EQ(w.grid.GetRowCount(), 10);
    // Nine counts the part row and the eight rows below it.
    EXPECT_EQ(w.grid.CountChildRows(1, part), 9);
    // Offsets count from the part row as 0: the first item is 1, its three quotas are 2 to 4, and
    // the second item is 5.
    EXPECT_EQ(w.grid.ItemRowOffsetInPart(*part.m_pBillItems[1]), 5);
    // Quota indices within an item are 1-based.
    EXPECT_EQ(w.grid.QuotaIndexInParent(*part.m_pBillItems[1]->m_pQuotaItems[2]), 3);

    struct RowCase { int row; int col; const char* text; };
    // Column 0 numbers items within their part and quotas within their item, so rows 5 and 9 both
    // show 3. The part row's column 0 stays empty.
    const std::vector<RowCase> cells{
        {1, 0, ""}, {1, 2, "土建"}, {1, 8, "建筑二类"},
        {2, 0, "1"}, {2, 1, "010101001001"}, {2, 4, "10.000"}, {2, 6, "119.89"},
        {3, 0, "1"}, {3, 1, "1-1"}, {3, 4, "1.000"}, {3, 6, "399.64"}, {3, 7, "399.64"}, {3, 8, "建筑二类"},
        {3, 9, "        "}, {5, 0, "3"}, {6, 0, "2"}, {6, 1, "010101001002"}, {7, 9, "注文字"}, {9, 0, "3"},
    };
    for (const auto& c : cells) EXPECT_EQ(w.Text(c.row, c.col), c.text) << c.row << "," << c.col;
    // The part row's first cell is blue with image 7, and the item row's is red with image 0.
    EXPECT_EQ(w.grid.GetItemFgColour(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(w.grid.GetItemImage(1, 0), 7);
    EXPECT_EQ(w.grid.GetItemFgColour(2, 0), RGB(255, 0, 0));
    EXPECT_EQ(w.grid.GetItemImage(2, 0), 0);
    // Item code cells are check cells, quota quantity cells are plain cells, and quota category
    // cells are combos that offer the second fee-category list.
    EXPECT_NE(dynamic_cast<const CXTGridCellCheck*>(w.grid.FindCell(2, 1)), nullptr);
    EXPECT_NE(dynamic_cast<const CXTGridCell*>(w.grid.FindCell(3, 4)), nullptr);
    const auto* combo = dynamic_cast<const CGridCellCombo*>(w.grid.FindCell(3, 8));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetOptions(), w.grid.m_arrFeeCategories[1]);
    // A part row's category cell cannot be typed into.
    EXPECT_TRUE(w.grid.GetItemState(1, 8) & GVIS_READONLY);
    EXPECT_EQ(w.grid.GetRowHeight(4), 25);
    EXPECT_EQ(w.grid.RowRecord(3), part.m_pBillItems[0]->m_pQuotaItems[0].get());
}

TEST(BillRows, CollapsingAndRebuildingKeepsTheTotals)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& part = w.AddPart("土建", true);
    CQDXMO& item = World::AddItem(part, "010101001001", "4", true);
    World::AddQuota(item, PricedQuota("1-1", "2"));
    w.ShowBill();
    const TotalsSnapshot expanded = Snapshot(w.doc);
    // Clearing m_nKind collapses the part, so the rebuild shows the heading and the part row only.
    part.m_nKind = 0;
    w.ShowBill();
    EXPECT_EQ(w.grid.GetRowCount(), 2);
    EXPECT_EQ(Snapshot(w.doc), expanded);
}

TEST(BillInserts, PlacementOfNewRecords)
{
    World w;
    w.SetUpWorkedExample();
    CWNBFO& p1 = w.AddPart("一", true);
    CWNBFO& p2 = w.AddPart("二", false);
    CQDXMO& a = World::AddItem(p1, "010101001001", "1", true);
    World::AddQuota(a, PricedQuota("1-1", "1"));
    World::AddItem(p2, "010101001002", "1", false);
    World::AddItem(p2, "010101001003", "1", false);
    w.ShowBill();

    // A bill item on the collapsed second part opens it, the new item first.
    auto item = std::make_unique<CQDXMO>();
    item->m_strCode = "NEW";
    const int p2Row = RowOf(w, &p2);
    // The insert returns the new row and takes the pointer, leaving item null.
    EXPECT_EQ(w.grid.InsertBillItem(p2Row, item, false), p2Row + 1);
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(p2.m_nKind & 1);
    ASSERT_EQ(p2.m_pBillItems.size(), 3u);
    EXPECT_EQ(p2.m_pBillItems[0]->m_strCode, "NEW");
    EXPECT_EQ(w.Text(p2Row + 1, 1), "NEW");
    // The original items follow the new one, so the third item is at p2Row + 3 and the table ends
    // one row later. p2's items have no quotas to show.
    EXPECT_EQ(w.Text(p2Row + 3, 1), "010101001003");
    EXPECT_EQ(w.grid.GetRowCount(), p2Row + 4);

    // A bill item on a quota row goes after that quota's item block.
    auto after = std::make_unique<CQDXMO>();
    after->m_strCode = "AFTER";
    const int quotaRow = RowOf(w, a.m_pQuotaItems[0].get());
    // Item a has one quota, so the row after that quota is the end of a's block, and the new item
    // becomes p1's second.
    EXPECT_EQ(w.grid.InsertBillItem(quotaRow, after, false), quotaRow + 1);
    EXPECT_EQ(p1.m_pBillItems[1]->m_strCode, "AFTER");

    // A part on a quota row of the second part goes after that part's last row.
    w.grid.RenumberRows();
    auto part = std::make_unique<CWNBFO>();
    part->m_strName = "三";
    CWNBFO* added = part.get();
    // Inserted on p2's last item row, the new part goes after p2's rows, which are the table's
    // last.
    const int newRow = w.grid.InsertPart(RowOf(w, p2.m_pBillItems[2].get()), part, true);
    EXPECT_EQ(newRow, w.grid.GetRowCount() - 1);
    EXPECT_EQ(w.grid.RowRecord(newRow), added);
    EXPECT_EQ(w.doc.m_pPartList.back().get(), added);

    // A part on the first part's item row goes between the two parts.
    auto middle = std::make_unique<CWNBFO>();
    CWNBFO* mid = middle.get();
    const int midRow = w.grid.InsertPart(RowOf(w, &a), middle, true);
    // A new part shows no rows under it, so it sits directly above p2.
    EXPECT_EQ(midRow, RowOf(w, &p2) - 1);
    EXPECT_EQ(w.doc.m_pPartList[1].get(), mid);

    // Nothing at a row without a record.
    auto none = std::make_unique<CQDDEO>();
    // Row 0 has no record. The call returns 0 and leaves the pointer with the caller.
    EXPECT_EQ(w.grid.InsertQuotaItem(0, none, true), 0);
    EXPECT_NE(none, nullptr);
}

TEST(BillInserts, RenumberingTheMeasureTableRenamesItsItems)
{
    World w;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = "X";
        // All three items start with the same code, so the expected codes after renumbering can
        // come only from renumbering.
        w.doc.m_pMeasure2List.push_back(std::move(item));
    }
    w.grid.m_nCurTab = kTabMeasure2;
    ASSERT_TRUE(w.grid.RefreshTable());
    // If the table shows only its heading row, the test adds one row per item itself and links
    // each row to its item through its item data.
    if (w.grid.GetRowCount() == 1)
        for (auto& item : w.doc.m_pMeasure2List) w.grid.SetItemData(w.grid.InsertRow(""), 0, item.get());
    // Renumbering writes 1, 2, 3 both to the items' codes and to column 0.
    w.grid.RenumberRows();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.doc.m_pMeasure2List[static_cast<std::size_t>(i)]->m_strCode, std::to_string(i + 1));
        EXPECT_EQ(w.Text(i + 1, 0), std::to_string(i + 1));
    }
}

}  // namespace

// The material summaries collected from a project and tab 10, which shows them
// with their price sources and takes typed prices as the project's own.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "pricing_test_world.h"

using pricing_test::World;

namespace {

// code, current price, quantity
using Entry = std::tuple<std::string, double, double>;
using Entries = std::vector<Entry>;

// Flattens each record to (code, price, quantity) in list order, so an EXPECT_EQ against an
// Entries value checks both the contents and the order of a summary list.
Entries Dump(const OwningList<CXCLO>& list)
{
    Entries out;
    for (const auto& rec : list) out.emplace_back(rec->m_strCode, rec->m_dPrice, rec->m_dQuantity);
    return out;
}

// A resource line; price and category matter only for codes no source holds.
std::unique_ptr<CQDZMO> Line(const std::string& code, double content, const std::string& nature = "",
                             double price = 0, const std::string& category = "")
{
    // Defaults leave the nature, price and category empty or zero, so a line with a known code
    // takes those from the material source.
    auto line = std::make_unique<CQDZMO>();
    line->m_strCode = code;
    line->m_dContent = content;
    line->m_strNature = nature;
    line->m_dPrice = price;
    line->m_strCategory = category;
    return line;
}

// Every quota built here has the code "1-1". The quantity is an expression string that is
// evaluated during collection, and the lines keep the order given.
std::unique_ptr<CQDDEO> Quota(const std::string& quantity, std::vector<std::unique_ptr<CQDZMO>> lines)
{
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = "1-1";
    q->m_strQuantityExpr = quantity;
    for (auto& line : lines) q->m_pSubLines.push_back(std::move(line));
    return q;
}

// The fold pushes the lines in argument order. A braced list cannot be used here because
// initializer_list elements are const and a unique_ptr cannot be moved out of them.
template <class... L>
std::vector<std::unique_ptr<CQDZMO>> Lines(L... lines)
{
    std::vector<std::unique_ptr<CQDZMO>> out;
    (out.push_back(std::move(lines)), ...);
    return out;
}

// A bill item holding one quota, in a new part.
CQDDEO& BillQuota(World& w, std::unique_ptr<CQDDEO> quota)
{
    // Each call adds a new part holding one bill item, so two calls in one case give two parts,
    // and their records arrive in that order.
    CWNBFO& part = w.AddPart("部分", false);
    CQDXMO& item = World::AddItem(part, "010101001001", "1", false);
    return World::AddQuota(item, std::move(quota));
}

// The item is handed to the list before the quota is attached through the reference. The heap
// object owned by the unique_ptr stays put even if the list reallocates.
CQDDEO& ItemQuota(OwningList<CQDXMO>& list, std::unique_ptr<CQDDEO> quota)
{
    auto item = std::make_unique<CQDXMO>();
    CQDXMO& ref = *item;
    list.push_back(std::move(item));
    return World::AddQuota(ref, std::move(quota));
}

// These are the four known codes the cases rely on: labour 00001 at 30, materials 01001 at 300 and
// 04001 at 100, and machine 99001 at 500.
void SetUpMaterials(World& w)
{
    w.AddMaterial("00001", "人工", 30);
    w.AddMaterial("01001", "材料", 300);
    w.AddMaterial("04001", "材料", 100);
    w.AddMaterial("99001", "机械", 500);
}

// Holds the expected contents of the three summary lists that a collection fills: all materials,
// main materials and equipment.
struct CollectCase {
    const char* name;
    std::function<void(World&)> build;
    Entries all, main, equipment;
};

}  // namespace

TEST(MaterialSummaries, CollectionAsATable)
{
    // An empty Entries means that list must stay empty for that case. The sporadic-item case
    // expects all three lists to be empty.
    const std::vector<CollectCase> cases{
        {"one material at two prices from two parts: two records in arrival order",
         [](World& w) {
             // X1 is held by no source, so each line keeps its own price. The first part gives
             // 10*1 at 5 and the second gives 10*2 at 3, and the two prices make two records.
             BillQuota(w, Quota("10", Lines(Line("X1", 1, "", 5, "材料"))));
             BillQuota(w, Quota("10", Lines(Line("X1", 2, "", 3, "材料"))));
         },
         {{"X1", 5, 10}, {"X1", 3, 20}}, {}, {}},
        {"one material at one price from two parts: one record with the sum",
         [](World& w) {
             // 01001 sums 10*0.5 = 5 and 4*0.25 = 1 into 6, and 00001 gets 4*2 = 8. The expected
             // order puts 00001 first, by code rather than by arrival.
             BillQuota(w, Quota("10", Lines(Line("01001", 0.5))));
             BillQuota(w, Quota("4", Lines(Line("01001", 0.25), Line("00001", 2))));
         },
         {{"00001", 30, 8}, {"01001", 300, 6}}, {}, {}},
        {"a main material from a part and from a measure(二) item at another price: one record",
         [](World& w) {
             // The 主材 line adds 10 from the part and 2 from the measure(二) item into 12 at 100,
             // the part's price, and not 120. The 设备 line goes to equipment as 3*1 at 9, and
             // neither line appears in the all-materials list.
             BillQuota(w, Quota("10", Lines(Line("Z1", 1, "主材", 100, "材料"))));
             ItemQuota(w.doc.m_pMeasure2List, Quota("2", Lines(Line("Z1", 1, "主材", 120, "材料"))));
             ItemQuota(w.doc.m_pMeasure2List, Quota("3", Lines(Line("S1", 1, "设备", 9, "材料"))));
         },
         {}, {{"Z1", 100, 12}}, {{"S1", 9, 3}}},
        {"consumption only in sporadic items: empty summaries",
         [](World& w) { ItemQuota(w.doc.m_pSporadicList, Quota("10", Lines(Line("01001", 1)))); }, {}, {}, {}},
        {"bill pricing ignores quotas directly under parts",
         [](World& w) {
             // The quota placed straight under the part, with quantity 7, is skipped in the
             // default pricing mode. Only the bill item's 1 of 01001 is counted.
             BillQuota(w, Quota("1", Lines(Line("01001", 1))));
             World::AddQuota(*w.doc.m_pPartList.front(), Quota("7", Lines(Line("00001", 1))));
         },
         {{"01001", 300, 1}}, {}, {}},
        {"quota pricing ignores bill items",
         [](World& w) {
             // Pricing mode 1 reverses the choice: the bill item's 01001 is skipped and only the
             // part's quota, 7*1 of 00001, is counted.
             w.doc.m_nPricingMode = 1;
             BillQuota(w, Quota("1", Lines(Line("01001", 1))));
             World::AddQuota(*w.doc.m_pPartList.front(), Quota("7", Lines(Line("00001", 1))));
         },
         {{"00001", 30, 7}}, {}, {}},
        {"a negative consumption makes and reduces records",
         [](World& w) {
             // The -2 creates a record of -2 for 01001. For 00001, 5 and then -1 merge into 4.
             BillQuota(w, Quota("-2", Lines(Line("01001", 1))));
             BillQuota(w, Quota("5", Lines(Line("00001", 1))));
             BillQuota(w, Quota("-1", Lines(Line("00001", 1))));
         },
         {{"00001", 30, 4}, {"01001", 300, -2}}, {}, {}},
        {"a code no source holds counts under its own code at the line's price, not the line's before",
         [](World& w) { BillQuota(w, Quota("2", Lines(Line("01001", 1), Line("X9", 1, "", 7, "材料")))); },
         {{"01001", 300, 2}, {"X9", 7, 2}}, {}, {}},
        {"a line of no known category takes no category coefficient",
         [](World& w) {
             // The labour coefficient doubles 00001 to 1*2*1 = 2. X8's category 其他 matches no
             // coefficient, so it counts 1*3 = 3 at its own price 2.
             auto q = Quota("1", Lines(Line("00001", 1), Line("X8", 3, "", 2, "其他")));
             q->m_strLabourCoef = "*2";
             BillQuota(w, std::move(q));
         },
         {{"00001", 30, 2}, {"X8", 2, 3}}, {}, {}},
        {"a nested quota counts at the outer quantity; the lines after it with the outer content",
         [](World& w) {
             // The nested quota's own quantity 99 is ignored: 00001 counts 10 * 0.5 * 1 = 5. The
             // 01001 line that follows it uses the outer content again, giving 10 * 1 = 10.
             auto q = Quota("10", {});
             auto nested = Quota("99", Lines(Line("00001", 1)));
             nested->m_strContentExpr = "0.5";
             q->m_pSubLines.push_back(std::move(nested));
             q->m_pSubLines.push_back(Line("01001", 1));
             BillQuota(w, std::move(q));
         },
         {{"00001", 30, 5}, {"01001", 300, 10}}, {}, {}},
        {"content, unit and category coefficients multiply the content",
         [](World& w) {
             // 10 * 0.1 * 1.5 (unit) * 2 (machine, since 99001 is 机械) * 1.1 (line content) = 3.3.
             auto q = Quota("10", Lines(Line("99001", 0.1)));
             q->m_strUnitCoef = "*1.5";
             q->m_strMachineCoef = "*2";
             static_cast<CQDZMO&>(*q->m_pSubLines.front()).m_strContentCoef = "*1.1";
             BillQuota(w, std::move(q));
         },
         {{"99001", 500, 3.3}}, {}, {}},
    };
    // Each case builds a fresh World, so no summary or map entry carries over between cases.
    // SCOPED_TRACE tags any failure with the case name.
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        SetUpMaterials(w);
        c.build(w);
        w.grid.CollectMaterialSummaries();
        EXPECT_EQ(Dump(w.grid.m_pAllMaterials), c.all);
        EXPECT_EQ(Dump(w.grid.m_pMainMaterials), c.main);
        EXPECT_EQ(Dump(w.grid.m_pEquipment), c.equipment);
    }
}

TEST(MaterialSummaries, SemiFinishedLineCountsOnlyItsComponents)
{
    World w;
    SetUpMaterials(w);
    auto quota = Quota("10", {});
    // The semi-finished line H001 yields no record of its own. Only its component is summarised,
    // at 10 * 1.015 * 0.4 = 4.06 and at 01001's price.
    auto product = std::make_unique<CHLO>();
    product->m_strCode = "H001";
    product->m_dContent = 1.015;
    product->m_pComponents.push_back(Line("01001", 0.4));
    quota->m_pSubLines.push_back(std::move(product));
    CQDDEO& q = BillQuota(w, std::move(quota));

    w.grid.CollectMaterialSummaries();
    ASSERT_EQ(Dump(w.grid.m_pAllMaterials), (Entries{{"01001", 300, 4.06}}));
    // The summed quantity must print as 4.060 to three places, which checks that the product
    // formats as expected and not as a nearby lower value.
    EXPECT_EQ(FormatFixed(w.grid.m_pAllMaterials.front()->m_dQuantity, 3), "4.060");
    // The side effects: evaluated contents and the resolved price in the line.
    const auto& hlo = static_cast<const CHLO&>(*q.m_pSubLines.front());
    // Collection writes the evaluated contents back into the line and its component, and writes
    // the resolved price 300 into the component.
    EXPECT_DOUBLE_EQ(hlo.m_dContentValue, 1.015);
    EXPECT_DOUBLE_EQ(hlo.m_pComponents.front()->m_dContentValue, 0.4);
    EXPECT_EQ(hlo.m_pComponents.front()->m_dPrice, 300);
}

TEST(MaterialSummaries, CollectionSetsParentsAndSpecialityAndEmptiesTheLists)
{
    World w;
    SetUpMaterials(w);
    CQDDEO& q = BillQuota(w, Quota("3", Lines(Line("01001", 1))));
    // The code is changed and the parent pointer cleared so the checks below show that collection
    // sets both. Code "2-5" is expected to give speciality 2.
    q.m_strCode = "2-5";
    q.m_pParentItem = nullptr;
    w.grid.CollectMaterialSummaries();
    // The result is 3, not 6, so each collection empties the lists before it sums again.
    w.grid.CollectMaterialSummaries();  // a second collection starts afresh
    EXPECT_EQ(Dump(w.grid.m_pAllMaterials), (Entries{{"01001", 300, 3}}));
    // Collection points the quota back at the bill item that holds it.
    EXPECT_EQ(q.m_pParentItem, w.doc.m_pPartList.front()->m_pBillItems.front().get());
    EXPECT_EQ(q.m_nSpeciality, 2);
    // The part's own other-materials list receives the same summary as the grid-wide list.
    EXPECT_EQ(Dump(w.doc.m_pPartList.front()->m_pOtherMaterials), (Entries{{"01001", 300, 3}}));

    // With no parts left, both the summary list and its code map end up empty.
    w.doc.m_pPartList.clear();
    w.grid.CollectMaterialSummaries();
    EXPECT_TRUE(w.grid.m_pAllMaterials.empty());
    EXPECT_TRUE(w.grid.m_mapAllMaterials.empty());
}

// AddToAllMaterials merges only when both the code and the price are equal. Records stay sorted by
// code in GBK order, and records with the same code stay in order of arrival.
TEST(MaterialSummaries, MergeWithPriceKeepsGbkCodeOrder)
{
    World w;
    CXCLO m;
    const auto add = [&](const char* code, double price, double quantity) {
        m.m_strCode = code;
        m.m_dPrice = price;
        w.grid.AddToAllMaterials(m, quantity);
    };
    add("B", 1, 1);
    add("A", 1, 1);
    // Same code, different price: this makes a second B record, placed after the B at price 1.
    add("B", 2, 1);
    // Same code and price as the first B, so it merges into 1 + 2 = 3.
    add("B", 1, 2);
    add("A", 1, 0);  // nothing
    // 一 sorts before 啊 in UTF-8 bytes, after it in GBK.
    add("一", 1, 1);
    // The expected list puts 啊 before 一, which shows the order follows GBK bytes.
    add("啊", 1, 1);
    add("C", 1, 1);
    EXPECT_EQ(Dump(w.grid.m_pAllMaterials),
              (Entries{{"A", 1, 1}, {"B", 1, 3}, {"B", 2, 1}, {"C", 1, 1}, {"啊", 1, 1}, {"一", 1, 1}}));
    // The map points at the record of the code inserted last.
    EXPECT_EQ(w.grid.m_mapAllMaterials.at("B")->m_dPrice, 2);
}

// ---------------------------------------------------------------------------
// Tab 10

namespace {

// Builds a ready-made summary record for the tab-10 tests. The kind selects the price source that
// the row shows, and the spec is "规格" followed by the code.
std::unique_ptr<CXCLO> Summary(const std::string& code, int kind, double price, double quantity)
{
    auto m = World::Material(code, "材料", price);
    m->m_nKind = kind;
    m->m_dQuantity = quantity;
    m->m_strSpec = "规格" + code;
    m->m_strUnit = "t";
    return m;
}

}  // namespace

// Quote mode 0 shows all materials, mode 1 shows main materials and mode 2 shows equipment. The
// same World is refreshed for each mode, and row 0 is the header.
TEST(MaterialPriceTable, ThreeModesShowTheirSummaries)
{
    World w;
    w.grid.m_pAllMaterials.push_back(Summary("01001", 0, 300, 1));
    w.grid.m_pAllMaterials.push_back(Summary("01002", 0, 20, 1));
    w.grid.m_pMainMaterials.push_back(Summary("04001", 0, 100, 1));
    w.grid.m_pEquipment.push_back(Summary("S1", 0, 9, 1));
    const std::vector<std::pair<int, std::vector<std::string>>> modes{
        {0, {"01001", "01002"}}, {1, {"04001"}}, {2, {"S1"}}};
    for (const auto& [mode, codes] : modes) {
        SCOPED_TRACE(mode);
        w.grid.m_nQuoteMode = mode;
        w.grid.m_nCurTab = kTabMaterialPrices;
        ASSERT_TRUE(w.grid.RefreshTable());
        // One header row plus one row per record of the shown list.
        ASSERT_EQ(w.grid.GetRowCount(), static_cast<int>(codes.size()) + 1);
        EXPECT_EQ(w.grid.GetItemText(0, 6), "基 价");
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            // Column 0 numbers the rows from 1, and column 1 shows the code in list order.
            EXPECT_EQ(w.grid.GetItemText(row, 0), std::to_string(row));
            EXPECT_EQ(w.grid.GetItemText(row, 1), codes[i]);
            EXPECT_EQ(w.grid.GetRowHeight(row), 25);
        }
    }
}

TEST(MaterialPriceTable, RowsShowPriceSourcesAmountsAndZeroPrices)
{
    World w;
    struct RowCase {
        int kind;
        const char* label;
        GridColour colour;
    };
    // Kinds 0 to 4 each have their own label and price colour. Kind 7 has no entry of its own and
    // is shown like kind 0, as 基价 in black.
    const std::vector<RowCase> kinds{{0, "基价", RGB(0, 0, 0)},        {1, "补充", RGB(0, 255, 0)},
                                     {2, "信息", RGB(0, 0, 255)},      {3, "报价", RGB(255, 0, 0)},
                                     {4, "部分", RGB(194, 54, 241)},   {7, "基价", RGB(0, 0, 0)}};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        w.grid.m_pAllMaterials.push_back(Summary("0100" + std::to_string(i), kinds[i].kind, 2.5, 3.333));
    // A zero-price record that checks the red code colour and an amount of 0.00.
    w.grid.m_pAllMaterials.push_back(Summary("09999", 0, 0, 45));
    w.grid.m_nCurTab = kTabMaterialPrices;
    ASSERT_TRUE(w.grid.RefreshTable());

    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(kinds[i].kind);
        // The label is shown in column 9 and is also written back into the record's nature.
        EXPECT_EQ(w.grid.GetItemText(row, 9), kinds[i].label);
        EXPECT_EQ(w.grid.m_pAllMaterials[i]->m_strNature, kinds[i].label);
        EXPECT_EQ(w.grid.GetItemFgColour(row, 7), kinds[i].colour);
        // The quantity shows three decimals and the price two. The amount 2.5 * 3.333 = 8.3325 is
        // rounded to 8.33 both in the cell and in the record's m_dAmount.
        EXPECT_EQ(w.grid.GetItemText(row, 5), "3.333");
        EXPECT_EQ(w.grid.GetItemText(row, 7), "2.50");
        EXPECT_EQ(w.grid.GetItemText(row, 8), "8.33");
        EXPECT_EQ(w.grid.m_pAllMaterials[i]->m_dAmount, 8.33);
        // Only a zero price turns the code cell red, so every priced row here must not be red.
        EXPECT_NE(w.grid.GetItemFgColour(row, 1), RGB(255, 0, 0));
    }
    const int zero = static_cast<int>(kinds.size()) + 1;
    EXPECT_EQ(w.grid.GetItemFgColour(zero, 1), RGB(255, 0, 0));
    EXPECT_EQ(w.grid.GetItemText(zero, 8), "0.00");
    // Columns 6, 8 and 9 (base price, amount and remark) are read-only. Columns 2, 3, 4 and 7
    // accept typing.
    for (int col : {6, 8, 9}) EXPECT_TRUE(w.grid.GetItemState(1, col) & GVIS_READONLY) << col;
    for (int col : {2, 3, 4, 7}) EXPECT_FALSE(w.grid.GetItemState(1, col) & GVIS_READONLY) << col;
}

TEST(MaterialPriceTable, ATypedPriceBecomesAnOwnPrice)
{
    World w;
    w.AddMaterial("01001", "材料", 300);
    CQDDEO& quota = BillQuota(w, Quota("2", Lines(Line("01001", 1))));
    w.grid.CollectMaterialSummaries();
    w.grid.m_nCurTab = kTabMaterialPrices;
    ASSERT_TRUE(w.grid.RefreshTable());
    // Before the edit, the quota's material amount is 2 * 300 = 600.
    w.grid.CalcQuotaItem(quota, kTabBill);
    EXPECT_EQ(quota.m_dMaterialAmount, 600);

    w.grid.SetItemText(1, 7, "12.5");
    // Ending the edit on column 7 stores one own price for 01001 at 12.5 in both the list and the
    // map.
    w.grid.OnEndEditCell(1, 7, "12.5", true);
    ASSERT_EQ(w.doc.m_pOwnPriceList.size(), 1u);
    EXPECT_EQ(w.doc.m_mapOwnPrices.at("01001")->m_dPrice, 12.5);
    // The project is priced with it at once, and the table shows the summary
    // collected anew.
    EXPECT_EQ(quota.m_dMaterialAmount, 25);
    EXPECT_EQ(Dump(w.grid.m_pAllMaterials), (Entries{{"01001", 12.5, 2}}));
    const CXCLO& rec = *w.grid.m_pAllMaterials.front();
    EXPECT_EQ(rec.m_nKind, 3);
    EXPECT_EQ(w.grid.RowRecord(1), &rec);
    EXPECT_EQ(w.grid.GetItemText(1, 9), "报价");
    EXPECT_EQ(w.grid.GetItemFgColour(1, 7), RGB(255, 0, 0));
    EXPECT_EQ(w.grid.GetItemText(1, 8), "25.00");

    // A remark typed into 备注 is no category: the row and the record stay.
    w.grid.RefreshTable();
    // Column 9 takes a remark, so typing 主材 there changes the category of neither the summary nor
    // the own price.
    w.grid.OnEndEditCell(1, 9, "主材", true);
    EXPECT_EQ(w.grid.m_pAllMaterials.front()->m_strCategory, "材料");
    EXPECT_EQ(w.doc.m_mapOwnPrices.at("01001")->m_strCategory, "材料");
}

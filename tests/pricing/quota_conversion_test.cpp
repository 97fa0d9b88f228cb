// The quota conversion: its dialog on a working copy, the line grid's edit
// rules, and the view's conversion and rate commands on the bill, measure(二)
// and sporadic tables.
#include <algorithm>

#include "model/project_doc.h"
#include "pricing/pricing_rules.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing/xt_cells.h"
#include "view_world.h"

namespace {

using namespace view_test;
using G = CQuotaConvertGrid;

// ---------------------------------------------------------------------------
// Totals

// Every total of the project and the dialog bar, flattened.
std::vector<double> AllTotals(ViewWorld& w)
{
    std::vector<double> out;
    const auto take = [&out](const CostVector& c) {
        out.insert(out.end(), {c.amount, c.mainMaterial, c.equipment, c.labourDays, c.cement});
        out.insert(out.end(), std::begin(c.fee), std::end(c.fee));
    };
    for (const auto& part : w.doc.m_pPartList) {
        take(part->m_totals);
        for (const auto& item : part->m_pBillItems) take(item->m_totals);
    }
    for (const auto* list : {&w.doc.m_pMeasure2List, &w.doc.m_pSporadicList})
        for (const auto& item : *list) take(item->m_totals);
    take(w.doc.m_billTotals);
    take(w.doc.m_measure2Totals);
    take(w.doc.m_sporadicTotals);
    return out;
}

std::array<std::string, 3> Bar(ViewWorld& w)
{
    return {w.frame.bar[kBarEntityTotal], w.frame.bar[kBarNonEntityTotal], w.frame.bar[kBarHoleLabourDays]};
}

// The totals and the dialog bar equal what fresh builds of the three tables give.
void ExpectRebuildAgrees(ViewWorld& w, const std::string& step)
{
    SCOPED_TRACE(step);
    const auto totals = AllTotals(w);
    const auto bar = Bar(w);
    w.RebuildTotals();
    EXPECT_EQ(AllTotals(w), totals);
    EXPECT_EQ(Bar(w), bar);
}

// ---------------------------------------------------------------------------
// Projects on the three tables

// Where a case works: the table, the pricing mode, and the two quotas of the
// same library code it converts.
struct TableCase {
    const char* name;
    int tab;
    int mode;
};

const TableCase kSetups[] = {{"bill, bill pricing", kTabBill, 0},
                         {"bill, quota pricing", kTabBill, 1},
                         {"measure(二)", kTabMeasure2, 0},
                         {"sporadic", kTabSporadic, 0}};

// Two quotas of 101002 (labour only) and one of 103002 (with a concrete mix),
// under two items (or parts) of the table; returns the two 101002 quotas.
std::pair<CQDDEO*, CQDDEO*> BuildTable(ViewWorld& w, const TableCase& s)
{
    w.doc.m_nPricingMode = s.mode;
    std::vector<CQDDEO*> made;
    const auto fill = [&](auto& parent, std::initializer_list<const char*> codes) {
        for (const char* code : codes) made.push_back(&AddQuota(w, parent, code, "2"));
    };
    if (s.tab == kTabBill) {
        CWNBFO& a = AddPart(w, "基础");
        CWNBFO& b = AddPart(w, "主体");
        if (s.mode == 1) {
            fill(a, {"101002", "103002"});
            fill(b, {"101002"});
        } else {
            CQDXMO& i1 = AddItem(w, a, "010101001001", "10");
            CQDXMO& i2 = AddItem(w, b, "010101001002", "5");
            fill(i1, {"101002", "103002"});
            fill(i2, {"101002"});
        }
    } else {
        auto& list = s.tab == kTabMeasure2 ? w.doc.m_pMeasure2List : w.doc.m_pSporadicList;
        for (const char* name : {"措施甲", "措施乙"}) AddListItem(list, name);
        fill(*list[0], {"101002", "103002"});
        fill(*list[1], {"101002"});
    }
    w.Show(s.tab);
    return {made[0], made[2]};
}

// A conversion script: changes the working copy through the dialog's fields
// and answers OK.
std::function<int(CQuotaConvertDlg&)> Coefficients(const std::string& labour, const std::string& material)
{
    return [labour, material](CQuotaConvertDlg& d) {
        d.m_strLabourCoef = labour;
        d.m_strMaterialCoef = material;
        d.OnChangeCoefficient();
        d.OnConfirm();
        return IPrompts::Ok;
    };
}

int ConvertAt(ViewWorld& w, CQDDEO& quota)
{
    const int row = w.Row(&quota);
    w.Focus(row);
    w.Run(viewcmd::kQuotaConversion);
    return row;
}

TEST(QuotaConversionCommand, CodesVariantsAndTotalsOnEveryTable)
{
    for (const TableCase& s : kSetups) {
        SCOPED_TRACE(s.name);
        ViewWorld w;
        REQUIRE_DEMO(w);
        auto [q1, q2] = BuildTable(w, s);
        const std::string name = q1->m_strName;

        // Only name, unit and category: the base code, no variant.
        w.frame.convertDialog = [](CQuotaConvertDlg& d) {
            d.m_strName += "(换)";
            d.m_strUnit = "m3";
            d.m_strCategory = "建筑一类";
            d.m_strNote = "名称单位类别";
            d.OnConfirm();
            return IPrompts::Ok;
        };
        int row = ConvertAt(w, *q1);
        EXPECT_EQ(q1->m_strCode, "101002");
        EXPECT_EQ(q1->m_strName, name + "(换)");
        EXPECT_EQ(q1->m_strUnit, "m3");
        EXPECT_EQ(q1->m_strFeeCategory, "建筑一类");
        EXPECT_EQ(q1->m_strConvertNote, "名称单位类别");  // the note travels with the conversion
        EXPECT_TRUE(w.doc.m_pSuppQuotaList.empty());
        EXPECT_EQ(w.Text(row, 2), name + "(换)");
        ExpectRebuildAgrees(w, "name only");

        // A coefficient: the first variant; the same elsewhere shares it.
        w.frame.convertDialog = Coefficients("*1.1", "*1");
        ConvertAt(w, *q1);
        EXPECT_EQ(q1->m_strCode, "101002~1");
        EXPECT_EQ(w.doc.m_pSuppQuotaList.size(), 1u);
        ExpectRebuildAgrees(w, "first variant");
        row = ConvertAt(w, *q2);
        EXPECT_EQ(q2->m_strCode, "101002~1");
        EXPECT_EQ(w.doc.m_pSuppQuotaList.size(), 1u);
        EXPECT_EQ(w.Text(row, 1), "101002~1");
        ExpectRebuildAgrees(w, "shared variant");

        // Converted further: a second variant of the base code.
        w.frame.convertDialog = Coefficients("*1.2", "*1");
        ConvertAt(w, *q1);
        EXPECT_EQ(q1->m_strCode, "101002~2");
        EXPECT_EQ(w.doc.m_pSuppQuotaList.size(), 2u);

        // Back to the library's content: the base code; the variants stay.
        w.frame.convertDialog = Coefficients("*1", "*1");
        ConvertAt(w, *q1);
        EXPECT_EQ(q1->m_strCode, "101002");
        EXPECT_EQ(w.doc.m_pSuppQuotaList.size(), 2u);
        EXPECT_EQ(w.doc.m_mapSuppQuotas.count("101002~2"), 1u);
        ExpectRebuildAgrees(w, "back to the library");

        // 取消 rewrites the quota's row and its parents' rows.
        const double amount = q2->m_dAmount;
        const int quotaRow = w.Row(q2);
        const int parentRow = s.tab == kTabBill && s.mode == 1 ? w.Row(q2->m_pParentPart) : w.Row(q2->m_pParentItem);
        w.grid.SetItemText(quotaRow, 2, "?");
        w.grid.SetItemText(parentRow, 2, "?");
        w.frame.convertDialog = [](CQuotaConvertDlg& d) {
            d.m_strLabourCoef = "*3";
            d.OnChangeCoefficient();
            return IPrompts::Cancel;
        };
        ConvertAt(w, *q2);
        EXPECT_EQ(q2->m_strCode, "101002~1");
        EXPECT_EQ(q2->m_dAmount, amount);
        EXPECT_NE(w.Text(quotaRow, 2), "?");
        EXPECT_NE(w.Text(parentRow, 2), "?");
        if (s.tab == kTabBill && s.mode == 0) {
            EXPECT_NE(w.Text(w.Row(q2->m_pParentItem->m_pParentPart), 2), "?");
        }
        ExpectRebuildAgrees(w, "cancelled");

        // Focus row 1 does nothing: the dialog never opens.
        int opened = 0;
        w.frame.convertDialog = [&opened](CQuotaConvertDlg&) { ++opened; return IPrompts::Ok; };
        w.Focus(1);
        w.Run(viewcmd::kQuotaConversion);
        EXPECT_EQ(opened, 0);
    }
}

TEST(QuotaConversionCommand, CancelTakesOutTheMaterialsTheDialogAdded)
{
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "确定" : "取消");
        ViewWorld w;
        REQUIRE_DEMO(w);
        auto [q1, q2] = BuildTable(w, kSetups[0]);
        (void)q2;
        CQDDEO* concrete = q1->m_pParentItem->m_pQuotaItems[1].get();
        // A supplementary material the project had before stays either way.
        CXCLO kept;
        kept.m_strCode = "0000001~9";
        kept.m_strName = "旧补充";
        w.doc.AddSuppMaterial(kept);
        w.frame.newMaterial = [](CKORVANTEDoc& doc, IMainFrameServices::NewMaterial* added) {
            CXCLO m;
            m.m_strCode = "BC001";
            m.m_dPrice = 12;
            m.m_strCategory = "材料";
            doc.AddSuppMaterial(m);
            *added = {"BC001", 12, "材料"};
            return true;
        };
        w.frame.convertDialog = [confirm](CQuotaConvertDlg& d) {
            // A renamed material line becomes a variant; 补充材料 adds one more.
            d.m_grid.SetFocusCell(1, G::kColName);
            d.m_grid.SetItemText(1, G::kColName, "高级人工");
            d.m_grid.OnEndEditCell(1, G::kColName, "高级人工", true);
            d.OnSupplementMaterial();
            d.OnConfirm();
            return confirm ? IPrompts::Ok : IPrompts::Cancel;
        };
        ConvertAt(w, *concrete);
        std::vector<std::string> codes;
        for (const auto& m : w.doc.m_pSuppMaterialList) codes.push_back(m->m_strCode);
        if (confirm) {
            EXPECT_EQ(codes, (std::vector<std::string>{"0000001~1", "0000001~9", "BC001"}));
            EXPECT_EQ(w.frame.materialPaneRefreshes, 0);
            EXPECT_EQ(concrete->m_strCode, "103002~1");
        } else {
            EXPECT_EQ(codes, (std::vector<std::string>{"0000001~9"}));
            EXPECT_EQ(w.doc.m_mapSuppMaterials.size(), 1u);
            EXPECT_EQ(w.frame.materialPaneRefreshes, 1);
            EXPECT_EQ(concrete->m_strCode, "103002");
        }
        ExpectRebuildAgrees(w, "after");
    }
}

// ---------------------------------------------------------------------------
// The rate commands

TEST(QuotaRateCommands, EditCancelAndRestoreOnEveryTable)
{
    for (const TableCase& s : kSetups) {
        SCOPED_TRACE(s.name);
        ViewWorld w;
        REQUIRE_DEMO(w);
        auto [q1, q2] = BuildTable(w, s);
        (void)q2;
        const int row = w.Row(q1);
        const double manage = q1->m_dManageRate;
        const double amount = q1->m_dAmount;
        const auto totals = AllTotals(w);

        // Confirmed unchanged: still standard rates.
        w.frame.rateDialog = [](CQuotaRateDlg& d) { return d.OnConfirm() ? IPrompts::Ok : IPrompts::Cancel; };
        w.Focus(row);
        w.Run(viewcmd::kEditQuotaRates);
        EXPECT_EQ(q1->m_bRatesEdited, 0);
        EXPECT_EQ(AllTotals(w), totals);

        // 取消 still rewrites the rows, with unchanged totals.
        const int parentRow = s.tab == kTabBill && s.mode == 1 ? w.Row(q1->m_pParentPart) : w.Row(q1->m_pParentItem);
        w.grid.SetItemText(row, 2, "?");
        w.grid.SetItemText(parentRow, 2, "?");
        w.frame.rateDialog = [](CQuotaRateDlg& d) {
            d.m_strProfitRate = "9";
            return IPrompts::Cancel;
        };
        w.Run(viewcmd::kEditQuotaRates);
        EXPECT_NE(w.Text(row, 2), "?");
        EXPECT_NE(w.Text(parentRow, 2), "?");
        EXPECT_EQ(AllTotals(w), totals);
        EXPECT_EQ(q1->m_dAmount, amount);

        // A changed profit rate writes all three and shows 改.
        w.frame.rateDialog = [](CQuotaRateDlg& d) {
            d.m_strProfitRate = "9";
            return d.OnConfirm() ? IPrompts::Ok : IPrompts::Cancel;
        };
        w.Run(viewcmd::kEditQuotaRates);
        EXPECT_EQ(q1->m_bRatesEdited, 1);
        EXPECT_EQ(q1->m_dProfitRate, 9);
        EXPECT_EQ(q1->m_dManageRate, manage);
        EXPECT_GT(q1->m_dAmount, amount);
        EXPECT_NE(w.Text(row, 9).find("改"), std::string::npos);
        ExpectRebuildAgrees(w, "edited");

        // A non-number is refused: the dialog stays open, nothing changes.
        w.frame.rateDialog = [](CQuotaRateDlg& d) {
            d.m_strManageRate = "六";
            EXPECT_FALSE(d.OnConfirm());
            return IPrompts::Cancel;
        };
        w.Run(viewcmd::kEditQuotaRates);
        EXPECT_EQ(q1->m_dManageRate, manage);
        EXPECT_FALSE(w.prompts.messages.empty());

        // Restore: the standard rates and totals again, the mark gone.
        w.Run(viewcmd::kRestoreQuotaRates);
        EXPECT_EQ(q1->m_bRatesEdited, 0);
        EXPECT_EQ(q1->m_dAmount, amount);
        EXPECT_EQ(w.Text(row, 9).find("改"), std::string::npos);
        EXPECT_EQ(AllTotals(w), totals);
        ExpectRebuildAgrees(w, "restored");
    }
}

TEST(QuotaRateCommands, RestoreWithoutAListedRateLeavesNoHandMadeRate)
{
    ViewWorld w;
    REQUIRE_DEMO(w);
    auto [q1, q2] = BuildTable(w, kSetups[0]);
    (void)q2;
    q1->m_strFeeCategory = "无此类别";
    q1->m_bCategoryEdited = 1;
    w.frame.rateDialog = [](CQuotaRateDlg& d) {
        d.m_strManageRate = "30";
        return d.OnConfirm() ? IPrompts::Ok : IPrompts::Cancel;
    };
    w.Focus(w.Row(q1));
    w.Run(viewcmd::kEditQuotaRates);
    EXPECT_EQ(q1->m_dManageRate, 30);
    w.Run(viewcmd::kRestoreQuotaRates);
    EXPECT_EQ(q1->m_bRatesEdited, 0);
    EXPECT_EQ(q1->m_dManageRate, 0);
    EXPECT_EQ(q1->m_dManageUnit, 0);
    ExpectRebuildAgrees(w, "restored");
}

// ---------------------------------------------------------------------------
// The dialog and its grid on a working copy

struct DialogWorld {
    ViewWorld w;
    CQuotaConvertDlg dlg;

    // A working copy of a bill quota with the given lines (code, content,
    // nature), opened.
    void Open(const std::string& code, const std::vector<pricing_test::LineSpec>& lines)
    {
        auto quota = pricing_test::World::Quota(code, "1", "建筑二类", lines);
        dlg.m_pFrame = &w.frame;
        dlg.m_pDoc = &w.doc;
        dlg.m_pGrid = &w.grid;
        dlg.m_pQuota->CopyFrom(*quota);
        dlg.OnInitDialog();
    }
    void Edit(int row, int col, const std::string& text)
    {
        dlg.m_grid.SetItemText(row, col, text);
        dlg.m_grid.OnEndEditCell(row, col, text, true);
    }
    std::string Cell(int row, int col) const { return dlg.m_grid.GetItemText(row, col); }
    CQDZMO& Line(int row) { return *dynamic_cast<CQDZMO*>(dlg.m_grid.GetItemData(row, 0)); }
    void AddMaterial(const std::string& code, const std::string& category, double price)
    {
        auto m = pricing_test::World::Material(code, category, price);
        w.frame.libs.m_mapSelfMaterials[code] = m.get();
        w.frame.libs.m_pSelfMaterialList.push_back(std::move(m));
    }
};

TEST(ConversionGrid, ContentsPricesAndTheirFormulas)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.AddMaterial("T001", "材料", 10);
    d.Open("1-9", {{"0500001", 0.25, ""}, {"1100001", 0.3, ""}, {"T001", 1, ""}});
    ASSERT_EQ(d.dlg.m_grid.GetRowCount(), 4);
    EXPECT_EQ(d.Cell(1, G::kColContent), "0.25000");
    EXPECT_EQ(d.Cell(1, G::kColCategory), "材料");

    // The editors of the figures show their formulas.
    const CGridCell* price = d.dlg.m_grid.FindCell(1, G::kColPrice);
    ASSERT_NE(dynamic_cast<const CWNDEHSGridCell*>(price), nullptr);
    EXPECT_EQ(price->GetEditText(1, G::kColPrice), "DJ");
    EXPECT_EQ(d.dlg.m_grid.FindCell(1, G::kColContent)->GetEditText(1, G::kColContent), "HL");

    struct ContentCase {
        int row;
        const char* typed;
        const char* expr;
        const char* shown;
    };
    const ContentCase cases[] = {
        {1, "0.5", "0.5", "0.50000"},
        {1, "0.25", "HL", "0.25000"},
        {1, " 0.25 ", "HL", "0.25000"},
        {1, "0.25*2", "0.25*2", "0.50000"},  // a formula that starts with the base stays
        {2, "HL*2", "HL*2", "0.60000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.Edit(c.row, G::kColContent, c.typed);
        EXPECT_EQ(d.Line(c.row).m_strContentExpr, c.expr);
        EXPECT_EQ(d.Cell(c.row, G::kColContent), c.shown);
    }
    EXPECT_TRUE(d.w.doc.m_pSuppMaterialList.empty());  // contents never make variants

    // A typed price formula makes a variant carrying the shown price; the
    // line then prices the variant as it is.
    d.Edit(3, G::kColPrice, "DJ*1.1");
    EXPECT_EQ(d.Line(3).m_strCode, "T001~1");
    EXPECT_EQ(d.Line(3).m_strPriceExpr, "DJ");
    EXPECT_EQ(d.Cell(3, G::kColPrice), "11.000");
    ASSERT_EQ(d.w.doc.m_mapSuppMaterials.count("T001~1"), 1u);
    EXPECT_EQ(d.w.doc.m_mapSuppMaterials["T001~1"]->m_dPrice, 11);
}

TEST(ConversionGrid, ChangedMaterialsBecomeVariantsAndCodesDoNot)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.AddMaterial("T002", "商品砼", 300);
    d.Open("1-9", {{"0500001", 1, ""}, {"0500001", 2, ""}, {"1100001", 1, ""}, {"T002", 1, ""}});
    const double before = d.dlg.m_pQuota->m_dMaterialUnit;

    d.Edit(1, G::kColName, "红砖");
    EXPECT_EQ(d.Line(1).m_strCode, "0500001~1");
    EXPECT_EQ(d.Cell(1, G::kColName), "红砖");
    ASSERT_EQ(d.w.doc.m_pSuppMaterialList.size(), 1u);
    EXPECT_EQ(d.w.doc.m_pSuppMaterialList[0]->m_strName, "红砖");
    d.Edit(2, G::kColName, "红砖");  // the same change again shares the variant
    EXPECT_EQ(d.Line(2).m_strCode, "0500001~1");
    EXPECT_EQ(d.w.doc.m_pSuppMaterialList.size(), 1u);
    EXPECT_EQ(d.dlg.m_pQuota->m_dMaterialUnit, before);  // same price, same figures

    d.Edit(3, G::kColCode, "0500002");  // a code edit shows the other material
    EXPECT_EQ(d.Line(3).m_strCode, "0500002");
    EXPECT_EQ(d.w.doc.m_pSuppMaterialList.size(), 1u);
    EXPECT_FALSE(d.Cell(3, G::kColName).empty());

    d.Edit(3, G::kColCategory, "机械");  // the material's category stays
    EXPECT_EQ(d.Cell(3, G::kColCategory), "材料");

    d.Edit(3, G::kColNature, "主材");  // counts as main material at once
    EXPECT_GT(d.dlg.m_pQuota->m_dMainMaterialUnit, 0);
    EXPECT_EQ(d.dlg.m_strMainMaterial, FormatFixed(d.dlg.m_pQuota->m_dMainMaterialUnit, 2));

    // A typed price on a ready-mixed line stands, and so does its variant's.
    d.Edit(4, G::kColPrice, "320");
    EXPECT_EQ(d.Line(4).m_strCode, "T002~1");
    EXPECT_EQ(d.Cell(4, G::kColPrice), "320.000");
    EXPECT_EQ(d.Cell(4, G::kColCategory), "商品砼");
    EXPECT_EQ(d.w.doc.m_mapSuppMaterials["T002~1"]->m_dPrice, 320);
}

TEST(ConversionGrid, NestedQuotasAndSemiFinishedLines)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.Open("1-9", {});
    d.dlg.OnAddQuota();  // the finder cancelled: an empty nested quota priced 0
    ASSERT_EQ(d.dlg.m_grid.GetRowCount(), 2);
    auto* nested = dynamic_cast<CQDDEO*>(d.dlg.m_grid.GetItemData(1, 0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->m_strCode, "");
    EXPECT_EQ(d.Cell(1, G::kColPrice), "0.00");
    EXPECT_EQ(d.dlg.m_pQuota->m_dUnitPrice, 0);

    d.Edit(1, G::kColCode, "101002");
    const std::string unitPrice = d.Cell(1, G::kColPrice);
    const double once = d.dlg.m_pQuota->m_dLabourUnit;
    EXPECT_GT(once, 0);
    d.Edit(1, G::kColContent, "2");  // twice the share, its own price unchanged
    EXPECT_NEAR(d.dlg.m_pQuota->m_dLabourUnit, 2 * once, 0.011);
    EXPECT_EQ(d.Cell(1, G::kColPrice), unitPrice);
    EXPECT_EQ(d.Cell(1, G::kColContent), "2");

    // A semi-finished code typed takes the library product, keeping the content.
    d.dlg.m_grid.SetFocusCell(1, 1);
    d.w.frame.concreteDialog = [](CConcreteConvertDlg&) { return IPrompts::Cancel; };
    d.dlg.OnAddSemiFinished();
    auto* mix = dynamic_cast<CHLO*>(d.dlg.m_grid.GetItemData(2, 0));
    ASSERT_NE(mix, nullptr);
    mix->m_dContent = 1.5;
    d.Edit(2, G::kColCode, "8000002");
    EXPECT_EQ(mix->m_strCode, "8000002");
    EXPECT_EQ(mix->m_dContent, 1.5);
    EXPECT_EQ(d.Cell(2, G::kColName), d.w.frame.libs.m_mapSemiFinished["8000002"]->m_strName);
    EXPECT_EQ(d.Cell(2, G::kColCategory), "半成品");
    EXPECT_EQ(d.Cell(2, G::kColContent), "1.50000");
}

TEST(ConversionDialog, CoefficientsFieldsAndCategories)
{
    pricing_test::World w;
    w.SetUpWorkedExample();
    auto quota = pricing_test::World::Quota("1-1", "10", "建筑二类", pricing_test::World::WorkedExampleLines());
    CQuotaConvertDlg dlg;
    w.Link(dlg);
    dlg.m_pQuota->CopyFrom(*quota);
    int writes = 0;
    dlg.m_writeControls = [&writes] { ++writes; };
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_strLabour, "75.00");
    EXPECT_EQ(dlg.m_strUnitPrice, "399.64");
    EXPECT_EQ(dlg.m_strLabourCoef, "*1");
    EXPECT_EQ(dlg.m_arrCategoryChoices, std::vector<std::string>{"建筑二类"});
    EXPECT_EQ(dlg.m_grid.GetRowCount(), 5);

    dlg.m_strName = "改过的名称";
    dlg.m_strLabourCoef = "*1.1";
    dlg.OnChangeCoefficient();
    EXPECT_EQ(dlg.m_strLabour, "82.50");
    EXPECT_EQ(dlg.m_strName, "改过的名称");  // a typed text is not overwritten
    CQDDEO expected;
    expected.CopyFrom(*quota);
    expected.m_strLabourCoef = "*1.1";
    w.grid.CalcQuotaItem(expected, kTabBill);
    EXPECT_EQ(dlg.m_strUnitPrice, FormatFixed(expected.m_dUnitPrice, 2));
    EXPECT_NE(dlg.m_strUnitPrice, "399.64");
    EXPECT_GE(writes, 2);

    // A quota of speciality 0 offers only 不计费.
    CQuotaConvertDlg other;
    w.Link(other);
    other.m_pQuota->m_strCode = "A-1";
    other.OnInitDialog();
    EXPECT_EQ(other.m_arrCategoryChoices, std::vector<std::string>{"不计费"});
}

// A typed coefficient stands only when it gives a figure where the pricing
// appends it; otherwise, at the end of its edit or on 确定, it is refused in
// the program's words with the old one shown again, and the working copy and
// its figures stay as they were. While it is typed, a text that gives no
// figure yet changes nothing.
TEST(ConversionDialog, TypedCoefficientsGiveFiguresOrAreRefused)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.Open("1-9", {{"0000001", 1.2, ""}, {"0500001", 0.5, ""}, {"9900001", 0.1, ""}});
    CQuotaConvertDlg& dlg = d.dlg;
    CQDDEO& q = *dlg.m_pQuota;
    ASSERT_GT(q.m_dLabourUnit, 0);
    ASSERT_GT(q.m_dMachineUnit, 0);
    struct Field {
        const char* what;
        std::string CQuotaConvertDlg::*typed;
        std::string CQDDEO::*held;
    };
    const Field fields[] = {{"unit", &CQuotaConvertDlg::m_strUnitCoef, &CQDDEO::m_strUnitCoef},
                            {"labour", &CQuotaConvertDlg::m_strLabourCoef, &CQDDEO::m_strLabourCoef},
                            {"material", &CQuotaConvertDlg::m_strMaterialCoef, &CQDDEO::m_strMaterialCoef},
                            {"machine", &CQuotaConvertDlg::m_strMachineCoef, &CQDDEO::m_strMachineCoef}};
    struct Case {
        const char* typed;
        const char* fault;  // nullptr: taken
    };
    const Case cases[] = {
        {"*1.1", nullptr},
        {"*", "“*”后面缺少数值"},
        {"*1.1^", "“^”后面缺少数值"},  // the rules would fill in a figure
        {"*(2|)", "“|”后面缺少数值"},
        {"*(1.1", "缺少“)”"},
        {"abc", "调整系数不能以“a”开头"},
        {"*1e400", "“1e400”超出了数值的范围"},
        {"*hex(255)", "“hex”不是计算数值的函数"},
        {"/0", "计算结果是无穷大"},
        {"1.1", "调整系数不能以“1”开头"},  // it would join the value it is appended to
        {"*1.1\u00B2", "“\u00B2”"},      // no sign of an amount, named
        {"", nullptr},                      // no coefficient
        {"*0.9+0.05", nullptr},
    };
    const auto figures = [&q] {
        return std::vector<double>{q.m_dLabourUnit, q.m_dMaterialUnit, q.m_dMachineUnit, q.m_dUnitPrice};
    };
    for (const Field& f : fields) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.what) + " \"" + c.typed + '"');
            const std::string old = q.*f.held;
            const auto before = figures();
            const std::string shown = dlg.m_strUnitPrice;
            d.w.prompts.messages.clear();

            dlg.*f.typed = c.typed;
            dlg.OnChangeCoefficient();
            EXPECT_EQ(dlg.*f.typed, c.typed);  // the field keeps what is being typed
            EXPECT_TRUE(d.w.prompts.messages.empty());
            if (!c.fault) {
                EXPECT_EQ(q.*f.held, c.typed);
                EXPECT_TRUE(dlg.OnEndCoefficientEdit());
                EXPECT_TRUE(d.w.prompts.messages.empty());
                continue;
            }
            EXPECT_EQ(q.*f.held, old);
            EXPECT_EQ(figures(), before);
            EXPECT_EQ(dlg.m_strUnitPrice, shown);

            // The end of the edit and 确定 refuse it alike.
            for (bool confirm : {false, true}) {
                SCOPED_TRACE(confirm ? "确定" : "end of edit");
                d.w.prompts.messages.clear();
                dlg.*f.typed = c.typed;
                EXPECT_FALSE(confirm ? dlg.OnConfirm() : dlg.OnEndCoefficientEdit());
                EXPECT_EQ(dlg.*f.typed, old);
                EXPECT_EQ(q.*f.held, old);
                EXPECT_EQ(figures(), before);
                ASSERT_EQ(d.w.prompts.messages.size(), 1u);
                const std::string& m = d.w.prompts.messages[0];
                EXPECT_EQ(m.rfind(CXTGridCtrl::FormulaRefusedText(c.typed, ""), 0), 0u) << m;
                EXPECT_NE(m.find(c.fault), std::string::npos) << m;
            }
        }
        dlg.*f.typed = "*0.9+0.05";
        EXPECT_TRUE(dlg.OnConfirm());

        // Typed a key at a time, the working copy takes each text that gives
        // a figure ("*1+2" on the way to "*1+2^"); a refused text leaves the
        // coefficient the edit began from, not the last one that stood.
        for (bool confirm : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (confirm ? " typed, 确定" : " typed, end of edit"));
            const auto before = figures();
            d.w.prompts.messages.clear();
            const std::string keys = "*1+2^";
            for (std::size_t n = 1; n <= keys.size(); ++n) {
                dlg.*f.typed = keys.substr(0, n);
                dlg.OnChangeCoefficient();
            }
            EXPECT_EQ(q.*f.held, "*1+2");
            EXPECT_FALSE(confirm ? dlg.OnConfirm() : dlg.OnEndCoefficientEdit());
            EXPECT_EQ(dlg.*f.typed, "*0.9+0.05");
            EXPECT_EQ(q.*f.held, "*0.9+0.05");
            EXPECT_EQ(figures(), before);
            EXPECT_EQ(d.w.prompts.messages,
                      std::vector<std::string>{CXTGridCtrl::FormulaRefusedText(
                          keys, "“^”后面缺少数值")});
        }
    }

    // Each figure alone, together out of range: the one typed last is refused.
    dlg.m_strUnitCoef = "*1e7";
    dlg.m_strLabourCoef = "*1";
    dlg.OnChangeCoefficient();
    EXPECT_TRUE(dlg.OnEndCoefficientEdit());
    EXPECT_EQ(q.m_strUnitCoef, "*1e7");
    d.w.prompts.messages.clear();
    dlg.m_strLabourCoef = "*1e7";
    dlg.OnChangeCoefficient();
    EXPECT_EQ(q.m_strLabourCoef, "*1");
    EXPECT_FALSE(dlg.OnConfirm());
    EXPECT_EQ(dlg.m_strLabourCoef, "*1");
    ASSERT_EQ(d.w.prompts.messages.size(), 1u);
    EXPECT_NE(d.w.prompts.messages[0].find("超出了允许的范围"), std::string::npos) << d.w.prompts.messages[0];

    // A coefficient the project holds is not checked again, and one that is
    // broken does not refuse another typed beside it.
    q.m_strMachineCoef = "*(";
    dlg.m_strMachineCoef = "*(";
    dlg.m_strUnitCoef = "*2";
    EXPECT_TRUE(dlg.OnConfirm());
    EXPECT_EQ(q.m_strUnitCoef, "*2");
    EXPECT_EQ(q.m_strMachineCoef, "*(");
}

// Typed texts reach the working copy only as the project file keeps them:
// unit signs written as the libraries write them with the person told,
// other characters the file cannot keep refused naming them, the field
// showing its old text again and the dialog left open. A text left as the
// project gave it is not checked.
TEST(ConversionDialog, TypedTextsAreOnesTheFileKeeps)
{
    struct Case {
        const char* what;
        std::string CQuotaConvertDlg::*typed;
        std::string CQDDEO::*held;
        const char* text;
        const char* kept;   // nullptr: refused
        const char* named;  // in the message
    };
    const Case cases[] = {
        {"unit", &CQuotaConvertDlg::m_strUnit, &CQDDEO::m_strUnit, "m\u00B2", "m2", "\u00B2"},
        {"name", &CQuotaConvertDlg::m_strName, &CQDDEO::m_strName, "\u00D850管道", "\u03C650管道", "\u00D8"},
        {"name", &CQuotaConvertDlg::m_strName, &CQDDEO::m_strName, "砖基础\U00020000", nullptr, "U+20000"},
        {"category", &CQuotaConvertDlg::m_strCategory, &CQDDEO::m_strFeeCategory, "建筑\U0001F3E0", nullptr,
         "U+1F3E0"},
        {"note", &CQuotaConvertDlg::m_strNote, &CQDDEO::m_strConvertNote, "A\uEF81B", nullptr, "U+EF81"},
        {"note", &CQuotaConvertDlg::m_strNote, &CQDDEO::m_strConvertNote, "人工*1.1", "人工*1.1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.text);
        DialogWorld d;
        REQUIRE_DEMO(d.w);
        d.Open("1-9", {{"0000001", 1, ""}});
        CQuotaConvertDlg& dlg = d.dlg;
        CQDDEO& q = *dlg.m_pQuota;
        const std::string old = q.*c.held;
        ASSERT_EQ(dlg.*c.typed, old);

        // A coefficient changed meanwhile takes no text that waits for 确定.
        dlg.*c.typed = c.text;
        dlg.m_strLabourCoef = "*1.1";
        dlg.OnChangeCoefficient();
        const bool asTyped = c.kept && std::string(c.kept) == c.text;
        EXPECT_EQ(q.*c.held, asTyped ? c.text : old);
        EXPECT_EQ(q.m_strLabourCoef, "*1.1");

        EXPECT_EQ(dlg.OnConfirm(), c.kept != nullptr);
        if (!c.named) {
            EXPECT_TRUE(d.w.prompts.messages.empty());
        } else {
            ASSERT_EQ(d.w.prompts.messages.size(), 1u);
            EXPECT_NE(d.w.prompts.messages[0].find(c.named), std::string::npos) << d.w.prompts.messages[0];
            EXPECT_EQ(d.w.prompts.icons[0], c.kept ? IPrompts::IconInformation : IPrompts::IconWarning);
        }
        EXPECT_EQ(dlg.*c.typed, c.kept ? c.kept : old);
        EXPECT_EQ(q.*c.held, c.kept ? c.kept : old);
    }

    // A name the project holds with an undecodable file byte stands as it is.
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.Open("1-9", {});
    d.dlg.m_pQuota->m_strName = "旧名\uEF81";
    d.dlg.ShowQuotaFields(0);
    d.dlg.m_strUnit = "m3";
    EXPECT_TRUE(d.dlg.OnConfirm());
    EXPECT_EQ(d.dlg.m_pQuota->m_strName, "旧名\uEF81");
    EXPECT_EQ(d.dlg.m_pQuota->m_strUnit, "m3");
    EXPECT_TRUE(d.w.prompts.messages.empty());
}

TEST(ConversionDialog, FoundQuotasAndMaterialsFollowTheFocusRowInOrder)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    d.Open("1-9", {{"0500001", 1, ""}, {"1100001", 1, ""}});
    d.w.frame.tickedQuotas = {"101003", "101001", "101002"};
    d.dlg.m_grid.SetFocusCell(1, 1);
    d.dlg.OnFindQuota();
    std::vector<std::string> codes;
    for (int r = 1; r < d.dlg.m_grid.GetRowCount(); ++r) codes.push_back(d.Cell(r, G::kColCode));
    EXPECT_EQ(codes, (std::vector<std::string>{"0500001", "101003", "101001", "101002", "1100001"}));
    for (int r = 1; r < d.dlg.m_grid.GetRowCount(); ++r) {
        EXPECT_EQ(d.Cell(r, 0), std::to_string(r));
        EXPECT_EQ(d.dlg.m_grid.GetItemData(r, 0), d.dlg.m_pQuota->m_pSubLines[static_cast<std::size_t>(r - 1)].get());
    }

    d.w.frame.tickedMaterials = {"0500002", "0500003"};
    d.dlg.m_grid.SetFocusCell(5, 1);
    d.dlg.OnFindMaterial();
    EXPECT_EQ(d.Cell(6, G::kColCode), "0500002");
    EXPECT_EQ(d.Cell(7, G::kColCode), "0500003");

    d.dlg.m_grid.SetFocusCell(2, 1);
    d.dlg.OnDeleteSubItem();
    EXPECT_EQ(d.Cell(2, G::kColCode), "101001");
    EXPECT_EQ(d.dlg.m_pQuota->m_pSubLines.size(), 6u);

    // 替换材料 keeps the line's content, 增加人材机 takes the finder's material.
    d.w.frame.materialPicks = {"0500003", "1100001"};
    d.dlg.m_grid.SetFocusCell(1, 1);
    d.dlg.OnReplaceMaterial();
    EXPECT_EQ(d.Line(1).m_strCode, "0500003");
    EXPECT_EQ(d.Line(1).m_dContent, 1);
    d.dlg.OnAddResource();
    EXPECT_EQ(d.Line(2).m_strCode, "1100001");
    EXPECT_EQ(d.dlg.m_grid.GetFocusCell().row, 2);
}

TEST(ConversionDialog, ConcreteConversionRenamesTheQuota)
{
    DialogWorld d;
    REQUIRE_DEMO(d.w);
    auto mix = std::make_unique<CHLO>();
    mix->m_strCode = "8000002";
    mix->m_dContent = 1.015;
    d.Open("1-9", {});
    d.dlg.m_pQuota->m_pSubLines.push_back(std::move(mix));
    d.dlg.m_strName = "现浇混凝土 独立基础 C20 砾石20 厚120";
    d.dlg.BuildGrid();
    d.dlg.m_grid.SetFocusCell(1, 1);
    d.w.frame.concreteDialog = [](CConcreteConvertDlg& c) {
        c.OnSelectType(0);
        c.OnSelectOption(CConcreteConvertDlg::kGrade, 3);      // C25
        c.OnSelectOption(CConcreteConvertDlg::kAggregate, 1);  // 碎石
        return IPrompts::Ok;
    };
    d.dlg.OnConcreteConvert();
    auto* line = dynamic_cast<CHLO*>(d.dlg.m_grid.GetItemData(1, 0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_strCode, "8000003");
    EXPECT_EQ(line->m_dContent, 1.015);
    EXPECT_EQ(d.dlg.m_strName, "现浇混凝土 独立基础 C25 碎石25 厚120");
    EXPECT_EQ(d.dlg.m_pQuota->m_strName, d.dlg.m_strName);
}

TEST(ConversionDialog, RenamingReplacesWholeTextsOnce)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> changes;
        const char* renamed;
    };
    const Case cases[] = {
        {"C20 砾石20 厚120", {{"20", "25"}}, "C25 砾石25 厚120"},
        {"C15 砾石20", {{"15", "20"}, {"20", "40"}}, "C20 砾石40"},
        {"C20 φ20", {{"", "P8"}, {"20", "20"}}, "C20 φ20"},
        {"砾石 C30", {{"砾石", "碎石"}}, "碎石 C30"},
        {"水泥32.5 C30 132.5", {{"32.5", "42.5"}}, "水泥42.5 C30 132.5"},
        {"防水砼 P8 C25", {{"P8", "P10"}, {"防水抗渗", "高强砼"}}, "防水砼 P10 C25"},
        {"C2.5 C20.5", {{"20", "30"}}, "C2.5 C20.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQuotaConvertDlg::ReplaceMixTexts(c.name, c.changes), c.renamed) << c.name;
}

}  // namespace

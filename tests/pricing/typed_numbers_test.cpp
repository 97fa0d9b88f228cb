// Numbers and formulas typed into the tables and dialogs of a project: a
// number is a whole figure or it is refused with the old value kept; a
// formula is read whole or refused with the old text and figures kept; and
// what a formula switches in the evaluator never reaches a figure.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "../grid/type_into_cell.h"
#include "../platform/temp_folder.h"
#include "model/project_doc.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "pricing/system_variables.h"
#include "sample_project.h"
#include "../evaluator/offered_way.h"

namespace {

using namespace view_test;

// The number inputs of the table every typed route takes: all refused but
// "-0", which is 0.
const std::vector<std::string> kNumberInputs{"abc", "nan", "inf", "-inf", "1e308", "", "1e-320", "-0"};

bool Accepted(const std::string& input)
{
    return input == "-0";
}

// ---------------------------------------------------------------------------
// Number fields of the project window

TEST(TypedNumbers, EveryRateAndPriceCellTakesOnlyWholeFigures)
{
    for (const std::string& input : kNumberInputs) {
        SCOPED_TRACE('"' + input + '"');
        ViewWorld w;
        REQUIRE_DEMO(w);
        const std::vector<std::string> refused{CXTGridCtrl::kNotANumber};
        const std::vector<std::string> told = Accepted(input) ? std::vector<std::string>{} : refused;

        // Tab 1: a fee rate.
        w.Show(kTabFeeRates);
        const int rateRow = RowOfName(w, 2, "土石方二类");
        ASSERT_GT(rateRow, 0);
        auto* rate = dynamic_cast<CGLFO*>(w.grid.RowRecord(rateRow));
        const double oldRate = rate->m_dRate;
        w.Type(rateRow, 3, input);
        EXPECT_EQ(Messages(w), told);
        EXPECT_EQ(rate->m_dRate, Accepted(input) ? 0 : oldRate);
        EXPECT_EQ(w.Text(rateRow, 3), FormatFixed(rate->m_dRate, 2));

        // Tab 0: the risk rate and the cost typed by hand.
        w.doc.m_dRiskRate = 1.5;
        w.doc.m_bUseComputedCost = 0;
        w.doc.m_dCostEntered = 100;
        w.Show(kTabOverview);
        w.Type(7, 4, input);
        EXPECT_EQ(Messages(w), told);
        EXPECT_EQ(w.doc.m_dRiskRate, Accepted(input) ? 0 : 1.5);
        EXPECT_EQ(w.Text(7, 4), Accepted(input) ? "0.00" : "1.50");
        w.Type(8, 4, input);
        EXPECT_EQ(Messages(w), told);
        EXPECT_EQ(w.doc.m_dCostEntered, Accepted(input) ? 0 : 100);
        if (!Accepted(input)) { EXPECT_EQ(w.Text(8, 4), FormatAmount(w.doc.m_strAmountFormat, 100)); }

        // Tab 3: a measure(一) rate.
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = "土建";
        auto element = std::make_unique<CCSXMYS>();
        element->m_strName = "安全文明施工费";
        element->m_dRate = 2.5;
        CCSXMYS* shown = element.get();
        part->m_pMeasure1->m_pElements.push_back(std::move(element));
        w.doc.m_pPartList.push_back(std::move(part));
        w.Show(kTabMeasure1);
        const int elementRow = w.Row(shown);
        ASSERT_GT(elementRow, 0);
        w.Type(elementRow, 4, input);
        EXPECT_EQ(Messages(w), told);
        EXPECT_EQ(shown->m_dRate, Accepted(input) ? 0 : 2.5);
        EXPECT_EQ(w.Text(w.Row(shown), 4), Accepted(input) ? "0.00" : "2.50");

        // The fee-rate dialog of one quota.
        CQDDEO quota;
        quota.m_dManageRate = 6.5;
        CQuotaRateDlg dlg;
        dlg.m_pQuota = &quota;
        dlg.m_pPrompts = &w.prompts;
        dlg.OnInitDialog();
        dlg.m_strManageRate = input;
        EXPECT_EQ(dlg.OnConfirm(), Accepted(input));
        EXPECT_EQ(Messages(w), told);
        EXPECT_EQ(quota.m_dManageRate, Accepted(input) ? 0 : 6.5);
        EXPECT_FALSE(std::signbit(quota.m_dManageRate));
    }
}

// Tab 10 with one summary material: 01001 at 300, 2 of it used by a quota.
bool ShowOneSummaryMaterial(pricing_test::World& w)
{
    using pricing_test::World;
    w.AddMaterial("01001", "材料", 300);
    CQDXMO& item = World::AddItem(w.AddPart("部分", false), "010101001001", "1", false);
    World::AddQuota(item, World::Quota("1-1", "2", "建筑二类", {{"01001", 1, ""}}));
    w.grid.CollectMaterialSummaries();
    w.grid.m_nCurTab = kTabMaterialPrices;
    return w.grid.RefreshTable();
}

// Tab 10: a price that is not a number changes nothing: no own price, no
// 报价 mark, no line priced at 0.
TEST(TypedNumbers, TheQuotedPriceOfTab10)
{
    for (const std::string& input : kNumberInputs) {
        SCOPED_TRACE('"' + input + '"');
        pricing_test::World w;
        ScriptedPrompts prompts;
        w.doc.m_env.prompts = &prompts;
        ASSERT_TRUE(ShowOneSummaryMaterial(w));
        w.grid.SetItemText(1, 7, input);
        w.grid.OnEndEditCell(1, 7, input, true);
        const CXCLO& rec = *w.grid.m_pAllMaterials.front();
        if (Accepted(input)) {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_EQ(rec.m_dPrice, 0);
            EXPECT_EQ(rec.m_nKind, CXCLO::kKindQuotation);
            EXPECT_EQ(w.grid.GetItemText(1, 7), "0.00");
            continue;
        }
        EXPECT_EQ(prompts.messages, std::vector<std::string>{CXTGridCtrl::kNotANumber});
        EXPECT_EQ(rec.m_dPrice, 300);
        EXPECT_NE(rec.m_nKind, CXCLO::kKindQuotation);
        EXPECT_TRUE(w.doc.m_pOwnPriceList.empty());
        EXPECT_TRUE(w.doc.m_mapOwnPrices.empty());
        EXPECT_EQ(w.grid.GetItemText(1, 7), "300.00");
        EXPECT_EQ(w.grid.GetItemText(1, 8), "600.00");
    }
}

// 序号, 编号 and 用量 come from the summary: they cannot be typed into.
TEST(TypedNumbers, Tab10NumberCodeAndQuantityAreReadOnly)
{
    pricing_test::World w;
    ASSERT_TRUE(ShowOneSummaryMaterial(w));
    for (int col : {0, 1, 5, 6, 8, 9}) EXPECT_TRUE(w.grid.GetItemState(1, col) & GVIS_READONLY) << col;
    for (int col : {2, 3, 4, 7}) EXPECT_FALSE(w.grid.GetItemState(1, col) & GVIS_READONLY) << col;
}

// ---------------------------------------------------------------------------
// Formulas typed into the conversion line grid

TEST(TypedNumbers, ConversionLineContentsAndPrices)
{
    for (const std::string& input : kNumberInputs) {
        SCOPED_TRACE('"' + input + '"');
        ViewWorld w;
        REQUIRE_DEMO(w);
        CQuotaConvertDlg dlg;
        OpenOneLineConversion(w, dlg);
        auto& line = *dynamic_cast<CQDZMO*>(dlg.m_grid.GetItemData(1, 0));
        const std::string content = dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent);
        const std::string price = dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColPrice);
        ASSERT_EQ(content, "0.25000");

        for (int col : {CQuotaConvertGrid::kColContent, CQuotaConvertGrid::kColPrice}) {
            dlg.m_grid.SetItemText(1, col, input);
            dlg.m_grid.OnEndEditCell(1, col, input, true);
        }
        if (Accepted(input)) {
            EXPECT_TRUE(w.prompts.messages.empty());
            EXPECT_EQ(dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), "0.00000");
            continue;
        }
        ASSERT_EQ(w.prompts.messages.size(), 2u);
        for (const std::string& m : w.prompts.messages)
            EXPECT_EQ(m.rfind(CXTGridCtrl::kFormulaRefused, 0), 0u) << m;
        EXPECT_EQ(line.m_strContentExpr, "HL");
        EXPECT_EQ(line.m_strPriceExpr, "DJ");
        EXPECT_EQ(dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), content);
        EXPECT_EQ(dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColPrice), price);
        EXPECT_TRUE(w.doc.m_pSuppMaterialList.empty());
    }
}

// ---------------------------------------------------------------------------
// The sample projects

// A reason a person reads: in Chinese, never in the evaluator's English.
bool InWords(const std::string& reason)
{
    return reason.find("Error") == std::string::npos &&
           std::any_of(reason.begin(), reason.end(), [](char c) { return (c & 0x80) != 0; });
}

// Types `text` into the cell and expects the one message of a formula the
// pricing cannot read: the sentence, the text, and the reason in words.
void TypeRefusedFormula(ViewWorld& w, int row, int col, const std::string& text)
{
    w.Type(row, col, text);
    const auto told = Messages(w);
    ASSERT_EQ(told.size(), 1u);
    const std::string head = std::string(CXTGridCtrl::kFormulaRefused) + "\n" + text + "\n";
    ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
    EXPECT_TRUE(InWords(told[0].substr(head.size()))) << told[0];
}

// Quantities that the evaluator cannot read whole are refused with its words;
// the quota keeps its text and every figure, on screen and after a reopen.
TEST(TypedQuantities, RefusedWithTheOldTextAndFiguresKept)
{
    const std::vector<std::string> typed{"1,000", "1,5", ".5", "12abc", "3..5", "(1+2", "2*", "", "hex(255)"};
    for (const char* name : {"示例工程(清单计价).vq5", "示例工程(定额计价).vq5"}) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        ViewWorld& w = s.w;
        CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地
        ASSERT_NE(quota, nullptr);
        const int row = ShowQuota(w, *quota);
        ASSERT_GT(row, 0);
        const auto before = s.Figures();
        const std::string shown = w.Text(row, 4);
        const std::string expr = quota->m_strQuantityExpr;
        const int itemRow = quota->m_pParentItem ? w.Row(quota->m_pParentItem) : 0;
        const std::string itemShown = itemRow > 0 ? w.Text(itemRow, 4) : "";
        for (const std::string& text : typed) {
            SCOPED_TRACE('"' + text + '"');
            TypeRefusedFormula(w, row, 4, text);
            EXPECT_EQ(quota->m_strQuantityExpr, expr);
            EXPECT_EQ(w.Text(row, 4), shown);
            EXPECT_EQ(s.Figures(), before);
            if (itemRow > 0) {
                w.Type(itemRow, 4, text);
                EXPECT_EQ(Messages(w).size(), 1u);
                EXPECT_EQ(quota->m_pParentItem->m_strQuantityExpr, "560");
                EXPECT_EQ(w.Text(itemRow, 4), itemShown);
            }
        }
        // What was shown is what the file gives back.
        TempFolder folder;
        const std::string copy = folder.File("typed.vq5");
        std::string error;
        ASSERT_TRUE(w.doc.SaveFile(copy, &error)) << error;
        ViewWorld again;
        ASSERT_TRUE(again.doc.LoadFile(copy, &error)) << error;
        again.grid.RebuildBillCodeMap();
        again.grid.RecalculateProject();
        const CQDDEO* reread = QuotaOfCode(again.doc, "101007");
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->m_strQuantityExpr, expr);
        EXPECT_EQ(FormatFixed(reread->m_dQuantity, 3), shown);
        EXPECT_EQ(reread->m_dAmount, quota->m_dAmount);
        EXPECT_EQ(again.doc.m_dCostComputed, w.doc.m_dCostComputed);
    }
}

// A typed quantity that is a figure still goes in, as before.
TEST(TypedQuantities, AFigureGoesIn)
{
    Sample s("示例工程(定额计价).vq5");
    REQUIRE_SAMPLES(s, s);
    ViewWorld& w = s.w;
    CQDDEO* quota = QuotaOfCode(w.doc, "101007");
    const int row = ShowQuota(w, *quota);
    ASSERT_GT(row, 0);
    w.Type(row, 4, "(1+2)*2");
    EXPECT_TRUE(Messages(w).empty());
    EXPECT_EQ(quota->m_strQuantityExpr, "(1+2)*2");
    EXPECT_EQ(quota->m_dQuantity, 6);
    EXPECT_EQ(w.Text(row, 4), "6.000");
    w.Type(row, 4, "1e13");
    EXPECT_EQ(Messages(w).size(), 1u);
    EXPECT_EQ(quota->m_dQuantity, 6);
}

// A formula that switches the evaluator's output base, typed anywhere, moves
// no figure of either sample project.
TEST(TypedQuantities, ABaseSwitchMovesNoFigureOfEitherSample)
{
    Sample bill("示例工程(清单计价).vq5");
    Sample quota("示例工程(定额计价).vq5");
    REQUIRE_SAMPLES(bill, quota);
    const auto billBefore = bill.Figures();
    const auto quotaBefore = quota.Figures();
    EXPECT_EQ(FormatAmount("%.0f", bill.w.doc.m_dCostComputed), "200749");
    EXPECT_EQ(FormatAmount("%.0f", quota.w.doc.m_dCostComputed), "200749");

    ViewWorld& w = quota.w;
    // A program row of 工程造价.
    w.Show(kTabCostProgram);
    const std::string formula = w.doc.m_pCostProg.front()->m_strFormula;
    w.Type(1, 3, "hex(255)");
    auto told = Messages(w);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("“hex”"), std::string::npos) << told[0];
    EXPECT_EQ(w.doc.m_pCostProg.front()->m_strFormula, formula);
    for (int r = 1; r < w.grid.GetRowCount(); ++r) {
        const std::string value = w.Text(r, 5);
        EXPECT_EQ(value.find("0x"), std::string::npos) << value;
        EXPECT_NE(value, "0") << r;
    }
    // A quantity.
    const int row = ShowQuota(w, *QuotaOfCode(w.doc, "101007"));
    ASSERT_GT(row, 0);
    w.Type(row, 4, "hex(255)");
    EXPECT_EQ(Messages(w).size(), 1u);
    // And a switch left by any other caller.
    EvalFormula("hex(255)");
    EvalFormula("bin(3)");

    for (Sample* s : {&bill, &quota}) {
        s->w.grid.RecalculateBillTable();
        s->w.grid.RecalculateProject();
    }
    EXPECT_EQ(bill.Figures(), billBefore);
    EXPECT_EQ(quota.Figures(), quotaBefore);
    // The tables on screen say the same.
    w.Show(kTabCostProgram);
    EXPECT_EQ(w.Text(w.grid.GetRowCount() - 1, 5), FormatAmount(w.doc.m_strAmountFormat, quotaBefore.at("cost")));
    EvalFormula("dec(0)");
}

// ---------------------------------------------------------------------------
// Fee bases: a rate's 取费基数 on tab 1 and the project's 风险基数 on tab 0

// The sample project with a risk rate, so that the risk base moves figures.
void PriceWithRiskRate(Sample& s)
{
    s.w.doc.m_dRiskRate = 1.5;
    s.w.grid.RecalculateProject();
}

struct BaseCell {
    const char* what;
    int tab;
    std::function<int(ViewWorld&)> row;
    int col;
    std::function<std::string&(ViewWorld&)> base;
};

const BaseCell kBaseCells[] = {
    {"土石方二类", kTabFeeRates, [](ViewWorld& w) { return RowOfName(w, 2, "土石方二类"); }, 4,
     [](ViewWorld& w) -> std::string& {
         return w.doc.m_mapRates[kRateCivil].at("土石方二类")->m_strBase;
     }},
    {"风险基数", kTabOverview, [](ViewWorld&) { return 7; }, 2,
     [](ViewWorld& w) -> std::string& { return w.doc.m_strRiskBase; }},
};

// A base the analysis of a quota cannot read whole is refused as a quantity
// is: the rate or the project keeps its base, and every figure stays, on
// screen and in a fresh pricing of the saved project.
TEST(TypedBases, RefusedWithTheOldTextAndFiguresKept)
{
    const std::vector<std::string> typed{"FY1+(FY3", "FY1,FY2", "hex(255)", "FY1+FY2+", "abc",
                                         "1,000",    "FY1 FY3", "12abc",    "FY1*1e400"};
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        PriceWithRiskRate(s);
        ViewWorld& w = s.w;
        const auto before = s.Figures();
        for (const BaseCell& cell : kBaseCells) {
            SCOPED_TRACE(cell.what);
            w.Show(cell.tab);
            const int row = cell.row(w);
            ASSERT_GT(row, 0);
            const std::string base = cell.base(w);
            ASSERT_EQ(w.Text(row, cell.col), base);
            for (const std::string& text : typed) {
                SCOPED_TRACE('"' + text + '"');
                TypeRefusedFormula(w, row, cell.col, text);
                EXPECT_EQ(cell.base(w), base);
                EXPECT_EQ(w.Text(row, cell.col), base);
                EXPECT_EQ(s.Figures(), before);
                EXPECT_EQ(project_rows::RowTexts(w.grid), FreshRows(w, cell.tab));
            }
        }
        EXPECT_EQ(ReopenedFigures(w), before);
    }
}

// A base it reads goes in and prices at once, as a fresh pricing of the
// saved project does; an empty base is none, and its fee is 0.
TEST(TypedBases, AReadableBaseGoesInAndPricesAtOnce)
{
    // Each moves the cost from what the one before left.
    const std::vector<std::string> typed{"", " ( FY1 + FY3 ) * 1.1 ", "FY1+FY2+FY3+FY4", "0"};
    for (const BaseCell& cell : kBaseCells) {
        SCOPED_TRACE(cell.what);
        Sample s(kSampleNames[0]);
        REQUIRE_SAMPLES(s, s);
        PriceWithRiskRate(s);
        ViewWorld& w = s.w;
        w.Show(cell.tab);
        const int row = cell.row(w);
        ASSERT_GT(row, 0);
        for (const std::string& text : typed) {
            SCOPED_TRACE('"' + text + '"');
            const double cost = w.doc.m_dCostComputed;
            w.Type(row, cell.col, text);
            EXPECT_TRUE(Messages(w).empty());
            EXPECT_EQ(cell.base(w), text);
            EXPECT_EQ(w.Text(row, cell.col), text);
            EXPECT_NE(w.doc.m_dCostComputed, cost);
            EXPECT_EQ(s.Figures(), ReopenedFigures(w));
        }
    }
}

// The building area is a text whose leading number is the figure JZMJ: it
// goes in when that number stands whole before anything else (a unit may
// follow), and is refused when another figure than the one meant would be
// read from it.
TEST(TypedArea, TakenOnlyWhenItsLeadingNumberIsWhole)
{
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"1260", true},      {"120.5平方米", true}, {" 88 m2", true},  {"", true},
                 {"约1260", false},   {"1,260", false},      {"1 260", false},  {"1260.5.3", false},
                 {"1260，5", false}, {"m2", false},         {"-", false},      {"1e999", false}};
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    ViewWorld& w = s.w;
    constexpr int kAreaRow = 12, kAreaCol = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + '"');
        w.doc.m_strArea = "500";
        w.Show(kTabOverview);
        w.Type(kAreaRow, kAreaCol, c.typed);
        EXPECT_EQ(Messages(w).size(), c.taken ? 0u : 1u);
        EXPECT_EQ(w.doc.m_strArea, c.taken ? c.typed : "500");
        EXPECT_EQ(w.Text(kAreaRow, kAreaCol), w.doc.m_strArea);
    }
}

// Through the grid's end of edit the area is a text: a unit sign the files
// cannot keep is written as the libraries write it, with a notice, and the
// number before it is the figure.
TEST(TypedArea, AUnitSignIsWrittenAsTextsWriteIt)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    ViewWorld& w = s.w;
    constexpr int kAreaRow = 12, kAreaCol = 4;
    const struct {
        const char* typed;
        const char* kept;
        std::size_t told;
    } cases[] = {{"1260m²", "1260m2", 1},   {"1260m2", "1260m2", 0},   {"88平方米", "88平方米", 0},
                 {"1260²", "500", 1},        {"约1260m²", "500", 2},    {"１２６０m²", "1260m2", 1},
                 {"１２６０²", "500", 1},    {"１２６０ｍ２", "1260m2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w.doc.m_strArea = "500";
        w.Show(kTabOverview);
        TypeIntoCell(w.grid, kAreaRow, kAreaCol, c.typed);
        EXPECT_EQ(Messages(w).size(), c.told);
        EXPECT_EQ(w.doc.m_strArea, c.kept);
        EXPECT_EQ(w.Text(kAreaRow, kAreaCol), c.kept);
        EXPECT_EQ(ProjectArea(w.doc), std::string(c.kept) == "500" ? 500 : std::string(c.kept) == "88平方米" ? 88 : 1260);
    }
}

// What a Chinese input method gives in full width in a figure or formula
// cell is read as its ASCII form, which the cell then shows; a text cell
// keeps what was typed.
TEST(TypedFormulas, FullWidthFormsAreReadAsTheirAsciiForms)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    PriceWithRiskRate(s);
    ViewWorld& w = s.w;
    CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地
    ASSERT_NE(quota, nullptr);
    const struct {
        const char* what;
        int tab;
        std::function<int()> row;
        int col;
        const char* typed;
        const char* kept;
        std::function<std::string()> held;
    } cells[] = {
        {"quantity", kTabBill, [&] { return ShowQuota(w, *quota); }, 4, "（1+2）＊２", "(1+2)*2",
         [&] { return quota->m_strQuantityExpr; }},
        {"quantity", kTabBill, [&] { return ShowQuota(w, *quota); }, 4, "６。５", "6.5",
         [&] { return quota->m_strQuantityExpr; }},
        {"fee base", kTabFeeRates, [&] { return RowOfName(w, 2, "土石方二类"); }, 4, "ＦＹ１＋ＦＹ３", "FY1+FY3",
         [&] { return w.doc.m_mapRates[kRateCivil].at("土石方二类")->m_strBase; }},
        {"risk rate", kTabOverview, [] { return 7; }, 4, "２．５", "2.50",
         [&] { return FormatFixed(w.doc.m_dRiskRate, 2); }},
        {"program formula", kTabCostProgram, [] { return 1; }, 3, "ＧＣＳＴＦ　＊　１", "GCSTF * 1",
         [&] { return w.doc.m_pCostProg.front()->m_strFormula; }},
        {"quota name, a text", kTabBill, [&] { return ShowQuota(w, *quota); }, 2, "平整场地（６）", "平整场地（６）",
         [&] { return quota->m_strName; }},
        // A text that leads with its figure: the figure and its unit.
        {"building area", kTabOverview, [] { return 12; }, 4, "１２６０ｍ２", "1260m2", [&] { return w.doc.m_strArea; }},
        {"building area", kTabOverview, [] { return 12; }, 4, "８８０", "880", [&] { return w.doc.m_strArea; }},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(std::string(cell.what) + " " + cell.typed);
        w.Show(cell.tab);
        const int row = cell.row();
        ASSERT_GT(row, 0);
        TypeIntoCell(w.grid, row, cell.col, cell.typed);
        EXPECT_EQ(Messages(w), std::vector<std::string>{});
        EXPECT_EQ(cell.held(), cell.kept);
        if (cell.col != 4 || cell.tab != kTabBill) {
            EXPECT_EQ(w.Text(cell.row(), cell.col), cell.kept);
        }
        // The programs are worked out again when their table is looked at.
        w.Show(kTabCostProgram);
        EXPECT_EQ(s.Figures(), ReopenedFigures(w));
    }
    EXPECT_EQ(quota->m_dQuantity, 6.5);
    EXPECT_EQ(ProjectArea(w.doc), 880);

    // The four coefficients of the conversion dialog, each shown and kept in
    // its ASCII form as it is typed, and when the dialog is confirmed.
    CQuotaConvertDlg dlg;
    OpenOneLineConversion(w, dlg);
    const std::array<std::string*, 4> fields{&dlg.m_strUnitCoef, &dlg.m_strLabourCoef, &dlg.m_strMaterialCoef,
                                             &dlg.m_strMachineCoef};
    const std::array<std::string*, 4> held{&dlg.m_pQuota->m_strUnitCoef, &dlg.m_pQuota->m_strLabourCoef,
                                           &dlg.m_pQuota->m_strMaterialCoef, &dlg.m_pQuota->m_strMachineCoef};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        *fields[i] = "＊１．１";
        dlg.OnChangeCoefficient();
        EXPECT_EQ(*fields[i], "*1.1");
        EXPECT_EQ(*held[i], "*1.1");
        EXPECT_TRUE(dlg.OnEndCoefficientEdit());
        *fields[i] = "／（１＋１）";
        EXPECT_TRUE(dlg.OnConfirm());
        EXPECT_EQ(*held[i], "/(1+1)");
        EXPECT_EQ(Messages(w), std::vector<std::string>{});
    }

    // The fee rates of one quota.
    CQDDEO rated;
    CQuotaRateDlg rates;
    rates.m_pQuota = &rated;
    rates.m_pPrompts = &w.prompts;
    rates.OnInitDialog();
    rates.m_strManageRate = "６．５";
    rates.m_strRiskRate = "－０";
    EXPECT_TRUE(rates.OnConfirm());
    EXPECT_EQ(rated.m_dManageRate, 6.5);
    EXPECT_EQ(Messages(w), std::vector<std::string>{});
}

// A cell whose typed text the evaluator reads, and what the project holds
// for it.
struct FormulaCell {
    const char* what;
    int tab;
    std::function<int()> row;  // 0 where the project has no such row
    int col;
    std::function<std::string()> held;
};

// The cells typed as quantities or bases: 平整场地's quantity and its bill
// item's on tab 2, a fee base and the risk base. With `everyFormulaCell`, also
// the first quota quantity of 措施(二) and of 零星项目 (shown once the caller
// expands their items) and the first formula of 工程造价.
std::vector<FormulaCell> FormulaCells(ViewWorld& w, CQDDEO& quota, bool everyFormulaCell)
{
    std::vector<FormulaCell> cells{
        {"tab 2 quota quantity", kTabBill, [&w, &quota] { return ShowQuota(w, quota); }, 4,
         [&quota] { return quota.m_strQuantityExpr; }},
        {"tab 2 bill item quantity", kTabBill,
         [&w, &quota] { return quota.m_pParentItem ? ShowQuota(w, quota) - 1 : 0; }, 4,
         [&quota] { return quota.m_pParentItem->m_strQuantityExpr; }},
    };
    if (everyFormulaCell) {
        CQDDEO* measure2 = w.doc.m_pMeasure2List.front()->m_pQuotaItems.front().get();
        CQDDEO* sporadic = w.doc.m_pSporadicList.front()->m_pQuotaItems.front().get();
        cells.push_back({"tab 4 quota quantity", kTabMeasure2, [&w, measure2] { return w.Row(measure2); }, 4,
                         [measure2] { return measure2->m_strQuantityExpr; }});
        cells.push_back({"tab 6 quota quantity", kTabSporadic, [&w, sporadic] { return w.Row(sporadic); }, 4,
                         [sporadic] { return sporadic->m_strQuantityExpr; }});
    }
    cells.push_back({"fee base", kTabFeeRates, [&w] { return RowOfName(w, 2, "土石方二类"); }, 4,
                     [&w] { return w.doc.m_mapRates[kRateCivil].at("土石方二类")->m_strBase; }});
    cells.push_back({"risk base", kTabOverview, [] { return 7; }, 2, [&w] { return w.doc.m_strRiskBase; }});
    if (everyFormulaCell) {
        cells.push_back({"program formula", kTabCostProgram, [] { return 1; }, 3,
                         [&w] { return w.doc.m_pCostProg.front()->m_strFormula; }});
        // 其他项目's B1, worked out after the level-three rows.
        const auto b1 = std::find_if(w.doc.m_pOtherProg.begin(), w.doc.m_pOtherProg.end(),
                                     [](const auto& row) { return row->m_strCode == "B1"; });
        if (b1 != w.doc.m_pOtherProg.end()) {
            CZJO* row = b1->get();
            const int at = static_cast<int>(b1 - w.doc.m_pOtherProg.begin()) + 1;
            cells.push_back({"tab 7 B1 formula", kTabOtherProgram, [at] { return at; }, 3,
                             [row] { return row->m_strFormula; }});
        }
    }
    return cells;
}

// A name only an earlier calculation left in the evaluator (a program's
// system variable or row code, 材料报价's YL and DJ, 措施(一)'s WNBF and FL)
// or a value or function stored by an earlier formula would give a figure no
// fresh pricing of the saved project gives: a quantity, a base or a
// conversion coefficient naming one is refused, and so is a formula that
// would store one for later, or a name the evaluator would take for a target
// ("GCL==0" reads no value of GCL). Names the analysis of a quota sets, the
// building area among them, go in.
TEST(TypedFormulas, NamesOnlyAnEarlierCalculationLeftAreRefused)
{
    const std::vector<std::string> typed{"A1*0.0001", "GCSTF/1000", "WNBF*0.0001", "FL+1", "YL",    "a*2",
                                         "f(3)",      "a=5",        "FY1+=1",      "g:=x*2", "#",
                                         "GCL==0"};
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        PriceWithRiskRate(s);
        ViewWorld& w = s.w;
        for (int tab : {kTabMeasure1, kTabCostProgram, kTabMaterialPrices}) {
            if (tab == kTabMaterialPrices) w.grid.CollectMaterialSummaries();
            w.Show(tab);
        }
        EvalFormula("a=5");
        EvalFormula("f:=x*2");
        const auto before = s.Figures();
        CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地
        ASSERT_NE(quota, nullptr);
        for (const FormulaCell& cell : FormulaCells(w, *quota, false)) {
            SCOPED_TRACE(cell.what);
            w.Show(cell.tab);
            const int row = cell.row();
            if (row == 0) continue;  // no bill items in quota pricing
            const std::string held = cell.held();
            for (const std::string& text : typed) {
                SCOPED_TRACE('"' + text + '"');
                TypeRefusedFormula(w, row, cell.col, text);
                EXPECT_EQ(cell.held(), held);
                EXPECT_EQ(s.Figures(), before);
            }
            EXPECT_EQ(project_rows::RowTexts(w.grid), FreshRows(w, cell.tab));
        }
        EXPECT_EQ(ReopenedFigures(w), before);

        // The analysis's own names, the building area and the constants go in.
        const int row = ShowQuota(w, *quota);
        Messages(w);
        w.Type(row, 4, "2*pi+1+GCL+JZMJ*0");
        EXPECT_EQ(Messages(w), std::vector<std::string>{});
        EXPECT_EQ(w.Text(row, 4), "7.283");
        // The programs are worked out again when their table is looked at.
        w.Show(kTabCostProgram);
        EXPECT_EQ(s.Figures(), ReopenedFigures(w));

        // A conversion coefficient.
        CQuotaConvertDlg dlg;
        OpenOneLineConversion(w, dlg);
        const std::string coefficient = dlg.m_pQuota->m_strUnitCoef;
        for (const char* text : {"*GCSTF", "*YL", "*a", "*f(2)"}) {
            SCOPED_TRACE(text);
            dlg.m_strUnitCoef = text;
            dlg.OnChangeCoefficient();
            EXPECT_EQ(dlg.m_pQuota->m_strUnitCoef, coefficient);
            EXPECT_FALSE(dlg.OnEndCoefficientEdit());
            EXPECT_EQ(dlg.m_pQuota->m_strUnitCoef, coefficient);
            ASSERT_EQ(Messages(w).size(), 1u);
        }
        dlg.m_strUnitCoef = "*1.1";
        dlg.OnChangeCoefficient();
        EXPECT_EQ(dlg.m_pQuota->m_strUnitCoef, "*1.1");

        EvalFormula("#");
    }
}

// A text typed where a figure belongs, and what it must give there.
struct TypedCase {
    std::string typed{};
    // What the refusal in a formula cell names (its first “…”); empty when
    // the text is an amount and is taken.
    std::string named{};
    double quantity = 0;  // what a quantity cell takes it as
    // What the refusal of 建筑面积 names; empty when the area takes it.
    std::string areaNamed{};
    double area = 0;                    // the figure JZMJ then
    std::string namedBeyondPrograms{};  // what a cell that is no program row names instead
    // What the project keeps of a taken area when it is not the text's
    // ASCII form: a note stays as typed.
    std::string areaKept{};
    bool taken() const { return named.empty(); }
    std::string AreaKept() const { return areaKept.empty() ? AsciiForms(typed) : areaKept; }
    const std::string& NamedIn(bool program) const
    {
        return program || namedBeyondPrograms.empty() ? named : namedBeyondPrograms;
    }
};

// The sample as the program opens it: unchanged until something is typed.
void AsOpened(Sample& s)
{
    s.w.doc.m_strPathName = s.path;
    s.w.doc.TakeUnchangedState();
}

// The thing a reason names: the text inside its first “…”.
std::string Named(const std::string& reason)
{
    const std::size_t open = reason.find("“");
    const std::size_t close = reason.find("”", open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return reason.substr(open + 3, close - open - 3);
}

std::vector<TypedCase> TypedCases()
{
    std::vector<TypedCase> cases{
        // A sign after its value: "!" is Shift+1 and "~" Shift+`, beside the digits.
        {"5~", "~", 0, "~"},
        {"5!", "!", 0, "!"},
        {"2*3~", "~", 0, "*"},
        {"5~*2", "~", 0, "~"},
        {"(1+2)~", "~", 0, "("},
        {"FY1~", "~", 0, "FY1"},
        {"5!*2", "!", 0, "!"},
        {"FY1+FY3~", "~", 0, "FY1"},
        {"5~ ", "~", 0, "~"},
        // An empty statement or group, a bracket right after a value.
        {"6;", ";", 0, ";"},
        {"*5;", "*", 0, "*"},
        {"()", "()", 0, "("},
        {"5(2*)", "(", 0, "("},
        {"2(5^)", "(", 0, "("},
        {"3(1+)", "(", 0, "("},
        {"FY1(2*)", "(", 0, "FY1"},
        {"GCSTF(5^)", "(", 0, "GCSTF", 0, "GCSTF"},
        {"1(2)", "(", 0, "("},
        {"2(3)", "(", 0, "("},
        // Units, words and what is no part of an amount.
        {"12m2", "m2", 0, "", 12},
        {"560m2", "m2", 0, "", 560},
        {"5*m", "m", 0, "*"},
        {"12abc", "abc", 0, "abc"},
        {"1,000", ",", 0, ","},
        {"1 000", "000", 0, "000"},
        {".5", ".5", 0, "."},
        {"3..5", ".", 0, "."},
        {"(1+2", ")", 0, "("},
        {"1+2)", ")", 0, "+"},
        {"1e400", "1e400", 0, "e400"},
        {"5%0", "%", 0, "%"},
        {"(5)-2", "-", 0, "("},
        {"sqrt", "sqrt", 0, "sqrt"},
        {"pow(2)", "pow", 0, "pow"},
        {"sqrt(1,2)", "sqrt", 0, "sqrt"},
        {"12平方米", "平方米", 0, "", 12},
        // After an area's number, a unit or a word (Chinese characters,
        // letters, a sign of a square) begins the rest; a sign is none.
        {"12㎡", "㎡", 0, "", 12},
        {"12平方m", "平方", 0, "", 12},
        {"12……", "……", 0, "……"},
        {"12·m", "·", 0, "·"},
        {"12—", "—", 0, "—"},
        {"12°", "°", 0, "°"},
        {"12m·", "m", 0, "m"},  // metres, a length
        {"12φ", "φ", 0, "φ"},
        {"12→m2", "→", 0, "→"},
        // A word, product or sign that makes the area another figure; a
        // unit, then anything as a note, or a note in words or brackets.
        {"1.2万㎡", "万㎡", 0, "万"},
        {"12000㎡", "㎡", 0, "", 12000},
        {"1.2万平方米", "万平方米", 0, "万"},
        {"1.5万", "万", 0, "万"},
        {"3千平米", "千平米", 0, "千"},
        {"3亩", "亩", 0, "亩"},
        {"30x40", "x40", 0, "x"},
        {"30 x 40", "x", 0, "x"},
        {"12.5X8", "X8", 0, "X"},
        {"30m x 40m", "m", 0, "x"},
        {"３０×４０", "", 1200, "×"},
        {"0x1f", "", 31, "x"},
        {"-1200", "", -1200, "-"},
        {"-1260m2", "m2", 0, "-"},
        {"1200㎡(地上)", "㎡", 0, "", 1200},
        {"1200平方米（含地下室）", "平方米", 0, "", 1200, "", "1200平方米（含地下室）"},
        {"1200 m2（地上）", "m2", 0, "", 1200, "", "1200 m2（地上）"},
        {"1200(m2)", "(", 0, "", 1200},
        {"1200（ｍ２）", "（", 0, "", 1200, "", "1200（ｍ２）"},
        {"1200m2,", "m2", 0, "", 1200},
        {"1200㎡。", "㎡", 0, "", 1200, "", "1200㎡。"},
        {"1200平方米/栋", "平方米", 0, "", 1200},
        {"1200平方米、地上", "平方米、地上", 0, "", 1200},
        {"1200m2 地上", "m2", 0, "", 1200},
        {"1200 地上", "地上", 0, "", 1200},
        {"1200（地上）", "（", 0, "", 1200, "", "1200（地上）"},
        {"1200(2)", "(", 0, "("},
        {"1200,", ",", 0, ","},
        // A minus whose grouping by the evaluator gives another figure: a
        // number after it closes at once and works out what is pending
        // ("3*(-2+1)" would be -5, "-(2+3)" 1); before a name, a function or
        // a bracket it covers what follows ("-FY1+2" is -(FY1+2)). Where
        // working early changes nothing, it is taken.
        {"-(2+3)", "-", 0, "-"},
        {"1+-(2+3)", "-", 0, "+"},
        {"-(1+2)*3", "-", 0, "-"},
        {"2*-(3+1)", "-", 0, "*"},
        {"-(-2+3)", "-", 0, "-"},
        {"3*(-2+1)", "-", 0, "*"},
        {"1-(-2)*3", "-", 0, "-"},
        {"abs(-2+1)", "-", 0, "abs"},
        {"2+-3*4", "-", 0, "+"},
        {"pow(2,-3+1)", "-", 0, "pow"},
        {"-FY1+2", "-", 0, "-"},
        {"2*-FY1+1", "-", 0, "*"},
        {"-sqrt(4)+1", "-", 0, "-"},
        {"--(2+3)", "", 5, "-"},
        {"2*(-3)", "", -6, "*"},
        {"2*(-3)+1", "", -5, "*"},
        {"-2+1", "", -1, "-"},
        {"2*-3+1", "", -5, "*"},
        {"-3*4", "", -12, "-"},
        {"(-3)", "", -3, "("},
        {"pow(2,-3)", "", 0.125, "pow"},
        {"-FY1*2+FY1*2+1", "", 1, "-"},
        {"3*(0-2+1)", "", -3, "*"},
        {"~-( 2 + 3 )", "", 4, "~"},  // the evaluator's ~(-(2+3)) is the figure written
        {"pow(-(2+3),2)", "-", 0, "pow"},
        {"－（２＋３）", "－", 0, "－"},
        {"0-(2+3)", "", -5, "-"},
        {"2*(0-(3+1))", "", -8, "*"},
        {"-(2)*3", "", -6, "-"},
        {"-(-2)", "", 2, "-"},
        {"-sqrt(4)", "", -2, "-"},
        {"-(FY1-FY1+1)", "", -1, "-"},
        // A refusal quotes and names what was typed.
        {"2×", "×", 0, "×"},
        {"（1+2", ")", 0, "（"},
        {"6÷", "÷", 0, "÷"},
        // Assignments, statements and the calculator's commands.
        {"=5", "=", 0, "="},
        {"5=", "=", 0, "="},
        {"5+=1", "+=", 0, "+"},
        {"FIX=3", "FIX", 0, "FIX"},
        {"hex(255)", "hex", 0, "hex"},
        {"fix(2)", "fix", 0, "fix"},
        {"m", "m", 0, "m"},
        {"@", "@", 0, "@"},
        {"#", "#", 0, "#"},
        {"$", "$", 0, "$"},
        {"?", "?", 0, "?"},
        // Amounts: the operators between two values, the signs before one,
        // the functions, full-width forms and the signs × and ÷.
        {"6&3", "", 2, "&"},
        {"5>3", "", 1, ">"},
        {"2×3", "", 6, "×"},
        {"6÷4", "", 1.5, "÷"},
        {"（１＋２）×２", "", 6, "（"},
        {"１２", "", 12, "", 12},
        {"１２６０ｍ２", "ｍ２", 0, "", 1260},
        {" ( 1 + 2 ) * 2 ", "", 6, "("},
        {"-2*-3", "", 6, "-"},
        {"!0", "", 1, "!"},
        {"~-3", "", 2, "~"},
        {"pow(2,3)+sqrt(16)", "", 12, "pow"},
        // A power of ten is a figure, but no area: it is refused there as
        // "万" is.
        {"1e2", "", 100, "e2"},
        {"5<=3", "", 0, "<"},
    };
    // Every binary operator without its operand: at the end, before a
    // closing bracket and before another operator.
    const auto lacking = [&cases](const std::string& typed, const std::string& op) {
        cases.push_back({typed, op, 0, typed[0] == '(' ? "(" : op.substr(0, 1)});
    };
    for (const char* op : {"+", "-", "*", "/", "%", "&", "|", "^", "<", ">", "==", "!=", "<=", ">="}) {
        lacking(std::string("5") + op, op);
        lacking(std::string("(5") + op + ")+1", op);
        if (std::string(op) != "-") lacking(std::string("5") + op + "*2", op);  // "5--2" is 5 minus -2
    }
    for (const TypedCase& c : std::vector<TypedCase>{{"2*3^", "^", 0, "*"},
                                                     {"1+2^", "^", 0, "+"},
                                                     {"1-2|", "|", 0, "-"},
                                                     {"1+2*3&", "&", 0, "+"},
                                                     {"1+2^^3", "^", 0, "+"}})
        cases.push_back(c);
    return cases;
}

// A quota of the sample in its conversion dialog, opened on the window's grid.
void OpenConversion(ViewWorld& w, CQuotaConvertDlg& dlg, CQDDEO& quota)
{
    dlg.m_pFrame = &w.frame;
    dlg.m_pDoc = &w.doc;
    dlg.m_pGrid = &w.grid;
    dlg.m_pQuota->CopyFrom(quota);
    dlg.m_pQuota->m_pParentItem = quota.m_pParentItem;
    dlg.m_pQuota->m_pParentPart = quota.m_pParentPart;
    dlg.OnInitDialog();
}

// A second window of the sample, on 工程造价 while the first is typed into.
struct OtherWindow {
    CXTGridCtrl grid;
    explicit OtherWindow(ViewWorld& w)
    {
        grid.m_pApp = &w.app;
        grid.m_pDoc = &w.doc;
        grid.m_pFrame = &w.frame;
        grid.FillFeeCategoryLists();
        grid.FillPartCategories();
        grid.FillMeasureElementNames();
        w.doc.AddView(&grid);
        grid.PriceStaleTables();
        grid.m_nCurTab = kTabCostProgram;
        grid.RefreshTable();
    }
};

// Every text of the table typed into every kind of cell a figure is typed
// into, through the grid's end of edit or the dialog's field: an amount is
// taken and priced as a fresh pricing of the saved project prices it; any
// other text is refused, naming in words the first thing that is no part of
// an amount there, and the old text, every figure, the other window and the
// project's unchanged state stay.
TEST(TypedFormulas, EveryTypedCellTakesAnAmountOrNamesWhatIsNot)
{
    const std::vector<TypedCase> cases = TypedCases();
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        PriceWithRiskRate(s);
        ViewWorld& w = s.w;
        for (const auto& item : w.doc.m_pMeasure2List) item->m_nKind |= 1;
        for (const auto& item : w.doc.m_pSporadicList) item->m_nKind |= 1;
        OtherWindow other(w);
        CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地
        ASSERT_NE(quota, nullptr);
        const auto otherRows = [&] { return project_rows::RowTexts(other.grid); };
        for (const FormulaCell& cell : FormulaCells(w, *quota, true)) {
            SCOPED_TRACE(cell.what);
            const bool program = cell.col == 3;
            const bool quantity = cell.tab == kTabBill || cell.tab == kTabMeasure2 || cell.tab == kTabSporadic;
            // Refused texts first, on the project as it was saved.
            for (bool taken : {false, true}) {
                for (const TypedCase& c : cases) {
                    if (c.taken() != taken) continue;
                    SCOPED_TRACE('"' + c.typed + '"');
                    w.Show(cell.tab);
                    const int row = cell.row();
                    if (row == 0) break;  // no bill items in quota pricing
                    ASSERT_GT(row, 0);
                    const std::string held = cell.held();
                    const std::string shown = w.Text(row, cell.col);
                    const auto before = s.Figures();
                    if (!taken) AsOpened(s);
                    TypeIntoCell(w.grid, row, cell.col, c.typed);
                    const auto told = Messages(w);
                    if (taken) {
                        EXPECT_EQ(told, std::vector<std::string>{});
                        EXPECT_EQ(cell.held(), AsciiForms(c.typed));
                        if (quantity) {
                            EXPECT_EQ(w.Text(row, cell.col), FormatFixed(c.quantity, 3));
                        }
                    } else {
                        ASSERT_EQ(told.size(), 1u);
                        const std::string head = CXTGridCtrl::FormulaRefusedText(c.typed, "");
                        ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
                        const std::string reason = told[0].substr(head.size());
                        EXPECT_TRUE(InWords(reason)) << reason;
                        EXPECT_EQ(Named(reason), c.NamedIn(program)) << reason;
                        EXPECT_EQ(cell.held(), held);
                        EXPECT_EQ(w.Text(row, cell.col), shown);
                        EXPECT_EQ(s.Figures(), before);
                        EXPECT_FALSE(w.doc.IsModified());
                    }
                    EXPECT_EQ(project_rows::RowTexts(w.grid), FreshRows(w, cell.tab));
                    EXPECT_EQ(otherRows(), FreshRows(w, kTabCostProgram));
                }
            }
            EXPECT_EQ(s.Figures(), ReopenedFigures(w));
        }
    }
}

// The coefficients of the conversion dialog and a line of its grid: a
// coefficient goes on from the value it is appended to, so it begins with an
// operator and the rest is an amount; a refused one leaves the working copy
// and its figures as they were.
TEST(TypedFormulas, ConversionCoefficientsAndLinesTakeAnAmountOrNameWhatIsNot)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    ViewWorld& w = s.w;
    CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地, 综合单价 207.35
    ASSERT_NE(quota, nullptr);
    std::vector<TypedCase> coefficients{
        {"(2*)", "("},        {"(5^)", "("}, {"(2|)", "("}, {"1(2)", "1"},   {"1.1", "1"},          {"~1", "~"},
        {"*1~", "~"},         {"*5;", ";"},  {"*()", "()"}, {"*2×3", "", 6}, {"*2", "", 2},         {"-0.1", "", 0.9},
    };
    // The texts of the table refused in a formula cell, as what follows "*".
    for (const TypedCase& c : TypedCases())
        if (!c.taken() && c.typed.find_first_of("=#$?@") == std::string::npos && c.typed[0] != '*' &&
            c.typed[0] != '(')
            coefficients.push_back({"*" + c.typed, c.NamedIn(false)});
    for (const TypedCase& c : coefficients) {
        SCOPED_TRACE('"' + c.typed + '"');
        CQuotaConvertDlg dlg;
        w.Show(kTabBill);
        OpenConversion(w, dlg, *quota);
        ASSERT_EQ(FormatFixed(dlg.m_pQuota->m_dUnitPrice, 2), "207.35");
        for (std::string* field : {&dlg.m_strUnitCoef, &dlg.m_strLabourCoef}) {
            const std::string old = *field;
            *field = c.typed;
            dlg.OnChangeCoefficient();
            const bool ended = dlg.OnEndCoefficientEdit();
            const auto told = Messages(w);
            if (c.taken()) {
                EXPECT_TRUE(ended);
                EXPECT_EQ(told, std::vector<std::string>{});
                EXPECT_EQ(*field, AsciiForms(c.typed));
                *field = old;
                dlg.OnChangeCoefficient();
                EXPECT_TRUE(dlg.OnEndCoefficientEdit());
                continue;
            }
            EXPECT_FALSE(ended);
            ASSERT_EQ(told.size(), 1u);
            const std::string head = CXTGridCtrl::FormulaRefusedText(c.typed, "");
            ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
            const std::string reason = told[0].substr(head.size());
            EXPECT_TRUE(InWords(reason)) << reason;
            EXPECT_EQ(Named(reason), c.named) << reason;
            EXPECT_EQ(*field, old);
            EXPECT_EQ(FormatFixed(dlg.m_pQuota->m_dUnitPrice, 2), "207.35");
        }
        // The content of a line of the grid, as the person types it there.
        if (c.typed[0] != '*') continue;
        const std::string content = c.typed.substr(1);
        CQuotaConvertDlg lines;
        OpenOneLineConversion(w, lines);
        const std::string shown = lines.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent);
        TypeIntoCell(lines.m_grid, 1, CQuotaConvertGrid::kColContent, content);
        const auto told = Messages(w);
        if (c.taken()) {
            EXPECT_EQ(told, std::vector<std::string>{});
            EXPECT_EQ(lines.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), FormatFixed(c.quantity, 5));
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(Named(told[0]), c.named) << told[0];
        EXPECT_EQ(lines.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), shown);
    }
}

// A text the evaluator works out in another order than written (a
// comparison after a sum, a product before a "+" in a bracket), typed into
// every cell a figure is typed into and as a conversion coefficient: the
// refusal quotes what was typed, never the text it is appended to, and
// offers a way of writing it; that way typed in the same place is taken with
// the figure written.
TEST(TypedFormulas, AnOrderRefusalQuotesWhatWasTypedAndOffersAWayThatIsTaken)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    PriceWithRiskRate(s);
    ViewWorld& w = s.w;
    for (const auto& item : w.doc.m_pMeasure2List) item->m_nKind |= 1;
    for (const auto& item : w.doc.m_pSporadicList) item->m_nKind |= 1;
    CQDDEO* quota = QuotaOfCode(w.doc, "101007");  // 平整场地
    ASSERT_NE(quota, nullptr);
    const auto way = [](const std::string& reason) { return OfferedWay(reason); };
    // What was told since the last look: one refusal quoting `typed` as
    // typed and offering `offered`.
    const auto expectRefused = [&](const std::string& typed, const std::string& offered) {
        const auto told = Messages(w);
        ASSERT_EQ(told.size(), 1u);
        const std::string head = CXTGridCtrl::FormulaRefusedText(typed, "");
        ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
        EXPECT_EQ(Named(told[0].substr(head.size())), typed) << told[0];
        EXPECT_EQ(way(told[0]), offered) << told[0];
    };
    const struct {
        std::string typed, way;
        double figure;
    } cells[] = {
        {"(1200-1000>0)*500", "((1200-1000)>0)*500", 500},
        {"（1200－1000＞0）＊500", "（(1200－1000)＞0）＊500", 500},
        {"3+1>5", "(3+1)>5", 0},
        {"0.24*(3.6*2.8-0.9*2.1)", "(3.6*2.8-0.9*2.1)*0.24", 1.9656},
        {"3*(4*5-6)", "(4*5-6)*3", 42},
        // A fee of two rates, one less a rate, a sign before a value, a
        // bracket of one value the evaluator reads a sign after: each way
        // offered is taken by the whole commit of the cell.
        {"(1200-1000>0)*500+(1200-1000<=0)*300", "(0<1200-1000)*500+(0>=1200-1000)*300", 500},
        {"100-(1200-1000>0)*50", "100-(0<1200-1000)*50", 50},
        {"!0+1", "(!0)+1", 2},
        {"~5+1", "(~5)+1", -5},
        {"(1200)-1000>0", "(1200-1000)>0", 1},
        // The fee of two rates with its difference bracketed; a bracket
        // right after a bracket.
        {"((1200-1000)>0)*500+((1200-1000)<=0)*300", "(0<1200-1000)*500+(0>=1200-1000)*300", 500},
        {"1+((2+3)*2)*3", "1+(0+(2+3)*2)*3", 31},
    };
    for (const FormulaCell& cell : FormulaCells(w, *quota, true)) {
        SCOPED_TRACE(cell.what);
        const bool quantity = cell.tab == kTabBill || cell.tab == kTabMeasure2 || cell.tab == kTabSporadic;
        for (const auto& c : cells) {
            SCOPED_TRACE(c.typed);
            w.Show(cell.tab);
            const int row = cell.row();
            if (row == 0) break;  // no bill items in quota pricing
            const std::string held = cell.held();
            TypeIntoCell(w.grid, row, cell.col, c.typed);
            ASSERT_NO_FATAL_FAILURE(expectRefused(c.typed, c.way));
            EXPECT_EQ(cell.held(), held);
            TypeIntoCell(w.grid, row, cell.col, c.way);
            EXPECT_EQ(Messages(w), std::vector<std::string>{});
            EXPECT_EQ(cell.held(), AsciiForms(c.way));
            if (quantity) {
                EXPECT_EQ(w.Text(row, cell.col), FormatFixed(c.figure, 3));
            }
        }
    }
    // A coefficient goes on from the value it is appended to ("1 " or "HL "
    // before it, another coefficient around it): only what was typed is
    // quoted and written otherwise.
    const struct {
        std::string typed, way;
    } coefficients[] = {
        {"*(0.05*2+1)", "*(1+0.05*2)"},
        {"*1+(2)*3", "*1+2*3"},
        {"＊（0.05＊2＋1）", "＊（1＋0.05＊2）"},
        {"*2*(0.5*2+1)", "*2*(1+0.5*2)"},
        // Taken after both heads and beside the other coefficients.
        {"*(JZMJ-1000>0)*2", "*(0<JZMJ-1000)*2"},
        {"+(HL-1>0)*2", "+(0<HL-1)*2"},
        {"*!0+1", "*(!0)+1"},
        {"*((JZMJ-1000)>0)*2+((JZMJ-1000)<=0)*3", "*(0<JZMJ-1000)*2+(0>=JZMJ-1000)*3"},
        {"*!abs(HL-1)*2", "*(!abs(HL-1))*2"},
    };
    for (const auto& c : coefficients) {
        SCOPED_TRACE(c.typed);
        CQuotaConvertDlg dlg;
        w.Show(kTabBill);
        OpenConversion(w, dlg, *quota);
        const std::string price = FormatFixed(dlg.m_pQuota->m_dUnitPrice, 2);
        for (std::string* field : {&dlg.m_strUnitCoef, &dlg.m_strLabourCoef}) {
            const std::string old = *field;
            *field = c.typed;
            dlg.OnChangeCoefficient();
            EXPECT_FALSE(dlg.OnEndCoefficientEdit());
            ASSERT_NO_FATAL_FAILURE(expectRefused(c.typed, c.way));
            EXPECT_EQ(*field, old);
            EXPECT_EQ(FormatFixed(dlg.m_pQuota->m_dUnitPrice, 2), price);
            *field = AsciiForms(c.way);
            dlg.OnChangeCoefficient();
            EXPECT_TRUE(dlg.OnEndCoefficientEdit());
            EXPECT_EQ(Messages(w), std::vector<std::string>{});
            EXPECT_EQ(*field, AsciiForms(c.way));
            *field = old;
            dlg.OnChangeCoefficient();
            EXPECT_TRUE(dlg.OnEndCoefficientEdit());
        }
    }
}

// `typed` into 建筑面积 of a project opened with the area "500": taken, with
// `named` empty, as the text `kept` and the figure JZMJ `area`; else refused
// in words naming `named`, the area and the project as they were.
void ExpectAreaTyped(Sample& s, const std::string& typed, const std::string& named, const std::string& kept,
                     double area)
{
    ViewWorld& w = s.w;
    constexpr int kAreaRow = 12, kAreaCol = 4;
    w.doc.m_strArea = "500";
    w.Show(kTabOverview);
    AsOpened(s);
    TypeIntoCell(w.grid, kAreaRow, kAreaCol, typed);
    const auto told = Messages(w);
    if (named.empty()) {
        EXPECT_EQ(told, std::vector<std::string>{});
        EXPECT_EQ(w.doc.m_strArea, kept);
        EXPECT_EQ(w.Text(kAreaRow, kAreaCol), kept);
        EXPECT_EQ(ProjectArea(w.doc), area);
        return;
    }
    ASSERT_EQ(told.size(), 1u);
    const std::string head = CXTGridCtrl::AreaRefusedText(typed, "");
    ASSERT_EQ(told[0].rfind(head, 0), 0u) << told[0];
    EXPECT_TRUE(InWords(told[0].substr(head.size())));
    EXPECT_EQ(Named(told[0].substr(head.size())), named) << told[0];
    EXPECT_EQ(w.doc.m_strArea, "500");
    EXPECT_EQ(w.Text(kAreaRow, kAreaCol), "500");
    EXPECT_FALSE(w.doc.IsModified());
}

// 建筑面积 is a number that may carry a unit: each text of the table is
// taken as its figure JZMJ or refused naming what is no number or unit.
TEST(TypedArea, EveryTextOfTheTableIsAnAreaOrNamesWhatIsNot)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    for (const TypedCase& c : TypedCases()) {
        SCOPED_TRACE('"' + c.typed + '"');
        ASSERT_NO_FATAL_FAILURE(ExpectAreaTyped(s, c.typed, c.areaNamed, c.AreaKept(), c.area));
    }
}

// After the area's number, and after its unit, what would make the area
// another figure is refused naming it as typed, the area kept: a sign of
// arithmetic before a figure, a unit other than square metres. Beside each
// refusal its twin is taken: a note in words or brackets, square metres as
// each input method writes them.
TEST(TypedArea, ArithmeticAfterTheUnitAndOtherUnitsAreRefusedNotesTaken)
{
    Sample s(kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    const struct {
        const char* typed;
        const char* named;  // what the refusal names; empty: taken
        const char* kept;   // the project's text of a taken area
        double area;        // JZMJ then
    } cases[] = {
        // A sign before a figure after the unit, in each way it is typed.
        {"600㎡×2", "×", "", 0},
        {"600㎡", "", "600㎡", 600},
        {"1200㎡+300㎡", "+", "", 0},
        {"1200㎡-300㎡", "-", "", 0},
        {"1200㎡-地下室", "", "1200㎡-地下室", 1200},
        {"1200㎡/2", "/", "", 0},
        {"1200平方米/栋", "", "1200平方米/栋", 1200},
        {"600平方米*2层", "*", "", 0},
        {"600平方米×两层", "×", "", 0},
        {"600平方米，2层", "", "600平方米，2层", 600},
        {"1260m2x3", "x", "", 0},
        {"1260M2X3", "X", "", 0},
        {"1260m2xx", "", "1260m2xx", 1260},
        {"1200 m2 ×2", "×", "", 0},
        {"1200 m2 × ( 2 )", "×", "", 0},
        {"1200㎡×-2", "×", "", 0},
        {"1200m2-5", "-", "", 0},
        {"1200m2 5栋", "", "1200m2 5栋", 1200},
        {"６００㎡×２", "×", "", 0},
        {"1200㎡＋300㎡", "＋", "", 0},
        {"1200㎡－300", "－", "", 0},
        {"1200㎡＊2", "＊", "", 0},
        {"1200㎡／2", "／", "", 0},
        {"1200㎡　×　２", "×", "", 0},
        {"1200平米×2", "×", "", 0},
        {"1200平方×2", "×", "", 0},
        {"1200m^2*2", "*", "", 0},
        {"1200(m2)×2", "×", "", 0},
        {"1200㎡(地上)+300㎡(地下)", "+", "", 0},
        {"1200（地上）＋300", "＋", "", 0},
        {"1200㎡(地上)", "", "1200㎡(地上)", 1200},
        {"1200平方米（含地下室）", "", "1200平方米（含地下室）", 1200},
        {"1200 m2（地上）", "", "1200 m2（地上）", 1200},
        {"1200m2 地上", "", "1200m2 地上", 1200},
        {"1200㎡（2栋）", "", "1200㎡（2栋）", 1200},
        // A sum or product further on in a note; beside it, a note in
        // brackets and a dash.
        {"600㎡ 地上×2", "×", "", 0},
        {"600平方米地上*2层", "*", "", 0},
        {"1200 地上+300", "+", "", 0},
        {"1200m2 地上 x 2", "x", "", 0},
        {"1200㎡（地上900+地下300）", "", "1200㎡（地上900+地下300）", 1200},
        {"1200㎡ 1-3层", "", "1200㎡ 1-3层", 1200},
        {"1200平方米，地下-1层", "", "1200平方米，地下-1层", 1200},
        {"1200m2 max2", "", "1200m2 max2", 1200},
        // Square metres as they are typed.
        {"１２００Ｍ２", "", "1200M2", 1200},
        {"1200　m2", "", "1200 m2", 1200},
        {"1200平米", "", "1200平米", 1200},
        {"1200平方", "", "1200平方", 1200},
        {"1200m^2", "", "1200m^2", 1200},
        {"1200 sqm", "", "1200 sqm", 1200},
        {"1200SQM", "", "1200SQM", 1200},
        {"1200sqm2", "sqm2", "", 0},
        // The product sign an input method gives for the ` key, after the
        // unit as after the number (the other signs of a product are no
        // GBK characters: the cell refuses them first); a sign with nothing
        // after it; a power of ten, as a word of magnitude. Beside them, the
        // sign inside a note.
        {"600㎡·2", "·", "", 0},
        {"600m2·2层", "·", "", 0},
        {"600·2", "·", "", 0},
        {"600 · 2", "·", "", 0},
        {"1200㎡×", "×", "", 0},
        {"1200㎡x", "x", "", 0},
        {"1200㎡ + ", "+", "", 0},
        {"1200(地上)×", "×", "", 0},
        {"1200×", "×", "", 0},
        {"1200e2", "e2", "", 0},
        {"1200E+2", "E+2", "", 0},
        {"１２００ｅ２", "ｅ２", "", 0},
        {"1.2e3㎡", "e3", "", 0},
        {"1.2万", "万", "", 0},
        {"1200㎡（地上·地下）", "", "1200㎡（地上·地下）", 1200},
        {"1200㎡ 地上·地下", "", "1200㎡ 地上·地下", 1200},
        // Another unit than square metres, and a note beside it.
        {"1200ha", "ha", "", 0},
        {"1200ＨＡ", "ＨＡ", "", 0},
        {"1200 sqft", "sqft", "", 0},
        {"1200GFA", "GFA", "", 0},
        {"1200(GFA)", "", "1200(GFA)", 1200},
        {"1200米", "米", "", 0},
        {"1200 米", "米", "", 0},
        {"1200m", "m", "", 0},
        {"1200km", "km", "", 0},
        {"1200千米", "千米", "", 0},
        {"1200平方公里", "平方公里", "", 0},
        {"1200平方厘米", "平方厘米", "", 0},
        {"1200m3", "m3", "", 0},
        {"1200立方米", "立方米", "", 0},
        {"1200㎞", "㎞", "", 0},
        {"1200延米", "延米", "", 0},
        {"1200亩", "亩", "", 0},
        {"1200（亩）", "亩", "", 0},
        {"1200 地上", "", "1200 地上", 1200},
        {"1200（地上）", "", "1200（地上）", 1200},
        {"1200 公共部分", "", "1200 公共部分", 1200},
        {"1200平", "", "1200平", 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_NO_FATAL_FAILURE(ExpectAreaTyped(s, c.typed, c.named, c.kept, c.area));
        // A refusal leaves the figure too.
        if (*c.named != 0) {
            EXPECT_EQ(ProjectArea(s.w.doc), 500);
        }
    }
}

// Every formula cell of the shown table whose record holds a formula: its
// record, column and text.
struct StoredFormula {
    const CObject* record;
    int col;
    std::string text;
};

std::vector<StoredFormula> StoredFormulas(ViewWorld& w)
{
    std::vector<StoredFormula> found;
    for (int r = 1; r < w.grid.GetRowCount(); ++r) {
        const CObject* record = w.grid.RowRecord(r);
        if (const auto* q = dynamic_cast<const CQDDEO*>(record)) found.push_back({record, 4, q->m_strQuantityExpr});
        else if (const auto* i = dynamic_cast<const CQDXMO*>(record)) found.push_back({record, 4, i->m_strQuantityExpr});
        else if (const auto* f = dynamic_cast<const CGLFO*>(record)) found.push_back({record, 4, f->m_strBase});
        else if (const auto* z = dynamic_cast<const CZJO*>(record)) found.push_back({record, 3, z->m_strFormula});
    }
    // Nothing typed is no formula.
    std::erase_if(found, [](const StoredFormula& f) { return CXTGridCtrl::NothingTyped(f.text); });
    return found;
}

// Every formula both samples hold, and every program of the shipped
// templates, is an amount where it stands: typed again it is taken, and
// every figure stays as the file gave it.
TEST(TypedFormulas, EveryFormulaTheSamplesAndTemplatesHoldIsTakenWhenTyped)
{
    const auto retypeEvery = [](Sample& s, int tab) -> std::size_t {
        ViewWorld& w = s.w;
        w.Show(kTabCostProgram);
        const double cost = w.doc.m_dCostComputed;
        w.Show(tab);
        const std::vector<StoredFormula> formulas = StoredFormulas(w);
        for (const StoredFormula& f : formulas) {
            SCOPED_TRACE("tab " + std::to_string(tab) + " \"" + f.text + '"');
            w.Show(tab);
            // A blank after it: the text changes, the amount does not.
            TypeIntoCell(w.grid, w.Row(f.record), f.col, f.text + " ");
            EXPECT_EQ(Messages(w), std::vector<std::string>{});
        }
        w.Show(kTabCostProgram);
        EXPECT_EQ(w.doc.m_dCostComputed, cost);
        return formulas.size();
    };
    std::size_t typed = 0;
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        Sample s(name);
        REQUIRE_SAMPLES(s, s);
        PriceWithRiskRate(s);
        for (const auto& item : s.w.doc.m_pMeasure2List) item->m_nKind |= 1;
        for (const auto& item : s.w.doc.m_pSporadicList) item->m_nKind |= 1;
        for (const auto& part : s.w.doc.m_pPartList) {
            part->m_nKind |= 1;
            for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
        }
        const auto before = s.Figures();
        for (int tab : {kTabBill, kTabMeasure2, kTabSporadic, kTabFeeRates, kTabMeasureProgram, kTabOtherProgram,
                        kTabFeeProgram, kTabCostProgram})
            typed += retypeEvery(s, tab);
        s.w.Type(7, 2, s.w.doc.m_strRiskBase + " ");
        EXPECT_EQ(Messages(s.w), std::vector<std::string>{});
        EXPECT_EQ(s.Figures().at("cost"), before.at("cost"));

        // The programs of every template 系统库 ships, each in its table.
        CKORVANTEDoc& doc = s.w.doc;
        const struct {
            const char* extension;
            int tab;
            ProgramIndex program;
            void (CKORVANTEDoc::*load)();
        } kinds[] = {{".CSM", kTabMeasureProgram, kProgMeasure, &CKORVANTEDoc::LoadMeasureProgram},
                     {".QTM", kTabOtherProgram, kProgOther, &CKORVANTEDoc::LoadOtherProgram},
                     {".GFM", kTabFeeProgram, kProgFee, &CKORVANTEDoc::LoadFeeProgram},
                     {".ZJM", kTabCostProgram, kProgCost, &CKORVANTEDoc::LoadCostProgram}};
        for (const auto& entry : std::filesystem::directory_iterator(s.w.app.m_strLibDir)) {
            const std::string file = entry.path().filename().string();
            for (const auto& kind : kinds) {
                if (!file.ends_with(kind.extension)) continue;
                SCOPED_TRACE(file);
                doc.m_strProgFiles[kind.program] = file;
                (doc.*kind.load)();
                s.w.grid.RecalculateProject();
                typed += retypeEvery(s, kind.tab);
            }
        }
    }
    EXPECT_GT(typed, 100u);
}

// A formula read from a file keeps the evaluator's rules, whatever a typed
// one may be: a missing operand is filled with the largest number, a sign
// after its value, a bracket after a value and a minus before a bracket are
// read as the rules read them, and the figure they give stands. The same
// texts typed are refused.
TEST(TypedFormulas, AFileFormulaKeepsTheRulesFigure)
{
    EvalFormula("FIX=3");
    VarTable scope{{"FY1", 100}, {"FY3", 20}};
    const std::vector<std::pair<std::string, double>> cases{
        {"5^", -2147483643.0}, {"5&", 0},   {"5>", 1},       {"5%", -3},       {"1*(2|)", HUGE_VAL},
        {"5~", -6},            {"5!", 0},   {"(1+2)~", -4},  {"FY1~", -101},   {"FY1+FY3~", 79},
        {"5(2*)", 10},         {"2(5^)", 7}, {"3(1+)", 4},   {"6;", 0},        {"()", 0},
        {"-(2+3)", 1},         {"1+-(2+3)", 2}, {"2*-(3+1)", -5}, {"-(1+2)*3", 3}, {"3*(-2+1)", -5},
        {"1-(-2)*3", 9},       {"2+-3*4", -4},  {"-FY1+2", -102}};
    for (const auto& [formula, figure] : cases) {
        SCOPED_TRACE(formula);
        const FormulaFigure f = EvalSealedFigure(formula, scope);
        if (std::isfinite(figure)) {
            EXPECT_TRUE(f.ok()) << f.error;
            EXPECT_EQ(f.value, figure);
        } else {
            EXPECT_FALSE(f.ok());
        }
        EXPECT_FALSE(CXTGridCtrl::TypedFigureOver(formula, scope).ok());
    }
}

// ---------------------------------------------------------------------------
// Statutory rates the settings ini does not give

struct RateWorld : Sample {
    static constexpr const char* kIni = "岚澈设置.ini";
    TempFolder folder;

    RateWorld() : Sample("示例工程(清单计价).vq5")
    {
        if (!opened) return;
        const std::string ini = folder.File(kIni);
        std::filesystem::copy_file(w.app.m_strIniPath, ini);
        w.app.m_strIniPath = ini;
    }
    void Ini(const std::string& section, const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, w.app.m_strIniPath));
    }
};

TEST(StatutoryRates, AMissingRateIsToldOnceNamingSectionAndKey)
{
    RateWorld r;
    REQUIRE_SAMPLES(r, r);
    ViewWorld& w = r.w;
    // Opened with every rate there: nothing to tell.
    w.grid.TellUnsetRates();
    EXPECT_TRUE(w.prompts.messages.empty());
    const std::string taxKey = w.doc.m_strTaxArea;
    ASSERT_FALSE(taxKey.empty());

    // The 税金 section renamed: the tax prices as 0, and the person is told
    // when the project is opened, once.
    std::string ini = r.folder.Read(RateWorld::kIni);
    const std::string section = Utf8ToGbk("[税金]");
    ASSERT_NE(ini.find(section), std::string::npos);
    ini.replace(ini.find(section), section.size(), Utf8ToGbk("[税金旧]"));
    r.folder.Write(RateWorld::kIni, ini);
    w.grid.RecalculateProject();
    EXPECT_EQ(FormatAmount("%.0f", w.doc.m_dCostComputed), "194129");
    w.grid.TellUnsetRates();
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0], "岚澈设置.ini 中没有 [税金] " + taxKey + " 的费率,按 0 计算。");
    w.grid.TellUnsetRates();
    EXPECT_EQ(w.prompts.messages.size(), 1u);

    // Choosing another labour-insurance class the ini lacks tells it at once.
    w.Show(kTabOverview);
    w.Type(5, 2, "戊类");
    ASSERT_EQ(w.prompts.messages.size(), 2u);
    EXPECT_EQ(w.prompts.messages[1], "岚澈设置.ini 中没有 [劳保费用] 戊类 的费率,按 0 计算。");
    const auto rows = SystemVariableRows(w.doc, w.app.m_strIniPath);
    for (const auto& row : rows)
        if (row.code == "FLLB" || row.code == "FLSJ") { EXPECT_EQ(row.value, kRateNotSet) << row.code; }
}

TEST(StatutoryRates, ARateThatIsNotANumberIsDamagedNotItsLeadingDigits)
{
    RateWorld r;
    REQUIRE_SAMPLES(r, r);
    ViewWorld& w = r.w;
    ASSERT_EQ(w.doc.m_strLabourInsurance, "甲类");
    w.grid.RecalculateProject();
    const double cost = w.doc.m_dCostComputed;
    const double fee = w.doc.m_dFeeProgAmount;
    ASSERT_GT(fee, 0);

    for (const char* text : {"3,55", "3.55%", "nan", "1e308", "inf"}) {
        SCOPED_TRACE(text);
        r.Ini("劳保费用", "甲类", text);
        w.grid.RecalculateProject();
        for (const auto& [code, value] : SystemVariableValues(w.doc, w.app.m_strIniPath))
            if (code == "FLLB") { EXPECT_EQ(value, 0); }
        EXPECT_LT(w.doc.m_dFeeProgAmount, fee);
        w.grid.TellUnsetRates();
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        EXPECT_EQ(w.prompts.messages[0],
                  std::string("岚澈设置.ini 中 [劳保费用] 甲类 的费率 \"") + text + "\" 不是一个数字,按 0 计算。");
        w.prompts.messages.clear();
        for (const auto& row : SystemVariableRows(w.doc, w.app.m_strIniPath))
            if (row.code == "FLLB") { EXPECT_EQ(row.value, std::string(kRateNotANumber) + text + ")"); }
    }
    r.Ini("劳保费用", "甲类", " 3.55 ");
    w.grid.RecalculateProject();
    EXPECT_EQ(w.doc.m_dCostComputed, cost);
}

// An input method's full-width digits: "2005市区" as "２００５市区".
std::string FullWidthDigits(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            out += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + (c - '0')));
        else
            out += c;
    }
    return out;
}

// A tax key written a second time in full-width digits, above or below its
// line, leaves the tax as it was (the line written as the project names it
// holds, as it always did) and is told once, naming both lines; the key
// written once, in full-width digits, is read.
TEST(StatutoryRates, AKeyWrittenTwiceInFullWidthIsToldAndChangesNoFigure)
{
    RateWorld r;
    REQUIRE_SAMPLES(r, r);
    ViewWorld& w = r.w;
    w.grid.RecalculateProject();
    const double cost = w.doc.m_dCostComputed;
    const std::string taxKey = w.doc.m_strTaxArea;
    const std::string original = GbkToUtf8(r.folder.Read(RateWorld::kIni));
    const std::size_t line = original.find("\n" + taxKey + "=");
    ASSERT_NE(line, std::string::npos);
    const std::size_t end = original.find('\n', line + 1);
    const std::string asWritten = original.substr(line + 1, end - line - 1);
    const std::string value = asWritten.substr(taxKey.size() + 1, asWritten.find('\r') - taxKey.size() - 1);
    const std::string fullWidth = FullWidthDigits(taxKey);
    struct Case {
        const char* what;
        std::string text;
        bool told;
    };
    const Case cases[] = {
        {"full-width above", original.substr(0, line + 1) + fullWidth + "=9.99\r\n" + original.substr(line + 1), true},
        {"full-width below", original.substr(0, end + 1) + fullWidth + "=9.99\r\n" + original.substr(end + 1), true},
        {"full-width alone", original.substr(0, line + 1) + fullWidth + "=" + value + "\r\n" + original.substr(end + 1),
         false},
    };
    for (const Case& c : cases) {
        r.folder.Write(RateWorld::kIni, Utf8ToGbk(c.text));
        w.doc.m_toldRates.clear();
        w.prompts.messages.clear();
        w.grid.RecalculateProject();
        EXPECT_EQ(w.doc.m_dCostComputed, cost) << c.what;
        for (int round = 0; round < 2; ++round) w.grid.TellUnsetRates();
        ASSERT_EQ(w.prompts.messages.size(), c.told ? 1u : 0u) << c.what;
        if (!c.told) continue;
        const std::string& told = w.prompts.messages[0];
        EXPECT_EQ(told.rfind("岚澈设置.ini 中 [税金] 第", 0), 0u) << told;
        EXPECT_NE(told.find("\"" + fullWidth + "=9.99\""), std::string::npos) << told;
        EXPECT_NE(told.find("\"" + asWritten.substr(0, asWritten.find('\r')) + "\""), std::string::npos) << told;
        EXPECT_NE(told.find("写的是同一个键,按第"), std::string::npos) << told;
    }
}

// A rate line whose key or "=" an input method spelt otherwise (the
// ideographic space, a full-width "=", full-width digits), above the line
// written as the program writes it or below, in any of the four rates, never
// outranks it: every figure stays as it was, and the lines are told once,
// naming the one priced with. So does a section headed a second time in
// full-width brackets.
TEST(StatutoryRates, ALineAnInputMethodSpeltOtherwiseNeverOutranksTheProgramsOwn)
{
    RateWorld r;
    REQUIRE_SAMPLES(r, r);
    ViewWorld& w = r.w;
    w.grid.RecalculateProject();
    const double cost = w.doc.m_dCostComputed;
    const std::string original = GbkToUtf8(r.folder.Read(RateWorld::kIni));
    // The project priced afresh with the file holding `text`; what it tells,
    // asked twice.
    auto priced = [&](const std::string& text, const std::string& what) {
        r.folder.Write(RateWorld::kIni, Utf8ToGbk(text));
        w.doc.m_toldRates.clear();
        w.prompts.messages.clear();
        w.grid.RecalculateProject();
        EXPECT_EQ(w.doc.m_dCostComputed, cost) << what;
        for (int round = 0; round < 2; ++round) w.grid.TellUnsetRates();
        return w.prompts.messages;
    };
    for (const StatutoryRateKey& rate : StatutoryRateKeys(w.doc)) {
        ASSERT_FALSE(rate.key.empty()) << rate.code;
        const std::size_t head = original.find("[" + std::string(rate.section) + "]");
        ASSERT_NE(head, std::string::npos) << rate.section;
        const std::size_t line = original.find("\n" + rate.key + "=", head);
        ASSERT_NE(line, std::string::npos) << rate.key;
        const std::size_t end = original.find('\n', line + 1);
        const std::string asWritten = original.substr(line + 1, end - line - 2);  // without "\r"
        struct Variant {
            std::string what, odd;
        };
        const Variant variants[] = {
            {"an ideographic space before =", rate.key + "　=9.99"},
            {"a full-width =", rate.key + "＝9.99"},
            {"both", rate.key + "　＝9.99"},
            {"an ideographic space before the key", "　" + rate.key + "=9.99"},
            {"full-width digits and =", FullWidthDigits(rate.key) + "＝9.99"},
        };
        for (const Variant& v : variants) {
            for (const bool above : {true, false}) {
                const std::string what = std::string(rate.code) + ": " + v.what + (above ? " above" : " below");
                const std::string text = above ? original.substr(0, line + 1) + v.odd + "\r\n" + original.substr(line + 1)
                                               : original.substr(0, end + 1) + v.odd + "\r\n" + original.substr(end + 1);
                const std::vector<std::string> said = priced(text, what);
                ASSERT_EQ(said.size(), 1u) << what;
                const std::string& told = said[0];
                const std::size_t oddLine = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(
                                                                                        text.find(v.odd)), '\n') + 1;
                const std::size_t ownLine = oddLine + (above ? 1 : -1);
                const std::string first = above ? v.odd : asWritten, second = above ? asWritten : v.odd;
                EXPECT_EQ(told, "岚澈设置.ini 中 [" + std::string(rate.section) + "] 第" +
                                    std::to_string(std::min(oddLine, ownLine)) + "行 \"" + first + "\" 和第" +
                                    std::to_string(std::max(oddLine, ownLine)) + "行 \"" + second +
                                    "\" 写的是同一个键,按第" + std::to_string(ownLine) + "行计算。")
                    << what;
            }
        }
    }
    // The 税金 section headed again in full-width brackets, above its own
    // heading or below: the program's heading holds.
    const std::string taxKey = w.doc.m_strTaxArea;
    for (const bool above : {true, false}) {
        const std::string odd = "［税金］\r\n" + taxKey + "=9.99\r\n";
        const std::vector<std::string> said =
            priced(above ? odd + original : original + "\r\n" + odd, above ? "heading above" : "heading below");
        ASSERT_EQ(said.size(), 1u) << above;
        EXPECT_NE(said[0].find("\"［税金］\""), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("写的是同一节,按第"), std::string::npos) << said[0];
    }
    // Written once, in the input method's forms, the line is read.
    const std::size_t head = original.find("[税金]");
    const std::size_t line = original.find("\n" + taxKey + "=", head);
    const std::size_t end = original.find('\n', line + 1);
    const std::string value = original.substr(line + 1 + taxKey.size() + 1, end - line - taxKey.size() - 3);
    for (const std::string& odd : {taxKey + "　=" + value, taxKey + "＝" + value}) {
        EXPECT_TRUE(priced(original.substr(0, line + 1) + odd + "\r\n" + original.substr(end + 1), odd).empty()) << odd;
    }
}

// A rate an input method typed (full-width digits, its full stop, the
// ideographic space) is the number its ASCII form spells, in each of the four
// rates: every figure stays as it was, the window shows the number, and the
// person is told once what was read as what. Its ASCII twin says nothing; a
// text that is no number in either form is damaged still.
TEST(StatutoryRates, ARateAnInputMethodTypedIsItsNumberToldOnce)
{
    RateWorld r;
    REQUIRE_SAMPLES(r, r);
    ViewWorld& w = r.w;
    w.grid.RecalculateProject();
    const double cost = w.doc.m_dCostComputed;
    const std::string original = GbkToUtf8(r.folder.Read(RateWorld::kIni));
    const auto keys = StatutoryRateKeys(w.doc);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const StatutoryRateKey& rate = keys[k];
        const std::size_t head = original.find("[" + std::string(rate.section) + "]");
        ASSERT_NE(head, std::string::npos) << rate.section;
        const std::size_t line = original.find("\n" + rate.key + "=", head);
        ASSERT_NE(line, std::string::npos) << rate.key;
        const std::size_t end = original.find('\n', line + 1);
        const std::string value = original.substr(line + 1 + rate.key.size() + 1, end - line - rate.key.size() - 3);
        auto respelt = [&](const char* stop) {
            std::string out;
            for (const char c : value) out += c == '.' ? std::string(stop) : std::string(1, c);
            return out;
        };
        struct Variant {
            std::string what, odd;
            bool read;  // as the number; else damaged
            bool told;  // what was read as what
        };
        const Variant variants[] = {
            {"the ASCII twin", value, true, false},
            {"full-width digits", FullWidthDigits(value), true, true},
            {"an ideographic space before", "　" + value, true, true},
            // The line's end is trimmed of it, as a key's name is.
            {"an ideographic space after", value + "　", true, false},
            {"a full-width stop", respelt("．"), true, value.find('.') != std::string::npos},
            {"an ideographic full stop", respelt("。"), true, value.find('.') != std::string::npos},
            {"all full-width", "　" + FullWidthDigits(respelt("．")), true, true},
            {"a full-width comma", FullWidthDigits(value) + "，5", false, true},
        };
        for (const Variant& v : variants) {
            const std::string what = std::string(rate.code) + ": " + v.what;
            r.folder.Write(RateWorld::kIni, Utf8ToGbk(original.substr(0, line + 1) + rate.key + "=" + v.odd + "\r\n" +
                                                      original.substr(end + 1)));
            w.doc.m_toldRates.clear();
            w.prompts.messages.clear();
            w.grid.RecalculateProject();
            const std::vector<StatutoryRate> rates = ReadStatutoryRates(w.doc, w.app.m_strIniPath);
            ASSERT_EQ(rates.size(), keys.size());
            for (int round = 0; round < 2; ++round) w.grid.TellUnsetRates();
            if (!v.read) {
                EXPECT_TRUE(rates[k].damaged) << what;
                ASSERT_EQ(w.prompts.messages.size(), 1u) << what;
                EXPECT_NE(w.prompts.messages[0].find("不是一个数字,按 0 计算。"), std::string::npos) << what;
                continue;
            }
            EXPECT_EQ(w.doc.m_dCostComputed, cost) << what;
            EXPECT_FALSE(rates[k].damaged) << what;
            EXPECT_EQ(rates[k].text, value) << what;
            for (const auto& row : SystemVariableRows(w.doc, w.app.m_strIniPath))
                if (row.code == rate.code) { EXPECT_EQ(row.value, value) << what; }
            if (!v.told) {
                EXPECT_TRUE(w.prompts.messages.empty()) << what;
                continue;
            }
            ASSERT_EQ(w.prompts.messages.size(), 1u) << what;
            EXPECT_EQ(w.prompts.messages[0], "岚澈设置.ini 中 [" + std::string(rate.section) + "] " + rate.key +
                                                 " 的费率 \"" + v.odd + "\" 按 " + value + " 计算。")
                << what;
        }
    }
}

}  // namespace

// What a project shows after it is saved and opened again: an own price shows
// the catalogue's base price whichever way it was set, and the overview names
// the template its program rows come from, whose choice compares rows.
#include <gtest/gtest.h>

#include "model/material_records.h"
#include "platform/numbers.h"
#include "program_world.h"

namespace {

using namespace program_world;

constexpr const char* kWire = "0200004";   // 镀锌铁丝, 5.80 in the catalogue
constexpr const char* kNails = "0200007";  // 铁钉
constexpr int kColBasePrice = kQuoteColBasePrice, kColPrice = kQuoteColPrice;

struct OwnPriceRoute {
    const char* name;
    // The wire's own price at 100, in the first window (on 材料报价) or the
    // second (on 工程概况).
    std::function<void(Program&, CChildFrame* prices, CChildFrame* overview)> set;
};

// 本工程自报材料价格's 增加 with the wire found and priced at 100.
void AddWire(Program& p)
{
    p.windows.found = kWire;
    p.windows.quote = [](CMaterialQuoteDlg& dlg) {
        dlg.OnAdd();
        TypeQuotePrice(dlg, QuoteRow(dlg, kWire), "100");
    };
}

const OwnPriceRoute kOwnPriceRoutes[] = {
    {"本工程自报材料价格 from 工程概况: 增加",
     [](Program& p, CChildFrame*, CChildFrame* overview) {
         AddWire(p);
         p.Click(overview, 4, 4);
     }},
    {"本工程自报材料价格 from 材料报价's menu: 增加",
     [](Program& p, CChildFrame* prices, CChildFrame*) {
         AddWire(p);
         ASSERT_TRUE(p.Run(prices, viewcmd::kOwnMaterialPrices));
     }},
    {"本工程自报材料价格 from 材料报价's menu: 替换",
     [](Program& p, CChildFrame* prices, CChildFrame*) {
         p.windows.found = kNails;
         p.windows.quote = [&p](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             dlg.m_grid.SetFocusCell(QuoteRow(dlg, kNails), 1);
             p.windows.found = kWire;
             dlg.OnReplace();
             TypeQuotePrice(dlg, QuoteRow(dlg, kWire), "100");
         };
         ASSERT_TRUE(p.Run(prices, viewcmd::kOwnMaterialPrices));
     }},
    {"材料报价: typed",
     [](Program& p, CChildFrame* prices, CChildFrame*) {
         p.Type(prices, MaterialRow(prices->m_pView->Grid(), kWire), kColPrice, "100");
     }},
};

// Every window on 材料报价 shows the wire at its own price over the base price.
void ExpectWire(const std::vector<CChildFrame*>& windows, const std::string& base)
{
    for (CChildFrame* child : windows) {
        child->m_pView->SelectTable(kTabMaterialPrices);
        const CXTGridCtrl& grid = child->m_pView->Grid();
        const int row = MaterialRow(grid, kWire);
        ASSERT_GT(row, 0);
        EXPECT_EQ(grid.GetItemText(row, kColBasePrice), base);
        EXPECT_EQ(grid.GetItemText(row, kColPrice), "100.00");
    }
}

}  // namespace

// An own price set in the quotation dialog (from 工程概况 or from 材料报价's
// menu, 增加 or 替换) or typed on 材料报价 shows the catalogue's price as its
// base price, in both windows and opened again. A catalogue save that changes
// that price changes the base price shown with it, as for every material
// the catalogue prices; the own price stays the person's.
TEST(OwnPriceBase, EveryRouteTakesTheCataloguesBasePriceAndFollowsIt)
{
    for (const char* sample : {kQuotaSample, kBillSample}) {
        for (const OwnPriceRoute& route : kOwnPriceRoutes) {
            SCOPED_TRACE(std::string(route.name) + " in " + sample);
            Program p("kv_ownbase");
            if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
            CKORVANTEDoc* doc = p.Open(sample);
            ASSERT_NE(doc, nullptr);
            CChildFrame* prices = p.frame->ActiveChild();
            CChildFrame* overview = p.NewWindow();
            prices->m_pView->SelectTable(kTabMaterialPrices);
            overview->m_pView->SelectTable(kTabOverview);
            route.set(p, prices, overview);
            ASSERT_EQ(doc->m_mapOwnPrices.count(kWire), 1u);
            EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dPrice, 100);
            EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dBasePrice, 5.8);
            ExpectWire({prices, overview}, "5.80");
            ExpectFresh(p, *doc, {prices, overview}, "the own price set");

            // 材料库 saves another catalogue price for the wire.
            overview->m_pView->SelectTable(kTabOverview);
            p.windows.material = CataloguePrice(kWire, "7");
            p.frame->OnMaterialLibrary();
            Settle();
            ASSERT_EQ(p.frame->m_libs.m_mapMaterials.at(kWire)->m_dPrice, 7);
            ExpectWire({prices, overview}, "7.00");
            ExpectFresh(p, *doc, {prices, overview}, "the catalogue price saved");
        }
    }
}

namespace {

constexpr int kCostTemplateRow = 19, kCostTemplateCol = 4;
constexpr const char* kStandard = "单位工程费汇总表.ZJM";  // the default, ten rows
constexpr const char* kSimple = "简易工程费汇总表.ZJM";    // six rows

std::string CostTemplateCell(CChildFrame* child)
{
    return child->m_pView->Grid().GetItemText(kCostTemplateRow, kCostTemplateCol);
}

// The project saved under another name and opened from it, on 工程概况.
CChildFrame* SaveAndOpenAgain(Program& p, CKORVANTEDoc& doc, const char* name)
{
    const fs::path path = p.root / name;
    EXPECT_TRUE(doc.SaveFile(path.string()));
    if (!p.docs->OpenDocumentFile(path.string())) return nullptr;
    Settle();
    CChildFrame* child = p.frame->ActiveChild();
    if (child) child->m_pView->SelectTable(kTabOverview);
    return child;
}

}  // namespace

// A template chosen, the project saved and opened again: the overview names
// that template, not the default one; choosing the default then takes its
// rows. Rows of the person's own are named by no template, before and after
// the project is opened again, and the default asks before it replaces them.
TEST(ProgramTemplates, AReopenedProjectNamesTheTemplateItsRowsComeFrom)
{
    Program p("kv_templates");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* doc = p.Open(kQuotaSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* overview = p.frame->ActiveChild();
    overview->m_pView->SelectTable(kTabOverview);
    ASSERT_EQ(CostTemplateCell(overview), kStandard);
    ASSERT_EQ(doc->m_pCostProg.size(), 10u);
    const double standardCost = doc->m_dCostComputed;
    const std::string standardFirst = doc->m_pCostProg[0]->m_strFormula;
    p.TypeThroughInputMethod(overview, kCostTemplateRow, kCostTemplateCol, kSimple);
    ASSERT_EQ(doc->m_pCostProg.size(), 6u);
    EXPECT_TRUE(p.prompts.messages.empty());

    CChildFrame* reopened = SaveAndOpenAgain(p, *doc, "简易模板.vq5");
    ASSERT_NE(reopened, nullptr);
    CKORVANTEDoc* again = reopened->Document();
    ASSERT_NE(again, doc);
    EXPECT_EQ(CostTemplateCell(reopened), kSimple);
    ExpectFresh(p, *again, {reopened}, "opened again", {.everyTab = false});
    // The default takes its rows again, asking nothing: the rows were the
    // template's.
    p.TypeThroughInputMethod(reopened, kCostTemplateRow, kCostTemplateCol, kStandard);
    EXPECT_TRUE(p.prompts.messages.empty());
    EXPECT_EQ(again->m_pCostProg.size(), 10u);
    EXPECT_EQ(CostTemplateCell(reopened), kStandard);
    EXPECT_EQ(again->m_dCostComputed, standardCost);
    ExpectFresh(p, *again, {reopened}, "the default chosen", {.everyTab = false});

    // A formula of the person's own in a second window: no template holds
    // the rows, in the window on 工程概况 at once and after opening again.
    CChildFrame* program = p.NewWindow();
    program->m_pView->SelectTable(kTabCostProgram);
    p.Type(program, 1, 3, "GCSTF+100");
    ASSERT_EQ(again->m_pCostProg[0]->m_strFormula, "GCSTF+100");
    EXPECT_EQ(CostTemplateCell(reopened), "");
    ExpectFresh(p, *again, {reopened, program}, "a formula of the person's own", {.everyTab = false});
    CChildFrame* own = SaveAndOpenAgain(p, *again, "自己的公式.vq5");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CostTemplateCell(own), "");
    p.prompts.yesNoAnswers = {IPrompts::Yes};
    p.TypeThroughInputMethod(own, kCostTemplateRow, kCostTemplateCol, kStandard);
    EXPECT_EQ(p.prompts.messages, std::vector<std::string>{CXTGridCtrl::ReplaceTemplateQuestion("造价项目")});
    EXPECT_EQ(own->Document()->m_pCostProg[0]->m_strFormula, standardFirst);
    EXPECT_EQ(own->Document()->m_dCostComputed, standardCost);
    EXPECT_EQ(CostTemplateCell(own), kStandard);
}

namespace {

// A template cell of 工程概况, the templates 系统库 ships for it (the default
// first) and the program table it fills.
struct TemplateCell {
    int row;
    int col;
    const char* table;
    std::vector<std::string> names;
    int tab;
};

const TemplateCell kTemplateCells[] = {
    {18, 2, "措施项目", {"标准措施项目计算程序.CSM", "简易措施项目计算程序.CSM"}, kTabMeasureProgram},
    {18, 4, "其他项目", {"标准其他项目计算程序.QTM", "简易其他项目计算程序.QTM"}, kTabOtherProgram},
    {19, 2, "规费项目", {"标准规费计算程序.GFM", "简易规费计算程序.GFM"}, kTabFeeProgram},
    {19, 4, "造价项目", {"单位工程费汇总表.ZJM", "简易工程费汇总表.ZJM"}, kTabCostProgram},
};

// What the template cells of 工程概况 name, in the order above.
std::vector<std::string> TemplateNames(CChildFrame* overview)
{
    overview->m_pView->SelectTable(kTabOverview);
    std::vector<std::string> names;
    for (const TemplateCell& c : kTemplateCells) names.push_back(overview->m_pView->Grid().GetItemText(c.row, c.col));
    return names;
}

std::vector<std::string> Shipped(std::size_t which)
{
    std::vector<std::string> names;
    for (const TemplateCell& c : kTemplateCells) names.push_back(c.names[which]);
    return names;
}

}  // namespace

// Each template 系统库 ships, on both samples: chosen, it is named; saved and
// opened again, it is still named, and each other template can be chosen
// then, without a question, as the rows were a template's. Rows of the
// person's own in any program are named by no template, opened again too,
// and a template chosen over them asks first.
TEST(ProgramTemplates, EveryShippedTemplateIsNamedAfterReopeningAndCanBeChosenThen)
{
    for (const char* sample : {kBillSample, kQuotaSample}) {
        SCOPED_TRACE(sample);
        Program p("kv_alltemplates");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(sample);
        ASSERT_NE(doc, nullptr);
        CChildFrame* overview = p.frame->ActiveChild();
        EXPECT_EQ(TemplateNames(overview), Shipped(0));

        // Every other template, then each saved and opened again.
        for (const TemplateCell& c : kTemplateCells) p.TypeThroughInputMethod(overview, c.row, c.col, c.names[1]);
        EXPECT_TRUE(p.prompts.messages.empty());
        EXPECT_EQ(TemplateNames(overview), Shipped(1));
        CChildFrame* reopened = SaveAndOpenAgain(p, *doc, "另一套模板.vq5");
        ASSERT_NE(reopened, nullptr);
        CKORVANTEDoc* again = reopened->Document();
        EXPECT_EQ(TemplateNames(reopened), Shipped(1));
        ExpectFresh(p, *again, {reopened}, "the other templates opened again", {.everyTab = false});

        // The defaults chosen again after opening, asking nothing.
        for (const TemplateCell& c : kTemplateCells) {
            p.TypeThroughInputMethod(reopened, c.row, c.col, c.names[0]);
            EXPECT_EQ(reopened->m_pView->Grid().GetItemText(c.row, c.col), c.names[0]);
        }
        EXPECT_TRUE(p.prompts.messages.empty());
        ExpectFresh(p, *again, {reopened}, "the defaults chosen after opening");
        CChildFrame* back = SaveAndOpenAgain(p, *again, "默认模板.vq5");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(TemplateNames(back), Shipped(0));

        // A name of the person's own in the first row of every program, typed
        // in a second window: 工程概况 names no template for any of them.
        CKORVANTEDoc* last = back->Document();
        CChildFrame* program = p.NewWindow();
        for (const TemplateCell& c : kTemplateCells) {
            program->m_pView->SelectTable(c.tab);
            p.Type(program, 1, 2, "own");
        }
        EXPECT_EQ(TemplateNames(back), std::vector<std::string>(4, ""));
        CChildFrame* own = SaveAndOpenAgain(p, *last, "自己的行.vq5");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(TemplateNames(own), std::vector<std::string>(4, ""));
        // A template over them asks: 否 keeps the rows, 是 takes the template's.
        for (const TemplateCell& c : kTemplateCells) {
            SCOPED_TRACE(c.table);
            p.prompts.messages.clear();
            p.prompts.yesNoAnswers = {IPrompts::No};
            p.TypeThroughInputMethod(own, c.row, c.col, c.names[1]);
            EXPECT_EQ(p.prompts.messages, std::vector<std::string>{CXTGridCtrl::ReplaceTemplateQuestion(c.table)});
            EXPECT_EQ(own->m_pView->Grid().GetItemText(c.row, c.col), "");
            p.prompts.yesNoAnswers = {IPrompts::Yes};
            p.TypeThroughInputMethod(own, c.row, c.col, c.names[1]);
            EXPECT_EQ(own->m_pView->Grid().GetItemText(c.row, c.col), c.names[1]);
        }
        EXPECT_EQ(TemplateNames(own), Shipped(1));
        ExpectFresh(p, *own->Document(), {own}, "the templates chosen over the person's rows");
    }
}

// A program saved as a template over one 系统库 ships changes what each open
// project's 工程概况 names at once: the project whose rows the file now holds
// names it, one whose rows it no longer holds names none, in every window.
TEST(ProgramTemplates, ATemplateSavedOverAnotherRenamesEveryOverview)
{
    Program p("kv_templatesave");
    if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    CKORVANTEDoc* other = p.Open(kBillSample);
    ASSERT_NE(other, nullptr);
    CChildFrame* otherOverview = p.frame->ActiveChild();
    CKORVANTEDoc* doc = p.Open(kQuotaSample);
    ASSERT_NE(doc, nullptr);
    CChildFrame* overview = p.frame->ActiveChild();
    CChildFrame* program = p.NewWindow();
    const TemplateCell& measures = kTemplateCells[0];
    const std::string standard = measures.names[0];
    ASSERT_EQ(TemplateNames(otherOverview)[0], standard);
    ASSERT_EQ(TemplateNames(overview)[0], standard);
    overview->m_pView->SelectTable(kTabOverview);
    otherOverview->m_pView->SelectTable(kTabOverview);

    program->m_pView->SelectTable(measures.tab);
    p.Type(program, 1, 2, "own");
    EXPECT_EQ(overview->m_pView->Grid().GetItemText(measures.row, measures.col), "");
    // 保存措施项目计算程序表 over the standard template.
    p.prompts.savePaths = {(p.root / "系统库" / standard).string()};
    ASSERT_TRUE(p.Run(program, 32822));
    EXPECT_EQ(overview->m_pView->Grid().GetItemText(measures.row, measures.col), standard);
    EXPECT_EQ(otherOverview->m_pView->Grid().GetItemText(measures.row, measures.col), "");
    ExpectFresh(p, *doc, {overview, program}, "the project that saved", {.everyTab = false});
    ExpectFresh(p, *other, {otherOverview}, "the other project", {.everyTab = false});
}

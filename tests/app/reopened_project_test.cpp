// What a project shows after it is saved and opened again: an own price keeps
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
    std::function<void(Program&, CChildFrame*)> set;  // the wire's own price at 100
};

const OwnPriceRoute kOwnPriceRoutes[] = {
    {"本工程自报材料价格: 增加",
     [](Program& p, CChildFrame* child) {
         p.windows.found = kWire;
         p.windows.quote = [](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             TypeQuotePrice(dlg, QuoteRow(dlg, kWire), "100");
         };
         ASSERT_TRUE(p.Run(child, viewcmd::kOwnMaterialPrices));
     }},
    {"本工程自报材料价格: 替换",
     [](Program& p, CChildFrame* child) {
         p.windows.found = kNails;
         p.windows.quote = [&p](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             dlg.m_grid.SetFocusCell(QuoteRow(dlg, kNails), 1);
             p.windows.found = kWire;
             dlg.OnReplace();
             TypeQuotePrice(dlg, QuoteRow(dlg, kWire), "100");
         };
         ASSERT_TRUE(p.Run(child, viewcmd::kOwnMaterialPrices));
     }},
    {"材料报价: typed",
     [](Program& p, CChildFrame* child) {
         p.Type(child, MaterialRow(child->m_pView->Grid(), kWire), kColPrice, "100");
     }},
};

}  // namespace

// An own price set in the quotation dialog or typed on 材料报价 shows and
// keeps the catalogue's price as its base price, as the project opened again
// shows it.
TEST(OwnPriceBase, EveryRouteKeepsTheCataloguesBasePrice)
{
    for (const OwnPriceRoute& route : kOwnPriceRoutes) {
        SCOPED_TRACE(route.name);
        Program p("kv_ownbase");
        if (!p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        CKORVANTEDoc* doc = p.Open(kQuotaSample);
        ASSERT_NE(doc, nullptr);
        CChildFrame* child = p.frame->ActiveChild();
        child->m_pView->SelectTable(kTabMaterialPrices);
        route.set(p, child);
        ASSERT_EQ(doc->m_mapOwnPrices.count(kWire), 1u);
        EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dPrice, 100);
        EXPECT_EQ(doc->m_mapOwnPrices.at(kWire)->m_dBasePrice, 5.8);
        const CXTGridCtrl& grid = child->m_pView->Grid();
        const int row = MaterialRow(grid, kWire);
        ASSERT_GT(row, 0);
        EXPECT_EQ(grid.GetItemText(row, kColBasePrice), "5.80");
        EXPECT_EQ(grid.GetItemText(row, kColPrice), "100.00");
        ExpectFresh(p, *doc, {child}, "opened again");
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

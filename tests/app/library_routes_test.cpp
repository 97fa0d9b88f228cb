// Every way a library, supplement or catalogue file is written while projects
// are open prices every open project again: each window of each project shows
// what a fresh pricing of its saved file, with the libraries as they are on
// disk, gives.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "program_world.h"
#include "model/info_prices.h"
#include "model/quota_records.h"

namespace {

using namespace program_world;

constexpr const char* kClamp = "0200009";  // 直角扣件, 5.50 in the catalogue

// The first row of the window's table whose quota bears the code.
int QuotaRow(const CXTGridCtrl& grid, const std::string& code)
{
    for (int row = 1; row < grid.GetRowCount(); ++row)
        if (const auto* q = dynamic_cast<const CQDDEO*>(grid.RowRecord(row)); q && q->m_strCode == code) return row;
    return 0;
}

// 材料库: the material chosen in the tree, 删除 answered 是, then 返回, which saves.
void DeleteCatalogueMaterial(Program& p, const std::string& code)
{
    p.windows.material = [&p, code](CMaterialLibDlg& dlg) {
        dlg.OnInitDialog();
        dlg.m_pTree->SelectItem(dlg.ItemOfNode(dlg.m_pFrame->m_mapMaterials.at(code)));
        p.prompts.yesNoAnswers = {IPrompts::Yes};
        dlg.OnDelete();
        dlg.OnCancel();
    };
    p.frame->OnMaterialLibrary();
    p.windows.material = nullptr;
    Settle();
}

// The new-material dialog as the person fills it: a code, a price and where
// the material goes, then 确定.
std::function<bool(CNewMaterialDlg&)> NewMaterial(const std::string& code, const std::string& price,
                                                  int destination)
{
    return [code, price, destination](CNewMaterialDlg& dlg) {
        dlg.OnChangeCode(code);
        dlg.m_strName = "直角扣件";
        dlg.m_strUnit = "个";
        dlg.m_strPrice = price;
        dlg.m_nDestination = destination;
        return dlg.OnConfirm();
    };
}

// 定额换算 on the window's focus quota: 补充材料 in the conversion dialog,
// then 确定.
void ConvertWithNewMaterial(Program& p, CChildFrame* child)
{
    p.frame->m_runModal = [](QDialog& d) {
        auto* add = d.findChild<QPushButton*>("button1085");
        auto* ok = d.findChild<QPushButton*>("button1096");
        EXPECT_NE(add, nullptr);
        EXPECT_NE(ok, nullptr);
        if (add) add->click();
        if (ok) ok->click();
        return d.result();
    };
    ASSERT_TRUE(p.Run(child, viewcmd::kQuotaConversion));
    p.frame->m_runModal = nullptr;
}

// Two projects open: the bill sample in one window on 材料报价, the quota
// sample in two, on 措施(二) with every item open and on 工程造价.
struct OpenProjects {
    Program p{"kv_libroutes"};
    CKORVANTEDoc* other = nullptr;
    CKORVANTEDoc* doc = nullptr;
    CChildFrame* otherWindow = nullptr;
    CChildFrame* one = nullptr;
    CChildFrame* two = nullptr;
    bool ok = false;

    OpenProjects()
    {
        if (!p.ok) return;
        other = p.Open(kBillSample);
        if (!other) return;
        otherWindow = p.frame->ActiveChild();
        otherWindow->m_pView->SelectTable(kTabMaterialPrices);
        doc = p.Open(kQuotaSample);
        if (!doc) return;
        OpenEverything(*doc);
        one = p.frame->ActiveChild();
        two = p.NewWindow();
        two->m_pView->SelectTable(kTabCostProgram);
        one->m_pView->SelectTable(kTabMeasure2);
        p.Activate(one);
        ok = true;
    }
    // The quota sample's 102007 on 措施(二) holds the focus of its first window.
    void FocusScaffolding()
    {
        CXTGridCtrl& measures = one->m_pView->Grid();
        const int row = QuotaRow(measures, "102007");
        ASSERT_GT(row, 0);
        measures.SetFocusCell(row, 2);
    }
};

struct Route {
    const char* name;
    bool costChanges;  // whether the quota sample's cost moves (the others touch nothing it uses)
    std::function<void(OpenProjects&)> step;
};

const Route kRoutes[] = {
    {"材料库: a catalogue price changed", true,
     [](OpenProjects& o) {
         o.p.windows.material = [](CMaterialLibDlg& dlg) { ChangeCataloguePrice(dlg, "0200004", "100"); };
         o.p.frame->OnMaterialLibrary();
     }},
    {"材料库: a material the projects use deleted", true, [](OpenProjects& o) { DeleteCatalogueMaterial(o.p, kClamp); }},
    {"半成品库: a component's content", false,
     [](OpenProjects& o) {
         o.p.windows.semiFinished = [](CSemiFinishedLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.ItemOfNode(dlg.m_pTree->FindCatalogueNode("8000001")));
             dlg.m_pPartGrid->SetItemText(1, 5, "300");
             dlg.OnComponentEdited(1, 5, "300");
             dlg.OnCancel();
             EXPECT_TRUE(dlg.m_bSaved);
         };
         o.p.frame->OnSemiFinishedLibrary();
     }},
    {"土建定额库: a chapter renamed", false,
     [](OpenProjects& o) {
         o.p.windows.quota = [](CQuotaLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
             dlg.m_pListGrid->SetFocusCell(1, 1);
             dlg.m_strName = "改过名的一章";
             dlg.OnModify();
             dlg.OnCancel();
             EXPECT_TRUE(dlg.m_bSaved);
         };
         o.p.frame->OnCivilQuotaLib();
     }},
    {"土建省补定额: a line's content", false,
     [](OpenProjects& o) {
         o.p.windows.provQuota = [&o](CProvQuotaLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.ItemOfNode(o.p.frame->m_libs.m_mapProvQuotaCatalogue.at("1B001")));
             dlg.m_pContentGrid->SetItemText(1, 5, "15");
             dlg.OnContentEdited(1, 5, "15");
             dlg.OnCancel();
             EXPECT_TRUE(dlg.m_bSaved);
         };
         o.p.frame->OnCivilProvQuota();
     }},
    {"定额换算's 补充材料 into 自补充材料库, after a delete in 材料库", true,
     [](OpenProjects& o) {
         DeleteCatalogueMaterial(o.p, kClamp);
         o.FocusScaffolding();
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 1);
         ConvertWithNewMaterial(o.p, o.one);
         EXPECT_EQ(o.p.frame->m_libs.m_mapSelfMaterials.count(kClamp), 1u);
     }},
    {"定额换算's 补充材料 into 本工程补充材料库, after a delete in 材料库", true,
     [](OpenProjects& o) {
         DeleteCatalogueMaterial(o.p, kClamp);
         o.FocusScaffolding();
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 0);
         ConvertWithNewMaterial(o.p, o.one);
         EXPECT_EQ(o.doc->m_mapSuppMaterials.count(kClamp), 1u);
     }},
    {"the new-material dialog by itself into 自补充材料库, after a delete in 材料库", true,
     [](OpenProjects& o) {
         DeleteCatalogueMaterial(o.p, kClamp);
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 1);
         IMainFrameServices::NewMaterial added;
         EXPECT_TRUE(o.p.frame->AddNewMaterial(*o.doc, &added));
         EXPECT_EQ(added.code, kClamp);
         EXPECT_EQ(o.p.frame->m_libs.m_mapSelfMaterials.count(kClamp), 1u);
     }},
    {"本工程自报材料价格: an own price added in the quotation", true,
     [](OpenProjects& o) {
         o.p.windows.found = kClamp;
         o.p.windows.quote = [](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             const int row = dlg.m_grid.GetRowCount() - 1;
             dlg.m_grid.SetItemText(row, 5, "10");
             dlg.OnEndEditCell(row, 5, "10");
         };
         ASSERT_TRUE(o.p.Run(o.one, viewcmd::kOwnMaterialPrices));
         EXPECT_EQ(o.doc->m_mapOwnPrices.count(kClamp), 1u);
     }},
    {"下载材料信息价: the file both projects price with put in place", true,
     [](OpenProjects& o) {
         constexpr const char* kFile = "福州地区\\2005年01月.XXJ";
         ASSERT_EQ(o.doc->m_strInfoPriceFile, kFile);
         ASSERT_EQ(o.other->m_strInfoPriceFile, kFile);
         const std::string path = o.doc->InfoPricePath();
         InfoPriceFileRead read = ReadInfoPriceFile(path);
         ASSERT_TRUE(read.complete);
         for (InfoPriceEntry& entry : read.entries) entry.price *= 1.5;
         ASSERT_TRUE(WriteInfoPriceFile(path, read.entries));
         o.p.frame->TakeInstalledInfoPrices({kFile});
     }},
};

}  // namespace

// Each way a library, supplement or catalogue file is written, with two
// projects open: every window of both shows at once what a fresh pricing of
// its saved file gives, and so does each of their tables; the project that
// was only looked at stays unchanged.
TEST(LibraryRoutes, EveryLibraryWritePricesEveryOpenProjectAgain)
{
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        OpenProjects o;
        if (!o.p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
        ASSERT_TRUE(o.ok);
        const double before = o.doc->m_dCostComputed;
        route.step(o);
        Settle();
        EXPECT_EQ(o.doc->m_dCostComputed != before, route.costChanges);
        // The dialog bar shows the totals of the project worked on.
        CChildFrame* active = o.p.frame->ActiveChild();
        ASSERT_NE(active, nullptr);
        const auto totals = CXTGridCtrl::StatusTotalsTexts(*active->Document());
        EXPECT_EQ(o.p.Bar(cmd::kGuideEntityTotal), totals[0]);
        EXPECT_EQ(o.p.Bar(cmd::kGuideNonEntityTotal), totals[1]);
        ExpectFresh(o.p, *o.doc, {o.one, o.two}, "the project stepped in");
        ExpectFresh(o.p, *o.other, {o.otherWindow}, "the other project");
        EXPECT_FALSE(o.other->IsModified());
    }
}

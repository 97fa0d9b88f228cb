// Every way a library, supplement or catalogue file is written while projects
// are open prices every open project again: each window of each project shows
// what a fresh pricing of its saved file, with the libraries as they are on
// disk, gives. A write that fails changes nothing in memory and says why.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "libraries/info_price_package.h"
#include "model/info_prices.h"
#include "model/quota_records.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "program_world.h"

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
        dlg.OnCommand(matcmd::kDelete);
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
    bool saves = true;  // whether the step's writes are to succeed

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

// A route writes these files, named from the start-up folder.
using Files = std::vector<std::string>;

struct Route {
    const char* name;
    bool costChanges;  // whether the quota sample's cost moves (the others touch nothing it uses)
    Files files;       // what the step writes; none: it writes no library
    std::function<void(OpenProjects&)> step;
    // What stands before the step (and is saved as it should be).
    std::function<void(OpenProjects&)> prepare = {};
};

constexpr const char* kInfoPriceFile = "福州地区\\2005年01月.XXJ";

// 下载材料信息价 as the download ends: the package's files written, then the
// projects priced with one of them take their new prices, or the person reads
// why nothing was installed.
void InstallInfoPrices(OpenProjects& o, double factor)
{
    InfoPriceFileRead read = ReadInfoPriceFile(o.doc->InfoPricePath());
    ASSERT_TRUE(read.complete);
    for (InfoPriceEntry& entry : read.entries) entry.price *= factor;
    const InfoPriceInstall install =
        InstallInfoPricePackage({{"福州地区", "2005年01月.XXJ", EncodeInfoPriceFile(read.entries)}},
                                (o.p.root / "信息价").string());
    EXPECT_EQ(install.ok, o.saves);
    if (install.ok)
        o.p.frame->TakeInstalledInfoPrices(install.installed);
    else
        o.p.prompts.Message(install.message, {});
}

// 本工程自报材料价格's 保存: the project's own prices into a quotation file.
void SaveQuotation(OpenProjects& o, bool saves)
{
    o.p.prompts.messages.clear();
    o.p.windows.quote = [&o](CMaterialQuoteDlg& dlg) {
        o.p.prompts.savePaths = {(o.p.root / "报价" / "本工程.BJ").string()};
        dlg.OnSave();
    };
    ASSERT_TRUE(o.p.Run(o.one, viewcmd::kOwnMaterialPrices));
    const std::string said = o.p.prompts.messages.empty() ? "" : o.p.prompts.messages.back();
    EXPECT_EQ(said.find(CMaterialQuoteDlg::kSaved) != std::string::npos, saves) << said;
}

const Route kRoutes[] = {
    {"材料库: a catalogue price changed", true, {"系统库/WNCLML.MLL"},
     [](OpenProjects& o) {
         o.p.windows.material = [&o](CMaterialLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.ItemOfNode(dlg.m_pFrame->m_mapMaterials.at("0200004")));
             dlg.m_strPrice = "100";
             dlg.OnCommand(matcmd::kModify);
             dlg.OnCancel();
             EXPECT_EQ(dlg.m_bSaved, o.saves);
         };
         o.p.frame->OnMaterialLibrary();
     }},
    {"材料库: a material the projects use deleted", true, {"系统库/WNCLML.MLL"},
     [](OpenProjects& o) { DeleteCatalogueMaterial(o.p, kClamp); }},
    {"半成品库: a component's content", false, {"系统库/WNHL.LIB", "系统库/WNHL.MLL"},
     [](OpenProjects& o) {
         o.p.windows.semiFinished = [&o](CSemiFinishedLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.ItemOfNode(dlg.m_pTree->FindCatalogueNode("8000001")));
             dlg.m_pPartGrid->SetItemText(1, 5, "300");
             dlg.OnComponentEdited(1, 5, "300");
             dlg.OnCancel();
             EXPECT_EQ(dlg.m_bSaved, o.saves);
         };
         o.p.frame->OnSemiFinishedLibrary();
     }},
    {"土建定额库: a chapter renamed", false, {"系统库/WNTJDE.lib", "系统库/WNDE.MLL"},
     [](OpenProjects& o) {
         o.p.windows.quota = [&o](CQuotaLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
             dlg.m_pListGrid->SetFocusCell(1, 1);
             dlg.m_strName = "改过名的一章";
             dlg.OnCommand(libcmd::kModify);
             dlg.OnCancel();
             EXPECT_EQ(dlg.m_bSaved, o.saves);
         };
         o.p.frame->OnCivilQuotaLib();
     }},
    {"土建省补定额: a line's content", false, {"补充/WNBCDEL.LIB", "补充/WNBCDE.MLL"},
     [](OpenProjects& o) {
         o.p.windows.provQuota = [&o](CProvQuotaLibDlg& dlg) {
             dlg.OnInitDialog();
             dlg.m_pTree->SelectItem(dlg.ItemOfNode(o.p.frame->m_libs.m_mapProvQuotaCatalogue.at("1B001")));
             dlg.m_pContentGrid->SetItemText(1, 5, "15");
             dlg.OnContentEdited(1, 5, "15");
             dlg.OnCancel();
             EXPECT_EQ(dlg.m_bSaved, o.saves);
         };
         o.p.frame->OnCivilProvQuota();
     }},
    {"定额换算's 补充材料 into 自补充材料库, after a delete in 材料库", true, {"补充/wnzbcl.lib"},
     [](OpenProjects& o) {
         o.FocusScaffolding();
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 1);
         ConvertWithNewMaterial(o.p, o.one);
         EXPECT_EQ(o.p.frame->m_libs.m_mapSelfMaterials.count(kClamp), o.saves ? 1u : 0u);
     },
     [](OpenProjects& o) { DeleteCatalogueMaterial(o.p, kClamp); }},
    {"定额换算's 补充材料 into 本工程补充材料库, after a delete in 材料库", true, {},
     [](OpenProjects& o) {
         o.FocusScaffolding();
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 0);
         ConvertWithNewMaterial(o.p, o.one);
         EXPECT_EQ(o.doc->m_mapSuppMaterials.count(kClamp), 1u);
     },
     [](OpenProjects& o) { DeleteCatalogueMaterial(o.p, kClamp); }},
    {"the new-material dialog by itself into 自补充材料库, after a delete in 材料库", true, {"补充/wnzbcl.lib"},
     [](OpenProjects& o) {
         o.p.windows.newMaterial = NewMaterial(kClamp, "10", 1);
         IMainFrameServices::NewMaterial added;
         EXPECT_EQ(o.p.frame->AddNewMaterial(*o.doc, &added), o.saves);
         EXPECT_EQ(added.code, o.saves ? kClamp : "");
         EXPECT_EQ(o.p.frame->m_libs.m_mapSelfMaterials.count(kClamp), o.saves ? 1u : 0u);
     },
     [](OpenProjects& o) { DeleteCatalogueMaterial(o.p, kClamp); }},
    {"本工程自报材料价格: an own price added in the quotation", true, {},
     [](OpenProjects& o) {
         o.p.windows.found = kClamp;
         o.p.windows.quote = [](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             TypeQuotePrice(dlg, dlg.m_grid.GetRowCount() - 1, "10");
         };
         ASSERT_TRUE(o.p.Run(o.one, viewcmd::kOwnMaterialPrices));
         EXPECT_EQ(o.doc->m_mapOwnPrices.count(kClamp), 1u);
     }},
    {"本工程自报材料价格: the own prices saved to a quotation file", false, {"报价/本工程.BJ"},
     [](OpenProjects& o) { SaveQuotation(o, o.saves); },
     [](OpenProjects& o) {
         o.p.windows.found = kClamp;
         o.p.windows.quote = [&o](CMaterialQuoteDlg& dlg) {
             dlg.OnAdd();
             TypeQuotePrice(dlg, dlg.m_grid.GetRowCount() - 1, "10");
             o.p.prompts.savePaths = {(o.p.root / "报价" / "本工程.BJ").string()};
             dlg.OnSave();
         };
         ASSERT_TRUE(o.p.Run(o.one, viewcmd::kOwnMaterialPrices));
     }},
    {"下载材料信息价: the file both projects price with put in place", true, {"信息价/福州地区/2005年01月.XXJ"},
     [](OpenProjects& o) {
         ASSERT_EQ(o.doc->m_strInfoPriceFile, kInfoPriceFile);
         ASSERT_EQ(o.other->m_strInfoPriceFile, kInfoPriceFile);
         InstallInfoPrices(o, 1.5);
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
        if (route.prepare) route.prepare(o);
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

namespace {

// What the libraries in memory hold, as the saves would write it, a line a
// file: lines that stay the same while nothing changes.
std::vector<std::string> LibraryState(SystemLibraries& libs)
{
    std::vector<std::string> state;
    const auto hash = [](const std::string& bytes) { return std::to_string(std::hash<std::string>{}(bytes)); };
    for (const LibraryBytes& files : {libs.MaterialCatalogueBytes(), libs.SemiFinishedBytes(), libs.ProvQuotaLibraryBytes()})
        for (const auto& [name, bytes] : files) state.push_back(name + " " + hash(bytes));
    std::string quotas;
    ForEachCatalogueNode(*libs.m_pQuotaCatalogue, [&quotas](CMLO& n) {
        quotas += n.m_strCode + " " + n.m_strName + " " + std::to_string(n.m_nOffset) + "\n";
    });
    state.push_back("定额目录 " + hash(quotas));
    std::string self = "自补材料";
    for (const auto& m : libs.m_pSelfMaterialList) self += " " + m->m_strCode + ":" + FormatFixed(m->m_dPrice, 2);
    state.push_back(self);
    state.push_back("maps " + std::to_string(libs.m_mapMaterials.size()) + " " +
                    std::to_string(libs.m_mapSelfMaterials.size()) + " " + std::to_string(libs.m_mapQuotaIndex.size()) +
                    " " + std::to_string(libs.m_mapSemiFinished.size()) + " " +
                    std::to_string(libs.m_mapProvQuotas.size()));
    return state;
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(none)");
}

// The saves of the named files that fail as a full disk fails them.
Files g_fullDiskFiles;
int FullDisk(const std::string& target, const char* step)
{
    if (std::string(step) != "write" && std::string(step) != "stage") return 0;
    for (const std::string& file : g_fullDiskFiles)
        if (SameNameNoCase(fs::path(target).filename().string(), fs::path(file).filename().string())) return ENOSPC;
    return 0;
}

// A way a write fails: set up over the route's files, its reason in the
// person's words, then taken away again.
struct Failure {
    const char* name;
    std::function<std::string(const fs::path& root, const Files& files)> make;
    std::function<void(const fs::path& root, const Files& files)> undo;
};

const Failure kFailures[] = {
    {"a read-only file",
     [](const fs::path& root, const Files& files) {
         for (const std::string& f : files) {
             // A file the save would make stands there read-only.
             if (!fs::exists(root / f)) std::ofstream(root / f) << "";
             ::chmod((root / f).c_str(), 0444);
         }
         return std::string(kReadOnlyFileReason);
     },
     [](const fs::path& root, const Files& files) {
         for (const std::string& f : files) ::chmod((root / f).c_str(), 0644);
     }},
    {"a folder without the right to write",
     [](const fs::path& root, const Files& files) {
         const fs::path folder = (root / files.front()).parent_path();
         ::chmod(folder.c_str(), 0555);
         return SaveRefusalReason((folder / "x").string());
     },
     [](const fs::path& root, const Files& files) { ::chmod((root / files.front()).parent_path().c_str(), 0755); }},
    {"a full disk",
     [](const fs::path&, const Files& files) {
         g_fullDiskFiles = files;
         SetSaveFaultHookForTesting(FullDisk);
         return SaveFailureReason(ENOSPC);
     },
     [](const fs::path&, const Files&) {
         SetSaveFaultHookForTesting(nullptr);
         g_fullDiskFiles.clear();
     }},
};

}  // namespace

// Each way a library, supplement or catalogue file is written, made to fail:
// by a read-only file, a folder without the right to write, a full disk. The
// libraries in memory stay what their files hold, so no open project is
// priced with what was not saved; every window shows what a fresh pricing
// gives, the files stay as they were, and the person reads why.
TEST(LibraryRoutes, AWriteThatFailsChangesNothingAndSaysWhy)
{
    for (const Failure& failure : kFailures) {
        for (const Route& route : kRoutes) {
            if (route.files.empty()) continue;
            SCOPED_TRACE(std::string(failure.name) + ": " + route.name);
            OpenProjects o;
            if (!o.p.ok) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
            ASSERT_TRUE(o.ok);
            if (route.prepare) route.prepare(o);
            Settle();
            SystemLibraries& libs = o.p.frame->m_libs;
            const std::vector<std::string> state = LibraryState(libs);
            const double cost = o.doc->m_dCostComputed, otherCost = o.other->m_dCostComputed;
            const bool modified = o.doc->IsModified();
            const std::string reason = failure.make(o.p.root, route.files);
            ASSERT_FALSE(reason.empty());
            std::vector<std::string> bytes;
            for (const std::string& f : route.files) bytes.push_back(FileBytes(o.p.root / f));
            o.saves = false;
            o.p.prompts.messages.clear();
            o.p.prompts.defaultYesNo = IPrompts::Yes;  // 库文件没有保存,仍然关闭窗口吗?
            route.step(o);
            Settle();
            failure.undo(o.p.root, route.files);

            EXPECT_EQ(LibraryState(libs), state);
            for (std::size_t i = 0; i < route.files.size(); ++i)
                EXPECT_EQ(FileBytes(o.p.root / route.files[i]), bytes[i]) << route.files[i];
            std::string heard;
            for (const std::string& m : o.p.prompts.messages) heard += m + "\n";
            EXPECT_NE(heard.find(reason), std::string::npos) << "the person heard:\n" << heard;
            EXPECT_EQ(o.doc->m_dCostComputed, cost);
            EXPECT_EQ(o.other->m_dCostComputed, otherCost);
            EXPECT_EQ(o.doc->IsModified(), modified);
            EXPECT_FALSE(o.other->IsModified());
            ExpectFresh(o.p, *o.doc, {o.one, o.two}, "the project stepped in");
            ExpectFresh(o.p, *o.other, {o.otherWindow}, "the other project");
        }
    }
}

// After a library window saved, every open project shows the figures that
// printing, the export and a fresh opening give; the dialog bar's totals go
// with the last project window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>

#include "../pricing/project_rows.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/mainframe.h"
#include "app_test_support.h"
#include "fresh_pricing.h"
#include "libraries/library_commands.h"
#include "libraries/material_lib_dlg.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "pricing/widgets/korvante_view.h"

namespace fs = std::filesystem;

namespace {

using project_rows::RowTexts;

constexpr const char* kSample = "示例工程(定额计价).vq5";
constexpr const char* kWire = "0200004";  // 镀锌铁丝, 5.80 in the demo

// A copy of the demo folder with the main window over it.
// The project windows price with the program's one application object.
struct DemoFrame {
    fs::path root;
    CKORVANTEApp& app = theApp();
    ScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
    bool ok = false;

    DemoFrame()
    {
        root = CopyDemoFolder("kv_libsave");
        if (root.empty()) return;
        app.InitFolders(root.string());
        frame = std::make_unique<CMainFrame>(MainFrameOptions(app, prompts));
        ok = frame->OnCreate();
        frame->show();
        QApplication::processEvents();
    }
    ~DemoFrame()
    {
        frame.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    bool Open(CKORVANTEDoc& doc)
    {
        doc.m_env.app = &app;
        doc.m_env.libs = &frame->m_libs;
        doc.m_env.prompts = &prompts;
        return doc.OnOpenDocument((root / kSample).string());
    }
};

// 材料库 opened from the main window: the wire's price becomes 100 and the
// window closes through 返回, which saves.
struct PriceChange : ILibraryWindows {
    std::string price = "100";
    void RunQuotaLibrary(CQuotaLibDlg&) override {}
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
    void RunMaterialLibrary(CMaterialLibDlg& dlg) override { ChangeCataloguePrice(dlg, kWire, price); }
};

QString TotalText(CMainFrame& frame, int id)
{
    QLabel* label = frame.m_wndGuideBar ? frame.m_wndGuideBar->TotalLabel(id) : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

TEST(LibrarySave, EveryWindowOfAnOpenProjectAgreesWithAFreshPricingAfterAPriceChange)
{
    DemoFrame f;
    if (!f.ok) GTEST_SKIP() << "no demo folder";
    CKORVANTEDoc doc;
    ASSERT_TRUE(f.Open(doc));
    CChildFrame* first = f.frame->AddChildFrame(&doc);
    CChildFrame* second = f.frame->AddChildFrame(&doc);  // 窗口 › 新建窗口
    QApplication::processEvents();
    first->m_pView->SelectTable(kTabCostProgram);
    second->m_pView->SelectTable(4);  // 措施(二)
    const double before = doc.m_dCostComputed;
    EXPECT_NEAR(before, 200749, 1);
    EXPECT_FALSE(doc.IsModified());

    PriceChange windows;
    f.frame->m_pLibraryWindows = &windows;
    f.frame->OnMaterialLibrary();
    ASSERT_EQ(f.frame->m_libs.m_mapMaterials.at(kWire)->m_dPrice, 100);

    FreshPricing fresh(f.root, f.root / kSample);
    EXPECT_GT(fresh.doc.m_dCostComputed, before + 1);
    EXPECT_EQ(doc.m_dCostComputed, fresh.doc.m_dCostComputed);
    EXPECT_EQ(doc.m_billTotals.amount, fresh.doc.m_billTotals.amount);
    EXPECT_EQ(doc.m_measure2Totals.amount, fresh.doc.m_measure2Totals.amount);
    // The library changed, not the project.
    EXPECT_FALSE(doc.IsModified());
    // The tables the windows show at once, then every table of each window.
    EXPECT_EQ(RowTexts(second->m_pView->Grid()), fresh.Table(4));
    EXPECT_EQ(RowTexts(first->m_pView->Grid()), fresh.Table(kTabCostProgram));
    for (CChildFrame* child : {first, second}) {
        for (int tab = 0; tab < kTabCount; ++tab) {
            child->m_pView->SelectTable(tab);
            EXPECT_EQ(RowTexts(child->m_pView->Grid()), fresh.Table(tab)) << "tab " << tab;
        }
    }
    const auto totals = CXTGridCtrl::StatusTotalsTexts(fresh.doc);
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideEntityTotal).toStdString(), totals[0]);
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideNonEntityTotal).toStdString(), totals[1]);

    // The dialog bar keeps totals only while a project window is open.
    const QString empty = "工程实体费:00000000.00";
    delete first;
    QApplication::processEvents();
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideEntityTotal).toStdString(), totals[0]);
    delete second;
    QApplication::processEvents();
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideEntityTotal), empty);
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideNonEntityTotal), "工程非实体:00000000.00");
    EXPECT_EQ(TotalText(*f.frame, cmd::kGuideTunnelLabour), "洞体人工日:00000000.00");
}

TEST(LibrarySave, AWindowThatDidNotSaveLeavesTheProjectsAsTheyWere)
{
    DemoFrame f;
    if (!f.ok) GTEST_SKIP() << "no demo folder";
    CKORVANTEDoc doc;
    ASSERT_TRUE(f.Open(doc));
    f.frame->AddChildFrame(&doc);
    QApplication::processEvents();
    const double before = doc.m_dCostComputed;
    // The catalogue file cannot be replaced: 返回 says so, and 是 closes unsaved.
    const fs::path catalogue = fs::path(f.app.m_strLibDir) / "WNCLML.MLL";
    fs::remove(catalogue);
    fs::create_directory(catalogue);
    f.prompts.yesNoAnswers = {IPrompts::Yes};
    PriceChange windows;
    f.frame->m_pLibraryWindows = &windows;
    f.frame->OnMaterialLibrary();
    EXPECT_EQ(f.frame->m_libs.m_mapMaterials.at(kWire)->m_dPrice, 5.8);
    EXPECT_EQ(doc.m_dCostComputed, before);
    CChildFrame* child = f.frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    child->m_pView->RecalculateAll();
    EXPECT_EQ(doc.m_dCostComputed, before);
}

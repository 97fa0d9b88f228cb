// The program over a copy of the demo folder, as the window tests drive it:
// the main window with its project commands, library windows that run a
// script in place of the person, keys and clicks on the focused widget, and
// a project's windows held against a fresh pricing of its saved file. With
// printing on, the print master windows print to a PDF file and the export
// writes workbooks.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPrinter>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../pricing/project_rows.h"
#include "app/childframe.h"
#include "app/command_ids.h"
#include "app/doc_commands.h"
#include "app/mainframe.h"
#include "app_test_support.h"
#include "excel/excel_export.h"
#include "fresh_pricing.h"
#include "libraries/library_commands.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/material_quote_dlg.h"
#include "libraries/new_material_dlg.h"
#include "libraries/quota_windows.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "pricing/print_master_opener.h"
#include "pricing/project_view_commands.h"
#include "pricing/widgets/korvante_view.h"
#include "reports/widgets/print_master_dlg.h"

namespace program_world {

namespace fs = std::filesystem;

inline constexpr const char* kBillSample = "示例工程(清单计价).vq5";
inline constexpr const char* kQuotaSample = "示例工程(定额计价).vq5";

inline void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The library windows and the material dialogs as the tests run them: each
// runs the script set for it, in the person's place.
struct ScriptedWindows : ILibraryWindows {
    std::function<void(CQuotaLibDlg&)> quota;
    std::function<void(CProvQuotaLibDlg&)> provQuota;
    std::function<void(CMaterialLibDlg&)> material;
    std::function<void(CSemiFinishedLibDlg&)> semiFinished;
    std::function<void(CMaterialQuoteDlg&)> quote;
    std::function<bool(CNewMaterialDlg&)> newMaterial;
    std::string found;  // what the material finder answers

    void RunQuotaLibrary(CQuotaLibDlg& dlg) override
    {
        if (quota) quota(dlg);
    }
    void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) override
    {
        if (provQuota) provQuota(dlg);
    }
    void RunMaterialLibrary(CMaterialLibDlg& dlg) override
    {
        if (material) material(dlg);
    }
    void RunSemiFinishedLibrary(CSemiFinishedLibDlg& dlg) override
    {
        if (semiFinished) semiFinished(dlg);
    }
    void RunMaterialQuote(CMaterialQuoteDlg& dlg) override
    {
        dlg.OnInitDialog();
        if (quote) quote(dlg);
    }
    bool RunNewMaterial(CNewMaterialDlg& dlg) override { return newMaterial && newMaterial(dlg); }
    int RunFindMaterial(CFindMaterialDlg& dlg) override
    {
        dlg.m_strCode = found;
        return found.empty() ? IPrompts::Cancel : IPrompts::Ok;
    }
};

struct Program {
    fs::path root;
    CKORVANTEApp& app = theApp();
    ScriptedPrompts prompts;
    ScriptedWindows windows;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<CPrintMasterWindowOpener> printMasters;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CDocCommands> docs;
    bool ok = false;

    explicit Program(const std::string& tag = "kv_program")
    {
        root = CopyDemoFolder(tag);
        if (root.empty()) return;
        app.InitFolders(root.string());
        app.m_bSkipFirstNew = 0;
        frame = std::make_unique<CMainFrame>(MainFrameOptions(app, prompts));
        if (!frame->OnCreate()) return;
        frame->m_pLibraryWindows = &windows;
        docs = std::make_unique<CDocCommands>(CDocCommands::Options{frame.get(), &app, &prompts, nullptr});
        docs->Wire();
        frame->show();
        Settle();
        ok = true;
    }
    ~Program()
    {
        docs.reset();
        frame.reset();
        Settle();
        if (printMasters) {
            InstallPrintMasterOpener(nullptr);
            CXTGridCtrl::InstallExcelExport(nullptr);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // 打印 opens the print master windows, which print to print.pdf in the
    // folder; 导到Excel文件 writes the workbook.
    void EnablePrinting()
    {
        printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString((root / "print.pdf").string()));
        printMasters = std::make_unique<CPrintMasterWindowOpener>([this] { return printer.get(); }, prompts);
        InstallPrintMasterOpener(printMasters.get());
        CXTGridCtrl::InstallExcelExport(RunExcelExport);
    }
    // 退出: every project closes, each asking what it asks; the save dialogs
    // it shows are those of the exit alone.
    bool Exit()
    {
        prompts.saveDialogs.clear();
        const bool closed = frame->close();
        Settle();
        return closed;
    }

    CKORVANTEDoc* Open(const char* sample)
    {
        if (!docs->OpenDocumentFile((root / sample).string())) return nullptr;
        Settle();
        CChildFrame* child = frame->ActiveChild();
        return child ? child->Document() : nullptr;
    }
    // 窗口 › 新建窗口 on the active project.
    CChildFrame* NewWindow()
    {
        frame->Action(cmd::kWindowNew)->trigger();
        Settle();
        return frame->ActiveChild();
    }
    void Activate(CChildFrame* child)
    {
        frame->MdiArea()->setActiveSubWindow(child);
        Settle();
    }
    // A command of the project window, through the main window's route.
    bool Run(CChildFrame* child, int id)
    {
        Activate(child);
        const bool ran = frame->RouteToActiveView(id);
        Settle();
        return ran;
    }
    std::string Bar(int id) const { return frame->m_wndGuideBar->TotalLabel(id)->text().toStdString(); }

    // Keys to the focused widget of a window: its grid takes the focus, the
    // keys go one by one.
    void Keys(CChildFrame* child, const std::vector<int>& keys)
    {
        Activate(child);
        CGridView* grid = child->m_pView->GridView();
        grid->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), grid);
        for (int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            Settle();
        }
    }
    // Types a text into the focus cell as the person does: the first key
    // opens the editor, Return ends the edit.
    void TypeAtFocus(CChildFrame* child, const std::string& text)
    {
        Activate(child);
        CGridView* grid = child->m_pView->GridView();
        grid->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), grid);
        for (const QChar key : QString::fromStdString(text)) QTest::keyClicks(QApplication::focusWidget(), QString(key));
        ASSERT_NE(grid->CurrentEditor(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
    }
    void Type(CChildFrame* child, int row, int col, const std::string& text)
    {
        child->m_pView->Grid().SetFocusCell(row, col);
        TypeAtFocus(child, text);
    }
    // Types a text no key gives (Chinese characters) as an input method
    // does: a key opens the editor and is taken back, the input method
    // commits the text, Return ends the edit.
    void TypeThroughInputMethod(CChildFrame* child, int row, int col, const std::string& text)
    {
        child->m_pView->Grid().SetFocusCell(row, col);
        Activate(child);
        CGridView* grid = child->m_pView->GridView();
        grid->setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), grid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        ASSERT_NE(grid->CurrentEditor(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromStdString(text));
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
    }
    // A click in the middle of a cell of the window's table.
    void Click(CChildFrame* child, int row, int col)
    {
        Activate(child);
        CGridView* view = child->m_pView->GridView();
        const QRect cell = view->CellRect(row, col);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    }
};

// What ExpectFresh holds besides the tables shown at once and the dialog bar.
struct FreshChecks {
    // Each table of each window in turn shows what a fresh build gives.
    bool everyTab = true;
    // The step priced the whole project again, so its cost is the fresh one
    // before any table shows it; else it is once every table was shown.
    bool costAtOnce = true;
};

// Every window of a project shows at once what a fresh pricing of the project
// as saved now gives, on the table it stands on, and the dialog bar the
// totals of the project worked on; with `everyTab`, each of its tables in turn
// shows the same.
inline void ExpectFresh(Program& p, CKORVANTEDoc& doc, const std::vector<CChildFrame*>& windows,
                        const std::string& step, FreshChecks checks = {})
{
    using project_rows::DifferingCells;
    SCOPED_TRACE(step);
    const fs::path saved = p.root / "保存的工程.vq5";
    ASSERT_TRUE(doc.SaveFile(saved.string()));
    FreshPricing fresh(p.root, saved);
    for (CChildFrame* child : windows) {
        const CXTGridCtrl& grid = child->m_pView->Grid();
        const auto shown = project_rows::RowTexts(grid);
        const auto built = fresh.Table(grid.m_nCurTab);
        EXPECT_TRUE(shown == built) << "shown at once on tab " << grid.m_nCurTab << DifferingCells(shown, built);
    }
    if (CChildFrame* active = p.frame->ActiveChild(); active && active->Document() == &doc) {
        const auto totals = CXTGridCtrl::StatusTotalsTexts(fresh.doc);
        EXPECT_EQ(p.Bar(cmd::kGuideEntityTotal), totals[0]);
        EXPECT_EQ(p.Bar(cmd::kGuideNonEntityTotal), totals[1]);
    }
    if (checks.costAtOnce) {
        EXPECT_EQ(doc.m_dCostComputed, fresh.doc.m_dCostComputed);
    }
    if (!checks.everyTab) return;
    for (CChildFrame* child : windows) {
        CKORVANTEView* view = child->m_pView;
        const int shown = view->Grid().m_nCurTab;
        for (int tab = 0; tab < kTabCount; ++tab) {
            view->SelectTable(tab);
            const auto texts = project_rows::RowTexts(view->Grid());
            const auto built = fresh.Table(tab);
            EXPECT_TRUE(texts == built) << "tab " << tab << DifferingCells(texts, built);
        }
        view->SelectTable(shown);
    }
    if (!checks.costAtOnce) {
        EXPECT_EQ(doc.m_dCostComputed, fresh.doc.m_dCostComputed);
    }
}

// Opens every part and item of a project, so its quotas show on 项目清单,
// 措施(二) and 零星项目.
inline void OpenEverything(CKORVANTEDoc& doc)
{
    for (const auto& part : doc.m_pPartList) {
        part->m_nKind |= 1;
        for (const auto& item : part->m_pBillItems) item->m_nKind |= 1;
    }
    for (const auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList})
        for (const auto& item : *list) item->m_nKind |= 1;
}

// 材料报价's columns.
inline constexpr int kQuoteColCode = 1, kQuoteColBasePrice = 6, kQuoteColPrice = 7;

// The row of 材料报价 showing a material code; 0 when none does.
inline int MaterialRow(const CXTGridCtrl& grid, const std::string& code)
{
    for (int row = 1; row < grid.GetRowCount(); ++row)
        if (grid.GetItemText(row, kQuoteColCode) == code) return row;
    return 0;
}

// The row of an own price in the 本工程自报材料价格 dialog; 0 when none.
inline int QuoteRow(CMaterialQuoteDlg& dlg, const std::string& code)
{
    for (int row = 1; row < dlg.m_grid.GetRowCount(); ++row)
        if (dlg.m_grid.GetItemText(row, 1) == code) return row;
    return 0;
}

// A price typed into the dialog's 单价 cell.
inline void TypeQuotePrice(CMaterialQuoteDlg& dlg, int row, const std::string& price)
{
    dlg.m_grid.SetItemText(row, 5, price);
    dlg.OnEndEditCell(row, 5, price);
}

// 材料库 as the person uses it: a catalogue price changed, then 返回, which saves.
inline std::function<void(CMaterialLibDlg&)> CataloguePrice(const std::string& code, const std::string& price)
{
    return [code, price](CMaterialLibDlg& dlg) { ChangeCataloguePrice(dlg, code, price); };
}

}  // namespace program_world

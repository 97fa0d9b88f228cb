// CPrintMasterDlg: the modeless window where the reports of a project are
// chosen, looked at, previewed and printed. A view over CPrintMaster; its
// print host (CDYFView) previews and prints the report shown.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "pricing/print_master_opener.h"
#include "reports/print_master.h"

class CDYFView;
class CGridView;
class IPrompts;
class QPrinter;
class QTreeWidgetItem;

namespace Ui {
class CPrintMasterDlg;
}

class CPrintMasterDlg : public QDialog, public IPrintMasterWindow {
    Q_OBJECT
public:
    // `printer` gives the application's printer; `closed` runs when the window
    // is destroyed.
    CPrintMasterDlg(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* calcGrid,
                    std::function<QPrinter*()> printer, IPrompts& prompts,
                    std::function<void(IPrintMasterWindow*)> closed = {}, QWidget* parent = nullptr);
    ~CPrintMasterDlg() override;

    // IPrintMasterWindow
    void PrintShownReport() override;
    void CloseWindow() override;

    CPrintMaster& Master() { return m_master; }
    CReportGrid& Grid() { return m_master.m_grid; }
    CDYFView* PrintView() const { return m_pPrintView; }
    CGridView* GridView() const { return m_pGridView; }
    QTreeWidgetItem* ItemOfReport(int id) const;
    void SelectItem(QTreeWidgetItem* item);

    void OnPreview();
    void OnRiskColumn();
    void OnEditSettings();


private:
    void FillReportTree();
    void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void UpdateRiskBox();

    std::unique_ptr<Ui::CPrintMasterDlg> m_ui;
    CPrintMaster m_master;
    IPrompts& m_prompts;
    CDYFView* m_pPrintView = nullptr;
    CGridView* m_pGridView = nullptr;
    std::function<void(IPrintMasterWindow*)> m_closed;
};

// The opener the application installs: each window on its own, deleted when
// it closes.
class CPrintMasterWindowOpener : public IPrintMasterOpener {
public:
    // `owner` gives the window the print master windows belong to; without
    // it they belong to the application's main window.
    CPrintMasterWindowOpener(std::function<QPrinter*()> printer, IPrompts& prompts,
                             std::function<QWidget*()> owner = {})
        : m_printer(std::move(printer)), m_prompts(prompts), m_owner(std::move(owner)) {}
    IPrintMasterWindow* OpenPrintMaster(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* grid,
                                        std::function<void(IPrintMasterWindow*)> closed) override;

private:
    std::function<QPrinter*()> m_printer;
    IPrompts& m_prompts;
    std::function<QWidget*()> m_owner;
};

// The application's main window: the active one, else the first shown; null
// when there is none.
QWidget* MainWindowOfApplication();

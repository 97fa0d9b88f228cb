// CKORVANTEView: the view of a project window. A tab bar of the eleven project
// tables over the calculation grid, which it holds by value and shows through
// the grid view of the platform layer. Its first update links the grid to the
// application, the main frame and the document, fills the grid's choice lists,
// makes the tabs and builds the first table.
#pragma once
#include <QWidget>

#include "pricing/print_master_opener.h"
#include "pricing/project_view_commands.h"
#include "pricing/xt_grid.h"

class CGridView;
class CInfoTipPopup;
class CKORVANTEApp;
class CKORVANTEDoc;
class CChildFrame;
class QTabBar;

class CKORVANTEView : public QWidget {
    Q_OBJECT
public:
    explicit CKORVANTEView(QWidget* parent = nullptr);
    ~CKORVANTEView() override;

    // The first update: the links, the choice lists, the tabs, table 0.
    // `frame` may be null (no main frame: no menus, totals or libraries).
    void OnInitialUpdate(CKORVANTEApp* app, IMainFrameServices* frame, CChildFrame* parentFrame,
                         CKORVANTEDoc* doc);

    // Shows another table: ends the open edit, then rebuilds.
    void SelectTable(int tab);
    int CurrentTable() const { return m_wndGrid.m_nCurTab; }

    CXTGridCtrl& Grid() { return m_wndGrid; }
    CGridView* GridView() const { return m_pGridView; }
    QTabBar* TabBar() const { return m_wndTab; }
    CInfoTipPopup* TipPopup() const { return m_pTipPopup; }

    // ---- commands of the main window for this project ----
    // The state of a command in this view (its update handler).
    using CommandState = viewcmd::ViewCommandState;
    // Runs a command the main window routed to this view; false when the view
    // has no handler for it.
    bool OnCommand(int id);
    // Enabled and checked state of a command; disabled when the view has no
    // handler for it.
    CommandState CommandUpdate(int id) const;
    // 显示系统变量: a new system-variables window owned by the main window.
    void OnShowSystemVariables();
    // A feature group was chosen in the dialog bar's list 1022.
    void OnFeatureSelected(const std::string& group);
    CProjectViewCommands& Commands() { return m_commands; }
    // The full recalculation before printing and the export: the open edit
    // ends first; the tab bar follows the tables built and ends on 工程造价.
    void RecalculateAll();
    // The material summaries, collected before tab 10 is shown.
    void CollectMaterialSummaries();
    // The print master windows opened from this view; the latest is the one
    // the print-current-report command prints. They close with the view.
    CPrintMasterLinks& PrintMasters() { return m_commands.m_printMasters; }

    // The command function key F<n> (4 to 8) runs in table `tab`: the one the
    // table's context menu names with "热键F<n>"; 0 when the menu names none,
    // and the key is then left to the main window.
    static int HotkeyCommand(int tab, int functionKey);

    CKORVANTEApp* m_pApp = nullptr;
    IMainFrameServices* m_pFrame = nullptr;
    CChildFrame* m_pParentFrame = nullptr;
    CKORVANTEDoc* m_pDoc = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes a function key the table's menu names (before the main window's
    // shortcuts see it) and runs its command as the menu would.
    bool TakeHotkey(QEvent* event);
    void OnTabChanged(int index);
    void ShowTabSelected(int tab);
    void Layout();

    CXTGridCtrl m_wndGrid;
    CProjectViewCommands m_commands{m_wndGrid};
    QTabBar* m_wndTab = nullptr;
    CGridView* m_pGridView = nullptr;
    CInfoTipPopup* m_pTipPopup = nullptr;
    bool m_bSwitching = false;
};

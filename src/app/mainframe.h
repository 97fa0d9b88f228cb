// The main window: menus that follow the active project, the toolbar, the
// status bar, the dialog bar with the current bill item's features and the
// project totals, the logo clip, and nine library panes in two tab groups whose
// trees are made the first time each pane shows. It owns the system libraries,
// which its construction loads behind the splash.
#pragma once
#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/system_libraries.h"
#include "pricing/xt_grid.h"

class QAction;
class QDialog;
class QUrl;
class ILibraryWindows;
class QDockWidget;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QSettings;
class QToolBar;
class QTreeWidgetItem;
class CChildFrame;
class CKORVANTEDoc;
class CKORVANTEView;
class CPaneTree;
class CBillPaneTree;
class CQuotaPaneTree;
class CProvQuotaPaneTree;
class CSelfQuotaPaneTree;
class CMaterialPaneTree;
class CSemiFinishedPaneTree;
class CProjectMaterialPaneTree;
class CSelfMaterialPaneTree;
class CBillGuidePaneTree;
class CQDXMO;
class IPrompts;

namespace Ui {
class CGuideInfoBar;
}

// The dialog bar: features list 1022, rule edit 1023 and the three totals
// labels 1097-1099, written by the project windows.
class CGuideInfoBar : public QWidget {
    Q_OBJECT
public:
    explicit CGuideInfoBar(QWidget* parent = nullptr);
    ~CGuideInfoBar() override;

    QListWidget* FeatureList() const;  // 1022
    QPlainTextEdit* RuleEdit() const;  // 1023
    QLabel* TotalLabel(int id) const;  // 1097, 1098, 1099; null for another id
    // The totals labels as they stand before any project is open.
    void ClearTotals();

private:
    std::unique_ptr<Ui::CGuideInfoBar> m_ui;
    std::vector<QString> m_emptyTotals;  // 1097, 1098, 1099 as the dialog gives them
};

// The logo clip, played from its first to its last frame without end.
class CLogoAnimateCtrl : public QLabel {
    Q_OBJECT
public:
    explicit CLogoAnimateCtrl(QWidget* parent = nullptr);
    // Opens the clip and plays it; false (and an empty control) when the file is
    // missing or not a clip that can be played.
    bool Open(const QString& path);
    bool IsPlaying() const;

private:
    std::unique_ptr<QMovie> m_movie;
};

class CMainFrame : public QMainWindow, public IMainFrameServices {
    Q_OBJECT
public:
    struct Options {
        std::string rootDir;  // start-up folder (the logo clip)
        std::string libDir;
        std::string suppDir;
        IPrompts* prompts = nullptr;   // the loading's messages; none shows nothing
        QSettings* profile = nullptr;  // "NormalLayout"; none uses the default layout
        bool splash = true;
    };

    // Loads every system library, behind the splash when asked to.
    explicit CMainFrame(Options options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the window: status bar, menu bar, toolbar, logo, panes and dialog
    // bar, in this order. False when a part the window needs cannot be made.
    bool OnCreate();

    // ---- library data and the state other windows share ----
    SystemLibraries m_libs;  // also keeps the count of open projects
    // The bill item of the bill row last clicked in a project window, with the
    // grid that set it; its row is looked up from the record.
    CCurrentBillItem m_pCurrentBillItem;
    int CurrentBillRow() const { return m_pCurrentBillItem.Row(); }

    // ---- what the project windows ask of the main window ----
    SystemLibraries* Libraries() override { return &m_libs; }
    CCurrentBillItem& CurrentBillItem() override { return m_pCurrentBillItem; }
    void SetDialogBarText(int controlId, const std::string& text) override;
    void TrackContextMenu(const XTContextMenu& menu, GridPoint screenPoint) override;
    int TrackChoiceMenu(const std::vector<std::string>& items, GridPoint screenPoint) override;
    void ShowBillGuide(const std::string& code, const std::string& name) override;
    void ShowMessage(const std::string& text) override;
    // 选择材料信息价格 with 详细材料价格信息 enabled.
    bool ChooseInfoPriceFile(std::string* choice) override;
    // 下载材料信息价 (command 32855).
    void OnDownloadInfoPrices();
    const CQDO* CurrentGuideEntry() override;
    // 补充新材料窗口 on a project; on OK the material's code, price and category.
    // A material it puts into the self-supplement library prices every open
    // project again (RecalculateOpenProjects), from the conversion dialog too.
    bool AddNewMaterial(CKORVANTEDoc& doc, NewMaterial* added) override;
    void LibraryFileWritten() override { RecalculateOpenProjects(); }
    // 材料报价 on the project's own prices (always OK); the price map follows.
    bool EditOwnMaterialPrices(CKORVANTEDoc& doc) override;
    void UpdateCommandStates() override { UpdateViewCommands(); }
    // The popup of a context menu: one entry per command, each taking the
    // enabling of the main window's own command and triggering it; a command
    // the window does not have yet stands disabled.
    std::unique_ptr<QMenu> BuildContextMenu(const XTContextMenu& menu);

    // ---- library maintenance: 32793..32798, 32799..32804 and 32812 ----
    // Runs the library windows and the material dialogs; null runs the Qt
    // dialogs (tests put a fake here).
    ILibraryWindows* m_pLibraryWindows = nullptr;
    // Opens a web address; null opens it in the default browser.
    std::function<void(const QUrl&)> m_urlOpener;
    void OnCivilQuotaLib() { OnQuotaLibrary(1); }
    void OnDecorQuotaLib() { OnQuotaLibrary(2); }
    void OnInstallQuotaLib() { OnQuotaLibrary(3); }
    void OnMunicipalQuotaLib() { OnQuotaLibrary(4); }
    void OnGardenQuotaLib() { OnQuotaLibrary(5); }
    void OnRepairQuotaLib() { OnQuotaLibrary(6); }
    void OnCivilProvQuota() { OnProvQuotaLibrary(1); }
    void OnDecorProvQuota() { OnProvQuotaLibrary(2); }
    void OnInstallProvQuota() { OnProvQuotaLibrary(3); }
    void OnMunicipalProvQuota() { OnProvQuotaLibrary(4); }
    void OnGardenProvQuota() { OnProvQuotaLibrary(5); }
    void OnRepairProvQuota() { OnProvQuotaLibrary(6); }
    void OnQuotaLibrary(int speciality);
    void OnProvQuotaLibrary(int speciality);
    void OnWebSite();
    // The catalogue panes (quota, provincial, material, semi-finished) again
    // from the catalogues, ticks cleared, after a library window or a find
    // dialog that may have deleted or recoded their nodes has closed.
    void RefreshQuotaPanes();
    // After a library, supplement or catalogue file was written (a library
    // window, the self-supplement library of the new-material dialog, an
    // information-price download, a program saved as a template), the one
    // call that follows: every open
    // project is priced again from the libraries as they are now, and every
    // window of it shows the new figures (as printing and the export would
    // give them).
    // `reload`, when given, is asked first for each project: it reads again
    // what the project took from a file that changed and says whether the
    // project depends on it; only those are priced again.
    void RecalculateOpenProjects(const std::function<bool(CKORVANTEDoc&)>& reload = {});
    // After a download put information-price files in place ("region\file"
    // each): every open project priced with one of them reads its prices
    // again and is priced again, in every window.
    void TakeInstalledInfoPrices(const std::vector<std::string>& installed);
    // 材料库 (32781) and 半成品库 (32785); the material and semi-finished panes
    // are filled again afterwards.
    void OnMaterialLibrary();
    void OnSemiFinishedLibrary();
    // The material finder and the two combined queries, through
    // m_pLibraryWindows like the library windows.
    bool PickMaterial(std::string* code) override;
    std::vector<std::string> PickMaterials(CKORVANTEDoc& doc) override;
    OwningList<CQDDEO> PickQuotas(CKORVANTEDoc& doc) override;

    // ---- quota conversion: the quota finder and the conversion's dialogs ----
    // 查找定额库: on OK the code chosen there.
    bool PickQuota(std::string* code) override;
    int RunQuotaConvertDialog(CQuotaConvertDlg& dlg) override;
    int RunQuotaRateDialog(CQuotaRateDlg& dlg) override;
    int RunConcreteConvertDialog(CConcreteConvertDlg& dlg) override;
    void RefreshProjectMaterials() override;
    // Runs a modal dialog of these calls and answers QDialog's result; null
    // runs exec() (window tests answer the dialog here instead).
    std::function<int(QDialog&)> m_runModal;

    // ---- window parts ----
    CGuideInfoBar* m_wndGuideBar = nullptr;
    CLogoAnimateCtrl* m_wndLogo = nullptr;
    CBillPaneTree* m_wndBillTree = nullptr;
    CQuotaPaneTree* m_wndQuotaTree = nullptr;
    CProvQuotaPaneTree* m_wndProvQuotaTree = nullptr;
    CSelfQuotaPaneTree* m_wndSelfQuotaTree = nullptr;
    CMaterialPaneTree* m_wndMaterialTree = nullptr;
    CSemiFinishedPaneTree* m_wndSemiFinishedTree = nullptr;
    CProjectMaterialPaneTree* m_wndProjectMaterialTree = nullptr;
    CSelfMaterialPaneTree* m_wndSelfMaterialTree = nullptr;
    CBillGuidePaneTree* m_wndBillGuideTree = nullptr;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QToolBar* GuideBarHost() const { return m_guideBarHost; }

    // The action of a command id (menu, toolbar or accelerator), or null.
    QAction* Action(int id) const;
    // The top-level menus of menu 128 (no project window) and 129.
    const std::vector<QMenu*>& Menus(bool project) const { return project ? m_menus129 : m_menus128; }
    bool ProjectMenuShown() const { return m_projectMenu; }
    // The commands of the toolbar in order; 0 for a separator.
    std::vector<int> ToolbarCommands() const;

    // ---- commands of the project view ----
    // Runs a command in the active project window's view. False when no
    // project window is active or its view has no handler for the command.
    bool RouteToActiveView(int id);
    // The routed commands take their enabling and checks from the active
    // project window's view; without one they are all disabled.
    void UpdateViewCommands();
    // The commands that go to the project view.
    const std::vector<int>& ViewCommandIds() const { return m_viewCommands; }

    // ---- panes ----
    static const std::vector<int>& PaneIds();  // in the default order
    QDockWidget* Pane(int id) const;
    CPaneTree* PaneTree(int id) const;  // null until the pane was first shown
    // The pane commands: show the pane and make its tab the selected one.
    void ShowPane(int id);
    // A pane is being shown: its tree is made when it has none yet.
    bool OnPaneNotify(int id);

    CPaneTree* CreateBillPane();
    CPaneTree* CreateQuotaPane();
    CPaneTree* CreateMaterialPane();
    CPaneTree* CreateProvQuotaPane();
    CPaneTree* CreateSemiFinishedPane();
    CPaneTree* CreateBillGuidePane();
    CPaneTree* CreateSelfQuotaPane();
    CPaneTree* RefreshSelfMaterialPane();
    CPaneTree* RefreshProjectMaterialPane();

    // Tree fillers: every item goes in as the last child, with the node or
    // record as item data; the filled trees open fully expanded.
    void FillBillTree(CMLO* node, QTreeWidgetItem* item);
    void FillQuotaTree(CMLO* node, QTreeWidgetItem* item);
    void FillProvQuotaTree(CMLO* node, QTreeWidgetItem* item);
    void FillMaterialTree(CCLMLO* node, QTreeWidgetItem* item);
    void FillSemiFinishedTree(CMLO* node, QTreeWidgetItem* item);
    void FillSelfQuotaTree();
    void FillSelfMaterialTree();
    void FillProjectMaterialTree();

    // ---- project windows ----
    // Adds a project window (shown maximised); the frame does not own the
    // document.
    CChildFrame* AddChildFrame(CKORVANTEDoc* doc);
    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> ChildFrames() const;
    // Every project window's caption again: a window was added or went, and
    // the windows of a project are numbered.
    void UpdateProjectTitles();
    // Every pane tree follows the active project window's view.
    void SetPaneView(CKORVANTEView* view);
    CKORVANTEView* PaneView() const { return m_pPaneView; }

    // Print preview hides the command bars and closes the panes; leaving it
    // brings back the same arrangement.
    void OnSetPreviewMode(bool preview);

    // The 窗口 menu's list of project windows, rebuilt each time the menu
    // opens: "&1 name" and so on, the active one checked.
    void RebuildWindowList();
    QMenu* WindowMenu() const { return m_windowMenu; }

    // Where the window goes, title bar and borders included: the screen's
    // available area from its top-left corner, no taller than the screen less
    // a 30-pixel strip.
    static QRect FrameRectFor(const QRect& screen, const QRect& available);

    // Recent projects shown under 最近文件 (most recent first, at most four).
    void SetRecentFiles(const std::vector<std::string>& paths);
    std::vector<std::string> RecentFiles() const { return m_recentFiles; }

signals:
    // A recent project was chosen.
    void RecentFileChosen(const QString& path);
    // Files were dropped on the window.
    void FilesDropped(const QStringList& paths);
    // The main window is being closed: the receiver decides (closes projects).
    void CloseRequested(bool* allow);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LoadLibraries();
    void CreateActions();
    bool CreateStatusBar();
    void CreateMenus();
    void CreateToolBar();
    bool CreateLogo();
    void CreatePanes();
    bool CreateGuideBar();
    void BuildDefaultPaneLayout();
    void UseProjectMenu(bool on);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void RebuildRecentMenus();
    // Sizes the window so that its frame, once the window manager has put one
    // around it, fills m_frameRect; tries again until the frame is known.
    void FitFrameRect(int triesLeft);

    // Makes the tree of a pane: parent, looks, images. Null when the images
    // cannot be had.
    template <class Tree>
    Tree* MakeTree(Tree*& member, const char* strip, int count, bool linesAtRoot);
    void AttachTree(int id, CPaneTree* tree);

    Options m_options;
    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_guideBarHost = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<int> m_viewCommands;
    std::vector<QMenu*> m_menus128;
    std::vector<QMenu*> m_menus129;
    std::vector<QMenu*> m_recentMenus;
    bool m_projectMenu = false;
    std::map<int, QDockWidget*> m_panes;
    std::map<int, CPaneTree*> m_trees;
    CKORVANTEView* m_pPaneView = nullptr;
    std::optional<QByteArray> m_pPreviewLayout;
    std::vector<std::string> m_recentFiles;
    std::vector<std::string> m_loadMessages;
    QMenu* m_windowMenu = nullptr;
    QRect m_frameRect;
    std::vector<QMetaObject::Connection> m_childGoneConnections;
};

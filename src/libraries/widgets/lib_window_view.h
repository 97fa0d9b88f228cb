// The Qt side of the library windows: a tree widget that mirrors the headless
// tree of a window, and the dialog that shows a library window's fields,
// grids and buttons. The dialog holds no logic: it moves the fields in and
// out, routes buttons and menu commands to the window, and closes when the
// window ends. Enter does nothing; Escape and the close box are 返回.
#pragma once
#include <QDialog>
#include <QIcon>
#include <QTreeWidget>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "libraries/lib_tree.h"
#include "libraries/lib_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QAbstractButton;
class CGridView;
class CGridCtrl;

// Cuts a strip of 16-pixel images into icons; empty when the strip cannot be
// read or holds fewer images.
std::vector<QIcon> CutImageStrip(const QString& path, int count);

class CLibTreeView : public QTreeWidget, private ILibTreeObserver {
    Q_OBJECT
public:
    CLibTreeView(CLibTree& tree, std::vector<QIcon> images, QTreeWidget* replaced);
    ~CLibTreeView() override;
    QTreeWidgetItem* ItemOf(const LibTreeItem* item) const;

private:
    void TreeRebuilt() override;
    void TreeItemChanged(LibTreeItem* item) override;
    void TreeSelectionChanged(LibTreeItem* item) override;
    void OnCurrentChanged(QTreeWidgetItem* current);
    void ApplyLooks(QTreeWidgetItem* qi, const LibTreeItem* item, bool selected);

    CLibTree& m_tree;
    std::vector<QIcon> m_images;
    std::unordered_map<const LibTreeItem*, QTreeWidgetItem*> m_items;
    std::unordered_map<const QTreeWidgetItem*, LibTreeItem*> m_back;
    QTreeWidgetItem* m_pShownSelected = nullptr;
    bool m_bSyncing = false;
};

// The dialog over a library window. The .ui gives the controls by their ids
// (edit1011, check1012, combo1018, ...); placeholders grid<N> and tree<N> are
// replaced by the grid views and the tree view.
class CLibWindowDialog : public QDialog, public ILibWindowView {
    Q_OBJECT
public:
    CLibWindowDialog(CLibWindowBase& window, QWidget* parent = nullptr);
    ~CLibWindowDialog() override;

    // Puts a grid view in place of the placeholder widget of that name.
    CGridView* AttachGrid(const char* placeholder, CGridCtrl& grid);
    CLibTreeView* AttachTree(const char* placeholder, CLibTree& tree, const QString& strip, int count);
    // Wires button<id> to the window's command id.
    void WireButtons();
    // Enables or disables button<id> of each command id: a window that may
    // not change its library offers no edit.
    void EnableButtons(std::initializer_list<int> ids, bool enabled);
    void FillCombos();

    void ShowFields() override;
    void TakeFields() override;
    void TrackMenu(const LibMenu& menu, GridPoint screenPoint) override;
    void EndDialog(int result) override;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void ExchangeFields(bool save);

    CLibWindowBase& m_window;
    bool m_bEnding = false;
};

class CQuotaLibDlg;
class CProvQuotaLibDlg;
class CFindQuotaDlg;

// The three quota dialogs over their windows; each runs the window's opening.
int RunQuotaLibDialog(CQuotaLibDlg& dlg, QWidget* parent);
int RunProvQuotaLibDialog(CProvQuotaLibDlg& dlg, QWidget* parent);
int RunFindQuotaDialog(CFindQuotaDlg& dlg, QWidget* parent);
// The same dialogs built and shown without running them (for pictures).
std::unique_ptr<CLibWindowDialog> MakeQuotaLibDialog(CQuotaLibDlg& dlg, QWidget* parent);
std::unique_ptr<CLibWindowDialog> MakeProvQuotaLibDialog(CProvQuotaLibDlg& dlg, QWidget* parent);
std::unique_ptr<CLibWindowDialog> MakeFindQuotaDialog(CFindQuotaDlg& dlg, QWidget* parent);

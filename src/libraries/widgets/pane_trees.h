// The catalogue trees of the library panes. The main frame creates each one the
// first time its pane is shown and fills it from the library containers; a tree
// follows the active project window through its view pointer (null while no
// project window is active, and then the tree's drag operations do nothing).
#pragma once
#include <QCursor>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "libraries/pane_drop.h"

class CKORVANTEView;
class CQDO;
class CXTGridCtrl;
class QListWidget;
class QPlainTextEdit;
class SystemLibraries;

// Every tree ticks an item by a click on its icon (the item's image becomes
// the tree's tick image and back), shows the tick cursor off the icons, offers
// a tip over an icon and over a label, and drags its ticked items into the
// project table under the drop (see pane_drop.h for what differs per tree).
class CPaneTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPaneTree(PaneKind kind, QWidget* parent = nullptr);
    ~CPaneTree() override;

    PaneKind Kind() const { return m_kind; }
    const PanePolicy& Policy() const { return PanePolicyOf(m_kind); }

    // The active project view, or null.
    CKORVANTEView* m_pView = nullptr;

    // Tree looks: connecting lines and expand buttons are always drawn; the
    // selection stays visible when the tree loses the focus.
    void SetLinesAtRoot(bool on) { setRootIsDecorated(on); }

    // Cuts a strip of 16-pixel images (count of them) into the tree's image list.
    // False when the strip cannot be read or holds fewer images.
    bool LoadImageStrip(const QString& path, int count);
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    QIcon Image(int index) const;

    // Appends an item under parent (top level when null) with the same image for
    // the normal and the selected state and a record as item data.
    QTreeWidgetItem* InsertItem(const std::string& text, int image, const void* data,
                                QTreeWidgetItem* parent = nullptr);
    static void* ItemData(const QTreeWidgetItem* item);
    // The image an item was given.
    static int ItemImage(const QTreeWidgetItem* item);

    void DeleteAllItems() { clear(); }

    // ---- ticking ----
    void SetItemImage(QTreeWidgetItem* item, int image);
    // The image of the item when it is not ticked (by the tree's tick rule).
    int PlainImage(const QTreeWidgetItem* item) const;
    bool IsTicked(const QTreeWidgetItem* item) const { return ItemImage(item) == Policy().tickImage; }
    // A click on an item's icon: ticked <-> plain; any other image stays.
    void ToggleTick(QTreeWidgetItem* item);
    // The item's icon and label areas in viewport coordinates.
    QRect IconRect(const QTreeWidgetItem* item) const;
    QRect LabelRect(const QTreeWidgetItem* item) const;
    // The tip of a viewport point: the icon's by its image, the label's, or none.
    QString TipAt(const QPoint& point) const;
    // Cursor 142: the tree's cursor anywhere off an icon.
    static const QCursor& TickCursor();

    // ---- the drop ----
    // The ticked items in the tree's walk order (every item below the roots,
    // depth first) with what each stands for.
    std::vector<QTreeWidgetItem*> TickedItems() const;
    virtual PaneDropEntry EntryOf(const QTreeWidgetItem* item) const;
    // The insertion after a drop on `target` (the table that took it): inserts
    // the ticked items and unticks exactly those that went in.
    PaneDropResult DropOn(CXTGridCtrl& target);
    // The grid of the view a drag's target widget belongs to, or null.
    static CXTGridCtrl* GridOfDropTarget(QObject* target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QRect ItemArea(const QTreeWidgetItem* item, QStyle::SubElement element) const;

    PaneKind m_kind;
    std::vector<QIcon> m_images;
};

class CBillPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CBillPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::Bill, parent) {}
};

class CQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CQuotaPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::Quota, parent) {}
};

class CProvQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CProvQuotaPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::ProvQuota, parent) {}
};

class CSelfQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CSelfQuotaPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::SelfQuota, parent) {}
};

class CMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CMaterialPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::Material, parent) {}
};

class CSemiFinishedPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CSemiFinishedPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::SemiFinished, parent) {}
};

// The active project's supplementary materials.
class CProjectMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CProjectMaterialPaneTree(QWidget* parent = nullptr)
        : CPaneTree(PaneKind::ProjectMaterial, parent) {}
    // With a project view: the root "本工程补充材料库" and one item per
    // supplementary material of the view's document, in list order.
    void Refill();
};

class CSelfMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CSelfMaterialPaneTree(QWidget* parent = nullptr) : CPaneTree(PaneKind::SelfMaterial, parent) {}
};

// The bill guide of the current bill item: its work contents with their quota
// codes. The tree owns the guide entry it shows.
class CBillGuidePaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CBillGuidePaneTree(QWidget* parent = nullptr);
    ~CBillGuidePaneTree() override;

    CQDO* GuideEntry() const { return m_pGuideEntry.get(); }

    // Where the features and the rule go (the main frame's dialog bar) and
    // the libraries the entry is read from; set by the main frame.
    QListWidget* m_pFeatureList = nullptr;
    QPlainTextEdit* m_pRuleEdit = nullptr;
    SystemLibraries* m_pLibs = nullptr;

    // Both do nothing while the tree holds no project view.
    void LoadGuideEntry();
    void ShowGuideEntry();

    PaneDropEntry EntryOf(const QTreeWidgetItem* item) const override;

private:
    std::unique_ptr<CQDO> m_pGuideEntry;
};

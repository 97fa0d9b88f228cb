// The catalogue trees of the library panes. The main frame creates each one the
// first time its pane is shown and fills it from the library containers; a tree
// follows the active project window through its view pointer (null while no
// project window is active, and then the tree's drag operations do nothing).
#pragma once
#include <QIcon>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

class CKORVANTEView;
class CQDO;

class CPaneTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPaneTree(QWidget* parent = nullptr);
    ~CPaneTree() override;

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

private:
    std::vector<QIcon> m_images;
};

class CBillPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CProvQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CSelfQuotaPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CSemiFinishedPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CProjectMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

class CSelfMaterialPaneTree : public CPaneTree {
    Q_OBJECT
public:
    using CPaneTree::CPaneTree;
};

// The bill guide of the current bill item: its work contents with their quota
// codes. The tree owns the guide entry it shows.
class CBillGuidePaneTree : public CPaneTree {
    Q_OBJECT
public:
    explicit CBillGuidePaneTree(QWidget* parent = nullptr);
    ~CBillGuidePaneTree() override;

    CQDO* GuideEntry() const { return m_pGuideEntry.get(); }

private:
    std::unique_ptr<CQDO> m_pGuideEntry;
};

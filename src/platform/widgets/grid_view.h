// CGridView shows and edits any CGridCtrl: a QTableView over an adapter model,
// whose fixed heading rows and columns are drawn by its two header views and a
// corner piece. Every cell paints itself (CGridCell::Draw), so a merged block is
// painted once over its whole rectangle and the system's own cell classes look
// the way they draw themselves. Mouse, keys, menus and drops go to the grid,
// which runs its own handling and then the table's notifications.
//
// Editing: the grid asks for an in-place editor (a line edit or a combo box from
// CGridEditorDelegate); Enter, Tab, the arrows, Escape and losing focus close it.
// The cell takes the text at once; the end-of-edit notification runs queued,
// after the editor is gone, and before any later mouse or key input is handled,
// so a handler may insert or delete rows, move the focus or open a dialog.
#pragma once
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <deque>

#include "platform/grid.h"

class CGridView;

// The table model over a grid's scrollable cells: data() reads the cell's text
// in place. Counts are those of the last synchronisation with the grid.
class CGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetGrid(CGridCtrl* grid);
    CGridCtrl* Grid() const { return m_pGrid; }
    // Takes the grid's current counts (a model reset).
    void Sync();
    int FixedRows() const { return m_nFixedRows; }
    int FixedCols() const { return m_nFixedCols; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CGridCtrl* m_pGrid = nullptr;
    int m_nRows = 0;
    int m_nCols = 0;
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
};

// Makes the in-place editor of a cell: a line edit, or a combo box with the
// cell's options (editable when the cell allows typing).
class CGridEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* CreateInPlaceEditor(const GridEditRequest& request, QWidget* parent) const;
    static QString EditorText(const QWidget* editor);
};

// The fixed heading rows (horizontal) or fixed columns (vertical) of the grid.
class CGridHeaderView : public QHeaderView {
    Q_OBJECT
public:
    CGridHeaderView(Qt::Orientation orientation, CGridView* view);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGridView* m_pView;
};

class CGridView : public QTableView, private IGridObserver {
    Q_OBJECT
public:
    explicit CGridView(CGridCtrl* grid = nullptr, QWidget* parent = nullptr);
    ~CGridView() override;

    void SetGrid(CGridCtrl* grid);
    CGridCtrl* Grid() const { return m_pGrid; }
    CGridModel* GridModel() const { return m_pModel; }

    // Ends an open edit now, the notification included (a table switch does this
    // before it rebuilds).
    void EndEdit();
    // The open in-place editor, or null.
    QWidget* CurrentEditor() const { return m_pEditor; }
    // Rectangle of a cell (its block for a merged cell) in the viewport's
    // coordinates; empty when none of it is in view.
    QRect CellRect(int nRow, int nCol) const;

    // Which part of the widget a paint is for.
    enum class Region { Body, TopHeader, LeftHeader, Corner };
    void PaintRegion(QPainter& painter, Region region, const QRect& dirty);
    int FixedWidth() const { return m_nFixedWidth; }
    int FixedHeight() const { return m_nFixedHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // IGridObserver
    void GridStructureChanged() override;
    void GridRedraw(const CCellRange& range) override;
    void GridEnsureVisible(int row, int col) override;
    void GridEditStarted() override;
    void GridEditCancelled() override;
    GridPoint GridClientToScreen(GridPoint client) override;
    void GridDestroyed() override;

    // Brings the model and headers up to the grid's rows, columns and sizes.
    void FlushStructure();
    void ScheduleSync();
    void UpdateAll();
    void SyncScrollPosition();
    // Runs the end-of-edit notifications waiting in the queue.
    void RunPendingEnds();
    void CommitEditor(GridKey key);
    void DropEditor();
    void PlaceEditor();
    GridPoint ClientFromViewport(const QPoint& p) const;
    QPoint ViewportFromClient(GridPoint p) const;
    // How far a drawing shown in place of the cells is scrolled; none while
    // the cells are shown.
    QPoint OwnDrawingScroll() const;

    CGridCtrl* m_pGrid = nullptr;
    CGridModel* m_pModel = nullptr;
    CGridEditorDelegate* m_pDelegate = nullptr;
    CGridHeaderView* m_pTopHeader = nullptr;
    CGridHeaderView* m_pLeftHeader = nullptr;
    QWidget* m_pCorner = nullptr;
    QPointer<QWidget> m_pEditor;
    std::deque<GridEndEdit> m_pendingEnds;
    bool m_bStructureDirty = true;
    bool m_bSyncQueued = false;
    bool m_bCommitting = false;
    bool m_bApplyingHeaderResize = false;
    int m_nFixedWidth = 0;
    int m_nFixedHeight = 0;
    GridSize m_ownDrawing;  // the size of a drawing shown in place of the cells
    bool m_bUpdatingGeometries = false;
    CGridCell m_blankCell;  // paints cells nothing was ever written into
};

/*
 * Shows a CGridCtrl in a Qt table view and carries input back to it. CGridModel exposes only the
 * non-fixed cells, shifted by the fixed row and column counts. The two CGridHeaderView objects and
 * the corner widget cover the fixed rows and columns by calling PaintRegion, so the grid's own
 * cells paint every visible piece. CGridView is the grid's observer: each change notification
 * marks it dirty and queues one FlushStructure and repaint, which copies row heights and column
 * widths into header sections and reports the scroll position and client size back. Mouse, key and
 * drop events become grid client pixels (viewport point plus fixed width and height) and go to the
 * grid; in-place editors come from the delegate, end through CommitEditor, and the grid's
 * follow-up work waits in m_pendingEnds until RunPendingEnds.
 */
#include "platform/widgets/grid_view.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/widgets/grid_painter.h"

namespace {

// The top-left piece where the fixed rows meet the fixed columns.
class GridCornerWidget : public QWidget {
public:
    // Parented to the view so it floats over the top-left of the frame; updateGeometries gives it
    // the fixed area's size and raises it above the headers.
    explicit GridCornerWidget(CGridView* view) : QWidget(view), m_pView(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // The dirty rectangle is in the corner widget's own pixels, which coincide with grid
        // client pixels because the corner starts at client (0,0).
        m_pView->PaintRegion(painter, CGridView::Region::Corner, event->rect());
    }

private:
    CGridView* m_pView;
};

// Shift+Tab may arrive either as Key_Backtab or as Key_Tab with Shift held; both become BackTab.
// Keys the grid has no name for map to Other.
GridKey KeyOf(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: return GridKey::Left;
    case Qt::Key_Right: return GridKey::Right;
    case Qt::Key_Up: return GridKey::Up;
    case Qt::Key_Down: return GridKey::Down;
    case Qt::Key_Home: return GridKey::Home;
    case Qt::Key_End: return GridKey::End;
    case Qt::Key_PageUp: return GridKey::PageUp;
    case Qt::Key_PageDown: return GridKey::PageDown;
    case Qt::Key_Tab: return (event->modifiers() & Qt::ShiftModifier) ? GridKey::BackTab : GridKey::Tab;
    case Qt::Key_Backtab: return GridKey::BackTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return GridKey::Enter;
    case Qt::Key_Escape: return GridKey::Escape;
    default: return GridKey::Other;
    }
}

// The text field inside an editor: the editor itself, or the line edit of a combo box, which Qt
// gives only for an editable combo (null otherwise).
QLineEdit* LineEditOf(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->lineEdit();
    return nullptr;
}


// The first section wholly in view. At the scroll bar's far end Qt lines the
// last section up with the far edge, which leaves the first one in view cut;
// the grid scrolls by whole cells, so it starts with the next one (else the
// last column or row could never be seen whole).
int FirstWholeSection(const QHeaderView* header)
{
    // visualIndexAt(0) is the section under the header viewport's first pixel; -1 means the header
    // has no sections at all.
    const int visual = header->visualIndexAt(0);
    if (visual < 0) return 0;
    const int logical = header->logicalIndex(visual);
    // A section starting at a negative viewport position is partly scrolled off, e.g. one at -5
    // shows all but its first five pixels.
    if (header->sectionViewportPosition(logical) >= 0) return logical;
    // Hidden sections have no width and cannot be the first one seen; when no visible section
    // follows, the cut one is kept.
    for (int v = visual + 1; v < header->count(); ++v) {
        const int next = header->logicalIndex(v);
        if (!header->isSectionHidden(next)) return next;
    }
    return logical;
}

}  // namespace

// ---------------------------------------------------------------------------
// CGridModel

void CGridModel::SetGrid(CGridCtrl* grid)
{
    // Sync runs at once so the row and column counts never describe a grid other than the one now
    // held.
    m_pGrid = grid;
    Sync();
}

void CGridModel::Sync()
{
    // The counts change only between beginResetModel and endResetModel, so the attached view and
    // headers drop all their sections and rebuild them from the new counts.
    beginResetModel();
    if (m_pGrid) {
        m_nFixedRows = m_pGrid->GetFixedRowCount();
        m_nFixedCols = m_pGrid->GetFixedColumnCount();
        // Model rows and columns exclude the fixed ones: with 10 grid rows and 1 fixed row there
        // are 9 model rows and model row 0 is grid row 1. max keeps the count at zero when the
        // fixed count exceeds the total.
        m_nRows = std::max(0, m_pGrid->GetRowCount() - m_nFixedRows);
        m_nCols = std::max(0, m_pGrid->GetColumnCount() - m_nFixedCols);
    } else {
        m_nRows = m_nCols = m_nFixedRows = m_nFixedCols = 0;
    }
    endResetModel();
}

int CGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_nRows;
}

int CGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nCols;
}

QVariant CGridModel::data(const QModelIndex& index, int role) const
{
    if (!m_pGrid || !index.isValid()) return {};
    // Model coordinates are shifted back to grid coordinates by the fixed counts taken at the last
    // Sync.
    const int row = index.row() + m_nFixedRows;
    const int col = index.column() + m_nFixedCols;
    // Between a grid change and the next Sync the model's counts can be stale, so each position is
    // checked against the grid before it is read.
    if (!m_pGrid->IsValid(row, col)) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(m_pGrid->ItemTextRef(row, col));
    case Qt::TextAlignmentRole:
        // Only the alignment bits are kept, dropping the word-wrap flag TextFlags may add.
        return QtGridPainter::TextFlags(m_pGrid->GetItemFormat(row, col)) & int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
    case Qt::ForegroundRole: {
        const GridColour c = m_pGrid->GetItemFgColour(row, col);
        // A default colour gives an empty variant, which leaves the choice of colour to the view's
        // palette.
        return c.isDefault ? QVariant() : QVariant(QtGridPainter::ToQColor(c));
    }
    case Qt::BackgroundRole: {
        const GridColour c = m_pGrid->GetItemBkColour(row, col);
        return c.isDefault ? QVariant() : QVariant(QtGridPainter::ToQColor(c));
    }
    case Qt::CheckStateRole:
        // Only cells that are CGridCellCheck have a check state; every other cell reports none.
        if (auto* check = dynamic_cast<const CGridCellCheck*>(m_pGrid->FindCell(row, col)))
            return check->GetCheck() ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Header texts come only from the first fixed row (for columns) and the first fixed column
    // (for rows).
    if (!m_pGrid || role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return m_nFixedRows > 0 ? QString::fromStdString(m_pGrid->ItemTextRef(0, section + m_nFixedCols)) : QVariant();
    return m_nFixedCols > 0 ? QString::fromStdString(m_pGrid->ItemTextRef(section + m_nFixedRows, 0)) : QVariant();
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const
{
    if (!m_pGrid || !index.isValid()) return Qt::NoItemFlags;
    // Every valid cell is enabled and selectable; editability is asked of the grid per cell.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_pGrid->IsCellEditable(index.row() + m_nFixedRows, index.column() + m_nFixedCols)) f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------
// CGridEditorDelegate

QWidget* CGridEditorDelegate::CreateInPlaceEditor(const GridEditRequest& request, QWidget* parent) const
{
    // text is the cell's current text; typed is the keystroke that started the edit, empty when
    // the edit was started otherwise.
    const QString text = QString::fromStdString(request.text);
    const QString typed = QString::fromStdString(request.typed);
    // The horizontal alignment follows the cell's format; vertically the text is always centred.
    const Qt::Alignment align =
        Qt::Alignment(QtGridPainter::TextFlags(request.format) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    if (request.kind == GridEditRequest::Kind::Combo) {
        auto* combo = new QComboBox(parent);
        // Typing into the combo is allowed only when the request says so; otherwise it is a pick
        // list.
        combo->setEditable(request.allowTyping);
        for (const std::string& option : request.options) combo->addItem(QString::fromStdString(option));
        // A drop-down list that does not hold the cell's text must not blank the
        // cell when the person leaves it without choosing.
        combo->setProperty("kvOriginalText", text);
        // findText gives -1 for a text not among the options, which leaves the combo with no
        // current item; EditorText then returns the stored original text.
        combo->setCurrentIndex(combo->findText(text));
        if (request.allowTyping) {
            // A keystroke replaces the text; without one the whole text is selected so the first
            // key typed replaces it.
            combo->setEditText(typed.isEmpty() ? text : typed);
            if (typed.isEmpty()) combo->lineEdit()->selectAll();
            combo->lineEdit()->setAlignment(align);
        }
        return combo;
    }
    // Frameless so the field fits inside the cell's grid lines without a border of its own.
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(align);
    if (request.masked) edit->setEchoMode(QLineEdit::Password);
    // With no keystroke the cell's text is shown selected; with one, that text alone is shown and
    // the caret sits after it, e.g. typing "7" opens an editor holding "7" with further keys
    // appended.
    if (typed.isEmpty()) {
        edit->setText(text);
        edit->selectAll();
    } else {
        edit->setText(typed);
        edit->setCursorPosition(int(typed.size()));
    }
    return edit;
}

QString CGridEditorDelegate::EditorText(const QWidget* editor)
{
    // A plain line edit returns its text as typed.
    if (auto* edit = qobject_cast<const QLineEdit*>(editor)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(editor)) {
        // An editable combo returns whatever is in its text field, listed or not.
        if (combo->isEditable()) return combo->currentText();
        // A pick list returns the chosen option, or the text the cell had when nothing was chosen.
        return combo->currentIndex() >= 0 ? combo->currentText() : combo->property("kvOriginalText").toString();
    }
    return {};
}

// ---------------------------------------------------------------------------
// CGridHeaderView

CGridHeaderView::CGridHeaderView(Qt::Orientation orientation, CGridView* view)
    : QHeaderView(orientation, view), m_pView(view)
{
    // The header only paints the grid's fixed cells: clicking its sections neither sorts nor
    // highlights anything.
    setSectionsClickable(false);
    setHighlightSections(false);
    // A minimum of 1 lets sections match narrow grid columns and rows exactly instead of being
    // widened.
    setMinimumSectionSize(1);
    // Column edges can be dragged (see the sectionResized handler); row heights follow the grid
    // only.
    setSectionResizeMode(orientation == Qt::Horizontal ? QHeaderView::Interactive : QHeaderView::Fixed);
}

QSize CGridHeaderView::sizeHint() const
{
    // The header's thickness is the grid's fixed row height or fixed column width, so it covers
    // exactly the fixed area; its length is the sum of its sections.
    if (orientation() == Qt::Horizontal) return QSize(length(), m_pView->FixedHeight());
    return QSize(m_pView->FixedWidth(), length());
}

void CGridHeaderView::paintEvent(QPaintEvent* event)
{
    // Paints into the header's viewport, whose pixels scroll with the table's body.
    QPainter painter(viewport());
    m_pView->PaintRegion(painter,
                         orientation() == Qt::Horizontal ? CGridView::Region::TopHeader : CGridView::Region::LeftHeader,
                         event->rect());
}

// ---------------------------------------------------------------------------
// CGridView: set-up

CGridView::CGridView(CGridCtrl* grid, QWidget* parent) : QTableView(parent)
{
    // The model, both headers, the delegate and the corner are children of the view and go with
    // it.
    m_pModel = new CGridModel(this);
    m_pTopHeader = new CGridHeaderView(Qt::Horizontal, this);
    m_pLeftHeader = new CGridHeaderView(Qt::Vertical, this);
    setHorizontalHeader(m_pTopHeader);
    setVerticalHeader(m_pLeftHeader);
    m_pDelegate = new CGridEditorDelegate(this);
    setItemDelegate(m_pDelegate);
    setModel(m_pModel);
    m_pCorner = new GridCornerWidget(this);

    // Selection and editing are the grid's own business, so Qt's item selection and edit triggers
    // are switched off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setAutoScroll(false);
    // Scrolling by whole items makes each scroll bar value a visual section index, which
    // FlushStructure relies on when it scrolls to the grid's top-left cell.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Drag events are delivered to the viewport, so it too must accept drops.
    viewport()->setAcceptDrops(true);
    // Tracking sends mouse moves without a button held, so the grid hears every move.
    viewport()->setMouseTracking(true);
    // Without this attribute the view would receive no inputMethodEvent for composed characters.
    setAttribute(Qt::WA_InputMethodEnabled);
    // The tables' column widths are pixels sized for the grid's usual face, a
    // Song face 12 pixels high; a larger default font would cut codes off.
    QFont face = font();
    face.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    // A pixel size, not a point size, keeps the face the same height at any screen resolution.
    face.setPixelSize(12);
    setFont(face);

    // sectionResized fires for programmatic resizes as well as drags; m_bApplyingHeaderResize
    // tells the two apart.
    connect(m_pTopHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_bApplyingHeaderResize || !m_pGrid) return;
        // The person dragged a column edge: the grid takes the width, or
        // the nearest it can take, where the edge then stays.
        m_bApplyingHeaderResize = true;
        // Header sections count from the first non-fixed column, so the fixed count is added back.
        const int col = logical + m_pModel->FixedCols();
        // The grid may refuse the dragged width: a drag to 3 pixels that the grid turns into 10
        // resizes the section back to 10, and the signal this re-emits is ignored by the flag.
        const int taken = m_pGrid->DraggedColumnWidth(col, size);
        m_pGrid->SetColumnWidth(col, taken);
        if (taken != size) m_pTopHeader->resizeSection(logical, taken);
        m_bApplyingHeaderResize = false;
        // Cells, headers and the editor all move with a column's width.
        UpdateAll();
    });

    // Runs last, once the headers, model and corner it updates all exist.
    SetGrid(grid);
}

CGridView::~CGridView()
{
    if (m_pGrid) {
        // The cell keeps what was typed; nobody is left to hear the end.
        if (m_pEditor && m_pGrid->IsEditing())
            m_pGrid->CommitEdit(CGridEditorDelegate::EditorText(m_pEditor).toStdString());
        // Without an observer the grid has no pointer left to this view once it is gone; the
        // result of CommitEdit is not queued because no view will run it.
        m_pGrid->SetObserver(nullptr);
    }
}

void CGridView::SetGrid(CGridCtrl* grid)
{
    if (m_pGrid) {
        // The old grid's edit is dropped without committing, and it stops calling back into this
        // view.
        DropEditor();
        m_pGrid->SetObserver(nullptr);
    }
    // Follow-ups queued for the old grid must never reach the new one.
    m_pendingEnds.clear();
    m_pGrid = grid;
    m_blankCell.SetGrid(grid);
    if (m_pGrid) m_pGrid->SetObserver(this);
    m_pModel->SetGrid(grid);
    // The structure is flushed now rather than on the queued sync, so the view matches the new
    // grid before it is next painted.
    m_bStructureDirty = true;
    FlushStructure();
    UpdateAll();
}

void CGridView::GridDestroyed()
{
    // The grid is already gone, so its observer is left alone and nothing is committed.
    DropEditor();
    m_pendingEnds.clear();
    m_pGrid = nullptr;
    m_blankCell.SetGrid(nullptr);
    m_pModel->SetGrid(nullptr);
    UpdateAll();
}

// ---------------------------------------------------------------------------
// Keeping up with the grid

void CGridView::GridStructureChanged()
{
    // A structure change caused by the view itself resizing a header section or column needs no
    // resync.
    if (m_bApplyingHeaderResize) return;
    m_bStructureDirty = true;
    ScheduleSync();
}

// The range is not used: the whole view is repainted on the queued sync.
void CGridView::GridRedraw(const CCellRange&)
{
    ScheduleSync();
}

void CGridView::ScheduleSync()
{
    // Notifications in one pass of the event loop share a single queued flush and repaint.
    if (m_bSyncQueued) return;
    m_bSyncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work so notifications arriving during the flush schedule another
            // sync.
            m_bSyncQueued = false;
            FlushStructure();
            UpdateAll();
        },
        Qt::QueuedConnection);
}

void CGridView::UpdateAll()
{
    // All four pieces are repainted because each is drawn by the grid and any may have changed.
    viewport()->update();
    m_pTopHeader->viewport()->update();
    m_pLeftHeader->viewport()->update();
    m_pCorner->update();
    // A scroll or resize moves the edited cell, so the editor follows it.
    PlaceEditor();
}

void CGridView::FlushStructure()
{
    // Does nothing unless a structure change was noted since the last flush.
    if (!m_bStructureDirty) return;
    m_bStructureDirty = false;
    if (!m_pGrid) {
        // Without a grid there is no fixed area and the model becomes empty.
        m_nFixedWidth = m_nFixedHeight = 0;
        m_pModel->Sync();
        updateGeometries();
        return;
    }
    CGridCtrl& grid = *m_pGrid;
    // The grid's top-left cell is read before the model reset, which rebuilds the sections and can
    // move the scroll bars.
    const CCellID topLeft = grid.GetTopleftNonFixedCell();
    const int rows = grid.GetRowCount();
    const int cols = grid.GetColumnCount();
    const int fixedRows = grid.GetFixedRowCount();
    const int fixedCols = grid.GetFixedColumnCount();
    // These fixed sizes are also what ClientFromViewport adds to every viewport point.
    m_nFixedWidth = grid.GetFixedColumnWidth();
    m_nFixedHeight = grid.GetFixedRowHeight();

    // Most body rows share one height: it becomes the header's default, so only
    // the other rows need a section size of their own.
    std::map<int, int> heights;
    // Counts how many body rows have each height.
    for (int r = fixedRows; r < rows; ++r) ++heights[grid.GetRowHeight(r)];
    int common = grid.GetDefaultRowHeight();
    int best = 0;
    // The map runs in ascending height and only a strictly larger count wins, so a tie keeps the
    // smaller height. With fifty rows of 20 and three of 18, 20 becomes the default and only three
    // sections are resized; with no body rows the grid's default row height stays.
    for (const auto& [h, n] : heights)
        if (n > best) { best = n; common = h; }
    common = std::max(common, 1);

    // Holds off the sectionResized handler and GridStructureChanged while the view sets sizes it
    // read from the grid.
    m_bApplyingHeaderResize = true;
    // Default sizes are set before the reset so the rebuilt sections start at them.
    m_pLeftHeader->setDefaultSectionSize(common);
    m_pTopHeader->setDefaultSectionSize(std::max(1, grid.GetDefaultColumnWidth()));
    m_pModel->Sync();
    for (int r = fixedRows; r < rows; ++r) {
        const int h = grid.GetRowHeight(r);
        if (h == common) continue;
        // A row of zero or negative height is hidden rather than given a size the header would
        // clamp to 1.
        if (h <= 0)
            m_pLeftHeader->hideSection(r - fixedRows);
        else
            m_pLeftHeader->resizeSection(r - fixedRows, h);
    }
    // Every column gets its own size: there is no common width pass for columns.
    for (int c = fixedCols; c < cols; ++c) {
        const int w = grid.GetColumnWidth(c);
        if (w <= 0)
            m_pTopHeader->hideSection(c - fixedCols);
        else
            m_pTopHeader->resizeSection(c - fixedCols, w);
    }
    m_bApplyingHeaderResize = false;
    // Laying the items out now makes the scroll ranges valid before values are set on them.
    executeDelayedItemsLayout();
    updateGeometries();

    // Keep the rows in view where they were.
    if (topLeft.row >= fixedRows && topLeft.row < rows) {
        // In per-item scrolling the value counts visual sections, so this puts the grid's top-left
        // non-fixed row back at the top.
        const int visual = m_pLeftHeader->visualIndex(topLeft.row - fixedRows);
        if (visual >= 0) verticalScrollBar()->setValue(visual);
    }
    if (topLeft.col >= fixedCols && topLeft.col < cols) {
        const int visual = m_pTopHeader->visualIndex(topLeft.col - fixedCols);
        if (visual >= 0) horizontalScrollBar()->setValue(visual);
    }
    // Reports the position actually reached, which may differ when the range could not hold the
    // old one.
    SyncScrollPosition();
}

void CGridView::SyncScrollPosition()
{
    if (!m_pGrid) return;
    // The first whole section, shifted back to grid numbering, is what the grid takes as its
    // top-left non-fixed cell.
    const int top = FirstWholeSection(m_pLeftHeader);
    const int left = FirstWholeSection(m_pTopHeader);
    m_pGrid->SetScrollPosition(top + m_pModel->FixedRows(), left + m_pModel->FixedCols());
}

void CGridView::scrollContentsBy(int dx, int dy)
{
    // After every scroll the grid learns its new top-left, and every piece is repainted since the
    // headers and corner are drawn from the grid too.
    QTableView::scrollContentsBy(dx, dy);
    SyncScrollPosition();
    UpdateAll();
}

void CGridView::updateGeometries()
{
    // A change of scroll mode lays the view out again: that inner pass only
    // does the table's own part.
    if (m_bUpdatingGeometries) {
        // The inner pass skips the measuring and scroll bar set-up below, which the outer pass is
        // in the middle of.
        QTableView::updateGeometries();
        return;
    }
    // Set before any scroll mode change so the pass that change triggers takes the branch above.
    m_bUpdatingGeometries = true;
    // The grid learns the room the viewport now gives, then measures what it
    // draws in place of the cells in the view's font.
    const auto measureOwnDrawing = [this] {
        // The grid's client area is the viewport plus the fixed area to its top-left.
        m_pGrid->SetClientSize({m_nFixedWidth + viewport()->width(), m_nFixedHeight + viewport()->height()});
        // A 1 by 1 scratch image only gives the grid a painter with the view's font to measure
        // with; nothing drawn on it is kept.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter measure(&scratch);
        measure.setFont(font());
        QtGridPainter dc(measure, this);
        m_ownDrawing = m_pGrid->OwnDrawingSize(dc);
    };
    // A drawing shown in place of the cells (a page) scrolls pixel by pixel
    // over its own size, not cell by cell over the cells it stands for.
    m_ownDrawing = {};
    if (m_pGrid) measureOwnDrawing();
    // A drawing counts only with both sides positive; otherwise the grid's cells are shown and
    // scrolled by item.
    const bool own = m_ownDrawing.cx > 0 && m_ownDrawing.cy > 0;
    const ScrollMode mode = own ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem;
    // True only on the pass that switches into pixel scrolling, i.e. the first time the drawing is
    // shown.
    const bool drawingShown = own && horizontalScrollMode() != mode;
    if (horizontalScrollMode() != mode) setHorizontalScrollMode(mode);
    if (verticalScrollMode() != mode) setVerticalScrollMode(mode);
    QTableView::updateGeometries();
    // In pixel mode the table's own ranges, computed from the sections, are replaced by ranges
    // over the drawing.
    if (own) {
        // A drawing shown in place of the cells starts at its top-left corner.
        if (drawingShown) {
            // The values left over from per-item scrolling are section indices, meaningless as
            // pixel offsets.
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
        }
        // Scroll bars change the viewport, which the drawing may fit itself
        // to: the ranges are set from the size as it now stands.
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass re-measures with the viewport the first pass's ranges left, after
            // scroll bars appeared or vanished.
            measureOwnDrawing();
            const QSize room(m_nFixedWidth + viewport()->width(), m_nFixedHeight + viewport()->height());
            // The range is the drawing's overhang, e.g. a drawing 800 wide in 700 pixels of room
            // scrolls from 0 to 100; never negative.
            horizontalScrollBar()->setRange(0, std::max(0, m_ownDrawing.cx - room.width()));
            horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
            horizontalScrollBar()->setSingleStep(20);
            verticalScrollBar()->setRange(0, std::max(0, m_ownDrawing.cy - room.height()));
            verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
            verticalScrollBar()->setSingleStep(20);
        }
    }
    m_bUpdatingGeometries = false;
    if (m_pCorner) {
        // The corner sits inside the frame and covers exactly the fixed area, above the headers it
        // overlaps.
        m_pCorner->setGeometry(frameWidth(), frameWidth(), m_nFixedWidth, m_nFixedHeight);
        m_pCorner->raise();
    }
    // Sent again now that the viewport has its final size for this layout.
    if (m_pGrid)
        m_pGrid->SetClientSize({m_nFixedWidth + viewport()->width(), m_nFixedHeight + viewport()->height()});
    // The sections under the viewport's edges may have changed with the layout.
    SyncScrollPosition();
}

QPoint CGridView::OwnDrawingScroll() const
{
    // Outside pixel mode the scroll bar values are section indices and give no pixel offset.
    if (m_ownDrawing.cx <= 0 || m_ownDrawing.cy <= 0) return {};
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CGridView::resizeEvent(QResizeEvent* event)
{
    // The base class lays the viewport out again, after which the grid learns the new room.
    QTableView::resizeEvent(event);
    if (m_pGrid)
        m_pGrid->SetClientSize({m_nFixedWidth + viewport()->width(), m_nFixedHeight + viewport()->height()});
}

void CGridView::GridEnsureVisible(int row, int col)
{
    if (!m_pGrid) return;
    // Sections must match the grid before an index can be scrolled to.
    FlushStructure();
    const int fixedRows = m_pModel->FixedRows();
    const int fixedCols = m_pModel->FixedCols();
    const CCellID topLeft = m_pGrid->GetTopleftNonFixedCell();
    // A fixed row or column passed in keeps the current top-left on that axis, e.g. fixed row 0
    // with column 12 scrolls only sideways.
    const int modelRow = row >= fixedRows ? row - fixedRows : topLeft.row - fixedRows;
    const int modelCol = col >= fixedCols ? col - fixedCols : topLeft.col - fixedCols;
    const QModelIndex index = m_pModel->index(modelRow, modelCol);
    // An index outside the model's range is invalid and leaves the view where it is.
    if (index.isValid()) scrollTo(index, QAbstractItemView::EnsureVisible);
    SyncScrollPosition();
}

GridPoint CGridView::ClientFromViewport(const QPoint& p) const
{
    // The viewport's origin is the corner of the first scrollable cell: with a fixed width of 60
    // and fixed height of 20, viewport (5,5) is client (65,25).
    return {p.x() + m_nFixedWidth, p.y() + m_nFixedHeight};
}

QPoint CGridView::ViewportFromClient(GridPoint p) const
{
    return {p.x - m_nFixedWidth, p.y - m_nFixedHeight};
}

GridPoint CGridView::GridClientToScreen(GridPoint client)
{
    // Client pixels go through viewport pixels to the screen.
    const QPoint global = viewport()->mapToGlobal(ViewportFromClient(client));
    return {global.x(), global.y()};
}

QRect CGridView::CellRect(int nRow, int nCol) const
{
    GridRect r;
    // An empty rectangle means no grid or a cell the grid cannot place.
    if (!m_pGrid || !m_pGrid->GetMergedCellRect(nRow, nCol, r)) return {};
    const QPoint topLeft = ViewportFromClient(r.TopLeft());
    return QRect(topLeft, QSize(r.Width(), r.Height()));
}

// ---------------------------------------------------------------------------
// Painting

void CGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (m_pGrid) {
        // A grid that draws itself (a page shown in place of its cells) paints
        // in grid client pixels over a clean background.
        painter.fillRect(event->rect(), palette().base());
        // The painter is translated so the grid paints in its own client pixels, offset further by
        // any pixel scroll.
        painter.save();
        const QPoint scroll = OwnDrawingScroll();
        painter.translate(-m_nFixedWidth - scroll.x(), -m_nFixedHeight - scroll.y());
        QtGridPainter own(painter, this);
        // The viewport's area in client pixels, handed over with exclusive right and bottom edges.
        const QRect r = viewport()->rect().translated(m_nFixedWidth + scroll.x(), m_nFixedHeight + scroll.y());
        const bool drawn = m_pGrid->OnDraw(own, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        painter.restore();
        // A grid that did not draw itself falls through to the ordinary painting of its cells.
        if (drawn) return;
    }
    PaintRegion(painter, Region::Body, event->rect());
}

void CGridView::PaintRegion(QPainter& painter, Region region, const QRect& dirty)
{
    // The whole dirty area is cleared first, so anything the cells leave undrawn shows the base
    // colour.
    painter.fillRect(dirty, palette().base());
    if (!m_pGrid) return;
    if (region != Region::Body) {
        // A grid that draws itself covers the places of its fixed rows and
        // columns too, each piece in grid client pixels.
        painter.save();
        // Outside pixel mode the scroll is zero and the translation only removes the fixed area.
        const QPoint scroll = OwnDrawingScroll();
        // The top header lies to the right of the fixed columns and the left header below the
        // fixed rows, so each shifts only along that edge; the corner is not shifted at all.
        painter.translate((region == Region::TopHeader ? -m_nFixedWidth : 0) - scroll.x(),
                          (region == Region::LeftHeader ? -m_nFixedHeight : 0) - scroll.y());
        QtGridPainter own(painter, this);
        // The grid is offered the whole view's size, as each piece clips the drawing to itself.
        const bool drawn = m_pGrid->OnDraw(own, {0, 0, width(), height()});
        painter.restore();
        if (drawn) return;
    }
    CGridCtrl& grid = *m_pGrid;
    const int rows = grid.GetRowCount();
    const int cols = grid.GetColumnCount();
    // Fixed counts are clamped so a grid with fewer rows or columns than fixed ones reads no
    // position beyond its end.
    const int fixedRows = std::min(grid.GetFixedRowCount(), rows);
    const int fixedCols = std::min(grid.GetFixedColumnCount(), cols);
    const int fixedWidth = grid.GetFixedColumnWidth();
    const int fixedHeight = grid.GetFixedRowHeight();
    // The body and left header draw the scrolling rows; the body and top header draw the scrolling
    // columns. The top header thus draws fixed rows by scrolled columns.
    const bool bodyRows = region == Region::Body || region == Region::LeftHeader;
    const bool bodyCols = region == Region::Body || region == Region::TopHeader;
    // Adds the fixed area back on the axes that scroll, turning region pixels into grid client
    // pixels.
    const QPoint offset(bodyCols ? fixedWidth : 0, bodyRows ? fixedHeight : 0);
    const QRect area = dirty.translated(offset);  // grid client pixels

    // The rows and columns of this region that meet the dirty area.
    std::vector<std::pair<int, int>> rowSpans;  // row, top
    std::vector<std::pair<int, int>> colSpans;  // column, left
    // Scrolling rows start at the grid's top-left non-fixed row just below the fixed area and stop
    // once past the dirty area's bottom.
    if (bodyRows) {
        const CCellID topLeft = grid.GetTopleftNonFixedCell();
        int y = fixedHeight;
        for (int r = topLeft.row; r < rows && y <= area.bottom(); ++r) {
            const int h = grid.GetRowHeight(r);
            // A hidden row (height 0) takes no space; only rows reaching into the dirty area are
            // kept, with their top edge.
            if (h > 0 && y + h > area.top()) rowSpans.emplace_back(r, y);
            y += h;
        }
    } else {
        int y = 0;
        for (int r = 0; r < fixedRows; ++r) {
            const int h = grid.GetRowHeight(r);
            // Fixed rows start at the top and are all walked, keeping those that meet the dirty
            // area.
            if (h > 0 && y + h > area.top() && y <= area.bottom()) rowSpans.emplace_back(r, y);
            y += h;
        }
    }
    if (bodyCols) {
        const CCellID topLeft = grid.GetTopleftNonFixedCell();
        int x = fixedWidth;
        for (int c = topLeft.col; c < cols && x <= area.right(); ++c) {
            const int w = grid.GetColumnWidth(c);
            // Same walk across for columns, with each column's left edge.
            if (w > 0 && x + w > area.left()) colSpans.emplace_back(c, x);
            x += w;
        }
    } else {
        int x = 0;
        for (int c = 0; c < fixedCols; ++c) {
            const int w = grid.GetColumnWidth(c);
            if (w > 0 && x + w > area.left() && x <= area.right()) colSpans.emplace_back(c, x);
            x += w;
        }
    }

    painter.save();
    painter.translate(-offset);
    // Cells crossing the dirty area's edge are clipped to it.
    painter.setClipRect(area);
    painter.setFont(font());
    QtGridPainter cellPainter(painter, this);
    // Owners of merged blocks already painted in this pass.
    std::set<std::pair<int, int>> paintedBlocks;
    for (const auto& [r, y] : rowSpans) {
        const int h = grid.GetRowHeight(r);
        for (const auto& [c, x] : colSpans) {
            const CCellRange block = grid.GetMergedRange(r, c);
            if (block.GetRowSpan() == 1 && block.GetColSpan() == 1) {
                // A position without a cell object is drawn by the shared blank cell instead of
                // going through GetCell.
                CGridCell* cell = grid.FindCell(r, c) ? grid.GetCell(r, c) : &m_blankCell;
                // The cell's rectangle has exclusive right and bottom edges.
                cell->Draw(cellPainter, r, c, {x, y, x + grid.GetColumnWidth(c), y + h}, true);
                continue;
            }
            // A block is painted once, by its owner, over the whole rectangle.
            const CCellID owner = block.GetTopLeft();
            // Each visible position of a block meets the same owner, which may itself lie above or
            // left of the view; insert fails for a repeat, so the block is drawn once over its
            // whole rectangle.
            if (!paintedBlocks.insert({owner.row, owner.col}).second) continue;
            GridRect rect;
            if (grid.GetMergedCellRect(owner.row, owner.col, rect))
                grid.GetCell(owner.row, owner.col)->Draw(cellPainter, owner.row, owner.col, rect, true);
        }
    }

    // Grid lines of the scrollable cells, none inside a block.
    const int lines = grid.GetGridLines();
    // Lines are drawn only in the body; fixed cells draw their own edges, if any.
    if (region == Region::Body && lines != GVL_NONE) {
        for (const auto& [r, y] : rowSpans) {
            const int h = grid.GetRowHeight(r);
            for (const auto& [c, x] : colSpans) {
                const int w = grid.GetColumnWidth(c);
                const CCellRange block = grid.GetMergedRange(r, c);
                // Each line takes the cell's last pixel column or row, and only on a block's last
                // column or row, so a block spanning columns 2 to 4 gets a right edge after column
                // 4 only. DrawLine skips its end point, so x + w stops before the next cell.
                if ((lines & GVL_VERT) && c == block.GetMaxCol())
                    cellPainter.DrawLine({x + w - 1, y}, {x + w - 1, y + h}, gridcolours::kGridLine);
                if ((lines & GVL_HORZ) && r == block.GetMaxRow())
                    cellPainter.DrawLine({x, y + h - 1}, {x + w, y + h - 1}, gridcolours::kGridLine);
            }
        }
    }
    painter.restore();
}

bool CGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Title tip: the whole text of a cell that shows it cut off.
        auto* help = static_cast<QHelpEvent*>(event);
        // Tips are given only when the grid asks for title tips and no editor covers a cell.
        if (m_pGrid && m_pGrid->GetTitleTips() && !m_pEditor) {
            const CCellID cell = m_pGrid->GetCellFromPt(ClientFromViewport(help->pos()));
            GridRect rect;
            const CGridCell* c = cell.IsValid() ? m_pGrid->FindCell(cell.row, cell.col) : nullptr;
            if (c && !c->GetText().empty() && m_pGrid->GetMergedCellRect(cell.row, cell.col, rect) &&
                c->GetTextRect(rect)) {
                const QString text = QString::fromStdString(c->GetText());
                // The text's width in the view's font is compared with that text area; only a
                // wider text gets a tip.
                if (QFontMetrics(font()).horizontalAdvance(text) > rect.Width()) {
                    QToolTip::showText(help->globalPos(), text, viewport());
                    return true;
                }
            }
        }
        // Either way the event is consumed, so the table's own tool tip handling never runs.
        QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

// ---------------------------------------------------------------------------
// Editing

void CGridView::GridEditStarted()
{
    if (!m_pGrid) return;
    // The editor is placed from the grid's cell rectangles, which must match the current layout.
    FlushStructure();
    // A previous editor is discarded without committing.
    DropEditor();
    const GridEditRequest& request = m_pGrid->GetEditRequest();
    QWidget* editor = m_pDelegate->CreateInPlaceEditor(request, viewport());
    m_pEditor = editor;
    // An editable combo's keys and focus go to its inner line edit, so both are watched.
    editor->installEventFilter(this);
    if (QLineEdit* inner = LineEditOf(editor); inner && inner != editor) inner->installEventFilter(this);
    // Placed before it is shown so it never appears at a stale position.
    PlaceEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void CGridView::PlaceEditor()
{
    if (!m_pEditor || !m_pGrid || !m_pGrid->IsEditing()) return;
    const CCellID cell = m_pGrid->GetEditCell();
    GridRect r;
    if (!m_pGrid->GetMergedCellRect(cell.row, cell.col, r)) {
        // Moving it away rather than hiding it keeps the keyboard focus in the editor, which a
        // hidden widget would lose.
        m_pEditor->move(-10000, -10000);  // scrolled away; it comes back with its cell
        return;
    }
    // The grid line takes each cell's last pixel row and column, so the editor is one pixel
    // smaller, but never less than 1.
    const QPoint topLeft = ViewportFromClient(r.TopLeft());
    // Inside the grid lines.
    m_pEditor->setGeometry(topLeft.x(), topLeft.y(), std::max(1, r.Width() - 1), std::max(1, r.Height() - 1));
}

void CGridView::DropEditor()
{
    // Discards the editor: nothing is committed to the grid.
    if (!m_pEditor) return;
    QWidget* editor = m_pEditor;
    // Cleared first so events the hiding causes, such as a focus loss, find no editor in
    // eventFilter and commit nothing.
    m_pEditor = nullptr;
    editor->removeEventFilter(this);
    if (QLineEdit* inner = LineEditOf(editor)) inner->removeEventFilter(this);
    // Read before hiding, which moves the focus; the view takes it back so the keyboard still
    // reaches the grid.
    const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus();
    editor->hide();
    // Deleted later because this can run inside the editor's own event handling.
    editor->deleteLater();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
}

void CGridView::GridEditCancelled()
{
    DropEditor();
}

void CGridView::CommitEditor(GridKey key)
{
    // While one commit runs, another started by events it causes (a focus change, a grid callback)
    // returns at once.
    if (!m_pEditor || m_bCommitting || !m_pGrid) return;
    m_bCommitting = true;
    QWidget* editor = m_pEditor;
    m_pEditor = nullptr;
    // Escape commits the text the cell had when the edit began, so the cell is left as it was.
    const std::string text = key == GridKey::Escape ? m_pGrid->GetEditRequest().text
                                                    : CGridEditorDelegate::EditorText(editor).toStdString();
    editor->removeEventFilter(this);
    if (QLineEdit* inner = LineEditOf(editor)) inner->removeEventFilter(this);
    // Hidden now, deleted once its own event handling is over.
    editor->hide();
    // deleteLater is used because a key press handled in eventFilter is still being delivered to
    // this editor.
    editor->deleteLater();
    const GridEndEdit ended = m_pGrid->CommitEdit(text, key);
    // A commit from a key hands focus back to the view; one from lost focus or a click leaves
    // focus where it went.
    if (key != GridKey::None) setFocus(Qt::OtherFocusReason);
    m_bCommitting = false;
    // The grid's follow-up runs on a queued call after the current event, or sooner when the next
    // input event calls RunPendingEnds.
    if (!ended.valid) return;
    m_pendingEnds.push_back(ended);
    QMetaObject::invokeMethod(this, [this] { RunPendingEnds(); }, Qt::QueuedConnection);
}

void CGridView::RunPendingEnds()
{
    // A FinishEndEdit call may end with this view destroyed; the guarded pointer stops the loop
    // then.
    QPointer<CGridView> self(this);
    // Follow-ups run in the order their edits were committed; later queued calls find the queue
    // empty.
    while (self && m_pGrid && !m_pendingEnds.empty()) {
        const GridEndEdit ended = m_pendingEnds.front();
        m_pendingEnds.pop_front();
        m_pGrid->FinishEndEdit(ended);
    }
}

void CGridView::EndEdit()
{
    // Unlike a key or focus commit, everything the commit starts has run by the time this returns.
    CommitEditor(GridKey::None);
    RunPendingEnds();
}

bool CGridView::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* editor = m_pEditor;
    // Only the current editor and its inner line edit are handled here.
    if (!editor || !(watched == editor || watched == LineEditOf(editor))) return QTableView::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Null for a combo box, which keeps the arrow keys for itself.
        QLineEdit* line = qobject_cast<QLineEdit*>(editor);  // a plain text editor, not a combo
        switch (key->key()) {
        case Qt::Key_Return:
        // Enter, Tab, Shift+Tab and Escape always end the edit and move on as the grid sees fit.
        case Qt::Key_Enter: CommitEditor(GridKey::Enter); return true;
        case Qt::Key_Tab:
            CommitEditor((key->modifiers() & Qt::ShiftModifier) ? GridKey::BackTab : GridKey::Tab);
            return true;
        case Qt::Key_Backtab: CommitEditor(GridKey::BackTab); return true;
        case Qt::Key_Escape: CommitEditor(GridKey::Escape); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!line) break;  // a combo box moves through its options
            CommitEditor(key->key() == Qt::Key_Up ? GridKey::Up : GridKey::Down);
            return true;
        case Qt::Key_Left:
            // Left leaves the cell only from the start of the text with nothing selected; in "abc"
            // with the caret at 0 the edit ends, otherwise the caret moves.
            if (line && line->cursorPosition() == 0 && !line->hasSelectedText()) {
                CommitEditor(GridKey::Left);
                return true;
            }
            break;
        case Qt::Key_Right:
            // Right likewise leaves only from the end of the text with nothing selected.
            if (line && line->cursorPosition() == line->text().size() && !line->hasSelectedText()) {
                CommitEditor(GridKey::Right);
                return true;
            }
            break;
        default: break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto* focus = static_cast<QFocusEvent*>(event);
        // A combo's own list taking the focus is no end of the edit: the list
        // is a window of its own, so its parents are followed across windows.
        const auto inEditor = [editor](const QWidget* w) {
            for (; w; w = w->parentWidget())
                if (w == editor) return true;
            return false;
        };
        // Focus lost to a popup, or to anything inside the editor, leaves the edit open; any other
        // loss commits what was typed.
        if (focus->reason() != Qt::PopupFocusReason && !inEditor(QApplication::focusWidget()) &&
            !inEditor(QApplication::activePopupWidget()))
            CommitEditor(GridKey::None);
    }
    // Keys not taken above reach the editor as usual.
    return QTableView::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Mouse, keys, menus and drops

void CGridView::mousePressEvent(QMouseEvent* event)
{
    // A click ends an open edit and runs its follow-ups first, so the grid sees the click with no
    // edit in progress.
    CommitEditor(GridKey::None);
    RunPendingEnds();
    if (!m_pGrid) return;
    // Hit tests need sections that match the grid.
    FlushStructure();
    setFocus(Qt::MouseFocusReason);
    // Viewport pixels become grid client pixels before any handler sees them.
    const GridPoint point = ClientFromViewport(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pGrid->LButtonDown(point);
    else if (event->button() == Qt::RightButton)
        m_pGrid->RButtonDown(point);
    else if (event->button() == Qt::MiddleButton)
        m_pGrid->MButtonDown(point);
    event->accept();
}

void CGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release needs no flush: its press has already flushed.
    if (!m_pGrid) return;
    const GridPoint point = ClientFromViewport(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pGrid->LButtonUp(point);
    else if (event->button() == Qt::RightButton)
        m_pGrid->RButtonUp(point);
    else if (event->button() == Qt::MiddleButton)
        m_pGrid->MButtonUp(point);
    event->accept();
}

void CGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // An editor open here was already committed by the press that began the double click.
    RunPendingEnds();
    if (!m_pGrid) return;
    FlushStructure();
    if (event->button() == Qt::LeftButton) m_pGrid->LButtonDblClk(ClientFromViewport(event->position().toPoint()));
    event->accept();
}

void CGridView::mouseMoveEvent(QMouseEvent* event)
{
    // No rubber-band selection and no drags start from the grid.
    if (m_pGrid) m_pGrid->MouseMove(ClientFromViewport(event->position().toPoint()));
    event->accept();
}

void CGridView::keyPressEvent(QKeyEvent* event)
{
    // Follow-ups of a committed edit run before the grid sees the next key.
    RunPendingEnds();
    if (!m_pGrid) return;
    const GridKey key = KeyOf(event);
    // In a dialog, Enter and Esc belong to the dialog while no cell is being
    // edited (an open editor takes them itself): the event goes on to it.
    if ((key == GridKey::Enter || key == GridKey::Escape) && !m_pGrid->IsEditing() &&
        qobject_cast<QDialog*>(window())) {
        // An ignored key event goes on to the parent, so the dialog's default and cancel buttons
        // still work.
        event->ignore();
        return;
    }
    FlushStructure();
    std::string typed;
    // With Ctrl, Alt or Meta held the key's character is not passed as typed input, so a shortcut
    // does not type into a cell.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        typed = event->text().toStdString();
    m_pGrid->KeyDown(key, typed);
    event->accept();
}

void CGridView::keyReleaseEvent(QKeyEvent* event)
{
    if (m_pGrid) m_pGrid->KeyUp(KeyOf(event));
    event->accept();
}

void CGridView::inputMethodEvent(QInputMethodEvent* event)
{
    // A character composed by an input method starts an edit like a typed one.
    if (m_pGrid && !m_pGrid->IsEditing() && !event->commitString().isEmpty()) {
        RunPendingEnds();
        FlushStructure();
        // The composed string goes through the same path as a typed key, with no key of its own.
        m_pGrid->KeyDown(GridKey::Other, event->commitString().toStdString());
    }
    event->accept();
}

void CGridView::contextMenuEvent(QContextMenuEvent* event)
{
    RunPendingEnds();
    if (!m_pGrid) return;
    FlushStructure();
    // A menu opened from the keyboard has no mouse point; the grid places it itself.
    if (event->reason() == QContextMenuEvent::Keyboard)
        m_pGrid->ContextMenu({}, true);
    else
        m_pGrid->ContextMenu(ClientFromViewport(viewport()->mapFromGlobal(event->globalPos())), false);
    event->accept();
}

void CGridView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only data in the grid's own copy format is taken, and only by a grid with drag and drop
    // switched on.
    if (!m_pGrid || !m_pGrid->GetDragAndDrop() || !event->mimeData()->hasFormat(kGridCopyMimeType)) {
        event->ignore();
        return;
    }
    RunPendingEnds();
    FlushStructure();
    const GridDropEffect effect = m_pGrid ? m_pGrid->DragEnter(ClientFromViewport(event->position().toPoint()))
                                          : GridDropEffect::None;
    if (effect == GridDropEffect::None) {
        event->ignore();
        return;
    }
    // The grid's chosen effect becomes Qt's drop action shown to the source.
    event->setDropAction(effect == GridDropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void CGridView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_pGrid || !event->mimeData()->hasFormat(kGridCopyMimeType)) {
        event->ignore();
        return;
    }
    // Each move asks the grid again, so the effect can change from cell to cell.
    const GridDropEffect effect = m_pGrid->DragOver(ClientFromViewport(event->position().toPoint()));
    if (effect == GridDropEffect::None) {
        event->ignore();
        return;
    }
    event->setDropAction(effect == GridDropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void CGridView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // The grid is told so it can clear whatever it showed for the drag.
    if (m_pGrid) m_pGrid->DragLeave();
    event->accept();
}

void CGridView::dropEvent(QDropEvent* event)
{
    RunPendingEnds();
    if (!m_pGrid || !event->mimeData()->hasFormat(kGridCopyMimeType)) {
        event->ignore();
        return;
    }
    FlushStructure();
    // A drop the grid takes is always reported as a copy.
    if (m_pGrid->Drop(ClientFromViewport(event->position().toPoint()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

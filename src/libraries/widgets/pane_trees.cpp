/*
 * Implements the library panes' catalogue trees. Each item keeps an untyped record pointer and an
 * image index in item data roles, and the tick state is nothing more than that index: a click on
 * the icon swaps it between the tree's tick image and the plain image its policy gives. A drag
 * carries no payload. When it ends as a copy over a grid view, DropOn gathers the ticked items
 * depth first, turns each into a PaneDropEntry through the virtual EntryOf, and hands them to
 * RunPaneDrop. Only the items that were actually inserted are unticked. The bill guide tree
 * rebuilds its items from the guide entry it owns and also fills the feature list and rule editor.
 */
#include "libraries/widgets/pane_trees.h"

#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include "libraries/bill_guide.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/grid_types.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/korvante_view.h"
#include "pricing/xt_grid.h"

namespace {
// The record pointer is stored as an integer, and the tree never owns what it points to.
constexpr int kDataRole = Qt::UserRole;
// The image index is kept apart from the icon so that ticking can compare indexes instead of
// pixmaps.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kCodeRole = Qt::UserRole + 2;  // the guide's stored quota code
// The strip is cut in 16-pixel squares, and the tree's icon size is set from the same value.
constexpr int kImageSize = 16;

// Cursor 142: an arrow with a small tick beside it, saying "click the icon".
QCursor MakeTickCursor()
{
    // A transparent 32×32 canvas; the hotspot (1,1) returned below sits on the arrow's tip, the
    // first polygon point.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 7);
    // The green tick is drawn beside the arrow, to its lower right.
    p.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {{16, 22}, {20, 27}, {29, 14}};
    p.drawPolyline(tick, 3);
    return QCursor(pixmap, 1, 1);
}
}  // namespace

CPaneTree::CPaneTree(PaneKind kind, QWidget* parent) : QTreeWidget(parent), m_kind(kind)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::StyledPanel);  // the static edge of the pane tree
    setIconSize(QSize(kImageSize, kImageSize));
    setUniformRowHeights(true);  // large catalogues stay quick to lay out
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setMouseTracking(true);
    // Drag and drop are switched on together from the policy, so a tree whose policy does not drag
    // never starts one.
    setDragEnabled(PanePolicyOf(kind).drags);
    setDragDropMode(PanePolicyOf(kind).drags ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

CPaneTree::~CPaneTree() = default;

bool CPaneTree::LoadImageStrip(const QString& path, int count)
{
    QPixmap strip(path);
    // The check comes before the clear, so a failed load keeps the current images. For example,
    // count 10 needs a strip at least 160 pixels wide, and a wider strip leaves its extra right
    // part unused.
    if (strip.isNull() || strip.width() < count * kImageSize) return false;
    m_images.clear();
    for (int i = 0; i < count; ++i)
        m_images.emplace_back(strip.copy(i * kImageSize, 0, kImageSize, kImageSize));
    return true;
}

QIcon CPaneTree::Image(int index) const
{
    // An out-of-range index, including the -1 that ItemImage gives for a null item, yields an
    // empty icon instead of failing.
    if (index < 0 || index >= ImageCount()) return {};
    return m_images[static_cast<std::size_t>(index)];
}

QTreeWidgetItem* CPaneTree::InsertItem(const std::string& text, int image, const void* data,
                                       QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(text));
    item->setIcon(0, Image(image));
    // Both the pointer and the image index go into data roles, and ItemData and ItemImage read
    // them back.
    item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    item->setData(0, kImageRole, image);
    return item;
}

void CPaneTree::SetItemImage(QTreeWidgetItem* item, int image)
{
    if (!item) return;
    item->setIcon(0, Image(image));
    item->setData(0, kImageRole, image);
}

int CPaneTree::PlainImage(const QTreeWidgetItem* item) const
{
    // A policy with no code digits has one fixed plain image, 1. Otherwise the plain image depends
    // on the catalogue node's code, and an item without data passes an empty code.
    if (Policy().codeDigits == 0) return 1;
    // Only the bill and quota trees read codes; their items show catalogue nodes.
    const auto* node = static_cast<const CMLO*>(ItemData(item));
    return PlainImageOf(m_kind, node ? node->m_strCode : std::string());
}

void CPaneTree::ToggleTick(QTreeWidgetItem* item)
{
    // Any image that is neither the tick nor the plain one stays as it is, so roots and group
    // items do not toggle.
    const int image = ItemImage(item);
    if (image == Policy().tickImage)
        SetItemImage(item, PlainImage(item));
    else if (image == PlainImage(item))
        SetItemImage(item, Policy().tickImage);
}

QRect CPaneTree::ItemArea(const QTreeWidgetItem* item, QStyle::SubElement element) const
{
    // The style option is built the way the view paints the item, so subElementRect returns the
    // same rectangles that are drawn. An item with no index gives an empty rect, and contains() is
    // then false.
    const QModelIndex index = indexFromItem(item);
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.decorationSize = iconSize();
    return style()->subElementRect(element, &option, this);
}

QRect CPaneTree::IconRect(const QTreeWidgetItem* item) const
{
    return ItemArea(item, QStyle::SE_ItemViewItemDecoration);
}

QRect CPaneTree::LabelRect(const QTreeWidgetItem* item) const
{
    return ItemArea(item, QStyle::SE_ItemViewItemText);
}

QString CPaneTree::TipAt(const QPoint& point) const
{
    const QTreeWidgetItem* item = itemAt(point);
    if (!item) return {};
    // The icon is tested before the label, so the icon's tip, chosen by its image, takes
    // precedence.
    if (IconRect(item).contains(point)) return QString::fromStdString(IconTipOf(m_kind, ItemImage(item)));
    if (LabelRect(item).contains(point)) return QString::fromUtf8(Policy().labelTip);
    return {};
}

const QCursor& CPaneTree::TickCursor()
{
    // Built once, on the first call.
    static const QCursor cursor = MakeTickCursor();
    return cursor;
}

void CPaneTree::mousePressEvent(QMouseEvent* event)
{
    // A left press on an icon toggles the tick; a press anywhere else sets the tick cursor. The
    // base handler runs in both cases, so selection and drag start still happen.
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        QTreeWidgetItem* item = itemAt(point);
        if (item && IconRect(item).contains(point))
            ToggleTick(item);
        else
            viewport()->setCursor(TickCursor());
    }
    QTreeWidget::mousePressEvent(event);
}

void CPaneTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QTreeWidgetItem* item = itemAt(point);
    // Over an icon the cursor becomes the plain arrow, to show that a click there ticks.
    if (item && IconRect(item).contains(point))
        viewport()->setCursor(Qt::ArrowCursor);
    else
        viewport()->setCursor(TickCursor());
    QTreeWidget::mouseMoveEvent(event);
}

bool CPaneTree::viewportEvent(QEvent* event)
{
    // Events other than tooltips go to the base class untouched.
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TipAt(help->pos());
    const QTreeWidgetItem* item = itemAt(help->pos());
    // With no tip, any tip already showing is hidden. Returning true keeps the base view from
    // showing a tooltip of its own.
    if (tip.isEmpty() || !item) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Qt hides the tip once the mouse leaves this rect, so an icon tip does not carry over onto
    // the label.
    const QRect area = IconRect(item).contains(help->pos()) ? IconRect(item) : LabelRect(item);
    QToolTip::showText(help->globalPos(), tip, viewport(), area);
    return true;
}

std::vector<QTreeWidgetItem*> CPaneTree::TickedItems() const
{
    std::vector<QTreeWidgetItem*> ticked;
    // Depth first below the roots: the catalogue order of the catalogue trees,
    // the list order of the flat ones, work contents then codes in the guide.
    // A root is never inserted, whatever its image.
    for (QTreeWidgetItemIterator it(const_cast<CPaneTree*>(this)); *it; ++it)
        if ((*it)->parent() && IsTicked(*it)) ticked.push_back(*it);
    return ticked;
}

PaneDropEntry CPaneTree::EntryOf(const QTreeWidgetItem* item) const
{
    const void* data = ItemData(item);
    // Items with no record, such as the project material root, give an empty entry.
    if (!data) return {};
    // The record type is chosen by the tree kind. Every kind not named here is assumed to hold
    // catalogue nodes.
    switch (m_kind) {
    case PaneKind::Material: {
        const auto* node = static_cast<const CCLMLO*>(data);
        return {node, node->m_strCode};
    }
    case PaneKind::SelfQuota: {
        const auto* quota = static_cast<const CQDDEO*>(data);
        return {quota, quota->m_strCode};
    }
    case PaneKind::SelfMaterial:
    case PaneKind::ProjectMaterial: {
        const auto* material = static_cast<const CXCLO*>(data);
        return {material, material->m_strCode};
    }
    default: {
        const auto* node = static_cast<const CMLO*>(data);
        return {node, node->m_strCode};
    }
    }
}

PaneDropResult CPaneTree::DropOn(CXTGridCtrl& target)
{
    if (!m_pView) return {};
    // For trees whose root carries a record, an empty tree or a root with no data cancels the
    // drop.
    if (Policy().rootHasRecord && (topLevelItemCount() == 0 || !ItemData(topLevelItem(0)))) return {};
    const std::vector<QTreeWidgetItem*> items = TickedItems();
    std::vector<PaneDropEntry> entries;
    entries.reserve(items.size());
    for (const QTreeWidgetItem* item : items) entries.push_back(EntryOf(item));
    PaneDropResult result = RunPaneDrop(m_kind, target, &m_pView->Grid(), entries);
    // Indexes in result.inserted refer to items, which runs parallel to entries. Ticked items that
    // were not inserted stay ticked for another try.
    for (std::size_t i : result.inserted) SetItemImage(items[i], PlainImage(items[i]));
    return result;
}

CXTGridCtrl* CPaneTree::GridOfDropTarget(QObject* target)
{
    // Walks up from the widget under the drop to the first enclosing grid view, since the target
    // can be a child of that view.
    for (QObject* o = target; o; o = o->parent())
        if (auto* view = qobject_cast<CGridView*>(o)) return dynamic_cast<CXTGridCtrl*>(view->Grid());
    return nullptr;
}

void CPaneTree::startDrag(Qt::DropActions)
{
    if (!Policy().drags) return;
    if (!m_pView && Policy().needsViewToDrag) return;
    // The drag carries nothing: the table that takes it moves its focus to the
    // drop point and the tree inserts there.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // An empty payload under the grid's copy MIME type, so only grids that accept that type take
    // the drop.
    data->setData(QString::fromLatin1(kGridCopyMimeType), QByteArray());
    drag->setMimeData(data);
    drag->setPixmap(Image(Policy().tickImage).pixmap(iconSize()));
    // Copy is the default action. A move, a link or a cancelled drag inserts nothing.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    if (action != Qt::CopyAction) return;
    // The target is read after exec returns; a drop outside any grid view does nothing.
    if (CXTGridCtrl* grid = GridOfDropTarget(drag->target())) DropOn(*grid);
}

void CProjectMaterialPaneTree::Refill()
{
    if (!m_pView) return;
    // Cleared first, so a refill never doubles the list. The root carries no record.
    DeleteAllItems();
    QTreeWidgetItem* root = InsertItem("本工程补充材料库", 0, nullptr);
    if (CKORVANTEDoc* doc = m_pView->Grid().m_pDoc)
        for (const auto& m : doc->m_pSuppMaterialList)
            InsertItem(m->m_strCode + m->m_strName + m->m_strSpec, 1, m.get(), root);
    root->setExpanded(true);
}

void* CPaneTree::ItemData(const QTreeWidgetItem* item)
{
    // Reverses the pointer-to-integer conversion done in InsertItem; a null item gives null.
    return item ? reinterpret_cast<void*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}

int CPaneTree::ItemImage(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kImageRole).toInt() : -1;
}

CBillGuidePaneTree::CBillGuidePaneTree(QWidget* parent)
    : CPaneTree(PaneKind::BillGuide, parent), m_pGuideEntry(std::make_unique<CQDO>())
{
}

CBillGuidePaneTree::~CBillGuidePaneTree() = default;

void CBillGuidePaneTree::LoadGuideEntry()
{
    if (!m_pView || !m_pLibs) return;
    ::LoadGuideEntry(*m_pLibs, *m_pGuideEntry);
}

void CBillGuidePaneTree::ShowGuideEntry()
{
    if (!m_pView || !m_pLibs) return;
    // The view is built before the tree is cleared.
    const GuideView view = BuildGuideView(*m_pGuideEntry, *m_pLibs);
    DeleteAllItems();
    // Only the root holds a record, the guide entry itself. Groups use image 7 and code rows image
    // 1, and a code row carries just its quota code in kCodeRole.
    QTreeWidgetItem* root = InsertItem(view.rootText, 0, m_pGuideEntry.get());
    for (const GuideContentRow& content : view.contents) {
        QTreeWidgetItem* group = InsertItem(content.text, 7, nullptr, root);
        for (const GuideCodeRow& code : content.codes)
            InsertItem(code.text, 1, nullptr, group)->setData(0, kCodeRole, QString::fromStdString(code.code));
        group->setExpanded(true);
    }
    root->setExpanded(true);
    // Forces a repaint once the tree has been rebuilt.
    viewport()->update();
    if (m_pFeatureList) {
        // Kept in Chinese collation (the entry's order); the widget's own
        // sorting compares code points.
        m_pFeatureList->setSortingEnabled(false);
        m_pFeatureList->clear();
        for (const std::string& feature : view.features) m_pFeatureList->addItem(QString::fromStdString(feature));
    }
    if (m_pRuleEdit) m_pRuleEdit->setPlainText(QString::fromStdString(view.rule));
}

PaneDropEntry CBillGuidePaneTree::EntryOf(const QTreeWidgetItem* item) const
{
    // The entry holds no record, only the stored code. Roots and groups have no code role, so they
    // give an empty string. item must not be null.
    return {nullptr, item->data(0, kCodeRole).toString().toStdString()};
}

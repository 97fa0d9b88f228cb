#include "libraries/widgets/pane_trees.h"

#include <QHeaderView>
#include <QPixmap>

#include "model/catalogue_records.h"

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kImageSize = 16;
}  // namespace

CPaneTree::CPaneTree(QWidget* parent) : QTreeWidget(parent)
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
}

CPaneTree::~CPaneTree() = default;

bool CPaneTree::LoadImageStrip(const QString& path, int count)
{
    QPixmap strip(path);
    if (strip.isNull() || strip.width() < count * kImageSize) return false;
    m_images.clear();
    for (int i = 0; i < count; ++i)
        m_images.emplace_back(strip.copy(i * kImageSize, 0, kImageSize, kImageSize));
    return true;
}

QIcon CPaneTree::Image(int index) const
{
    if (index < 0 || index >= ImageCount()) return {};
    return m_images[static_cast<std::size_t>(index)];
}

QTreeWidgetItem* CPaneTree::InsertItem(const std::string& text, int image, const void* data,
                                       QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(text));
    item->setIcon(0, Image(image));
    item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    item->setData(0, kImageRole, image);
    return item;
}

void* CPaneTree::ItemData(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<void*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}

int CPaneTree::ItemImage(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kImageRole).toInt() : -1;
}

CBillGuidePaneTree::CBillGuidePaneTree(QWidget* parent)
    : CPaneTree(parent), m_pGuideEntry(std::make_unique<CQDO>())
{
}

CBillGuidePaneTree::~CBillGuidePaneTree() = default;

/*
 * Connects the headless library windows to Qt. CLibTreeView mirrors a CLibTree as a QTreeWidget;
 * as the tree's observer it rebuilds, relabels and reselects its items, and sends user selections
 * back. Two maps link each tree item to its widget item in both directions. CLibWindowDialog is
 * the view of a CLibWindowBase. It swaps named placeholders for grid and tree views and wires
 * buttons by their numeric suffix to the window's OnCommand. It copies fields by control name, and
 * sends Enter, Escape and the close box to the window, closing only through EndDialog. The
 * factories build the three quota dialogs from their .ui forms.
 */
#include "libraries/widgets/lib_window_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRadioButton>

#include "libraries/quota_windows.h"
#include "platform/widgets/grid_view.h"
#include "ui_find_quota.h"
#include "ui_prov_quota_lib.h"
#include "ui_quota_lib.h"

namespace {

// Each icon in a strip is a square of this many pixels.
constexpr int kImageSize = 16;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

std::vector<QIcon> CutImageStrip(const QString& path, int count)
{
    QPixmap strip(path);
    // Nine images need a strip at least 144 pixels wide; a narrower or unreadable one gives no
    // icons.
    if (strip.isNull() || strip.width() < count * kImageSize) return {};
    std::vector<QIcon> images;
    // Icon i is cut from x = 16·i.
    for (int i = 0; i < count; ++i) images.emplace_back(strip.copy(i * kImageSize, 0, kImageSize, kImageSize));
    return images;
}

// ---- tree ----------------------------------------------------------------------

CLibTreeView::CLibTreeView(CLibTree& tree, std::vector<QIcon> images, QTreeWidget* replaced)
    : QTreeWidget(replaced ? replaced->parentWidget() : nullptr), m_tree(tree), m_images(std::move(images))
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setFrameShape(QFrame::StyledPanel);
    // The new view takes the placeholder's geometry and object name, so a lookup by that name
    // finds it. deleteLater removes the placeholder once control returns to the event loop.
    if (replaced) {
        setGeometry(replaced->geometry());
        setObjectName(replaced->objectName());
        replaced->hide();
        replaced->deleteLater();
    }
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
    // The tree calls this view from now on; the destructor unregisters it, so the tree never calls
    // a destroyed view.
    m_tree.SetObserver(this);
    TreeRebuilt();
}

CLibTreeView::~CLibTreeView() { m_tree.SetObserver(nullptr); }

QTreeWidgetItem* CLibTreeView::ItemOf(const LibTreeItem* item) const
{
    const auto found = m_items.find(item);
    return found == m_items.end() ? nullptr : found->second;
}

void CLibTreeView::ApplyLooks(QTreeWidgetItem* qi, const LibTreeItem* item, bool selected)
{
    // A negative or out-of-range image index leaves the icon unchanged, as when the strip gave no
    // icons.
    const int image = selected ? item->selectedImage : item->image;
    if (image >= 0 && static_cast<std::size_t>(image) < m_images.size())
        qi->setIcon(0, m_images[static_cast<std::size_t>(image)]);
}

void CLibTreeView::TreeRebuilt()
{
    // While set, currentItemChanged signals caused by clearing and rebuilding are not sent back to
    // m_tree as selections.
    m_bSyncing = true;
    clear();
    m_items.clear();
    m_back.clear();
    m_pShownSelected = nullptr;
    // The tree is walked depth-first with an explicit stack; each entry pairs a tree item with the
    // widget item to hang it under, or null for a top-level item.
    std::vector<std::pair<const LibTreeItem*, QTreeWidgetItem*>> stack;
    for (const auto& root : m_tree.Roots()) stack.emplace_back(root.get(), nullptr);
    std::vector<QTreeWidgetItem*> expand;
    while (!stack.empty()) {
        auto [item, parent] = stack.back();
        stack.pop_back();
        auto* qi = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        qi->setText(0, Q(item->text));
        ApplyLooks(qi, item, false);
        m_items[item] = qi;
        // m_back holds mutable pointers so that OnCurrentChanged can pass them to SelectItem.
        m_back[qi] = const_cast<LibTreeItem*>(item);
        if (item->expanded) expand.push_back(qi);
        // Children are pushed in reverse so they pop in their own order: A, B, C are pushed as C,
        // B, A and A is built first.
        for (auto it = item->children.rbegin(); it != item->children.rend(); ++it) stack.emplace_back(it->get(), qi);
    }
    // Expansion is applied once every item exists, still under m_bSyncing.
    for (QTreeWidgetItem* qi : expand) qi->setExpanded(true);
    m_bSyncing = false;
    // The tree's selection is shown again after the rebuild; TreeSelectionChanged sets m_bSyncing
    // itself.
    if (LibTreeItem* sel = m_tree.GetSelectedItem()) TreeSelectionChanged(sel);
}

void CLibTreeView::TreeItemChanged(LibTreeItem* item)
{
    QTreeWidgetItem* qi = ItemOf(item);
    if (!qi) return;
    qi->setText(0, Q(item->text));
    // An item is expanded here but never collapsed.
    if (item->expanded) qi->setExpanded(true);
}

void CLibTreeView::TreeSelectionChanged(LibTreeItem* item)
{
    m_bSyncing = true;
    // The previously shown item gets back its unselected icon; m_back finds its tree item.
    if (m_pShownSelected) {
        if (const auto found = m_back.find(m_pShownSelected); found != m_back.end())
            ApplyLooks(m_pShownSelected, found->second, false);
    }
    QTreeWidgetItem* qi = ItemOf(item);
    m_pShownSelected = qi;
    if (qi) {
        ApplyLooks(qi, item, true);
        setCurrentItem(qi);
        scrollToItem(qi);
    } else {
        // With no widget item for the selection, the current item is cleared.
        setCurrentItem(nullptr);
    }
    m_bSyncing = false;
}

void CLibTreeView::OnCurrentChanged(QTreeWidgetItem* current)
{
    // Changes made by the view itself, and a null current item after clearing, are not passed to
    // the tree.
    if (m_bSyncing || !current) return;
    const auto found = m_back.find(current);
    if (found != m_back.end()) m_tree.SelectItem(found->second);
}

// ---- dialog -------------------------------------------------------------------------

CLibWindowDialog::CLibWindowDialog(CLibWindowBase& window, QWidget* parent) : QDialog(parent), m_window(window)
{
    // The dialog is the window's view for exactly its own lifetime.
    m_window.SetView(this);
}

CLibWindowDialog::~CLibWindowDialog() { m_window.SetView(nullptr); }

CGridView* CLibWindowDialog::AttachGrid(const char* placeholder, CGridCtrl& grid)
{
    // Without a placeholder of that name, the grid view is still created as a child of the dialog,
    // at default geometry.
    QWidget* old = findChild<QWidget*>(QLatin1String(placeholder));
    auto* view = new CGridView(&grid, this);
    if (old) {
        view->setGeometry(old->geometry());
        view->setObjectName(old->objectName());
        old->hide();
        old->deleteLater();
    }
    return view;
}

CLibTreeView* CLibWindowDialog::AttachTree(const char* placeholder, CLibTree& tree, const QString& strip, int count)
{
    auto* old = findChild<QTreeWidget*>(QLatin1String(placeholder));
    // If no QTreeWidget has that name, the tree view gets no parent.
    return new CLibTreeView(tree, CutImageStrip(strip, count), old);
}

void CLibWindowDialog::WireButtons()
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        const QString name = b->objectName();
        // The id is the number after the prefix: button1065 gives 1065 and radio1125 gives 1125. A
        // name such as buttonOk converts to 0 and is skipped.
        int id = 0;
        if (name.startsWith(QLatin1String("button")))
            id = name.mid(6).toInt();
        else if (name.startsWith(QLatin1String("radio")))
            id = name.mid(5).toInt();
        if (id == 0) continue;
        connect(b, &QAbstractButton::clicked, this, [this, id] { m_window.OnCommand(id); });
    }
}

void CLibWindowDialog::EnableButtons(std::initializer_list<int> ids, bool enabled)
{
    // Ids without a matching button are ignored.
    for (int id : ids)
        if (auto* b = findChild<QAbstractButton*>(QStringLiteral("button%1").arg(id))) b->setEnabled(enabled);
}

void CLibWindowDialog::FillCombos()
{
    auto fill = [this](const char* name, const std::vector<std::string>& items) {
        auto* box = findChild<QComboBox*>(QLatin1String(name));
        if (!box) return;
        for (const auto& item : items) box->addItem(Q(item));
        // Items are sorted and none is selected, so a box shows only what ShowFields puts in it.
        box->model()->sort(0);
        box->setCurrentIndex(-1);
    };
    fill("combo1018", CLibWindowBase::UnitItems());
    fill("combo1020", CLibWindowBase::CategoryItems());
}

// Moves the fields between the members and the controls (1011 编号, 1016 名称,
// 1019 单价, 1018 单位, 1020 类别 and the three criteria).
void CLibWindowDialog::ExchangeFields(bool save)
{
    CLibWindowBase& w = m_window;
    // Each name is tried as a line edit first and then as a combo box; names with neither are
    // skipped.
    const std::pair<const char*, std::string*> texts[] = {
        {"edit1011", &w.m_strCode}, {"edit1016", &w.m_strName}, {"edit1019", &w.m_strPrice},
        {"combo1018", &w.m_strUnit}, {"combo1020", &w.m_strCategory}};
    for (const auto& [name, member] : texts) {
        if (auto* e = findChild<QLineEdit*>(QLatin1String(name))) {
            if (save)
                *member = S(e->text());
            else
                e->setText(Q(*member));
        } else if (auto* c = findChild<QComboBox*>(QLatin1String(name))) {
            if (save)
                *member = S(c->currentText());
            else
                c->setEditText(Q(*member));
        }
    }
    // Criteria are stored as 1 for checked and 0 for unchecked.
    const std::pair<const char*, int*> checks[] = {
        {"check1012", &w.m_bCodeCriterion}, {"check1015", &w.m_bNameCriterion}, {"check1017", &w.m_bUnitCriterion}};
    for (const auto& [name, member] : checks) {
        auto* c = findChild<QCheckBox*>(QLatin1String(name));
        if (!c) continue;
        if (save)
            *member = c->isChecked() ? 1 : 0;
        else
            c->setChecked(*member != 0);
    }
    // Only the find dialog, and only when showing, checks the speciality radio, which is 1125 +
    // m_nSpecialityChoice; a choice of 2 checks radio1127.
    if (auto* find = dynamic_cast<CFindQuotaDlg*>(&m_window); find && !save) {
        const QString name = QStringLiteral("radio%1").arg(1125 + find->m_nSpecialityChoice);
        if (auto* r = findChild<QRadioButton*>(name)) r->setChecked(true);
    }
}

void CLibWindowDialog::ShowFields() { ExchangeFields(false); }

void CLibWindowDialog::TakeFields() { ExchangeFields(true); }

void CLibWindowDialog::TrackMenu(const LibMenu& menu, GridPoint screenPoint)
{
    // exec blocks until an action is chosen or the menu is dismissed, which returns null and sends
    // no command.
    QMenu popup(this);
    for (const LibMenuItem& item : menu.items) {
        QAction* a = popup.addAction(Q(item.text));
        a->setEnabled(item.enabled);
        // The command id rides in the action data and is read back after exec.
        a->setData(item.id);
    }
    QAction* chosen = popup.exec(QPoint(screenPoint.x, screenPoint.y));
    if (chosen) m_window.OnCommand(chosen->data().toInt());
}

void CLibWindowDialog::EndDialog(int result)
{
    // Once set, reject and closeEvent pass straight to QDialog instead of asking the window.
    m_bEnding = true;
    // A result of 1 ends the dialog as accepted; any other value ends it as rejected.
    done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void CLibWindowDialog::reject()
{
    if (m_bEnding) {
        QDialog::reject();
        return;
    }
    // Escape is answered by the window's OnCancel, which decides whether to call EndDialog.
    m_window.OnCancel();
}

void CLibWindowDialog::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter go to the window's OnOK instead of any default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_window.OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLibWindowDialog::closeEvent(QCloseEvent* event)
{
    if (m_bEnding) {
        QDialog::closeEvent(event);
        return;
    }
    // The close is refused so the window can decide through OnCancel and EndDialog.
    event->ignore();
    m_window.OnCancel();
}

// ---- the three quota dialogs -----------------------------------------------------------

namespace {

template <class Ui>
std::unique_ptr<CLibWindowDialog> MakeDialog(CQuotaWindowBase& window, QWidget* parent, const char* tree,
                                             const char* grid, const QString& strip)
{
    // The CLibWindowDialog constructor registers the view with the window, and setupUi must run
    // before any lookup by control name.
    auto dlg = std::make_unique<CLibWindowDialog>(window, parent);
    Ui ui;
    ui.setupUi(dlg.get());
    // The dialog keeps the size its .ui form gives it.
    dlg->setFixedSize(dlg->size());
    dlg->FillCombos();
    // The quota tree strips hold nine images.
    dlg->AttachTree(tree, *window.m_pTree, strip, 9);
    dlg->AttachGrid(grid, *window.m_pListGrid);
    // Only a window with a content grid gets grid1042 replaced.
    if (window.m_pContentGrid) dlg->AttachGrid("grid1042", *window.m_pContentGrid);
    dlg->WireButtons();
    return dlg;
}

}  // namespace

std::unique_ptr<CLibWindowDialog> MakeQuotaLibDialog(CQuotaLibDlg& dlg, QWidget* parent)
{
    auto view = MakeDialog<Ui::CQuotaLibDialog>(dlg, parent, "tree1041", "grid1040",
                                                QStringLiteral(":/images/tree_quota.png"));
    // The window's opening runs after the view is complete, so it can fill the tree, grids and
    // fields through it.
    dlg.OnInitDialog();
    // Add, delete and modify are enabled only when the window says its library may be edited.
    view->EnableButtons({libcmd::kAdd, libcmd::kDelete, libcmd::kModify}, dlg.CanEdit());
    return view;
}

std::unique_ptr<CLibWindowDialog> MakeProvQuotaLibDialog(CProvQuotaLibDlg& dlg, QWidget* parent)
{
    auto view = MakeDialog<Ui::CProvQuotaLibDialog>(dlg, parent, "tree1043", "grid1044",
                                                    QStringLiteral(":/images/tree_prov.png"));
    dlg.OnInitDialog();
    view->EnableButtons({libcmd::kAdd, libcmd::kDelete, libcmd::kModify}, dlg.CanEdit());
    return view;
}

std::unique_ptr<CLibWindowDialog> MakeFindQuotaDialog(CFindQuotaDlg& dlg, QWidget* parent)
{
    auto view = MakeDialog<Ui::CFindQuotaDialog>(dlg, parent, "tree1041", "grid1040",
                                                 QStringLiteral(":/images/tree_quota.png"));
    dlg.OnInitDialog();
    return view;
}

// The dialog is destroyed when exec returns, which unregisters it as the window's view.
int RunQuotaLibDialog(CQuotaLibDlg& dlg, QWidget* parent) { return MakeQuotaLibDialog(dlg, parent)->exec(); }
int RunProvQuotaLibDialog(CProvQuotaLibDlg& dlg, QWidget* parent)
{
    return MakeProvQuotaLibDialog(dlg, parent)->exec();
}
int RunFindQuotaDialog(CFindQuotaDlg& dlg, QWidget* parent) { return MakeFindQuotaDialog(dlg, parent)->exec(); }

/*
 * Builds the print master window, a self-deleting dialog that fills a tree of reports from
 * CPrintMaster, shows the selected report through a CGridView and hands preview and print to a
 * CDYFView. The grid view and the print host both use the master's own grid, document and
 * calculation grid, so what is printed is what the window shows. Choosing a tree item makes the
 * master rebuild the shown report, refreshes the risk check box and queues any settings messages
 * until the event loop runs. CPrintMasterWindowOpener creates each window under an owner window
 * and centres it on its screen.
 */
#include "reports/widgets/print_master_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "reports/widgets/dyf_view.h"
#include "ui_print_master.h"

namespace {

// The item data role holding each report's id; FillReportTree writes it and ItemOfReport and
// OnSelChanged read it back, so all three must agree.
constexpr int kIdRole = Qt::UserRole;
constexpr const char* kTreeImages = ":/images/report_tree.png";
constexpr int kTreeImageSize = 16;

// Cuts square `index` out of a horizontal strip of 16-pixel icons: index 3 gives the square
// starting at x 48. The strip is loaded once; if it fails to load, every call gives an empty
// pixmap and items get no icon.
QPixmap TreeImage(int index)
{
    static const QPixmap strip(QString::fromLatin1(kTreeImages));
    if (strip.isNull()) return {};
    return strip.copy(index * kTreeImageSize, 0, kTreeImageSize, kTreeImageSize);
}

}  // namespace

// Prefers the active window when it is a main window, then the first top-level main window that is
// not hidden; dialogs and other windows are never returned.
QWidget* MainWindowOfApplication()
{
    if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow())) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && !main->isHidden()) return main;
    return nullptr;
}

CPrintMasterDlg::CPrintMasterDlg(CKORVANTEApp* app, CKORVANTEDoc* doc, CXTGridCtrl* calcGrid,
                                 std::function<QPrinter*()> printer, IPrompts& prompts,
                                 std::function<void(IPrintMasterWindow*)> closed, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CPrintMasterDlg>()), m_master(app, doc, calcGrid),
      m_prompts(prompts), m_closed(std::move(closed))
{
    m_ui->setupUi(this);
    // Closing deletes the dialog, which runs the destructor and with it the `closed` callback.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The print host is a child of the dialog and goes with it; it prints the same grid the grid
    // view shows.
    m_pPrintView = new CDYFView(std::move(printer), prompts, this);
    m_pPrintView->m_pDoc = doc;
    m_pPrintView->m_pGrid = &m_master.m_grid;
    m_pPrintView->m_pView = calcGrid;

    auto* place = new QVBoxLayout(m_ui->gridPlace);
    place->setContentsMargins(0, 0, 0, 0);
    m_pGridView = new CGridView(&m_master.m_grid, m_ui->gridPlace);
    place->addWidget(m_pGridView);

    connect(m_ui->button1000, &QPushButton::clicked, this, &CPrintMasterDlg::OnPreview);
    connect(m_ui->button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->check1100, &QCheckBox::clicked, this, &CPrintMasterDlg::OnRiskColumn);
    connect(m_ui->button1101, &QPushButton::clicked, this, &CPrintMasterDlg::OnEditSettings);
    connect(m_ui->tree1001, &QTreeWidget::currentItemChanged, this, &CPrintMasterDlg::OnSelChanged);

    FillReportTree();
}

CPrintMasterDlg::~CPrintMasterDlg()
{
    // The grid view goes before the grid it shows.
    delete m_pGridView;
    m_pGridView = nullptr;
    if (m_closed) m_closed(this);
}

void CPrintMasterDlg::FillReportTree()
{
    QTreeWidget* tree = m_ui->tree1001;
    tree->clear();
    const std::vector<ReportTreeEntry> entries = m_master.FillReportTree();
    std::vector<QTreeWidgetItem*> items;
    for (const ReportTreeEntry& e : entries) {
        // Entries list a parent before its children, since `e.parent` indexes the items already
        // made; a negative parent makes a top-level item.
        QTreeWidgetItem* item = e.parent < 0 ? new QTreeWidgetItem(tree)
                                             : new QTreeWidgetItem(items[static_cast<std::size_t>(e.parent)]);
        item->setText(0, QString::fromStdString(e.text));
        QIcon icon(TreeImage(e.image));
        icon.addPixmap(TreeImage(e.selectedImage), QIcon::Selected);
        item->setIcon(0, icon);
        item->setData(0, kIdRole, e.id);
        items.push_back(item);
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].expanded) items[i]->setExpanded(true);
    // Selecting fires currentItemChanged, so the first cover entry's report is built and shown
    // before the window appears.
    if (!items.empty()) SelectItem(items[static_cast<std::size_t>(CPrintMaster::FirstCoverEntry(entries))]);
}

QTreeWidgetItem* CPrintMasterDlg::ItemOfReport(int id) const
{
    for (QTreeWidgetItemIterator it(m_ui->tree1001); *it; ++it)
        if ((*it)->data(0, kIdRole).toInt() == id) return *it;
    return nullptr;
}

void CPrintMasterDlg::SelectItem(QTreeWidgetItem* item)
{
    m_ui->tree1001->setCurrentItem(item);
}

void CPrintMasterDlg::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    // The widths of the report shown go back to its section before the next is built.
    m_master.OnSelChanging();
    // A null current item, as when the tree is cleared, asks the master for report id 0.
    m_master.ShowSelectedReport(current ? current->data(0, kIdRole).toInt() : 0);
    UpdateRiskBox();
    // Settings that could not be used as they stand are said once the window
    // is up, not in the middle of choosing.
    std::string text;
    // Joins all pending messages with line breaks so they come in one prompt.
    for (const std::string& message : m_master.TakeSettingsMessages()) text += (text.empty() ? "" : "\n") + message;
    if (!text.empty())
        QTimer::singleShot(0, this, [this, text] {
            m_prompts.Message(text);
            // The window stays in front of the one that owned the message.
            raise();
            activateWindow();
        });
}

void CPrintMasterDlg::UpdateRiskBox()
{
    m_ui->check1100->setEnabled(m_master.m_bRiskEnabled);
    m_ui->check1100->setChecked(m_master.m_bRiskColumn != 0);
}

void CPrintMasterDlg::OnPreview()
{
    m_pPrintView->PrintPreview(this);
}

void CPrintMasterDlg::OnRiskColumn()
{
    m_master.OnRiskColumn(m_ui->check1100->isChecked());
}

void CPrintMasterDlg::OnEditSettings()
{
    // Editing settings ends the window; the close deletes it.
    m_master.OnEditSettings(m_prompts);
    close();
}

void CPrintMasterDlg::PrintShownReport()
{
    // Clears the flag a preview sets before printing directly.
    m_pPrintView->m_bPreview = 0;
    m_pPrintView->DoFilePrint(this);
}

void CPrintMasterDlg::CloseWindow()
{
    close();
}

IPrintMasterWindow* CPrintMasterWindowOpener::OpenPrintMaster(CKORVANTEApp* app, CKORVANTEDoc* doc,
                                                              CXTGridCtrl* grid,
                                                              std::function<void(IPrintMasterWindow*)> closed)
{
    // Owned by the main window, so it stays above it (a click on the main
    // window does not bury it) and goes with it.
    QWidget* owner = m_owner ? m_owner() : MainWindowOfApplication();
    auto* dlg = new CPrintMasterDlg(app, doc, grid, m_printer, m_prompts, std::move(closed), owner);
    dlg->show();
    // Centred after show(), once the dialog has its size and screen; without a screen it stays
    // where it was placed.
    if (const QScreen* screen = dlg->screen())
        dlg->move(screen->availableGeometry().center() - dlg->rect().center());
    dlg->raise();
    // The pointer stays valid until the window closes and deletes itself, when `closed` is called
    // with it.
    return dlg;
}

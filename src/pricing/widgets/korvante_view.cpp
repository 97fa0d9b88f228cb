#include "pricing/widgets/korvante_view.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QTabBar>

#include "model/project_doc.h"
#include "platform/widgets/grid_view.h"
#include "model/application.h"
#include "pricing/system_variables.h"
#include "pricing/widgets/sys_var_dlg.h"
#include "pricing/widgets/info_tip_popup.h"

CKORVANTEView::CKORVANTEView(QWidget* parent) : QWidget(parent)
{
    m_wndTab = new QTabBar(this);
    m_wndTab->setObjectName(QStringLiteral("tab1003"));
    m_wndTab->setExpanding(false);
    m_wndTab->setDrawBase(true);
    m_pGridView = new CGridView(&m_wndGrid, this);
    m_pGridView->setObjectName(QStringLiteral("grid1004"));
    m_pTipPopup = new CInfoTipPopup(&m_wndGrid.m_tip, this);
    connect(m_wndTab, &QTabBar::currentChanged, this, &CKORVANTEView::OnTabChanged);
    // The grid takes every key it is given: the function keys of the menus
    // are taken before it, also from a cell being edited.
    m_pGridView->installEventFilter(this);
    m_commands.m_showTab = [this](int tab) { ShowTabSelected(tab); };
    Layout();
}

CKORVANTEView::~CKORVANTEView()
{
    // The popup runs the tip's timers and the grid view watches the grid: both
    // go before the grid they serve.
    delete m_pTipPopup;
    m_pTipPopup = nullptr;
    delete m_pGridView;
    m_pGridView = nullptr;
}

void CKORVANTEView::OnInitialUpdate(CKORVANTEApp* app, IMainFrameServices* frame, CChildFrame* parentFrame,
                                    CKORVANTEDoc* doc)
{
    m_pApp = app;
    m_pFrame = frame;
    m_pParentFrame = parentFrame;
    m_pDoc = doc;
    m_wndGrid.m_pApp = app;
    m_wndGrid.m_pFrame = frame;
    m_wndGrid.m_pParentFrame = parentFrame;
    m_wndGrid.m_pDoc = doc;
    // Every other window of the project tells this one of its changes.
    if (doc) doc->AddView(&m_wndGrid);

    m_wndGrid.FillFeeCategoryLists();
    m_wndGrid.FillPartCategories();
    m_wndGrid.FillMeasureElementNames();
    // Totals live only in memory: price the project now so that nothing shows
    // zero just because its table has not been on screen yet. These figures are
    // not changes: an unchanged project stays unchanged.
    if (doc) {
        const bool unchanged = !doc->IsModified();
        m_wndGrid.RebuildBillCodeMap();
        // A second window of a project finds it priced.
        m_wndGrid.PriceStaleTables();
        m_wndGrid.UpdateProjectCost();
        m_wndGrid.UpdateStatusTotals();
        if (unchanged) doc->TakeUnchangedState();
        m_wndGrid.TellUnsetRates();
    }

    m_bSwitching = true;
    while (m_wndTab->count() > 0) m_wndTab->removeTab(0);
    for (const char* caption : kTableCaptions) m_wndTab->addTab(QString::fromUtf8(caption));
    m_wndTab->setCurrentIndex(m_wndGrid.m_nCurTab);
    m_bSwitching = false;

    Layout();
    m_wndGrid.RefreshTable();
}

void CKORVANTEView::SelectTable(int tab)
{
    if (tab < 0 || tab >= kTabCount) return;
    if (m_wndTab->currentIndex() != tab) {
        m_wndTab->setCurrentIndex(tab);  // comes back through OnTabChanged
        return;
    }
    OnTabChanged(tab);
}

void CKORVANTEView::OnTabChanged(int index)
{
    if (m_bSwitching || index < 0) return;
    // The old table's edit ends (its handler runs) before the table goes.
    m_pGridView->EndEdit();
    m_wndGrid.m_nCurTab = index;
    // Nothing is priced again that did not change since it was priced.
    if (index == kTabMaterialPrices) {
        m_wndGrid.PriceStaleTables();
        m_commands.CollectMaterialSummaries();
    }
    m_wndGrid.RefreshTable(CXTGridCtrl::Pricing::WhenChanged);
    if (m_pFrame) m_pFrame->UpdateCommandStates();
}

void CKORVANTEView::ShowTabSelected(int tab)
{
    // The tab bar shows the table without switching to it a second time.
    m_bSwitching = true;
    m_wndTab->setCurrentIndex(tab);
    m_bSwitching = false;
}

void CKORVANTEView::RecalculateAll()
{
    m_pGridView->EndEdit();
    m_commands.RecalculateAll();
    if (m_pFrame) m_pFrame->UpdateCommandStates();
}

void CKORVANTEView::CollectMaterialSummaries()
{
    m_commands.CollectMaterialSummaries();
}

void CKORVANTEView::Layout()
{
    const int tabHeight = m_wndTab->sizeHint().height();
    m_wndTab->setGeometry(0, 0, width(), tabHeight);
    m_pGridView->setGeometry(0, tabHeight, width(), std::max(0, height() - tabHeight));
}

void CKORVANTEView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// ---- function keys ---------------------------------------------------------------

int CKORVANTEView::HotkeyCommand(int tab, int functionKey)
{
    const std::string label = "热键F" + std::to_string(functionKey);
    for (const XTMenuItem& item : CXTGridCtrl::ContextMenuForTab(tab).items)
        if (item.id != 0 && !item.grayed && item.text.find(label) != std::string::npos) return item.id;
    return 0;
}

bool CKORVANTEView::TakeHotkey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held || key->key() < Qt::Key_F4 || key->key() > Qt::Key_F8) return false;
    const int id = HotkeyCommand(m_wndGrid.m_nCurTab, key->key() - Qt::Key_F1 + 1);
    if (id == 0) return false;
    // The key is this table's (a shortcut of the main window on it does not
    // fire); a command the menu shows disabled does nothing.
    key->accept();
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        // As from the menu: once the key's own handling is done.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (!CommandUpdate(id).enabled) return;
                OnCommand(id);
                if (m_pFrame) m_pFrame->UpdateCommandStates();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool CKORVANTEView::event(QEvent* event)
{
    // Keys of the tab bar and of the view itself come here unhandled.
    if (TakeHotkey(event)) return true;
    return QWidget::event(event);
}

bool CKORVANTEView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pGridView && TakeHotkey(event)) return true;
    return QWidget::eventFilter(watched, event);
}

// ---- commands ------------------------------------------------------------------

bool CKORVANTEView::OnCommand(int id)
{
    if (id == viewcmd::kShowSystemVariables) {
        OnShowSystemVariables();
        return true;
    }
    // A command works on what the table shows: an open edit ends first.
    m_pGridView->EndEdit();
    const int tab = m_wndGrid.m_nCurTab;
    const bool ran = m_commands.Run(id);
    // The full recalculation of printing and the export leaves another table.
    if (ran && m_wndGrid.m_nCurTab != tab && m_pFrame) m_pFrame->UpdateCommandStates();
    return ran;
}

CKORVANTEView::CommandState CKORVANTEView::CommandUpdate(int id) const
{
    return m_commands.State(id);
}

void CKORVANTEView::OnFeatureSelected(const std::string& group)
{
    m_pGridView->EndEdit();
    m_commands.OnFeatureSelected(group);
}

void CKORVANTEView::OnShowSystemVariables()
{
    if (!m_pDoc) return;
    m_pGridView->EndEdit();
    // The window shows the figures the program formulas use: the chain runs
    // first, and the window copies its rows once.
    m_wndGrid.UpdateProjectCost();
    auto* window = new CSysVarDlg(SystemVariableRows(*m_pDoc, m_pApp ? m_pApp->m_strIniPath : std::string()),
                                  this->window());
    window->show();
}

/*
 * Shows a snapshot of system-variable rows in a read-only grid window. The window deletes itself
 * when closed. The constructor puts a CGridView over its own m_Grid, fills the grid, and then
 * sizes the window from the column widths that FillGrid set. The destructor deletes the view
 * before m_Grid is destroyed along with the object.
 */
#include "pricing/widgets/sys_var_dlg.h"

#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <new>

#include "platform/widgets/grid_view.h"

CSysVarDlg::CSysVarDlg(const std::vector<SystemVariableRow>& rows, QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromUtf8(kCaption));
    m_pGridView = new CGridView(&m_Grid, this);
    m_pGridView->setObjectName(QStringLiteral("grid1181"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGridView);
    FillGrid(rows);
    // As wide as the four columns and the scroll bar: no empty strip beside them.
    int width = 2 * m_pGridView->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int col = 0; col < m_Grid.GetColumnCount(); ++col) width += m_Grid.GetColumnWidth(col);
    // The height is a fixed 430 pixels whatever the row count.
    resize(width, 430);
}

CSysVarDlg::~CSysVarDlg()
{
    // The view watches the grid: it goes first.
    delete m_pGridView;
    m_pGridView = nullptr;
}

void CSysVarDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSysVarDlg::FillGrid(const std::vector<SystemVariableRow>& rows)
{
    // A refill starts from an empty grid, read-only and in list mode.
    m_Grid.DeleteAllItems();
    m_Grid.SetEditable(false);
    m_Grid.SetListMode(true);
    m_Grid.GetDefaultCell(false, false)->SetTextClr(RGB(0, 0, 0));
    m_Grid.GetDefaultCell(false, false)->SetBackClr(RGB(255, 255, 255));
    try {
        // One row more than the variables, for the heading row. If allocation fails, the grid is
        // left empty, without even its headings.
        m_Grid.SetRowCount(static_cast<int>(rows.size()) + 1);
        m_Grid.SetColumnCount(4);
        m_Grid.SetFixedRowCount(1);
        m_Grid.SetFixedColumnCount(1);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::pair<const char*, int> headings[] = {{"序号", 40}, {"变量代号", 70}, {"变量名称", 285}, {"变量值", 80}};
    for (int col = 0; col < 4; ++col) {
        m_Grid.SetItemText(0, col, headings[col].first);
        m_Grid.SetItemFormat(0, col, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        m_Grid.SetColumnWidth(col, headings[col].second);
    }
    m_Grid.SetRowHeight(0, 25);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const int row = i + 1;
        const SystemVariableRow& r = rows[static_cast<std::size_t>(i)];
        // The number shown in column 0 is the grid row, so the first variable is numbered 1.
        m_Grid.SetItemText(row, 0, std::to_string(row));
        m_Grid.SetItemText(row, 1, r.code);
        m_Grid.SetItemText(row, 2, r.label);
        m_Grid.SetItemText(row, 3, r.value);
        // Long values are cut with an ellipsis on the right, not wrapped.
        m_Grid.SetItemFormat(row, 3, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    m_Grid.Invalidate();
}

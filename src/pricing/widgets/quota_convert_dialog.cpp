/*
 * Joins a CQuotaConvertDlg to its Qt controls. The constructor fills the two combo boxes and
 * writes the dialog's fields into the controls. It then hands the dialog four callbacks that
 * capture this window: read the controls, write them, repaint the line grid, and show the grid's
 * popup menu. The destructor takes all four back. Coefficient edits report each change and each
 * finished edit to the dialog. Numbered buttons go through OnCommand, which closes any open grid
 * edit first. 确定 closes the window only when the dialog's OnConfirm agrees.
 */
#include "pricing/widgets/quota_convert_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/widgets/grid_view.h"
#include "pricing/quota_convert_dlg.h"
#include "ui_quota_convert.h"

namespace {

QString Q(const std::string& text)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

void SetCombo(QComboBox* combo, const std::vector<std::string>& choices, const std::string& text)
{
    // Clearing and refilling would otherwise emit the combo's change signals while its items are
    // half written.
    const QSignalBlocker hold(combo);
    combo->clear();
    QStringList items;
    for (const auto& choice : choices) items << Q(choice);
    // The choices are shown in sorted order, not in the order the dialog keeps them.
    items.sort();  // a sorted combo box
    combo->addItems(items);
    // The field's text is shown as typed text, so it need not be one of the choices.
    combo->setEditText(Q(text));
}

}  // namespace

CQuotaConvertDialog::CQuotaConvertDialog(CQuotaConvertDlg& dlg, QWidget* parent)
    : QDialog(parent), m_dlg(dlg), m_ui(std::make_unique<Ui::CQuotaConvertDialog>())
{
    // setupUi creates every m_ui control, so it must run before anything below touches them.
    m_ui->setupUi(this);
    // The line grid in place of its placeholder.
    m_pGridView = new CGridView(&m_dlg.m_grid, m_ui->grid1092);
    // A zero-margin layout makes the view fill the placeholder widget it is parented to.
    auto* layout = new QVBoxLayout(m_ui->grid1092);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGridView);

    SetCombo(m_ui->combo1018, m_dlg.m_arrUnits, m_dlg.m_strUnit);
    SetCombo(m_ui->combo1020, m_dlg.m_arrCategoryChoices, m_dlg.m_strCategory);
    // The controls get their first values before the callbacks are handed over, so the dialog
    // cannot ask for them half built.
    WriteControls();
    m_dlg.m_readControls = [this] { ReadControls(); };
    m_dlg.m_writeControls = [this] { WriteControls(); };
    m_dlg.m_redrawGrid = [this] { m_pGridView->viewport()->update(); };
    // An entry with id 0 becomes a separator; every other entry stores its command id in its
    // action's data. QMenu::exec takes global coordinates, and returns null when the menu is
    // dismissed, so no command runs then.
    m_dlg.m_grid.m_trackMenu = [this](const XTContextMenu& menu, GridPoint point) {
        QMenu popup(this);
        for (const auto& entry : menu.items) {
            if (entry.id == 0) {
                popup.addSeparator();
                continue;
            }
            QAction* action = popup.addAction(Q(entry.text));
            action->setData(entry.id);
        }
        if (QAction* chosen = popup.exec(QPoint(point.x, point.y))) OnCommand(chosen->data().toInt());
    };

    for (QLineEdit* coefficient : {m_ui->edit1075, m_ui->edit1079, m_ui->edit1080, m_ui->edit1081}) {
        // Every keystroke in any of the four coefficient edits reaches the dialog, not just the
        // end of an edit.
        connect(coefficient, &QLineEdit::textChanged, this, [this] { m_dlg.OnChangeCoefficient(); });
        // Leaving for 确定 or 取消 ends nothing here: 确定 checks every field
        // itself and stays open on a refused one, 取消 keeps none.
        connect(coefficient, &QLineEdit::editingFinished, this, [this] {
            // During editingFinished the application focus is already on the widget being entered.
            const QWidget* next = QApplication::focusWidget();
            if (next == m_ui->button1096 || next == m_ui->button2) return;
            m_dlg.OnEndCoefficientEdit();
        });
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        bool isId = false;
        // Buttons are matched by their object name: "button" is six characters, and the digits
        // after it are the command id. A name with no number after "button" fails toInt, so that
        // button is skipped.
        const int id = name.mid(6).toInt(&isId);
        // 取消 (id 2) and 确定 (kConfirm) are skipped here because they get their own handlers below.
        if (!name.startsWith(QStringLiteral("button")) || !isId || id == 2 || id == CQuotaConvertDlg::kConfirm)
            continue;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    }
    connect(m_ui->button1096, &QPushButton::clicked, this, [this] {
        // Ending the grid edit first commits a cell still being typed in, so OnConfirm checks it
        // too. If OnConfirm refuses, the window stays open.
        m_pGridView->EndEdit();
        if (m_dlg.OnConfirm()) accept();
    });
    connect(m_ui->button2, &QPushButton::clicked, this, &QDialog::reject);
}

CQuotaConvertDialog::~CQuotaConvertDialog()
{
    // The window dies before m_dlg, which it only refers to. Emptying the callbacks leaves m_dlg
    // none that point into the freed window.
    m_dlg.m_readControls = nullptr;
    m_dlg.m_writeControls = nullptr;
    m_dlg.m_redrawGrid = nullptr;
    m_dlg.m_grid.m_trackMenu = nullptr;
}

void CQuotaConvertDialog::OnCommand(int id)
{
    // The command then sees the committed cell text. The repaint afterwards shows any rows the
    // command changed.
    m_pGridView->EndEdit();
    m_dlg.OnCommand(id);
    m_pGridView->viewport()->update();
}

void CQuotaConvertDialog::ReadControls()
{
    // Every field is copied as text; judging the texts is left to the dialog.
    m_dlg.m_strName = m_ui->edit1016->text().toStdString();
    m_dlg.m_strUnit = m_ui->combo1018->currentText().toStdString();
    m_dlg.m_strCategory = m_ui->combo1020->currentText().toStdString();
    m_dlg.m_strNote = m_ui->edit1095->text().toStdString();
    m_dlg.m_strLabourCoef = m_ui->edit1075->text().toStdString();
    m_dlg.m_strMaterialCoef = m_ui->edit1079->text().toStdString();
    m_dlg.m_strMachineCoef = m_ui->edit1080->text().toStdString();
    m_dlg.m_strUnitCoef = m_ui->edit1081->text().toStdString();
}

void CQuotaConvertDialog::WriteControls()
{
    // Writing a coefficient back must not run its handler again.
    const auto set = [](QLineEdit* edit, const std::string& text) {
        // An unchanged text is skipped, so the cursor and selection of the field being typed in
        // stay put. Otherwise the cursor is kept where it was, clamped to the new length: a cursor
        // at 5 in a new text "1.2" moves to 3.
        if (edit->text() == Q(text)) return;
        const QSignalBlocker hold(edit);
        const int cursor = edit->cursorPosition();
        edit->setText(Q(text));
        edit->setCursorPosition(std::min(cursor, static_cast<int>(edit->text().size())));
    };
    // The static labels show the dialog's computed figures as they are.
    m_ui->static1011->setText(Q(m_dlg.m_strCode));
    set(m_ui->edit1016, m_dlg.m_strName);
    {
        const QSignalBlocker unit(m_ui->combo1018), category(m_ui->combo1020);
        if (m_ui->combo1018->currentText() != Q(m_dlg.m_strUnit)) m_ui->combo1018->setEditText(Q(m_dlg.m_strUnit));
        if (m_ui->combo1020->currentText() != Q(m_dlg.m_strCategory))
            m_ui->combo1020->setEditText(Q(m_dlg.m_strCategory));
    }
    set(m_ui->edit1095, m_dlg.m_strNote);
    m_ui->static1072->setText(Q(m_dlg.m_strLabour));
    m_ui->static1073->setText(Q(m_dlg.m_strMaterial));
    m_ui->static1074->setText(Q(m_dlg.m_strMachine));
    set(m_ui->edit1093, m_dlg.m_strMainMaterial);
    set(m_ui->edit1094, m_dlg.m_strEquipment);
    m_ui->static1019->setText(Q(m_dlg.m_strDirect));
    m_ui->static1076->setText(Q(m_dlg.m_strManage));
    m_ui->static1077->setText(Q(m_dlg.m_strProfit));
    m_ui->static1078->setText(Q(m_dlg.m_strRisk));
    m_ui->static1021->setText(Q(m_dlg.m_strUnitPrice));
    set(m_ui->edit1075, m_dlg.m_strLabourCoef);
    set(m_ui->edit1079, m_dlg.m_strMaterialCoef);
    set(m_ui->edit1080, m_dlg.m_strMachineCoef);
    set(m_ui->edit1081, m_dlg.m_strUnitCoef);
}

void CQuotaConvertDialog::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are swallowed, so they never press a default button. Every other key, Esc
    // included, keeps QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

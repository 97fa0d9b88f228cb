/*
 * Builds the concrete conversion window's radio buttons from CConcreteConvertDlg's option tables
 * and keeps them in step with that dialog. Each option's button is found by the object name
 * "radio" plus the option's id. A click goes to the dialog as a type choice or an option choice,
 * and ShowState then redraws every check, every enabling and the result text from the dialog's
 * state. Return and Enter are swallowed, so only the two buttons close the window.
 */
#include "pricing/widgets/concrete_convert_dialog.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "pricing/concrete_convert_dlg.h"
#include "ui_concrete_convert.h"

CConcreteConvertDialog::CConcreteConvertDialog(CConcreteConvertDlg& dlg, QWidget* parent)
    : QDialog(parent), m_dlg(dlg), m_ui(std::make_unique<Ui::CConcreteConvertDialog>())
{
    m_ui->setupUi(this);
    for (int g = 0; g < CConcreteConvertDlg::kGroupCount; ++g) {
        const auto& options = CConcreteConvertDlg::Options(g);
        for (int i = 0; i < static_cast<int>(options.size()); ++i) {
            const auto& option = options[static_cast<std::size_t>(i)];
            auto* button = findChild<QRadioButton*>(QStringLiteral("radio%1").arg(option.id));
            // Missing buttons are stored as null too, so the vector index stays equal to the
            // option index that Choose and ShowState pass to the dialog.
            m_buttons[static_cast<std::size_t>(g)].push_back(button);
            if (!button) continue;
            button->setText(QString::fromUtf8(option.label));
            connect(button, &QRadioButton::clicked, this, [this, g, i] { Choose(g, i); });
        }
    }
    connect(m_ui->button1179, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->button2, &QPushButton::clicked, this, &QDialog::reject);
    ShowState();
}

CConcreteConvertDialog::~CConcreteConvertDialog() = default;

QRadioButton* CConcreteConvertDialog::Option(int group, int index) const
{
    if (group < 0 || group >= CConcreteConvertDlg::kGroupCount) return nullptr;
    const auto& buttons = m_buttons[static_cast<std::size_t>(group)];
    return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

void CConcreteConvertDialog::Choose(int group, int index)
{
    // The type group has its own handler in the dialog; every other group goes through
    // OnSelectOption with its group number.
    if (group == CConcreteConvertDlg::kType) m_dlg.OnSelectType(index);
    else m_dlg.OnSelectOption(group, index);
    ShowState();
}

void CConcreteConvertDialog::ShowState()
{
    for (int g = 0; g < CConcreteConvertDlg::kGroupCount; ++g) {
        const auto& buttons = m_buttons[static_cast<std::size_t>(g)];
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            QRadioButton* button = buttons[static_cast<std::size_t>(i)];
            if (!button) continue;
            button->setChecked(m_dlg.m_nSelection[static_cast<std::size_t>(g)] == i);
            // Type buttons are always enabled; the other groups ask the dialog whether the option
            // is allowed.
            button->setEnabled(g == CConcreteConvertDlg::kType || m_dlg.IsEnabled(g, i));
        }
    }
    m_ui->static1180->setText(QString::fromStdString(m_dlg.m_strResultText));
}

void CConcreteConvertDialog::keyPressEvent(QKeyEvent* event)
{
    // Taking these keys here keeps QDialog from triggering its default button and closing; Escape
    // and other keys still reach QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Two modal Qt dialogs over headless material classes, which hold the logic. CNewMaterialView
 * loads its form, fills the unit and category choices, and copies the fields in and out of
 * CNewMaterialDlg. Each typed code is passed to OnChangeCode, and the controls are refilled from
 * the result. CMaterialQuoteView builds itself in code: a row of buttons bound through
 * member-function pointers to CMaterialQuoteDlg, and a grid view over its m_grid. The Run
 * functions build a dialog, run it with exec and report the result.
 */
#include "libraries/widgets/material_dialog_views.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "libraries/material_quote_dlg.h"
#include "libraries/new_material_dlg.h"
#include "platform/widgets/grid_view.h"
#include "ui_new_material.h"

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }
}  // namespace

CNewMaterialView::CNewMaterialView(CNewMaterialDlg& dlg, QWidget* parent)
    : QDialog(parent), m_dlg(dlg), m_ui(std::make_unique<Ui::CNewMaterialView>())
{
    m_ui->setupUi(this);
    for (const std::string& unit : CNewMaterialDlg::UnitChoices()) m_ui->combo1018->addItem(Q(unit));
    for (const std::string& category : CNewMaterialDlg::CategoryChoices()) m_ui->combo1020->addItem(Q(category));
    // textEdited fires only for user edits, so the setText calls in ShowFields never reach
    // OnChangeCode.
    ShowFields();
    // A change of the code reads the code alone and fills the rest.
    connect(m_ui->edit1011, &QLineEdit::textEdited, this, [this](const QString& code) {
        m_dlg.OnChangeCode(S(code));
        ShowFields();
    });
    connect(m_ui->button1120, &QPushButton::clicked, this, &CNewMaterialView::OnConfirm);
    connect(m_ui->button2, &QPushButton::clicked, this, &QDialog::reject);
}

CNewMaterialView::~CNewMaterialView() = default;

void CNewMaterialView::ShowFields()
{
    // The code is rewritten only when it differs, so refilling after each keystroke does not reset
    // the edit the user is typing in.
    if (m_ui->edit1011->text() != Q(m_dlg.m_strCode)) m_ui->edit1011->setText(Q(m_dlg.m_strCode));
    m_ui->edit1016->setText(Q(m_dlg.m_strName));
    m_ui->edit1014->setText(Q(m_dlg.m_strSpec));
    m_ui->combo1018->setEditText(Q(m_dlg.m_strUnit));
    m_ui->edit1019->setText(Q(m_dlg.m_strPrice));
    m_ui->combo1020->setEditText(Q(m_dlg.m_strCategory));
    (m_dlg.m_nDestination == 1 ? m_ui->radio1118 : m_ui->radio1117)->setChecked(true);
}

void CNewMaterialView::TakeFields()
{
    m_dlg.m_strCode = S(m_ui->edit1011->text());
    m_dlg.m_strName = S(m_ui->edit1016->text());
    m_dlg.m_strSpec = S(m_ui->edit1014->text());
    m_dlg.m_strUnit = S(m_ui->combo1018->currentText());
    m_dlg.m_strPrice = S(m_ui->edit1019->text());
    m_dlg.m_strCategory = S(m_ui->combo1020->currentText());
    // The destination is 1 when radio1118 is checked and 0 otherwise.
    m_dlg.m_nDestination = m_ui->radio1118->isChecked() ? 1 : 0;
}

void CNewMaterialView::OnConfirm()
{
    TakeFields();
    // When OnConfirm refuses, the dialog stays open with the user's input.
    if (m_dlg.OnConfirm()) accept();
}

CMaterialQuoteView::CMaterialQuoteView(CMaterialQuoteDlg& dlg, QWidget* parent) : QDialog(parent), m_dlg(dlg)
{
    setWindowTitle(QStringLiteral("材料报价"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    struct Button {
        const char* name;
        const char* text;
        void (CMaterialQuoteDlg::*handler)();
    };
    // Each entry gives the object name, the label and the handler; 退出 has no handler and accepts
    // the dialog.
    const Button list[] = {{"button1070", "打开", &CMaterialQuoteDlg::OnOpen},
                           {"button1068", "保存", &CMaterialQuoteDlg::OnSave},
                           {"button1065", "替换", &CMaterialQuoteDlg::OnReplace},
                           {"button1066", "增加", &CMaterialQuoteDlg::OnAdd},
                           {"button1067", "删除", &CMaterialQuoteDlg::OnDelete},
                           {"button2", "退出", nullptr}};
    for (const Button& b : list) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QLatin1String(b.name));
        // No button becomes the default, so Enter clicks nothing; keyPressEvent also swallows it.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        if (b.handler)
            connect(button, &QPushButton::clicked, this, [this, handler = b.handler] {
                // Any cell edit in progress is ended before the handler acts on the grid.
                if (m_pGridView) m_pGridView->EndEdit();
                (m_dlg.*handler)();
            });
        else
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // The grid view is a child of the dialog and shows m_dlg.m_grid.
    m_pGridView = new CGridView(&m_dlg.m_grid, this);
    m_pGridView->setObjectName(QStringLiteral("grid1069"));
    layout->addWidget(m_pGridView);
    resize(720, 480);
}

void CMaterialQuoteView::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are swallowed so they neither close the dialog nor click a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

bool RunNewMaterialDialog(CNewMaterialDlg& dlg, QWidget* parent)
{
    CNewMaterialView view(dlg, parent);
    return view.exec() == QDialog::Accepted;
}

void RunMaterialQuoteDialog(CMaterialQuoteDlg& dlg, QWidget* parent)
{
    // OnInitDialog runs before the view exists, so the grid is filled when the view is built over
    // it.
    dlg.OnInitDialog();
    CMaterialQuoteView view(dlg, parent);
    view.exec();
    // Any edit still open when the dialog closes is ended before the view goes away.
    if (view.GridView()) view.GridView()->EndEdit();
}

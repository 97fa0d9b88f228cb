/*
 * Lets the user pick a region with a radio button and a file for each region from combo boxes. The
 * lists come from the files in m_infoPriceDir, and the choices are kept in the public m_choice.
 * The controls are found by object name, radio 1045+2r and combo 1046+2r for region r. On first
 * show m_choice fills the lists and decides which combos and the details button are enabled.
 * accept copies the controls into m_choice and closes only if KeepTypedFile agrees.
 */
#include "libraries/widgets/info_price_file_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>

#include "platform/prompts.h"
#include "ui_info_price_file.h"

CInfoPriceFileDlg::CInfoPriceFileDlg(std::string infoPriceDir, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CInfoPriceFileDlg>()), m_infoPriceDir(std::move(infoPriceDir))
{
    m_ui->setupUi(this);
    auto* group = new QButtonGroup(this);
    // The button id equals the region index, so idClicked delivers the region number.
    for (int i = 0; i < CInfoPriceFileChoice::kRegionCount; ++i) group->addButton(Radio(i), i);
    connect(group, &QButtonGroup::idClicked, this, &CInfoPriceFileDlg::OnRegion);
    connect(m_ui->buttonOk, &QPushButton::clicked, this, &CInfoPriceFileDlg::accept);
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, &CInfoPriceFileDlg::reject);
    // 详细材料价格信息 has no action of its own.
}

CInfoPriceFileDlg::~CInfoPriceFileDlg() = default;

QRadioButton* CInfoPriceFileDlg::Radio(int region) const
{
    // Region 2 gives radio1049.
    return findChild<QRadioButton*>(QStringLiteral("radio%1").arg(1045 + 2 * region));
}

QComboBox* CInfoPriceFileDlg::Combo(int region) const
{
    // Region 2 gives combo1050.
    return findChild<QComboBox*>(QStringLiteral("combo%1").arg(1046 + 2 * region));
}

void CInfoPriceFileDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CInfoPriceFileDlg::OnInitDialog()
{
    m_initialised = true;
    m_choice.FillFileCombos(m_infoPriceDir);
    for (int i = 0; i < CInfoPriceFileChoice::kRegionCount; ++i) {
        QComboBox* combo = Combo(i);
        combo->clear();
        for (const auto& name : m_choice.m_files[i]) combo->addItem(QString::fromStdString(name));
        // An empty list gives index -1, which leaves no choice.
        combo->setCurrentIndex(combo->count() - 1);  // the greatest name; none when empty
        combo->setEnabled(m_choice.ComboEnabled(i));
    }
    Radio(m_choice.m_nRegion)->setChecked(true);
    m_ui->button1063->setEnabled(m_choice.m_bDetailsEnabled != 0);
}

void CInfoPriceFileDlg::ReadControls()
{
    for (int i = 0; i < CInfoPriceFileChoice::kRegionCount; ++i) {
        m_choice.m_strFiles[i] = Combo(i)->currentText().toStdString();
        if (Radio(i)->isChecked()) m_choice.m_nRegion = i;
    }
}

void CInfoPriceFileDlg::OnRegion(int region)
{
    (void)region;
    // The old region's combo is disabled, ReadControls then moves m_nRegion to the checked radio,
    // and that region's combo is enabled. The argument is not needed because the checked radio is
    // read.
    Combo(m_choice.m_nRegion)->setEnabled(false);
    ReadControls();
    Combo(m_choice.m_nRegion)->setEnabled(true);
}

void CInfoPriceFileDlg::accept()
{
    ReadControls();
    std::string refusal;
    // When the typed file cannot be kept, refusal receives the text to show.
    if (!m_choice.KeepTypedFile(&refusal)) {
        // The list shows its first choice again and the window stays open.
        Combo(m_choice.m_nRegion)->setEditText(QString::fromStdString(m_choice.m_strFiles[m_choice.m_nRegion]));
        // With no prompts set, the refusal is silent.
        if (m_pPrompts) m_pPrompts->Message(refusal);
        return;
    }
    QDialog::accept();
}

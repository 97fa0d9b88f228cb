/*
 * Keeps the tip dialog's place in the "Tip" group of the settings. The profile is read once at
 * construction and handed to the TipOfDay model. It is written back three times: right after the
 * model is made, on accept, and in the destructor. Every write goes through WriteTipProfile, which
 * compares against m_stored (the values as this dialog last read or wrote them), so only changed
 * keys are set. Apart from that, the dialog only shows m_strTip, steps on Next, and passes the
 * start-up check box to Close on accept.
 */
#include "app/tip_dialog.h"

#include <QPalette>
#include <QPixmap>

#include "app/qt_prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "ui_tip_of_day.h"

TipProfile ReadTipProfile(QSettings& settings)
{
    TipProfile p;
    settings.beginGroup(QStringLiteral("Tip"));
    // A missing key reads as 0, so a fresh profile starts at the first position.
    p.startUp = settings.value(QStringLiteral("StartUp"), 0).toLongLong();
    p.filePos = settings.value(QStringLiteral("FilePos"), 0).toLongLong();
    p.timeStamp = settings.value(QStringLiteral("TimeStamp")).toString().toStdString();
    settings.endGroup();
    return p;
}

void WriteTipProfile(QSettings& settings, const TipProfile& p, TipProfile& stored)
{
    // A profile the person may not write keeps its tips' place: the next
    // start shows the same tip.
    if (!SaveRefusalReason(settings.fileName().toStdString()).empty()) {
        // Even though nothing was written, taking p as stored means later calls in this dialog
        // find no differences and attempt no further writes.
        stored = p;
        return;
    }
    settings.beginGroup(QStringLiteral("Tip"));
    // For example, with stored {StartUp 1, FilePos 40} and p {1, 120}, only FilePos is set.
    if (p.startUp != stored.startUp) settings.setValue(QStringLiteral("StartUp"), qlonglong(p.startUp));
    if (p.filePos != stored.filePos) settings.setValue(QStringLiteral("FilePos"), qlonglong(p.filePos));
    if (p.timeStamp != stored.timeStamp)
        settings.setValue(QStringLiteral("TimeStamp"), QString::fromStdString(p.timeStamp));
    settings.endGroup();
    stored = p;
}

// The initialiser order matches the member order: m_profile is read before m_stored copies it and
// before the model gets it in the body.
CTipOfDayDlg::CTipOfDayDlg(const std::string& folder, QSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_profile(ReadTipProfile(settings)), m_stored(m_profile),
      m_ui(std::make_unique<Ui::CTipOfDayDlg>())
{
    m_tip = std::make_unique<TipOfDay>(folder, m_profile);
    // The time stamp is noted as soon as the file is looked at.
    WriteTipProfile(m_settings, m_profile, m_stored);

    // setupUi must run before any m_ui widget is touched below.
    m_ui->setupUi(this);
    QPalette white = m_ui->tipFrame->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_ui->tipFrame->setPalette(white);
    m_ui->picture->setPixmap(QPixmap(QStringLiteral(":/images/bulb.png")));
    m_ui->labelQuestion->setText(QString::fromUtf8(kTipQuestionText));
    QFont big = m_ui->labelQuestion->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_ui->labelQuestion->setFont(big);
    m_ui->labelQuestion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_ui->checkStartup->setChecked(m_tip->m_bStartup);
    // Without a tip file, Next stays disabled, so OnNextTip can only be reached when HasFile() was
    // true.
    m_ui->buttonNext->setEnabled(m_tip->HasFile());
    connect(m_ui->buttonNext, &QPushButton::clicked, this, &CTipOfDayDlg::OnNextTip);
    connect(m_ui->buttonClose, &QPushButton::clicked, this, &CTipOfDayDlg::accept);
    ShowTip();
}

CTipOfDayDlg::~CTipOfDayDlg()
{
    // The model is destroyed before the write, so the write sees m_profile as it stands after the
    // model's teardown.
    m_tip.reset();  // stores the position after the tip read last
    WriteTipProfile(m_settings, m_profile, m_stored);
}

bool CTipOfDayDlg::ShowAtStartup() const { return m_tip->m_bStartup; }

int CTipOfDayDlg::exec()
{
    // The model's error is shown once before the modal run and then cleared, so a second exec does
    // not repeat it.
    if (!m_tip->m_strError.empty()) {
        ShowMessage(parentWidget(), QString::fromStdString(m_tip->m_strError));
        m_tip->m_strError.clear();
    }
    return QDialog::exec();
}

void CTipOfDayDlg::ShowTip()
{
    m_ui->labelTip->setText(QString::fromStdString(m_tip->m_strTip));
}

void CTipOfDayDlg::OnNextTip()
{
    m_tip->NextTip();
    ShowTip();
}

void CTipOfDayDlg::accept()
{
    // Close gets the check box state before the profile is written, so the write follows whatever
    // Close leaves in m_profile.
    m_tip->Close(m_ui->checkStartup->isChecked());
    WriteTipProfile(m_settings, m_profile, m_stored);
    QDialog::accept();
}

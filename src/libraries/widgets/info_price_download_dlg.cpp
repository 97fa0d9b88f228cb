/*
 * Collects a server address, a year and a period, hands them to the CInfoPriceDownload the dialog
 * owns, and closes when that download ends. The constructor connects the download's Progress
 * signal straight to the progress bar, and its Finished signal to unlocking the controls and
 * accepting. On first show the year and period lists and the stored address are loaded.
 * ReadControls and WriteControls move the values between the members and the controls. OnOK locks
 * the controls while a download runs, and reject aborts a running download instead of closing.
 */
#include "libraries/widgets/info_price_download_dlg.h"

#include "platform/text.h"
#include "ui_info_price_download.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// m_options is declared before m_download, so it copies options before m_download takes them by
// move.
CInfoPriceDownloadDlg::CInfoPriceDownloadDlg(CInfoPriceDownload::Options options, IPrompts* prompts,
                                             QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::CInfoPriceDownloadDlg>()),
      m_options(options),
      m_download(std::move(options), prompts)
{
    m_ui->setupUi(this);
    // The built-in address stands until OnInitDialog reads the settings file on first show.
    m_strAddress = kDefaultInfoPriceAddress;
    connect(m_ui->buttonOk, &QPushButton::clicked, this, &CInfoPriceDownloadDlg::OnOK);
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, &CInfoPriceDownloadDlg::reject);
    connect(&m_download, &CInfoPriceDownload::Progress, m_ui->progress1182, &QProgressBar::setValue);
    // Finished unlocks the controls and accepts, so every started download closes the window when
    // it ends, including one stopped by Abort.
    connect(&m_download, &CInfoPriceDownload::Finished, this, [this] {
        SetRunning(false);
        QDialog::accept();
    });
}

CInfoPriceDownloadDlg::~CInfoPriceDownloadDlg() = default;

void CInfoPriceDownloadDlg::showEvent(QShowEvent* event)
{
    // The flag makes the lists and the settings load only on the first show, so a dialog shown
    // again keeps what the user typed.
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CInfoPriceDownloadDlg::OnInitDialog()
{
    m_initialised = true;
    m_ui->combo1184->clear();
    for (const auto& y : InfoPriceYears()) m_ui->combo1184->addItem(Q(y));
    m_ui->combo1185->clear();
    for (const auto& p : InfoPricePeriods()) m_ui->combo1185->addItem(Q(p));
    m_strAddress = ReadInfoPriceDownloadSettings(m_options.iniPath).address;
    WriteControls();
}

void CInfoPriceDownloadDlg::WriteControls()
{
    m_ui->edit1183->setText(Q(m_strAddress));
    // On first show these are the member defaults, 2004 and 01.
    m_ui->combo1184->setCurrentText(Q(m_strYear));
    m_ui->combo1185->setCurrentText(Q(m_strPeriod));
}

void CInfoPriceDownloadDlg::ReadControls()
{
    // The address is cut to at most kInfoPriceAddressMaxBytes GBK bytes, so the text sent can be
    // shorter than the text shown in the edit.
    m_strAddress = CutToGbkBytes(m_ui->edit1183->text().toStdString(), kInfoPriceAddressMaxBytes);
    m_strYear = m_ui->combo1184->currentText().trimmed().toStdString();
    m_strPeriod = m_ui->combo1185->currentText().trimmed().toStdString();
}

void CInfoPriceDownloadDlg::SetRunning(bool running)
{
    // buttonCancel is left enabled so that a running download can still be aborted.
    m_ui->edit1183->setEnabled(!running);
    m_ui->combo1184->setEnabled(!running);
    m_ui->combo1185->setEnabled(!running);
    m_ui->buttonOk->setEnabled(!running);
}

void CInfoPriceDownloadDlg::OnOK()
{
    // A second click while a download runs starts nothing.
    if (m_download.IsRunning()) return;
    ReadControls();
    SetRunning(true);
    // When Start returns true, the controls stay locked until Finished unlocks them.
    if (m_download.Start(m_strAddress, m_strYear, m_strPeriod)) return;  // Finished closes the window
    // Start refused, so nothing runs; the controls are unlocked before the outcome is checked.
    SetRunning(false);
    if (m_download.Result().outcome == InfoPriceOutcome::AddressRefused) {
        // The stored address is shown again and the window stays open.
        m_strAddress = ReadInfoPriceDownloadSettings(m_options.iniPath).address;
        WriteControls();
        return;
    }
    // Any other failed outcome closes the window as accepted.
    QDialog::accept();
}

// Escape and the close box also come here through QDialog.
void CInfoPriceDownloadDlg::reject()
{
    // Aborting ends the download at once; its end closes the window.
    if (m_download.IsRunning()) m_download.Abort();
    else QDialog::reject();
}

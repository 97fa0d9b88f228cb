/*
 * Shows the three rate texts of a CQuotaRateDlg in their edits. 确定 copies the edits back into the
 * dialog's fields and closes only when its OnConfirm returns true. 取消 rejects without copying
 * anything.
 */
#include "pricing/widgets/quota_rate_dialog.h"

#include <QPushButton>

#include "pricing/quota_rate_dlg.h"
#include "ui_quota_rate.h"

CQuotaRateDialog::CQuotaRateDialog(CQuotaRateDlg& dlg, QWidget* parent)
    : QDialog(parent), m_dlg(dlg), m_ui(std::make_unique<Ui::CQuotaRateDialog>())
{
    m_ui->setupUi(this);
    m_ui->edit1102->setText(QString::fromStdString(m_dlg.m_strManageRate));
    m_ui->edit1103->setText(QString::fromStdString(m_dlg.m_strProfitRate));
    m_ui->edit1104->setText(QString::fromStdString(m_dlg.m_strRiskRate));
    connect(m_ui->button1105, &QPushButton::clicked, this, &CQuotaRateDialog::OnConfirm);
    connect(m_ui->button2, &QPushButton::clicked, this, &QDialog::reject);
}

CQuotaRateDialog::~CQuotaRateDialog() = default;

void CQuotaRateDialog::OnConfirm()
{
    // The typed texts are stored before OnConfirm judges them, so they remain in the fields even
    // when it refuses.
    m_dlg.m_strManageRate = m_ui->edit1102->text().toStdString();
    m_dlg.m_strProfitRate = m_ui->edit1103->text().toStdString();
    m_dlg.m_strRiskRate = m_ui->edit1104->text().toStdString();
    if (m_dlg.OnConfirm()) accept();
}

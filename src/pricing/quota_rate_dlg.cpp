/*
 * Edits the three fee rates of one quota item. OnInitDialog copies the quota's rates into the
 * doubles and the edit texts. OnConfirm parses all three texts and writes them back to the quota
 * only when at least one differs, marking its rates as edited.
 */
#include "pricing/quota_rate_dlg.h"

#include <charconv>

#include "model/quota_records.h"
#include "platform/numbers.h"
#include "platform/prompts.h"

std::string CQuotaRateDlg::NumberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Without a format, to_chars gives the shortest exact text, so 0.035 gives "0.035". If it
    // fails, "0" is shown.
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

void CQuotaRateDlg::OnInitDialog()
{
    // Without a quota, the fields keep their zero defaults.
    if (!m_pQuota) return;
    m_dManageRate = m_pQuota->m_dManageRate;
    m_dProfitRate = m_pQuota->m_dProfitRate;
    m_dRiskRate = m_pQuota->m_dRiskRate;
    m_strManageRate = NumberText(m_dManageRate);
    m_strProfitRate = NumberText(m_dProfitRate);
    m_strRiskRate = NumberText(m_dRiskRate);
}

bool CQuotaRateDlg::OnConfirm()
{
    double manage = 0, profit = 0, risk = 0;
    // One rule for every typed number: the whole text, a figure.
    if (!ParseTypedNumberField(m_strManageRate, &manage) || !ParseTypedNumberField(m_strProfitRate, &profit) ||
        !ParseTypedNumberField(m_strRiskRate, &risk)) {
        if (m_pPrompts) m_pPrompts->Message(kNotANumber);
        return false;
    }
    m_dManageRate = manage;
    m_dProfitRate = profit;
    m_dRiskRate = risk;
    // Confirming unchanged rates leaves the edited flag as it was. Without a quota, only the
    // doubles take the typed values.
    if (m_pQuota && (manage != m_pQuota->m_dManageRate || profit != m_pQuota->m_dProfitRate ||
                     risk != m_pQuota->m_dRiskRate)) {
        m_pQuota->m_dManageRate = manage;
        m_pQuota->m_dProfitRate = profit;
        m_pQuota->m_dRiskRate = risk;
        m_pQuota->m_bRatesEdited = 1;
    }
    return true;
}

// The quota fee-rate dialog (修改本定额费率): the management-fee, profit and risk
// rates of one quota item, fixed by hand. The window (pricing/widgets) shows the
// three texts kept here and calls OnConfirm for 确定.
#pragma once
#include <string>

#include "platform/numbers.h"

class CQDDEO;
class IPrompts;

class CQuotaRateDlg {
public:
    static constexpr int kTemplateId = 165;
    static constexpr int kManageEditId = 1102;
    static constexpr int kProfitEditId = 1103;
    static constexpr int kRiskEditId = 1104;
    static constexpr int kConfirmId = 1105;
    static constexpr const char* kCaption = "修改本定额费率";
    // What the data exchange says of a field that holds no number.
    static constexpr const char* kNotANumber = kNotANumberMessage;

    CQDDEO* m_pQuota = nullptr;  // not owned
    IPrompts* m_pPrompts = nullptr;  // tells of a field that is not a number
    double m_dManageRate = 0;
    double m_dProfitRate = 0;
    double m_dRiskRate = 0;
    // The texts of edits 1102, 1103 and 1104.
    std::string m_strManageRate;
    std::string m_strProfitRate;
    std::string m_strRiskRate;

    // The quota's three rates into the doubles and the texts.
    void OnInitDialog();
    // Reads the three texts. A text that is not a number is refused (told
    // through the prompts) and nothing changes: false, the dialog stays open.
    // Otherwise, when any rate differs from the quota's, all three are written
    // and the quota's rates count as edited; true, the dialog closes with OK.
    bool OnConfirm();

    // A rate as the edit shows it: the shortest text that reads back exactly.
    static std::string NumberText(double value);
};

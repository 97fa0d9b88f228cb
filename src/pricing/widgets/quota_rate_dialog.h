// The window of the quota fee-rate dialog (template 165) over CQuotaRateDlg.
// Enter confirms (确定 is the default button); a field that is not a number
// keeps the dialog open.
#pragma once
#include <QDialog>
#include <memory>

class CQuotaRateDlg;
namespace Ui {
class CQuotaRateDialog;
}

class CQuotaRateDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's OnInitDialog has run.
    CQuotaRateDialog(CQuotaRateDlg& dlg, QWidget* parent = nullptr);
    ~CQuotaRateDialog() override;

    void OnConfirm();

private:
    CQuotaRateDlg& m_dlg;
    std::unique_ptr<Ui::CQuotaRateDialog> m_ui;
};

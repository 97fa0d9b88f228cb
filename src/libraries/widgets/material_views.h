// The Qt dialogs over the material library window, the find-material dialog,
// the semi-finished library window and the two combined query dialogs. Like
// the quota dialogs they hold no logic: the fields go in and out, the buttons
// and menus go to the window, and the dialog closes when the window ends.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "libraries/widgets/lib_window_view.h"

class CMaterialLibDlg;
class CFindMaterialDlg;
class CSemiFinishedLibDlg;
class CMaterialPickDlg;
class CQuotaPickDlg;

// A library dialog with fields beyond the shared ones (规格, the pickers'
// check boxes), bound by control name.
class CLibFieldsDialog : public CLibWindowDialog {
    Q_OBJECT
public:
    using CLibWindowDialog::CLibWindowDialog;
    void BindText(const char* control, std::string* member) { m_texts.emplace_back(control, member); }
    void BindCheck(const char* control, int* member) { m_checks.emplace_back(control, member); }
    void ShowFields() override;
    void TakeFields() override;

private:
    void ExchangeExtra(bool save);
    std::vector<std::pair<const char*, std::string*>> m_texts;
    std::vector<std::pair<const char*, int*>> m_checks;
};

// Each builds the dialog and runs the window's opening; the caller shows it
// modally and reads the window's result.
std::unique_ptr<CLibFieldsDialog> MakeMaterialLibDialog(CMaterialLibDlg& dlg, QWidget* parent);
std::unique_ptr<CLibFieldsDialog> MakeFindMaterialDialog(CFindMaterialDlg& dlg, QWidget* parent);
std::unique_ptr<CLibFieldsDialog> MakeSemiFinishedLibDialog(CSemiFinishedLibDlg& dlg, QWidget* parent);
std::unique_ptr<CLibFieldsDialog> MakeMaterialPickDialog(CMaterialPickDlg& dlg, QWidget* parent);
std::unique_ptr<CLibFieldsDialog> MakeQuotaPickDialog(CQuotaPickDlg& dlg, QWidget* parent);

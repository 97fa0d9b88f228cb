// The main frame's side of the quota conversion: the quota finder behind
// PickQuota and the three dialogs of the conversion, each run modally over
// the headless dialog the project view made.
#include <QDialog>

#include "app/mainframe.h"
#include "libraries/quota_windows.h"
#include "libraries/widgets/lib_window_view.h"
#include "platform/prompts.h"
#include "pricing/widgets/concrete_convert_dialog.h"
#include "pricing/widgets/quota_convert_dialog.h"
#include "pricing/widgets/quota_rate_dialog.h"

namespace {

int Answer(int dialogResult)
{
    return dialogResult == QDialog::Accepted ? IPrompts::Ok : IPrompts::Cancel;
}

}  // namespace

bool CMainFrame::PickQuota(std::string* code)
{
    ScriptedPrompts silent;
    CFindQuotaDlg dlg(m_options.prompts ? *m_options.prompts : silent, m_libs);
    auto view = MakeFindQuotaDialog(dlg, this);
    if (m_runModal) m_runModal(*view);
    else view->exec();
    if (dlg.Result() != IPrompts::Ok) return false;
    *code = dlg.m_strCode;
    return true;
}

int CMainFrame::RunQuotaConvertDialog(CQuotaConvertDlg& dlg)
{
    CQuotaConvertDialog view(dlg, this);
    return Answer(m_runModal ? m_runModal(view) : view.exec());
}

int CMainFrame::RunQuotaRateDialog(CQuotaRateDlg& dlg)
{
    CQuotaRateDialog view(dlg, this);
    return Answer(m_runModal ? m_runModal(view) : view.exec());
}

int CMainFrame::RunConcreteConvertDialog(CConcreteConvertDlg& dlg)
{
    CConcreteConvertDialog view(dlg, this);
    return Answer(m_runModal ? m_runModal(view) : view.exec());
}

void CMainFrame::RefreshProjectMaterials()
{
    if (m_wndProjectMaterialTree) RefreshProjectMaterialPane();
}

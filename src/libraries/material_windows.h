// How the main frame runs the two material dialogs: modally through Qt in
// the program, answered directly in window tests so that none blocks.
#pragma once

class CNewMaterialDlg;
class CMaterialQuoteDlg;

class IMaterialWindows {
public:
    virtual ~IMaterialWindows() = default;
    // True when the dialog ended with OK (a material was stored).
    virtual bool RunNewMaterial(CNewMaterialDlg& dlg) = 0;
    // The quotation window always ends with OK.
    virtual void RunMaterialQuote(CMaterialQuoteDlg& dlg) = 0;
};

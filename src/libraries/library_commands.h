// The main frame's library maintenance commands without a window: which
// window each command opens with what, and the web-site command's address.
// The main frame runs the Qt dialogs through ILibraryWindows; tests count the
// windows asked for.
#pragma once
#include <string>
#include <vector>

#include "model/quota_records.h"
#include "model/record_base.h"
#include "platform/prompts.h"

class CQuotaLibDlg;
class CProvQuotaLibDlg;
class CMaterialLibDlg;
class CFindMaterialDlg;
class CSemiFinishedLibDlg;
class CMaterialPickDlg;
class CQuotaPickDlg;
class CNewMaterialDlg;
class CMaterialQuoteDlg;
class CKORVANTEDoc;
class IPrompts;
class SystemLibraries;

class ILibraryWindows {
public:
    virtual ~ILibraryWindows() = default;
    // Runs the window modally; it closes through its own 返回.
    virtual void RunQuotaLibrary(CQuotaLibDlg& dlg) = 0;
    virtual void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) = 0;
    // The material library window, from the main frame or as the picker of
    // the semi-finished window (saving off).
    virtual void RunMaterialLibrary(CMaterialLibDlg& dlg) { (void)dlg; }
    virtual void RunSemiFinishedLibrary(CSemiFinishedLibDlg& dlg) { (void)dlg; }
    // The pickers; each returns the dialog's result (IPrompts::Ok or Cancel).
    virtual int RunFindMaterial(CFindMaterialDlg& dlg) { (void)dlg; return IPrompts::Cancel; }
    virtual int RunMaterialPick(CMaterialPickDlg& dlg) { (void)dlg; return IPrompts::Cancel; }
    virtual int RunQuotaPick(CQuotaPickDlg& dlg) { (void)dlg; return IPrompts::Cancel; }
    // The new-material dialog: true when it ended with OK (a material was stored).
    virtual bool RunNewMaterial(CNewMaterialDlg& dlg) { (void)dlg; return false; }
    // The material quotation window; it always ends with OK.
    virtual void RunMaterialQuote(CMaterialQuoteDlg& dlg) { (void)dlg; }
};

// Commands 32793..32798 and 32799..32804 for speciality 1..6. A catalogue
// without the speciality's branch gets a message and no window; false then.
// *saved (when given) tells whether the window wrote its library as it closed.
bool RunQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                            int speciality, bool* saved = nullptr);
bool RunProvQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                int speciality, bool* saved = nullptr);

// 材料库 (32781): the material window on the frame's catalogue, saving on
// close. True when it wrote the catalogue as it closed.
bool RunMaterialLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows);
// 半成品库 (32785): the semi-finished window on the frame's products and
// catalogue; its component commands open the material window as a picker.
// True when it wrote the library as it closed.
bool RunSemiFinishedLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows);

// The find-material dialog on the frame's catalogue: *code takes the code the
// dialog holds when it ends (the one typed on 确定, the one shown last
// otherwise); true when it ended with 确定.
bool PickMaterialCode(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows, std::string* code);
// The combined queries on a project: the ticked results in list order, taken
// however the dialog ended (a cancelled dialog has none ticked).
std::vector<std::string> PickMaterialCodes(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                           CKORVANTEDoc& doc);
OwningList<CQDDEO> PickQuotaCopies(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                   CKORVANTEDoc& doc);

// The web-site address of the settings file (key 网站 of [配置]): only an
// http or https address; anything else, like an empty setting, gives "".
std::string WebSiteAddress(const std::string& iniPath);

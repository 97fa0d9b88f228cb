// The main frame's library maintenance commands without a window: which
// window each command opens with what, and the web-site command's address.
// The main frame runs the Qt dialogs through ILibraryWindows; tests count the
// windows asked for.
#pragma once
#include <string>

class CQuotaLibDlg;
class CProvQuotaLibDlg;
class IPrompts;
class SystemLibraries;

class ILibraryWindows {
public:
    virtual ~ILibraryWindows() = default;
    // Runs the window modally; it closes through its own 返回.
    virtual void RunQuotaLibrary(CQuotaLibDlg& dlg) = 0;
    virtual void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) = 0;
};

// Commands 32793..32798 and 32799..32804 for speciality 1..6. A catalogue
// without the speciality's branch gets a message and no window; false then.
bool RunQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                            int speciality);
bool RunProvQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                int speciality);

// The web-site address of the settings file (key 网站 of [配置]): only an
// http or https address; anything else, like an empty setting, gives "".
std::string WebSiteAddress(const std::string& iniPath);

#include "libraries/library_commands.h"

#include <cctype>

#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/profile.h"
#include "platform/prompts.h"

namespace {

std::string NoBranchMessage(const std::string& catalogue, int speciality)
{
    return catalogue + "中没有" + SpecialityName(speciality) + "专业的目录,不能打开!";
}

}  // namespace

namespace {

// Opens the window of a speciality's branch of `catalogue`, save-on-close set.
template <class Dlg, class Run>
bool RunLibraryWindow(SystemLibraries& libs, IPrompts& prompts, CMLO& catalogue, const char* fileName,
                      int speciality, Run run)
{
    CMLO* root = SpecialityBranch(catalogue, speciality);
    if (!root || speciality > kSpecialityCount) {
        prompts.Message(NoBranchMessage(fileName, speciality));
        return false;
    }
    Dlg dlg(prompts, libs);
    dlg.m_bSaveOnClose = 1;
    dlg.m_nSpeciality = speciality;
    dlg.m_pRoot = root;
    run(dlg);
    return true;
}

}  // namespace

bool RunQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows, int speciality)
{
    return RunLibraryWindow<CQuotaLibDlg>(libs, prompts, *libs.m_pQuotaCatalogue, kQuotaCatalogueFile, speciality,
                                          [&](CQuotaLibDlg& dlg) { windows.RunQuotaLibrary(dlg); });
}

bool RunProvQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                int speciality)
{
    return RunLibraryWindow<CProvQuotaLibDlg>(libs, prompts, *libs.m_pProvQuotaCatalogue, kProvQuotaCatalogueFile,
                                              speciality,
                                              [&](CProvQuotaLibDlg& dlg) { windows.RunProvQuotaLibrary(dlg); });
}

std::string WebSiteAddress(const std::string& iniPath)
{
    const std::string address = GetPrivateProfileString("配置", "网站", "", iniPath);
    std::string scheme;
    for (char c : address.substr(0, address.find(':')))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = address.find("://");
    if (colon == std::string::npos || (scheme != "http" && scheme != "https")) return {};
    if (address.size() <= colon + 3) return {};
    return address;
}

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

bool RunQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows, int speciality)
{
    CMLO* root = SpecialityBranch(*libs.m_pQuotaCatalogue, speciality);
    if (!root || speciality > kSpecialityCount) {
        prompts.Message(NoBranchMessage(kQuotaCatalogueFile, speciality));
        return false;
    }
    CQuotaLibDlg dlg(prompts, libs);
    dlg.m_bSaveOnClose = 1;
    dlg.m_nSpeciality = speciality;
    dlg.m_pRoot = root;
    windows.RunQuotaLibrary(dlg);
    return true;
}

bool RunProvQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                int speciality)
{
    CMLO* root = SpecialityBranch(*libs.m_pProvQuotaCatalogue, speciality);
    if (!root || speciality > kSpecialityCount) {
        prompts.Message(NoBranchMessage(kProvQuotaCatalogueFile, speciality));
        return false;
    }
    CProvQuotaLibDlg dlg(prompts, libs);
    dlg.m_bSaveOnClose = 1;
    dlg.m_nSpeciality = speciality;
    dlg.m_pRoot = root;
    windows.RunProvQuotaLibrary(dlg);
    return true;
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

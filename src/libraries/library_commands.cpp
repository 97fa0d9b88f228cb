/*
 * Opens the library and picker windows. Each command builds its dialog over SystemLibraries,
 * points it at a catalogue or list, hands it to ILibraryWindows to run, and reads the outcome back
 * from the dialog afterwards. The quota and provincial quota commands share RunLibraryWindow,
 * which refuses a speciality without a branch. Pickers copy out what was ticked before clearing
 * the dialog's results. WebSiteAddress reads a configured web address and keeps it only when it is
 * http or https.
 */
#include "libraries/library_commands.h"

#include <cctype>

#include "libraries/combined_query_dlg.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/quota_windows.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "model/system_libraries.h"
#include "platform/profile.h"
#include "platform/prompts.h"

namespace {

std::string NoBranchMessage(const std::string& catalogue, int speciality)
{
    // Joins the catalogue file name, the speciality's name and the refusal text.
    return catalogue + "中没有" + SpecialityName(speciality) + "专业的目录,不能打开!";
}

}  // namespace

namespace {

// Opens the window of a speciality's branch of `catalogue`, save-on-close set.
template <class Dlg, class Run>
bool RunLibraryWindow(SystemLibraries& libs, IPrompts& prompts, CMLO& catalogue, const char* fileName,
                      int speciality, bool* saved, Run run)
{
    // Reset first so that a refused command leaves saved false.
    if (saved) *saved = false;
    CMLO* root = SpecialityBranch(catalogue, speciality);
    // A speciality above kSpecialityCount is refused even when a branch was found.
    if (!root || speciality > kSpecialityCount) {
        prompts.Message(NoBranchMessage(fileName, speciality));
        return false;
    }
    Dlg dlg(prompts, libs);
    // Only these two commands set save-on-close; the material and semi-finished ones do not.
    dlg.m_bSaveOnClose = 1;
    dlg.m_nSpeciality = speciality;
    dlg.m_pRoot = root;
    run(dlg);
    // Read only after run returns, once the window has closed.
    if (saved) *saved = dlg.m_bSaved;
    return true;
}

}  // namespace

bool RunQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows, int speciality,
                            bool* saved)
{
    // The quota catalogue is dereferenced, so it must be loaded.
    return RunLibraryWindow<CQuotaLibDlg>(libs, prompts, *libs.m_pQuotaCatalogue, kQuotaCatalogueFile, speciality,
                                          saved, [&](CQuotaLibDlg& dlg) { windows.RunQuotaLibrary(dlg); });
}

bool RunProvQuotaLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                int speciality, bool* saved)
{
    return RunLibraryWindow<CProvQuotaLibDlg>(libs, prompts, *libs.m_pProvQuotaCatalogue, kProvQuotaCatalogueFile,
                                              speciality, saved,
                                              [&](CProvQuotaLibDlg& dlg) { windows.RunProvQuotaLibrary(dlg); });
}

bool RunMaterialLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows)
{
    CMaterialLibDlg dlg(prompts, libs);
    dlg.m_pRoot = libs.m_pMaterialRoot.get();
    windows.RunMaterialLibrary(dlg);
    // Returns whether the window saved, not whether it opened.
    return dlg.m_bSaved;
}

bool RunSemiFinishedLibraryCommand(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows)
{
    CSemiFinishedLibDlg dlg(prompts, libs);
    dlg.m_pRoot = libs.m_pSemiFinishedCatalogue.get();
    dlg.m_pCodeMap = &libs.m_mapSemiFinished;
    dlg.m_pProductList = &libs.m_pSemiFinishedLib;
    // The picker callback captures windows by reference; it is used only while the window runs
    // inside this call.
    dlg.m_runMaterialPicker = [&windows](CMaterialLibDlg& picker) { windows.RunMaterialLibrary(picker); };
    windows.RunSemiFinishedLibrary(dlg);
    return dlg.m_bSaved;
}

bool PickMaterialCode(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows, std::string* code)
{
    CFindMaterialDlg dlg(prompts, libs);
    dlg.m_pRoot = libs.m_pMaterialRoot.get();
    const int result = windows.RunFindMaterial(dlg);
    // The code is copied even when the dialog was cancelled, so callers go by the returned result.
    if (code) *code = dlg.m_strCode;
    return result == IPrompts::Ok;
}

std::vector<std::string> PickMaterialCodes(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                           CKORVANTEDoc& doc)
{
    CMaterialPickDlg dlg(prompts, libs);
    dlg.m_pDoc = &doc;
    windows.RunMaterialPick(dlg);
    std::vector<std::string> codes;
    // Codes are taken as strings before the results are cleared.
    for (const CXCLO* m : dlg.Ticked()) codes.push_back(m->m_strCode);
    dlg.ClearResults(true);
    return codes;
}

OwningList<CQDDEO> PickQuotaCopies(SystemLibraries& libs, IPrompts& prompts, ILibraryWindows& windows,
                                   CKORVANTEDoc& doc)
{
    CQuotaPickDlg dlg(prompts, libs);
    dlg.m_pDoc = &doc;
    windows.RunQuotaPick(dlg);
    OwningList<CQDDEO> copies;
    for (const CQDDEO* q : dlg.Ticked()) {
        auto copy = std::make_unique<CQDDEO>();
        // Deep copies via CopyFrom, so the returned quotas are owned by the caller after the
        // dialog's results are cleared.
        copy->CopyFrom(*q);
        copies.push_back(std::move(copy));
    }
    dlg.ClearResults(true);
    return copies;
}

std::string WebSiteAddress(const std::string& iniPath)
{
    // Reads the configured address, empty by default.
    const std::string address = GetPrivateProfileString("配置", "网站", "", iniPath);
    std::string scheme;
    // The scheme is the text before the first ':' (the whole address when there is none),
    // lowercased.
    for (char c : address.substr(0, address.find(':')))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = address.find("://");
    if (colon == std::string::npos || (scheme != "http" && scheme != "https")) return {};
    if (address.size() <= colon + 3) return {};
    return address;
}

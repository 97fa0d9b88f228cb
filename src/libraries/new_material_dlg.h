// The new supplementary material dialog without its window: the estimator
// types a code no library holds, with its name, 规格, unit, price
// and category, and the material goes into the project's supplementary
// materials or into the self-supplement library. The Qt dialog
// (widgets/new_material_view) moves the fields in and out.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/numbers.h"

class CKORVANTEDoc;
class IPrompts;
class SystemLibraries;

// The framework's message for a number field that does not hold a number.
inline constexpr const char* kNotANumber = kNotANumberMessage;

class CNewMaterialDlg {
public:
    static constexpr const char* kCodeTaken = "请务必改用其他材料编号!";
    static constexpr const char* kSelfFileNotWritten = "自补充材料库文件无法保存:";

    explicit CNewMaterialDlg(IPrompts& prompts) : m_prompts(prompts) {}

    // Set by the opener before the dialog runs.
    SystemLibraries* m_pLibs = nullptr;  // the main frame's libraries
    CKORVANTEDoc* m_pDoc = nullptr;
    // The panes that show the two destinations, refilled after an addition.
    std::function<void()> m_refreshProjectMaterials;
    std::function<void()> m_refreshSelfMaterials;

    // Fields (edit 1011, 1016, 1014, combo 1018, edit 1019, combo 1020,
    // radios 1117/1118). The price is kept as typed until 确定 reads it.
    std::string m_strCode;
    std::string m_strName;
    std::string m_strSpec;
    std::string m_strUnit;
    std::string m_strPrice = "0";
    double m_dPrice = 0;
    std::string m_strCategory;
    int m_nDestination = 0;  // 0 the project, 1 the self-supplement library
    bool m_bCodeFree = false;
    // Whether 确定 put a material into the self-supplement library, which
    // every open project prices with.
    bool m_bSelfLibraryChanged = false;

    // The choice lists, in the order the combo boxes keep them (sorted).
    static std::vector<std::string> UnitChoices();
    static std::vector<std::string> CategoryChoices();

    // The code edit changed: the code alone is read, the fields are taken from
    // the first library holding it, or set for a new material.
    void OnChangeCode(const std::string& code);
    // 确定: true when the material was stored and the dialog ends with OK. The
    // self-supplement library refuses a new material while its file stands
    // not read whole (the message names the file; the dialog stays open).
    bool OnConfirm();

private:
    bool KeepTypedTexts();

    IPrompts& m_prompts;
};

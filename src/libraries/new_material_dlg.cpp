#include "libraries/new_material_dlg.h"

#include "libraries/bill_guide.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "platform/text.h"

namespace {

template <class T>
const T* Find(const CodeMap<T>& map, const std::string& code)
{
    const auto it = map.find(code);
    return it != map.end() ? it->second : nullptr;
}

}  // namespace

std::vector<std::string> CNewMaterialDlg::UnitChoices()
{
    std::vector<std::string> units = {"m", "m2", "m3", "kg", "g", "t", "个", "只", "付", "套", "件", "条"};
    SortChinese(units);
    return units;
}

std::vector<std::string> CNewMaterialDlg::CategoryChoices()
{
    std::vector<std::string> categories = {"人工", "材料", "机械"};
    SortChinese(categories);
    return categories;
}

void CNewMaterialDlg::OnChangeCode(const std::string& code)
{
    m_strCode = code;
    const CCLMLO* node = m_pLibs ? Find(m_pLibs->m_mapMaterials, code) : nullptr;
    const CXCLO* supp = !node && m_pDoc ? Find(m_pDoc->m_mapSuppMaterials, code) : nullptr;
    const CXCLO* self = !node && !supp && m_pLibs ? Find(m_pLibs->m_mapSelfMaterials, code) : nullptr;
    if (node) {
        m_strName = node->m_strName;
        m_strSpec = node->m_strSpec;
        m_strUnit = node->m_strUnit;
        m_dPrice = node->m_dPrice;
        m_strCategory = node->m_strCategory;
    } else if (const CXCLO* held = supp ? supp : self) {
        m_strName = held->m_strName;
        m_strSpec = held->m_strSpec;
        m_strUnit = held->m_strUnit;
        m_dPrice = held->m_dPrice;
        m_strCategory = held->m_strCategory;
    } else {
        m_strName.clear();
        m_strSpec.clear();
        m_strUnit = "m";
        m_dPrice = 0;
        m_strCategory = "材料";
    }
    m_strPrice = FormatFixed(m_dPrice, 2);
    // An empty code would price every resource line left without one.
    m_bCodeFree = !node && !supp && !self && !code.empty();
}

// The typed texts must be ones the files can keep; the code is only refused
// (written otherwise it could be another material's), the others may have
// their unit signs written as the libraries write them.
bool CNewMaterialDlg::KeepTypedTexts()
{
    std::string notice;
    if (!CheckTypedFields({{&m_strCode, false}, {&m_strName}, {&m_strSpec}, {&m_strUnit}, {&m_strCategory}},
                          &notice)) {
        m_prompts.Message(notice);
        return false;
    }
    if (!notice.empty()) m_prompts.Message(notice, {}, IPrompts::IconInformation);
    return true;
}

bool CNewMaterialDlg::OnConfirm()
{
    double price = 0;
    if (!ParseTypedNumberField(m_strPrice, &price)) {
        m_prompts.Message(kNotANumber);
        return false;
    }
    m_dPrice = price;
    if (!m_bCodeFree || m_strCode.empty()) {
        m_prompts.Message(kCodeTaken);
        return false;
    }
    if (!KeepTypedTexts()) return false;
    CXCLO material;
    material.m_nKind = CXCLO::kKindVariant;  // 补充
    material.m_strCode = m_strCode;
    material.m_strName = m_strName;
    material.m_strSpec = m_strSpec;
    material.m_strUnit = m_strUnit;
    material.m_dPrice = m_dPrice;
    material.m_strCategory = m_strCategory;
    if (m_nDestination == 0) {
        if (m_pDoc) m_pDoc->AddSuppMaterial(material);
        if (m_refreshProjectMaterials) m_refreshProjectMaterials();
    } else if (m_pLibs) {
        // A self-supplement file not read whole at start-up is never written
        // (the new material alone would replace every material it holds), nor
        // one that is read-only: the material is refused before it is added.
        const std::string refusal = m_pLibs->EditRefusal({kSelfMaterialFile});
        if (!refusal.empty()) {
            m_prompts.Message(kSelfFileNotWritten + refusal);
            return false;
        }
        // A file that cannot be written keeps the material out of the library
        // (no project prices with it); the dialog stays open, so it can go to
        // the project's supplementary materials instead.
        bool added = false;
        std::string message;
        if (!m_pLibs->AddSelfMaterialAndSave(material, &added, &message)) {
            m_prompts.Message(kSelfFileNotWritten + message);
            return false;
        }
        m_bSelfLibraryChanged = m_bSelfLibraryChanged || added;
        if (m_refreshSelfMaterials) m_refreshSelfMaterials();
        m_pLibs->RebuildSelfMaterialMap();
    }
    return true;
}

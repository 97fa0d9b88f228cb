// Where a resource line's material comes from, when two quotas or materials
// count as the same, and the variant codes under which converted quotas and
// changed materials live in the project.
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_grid.h"

namespace {

constexpr int kQuotaVariantCount = 98;
constexpr int kMaterialVariantCount = 49;

template <class T>
const T* Lookup(const CodeMap<T>& map, const std::string& code)
{
    const auto found = map.find(code);
    return found != map.end() ? found->second : nullptr;
}

}  // namespace

void CXTGridCtrl::ResolveLineMaterial(const CQDDEO*, const CQDZMO& line, CXCLO& material, int) const
{
    material.m_strNature = line.m_strNature;
    const std::string& code = line.m_strCode;
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (m_pDoc) {
        if (const CXCLO* own = Lookup(m_pDoc->m_mapOwnPrices, code)) {
            material.CopyFrom(*own);
            // The own price is the person's; its base price is the
            // catalogue's as it stands now, as for every material the
            // catalogue prices (the one kept with it is from when it was set).
            if (const CCLMLO* node = libs ? Lookup(libs->m_mapMaterials, code) : nullptr)
                material.m_dBasePrice = node->m_dPrice;
            return;
        }
        if (const CXCLO* supp = Lookup(m_pDoc->m_mapSuppMaterials, code)) {
            material.CopyFrom(*supp);
            return;
        }
    }
    if (libs) {
        if (const CXCLO* self = Lookup(libs->m_mapSelfMaterials, code)) {
            material.CopyFrom(*self);
            return;
        }
    }
    if (m_pDoc) {
        if (const CXCLO* info = Lookup(m_pDoc->m_mapInfoPrices, code)) {
            material.CopyFrom(*info);
            return;
        }
    }
    if (!libs) return;
    if (const CCLMLO* node = Lookup(libs->m_mapMaterials, code)) {
        material.m_nKind = 0;
        material.m_strCode = node->m_strCode;
        material.m_strName = node->m_strName;
        material.m_strSpec = node->m_strSpec;
        material.m_strUnit = node->m_strUnit;
        material.m_dBasePrice = node->m_dPrice;
        material.m_dPrice = node->m_dPrice;
        material.m_strCategory = node->m_strCategory;
        return;
    }
    if (const CMLO* node = Lookup(libs->m_mapSemiFinishedCatalogue, code)) {
        material.m_nKind = 1;
        material.m_strCode = node->m_strCode;
        material.m_strName = node->m_strName;
        material.m_strUnit = node->m_strUnit;
        material.m_strCategory = "半成品";
    }
}

bool CXTGridCtrl::IsSameResourceLine(const CQDZMO& a, const CQDZMO& b)
{
    return a.m_strCategory == b.m_strCategory && a.m_strCode == b.m_strCode && a.m_dContent == b.m_dContent &&
           a.m_dPrice == b.m_dPrice && a.m_strContentExpr == b.m_strContentExpr &&
           a.m_strPriceExpr == b.m_strPriceExpr && a.m_strNature == b.m_strNature;
}

bool CXTGridCtrl::IsSameSemiFinishedLine(const CHLO& a, const CHLO& b)
{
    return a.m_strCode == b.m_strCode && a.m_dContent == b.m_dContent && a.m_strContentExpr == b.m_strContentExpr &&
           a.m_strPriceExpr == b.m_strPriceExpr && a.m_dPrice == b.m_dPrice;
}

bool CXTGridCtrl::IsSameQuota(const CQDDEO* a, const CQDDEO* b)
{
    if (!a || !b) return false;
    // The speciality is not in the project file: it is the one the code gives,
    // as the analysis sets it, so that a variant read back from the file still
    // equals a conversion made after the reopen.
    if (QuotaSpeciality(a->m_strCode) != QuotaSpeciality(b->m_strCode) || a->m_strContentExpr != b->m_strContentExpr ||
        a->m_strLabourCoef != b->m_strLabourCoef || a->m_strMaterialCoef != b->m_strMaterialCoef ||
        a->m_strMachineCoef != b->m_strMachineCoef || a->m_strUnitCoef != b->m_strUnitCoef ||
        a->m_pSubLines.size() != b->m_pSubLines.size())
        return false;
    for (std::size_t i = 0; i < a->m_pSubLines.size(); ++i) {
        const CObject* la = a->m_pSubLines[i].get();
        const CObject* lb = b->m_pSubLines[i].get();
        if (const auto* line = dynamic_cast<const CQDZMO*>(la)) {
            const auto* other = dynamic_cast<const CQDZMO*>(lb);
            if (!other || !IsSameResourceLine(*line, *other)) return false;
        } else if (const auto* product = dynamic_cast<const CHLO*>(la)) {
            const auto* other = dynamic_cast<const CHLO*>(lb);
            if (!other || !IsSameSemiFinishedLine(*product, *other)) return false;
        } else if (const auto* nested = dynamic_cast<const CQDDEO*>(la)) {
            if (!IsSameQuota(nested, dynamic_cast<const CQDDEO*>(lb))) return false;
        }
    }
    return true;
}

bool CXTGridCtrl::IsSameMaterial(const CXCLO& a, const CXCLO& b)
{
    return a.m_dPrice == b.m_dPrice && a.m_dBasePrice == b.m_dBasePrice && a.m_strName == b.m_strName &&
           a.m_strSpec == b.m_strSpec && a.m_strUnit == b.m_strUnit;
}

void CXTGridCtrl::AssignQuotaVariantCode(CQDDEO& quota)
{
    if (!m_pDoc) return;
    CKORVANTEDoc& doc = *m_pDoc;
    // An identical variant, whatever quota it was made from, lends its code.
    for (const auto& variant : doc.m_pSuppQuotaList) {
        if (IsSameQuota(&quota, variant.get())) {
            quota.m_strCode = variant->m_strCode;
            return;
        }
    }
    const std::string base = BaseQuotaCode(quota.m_strCode);
    for (int n = 1; n <= kQuotaVariantCount; ++n) {
        std::string code = VariantCode(base, n);
        if (doc.m_mapSuppQuotas.count(code)) continue;
        auto variant = std::make_unique<CQDDEO>();
        variant->CopyFrom(quota);
        variant->m_strCode = code;
        // The list keeps a project record: it hangs under no item or part.
        variant->m_pParentItem = nullptr;
        variant->m_pParentPart = nullptr;
        quota.m_strCode = code;
        doc.m_mapSuppQuotas[code] = variant.get();
        doc.m_pSuppQuotaList.push_back(std::move(variant));
        return;
    }
    // Every number is taken: the quota keeps its code and nothing is added, so
    // the list holds no record that its code map cannot reach.
}

void CXTGridCtrl::AddMaterialVariant(CXCLO& material)
{
    if (!m_pDoc) return;
    CKORVANTEDoc& doc = *m_pDoc;
    // A variant changed again becomes another variant of the same material (or
    // takes an identical one): rewriting it in place would reprice every quota
    // of the project that uses it.
    if (IsMaterialVariantCode(material.m_strCode)) {
        if (const CXCLO* same = Lookup(doc.m_mapSuppMaterials, material.m_strCode);
            same && IsSameMaterial(*same, material))
            return;
    }
    const std::string base = BaseMaterialCode(material.m_strCode);
    for (int n = 1; n <= kMaterialVariantCount; ++n) {
        const std::string code = VariantCode(base, n);
        const CXCLO* existing = Lookup(doc.m_mapSuppMaterials, code);
        if (!existing) {
            material.m_strCode = code;
            CXCLO variant;
            variant.CopyFrom(material);
            variant.m_nKind = CXCLO::kKindVariant;
            doc.AddSuppMaterial(variant);
            return;
        }
        if (IsSameMaterial(*existing, material)) {
            material.m_strCode = existing->m_strCode;
            return;
        }
    }
}

/*
 * Copies, initialises and serializes the three quota records: resource lines, semi-finished
 * products and quota items. Each Serialize reads and writes the same field sequence, so that
 * sequence is the stored form. Run-time values such as evaluated content and price are copied but
 * never stored. A quota item's sub-lines are a mixed list: copies are made class by class through
 * a local helper, and the stored list tags each element with one of the three classes. A product
 * stores its components as an untagged list of resource lines.
 */
#include "model/quota_records.h"

#include "model/material_records.h"

// Each registration gives its class the runtime class that KV_RUNTIME_CLASS names. CopySubLine and
// the tagged sub-line list of a quota item test and create sub-lines by these classes.
KV_IMPLEMENT_SERIAL(CQDZMO)
KV_IMPLEMENT_SERIAL(CHLO)
KV_IMPLEMENT_SERIAL(CQDDEO)

// ---- CQDZMO ----------------------------------------------------------------

void CQDZMO::CopyFrom(const CQDZMO& src)
{
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strContentCoef = src.m_strContentCoef;
    m_strContentExpr = src.m_strContentExpr;
    // The evaluated content and price are copied too, so a copy shows the source's figures until
    // they are worked out again.
    m_dContent = src.m_dContent;
    m_dContentValue = src.m_dContentValue;
    m_strPriceExpr = src.m_strPriceExpr;
    m_dPrice = src.m_dPrice;
    m_dPriceValue = src.m_dPriceValue;
    m_strCategory = src.m_strCategory;
    m_strNature = src.m_strNature;
}

void CQDZMO::InitFromMaterial(const CXCLO& material)
{
    m_nVersion = material.m_nVersion;
    m_nKind = material.m_nKind;
    m_strCode = material.m_strCode;
    // A new line starts at one unit: base content and evaluated content are both 1. The
    // expressions, the coefficient and the evaluated price are left as they stand, so a fresh line
    // keeps its defaults.
    m_dContent = 1.0;
    m_dContentValue = 1.0;
    m_dPrice = material.m_dPrice;
    m_strCategory = material.m_strCategory;
    m_strNature = material.m_strNature;
}

void CQDZMO::Serialize(CArchive& ar)
{
    // The version is written as held. The evaluated content and price are not stored, so after
    // loading they keep whatever the object held until they are computed again.
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strContentCoef);
    ar.String(m_strContentExpr);
    ar.Figure(m_dContent);
    ar.String(m_strPriceExpr);
    ar.Figure(m_dPrice);
    ar.String(m_strCategory);
    ar.String(m_strNature);
}

// ---- CHLO ------------------------------------------------------------------

void CHLO::CopyFrom(const CHLO& src)
{
    if (&src == this) return;
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_strUnit = src.m_strUnit;
    m_strCementGrade = src.m_strCementGrade;
    m_dReserved = src.m_dReserved;
    m_strContentExpr = src.m_strContentExpr;
    m_dContent = src.m_dContent;
    m_dContentValue = src.m_dContentValue;
    m_strPriceExpr = src.m_strPriceExpr;
    m_dPrice = src.m_dPrice;
    m_dPriceValue = src.m_dPriceValue;
    m_strNature = src.m_strNature;
    m_strCategory = src.m_strCategory;

    // The components are copied one by one into a new list, each as a separate object, and only
    // then does that list replace the old one, whose lines are deleted with it. Two products
    // therefore never share a line.
    OwningList<CQDZMO> components;
    components.reserve(src.m_pComponents.size());
    for (const auto& line : src.m_pComponents) {
        auto copy = std::make_unique<CQDZMO>();
        copy->CopyFrom(*line);
        components.push_back(std::move(copy));
    }
    m_pComponents = std::move(components);
}

void CHLO::ClearComponents(bool deleteList)
{
    // Clearing the owning list deletes each component line, so any pointer kept to one of them
    // dangles afterwards.
    m_pComponents.clear();
    if (deleteList) m_pComponents.shrink_to_fit();
}

void CHLO::Serialize(CArchive& ar)
{
    // The stored order is not the declaration order: category follows the cement grade and comes
    // before the five mix texts. The reserved value and the run-time figures are not stored.
    // Reading uses this same sequence, so changing it changes the format.
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.String(m_strUnit);
    ar.String(m_strCementGrade);
    ar.String(m_strCategory);
    ar.String(m_strConcreteGrade);
    ar.String(m_strPumping);
    ar.String(m_strAggregateSize);
    ar.String(m_strAggregateKind);
    ar.String(m_strImpermeability);
    ar.String(m_strContentExpr);
    ar.Figure(m_dContent);
    ar.String(m_strPriceExpr);
    ar.Figure(m_dPrice);
    ar.String(m_strNature);
    // A component line is at least two int32, six one-byte text prefixes and
    // two doubles.
    SerializePlainList(ar, m_pComponents, 30);
}

// ---- CQDDEO ----------------------------------------------------------------

namespace {

// A deep copy of one sub-line, made by its own class.
std::unique_ptr<CObject> CopySubLine(const CObject& line)
{
    // Each branch builds an object of the matched class and fills it with that class's own
    // CopyFrom. A product brings its components and a nested item its own sub-lines, all copied
    // deep.
    if (line.IsKindOf(KV_RUNTIME_CLASS(CQDZMO))) {
        auto copy = std::make_unique<CQDZMO>();
        copy->CopyFrom(static_cast<const CQDZMO&>(line));
        return copy;
    }
    if (line.IsKindOf(KV_RUNTIME_CLASS(CHLO))) {
        auto copy = std::make_unique<CHLO>();
        copy->CopyFrom(static_cast<const CHLO&>(line));
        return copy;
    }
    if (line.IsKindOf(KV_RUNTIME_CLASS(CQDDEO))) {
        auto copy = std::make_unique<CQDDEO>();
        copy->CopyFrom(static_cast<const CQDDEO&>(line));
        return copy;
    }
    return nullptr;  // no other class is ever put among sub-lines
}

}  // namespace

void CQDDEO::CopyFrom(const CQDDEO& src)
{
    if (&src == this) return;
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_strUnit = src.m_strUnit;
    m_strContentExpr = src.m_strContentExpr;
    m_strReservedExpr = src.m_strReservedExpr;
    m_dReserved1 = src.m_dReserved1;
    m_dReserved2 = src.m_dReserved2;
    m_dReserved3 = src.m_dReserved3;
    m_dReserved4 = src.m_dReserved4;
    m_dReserved5 = src.m_dReserved5;
    m_strQuantityExpr = src.m_strQuantityExpr;
    m_dManageRate = src.m_dManageRate;
    m_dProfitRate = src.m_dProfitRate;
    m_dRiskRate = src.m_dRiskRate;
    m_strManageBase = src.m_strManageBase;
    m_strProfitBase = src.m_strProfitBase;
    m_strRiskBase = src.m_strRiskBase;
    m_strProfitClass = src.m_strProfitClass;
    m_strLabourCoef = src.m_strLabourCoef;
    m_strMaterialCoef = src.m_strMaterialCoef;
    m_strMachineCoef = src.m_strMachineCoef;
    m_strUnitCoef = src.m_strUnitCoef;
    // The conversion dialog edits the note on a working copy that reaches the
    // item only through this copy, so the note travels like every stored field.
    m_strConvertNote = src.m_strConvertNote;
    m_strFeeCategory = src.m_strFeeCategory;
    m_strMarks = src.m_strMarks;
    m_bHole = src.m_bHole;
    m_bRatesEdited = src.m_bRatesEdited;
    m_bSteel = src.m_bSteel;
    m_bFormwork = src.m_bFormwork;
    m_nReserved1 = src.m_nReserved1;
    m_nReserved2 = src.m_nReserved2;
    m_bCategoryEdited = src.m_bCategoryEdited;

    m_nSpeciality = src.m_nSpeciality;
    m_pParentItem = src.m_pParentItem;
    m_pParentPart = src.m_pParentPart;
    m_dQuantity = src.m_dQuantity;
    m_dLabourUnit = src.m_dLabourUnit;
    m_dMaterialUnit = src.m_dMaterialUnit;
    m_dMachineUnit = src.m_dMachineUnit;
    m_dDirectUnit = src.m_dDirectUnit;
    m_dManageUnit = src.m_dManageUnit;
    m_dProfitUnit = src.m_dProfitUnit;
    m_dRiskUnit = src.m_dRiskUnit;
    m_dMainMaterialUnit = src.m_dMainMaterialUnit;
    m_dEquipmentUnit = src.m_dEquipmentUnit;
    m_dLabourAmount = src.m_dLabourAmount;
    m_dMaterialAmount = src.m_dMaterialAmount;
    m_dMachineAmount = src.m_dMachineAmount;
    m_dManageAmount = src.m_dManageAmount;
    m_dProfitAmount = src.m_dProfitAmount;
    m_dRiskAmount = src.m_dRiskAmount;
    m_dMainMaterialAmount = src.m_dMainMaterialAmount;
    m_dEquipmentAmount = src.m_dEquipmentAmount;
    m_dCementQuantity = src.m_dCementQuantity;
    m_dLabourDays = src.m_dLabourDays;
    m_dHoleLabourDays = src.m_dHoleLabourDays;
    m_dUnitPrice = src.m_dUnitPrice;
    m_dAmount = src.m_dAmount;

    // Copies are made before the old sub-lines go, so a source that is itself
    // one of this item's sub-lines is still whole while it is read.
    OwningList<CObject> lines;
    lines.reserve(src.m_pSubLines.size());
    for (const auto& line : src.m_pSubLines)
        if (auto copy = CopySubLine(*line)) lines.push_back(std::move(copy));
    m_pSubLines = std::move(lines);
}

void CQDDEO::ClearSubItems(bool deleteList)
{
    m_pSubLines.clear();
    if (deleteList) m_pSubLines.shrink_to_fit();
}

void CQDDEO::ClearWorkItems(bool deleteList)
{
    m_pWorkLines.clear();
    if (deleteList) m_pWorkLines.shrink_to_fit();
}

bool CQDDEO::IsEmptyEntry() const
{
    // Worked case: an item whose code, name and unit are empty, with quantity "0", no sub-lines
    // and no chosen category, is empty. A quantity of "0.0" makes it an entry, because only the
    // exact texts "" and "0" pass.
    return m_strCode.empty() && m_strName.empty() && m_strUnit.empty() &&
           (m_strQuantityExpr.empty() || m_strQuantityExpr == "0") && m_pSubLines.empty() && !m_bCategoryEdited;
}

void CQDDEO::InitAsMaterial(const CXCLO& material)
{
    m_nVersion = material.m_nVersion;
    m_nKind = material.m_nKind;
    m_strCode = material.m_strCode;
    m_strName = material.m_strName;
    m_strUnit = material.m_strUnit;
    // Speciality 8 marks an item made from a material, and its direct unit price is the material's
    // price. Rates, fee texts and the quantity keep their values.
    m_nSpeciality = 8;
    m_dDirectUnit = material.m_dPrice;
    // The old sub-lines go first, so the item ends with exactly one line: the material's own.
    ClearSubItems(false);
    auto line = std::make_unique<CQDZMO>();
    line->InitFromMaterial(material);
    m_pSubLines.push_back(std::move(line));
}

void CQDDEO::Serialize(CArchive& ar)
{
    // Storing always writes version 11, whatever the item held; loading keeps the version found in
    // the file.
    if (ar.IsStoring()) m_nVersion = 11;
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.String(m_strUnit);
    ar.String(m_strContentExpr);
    ar.String(m_strQuantityExpr);
    ar.String(m_strFeeCategory);
    ar.String(m_strLabourCoef);
    ar.String(m_strMaterialCoef);
    ar.String(m_strMachineCoef);
    ar.String(m_strUnitCoef);
    ar.String(m_strConvertNote);
    ar.String(m_strReservedExpr);
    ar.Double(m_dReserved1);
    ar.Double(m_dReserved2);
    ar.Double(m_dReserved3);
    ar.Double(m_dReserved4);
    ar.Double(m_dReserved5);
    ar.Int32(m_bHole);
    ar.Int32(m_bRatesEdited);
    ar.Int32(m_bSteel);
    ar.Int32(m_bFormwork);
    ar.Int32(m_nReserved1);
    ar.Int32(m_nReserved2);
    ar.String(m_strMarks);
    ar.Figure(m_dManageRate);
    ar.String(m_strManageBase);
    ar.Figure(m_dProfitRate);
    ar.String(m_strProfitBase);
    ar.Figure(m_dRiskRate);
    ar.String(m_strRiskBase);
    ar.String(m_strProfitClass);
    // The note's second copy; on reading it is the one the item keeps.
    ar.String(m_strConvertNote);
    ar.Int32(m_bCategoryEdited);
    // On reading, the sub-lines found are appended to whatever m_pSubLines already holds. Only the
    // three listed classes are accepted.
    SerializeTaggedList(ar, m_pSubLines,
                        {KV_RUNTIME_CLASS(CQDZMO), KV_RUNTIME_CLASS(CHLO), KV_RUNTIME_CLASS(CQDDEO)});
}

// The material summaries: the project's consumption of labour, materials and
// machines added up per material, in three lists by nature (all others, main
// materials, equipment), and tab 10, which shows one of them with its prices and
// takes typed prices as the project's own.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_grid.h"

namespace {

constexpr const char* kNatureMain = "主材";
constexpr const char* kNatureEquipment = "设备";
constexpr int kMaterialRowHeight = 25;

// Columns of tab 10.
enum PriceColumn {
    kColNumber = 0, kColCode, kColName, kColSpec, kColUnit, kColQuantity, kColBasePrice, kColPrice,
    kColAmount, kColRemark
};

void ClearList(OwningList<CXCLO>& list, CodeMap<CXCLO>& map)
{
    map.clear();
    list.clear();
}

// The first record whose code compares greater than `code` (GBK byte order), or
// the end: where a new record of that code goes.
template <class Match>
OwningList<CXCLO>::iterator WalkByCode(OwningList<CXCLO>& list, const std::string& code, Match match)
{
    auto at = list.begin();
    for (; at != list.end(); ++at) {
        const int cmp = CompareGbk((*at)->m_strCode, code);
        if (cmp > 0) break;
        if (cmp == 0 && match(**at)) return at;
    }
    return at;
}

void InsertCopy(OwningList<CXCLO>& list, CodeMap<CXCLO>& map, OwningList<CXCLO>::iterator at,
                const CXCLO& material, double quantity)
{
    auto rec = std::make_unique<CXCLO>();
    rec->CopyFrom(material);
    rec->m_dQuantity = quantity;
    map[rec->m_strCode] = rec.get();
    list.insert(at, std::move(rec));
}

// Merge with price: a record of equal code and equal current price takes the
// quantity; otherwise a copy goes in code order, after the records of its code.
void AddWithPrice(OwningList<CXCLO>& list, CodeMap<CXCLO>& map, const CXCLO& material, double quantity)
{
    if (quantity == 0) return;
    const auto at = WalkByCode(list, material.m_strCode,
                               [&material](const CXCLO& rec) { return rec.m_dPrice == material.m_dPrice; });
    if (at != list.end() && (*at)->m_strCode == material.m_strCode && (*at)->m_dPrice == material.m_dPrice) {
        (*at)->m_dQuantity += quantity;
        return;
    }
    InsertCopy(list, map, at, material, quantity);
}

struct PriceSource {
    const char* label;
    GridColour colour;
};

PriceSource PriceSourceOf(std::int32_t kind)
{
    switch (kind) {
    case 1: return {"补充", RGB(0, 255, 0)};
    case 2: return {"信息", RGB(0, 0, 255)};
    case 3: return {"报价", RGB(255, 0, 0)};
    case 4: return {"部分", RGB(194, 54, 241)};
    default: return {"基价", RGB(0, 0, 0)};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The lists

void CXTGridCtrl::ClearAllMaterials(bool) { ClearList(m_pAllMaterials, m_mapAllMaterials); }
void CXTGridCtrl::ClearOtherMaterials(bool) { ClearList(m_pOtherMaterials, m_mapOtherMaterials); }
void CXTGridCtrl::ClearMainMaterials(bool) { ClearList(m_pMainMaterials, m_mapMainMaterials); }
void CXTGridCtrl::ClearEquipment(bool) { ClearList(m_pEquipment, m_mapEquipment); }

void CXTGridCtrl::AddToAllMaterials(const CXCLO& material, double quantity)
{
    AddWithPrice(m_pAllMaterials, m_mapAllMaterials, material, quantity);
}

void CXTGridCtrl::AddToMainMaterials(const CXCLO& material, double quantity)
{
    AddWithPrice(m_pMainMaterials, m_mapMainMaterials, material, quantity);
}

void CXTGridCtrl::AddToEquipment(const CXCLO& material, double quantity)
{
    AddWithPrice(m_pEquipment, m_mapEquipment, material, quantity);
}

void CXTGridCtrl::AddByNature(const CXCLO& material, double quantity)
{
    if (quantity == 0) return;
    OwningList<CXCLO>* list = &m_pOtherMaterials;
    CodeMap<CXCLO>* map = &m_mapOtherMaterials;
    if (material.m_strNature == kNatureMain) {
        list = &m_pMainMaterials;
        map = &m_mapMainMaterials;
    } else if (material.m_strNature == kNatureEquipment) {
        list = &m_pEquipment;
        map = &m_mapEquipment;
    }
    // By code alone: the first record of the code takes it, whatever its price.
    const auto at = WalkByCode(*list, material.m_strCode, [](const CXCLO&) { return true; });
    if (at != list->end() && (*at)->m_strCode == material.m_strCode) {
        (*at)->m_dQuantity += quantity;
        return;
    }
    InsertCopy(*list, *map, at, material, quantity);
}

// ---------------------------------------------------------------------------
// Collection

void CXTGridCtrl::CollectPartQuotas(CWNBFO& part)
{
    part.ClearOtherMaterials();
    part.ClearMainMaterials();
    part.ClearEquipment();
    // Each pricing mode counts only the quotas it prices.
    if (m_pDoc && m_pDoc->m_nPricingMode == 1) {
        for (auto& quota : part.m_pQuotaItems)
            if (!quota->IsEmptyEntry()) CollectPartQuotaConsumption(part, *quota, 2);
    } else {
        for (auto& item : part.m_pBillItems) CollectItemQuotas(&part, *item, 2);
    }
}

void CXTGridCtrl::CollectItemQuotas(CWNBFO* part, CQDXMO& item, int mode)
{
    item.m_pParentPart = part;
    // The empty quota a table keeps open for the next entry is no work.
    for (auto& quota : item.m_pQuotaItems)
        if (!quota->IsEmptyEntry()) CollectQuotaConsumption(&item, *quota, mode);
}

void CXTGridCtrl::CollectQuotaConsumption(CQDXMO* item, CQDDEO& quota, int mode)
{
    quota.m_pParentItem = item;
    quota.m_pParentPart = nullptr;
    CollectQuotaLines(item ? item->m_pParentPart : nullptr, item, quota, mode);
}

void CXTGridCtrl::CollectPartQuotaConsumption(CWNBFO& part, CQDDEO& quota, int mode)
{
    quota.m_pParentPart = &part;
    quota.m_pParentItem = nullptr;
    CollectQuotaLines(&part, nullptr, quota, mode);
}

void CXTGridCtrl::AddConsumption(CWNBFO* part, const CXCLO& material, double quantity, int mode)
{
    if (mode == 2) {
        if (!part) return;
        // A code the part already counts among its other materials stays there,
        // whatever the nature of this line.
        const auto found = part->m_mapOtherMaterials.find(material.m_strCode);
        if (found != part->m_mapOtherMaterials.end() && found->second) {
            found->second->m_dQuantity += quantity;
            return;
        }
        part->AddMaterialQuantity(material, quantity);
    } else {
        const auto found = m_mapOtherMaterials.find(material.m_strCode);
        if (found != m_mapOtherMaterials.end() && found->second) {
            found->second->m_dQuantity += quantity;
            return;
        }
        AddByNature(material, quantity);
    }
}

void CXTGridCtrl::ResolveSummaryLine(const CQDDEO& quota, CQDZMO& line, CXCLO& material)
{
    // `material` is a fresh record for every line: a code no price source holds is counted
    // under its own code with the line's own price and category, never under
    // the material of the line before it.
    material.m_strCode = line.m_strCode;
    material.m_dPrice = line.m_dPrice;
    material.m_strCategory = line.m_strCategory;
    ResolveLineMaterial(&quota, line, material, kTabBill);
    material.m_strNature = line.m_strNature;
    line.m_dPrice = material.m_dPrice;
    line.m_strCategory = material.m_strCategory;
}

void CXTGridCtrl::CollectQuotaLines(CWNBFO* part, CQDXMO* item, CQDDEO& quota, int mode,
                                    const double* outerQuantity)
{
    quota.m_nSpeciality = QuotaSpeciality(quota.m_strCode);
    // A nested quota is used as often as the quota that holds it.
    if (!outerQuantity) PrepareQuantityFigures();
    SetPrecision(3);
    if (!outerQuantity) quota.m_dQuantity = EvalNumber(quota.m_strQuantityExpr);
    const double quantity = outerQuantity ? *outerQuantity : quota.m_dQuantity;
    SetVar("GCL", quantity);
    const double content = EvalNumber(quota.m_strContentExpr);
    SetVar("DEHL", content);

    for (auto& sub : quota.m_pSubLines) {
        if (auto* line = dynamic_cast<CQDZMO*>(sub.get())) {
            CXCLO material;
            ResolveSummaryLine(quota, *line, material);
            SetVar("HL", line->m_dContent);
            std::string text = line->m_strContentExpr + line->m_strContentCoef + quota.m_strUnitCoef;
            // A line of another category takes no category coefficient.
            const std::string& category = line->m_strCategory;
            if (category == "人工") text += quota.m_strLabourCoef;
            else if (category == "材料" || category == "商品砼") text += quota.m_strMaterialCoef;
            else if (category == "机械") text += quota.m_strMachineCoef;
            SetPrecision(5);
            const double zmhl = EvalNumber(text);
            line->m_dContentValue = zmhl;
            SetVar("ZMHL", zmhl);
            SetPrecision(3);
            AddConsumption(part, material, EvalNumber("GCL*DEHL*ZMHL"), mode);
        } else if (auto* product = dynamic_cast<CHLO*>(sub.get())) {
            // The product itself is not counted: its components are.
            SetVar("HL", product->m_dContent);
            SetPrecision(5);
            const double zmhl =
                EvalNumber(product->m_strContentExpr + quota.m_strUnitCoef + quota.m_strMaterialCoef);
            product->m_dContentValue = zmhl;
            SetVar("ZMHL", zmhl);
            for (auto& component : product->m_pComponents) {
                CXCLO material;
                ResolveSummaryLine(quota, *component, material);
                SetVar("HL", component->m_dContent);
                SetPrecision(5);
                const double zmhlhl = EvalNumber(component->m_strContentExpr + component->m_strContentCoef);
                component->m_dContentValue = zmhlhl;
                SetVar("ZMHLHL", zmhlhl);
                SetPrecision(3);
                AddConsumption(part, material, EvalNumber("GCL*DEHL*ZMHL*ZMHLHL"), mode);
            }
        } else if (auto* nested = dynamic_cast<CQDDEO*>(sub.get())) {
            PlaceNestedQuota(*nested, quota);
            CollectQuotaLines(part, item, *nested, mode, &quantity);
            // The lines after it count with this quota's own content again.
            SetVar("GCL", quantity);
            SetVar("DEHL", content);
        }
    }
}

void CXTGridCtrl::CollectPartMaterials(CWNBFO& part)
{
    for (const auto& rec : part.m_pOtherMaterials) AddToAllMaterials(*rec, rec->m_dQuantity);
    for (const auto& rec : part.m_pMainMaterials) AddToMainMaterials(*rec, rec->m_dQuantity);
    for (const auto& rec : part.m_pEquipment) AddToEquipment(*rec, rec->m_dQuantity);
}

void CXTGridCtrl::CollectMaterialSummaries()
{
    ClearAllMaterials();
    ClearOtherMaterials();
    ClearMainMaterials();
    ClearEquipment();
    if (!m_pDoc) return;
    for (auto& part : m_pDoc->m_pPartList) {
        CollectPartQuotas(*part);
        CollectPartMaterials(*part);
    }
    // Sporadic items take no part.
    for (auto& item : m_pDoc->m_pMeasure2List) CollectItemQuotas(nullptr, *item, 4);
    for (const auto& rec : m_pOtherMaterials) AddToAllMaterials(*rec, rec->m_dQuantity);
}

// ---------------------------------------------------------------------------
// Tab 10

OwningList<CXCLO>& CXTGridCtrl::QuotedMaterials()
{
    switch (m_nQuoteMode) {
    case 1: return m_pMainMaterials;
    case 2: return m_pEquipment;
    default: return m_pAllMaterials;
    }
}

void CXTGridCtrl::FillMaterialPriceTable()
{
    for (auto& rec : QuotedMaterials()) WriteMaterialPriceRow(GetRowCount() - 1, *rec);
}

void CXTGridCtrl::WriteMaterialPriceCells(int nRow, CXCLO& material)
{
    SetItemData(nRow, 0, &material);
    SetItemText(nRow, kColNumber, std::to_string(nRow));
    SetItemText(nRow, kColCode, material.m_strCode);
    SetItemFgColour(nRow, kColCode, material.m_dPrice == 0 ? RGB(255, 0, 0) : RGB(0, 0, 0));
    SetItemText(nRow, kColName, material.m_strName);
    SetItemFormat(nRow, kColName, kFormatLeft);
    SetItemText(nRow, kColSpec, material.m_strSpec);
    SetItemText(nRow, kColUnit, material.m_strUnit);
    SetItemText(nRow, kColQuantity, FormatFixed(material.m_dQuantity, 3));
    SetItemText(nRow, kColBasePrice, FormatFixed(material.m_dBasePrice, 2));
    SetItemText(nRow, kColPrice, FormatFixed(material.m_dPrice, 2));

    SetPrecision(2);
    m_materialVars["YL"] = material.m_dQuantity;
    m_materialVars["DJ"] = material.m_dPrice;
    material.m_dAmount = EvalSealedFigure("YL*DJ", m_materialVars).value;
    SetItemText(nRow, kColAmount, FormatFixed(material.m_dAmount, 2));

    const PriceSource source = PriceSourceOf(material.m_nKind);
    SetItemFgColour(nRow, kColPrice, source.colour);
    material.m_strNature = source.label;
    SetItemText(nRow, kColRemark, source.label);

    for (int col : {kColQuantity, kColBasePrice, kColPrice, kColAmount}) SetItemFormat(nRow, col, kFormatRight);
    // The number, code and quantity come from the summary, the remark is the
    // price source: none is a text of the material's own.
    for (int col : {kColNumber, kColCode, kColQuantity, kColBasePrice, kColAmount, kColRemark})
        SetItemState(nRow, col, GetItemState(nRow, col) | GVIS_READONLY);
}

int CXTGridCtrl::WriteMaterialPriceRow(int nRow, CXCLO& material)
{
    const int row = InsertRowAfter(nRow);
    SetRowHeight(row, kMaterialRowHeight);
    WriteMaterialPriceCells(row, material);
    return row;
}

int CXTGridCtrl::UpdateMaterialPriceRow(int nRow, CXCLO& material)
{
    if (nRow < 1 || nRow >= GetRowCount()) return nRow;
    WriteMaterialPriceCells(nRow, material);
    Invalidate();
    return nRow;
}

void CXTGridCtrl::ApplyMaterialPriceEdit(int nRow, int nCol, const std::string& text)
{
    auto* material = dynamic_cast<CXCLO*>(RowRecord(nRow));
    if (!material) return;
    switch (nCol) {
    case kColName: material->m_strName = text; break;
    case kColSpec: material->m_strSpec = text; break;
    case kColUnit: material->m_strUnit = text; break;
    case kColPrice:
        if (!ReadTypedNumber(nRow, nCol, text, FormatFixed(material->m_dPrice, 2), &material->m_dPrice)) return;
        break;
    default: return;  // the cell alone keeps the text
    }
    material->m_nKind = CXCLO::kKindQuotation;
    if (m_pDoc) m_pDoc->SetOwnMaterialPrice(*material);
    // The quotas take the new price at once: the project is priced again and
    // the table shows the summaries collected from it (the row's record with
    // them).
    RepriceAndShow();
}

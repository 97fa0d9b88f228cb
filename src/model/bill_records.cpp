/*
 * Implements a bill item that owns its quota items, and a part that owns quota items, bill items,
 * materials and a measure object. Serialize writes fields and lists in a fixed order; on load it
 * clears the lists first and then rebuilds the back pointers and the code maps.
 * AddMaterialQuantity sums quantities into one of three code-sorted lists, each with a lookup map
 * keyed by code.
 */
#include "model/bill_records.h"

#include <utility>

#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "model/record_sizes.h"
#include "platform/text.h"

KV_IMPLEMENT_SERIAL(CQDXMO)
KV_IMPLEMENT_SERIAL(CWNBFO)

// ---- CQDXMO ----

CQDXMO::CQDXMO() = default;
CQDXMO::~CQDXMO() = default;

void CQDXMO::ClearQuotaItems(bool deleteList)
{
    (void)deleteList;  // the list lives as long as the item
    // Clearing destroys the owned quota items.
    m_pQuotaItems.clear();
}

void CQDXMO::CopyFrom(const CQDXMO& src)
{
    // Without this guard, ClearQuotaItems would destroy the source's items before they were
    // copied.
    if (&src == this) return;
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_strUnit = src.m_strUnit;
    m_strText = src.m_strText;
    m_strQuantityExpr = src.m_strQuantityExpr;
    m_nReserved = src.m_nReserved;
    m_strTemp = src.m_strTemp;
    m_totals = src.m_totals;
    m_dQuantity = src.m_dQuantity;
    m_dUnitPrice = src.m_dUnitPrice;
    for (int i = 0; i < 6; ++i) m_dUnitFees[i] = src.m_dUnitFees[i];
    // Quota items are deep-copied, so the two bill items never share children.
    ClearQuotaItems();
    for (const auto& q : src.m_pQuotaItems) {
        auto copy = std::make_unique<CQDDEO>();
        copy->CopyFrom(*q);
        m_pQuotaItems.push_back(std::move(copy));
    }
}

void CQDXMO::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.String(m_strUnit);
    ar.String(m_strText);
    ar.String(m_strQuantityExpr);
    ar.Int32(m_nReserved);
    // Clearing before loading keeps the read items from being appended to the current ones.
    if (ar.IsLoading()) ClearQuotaItems();
    SerializePlainList(ar, m_pQuotaItems, kMinQuotaItemBytes);
    // Loaded quota items get their bill item back pointer here.
    if (ar.IsLoading())
        for (auto& q : m_pQuotaItems) q->m_pParentItem = this;
}

// ---- CWNBFO ----

CWNBFO::CWNBFO() : m_pMeasure1(std::make_unique<CCSXM>()) {}
CWNBFO::~CWNBFO() = default;

void CWNBFO::ClearQuotaItems(bool) { m_pQuotaItems.clear(); }
void CWNBFO::ClearBillItems(bool) { m_pBillItems.clear(); }

void CWNBFO::ClearMaterials(bool)
{
    m_mapMaterials.clear();
    m_pMaterials.clear();
}

void CWNBFO::ClearOtherMaterials(bool)
{
    m_mapOtherMaterials.clear();
    m_pOtherMaterials.clear();
}

void CWNBFO::ClearMainMaterials(bool)
{
    m_mapMainMaterials.clear();
    m_pMainMaterials.clear();
}

void CWNBFO::ClearEquipment(bool)
{
    m_mapEquipment.clear();
    m_pEquipment.clear();
}

void CWNBFO::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strNumber);
    ar.String(m_strName);
    ar.String(m_strCategory);
    if (ar.IsLoading()) {
        ClearQuotaItems();
        ClearBillItems();
        ClearMaterials();
    }
    // The three lists must be read in the same order they were written.
    SerializePlainList(ar, m_pQuotaItems, kMinQuotaItemBytes);
    SerializePlainList(ar, m_pBillItems, kMinBillItemBytes);
    SerializePlainList(ar, m_pMaterials, kMinMaterialBytes);
    m_pMeasure1->Serialize(ar);
    // Everything below runs on load only.
    if (ar.IsStoring()) return;

    for (auto& q : m_pQuotaItems) q->m_pParentPart = this;
    // The quota items under the bill items belong to this part as well, so no
    // quota item read from a file is left without its part.
    for (auto& item : m_pBillItems) {
        item->m_pParentPart = this;
        for (auto& q : item->m_pQuotaItems) q->m_pParentPart = this;
    }
    // The map points into the owned list; with duplicate codes, the later material wins.
    for (auto& m : m_pMaterials) m_mapMaterials[m->m_strCode] = m.get();
}

void CWNBFO::AddMaterialQuantity(const CXCLO& material, double quantity)
{
    // A zero quantity neither adds to a record nor creates one.
    if (quantity == 0) return;
    OwningList<CXCLO>* list = &m_pOtherMaterials;
    CodeMap<CXCLO>* map = &m_mapOtherMaterials;
    // The nature selects the list: 主材 goes to main materials, 设备 to equipment, and anything else
    // to other materials.
    if (material.m_strNature == "主材") {
        list = &m_pMainMaterials;
        map = &m_mapMainMaterials;
    } else if (material.m_strNature == "设备") {
        list = &m_pEquipment;
        map = &m_mapEquipment;
    }

    // The list is kept sorted by CompareGbk. With codes A and C present, adding B passes A
    // (negative), stops at C (positive) and is inserted before C; adding A again adds to the
    // existing record.
    auto at = list->begin();
    for (; at != list->end(); ++at) {
        const int cmp = CompareGbk((*at)->m_strCode, material.m_strCode);
        if (cmp == 0) {
            (*at)->m_dQuantity += quantity;
            return;
        }
        if (cmp > 0) break;
    }
    auto rec = std::make_unique<CXCLO>();
    rec->CopyFrom(material);
    rec->m_dQuantity = quantity;
    (*map)[rec->m_strCode] = rec.get();
    list->insert(at, std::move(rec));
}

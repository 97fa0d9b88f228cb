// Library records into project records: quota items and bill items by code,
// quota items made from a material, project bill codes, and the inserts of the
// bill table that place new parts, bill items and quota items.
#include <algorithm>
#include <cstdio>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/text.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

namespace {

// MakeBillCode tries serials 1 to this count in order, and each serial fits the three digits that
// BillSerialCode pads to, so serial 999 is the last one that is tried.
constexpr int kBillSerialCount = 999;
// A bill code is cut to this many bytes before a serial is added, so a 9-byte prefix plus three
// digits gives a 12-character code, and the bill catalogue is looked up by the same cut.
constexpr std::size_t kBillPrefixBytes = 9;

// Mode 1 hangs quotas directly under parts instead of under bill items; InsertPart, InsertBillItem
// and CanInsertQuotaAt branch on it, and a missing document counts as not mode 1.
bool QuotaPricing(const CKORVANTEDoc* doc)
{
    return doc && doc->m_nPricingMode == 1;
}

// An empty quota keeping its code and place in the project.
void ResetQuota(CQDDEO& quota)
{
    CQDDEO fresh;
    fresh.m_strCode = quota.m_strCode;
    fresh.m_pParentItem = quota.m_pParentItem;
    fresh.m_pParentPart = quota.m_pParentPart;
    // Copying a default record over the quota, then having carried only code and parents across,
    // is what empties every other field.
    quota.CopyFrom(fresh);
}

template <class T>
const T* Lookup(const CodeMap<T>& map, const std::string& code)
{
    const auto found = map.find(code);
    return found != map.end() ? found->second : nullptr;
}

// "%03d" zero-pads, so serial 7 under prefix "P" gives "P007" and 999 gives "P999"; the 8-byte
// buffer holds any serial the loop passes.
std::string BillSerialCode(const std::string& prefix, int serial)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", serial);
    return prefix + digits;
}

// Inserts a record into a list right after another one (at the head when the
// other is not found).
template <class T>
void InsertAfter(OwningList<T>& list, const T* after, std::unique_ptr<T> record)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == after) {
            // The record goes right after the match, and the loop returns at once because the
            // insert invalidates the iterator.
            list.insert(it + 1, std::move(record));
            return;
        }
    }
    list.insert(list.begin(), std::move(record));
}

}  // namespace

// ---------------------------------------------------------------------------
// Loaders

bool CXTGridCtrl::LoadQuotaFromLibrary(CQDDEO& quota)
{
    // With no libraries the quota is emptied and false sends LoadTypedQuotaCode on to
    // MakeMaterialQuota, where only the project's supplementary materials can still match.
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (!libs) {
        ResetQuota(quota);
        return false;
    }
    // The quota index is searched before the provincial quotas, so a code found there never
    // reaches them, even when it is rejected below.
    if (const CMLO* node = Lookup(libs->m_mapQuotaIndex, quota.m_strCode)) {
        const int speciality = node->Speciality();
        // A speciality outside 1..kSpecialityCount is treated like a missing code.
        if (speciality < 1 || speciality > kSpecialityCount) {
            ResetQuota(quota);
            return false;
        }
        CQDDEO record;
        if (!libs->ReadQuotaRecordOf(*node, record)) {
            // A damaged library record gives the empty quota a missing one gives.
            ResetQuota(quota);
            return false;
        }
        quota.m_strCode = record.m_strCode;
        quota.m_strName = record.m_strName;
        quota.m_strUnit = record.m_strUnit;
        quota.m_strFeeCategory = record.m_strFeeCategory;
        // The library category is adapted to the project class only while the person has not
        // edited the category.
        if (quota.m_bCategoryEdited == 0 && m_pDoc)
            quota.m_strFeeCategory = CategoryForProjectClass(quota.m_strFeeCategory, m_pDoc->m_strProjectClass);
        // The old sub lines are cleared before the library record's lines are moved in, so the
        // quota holds only the library's lines.
        quota.ClearSubItems(false);
        quota.m_pSubLines = std::move(record.m_pSubLines);
        return true;
    }
    if (const CQDDEO* prov = Lookup(libs->m_mapProvQuotas, quota.m_strCode)) {
        CQDXMO* item = quota.m_pParentItem;
        CWNBFO* part = quota.m_pParentPart;
        // The copy may replace the parents, so the saved item and part are restored to keep the
        // quota where it is in the project.
        quota.CopyFrom(*prov);
        quota.m_pParentItem = item;
        quota.m_pParentPart = part;
        return true;
    }
    ResetQuota(quota);
    return false;
}

// Sources are read in order catalogue, self materials, supplementary materials, and each later
// match overwrites the earlier one, so the project's supplementary material wins.
bool CXTGridCtrl::MakeMaterialQuota(CQDDEO& quota)
{
    const std::string& code = quota.m_strCode;
    CXCLO material;
    bool found = false;
    if (SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr) {
        if (const CCLMLO* node = Lookup(libs->m_mapMaterials, code)) {
            material.m_nKind = 0;
            material.m_strCode = node->m_strCode;
            material.m_strName = node->m_strName;
            material.m_strSpec = node->m_strSpec;
            material.m_strUnit = node->m_strUnit;
            material.m_dPrice = node->m_dPrice;
            material.m_strCategory = node->m_strCategory;
            found = true;
        }
        if (const CXCLO* self = Lookup(libs->m_mapSelfMaterials, code)) {
            material.CopyFrom(*self);
            found = true;
        }
    }
    if (m_pDoc) {
        if (const CXCLO* supp = Lookup(m_pDoc->m_mapSuppMaterials, code)) {
            material.CopyFrom(*supp);
            found = true;
        }
    }
    if (!found) return false;
    quota.m_strName = material.m_strName + material.m_strSpec;
    quota.m_strUnit = material.m_strUnit;
    // Content 1.0 makes one unit of the quota use one unit of the material at its price.
    auto line = std::make_unique<CQDZMO>();
    line->m_strCode = material.m_strCode;
    line->m_dContent = 1.0;
    line->m_dPrice = material.m_dPrice;
    line->m_strCategory = material.m_strCategory;
    quota.m_pSubLines.push_back(std::move(line));
    return true;
}

// A quota or provincial quota with the code wins; only if both miss is the code read as a
// material.
bool CXTGridCtrl::LoadTypedQuotaCode(CQDDEO& quota)
{
    if (LoadQuotaFromLibrary(quota)) return true;
    return MakeMaterialQuota(quota);
}

void CXTGridCtrl::RebuildBillCodeMap(const CQDXMO* except)
{
    if (!m_pDoc) return;
    m_pDoc->m_mapBillCodes.clear();
    const auto take = [this, except](const OwningList<CQDXMO>& items) {
        for (const auto& item : items)
            if (item.get() != except && !item->m_strCode.empty()) m_pDoc->m_mapBillCodes.insert(item->m_strCode);
    };
    // Every list whose rows register their codes: the parts' bill items, the
    // measure(二) items and the sporadic items.
    for (const auto& part : m_pDoc->m_pPartList) take(part->m_pBillItems);
    take(m_pDoc->m_pMeasure2List);
    take(m_pDoc->m_pSporadicList);
}

bool CXTGridCtrl::MakeBillCode(CQDXMO& item)
{
    if (!m_pDoc) return false;
    const std::string prefix = CutToGbkBytes(item.m_strCode, kBillPrefixBytes);
    // The first free serial is taken: with P001 and P002 used, the item gets P003, which is added
    // to the set at once so the next call skips it.
    for (int n = 1; n <= kBillSerialCount; ++n) {
        std::string code = BillSerialCode(prefix, n);
        if (m_pDoc->m_mapBillCodes.count(code)) continue;
        item.m_strCode = code;
        m_pDoc->m_mapBillCodes.insert(std::move(code));
        return true;
    }
    // When all 999 are used the item keeps its code and the person is told.
    if (m_pFrame) m_pFrame->ShowMessage(kBillCodesUsedUp);
    return false;
}

bool CXTGridCtrl::LoadBillItemFromLibrary(CQDXMO& item)
{
    // Quota rows shown under the item go with its quotas: no row may keep
    // pointing at a deleted record.
    for (const auto& quota : item.m_pQuotaItems) {
        const int row = FindRecordRow(quota.get());
        // Only a shown row (positive index) is deleted; the record is forgotten either way.
        if (row > 0) DeleteRow(row);
        ForgetRecord(quota.get());
    }
    CQDXMO fresh;
    fresh.m_strCode = item.m_strCode;
    CWNBFO* part = item.m_pParentPart;
    item.CopyFrom(fresh);
    item.m_pParentPart = part;
    // Kind 3 is set before the library lookups, so an item whose code the library lacks still ends
    // up as kind 3 with only its code.
    item.m_nKind = 3;

    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (!libs) return false;
    // The catalogue is keyed by the first kBillPrefixBytes bytes of the code, the same prefix
    // MakeBillCode keeps.
    const CMLO* node = Lookup(libs->m_mapBillCatalogue, CutToGbkBytes(item.m_strCode, kBillPrefixBytes));
    if (!node) return false;
    CQDXMO record;
    if (!libs->ReadBillItemAt(node->m_nOffset, record)) return false;
    item.m_nVersion = record.m_nVersion;
    item.m_nKind = 3;
    item.m_strCode = record.m_strCode;
    // The codes of every item of the project, collapsed parts included, but not
    // the code this item is giving up.
    RebuildBillCodeMap(&item);
    // MakeBillCode cuts the library code to its prefix and adds the first free serial; if none is
    // free the library code stays.
    MakeBillCode(item);
    item.m_strName = record.m_strName;
    item.m_strUnit = record.m_strUnit;
    return true;
}

// ---------------------------------------------------------------------------
// Inserts

int CXTGridCtrl::InsertPart(int nRow, std::unique_ptr<CWNBFO>& part, bool recalc)
{
    if (!m_pDoc || !part) return nRow;
    CWNBFO* after = nullptr;
    // Row 0 and rows past the end have no record, and then the part has no anchor.
    CObject* record = nRow > 0 && nRow < GetRowCount() ? RowRecord(nRow) : nullptr;
    if (auto* p = dynamic_cast<CWNBFO*>(record)) {
        after = p;
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        after = item->m_pParentPart;
    } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        // In quota pricing a quota's part is its own parent; otherwise it is reached through the
        // quota's bill item.
        after = QuotaPricing(m_pDoc) ? quota->m_pParentPart
                                     : (quota->m_pParentItem ? quota->m_pParentItem->m_pParentPart : nullptr);
    }
    // -1 marks no anchor, or an anchor not shown, which sends the part to the end.
    const int afterRow = after ? FindRecordRow(after) : -1;
    CWNBFO* added = part.get();
    // Parent pointers are set while `added` can still reach the children, before the list takes
    // ownership.
    for (auto& item : added->m_pBillItems) item->m_pParentPart = added;
    for (auto& quota : added->m_pQuotaItems) quota->m_pParentPart = added;
    int row = 0;
    if (afterRow > 0) {
        // The new part's row follows the whole block of the anchor part, its items and quotas
        // included, and the returned row is clamped to the row count.
        const int lastRow = LastRowUnder(afterRow);
        InsertAfter(m_pDoc->m_pPartList, static_cast<const CWNBFO*>(after), std::move(part));
        row = lastRow + 1 < GetRowCount() ? lastRow + 1 : GetRowCount();
        WritePartRow(lastRow, *added, recalc);
    } else {
        // Without an anchor the part goes last in both the list and the table.
        m_pDoc->m_pPartList.push_back(std::move(part));
        row = GetRowCount();
        WritePartRow(GetRowCount() - 1, *added, recalc);
    }
    SettleBillTotals(added, nullptr);
    return row;
}

int CXTGridCtrl::InsertBillItem(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc)
{
    // Every refusal returns nRow unchanged; bill items are refused outright in quota pricing.
    if (!m_pDoc || !item || QuotaPricing(m_pDoc)) return nRow;
    CObject* record = RowRecord(nRow);
    if (!record) return nRow;
    CQDXMO* added = item.get();
    CWNBFO* part = nullptr;
    int row = nRow;
    if (auto* p = dynamic_cast<CWNBFO*>(record)) {
        part = p;
        // The rows decide whether the part shows open, not its open state,
        // which another window of the project may have turned.
        const bool shownOpen = ShowsOpen(nRow);
        // The new item goes first in the part's list, matching its row directly under the part
        // row.
        p->m_pBillItems.insert(p->m_pBillItems.begin(), std::move(item));
        if (shownOpen) {
            WriteBillItemRow(nRow, 0, *added, *p, recalc);
        } else {
            // A collapsed part opens to show where the new item went.
            p->m_nKind |= 1;
            if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(true);
            int last = nRow;
            // A collapsed part showed none of its items, so all of them are written, each call
            // returning the row after which the next one goes.
            for (auto& billItem : p->m_pBillItems) last = WriteBillItemRow(last, 0, *billItem, *p, recalc);
        }
        row = nRow + 1;
    } else {
        CQDXMO* before = dynamic_cast<CQDXMO*>(record);
        int beforeRow = nRow;
        if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
            before = quota->m_pParentItem;
            // A quota's item row lies QuotaIndexInParent rows above it; when the rows say
            // otherwise the item is searched for.
            beforeRow = nRow - QuotaIndexInParent(*quota);
            if (before && RowRecord(beforeRow) != before) beforeRow = FindRecordRow(before);
        }
        if (!before || !before->m_pParentPart || beforeRow <= 0) return nRow;
        part = before->m_pParentPart;
        // The new item follows the whole block of `before`, quota rows included, not just its own
        // row.
        const int blockEnd = LastRowUnder(beforeRow);
        InsertAfter(part->m_pBillItems, static_cast<const CQDXMO*>(before), std::move(item));
        WriteBillItemRow(blockEnd, 0, *added, *part, recalc);
        row = blockEnd + 1;
    }
    // Totals are settled before the part row and status bar are rewritten so they show the new
    // item.
    SettleBillTotals(part, added);
    const int partRow = FindRecordRow(part);
    if (partRow > 0) WritePartTotalsRow(partRow, *part);
    UpdateStatusTotals();
    return row;
}

bool CXTGridCtrl::CanInsertQuotaAt(int nRow) const
{
    CObject* record = RowRecord(nRow);
    if (!record) return false;
    // A part row takes quotas only in quota pricing; item and quota rows always do, and any other
    // row or no record does not.
    if (dynamic_cast<CWNBFO*>(record)) return QuotaPricing(m_pDoc);
    return dynamic_cast<CQDXMO*>(record) || dynamic_cast<CQDDEO*>(record);
}

int CXTGridCtrl::InsertQuotaItem(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc)
{
    if (!m_pDoc || !quota || !CanInsertQuotaAt(nRow)) return nRow;
    CObject* record = RowRecord(nRow);
    CQDDEO* added = quota.get();
    CWNBFO* part = nullptr;
    CQDXMO* item = nullptr;
    // The new quota is always priced, so its row and every total agree with
    // what a rebuild of the table gives. `recalc` decides only for the rows
    // written besides it when a collapsed parent opens.
    if (auto* p = dynamic_cast<CWNBFO*>(record)) {
        part = p;
        const bool shownOpen = ShowsOpen(nRow);
        p->m_pQuotaItems.insert(p->m_pQuotaItems.begin(), std::move(quota));
        if (shownOpen) {
            WritePartQuotaRow(nRow, 0, *added, *p, true);
        } else {
            p->m_nKind |= 1;
            if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(true);
            int last = nRow;
            // `q.get() == added` keeps the new quota priced even when recalc is false.
            for (auto& q : p->m_pQuotaItems) last = WritePartQuotaRow(last, 0, *q, *p, recalc || q.get() == added);
        }
    } else if (auto* b = dynamic_cast<CQDXMO*>(record)) {
        item = b;
        part = b->m_pParentPart;
        const bool shownOpen = ShowsOpen(nRow);
        b->m_pQuotaItems.insert(b->m_pQuotaItems.begin(), std::move(quota));
        if (shownOpen) {
            WriteQuotaRow(nRow, 0, *added, *b, true);
        } else {
            b->m_nKind |= 1;
            if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(true);
            int last = nRow;
            for (auto& q : b->m_pQuotaItems) last = WriteQuotaRow(last, 0, *q, *b, recalc || q.get() == added);
        }
    } else if (auto* a = dynamic_cast<CQDDEO*>(record)) {
        if (QuotaPricing(m_pDoc)) {
            part = a->m_pParentPart;
            if (!part) return nRow;
            // A quota row's new sibling goes after it, under its part in quota pricing and under
            // its bill item otherwise.
            InsertAfter(part->m_pQuotaItems, static_cast<const CQDDEO*>(a), std::move(quota));
            WritePartQuotaRow(nRow, 0, *added, *part, true);
        } else {
            item = a->m_pParentItem;
            if (!item) return nRow;
            part = item->m_pParentPart;
            InsertAfter(item->m_pQuotaItems, static_cast<const CQDDEO*>(a), std::move(quota));
            WriteQuotaRow(nRow, 0, *added, *item, true);
        }
    }
    // Only quotas of the bill table move bill totals; measure(二) and sporadic items are left as
    // they are.
    if (TableOfQuota(*added) == kTabBill) {
        SettleBillTotals(part, item);
        if (item) {
            const int itemRow = FindRecordRow(item);
            if (itemRow > 0) WriteBillItemCells(itemRow, *item);
        }
        if (part) {
            const int partRow = FindRecordRow(part);
            if (partRow > 0) WritePartTotalsRow(partRow, *part);
        }
        UpdateStatusTotals();
    }
    // Returning nRow + 1 chains inserts: three quotas at an item's row 10 land at rows 11, 12 and
    // 13 in their list order, each after the one before.
    return nRow + 1;
}

int CXTGridCtrl::InsertQuotaItems(int nRow, OwningList<CQDDEO>& quotas, bool recalc)
{
    if (quotas.empty()) return nRow;
    // The target is checked once up front, so a wrong row gives one message instead of one per
    // quota.
    if (!CanInsertQuotaAt(nRow)) {
        if (m_pFrame) m_pFrame->ShowMessage(kChooseTargetRow);
        return nRow;
    }
    int row = nRow;
    for (auto& quota : quotas) row = InsertQuotaItem(row, quota, recalc);
    // Each inserted quota has been moved out, leaving a null slot; erasing those leaves in the
    // list only quotas that InsertQuotaItem refused, still owned by the caller.
    quotas.erase(std::remove(quotas.begin(), quotas.end(), nullptr), quotas.end());
    return row;
}

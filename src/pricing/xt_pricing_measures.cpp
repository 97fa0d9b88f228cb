// Measure(一) amounts (tab 3) and the measure(二) and sporadic items (tabs 4
// and 6). The two item tables are one implementation over a list and its
// document group; their totals, like the bill's, are summed again from the
// records at the end of every road, so they always equal a fresh build.
#include <algorithm>

#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

// Pairs one item list with the cost totals kept for it; both stay null when there is no document
// or the tab has no item table, so callers test `list` alone.
struct CXTGridCtrl::ItemTableRef {
    OwningList<CQDXMO>* list = nullptr;
    CostVector* totals = nullptr;
};

namespace {

// Bit 0 of an item's kind says whether its quota rows are shown: kind 3 is open, kind 2 is
// collapsed.
bool IsExpanded(std::int32_t kind)
{
    return (kind & 1) != 0;
}

// The subtotal and total rows of the measure(一) table are told apart from element rows by their
// name alone.
bool IsTotalRowName(const std::string& name)
{
    return name == CXTGridCtrl::kSubtotalName || name == CXTGridCtrl::kMeasure1TotalName;
}

// Inserts just after the record whose pointer equals `after`; when no record matches, the new one
// goes to the end of the list.
template <class T>
void InsertRecordAfter(OwningList<T>& list, const T* after, std::unique_ptr<T> record)
{
    auto at = std::find_if(list.begin(), list.end(), [after](const auto& r) { return r.get() == after; });
    list.insert(at == list.end() ? at : at + 1, std::move(record));
}

}  // namespace

// ---------------------------------------------------------------------------
// Measure(一)

std::string CXTGridCtrl::CalcMeasure1Element(const CWNBFO* part, CCSXMYS& element)
{
    // The amount is the part's bill total times the rate as a percentage: a bill total of 200000
    // at rate 1.5 gives 3000. Without a part, WNBF is 0 and so is the amount. The amount is stored
    // even when the figure fails; the caller then gets the error text in place of a formatted
    // amount.
    SetPrecision(AmountFormatDecimals(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f"));
    m_measureVars["WNBF"] = part ? part->BillTotal() : 0.0;
    m_measureVars["FL"] = element.m_dRate;
    const FormulaFigure figure = EvalSealedFigure("WNBF*FL*0.01", m_measureVars);
    element.m_dAmount = figure.value;
    return figure.ok() ? FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f", figure.value) : figure.error;
}

// Reprices every element of the part and stores their sum as the part's subtotal; a part without
// measure(一) is left as it is.
void CXTGridCtrl::CalcPartMeasures(CWNBFO& part)
{
    if (!part.m_pMeasure1) return;
    double sum = 0;
    for (auto& element : part.m_pMeasure1->m_pElements) {
        CalcMeasure1Element(&part, *element);
        sum += element->m_dAmount;
    }
    part.m_pMeasure1->m_dSubtotal = sum;
}

// Inserts a row after nRow and returns its index, so callers can chain rows one after another.
// Total rows show only the name and the stored amount, with all six columns read-only. Element
// rows get the name combo, the part's bill total, the rate and a freshly computed amount. Only the
// name and rate cells stay editable.
int CXTGridCtrl::WriteMeasure1Row(const CWNBFO* part, CCSXMYS& element, int nRow)
{
    const std::string& format = m_pDoc ? m_pDoc->m_strAmountFormat : std::string("%.2f");
    const int row = InsertRowAfter(nRow);
    SetItemText(row, 0, std::to_string(row));
    SetItemData(row, 0, &element);
    SetItemText(row, 1, element.m_strCode);
    SetItemFormat(row, 1, kFormatRight);
    for (int col = 3; col <= 5; ++col) SetItemFormat(row, col, kFormatRight);
    auto readOnly = [this, row](int col) { SetItemState(row, col, GetItemState(row, col) | GVIS_READONLY); };
    if (IsTotalRowName(element.m_strName)) {
        SetItemText(row, 2, element.m_strName);
        SetItemText(row, 5, FormatAmount(format, element.m_dAmount));
        for (int col = 0; col <= 5; ++col) readOnly(col);
        return row;
    }
    // The cell type is set only when the cell is not already a combo, so an existing combo is
    // reused.
    if (!dynamic_cast<CGridCellCombo*>(GetCell(row, 2))) SetCellType(row, 2, KV_GRIDCELL_CLASS(CGridCellCombo));
    if (auto* combo = dynamic_cast<CGridCellCombo*>(GetCell(row, 2))) combo->SetOptions(m_arrMeasureElementNames);
    SetItemText(row, 2, element.m_strName);
    SetItemText(row, 3, FormatAmount(format, part ? part->BillTotal() : 0.0));
    SetItemText(row, 4, FormatFixed(element.m_dRate, 2));
    SetItemText(row, 5, CalcMeasure1Element(part, element));
    for (int col : {1, 3, 5}) readOnly(col);
    return row;
}

// Each part writes a caption row, its element rows and a subtotal row, and the subtotals add up to
// the grand total row. Caption, subtotal and total rows come from local records. `readOnlyRow`
// clears their row data so that no row points at a record once it is gone, and so that edits on
// those rows find no element.
void CXTGridCtrl::FillMeasure1Table()
{
    if (!m_pDoc) return;
    auto readOnlyRow = [this](int row) {
        SetItemData(row, 0, nullptr);
        for (int col = 0; col < GetColumnCount(); ++col) SetItemState(row, col, GetItemState(row, col) | GVIS_READONLY);
    };
    double total = 0;
    const CWNBFO* lastPart = nullptr;
    for (auto& part : m_pDoc->m_pPartList) {
        CCSXMYS caption;
        caption.m_strName = part->m_strName;
        int row = WriteMeasure1Row(part.get(), caption, GetRowCount() - 1);
        readOnlyRow(row);
        double sum = 0;
        for (auto& element : part->m_pMeasure1->m_pElements) {
            row = WriteMeasure1Row(part.get(), *element, row);
            sum += element->m_dAmount;
        }
        part->m_pMeasure1->m_dSubtotal = sum;
        CCSXMYS subtotal;
        subtotal.m_strName = kSubtotalName;
        subtotal.m_dAmount = sum;
        readOnlyRow(WriteMeasure1Row(part.get(), subtotal, row));
        total += sum;
        lastPart = part.get();
    }
    // A project without parts shows the total row alone, 0.
    CCSXMYS all;
    all.m_strName = kMeasure1TotalName;
    all.m_dAmount = total;
    readOnlyRow(WriteMeasure1Row(lastPart, all, GetRowCount() - 1));
    // The chain sets CSF from the same amounts and brings the programs after it.
    UpdateProjectCost();
}

// Only rows whose data is a measure(一) element respond to an edit; caption and total rows carry
// null data and are ignored. A typed name takes the first library element of that name, copied
// over the row's element. A rate the reader refuses returns before the table is rebuilt.
void CXTGridCtrl::ApplyMeasure1Edit(int nRow, int nCol, const std::string& text)
{
    auto* element = dynamic_cast<CCSXMYS*>(RowRecord(nRow));
    if (!element) return;
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    if (nCol == 2) {
        element->m_strName = text;
        if (libs) {
            for (const auto& known : libs->m_pMeasureElements) {
                if (known->m_strName != text) continue;
                element->CopyFrom(*known);
                break;
            }
        }
    } else if (nCol == 4) {
        if (!ReadTypedNumber(nRow, nCol, text, FormatFixed(element->m_dRate, 2), &element->m_dRate)) return;
    }
    RefreshTable();
}

// ---------------------------------------------------------------------------
// Measure(二) and sporadic items: totals

CXTGridCtrl::ItemTableRef CXTGridCtrl::ItemTable(int tab) const
{
    // Only the measure(二) and sporadic tabs map to a list and totals; any other tab gets the empty
    // reference.
    if (!m_pDoc) return {};
    if (tab == kTabMeasure2) return {&m_pDoc->m_pMeasure2List, &m_pDoc->m_measure2Totals};
    if (tab == kTabSporadic) return {&m_pDoc->m_pSporadicList, &m_pDoc->m_sporadicTotals};
    return {};
}

// Adds and subtracts keep an item's totals up to date one quota at a time; a quota with no parent
// item changes nothing.
void CXTGridCtrl::AddQuotaToItem(const CQDDEO& quota)
{
    if (quota.m_pParentItem) AddCosts(quota.m_pParentItem->m_totals, QuotaCosts(quota));
}

void CXTGridCtrl::SubQuotaFromItem(const CQDDEO& quota)
{
    if (quota.m_pParentItem) SubCosts(quota.m_pParentItem->m_totals, QuotaCosts(quota));
}

void CXTGridCtrl::ZeroMeasure2DocTotals()
{
    if (m_pDoc) m_pDoc->m_measure2Totals = CostVector{};
}

void CXTGridCtrl::ZeroSporadicDocTotals()
{
    if (m_pDoc) m_pDoc->m_sporadicTotals = CostVector{};
}

// These keep the document totals of each table in step with one item's totals; each Sub must undo
// an earlier Add of the same totals.
void CXTGridCtrl::AddMeasure2ItemToDoc(const CQDXMO& item)
{
    if (m_pDoc) AddCosts(m_pDoc->m_measure2Totals, item.m_totals);
}

void CXTGridCtrl::SubMeasure2ItemFromDoc(const CQDXMO& item)
{
    if (m_pDoc) SubCosts(m_pDoc->m_measure2Totals, item.m_totals);
}

void CXTGridCtrl::AddSporadicItemToDoc(const CQDXMO& item)
{
    if (m_pDoc) AddCosts(m_pDoc->m_sporadicTotals, item.m_totals);
}

void CXTGridCtrl::SubSporadicItemFromDoc(const CQDXMO& item)
{
    if (m_pDoc) SubCosts(m_pDoc->m_sporadicTotals, item.m_totals);
}

// Returns the quota's 1-based place in its item, or 0. Quota rows follow their item row directly,
// so item row = quota row − index: the second quota at row 12 puts its item at row 10.
int CXTGridCtrl::QuotaIndexInItem(const CQDDEO& quota) const
{
    const CQDXMO* item = quota.m_pParentItem;
    if (!item) return 0;
    for (std::size_t i = 0; i < item->m_pQuotaItems.size(); ++i)
        if (item->m_pQuotaItems[i].get() == &quota) return static_cast<int>(i) + 1;
    return 0;
}

// The parent links are reset before pricing so each quota's costs go to this item. The totals are
// only added to, so the caller must zero the item first or they count twice.
void CXTGridCtrl::PriceItemQuotas(CQDXMO& item, int tab)
{
    for (auto& quota : item.m_pQuotaItems) {
        quota->m_pParentItem = &item;
        quota->m_pParentPart = nullptr;
        CalcQuotaItem(*quota, tab);
        AddQuotaToItem(*quota);
    }
}

// Rebuilds the item's totals from its quotas' stored costs without repricing them, then the table
// totals from every item. A null item settles the table alone. After an insert or edit, this makes
// the totals equal what a fresh build would give.
void CXTGridCtrl::SettleItemTotals(CQDXMO* item, int tab)
{
    const ItemTableRef table = ItemTable(tab);
    if (!table.list) return;
    if (item) {
        ZeroItemTotals(*item);
        for (const auto& quota : item->m_pQuotaItems) AddCosts(item->m_totals, QuotaCosts(*quota));
    }
    *table.totals = CostVector{};
    for (const auto& each : *table.list) AddCosts(*table.totals, each->m_totals);
}

void CXTGridCtrl::RecalculateItemTables()
{
    for (int tab : {kTabMeasure2, kTabSporadic}) RecalculateItemTable(tab);
}

void CXTGridCtrl::RecalculateItemTable(int tab)
{
    const ItemTableRef table = ItemTable(tab);
    // A non-null list implies a document, so m_pDoc is used without a check below.
    if (!table.list) return;
    *table.totals = CostVector{};
    // Collapsed or not, every quota is priced: its results are not in the
    // project file, and a rate may have changed since they were.
    for (auto& item : *table.list) {
        item->m_pParentPart = nullptr;
        ZeroItemTotals(*item);
        PriceItemQuotas(*item, tab);
        AddCosts(*table.totals, item->m_totals);
    }
    m_pDoc->TakePriced(PricedTableOf(tab));
}

// ---------------------------------------------------------------------------
// Rows

void CXTGridCtrl::WriteItemCells(int nRow, CQDXMO& item)
{
    SetItemData(nRow, 0, &item);
    if (!dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) SetCellType(nRow, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck));
    if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(IsExpanded(item.m_nKind));
    SetItemText(nRow, 1, item.m_strCode);
    SetItemText(nRow, 2, item.m_strName);
    SetItemText(nRow, 3, item.m_strUnit);
    for (int col = 4; col <= 7; ++col) SetItemFormat(nRow, col, kFormatRight);
    SetItemText(nRow, 7, FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f", item.m_totals.amount));
    if (!dynamic_cast<CGridCellCombo*>(GetCell(nRow, 8))) SetCellType(nRow, 8, KV_GRIDCELL_CLASS(CGridCellCombo));
    // An item shows no quantity, prices or category of its own.
    for (int col : {4, 5, 6, 8, 9}) SetItemText(nRow, col, "");
}

// Inserts the item row after nRow, then the quota rows of an open item, and returns the last row
// written so the next item goes after it. An item with three quotas written at row 5 fills rows
// 6–8 and returns 8. Without `recalc`, the item keeps the totals it already had.
int CXTGridCtrl::WriteItemTableRow(int tab, int nRow, int index, CQDXMO& item, bool recalc)
{
    item.m_pParentPart = nullptr;
    if (recalc) ZeroItemTotals(item);
    const int itemRow = InsertRowAfter(nRow);
    SetItemData(itemRow, 0, &item);
    SetItemText(itemRow, 0, std::to_string(index));
    int last = itemRow;
    if (!IsExpanded(item.m_nKind)) {
        // Collapsed items are priced like open ones: the file keeps no results.
        if (recalc) PriceItemQuotas(item, tab);
    } else {
        int n = 0;
        for (auto& quota : item.m_pQuotaItems) {
            last = WriteQuotaRow(last, ++n, *quota, item, recalc);
            // Added only with `recalc`, matching the zeroing above, so each quota is counted once.
            if (recalc) AddQuotaToItem(*quota);
        }
    }
    // The item's cells are written after its quotas, so the amount in column 7 shows the totals
    // just summed.
    WriteItemCells(itemRow, item);
    if (m_pDoc && !item.m_strCode.empty()) m_pDoc->m_mapBillCodes.insert(item.m_strCode);
    SetFocusCell(itemRow, 1);
    return last;
}

int CXTGridCtrl::WriteMeasure2ItemRow(int nRow, int index, CQDXMO& item, bool recalc)
{
    return WriteItemTableRow(kTabMeasure2, nRow, index, item, recalc);
}

int CXTGridCtrl::WriteSporadicItemRow(int nRow, int index, CQDXMO& item, bool recalc)
{
    return WriteItemTableRow(kTabSporadic, nRow, index, item, recalc);
}

int CXTGridCtrl::WriteMeasure2QuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc)
{
    // The quota row of the bill table, its amount with two decimals: the row
    // an insert writes is the row a build writes.
    return WriteQuotaRow(nRow, index, quota, item, recalc);
}

// Sporadic quota rows are written exactly as measure(二) ones are.
int CXTGridCtrl::WriteSporadicQuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc)
{
    return WriteMeasure2QuotaRow(nRow, index, quota, item, recalc);
}

// The item's cells are rewritten only when row nRow still holds that item, so a stale row number
// leaves the grid untouched; the status totals are updated either way.
int CXTGridCtrl::UpdateItemTableRow(int, int nRow, CQDXMO& item)
{
    if (nRow > 0 && RowRecord(nRow) == &item) WriteItemCells(nRow, item);
    UpdateStatusTotals();
    return nRow;
}

int CXTGridCtrl::UpdateMeasure2ItemRow(int nRow, CQDXMO& item)
{
    return UpdateItemTableRow(kTabMeasure2, nRow, item);
}

int CXTGridCtrl::UpdateSporadicItemRow(int nRow, CQDXMO& item)
{
    return UpdateItemTableRow(kTabSporadic, nRow, item);
}

void CXTGridCtrl::FillItemTable(int tab)
{
    const ItemTableRef table = ItemTable(tab);
    if (!table.list) return;
    // Rows are appended at the end of the grid, numbered from 1. The table totals are summed from
    // the item totals whether or not this build priced them.
    const bool recalc = PricesWhileBuilding(PricedTableOf(tab));
    *table.totals = CostVector{};
    int index = 0;
    for (auto& item : *table.list) {
        WriteItemTableRow(tab, GetRowCount() - 1, ++index, *item, recalc);
        AddCosts(*table.totals, item->m_totals);
    }
    if (recalc) m_pDoc->TakePriced(PricedTableOf(tab));
    UpdateStatusTotals();
}

void CXTGridCtrl::FillMeasure2Table() { FillItemTable(kTabMeasure2); }
void CXTGridCtrl::FillSporadicTable() { FillItemTable(kTabSporadic); }

// ---------------------------------------------------------------------------
// Inserts

int CXTGridCtrl::InsertItemTableItem(int tab, int nRow, std::unique_ptr<CQDXMO>& item, bool)
{
    // When any check fails, nRow is returned and `item` is not moved, so the caller still owns it.
    const ItemTableRef table = ItemTable(tab);
    if (!table.list || !item) return nRow;
    CQDXMO* added = item.get();
    int row = nRow;
    // Row 0 or a row outside the grid appends the item to the end of both the list and the grid.
    // `row` is read before the write, so it is the new item's row.
    if (nRow <= 0 || nRow >= GetRowCount()) {
        table.list->push_back(std::move(item));
        row = GetRowCount();
        // The new item is always priced, so its row and the totals agree with
        // what a build of the table gives.
        WriteItemTableRow(tab, GetRowCount() - 1, 0, *added, true);
    } else {
        CObject* record = RowRecord(nRow);
        CQDXMO* before = dynamic_cast<CQDXMO*>(record);
        int beforeRow = nRow;
        // A quota row stands for its parent item. The item row is found by offset first, with a
        // search as fallback when the offset row holds another record.
        if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
            before = quota->m_pParentItem;
            beforeRow = nRow - QuotaIndexInItem(*quota);
            if (before && RowRecord(beforeRow) != before) beforeRow = FindRecordRow(before);
        }
        if (!before || beforeRow <= 0 || TableOfItem(*before) != tab) return nRow;
        // The new item goes after the whole block of the target item: with the item at row 4 and
        // its quotas at rows 5–6, the new item lands at row 7, just after that item in the list.
        const int blockEnd = LastRowUnder(beforeRow);
        InsertRecordAfter(*table.list, static_cast<const CQDXMO*>(before), std::move(item));
        WriteItemTableRow(tab, blockEnd, 0, *added, true);
        row = blockEnd + 1;
    }
    SettleItemTotals(added, tab);
    UpdateItemTableRow(tab, row, *added);
    return row;
}

int CXTGridCtrl::InsertMeasure2Item(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc)
{
    return InsertItemTableItem(kTabMeasure2, nRow, item, recalc);
}

int CXTGridCtrl::InsertSporadicItem(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc)
{
    return InsertItemTableItem(kTabSporadic, nRow, item, recalc);
}

int CXTGridCtrl::InsertItemTableQuota(int tab, int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc)
{
    // On every early return the quota is not moved and stays with the caller.
    if (!m_pDoc || !quota) return nRow;
    CObject* record = RowRecord(nRow);
    CQDDEO* added = quota.get();
    CQDXMO* item = nullptr;
    added->m_pParentPart = nullptr;
    // The new quota is always priced; `recalc` decides for the rows written
    // besides it when a collapsed item opens.
    if (auto* b = dynamic_cast<CQDXMO*>(record)) {
        if (TableOfItem(*b) != tab) return nRow;
        item = b;
        added->m_pParentItem = b;
        // The rows decide whether the item shows open (see InsertQuotaItem).
        const bool shownOpen = ShowsOpen(nRow);
        // On an item row, the quota becomes the item's first, so its row is nRow+1 whether the
        // item was open or is opened here.
        b->m_pQuotaItems.insert(b->m_pQuotaItems.begin(), std::move(quota));
        if (shownOpen) {
            WriteMeasure2QuotaRow(nRow, 0, *added, *b, true);
        } else {
            // A collapsed item is opened: its bit and check box are set and all of its quota rows
            // are written below it.
            b->m_nKind |= 1;
            if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(true);
            int last = nRow;
            for (auto& q : b->m_pQuotaItems) last = WriteMeasure2QuotaRow(last, 0, *q, *b, recalc || q.get() == added);
        }
    } else if (auto* a = dynamic_cast<CQDDEO*>(record)) {
        item = a->m_pParentItem;
        if (!item || TableOfItem(*item) != tab) return nRow;
        added->m_pParentItem = item;
        // On a quota row, the new quota follows that quota both in the list and in the grid.
        InsertRecordAfter(item->m_pQuotaItems, static_cast<const CQDDEO*>(a), std::move(quota));
        WriteMeasure2QuotaRow(nRow, 0, *added, *item, true);
    } else {
        return nRow;
    }
    // Totals are summed from stored quota costs. When `recalc` is false, quotas other than the new
    // one keep their earlier costs.
    SettleItemTotals(item, tab);
    UpdateItemTableRow(tab, FindRecordRow(item), *item);
    return nRow + 1;
}

int CXTGridCtrl::InsertMeasure2Quota(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc)
{
    return InsertItemTableQuota(kTabMeasure2, nRow, quota, recalc);
}

int CXTGridCtrl::InsertSporadicQuota(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc)
{
    return InsertItemTableQuota(kTabSporadic, nRow, quota, recalc);
}

// ---------------------------------------------------------------------------
// Typed edits

void CXTGridCtrl::RepriceItemQuota(int tab, int nRow, CQDDEO& quota)
{
    // Reprices the quota's own row, then settles its item and table totals. The item row is found
    // by offset with a search fallback, as on insert.
    CQDXMO* item = quota.m_pParentItem;
    UpdateQuotaRow(nRow, quota, true);
    SettleItemTotals(item, tab);
    if (item) {
        int itemRow = nRow - QuotaIndexInItem(quota);
        if (RowRecord(itemRow) != item) itemRow = FindRecordRow(item);
        UpdateItemTableRow(tab, itemRow, *item);
    }
    Invalidate();
}

void CXTGridCtrl::ApplyItemTableEdit(int tab, int nRow, int nCol, const std::string& text)
{
    CObject* record = RowRecord(nRow);
    if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        // An empty code from TypedCode puts the old code back in the cell and stores nothing.
        if (nCol == 1) {
            const std::string code = TypedCode(text);
            if (code.empty()) {
                SetItemText(nRow, 1, item->m_strCode);
                return;
            }
            item->m_strCode = code;
            Invalidate();
            SetFocusCell(nRow, 4);
        } else if (nCol == 2) {
            item->m_strName = text;
        } else if (nCol == 3) {
            item->m_strUnit = text;
        }
        UpdateItemTableRow(tab, nRow, *item);
        return;
    }
    auto* quota = dynamic_cast<CQDDEO*>(record);
    if (!quota || !quota->m_pParentItem) return;
    // Loading a typed code may replace the quantity expression, so the one in use is kept here and
    // restored after the load.
    const std::string quantity = quota->m_strQuantityExpr;
    switch (nCol) {
    case 1: {
        const std::string code = TypedCode(text);
        if (code.empty()) {
            SetItemText(nRow, 1, quota->m_strCode);
            return;
        }
        quota->m_strCode = code;
        LoadTypedQuotaCode(*quota);
        quota->m_strQuantityExpr = quantity;
        RepriceItemQuota(tab, nRow, *quota);
        SetFocusCell(nRow, 4);
        break;
    }
    // Name and unit changes alter text only; nothing is repriced.
    case 2: quota->m_strName = text; break;
    case 3: quota->m_strUnit = text; break;
    case 4: {
        if (!AcceptTypedQuantity(nRow, nCol, text, FormatFixed(quota->m_dQuantity, 3))) return;
        quota->m_strQuantityExpr = text;
        RepriceItemQuota(tab, nRow, *quota);
        // When the next row is a quota of the same item, the focus moves down to it. At the last
        // row, or before the next item, a new empty quota is added instead.
        const bool lastRow = nRow + 1 >= GetRowCount();
        CObject* next = lastRow ? nullptr : RowRecord(nRow + 1);
        if (!lastRow && !dynamic_cast<CQDXMO*>(next)) {
            SetFocusCell(nRow + 1, 4);
        } else {
            // The quota ends its item: an empty one follows to type into.
            auto empty = std::make_unique<CQDDEO>();
            // nRow holds a quota, so the insert takes its quota branch: the empty quota lands
            // right after it, and `false` reprices no other row.
            InsertItemTableQuota(tab, nRow, empty, false);
            SetFocusCell(nRow + 1, 1);
            RenumberRows();
            Invalidate();
        }
        break;
    }
    case 8:
        quota->m_strFeeCategory = text;
        // The category is marked as edited before the quota is repriced with it.
        quota->m_bCategoryEdited = 1;
        RepriceItemQuota(tab, nRow, *quota);
        break;
    default: break;
    }
}

void CXTGridCtrl::ApplyMeasure2Edit(int nRow, int nCol, const std::string& text)
{
    ApplyItemTableEdit(kTabMeasure2, nRow, nCol, text);
}

void CXTGridCtrl::ApplySporadicEdit(int nRow, int nCol, const std::string& text)
{
    ApplyItemTableEdit(kTabSporadic, nRow, nCol, text);
}

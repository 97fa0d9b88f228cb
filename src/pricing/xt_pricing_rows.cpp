// Rows of the bill table (tab 2): the writers of part, bill item and quota rows,
// the row arithmetic between them, typed changes that reprice a row, and the
// sequence numbers.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/numbers.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

namespace {

constexpr int kRowHeight = 25;
constexpr GridColour kBlue = RGB(0, 0, 255);
constexpr GridColour kRed = RGB(255, 0, 0);
constexpr int kPartImage = 7;
constexpr int kBillItemImage = 0;

// The low bit of the kind is the open flag: a kind of 3 reads as open and a kind of 2 as closed.
// The writers show the rows under a part or item only while this bit is set.
bool IsExpanded(std::int32_t kind)
{
    return (kind & 1) != 0;
}

// Mode 1 hangs quotas straight under parts. Any other mode, or no document, hangs bill items under
// parts with quotas under the items.
bool QuotaPricing(const CKORVANTEDoc* doc)
{
    return doc && doc->m_nPricingMode == 1;
}

// The marks text is shown without its leading flag character, which may be a
// character of more than one byte in a text the person typed.
std::string WithoutFirstCharacter(const std::string& text)
{
    // An empty text comes back as it is.
    if (text.empty()) return text;
    // Bytes whose top two bits are 10 continue the first character, so all of them are skipped.
    // For example, a three-byte first character leaves next at 3.
    std::size_t next = 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    return text.substr(next);
}

// Cells a row kind leaves empty: a rewrite clears what was typed into them.
void ClearCells(CGridCtrl& grid, int nRow, std::initializer_list<int> cols)
{
    for (int col : cols) grid.SetItemText(nRow, col, "");
}

// Gives the 1-based place of the record in the list, matched by pointer, or 0 when the list does
// not hold it.
template <class T, class List>
int PositionIn(const List& list, const T* record)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == record) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

int CXTGridCtrl::InsertRowAfter(int nRow)
{
    // Row 0, the last row and any row past the end all append. For example, with 10 rows, nRow 9
    // appends and nRow 4 inserts at 5.
    const bool append = nRow < 1 || nRow + 1 >= GetRowCount();
    const int row = InsertRow("", append ? -1 : nRow + 1);
    SetRowHeight(row, kRowHeight);
    return row;
}

// ---------------------------------------------------------------------------
// Cells

void CXTGridCtrl::WritePartCells(int nRow, CWNBFO& part)
{
    // The record pointer in column 0 is what ShowRecordOfRow and the repricing methods compare
    // rows against.
    SetItemData(nRow, 0, &part);
    SetItemText(nRow, 0, "");
    SetItemFgColour(nRow, 0, kBlue);
    SetItemImage(nRow, 0, kPartImage);
    // The check cell is created only when column 1 holds another cell type, so a rewrite keeps the
    // existing cell object.
    if (!dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) SetCellType(nRow, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck));
    if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(IsExpanded(part.m_nKind));
    SetItemText(nRow, 2, part.m_strName);
    // Clearing column 1 empties only the check cell's text. Its checked state, set just above,
    // stays.
    ClearCells(*this, nRow, {1, 3, 4, 5, 6, 9});
    for (int col = 4; col <= 7; ++col) SetItemFormat(nRow, col, kFormatRight);
    // With no document, the amount falls back to two decimals.
    SetItemText(nRow, 7, FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f", part.m_totals.amount));
    SetItemText(nRow, 8, part.m_strCategory);
    // The new flag is ORed in, so the cell's other state flags are kept.
    SetItemState(nRow, 8, GetItemState(nRow, 8) | GVIS_READONLY);
}

void CXTGridCtrl::WriteBillItemCells(int nRow, CQDXMO& item)
{
    SetItemData(nRow, 0, &item);
    SetItemFormat(nRow, 0, kFormatLeft);
    SetItemFgColour(nRow, 0, kRed);
    SetItemImage(nRow, 0, kBillItemImage);
    if (!dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) SetCellType(nRow, 1, KV_GRIDCELL_CLASS(CXTGridCellCheck));
    if (auto* box = dynamic_cast<CXTGridCellCheck*>(GetCell(nRow, 1))) box->SetCheck(IsExpanded(item.m_nKind));
    // On an item row, column 1 is both the open check box and the code text.
    SetItemText(nRow, 1, item.m_strCode);
    SetItemText(nRow, 2, item.m_strName);
    SetItemText(nRow, 3, item.m_strUnit);
    // Column 4 is turned back into a plain cell if a row of another kind left a different cell
    // type there.
    if (!dynamic_cast<CXTGridCell*>(GetCell(nRow, 4))) SetCellType(nRow, 4, KV_GRIDCELL_CLASS(CXTGridCell));
    for (int col = 4; col <= 7; ++col) SetItemFormat(nRow, col, kFormatRight);
    SetItemText(nRow, 4, FormatFixed(item.m_dQuantity, 3));
    SetItemText(nRow, 6, FormatFixed(item.m_dUnitPrice, 2));
    SetItemText(nRow, 7, FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f", item.m_totals.amount));
    ClearCells(*this, nRow, {5, 8, 9});
    SetItemState(nRow, 8, GetItemState(nRow, 8) | GVIS_READONLY);
}

// Writes every cell of a quota row but the sequence number, which only a
// writer with an index sets (index < 0 keeps it).
int CXTGridCtrl::WriteQuotaRowCells(int nRow, int index, CQDDEO& quota)
{
    // The speciality is derived from the code on every write. It then picks the list of fee
    // categories the combo in column 8 offers.
    quota.m_nSpeciality = QuotaSpeciality(quota.m_strCode);
    SetItemData(nRow, 0, &quota);
    if (index >= 0) SetItemText(nRow, 0, std::to_string(index));
    SetItemFormat(nRow, 0, kFormatRight);
    SetItemText(nRow, 1, quota.m_strCode);
    SetItemFormat(nRow, 1, kFormatRight);
    SetItemText(nRow, 2, quota.m_strName);
    SetItemFormat(nRow, 2, kFormatLeft);
    SetItemText(nRow, 3, quota.m_strUnit);
    if (!dynamic_cast<CXTGridCell*>(GetCell(nRow, 4))) SetCellType(nRow, 4, KV_GRIDCELL_CLASS(CXTGridCell));
    for (int col = 4; col <= 7; ++col) SetItemFormat(nRow, col, kFormatRight);
    SetItemText(nRow, 4, FormatFixed(quota.m_dQuantity, 3));
    ClearCells(*this, nRow, {5});
    SetItemText(nRow, 6, FormatFixed(quota.m_dUnitPrice, 2));
    SetItemText(nRow, 7, FormatFixed(quota.m_dAmount, 2));
    if (!dynamic_cast<CGridCellCombo*>(GetCell(nRow, 8))) SetCellType(nRow, 8, KV_GRIDCELL_CLASS(CGridCellCombo));
    if (auto* combo = dynamic_cast<CGridCellCombo*>(GetCell(nRow, 8))) {
        combo->SetStyle(CGridCellCombo::DropDownList);
        combo->SetOptions(m_arrFeeCategories[static_cast<std::size_t>(quota.m_nSpeciality)]);
    }
    SetItemText(nRow, 8, quota.m_strFeeCategory);
    // The mark text is written without its leading flag character.
    SetItemText(nRow, 9, WithoutFirstCharacter(quota.m_strMarks));
    return nRow;
}

int CXTGridCtrl::ShowRecordOfRow(int nRow)
{
    CObject* record = RowRecord(nRow);
    // The record's dynamic type picks the writer. An item uses the bill layout only on the bill
    // tab and the item layout elsewhere. A row with no known record is returned unredrawn.
    if (auto* part = dynamic_cast<CWNBFO*>(record)) WritePartCells(nRow, *part);
    else if (auto* quota = dynamic_cast<CQDDEO*>(record)) WriteQuotaRowCells(nRow, -1, *quota);
    else if (auto* item = dynamic_cast<CQDXMO*>(record); item && m_nCurTab == kTabBill) WriteBillItemCells(nRow, *item);
    else if (item) WriteItemCells(nRow, *item);
    else return nRow;
    RedrawRow(nRow);
    return nRow;
}

// ---------------------------------------------------------------------------
// Writers

int CXTGridCtrl::WritePartRow(int nRow, CWNBFO& part, bool recalc)
{
    // Totals are zeroed before the children are priced and added back, so a rewrite does not count
    // them twice.
    if (recalc) ZeroPartTotals(part);
    // The part row goes in first, so its children follow it. Its cells are written last, once the
    // children's totals have been added in.
    const int partRow = InsertRowAfter(nRow);
    SetItemData(partRow, 0, &part);
    int last = partRow;
    const bool quotaPricing = QuotaPricing(m_pDoc);
    // A closed part writes no child rows. With recalc, its children are still priced and added to
    // its totals.
    if (!IsExpanded(part.m_nKind)) {
        if (recalc) {
            if (quotaPricing) {
                for (auto& quota : part.m_pQuotaItems) {
                    quota->m_pParentPart = &part;
                    quota->m_pParentItem = nullptr;
                    CalcQuotaItem(*quota, kTabBill);
                    AddQuotaToParent(*quota);
                }
            } else {
                for (auto& item : part.m_pBillItems) {
                    item->m_pParentPart = &part;
                    CalcBillItem(*item, true, kTabBill);
                    AddItemToPart(*item);
                }
            }
        }
    } else if (quotaPricing) {
        int index = 0;
        for (auto& quota : part.m_pQuotaItems) {
            // Each child goes under the previous child's last row, and last ends up as the bottom
            // row of the whole block.
            last = WritePartQuotaRow(last, ++index, *quota, part, recalc);
            if (recalc) AddQuotaToParent(*quota);
        }
    } else {
        int index = 0;
        for (auto& item : part.m_pBillItems) {
            last = WriteBillItemRow(last, ++index, *item, part, recalc);
            if (recalc) AddItemToPart(*item);
        }
    }
    WritePartCells(partRow, part);
    return last;
}

int CXTGridCtrl::WriteBillItemRow(int nRow, int index, CQDXMO& item, CWNBFO& part, bool recalc)
{
    item.m_pParentPart = &part;
    if (recalc) ZeroItemTotals(item);
    const int itemRow = InsertRowAfter(nRow);
    SetItemData(itemRow, 0, &item);
    // The sequence number is set here because WriteBillItemCells leaves column 0's text alone.
    SetItemText(itemRow, 0, std::to_string(index));
    int last = itemRow;
    if (!IsExpanded(item.m_nKind)) {
        // A closed item writes no quota rows, but its quotas are still priced into its totals when
        // recalc is set.
        if (recalc) PriceItemQuotas(item, kTabBill);
    } else {
        int n = 0;
        for (auto& quota : item.m_pQuotaItems) {
            last = WriteQuotaRow(last, ++n, *quota, item, recalc);
            if (recalc) AddCosts(item.m_totals, QuotaCosts(*quota));
        }
    }
    // The item's own figures are computed after its quota costs have been added.
    CalcBillItem(item, false, kTabBill);
    WriteBillItemCells(itemRow, item);
    // The item's code is recorded in the document's set of bill codes.
    if (m_pDoc) m_pDoc->m_mapBillCodes.insert(item.m_strCode);
    SetFocusCell(itemRow, 1);
    return last;
}

int CXTGridCtrl::WritePartQuotaRow(int nRow, int index, CQDDEO& quota, CWNBFO& part, bool recalc)
{
    // A quota has one parent at a time: setting the part clears the item, and the reverse holds in
    // WriteQuotaRow.
    quota.m_pParentPart = &part;
    quota.m_pParentItem = nullptr;
    if (recalc) CalcQuotaItem(quota, kTabBill);
    return WriteQuotaRowCells(InsertRowAfter(nRow), index, quota);
}

int CXTGridCtrl::WriteQuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc)
{
    quota.m_pParentItem = &item;
    quota.m_pParentPart = nullptr;
    if (recalc) CalcQuotaItem(quota, TableOfItem(item));
    return WriteQuotaRowCells(InsertRowAfter(nRow), index, quota);
}

int CXTGridCtrl::UpdateQuotaRow(int nRow, CQDDEO& quota, bool recalc)
{
    if (recalc) CalcQuotaItem(quota, TableOfQuota(quota));
    // Passing index -1 keeps the row's sequence number.
    WriteQuotaRowCells(nRow, -1, quota);
    SetFocusCell(nRow, 1);
    return nRow;
}

int CXTGridCtrl::UpdateBillItemRow(int nRow, CQDXMO& item, bool recalc)
{
    CalcBillItem(item, recalc, TableOfItem(item));
    WriteBillItemCells(nRow, item);
    return nRow;
}

int CXTGridCtrl::WritePartTotalsRow(int nRow, CWNBFO& part)
{
    WritePartCells(nRow, part);
    return nRow;
}

// ---------------------------------------------------------------------------
// Row arithmetic

int CXTGridCtrl::CountChildRows(int nRow, const CWNBFO&) const
{
    // The rows shown under the part, never its open state (see LastRowUnder).
    return LastRowUnder(nRow);
}

int CXTGridCtrl::QuotaIndexInParent(const CQDDEO& quota) const
{
    // The parent list is chosen by pricing mode. A quota with no parent gives 0.
    if (QuotaPricing(m_pDoc)) return quota.m_pParentPart ? PositionIn(quota.m_pParentPart->m_pQuotaItems, &quota) : 0;
    return quota.m_pParentItem ? PositionIn(quota.m_pParentItem->m_pQuotaItems, &quota) : 0;
}

// Gives how many rows the item lies below its part's row. Items before it count one row each, plus
// their quota rows when open. For example, items A (open, 2 quotas) and B put B 4 rows down. An
// item not in its part's list gives 0.
int CXTGridCtrl::ItemRowOffsetInPart(const CQDXMO& item) const
{
    if (!item.m_pParentPart) return 0;
    int offset = 0;
    for (const auto& other : item.m_pParentPart->m_pBillItems) {
        ++offset;
        if (other.get() == &item) return offset;
        if (IsExpanded(other->m_nKind)) offset += static_cast<int>(other->m_pQuotaItems.size());
    }
    return 0;
}

// The row of a part: its row as the arithmetic gives it when that row carries
// the part, else found by its record.
int CXTGridCtrl::PartRowOf(const CWNBFO& part) const
{
    // Only the search is done here. Callers try the row arithmetic first and come here when the
    // computed row holds another record.
    return FindRecordRow(&part);
}

// ---------------------------------------------------------------------------
// Typed changes

void CXTGridCtrl::RepriceQuotaRow(int nRow, CQDDEO& quota)
{
    // The quota row is repriced and rewritten before any totals above it are settled.
    UpdateQuotaRow(nRow, quota, true);
    const int index = QuotaIndexInParent(quota);
    if (QuotaPricing(m_pDoc)) {
        CWNBFO* part = quota.m_pParentPart;
        SettleBillTotals(part, nullptr);
        if (part) {
            // Quotas are one row each straight under the part, so the 3rd quota at row 12 puts the
            // part at row 9. The record check catches rows that do not follow this.
            int partRow = nRow - index;
            if (RowRecord(partRow) != part) partRow = PartRowOf(*part);
            // Only a positive row is written; otherwise the part is left as it is.
            if (partRow > 0) WritePartTotalsRow(partRow, *part);
        }
    } else if (CQDXMO* item = quota.m_pParentItem) {
        CWNBFO* part = item->m_pParentPart;
        SettleBillTotals(part, item);
        int itemRow = nRow - index;
        if (RowRecord(itemRow) != item) itemRow = FindRecordRow(item);
        if (itemRow > 0) WriteBillItemCells(itemRow, *item);
        if (part) {
            // If the item's row was not found, this arithmetic is skipped and the part is searched
            // for.
            int partRow = itemRow - ItemRowOffsetInPart(*item);
            if (itemRow <= 0 || RowRecord(partRow) != part) partRow = PartRowOf(*part);
            if (partRow > 0) WritePartTotalsRow(partRow, *part);
        }
    }
    UpdateStatusTotals();
}

void CXTGridCtrl::RepriceBillItemRow(int nRow, CQDXMO& item, bool recalc)
{
    // The item's row is written again after settling, because settling can change the item's
    // totals.
    UpdateBillItemRow(nRow, item, recalc);
    CWNBFO* part = item.m_pParentPart;
    SettleBillTotals(part, &item);
    WriteBillItemCells(nRow, item);
    if (part) {
        int partRow = nRow - ItemRowOffsetInPart(item);
        if (RowRecord(partRow) != part) partRow = PartRowOf(*part);
        if (partRow > 0) WritePartTotalsRow(partRow, *part);
    }
    // The status totals are refreshed last, after every row above the change has its new figures.
    UpdateStatusTotals();
}

// ---------------------------------------------------------------------------
// Sequence numbers

int CXTGridCtrl::SetSequenceCell(int nRow, int number)
{
    SetItemText(nRow, 0, std::to_string(number));
    // Returns the next row so that callers can chain the rows of a block.
    return nRow + 1;
}

// The rows of a list of records from `row` on, each numbered by its place in
// the list, as long as the rows show them in order; returns the row after the
// last one numbered. Only the rows' records are compared, never read.
template <class List, class Each>
int CXTGridCtrl::NumberShownRecords(int row, const List& list, Each each)
{
    int number = 0;
    for (const auto& record : list) {
        // Numbering stops at the first row that is past the end or shows another record. Under a
        // closed item, that is the row right after it.
        if (row >= GetRowCount() || RowRecord(row) != record.get()) break;
        // Each callback numbers its own row and the rows under it, and returns the row after them.
        row = each(row, ++number, *record);
    }
    return row;
}

void CXTGridCtrl::RenumberRows()
{
    // With no document there are no lists to number, so nothing changes.
    if (!m_pDoc) return;
    const int tab = m_nCurTab;
    if (tab == kTabMeasure2) {
        // Measure(二) items are known by their place in the table.
        int number = 0;
        // The codes are renumbered 1..n in list order, and only while that tab is current.
        for (auto& item : m_pDoc->m_pMeasure2List) item->m_strCode = std::to_string(++number);
    }
    // Only these three tabs carry sequence numbers.
    if (tab != kTabBill && tab != kTabMeasure2 && tab != kTabSporadic) return;
    // The rows are followed with the records: whether a part or item shows
    // what lies under it is read from the rows, never from its open state,
    // which another window of the project may have turned.
    const auto quotaRow = [this](int row, int number, const CQDDEO&) { return SetSequenceCell(row, number); };
    // Writes the item's number, and its code on the Measure(二) tab. Its quotas, if shown, are then
    // numbered from 1 on the rows below it.
    const auto itemRow = [this, tab, &quotaRow](int row, int number, const CQDXMO& item) {
        SetSequenceCell(row, number);
        if (tab == kTabMeasure2) SetItemText(row, 1, item.m_strCode);
        return NumberShownRecords(row + 1, item.m_pQuotaItems, quotaRow);
    };
    // Numbering starts at the first row below the fixed header rows.
    const int first = GetFixedRowCount();
    if (tab == kTabBill) {
        const bool quotaPricing = QuotaPricing(m_pDoc);
        NumberShownRecords(first, m_pDoc->m_pPartList, [&](int r, int, const CWNBFO& part) {
            // Part rows carry no number. The children of each part are numbered from 1 again.
            SetItemText(r, 0, "");
            return quotaPricing ? NumberShownRecords(r + 1, part.m_pQuotaItems, quotaRow)
                                : NumberShownRecords(r + 1, part.m_pBillItems, itemRow);
        });
    } else {
        // The other two tabs list their items at the top level, with no parts above them.
        NumberShownRecords(first, tab == kTabMeasure2 ? m_pDoc->m_pMeasure2List : m_pDoc->m_pSporadicList, itemRow);
    }
}

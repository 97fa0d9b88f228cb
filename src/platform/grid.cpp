/*
 * Holds the data model of a grid control: rows, each owning one slot per column, with cells
 * created only when first written, plus column widths, fixed heading rows and columns, focus,
 * selection, scroll position and merged blocks. Row and column changes pass through shared helpers
 * (MakeRow, AfterRowInserted, AfterRowsRemoved, ClampFocus) that keep focus, selection, the open
 * edit and the scroll origin consistent, then call StructureChanged. Painting, scrolling and edit
 * start and end are reported to an optional observer. In-place editing opens with
 * OpenInPlaceEditor and closes through CommitEdit followed by FinishEndEdit. Mouse and key input
 * is translated into focus moves and edits, then handed to virtual On* hooks that do nothing here.
 */
#include "platform/grid.h"

#include <algorithm>

#include "platform/prompts.h"
#include "platform/text.h"

namespace {

// Stands for the text of any cell never created, so ItemTextRef can return a reference without
// making a cell.
const std::string kEmpty;

// Body cells are left aligned and fixed cells centred; both draw on one line, skip prefix handling
// and end with an ellipsis when cut.
constexpr unsigned kBodyFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr unsigned kFixedFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// Index into m_defaultCells: a fixed row adds 1 and a fixed column adds 2, so a body cell is 0, a
// row heading 1, a column heading 2 and the corner 3.
int DefaultIndex(bool fixedRow, bool fixedCol)
{
    return (fixedRow ? 1 : 0) | (fixedCol ? 2 : 0);
}

}  // namespace

CGridCtrl::CGridCtrl()
{
    // Only slot 0 (body) gets the left-aligned format and window background; slots 1 to 3 share
    // the centred format and button-face background.
    for (int i = 0; i < 4; ++i) {
        CGridCell& def = m_defaultCells[i];
        def.SetGrid(this);
        def.m_nFormat = i == 0 ? kBodyFormat : kFixedFormat;
        def.m_bFormatSet = true;
        def.m_crFg = gridcolours::kWindowText;
        def.m_crBg = i == 0 ? gridcolours::kWindow : gridcolours::kButtonFace;
    }
}

CGridCtrl::~CGridCtrl()
{
    // The observer is told while the grid is still whole, so it can drop its pointer before the
    // members go away.
    if (m_pObserver) m_pObserver->GridDestroyed();
}

// ---------------------------------------------------------------------------
// Structure

std::unique_ptr<CGridCtrl::Row> CGridCtrl::MakeRow() const
{
    // Every slot starts empty; GetCell fills one on first write, so a new row costs no cell
    // objects.
    auto row = std::make_unique<Row>();
    row->height = m_nDefRowHeight;
    row->cells.resize(m_colWidths.size());
    return row;
}

// Every change to rows, columns or sizes ends here, so the observer can lay out again.
void CGridCtrl::StructureChanged()
{
    if (m_pObserver) m_pObserver->GridStructureChanged();
}

// Shrinking cuts rows off the end, lowers the fixed count if needed and repairs edit, focus and
// selection; growing appends default rows. An unchanged count returns true without notifying.
bool CGridCtrl::SetRowCount(int nRows)
{
    if (nRows < 0) return false;
    const int old = GetRowCount();
    if (nRows == old) return true;
    if (nRows < old) {
        m_rows.resize(static_cast<std::size_t>(nRows));
        if (m_nFixedRows > nRows) m_nFixedRows = nRows;
        // E.g. going from 10 rows to 6 calls AfterRowsRemoved(6, 4), which covers rows 6 to 9.
        AfterRowsRemoved(nRows, old - nRows);
    } else {
        m_rows.reserve(static_cast<std::size_t>(nRows));
        while (GetRowCount() < nRows) m_rows.push_back(MakeRow());
    }
    StructureChanged();
    return true;
}

// Unlike SetRowCount this notifies even when the count is unchanged. An edit in a column that will
// vanish is cancelled before the cells are destroyed.
bool CGridCtrl::SetColumnCount(int nCols)
{
    if (nCols < 0) return false;
    if (m_bEditing && m_edit.col >= nCols) {
        m_bEditing = false;
        if (m_pObserver) m_pObserver->GridEditCancelled();
    }
    // New columns get the default width and empty slots; slots past nCols are destroyed with their
    // cells.
    m_colWidths.resize(static_cast<std::size_t>(nCols), m_nDefColWidth);
    for (auto& row : m_rows) row->cells.resize(static_cast<std::size_t>(nCols));
    if (m_nFixedCols > nCols) m_nFixedCols = nCols;
    if (m_idFocus.col >= nCols) {
        m_idFocus = CCellID();
        ResetSelectedRange();
    }
    if (m_selection.IsValid() && m_selection.GetMaxCol() >= nCols) ResetSelectedRange();
    // Keeps the first scrolled column within [fixed, last]; the max keeps the upper bound at least
    // the lower one, e.g. 2 fixed of 2 columns gives [2, 2].
    m_nLeftCol = std::clamp(m_nLeftCol, m_nFixedCols, std::max(m_nFixedCols, nCols - 1));
    StructureChanged();
    return true;
}

bool CGridCtrl::SetFixedRowCount(int nFixedRows)
{
    if (nFixedRows < 0) return false;
    // Rows are added first so every fixed row exists.
    if (nFixedRows > GetRowCount()) SetRowCount(nFixedRows);
    m_nFixedRows = nFixedRows;
    // Focus may never rest on a heading row.
    if (m_idFocus.IsValid() && m_idFocus.row < m_nFixedRows) m_idFocus = CCellID();
    m_nTopRow = std::max(m_nTopRow, m_nFixedRows);
    StructureChanged();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int nFixedCols)
{
    if (nFixedCols < 0) return false;
    if (nFixedCols > GetColumnCount()) SetColumnCount(nFixedCols);
    m_nFixedCols = nFixedCols;
    if (m_idFocus.IsValid() && m_idFocus.col < m_nFixedCols) m_idFocus = CCellID();
    m_nLeftCol = std::max(m_nLeftCol, m_nFixedCols);
    StructureChanged();
    return true;
}

// nRow -1 appends; anything below -1 or past the count returns -1. Returns the index used.
int CGridCtrl::InsertRow(const std::string& heading, int nRow)
{
    const int count = GetRowCount();
    if (nRow < -1 || nRow > count) return -1;
    if (nRow == -1) nRow = count;
    m_rows.insert(m_rows.begin() + nRow, MakeRow());
    if (nRow < m_nFixedRows) ++m_nFixedRows;  // inserting among the headings adds a heading
    if (!heading.empty() && GetColumnCount() > 0) {
        // GetCell creates the column-0 cell, since a fresh row holds none.
        CGridCell* cell = GetCell(nRow, 0);
        cell->m_strText = heading;
    }
    AfterRowInserted(nRow);
    StructureChanged();
    return nRow;
}

// Focus and the open edit shift down when at or below the new row. A selection wholly at or below
// moves down one; one that straddles the row, e.g. rows 3-5 with an insert at 4, is rebuilt from
// focus.
void CGridCtrl::AfterRowInserted(int nRow)
{
    if (m_idFocus.IsValid() && m_idFocus.row >= nRow) ++m_idFocus.row;
    if (m_selection.IsValid() && m_selection.GetMinRow() >= nRow)
        m_selection = CCellRange(m_selection.GetMinRow() + 1, m_selection.GetMinCol(),
                                 m_selection.GetMaxRow() + 1, m_selection.GetMaxCol());
    else if (m_selection.IsValid() && m_selection.GetMaxRow() >= nRow)
        SelectFocus();
    if (m_bEditing && m_edit.row >= nRow) ++m_edit.row;
}

bool CGridCtrl::DeleteRow(int nRow)
{
    if (nRow < 0 || nRow >= GetRowCount()) return false;
    m_rows.erase(m_rows.begin() + nRow);
    // Deleting a heading row leaves one fewer heading.
    if (nRow < m_nFixedRows) --m_nFixedRows;
    AfterRowsRemoved(nRow, 1);
    StructureChanged();
    return true;
}

// An edit inside the removed rows is cancelled and one below them moves up by nCount. Focus below
// moves up too; focus inside the range keeps its index, so it lands on the row that slid into
// place, or ClampFocus moves or clears it. E.g. removing rows 4-5 moves focus 7 to 5.
void CGridCtrl::AfterRowsRemoved(int nFirst, int nCount)
{
    const int nLast = nFirst + nCount - 1;
    if (m_bEditing) {
        if (m_edit.row >= nFirst && m_edit.row <= nLast) {
            m_bEditing = false;
            if (m_pObserver) m_pObserver->GridEditCancelled();
        } else if (m_edit.row > nLast) {
            m_edit.row -= nCount;
        }
    }
    if (m_idFocus.IsValid() && m_idFocus.row > nLast) m_idFocus.row -= nCount;
    ClampFocus();
    // Any selection touching or below the removed rows is rebuilt from focus.
    if (m_selection.IsValid() && m_selection.GetMaxRow() >= nFirst) SelectFocus();
    m_nTopRow = std::clamp(m_nTopRow, m_nFixedRows, std::max(m_nFixedRows, GetRowCount() - 1));
}

// Focus past the end moves to the last row; focus left on a heading row or past the columns is
// cleared. With no rows left, last is -1, so the row drops below the fixed count and focus is
// cleared.
void CGridCtrl::ClampFocus()
{
    if (!m_idFocus.IsValid()) return;
    const int last = GetRowCount() - 1;
    if (m_idFocus.row > last) m_idFocus.row = last;
    if (m_idFocus.row < m_nFixedRows || m_idFocus.col >= GetColumnCount()) m_idFocus = CCellID();
}

bool CGridCtrl::DeleteAllItems()
{
    // The edit is cancelled first, so the observer hears of it before the structure change.
    // Default sizes and default cells survive.
    if (m_bEditing) {
        m_bEditing = false;
        if (m_pObserver) m_pObserver->GridEditCancelled();
    }
    m_rows.clear();
    m_colWidths.clear();
    m_nFixedRows = m_nFixedCols = 0;
    m_idFocus = CCellID();
    m_selection = CCellRange();
    m_nTopRow = m_nLeftCol = 0;
    StructureChanged();
    return true;
}

int CGridCtrl::GetRowHeight(int nRow) const
{
    // Returns -1 for a row out of range.
    if (nRow < 0 || nRow >= GetRowCount()) return -1;
    return RowAt(nRow)->height;
}

bool CGridCtrl::SetRowHeight(int nRow, int height)
{
    if (nRow < 0 || nRow >= GetRowCount() || height < 0) return false;
    // An unchanged height sends no notice; SetColumnWidth notifies on every valid call.
    if (RowAt(nRow)->height == height) return true;
    RowAt(nRow)->height = height;
    StructureChanged();
    return true;
}

int CGridCtrl::GetColumnWidth(int nCol) const
{
    if (nCol < 0 || nCol >= GetColumnCount()) return -1;
    return m_colWidths[static_cast<std::size_t>(nCol)];
}

bool CGridCtrl::SetColumnWidth(int nCol, int width)
{
    if (nCol < 0 || nCol >= GetColumnCount() || width < 0) return false;
    m_colWidths[static_cast<std::size_t>(nCol)] = width;
    StructureChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Cells

bool CGridCtrl::IsValid(int nRow, int nCol) const
{
    return nRow >= 0 && nRow < GetRowCount() && nCol >= 0 && nCol < GetColumnCount();
}

bool CGridCtrl::IsCellEditable(int nRow, int nCol) const
{
    // A cell never created counts as editable, since it cannot be marked read-only.
    if (!m_bEditable || !IsValid(nRow, nCol) || IsCellFixed(nRow, nCol)) return false;
    const CGridCell* cell = FindCell(nRow, nCol);
    return !cell || !cell->IsReadOnly();
}

void CGridCtrl::AdoptCell(CGridCell* cell, int, int)
{
    // Binds the cell to this grid; the position arguments are not used here.
    cell->SetGrid(this);
}

CGridCell* CGridCtrl::GetCell(int nRow, int nCol)
{
    // Creates the cell on first access; returns null only for a position out of range.
    if (!IsValid(nRow, nCol)) return nullptr;
    auto& slot = RowAt(nRow)->cells[static_cast<std::size_t>(nCol)];
    if (!slot) {
        slot = std::make_unique<CGridCell>();
        AdoptCell(slot.get(), nRow, nCol);
    }
    return slot.get();
}

const CGridCell* CGridCtrl::FindCell(int nRow, int nCol) const
{
    // Never creates: null means out of range or never written.
    if (!IsValid(nRow, nCol)) return nullptr;
    return RowAt(nRow)->cells[static_cast<std::size_t>(nCol)].get();
}

CGridCell* CGridCtrl::GetDefaultCell(bool bFixedRow, bool bFixedCol)
{
    return &m_defaultCells[DefaultIndex(bFixedRow, bFixedCol)];
}

const CGridCell* CGridCtrl::GetDefaultCell(bool bFixedRow, bool bFixedCol) const
{
    return &m_defaultCells[DefaultIndex(bFixedRow, bFixedCol)];
}

// Swaps the slot for a cell of the given class. A null class or a failed creation leaves the old
// cell in place. The new cell is bound to the grid before it copies the old one's properties.
bool CGridCtrl::SetCellType(int nRow, int nCol, const CGridCellClass* cls)
{
    if (!cls || !IsValid(nRow, nCol)) return false;
    std::unique_ptr<CGridCell> fresh = cls->CreateCell();
    if (!fresh) return false;
    auto& slot = RowAt(nRow)->cells[static_cast<std::size_t>(nCol)];
    AdoptCell(fresh.get(), nRow, nCol);
    if (slot) fresh->CopyPropertiesFrom(*slot);
    slot = std::move(fresh);
    CellModified(slot.get());
    return true;
}

bool CGridCtrl::SetCellType(int nRow, int nCol, std::string_view className)
{
    // An unknown name gives a null class, which the overload above refuses.
    return SetCellType(nRow, nCol, CGridCellClass::FromName(className));
}

bool CGridCtrl::SetItem(const GridItem& item)
{
    // Creates the cell, then applies only the fields named in the mask, each through the cell's
    // own setter.
    CGridCell* cell = GetCell(item.row, item.col);
    if (!cell) return false;
    if (item.mask & GridItem::Text) cell->SetText(item.text);
    if (item.mask & GridItem::Image) cell->SetImage(item.image);
    if (item.mask & GridItem::Data) cell->SetData(item.data);
    if (item.mask & GridItem::State) cell->SetState(item.state);
    if (item.mask & GridItem::BackColour) cell->SetBackClr(item.bkColour);
    if (item.mask & GridItem::TextColour) cell->SetTextClr(item.fgColour);
    if (item.mask & GridItem::Format) cell->SetFormat(item.format);
    return true;
}

bool CGridCtrl::GetItem(GridItem& item) const
{
    // Reads through the grid getters, so no cell is created, unset fields come back as grid
    // defaults and State includes the derived focus and selection flags.
    if (!IsValid(item.row, item.col)) return false;
    if (item.mask & GridItem::Text) item.text = ItemTextRef(item.row, item.col);
    if (item.mask & GridItem::Image) item.image = GetItemImage(item.row, item.col);
    if (item.mask & GridItem::Data) item.data = GetItemData(item.row, item.col);
    if (item.mask & GridItem::State) item.state = GetItemState(item.row, item.col);
    if (item.mask & GridItem::BackColour) item.bkColour = GetItemBkColour(item.row, item.col);
    if (item.mask & GridItem::TextColour) item.fgColour = GetItemFgColour(item.row, item.col);
    if (item.mask & GridItem::Format) item.format = GetItemFormat(item.row, item.col);
    return true;
}

bool CGridCtrl::SetItemText(int nRow, int nCol, const std::string& text)
{
    if (!IsValid(nRow, nCol)) return false;
    // An empty text into a cell never written needs no cell.
    if (text.empty() && !FindCell(nRow, nCol)) return true;
    GetCell(nRow, nCol)->SetText(text);
    return true;
}

std::string CGridCtrl::GetItemText(int nRow, int nCol) const
{
    // Returns a copy; ItemTextRef avoids it.
    return ItemTextRef(nRow, nCol);
}

const std::string& CGridCtrl::ItemTextRef(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    // A cell never written reads as the shared empty string.
    return cell ? cell->GetText() : kEmpty;
}

bool CGridCtrl::SetItemData(int nRow, int nCol, CObject* data)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetData(data);
    return true;
}

CObject* CGridCtrl::GetItemData(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    return cell ? cell->GetData() : nullptr;
}

std::uint64_t CGridCtrl::GetItemDataSerial(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    // 0 when the cell was never created.
    return cell ? cell->GetDataSerial() : 0;
}

bool CGridCtrl::SetItemState(int nRow, int nCol, unsigned state)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetState(state);
    return true;
}

unsigned CGridCtrl::GetItemState(int nRow, int nCol) const
{
    // Focused and selected are derived each time, not stored: e.g. a never-written cell under
    // focus inside the selection returns GVIS_FOCUSED | GVIS_SELECTED.
    if (!IsValid(nRow, nCol)) return 0;
    const CGridCell* cell = FindCell(nRow, nCol);
    unsigned state = cell ? cell->GetState() : 0;
    if (m_idFocus == CCellID(nRow, nCol)) state |= GVIS_FOCUSED;
    if (IsCellSelected(nRow, nCol)) state |= GVIS_SELECTED;
    return state;
}

bool CGridCtrl::SetItemFormat(int nRow, int nCol, unsigned format)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetFormat(format);
    return true;
}

unsigned CGridCtrl::GetItemFormat(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    // Only a format the cell set itself wins; otherwise the default cell of its region answers.
    // E.g. with 1 fixed row and 1 fixed column, (0, 3) uses slot 1, the centred format.
    if (cell && cell->HasOwnFormat()) return cell->GetFormat();
    return GetDefaultCell(nRow < m_nFixedRows, nCol < m_nFixedCols)->GetFormat();
}

bool CGridCtrl::SetItemImage(int nRow, int nCol, int image)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetImage(image);
    return true;
}

int CGridCtrl::GetItemImage(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    // -1 means no image.
    return cell ? cell->GetImage() : -1;
}

bool CGridCtrl::SetItemFgColour(int nRow, int nCol, GridColour colour)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetTextClr(colour);
    return true;
}

GridColour CGridCtrl::GetItemFgColour(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    // A never-created cell reports the default colour marker instead of a concrete colour.
    return cell ? cell->GetTextClr() : GridColour::Default();
}

bool CGridCtrl::SetItemBkColour(int nRow, int nCol, GridColour colour)
{
    CGridCell* cell = GetCell(nRow, nCol);
    if (!cell) return false;
    cell->SetBackClr(colour);
    return true;
}

GridColour CGridCtrl::GetItemBkColour(int nRow, int nCol) const
{
    const CGridCell* cell = FindCell(nRow, nCol);
    return cell ? cell->GetBackClr() : GridColour::Default();
}

// ---------------------------------------------------------------------------
// Switches

void CGridCtrl::SetListMode(bool bEnableListMode)
{
    // List mode changes the shape of a selection, so the old one is dropped.
    m_bListMode = bEnableListMode;
    ResetSelectedRange();
    Invalidate();
}

void CGridCtrl::EnableSelection(bool bEnable)
{
    m_bEnableSelection = bEnable;
    ResetSelectedRange();
}

// ---------------------------------------------------------------------------
// Merged blocks

bool CGridCtrl::MergeBlock(int nRow, int nCol, int nExtraCols, int nExtraRows, int nTag, bool header)
{
    // Both extents must be non-negative and both corners inside the grid.
    if (nExtraCols < 0 || nExtraRows < 0) return false;
    const int lastRow = nRow + nExtraRows;
    const int lastCol = nCol + nExtraCols;
    if (!IsValid(nRow, nCol) || !IsValid(lastRow, lastCol)) return false;
    // A heading merge must end on a fixed cell; a body merge must start on a non-fixed one.
    if (header ? !IsCellFixed(lastRow, lastCol) : IsCellFixed(nRow, nCol)) return false;
    // Blocks may not overlap: any cell already covered or already owning a block refuses the
    // merge.
    for (int r = nRow; r <= lastRow; ++r)
        for (int c = nCol; c <= lastCol; ++c) {
            const CGridCell* cell = FindCell(r, c);
            if (cell && (cell->m_bCovered || cell->m_nExtraRows > 0 || cell->m_nExtraCols > 0)) return false;
        }
    // A one-cell heading merge succeeds with no change; a one-cell body merge goes on, so the
    // owner still gets its tag.
    if (header && nExtraCols == 0 && nExtraRows == 0) return true;

    // The owner keeps the extents; every other cell stores the owner's position and the covered
    // flag. NotLast flags mark a neighbour in the block to the right or below: in a block at (1,1)
    // with 2 extra columns and 1 extra row, (1,3) and (2,3) have no NotLastCol, (2,1) to (2,3) no
    // NotLastRow.
    CGridCell* owner = GetCell(nRow, nCol);
    if (nExtraRows > 0) {
        owner->m_bNotLastRow = 1;
        owner->m_nExtraRows = nExtraRows;
    }
    if (nExtraCols > 0) {
        owner->m_bNotLastCol = 1;
        owner->m_nExtraCols = nExtraCols;
    }
    // Only body blocks carry a tag.
    if (!header) owner->m_nMergeTag = nTag;
    for (int i = 0; i <= nExtraRows; ++i)
        for (int j = 0; j <= nExtraCols; ++j) {
            if (i == 0 && j == 0) continue;
            CGridCell* cell = GetCell(nRow + i, nCol + j);
            cell->m_nOwnerRow = nRow;
            cell->m_nOwnerCol = nCol;
            cell->m_bCovered = 1;
            if (!header) cell->m_nMergeTag = nTag;
            if (j < nExtraCols) cell->m_bNotLastCol = 1;
            if (i < nExtraRows) cell->m_bNotLastRow = 1;
        }
    // RedrawCell widens to the whole block through GetMergedRange.
    RedrawCell(nRow, nCol);
    return true;
}

void CGridCtrl::MergeCells(int nRow, int nCol, int nExtraCols, int nExtraRows, int nTag)
{
    MergeBlock(nRow, nCol, nExtraCols, nExtraRows, nTag, false);
}

void CGridCtrl::MergeHeaderCells(int nRow, int nCol, int nExtraCols, int nExtraRows)
{
    MergeBlock(nRow, nCol, nExtraCols, nExtraRows, 0, true);
}

CCellID CGridCtrl::GetMergeOwner(int nRow, int nCol) const
{
    // A cell not covered is its own owner.
    const CGridCell* cell = FindCell(nRow, nCol);
    if (!cell || !cell->m_bCovered) return {nRow, nCol};
    // Block fields are absolute and nothing moves them when rows come and go; a
    // covered cell whose owner no longer spans it stands on its own.
    const int orow = cell->m_nOwnerRow;
    const int ocol = cell->m_nOwnerCol;
    const CGridCell* owner = FindCell(orow, ocol);
    // E.g. a cell claiming owner (2,2) with one extra row but asked about at (4,2) is past row 3,
    // so it answers for itself.
    if (!owner || owner->m_bCovered || nRow < orow || nCol < ocol || nRow > orow + owner->m_nExtraRows ||
        nCol > ocol + owner->m_nExtraCols)
        return {nRow, nCol};
    return {orow, ocol};
}

CCellRange CGridCtrl::GetMergedRange(int nRow, int nCol) const
{
    // Out of range gives an empty range.
    if (!IsValid(nRow, nCol)) return {};
    const CCellID o = GetMergeOwner(nRow, nCol);
    const CGridCell* owner = FindCell(o.row, o.col);
    // No owner cell, or an owner that is itself covered, leaves the cell as a block of one.
    if (!owner || owner->m_bCovered) return {nRow, nCol, nRow, nCol};
    // Extents are clipped to the current grid, since rows or columns may have gone since the
    // merge.
    const int lastRow = std::min(GetRowCount() - 1, o.row + owner->m_nExtraRows);
    const int lastCol = std::min(GetColumnCount() - 1, o.col + owner->m_nExtraCols);
    return {o.row, o.col, lastRow, lastCol};
}

// ---------------------------------------------------------------------------
// Printer font

bool CGridCtrl::SetPrintFont(const std::string& face, int nPointSizeTenths, int nStyle)
{
    // An empty face falls back to a fixed default face; a negative size becomes 0 and the height
    // is derived from the size.
    m_printFont.face = face.empty() ? std::string("宋体") : face;
    m_printFont.pointSizeTenths = std::max(nPointSizeTenths, 0);
    m_printFont.height = PrintFontHeight(m_printFont.pointSizeTenths);
    // Style bits: 1 bold, 2 italic, 4 underline, so 5 gives bold underlined.
    m_printFont.bold = (nStyle & 1) != 0;
    m_printFont.italic = (nStyle & 2) != 0;
    m_printFont.underline = (nStyle & 4) != 0;
    m_bHasPrintFont = true;
    return true;
}

// ---------------------------------------------------------------------------
// Focus and selection

void CGridCtrl::SetFocusCell(int nRow, int nCol)
{
    // Invalid coordinates clear focus. The selection is rebuilt before any redraw so the repaint
    // shows it; both old and new rows are redrawn whole.
    const CCellID old = m_idFocus;
    m_idFocus = IsValid(nRow, nCol) ? CCellID(nRow, nCol) : CCellID();
    SelectFocus();
    if (old.IsValid()) RedrawRow(old.row);
    if (m_idFocus.IsValid()) {
        RedrawRow(m_idFocus.row);
        EnsureVisible(m_idFocus.row, m_idFocus.col);
    }
}

void CGridCtrl::SelectFocus()
{
    // With selection off or no focus the selection is empty.
    if (!m_bEnableSelection || !m_idFocus.IsValid()) {
        m_selection = CCellRange();
        return;
    }
    // In list mode the selection is the focus row's non-fixed columns: focus (5,2) with 1 fixed
    // and 6 columns gives (5,1)-(5,5).
    if (m_bListMode)
        m_selection = CCellRange(m_idFocus.row, m_nFixedCols, m_idFocus.row, std::max(m_nFixedCols, GetColumnCount() - 1));
    else
        m_selection = CCellRange();  // the focus frame marks a single cell
}

void CGridCtrl::SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol)
{
    SetSelectedRange(CCellRange(nMinRow, nMinCol, nMaxRow, nMaxCol));
}

void CGridCtrl::SetSelectedRange(const CCellRange& range)
{
    // Only the max corner is checked against the grid; a failed check clears the selection.
    if (!m_bEnableSelection || !range.IsValid() || !IsValid(range.GetMaxRow(), range.GetMaxCol())) {
        m_selection = CCellRange();
    } else if (m_bSingleRowSelection && range.GetRowSpan() > 1) {
        m_selection = CCellRange(range.GetMinRow(), range.GetMinCol(), range.GetMinRow(), range.GetMaxCol());
    } else {
        m_selection = range;
    }
    Invalidate();
}

void CGridCtrl::ResetSelectedRange()
{
    m_selection = CCellRange();
    Invalidate();
}

bool CGridCtrl::IsCellSelected(int nRow, int nCol) const
{
    return m_selection.InRange(nRow, nCol);
}

void CGridCtrl::EnsureVisible(int nRow, int nCol)
{
    if (!IsValid(nRow, nCol)) return;
    // While a hold is active only the last request is kept, to be replayed on release.
    if (m_nScrollHolds > 0) {
        m_idHeldVisible = CCellID(nRow, nCol);
        return;
    }
    if (m_pObserver) m_pObserver->GridEnsureVisible(nRow, nCol);
}

void CGridCtrl::ReleaseScrollHold()
{
    // Each call removes one hold; only the call that brings the count to zero or below replays the
    // kept cell.
    if (--m_nScrollHolds > 0) return;
    const CCellID cell = m_idHeldVisible;
    m_idHeldVisible = CCellID();
    if (cell.IsValid()) EnsureVisible(cell.row, cell.col);
}

// ---------------------------------------------------------------------------
// Geometry

CCellID CGridCtrl::GetTopleftNonFixedCell() const
{
    return {m_nTopRow, m_nLeftCol};
}

void CGridCtrl::SetScrollPosition(int nTopRow, int nLeftCol)
{
    // Scroll origins stay within [fixed, last], as in SetColumnCount.
    m_nTopRow = std::clamp(nTopRow, m_nFixedRows, std::max(m_nFixedRows, GetRowCount() - 1));
    m_nLeftCol = std::clamp(nLeftCol, m_nFixedCols, std::max(m_nFixedCols, GetColumnCount() - 1));
}

int CGridCtrl::GetFixedRowHeight() const
{
    int h = 0;
    // The r < rows guard keeps a fixed count above the row count from reading past the end.
    for (int r = 0; r < m_nFixedRows && r < GetRowCount(); ++r) h += RowAt(r)->height;
    return h;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int w = 0;
    for (int c = 0; c < m_nFixedCols && c < GetColumnCount(); ++c) w += m_colWidths[static_cast<std::size_t>(c)];
    return w;
}

int CGridCtrl::GetVirtualHeight() const
{
    int h = 0;
    // Sums every row, fixed ones included.
    for (const auto& row : m_rows) h += row->height;
    return h;
}

int CGridCtrl::GetVirtualWidth() const
{
    int w = 0;
    for (int width : m_colWidths) w += width;
    return w;
}

// Fixed columns count from 0. Scrollable ones count from the fixed edge at m_nLeftCol, and columns
// scrolled away get offsets left of that edge: widths 50 (fixed), 80, 90, 100 with left column 2
// give column 3 at 140 and column 1 at -30.
int CGridCtrl::ColumnLeft(int nCol) const
{
    if (nCol < m_nFixedCols) {
        int x = 0;
        for (int c = 0; c < nCol; ++c) x += m_colWidths[static_cast<std::size_t>(c)];
        return x;
    }
    int x = GetFixedColumnWidth();
    if (nCol >= m_nLeftCol) {
        for (int c = m_nLeftCol; c < nCol; ++c) x += m_colWidths[static_cast<std::size_t>(c)];
    } else {
        for (int c = nCol; c < m_nLeftCol; ++c) x -= m_colWidths[static_cast<std::size_t>(c)];
    }
    return x;
}

// Same scheme as ColumnLeft, with rows and m_nTopRow.
int CGridCtrl::RowTop(int nRow) const
{
    if (nRow < m_nFixedRows) {
        int y = 0;
        for (int r = 0; r < nRow; ++r) y += RowAt(r)->height;
        return y;
    }
    int y = GetFixedRowHeight();
    if (nRow >= m_nTopRow) {
        for (int r = m_nTopRow; r < nRow; ++r) y += RowAt(r)->height;
    } else {
        for (int r = nRow; r < m_nTopRow; ++r) y -= RowAt(r)->height;
    }
    return y;
}

bool CGridCtrl::GetCellRect(int nRow, int nCol, GridRect& rect) const
{
    if (!IsValid(nRow, nCol)) return false;
    // Scrollable rows and columns above or left of the scroll origin have no rect; those past the
    // bottom or right still get one outside the client area.
    if (nRow >= m_nFixedRows && nRow < m_nTopRow) return false;
    if (nCol >= m_nFixedCols && nCol < m_nLeftCol) return false;
    rect.left = ColumnLeft(nCol);
    rect.top = RowTop(nRow);
    rect.right = rect.left + m_colWidths[static_cast<std::size_t>(nCol)];
    rect.bottom = rect.top + RowAt(nRow)->height;
    return true;
}

bool CGridCtrl::GetCellRangeRect(const CCellRange& range, GridRect& rect) const
{
    GridRect first, last;
    if (!range.IsValid() || !GetCellRect(range.GetMinRow(), range.GetMinCol(), first) ||
        !GetCellRect(range.GetMaxRow(), range.GetMaxCol(), last))
        return false;
    // Spans from the first corner's top-left to the last corner's bottom-right; fails if either
    // corner is scrolled away.
    rect = {first.left, first.top, last.right, last.bottom};
    return true;
}

bool CGridCtrl::GetMergedCellRect(int nRow, int nCol, GridRect& rect) const
{
    const CCellRange block = GetMergedRange(nRow, nCol);
    if (!block.IsValid()) return false;
    // The block is painted from its first cell in view: a part that scrolled away
    // under the fixed rows or columns is left out, so its text stays readable.
    int firstRow = block.GetMinRow();
    int firstCol = block.GetMinCol();
    // Only the scrollable part is trimmed, so a heading block keeps its full size. E.g. a block
    // over rows 3-6 with top row 5 is drawn from row 5 down to row 6.
    if (firstRow >= m_nFixedRows) firstRow = std::max(firstRow, m_nTopRow);
    if (firstCol >= m_nFixedCols) firstCol = std::max(firstCol, m_nLeftCol);
    // The whole block is scrolled away.
    if (firstRow > block.GetMaxRow() || firstCol > block.GetMaxCol()) return false;
    rect.left = ColumnLeft(firstCol);
    rect.top = RowTop(firstRow);
    const int lastRow = block.GetMaxRow();
    const int lastCol = block.GetMaxCol();
    rect.right = ColumnLeft(lastCol) + m_colWidths[static_cast<std::size_t>(lastCol)];
    rect.bottom = RowTop(lastRow) + RowAt(lastRow)->height;
    return true;
}

CCellID CGridCtrl::GetCellFromPt(GridPoint pt) const
{
    // Points left of or above the client origin hit nothing.
    if (pt.x < 0 || pt.y < 0) return {};
    const int rows = GetRowCount();
    const int cols = GetColumnCount();
    int col = -1;
    int x = 0;
    // Fixed columns are scanned first from x = 0, then scrollable columns from m_nLeftCol,
    // continuing the same running x.
    for (int c = 0; c < m_nFixedCols && c < cols; ++c) {
        x += m_colWidths[static_cast<std::size_t>(c)];
        if (pt.x < x) { col = c; break; }
    }
    for (int c = m_nLeftCol; col < 0 && c < cols; ++c) {
        x += m_colWidths[static_cast<std::size_t>(c)];
        if (pt.x < x) col = c;
    }
    int row = -1;
    int y = 0;
    for (int r = 0; r < m_nFixedRows && r < rows; ++r) {
        y += RowAt(r)->height;
        if (pt.y < y) { row = r; break; }
    }
    for (int r = m_nTopRow; row < 0 && r < rows; ++r) {
        y += RowAt(r)->height;
        if (pt.y < y) row = r;
        // The scan stops once the running height passes the client height by 4096, so a point far
        // below the view finds no row.
        if (m_clientSize.cy > 0 && y > m_clientSize.cy + 4096) break;
    }
    if (row < 0 || col < 0) return {};
    // A hit inside a merged block reports the block's owner.
    return GetMergeOwner(row, col);
}

// ---------------------------------------------------------------------------
// Redraw

void CGridCtrl::RedrawCell(int nRow, int nCol)
{
    // Repaints the whole merged block containing the cell.
    if (m_pObserver && IsValid(nRow, nCol)) m_pObserver->GridRedraw(GetMergedRange(nRow, nCol));
}

void CGridCtrl::RedrawRow(int nRow)
{
    if (m_pObserver && nRow >= 0 && nRow < GetRowCount() && GetColumnCount() > 0)
        m_pObserver->GridRedraw(CCellRange(nRow, 0, nRow, GetColumnCount() - 1));
}

void CGridCtrl::Invalidate()
{
    // Sends the default range rather than a cell range, as CellModified does.
    if (m_pObserver) m_pObserver->GridRedraw(CCellRange());
}

void CGridCtrl::CellModified(const CGridCell*)
{
    // The cell argument is not used; any change repaints through the default range.
    if (m_pObserver) m_pObserver->GridRedraw(CCellRange());
}

GridPoint CGridCtrl::ClientToScreen(GridPoint client) const
{
    // Without an observer the point comes back unchanged.
    return m_pObserver ? m_pObserver->GridClientToScreen(client) : client;
}

// ---------------------------------------------------------------------------
// In-place editing

bool CGridCtrl::OnEditCell(int nRow, int nCol, GridPoint point, const std::string& typed)
{
    // Refused while an edit is open. Both the clicked cell and its block owner must be editable;
    // the owner is brought into view before its rect is taken, and OnBeginEditCell may still veto
    // before the cell opens its editor.
    if (m_bEditing) return false;
    if (!IsCellEditable(nRow, nCol)) return false;
    const CCellID owner = GetMergeOwner(nRow, nCol);
    if (!IsCellEditable(owner.row, owner.col)) return false;
    EnsureVisible(owner.row, owner.col);
    GridRect rect;
    if (!GetMergedCellRect(owner.row, owner.col, rect)) return false;
    if (!OnBeginEditCell(owner.row, owner.col)) return false;
    CGridCell* cell = GetCell(owner.row, owner.col);
    return cell && cell->Edit(owner.row, owner.col, rect, point, typed);
}

bool CGridCtrl::OpenInPlaceEditor(const GridEditRequest& request)
{
    // One edit at a time, on a valid cell; the request is kept for CommitEdit.
    if (m_bEditing || !IsValid(request.row, request.col)) return false;
    m_edit = request;
    m_bEditing = true;
    if (m_pObserver) m_pObserver->GridEditStarted();
    return true;
}

GridEndEdit CGridCtrl::CommitEdit(const std::string& text, GridKey key)
{
    GridEndEdit ended;
    // With no open edit the returned result keeps its defaults and nothing changes.
    if (!m_bEditing) return ended;
    // The edit is closed before any checking, so a handler run later can open a new one.
    m_bEditing = false;
    ended.valid = true;
    ended.row = m_edit.row;
    ended.col = m_edit.col;
    ended.text = text;
    // typed keeps the raw text even if the check rewrites text.
    ended.typed = text;
    ended.key = key;
    ended.changed = text != m_edit.text;
    if (ended.changed) {
        // Only what the person changed is checked: a text read from a file
        // keeps what it holds.
        // A figure, formula or code cell reads what an input method gives
        // in full width as its ASCII form, and shows that form.
        const bool textCell = IsTextCell(ended.row, ended.col);
        TypedTextCheck check =
            CheckTypedText(ReadsAsciiForms(ended.row, ended.col) ? AsciiForms(text) : text, textCell);
        ended.notice = std::move(check.message);
        ended.textRefused = !check.accepted;
        ended.text = check.accepted ? std::move(check.text) : m_edit.text;
        // E.g. original "12", entry "13": accepted gives changed; refused restores "12", so
        // changed is false and only the notice is kept.
        ended.changed = ended.text != m_edit.text;
    }
    // Only a real change writes the cell and marks it modified.
    if (ended.changed) {
        if (CGridCell* cell = GetCell(ended.row, ended.col)) {
            cell->SetText(ended.text);
            cell->m_nState |= GVIS_MODIFIED;
        }
    }
    // The cell is repainted whether or not its text changed.
    RedrawCell(ended.row, ended.col);
    return ended;
}

std::string CGridCtrl::AsTyped(const std::string& text) const
{
    // Inside OnEndEditCell m_strEndedTyped holds the raw entry; a text that differs from it but
    // equals its ASCII form is answered with the raw entry. Elsewhere it holds the outer value.
    const bool spelledOtherwise =
        !m_strEndedTyped.empty() && text != m_strEndedTyped && AsciiForms(m_strEndedTyped) == text;
    return spelledOtherwise ? m_strEndedTyped : text;
}

bool CGridCtrl::IsTextCell(int, int) const
{
    // Every cell counts as a text cell here.
    return true;
}

void CGridCtrl::FinishEndEdit(const GridEndEdit& ended)
{
    // Order: focus moves on, the notice is shown, then the end-edit hook runs.
    if (!ended.valid) return;
    switch (ended.key) {
    case GridKey::Tab: case GridKey::BackTab: case GridKey::Up: case GridKey::Down:
        // Focus moves only if it still sits on the edited cell.
        if (m_idFocus == CCellID(ended.row, ended.col)) MoveFocus(ended.key);
        break;
    default:
        break;
    }
    if (!ended.notice.empty())
        if (IPrompts* prompts = GetPrompts())
            prompts->Message(ended.notice, {}, ended.textRefused ? IPrompts::IconWarning : IPrompts::IconInformation);
    // A handler may end another edit while it runs: each sees its own text.
    struct TypedScope {
        std::string& slot;
        std::string outer;
        // Restores the outer text when FinishEndEdit returns or unwinds, so nested end-edits each
        // see their own.
        ~TypedScope() { slot = std::move(outer); }
    } typed{m_strEndedTyped, std::exchange(m_strEndedTyped, ended.typed)};
    OnEndEditCell(ended.row, ended.col, ended.text, ended.changed);
}

void CGridCtrl::EndEditing(const std::string& text, GridKey key)
{
    // Commit first, then notify, so handlers see the cell already written.
    FinishEndEdit(CommitEdit(text, key));
}

void CGridCtrl::CancelEditing()
{
    // Sending back the original text makes changed false, so no check runs and the cell is
    // untouched.
    if (m_bEditing) EndEditing(m_edit.text, GridKey::Escape);
}

// ---------------------------------------------------------------------------
// Keyboard moves

int CGridCtrl::NextVisibleColumn(int nCol, int step) const
{
    // Zero-width columns are skipped and the scan stops at the fixed boundary or the end; -1 if
    // none. From column 2 stepping -1 with 1 fixed column and column 1 at width 0, the result is
    // -1.
    for (int c = nCol + step; c >= m_nFixedCols && c < GetColumnCount(); c += step)
        if (m_colWidths[static_cast<std::size_t>(c)] > 0) return c;
    return -1;
}

int CGridCtrl::NextVisibleRow(int nRow, int step) const
{
    // Same as NextVisibleColumn, for rows with height above 0.
    for (int r = nRow + step; r >= m_nFixedRows && r < GetRowCount(); r += step)
        if (RowAt(r)->height > 0) return r;
    return -1;
}

int CGridCtrl::PageRows() const
{
    // Counts rows from the top row that fit whole below the headings: client 200, headings 20,
    // rows of 30 give 6. Never less than 1.
    const int height = m_clientSize.cy - GetFixedRowHeight();
    int rows = 0;
    int y = 0;
    for (int r = m_nTopRow; r < GetRowCount(); ++r) {
        y += RowAt(r)->height;
        if (y > height) break;
        ++rows;
    }
    return std::max(1, rows);
}

void CGridCtrl::MoveFocus(GridKey key)
{
    // Needs at least one scrollable row and column.
    if (GetRowCount() <= m_nFixedRows || GetColumnCount() <= m_nFixedCols) return;
    if (!m_idFocus.IsValid()) {
        // With no focus, any move key focuses the first visible body cell.
        const int r = NextVisibleRow(m_nFixedRows - 1, 1);
        const int c = NextVisibleColumn(m_nFixedCols - 1, 1);
        if (r >= 0 && c >= 0) SetFocusCell(GetMergeOwner(r, c));
        return;
    }
    // Moves start from the edge of the focus block, so focus leaves a merged block in one step.
    const CCellRange block = GetMergedRange(m_idFocus.row, m_idFocus.col);
    int row = m_idFocus.row;
    int col = m_idFocus.col;
    switch (key) {
    case GridKey::Right: col = NextVisibleColumn(block.GetMaxCol(), 1); break;
    case GridKey::Left: col = NextVisibleColumn(block.GetMinCol(), -1); break;
    case GridKey::Down: row = NextVisibleRow(block.GetMaxRow(), 1); break;
    case GridKey::Up: row = NextVisibleRow(block.GetMinRow(), -1); break;
    case GridKey::Tab:
        col = NextVisibleColumn(block.GetMaxCol(), 1);
        if (col < 0) {
            // Tab past the last column wraps to the next row's first; on the last row row becomes
            // -1 and focus stays.
            row = NextVisibleRow(block.GetMaxRow(), 1);
            col = NextVisibleColumn(m_nFixedCols - 1, 1);
        }
        break;
    case GridKey::BackTab:
        col = NextVisibleColumn(block.GetMinCol(), -1);
        if (col < 0) {
            row = NextVisibleRow(block.GetMinRow(), -1);
            // Starting at the column count makes the scan begin at the last column.
            col = NextVisibleColumn(GetColumnCount(), -1);
        }
        break;
    case GridKey::Home: col = NextVisibleColumn(m_nFixedCols - 1, 1); break;
    case GridKey::End: col = NextVisibleColumn(GetColumnCount(), -1); break;
    case GridKey::PageDown:
    case GridKey::PageUp: {
        const int step = key == GridKey::PageDown ? 1 : -1;
        int target = row;
        // Moves up to one page of visible rows, stopping early at the edge.
        for (int n = PageRows(); n > 0; --n) {
            const int next = NextVisibleRow(target, step);
            if (next < 0) break;
            target = next;
        }
        row = target;
        break;
    }
    default: return;
    }
    // Either coordinate -1 means there was nowhere to go.
    if (row < 0 || col < 0) return;
    SetFocusCell(GetMergeOwner(row, col));
}

// ---------------------------------------------------------------------------
// Input

void CGridCtrl::MouseMove(GridPoint point)
{
    PreTranslateInput(GridInput::MouseMove, point);
}

void CGridCtrl::LButtonDown(GridPoint point)
{
    PreTranslateInput(GridInput::LButtonDown, point);
    const CCellID hit = GetCellFromPt(point);
    m_idPressed = hit;
    // Fixed cells take no focus. Focus is set before the cell's OnClick, which gets the point
    // relative to its block's rect; a second click on the already focused cell starts an edit.
    if (hit.IsValid() && !IsCellFixed(hit.row, hit.col)) {
        const bool wasFocus = m_idFocus == hit;
        SetFocusCell(hit);
        bool taken = false;
        GridRect rect;
        if (GetMergedCellRect(hit.row, hit.col, rect)) {
            if (CGridCell* cell = GetCell(hit.row, hit.col))
                taken = cell->OnClick({point.x - rect.left, point.y - rect.top}, {rect.Width(), rect.Height()});
        }
        // The click may have changed the rows (an expand box): edit only a cell
        // that is still the one clicked.
        if (!taken && wasFocus && m_idFocus == hit && GetCellFromPt(point) == hit)
            OnEditCell(hit.row, hit.col, point, {});
    }
    OnLButtonDown(point);
}

void CGridCtrl::LButtonUp(GridPoint point)
{
    PreTranslateInput(GridInput::LButtonUp, point);
    OnLButtonUp(point);
}

void CGridCtrl::LButtonDblClk(GridPoint point)
{
    PreTranslateInput(GridInput::LButtonDblClk, point);
    const CCellID hit = GetCellFromPt(point);
    // A double click edits only the focused cell.
    if (hit.IsValid() && hit == m_idFocus && !m_bEditing) OnEditCell(hit.row, hit.col, point, {});
    OnLButtonDblClk(point);
}

void CGridCtrl::RButtonDown(GridPoint point)
{
    PreTranslateInput(GridInput::RButtonDown, point);
    const CCellID hit = GetCellFromPt(point);
    // A right click only moves focus.
    if (hit.IsValid() && !IsCellFixed(hit.row, hit.col) && hit != m_idFocus) SetFocusCell(hit);
}

void CGridCtrl::MButtonDown(GridPoint point)
{
    PreTranslateInput(GridInput::MButtonDown, point);
}

void CGridCtrl::MButtonUp(GridPoint point)
{
    PreTranslateInput(GridInput::MButtonUp, point);
}

void CGridCtrl::RButtonUp(GridPoint point)
{
    PreTranslateInput(GridInput::RButtonUp, point);
    OnRButtonUp(point);
}

void CGridCtrl::ContextMenu(GridPoint point, bool fromKeyboard)
{
    // A menu opened from the keyboard uses a fixed point near the client origin.
    if (fromKeyboard) point = {5, 5};
    PreTranslateInput(GridInput::ContextMenu, point);
    OnContextMenu(ClientToScreen(point));
}

void CGridCtrl::KeyDown(GridKey key, const std::string& typed)
{
    // Navigation keys move focus; a first byte at or above 0x20 and not 0x7f starts an edit seeded
    // with the typed text. OnKeyDown is called even while editing.
    PreTranslateInput(GridInput::KeyDown, {});
    if (!m_bEditing) {
        switch (key) {
        case GridKey::Left: case GridKey::Right: case GridKey::Up: case GridKey::Down:
        case GridKey::Home: case GridKey::End: case GridKey::PageUp: case GridKey::PageDown:
        case GridKey::Tab: case GridKey::BackTab:
            MoveFocus(key);
            break;
        default:
            if (!typed.empty() && static_cast<unsigned char>(typed[0]) >= 0x20 && typed[0] != 0x7f &&
                m_idFocus.IsValid())
                OnEditCell(m_idFocus.row, m_idFocus.col, {}, typed);
            break;
        }
    }
    OnKeyDown(key, typed);
}

void CGridCtrl::KeyUp(GridKey key)
{
    PreTranslateInput(GridInput::KeyUp, {});
    OnKeyUp(key);
}

GridDropEffect CGridCtrl::DragEnter(GridPoint point)
{
    // Drag handling is left to the hooks.
    return OnDragEnter(point);
}

GridDropEffect CGridCtrl::DragOver(GridPoint point)
{
    return OnDragOver(point);
}

void CGridCtrl::DragLeave()
{
    OnDragLeave();
}

bool CGridCtrl::Drop(GridPoint point)
{
    const CCellID hit = GetCellFromPt(point);
    // A drop on a body cell focuses it before OnDrop runs.
    if (hit.IsValid() && !IsCellFixed(hit.row, hit.col)) SetFocusCell(hit);
    return OnDrop(point);
}

// ---------------------------------------------------------------------------
// Notifications: the plain grid does nothing more

void CGridCtrl::PreTranslateInput(GridInput, GridPoint) {}
// Allows every edit; the other hooks do nothing, drag hooks return None and OnDrop refuses.
bool CGridCtrl::OnBeginEditCell(int, int) { return true; }
void CGridCtrl::OnEndEditCell(int, int, const std::string&, bool) {}
void CGridCtrl::OnLButtonDown(GridPoint) {}
void CGridCtrl::OnLButtonUp(GridPoint) {}
void CGridCtrl::OnLButtonDblClk(GridPoint) {}
void CGridCtrl::OnRButtonUp(GridPoint) {}
void CGridCtrl::OnContextMenu(GridPoint) {}
void CGridCtrl::OnKeyDown(GridKey, const std::string&) {}
void CGridCtrl::OnKeyUp(GridKey) {}
GridDropEffect CGridCtrl::OnDragEnter(GridPoint) { return GridDropEffect::None; }
GridDropEffect CGridCtrl::OnDragOver(GridPoint) { return GridDropEffect::None; }
void CGridCtrl::OnDragLeave() {}
bool CGridCtrl::OnDrop(GridPoint) { return false; }

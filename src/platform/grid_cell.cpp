/*
 * Implements the grid's cell classes: a registry that finds a cell class by name, the plain cell,
 * and check and combo cells derived from it. A cell's setters call Changed, which reports to the
 * owning grid through CellModified; a cell with no grid changes silently. Unset properties fall
 * back first to a default cell of the grid and then to fixed values. Edit fills a GridEditRequest
 * and hands it to the grid's OpenInPlaceEditor, which records it and tells the window; a check
 * cell opens no editor and toggles on a click instead.
 */
#include "platform/grid_cell.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/archive.h"
#include "platform/grid.h"

namespace {

// A function-local static is built on its first call, so registering works whatever order static
// initialisers run in; std::less<> lets find take a string_view without building a std::string.
std::map<std::string, const CGridCellClass*, std::less<>>& CellClasses()
{
    static std::map<std::string, const CGridCellClass*, std::less<>> classes;
    return classes;
}

// kDefaultMargin applies when neither the cell nor the default cell sets a margin; kCheckSide is
// the largest side of a check box in pixels.
constexpr int kDefaultMargin = 3;
constexpr int kCheckSide = 13;

}  // namespace

// A null class or one without a name is refused; registering a second class under the same name
// replaces the first.
bool RegisterGridCellClass(const CGridCellClass* cls)
{
    if (!cls || !cls->m_lpszClassName) return false;
    CellClasses()[cls->m_lpszClassName] = cls;
    return true;
}

// Gives nullptr for a name nobody registered.
const CGridCellClass* CGridCellClass::FromName(std::string_view name)
{
    const auto& classes = CellClasses();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

KV_IMPLEMENT_GRIDCELL(CGridCell)
KV_IMPLEMENT_GRIDCELL(CGridCellCheck)
KV_IMPLEMENT_GRIDCELL(CGridCellCombo)

// ---------------------------------------------------------------------------
// CGridCell

CGridCell::CGridCell()
{
    // Inside a constructor this resolves to CGridCell's own Reset, so no derived cell's fields are
    // reset here.
    CGridCell::Reset();
}

void CGridCell::Reset()
{
    // A margin or image of -1 and m_bFormatSet false mean unset: GetMargin, GetFormat and Draw
    // then take the default cell's value.
    m_bNotLastCol = m_bNotLastRow = m_bCovered = m_nMergeTag = 0;
    m_nExtraRows = m_nExtraCols = m_nOwnerRow = m_nOwnerCol = 0;
    m_strText.clear();
    m_pData = nullptr;
    m_nDataSerial = 0;
    m_nState = 0;
    m_nFormat = 0;
    m_bFormatSet = false;
    m_nMargin = -1;
    m_nImage = -1;
    m_crFg = GridColour::Default();
    m_crBg = GridColour::Default();
}

// Copies every CGridCell property, block fields included, then reports once; m_pGrid and a derived
// class's own fields such as the check state or the options are not copied.
void CGridCell::CopyPropertiesFrom(const CGridCell& o)
{
    m_bNotLastCol = o.m_bNotLastCol;
    m_bNotLastRow = o.m_bNotLastRow;
    m_bCovered = o.m_bCovered;
    m_nMergeTag = o.m_nMergeTag;
    m_nExtraRows = o.m_nExtraRows;
    m_nExtraCols = o.m_nExtraCols;
    m_nOwnerRow = o.m_nOwnerRow;
    m_nOwnerCol = o.m_nOwnerCol;
    m_strText = o.m_strText;
    m_pData = o.m_pData;
    m_nDataSerial = o.m_nDataSerial;
    m_nState = o.m_nState;
    m_nFormat = o.m_nFormat;
    m_bFormatSet = o.m_bFormatSet;
    m_nMargin = o.m_nMargin;
    m_nImage = o.m_nImage;
    m_crFg = o.m_crFg;
    m_crBg = o.m_crBg;
    Changed();
}

void CGridCell::Changed()
{
    if (m_pGrid) m_pGrid->CellModified(this);
}

void CGridCell::SetText(const std::string& text)
{
    // Writing the same text returns before Changed, so it costs no redraw.
    if (m_strText == text) return;
    m_strText = text;
    Changed();
}

// No Changed here: setting a record does not redraw. A null record stores serial 0.
void CGridCell::SetData(CObject* data)
{
    m_pData = data;
    m_nDataSerial = data ? data->Serial() : 0;
}

void CGridCell::SetState(unsigned state)
{
    // Focus and selection belong to the grid, not to the cell.
    m_nState = state & ~(GVIS_FOCUSED | GVIS_SELECTED | GVIS_DROPHILITED);
    Changed();
}

void CGridCell::SetFormat(unsigned format)
{
    m_nFormat = format;
    m_bFormatSet = true;
    Changed();
}

// The format comes from the cell if set, else from the default scrollable cell, else left, centred
// vertically, on one line; def != this keeps the default cell from asking itself.
unsigned CGridCell::GetFormat() const
{
    if (m_bFormatSet) return m_nFormat;
    const CGridCell* def = m_pGrid ? m_pGrid->GetDefaultCell(false, false) : nullptr;
    return def && def != this ? def->GetFormat() : (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CGridCell::SetImage(int image)
{
    m_nImage = image;
    Changed();
}

void CGridCell::SetTextClr(GridColour colour)
{
    m_crFg = colour;
    Changed();
}

void CGridCell::SetBackClr(GridColour colour)
{
    m_crBg = colour;
    Changed();
}

void CGridCell::SetMargin(int margin)
{
    m_nMargin = margin;
    Changed();
}

int CGridCell::GetMargin() const
{
    // Reads the default cell's m_nMargin directly, so its own fallback is not followed: 3 when
    // neither margin is set.
    if (m_nMargin >= 0) return m_nMargin;
    const CGridCell* def = m_pGrid ? m_pGrid->GetDefaultCell(false, false) : nullptr;
    return def && def != this && def->m_nMargin >= 0 ? def->m_nMargin : kDefaultMargin;
}

const CGridCell* CGridCell::DefaultCell(int nRow, int nCol) const
{
    // Picks among the grid's four default cells by whether the row and the column are fixed.
    if (!m_pGrid) return nullptr;
    return m_pGrid->GetDefaultCell(nRow < m_pGrid->GetFixedRowCount(), nCol < m_pGrid->GetFixedColumnCount());
}

std::string CGridCell::GetEditText(int, int) const
{
    return m_strText;
}

// The result is OpenInPlaceEditor's, so a grid that refuses leaves no edit open.
bool CGridCell::Edit(int nRow, int nCol, const GridRect& rect, GridPoint, const std::string& typed)
{
    if (!m_pGrid) return false;
    GridEditRequest req;
    req.row = nRow;
    req.col = nCol;
    req.rect = rect;
    req.text = GetEditText(nRow, nCol);
    req.typed = typed;
    req.format = m_pGrid->GetItemFormat(nRow, nCol);
    req.masked = MasksEditText();
    return m_pGrid->OpenInPlaceEditor(req);
}

bool CGridCell::OnClick(GridPoint, GridSize)
{
    return false;
}

// Example: rect 0..80, margin 3 gives 3..77; a 16-pixel image fits (16+3 <= 77+6), so left becomes
// 3+16+3 = 22. The last step keeps the rectangle from inverting in a narrow cell.
bool CGridCell::GetTextRect(GridRect& rect) const
{
    const int margin = GetMargin();
    rect.left += margin;
    rect.right -= margin;
    if (m_nImage >= 0 && m_pGrid && m_pGrid->GetImageList()) {
        const CGridImageList* images = m_pGrid->GetImageList();
        if (images->imageWidth + rect.left <= rect.right + 2 * margin) rect.left += images->imageWidth + margin;
    }
    if (rect.right < rect.left) rect.right = rect.left;
    return true;
}

// The text width plus a margin on each side, plus the image and one more margin; the height is the
// taller of text and image.
GridSize CGridCell::GetCellExtent(CGridPainter& painter) const
{
    GridSize size = painter.TextExtent(m_strText);
    const int margin = GetMargin();
    size.cx += 2 * margin;
    if (m_nImage >= 0 && m_pGrid && m_pGrid->GetImageList()) {
        const CGridImageList* images = m_pGrid->GetImageList();
        size.cx += images->imageWidth + margin;
        size.cy = std::max(size.cy, images->imageHeight);
    }
    return size;
}

// Colours come from the cell, then the default cell for its kind, then system colours. A
// background of the cell's own forces an erase so it shows even when the caller asked for none.
bool CGridCell::Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd)
{
    if (!m_pGrid || rect.IsEmpty()) return false;
    const CGridCtrl& grid = *m_pGrid;
    const CGridCell* def = DefaultCell(nRow, nCol);
    if (!def) return false;
    const bool fixed = grid.IsCellFixed(nRow, nCol);

    GridColour text = m_crFg.isDefault ? def->m_crFg : m_crFg;
    if (text.isDefault) text = gridcolours::kWindowText;
    GridColour back = m_crBg.isDefault ? def->m_crBg : m_crBg;
    if (back.isDefault) back = fixed ? gridcolours::kButtonFace : gridcolours::kWindow;
    if (!m_crBg.isDefault) bEraseBkgnd = true;

    const CCellID focus = grid.GetFocusCell();
    const bool focused = !fixed && focus.row == nRow && focus.col == nCol;
    const bool selected = !fixed && grid.IsCellSelected(nRow, nCol);
    // Selection colours are for the screen only; a printed selected cell keeps its own colours.
    if (selected && !painter.IsPrinting()) {
        back = gridcolours::kHighlight;
        text = gridcolours::kHighlightText;
        bEraseBkgnd = true;
    }
    if (bEraseBkgnd) painter.FillRect(rect, back);

    if (fixed && grid.GetGridLines() != GVL_NONE && !painter.IsPrinting()) {
        // Raised look (on screen; a printed heading has plain lines): light edge top and left, dark edge right and bottom.
        painter.DrawLine({rect.right - 1, rect.top}, {rect.left, rect.top}, gridcolours::kLight3D);
        painter.DrawLine({rect.left, rect.top}, {rect.left, rect.bottom}, gridcolours::kLight3D);
        painter.DrawLine({rect.right - 1, rect.top}, {rect.right - 1, rect.bottom}, gridcolours::kDarkShadow3D);
        painter.DrawLine({rect.left, rect.bottom - 1}, {rect.right, rect.bottom - 1}, gridcolours::kDarkShadow3D);
        // Shrinking past the raised edges keeps the focus frame and the text inside them.
        rect.Deflate(1, 1);
    }
    if (focused && !painter.IsPrinting()) {
        // Inside the grid lines, which take the last pixel column and row.
        GridRect frame = rect;
        frame.right -= 1;
        frame.bottom -= 1;
        painter.FrameRect(frame, gridcolours::kWindowText);
        rect.Deflate(1, 1);
    }

    const int margin = GetMargin();
    if (m_nImage >= 0 && grid.GetImageList()) {
        const CGridImageList& images = *grid.GetImageList();
        const int left = rect.left + margin;
        if (images.imageWidth + left <= rect.right + 2 * margin &&
            images.imageHeight + rect.top <= rect.bottom + 2 * margin) {
            // The image is drawn only when it fits, centred vertically; integer halving puts an
            // odd spare pixel below.
            const int top = rect.top + std::max(0, (rect.Height() - images.imageHeight) / 2);
            painter.DrawImage(images, m_nImage, {left, top});
        }
    }

    // A covered cell paints the block's background only; the owner's text stands
    // over the whole block.
    if (!m_bCovered) {
        GridRect textRect = rect;
        if (GetTextRect(textRect)) {
            // Uses the kind default's format, which can differ from what GetFormat gives;
            // DT_NOPREFIX makes '&' show as itself.
            const unsigned format = m_bFormatSet ? m_nFormat : def->GetFormat();
            painter.DrawText(textRect, m_strText, format | DT_NOPREFIX, text);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// CGridCellCheck

void CGridCellCheck::Reset()
{
    CGridCell::Reset();
    m_bChecked = false;
}

bool CGridCellCheck::SetCheck(bool bChecked)
{
    // Returns the previous state; only a real change reports to the grid.
    const bool previous = m_bChecked;
    m_bChecked = bChecked;
    if (previous != bChecked) Changed();
    return previous;
}

GridRect CGridCellCheck::GetCheckPlacement(const GridRect& cellRect) const
{
    // Example: a cell 20 high gives side 13 and top offset (20-13)/2 = 3; a cell 10 high gives
    // side 8, and the side never goes below 0.
    const int side = std::max(0, std::min(kCheckSide, cellRect.Height() - 2));
    const int left = cellRect.left + GetMargin();
    const int top = cellRect.top + (cellRect.Height() - side) / 2;
    return {left, top, left + side, top + side};
}

// Returning false opens no editor; the toggle happens in OnClick.
bool CGridCellCheck::Edit(int, int, const GridRect&, GridPoint, const std::string&)
{
    // The box is the editor: a click toggles it.
    return false;
}

bool CGridCellCheck::OnClick(GridPoint pointCellRelative, GridSize cellSize)
{
    // The point is relative to the cell, so the box is placed in a cell at the origin; a click
    // outside it leaves the check unchanged and returns false.
    const GridRect box = GetCheckPlacement({0, 0, cellSize.cx, cellSize.cy});
    if (!box.Contains(pointCellRelative)) return false;
    SetCheck(!m_bChecked);
    return true;
}

bool CGridCellCheck::Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd)
{
    if (!CGridCell::Draw(painter, nRow, nCol, rect, bEraseBkgnd)) return false;
    painter.DrawCheckBox(GetCheckPlacement(rect), m_bChecked);
    return true;
}

bool CGridCellCheck::GetTextRect(GridRect& rect) const
{
    // The box is placed before the base call narrows rect, so it keeps the cell's own left edge;
    // the text then starts one margin right of the box, at most at the right edge.
    const GridRect box = GetCheckPlacement(rect);
    if (!CGridCell::GetTextRect(rect)) return false;
    rect.left = std::min(rect.right, box.right + GetMargin());
    return true;
}

GridSize CGridCellCheck::GetCellExtent(CGridPainter& painter) const
{
    GridSize size = CGridCell::GetCellExtent(painter);
    // Room for the box and a margin each side; the height is at least the box plus those margins.
    size.cx += kCheckSide + 2 * GetMargin();
    size.cy = std::max(size.cy, kCheckSide + 2 * GetMargin());
    return size;
}

// ---------------------------------------------------------------------------
// CGridCellCombo

void CGridCellCombo::Reset()
{
    CGridCell::Reset();
    m_arrOptions.clear();
    m_nStyle = DropDown;
}

void CGridCellCombo::SetOptions(const std::vector<std::string>& options)
{
    m_arrOptions = options;
}

void CGridCellCombo::SetStyle(unsigned style)
{
    m_nStyle = style;
}

bool CGridCellCombo::Edit(int nRow, int nCol, const GridRect& rect, GridPoint, const std::string& typed)
{
    if (!m_pGrid) return false;
    GridEditRequest req;
    req.row = nRow;
    req.col = nCol;
    req.rect = rect;
    req.text = GetEditText(nRow, nCol);
    // A DropDownList combo drops the starting character and disallows typing, so only a list
    // choice can end the edit; a combo request never sets masked.
    req.typed = m_nStyle == DropDownList ? std::string() : typed;
    req.kind = GridEditRequest::Kind::Combo;
    req.options = m_arrOptions;
    req.allowTyping = m_nStyle != DropDownList;
    req.format = m_pGrid->GetItemFormat(nRow, nCol);
    return m_pGrid->OpenInPlaceEditor(req);
}

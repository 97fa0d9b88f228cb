// CGridCtrl: a table of cells with one or more fixed heading rows and columns,
// the operations every table of the system is built with, merged blocks, the
// focus cell, the in-place editing protocol and the notifications a table's own
// class overrides. It holds no window: a view shows it (platform/widgets) and
// hears about changes through IGridObserver; tests drive it directly.
//
// Rows are kept as pointers so inserting or deleting a row moves pointers, not
// cells; a cell is made when something is written into it.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/grid_cell.h"
#include "platform/grid_print.h"
#include "platform/grid_types.h"

class CObject;
class IPrompts;

// What a cell asks the window for when its in-place edit starts.
struct GridEditRequest {
    enum class Kind { Text, Combo };
    int row = -1;
    int col = -1;
    GridRect rect;                     // grid client pixels: the cell or its block
    std::string text;                  // what the editor starts with
    std::string typed;                 // the character that started the edit, if any
    Kind kind = Kind::Text;
    std::vector<std::string> options;  // combo choices
    bool allowTyping = true;           // combo: false = choose from the list only
    unsigned format = 0;               // the cell's format, for the editor's alignment
    bool masked = false;               // text editor: show what is typed as dots
};

// An ended edit between the moment the cell took the text and the end-of-edit
// notification.
struct GridEndEdit {
    bool valid = false;
    int row = -1;
    int col = -1;
    std::string text;
    // The text as the person typed it, before a figure cell read its ASCII
    // form (AsciiForms): what a refusal of `text` quotes.
    std::string typed;
    bool changed = false;
    GridKey key = GridKey::None;
    std::string notice;  // what the person is told about the typed text, if anything
    bool textRefused = false;  // the notice refuses the text rather than telling how it is kept
};

// What the grid tells the window showing it.
class IGridObserver {
public:
    virtual ~IGridObserver() = default;
    // Rows or columns were added or removed, or their sizes or the fixed counts changed.
    virtual void GridStructureChanged() = 0;
    // Cells changed; an invalid range means the whole grid.
    virtual void GridRedraw(const CCellRange& range) = 0;
    virtual void GridEnsureVisible(int row, int col) = 0;
    // An in-place edit started: GetEditRequest() says where and with what.
    virtual void GridEditStarted() = 0;
    // The edit was dropped without taking its text (its row went away).
    virtual void GridEditCancelled() = 0;
    virtual GridPoint GridClientToScreen(GridPoint client) { return client; }
    virtual void GridDestroyed() = 0;
};

// Input as the window hands it to the grid, for PreTranslateInput.
enum class GridInput {
    MouseMove, LButtonDown, LButtonUp, LButtonDblClk, RButtonDown, RButtonUp, ContextMenu, KeyDown, KeyUp,
    MButtonDown, MButtonUp
};

// Grid-line modes.
inline constexpr int GVL_NONE = 0;
inline constexpr int GVL_HORZ = 1;
inline constexpr int GVL_VERT = 2;
inline constexpr int GVL_BOTH = 3;

// Everything SetItem / GetItem can carry, chosen by the mask.
struct GridItem {
    enum Mask : unsigned {
        Text = 0x01, Image = 0x02, Data = 0x04, State = 0x08,
        BackColour = 0x10, TextColour = 0x20, Format = 0x40
    };
    unsigned mask = 0;
    int row = -1;
    int col = -1;
    std::string text;
    int image = -1;
    CObject* data = nullptr;
    unsigned state = 0;
    GridColour bkColour = GridColour::Default();
    GridColour fgColour = GridColour::Default();
    unsigned format = 0;
};

class CGridCtrl {
public:
    CGridCtrl();
    virtual ~CGridCtrl();
    CGridCtrl(const CGridCtrl&) = delete;
    CGridCtrl& operator=(const CGridCtrl&) = delete;

    // ---- Structure ---------------------------------------------------------
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_colWidths.size()); }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    bool SetRowCount(int nRows = 10);
    bool SetColumnCount(int nCols = 10);
    bool SetFixedRowCount(int nFixedRows = 1);
    bool SetFixedColumnCount(int nFixedCols = 1);

    // Inserts a row before nRow (-1 appends) with `heading` in column 0 and
    // returns its index, or -1 when nRow is out of range.
    int InsertRow(const std::string& heading, int nRow = -1);
    // Deletes a row; the rows below move up with their cells and records.
    bool DeleteRow(int nRow);
    // Deletes every row and column.
    bool DeleteAllItems();

    int GetRowHeight(int nRow) const;
    bool SetRowHeight(int nRow, int height);
    // Width 0 hides a column; it keeps its cells and keyboard moves skip it.
    int GetColumnWidth(int nCol) const;
    bool SetColumnWidth(int nCol, int width);
    // The width a column takes when the person drags its edge to `width`.
    virtual int DraggedColumnWidth(int nCol, int width) { (void)nCol; return width; }
    int GetDefaultRowHeight() const { return m_nDefRowHeight; }
    int GetDefaultColumnWidth() const { return m_nDefColWidth; }

    // ---- Cells ---------------------------------------------------------------
    bool IsValid(int nRow, int nCol) const;
    bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    bool IsCellFixed(int nRow, int nCol) const { return nRow < m_nFixedRows || nCol < m_nFixedCols; }
    // Editable grid, scrollable cell, not read-only.
    bool IsCellEditable(int nRow, int nCol) const;

    // The cell, made (plain) when nothing was written into it yet; nullptr outside.
    CGridCell* GetCell(int nRow, int nCol);
    // The cell if it exists; nullptr for a cell never written and outside.
    const CGridCell* FindCell(int nRow, int nCol) const;
    // The default cell of a kind: fixed row, fixed column, both or neither.
    CGridCell* GetDefaultCell(bool bFixedRow, bool bFixedCol);
    const CGridCell* GetDefaultCell(bool bFixedRow, bool bFixedCol) const;

    // Replaces the cell by one of the given class that carries the same text,
    // record, state, format, colours, image and block fields.
    bool SetCellType(int nRow, int nCol, const CGridCellClass* cls);
    bool SetCellType(int nRow, int nCol, std::string_view className);

    // Setters ignore a cell outside the grid; getters give the empty value there.
    bool SetItem(const GridItem& item);
    bool GetItem(GridItem& item) const;
    bool SetItemText(int nRow, int nCol, const std::string& text);
    std::string GetItemText(int nRow, int nCol) const;
    const std::string& ItemTextRef(int nRow, int nCol) const;  // no copy; empty outside
    bool SetItemData(int nRow, int nCol, CObject* data);
    CObject* GetItemData(int nRow, int nCol) const;
    // The serial the cell's record bore when it was set; 0 for none.
    std::uint64_t GetItemDataSerial(int nRow, int nCol) const;
    bool SetItemState(int nRow, int nCol, unsigned state);
    // The stored state plus the focus and selection bits.
    unsigned GetItemState(int nRow, int nCol) const;
    bool SetItemFormat(int nRow, int nCol, unsigned format);
    unsigned GetItemFormat(int nRow, int nCol) const;
    bool SetItemImage(int nRow, int nCol, int image);
    int GetItemImage(int nRow, int nCol) const;
    bool SetItemFgColour(int nRow, int nCol, GridColour colour);
    GridColour GetItemFgColour(int nRow, int nCol) const;
    bool SetItemBkColour(int nRow, int nCol, GridColour colour);
    GridColour GetItemBkColour(int nRow, int nCol) const;

    void SetImageList(std::shared_ptr<const CGridImageList> images) { m_pImageList = std::move(images); Invalidate(); }
    const CGridImageList* GetImageList() const { return m_pImageList.get(); }

    // ---- Switches --------------------------------------------------------------
    void SetEditable(bool bEditable = true) { m_bEditable = bEditable; }
    bool IsEditable() const { return m_bEditable; }
    // Whole-row selection: the focus row shows selected from end to end. Switching
    // resets the selection.
    void SetListMode(bool bEnableListMode = true);
    bool GetListMode() const { return m_bListMode; }
    void SetVirtualMode(bool bVirtual = true) { m_bVirtualMode = bVirtual; }
    bool GetVirtualMode() const { return m_bVirtualMode; }
    void EnableDragAndDrop(bool bAllow = true) { m_bAllowDragAndDrop = bAllow; }
    bool GetDragAndDrop() const { return m_bAllowDragAndDrop; }
    void EnableTitleTips(bool bEnable = true) { m_bTitleTips = bEnable; }
    bool GetTitleTips() const { return m_bTitleTips; }
    void EnableSelection(bool bEnable = true);
    bool IsSelectable() const { return m_bEnableSelection; }
    void SetSingleRowSelection(bool bSingle = true) { m_bSingleRowSelection = bSingle; }
    bool GetSingleRowSelection() const { return m_bSingleRowSelection; }
    void SetGridLines(int nWhichLines = GVL_BOTH) { m_nGridLines = nWhichLines; Invalidate(); }
    int GetGridLines() const { return m_nGridLines; }

    // ---- Merged blocks -----------------------------------------------------------
    // Merges the block from (nRow, nCol) over nExtraCols further columns and
    // nExtraRows further rows, for a block of the scrollable area. Refused without
    // change when a corner is outside the grid, the first cell is fixed, or a cell
    // already belongs to a block.
    void MergeCells(int nRow, int nCol, int nExtraCols, int nExtraRows, int nTag);
    // The same for a block that ends in the fixed area (headings, the fixed
    // column); no tag.
    void MergeHeaderCells(int nRow, int nCol, int nExtraCols, int nExtraRows);
    // The owner of the block the cell lies in, or the cell itself.
    CCellID GetMergeOwner(int nRow, int nCol) const;
    // The cells of that block, or the single cell.
    CCellRange GetMergedRange(int nRow, int nCol) const;

    // ---- Printer font --------------------------------------------------------------
    // nStyle bits: 1 bold, 2 italic, 4 underline. The height is that of the
    // size on a 96-dpi screen, since printing maps grid pixels onto the paper;
    // a size of 0 (or below) takes the default height, an empty face 宋体.
    bool SetPrintFont(const std::string& face, int nPointSizeTenths, int nStyle);
    const GridFontSpec* GetPrintFont() const { return m_bHasPrintFont ? &m_printFont : nullptr; }
    // Drops the printer font (the end of printing).
    void ReleasePrintFont() { m_bHasPrintFont = false; }

    // ---- Printing (grid_print.cpp) --------------------------------------------------
    // Page margins in character units; a negative value keeps the setting.
    void SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                            int nTopMargin, int nBottomMargin, int nGap);
    const GridPrintMargins& GetPrintMargins() const { return m_printMargins; }
    // Printer font, character size, paper and page count; sets the last page.
    virtual void OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo);
    // Prints the page pInfo->m_nCurPage.
    virtual void OnPrint(CGridPainter* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CGridPainter* pDC, CPrintInfo* pInfo);
    // The bands of a page: the header, the title block (between the header and
    // the column headings) and the footer, each drawn into pInfo->m_rectDraw.
    virtual void PrintHeader(CGridPainter* pDC, CPrintInfo* pInfo);
    virtual void PrintTitle(CGridPainter* pDC, CPrintInfo* pInfo);
    virtual void PrintFooter(CGridPainter* pDC, CPrintInfo* pInfo);
    // The layout of the print begun last.
    const GridPageLayout& GetPrintLayout() const { return m_printLayout; }
    // The page layout of the grid as it stands, for a character size and paper.
    GridPageLayout LayOutPages(int cw, int ch, GridSize paper) const;
    // The least width the printed area takes on the page, in logical units,
    // for a grid whose title block or drawn page needs more room than its
    // columns give; 0 lets the columns alone make the page's width.
    void SetMinimumPrintWidth(int width) { m_nMinPrintWidth = std::max(width, 0); }
    int GetMinimumPrintWidth() const { return m_nMinPrintWidth; }
    // Widths the columns print in instead of their own (a width the page
    // could not print legibly); a column the list does not reach, or an empty
    // list, prints in the column's own width. The screen keeps the columns'.
    void SetPrintColumnWidths(std::vector<int> widths) { m_printColWidths = std::move(widths); }
    int GetPrintColumnWidth(int nCol) const;
    // The screen drawing of the whole grid; false lets the view paint the cells.
    // A grid that shows something else than cells (a drawn page) paints here.
    virtual bool OnDraw(CGridPainter& painter, const GridRect& client);
    // The size, in grid client pixels from the top-left corner, of what OnDraw
    // draws in place of the cells, measured in `dc`'s fonts; empty while the
    // grid shows its cells. The window scrolls over a drawing larger than
    // itself pixel by pixel.
    virtual GridSize OwnDrawingSize(CGridPainter& dc);

    // ---- Focus and selection -----------------------------------------------------------
    CCellID GetFocusCell() const { return m_idFocus; }
    // The cell under the last left-button press, as it was when pressed: the
    // click on a cell (an expand box) may have moved the focus and the rows.
    CCellID GetPressedCell() const { return m_idPressed; }
    // Moves the focus (a cell outside the grid clears it) and asks the window to
    // show the cell.
    void SetFocusCell(int nRow, int nCol);
    void SetFocusCell(const CCellID& cell) { SetFocusCell(cell.row, cell.col); }
    void SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol);
    void SetSelectedRange(const CCellRange& range);
    void ResetSelectedRange();
    CCellRange GetSelectedCellRange() const { return m_selection; }
    bool IsCellSelected(int nRow, int nCol) const;
    void EnsureVisible(int nRow, int nCol);

    // While a hold is in force (a table being built row by row), the window is
    // asked to show a cell only once, when the last hold ends: for the last
    // cell asked for meanwhile. Moving the focus on every row would otherwise
    // scroll the window once per row.
    class ScrollHold {
    public:
        explicit ScrollHold(CGridCtrl& grid) : m_grid(grid) { ++m_grid.m_nScrollHolds; }
        ~ScrollHold() { m_grid.ReleaseScrollHold(); }
        ScrollHold(const ScrollHold&) = delete;
        ScrollHold& operator=(const ScrollHold&) = delete;

    private:
        CGridCtrl& m_grid;
    };

    // ---- Geometry (grid client pixels: fixed rows at the top, fixed columns left) ----
    // The first scrollable row and column in view; the window keeps it current.
    CCellID GetTopleftNonFixedCell() const;
    void SetScrollPosition(int nTopRow, int nLeftCol);
    void SetClientSize(GridSize size) { m_clientSize = size; }
    GridSize GetClientSize() const { return m_clientSize; }
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    int GetVirtualHeight() const;
    int GetVirtualWidth() const;
    // Fails for a cell outside the grid and for a scrollable cell above or left of
    // the first one in view.
    bool GetCellRect(int nRow, int nCol, GridRect& rect) const;
    bool GetCellRangeRect(const CCellRange& range, GridRect& rect) const;
    // The rectangle a block (or a single cell) is painted and edited in: from its
    // first cell in view to its last cell. False when none of it is in view.
    bool GetMergedCellRect(int nRow, int nCol, GridRect& rect) const;
    // The cell under a point; the owner for a point inside a block; (-1,-1) outside.
    CCellID GetCellFromPt(GridPoint point) const;
    // Left/top edge of a column/row as laid out now (may lie outside the view).
    int ColumnLeft(int nCol) const;
    int RowTop(int nRow) const;
    // Width of a scroll bar's arrow button, which sizes the system's check boxes.
    int GetScrollArrowWidth() const { return m_nScrollArrowWidth; }
    void SetScrollArrowWidth(int width) { m_nScrollArrowWidth = width; }

    // ---- Redraw and the window -----------------------------------------------------------
    void RedrawCell(int nRow, int nCol);
    void RedrawRow(int nRow);
    void Invalidate();
    void SetObserver(IGridObserver* observer) { m_pObserver = observer; }
    IGridObserver* GetObserver() const { return m_pObserver; }
    GridPoint ClientToScreen(GridPoint client) const;
    // Called by cells when one of their properties changed.
    void CellModified(const CGridCell* cell);

    // ---- In-place editing ---------------------------------------------------------------
    // Starts editing the clicked cell; a cell of a block edits the block's owner.
    // Stops when the cell is not editable or the begin-edit notification refuses.
    bool OnEditCell(int nRow, int nCol, GridPoint point, const std::string& typed);
    // Called by a cell's Edit: records the edit and tells the window to open it.
    bool OpenInPlaceEditor(const GridEditRequest& request);
    bool IsEditing() const { return m_bEditing; }
    CCellID GetEditCell() const { return m_bEditing ? CCellID(m_edit.row, m_edit.col) : CCellID(); }
    const GridEditRequest& GetEditRequest() const { return m_edit; }

    // Ending an edit is two steps so a window can close its editor in between:
    // CommitEdit lets the cell take the text when it differs from what the editor
    // started with; FinishEndEdit moves the focus for Tab and the arrows and then
    // runs OnEndEditCell, which may change the grid in any way.
    // A typed text must be one the files can keep: in a text cell (IsTextCell)
    // the common unit signs are written as the libraries write them; any other
    // character the files cannot keep, and every such sign in a code, figure
    // or formula cell, is refused (the cell keeps its old text and the end of
    // the edit is an unchanged one). FinishEndEdit tells the person through
    // GetPrompts() before the notification.
    GridEndEdit CommitEdit(const std::string& text, GridKey key = GridKey::None);
    void FinishEndEdit(const GridEndEdit& ended);
    // Both steps at once.
    void EndEditing(const std::string& text, GridKey key = GridKey::None);
    // Ends the edit with the text it started with (Escape).
    void CancelEditing();
    // Whether the cell holds a plain text (a name, unit, 规格, note):
    // only there may a sign the files cannot keep be written otherwise. A
    // code, figure or formula written otherwise would be another code or
    // figure ("3²" would be 32), so a table says which of its cells are none
    // of these; every cell of a plain grid is a text cell.
    virtual bool IsTextCell(int nRow, int nCol) const;
    // Whether the cell's text is or begins with a figure or formula, so that
    // what an input method gives in full width there is read, and shown, in
    // its ASCII form (AsciiForms): every cell that is no text cell, and a
    // text that leads with a figure (a building area with its unit).
    virtual bool ReadsAsciiForms(int nRow, int nCol) const { return !IsTextCell(nRow, nCol); }
    // Where the grid tells the person about a typed text it refused or wrote
    // otherwise; a table that reaches its prompts another way overrides it.
    void SetPrompts(IPrompts* prompts) { m_pPrompts = prompts; }
    virtual IPrompts* GetPrompts() const { return m_pPrompts; }

    // ---- Input from the window: the grid's own handling, then the notification ---------
    void MouseMove(GridPoint point);
    void LButtonDown(GridPoint point);
    void LButtonUp(GridPoint point);
    void LButtonDblClk(GridPoint point);
    void RButtonDown(GridPoint point);
    // The middle button does nothing in the grid; it only passes the input on.
    void MButtonDown(GridPoint point);
    void MButtonUp(GridPoint point);
    void RButtonUp(GridPoint point);
    // fromKeyboard: the menu key; the menu then opens at the top-left corner + (5, 5).
    void ContextMenu(GridPoint point, bool fromKeyboard);
    // `typed` is the text of a printable key; it starts an edit of the focus cell.
    void KeyDown(GridKey key, const std::string& typed = {});
    void KeyUp(GridKey key);
    GridDropEffect DragEnter(GridPoint point);
    GridDropEffect DragOver(GridPoint point);
    void DragLeave();
    bool Drop(GridPoint point);

    // ---- Notifications a table's class overrides ------------------------------------------
    // Every input, before the grid handles it (a tip that hides when the mouse
    // moves or a button is pressed listens here). `point` is in client pixels;
    // for keys it is the origin.
    virtual void PreTranslateInput(GridInput input, GridPoint point);
    // The edit of a cell is about to start; false refuses it.
    virtual bool OnBeginEditCell(int nRow, int nCol);
    // Every end of an edit, after the cell took the text when it changed.
    virtual void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed);
    // `text` as the person typed it: while OnEndEditCell runs, the typed
    // text whose ASCII form `text` is ("（1+2）×2" for "(1+2)*2"); otherwise,
    // or for any other text, `text` itself. A refusal quotes this.
    std::string AsTyped(const std::string& text) const;
    // After the focus moved to the clicked cell.
    virtual void OnLButtonDown(GridPoint point);
    virtual void OnLButtonUp(GridPoint point);
    virtual void OnLButtonDblClk(GridPoint point);
    virtual void OnRButtonUp(GridPoint point);
    // Screen point where a popup menu opens.
    virtual void OnContextMenu(GridPoint screenPoint);
    virtual void OnKeyDown(GridKey key, const std::string& typed);
    virtual void OnKeyUp(GridKey key);
    // Drop answers; the plain grid takes no drop.
    virtual GridDropEffect OnDragEnter(GridPoint point);
    virtual GridDropEffect OnDragOver(GridPoint point);
    virtual void OnDragLeave();
    // After the focus moved to the cell under the point.
    virtual bool OnDrop(GridPoint point);

private:
    // Printing of one page: the heading rows, then the body rows of the page.
    void PrintRows(CGridPainter& dc, int firstRow, int lastRow, int top, int bottom);
    void SelectPrintFont(CGridPainter& dc);

    struct Row {
        int height;
        std::vector<std::unique_ptr<CGridCell>> cells;
    };

    Row* RowAt(int nRow) const { return m_rows[static_cast<std::size_t>(nRow)].get(); }
    std::unique_ptr<Row> MakeRow() const;
    void AdoptCell(CGridCell* cell, int nRow, int nCol);
    void StructureChanged();
    void AfterRowsRemoved(int nFirst, int nCount);
    void AfterRowInserted(int nRow);
    void ClampFocus();
    void SelectFocus();
    bool MergeBlock(int nRow, int nCol, int nExtraCols, int nExtraRows, int nTag, bool header);
    void MoveFocus(GridKey key);
    int NextVisibleColumn(int nCol, int step) const;
    int NextVisibleRow(int nRow, int step) const;
    int PageRows() const;

    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<int> m_colWidths;
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    int m_nDefRowHeight = 20;
    int m_nDefColWidth = 80;

    CGridCell m_defaultCells[4];

    std::shared_ptr<const CGridImageList> m_pImageList;
    bool m_bEditable = true;
    bool m_bListMode = false;
    bool m_bVirtualMode = false;
    bool m_bAllowDragAndDrop = false;
    bool m_bTitleTips = true;
    bool m_bEnableSelection = true;
    bool m_bSingleRowSelection = false;
    int m_nGridLines = GVL_BOTH;

    GridFontSpec m_printFont;
    bool m_bHasPrintFont = false;
    GridPrintMargins m_printMargins;
    int m_nMinPrintWidth = 0;
    std::vector<int> m_printColWidths;
    GridPageLayout m_printLayout;

    CCellID m_idFocus;
    CCellID m_idPressed;
    int m_nScrollHolds = 0;
    CCellID m_idHeldVisible;  // the cell to show when the holds end
    void ReleaseScrollHold();
    CCellRange m_selection;

    int m_nTopRow = 0;   // first scrollable row in view (absolute index)
    int m_nLeftCol = 0;  // first scrollable column in view
    GridSize m_clientSize;
    int m_nScrollArrowWidth = 17;

    bool m_bEditing = false;
    GridEditRequest m_edit;
    std::string m_strEndedTyped;  // the typed text of the edit OnEndEditCell ends

    IGridObserver* m_pObserver = nullptr;
    IPrompts* m_pPrompts = nullptr;
};

// The cells of the grid: the plain cell with its text, record reference, state,
// format, colours, image and merged-block fields; the check cell and the combo
// cell; and the cell-class records through which a grid makes a cell of a class
// chosen by name.
//
// Cells paint themselves through CGridPainter, so a cell class of the system can
// change how it looks without knowing which window or printer shows it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid_types.h"

class CGridCell;
class CGridCtrl;
class CObject;

// Class record of a cell class: its name and a factory.
struct CGridCellClass {
    const char* m_lpszClassName;
    std::unique_ptr<CGridCell> (*m_pfnCreateCell)();

    std::unique_ptr<CGridCell> CreateCell() const { return m_pfnCreateCell(); }
    // The registered class of that name, or nullptr.
    static const CGridCellClass* FromName(std::string_view name);
};

// Registers a class record under its name; a later record of the same name
// replaces the earlier one. Used by KV_IMPLEMENT_GRIDCELL.
bool RegisterGridCellClass(const CGridCellClass* cls);

// In a cell class body:  KV_DECLARE_GRIDCELL(CXTGridCell)
// In its .cpp:           KV_IMPLEMENT_GRIDCELL(CXTGridCell)
#define KV_DECLARE_GRIDCELL(cls)                                                        \
public:                                                                                 \
    static const CGridCellClass classGridCell;                                          \
    const CGridCellClass* GetCellClass() const override { return &classGridCell; }

#define KV_IMPLEMENT_GRIDCELL(cls)                                                      \
    const CGridCellClass cls::classGridCell{                                            \
        #cls, []() -> std::unique_ptr<CGridCell> { return std::make_unique<cls>(); }};  \
    [[maybe_unused]] static const bool kv_gridcell_registered_##cls =                   \
        RegisterGridCellClass(&cls::classGridCell);

#define KV_GRIDCELL_CLASS(cls) (&cls::classGridCell)

// Drawing surface of a cell: a window, an offscreen picture or a printed page.
// Rectangles are in the surface's pixels; text is UTF-8.
class CGridPainter {
public:
    virtual ~CGridPainter() = default;
    virtual void FillRect(const GridRect& rect, GridColour colour) = 0;
    // A one-pixel outline just inside the rectangle.
    virtual void FrameRect(const GridRect& rect, GridColour colour) = 0;
    // A one-pixel line from `from` up to, not including, `to`.
    virtual void DrawLine(GridPoint from, GridPoint to, GridColour colour) = 0;
    virtual void DrawText(const GridRect& rect, const std::string& text, unsigned format,
                          GridColour colour) = 0;
    virtual GridSize TextExtent(const std::string& text) = 0;
    virtual void DrawImage(const CGridImageList& images, int index, GridPoint topLeft) = 0;
    virtual void DrawCheckBox(const GridRect& box, bool checked) = 0;
    // The width of a vertical scroll bar (the height of a horizontal one's
    // arrow) in the surface's style; check boxes sized to it match the window.
    virtual int ScrollBarExtent() const { return 16; }
    virtual bool IsPrinting() const { return false; }

    // Printing surfaces. The font the texts and TextExtent use from now on.
    virtual void SelectFont(const GridFontSpec& font) { (void)font; }
    // Maps the logical rectangle `window` onto the device's rectangle (0, 0,
    // viewport); later drawing is in logical units.
    virtual void SetMapping(const GridRect& window, GridSize viewport) { (void)window; (void)viewport; }
    // Limits later drawing to a logical rectangle; null lifts the limit.
    virtual void SetClip(const GridRect* rect) { (void)rect; }
    // Printable size of the device in its own pixels (a printer's page).
    virtual GridSize DeviceSize() const { return {}; }
};

// Colours the cells paint with where a cell and its default cell say nothing.
namespace gridcolours {
inline constexpr GridColour kWindowText = RGB(0, 0, 0);
inline constexpr GridColour kWindow = RGB(255, 255, 255);
inline constexpr GridColour kButtonFace = RGB(240, 240, 240);
inline constexpr GridColour kHighlight = RGB(0, 120, 215);
inline constexpr GridColour kHighlightText = RGB(255, 255, 255);
inline constexpr GridColour kLight3D = RGB(255, 255, 255);
inline constexpr GridColour kDarkShadow3D = RGB(105, 105, 105);
inline constexpr GridColour kGridLine = RGB(192, 192, 192);
}  // namespace gridcolours

class CGridCell {
public:
    static const CGridCellClass classGridCell;

    CGridCell();
    virtual ~CGridCell() = default;
    CGridCell(const CGridCell&) = delete;
    CGridCell& operator=(const CGridCell&) = delete;

    virtual const CGridCellClass* GetCellClass() const { return &classGridCell; }

    // Merged-block fields (see CGridCtrl::MergeCells). Absolute row and column
    // numbers; nothing moves them when rows are inserted or deleted.
    int m_bNotLastCol = 0;
    int m_bNotLastRow = 0;
    int m_bCovered = 0;
    int m_nMergeTag = 0;
    int m_nExtraRows = 0;
    int m_nExtraCols = 0;
    int m_nOwnerRow = 0;
    int m_nOwnerCol = 0;

    // Clears the text, record, state, format, colours, image and block fields.
    virtual void Reset();

    // Copies what a cell shows and carries (text, record, state, format, colours,
    // image, margin and block fields) from another cell, of whatever class; used
    // when a cell changes its class.
    void CopyPropertiesFrom(const CGridCell& other);

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_strText; }
    void SetData(CObject* data);
    CObject* GetData() const { return m_pData; }
    // The serial the record bore when it was set (0 for none): whether the
    // record at that address is still the one the cell was given.
    std::uint64_t GetDataSerial() const { return m_nDataSerial; }
    void SetState(unsigned state);
    unsigned GetState() const { return m_nState; }
    // The cell's own format, or the scrollable cells' default when it has none of
    // its own (CGridCtrl::GetItemFormat knows fixed cells' defaults too).
    void SetFormat(unsigned format);
    unsigned GetFormat() const;
    bool HasOwnFormat() const { return m_bFormatSet; }
    void SetImage(int image);
    int GetImage() const { return m_nImage; }
    void SetTextClr(GridColour colour);
    GridColour GetTextClr() const { return m_crFg; }
    void SetBackClr(GridColour colour);
    GridColour GetBackClr() const { return m_crBg; }
    void SetMargin(int margin);
    int GetMargin() const;

    void SetGrid(CGridCtrl* grid) { m_pGrid = grid; }
    CGridCtrl* GetGrid() const { return m_pGrid; }
    bool IsReadOnly() const { return (m_nState & GVIS_READONLY) != 0; }
    bool IsCovered() const { return m_bCovered != 0; }
    bool IsMergeOwner() const { return !m_bCovered && (m_nExtraRows > 0 || m_nExtraCols > 0); }

    // The text an in-place editor starts with. The plain cell edits what it shows;
    // cells that show a computed value override this to edit its source.
    virtual std::string GetEditText(int nRow, int nCol) const;
    // True for a cell whose editor shows what is typed as dots.
    virtual bool MasksEditText() const { return false; }

    // Starts the in-place editor over `rect` (the cell or its block) through the
    // grid; `typed` is the character that started the edit, if any. Returns false
    // when the cell has no editor.
    virtual bool Edit(int nRow, int nCol, const GridRect& rect, GridPoint point,
                      const std::string& typed);

    // A left click on the cell after the grid moved its focus there; `point` is
    // relative to the cell's top-left corner. Returns true when the cell took the
    // click itself (a box was hit), so that no edit starts from it.
    virtual bool OnClick(GridPoint pointCellRelative, GridSize cellSize);

    // Paints the cell (or the block it owns) into `rect`. Returns false when
    // nothing could be painted.
    virtual bool Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd);

    // The rectangle the text goes into, given the cell's rectangle.
    virtual bool GetTextRect(GridRect& rect) const;
    // Size the cell needs to show its text (and image) in full.
    virtual GridSize GetCellExtent(CGridPainter& painter) const;

protected:
    // Notes a change for the window showing the grid.
    void Changed();
    // The default cell a cell at (nRow, nCol) falls back to.
    const CGridCell* DefaultCell(int nRow, int nCol) const;

    CGridCtrl* m_pGrid = nullptr;
    std::string m_strText;
    CObject* m_pData = nullptr;
    std::uint64_t m_nDataSerial = 0;
    unsigned m_nState = 0;
    unsigned m_nFormat = 0;
    bool m_bFormatSet = false;
    // -1 = the default cell's margin.
    int m_nMargin = -1;
    int m_nImage = -1;
    GridColour m_crFg = GridColour::Default();
    GridColour m_crBg = GridColour::Default();
    friend class CGridCtrl;
};

// A cell with a check box left of its text.
class CGridCellCheck : public CGridCell {
    KV_DECLARE_GRIDCELL(CGridCellCheck)
public:
    // Returns the previous state.
    bool SetCheck(bool bChecked = true);
    bool GetCheck() const { return m_bChecked; }

    void Reset() override;
    bool Edit(int nRow, int nCol, const GridRect& rect, GridPoint point,
              const std::string& typed) override;
    bool OnClick(GridPoint pointCellRelative, GridSize cellSize) override;
    bool Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd) override;
    bool GetTextRect(GridRect& rect) const override;
    GridSize GetCellExtent(CGridPainter& painter) const override;

    // The box inside a cell rectangle.
    GridRect GetCheckPlacement(const GridRect& cellRect) const;

private:
    bool m_bChecked = false;
};

// A cell edited through a drop-down list of options.
class CGridCellCombo : public CGridCell {
    KV_DECLARE_GRIDCELL(CGridCellCombo)
public:
    // Typing allowed besides the list, or choosing from the list only.
    enum Style { DropDown = 0x0002, DropDownList = 0x0003 };

    void SetOptions(const std::vector<std::string>& options);
    const std::vector<std::string>& GetOptions() const { return m_arrOptions; }
    void SetStyle(unsigned style);
    unsigned GetStyle() const { return m_nStyle; }

    void Reset() override;
    bool Edit(int nRow, int nCol, const GridRect& rect, GridPoint point,
              const std::string& typed) override;

private:
    std::vector<std::string> m_arrOptions;
    unsigned m_nStyle = DropDown;
};

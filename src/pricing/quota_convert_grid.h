// The line grid of the quota conversion dialog: one row per sub-line of the
// working copy (resource lines, semi-finished lines, nested quota items), each
// row carrying its record as the item data of column 0. Ending an edit applies
// it to the record; a changed material becomes a project variant of it.
#pragma once
#include <functional>
#include <string>

#include "model/evaluator.h"
#include "platform/grid.h"
#include "pricing/xt_grid.h"

class CHLO;
class CQuotaConvertDlg;

// The content and price cells of resource and semi-finished lines: they show
// the evaluated figure and edit its formula ("HL", "DJ" or what was typed).
class CWNDEHSGridCell : public CGridCell {
    KV_DECLARE_GRIDCELL(CWNDEHSGridCell)
public:
    std::string GetEditText(int nRow, int nCol) const override;
};

class CQuotaConvertGrid : public CGridCtrl {
public:
    // Columns.
    enum Column { kColNumber = 0, kColCode, kColName, kColSpec, kColUnit, kColContent, kColPrice, kColNature,
                  kColCategory, kColumnCount };

    CQuotaConvertDlg* m_pDlg = nullptr;  // the dialog whose working copy the rows show
    // Tracks the popup of the dialog's commands; the window installs it. The
    // chosen command goes to the dialog.
    std::function<void(const XTContextMenu&, GridPoint)> m_trackMenu;

    // Menu 161: the dialog's buttons.
    static XTContextMenu ContextMenu();

    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override;
    // Code, content and price are no plain texts.
    bool IsTextCell(int, int nCol) const override
    {
        return nCol != kColCode && nCol != kColContent && nCol != kColPrice;
    }
    // The project's prompts tell of a typed text the files cannot keep.
    IPrompts* GetPrompts() const override;
    void OnContextMenu(GridPoint screenPoint) override;
    GridDropEffect OnDragEnter(GridPoint point) override;
    GridDropEffect OnDragOver(GridPoint point) override;
    bool OnDrop(GridPoint point) override;

    // A semi-finished line whose code was typed takes the library product of
    // that code, keeping its own content; an unknown code keeps its fields.
    void ReloadSemiFinished(CHLO& line);

private:
    // A typed content or price formula, evaluated at `decimals` as the row
    // shows it, with the line's own figure `base` under `variable`: its
    // figure, or why it gives none (also a figure too large to be meant).
    // Only `text` up to `typedTo` was typed (a coefficient may follow it).
    FormulaFigure EvalTypedFigure(const std::string& text, const char* variable, double base, int decimals,
                                  std::size_t typedTo = std::string::npos);
    // Tells the person a typed formula was refused, and why.
    void TellRefused(const std::string& text, const std::string& fault);
    void EndResourceEdit(int nRow, int nCol, const std::string& text, class CQDZMO& line);
    void EndSemiFinishedEdit(int nRow, int nCol, const std::string& text, CHLO& line);
    void EndQuotaEdit(int nRow, int nCol, const std::string& text, CQDDEO& quota);
};

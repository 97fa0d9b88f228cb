// The combined query dialogs (组合查询), without a window: CMaterialPickDlg
// collects materials of the catalogue and of both supplementary lists,
// CQuotaPickDlg quota items of the quota libraries, each by a criteria search
// whose result rows carry a check cell. A ticked row sets bit 0 of its
// record's kind; the opener takes the ticked records after the dialog ended
// and then has it clear its results. 退出, Escape and the close box untick
// every result, so an opener takes nothing from a cancelled dialog.
#pragma once
#include <memory>
#include <string>

#include "libraries/lib_window.h"
#include "model/material_records.h"
#include "model/quota_records.h"
#include "platform/grid.h"
#include "platform/grid_cell.h"
#include "platform/prompts.h"

class CKORVANTEDoc;
class CMLO;
class SystemLibraries;

// A result row's check cell: a box at the cell's top-left margin, sized to the
// style's scroll-bar extent, the text right of it. A click on the box flips the
// state and bit 0 of the kind of the record in column 0 of the cell's own row.
class CPickGridCellCheck : public CGridCell {
public:
    int m_nCheck = 0;
    GridRect m_rect{};  // the cell's rectangle at its last drawing

    void Reset() override;
    bool Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd) override;
    bool GetTextRect(GridRect& rect) const override;
    GridSize GetCellExtent(CGridPainter& painter) const override;
    bool OnClick(GridPoint pointCellRelative, GridSize cellSize) override;
    GridRect GetCheckPlacement() const;

private:
    int BoxSide() const { return m_nSide; }
    int m_nSide = 16;  // the painter's scroll-bar extent at the last drawing
};

// The check cells of dialogs 166 and 167.
class CFMCLGridCellCheck : public CPickGridCellCheck {
    KV_DECLARE_GRIDCELL(CFMCLGridCellCheck)
};
class CFMDEGridCellCheck : public CPickGridCellCheck {
    KV_DECLARE_GRIDCELL(CFMDEGridCellCheck)
};

// Sets or clears bit 0 of a result record's kind (CXCLO or CQDDEO).
void MarkPickRecord(CObject* record, bool ticked);

// What both dialogs share: the frame, the project, the results, the grid and
// the buttons.
template <class Record>
class CCombinedQueryDlg : public CLibWindowBase {
public:
    // The ids of the dialog's 条件查找 and 确定 buttons.
    CCombinedQueryDlg(IPrompts& prompts, SystemLibraries& libs, int findId, int confirmId)
        : CLibWindowBase(prompts), m_pFrame(&libs), m_nFindId(findId), m_nConfirmId(confirmId)
    {
    }

    SystemLibraries* m_pFrame;
    CKORVANTEDoc* m_pDoc = nullptr;
    OwningList<Record> m_pResults;
    CGridCtrl m_grid;

    // Deletes every result; the list is a value, so the flag (delete the list
    // too) only gives its storage back.
    void ClearResults(bool deleteList)
    {
        m_grid.DeleteAllItems();
        m_pResults.clear();
        if (deleteList) m_pResults.shrink_to_fit();
    }
    // The results whose bit 0 is set, in list order.
    std::vector<Record*> Ticked() const
    {
        std::vector<Record*> ticked;
        for (const auto& r : m_pResults)
            if (r->m_nKind & 1) ticked.push_back(r.get());
        return ticked;
    }

    void OnInitDialog() { UpdateData(false); }
    virtual void OnFind() = 0;
    void OnConfirm()
    {
        UpdateData(true);
        EndDialog(IPrompts::Ok);
    }
    void OnOK() override { OnConfirm(); }
    void OnCancel() override
    {
        for (auto& r : m_pResults) r->m_nKind &= ~1;
        EndDialog(IPrompts::Cancel);
    }
    void OnCommand(int id) override
    {
        if (id == m_nFindId)
            OnFind();
        else if (id == m_nConfirmId)
            OnConfirm();
        else if (id == libcmd::kReturn)
            OnCancel();
    }

private:
    int m_nFindId;
    int m_nConfirmId;
};

// 组合查询材料 (dialog 166).
class CMaterialPickDlg : public CCombinedQueryDlg<CXCLO> {
public:
    static constexpr int kFindId = 1010;
    static constexpr int kConfirmId = 1106;

    CMaterialPickDlg(IPrompts& prompts, SystemLibraries& libs)
        : CCombinedQueryDlg(prompts, libs, kFindId, kConfirmId)
    {
    }

    std::string m_strSpec;     // 规格 (1014)
    int m_bSpecCriterion = 0;  // 1108

    void OnFind() override;

private:
    bool Matches(const std::string& code, const std::string& name, const std::string& spec,
                 const std::string& unit) const;
    void FillGrid();
};

// 组合查询定额 (dialog 167).
class CQuotaPickDlg : public CCombinedQueryDlg<CQDDEO> {
public:
    static constexpr int kFindId = 1112;
    static constexpr int kConfirmId = 1113;

    CQuotaPickDlg(IPrompts& prompts, SystemLibraries& libs) : CCombinedQueryDlg(prompts, libs, kFindId, kConfirmId) {}

    int m_bCategoryCriterion = 0;  // 1111; the text is m_strCategory (1020)

    void OnFind() override;
    // The quota a catalogue node points at, read from its speciality's open
    // library file and taken only when the record bears the node's code, its
    // fee category set to the project's class of works unless the quota's
    // category was chosen by hand. False, with the target as it was, for a
    // node of no speciality 1..6, a file not open, a damaged record or one of
    // another code.
    bool ReadQuotaByOffset(CQDDEO& target, const CMLO& node);

private:
    void FillGrid();
};

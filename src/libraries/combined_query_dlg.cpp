/*
 * Implements the check cells of the combined query grids and the search of both dialogs. OnFind
 * clears the grid and results, then collects fresh copies of matching records with their kind
 * reset to 0. FillGrid puts each record's pointer in column 0 and its code, under a check cell, in
 * column 1. A click on a box marks that record through MarkPickRecord, so the tick state lives in
 * the records of m_pResults. The grid only points into m_pResults, which owns the records.
 */
#include "libraries/combined_query_dlg.h"

#include <algorithm>

#include "libraries/material_lib_dlg.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"
#include "pricing/pricing_rules.h"

KV_IMPLEMENT_GRIDCELL(CFMCLGridCellCheck)
KV_IMPLEMENT_GRIDCELL(CFMDEGridCellCheck)

namespace {

// Only catalogue nodes with this kind bit are quota items; the quota search skips all others.
constexpr std::int32_t kQuotaNodeFlag = 8;

// Appends a result row: number, record, the check cell with the code.
int AddResultRow(CGridCtrl& g, CObject* record, const std::string& code, const CGridCellClass* checkClass)
{
    // The label is the row count before insertion, so the first row after one fixed row reads 1.
    const int row = g.InsertRow(std::to_string(g.GetRowCount()));
    // A negative row means the insert failed; callers skip filling it, and the record stays in the
    // results without a row.
    if (row < 0) return row;
    // OnClick reads this pointer back to mark the record; it stays valid only while m_pResults
    // holds the record.
    g.SetItemData(row, 0, record);
    g.SetItemText(row, 1, code);
    g.SetCellType(row, 1, checkClass);
    return row;
}

}  // namespace

// ---- the check cells ---------------------------------------------------------------

void MarkPickRecord(CObject* record, bool ticked)
{
    // Only CXCLO and CQDDEO records are changed; null or any other object makes the call do
    // nothing.
    std::int32_t* kind = nullptr;
    if (auto* m = dynamic_cast<CXCLO*>(record))
        kind = &m->m_nKind;
    else if (auto* q = dynamic_cast<CQDDEO*>(record))
        kind = &q->m_nKind;
    if (!kind) return;
    // Only bit 0 changes: kind 6 ticked becomes 7, and unticked goes back to 6.
    if (ticked)
        *kind |= 1;
    else
        *kind &= ~1;
}

void CPickGridCellCheck::Reset()
{
    CGridCell::Reset();
    m_nCheck = 0;
}

GridRect CPickGridCellCheck::GetCheckPlacement() const
{
    const int margin = GetMargin();
    const int left = m_rect.left + margin;
    const int top = m_rect.top + margin;
    // The box is a square whose side is the extent taken at the last drawing, 16 before the first.
    return {left, top, left + BoxSide(), top + BoxSide()};
}

bool CPickGridCellCheck::Draw(CGridPainter& painter, int nRow, int nCol, GridRect rect, bool bEraseBkgnd)
{
    m_rect = rect;
    // The side is refreshed on every drawing, so the placement, the text rectangle and the click
    // test follow the painter's current extent.
    m_nSide = painter.ScrollBarExtent();
    const bool drawn = CGridCell::Draw(painter, nRow, nCol, rect, bEraseBkgnd);
    painter.DrawCheckBox(GetCheckPlacement(), m_nCheck == 1);
    return drawn;
}

bool CPickGridCellCheck::GetTextRect(GridRect& rect) const
{
    if (!CGridCell::GetTextRect(rect)) return false;
    // The text starts past the box and a margin on each side, clamped to the right edge. Left 0,
    // box 16 and margin 2 give 20; a narrow cell gets an empty rectangle, not an inverted one.
    rect.left = std::min(rect.right, rect.left + BoxSide() + 2 * GetMargin());
    return true;
}

GridSize CPickGridCellCheck::GetCellExtent(CGridPainter& painter) const
{
    GridSize size = CGridCell::GetCellExtent(painter);
    const int extra = painter.ScrollBarExtent() + 2 * GetMargin();
    size.cx += extra;
    size.cy += extra;
    return size;
}

bool CPickGridCellCheck::OnClick(GridPoint point, GridSize)
{
    const int margin = GetMargin();
    // The point is relative to the cell, so the box is tested from the margin alone, not from
    // m_rect.
    const bool inBox = point.x >= margin && point.x < margin + BoxSide() && point.y >= margin &&
                       point.y < margin + BoxSide();
    if (!inBox) return false;
    m_nCheck = m_nCheck ? 0 : 1;
    Changed();
    CGridCtrl* grid = GetGrid();
    if (!grid) return true;
    // The record of this cell's own row.
    int row = -1;
    const CCellID focus = grid->GetFocusCell();
    // The focus cell is the quick case; otherwise data rows from 1 are scanned for this cell
    // object.
    if (grid->FindCell(focus.row, focus.col) == this) {
        row = focus.row;
    } else {
        for (int r = 1; r < grid->GetRowCount() && row < 0; ++r)
            for (int c = 0; c < grid->GetColumnCount(); ++c)
                if (grid->FindCell(r, c) == this) {
                    row = r;
                    break;
                }
    }
    // A cell not found in any data row still flips its state, but no record is marked.
    if (row < 1) return true;
    MarkPickRecord(grid->GetItemData(row, 0), m_nCheck == 1);
    grid->Invalidate();
    return true;
}

// ---- 组合查询材料 ----------------------------------------------------------------------

bool CMaterialPickDlg::Matches(const std::string& code, const std::string& name, const std::string& spec,
                               const std::string& unit) const
{
    // The spec is tested only when its criterion is ticked; the other criteria go through
    // MatchCriteria.
    return MatchCriteria(code, name, unit) && (!m_bSpecCriterion || ContainsText(spec, m_strSpec));
}

void CMaterialPickDlg::OnFind()
{
    UpdateData(true);
    // Without criteria it returns and leaves the grid and the previous results as they were.
    if (!CriteriaGiven()) return;
    // The grid is emptied before the records its rows point at are deleted.
    m_grid.DeleteAllItems();
    m_pResults.clear();
    if (CCLMLO* root = m_pFrame->m_pMaterialRoot.get()) {
        ForEachCatalogueNode(*root, [&](CCLMLO& n) {
            if (&n == root || !HasMaterialKindBits(n.m_nKind)) return;
            if (!Matches(n.m_strCode, n.m_strName, n.m_strSpec, n.m_strUnit)) return;
            auto m = std::make_unique<CXCLO>();
            m->InitFromCatalogue(n);
            // Kind 0 makes every result start unticked, whatever bits the catalogue node carried.
            m->m_nKind = 0;
            m_pResults.push_back(std::move(m));
        });
    }
    // Matches are copied, not referenced. The project's list is searched only with a document
    // open, the frame's own list always, after the catalogue.
    auto copyMatches = [this](const OwningList<CXCLO>& list) {
        for (const auto& s : list) {
            if (!Matches(s->m_strCode, s->m_strName, s->m_strSpec, s->m_strUnit)) continue;
            auto m = std::make_unique<CXCLO>();
            m->CopyFrom(*s);
            m->m_nKind = 0;
            m_pResults.push_back(std::move(m));
        }
    };
    if (m_pDoc) copyMatches(m_pDoc->m_pSuppMaterialList);
    copyMatches(m_pFrame->m_pSelfMaterialList);
    FillGrid();
}

void CMaterialPickDlg::FillGrid()
{
    LayOutListGrid(m_grid, true, {"序号", "编号", "名称", "规格", "单位", "类别"}, {40, 120, 250, 200, 70, 70});
    for (auto& r : m_pResults) {
        const int row = AddResultRow(m_grid, r.get(), r->m_strCode, KV_GRIDCELL_CLASS(CFMCLGridCellCheck));
        if (row < 0) continue;
        m_grid.SetItemText(row, 2, r->m_strName);
        m_grid.SetItemText(row, 3, r->m_strSpec);
        m_grid.SetItemText(row, 4, r->m_strUnit);
        m_grid.SetItemText(row, 5, r->m_strCategory);
    }
}

// ---- 组合查询定额 ----------------------------------------------------------------------

bool CQuotaPickDlg::ReadQuotaByOffset(CQDDEO& target, const CMLO& node)
{
    // The reader projects use: an offset that has come to point at another
    // quota is damage, never that other quota.
    if (!m_pFrame->ReadQuotaRecordOf(node, target)) return false;
    // The category is rewritten only when no project is missing and the category was not edited by
    // hand.
    if (!target.m_bCategoryEdited && m_pDoc)
        target.m_strFeeCategory = CategoryForProjectClass(target.m_strFeeCategory, m_pDoc->m_strProjectClass);
    return true;
}

void CQuotaPickDlg::OnFind()
{
    UpdateData(true);
    // It needs one ticked criterion and one filled text, not necessarily the same one: code ticked
    // with only the name filled passes.
    const bool ticked = m_bCodeCriterion || m_bNameCriterion || m_bUnitCriterion || m_bCategoryCriterion;
    const bool filled = !m_strCode.empty() || !m_strName.empty() || !m_strUnit.empty() || !m_strCategory.empty();
    if (!ticked || !filled) {
        m_prompts.Message(kNeedCriterion);
        return;
    }
    m_grid.DeleteAllItems();
    m_pResults.clear();
    if (CMLO* root = m_pFrame->m_pQuotaCatalogue.get()) {
        ForEachCatalogueNode(*root, [&](CMLO& n) {
            if (&n == root || !(n.m_nKind & kQuotaNodeFlag)) return;
            if (!MatchCriteria(n.m_strCode, n.m_strName, n.m_strUnit)) return;
            auto q = std::make_unique<CQDDEO>();
            // A node whose record cannot be read is left out without a message.
            if (!ReadQuotaByOffset(*q, n)) return;
            // The category is matched as the grid shows it: the record's.
            if (m_bCategoryCriterion && !ContainsText(q->m_strFeeCategory, m_strCategory)) return;
            q->m_nKind = 0;
            m_pResults.push_back(std::move(q));
        });
    }
    FillGrid();
}

void CQuotaPickDlg::FillGrid()
{
    LayOutListGrid(m_grid, true, {"序号", "编号", "名称", "单位", "类别"}, {40, 110, 420, 70, 70});
    for (auto& r : m_pResults) {
        const int row = AddResultRow(m_grid, r.get(), r->m_strCode, KV_GRIDCELL_CLASS(CFMDEGridCellCheck));
        if (row < 0) continue;
        m_grid.SetItemText(row, 2, r->m_strName);
        m_grid.SetItemText(row, 3, r->m_strUnit);
        m_grid.SetItemText(row, 4, r->m_strFeeCategory);
    }
}

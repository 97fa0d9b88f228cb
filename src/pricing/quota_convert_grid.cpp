/*
 * Handles edits in the conversion dialog's line grid. Each row's record is the item data of column
 * 0, and OnEndEditCell sends it by type to the resource, semi-finished or nested-quota handler. A
 * typed content or price is first evaluated with the dialog's row scope. If it gives no figure,
 * the row is rewritten from its unchanged record and the fault is told through the project's
 * prompts. An accepted edit goes into the record, the dialog prices the working copy again through
 * Refresh, and the row is rewritten. On a resource line, a material that no longer matches what
 * the row showed becomes a project variant through the dialog's calculation grid.
 */
#include "pricing/quota_convert_grid.h"

#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "pricing/quota_convert_dlg.h"

KV_IMPLEMENT_GRIDCELL(CWNDEHSGridCell)

namespace {

constexpr const char* kCategorySemiFinished = "半成品";
constexpr const char* kCategoryReadyMixed = "商品砼";

// Row 0 is the header, so only rows 1 up to the last one carry a record. A null grid or a row
// outside that range gives null, which every caller treats as "no data row".
CObject* DataRowRecord(const CGridCtrl* grid, int nRow)
{
    if (!grid || nRow < 1 || nRow >= grid->GetRowCount()) return nullptr;
    return grid->GetItemData(nRow, 0);
}

// The formula a typed content or price leaves on a line: the base variable
// when the whole text is the base figure itself, else the text. A formula
// that merely starts with the base figure ("0.25*2") is kept.
std::string TypedFormula(const std::string& text, double base, const char* baseVariable)
{
    double value = 0;
    // Only an exact match counts. With base 0.25, the text "0.25" becomes "HL", but "0.3" or
    // "0.25*2" stays as typed. So retyping the shown figure keeps the line following its own
    // figure.
    if (ParseNumberField(text, &value) && value == base) return baseVariable;
    return text;
}

}  // namespace

std::string CWNDEHSGridCell::GetEditText(int nRow, int nCol) const
{
    // The edit shows the formula, not the figure: content and price for resource and semi-finished
    // lines, and only content for a nested quota. Any other cell, or a row without a record, edits
    // its displayed text.
    CObject* record = DataRowRecord(m_pGrid, nRow);
    if (auto* line = dynamic_cast<CQDZMO*>(record)) {
        if (nCol == CQuotaConvertGrid::kColContent) return line->m_strContentExpr;
        if (nCol == CQuotaConvertGrid::kColPrice) return line->m_strPriceExpr;
    } else if (auto* product = dynamic_cast<CHLO*>(record)) {
        if (nCol == CQuotaConvertGrid::kColContent) return product->m_strContentExpr;
        if (nCol == CQuotaConvertGrid::kColPrice) return product->m_strPriceExpr;
    } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        if (nCol == CQuotaConvertGrid::kColContent) return quota->m_strContentExpr;
    }
    return m_strText;
}

XTContextMenu CQuotaConvertGrid::ContextMenu()
{
    using D = CQuotaConvertDlg;
    // The ids are the dialog's button constants, so a chosen entry reaches OnCommand just as the
    // button would.
    return {161,
            {{D::kAddQuota, "增加定额"}, {D::kAddResource, "增加人材机"}, {D::kDeleteSubItem, "删除子目"},
             {D::kAddSemiFinished, "增加半成品"}, {D::kSupplementMaterial, "补充材料"},
             {D::kChangeRates, "更改费率"}, {D::kFindMaterial, "查找材料"}, {D::kFindQuota, "查找定额"},
             {D::kConcreteConvert, "砼换算"}, {D::kReplaceMaterial, "替换材料"}}};
}

void CQuotaConvertGrid::OnContextMenu(GridPoint screenPoint)
{
    // With no tracker installed, a right click does nothing.
    if (m_trackMenu) m_trackMenu(ContextMenu(), screenPoint);
}

GridDropEffect CQuotaConvertGrid::OnDragEnter(GridPoint point)
{
    return OnDragOver(point);
}

GridDropEffect CQuotaConvertGrid::OnDragOver(GridPoint)
{
    // Every point accepts a copy drop, so OnDrop only has to accept it.
    return GridDropEffect::Copy;
}

bool CQuotaConvertGrid::OnDrop(GridPoint)
{
    // The grid itself moved the focus to the cell under the point.
    return true;
}

void CQuotaConvertGrid::ReloadSemiFinished(CHLO& line)
{
    // This needs the dialog and its frame. With no libraries, an unknown code, or a code mapped to
    // null, the line keeps all its fields.
    SystemLibraries* libs = m_pDlg && m_pDlg->m_pFrame ? m_pDlg->m_pFrame->Libraries() : nullptr;
    if (!libs) return;
    const auto found = libs->m_mapSemiFinished.find(line.m_strCode);
    if (found == libs->m_mapSemiFinished.end() || !found->second) return;
    // The content is saved across CopyFrom and put back, so the line keeps its own quantity and
    // takes everything else from the library product.
    const double content = line.m_dContent;
    line.CopyFrom(*found->second);
    line.m_dContent = content;
}

IPrompts* CQuotaConvertGrid::GetPrompts() const
{
    // Null when the dialog or its document is missing; TellRefused then stays silent.
    return m_pDlg && m_pDlg->m_pDoc ? m_pDlg->m_pDoc->m_env.prompts : nullptr;
}

FormulaFigure CQuotaConvertGrid::EvalTypedFigure(const std::string& text, const char* variable, double base,
                                                 int decimals, std::size_t typedTo)
{
    // Evaluated as the row shows it: the line's own figure under its name.
    VarTable vars = m_pDlg->RowScope();
    // Set after RowScope, so the line's own base wins over a same-named entry in the scope.
    vars[variable] = base;
    // The precision is set before the text is evaluated: the callers pass 5 for contents and 3 for
    // prices.
    EvalFormula("FIX=" + std::to_string(decimals));
    return CXTGridCtrl::TypedFigure(text, &vars, 0, typedTo);
}

void CQuotaConvertGrid::TellRefused(const std::string& text, const std::string& fault)
{
    if (IPrompts* prompts = GetPrompts())
        prompts->Message(CXTGridCtrl::FormulaRefusedText(AsTyped(text), fault));
}

void CQuotaConvertGrid::OnEndEditCell(int nRow, int nCol, const std::string& text, bool)
{
    // Nothing happens without a dialog and a working copy, or for a record of none of the three
    // types. Only a dispatched edit reaches Invalidate.
    if (!m_pDlg || !m_pDlg->m_pQuota) return;
    CObject* record = DataRowRecord(this, nRow);
    if (auto* line = dynamic_cast<CQDZMO*>(record)) EndResourceEdit(nRow, nCol, text, *line);
    else if (auto* product = dynamic_cast<CHLO*>(record)) EndSemiFinishedEdit(nRow, nCol, text, *product);
    else if (auto* quota = dynamic_cast<CQDDEO*>(record)) EndQuotaEdit(nRow, nCol, text, *quota);
    else return;
    Invalidate();
}

void CQuotaConvertGrid::EndResourceEdit(int nRow, int nCol, const std::string& text, CQDZMO& line)
{
    CQuotaConvertDlg& dlg = *m_pDlg;
    CXTGridCtrl* engine = dlg.m_pGrid;
    if (!engine) return;
    // The material as the row showed it before the edit: the line's material
    // with the price the row showed.
    CXCLO before;
    // The before-material is resolved while the line still holds its pre-edit fields. Its kind and
    // base price are then cleared and its price read from the 3-decimal text the row showed. For
    // example, 12.34567 shows as "12.346" and reads back as 12.346, so the comparison below sees
    // what the person saw.
    engine->ResolveLineMaterial(dlg.m_pQuota.get(), line, before, dlg.Table());
    before.m_nKind = 0;
    before.m_dBasePrice = 0;
    before.m_dPrice = ReadLeadingNumber(FormatFixed(line.m_dPriceValue, 3));
    before.m_strCategory = line.m_strCategory;

    bool codeEdited = false;
    bool typedPrice = false;  // a price typed on a ready-mixed line stands as typed
    double typed = 0;
    switch (nCol) {
    case kColCode:
        // A new code only renames the line. codeEdited then keeps this edit from creating a
        // variant below.
        line.m_strCode = text;
        codeEdited = true;
        break;
    case kColContent: {
        const std::string typedText = AsTyped(text);
        // The line's content coefficient is appended after the typed text, as the pricing appends
        // it. typedText.size() marks where the typed part ends. Only the typed text itself is
        // stored as the formula.
        const FormulaFigure figure =
            EvalTypedFigure(typedText + line.m_strContentCoef, "HL", line.m_dContent, 5, typedText.size());
        // On a refusal the record is untouched: the row is rewritten from it, which undoes the
        // cell, and then the fault is told. No pricing or variant follows.
        if (!figure.ok()) {
            dlg.RewriteResourceRow(line, nRow);
            TellRefused(text, figure.error);
            return;
        }
        line.m_strContentExpr = TypedFormula(text, line.m_dContent, "HL");
        break;
    }
    case kColPrice: {
        const FormulaFigure figure = EvalTypedFigure(AsTyped(text), "DJ", line.m_dPrice, 3);
        if (!figure.ok()) {
            dlg.RewriteResourceRow(line, nRow);
            TellRefused(text, figure.error);
            return;
        }
        typed = figure.value;
        // On a semi-finished or ready-mixed line, a typed price is fixed as a figure. The
        // expression becomes plain DJ holding the evaluated value, the line turns ready-mixed in
        // both record and cell, and typedPrice makes that value the after-price.
        if (line.m_strCategory == kCategorySemiFinished || line.m_strCategory == kCategoryReadyMixed) {
            line.m_strPriceExpr = "DJ";
            line.m_dPrice = typed;
            line.m_strCategory = kCategoryReadyMixed;
            SetItemText(nRow, kColCategory, kCategoryReadyMixed);
            typedPrice = true;
        } else {
            line.m_strPriceExpr = TypedFormula(text, line.m_dPrice, "DJ");
        }
        break;
    }
    case kColNature:
        line.m_strNature = text;
        break;
    case kColCategory:
        line.m_strCategory = text;
        break;
    default:
        break;
    }

    CXCLO after;
    // Code, name, spec, unit and category are read from the cells before the rewrite, as the edit
    // left them. The price is read after the rewrite, so it is the line's re-evaluated price
    // unless a typed ready-mixed price stands.
    after.m_strCode = GetItemText(nRow, kColCode);
    after.m_strName = GetItemText(nRow, kColName);
    after.m_strSpec = GetItemText(nRow, kColSpec);
    after.m_strUnit = GetItemText(nRow, kColUnit);
    after.m_strCategory = GetItemText(nRow, kColCategory);
    dlg.RewriteResourceRow(line, nRow);
    after.m_dPrice = typedPrice ? typed : ReadLeadingNumber(GetItemText(nRow, kColPrice));
    if (!codeEdited && !CXTGridCtrl::IsSameMaterial(after, before)) {
        // After any edit except a code edit, a material that differs becomes a project variant.
        // The document's own-price mode then follows whether its own price list is empty.
        engine->AddMaterialVariant(after);
        if (CKORVANTEDoc* doc = dlg.m_pDoc)
            doc->m_strOwnPriceMode = doc->m_pOwnPriceList.empty() ? kOwnPricesAbsent : kOwnPricesPresent;
        if (after.m_strCode != line.m_strCode) {
            // The variant carries the price the line showed: a formula kept on
            // the line would apply a second time to it.
            line.m_strCode = after.m_strCode;
            line.m_strPriceExpr = "DJ";
        }
    }
    // Refresh prices the working copy again. The row is then rewritten once more so it shows
    // figures from that pricing.
    dlg.Refresh();
    dlg.RewriteResourceRow(line, nRow);
}

void CQuotaConvertGrid::EndSemiFinishedEdit(int nRow, int nCol, const std::string& text, CHLO& line)
{
    // A code edit reloads the library product. Content and price are checked like a resource
    // line's, but with no appended coefficient and no variant. Any other column still triggers a
    // new pricing.
    switch (nCol) {
    case kColCode:
        line.m_strCode = text;
        ReloadSemiFinished(line);
        break;
    case kColContent:
    case kColPrice: {
        const bool content = nCol == kColContent;
        const FormulaFigure figure = EvalTypedFigure(AsTyped(text), content ? "HL" : "DJ",
                                                     content ? line.m_dContent : line.m_dPrice, content ? 5 : 3);
        if (!figure.ok()) {
            m_pDlg->RewriteSemiFinishedRow(line, nRow);
            TellRefused(text, figure.error);
            return;
        }
        if (content) line.m_strContentExpr = TypedFormula(text, line.m_dContent, "HL");
        else line.m_strPriceExpr = TypedFormula(text, line.m_dPrice, "DJ");
        break;
    }
    default:
        break;
    }
    m_pDlg->Refresh();
    m_pDlg->RewriteSemiFinishedRow(line, nRow);
}

void CQuotaConvertGrid::EndQuotaEdit(int nRow, int nCol, const std::string& text, CQDDEO& quota)
{
    switch (nCol) {
    case kColCode:
        quota.m_strCode = text;
        // A typed code loads the library quota of that code into the nested record, but only when
        // the calculation grid exists.
        if (m_pDlg->m_pGrid) m_pDlg->m_pGrid->LoadQuotaFromLibrary(quota);
        break;
    case kColContent:
        // A nested quota's content is evaluated as the pricing evaluates it.
        if (CXTGridCtrl* engine = m_pDlg->m_pGrid) {
            // The calculation grid checks the text at 3 decimals. Without that grid, the text is
            // stored unchecked.
            const FormulaFigure figure = engine->EvalTypedFormula(AsTyped(text), 3);
            if (!figure.ok()) {
                m_pDlg->RewriteQuotaRow(quota, nRow);
                TellRefused(text, figure.error);
                return;
            }
        }
        // Stored as typed, with no HL substitution, unlike the other line types.
        quota.m_strContentExpr = text;
        break;
    case kColCategory:
        quota.m_strFeeCategory = text;
        break;
    default:
        break;
    }
    m_pDlg->RewriteQuotaRow(quota, nRow);
    m_pDlg->Refresh();
}

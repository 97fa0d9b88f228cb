// Tab 2: what a typed code, name, unit, quantity or category does to the part,
// bill item or quota item behind its row. Every change that moves money ends
// on the engine's repricing roads, which settle the item, part and project
// totals and the dialog bar exactly as a rebuild of the table would.
#include <algorithm>
#include <memory>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/typed_formula.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_grid.h"

// ---------------------------------------------------------------------------
// Numbers and formulas typed into the tables

std::string CXTGridCtrl::FormulaRefusedText(const std::string& formula, const std::string& fault)
{
    return std::string(kFormulaRefused) + "\n" + formula + "\n" + fault;
}

std::string CXTGridCtrl::OutOfRangeText(double value)
{
    return "计算结果" + FormatNumberField(value) + "超出了允许的范围（绝对值不超过1e12）";
}

bool CXTGridCtrl::NothingTyped(const std::string& formula)
{
    return formula.find_first_not_of(" \t") == std::string::npos;
}

FormulaFigure CXTGridCtrl::TypedFigure(const std::string& formula, const VarTable* vars, std::size_t typedFrom,
                                       std::size_t typedTo, std::span<const TypedPlace> elsewhere)
{
    return TypedFigureOver(formula, AnalysisFigures(vars), typedFrom, typedTo, elsewhere);
}

FormulaFigure CXTGridCtrl::TypedFigureOver(const std::string& formula, const VarTable& scope, std::size_t typedFrom,
                                           std::size_t typedTo, std::span<const TypedPlace> elsewhere)
{
    FormulaFigure figure;
    if (NothingTyped(formula)) {
        figure.error = kNothingTyped;
        return figure;
    }
    // What is no amount where it is typed never reaches the evaluator, whose
    // rules would make a figure of much of it ("5~" is -6).
    if (const TypedFormulaCheck check = CheckTypedFormula(formula, scope, typedFrom, typedTo, elsewhere);
        !check.ok()) {
        figure.error = check.fault;
        figure.unknownName = check.unknownName;
        return figure;
    }
    // A formula typed in full width or with "×" is checked and named as
    // typed, and evaluated in its ASCII form.
    const bool ascii = std::none_of(formula.begin(), formula.end(), [](char c) { return (c & 0x80) != 0; });
    figure = EvalSealedFigure(ascii ? formula : AsciiForms(formula), scope);
    if (!figure.ok()) figure.error = FormulaFaultInWords(figure.error);
    else if (figure.operandFilledIn) figure.error = kOperandFilledIn;
    else if (!IsFigure(figure.value)) figure.error = OutOfRangeText(figure.value);
    if (!figure.ok()) figure.value = 0;
    return figure;
}

FormulaFigure CXTGridCtrl::EvalTypedFormula(const std::string& formula, int decimals)
{
    PrepareQuantityFigures();
    SetPrecision(decimals);
    return TypedFigure(formula, &m_mapVars);
}

bool CXTGridCtrl::AcceptTypedQuantity(int nRow, int nCol, const std::string& text, const std::string& shown)
{
    const std::string typed = AsTyped(text);
    const FormulaFigure figure = EvalTypedFormula(typed, 3);
    if (figure.ok()) return true;
    // The cell shows the old figure again before the person is told.
    SetItemText(nRow, nCol, shown);
    RedrawCell(nRow, nCol);
    TellPerson(FormulaRefusedText(typed, figure.error));
    return false;
}

bool CXTGridCtrl::AcceptTypedBase(int nRow, int nCol, const std::string& text, const std::string& shown)
{
    // The analysis of a quota reads a base as it reads the quantity: at three
    // decimals, over the quota's own fee values, which a base sums.
    return NothingTyped(text) || AcceptTypedQuantity(nRow, nCol, text, shown);
}

bool CXTGridCtrl::ReadTypedNumber(int nRow, int nCol, const std::string& text, const std::string& shown,
                                  double* value)
{
    if (ParseNumberField(text, value)) return true;
    SetItemText(nRow, nCol, shown);
    RedrawCell(nRow, nCol);
    TellPerson(kNotANumber);
    return false;
}

// ---------------------------------------------------------------------------
// Which cells hold plain texts

bool CXTGridCtrl::IsTextCell(int nRow, int nCol) const
{
    switch (m_nCurTab) {
    case kTabOverview:
        return IsOverviewTextCell(nRow, nCol);
    case kTabFeeRates:  // name; code, rate and base are not
        return nCol == 2;
    case kTabBill:
    case kTabMeasure2:
    case kTabSporadic:  // name, unit and the marks
        return nCol == 2 || nCol == 3 || nCol == 9;
    case kTabMeasure1:  // name
        return nCol == 2;
    case kTabMeasureProgram:
    case kTabOtherProgram:
    case kTabFeeProgram:
    case kTabCostProgram:  // name and the computation text in words
        return nCol == 2 || nCol == 4;
    case kTabMaterialPrices:  // name, 规格, unit and the category under 备注
        return (nCol >= 2 && nCol <= 4) || nCol == 9;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Tab 2

void CXTGridCtrl::ApplyBillEdit(int nRow, int nCol, const std::string& text)
{
    CObject* record = RowRecord(nRow);
    if (auto* part = dynamic_cast<CWNBFO*>(record)) {
        // The category is chosen from its popup; only the name is typed.
        if (nCol == 2) part->m_strName = text;
    } else if (auto* item = dynamic_cast<CQDXMO*>(record)) {
        ApplyBillItemEdit(nRow, nCol, text, *item);
    } else if (auto* quota = dynamic_cast<CQDDEO*>(record)) {
        ApplyBillQuotaEdit(nRow, nCol, text, *quota);
    }
}

void CXTGridCtrl::ApplyBillItemEdit(int nRow, int nCol, const std::string& text, CQDXMO& item)
{
    const std::string quantity = item.m_strQuantityExpr;
    switch (nCol) {
    case 1: {
        // A new code makes the item again from the library, quotas and all:
        // the question comes only when there are quotas to lose.
        const std::string code = TypedCode(text);
        if (code.empty() || code == item.m_strCode ||
            (!item.m_pQuotaItems.empty() && !AskPerson(kRecodeBillQuestion))) {
            SetItemText(nRow, nCol, item.m_strCode);
            RedrawCell(nRow, nCol);
            return;
        }
        item.m_strCode = code;
        LoadBillItemFromLibrary(item);  // its quota rows go with its quotas
        item.m_strQuantityExpr = quantity;
        RepriceBillItemRow(nRow, item, true);
        SetFocusCell(nRow, 4);
        break;
    }
    case 2:
        item.m_strName = text;
        break;
    case 3:
        item.m_strUnit = text;
        break;
    case 4:
        if (!AcceptTypedQuantity(nRow, nCol, text, FormatFixed(item.m_dQuantity, 3))) return;
        // Quantity and unit values change; the item's total does not.
        item.m_strQuantityExpr = text;
        RepriceBillItemRow(nRow, item, false);
        break;
    default:
        return;
    }
    UpdateStatusTotals();
    Invalidate();
}

void CXTGridCtrl::ApplyBillQuotaEdit(int nRow, int nCol, const std::string& text, CQDDEO& quota)
{
    const std::string quantity = quota.m_strQuantityExpr;
    switch (nCol) {
    case 1: {
        const std::string code = TypedCode(text);
        if (code.empty()) {
            SetItemText(nRow, nCol, quota.m_strCode);
            RedrawCell(nRow, nCol);
            return;
        }
        quota.m_strCode = code;
        LoadTypedQuotaCode(quota);
        quota.m_strQuantityExpr = quantity;
        RepriceQuotaRow(nRow, quota);
        SetFocusCell(nRow, 4);
        break;
    }
    case 2:
        quota.m_strName = text;
        break;
    case 3:
        quota.m_strUnit = text;
        break;
    case 4:
        if (!AcceptTypedQuantity(nRow, nCol, text, FormatFixed(quota.m_dQuantity, 3))) return;
        quota.m_strQuantityExpr = text;
        RepriceQuotaRow(nRow, quota);
        MoveOnFromQuantity(nRow);
        break;
    case 8:
        // A chosen category outlives reloads of the quota from the library.
        quota.m_strFeeCategory = text;
        quota.m_bCategoryEdited = 1;
        RepriceQuotaRow(nRow, quota);
        break;
    default:
        return;
    }
    UpdateStatusTotals();
    Invalidate();
}

// After a quota's quantity the focus goes to the next quota's quantity; at the
// end of the quotas of an item or part an empty quota waits for its code.
void CXTGridCtrl::MoveOnFromQuantity(int nRow)
{
    const bool lastRow = nRow + 1 >= GetRowCount();
    CObject* next = lastRow ? nullptr : RowRecord(nRow + 1);
    if (!lastRow && !dynamic_cast<CQDXMO*>(next) && !dynamic_cast<CWNBFO*>(next)) {
        if (nRow > 1) SetFocusCell(nRow + 1, 4);
        return;
    }
    auto empty = std::make_unique<CQDDEO>();
    const int row = InsertQuotaItem(nRow, empty, false);
    if (empty) return;  // it could not stand there
    RenumberRows();
    SetFocusCell(row, 1);
}

// The sheets of the priced items and of the programs: the pricing sheets (6,
// 13, 16), the unit-price analysis (7), its composition (8), measure(一) (12),
// the analyses of the measure(二) and sporadic items (14, 17) and the four
// calculation programs (15, 18, 19, 20). The writers compute nothing but the
// composition's quantities per bill unit: every figure is what the
// recalculation before the export left in the records.
#include <string>

#include "excel/excel_export.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/evaluator.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/numbers.h"
#include "pricing/xt_grid.h"

namespace {

// Looks beyond the kinds of table cell that these sheets give by letters.
constexpr ExcelCellLook kLeft{kXlLeft, false};
// Each look is a horizontal alignment and a wrap flag, which Block passes on to WriteTableCell as
// they are.
constexpr ExcelCellLook kLeftWrap{kXlLeft, true};
constexpr ExcelCellLook kCentre{kXlCenter, false};
constexpr ExcelCellLook kCentreWrap{kXlCenter, true};
constexpr ExcelCellLook kRight{kXlRight, false};
constexpr ExcelCellLook kRightWrap{kXlRight, true};

// An empty-text cell: clears what the template holds there.
const ExcelContent kEmpty = ExcelText("");
// A blank cell (or a merge step): border and alignment, content untouched.
const ExcelContent kBlank = std::nullopt;

// Joins the column letters and the row number, so ("AB", 12) gives "AB12". The column must be a C
// string, which is why FeeCells and Cells build a two-char array for a single letter.
std::string Cell(const char* column, int row) { return column + std::to_string(row); }

// One cell, or a block from (first, top) to (last, bottom), written as a table cell.
void Block(CExcelWorksheet& sheet, const char* first, int top, const char* last, int bottom,
           const ExcelContent& content, ExcelCellLook look)
{
    // A single cell is a block whose corners coincide: first equals last and top equals bottom.
    WriteTableCell(sheet, Cell(first, top), Cell(last, bottom), content, look.hAlign, look.wrap);
}

// The same column merged over rows top to bottom.
void Column(CExcelWorksheet& sheet, const char* column, int top, int bottom, const ExcelContent& content,
            ExcelCellLook look)
{
    Block(sheet, column, top, column, bottom, content, look);
}

// Fixed-decimal values: counts with no decimals, quantities with three and prices with two,
// whatever the document's amount format says. Only ExcelAmount follows that format.
XlsValue Count(int n) { return ExcelFixed(n, 0); }
XlsValue Quantity(double value) { return ExcelFixed(value, 3); }
XlsValue Price(double value) { return ExcelFixed(value, 2); }

// The six per-unit amounts of a quota item (FY1..FY6).
void QuotaFees(const CQDDEO& q, double fees[6])
{
    // The order is the column order. FeeCells writes fees[0..5] into six adjacent columns, so
    // labour, material, machine, manage, profit and risk land left to right, the same order the
    // bill items' m_dUnitFees and the totals' fee arrays are written in.
    fees[0] = q.m_dLabourUnit;
    fees[1] = q.m_dMaterialUnit;
    fees[2] = q.m_dMachineUnit;
    fees[3] = q.m_dManageUnit;
    fees[4] = q.m_dProfitUnit;
    fees[5] = q.m_dRiskUnit;
}

// Six "%.2f" (or amount-format) cells from `column` on, right-aligned.
void FeeCells(CExcelWorksheet& sheet, int row, char column, const double fees[6], const std::string* amountFormat = nullptr)
{
    // Passing amountFormat switches all six cells from two-decimal prices to ExcelAmount with that
    // format. Only the grand-total row of the item analyses does this.
    for (int i = 0; i < 6; ++i) {
        // The letter is the start letter plus i, so 'G' gives G..L, 'I' gives I..N and 'J' gives
        // J..O. Single letters only, so the start must be at most 'U'.
        const char letter[2] = {static_cast<char>(column + i), 0};
        Column(sheet, letter, row, row, amountFormat ? ExcelAmount(*amountFormat, fees[i]) : Price(fees[i]), kRight);
    }
}

// The same cell written on every column from first to last.
void Cells(CExcelWorksheet& sheet, int row, char first, char last, const ExcelContent& content, ExcelCellLook look)
{
    // Both ends are included: 'J' to 'Q' writes eight cells.
    for (char c = first; c <= last; ++c) {
        const char letter[2] = {c, 0};
        Column(sheet, letter, row, row, content, look);
    }
}

}  // namespace

// ---- Sheets 6, 13, 16: pricing ----

// What tells the three pricing sheets apart.
struct CExcelExport::PricingSheet {
    // Sheet 6 right-aligns the quota code while 13 and 16 left-align it.
    ExcelCellLook quotaCode;     // the quota display code in C
    // Sheet 6 gives E of a subtotal row a wrapped left look; 13 and 16 use plain left.
    ExcelCellLook subtotalUnit;  // E of a subtotal row
    const char* totalLabel;
    // Member pointers into the document: the total row reads (m_doc.*total).amount. A null items
    // pointer selects the walk over the parts and their bill items instead of one item list.
    CostVector CKORVANTEDoc::*total;
    OwningList<CQDXMO> CKORVANTEDoc::*items;  // none: the parts' bill items
};

// Entries are picked by index by the three writers below: 0 for sheet 6, 1 for sheet 13 and 2 for
// sheet 16. Reordering the table swaps the sheets' contents.
const CExcelExport::PricingSheet CExcelExport::kPricingSheets[3] = {
    {kRight, kLeftWrap, "工程实体费", &CKORVANTEDoc::m_billTotals, nullptr},
    {kLeft, kLeft, "工程非实体费", &CKORVANTEDoc::m_measure2Totals, &CKORVANTEDoc::m_pMeasure2List},
    {kLeft, kLeft, "工程零星项目费", &CKORVANTEDoc::m_sporadicTotals, &CKORVANTEDoc::m_pSporadicList},
};

void CExcelExport::ExcelWriteBillPricingDetail(CExcelWorksheet& sheet) { WritePricingSheet(sheet, kPricingSheets[0]); }

void CExcelExport::ExcelWriteMeasure2Pricing(CExcelWorksheet& sheet) { WritePricingSheet(sheet, kPricingSheets[1]); }

void CExcelExport::ExcelWriteSporadicPricing(CExcelWorksheet& sheet) { WritePricingSheet(sheet, kPricingSheets[2]); }

void CExcelExport::WritePricingSheet(CExcelWorksheet& sheet, const PricingSheet& kind)
{
    // Data starts on row 6, below the template's title, project-name and heading rows. Every row
    // written, group rows included, gets a sequence number in B derived from its row by
    // TableRowNumber.
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    int row = 6;
    auto seq = [&row]() { return ExcelRowCell{"B", Count(TableRowNumber(row)), kSequenceCell}; };
    // A group, subtotal or total row: a label in D, an amount or nothing in H.
    auto groupRow = [&](const std::string& label, ExcelCellLook unitLook, const ExcelContent& amount) {
        WriteTableRow(sheet, row, {seq(), {"C", kBlank, kLeft}, {"D", ExcelText(label), kCentreWrap},
                                   {"E", kBlank, unitLook}, {"F", kBlank, kRight}, {"G", kBlank, kRight},
                                   {"H", amount, kRight}});
        ++row;
    };
    // Empty quota entries are skipped without using a row, so the rows stay contiguous.
    auto quotaRows = [&](const CQDXMO& item) {
        for (const auto& q : item.m_pQuotaItems) {
            if (q->IsEmptyEntry()) continue;
            WriteTableRow(sheet, row, {seq(), {"C", ExcelText(QuotaDisplayCode(*q)), kind.quotaCode},
                                       {"D", ExcelText(q->m_strName), kLeftWrap}, {"E", ExcelText(q->m_strUnit), kLeftWrap},
                                       {"F", Quantity(q->m_dQuantity), kRight}, {"G", Price(q->m_dUnitPrice), kRight},
                                       {"H", ExcelAmount(money, q->m_dAmount), kRight}});
            ++row;
        }
    };
    // Sheet 6 has no item list. Each part gets a name row, then each bill item followed by its
    // quotas, then a subtotal carrying the part's BillTotal.
    if (!kind.items) {
        for (const auto& part : m_doc.m_pPartList) {
            groupRow(part->m_strName, kLeftWrap, kBlank);
            for (const auto& item : part->m_pBillItems) {
                WriteTableRow(sheet, row, {seq(), {"C", ExcelText(item->m_strCode), kLeft},
                                           {"D", ExcelText(item->m_strName), kLeftWrap},
                                           {"E", ExcelText(item->m_strUnit), kLeftWrap},
                                           {"F", Quantity(item->m_dQuantity), kRight},
                                           {"G", Price(item->m_dUnitPrice), kRight},
                                           {"H", ExcelAmount(money, item->m_totals.amount), kRight}});
                ++row;
                quotaRows(*item);
            }
            groupRow("小计", kind.subtotalUnit, ExcelAmount(money, part->BillTotal()));
        }
    } else {
        // Sheets 13 and 16: each item of the selected list is a group of its own, with a name row,
        // its quotas and a subtotal carrying the item's own amount.
        for (const auto& item : m_doc.*kind.items) {
            groupRow(item->m_strName, kLeftWrap, kBlank);
            quotaRows(*item);
            groupRow("小计", kind.subtotalUnit, ExcelAmount(money, item->m_totals.amount));
        }
    }
    // The last row carries the label and document total of the sheet kind, e.g. 工程实体费 with
    // m_billTotals.amount for sheet 6.
    groupRow(kind.totalLabel, kLeftWrap, ExcelAmount(money, (m_doc.*kind.total).amount));
}

// ---- Sheet 7: unit-price analysis ----

void CExcelExport::ExcelWriteUnitPriceAnalysis(CExcelWorksheet& sheet) { WriteUnitPriceAnalysis(sheet, false); }

void CExcelExport::ExcelWriteUnitPriceAnalysisQuotaMode(CExcelWorksheet& sheet) { WriteUnitPriceAnalysis(sheet, true); }

void CExcelExport::WriteUnitPriceAnalysis(CExcelWorksheet& sheet, bool quotaMode)
{
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    // What the two modes do differently with a quota pair and the subtotal.
    const ExcelCellLook quotaCode = quotaMode ? kLeft : kRight;
    const ExcelCellLook unitBlock = quotaMode ? kCentreWrap : kLeftWrap;
    const ExcelCellLook subtotalLabel = quotaMode ? kLeftWrap : kCentreWrap;
    int row = 6;
    // The bill number runs on across all parts. The quota numbers below restart for each part in
    // quota mode and for each bill item in bill mode.
    int bill = 1;

    // A part, subtotal or total row: B empty, the label in D, the amount in N;
    // cFill goes to C and E, fFill to F to M.
    auto groupRow = [&](const ExcelContent& cFill, const ExcelContent& fFill, const std::string& label,
                        ExcelCellLook labelLook, const ExcelContent& amount) {
        // B of a group row is always an emptied text, so group rows carry no number.
        WriteTableRow(sheet, row, {{"B", kEmpty, kCentre}, {"C", cFill, kLeft}, {"D", ExcelText(label), labelLook},
                                   {"E", cFill, kLeftWrap}, {"F", fFill, kRight}, {"G", fFill, kRight},
                                   {"H", fFill, kRight}, {"I", fFill, kRight}, {"J", fFill, kRight},
                                   {"K", fFill, kRight}, {"L", fFill, kRight}, {"M", fFill, kRight},
                                   {"N", amount, kRight}});
        ++row;
    };
    // Each quota takes two rows. The first holds the code, name, unit, quantity, the six unit
    // amounts, the unit price and the amount. The second holds only the manage, profit and risk
    // rates in J, K and L, under their amounts, while the other columns are merged over both rows.
    auto quotaPair = [&](const CQDDEO& q, const XlsValue& number) {
        double fees[6];
        QuotaFees(q, fees);
        WriteTableRow(sheet, row, {{"B", number, kCentre}, {"C", ExcelText(QuotaDisplayCode(q)), quotaCode},
                                   {"D", ExcelText(q.m_strName), kRightWrap}, {"E", ExcelText(q.m_strUnit), kLeftWrap},
                                   {"F", Quantity(q.m_dQuantity), kRight}, {"G", Price(fees[0]), kRight},
                                   {"H", Price(fees[1]), kRight}, {"I", Price(fees[2]), kRight},
                                   {"J", Price(fees[3]), kRight}, {"K", Price(fees[4]), kRight},
                                   {"L", Price(fees[5]), kRight}, {"M", Price(q.m_dUnitPrice), kRight},
                                   {"N", ExcelAmount(money, q.m_dAmount), kRight}});
        // r keeps the first of the pair for the merges, while row moves on to the rates row.
        const int r = row++;
        static constexpr struct {
            const char* column;
            int look;  // 0 centre, 1 the code's, 2 left wrap, 3 the unit's, 4 right
        } kMerged[] = {{"B", 0}, {"C", 1}, {"D", 2}, {"E", 3}, {"F", 4}, {"G", 4},
                       {"H", 4}, {"I", 4}, {"M", 4}, {"N", 4}};
        // J, K and L are left out of the merges because the rates row writes there; M and N are
        // merged, so their values fill the pair.
        for (const auto& m : kMerged) {
            // Rebuilt on each pass; index 1 and index 3 are the looks that differ between the two
            // modes.
            const ExcelCellLook looks[] = {kCentre, quotaCode, kLeftWrap, unitBlock, kRight};
            Column(sheet, m.column, r, r + 1, kBlank, looks[m.look]);
        }
        WriteTableRow(sheet, row, {{"J", Price(q.m_dManageRate), kRight}, {"K", Price(q.m_dProfitRate), kRight},
                                   {"L", Price(q.m_dRiskRate), kRight}});
        ++row;
    };

    for (const auto& part : m_doc.m_pPartList) {
        // A part row: only the name in D is written; every other cell keeps its content and gets
        // the table look.
        groupRow(kBlank, kBlank, part->m_strName, kCentreWrap, kBlank);
        if (quotaMode) {
            int q = 1;
            for (const auto& quota : part->m_pQuotaItems)
                if (!quota->IsEmptyEntry()) quotaPair(*quota, Count(q++));
        } else {
            for (const auto& item : part->m_pBillItems) {
                WriteTableRow(sheet, row, {{"B", Count(bill++), kCentre}, {"C", ExcelText(item->m_strCode), kLeft},
                                           {"D", ExcelText(item->m_strName), kLeftWrap},
                                           {"E", ExcelText(item->m_strUnit), kLeftWrap},
                                           {"F", Quantity(item->m_dQuantity), kRight}});
                // The bill item's six unit fees go to G..L on the same row, then its unit price
                // and amount to M and N.
                FeeCells(sheet, row, 'G', item->m_dUnitFees);
                WriteTableRow(sheet, row, {{"M", Price(item->m_dUnitPrice), kRight},
                                           {"N", ExcelAmount(money, item->m_totals.amount), kRight}});
                ++row;
                int q = 1;
                for (const auto& quota : item->m_pQuotaItems)
                    if (!quota->IsEmptyEntry()) quotaPair(*quota, ExcelText("<" + std::to_string(q++) + ">"));
            }
        }
        // The subtotal clears F..M with empty texts but leaves C and E as blanks.
        groupRow(kBlank, kEmpty, "小计", subtotalLabel, ExcelAmount(money, part->BillTotal()));
    }
    // The grand total clears C and E as well as F..M, then puts the document's bill total in N.
    groupRow(kEmpty, kEmpty, "工程实体费", kCentreWrap, ExcelAmount(money, m_doc.m_billTotals.amount));
}

// ---- Sheet 8: unit-price composition ----

void CExcelExport::ExcelWriteUnitPriceComposition(CExcelWorksheet& sheet)
{
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    // The quantities of one quota and its bill item, set before each ratio.
    VarTable vars;
    int row = 6;
    // A part, part subtotal or total row.
    auto groupRow = [&](const ExcelContent& number, const std::string& label, const ExcelContent& amount) {
        WriteTableRow(sheet, row, {{"B", number, kCentre}, {"C", kEmpty, kLeftWrap}, {"D", ExcelText(label), kCentreWrap},
                                   {"E", kEmpty, kLeftWrap}});
        Block(sheet, "F", row, "I", row, kEmpty, kCentre);
        Cells(sheet, row, 'J', 'Q', kEmpty, kRight);
        Column(sheet, "R", row, row, amount, kRight);
        ++row;
    };
    for (const auto& part : m_doc.m_pPartList) {
        groupRow(kEmpty, part->m_strName, kEmpty);
        // The bill number restarts with each part, unlike on sheet 7.
        int bill = 1;
        for (const auto& item : part->m_pBillItems) {
            const int top = row;
            // The item's own cells go on the first row of its block, and the first quota is
            // written on this same row because row is not advanced here.
            WriteTableRow(sheet, top, {{"B", Count(bill), kCentre}, {"C", ExcelText(item->m_strCode), kLeftWrap},
                                       {"D", ExcelText(item->m_strName), kLeftWrap},
                                       {"E", ExcelText(item->m_strUnit), kLeftWrap},
                                       {"Q", Price(item->m_dUnitPrice), kRight},
                                       {"R", ExcelAmount(money, item->m_totals.amount), kRight}});
            vars["GCLXM"] = item->m_dQuantity;
            for (const auto& q : item->m_pQuotaItems) {
                if (q->IsEmptyEntry()) continue;
                // The quota's quantity per unit of the bill item, to three decimals.
                vars["GCL"] = q->m_dQuantity;
                // The evaluator gets FIX=3 before each ratio is computed.
                EvalFormula("FIX=3");
                // A zero item quantity gives 0 instead of dividing by zero. For example, a quota
                // of 25 under an item of 100 gives 0.250 per unit.
                const double perUnit = item->m_dQuantity == 0.0 ? 0.0 : EvalSealedFigure("GCL/GCLXM", vars).value;
                double fees[6];
                QuotaFees(*q, fees);
                WriteTableRow(sheet, row, {{"F", ExcelText(QuotaDisplayCode(*q)), kLeft},
                                           {"G", ExcelText(q->m_strName), kLeftWrap},
                                           {"H", ExcelText(q->m_strUnit), kLeftWrap},
                                           {"I", Quantity(perUnit), kRight}});
                FeeCells(sheet, row, 'J', fees);
                Column(sheet, "P", row, row, Price(q->m_dUnitPrice), kRight);
                ++row;
            }
            // The row after the quotas is the item's subtotal row. An item without quotas has
            // bottom equal to top, so the 小计 shares the item's row.
            const int bottom = row;
            // B..E, Q and R are merged from the item's first row to its subtotal, so the number,
            // code, name, unit, unit price and amount span the whole block.
            Column(sheet, "B", top, bottom, kBlank, kCentre);
            for (const char* c : {"C", "D", "E"}) Column(sheet, c, top, bottom, kBlank, kLeft);
            Block(sheet, "F", bottom, "I", bottom, ExcelText("小计"), kCentre);
            FeeCells(sheet, bottom, 'J', item->m_dUnitFees);
            Column(sheet, "P", bottom, bottom, Price(item->m_dUnitPrice), kRight);
            Column(sheet, "Q", top, bottom, kBlank, kRight);
            Column(sheet, "R", top, bottom, kBlank, kRight);
            // Steps past the subtotal row to where the next item starts.
            ++row;
            ++bill;
        }
        // bill is one past the part's last item, so with three items the part subtotal shows 4.
        groupRow(Count(bill), "小计", ExcelAmount(money, part->BillTotal()));
    }
    groupRow(kEmpty, "工程实体费", ExcelAmount(money, m_doc.m_billTotals.amount));
}

// ---- Sheet 12: measure(一) ----

void CExcelExport::ExcelWriteMeasure1Table(CExcelWorksheet& sheet)
{
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    int row = 6;
    auto write = [&](const std::string& name, ExcelCellLook nameLook, const ExcelContent& base,
                     const ExcelContent& rate, const ExcelContent& amount) {
        WriteTableRow(sheet, row, {{"B", Count(TableRowNumber(row)), kSequenceCell}, {"C", ExcelText(name), nameLook},
                                   {"D", base, kRightWrap}, {"E", rate, kRight}, {"F", amount, kRight}});
        ++row;
    };
    for (const auto& part : m_doc.m_pPartList) {
        write(part->m_strName, kCentreWrap, kEmpty, kEmpty, kEmpty);
        // A part without a measure(一) list still gets its name row and a subtotal of 0.00.
        if (part->m_pMeasure1) {
            for (const auto& e : part->m_pMeasure1->m_pElements)
                write(e->m_strName, kLeftWrap, ExcelAmount(money, part->BillTotal()), ExcelFixed(e->m_dRate, 3),
                      Price(e->m_dAmount));
        }
        // Unlike the base, the subtotal and the total are two-decimal prices, not amounts in the
        // document's format.
        write("小计", kCentreWrap, kEmpty, kEmpty, Price(part->m_pMeasure1 ? part->m_pMeasure1->m_dSubtotal : 0.0));
    }
    write("总计", kCentreWrap, kEmpty, kEmpty, Price(m_doc.m_dMeasure1Total));
}

// ---- Sheets 14, 17: analyses of the measure(二) and sporadic items ----

// What tells the two analysis sheets apart.
struct CExcelExport::ItemAnalysisSheet {
    // Member pointers into the document for the item list and the totals the grand-total row
    // reads.
    OwningList<CQDXMO> CKORVANTEDoc::*items;
    CostVector CKORVANTEDoc::*totals;
    const char* totalLabel;
    // Only sheet 14 repeats the total in O of the last row; sheet 17 clears that cell.
    bool totalInO;  // O of the grand total: the total, or an empty text
};

// Picked by index: 0 for sheet 14 and 1 for sheet 17.
const CExcelExport::ItemAnalysisSheet CExcelExport::kItemAnalysisSheets[2] = {
    {&CKORVANTEDoc::m_pMeasure2List, &CKORVANTEDoc::m_measure2Totals, "工程非实体费", true},
    {&CKORVANTEDoc::m_pSporadicList, &CKORVANTEDoc::m_sporadicTotals, "零星项目费", false},
};

void CExcelExport::ExcelWriteMeasure2Analysis(CExcelWorksheet& sheet)
{
    WriteItemAnalysis(sheet, kItemAnalysisSheets[0]);
}

void CExcelExport::ExcelWriteSporadicAnalysis(CExcelWorksheet& sheet)
{
    WriteItemAnalysis(sheet, kItemAnalysisSheets[1]);
}

void CExcelExport::WriteItemAnalysis(CExcelWorksheet& sheet, const ItemAnalysisSheet& kind)
{
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    int row = 6;
    int number = 1;
    for (const auto& item : m_doc.*kind.items) {
        // The item's number, name, unit and amount share their first row with its first quota, as
        // on sheet 8.
        const int first = row;
        WriteTableRow(sheet, first, {{"B", Count(number), kCentre}, {"C", ExcelText(item->m_strName), kLeftWrap},
                                     {"D", ExcelText(item->m_strUnit), kLeftWrap},
                                     {"P", ExcelAmount(money, item->m_totals.amount), kRight}});
        for (const auto& q : item->m_pQuotaItems) {
            if (q->IsEmptyEntry()) continue;
            double fees[6];
            QuotaFees(*q, fees);
            WriteTableRow(sheet, row, {{"E", ExcelText(QuotaDisplayCode(*q)), kLeft},
                                       {"F", ExcelText(q->m_strName), kLeftWrap},
                                       {"G", ExcelText(q->m_strUnit), kLeftWrap},
                                       {"H", Quantity(q->m_dQuantity), kRight}});
            FeeCells(sheet, row, 'I', fees);
            Column(sheet, "O", row, row, Price(q->m_dUnitPrice), kRight);
            ++row;
        }
        // The row after the quotas becomes the item's subtotal row; with no quotas, first equals
        // last.
        const int last = row;
        // B..D and P are merged from the item's first row to its subtotal row.
        for (const char* c : {"B", "C", "D"}) Column(sheet, c, first, last, kBlank, kCentre);
        Block(sheet, "E", last, "H", last, ExcelText("小计"), kCentre);
        // The subtotal shows the item's total fees and its amount, not its per-unit amounts.
        FeeCells(sheet, last, 'I', item->m_totals.fee);
        Column(sheet, "O", last, last, Price(item->m_totals.amount), kRight);
        Column(sheet, "P", first, last, kBlank, kCentre);
        ++row;
        ++number;
    }
    const CostVector& totals = m_doc.*kind.totals;
    // The grand-total row takes the next number, one past the last item.
    WriteTableRow(sheet, row, {{"B", Count(number), kCentre}, {"C", ExcelText(kind.totalLabel), kLeftWrap},
                               {"D", kEmpty, kLeftWrap}});
    Block(sheet, "E", row, "H", row, ExcelText("汇总合计"), kCentre);
    // The grand-total fees use the document's amount format, unlike the two-decimal fees of the
    // item rows above.
    FeeCells(sheet, row, 'I', totals.fee, &money);
    Column(sheet, "O", row, row, kind.totalInO ? ExcelAmount(money, totals.amount) : kEmpty, kRight);
    Column(sheet, "P", row, row, ExcelAmount(money, totals.amount), kRight);
}

// ---- Sheets 15, 18, 19, 20: calculation programs ----

void CExcelExport::ExcelWriteMeasureProgram(CExcelWorksheet& sheet) { WriteProgramSheet(sheet, m_doc.m_pMeasureProg); }

void CExcelExport::ExcelWriteOtherItems(CExcelWorksheet& sheet) { WriteProgramSheet(sheet, m_doc.m_pOtherProg); }

void CExcelExport::ExcelWriteStatutoryFees(CExcelWorksheet& sheet) { WriteProgramSheet(sheet, m_doc.m_pFeeProg); }

void CExcelExport::ExcelWriteCostSummary(CExcelWorksheet& sheet) { WriteProgramSheet(sheet, m_doc.m_pCostProg); }

void CExcelExport::WriteProgramSheet(CExcelWorksheet& sheet, const OwningList<CZJO>& program)
{
    WriteProjectNameCell(sheet);
    // Program lines are written in list order from row 6, one line per row.
    int row = 6;
    for (const auto& z : program) {
        // The rate goes as loaded, a number without format; the calculation
        // text is a text, whatever sign it begins with.
        WriteTableRow(sheet, row, {{"B", Count(TableRowNumber(row)), kSequenceCell},
                                   {"C", ExcelText(z->m_strShownName), kLeftWrap},
                                   {"D", ExcelText(z->m_strShownText), kLeftWrap},
                                   {"E", ExcelNumber(z->m_dRate), kLeftWrap}, {"F", Price(z->m_dValue), kRight}});
        ++row;
    }
}

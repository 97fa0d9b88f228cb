/*
 * Exports the open project to an .xlsx file built from a template. ExportToExcel asks for a path,
 * ExportToFile builds the workbook and writes it, and the written file is then opened on the
 * desktop. BuildWorkbook loads the template into a CExcelApplication that lives only for one
 * export and runs FillWorkbook. It then fits columns and rows on every sheet, and fails if the
 * workbook recorded any fault during filling. FillWorkbook walks kSheetWriters in order,
 * activating each listed sheet and calling the writer for the document's pricing mode. The table
 * writers fill rows from row 6, just below the headings, with WriteTableRow.
 */
#include "excel/excel_export.h"

#include "excel/excel_template.h"
#include "excel/xls_row_heights.h"
#include "excel/xlsx_writer.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/capital_amount.h"
#include "model/evaluator.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "pricing/xt_grid.h"

namespace {

// The first `count` characters of a UTF-8 text from character `from` on.
std::string Characters(const std::string& text, std::size_t from, std::size_t count)
{
    // Positions are byte offsets; next() steps past one lead byte and then any continuation bytes
    // (top bits 10). That way a multi-byte character counts as one, and a start or count past the
    // end simply stops at the text's end.
    std::size_t start = 0, index = 0;
    auto next = [&](std::size_t pos) {
        do ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
        return pos;
    };
    while (start < text.size() && index < from) {
        start = next(start);
        ++index;
    }
    std::size_t end = start;
    // A count of npos takes everything to the end of the text.
    for (std::size_t n = 0; end < text.size() && n < count; ++n) end = next(end);
    return text.substr(start, end - start);
}

// Sheets 1 to 4 are covers; the tables follow, their rows 1 to 5 the title,
// the project name and the headings.
constexpr int kFirstTableSheet = 5;
constexpr int kHeadingRows = 5;

std::string OpenFailedMessage(const std::string& path)
{
    return "Excel文件" + path + "已写好,但不能打开它.";
}

}  // namespace

// Each entry gives a sheet number, the bill-mode writer and the quota-mode writer. Sheet 2 is not
// listed, so it is neither activated nor written. A null writer means the sheet is only activated.
const CExcelExport::SheetWriters CExcelExport::kSheetWriters[19] = {
    {1, &CExcelExport::ExcelWriteCover, &CExcelExport::ExcelWriteCover},
    {3, &CExcelExport::ExcelWriteTenderTotal, &CExcelExport::ExcelWriteTenderTotal},
    {4, &CExcelExport::ExcelWriteTenderTotalRegional, &CExcelExport::ExcelWriteTenderTotalRegional},
    {5, &CExcelExport::ExcelWriteBillPricing, &CExcelExport::ExcelWriteBillPricingQuotaMode},
    {6, &CExcelExport::ExcelWriteBillPricingDetail, nullptr},  // 定额计价: activated, not written
    {7, &CExcelExport::ExcelWriteUnitPriceAnalysis, &CExcelExport::ExcelWriteUnitPriceAnalysisQuotaMode},
    {8, &CExcelExport::ExcelWriteUnitPriceComposition, nullptr},  // 定额计价: activated, not written
    {9, &CExcelExport::ExcelWriteMaterialSummary, &CExcelExport::ExcelWriteMaterialSummary},
    {10, &CExcelExport::ExcelWriteMainMaterialSummary, &CExcelExport::ExcelWriteMainMaterialSummary},
    {11, &CExcelExport::ExcelWriteEquipmentSummary, &CExcelExport::ExcelWriteEquipmentSummary},
    {12, &CExcelExport::ExcelWriteMeasure1Table, &CExcelExport::ExcelWriteMeasure1Table},
    {13, &CExcelExport::ExcelWriteMeasure2Pricing, &CExcelExport::ExcelWriteMeasure2Pricing},
    {14, &CExcelExport::ExcelWriteMeasure2Analysis, &CExcelExport::ExcelWriteMeasure2Analysis},
    {15, &CExcelExport::ExcelWriteMeasureProgram, &CExcelExport::ExcelWriteMeasureProgram},
    {16, &CExcelExport::ExcelWriteSporadicPricing, &CExcelExport::ExcelWriteSporadicPricing},
    {17, &CExcelExport::ExcelWriteSporadicAnalysis, &CExcelExport::ExcelWriteSporadicAnalysis},
    {18, &CExcelExport::ExcelWriteOtherItems, &CExcelExport::ExcelWriteOtherItems},
    {19, &CExcelExport::ExcelWriteStatutoryFees, &CExcelExport::ExcelWriteStatutoryFees},
    {20, &CExcelExport::ExcelWriteCostSummary, &CExcelExport::ExcelWriteCostSummary},
};

// m_doc binds to *grid.m_pDoc, so the grid must have a document; RunExcelExport checks this before
// constructing.
CExcelExport::CExcelExport(CXTGridCtrl& grid) : m_grid(grid), m_doc(*grid.m_pDoc) {}

IPrompts* CExcelExport::Prompts() const { return m_doc.m_env.prompts; }

// ---- Driver ----

void CExcelExport::ExportToExcel()
{
    IPrompts* prompts = Prompts();
    // Without a prompts object, nothing is asked or written.
    if (!prompts) return;
    std::string path;
    // A cancelled save dialog ends the export with no file.
    if (!prompts->ChooseSaveFile({}, ProposedFileName(m_doc.m_strProjectName), kDefaultExt, kFileFilter, &path))
        return;
    std::string error;
    if (!ExportToFile(path, &error)) {
        prompts->Message(error);
        return;
    }
    // The second argument is the message to use if the written file cannot be opened.
    prompts->OpenWithDesktop(path, OpenFailedMessage(path));
}

bool CExcelExport::ExportToFile(const std::string& path, std::string* error)
{
    // The application is local, so the workbook it owns is freed when this returns; the workbook
    // handle is used only inside this call.
    CExcelApplication app;
    CExcelWorkbook workbook;
    if (!BuildWorkbook(app, &workbook, error)) return false;
    std::string why;
    if (!WriteXlsx(*workbook.Book(), path, &why)) {
        // The writer names the file and says why in the program's own words.
        if (error) *error = kWriteFailed + why + "。";
        return false;
    }
    return true;
}

bool CExcelExport::BuildWorkbook(CExcelApplication& app, CExcelWorkbook* workbook, std::string* error)
{
    *workbook = app.GetWorkbooks().Add(TemplatePath(), error);
    // On a missing or damaged template, Add has already filled *error.
    if (!workbook->IsValid()) return false;
    FillWorkbook(*workbook);
    // Each figure whole in its column, then each row as high as its wrapped
    // texts in those widths, so that no printed line runs into the next row.
    XlsWorkbook& book = *workbook->Book();
    // Sheets are numbered from 1, so the loop runs to SheetCount() inclusive.
    for (int n = 1; n <= book.SheetCount(); ++n) {
        FitColumnsToFigures(*book.Sheet(n));
        FitRowsToWrappedText(*book.Sheet(n));
    }
    const std::string& fault = workbook->Book()->Error();
    // Any fault recorded by GetRange or GetItem during filling fails the whole export, and *error
    // gets the general kCreateFailed text rather than the recorded detail.
    if (!fault.empty()) {
        if (error) *error = kCreateFailed;
        return false;
    }
    return true;
}

void CExcelExport::FillWorkbook(CExcelWorkbook& workbook)
{
    CExcelWorksheets sheets = workbook.GetWorksheets();
    // A pricing mode of 1 selects the quota-mode column of kSheetWriters; any other value selects
    // bill mode.
    const bool quotaMode = m_doc.m_nPricingMode == 1;
    for (const SheetWriters& entry : kSheetWriters) {
        CExcelWorksheet sheet = sheets.GetItem(entry.sheet);
        sheet.Activate();
        // A table prints its title and headings (rows 1 to 5) on every page,
        // as the printed reports do.
        if (entry.sheet >= kFirstTableSheet && sheet.IsValid()) sheet.Sheet()->SetRepeatRows(0, kHeadingRows - 1);
        const Writer writer = quotaMode ? entry.quotaMode : entry.billMode;
        // A missing sheet is skipped here; GetItem has already recorded its fault, so
        // BuildWorkbook will still fail.
        if (writer && sheet.IsValid()) (this->*writer)(sheet);
    }
}

std::string CExcelExport::TemplatePath() const
{
    // With no application, the folder is empty and the template path is just the bare name joined
    // to an empty folder.
    const std::string folder = m_grid.m_pApp ? m_grid.m_pApp->m_strLibDir : std::string();
    const std::string found = folder.empty() ? std::string() : FindFileNoCase(folder, kExcelTemplateName);
    // If the search finds nothing, the plainly joined path is returned, so Add reports the failure
    // for that path.
    return found.empty() ? JoinPath(folder, kExcelTemplateName) : found;
}

std::string CExcelExport::ProposedFileName(const std::string& projectName)
{
    std::string name = projectName;
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || (static_cast<unsigned char>(ch) < 0x20) || ch == 0x7F) ch = '_';
    return name + "." + kDefaultExt;
}

// ---- Quota display codes ----

std::string CExcelExport::QuotaDisplayCode(const CQDDEO& quota) { return QuotaDisplayCode(quota.m_strCode); }

std::string CExcelExport::QuotaDisplayCode(const std::string& code)
{
    static const char* const kLetters[] = {"T", "Z", "A", "S", "Y", "X"};
    const std::string first = Characters(code, 0, 1);
    const std::string chapter = Characters(code, 1, 2);
    const std::string rest = Characters(code, 3, std::string::npos);
    // Worked example: "20312" has first "2", which maps to "Z"; chapter "03" parses to 3; the rest
    // is "12". The result is "Z312". A first character outside 1 to 6 is kept as it stands.
    std::string display = first.size() == 1 && first[0] >= '1' && first[0] <= '6' ? kLetters[first[0] - '1'] : first;
    long number = 0;
    // Parsing stops at the first non-digit, so a chapter with no leading digit gives 0, and
    // leading zeros are dropped.
    for (std::size_t i = 0; i < chapter.size() && chapter[i] >= '0' && chapter[i] <= '9'; ++i)
        number = number * 10 + (chapter[i] - '0');
    return display + std::to_string(number) + rest;
}

// ---- Covers ----

double CExcelExport::CoverCost() const
{
    return m_doc.m_bUseComputedCost ? m_doc.m_dCostComputed : m_doc.m_dCostEntered;
}

std::string CExcelExport::CoverDate(const std::string& date)
{
    // The first four characters become the year, the next two the month and the next two the day;
    // a shorter text leaves the later parts empty.
    return Characters(date, 0, 4) + "年" + Characters(date, 4, 2) + "月" + Characters(date, 6, 2) + "日";
}

void CExcelExport::WriteCoverCells(CExcelWorksheet& sheet, const CoverCells& cells)
{
    // A null address skips the owner cell, and a null figures address skips both the figures and
    // the capitals, as on sheet 1.
    if (cells.ownerUnit) WritePlainCell(sheet, cells.ownerUnit, ExcelText(m_doc.m_strOwnerUnit));
    WritePlainCell(sheet, cells.projectName, ExcelText(m_doc.m_strProjectName));
    if (cells.figures) {
        // The capitals are those of the figures exactly as the cover shows them.
        const std::string figures = FormatAmount(m_doc.m_strAmountFormat, CoverCost());
        WritePlainCell(sheet, cells.figures, ExcelAmount(m_doc.m_strAmountFormat, CoverCost()));
        WritePlainCell(sheet, cells.capitals, ExcelText(CCapitalAmount::AmountToCapital(figures)));
    }
    WritePlainCell(sheet, cells.tenderer, ExcelText(m_doc.m_strTenderer));
    WritePlainCell(sheet, cells.agentRep, ExcelText(m_doc.m_strAgentRep));
    WritePlainCell(sheet, cells.legalRep, ExcelText(m_doc.m_strLegalRep));
    WritePlainCell(sheet, cells.costEngineer, ExcelText(m_doc.m_strCostEngineer));
    WritePlainCell(sheet, cells.date, ExcelText(CoverDate(m_doc.m_strDate)));
}

void CExcelExport::ExcelWriteCover(CExcelWorksheet& sheet)
{
    WriteCoverCells(sheet, {nullptr, "B3", nullptr, nullptr, "D13", "D16", "D18", "D21", "D23"});
}

void CExcelExport::ExcelWriteTenderTotal(CExcelWorksheet& sheet)
{
    WriteCoverCells(sheet, {"D4", "D6", "E8", "E10", "D13", "D16", "D18", "D21", "D23"});
}

void CExcelExport::ExcelWriteTenderTotalRegional(CExcelWorksheet& sheet)
{
    // This differs from ExcelWriteTenderTotal only in the rows from the figures down.
    WriteCoverCells(sheet, {"D4", "D6", "E12", "E14", "D17", "D20", "D22", "D25", "D27"});
}

// ---- Sheet 5: the bill by part ----

void CExcelExport::WriteProjectNameCell(CExcelWorksheet& sheet)
{
    WritePlainCell(sheet, "B3", ExcelText(kProjectNameLabel + m_doc.m_strProjectName));
}

void CExcelExport::ExcelWriteBillPricing(CExcelWorksheet& sheet) { WriteBillSheet(sheet, false); }

void CExcelExport::ExcelWriteBillPricingQuotaMode(CExcelWorksheet& sheet) { WriteBillSheet(sheet, true); }

void CExcelExport::WriteBillSheet(CExcelWorksheet& sheet, bool quotaMode)
{
    WriteProjectNameCell(sheet);
    const std::string& money = m_doc.m_strAmountFormat;
    // Row 6 is the first table row below the five heading rows; TableRowNumber gives it sequence
    // number 1.
    int row = 6;
    // row is captured by reference, so each call numbers the row being written at that moment.
    auto seq = [&row]() { return ExcelRowCell{"B", ExcelFixed(TableRowNumber(row), 0), kSequenceCell}; };
    // A part's, subtotal's or total's row: a label in D, an amount or nothing in H.
    auto groupRow = [&](const std::string& label, const ExcelContent& amount) {
        // The empty cells still get borders and alignment, so the table's grid is complete on
        // group rows.
        WriteTableRow(sheet, row, {seq(), {"C", {}, kCodeCell}, {"D", ExcelText(label), kLabelCell},
                                   {"E", {}, kTextCell}, {"F", {}, kAmountCell}, {"G", {}, kAmountCell},
                                   {"H", amount, kAmountCell}});
        ++row;
    };
    auto itemRow = [&](const std::string& code, const std::string& name, const std::string& unit, double quantity,
                       double unitPrice, double total) {
        WriteTableRow(sheet, row, {seq(), {"C", ExcelText(code), kCodeCell}, {"D", ExcelText(name), kTextCell},
                                   {"E", ExcelText(unit), kTextCell}, {"F", ExcelFixed(quantity, 3), kAmountCell},
                                   {"G", ExcelFixed(unitPrice, 2), kAmountCell},
                                   {"H", ExcelAmount(money, total), kAmountCell}});
        ++row;
    };
    for (const auto& part : m_doc.m_pPartList) {
        // Each part writes a heading row, its items, then a subtotal row; group rows take sequence
        // numbers like item rows.
        groupRow(part->m_strName, std::nullopt);
        if (quotaMode) {
            for (const auto& q : part->m_pQuotaItems)
                if (!q->IsEmptyEntry())
                    itemRow(QuotaDisplayCode(*q), q->m_strName, q->m_strUnit, q->m_dQuantity, q->m_dUnitPrice, q->m_dAmount);
        } else {
            for (const auto& item : part->m_pBillItems)
                itemRow(item->m_strCode, item->m_strName, item->m_strUnit, item->m_dQuantity, item->m_dUnitPrice,
                        item->m_totals.amount);
        }
        groupRow("小计", ExcelAmount(money, part->BillTotal()));
    }
    // The last row takes the document's bill total rather than summing the subtotals written
    // above.
    groupRow("工程实体费", ExcelAmount(money, m_doc.m_billTotals.amount));
}

// ---- Sheets 9 to 11: material summaries ----

void CExcelExport::ExcelWriteMaterialSummary(CExcelWorksheet& sheet) { WriteMaterialSheet(sheet, m_grid.m_pAllMaterials); }

void CExcelExport::ExcelWriteMainMaterialSummary(CExcelWorksheet& sheet)
{
    WriteMaterialSheet(sheet, m_grid.m_pMainMaterials);
}

void CExcelExport::ExcelWriteEquipmentSummary(CExcelWorksheet& sheet) { WriteMaterialSheet(sheet, m_grid.m_pEquipment); }

void CExcelExport::WriteMaterialSheet(CExcelWorksheet& sheet, OwningList<CXCLO>& materials)
{
    WriteProjectNameCell(sheet);
    int row = 6;
    // The figures of one material, set whole before its amount: the
    // project's own tables are no place for them.
    VarTable vars;
    // vars is reused for every material; both keys are overwritten on each pass.
    for (const auto& m : materials) {
        // The amount is the evaluator's two-decimal product, kept in the record.
        EvalFormula("FIX=2");
        vars["CLYL"] = m->m_dQuantity;
        vars["CLDJ"] = m->m_dPrice;
        // The computed amount is stored back into the material record, so the export changes the
        // list it reads.
        m->m_dAmount = EvalSealedFigure("CLYL*CLDJ", vars).value;
        // A zero amount skips the material without advancing row, so sequence numbers stay
        // consecutive.
        if (m->m_dAmount == 0) continue;
        WriteTableRow(sheet, row,
                      {{"B", ExcelFixed(TableRowNumber(row), 0), kSequenceCell},
                       {"C", ExcelText(m->m_strCode), kCodeCell},
                       {"D", ExcelText(m->m_strName), kTextCell},
                       {"E", ExcelText(m->m_strSpec), kTextCell},
                       {"F", ExcelText(m->m_strUnit), kTextCell},
                       {"G", ExcelFixed(m->m_dQuantity, 3), kAmountCell},
                       {"H", ExcelFixed(m->m_dPrice, 2), kAmountCell},
                       {"I", ExcelFixed(m->m_dAmount, 2), kAmountCell}});
        ++row;
    }
}

void RunExcelExport(CXTGridCtrl& grid)
{
    // With no document there is nothing to export, and no prompt is shown.
    if (grid.m_pDoc) CExcelExport(grid).ExportToExcel();
}

// The spreadsheet export of a project: the driver and the sheet writers, over
// the calculation grid of the project (its document, variable table and
// material summaries). The grid reaches it through CXTGridCtrl::ExportToExcel,
// which the program installs.
//
// The workbook is made from the template in 系统库, filled sheet by sheet in
// memory and written as one .xlsx file, which is then opened for the person.
#pragma once
#include <string>

#include "excel/excel_automation.h"
#include "model/record_base.h"

class CXTGridCtrl;
class CKORVANTEDoc;
class CQDDEO;
class CXCLO;
class CZJO;
class IPrompts;

class CExcelExport {
public:
    // Texts of the export.
    static constexpr const char* kFileFilter = "Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*||";
    static constexpr const char* kDefaultExt = "xlsx";
    static constexpr const char* kCreateFailed = "不能创建Excel文件.";
    // Before the file and the reason the writer gives.
    static constexpr const char* kWriteFailed = "不能创建Excel文件";
    static constexpr const char* kProjectNameLabel = "工程名称:";

    explicit CExcelExport(CXTGridCtrl& grid);

    // The export command: the save dialog (the project name proposed), the
    // workbook written to the chosen file, then the file opened for the person.
    // Every failure is told through the project's prompts; a failed export
    // leaves the chosen file as it was.
    void ExportToExcel();
    // The same without dialog or hand-over. False with the message in *error.
    bool ExportToFile(const std::string& path, std::string* error);
    // The template loaded and every sheet filled, in memory. False with the
    // message in *error when the template is missing or damaged or a writer
    // went wrong.
    bool BuildWorkbook(CExcelApplication& app, CExcelWorkbook* workbook, std::string* error);
    // Activates sheets 1 and 3 to 20 in turn and lets the writer of each fill
    // it for the project's pricing mode.
    void FillWorkbook(CExcelWorkbook& workbook);

    // The template's path: found in 系统库 without regard to case.
    std::string TemplatePath() const;
    // The file name proposed in the dialog: the project name with "/", "\"
    // and control characters replaced by "_", then ".xlsx".
    static std::string ProposedFileName(const std::string& projectName);

    // A quota code as every sheet shows it: the speciality letter, the chapter
    // number and the rest (1010001 -> T10001).
    static std::string QuotaDisplayCode(const CQDDEO& quota);
    static std::string QuotaDisplayCode(const std::string& code);

    // ---- Sheet writers: each fills the activated sheet ----
    using Writer = void (CExcelExport::*)(CExcelWorksheet&);
    void ExcelWriteCover(CExcelWorksheet& sheet);                 // 1
    void ExcelWriteTenderTotal(CExcelWorksheet& sheet);           // 3
    void ExcelWriteTenderTotalRegional(CExcelWorksheet& sheet);   // 4
    void ExcelWriteBillPricing(CExcelWorksheet& sheet);           // 5, 清单计价
    void ExcelWriteBillPricingQuotaMode(CExcelWorksheet& sheet);  // 5, 定额计价
    void ExcelWriteMaterialSummary(CExcelWorksheet& sheet);       // 9
    void ExcelWriteMainMaterialSummary(CExcelWorksheet& sheet);   // 10
    void ExcelWriteEquipmentSummary(CExcelWorksheet& sheet);      // 11
    void ExcelWriteBillPricingDetail(CExcelWorksheet& sheet);     // 6, 清单计价 only
    void ExcelWriteUnitPriceAnalysis(CExcelWorksheet& sheet);     // 7, 清单计价
    void ExcelWriteUnitPriceAnalysisQuotaMode(CExcelWorksheet& sheet);  // 7, 定额计价
    void ExcelWriteUnitPriceComposition(CExcelWorksheet& sheet);  // 8, 清单计价 only
    void ExcelWriteMeasure1Table(CExcelWorksheet& sheet);         // 12
    void ExcelWriteMeasure2Pricing(CExcelWorksheet& sheet);       // 13
    void ExcelWriteMeasure2Analysis(CExcelWorksheet& sheet);      // 14
    void ExcelWriteMeasureProgram(CExcelWorksheet& sheet);        // 15
    void ExcelWriteSporadicPricing(CExcelWorksheet& sheet);       // 16
    void ExcelWriteSporadicAnalysis(CExcelWorksheet& sheet);      // 17
    void ExcelWriteOtherItems(CExcelWorksheet& sheet);            // 18
    void ExcelWriteStatutoryFees(CExcelWorksheet& sheet);         // 19
    void ExcelWriteCostSummary(CExcelWorksheet& sheet);           // 20

    // The writers of each sheet in the two pricing modes, in the order the
    // sheets are filled; none: the sheet is activated and keeps the template.
    struct SheetWriters {
        int sheet;
        Writer billMode;   // 清单计价
        Writer quotaMode;  // 定额计价
    };
    static const SheetWriters kSheetWriters[19];

    // The project's cost as the covers show it: the computed cost, or the
    // entered one when the overview says so.
    double CoverCost() const;
    // 编制日期 as "2005年10月31日".
    static std::string CoverDate(const std::string& date);

private:
    struct CoverCells {
        const char* ownerUnit;  // nullptr: not written
        const char* projectName;
        const char* figures;    // nullptr: not written
        const char* capitals;
        const char* tenderer;
        const char* agentRep;
        const char* legalRep;
        const char* costEngineer;
        const char* date;
    };
    void WriteCoverCells(CExcelWorksheet& sheet, const CoverCells& cells);
    void WriteProjectNameCell(CExcelWorksheet& sheet);
    void WriteBillSheet(CExcelWorksheet& sheet, bool quotaMode);
    void WriteMaterialSheet(CExcelWorksheet& sheet, OwningList<CXCLO>& materials);
    IPrompts* Prompts() const;

    // Sheets 6, 13, 16 and 14, 17 are one routine each over the members of a
    // small table; the programs one routine over four lists.
    struct PricingSheet;
    static const PricingSheet kPricingSheets[3];
    void WritePricingSheet(CExcelWorksheet& sheet, const PricingSheet& kind);
    void WriteUnitPriceAnalysis(CExcelWorksheet& sheet, bool quotaMode);
    struct ItemAnalysisSheet;
    static const ItemAnalysisSheet kItemAnalysisSheets[2];
    void WriteItemAnalysis(CExcelWorksheet& sheet, const ItemAnalysisSheet& kind);
    void WriteProgramSheet(CExcelWorksheet& sheet, const OwningList<CZJO>& program);

    CXTGridCtrl& m_grid;
    CKORVANTEDoc& m_doc;
};

// What the program installs into the grid: the export with its dialogs.
void RunExcelExport(CXTGridCtrl& grid);

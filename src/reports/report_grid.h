// CReportGrid: the grid on which every report of a project is shown, touched up
// and printed. It holds the report shown and that report's settings, rebuilds
// itself whenever another report is chosen, prints the title block on every
// page and hands the covers to their own drawing and printing.
//
// The tables (ids 101 to 116) are written by one builder each; the covers (1 to
// 4) have no rows and are drawn. The calculation grid of the project view
// stands in for the view itself: it holds the material summaries the material
// tables read.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/capital_amount.h"
#include "model/evaluator.h"
#include "platform/grid.h"

class CCSXMYS;
class CKORVANTEApp;
class CKORVANTEDoc;
class CProfileFile;
class CQDDEO;
class CQDXMO;
class CReportGrid;
class CWNBFO;
class CXCLO;
class CXTGridCtrl;
class CZJO;

// One report of the print master: its id, its settings section, the column
// count its table is written for, its risk-fee column and its builder.
struct ReportInfo {
    int id = 0;
    int columns = 0;        // the table's own column count; a cover's page width in columns
    int riskColumn = -1;    // the risk-fee column, -1 for none
    void (CReportGrid::*build)() = nullptr;  // null for a cover

    std::string Section() const;
    bool IsTable() const { return build != nullptr; }
};

// The twenty reports in tree order: the covers 1 to 4, then the tables 101 to 116.
const std::vector<ReportInfo>& ReportMap();
// The report of an id, or null.
const ReportInfo* FindReport(int id);
inline bool IsCoverReport(int id) { return id >= 1 && id <= 4; }
inline bool IsTableReport(int id) { return id >= 101 && id <= 116; }

// Cell formats of the tables.
inline constexpr unsigned kFormatCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;  // 0x8025
inline constexpr unsigned kFormatRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;     // 0x8026
inline constexpr unsigned kFormatLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;       // 0x8024
inline constexpr unsigned kFormatWrapped = DT_LEFT | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS;     // 0x8014

// A heading cell of a table: its text centred in (row, col), merged over the
// extra columns and rows given.
struct ReportHeading {
    int row = 0;
    int col = 0;
    const char* text = "";
    int extraCols = 0;
    int extraRows = 0;
};

// A body cell of a row: its text and format (0 keeps the kit's default).
struct ReportCell {
    int col = 0;
    std::string text;
    unsigned format = 0;
};

// The rows of table 105: a part's caption, an element of its template, the
// part's 小计 and the project's 措施(一)总计.
enum class Measure1RowKind { Caption, Element, Subtotal, Total };

// Columns of the kit's default width a cover's page is laid out for.
inline constexpr int kCoverColumns = 8;
// Width a shown risk-fee column takes when its key holds 0.
inline constexpr int kRiskColumnDefaultWidth = 70;
inline constexpr int kHeadingRowHeight = 20;
// Body background of a report.
inline constexpr GridColour kReportBackground = RGB(245, 245, 245);

class CReportGrid : public CGridCtrl {
public:
    CReportGrid();
    ~CReportGrid() override;

    CCapitalAmount m_capitalAmount;  // capitals of the printed covers
    VarTable m_mapVars;              // the material tables' own variables (YL, DJ)
    int m_bRiskColumn = 0;           // 1: risk-fee columns of 103, 104, 107, 110 shown
    int m_nReportId = 0;             // 1-4 covers, 101-116 tables, 0 none
    int m_bPortrait = 1;             // 纵向
    std::string m_strSection;        // "WN%03d" of the id
    std::string m_strTitle;          // 标题, printed in the title block
    int m_nSerial = 0;               // running row number while a table is built
    int m_nColumnCount = 0;          // 列数
    CKORVANTEDoc* m_pDoc = nullptr;  // the project, not owned
    CKORVANTEApp* m_pApp = nullptr;  // the report settings file's path
    CXTGridCtrl* m_pCalcGrid = nullptr;  // the project view's grid: the material summaries

    // Rebuilds the grid for m_nReportId from the members above.
    void Build();

    // ---- rules shared by the builders ----------------------------------------------
    // One part of tables 101 to 104: the part row, its items, its 小计 row.
    // Returns the last row written.
    int AddPartRows(CWNBFO* part, int row);
    // An item of a part handed to the row writer of the current table.
    int AddBillItemRowsByReport(CQDXMO* item, int row);
    int AddQuotaRowsByReport(CQDDEO* quota, int row);
    // Appends a row headed by the running number, which then advances.
    int AppendNumberedRow();
    // Heading text with the centred format.
    void SetHeading(int row, int col, const std::string& text);
    // Column widths as DecideColumnWidths gives them (what it says of them
    // said once); heading rows 20 high (but in table 105).
    void ApplyTableLayout(const ReportInfo& report);
    // The width column `col` was built with (-1 for none).
    int BuiltColumnWidth(int col) const;
    // A table's column dragged to `width` stops at the narrowest and widest
    // width the settings' reader takes.
    int DraggedColumnWidth(int col, int width) override;
    // Long names (GBK bytes): above `wrapAbove` wrapped, 30 high below
    // `tallFrom`, else 40; otherwise left-aligned with the height kept.
    void ApplyLongNameRule(int row, int col, const std::string& name, int wrapAbove = 28, int tallFrom = 57);
    std::string Amount(double value) const;          // the project's money format
    static std::string Quantity(double value);       // "%.3f"
    static std::string Price(double value);          // "%.2f"
    std::string IniPath() const;
    // The report settings file as it stands: read again only when its bytes
    // changed since the last reading.
    std::shared_ptr<const CProfileFile> Settings();
    // The settings file read again after the program itself wrote into it
    // (the widths of a report): what it said stays said.
    void SettingsWrittenHere();
    // What the settings file says that could not be used as it stands, each
    // message once for each report that uses the value given instead, while
    // the file stays as it is (`ofReport` false: once for the whole file);
    // the window shows them.
    void SaySetting(std::string message, bool ofReport = true);
    std::vector<std::string> TakeSettingsMessages();
    // Headings of a table, each centred and merged as given.
    void WriteHeadings(const std::vector<ReportHeading>& headings);
    // Cells of one row; a format of 0 leaves the cell's format alone.
    void WriteCells(int row, const std::vector<ReportCell>& cells);
    // The table's last row: next running number, no item data, the label in
    // column 2 and the total in money, right-aligned, in `col`.
    int AppendTotalRow(const std::string& label, int col, double total);

    // ---- row writers of tables 101 to 104 (the table builders fill them) -----------
    int AddBillPricingRow(CQDXMO* item, int row);
    int AddQuotaPricingRow(CQDDEO* quota, int row);
    int AddBillPricingRowWithQuotas(CQDXMO* item, int row);
    int AddQuotaDetailRow(CQDDEO* quota, int row);
    int AddBillAnalysisRows(CQDXMO* item, int row);
    int AddQuotaAnalysisRows(CQDDEO* quota, int row);
    int AddBillCompositionRows(CQDXMO* item, int row);
    int AddQuotaCompositionRows(CQDDEO* quota, int row);
    // Priced by quotas, a quota item of table 104 under its part: a numbered
    // row of its own carrying the quota's composition cells.
    int AddPartQuotaCompositionRow(CQDDEO* quota, int row);

    // ---- row writers of the measure(二) and sporadic tables (106, 107, 109, 110) -----
    int AddMeasure2PricingRows(CQDXMO* item, int row);
    int AddMeasure2QuotaRow(CQDDEO* quota, int row);
    int AddSporadicPricingRows(CQDXMO* item, int row);
    int AddSporadicQuotaRow(CQDDEO* quota, int row);
    int AddMeasure2CompositionRows(CQDXMO* item, int row);
    int AddMeasure2CompositionQuotaRow(CQDDEO* quota, int row);
    int AddSporadicCompositionRows(CQDXMO* item, int row);
    int AddSporadicCompositionQuotaRow(CQDDEO* quota, int row);

    // ---- row writers of tables 105, 108, 111 to 116 ----------------------------------
    // A row of table 105; `part` may be null (the total row). The kind, not the
    // element's name, says which cells the row has.
    int AddMeasure1Row(CWNBFO* part, CCSXMYS* element, int row, Measure1RowKind kind = Measure1RowKind::Element);
    int AddProgramRow(CZJO* program, int row);
    int AddMaterialRow(CXCLO* material, int row);

    // ---- table builders, one per report id ------------------------------------------
    void BuildBillPricing();              // 101
    void BuildBillPricingWithQuotas();    // 102
    void BuildUnitPriceAnalysis();        // 103
    void BuildUnitPriceComposition();     // 104
    void BuildMeasure1Table();            // 105
    void BuildMeasure2Pricing();          // 106
    void BuildMeasure2Composition();      // 107
    void BuildMeasureProgramTable();      // 108
    void BuildSporadicPricing();          // 109
    void BuildSporadicComposition();      // 110
    void BuildOtherItemsTable();          // 111
    void BuildStatutoryFeesTable();       // 112
    void BuildCostSummaryTable();         // 113
    void BuildMaterialSummary();          // 114
    void BuildMainMaterialSummary();      // 115
    void BuildEquipmentSummary();         // 116

    // ---- covers: screen drawing and printed page ---------------------------------------
    void DrawCoverBillQuote(CGridPainter& dc);
    void DrawCoverBillQuoteAlt(CGridPainter& dc);
    void DrawCoverTenderTotal(CGridPainter& dc);
    void DrawCoverTenderTotalRegional(CGridPainter& dc);
    void PrintCoverBillQuote(CGridPainter* pDC, CPrintInfo* pInfo);
    void PrintCoverBillQuoteAlt(CGridPainter* pDC, CPrintInfo* pInfo);
    void PrintCoverTenderTotal(CGridPainter* pDC, CPrintInfo* pInfo);
    void PrintCoverTenderTotalRegional(CGridPainter* pDC, CPrintInfo* pInfo);
    // The tender total as the printed covers show it, and the date cut into
    // "%s年%s月%s日".
    std::string TenderTotalText() const;
    static std::string CoverDateText(const std::string& date);

    // ---- the grid's printing and drawing ----------------------------------------------------
    // The kit's page count and printer font. Settings the page cannot print
    // with fall back to the shipped ones first (each said once): a title band
    // lower than the title block's texts need, column widths and side bands
    // that leave the glyphs less than half their shipped size, bands that
    // leave a page no room for a row or less than half the rows the shipped
    // bands leave, a cover's element that would not print whole on its page.
    void OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo) override;
    void PrintTitle(CGridPainter* pDC, CPrintInfo* pInfo) override;
    void PrintHeader(CGridPainter* pDC, CPrintInfo* pInfo) override;
    void PrintFooter(CGridPainter* pDC, CPrintInfo* pInfo) override;
    // A cover prints itself; a table prints as a grid.
    void OnPrint(CGridPainter* pDC, CPrintInfo* pInfo) override;
    // A cover is drawn in place of the cells.
    bool OnDraw(CGridPainter& painter, const GridRect& client) override;
    // The room the cover drawn on screen takes at the size it is drawn at
    // (the window scrolls over what a window too small for it leaves out);
    // empty for a table.
    GridSize OwnDrawingSize(CGridPainter& dc) override;

    // Nothing can be dropped on a report.
    GridDropEffect OnDragEnter(GridPoint point) override;
    GridDropEffect OnDragOver(GridPoint point) override;
    // Each repaints the whole grid after the kit handled it.
    void OnLButtonUp(GridPoint point) override;
    void OnRButtonUp(GridPoint point) override;
    void OnKeyUp(GridKey key) override;

private:
    // Shared writers of the families.
    int AddItemPricingRows(CQDXMO* item, int row, bool withQuotas, bool itemQuantities);
    int AddQuotaPricingCells(CQDDEO* quota, int row, bool codeRight);
    int AddCompositionRows(CQDXMO* item, int row, bool billTable);
    int AddCompositionQuotaRow(CQDDEO* quota, int row, bool moneyTotal);
    void WriteCompositionQuotaCells(CQDDEO* quota, int row, bool moneyTotal);
    void BuildProgramTable(const std::vector<CZJO*>& rows);
    void BuildMaterialTable(int list);
    void PrintCover(int id, CGridPainter* pDC, CPrintInfo* pInfo);
    void DrawCover(int id, CGridPainter& dc);
    // A cover's screen drawing laid out at a size (1: at its places).
    struct ScreenCover;
    ScreenCover LayOutScreenCover(int id, double scale, CGridPainter& dc);
    // The cover's screen drawing at the size it is drawn at: at its places,
    // or smaller, in proportion, where the grid's window is too narrow or too
    // low for its labels, lines and the texts after them, though never
    // smaller than a size still read easily.
    ScreenCover FitScreenCover(int id, CGridPainter& dc);
    // The settings the shown report was built from (read now when none were).
    const CProfileFile& BuiltSettings();
    // Sets the page bands back to the shipped ones, the largest first, while
    // they leave the page no room; true when one was set back.
    bool FitPageBands();
    // The title band set back to the shipped one (or what the texts need, when
    // more) when it cannot hold the title above the page text and the
    // project line in their fonts; true when it was set back.
    bool FitTitleBand(CGridPainter& dc);
    // Side bands set back, the largest excess first, while the page's glyphs
    // print at less than half the size the shipped widths and side bands
    // give; true when one was set back.
    bool FitLegibleWidth();
    // The cover's elements whose texts would not print whole on the page
    // (beyond its edges, or in a band lower than they are high) take the
    // installed file's position or size for the keys that put them there,
    // each said once; true when one was set back.
    bool FitCoverElements(CGridPainter& dc);
    // A position or font size (a key ending in S) of the shown cover's
    // elements as the printed page takes it: the installed file's where the
    // page could not take the person's.
    int CoverNumber(const std::string& key);
    // The drawing area of the printed cover, inside the page's bands.
    GridRect CoverArea() const;
    // A title block `height` high holds a title `titleHeight` high centred in
    // its upper two thirds above a line of texts `lineHeight` high.
    static bool TitleBlockHolds(int height, int titleHeight, int lineHeight);
    void SetPrintMargins(const GridPrintMargins& m);
    // The page layout of the print begun last, with these margins instead.
    GridPageLayout LayOutWith(const GridPrintMargins& m);
    // A page of this layout holds the tallest row of the table and at least
    // half the rows the shipped bands give it room for (a cover: its lowest
    // baseline).
    bool PageHasRoom(const GridPageLayout& layout);
    // The room for rows a page of this layout leaves with the shipped bands.
    int ShippedRowRoom(const GridPageLayout& layout);
    // The height of the table's tallest row below its headings (1 at least).
    int TallestRow() const;
    // The lowest baseline of the shown cover's elements on a page of this
    // layout (a baseline below the page the shipped bands give counts as the
    // installed one, which it then falls back to).
    int CoverDepth(const GridPageLayout& layout);
    // The width the printed area needs, whatever the columns give: a table's
    // title block holds its title, and its project line beside its page
    // text; a cover's page holds its elements' lines and the texts after
    // them. A cover's count that leaves them no room, or more columns than
    // they need, gives way (said once) to the cover's own count.
    int PrintWidthNeeded(CGridPainter& dc);
    // How far right the shown cover's elements reach: line ends, and the
    // title and the texts after the lines in their fonts.
    int CoverWidth(CGridPainter& dc);
    // The printer font of a cover's element, selected into dc.
    void SelectCoverFont(const CProfileFile& ini, const std::string& key, CGridPainter& dc);
    // "第%d页 共%d页" and "工程名称:" with the project's name.
    static std::string PageText(int page, int pages);
    std::string ProjectLine() const;

    std::shared_ptr<const CProfileFile> m_settings;
    std::vector<std::string> m_settingsMessages;  // not yet taken
    std::set<std::string> m_settingsSaid;         // taken once already (with the report they were of)
    std::vector<int> m_builtWidths;               // the columns' widths as built
    std::vector<int> m_installedWidths;           // the table's columns' installed widths (hidden: 0)
    std::map<std::string, int> m_coverFallbacks;  // cover keys the print takes from the installed file
};

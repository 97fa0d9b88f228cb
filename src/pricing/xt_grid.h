// CXTGridCtrl: the table of a project window. It shows one of the eleven
// project tables at a time, each data row carrying its record of the project as
// the item data of column 0, and holds what every calculation of the project
// works through: the links to the application, the main frame's libraries and
// services, and the document, and the formula variable table.
//
// The grid holds no window; the project view (pricing/widgets) shows it through
// the grid view of the platform layer, and the main frame reaches it through
// IMainFrameServices.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/evaluator.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/record_base.h"
#include "model/typed_formula.h"
#include "platform/grid.h"
#include "platform/numbers.h"
#include "pricing/info_tip.h"
#include "pricing/system_variables.h"

class CKORVANTEApp;
class CKORVANTEDoc;
class CChildFrame;
class SystemLibraries;
class CCSXM;
class CGLFO;
class CQDO;
class CCSXMYS;
class CZJO;
class CQDXMO;
class CWNBFO;
class CQDDEO;
class CXTGridCtrl;
class CQuotaConvertDlg;
class CQuotaRateDlg;
class CConcreteConvertDlg;

// The eleven tables of a project window, in tab order.
enum XTTable : int {
    kTabOverview = 0,     // 工程概况
    kTabFeeRates,         // 费率设置
    kTabBill,             // 项目清单
    kTabMeasure1,         // 措施(一)
    kTabMeasure2,         // 措施(二)
    kTabMeasureProgram,   // 措施项目
    kTabSporadic,         // 零星项目
    kTabOtherProgram,     // 其他项目
    kTabFeeProgram,       // 规费项目
    kTabCostProgram,      // 工程造价
    kTabMaterialPrices,   // 材料报价
    kTabCount
};

// Captions of the tabs, in tab order.
extern const std::array<const char*, kTabCount> kTableCaptions;

// Controls of the main frame's dialog bar that show the project totals.
inline constexpr int kBarEntityTotal = 1097;     // 工程实体费
inline constexpr int kBarNonEntityTotal = 1098;  // 工程非实体
inline constexpr int kBarHoleLabourDays = 1099;  // 洞体人工日

// A popup menu of the grid as data: the main frame builds it from its own
// commands, so the enabling and checking of the project commands apply and a
// chosen command takes the main frame's command route to the active view.
struct XTMenuItem {
    int id = 0;          // 0 = separator
    std::string text;
    bool grayed = false;
    bool operator==(const XTMenuItem&) const = default;
};

struct XTContextMenu {
    int resourceId = 0;  // the menu the items come from (128 = the main menu)
    std::vector<XTMenuItem> items;
};

// The bill item of the bill-table row last clicked, as the main frame keeps it
// for the bill guide pane and the feature list. It belongs to the grid whose
// click set it and never outlives its record: deleting the item or its part,
// or closing the grid's project, clears it. Its row is looked up from the
// record each time, so inserted or deleted rows above it do no harm.
class CCurrentBillItem {
public:
    CQDXMO* Item() const { return m_pItem; }
    const CXTGridCtrl* Owner() const { return m_pOwner; }
    // The item when `grid` set it; none otherwise.
    CQDXMO* ItemFor(const CXTGridCtrl* grid) const { return grid && grid == m_pOwner ? m_pItem : nullptr; }
    // The item's row in the grid that set it; 0 when there is none or the item
    // has no row there now.
    int Row() const;

    // The click on a bill item: it becomes the current one, and the bill guide
    // pane shows its guide.
    void Set(CQDXMO* item, const CXTGridCtrl* owner);
    // No current bill item; the guide pane keeps what it shows.
    void Clear();
    // Called before a record goes away: clears when it is the item or its
    // part. True when the guide pane shows the guide of that item, which then
    // has to go from the pane too.
    bool ForgetRecord(const CObject* record);
    // Called when a grid goes away (its project closes).
    void ForgetGrid(const CXTGridCtrl* grid);

private:
    CQDXMO* m_pItem = nullptr;
    const CXTGridCtrl* m_pOwner = nullptr;
    // The item whose guide the pane shows; never read, only compared.
    const CQDXMO* m_pGuideItem = nullptr;
    const CObject* m_pGuidePart = nullptr;
};

// The priced table a tab shows: tabs 2, 4 and 6.
inline CKORVANTEDoc::PricedTable PricedTableOf(int tab)
{
    return tab == kTabMeasure2 ? CKORVANTEDoc::kPricedMeasure2
                               : (tab == kTabSporadic ? CKORVANTEDoc::kPricedSporadic : CKORVANTEDoc::kPricedBill);
}

// What the grid needs of the main frame. The Qt main frame implements it; tests
// use a small fake.
class IMainFrameServices {
public:
    virtual ~IMainFrameServices() = default;
    // The system libraries the main frame owns.
    virtual SystemLibraries* Libraries() = 0;
    // The current bill item (one per main frame).
    virtual CCurrentBillItem& CurrentBillItem() = 0;
    // Writes a text into a control of the dialog bar (1097, 1098, 1099).
    virtual void SetDialogBarText(int controlId, const std::string& text) = 0;
    // Tracks a context menu at a screen point; the chosen command goes along
    // the main frame's command route.
    virtual void TrackContextMenu(const XTContextMenu& menu, GridPoint screenPoint) = 0;
    // Tracks a plain popup of texts at a screen point and returns the chosen
    // entry's number counted from 1, or 0 when dismissed. Nothing is routed.
    virtual int TrackChoiceMenu(const std::vector<std::string>& items, GridPoint screenPoint) = 0;
    // The bill guide pane loads and shows the guide entry of a bill code.
    virtual void ShowBillGuide(const std::string& code, const std::string& name) = 0;
    // Shows a message (the framework's out-of-memory box and the like).
    virtual void ShowMessage(const std::string& text) = 0;
    // The quota picker: on OK the chosen quota's code. False when cancelled or
    // when there is no picker.
    virtual bool PickQuota(std::string* code) { (void)code; return false; }
    // The material finder: on OK the chosen material's code. False when
    // cancelled or when there is no finder.
    virtual bool PickMaterial(std::string* code) { (void)code; return false; }
    // The combined material query on a project: the codes of the materials
    // ticked when it ended, in list order; none when nothing was ticked or
    // there is no such dialog.
    virtual std::vector<std::string> PickMaterials(CKORVANTEDoc& doc) { (void)doc; return {}; }
    // The combined quota query on a project: whole copies of the quotas ticked
    // when it ended, in list order; none when nothing was ticked or there is
    // no such dialog.
    virtual OwningList<CQDDEO> PickQuotas(CKORVANTEDoc& doc) { (void)doc; return {}; }
    // The new-material dialog on a project. On OK the material it added (to the
    // project's supplementary materials or to the self-supplement library) as
    // the opener reads it back: code, price and category.
    struct NewMaterial {
        std::string code;
        double price = 0;
        std::string category;
    };
    virtual bool AddNewMaterial(CKORVANTEDoc& doc, NewMaterial* added) { (void)doc; (void)added; return false; }
    // The bill-guide entry the bill guide pane shows (its feature groups fill
    // the dialog bar's list 1022); none when the pane shows nothing.
    virtual const CQDO* CurrentGuideEntry() { return nullptr; }
    // The information-price file dialog: on OK the chosen region's folder
    // name, a backslash and the file name. False when cancelled or when there
    // is no such dialog.
    virtual bool ChooseInfoPriceFile(std::string* choice) { (void)choice; return false; }
    // The material quotation dialog on the project's own prices; true on OK.
    virtual bool EditOwnMaterialPrices(CKORVANTEDoc& doc) { (void)doc; return false; }
    // The commands routed to the project views take their enabling and checks
    // again (a view's tab or mode changed).
    virtual void UpdateCommandStates() {}
    // The dialogs of the quota conversion, run modally after their
    // OnInitDialog; each answers IPrompts::Ok or IPrompts::Cancel (cancelled
    // when there is no window to run).
    virtual int RunQuotaConvertDialog(CQuotaConvertDlg& dlg) { (void)dlg; return 2; }
    virtual int RunQuotaRateDialog(CQuotaRateDlg& dlg) { (void)dlg; return 2; }
    virtual int RunConcreteConvertDialog(CConcreteConvertDlg& dlg) { (void)dlg; return 2; }
    // The project-material pane shows the active project's supplementary
    // materials again (some were added or taken out).
    virtual void RefreshProjectMaterials() {}
    // A file of 系统库 was written (a program saved as a template): every open
    // project is shown again as its libraries now give it, as after a
    // library window's save.
    virtual void LibraryFileWritten() {}
};

class CXTGridCtrl : public CGridCtrl, public ProjectDocView {
public:
    // Text formats of every table: headings, right- and left-aligned cells.
    static constexpr unsigned kFormatCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    static constexpr unsigned kFormatRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    static constexpr unsigned kFormatLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    static constexpr GridColour kTableBackground = RGB(245, 245, 245);
    static constexpr int kOverviewRowCount = 21;

    // Tip texts of clicked rows.
    static constexpr const char* kFeeRateTip = "FY1表示人工费\nFY2表示材料费\nFY3表示机械费\nFY4表示企业管理费";
    static constexpr const char* kPartCategoryTip = "部分类别决定这部分措施费(一)费率按多少计取!";
    static constexpr const char* kNoFeeCategory = "不计费";
    static constexpr const char* kOutOfMemory = "内存不足。";

    CXTGridCtrl();
    ~CXTGridCtrl() override;

    // ---- Choice lists and modes ----
    std::map<std::string, CCSXM*> m_mapPartTemplates;      // category -> frame's template
    std::array<std::vector<std::string>, 7> m_arrFeeCategories;
    std::vector<std::string> m_arrMeasureElementNames;
    std::vector<std::string> m_arrPartCategories;
    CInfoTipWnd m_tip;
    int m_nCurTab = kTabOverview;  // the table shown, 0..10
    int m_nMainMaterialColWidth = 0;  // keeps the 主材费 column hidden
    int m_bPaintCategory = 0;
    int m_nQuoteMode = 0;           // tab 10: 0 all, 1 main materials, 2 equipment
    std::string m_strPaintCategory = kNoFeeCategory;
    std::map<std::string, std::string> m_mapRowNumbers;
    std::map<std::string, std::string> m_mapCodeTexts;

    // The formula variable table of a quota's analysis, its quantity and its
    // lines: it holds the figures the analysis sets and the building area,
    // and nothing else, all set anew for every quota (PrepareQuantityFigures).
    // Every other evaluation reads a table of its own, which it defines
    // whole before it evaluates: no formula reads what another evaluation, of
    // this window or another, left behind.
    VarTable m_mapVars;

    // ---- Links (not owned), set by the view's first update ----
    CKORVANTEApp* m_pApp = nullptr;
    IMainFrameServices* m_pFrame = nullptr;
    CChildFrame* m_pParentFrame = nullptr;
    CKORVANTEDoc* m_pDoc = nullptr;

    // Row images: a part row shows image 7, a bill item row image 0.
    std::shared_ptr<const CGridImageList> m_imgList;

    // Material summaries, each with its code map.
    OwningList<CXCLO> m_pAllMaterials;
    CodeMap<CXCLO> m_mapAllMaterials;
    OwningList<CXCLO> m_pMainMaterials;
    CodeMap<CXCLO> m_mapMainMaterials;
    OwningList<CXCLO> m_pEquipment;
    CodeMap<CXCLO> m_mapEquipment;
    OwningList<CXCLO> m_pOtherMaterials;
    CodeMap<CXCLO> m_mapOtherMaterials;

    // Program files of the system library folder offered in the overview.
    std::vector<std::string> m_arrCostProgFiles;
    std::vector<std::string> m_arrMeasureProgFiles;
    std::vector<std::string> m_arrOtherProgFiles;
    std::vector<std::string> m_arrFeeProgFiles;

    // ---- Tables ----
    // Whether a build of the bill, measure(二) or sporadic table prices every
    // quota it writes, or only when the project changed since the table was
    // priced last (the tab switches and the updates after every step).
    enum class Pricing { Always, WhenChanged };
    // Rebuilds the current table from the document. When only what changed is
    // priced, every priced table that is not current is priced first, so no
    // table shows a figure worked out from an earlier state of the project.
    // False when memory ran out
    // while sizing the grid (the person has been told; the grid keeps what it had).
    bool RefreshTable(Pricing pricing = Pricing::Always);
    // Headings and widths of the current table.
    void SetColumnHeadings();
    // Tabs 5, 7, 8 and 9: the 费用 column as wide as the widest text it shows.
    void FitCostValueColumn();
    void FillOverviewTable();
    void FillFeeRateTable();
    void FillBillTable();
    void FillMeasure1Table();
    void FillMeasure2Table();
    void FillMeasureProgramTable();
    void FillSporadicTable();
    void FillOtherProgramTable();
    void FillFeeProgramTable();
    void FillCostProgramTable();
    void FillMaterialPriceTable();
    // Number of columns of a table.
    static int TableColumnCount(int tab);

    // ---- Choice lists, filled once at the view's first update ----
    void FillFeeCategoryLists();
    void FillPartCategories();
    void FillMeasureElementNames();

    // ---- Rows and records ----
    // The record a row carries (item data of column 0); none outside the data rows.
    CObject* RowRecord(int nRow) const;
    // The row that carries the record; -1 when none does.
    int FindRecordRow(const CObject* record) const;
    // Called before a record leaves the project, so nothing keeps pointing at
    // it; the bill guide pane empties when it shows the guide of that item.
    void ForgetRecord(const CObject* record);
    // The end of every step that may have changed the project (a command, an
    // edit, a popup choice, a drop, an expand or collapse): every other window
    // of the project shows its table again as a build from the records gives
    // it; this one has written its own rows from the records as it went (and
    // is built again too when the step left figures to price). No window keeps
    // rows written before the step.
    void UpdateOtherViews();
    // The last of the rows that show a record from `nRow` on: its own and
    // those of what lies under it. The rows are asked, never the open state of
    // a part or item, which another window may have turned since.
    int LastRowUnder(int nRow) const;
    // Whether the rows show what lies under the record of `nRow`.
    bool ShowsOpen(int nRow) const;
    // The project changed: the table shown is built again (priced again only
    // when something pricing reads changed), the focus and the top row staying
    // on their records (on 材料报价 the same materials), or on the nearest
    // record above that is still shown when theirs went or was closed in
    // another window. An open edit of this grid is dropped with the rows it
    // was on.
    void OnDocumentUpdate(const ProjectDocView* sender) override;
    // Prices what is out of date and runs the cost chain before a save.
    void SettleStoredFigures() override;

    // ---- The main frame ----
    // The context menu of a table.
    static XTContextMenu ContextMenuForTab(int tab);
    // The tunnel-work labour days of the bill parts and the measure(二) items.
    static double HoleLabourDays(const CKORVANTEDoc& doc);
    // The three dialog-bar texts for the project's totals.
    static std::array<std::string, 3> StatusTotalsTexts(const CKORVANTEDoc& doc);
    // Stores the project's tunnel-work labour days and writes the texts into
    // the dialog bar.
    void UpdateStatusTotals();
    // The part category popup at a screen point; on a choice the part takes the
    // category and a copy of its measure(一) template.
    void ShowPartCategoryMenu(int nRow, CWNBFO& part, GridPoint screenPoint);
    // Painting mode: a clicked quota takes m_strPaintCategory as a chosen category.
    void PaintQuotaCategory(int nRow, CQDDEO& quota);

    // ---- End of an edit: the handler of each table ----
    void ApplyOverviewEdit(int nRow, int nCol);
    void ApplyFeeRateEdit(int nRow, int nCol, const std::string& text);
    void ApplyBillEdit(int nRow, int nCol, const std::string& text);
    void ApplyMeasure1Edit(int nRow, int nCol, const std::string& text);
    void ApplyMeasure2Edit(int nRow, int nCol, const std::string& text);
    void ApplyProgramEdit(int nRow, int nCol, const std::string& text);
    void ApplySporadicEdit(int nRow, int nCol, const std::string& text);
    void ApplyMaterialPriceEdit(int nRow, int nCol, const std::string& text);

    // ---- numbers and formulas typed into the tables ----
    // What a cell says of a typed price or rate that is not a number.
    static constexpr const char* kNotANumber = kNotANumberMessage;
    static constexpr const char* kFormulaRefused = "公式无法计算,原值保留:";
    // The message refusing a typed formula: the text and why, in words that
    // name the first thing that is not an amount there.
    static std::string FormulaRefusedText(const std::string& formula, const std::string& fault);
    // The message refusing a typed building area: the text and why
    // (ReadTypedArea).
    static std::string AreaRefusedText(const std::string& area, const std::string& fault)
    {
        return "建筑面积无法读出,原值保留:\n" + area + "\n" + fault;
    }
    // Why a figure may not be typed: it lies beyond kLargestFigure.
    static std::string OutOfRangeText(double value);
    // A typed formula of nothing but blanks is no figure (0 is typed as 0);
    // this is why.
    static constexpr const char* kNothingTyped = "没有输入算式";
    // Why a formula the grammar of an amount takes is refused when the
    // evaluator's rules still lack an operand in it.
    static constexpr const char* kOperandFilledIn = "按计算规则，算式中有运算符缺少数值";
    static bool NothingTyped(const std::string& formula);
    // A formula typed for a figure, evaluated at the precision in force over
    // the figures the analysis of a quota sets (their values taken from
    // `vars`, 0 where it has none) and nothing else: its figure, or why it
    // gives none. A name that only an earlier calculation left in a table
    // would give a figure no fresh pricing gives.
    // Only the part of `formula` from `typedFrom` to `typedTo` was typed; the
    // rest is what it is appended to, which a refusal does not quote; a way
    // of writing it that a refusal offers is taken in each text `elsewhere`
    // too, where the same typed part is committed at once.
    static FormulaFigure TypedFigure(const std::string& formula, const VarTable* vars, std::size_t typedFrom = 0,
                                     std::size_t typedTo = std::string::npos,
                                     std::span<const TypedPlace> elsewhere = {});
    // As TypedFigure, over exactly the names of `scope`: the text is read as
    // an amount whose names are those of `scope` (CheckTypedFormula) before
    // it is evaluated, and refused naming the first thing outside that
    // (unknownName set when that is a name); then a figure the evaluator
    // cannot read whole, or one too large to be meant, is refused too. A text
    // typed in full width or with "×" and "÷" is named as typed and evaluated
    // in its ASCII form.
    static FormulaFigure TypedFigureOver(const std::string& formula, const VarTable& scope, std::size_t typedFrom = 0,
                                         std::size_t typedTo = std::string::npos,
                                         std::span<const TypedPlace> elsewhere = {});
    // The names the analysis of a quota sets before it reads a typed formula
    // (the building area JZMJ among them), with their values in `from` (0
    // where it has none).
    static VarTable AnalysisFigures(const VarTable* from);
    // TypedFigure against the grid's table at `decimals` with the analysis
    // figures at 0, as a quantity is evaluated.
    FormulaFigure EvalTypedFormula(const std::string& formula, int decimals);
    // A typed quantity formula: true when it gives a figure; otherwise the
    // person is told, quoting what was typed (AsTyped), the cell shows
    // `shown` again and nothing changes.
    bool AcceptTypedQuantity(int nRow, int nCol, const std::string& text, const std::string& shown);
    // A typed fee base (a rate's 取费基数, the 风险基数): true when the
    // analysis of a quota reads it whole; an empty base is none and prices as
    // 0, as a new rate's does. Otherwise as AcceptTypedQuantity, the cell
    // showing `shown` again.
    bool AcceptTypedBase(int nRow, int nCol, const std::string& text, const std::string& shown);
    // A typed price or rate (ParseNumberField): true with *value; otherwise
    // the person is told kNotANumber and the cell shows `shown` again.
    bool ReadTypedNumber(int nRow, int nCol, const std::string& text, const std::string& shown, double* value);
    // Names, units, 规格, notes and the overview's texts; codes,
    // figures, formulas, categories and template names are not.
    bool IsTextCell(int nRow, int nCol) const override;
    bool ReadsAsciiForms(int nRow, int nCol) const override;
    bool IsOverviewTextCell(int nRow, int nCol) const;

    // ---- the overview, the fee rates and typing into the bill ----
    static constexpr const char* kPasswordSet = "已加密请记住你的密码";
    static constexpr const char* kPasswordNone = "未加密请输入数字密码";
    static constexpr const char* kPasswordRange = "请输入一个介于 0 和 999999 之间的整数。";
    static constexpr const char* kRecodeBillQuestion = "真要重新编制该清单，注意所有定额子目将删除?";
    // A template row of the overview: the question before the project's own
    // rows of a table ("措施项目", ...) go, and the message naming a template
    // 系统库 does not hold.
    static std::string ReplaceTemplateQuestion(const std::string& table)
    {
        return "读取模板将覆盖本工程的" + table + "计算程序表,是否继续?";
    }
    static std::string NoSuchTemplateMessage(const std::string& name)
    {
        return "系统库中没有模板文件" + name + ",计算程序表未改变!";
    }
    // The project password an entry of the 文件加密 cell gives: its leading
    // decimal integer, 0 when it has none; none outside 0 to 999999.
    static std::optional<std::int32_t> PasswordFromText(const std::string& text);
    // What the overview shows of an information-price file: the text without
    // its region folder (its first 9 GBK bytes).
    static std::string InfoPriceCellText(const std::string& choice);
    // Refills the four program-file lists of the overview from 系统库.
    void ListProgramFiles();
    // A fee-rate row of tab 1, appended; returns its row.
    int WriteFeeRateRow(CGLFO& rate);
    // The material quotation dialog on the project's own prices. The dialog
    // edits the project's list itself, so whether it ended with OK or not the
    // price map is rebuilt, the own-price mode follows the list and the
    // project is priced with the prices it now holds (RepriceAndShow). True on OK.
    bool EditOwnMaterialPrices();
    // Every table priced again and the cost with it, then the dialog bar: what
    // a changed rate, pricing mode or rounding of amounts asks for.
    void RepriceProject();
    // The prices the project's materials take changed (own prices, the
    // information-price file): RepriceProject, then this window shows its
    // table again where it stood, tab 10 with the summaries collected anew.
    // The caller then brings the project's other windows up to date
    // (UpdateOtherViews).
    void RepriceAndShow();
    // A template name ended in one of the four template cells of the overview:
    // the project's program takes the file's rows, asked first when rows of the
    // person's own would go; a name 系统库 does not hold changes nothing.
    void ChooseProgramTemplate(int nRow, int nCol);
    // Tells the person, once per project, of the statutory rates the project
    // names that the settings ini does not give as numbers (they price as 0):
    // when the project is opened and when another is chosen on tab 0.
    void TellUnsetRates();

    // ---- Overrides of the grid ----
    // The balloon tip hears every mouse input before the grid handles it.
    void PreTranslateInput(GridInput input, GridPoint point) override;
    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override;
    // A typed text the files cannot keep is refused through the project's prompts.
    IPrompts* GetPrompts() const override;
    void OnLButtonDown(GridPoint point) override;
    void OnContextMenu(GridPoint screenPoint) override;
    GridDropEffect OnDragEnter(GridPoint point) override;
    GridDropEffect OnDragOver(GridPoint point) override;
    void OnDragLeave() override;
    bool OnDrop(GridPoint point) override;

    // An expand box of a part or item row was clicked; `expanded` is its new state.
    void OnExpandBox(int nRow, bool expanded);

    // ---- pricing engine ----
    // Shown once when quotas are dropped or added where none can stand.
    static constexpr const char* kChooseTargetRow = "请在项目清单选择要插入目标位置";
    // Shown when every serial of a bill code is taken.
    static constexpr const char* kBillCodesUsedUp = "该清单编码的顺序码001至999已全部使用,本项目保留清单库编码!";

    // Unit-price analysis of a quota item. `tab` is the table the quota belongs
    // to (kTabBill, kTabMeasure2 or kTabSporadic): it decides the decimals of the
    // amount, so callers pass TableOfQuota, never the table on screen.
    void CalcQuotaItem(CQDDEO& quota, int tab);
    // A nested quota counts once per unit of the quota that holds it and hangs
    // under that quota's item or part: its quantity is 1 ("1" in the file).
    // The analysis, the conversion and the material collection all place it
    // so, so the saved project never depends on which of them ran last.
    static void PlaceNestedQuota(CQDDEO& nested, const CQDDEO& outer);
    // Library mode, for pricing library quotas with no project behind them:
    // lines and components take kind, price and category from the material
    // catalogue of `libs` alone, and one the catalogue lacks is left out of
    // every sum with its fields as they were. Rates and bases stay the quota's
    // own; amounts have two decimals (pass kTabBill). Null ends the mode.
    void SetLibraryMode(SystemLibraries* libs) { m_pLibraryMode = libs; }
    // The table a quota item or an item belongs to, from its parent links.
    int TableOfQuota(const CQDDEO& quota) const;
    int TableOfItem(const CQDXMO& item) const;

    // Totals of the bill table. Add/Sub move one record's totals into or out of
    // its parent (the part in quota pricing, else the bill item), the part, or
    // the document's bill group.
    void ZeroItemTotals(CQDXMO& item);
    void ZeroPartTotals(CWNBFO& part);
    void ZeroBillDocTotals();
    void AddQuotaToParent(const CQDDEO& quota);
    void SubQuotaFromParent(const CQDDEO& quota);
    void AddItemToPart(const CQDXMO& item);
    void SubItemFromPart(const CQDXMO& item);
    void AddPartToDoc(const CWNBFO& part);
    void SubPartFromDoc(const CWNBFO& part);
    // Quantity and unit values of an item; with `recalc` its quotas are priced
    // again and summed first. A quantity of 0 gives unit values of 0.
    void CalcBillItem(CQDXMO& item, bool recalc, int tab = kTabBill);
    // Sums again, in record order and without pricing anything, so the result
    // is exactly what a rebuild of the table would sum. Either pointer may be
    // null; the document's bill group is always summed.
    void SettleBillTotals(CWNBFO* part, CQDXMO* item);
    // Prices every quota of the bill and rebuilds every total of the bill table
    // from the records, with or without the table on screen (run after a project
    // is opened, before reports).
    void RecalculateBillTable();

    // Rows of the bill table. Writers insert after nRow (appending past the end)
    // and return the last row written.
    int WritePartRow(int nRow, CWNBFO& part, bool recalc);
    int WriteBillItemRow(int nRow, int index, CQDXMO& item, CWNBFO& part, bool recalc);
    int WritePartQuotaRow(int nRow, int index, CQDDEO& quota, CWNBFO& part, bool recalc);
    int WriteQuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc);
    int UpdateQuotaRow(int nRow, CQDDEO& quota, bool recalc);
    int UpdateBillItemRow(int nRow, CQDXMO& item, bool recalc);
    int WritePartTotalsRow(int nRow, CWNBFO& part);
    // A row of tabs 2, 4 and 6 written again from its record, every cell as
    // a build writes it but the sequence number, nothing priced: what an
    // edit typed into a cell that takes nothing goes again.
    int ShowRecordOfRow(int nRow);
    int CountChildRows(int nRow, const CWNBFO& part) const;
    int QuotaIndexInParent(const CQDDEO& quota) const;
    int ItemRowOffsetInPart(const CQDXMO& item) const;

    // A quota of the bill table changed (quantity, code, category...): prices it,
    // rewrites its row, its item's and part's rows, and settles the totals and
    // the dialog bar. The same for a bill item (`recalc`: its quotas changed).
    void RepriceQuotaRow(int nRow, CQDDEO& quota);
    void RepriceBillItemRow(int nRow, CQDXMO& item, bool recalc);

    // Library records into project records. True when a record was found.
    bool LoadQuotaFromLibrary(CQDDEO& quota);
    bool LoadBillItemFromLibrary(CQDXMO& item);
    bool MakeBillCode(CQDXMO& item);
    bool MakeMaterialQuota(CQDDEO& quota);
    // A code typed into a quota row: the quota libraries first, a material
    // only when no quota was found.
    bool LoadTypedQuotaCode(CQDDEO& quota);
    // The bill-code map from every bill item of the project but `except` (run
    // after a project is opened and after deletes; a reload runs it itself).
    void RebuildBillCodeMap(const CQDXMO* except = nullptr);

    // Inserts of the bill table; each returns the new record's row. The record
    // passes to the project only when inserted; otherwise it stays with the
    // caller and nRow is returned.
    int InsertPart(int nRow, std::unique_ptr<CWNBFO>& part, bool recalc);
    int InsertBillItem(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc);
    int InsertQuotaItem(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc);
    // Whether a quota can stand at a row (a data row, not a part in bill pricing).
    bool CanInsertQuotaAt(int nRow) const;
    // Quotas dropped or added at a row, one after another in list order; when
    // none can stand there the person is told once and nothing is inserted.
    // Returns the row of the last inserted quota (nRow when none was).
    int InsertQuotaItems(int nRow, OwningList<CQDDEO>& quotas, bool recalc);

    // Sequence numbers of tab 2 (and the measure(二) items of tab 4).
    void RenumberRows();
    int SetSequenceCell(int nRow, int number);
    template <class List, class Each>
    int NumberShownRecords(int row, const List& list, Each each);

    // Material of a resource line from the first of the six sources holding
    // its code; `material` should be a fresh record (nothing found leaves it as
    // it was apart from its nature). Quota and tab take no part.
    void ResolveLineMaterial(const CQDDEO* quota, const class CQDZMO& line, CXCLO& material, int tab) const;
    static bool IsSameQuota(const CQDDEO* a, const CQDDEO* b);
    static bool IsSameResourceLine(const class CQDZMO& a, const class CQDZMO& b);
    static bool IsSameSemiFinishedLine(const class CHLO& a, const class CHLO& b);
    static bool IsSameMaterial(const CXCLO& a, const CXCLO& b);
    // A converted quota takes the code of an identical variant or a new one.
    void AssignQuotaVariantCode(CQDDEO& quota);
    // A changed material takes the code of an identical variant or a new one.
    void AddMaterialVariant(CXCLO& material);

    // ---- Material summaries and tab 10 ----
    // Empty a summary and its map (the flag is kept for the callers' sake: the
    // lists live as long as the grid).
    void ClearAllMaterials(bool deleteList = false);
    void ClearOtherMaterials(bool deleteList = false);
    void ClearMainMaterials(bool deleteList = false);
    void ClearEquipment(bool deleteList = false);
    // Rebuilds the three summaries and every part's own from the project: the
    // quotas the pricing mode prices under the parts, then the measure(二)
    // items; sporadic items take no part. Lines take the price and category of
    // their material as a side effect, and their evaluated contents.
    void CollectMaterialSummaries();
    void CollectPartQuotas(CWNBFO& part);
    // Mode 2 counts into the part's summaries, mode 4 (measure(二) items, no
    // part) into the grid's through AddByNature.
    void CollectItemQuotas(CWNBFO* part, CQDXMO& item, int mode);
    void CollectQuotaConsumption(CQDXMO* item, CQDDEO& quota, int mode);
    void CollectPartQuotaConsumption(CWNBFO& part, CQDDEO& quota, int mode);
    void CollectPartMaterials(CWNBFO& part);
    // Merge by code and current price, in GBK code order; records of one code
    // at different prices lie next to each other in arrival order.
    void AddToAllMaterials(const CXCLO& material, double quantity);
    void AddToMainMaterials(const CXCLO& material, double quantity);
    void AddToEquipment(const CXCLO& material, double quantity);
    // Merge by code alone into the list the material's nature names.
    void AddByNature(const CXCLO& material, double quantity);
    // The summary tab 10 shows in its current mode.
    OwningList<CXCLO>& QuotedMaterials();
    // A row of tab 10 after nRow (appended past the end); returns its row.
    int WriteMaterialPriceRow(int nRow, CXCLO& material);
    int UpdateMaterialPriceRow(int nRow, CXCLO& material);

    // ---- Spreadsheet export ----
    // The export lives above this layer; the program installs it once.
    using ExcelExportHandler = std::function<void(CXTGridCtrl&)>;
    static void InstallExcelExport(ExcelExportHandler handler);
    static bool HasExcelExport();
    // Exports the project through the installed export; nothing without one.
    void ExportToExcel();

private:
    // Whether the builders of the priced tables price what they write.
    bool PricesWhileBuilding(CKORVANTEDoc::PricedTable table) const;
    Pricing m_buildPricing = Pricing::Always;
    // The project's count of changes to what pricing reads when this table
    // was last built; 0 before the first build.
    std::uint64_t m_nBuiltAtChanges = 0;

    // Results of formulas without names (coefficients, typed numbers) by
    // precision, written in decimal: they cannot change between calls.
    std::array<VarTable, 6> m_constantFormulas;

    double EvalNumber(const std::string& formula);
    void SetPrecision(int decimals);
    void SetVar(std::string_view name, double value);
    // Sets the figures a quota's analysis computes to 0 (with its lines' too).
    void ZeroAnalysisFigures(bool withLines);
    // What a quantity formula reads, whichever table, window or quota was
    // priced before: the analysis figures at 0 and the building area (JZMJ)
    // of the project as it stands.
    void PrepareQuantityFigures();
    void TakeFeeRates(CQDDEO& quota);
    // Takes a resource line's kind, price and category from its sources and
    // evaluates its content (to five decimals) into `contentVar` and the line;
    // leaves the precision at three decimals.
    // False (and nothing done) for a line library mode leaves out.
    bool PriceResourceLine(const CQDDEO& quota, class CQDZMO& line, int tab,
                           std::string_view contentVar);
    SystemLibraries* m_pLibraryMode = nullptr;
    // The collection of one quota item's lines into a part (mode 2) or the
    // grid's lists (mode 4).
    // `outerQuantity`: the quantity of the quota a nested quota stands in,
    // which its consumption counts with; none for a quota of an item or part.
    void CollectQuotaLines(CWNBFO* part, CQDXMO* item, CQDDEO& quota, int mode,
                           const double* outerQuantity = nullptr);
    void ResolveSummaryLine(const CQDDEO& quota, class CQDZMO& line, CXCLO& material);
    void AddConsumption(CWNBFO* part, const CXCLO& material, double quantity, int mode);
    void WriteMaterialPriceCells(int nRow, CXCLO& material);
    int WriteQuotaRowCells(int nRow, int index, CQDDEO& quota);
    void WriteBillItemCells(int nRow, CQDXMO& item);
    void WritePartCells(int nRow, CWNBFO& part);
    int InsertRowAfter(int nRow);
    int PartRowOf(const CWNBFO& part) const;

public:
    // ---- end pricing engine ----

    // ---- measures, system variables and calculation programs ----
    // Texts of the program tables.
    static constexpr const char* kProgramWarning = "请注意,修改本表各项计算公式,否则,计算结果有可能不正确!";
    static constexpr const char* kDeleteRowQuestion = "确定删除当前行吗?";
    static constexpr const char* kLevelFull = "本级已有35行,不能再增加!";
    static constexpr const char* kNewRowText = "请填写具体内容";
    static constexpr const char* kSubtotalName = "小计";
    static constexpr const char* kMeasure1TotalName = "措施(一)总计";

    // Tab 3: one row of a part's measure(一) (an element, or a caption, 小计 or
    // 措施(一)总计 row) inserted after nRow; an element row computes its amount.
    int WriteMeasure1Row(const CWNBFO* part, CCSXMYS& element, int nRow);
    // The amounts and subtotal of one part's measure(一), from its bill total.
    void CalcPartMeasures(CWNBFO& part);

    // Tabs 4 and 6: measure(二) and sporadic items, priced like bill items.
    int WriteMeasure2ItemRow(int nRow, int index, CQDXMO& item, bool recalc);
    int WriteSporadicItemRow(int nRow, int index, CQDXMO& item, bool recalc);
    int WriteMeasure2QuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc);
    int WriteSporadicQuotaRow(int nRow, int index, CQDDEO& quota, CQDXMO& item, bool recalc);
    // Inserts take the record like InsertBillItem: it passes to the project
    // only when inserted, otherwise it stays with the caller.
    int InsertMeasure2Item(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc);
    int InsertSporadicItem(int nRow, std::unique_ptr<CQDXMO>& item, bool recalc);
    int InsertMeasure2Quota(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc);
    int InsertSporadicQuota(int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc);
    int UpdateMeasure2ItemRow(int nRow, CQDXMO& item);
    int UpdateSporadicItemRow(int nRow, CQDXMO& item);
    void AddQuotaToItem(const CQDDEO& quota);
    void SubQuotaFromItem(const CQDDEO& quota);
    void ZeroMeasure2DocTotals();
    void ZeroSporadicDocTotals();
    void AddMeasure2ItemToDoc(const CQDXMO& item);
    void SubMeasure2ItemFromDoc(const CQDXMO& item);
    void AddSporadicItemToDoc(const CQDXMO& item);
    void SubSporadicItemFromDoc(const CQDXMO& item);
    int QuotaIndexInItem(const CQDDEO& quota) const;
    // Sums an item and the table's document group again from the records, as
    // a fresh build of the table would (the end of every incremental road).
    void SettleItemTotals(CQDXMO* item, int tab);
    // Prices every quota of an item (as a quota of `tab`) and adds it to the
    // item's totals.
    void PriceItemQuotas(CQDXMO& item, int tab);
    // Prices every measure(二) and sporadic item and rebuilds both groups; the
    // same for the items of one table (tab 4 or 6).
    void RecalculateItemTables();
    void RecalculateItemTable(int tab);
    // Prices the priced tables (bill, measure(二), sporadic) that are not
    // current, but the one of `exceptTab`.
    void PriceStaleTables(int exceptTab = -1);

    // Tabs 5, 7, 8, 9: the calculation programs.
    int WriteProgramRow(CZJO& row, int after);
    void BuildVarDescriptions();
    void NumberCalcProgramRows();
    void ReplaceVarCodesByDescriptions(std::string& text);
    double EvalCalcProgram();
    void RefreshCalcProgram();
    void AddLevel1Row();
    void AddLevel2Row();
    void AddLevel3Row();
    void DeleteProgramRow();
    // The 49 system variables into the table the program rows read.
    void CalcSystemVars();
    // The row commands of the four program tables (ids of view_commands.h);
    // false for another id.
    bool OnProgramCommand(int id);
    // The program rows and the result field of a program tab; null for
    // another tab.
    OwningList<CZJO>* ProgramRows(int tab) const;
    double* ProgramResult(int tab) const;

    // The cost chain: measure(一) of every part and CSF, then the four
    // programs numbered and evaluated in order. Every evaluation runs it.
    void UpdateProjectCost();
    // Every table priced again (bill, measure(二), sporadic), then the cost.
    void RecalculateProject();
    // Column 5 of a program row: the evaluator's text of the last chain, or the
    // value in the amount format for a row not evaluated since.
    std::string ProgramValueText(const CZJO& row) const;

private:
    struct ItemTableRef;
    ItemTableRef ItemTable(int tab) const;
    int WriteItemTableRow(int tab, int nRow, int index, CQDXMO& item, bool recalc);
    int InsertItemTableItem(int tab, int nRow, std::unique_ptr<CQDXMO>& item, bool recalc);
    int InsertItemTableQuota(int tab, int nRow, std::unique_ptr<CQDDEO>& quota, bool recalc);
    int UpdateItemTableRow(int tab, int nRow, CQDXMO& item);
    void WriteItemCells(int nRow, CQDXMO& item);
    void FillItemTable(int tab);
    void ApplyItemTableEdit(int tab, int nRow, int nCol, const std::string& text);
    void RepriceItemQuota(int tab, int nRow, CQDDEO& quota);
    std::string CalcMeasure1Element(const CWNBFO* part, CCSXMYS& element);
    void NumberProgram(OwningList<CZJO>& rows);
    // Evaluates the rows of program tab `tab` (5, 7, 8 or 9) in level order.
    double EvalProgram(OwningList<CZJO>& rows, int tab);
    void WriteProgramCells(int nRow, const CZJO& row);
    void AddLevelRow(char level);
    void FillProgramTable();
    bool AskPerson(const std::string& text);
    void TellPerson(const std::string& text);
    // The statutory rates every evaluation reads from the settings ini,
    // read once for all the tables of one chain.
    std::vector<StatutoryRate> StatutoryRates() const;
    std::vector<StatutoryRate> m_chainRates;
    bool m_bInChain = false;
    // What the program rows whose formula gave no figure at the last chain
    // show in place of a value: why, in the evaluator's words.
    std::map<const CZJO*, std::string> m_programTexts;
    // What a calculation-program row reads: the system variables and the
    // codes of the rows of its own table evaluated before it in the same
    // evaluation, defined anew for every table (DefineProgramScope). The
    // results GCCSF, GCQTF and GCGFF are there only for the tables worked out
    // after theirs.
    VarTable m_programVars;
    std::vector<std::string> m_programCodes;  // the codes the last evaluation added to it
    void DefineProgramScope(int tab);
    // The row whose formula was just typed: the chain evaluates it as a typed
    // formula (TypedFigureOver), so that it is refused where it is no amount
    // over the names the row may read.
    const CZJO* m_pTypedProgramRow = nullptr;
    // The figures of one measure(一) element (WNBF, FL) and of one material's
    // amount on tab 10 (YL, DJ), each set whole before its formula.
    VarTable m_measureVars;
    VarTable m_materialVars;

    void ApplyBillItemEdit(int nRow, int nCol, const std::string& text, CQDXMO& item);
    void ApplyBillQuotaEdit(int nRow, int nCol, const std::string& text, CQDDEO& quota);
    void MoveOnFromQuantity(int nRow);

    void OnOverviewClick(int nRow, int nCol);
    void OnBillClick(int nRow, int nCol, CObject* record, GridPoint point);
    void ClearCurrentBillItem();
};

// The quota conversion dialog (定额换算): a working copy of one quota item with
// its figures, texts and coefficient formulas, and a grid of its sub-lines.
// Every change applies to the working copy at once and the copy is priced
// again through the project's calculation grid, so the figures always show the
// converted quota. The window (pricing/widgets) shows the fields kept here,
// hands typed texts back into them and calls the handlers.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/evaluator.h"
#include "pricing/quota_convert_grid.h"

class CKORVANTEApp;
class CKORVANTEDoc;
class CQDDEO;
class CQDZMO;
class CHLO;
class CXTGridCtrl;
class IMainFrameServices;
class IPrompts;

class CQuotaConvertDlg {
public:
    static constexpr int kTemplateId = 160;
    static constexpr const char* kCaption = "定额换算";
    // Buttons (and the commands of the grid's popup, menu 161).
    static constexpr int kAddQuota = 1082;          // 增加定额
    static constexpr int kAddResource = 1083;       // 增加人材机
    static constexpr int kAddSemiFinished = 1084;   // 增加半成品
    static constexpr int kDeleteSubItem = 32809;    // 删除子目
    static constexpr int kSupplementMaterial = 1085;  // 补充材料
    static constexpr int kChangeRates = 1087;       // 更改费率
    static constexpr int kFindMaterial = 1088;      // 查找材料
    static constexpr int kFindQuota = 1089;         // 查找定额
    static constexpr int kConcreteConvert = 1090;   // 砼换算
    static constexpr int kReplaceMaterial = 1121;   // 替换材料
    static constexpr int kConfirm = 1096;           // 确定
    static constexpr int kGridId = 1092;

    // Set by the opener before the dialog runs.
    IMainFrameServices* m_pFrame = nullptr;
    CKORVANTEApp* m_pApp = nullptr;
    CKORVANTEDoc* m_pDoc = nullptr;
    CXTGridCtrl* m_pGrid = nullptr;  // every pricing of the working copy runs on it

    // The working copy: made empty here, filled by the opener.
    std::unique_ptr<CQDDEO> m_pQuota;
    CQuotaConvertGrid m_grid;
    // The dialog's own table for the line formulas of the grid: RowScope and
    // the figures of the row being written, defined anew for every row.
    VarTable m_mapVars;
    // What a line formula of the grid reads before its row sets its own
    // figures (HL, ZMHL, DJ, ZMDJ): the figures of a quota's analysis at 0
    // and the project's building area, whichever row was written before.
    VarTable RowScope() const;
    // Defines m_mapVars as RowScope for the next row, in the table it has.
    void StartRowScope();
    VarTable m_rowScope;  // RowScope, made once: the area stays while the dialog is open
    // Fee-category names per speciality 0..6, and the nature choices.
    std::array<std::vector<std::string>, 7> m_astrCategories;
    std::vector<std::string> m_astrNatures;
    // Choices of the unit and category combos.
    std::vector<std::string> m_arrUnits;
    std::vector<std::string> m_arrCategoryChoices;

    // ---- the fields (texts of the controls) ----
    std::string m_strCode;      // 1011
    std::string m_strName;      // 1016
    std::string m_strUnit;      // 1018
    std::string m_strCategory;  // 1020
    std::string m_strNote;      // 1095 换算记录
    std::string m_strLabour, m_strMaterial, m_strMachine, m_strMainMaterial, m_strEquipment, m_strDirect;
    std::string m_strManage, m_strProfit, m_strRisk, m_strUnitPrice;
    std::string m_strLabourCoef, m_strMaterialCoef, m_strMachineCoef, m_strUnitCoef;  // 1075, 1079, 1080, 1081

    // The texts as the fields showed them (name, unit, category, note): only
    // what the person changed is checked, a text read from the project keeps
    // what it holds.
    std::array<std::string, 4> m_shownTexts;

    // The window reads its controls into the fields, and writes the fields
    // into its controls (without running the handlers of the controls).
    std::function<void()> m_readControls;
    std::function<void()> m_writeControls;
    // The window redraws the grid.
    std::function<void()> m_redrawGrid;

    CQuotaConvertDlg();
    ~CQuotaConvertDlg();
    CQuotaConvertDlg(const CQuotaConvertDlg&) = delete;
    CQuotaConvertDlg& operator=(const CQuotaConvertDlg&) = delete;

    void OnInitDialog();
    void FillCategoryLists();
    // Flag 0 also takes code, name, unit, category, note and coefficients
    // from the working copy; flag 1 (after a change) leaves the texts and
    // coefficients typed there.
    void ShowQuotaFields(int flag);
    // Each change of a coefficient while it is typed: the working copy takes
    // what may stand and is priced again (see StoreFields).
    void OnChangeCoefficient();
    // The end of a coefficient's edit: a coefficient that gives no figure is
    // refused with kFormulaRefused, the field shows the working copy's again;
    // false then.
    bool OnEndCoefficientEdit();
    // The typed fields that may stand into the working copy: the coefficients
    // that give a figure and the texts the files keep as typed. The others
    // wait, as the working copy holds them, for the end of their edit or 确定.
    void StoreFields();
    // 确定: the fields into the working copy and true, when every coefficient
    // gives a figure and every typed text is one the files can keep (unit
    // signs written as the libraries write them, the person told). Otherwise
    // the person is told, the refused field shows its old value again,
    // nothing changes and the dialog stays open.
    bool OnConfirm();
    // A button or a command of the grid's popup; false for another id.
    bool OnCommand(int id);

    void OnAddQuota();
    void OnAddResource();
    void OnAddSemiFinished();
    void OnDeleteSubItem();
    void OnSupplementMaterial();
    void OnChangeRates();
    void OnFindMaterial();
    void OnFindQuota();
    void OnConcreteConvert();
    void OnReplaceMaterial();
    // The working copy's name after its concrete mix changed from one product
    // of the library to another: each mix text of the old product becomes the
    // new product's.
    void RenameForConcrete(const std::string& oldCode, const std::string& newCode);
    // The name text with each mix text replaced: a number only as a whole
    // number, text already replaced never again, an empty text not at all.
    static std::string ReplaceMixTexts(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& changes);

    // ---- rows of the grid ----
    void BuildGrid();
    int AddResourceRow(CQDZMO& line, int prevRow);
    int AddSemiFinishedRow(CHLO& line, int prevRow);
    int AddQuotaRow(CQDDEO& quota, int prevRow);
    int InsertResourceLine(std::unique_ptr<CQDZMO> line, int row);
    int InsertSemiFinishedLine(std::unique_ptr<CHLO> line, int row);
    int InsertQuotaLine(std::unique_ptr<CQDDEO> quota, int row);
    int RewriteResourceRow(CQDZMO& line, int row);
    int RewriteSemiFinishedRow(CHLO& line, int row);
    int RewriteQuotaRow(CQDDEO& quota, int row);
    void RenumberRows();

    // The working copy priced again on the project's grid.
    void PriceQuota();
    // Priced again and the figures shown.
    void Refresh();
    // The grid's focus row when it is a data row, else 0.
    int FocusRow() const;
    // The table the working copy belongs to.
    int Table() const;

private:
    // The typed coefficient fields and the working copy's, in the order the
    // pricing appends them: the unit coefficient, then labour, material and
    // machine.
    std::array<std::string*, 4> CoefficientFields();
    std::array<std::string*, 4> QuotaCoefficients();
    // Why `typed` in place of coefficient `index` gives no figure where the
    // pricing appends it (after "1" for the factor, after a content for the
    // consumption, with the unit coefficient before a category's), the
    // others as `standing` holds them; empty when it gives one.
    std::string CoefficientFault(std::size_t index, const std::string& typed,
                                 const std::array<std::string, 4>& standing);
    struct CoefficientCheck {
        std::array<std::string, 4> kept;  // the working copy's, with the typed ones that stand
        int refused = -1;                 // the first typed one that gives no figure
        std::string fault;
        std::string typed;                // the refused one as the person typed it
    };
    CoefficientCheck CheckCoefficients();
    // A refused coefficient: the working copy and the field go back to the
    // coefficient its edit began from, and the person is told why.
    void RefuseCoefficient(const CoefficientCheck& check);
    // The coefficients that stand at the end of an edit become those the
    // next edit of each field begins from.
    void SettleCoefficients(const CoefficientCheck& check);
    // Each coefficient as the working copy held it when its field's current
    // edit began: what a refused text leaves standing.
    std::array<std::string, 4> m_settledCoefficients;
    // The texts typed (changed from what was shown) checked as the files
    // keep them; false, with the refused field shown as it was, when one
    // cannot be kept.
    bool KeepTypedTexts();
    std::array<std::string*, 4> TextFields();
    // Whether a text field (by its place in TextFields) may reach the
    // working copy before 确定: as shown, or kept by the files as typed.
    bool TextStands(const std::string& typed, std::size_t field) const;
    IPrompts* Prompts() const;
    void ReadControls();
    // Each coefficient field as the person typed it, before its ASCII form
    // was read (ReadControls): what a refusal quotes.
    std::array<std::string, 4> m_typedCoefficients;
    void WriteResourceCells(CQDZMO& line, int row);
    void WriteSemiFinishedCells(CHLO& line, int row);
    void WriteQuotaCells(CQDDEO& quota, int row, bool isNew);
    void PutLineAfter(std::unique_ptr<CObject> line, int row);
    int NewRowAfter(int prevRow);
    void SetFigureCell(int row, int col, const std::string& text);
    void SetComboCell(int row, int col, const std::string& text, const std::vector<std::string>& options);
    // Evaluates a formula at a precision with the dialog's table.
    double Evaluate(const std::string& formula, int decimals);
    void Redraw();
    // The material finder; on OK with a code of the material catalogue the
    // line takes its code, category and price.
    bool TakeCatalogueMaterial(CQDZMO& line);
};

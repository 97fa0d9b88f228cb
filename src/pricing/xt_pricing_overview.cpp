// Tabs 0 and 1: the project overview and the fee rates, their builders and
// what an edit of them changes in the project.
#include <algorithm>
#include <cctype>
#include <limits>

#include "model/application.h"
#include "model/project_doc.h"
#include "model/rate_records.h"
#include "model/table_files.h"
#include "model/typed_area.h"
#include "model/users.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

namespace {

constexpr GridColour kRed = RGB(255, 0, 0);
constexpr GridColour kBlue = RGB(0, 0, 255);
constexpr GridColour kPlain = GridColour::Default();
constexpr int kOverviewRowHeight = 20;
constexpr std::int32_t kMaxPassword = 999999;

constexpr const char* kModeBill = "清单计价";
constexpr const char* kModeQuota = "定额计价";
constexpr const char* kFormatWhole = "造价取整";
constexpr const char* kFormatOne = "造价保留一位";
constexpr const char* kFormatTwo = "造价保留二位";
constexpr const char* kUseComputedCost = "造价取计算值";

// A label of column 1 or 3.
struct Label {
    int row;
    int col;
    const char* text;
    GridColour colour;
};

const Label kLabels[] = {
    {1, 1, "工程编号", kPlain},        {1, 3, "工程名称", kRed},
    {2, 1, "工程类别", kRed},          {2, 3, "计价方式", kBlue},
    {3, 1, "文件加密", kPlain},        {3, 3, "编制日期", kRed},
    {4, 1, "材料信息价", kRed},        {4, 3, "材料报价", kRed},
    {5, 1, "劳保费用", kRed},          {5, 3, "企业劳保不计造价", kBlue},
    {6, 1, "定额测定费", kRed},        {6, 3, "税金", kRed},
    {7, 1, "风险基数", kBlue},         {7, 3, "风险费率(%)", kBlue},
    {8, 1, "合价精度", kPlain},
    {9, 1, "建设单位", kPlain},        {9, 3, "设计单位", kPlain},
    {10, 1, "施工单位", kPlain},       {10, 3, "编制单位", kPlain},
    {11, 1, "审核单位", kPlain},       {11, 3, "监理单位", kPlain},
    {12, 1, "编制类别", kPlain},       {12, 3, "建筑面积", kPlain},
    {13, 1, "投标人", kPlain},         {13, 3, "投标人证号", kPlain},
    {14, 1, "招标人", kPlain},         {14, 3, "招标人证号", kPlain},
    {15, 1, "法定代表人", kPlain},     {15, 3, "法定代表证号", kPlain},
    {16, 1, "中介机构代表人", kPlain}, {16, 3, "中介机构证号", kPlain},
    {17, 1, "造价工程师", kPlain},     {17, 3, "造价工程师证号", kPlain},
    {18, 1, "措施模板", kPlain},       {18, 3, "其他模板", kPlain},
    {19, 1, "规费模板", kPlain},       {19, 3, "造价模板", kPlain},
};

// A value cell that shows a text field of the project as it stands. `list` is
// the current user's option list the combo offers (-1: a plain text cell).
// Rows 5 and 6 keep the choices they were built with; the party rows offer a
// new value at once.
struct TextField {
    int row;
    int col;
    std::string ProjectDocData::*field;
    int list;
    bool offersNewValueAtOnce;
};

const TextField kTextFields[] = {
    {1, 2, &ProjectDocData::m_strProjectNo, -1, false},
    {1, 4, &ProjectDocData::m_strProjectName, -1, false},
    {2, 2, &ProjectDocData::m_strProjectClass, 0, false},
    {3, 4, &ProjectDocData::m_strDate, -1, false},
    {5, 2, &ProjectDocData::m_strLabourInsurance, 9, false},
    {5, 4, &ProjectDocData::m_strCompanyInsurance, 9, false},
    {6, 2, &ProjectDocData::m_strQuotaFeeRegion, 10, false},
    {6, 4, &ProjectDocData::m_strTaxArea, 11, false},
    {7, 2, &ProjectDocData::m_strRiskBase, -1, false},
    {9, 2, &ProjectDocData::m_strOwnerUnit, 3, true},
    {9, 4, &ProjectDocData::m_strDesignUnit, 2, true},
    {10, 2, &ProjectDocData::m_strBuildUnit, 4, true},
    {10, 4, &ProjectDocData::m_strCompileUnit, 5, true},
    {11, 2, &ProjectDocData::m_strAuditUnit, 6, true},
    {11, 4, &ProjectDocData::m_strSuperviseUnit, 7, true},
    {12, 2, &ProjectDocData::m_strCompileKind, 1, true},
    {12, 4, &ProjectDocData::m_strArea, -1, false},
    {13, 2, &ProjectDocData::m_strTenderer, 15, true},
    {13, 4, &ProjectDocData::m_strTendererCert, 16, true},
    {14, 2, &ProjectDocData::m_strTenderee, 13, true},
    {14, 4, &ProjectDocData::m_strTendereeCert, 14, true},
    {15, 2, &ProjectDocData::m_strLegalRep, 17, true},
    {15, 4, &ProjectDocData::m_strLegalRepCert, 18, true},
    {16, 2, &ProjectDocData::m_strAgentRep, 19, true},
    {16, 4, &ProjectDocData::m_strAgentRepCert, 20, true},
    {17, 2, &ProjectDocData::m_strCostEngineer, 21, true},
    {17, 4, &ProjectDocData::m_strCostEngineerCert, 22, true},
};

// The template rows: the program each names and the choices of its combo.
struct TemplateField {
    int row;
    int col;
    int program;  // ProgramIndex
    std::vector<std::string> CXTGridCtrl::*files;
    void (CKORVANTEDoc::*load)();
    const char* extension;
    OwningList<CZJO> ProjectDocData::*rows;
    const char* table;  // the table's name in the question
};

const TemplateField kTemplateFields[] = {
    {18, 2, kProgMeasure, &CXTGridCtrl::m_arrMeasureProgFiles, &CKORVANTEDoc::LoadMeasureProgram, ".CSM",
     &ProjectDocData::m_pMeasureProg, "措施项目"},
    {18, 4, kProgOther, &CXTGridCtrl::m_arrOtherProgFiles, &CKORVANTEDoc::LoadOtherProgram, ".QTM",
     &ProjectDocData::m_pOtherProg, "其他项目"},
    {19, 2, kProgFee, &CXTGridCtrl::m_arrFeeProgFiles, &CKORVANTEDoc::LoadFeeProgram, ".GFM",
     &ProjectDocData::m_pFeeProg, "规费项目"},
    {19, 4, kProgCost, &CXTGridCtrl::m_arrCostProgFiles, &CKORVANTEDoc::LoadCostProgram, ".ZJM",
     &ProjectDocData::m_pCostProg, "造价项目"},
};

// The rows as the person writes them: codes, names, formulas and texts.
// Shown texts and values follow from these.
bool SameProgramRows(const OwningList<CZJO>& a, const OwningList<CZJO>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x->m_strCode == y->m_strCode && x->m_strName == y->m_strName &&
               x->m_strFormula == y->m_strFormula && x->m_strText == y->m_strText;
    });
}

// The file of a template name among the files of its kind in 系统库; empty
// when the folder holds none of that name. Only a plain file name of the
// folder is taken: a typed path never reaches another folder.
std::string TemplatePath(const std::string& dir, const std::string& name, const char* extension)
{
    if (dir.empty() || name.empty()) return {};
    for (const std::string& file : ListFilesByExtension(dir, extension))
        if (SameNameNoCase(file, name)) return JoinPath(dir, file);
    return {};
}

constexpr int kModeRow = 2, kModeCol = 4;
constexpr int kPasswordRow = 3, kPasswordCol = 2;
constexpr int kPriceRow = 4;
constexpr int kRiskRow = 7, kRiskBaseCol = 2, kRiskRateCol = 4;
constexpr int kCostRow = 8, kFormatCol = 2, kComputedCol = 3, kCostCol = 4;
constexpr int kAreaRow = 12, kAreaCol = 4;

constexpr int kListPricingMode = 8;
constexpr int kListAmountFormat = 12;

const char* const kRateCaptions[kRateListCount] = {
    "利润费率", "土建工程费率", "装饰工程费率", "安装工程费率", "市政工程费率", "园林工程费率", "修缮工程费率"};

void MakeReadOnly(CXTGridCtrl& grid, int row, int col)
{
    grid.SetItemState(row, col, grid.GetItemState(row, col) | GVIS_READONLY);
}

void WriteCombo(CXTGridCtrl& grid, int row, int col, const std::vector<std::string>& choices,
                const std::string& text)
{
    grid.SetCellType(row, col, KV_GRIDCELL_CLASS(CGridCellCombo));
    if (auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(row, col))) {
        combo->SetStyle(CGridCellCombo::DropDown);
        combo->SetOptions(choices);
    }
    grid.SetItemText(row, col, text);
}

const char* PasswordText(std::int32_t password)
{
    return password != 0 ? CXTGridCtrl::kPasswordSet : CXTGridCtrl::kPasswordNone;
}

const char* AmountFormatText(const std::string& format)
{
    if (format == "%.1f") return kFormatOne;
    if (format == "%.2f") return kFormatTwo;
    return kFormatWhole;
}

const char* AmountFormatOf(const std::string& text)
{
    if (text == kFormatOne) return "%.1f";
    if (text == kFormatTwo) return "%.2f";
    return "%.0f";
}

// What the cost cell shows when nobody is typing into it.
std::string CostText(const CKORVANTEDoc& doc)
{
    return FormatAmount(doc.m_strAmountFormat, doc.m_bUseComputedCost ? doc.m_dCostComputed : doc.m_dCostEntered);
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers shared with the overview's clicks

std::optional<std::int32_t> CXTGridCtrl::PasswordFromText(const std::string& text)
{
    // The leading decimal integer, as the number reader of the cell always
    // took it; only what the password dialog accepts when the project is
    // opened can be a password.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        if (value > kMaxPassword) return std::nullopt;
    }
    if (!digits) return 0;
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string CXTGridCtrl::InfoPriceCellText(const std::string& choice)
{
    // The cell leaves out the region folder: four characters and the backslash.
    const std::string gbk = Utf8ToGbk(choice);
    return gbk.size() > 9 ? GbkToUtf8(std::string_view(gbk).substr(9)) : std::string();
}

bool CXTGridCtrl::EditOwnMaterialPrices()
{
    if (!m_pDoc || !m_pFrame) return false;
    const bool accepted = m_pFrame->EditOwnMaterialPrices(*m_pDoc);
    // The dialog works on the project's own prices themselves.
    m_pDoc->NoteFigureChange();
    m_pDoc->m_mapOwnPrices.clear();
    for (const auto& price : m_pDoc->m_pOwnPriceList) m_pDoc->m_mapOwnPrices[price->m_strCode] = price.get();
    m_pDoc->UpdateOwnPriceMode();
    // The quotas use the prices of the list as it is now, at once.
    RepriceAndShow();
    return accepted;
}

void CXTGridCtrl::ListProgramFiles()
{
    const std::string dir = m_pApp ? m_pApp->m_strLibDir : std::string();
    for (const TemplateField& t : kTemplateFields) (this->*t.files).clear();
    if (dir.empty()) return;
    m_arrMeasureProgFiles = ListFilesByExtension(dir, ".CSM");
    m_arrOtherProgFiles = ListFilesByExtension(dir, ".QTM");
    m_arrFeeProgFiles = ListFilesByExtension(dir, ".GFM");
    m_arrCostProgFiles = ListFilesByExtension(dir, ".ZJM");
}

// ---------------------------------------------------------------------------
// Tab 0: the project overview

namespace {

// The name of the template of 系统库 that holds the rows of a program: the
// one named when its rows are the program's, otherwise the first of the
// folder's templates of the kind (`files`) with the same rows; none when no
// template holds them (rows of the person's own, or of a file from
// elsewhere). The project file keeps no name: the overview says what the
// rows are, as it would after the project is opened again.
std::string TemplateOfRows(const std::string& dir, const std::vector<std::string>& files, const std::string& named,
                           const char* extension, const OwningList<CZJO>& rows)
{
    const auto holds = [&](const std::string& name) {
        const std::string path = TemplatePath(dir, name, extension);
        OwningList<CZJO> read;
        return !path.empty() && ReadProgramFile(path, read) == TableFileStatus::Read && SameProgramRows(rows, read);
    };
    if (holds(named)) return named;
    for (const std::string& file : files)
        if (!SameNameNoCase(file, named) && holds(file)) return file;
    return {};
}

const std::vector<std::string>& NoChoices()
{
    static const std::vector<std::string> none;
    return none;
}

}  // namespace

void CXTGridCtrl::FillOverviewTable()
{
    if (!m_pDoc) return;
    CKORVANTEDoc& doc = *m_pDoc;
    CYHO* user = m_pApp ? m_pApp->m_pCurrentUser : nullptr;
    auto options = [user](int list) -> const std::vector<std::string>& {
        return user && list >= 0 ? user->m_aOptionLists[static_cast<std::size_t>(list)] : NoChoices();
    };

    for (int row = 1; row < kOverviewRowCount - 1; ++row) {
        SetItemText(row, 0, std::to_string(row));
        SetRowHeight(row, kOverviewRowHeight);
    }
    // The last row stays empty: nothing typed there would reach the project.
    for (int col = 1; col < GetColumnCount(); ++col) MakeReadOnly(*this, kOverviewRowCount - 1, col);
    for (const Label& label : kLabels) {
        SetItemText(label.row, label.col, label.text);
        if (label.colour != kPlain) SetItemFgColour(label.row, label.col, label.colour);
        MakeReadOnly(*this, label.row, label.col);
    }
    for (const TextField& f : kTextFields) {
        if (f.list < 0) SetItemText(f.row, f.col, doc.*f.field);
        else WriteCombo(*this, f.row, f.col, options(f.list), doc.*f.field);
    }
    WriteCombo(*this, kModeRow, kModeCol, options(kListPricingMode),
               doc.m_nPricingMode == 1 ? kModeQuota : kModeBill);

    SetCellType(kPasswordRow, kPasswordCol, KV_GRIDCELL_CLASS(CPasswordGridCell));
    SetItemText(kPasswordRow, kPasswordCol, PasswordText(doc.m_nPassword));

    SetItemText(kPriceRow, 2, InfoPriceCellText(doc.m_strInfoPriceFile));
    MakeReadOnly(*this, kPriceRow, 2);
    SetItemText(kPriceRow, 4, doc.m_strOwnPriceMode);
    MakeReadOnly(*this, kPriceRow, 4);

    SetItemText(kRiskRow, kRiskRateCol, FormatFixed(doc.m_dRiskRate, 2));

    // The cost the project has now, whatever tables were shown before.
    UpdateProjectCost();
    WriteCombo(*this, kCostRow, kFormatCol, options(kListAmountFormat), AmountFormatText(doc.m_strAmountFormat));
    SetCellType(kCostRow, kComputedCol, KV_GRIDCELL_CLASS(CGKCellCheck));
    SetItemText(kCostRow, kComputedCol, kUseComputedCost);
    if (auto* box = dynamic_cast<CGridCellCheck*>(GetCell(kCostRow, kComputedCol)))
        box->SetCheck(doc.m_bUseComputedCost != 0);
    SetItemText(kCostRow, kCostCol, CostText(doc));

    ListProgramFiles();
    const std::string dir = m_pApp ? m_pApp->m_strLibDir : std::string();
    for (const TemplateField& t : kTemplateFields) {
        std::string& name = doc.m_strProgFiles[static_cast<std::size_t>(t.program)];
        name = TemplateOfRows(dir, this->*t.files, name, t.extension, doc.*(t.rows));
        WriteCombo(*this, t.row, t.col, this->*t.files, name);
    }
}

void CXTGridCtrl::ApplyOverviewEdit(int nRow, int nCol)
{
    if (!m_pDoc) return;
    CKORVANTEDoc& doc = *m_pDoc;
    CYHO* user = m_pApp ? m_pApp->m_pCurrentUser : nullptr;

    if (nRow == kPasswordRow && nCol == kPasswordCol) {
        if (const auto password = PasswordFromText(GetItemText(nRow, nCol))) doc.m_nPassword = *password;
        else TellPerson(kPasswordRange);
        // The digits never stay on screen.
        SetItemText(nRow, nCol, PasswordText(doc.m_nPassword));
    }

    // A risk base the pricing cannot read never reaches the project.
    const std::string riskBase = GetItemText(kRiskRow, kRiskBaseCol);
    if (riskBase != doc.m_strRiskBase) AcceptTypedBase(kRiskRow, kRiskBaseCol, riskBase, doc.m_strRiskBase);
    // The building area is the figure JZMJ of the programs; an area read from
    // the file stands until another is typed. A typed one keeps its figure
    // and unit in ASCII and its note as typed.
    const std::string area = GetItemText(kAreaRow, kAreaCol);
    if (area != doc.m_strArea) {
        const TypedArea typed = ReadTypedArea(AsTyped(area));
        if (!typed.ok()) {
            SetItemText(kAreaRow, kAreaCol, doc.m_strArea);
            RedrawCell(kAreaRow, kAreaCol);
            TellPerson(AreaRefusedText(AsTyped(area), typed.fault));
        } else if (typed.text != area) {
            SetItemText(kAreaRow, kAreaCol, typed.text);
            RedrawCell(kAreaRow, kAreaCol);
        }
    }

    // What the bill's prices depend on: a change reprices the whole project.
    const std::int32_t oldMode = doc.m_nPricingMode;
    const std::string oldFormat = doc.m_strAmountFormat;
    const std::string oldRiskBase = doc.m_strRiskBase;
    const double oldRiskRate = doc.m_dRiskRate;
    const double oldArea = ProjectArea(doc);

    for (const TextField& f : kTextFields) {
        const std::string text = GetItemText(f.row, f.col);
        doc.*f.field = text;
        if (f.list < 0 || !user) continue;
        user->AddOption(f.list, text);
        if (!f.offersNewValueAtOnce) continue;
        if (auto* combo = dynamic_cast<CGridCellCombo*>(GetCell(f.row, f.col)))
            combo->SetOptions(user->m_aOptionLists[static_cast<std::size_t>(f.list)]);
    }
    const std::string mode = GetItemText(kModeRow, kModeCol);
    if (mode == kModeBill) doc.m_nPricingMode = 0;
    else if (mode == kModeQuota) doc.m_nPricingMode = 1;
    // The rate cell shows two decimals: the rate changes only when the cell
    // says something else than the rate it was built from.
    const std::string riskRate = GetItemText(kRiskRow, kRiskRateCol);
    if (riskRate != FormatFixed(doc.m_dRiskRate, 2))
        ReadTypedNumber(kRiskRow, kRiskRateCol, riskRate, FormatFixed(doc.m_dRiskRate, 2), &doc.m_dRiskRate);
    doc.m_strAmountFormat = AmountFormatOf(GetItemText(kCostRow, kFormatCol));
    const auto* box = dynamic_cast<const CGridCellCheck*>(FindCell(kCostRow, kComputedCol));
    doc.m_bUseComputedCost = box && box->GetCheck() ? 1 : 0;

    for (const TemplateField& t : kTemplateFields) {
        if (nRow == t.row && nCol == t.col) ChooseProgramTemplate(t.row, t.col);
        else doc.m_strProgFiles[static_cast<std::size_t>(t.program)] = GetItemText(t.row, t.col);
    }

    TellUnsetRates();
    const bool repriced = doc.m_nPricingMode != oldMode || doc.m_strAmountFormat != oldFormat ||
                          doc.m_strRiskBase != oldRiskBase || doc.m_dRiskRate != oldRiskRate ||
                          ProjectArea(doc) != oldArea;
    if (repriced) RepriceProject();
    else UpdateProjectCost();

    // A typed cost is taken when it is a number.
    if (!doc.m_bUseComputedCost && nRow == kCostRow && nCol == kCostCol)
        ReadTypedNumber(nRow, nCol, GetItemText(nRow, nCol), CostText(doc), &doc.m_dCostEntered);
    // The cells whose text the project's value decides show that value as a
    // build writes it, whatever was typed there: a mode or rounding the
    // project does not know, a rate or cost as typed.
    SetItemText(kCostRow, kCostCol, CostText(doc));
    SetItemText(kModeRow, kModeCol, doc.m_nPricingMode == 1 ? kModeQuota : kModeBill);
    SetItemText(kCostRow, kFormatCol, AmountFormatText(doc.m_strAmountFormat));
    SetItemText(kRiskRow, kRiskRateCol, FormatFixed(doc.m_dRiskRate, 2));
    if (repriced && m_pFrame) m_pFrame->UpdateCommandStates();
    Invalidate();
}

bool CXTGridCtrl::IsOverviewTextCell(int nRow, int nCol) const
{
    // The password, the risk base, rate and cost are figures or formulas; a
    // template is the name of a file of 系统库. The area is a text: its unit
    // is written as texts are ("1260m²" keeps as "1260m2"), and its leading
    // number is checked when it is stored.
    if (nRow == kPasswordRow && nCol == kPasswordCol) return false;
    if (nRow == kRiskRow || (nRow == kCostRow && nCol == kCostCol)) return false;
    return std::none_of(std::begin(kTemplateFields), std::end(kTemplateFields),
                        [nRow, nCol](const TemplateField& t) { return t.row == nRow && t.col == nCol; });
}

bool CXTGridCtrl::ReadsAsciiForms(int nRow, int nCol) const
{
    // The area is a text that leads with its figure: "１２６０ｍ２" is 1260m2
    // (its note is kept as typed when it is stored).
    if (m_nCurTab == kTabOverview && nRow == kAreaRow && nCol == kAreaCol) return true;
    return CGridCtrl::ReadsAsciiForms(nRow, nCol);
}

void CXTGridCtrl::OnOverviewClick(int nRow, int nCol)
{
    if (nRow != kPriceRow || !m_pDoc || !m_pFrame) return;
    if (nCol == 2) {
        std::string choice;
        const bool chosen = m_pFrame->ChooseInfoPriceFile(&choice);
        if (chosen) {
            m_pDoc->m_strInfoPriceFile = choice;
            SetItemText(nRow, nCol, InfoPriceCellText(choice));
        }
        m_pDoc->LoadInfoPrices();
        // The prices are in use at once, like a changed rate: every table, the
        // cost and the dialog bar follow now, not at the next print.
        RepriceAndShow();
    } else if (nCol == 4) {
        EditOwnMaterialPrices();
    } else {
        return;
    }
    UpdateOtherViews();
}

void CXTGridCtrl::ChooseProgramTemplate(int nRow, int nCol)
{
    const auto* t = std::find_if(std::begin(kTemplateFields), std::end(kTemplateFields),
                                 [nRow, nCol](const TemplateField& f) { return f.row == nRow && f.col == nCol; });
    if (!m_pDoc || t == std::end(kTemplateFields)) return;
    CKORVANTEDoc& doc = *m_pDoc;
    std::string& current = doc.m_strProgFiles[static_cast<std::size_t>(t->program)];
    const std::string chosen = GetItemText(nRow, nCol);
    const std::string dir = m_pApp ? m_pApp->m_strLibDir : std::string();
    OwningList<CZJO>& rows = doc.*(t->rows);
    // Whatever goes wrong, the cell shows the template whose rows the project
    // keeps.
    auto keep = [&](const std::string& message) {
        if (!message.empty()) TellPerson(message);
        current = TemplateOfRows(dir, this->*t->files, current, t->extension, rows);
        SetItemText(nRow, nCol, current);
        RedrawCell(nRow, nCol);
    };
    const std::string path = TemplatePath(dir, chosen, t->extension);
    if (path.empty()) {
        keep(chosen.empty() ? std::string() : NoSuchTemplateMessage(chosen));
        return;
    }
    OwningList<CZJO> offered;
    if (ReadProgramFile(path, offered) != TableFileStatus::Read) {
        keep(DamagedTableMessage(chosen));
        return;
    }
    // The choice is of rows, not of a name: rows that are already the
    // template's stay as they are.
    if (SameProgramRows(rows, offered)) {
        current = chosen;
        return;
    }
    // The rows are replaced without a question only when nothing of the
    // person's own is lost: they are the rows of the template chosen before.
    OwningList<CZJO> before;
    const std::string beforePath = TemplatePath(dir, current, t->extension);
    const bool untouched = rows.empty() ||
                           (!beforePath.empty() && ReadProgramFile(beforePath, before) == TableFileStatus::Read &&
                            SameProgramRows(rows, before));
    if (!untouched && !AskPerson(ReplaceTemplateQuestion(t->table))) {
        keep({});
        return;
    }
    current = chosen;
    (doc.*(t->load))();
}

// ---------------------------------------------------------------------------
// Tab 1: the fee rates

int CXTGridCtrl::WriteFeeRateRow(CGLFO& rate)
{
    const int row = InsertRow("", -1);
    SetItemData(row, 0, &rate);
    SetItemText(row, 0, std::to_string(row));
    SetItemText(row, 1, rate.m_strCode);
    SetItemText(row, 2, rate.m_strName);
    for (int col = 0; col <= 2; ++col) MakeReadOnly(*this, row, col);
    SetItemText(row, 3, FormatFixed(rate.m_dRate, 2));
    SetItemFormat(row, 3, kFormatRight);
    SetItemText(row, 4, rate.m_strBase);
    return row;
}

void CXTGridCtrl::FillFeeRateTable()
{
    if (!m_pDoc) return;
    for (int g = 0; g < kRateListCount; ++g) {
        const int heading = InsertRow("", -1);
        SetItemText(heading, 0, std::to_string(heading));
        SetItemText(heading, 2, kRateCaptions[g]);
        SetItemText(heading, 3, "0.00");
        for (int col = 0; col <= 4; ++col) MakeReadOnly(*this, heading, col);
        for (auto& rate : m_pDoc->m_pRateLists[static_cast<std::size_t>(g)]) WriteFeeRateRow(*rate);
    }
}

void CXTGridCtrl::ApplyFeeRateEdit(int nRow, int nCol, const std::string& text)
{
    auto* rate = dynamic_cast<CGLFO*>(RowRecord(nRow));
    if (!rate) return;
    if (nCol == 3) {
        if (!ReadTypedNumber(nRow, nCol, text, FormatFixed(rate->m_dRate, 2), &rate->m_dRate)) return;
        // The cell shows the rate the project now prices with.
        SetItemText(nRow, nCol, FormatFixed(rate->m_dRate, 2));
    } else if (nCol == 4) {
        if (!AcceptTypedBase(nRow, nCol, text, rate->m_strBase)) return;
        rate->m_strBase = text;
    } else {
        return;
    }
    RepriceProject();
    RedrawCell(nRow, nCol);
}

// ---------------------------------------------------------------------------
// The whole project

void CXTGridCtrl::RepriceProject()
{
    RecalculateProject();
    UpdateStatusTotals();
}

void CXTGridCtrl::RepriceAndShow()
{
    RepriceProject();
    OnDocumentUpdate(this);
}

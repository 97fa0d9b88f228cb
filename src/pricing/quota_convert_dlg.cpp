/*
 * Edits a working copy of one quota, held in m_pQuota, whose sub-lines (CQDZMO resource lines,
 * CHLO semi-finished lines and nested CQDDEO quotas) are shown one per grid row; column 0 of each
 * row points at the line it shows. The m_readControls and m_writeControls callbacks move text
 * between the controls and the string members. ShowQuotaFields fills those members from the
 * working copy, PriceQuota prices the copy through m_pGrid, and Refresh runs the two in that
 * order. The four coefficient fields are formulas checked by CoefficientFault: while typing,
 * StoreFields keeps only the ones that pass, and at the end of an edit or on confirm a refused one
 * goes back to its last settled value with a message. Buttons add, delete or replace sub-lines by
 * putting the record into m_pSubLines and a row into the grid at the same place, then renumbering
 * the rows.
 */
#include "pricing/quota_convert_dlg.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "pricing/concrete_convert_dlg.h"
#include "pricing/pricing_rules.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing/system_variables.h"
#include "pricing/xt_grid.h"

namespace {

// Colours of the number cell: kRed marks CHLO rows and kBlue marks nested quota rows.
constexpr GridColour kRed = RGB(255, 0, 0);
constexpr GridColour kBlue = RGB(0, 0, 255);
// Height of the heading row and of every row written by the Write*Cells methods.
constexpr int kRowHeight = 20;
// Format set by SetFigureCell so that figures stand right-aligned in their cells.
constexpr unsigned kRight = CXTGridCtrl::kFormatRight;

struct Heading {
    const char* text;
    int width;
};
// One heading per grid column, in column order; BuildGrid writes each text into row 0 and applies
// each width.
constexpr Heading kHeadings[CQuotaConvertGrid::kColumnCount] = {
    {"序号", 38}, {"编号", 66}, {"名称", 180}, {"规格", 80}, {"单位", 56},
    {"含量", 80}, {"单价", 80}, {"性质", 54}, {"类别", 90}};

// Counts the decimal point with the digits, so a text next to "1." or ".5" is taken as continuing
// a number.
bool IsDigitOrPoint(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `text` stands at `at` of `name` as a whole: a text that begins or
// ends with a digit must not continue a number there.
bool StandsWhole(const std::string& name, std::size_t at, const std::string& text)
{
    // text must not be empty, because front and back are read unchecked. Example: in "C200" the
    // text "20" at 1 is refused because the '0' after it continues the number; in "C20 " it
    // stands.
    if (IsDigit(text.front()) && at > 0 && IsDigitOrPoint(name[at - 1])) return false;
    const std::size_t end = at + text.size();
    if (IsDigit(text.back()) && end < name.size() && IsDigitOrPoint(name[end])) return false;
    return true;
}

}  // namespace

// m_astrNatures supplies the options of the nature combo in WriteResourceCells and
// WriteSemiFinishedCells, and its first option is empty.
CQuotaConvertDlg::CQuotaConvertDlg()
    : m_pQuota(std::make_unique<CQDDEO>()),
      m_astrNatures{"", "主材", "设备"},
      m_arrUnits{"m", "m2", "m3", "kg", "g", "t", "个", "只", "付", "套", "件", "条", "元"}
{
    // The grid keeps a back pointer to this dialog.
    m_grid.m_pDlg = this;
}

CQuotaConvertDlg::~CQuotaConvertDlg()
{
    // The rows point at the working copy's lines.
    m_grid.DeleteAllItems();
}

// m_pGrid decides which table the working copy is priced against; with no m_pGrid the table is
// kTabBill.
int CQuotaConvertDlg::Table() const
{
    return m_pGrid ? m_pGrid->TableOfQuota(*m_pQuota) : kTabBill;
}

// Without m_pGrid nothing is priced, so the shown figures keep the working copy's stored values.
void CQuotaConvertDlg::PriceQuota()
{
    if (m_pGrid) m_pGrid->CalcQuotaItem(*m_pQuota, Table());
}

// Prices first so that ShowQuotaFields(1) formats the new figures; flag 1 leaves the texts and
// coefficients being typed alone.
void CQuotaConvertDlg::Refresh()
{
    PriceQuota();
    ShowQuotaFields(1);
}

// Repaints this grid, and through the optional m_redrawGrid callback whatever else is hooked to
// it.
void CQuotaConvertDlg::Redraw()
{
    m_grid.Invalidate();
    if (m_redrawGrid) m_redrawGrid();
}

// Row 0 is the heading, so a result of 0 also means that no line row has the focus; the Insert*
// methods then put the new line first.
int CQuotaConvertDlg::FocusRow() const
{
    const int row = m_grid.GetFocusCell().row;
    return row >= 1 && row <= m_grid.GetRowCount() - 1 ? row : 0;
}

// Sets the decimals through a FIX assignment before each evaluation, so every call fixes its own
// precision. The formula reads the figures in m_mapVars, which StartRowScope prepares.
double CQuotaConvertDlg::Evaluate(const std::string& formula, int decimals)
{
    EvalFormula("FIX=" + std::to_string(decimals));
    return EvalSealedFigure(formula, m_mapVars).value;
}

// Lists the figures a formula of this dialog may read: the grid's analysis figures plus JZMJ,
// which is the project area, or 0 when there is no document.
VarTable CQuotaConvertDlg::RowScope() const
{
    VarTable scope = CXTGridCtrl::AnalysisFigures(nullptr);
    scope["JZMJ"] = m_pDoc ? ProjectArea(*m_pDoc) : 0.0;
    return scope;
}

void CQuotaConvertDlg::StartRowScope()
{
    // The scope is taken once, on the first row written, and is reused for as long as it is not
    // empty.
    if (m_rowScope.empty()) m_rowScope = RowScope();
    // The line formulas are sealed and store nothing, and a row sets only its
    // own figures: they take the scope's again, and the table is made anew
    // only when it holds more than the scope and those.
    static constexpr std::array<std::string_view, 4> kRowFigures{"HL", "ZMHL", "DJ", "ZMDJ"};
    // most is the scope's size plus one for each row figure the scope lacks, which is the largest
    // size m_mapVars can reach holding only scope names and row figures. Example: a scope of 10
    // names with none of the four gives 14, so a table of 12 left by a resource row is kept and
    // trimmed back to 10.
    std::size_t most = m_rowScope.size();
    for (std::string_view name : kRowFigures) most += m_rowScope.find(name) == m_rowScope.end();
    if (m_mapVars.size() < m_rowScope.size() || m_mapVars.size() > most) {
        m_mapVars = m_rowScope;
        return;
    }
    // Each row figure gets the scope's value back, or is dropped when the scope has none, so a
    // semi-finished row written after a resource row does not read that row's ZMHL or ZMDJ.
    for (std::string_view name : kRowFigures) {
        const auto scoped = m_rowScope.find(name);
        const auto own = m_mapVars.find(name);
        if (scoped != m_rowScope.end())
            m_mapVars[std::string(name)] = scoped->second;
        else if (own != m_mapVars.end())
            m_mapVars.erase(own);
    }
}

// ---------------------------------------------------------------------------
// Opening, fields, confirming

void CQuotaConvertDlg::FillCategoryLists()
{
    // The first list starts with the grid's no-fee entry and is not cleared here. The others are
    // rebuilt from the names in the document's rate list of the same index, and they stay empty
    // when there is no document.
    m_astrCategories[0].push_back(CXTGridCtrl::kNoFeeCategory);
    for (std::size_t s = 1; s < m_astrCategories.size(); ++s) {
        m_astrCategories[s].clear();
        if (!m_pDoc) continue;
        for (const auto& rate : m_pDoc->m_pRateLists[s]) m_astrCategories[s].push_back(rate->m_strName);
    }
}

void CQuotaConvertDlg::OnInitDialog()
{
    // The speciality comes from the code and picks which category list is offered for the quota
    // itself.
    m_pQuota->m_nSpeciality = QuotaSpeciality(m_pQuota->m_strCode);
    FillCategoryLists();
    m_arrCategoryChoices = m_astrCategories[static_cast<std::size_t>(m_pQuota->m_nSpeciality)];
    // The copy is priced before the fields are filled. Flag 0 also records the texts and
    // coefficients as shown and settled, which are the baselines that later checks compare
    // against.
    PriceQuota();
    ShowQuotaFields(0);
    BuildGrid();
}

void CQuotaConvertDlg::ReadControls()
{
    // m_readControls copies the controls into the string members.
    if (m_readControls) m_readControls();
    // A coefficient is a formula: what an input method gives in full width is
    // read, and then shown, in its ASCII form, as in every formula cell.
    const auto fields = CoefficientFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string& field = *fields[i];
        // m_typedCoefficients keeps the spelling the person used, for as long as the field still
        // reads as its ASCII form. For example, typed "＊1.1" is kept there while the field becomes
        // "*1.1".
        if (field != AsciiForms(m_typedCoefficients[i])) m_typedCoefficients[i] = field;
        field = AsciiForms(field);
    }
}

void CQuotaConvertDlg::ShowQuotaFields(int flag)
{
    // Reading first puts any pending edits into the members, so m_writeControls at the end writes
    // those edits back rather than older values.
    ReadControls();
    const CQDDEO& q = *m_pQuota;
    // Only flag 0 takes the texts and coefficients from the working copy and records them as shown
    // and settled; any other flag refreshes the money figures alone.
    if (flag == 0) {
        m_strCode = q.m_strCode;
        m_strName = q.m_strName;
        m_strUnit = q.m_strUnit;
        m_strCategory = q.m_strFeeCategory;
        m_strNote = q.m_strConvertNote;
        const auto texts = TextFields();
        for (std::size_t i = 0; i < texts.size(); ++i) m_shownTexts[i] = *texts[i];
        m_strLabourCoef = q.m_strLabourCoef;
        m_strMaterialCoef = q.m_strMaterialCoef;
        m_strMachineCoef = q.m_strMachineCoef;
        m_strUnitCoef = q.m_strUnitCoef;
        const auto held = QuotaCoefficients();
        for (std::size_t i = 0; i < held.size(); ++i) m_settledCoefficients[i] = *held[i];
    }
    // Every unit figure is shown with two decimals.
    m_strLabour = FormatFixed(q.m_dLabourUnit, 2);
    m_strMaterial = FormatFixed(q.m_dMaterialUnit, 2);
    m_strMachine = FormatFixed(q.m_dMachineUnit, 2);
    m_strMainMaterial = FormatFixed(q.m_dMainMaterialUnit, 2);
    m_strEquipment = FormatFixed(q.m_dEquipmentUnit, 2);
    m_strDirect = FormatFixed(q.m_dDirectUnit, 2);
    m_strManage = FormatFixed(q.m_dManageUnit, 2);
    m_strProfit = FormatFixed(q.m_dProfitUnit, 2);
    m_strRisk = FormatFixed(q.m_dRiskUnit, 2);
    m_strUnitPrice = FormatFixed(q.m_dUnitPrice, 2);
    if (m_writeControls) m_writeControls();
}

IPrompts* CQuotaConvertDlg::Prompts() const
{
    // Without a document there is nothing to prompt through, and callers then skip their messages.
    return m_pDoc ? m_pDoc->m_env.prompts : nullptr;
}

std::array<std::string*, 4> CQuotaConvertDlg::TextFields()
{
    // The order matches m_shownTexts and the indexes passed to TextStands: name, unit, category,
    // note.
    return {&m_strName, &m_strUnit, &m_strCategory, &m_strNote};
}

std::array<std::string*, 4> CQuotaConvertDlg::CoefficientFields()
{
    // Index 0 is the unit coefficient, followed by labour, material and machine.
    // QuotaCoefficients, m_typedCoefficients and m_settledCoefficients all use the same order.
    return {&m_strUnitCoef, &m_strLabourCoef, &m_strMaterialCoef, &m_strMachineCoef};
}

std::array<std::string*, 4> CQuotaConvertDlg::QuotaCoefficients()
{
    // Returns pointers into the working copy, in the order of CoefficientFields.
    CQDDEO& q = *m_pQuota;
    return {&q.m_strUnitCoef, &q.m_strLabourCoef, &q.m_strMaterialCoef, &q.m_strMachineCoef};
}

std::string CQuotaConvertDlg::CoefficientFault(std::size_t index, const std::string& typed,
                                               const std::array<std::string, 4>& standing)
{
    if (typed.empty()) return {};  // no coefficient
    // A coefficient goes on from the value it is appended to: it begins with
    // an operator ("*1.1", "-0.05").
    const std::size_t first = typed.find_first_not_of(' ');
    // A text made only of blanks is refused with the grid's nothing-typed message.
    if (first == std::string::npos) return CXTGridCtrl::kNothingTyped;
    std::size_t end = first;  // the whole of its first character
    // NextUtf8 moves end past the first code point, so the quoted start is a whole character even
    // when it spans several bytes.
    const char32_t c = NextUtf8(typed, end);
    // A character beyond ASCII is judged by its ASCII form, so a full-width operator passes; a
    // character with no such form gives 0 and is refused.
    const char ascii = c < 0x80 ? static_cast<char>(c) : AsciiFormOf(c);
    if (ascii == 0 || !std::strchr("+-*/%&|^<>=!", ascii))
        return "调整系数不能以“" + typed.substr(first, end - first) + "”开头：它接在数值后面，要以运算符开头，如*1.1";
    // Evaluated over what a line formula reads, as the pricing evaluates a
    // factor, with a line content standing in for the consumption. The blank
    // after the value keeps a digit or letter from joining it in the reading.
    VarTable vars = RowScope();
    // HL is set to 1 as the line content, and three decimals are fixed for these evaluations.
    vars["HL"] = 1;
    EvalFormula("FIX=3");
    // A coefficient is committed after the value of a line and after a
    // content ("1 ", "HL "), alone and with each other coefficient appended
    // to it that stands on its own (one that is broken itself, read from the
    // project, is not this one's fault). A refusal quotes, and offers a way
    // of writing, only what was typed, a way taken in every one of them.
    constexpr const char* kHeads[] = {"1 ", "HL "};
    // A coefficient stands alone when it evaluates without fault after each head.
    const auto standsAlone = [&vars, &kHeads](const std::string& coefficient) {
        for (const std::string head : kHeads)
            if (!CXTGridCtrl::TypedFigure(head + coefficient, &vars, head.size()).ok()) return false;
        return true;
    };
    // Each place is the text put before and after the typed coefficient; the two heads on their
    // own come first.
    std::vector<TypedPlace> places;
    for (const std::string head : kHeads) places.push_back({head, {}});
    for (std::size_t other = 0; other < standing.size(); ++other) {
        // The unit coefficient, index 0, is followed by each of the other three, and any other
        // coefficient is preceded by the unit one. Example: labour "*1.1" with unit "*0.9" is
        // tried in "1 ", "HL ", "1 *0.9" and "HL *0.9".
        const bool appended = index == 0 ? other != 0 : other == 0;
        if (!appended || standing[other].empty() || !standsAlone(standing[other])) continue;
        for (const std::string head : kHeads)
            places.push_back(index == 0 ? TypedPlace{head, standing[other]} : TypedPlace{head + standing[other], {}});
    }
    // Each place is evaluated with the typed span marked from from to from plus its length, and
    // the other places are passed along; the first fault met is returned.
    for (std::size_t i = 0; i < places.size(); ++i) {
        std::vector<TypedPlace> elsewhere = places;
        elsewhere.erase(elsewhere.begin() + static_cast<std::ptrdiff_t>(i));
        const std::size_t from = places[i].before.size();
        const FormulaFigure figure = CXTGridCtrl::TypedFigure(places[i].before + typed + places[i].after, &vars, from,
                                                              from + typed.size(), elsewhere);
        if (!figure.ok()) return figure.error;
    }
    return {};
}

CQuotaConvertDlg::CoefficientCheck CQuotaConvertDlg::CheckCoefficients()
{
    // kept starts from the working copy's coefficients, and refused is read as unset while it is
    // below 0.
    CoefficientCheck check;
    const auto typed = CoefficientFields();
    const auto held = QuotaCoefficients();
    for (std::size_t i = 0; i < held.size(); ++i) check.kept[i] = *held[i];
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // A field equal to the working copy's value is not checked again.
        if (*typed[i] == check.kept[i]) continue;
        // Read, and named, as the person typed it.
        const std::string& spelled =
            AsciiForms(m_typedCoefficients[i]) == *typed[i] ? m_typedCoefficients[i] : *typed[i];
        // The check runs against kept as it grows, so a later coefficient is tried together with
        // the ones accepted before it.
        std::string fault = CoefficientFault(i, spelled, check.kept);
        if (fault.empty()) {
            check.kept[i] = *typed[i];
        } else if (check.refused < 0) {
            check.refused = static_cast<int>(i);
            check.fault = std::move(fault);
            check.typed = spelled;
        }
    }
    return check;
}

void CQuotaConvertDlg::RefuseCoefficient(const CoefficientCheck& check)
{
    // check.refused must be 0 or more here, and both callers pass only a refused check.
    const auto i = static_cast<std::size_t>(check.refused);
    std::string* field = CoefficientFields()[i];
    const std::string typed = check.typed;
    // The working copy took what stood while the text was typed ("*1+2" on
    // the way to "*1+2^"): it goes back to the coefficient the edit began
    // from, priced again, and the field shows it before the person is told.
    *QuotaCoefficients()[i] = m_settledCoefficients[i];
    *field = m_settledCoefficients[i];
    if (m_writeControls) m_writeControls();
    // Refresh reprices from the restored coefficient, while the other fields keep what was typed.
    Refresh();
    if (IPrompts* prompts = Prompts()) prompts->Message(CXTGridCtrl::FormulaRefusedText(typed, check.fault));
}

void CQuotaConvertDlg::SettleCoefficients(const CoefficientCheck& check)
{
    // The refused coefficient keeps its earlier settled value rather than kept, which holds the
    // working copy's value from mid-typing. This way a later refusal still returns to where the
    // edit began.
    for (std::size_t i = 0; i < m_settledCoefficients.size(); ++i)
        if (static_cast<int>(i) != check.refused) m_settledCoefficients[i] = check.kept[i];
}

bool CQuotaConvertDlg::KeepTypedTexts()
{
    const auto texts = TextFields();
    std::vector<TypedField> typed;
    // Only texts that changed since they were shown are checked.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (*texts[i] != m_shownTexts[i]) typed.push_back({texts[i]});
    std::string notice;
    if (!CheckTypedFields(typed, &notice)) {
        // On a refusal, each changed text that fails on its own goes back to its shown value, and
        // the other texts keep what was typed.
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (*texts[i] != m_shownTexts[i] && !CheckTypedText(*texts[i]).accepted) *texts[i] = m_shownTexts[i];
        if (m_writeControls) m_writeControls();
        if (IPrompts* prompts = Prompts()) prompts->Message(notice);
        return false;
    }
    // When a text is accepted with a notice, the controls are written again before the information
    // is shown, because the fields were passed to the check by pointer.
    if (notice.empty()) return true;
    if (m_writeControls) m_writeControls();
    if (IPrompts* prompts = Prompts()) prompts->Message(notice, {}, IPrompts::IconInformation);
    return true;
}

bool CQuotaConvertDlg::TextStands(const std::string& typed, std::size_t field) const
{
    // An unchanged text always stands. A changed one stands only when it is accepted with no
    // notice, so a text that needs a notice reaches the working copy only through OnConfirm.
    if (typed == m_shownTexts[field]) return true;
    const TypedTextCheck check = CheckTypedText(typed);
    return check.accepted && check.message.empty();
}

void CQuotaConvertDlg::StoreFields()
{
    ReadControls();
    CQDDEO& q = *m_pQuota;
    // A text that does not stand leaves the working copy's value as it was.
    const auto take = [this](std::string& held, const std::string& typed, std::size_t i) {
        if (TextStands(typed, i)) held = typed;
    };
    take(q.m_strName, m_strName, 0);
    take(q.m_strUnit, m_strUnit, 1);
    take(q.m_strFeeCategory, m_strCategory, 2);
    take(q.m_strConvertNote, m_strNote, 3);
    // A refused coefficient keeps the working copy's value, and nothing is reported here.
    const CoefficientCheck check = CheckCoefficients();
    const auto held = QuotaCoefficients();
    for (std::size_t i = 0; i < held.size(); ++i) *held[i] = check.kept[i];
}

// Runs while a coefficient is being typed: whatever passes is stored and priced at once, and
// refusals wait for OnEndCoefficientEdit or OnConfirm.
void CQuotaConvertDlg::OnChangeCoefficient()
{
    StoreFields();
    Refresh();
}

// Returns false after a refusal, by which point the field has already been restored and the
// message shown.
bool CQuotaConvertDlg::OnEndCoefficientEdit()
{
    ReadControls();
    const CoefficientCheck check = CheckCoefficients();
    SettleCoefficients(check);
    if (check.refused < 0) return true;
    RefuseCoefficient(check);
    return false;
}

bool CQuotaConvertDlg::OnConfirm()
{
    ReadControls();
    const CoefficientCheck check = CheckCoefficients();
    SettleCoefficients(check);
    // Coefficients are checked before texts, so each confirm shows at most one refusal.
    if (check.refused >= 0) {
        RefuseCoefficient(check);
        return false;
    }
    if (!KeepTypedTexts()) return false;
    // The opener prices the quota it writes back.
    CQDDEO& q = *m_pQuota;
    // The texts go in as they stand after KeepTypedTexts, including any accepted with a notice.
    q.m_strName = m_strName;
    q.m_strUnit = m_strUnit;
    q.m_strFeeCategory = m_strCategory;
    q.m_strConvertNote = m_strNote;
    const auto held = QuotaCoefficients();
    for (std::size_t i = 0; i < held.size(); ++i) *held[i] = check.kept[i];
    return true;
}

// Returns false for an id not handled here.
bool CQuotaConvertDlg::OnCommand(int id)
{
    switch (id) {
    case kAddQuota: OnAddQuota(); break;
    case kAddResource: OnAddResource(); break;
    case kAddSemiFinished: OnAddSemiFinished(); break;
    case kDeleteSubItem: OnDeleteSubItem(); break;
    case kSupplementMaterial: OnSupplementMaterial(); break;
    case kChangeRates: OnChangeRates(); break;
    case kFindMaterial: OnFindMaterial(); break;
    case kFindQuota: OnFindQuota(); break;
    case kConcreteConvert: OnConcreteConvert(); break;
    case kReplaceMaterial: OnReplaceMaterial(); break;
    default: return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Buttons

bool CQuotaConvertDlg::TakeCatalogueMaterial(CQDZMO& line)
{
    // Needs both the frame's libraries and a pick. A cancelled pick, or a code that is missing
    // from the catalogue or mapped to null, leaves line untouched and returns false.
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    std::string chosen;
    if (!libs || !m_pFrame->PickMaterial(&chosen)) return false;
    const auto found = libs->m_mapMaterials.find(chosen);
    if (found == libs->m_mapMaterials.end() || !found->second) return false;
    line.m_strCode = found->second->m_strCode;
    line.m_strCategory = found->second->m_strCategory;
    line.m_dPrice = found->second->m_dPrice;
    return true;
}

void CQuotaConvertDlg::OnAddQuota()
{
    auto quota = std::make_unique<CQDDEO>();
    std::string code;
    if (m_pFrame && m_pFrame->PickQuota(&code)) quota->m_strCode = code;
    // The new quota takes the working copy's parent item and part before it is loaded.
    quota->m_pParentItem = m_pQuota->m_pParentItem;
    quota->m_pParentPart = m_pQuota->m_pParentPart;
    // A cancelled search still adds a line, with an empty code, to be typed into.
    if (m_pGrid) m_pGrid->LoadQuotaFromLibrary(*quota);
    // The line goes after the focused row, or first when no row is focused.
    const int row = InsertQuotaLine(std::move(quota), FocusRow());
    Refresh();
    // The focus moves to the code cell so that a code can be typed.
    m_grid.SetFocusCell(row, CQuotaConvertGrid::kColCode);
    RenumberRows();
}

void CQuotaConvertDlg::OnAddResource()
{
    auto line = std::make_unique<CQDZMO>();
    // The line is added whether or not a material was picked.
    TakeCatalogueMaterial(*line);
    const int row = InsertResourceLine(std::move(line), FocusRow());
    Refresh();
    RenumberRows();
    Redraw();
    m_grid.SetFocusCell(row, CQuotaConvertGrid::kColContent);
}

void CQuotaConvertDlg::OnAddSemiFinished()
{
    auto line = std::make_unique<CHLO>();
    CConcreteConvertDlg concrete;
    concrete.m_pFrame = m_pFrame;
    // A cancelled or empty conversion still adds the line with its defaults.
    if (m_pFrame && m_pFrame->RunConcreteConvertDialog(concrete) == IPrompts::Ok && concrete.m_pResult) {
        // The content is saved around CopyFrom so that the line keeps its own content rather than
        // the result's.
        const double content = line->m_dContent;
        line->CopyFrom(*concrete.m_pResult);
        line->m_dContent = content;
    }
    InsertSemiFinishedLine(std::move(line), FocusRow());
    RenumberRows();
    Redraw();
}

void CQuotaConvertDlg::OnDeleteSubItem()
{
    const int row = FocusRow();
    // Column 0 of a row points at its line, and only the three line kinds are deleted.
    CObject* record = row ? m_grid.GetItemData(row, 0) : nullptr;
    if (!dynamic_cast<CQDZMO*>(record) && !dynamic_cast<CHLO*>(record) && !dynamic_cast<CQDDEO*>(record)) return;
    // The row is deleted before the record is erased, because the erase destroys the record and
    // the row would otherwise point at it.
    m_grid.DeleteRow(row);
    auto& lines = m_pQuota->m_pSubLines;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [record](const auto& l) { return l.get() == record; }),
                lines.end());
    // The focus stays at the same index, which now holds the next line.
    m_grid.SetFocusCell(row, CQuotaConvertGrid::kColCode);
    RenumberRows();
    Refresh();
}

void CQuotaConvertDlg::OnSupplementMaterial()
{
    IMainFrameServices::NewMaterial added;
    // A line is made only from a material the frame added to the document, and its code, category
    // and price come from that material.
    if (!m_pFrame || !m_pDoc || !m_pFrame->AddNewMaterial(*m_pDoc, &added)) return;
    auto line = std::make_unique<CQDZMO>();
    line->m_strCode = added.code;
    line->m_strCategory = added.category;
    line->m_dPrice = added.price;
    const int row = InsertResourceLine(std::move(line), FocusRow());
    Refresh();
    m_grid.SetFocusCell(row, CQuotaConvertGrid::kColContent);
    RenumberRows();
}

void CQuotaConvertDlg::OnChangeRates()
{
    if (!m_pFrame) return;
    // The rate dialog works on the working copy directly, and the figures are refreshed only when
    // it ends with Ok.
    CQuotaRateDlg rates;
    rates.m_pQuota = m_pQuota.get();
    rates.m_pPrompts = m_pDoc ? m_pDoc->m_env.prompts : nullptr;
    rates.OnInitDialog();
    if (m_pFrame->RunQuotaRateDialog(rates) == IPrompts::Ok) Refresh();
}

void CQuotaConvertDlg::OnFindMaterial()
{
    if (!m_pFrame || !m_pDoc) return;
    int row = FocusRow();
    // Each pick goes after the one before it, so the lines keep the order in which they were
    // picked.
    for (const std::string& code : m_pFrame->PickMaterials(*m_pDoc)) {
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = code;
        row = InsertResourceLine(std::move(line), row);
    }
    RenumberRows();
}

void CQuotaConvertDlg::OnFindQuota()
{
    if (!m_pFrame || !m_pDoc) return;
    int row = FocusRow();
    // Null entries are skipped; the rest take the working copy's parents, as in OnAddQuota.
    for (auto& quota : m_pFrame->PickQuotas(*m_pDoc)) {
        if (!quota) continue;
        quota->m_pParentItem = m_pQuota->m_pParentItem;
        quota->m_pParentPart = m_pQuota->m_pParentPart;
        row = InsertQuotaLine(std::move(quota), row);
    }
    RenumberRows();
}

void CQuotaConvertDlg::OnConcreteConvert()
{
    const int row = m_grid.GetFocusCell().row;
    // Acts only when the focused row shows a CHLO.
    auto* line = dynamic_cast<CHLO*>(m_grid.GetItemData(row, 0));
    if (!line || !m_pFrame) return;
    CConcreteConvertDlg concrete;
    concrete.m_pFrame = m_pFrame;
    if (m_pFrame->RunConcreteConvertDialog(concrete) != IPrompts::Ok || !concrete.m_pResult) return;
    const CHLO& result = *concrete.m_pResult;
    // The name is renamed before CopyFrom, while line still holds the old code that the name's
    // texts are looked up by.
    RenameForConcrete(line->m_strCode, result.m_strCode);
    const double content = line->m_dContent;
    line->CopyFrom(result);
    line->m_dContent = content;
    // The copy is priced before the row is rewritten, so the row's cells show the new figures.
    Refresh();
    RewriteSemiFinishedRow(*line, row);
    Redraw();
}

void CQuotaConvertDlg::OnReplaceMaterial()
{
    const int row = m_grid.GetFocusCell().row;
    auto* line = dynamic_cast<CQDZMO*>(m_grid.GetItemData(row, 0));
    if (!line) return;
    // The row is rewritten only when a material was taken, but the figures are refreshed either
    // way.
    if (TakeCatalogueMaterial(*line)) RewriteResourceRow(*line, row);
    Refresh();
    Redraw();
    m_grid.SetFocusCell(row, CQuotaConvertGrid::kColContent);
}

// ---------------------------------------------------------------------------
// The name after a concrete conversion

std::string CQuotaConvertDlg::ReplaceMixTexts(const std::string& name,
                                              const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::string text = name;
    // written marks, byte by byte, the text put in by an earlier change, so a later change cannot
    // match inside it.
    std::vector<bool> written(text.size(), false);  // bytes a replacement wrote
    for (const auto& [from, to] : changes) {
        // A pair that is empty or unchanged is skipped; an empty from would also break
        // StandsWhole.
        if (from.empty() || from == to) continue;
        std::string out;
        std::vector<bool> outWritten;
        std::size_t i = 0;
        while (i < text.size()) {
            // compare reports a mismatch when fewer than from.size() bytes remain, so the written
            // range read next never runs past the end.
            const bool match = text.compare(i, from.size(), from) == 0 &&
                               std::none_of(written.begin() + static_cast<std::ptrdiff_t>(i),
                                            written.begin() + static_cast<std::ptrdiff_t>(i + from.size()),
                                            [](bool w) { return w; }) &&
                               StandsWhole(text, i, from);
            // Example: the changes C20 to C25 and then C25 to C30, applied to "C20 C25", first
            // give "C25 C25" with the first three bytes marked, then "C25 C30"; the written C25 is
            // not turned into C30.
            if (match) {
                out += to;
                outWritten.insert(outWritten.end(), to.size(), true);
                i += from.size();
            } else {
                out += text[i];
                outWritten.push_back(written[i]);
                ++i;
            }
        }
        text = std::move(out);
        written = std::move(outWritten);
    }
    return text;
}

void CQuotaConvertDlg::RenameForConcrete(const std::string& oldCode, const std::string& newCode)
{
    // Reads the controls so that the name typed so far is the one that gets renamed.
    ReadControls();
    // A name renamed from the one shown is the program's own text, not typed.
    const bool shown = m_strName == m_shownTexts[0];
    // The typed name is stored first if it stands.
    if (TextStands(m_strName, 0)) m_pQuota->m_strName = m_strName;
    SystemLibraries* libs = m_pFrame ? m_pFrame->Libraries() : nullptr;
    // With no libraries, or with either code missing from the semi-finished catalogue, the name is
    // left as typed.
    if (!libs) return;
    const auto oldFound = libs->m_mapSemiFinished.find(oldCode);
    const auto newFound = libs->m_mapSemiFinished.find(newCode);
    if (oldFound == libs->m_mapSemiFinished.end() || newFound == libs->m_mapSemiFinished.end() ||
        !oldFound->second || !newFound->second)
        return;
    const CHLO& a = *oldFound->second;
    const CHLO& b = *newFound->second;
    // Each mix property of the old product is replaced by the new product's, in this order.
    m_strName = ReplaceMixTexts(m_strName, {{a.m_strCementGrade, b.m_strCementGrade},
                                            {a.m_strConcreteGrade, b.m_strConcreteGrade},
                                            {a.m_strAggregateSize, b.m_strAggregateSize},
                                            {a.m_strAggregateKind, b.m_strAggregateKind},
                                            {a.m_strImpermeability, b.m_strImpermeability},
                                            {a.m_strCategory, b.m_strCategory}});
    // A name that was as shown becomes the new shown name, so it is not checked as typed later,
    // and TextStands then accepts it.
    if (shown) m_shownTexts[0] = m_strName;
    if (TextStands(m_strName, 0)) m_pQuota->m_strName = m_strName;
    if (m_writeControls) m_writeControls();
}

// ---------------------------------------------------------------------------
// Rows

void CQuotaConvertDlg::BuildGrid()
{
    // The grid is cleared and given a single fixed heading row and a fixed number column before
    // any rows go in.
    m_grid.DeleteAllItems();
    m_grid.SetListMode(true);
    m_grid.SetRowCount(1);
    m_grid.SetColumnCount(CQuotaConvertGrid::kColumnCount);
    m_grid.SetFixedRowCount(1);
    m_grid.SetFixedColumnCount(1);
    m_grid.SetRowHeight(0, kRowHeight);
    for (int c = 0; c < CQuotaConvertGrid::kColumnCount; ++c) {
        m_grid.SetItemText(0, c, kHeadings[c].text);
        m_grid.SetColumnWidth(c, kHeadings[c].width);
    }
    // In the number cells, image index 1 is set on nested quota rows and index 2 on semi-finished
    // rows.
    auto images = std::make_shared<CGridImageList>();
    images->source = ":/images/grid_rows.png";
    images->maskColour = RGB(0, 128, 128);
    m_grid.SetImageList(std::move(images));
    // Rows follow m_pSubLines in order, each placed after the previous one; a record of any other
    // type gets no row.
    int row = 0;
    for (const auto& sub : m_pQuota->m_pSubLines) {
        if (auto* line = dynamic_cast<CQDZMO*>(sub.get())) row = AddResourceRow(*line, row);
        else if (auto* product = dynamic_cast<CHLO*>(sub.get())) row = AddSemiFinishedRow(*product, row);
        else if (auto* quota = dynamic_cast<CQDDEO*>(sub.get())) row = AddQuotaRow(*quota, row);
    }
}

int CQuotaConvertDlg::NewRowAfter(int prevRow)
{
    // Past the last row the new row is appended; otherwise it is inserted at prevRow + 1.
    const int at = prevRow + 1;
    return at >= m_grid.GetRowCount() ? m_grid.InsertRow("", -1) : m_grid.InsertRow("", at);
}

void CQuotaConvertDlg::SetFigureCell(int row, int col, const std::string& text)
{
    m_grid.SetItemText(row, col, text);
    m_grid.SetItemFormat(row, col, kRight);
}

void CQuotaConvertDlg::SetComboCell(int row, int col, const std::string& text,
                                    const std::vector<std::string>& options)
{
    // The cell type is set before the options and the text, because these need the combo cell; a
    // drop-down list offers only the given options.
    m_grid.SetCellType(row, col, "CGridCellCombo");
    if (auto* combo = dynamic_cast<CGridCellCombo*>(m_grid.GetCell(row, col))) {
        combo->SetOptions(options);
        combo->SetStyle(CGridCellCombo::DropDownList);
    }
    m_grid.SetItemText(row, col, text);
}

void CQuotaConvertDlg::WriteResourceCells(CQDZMO& line, int row)
{
    CXCLO material;
    // The material is resolved for this line from the working copy and the pricing table. Its
    // kind, price and category are copied onto the line, replacing what it held; with no m_pGrid a
    // default CXCLO is used.
    if (m_pGrid) m_pGrid->ResolveLineMaterial(m_pQuota.get(), line, material, Table());
    line.m_nKind = material.m_nKind;
    line.m_dPrice = material.m_dPrice;
    line.m_strCategory = material.m_strCategory;
    m_grid.SetItemData(row, 0, &line);
    m_grid.SetItemText(row, 0, std::to_string(row));
    m_grid.SetItemText(row, CQuotaConvertGrid::kColCode, line.m_strCode);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColName, material.m_strName);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColSpec, material.m_strSpec);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColUnit, material.m_strUnit);
    // StartRowScope clears the previous row's figures. HL is the line's base content and ZMHL is
    // what the formula made of it, so the price formula may read both. Example: expression HL with
    // coefficient *1.1 and content 2 gives 2.2, shown as 2.20000.
    StartRowScope();
    m_mapVars["HL"] = line.m_dContent;
    // The content coefficient is appended to the expression as text, which is why a coefficient
    // must begin with an operator.
    const double content = Evaluate(line.m_strContentExpr + line.m_strContentCoef, 5);
    m_mapVars["ZMHL"] = content;
    line.m_dContentValue = content;
    m_grid.SetCellType(row, CQuotaConvertGrid::kColContent, "CWNDEHSGridCell");
    SetFigureCell(row, CQuotaConvertGrid::kColContent, FormatFixed(content, 5));
    // DJ is the resolved price and ZMDJ the evaluated one, fixed to three decimals.
    m_mapVars["DJ"] = line.m_dPrice;
    const double price = Evaluate(line.m_strPriceExpr, 3);
    m_mapVars["ZMDJ"] = price;
    line.m_dPriceValue = price;
    m_grid.SetCellType(row, CQuotaConvertGrid::kColPrice, "CWNDEHSGridCell");
    SetFigureCell(row, CQuotaConvertGrid::kColPrice, FormatFixed(price, 3));
    SetComboCell(row, CQuotaConvertGrid::kColNature, line.m_strNature, m_astrNatures);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColCategory, line.m_strCategory);
    m_grid.SetRowHeight(row, kRowHeight);
}

void CQuotaConvertDlg::WriteSemiFinishedCells(CHLO& line, int row)
{
    // Unlike a resource line, a CHLO keeps its own price and has no coefficient. ZMHL and ZMDJ are
    // not set here, and StartRowScope removes any left by an earlier row.
    m_grid.SetItemData(row, 0, &line);
    m_grid.SetItemText(row, 0, std::to_string(row));
    m_grid.SetItemFgColour(row, 0, kRed);
    m_grid.SetItemImage(row, 0, 2);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColCode, line.m_strCode);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColName, line.m_strName);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColUnit, line.m_strUnit);
    StartRowScope();
    m_mapVars["HL"] = line.m_dContent;
    const double content = Evaluate(line.m_strContentExpr, 5);
    line.m_dContentValue = content;
    m_grid.SetCellType(row, CQuotaConvertGrid::kColContent, "CWNDEHSGridCell");
    SetFigureCell(row, CQuotaConvertGrid::kColContent, FormatFixed(content, 5));
    m_mapVars["DJ"] = line.m_dPrice;
    const double price = Evaluate(line.m_strPriceExpr, 3);
    line.m_dPriceValue = price;
    m_grid.SetCellType(row, CQuotaConvertGrid::kColPrice, "CWNDEHSGridCell");
    SetFigureCell(row, CQuotaConvertGrid::kColPrice, FormatFixed(price, 3));
    SetComboCell(row, CQuotaConvertGrid::kColNature, line.m_strNature, m_astrNatures);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColCategory, "半成品");
    m_grid.SetRowHeight(row, kRowHeight);
}

void CQuotaConvertDlg::WriteQuotaCells(CQDDEO& quota, int row, bool isNew)
{
    // The nested quota is placed under the working copy and priced before its cells are written.
    CXTGridCtrl::PlaceNestedQuota(quota, *m_pQuota);
    if (m_pGrid) m_pGrid->CalcQuotaItem(quota, Table());
    m_grid.SetItemData(row, 0, &quota);
    // A rewrite keeps the number the row already has.
    if (isNew) m_grid.SetItemText(row, 0, std::to_string(row));
    m_grid.SetItemFgColour(row, 0, kBlue);
    m_grid.SetItemImage(row, 0, 1);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColCode, quota.m_strCode);
    m_grid.SetItemText(row, CQuotaConvertGrid::kColName, quota.m_strName);
    SetFigureCell(row, CQuotaConvertGrid::kColUnit, quota.m_strUnit);
    SetFigureCell(row, CQuotaConvertGrid::kColContent, quota.m_strContentExpr);
    SetFigureCell(row, CQuotaConvertGrid::kColPrice, FormatFixed(quota.m_dUnitPrice, 2));
    const int speciality = QuotaSpeciality(quota.m_strCode);
    // The category combo offers the list for the nested quota's own speciality, taken from its
    // code.
    SetComboCell(row, CQuotaConvertGrid::kColCategory, quota.m_strFeeCategory,
                 m_astrCategories[static_cast<std::size_t>(speciality)]);
    m_grid.SetRowHeight(row, kRowHeight);
}

int CQuotaConvertDlg::AddResourceRow(CQDZMO& line, int prevRow)
{
    const int row = NewRowAfter(prevRow);
    WriteResourceCells(line, row);
    return row;
}

int CQuotaConvertDlg::AddSemiFinishedRow(CHLO& line, int prevRow)
{
    const int row = NewRowAfter(prevRow);
    WriteSemiFinishedCells(line, row);
    return row;
}

int CQuotaConvertDlg::AddQuotaRow(CQDDEO& quota, int prevRow)
{
    const int row = NewRowAfter(prevRow);
    WriteQuotaCells(quota, row, true);
    return row;
}

void CQuotaConvertDlg::PutLineAfter(std::unique_ptr<CObject> line, int row)
{
    auto& lines = m_pQuota->m_pSubLines;
    // Must run before the new row is inserted. It finds the record of row, the row the new line
    // goes after, and puts the new line just after that record in m_pSubLines, or first when row
    // is 0 or its record is not found.
    const CObject* after = row >= 1 ? m_grid.GetItemData(row, 0) : nullptr;
    auto at = std::find_if(lines.begin(), lines.end(), [after](const auto& l) { return l.get() == after; });
    lines.insert(after && at != lines.end() ? at + 1 : lines.begin(), std::move(line));
}

int CQuotaConvertDlg::InsertResourceLine(std::unique_ptr<CQDZMO> line, int row)
{
    // The reference is taken before ownership moves into m_pSubLines; the object itself does not
    // move, so the reference stays valid for the row.
    CQDZMO& ref = *line;
    PutLineAfter(std::move(line), row);
    return AddResourceRow(ref, row);
}

int CQuotaConvertDlg::InsertSemiFinishedLine(std::unique_ptr<CHLO> line, int row)
{
    CHLO& ref = *line;
    PutLineAfter(std::move(line), row);
    return AddSemiFinishedRow(ref, row);
}

int CQuotaConvertDlg::InsertQuotaLine(std::unique_ptr<CQDDEO> quota, int row)
{
    CQDDEO& ref = *quota;
    PutLineAfter(std::move(quota), row);
    return AddQuotaRow(ref, row);
}

int CQuotaConvertDlg::RewriteResourceRow(CQDZMO& line, int row)
{
    // Rewrites the cells of an existing row in place and returns the same row.
    WriteResourceCells(line, row);
    return row;
}

int CQuotaConvertDlg::RewriteSemiFinishedRow(CHLO& line, int row)
{
    WriteSemiFinishedCells(line, row);
    return row;
}

int CQuotaConvertDlg::RewriteQuotaRow(CQDDEO& quota, int row)
{
    WriteQuotaCells(quota, row, false);
    return row;
}

void CQuotaConvertDlg::RenumberRows()
{
    for (int row = 1; row < m_grid.GetRowCount(); ++row) {
        CObject* record = m_grid.GetItemData(row, 0);
        // Numbering stops at the first row with no record.
        if (!record) return;
        m_grid.SetItemText(row, 0, std::to_string(row));
        // Nested quota rows get their blue number colour again along with their number.
        if (dynamic_cast<CQDDEO*>(record)) m_grid.SetItemFgColour(row, 0, kBlue);
    }
    Redraw();
}

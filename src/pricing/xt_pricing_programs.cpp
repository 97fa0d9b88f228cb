// The four calculation programs (措施项目, 其他项目, 规费项目, 工程造价): display
// numbers and shown texts, evaluation over the system variables, the rows on
// the grid and the row commands. Numbering and evaluation work on the records
// alone; the grid only shows what they left in the rows.
#include <algorithm>
#include <array>

#include "model/application.h"
#include "model/project_doc.h"
#include "model/rate_records.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "pricing/system_variables.h"
#include "pricing/view_commands.h"
#include "pricing/xt_cells.h"
#include "pricing/xt_grid.h"

namespace {

constexpr std::array<const char*, 19> kLevel1Numbers{
    "(一)", "(二)", "(三)", "(四)", "(五)", "(六)", "(七)", "(八)", "(九)", "(十)",
    "(十一)", "(十二)", "(十三)", "(十四)", "(十五)", "(十六)", "(十七)", "(十八)", "(十九)"};
constexpr std::array<const char*, 10> kLevel3Numbers{"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩"};
constexpr int kLevel2Count = 19;
// A level holds the codes 1..9 and A..Z.
constexpr int kRowsPerLevel = 35;

// The counter after c: '9' is followed by 'A', everything else by the next character.
char NextCounter(char c)
{
    return c == '9' ? 'A' : static_cast<char>(c + 1);
}

// The key of the n-th display number (counting from 1) of a level.
std::string DisplayKey(char level, int n)
{
    char c = '0';
    for (int i = 0; i < n; ++i) c = NextCounter(c);
    return std::string{level, c};
}

char LevelOf(const CZJO& row)
{
    return row.m_strCode.empty() ? '\0' : row.m_strCode[0];
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Code points of a UTF-8 text: each element is one character's bytes.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        out.push_back(text.substr(i, next - i));
        i = next;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& chars)
{
    std::string text;
    for (const auto& c : chars) text += c;
    return text;
}

// The results of the program tables by the tab that works each out: a table
// reads only those of the tables worked out before it.
constexpr std::pair<int, const char*> kProgramResults[] = {
    {kTabMeasureProgram, "GCCSF"}, {kTabOtherProgram, "GCQTF"}, {kTabFeeProgram, "GCGFF"}};

// Why a typed program formula cannot read `name`, a name its row's scope
// does not hold: a code of its own table that is worked out after it (or is
// its own), or the result of its own table or of one worked out after it.
// Empty for any other name.
std::string ProgramNameFault(int tab, const OwningList<CZJO>& rows, const std::string& name)
{
    for (const auto& [resultTab, code] : kProgramResults)
        if (name == code && resultTab >= tab)
            return "“" + name + "”是本表或其后计算的表的结果，本表的公式不能引用它。";
    const bool own = std::any_of(rows.begin(), rows.end(), [&name](const auto& row) { return row->m_strCode == name; });
    if (!own || name.empty()) return {};
    return "“" + name + "”这时还没有算出，本行不能引用它：各行先算三级，再算二级，最后算一级，同级自上而下。";
}

// The tab of a program command and the operation (0..3) within its run.
struct ProgramCommand {
    int tab = -1;
    int op = -1;
};

ProgramCommand FindProgramCommand(int id)
{
    const std::pair<int, int> runs[] = {{viewcmd::kMeasureProgramFirst, kTabMeasureProgram},
                                        {viewcmd::kOtherProgramFirst, kTabOtherProgram},
                                        {viewcmd::kFeeProgramFirst, kTabFeeProgram},
                                        {viewcmd::kCostProgramFirst, kTabCostProgram}};
    for (const auto& [first, tab] : runs)
        if (id >= first && id < first + viewcmd::kProgramCommandCount) return {tab, id - first};
    return {};
}

constexpr std::array<int, 4> kProgramTabs{kTabMeasureProgram, kTabOtherProgram, kTabFeeProgram,
                                          kTabCostProgram};

}  // namespace

// ---------------------------------------------------------------------------
// Tables and results

OwningList<CZJO>* CXTGridCtrl::ProgramRows(int tab) const
{
    if (!m_pDoc) return nullptr;
    switch (tab) {
    case kTabMeasureProgram: return &m_pDoc->m_pMeasureProg;
    case kTabOtherProgram: return &m_pDoc->m_pOtherProg;
    case kTabFeeProgram: return &m_pDoc->m_pFeeProg;
    case kTabCostProgram: return &m_pDoc->m_pCostProg;
    default: return nullptr;
    }
}

double* CXTGridCtrl::ProgramResult(int tab) const
{
    if (!m_pDoc) return nullptr;
    switch (tab) {
    case kTabMeasureProgram: return &m_pDoc->m_dMeasureProgAmount;
    case kTabOtherProgram: return &m_pDoc->m_dOtherProgAmount;
    case kTabFeeProgram: return &m_pDoc->m_dFeeProgAmount;
    case kTabCostProgram: return &m_pDoc->m_dCostComputed;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// System variables and display texts

std::vector<StatutoryRate> CXTGridCtrl::StatutoryRates() const
{
    if (m_bInChain) return m_chainRates;
    return m_pDoc ? ReadStatutoryRates(*m_pDoc, m_pApp ? m_pApp->m_strIniPath : std::string())
                  : std::vector<StatutoryRate>{};
}

void CXTGridCtrl::TellUnsetRates()
{
    if (!m_pDoc || !m_pApp || m_pApp->m_strIniPath.empty()) return;
    const std::string text = UntoldUnsetRates(*m_pDoc, StatutoryRates(), m_pDoc->m_toldRates);
    if (!text.empty()) TellPerson(text);
}

void CXTGridCtrl::CalcSystemVars()
{
    if (!m_pDoc) return;
    for (auto& [code, value] : SystemVariableValues(*m_pDoc, StatutoryRates())) {
        const auto found = m_programVars.find(code);
        if (found != m_programVars.end()) found->second = value;
        else m_programVars.emplace(std::move(code), value);
    }
}

void CXTGridCtrl::DefineProgramScope(int tab)
{
    // The codes an earlier evaluation set, of this table or another, are
    // never read: a formula that names a row not evaluated before it in this
    // evaluation gives no figure, in every window alike.
    for (const std::string& code : m_programCodes) m_programVars.erase(code);
    m_programCodes.clear();
    CalcSystemVars();
    // Nor are the results of this table and of the tables worked out after
    // it: what they hold is an earlier evaluation's figure.
    for (const auto& [resultTab, code] : kProgramResults)
        if (resultTab >= tab) m_programVars.erase(code);
}

void CXTGridCtrl::BuildVarDescriptions()
{
    for (int n = 1; n <= static_cast<int>(kLevel1Numbers.size()); ++n)
        m_mapCodeTexts[DisplayKey('A', n)] = kLevel1Numbers[static_cast<std::size_t>(n - 1)];
    for (int n = 1; n <= kLevel2Count; ++n) m_mapCodeTexts[DisplayKey('B', n)] = "<" + std::to_string(n) + ">";
    for (int n = 1; n <= static_cast<int>(kLevel3Numbers.size()); ++n)
        m_mapCodeTexts[DisplayKey('C', n)] = kLevel3Numbers[static_cast<std::size_t>(n - 1)];
    if (m_pDoc) {
        const auto keys = StatutoryRateKeys(*m_pDoc);
        const auto rates = StatutoryRates();
        // A rate the ini does not give as a number shows the 0 it prices with.
        for (std::size_t i = 0; i < keys.size() && i < rates.size(); ++i)
            m_mapCodeTexts[keys[i].code] = rates[i].damaged ? "0" : rates[i].text;
    }
    for (const auto& [code, text] : SystemVariableDescriptions()) m_mapCodeTexts[code] = text;
}

void CXTGridCtrl::ReplaceVarCodesByDescriptions(std::string& text)
{
    if (text == kNewRowText) {
        text.clear();
        return;
    }
    // Row codes: a letter A, B or C and the character after it. The scan steps
    // three characters past such a letter whether or not the code was known,
    // and runs over the text as it is being changed.
    std::vector<std::string> chars = Characters(text);
    for (std::size_t i = 0; i < chars.size();) {
        const std::string& c = chars[i];
        const bool letter = c == "A" || c == "B" || c == "C";
        if (!letter || i + 1 >= chars.size()) {
            ++i;
            continue;
        }
        const std::string code = c + chars[i + 1];
        const auto found = m_mapRowNumbers.find(code);
        if (found != m_mapRowNumbers.end()) {
            std::string joined = Joined(chars);
            ReplaceAll(joined, code, found->second);
            chars = Characters(joined);
        }
        i += 3;
    }
    text = Joined(chars);
    const char* order[] = {"FLLB", "FLQYLB", "FLCD", "FLSJ", "GCSTF", "GCCSF", "GCLXF", "GCQTF",
                           "GCGFF", "GCNST", "CSF", "LBFYJS", "DECDFJS", "JZMJ", "RGYL", "SNYL"};
    for (const char* code : order) {
        const auto found = m_mapCodeTexts.find(code);
        if (found != m_mapCodeTexts.end()) ReplaceAll(text, code, found->second);
    }
}

// ---------------------------------------------------------------------------
// Numbering and evaluation of the records

void CXTGridCtrl::NumberProgram(OwningList<CZJO>& rows)
{
    BuildVarDescriptions();
    m_mapRowNumbers.clear();
    auto number = [this](CZJO& row, char level, char& counter) {
        if (row.m_strName.find("BH") == std::string::npos) return;
        counter = NextCounter(counter);
        const auto found = m_mapCodeTexts.find(std::string{level, counter});
        if (found == m_mapCodeTexts.end()) return;
        row.m_strShownName = row.m_strName;
        ReplaceAll(row.m_strShownName, "BH", found->second);
        m_mapRowNumbers[row.m_strCode] = found->second;
    };
    char counter = '0';
    for (auto& row : rows)
        if (LevelOf(*row) == 'A') number(*row, 'A', counter);
    counter = '0';
    for (auto& row : rows) {
        if (LevelOf(*row) == 'A') counter = '0';
        else if (LevelOf(*row) == 'B') number(*row, 'B', counter);
    }
    counter = '0';
    for (auto& row : rows) {
        if (LevelOf(*row) != 'C') counter = '0';
        else number(*row, 'C', counter);
    }
    for (auto& row : rows) {
        row->m_strShownText = row->m_strText;
        ReplaceVarCodesByDescriptions(row->m_strShownText);
    }
}

double CXTGridCtrl::EvalProgram(OwningList<CZJO>& rows, int tab)
{
    DefineProgramScope(tab);
    // Every result of the program has the decimals of the project's amounts.
    const int decimals = AmountFormatDecimals(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f");
    const CZJO* last = nullptr;
    for (char level : {'C', 'B', 'A'}) {
        for (auto& row : rows) {
            if (LevelOf(*row) != level) continue;
            // A formula may have switched the precision for the ones after it.
            SetPrecision(decimals);
            // A formula that gives no figure counts 0; its row shows why.
            FormulaFigure figure = row.get() == m_pTypedProgramRow
                                       ? TypedFigureOver(AsTyped(row->m_strFormula), m_programVars)
                                       : EvalSealedFigure(row->m_strFormula, m_programVars);
            if (!figure.unknownName.empty())
                if (const std::string why = ProgramNameFault(tab, rows, figure.unknownName); !why.empty())
                    figure.error += "\n" + why;
            row->m_dValue = figure.value;
            // A code that is also a system variable's name stands for the row
            // from here on, until the next table sets the variable again.
            if (const auto found = m_programVars.find(row->m_strCode); found != m_programVars.end()) {
                found->second = row->m_dValue;
            } else {
                m_programVars.emplace(row->m_strCode, row->m_dValue);
                m_programCodes.push_back(row->m_strCode);
            }
            if (figure.ok()) m_programTexts.erase(row.get());
            else m_programTexts[row.get()] = std::move(figure.error);
            last = row.get();
        }
    }
    // The last row evaluated: the last of the highest level present.
    return last ? last->m_dValue : 0.0;
}

std::string CXTGridCtrl::ProgramValueText(const CZJO& row) const
{
    const auto found = m_programTexts.find(&row);
    if (found != m_programTexts.end()) return found->second;
    // The value is already rounded to the amounts' decimals; a zero shows
    // without a sign, never as "-0.00".
    return FormatAmount(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f", row.m_dValue == 0 ? 0.0 : row.m_dValue);
}

// ---------------------------------------------------------------------------
// The cost chain

void CXTGridCtrl::UpdateProjectCost()
{
    if (!m_pDoc) return;
    m_programTexts.clear();
    double measure1 = 0;
    for (auto& part : m_pDoc->m_pPartList) {
        CalcPartMeasures(*part);
        if (part->m_pMeasure1) measure1 += part->m_pMeasure1->m_dSubtotal;
    }
    m_pDoc->m_dMeasure1Total = measure1;
    // The ini is read afresh for every chain, once for its four tables.
    m_chainRates = StatutoryRates();
    m_bInChain = true;
    for (int tab : kProgramTabs) {
        OwningList<CZJO>& rows = *ProgramRows(tab);
        NumberProgram(rows);
        *ProgramResult(tab) = EvalProgram(rows, tab);
    }
    m_bInChain = false;
}

void CXTGridCtrl::RecalculateProject()
{
    RecalculateBillTable();
    RecalculateItemTables();
    UpdateProjectCost();
}

// ---------------------------------------------------------------------------
// The table on the grid

int CXTGridCtrl::WriteProgramRow(CZJO& row, int after)
{
    const int r = after + 1;
    const int inserted = InsertRow(std::to_string(r), after >= 1 && r < GetRowCount() ? r : -1);
    WriteProgramCells(inserted, row);
    return inserted;
}

void CXTGridCtrl::WriteProgramCells(int nRow, const CZJO& row)
{
    SetItemData(nRow, 0, const_cast<CZJO*>(&row));
    SetItemText(nRow, 0, std::to_string(nRow));
    SetItemText(nRow, 1, row.m_strCode);
    if (!dynamic_cast<CZJOGridCell*>(GetCell(nRow, 2))) SetCellType(nRow, 2, KV_GRIDCELL_CLASS(CZJOGridCell));
    if (!dynamic_cast<CZJOGridCell*>(GetCell(nRow, 4))) SetCellType(nRow, 4, KV_GRIDCELL_CLASS(CZJOGridCell));
    SetItemText(nRow, 2, row.m_strShownName);
    SetItemText(nRow, 3, row.m_strFormula);
    SetItemText(nRow, 4, row.m_strShownText);
    SetItemText(nRow, 5, ProgramValueText(row));
    SetItemFormat(nRow, 5, kFormatRight);
}

void CXTGridCtrl::FillProgramTable()
{
    OwningList<CZJO>* rows = ProgramRows(m_nCurTab);
    if (!rows) return;
    int after = 0;
    for (auto& row : *rows) after = WriteProgramRow(*row, after);
    RefreshCalcProgram();
}

void CXTGridCtrl::NumberCalcProgramRows()
{
    OwningList<CZJO>* rows = ProgramRows(m_nCurTab);
    if (!rows) return;
    NumberProgram(*rows);
    for (int r = 1; r < GetRowCount(); ++r) {
        if (auto* row = dynamic_cast<CZJO*>(RowRecord(r))) {
            SetItemText(r, 2, row->m_strShownName);
            SetItemText(r, 4, row->m_strShownText);
        }
    }
    Invalidate();
}

double CXTGridCtrl::EvalCalcProgram()
{
    OwningList<CZJO>* rows = ProgramRows(m_nCurTab);
    if (!rows) return 0;
    const double result = EvalProgram(*rows, m_nCurTab);
    *ProgramResult(m_nCurTab) = result;
    for (int r = 1; r < GetRowCount(); ++r)
        if (auto* row = dynamic_cast<CZJO*>(RowRecord(r))) SetItemText(r, 5, ProgramValueText(*row));
    FitCostValueColumn();
    return result;
}

void CXTGridCtrl::RefreshCalcProgram()
{
    // Whichever table is on screen, the whole chain runs: its figures then
    // never depend on which tables were shown before.
    UpdateProjectCost();
    if (!ProgramRows(m_nCurTab)) return;
    for (int r = 1; r < GetRowCount(); ++r)
        if (auto* row = dynamic_cast<CZJO*>(RowRecord(r))) WriteProgramCells(r, *row);
    FitCostValueColumn();
    Invalidate();
}

void CXTGridCtrl::FillMeasureProgramTable() { FillProgramTable(); }
void CXTGridCtrl::FillOtherProgramTable() { FillProgramTable(); }
void CXTGridCtrl::FillFeeProgramTable() { FillProgramTable(); }
void CXTGridCtrl::FillCostProgramTable() { FillProgramTable(); }

void CXTGridCtrl::ApplyProgramEdit(int nRow, int nCol, const std::string& text)
{
    auto* row = dynamic_cast<CZJO*>(RowRecord(nRow));
    if (!row) return;
    // Nothing typed is no formula: 0 is typed as 0.
    if (nCol == 3 && NothingTyped(text)) {
        WriteProgramCells(nRow, *row);
        TellPerson(FormulaRefusedText(text, kNothingTyped));
        return;
    }
    const std::string oldFormula = row->m_strFormula;
    const std::string oldText = row->m_strText;
    switch (nCol) {
    case 2: row->m_strName = text; break;
    case 3:
        row->m_strFormula = text;
        row->m_strText = text;
        break;
    case 4: row->m_strText = text; break;
    default: break;
    }
    if (nCol == 3) m_pTypedProgramRow = row;
    RefreshCalcProgram();
    m_pTypedProgramRow = nullptr;
    if (nCol != 3) return;
    // A typed formula that gives no figure where it stands is refused: the
    // row keeps its formula, and the chain its figures.
    std::string fault;
    if (const auto found = m_programTexts.find(row); found != m_programTexts.end()) fault = found->second;
    else if (!IsFigure(row->m_dValue)) fault = OutOfRangeText(row->m_dValue);
    if (fault.empty()) return;
    row->m_strFormula = oldFormula;
    row->m_strText = oldText;
    RefreshCalcProgram();
    TellPerson(FormulaRefusedText(AsTyped(text), fault));
}

// ---------------------------------------------------------------------------
// Row commands

bool CXTGridCtrl::AskPerson(const std::string& text)
{
    IPrompts* prompts = m_pDoc ? m_pDoc->m_env.prompts : nullptr;
    // Without anyone to ask (a tool), the command goes on.
    return !prompts || prompts->AskYesNo(text) == IPrompts::Yes;
}

void CXTGridCtrl::TellPerson(const std::string& text)
{
    if (IPrompts* prompts = GetPrompts()) prompts->Message(text);
}

IPrompts* CXTGridCtrl::GetPrompts() const
{
    // A grid of a library window has no project; it tells through the window's.
    if (m_pDoc && m_pDoc->m_env.prompts) return m_pDoc->m_env.prompts;
    return CGridCtrl::GetPrompts();
}

namespace {

// Gives the rows of one level the codes L1, L2, ... in table order; with
// `keepOld` each code first goes into the old code.
void RenumberLevel(OwningList<CZJO>& rows, char level, bool keepOld)
{
    char counter = '0';
    for (auto& row : rows) {
        if (LevelOf(*row) != level) continue;
        if (keepOld) row->m_strOldCode = row->m_strCode;
        counter = NextCounter(counter);
        if (row->m_strCode.size() < 2) row->m_strCode.resize(2);
        row->m_strCode[1] = counter;
    }
}

}  // namespace

void CXTGridCtrl::AddLevelRow(char level)
{
    OwningList<CZJO>* rows = ProgramRows(m_nCurTab);
    if (!rows) return;
    const auto sameLevel = std::count_if(rows->begin(), rows->end(),
                                         [level](const auto& row) { return LevelOf(*row) == level; });
    // Past the 35th row a code would need a character no formula can name.
    if (sameLevel >= kRowsPerLevel) {
        TellPerson(kLevelFull);
        return;
    }
    TellPerson(kProgramWarning);
    auto row = std::make_unique<CZJO>();
    row->m_strCode = std::string{level, '1'};
    row->m_strOldCode = "OLD";
    row->m_strName = level == 'A' ? "BH" : level == 'B' ? "  BH" : "    BH";
    row->m_strText = kNewRowText;
    CZJO* added = row.get();
    const int focus = GetFocusCell().row;
    const int p = focus >= 1 && focus < GetRowCount() ? focus : GetRowCount() - 1;
    const auto* after = p >= 1 ? dynamic_cast<CZJO*>(RowRecord(p)) : nullptr;
    auto at = std::find_if(rows->begin(), rows->end(), [after](const auto& r) { return r.get() == after; });
    rows->insert(after && at != rows->end() ? at + 1 : rows->end(), std::move(row));
    const int r = WriteProgramRow(*added, p);
    RenumberLevel(*rows, level, level != 'A');
    for (int i = 1; i < GetRowCount(); ++i) {
        SetItemText(i, 0, std::to_string(i));
        if (auto* record = dynamic_cast<CZJO*>(RowRecord(i))) SetItemText(i, 1, record->m_strCode);
    }
    SetFocusCell(r, 1);
    // The chain runs as after any other edit: every code may now name another
    // row, and every table and the cost must show what the rows now give.
    RefreshCalcProgram();
}

void CXTGridCtrl::AddLevel1Row() { AddLevelRow('A'); }
void CXTGridCtrl::AddLevel2Row() { AddLevelRow('B'); }
void CXTGridCtrl::AddLevel3Row() { AddLevelRow('C'); }

void CXTGridCtrl::DeleteProgramRow()
{
    OwningList<CZJO>* rows = ProgramRows(m_nCurTab);
    if (!rows) return;
    const int p = GetFocusCell().row;
    auto* record = p >= 1 && p < GetRowCount() ? dynamic_cast<CZJO*>(RowRecord(p)) : nullptr;
    if (!record) return;
    // The warning about formulas and the question in one box: a No keeps the row.
    if (!AskPerson(std::string(kProgramWarning) + "\n" + kDeleteRowQuestion)) return;
    const char level = LevelOf(*record);
    DeleteRow(p);
    m_programTexts.erase(record);
    rows->erase(std::find_if(rows->begin(), rows->end(), [record](const auto& r) { return r.get() == record; }));
    if (level == 'A' || level == 'B' || level == 'C') RenumberLevel(*rows, level, true);
    for (int i = 1; i < GetRowCount(); ++i) {
        SetItemText(i, 0, std::to_string(i));
        if (auto* row = dynamic_cast<CZJO*>(RowRecord(i))) SetItemText(i, 1, row->m_strCode);
    }
    SetFocusCell(p < GetRowCount() ? p : GetRowCount() - 1, 1);
    // Display numbers, values and the cost follow at once, as after an edit.
    RefreshCalcProgram();
}

bool CXTGridCtrl::OnProgramCommand(int id)
{
    const ProgramCommand command = FindProgramCommand(id);
    if (command.tab < 0) return false;
    // A command works on the table on screen; one of another table (a menu
    // left open while the tab changed) does nothing.
    if (command.tab != m_nCurTab) return true;
    switch (command.op) {
    case 0: AddLevel1Row(); break;
    case 1: AddLevel2Row(); break;
    case 2: AddLevel3Row(); break;
    default: DeleteProgramRow(); break;
    }
    return true;
}

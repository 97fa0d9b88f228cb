// The calculation programs, the system variables, the measure(一) amounts and
// the cost chain: display numbers, shown texts, evaluation order, results, and
// one cost for one project however the tables were visited.
#include <filesystem>

#include "model/application.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "pricing/system_variables.h"
#include "pricing/view_commands.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// Each ProgramWorld gets its own ini file in a temporary folder and scripted prompts, and it
// empties all four program tables, so every test starts with empty tables and no ini keys beyond
// the ones it writes.
struct ProgramWorld : World {
    CKORVANTEApp app;
    ScriptedPrompts prompts;
    std::string folder;

    ProgramWorld()
    {
        // The folder name uses this object's address, so two worlds alive at the same time never
        // share an ini file.
        folder = (std::filesystem::temp_directory_path() /
                  ("kvprog." + std::to_string(reinterpret_cast<std::uintptr_t>(this))))
                     .string();
        std::filesystem::create_directories(folder);
        // The system variables read their ini values from this file, for example FLLB from the
        // section and class written by Ini().
        app.m_strIniPath = folder + "/岚澈设置.ini";
        grid.m_pApp = &app;
        // Routing the document's prompts to ScriptedPrompts lets tests read every message and
        // script the answers to yes/no questions.
        doc.m_env.prompts = &prompts;
        doc.ClearMeasureProgram();
        doc.ClearOtherProgram();
        doc.ClearFeeProgram();
        doc.ClearCostProgram();
    }
    ~ProgramWorld()
    {
        std::error_code ec;
        // The error_code overload means a failed cleanup is ignored rather than throwing out of
        // the destructor.
        std::filesystem::remove_all(folder, ec);
    }

    void Ini(const std::string& section, const std::string& key, const std::string& value)
    {
        // A fatal gtest assertion inside a void helper returns only from this helper, not from the
        // calling test.
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, app.m_strIniPath));
    }

    // Appends a row straight to a table without using the grid commands, so no codes are assigned
    // and no display numbers are set until the table is shown. The formula and the text start out
    // equal, which the refused-edit test expects to stay true.
    static CZJO& AddRow(OwningList<CZJO>& rows, const std::string& code, const std::string& name,
                        const std::string& formula = "")
    {
        auto row = std::make_unique<CZJO>();
        row->m_strCode = code;
        row->m_strName = name;
        row->m_strFormula = formula;
        row->m_strText = formula;
        rows.push_back(std::move(row));
        // The reference stays valid while the row is in the list, because the list holds the row
        // through a unique_ptr.
        return *rows.back();
    }

    // Rebuilding a tab also re-evaluates the programs. Showing the cost tab alone computes the
    // whole chain.
    void Show(int tab)
    {
        grid.m_nCurTab = tab;
        ASSERT_TRUE(grid.RefreshTable());
    }

    std::vector<std::string> ShownNames(const OwningList<CZJO>& rows) const
    {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r->m_strShownName);
        return out;
    }
    std::vector<std::string> Codes(const OwningList<CZJO>& rows) const
    {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r->m_strCode);
        return out;
    }
};

// Codes carry the level letter and keep counting across the whole table: B3 follows A2. The shown
// numbers start again at <1> under each level-one row.
TEST(ProgramNumbers, RowsAddedByTheCommandsTakeCodesAndDisplayNumbers)
{
    ProgramWorld w;
    w.Show(kTabMeasureProgram);
    w.grid.AddLevel1Row();
    // The first row of an empty table.
    EXPECT_EQ(w.doc.m_pMeasureProg[0]->m_strCode, "A1");
    EXPECT_EQ(w.Text(1, 2), "(一)");
    EXPECT_EQ(w.Text(1, 4), "");
    EXPECT_EQ(w.Text(1, 5), "0");
    // back() is the most recent message. Adding a row shows the program warning.
    EXPECT_EQ(w.prompts.messages.back(), CXTGridCtrl::kProgramWarning);
    w.grid.AddLevel2Row();
    w.grid.AddLevel2Row();
    w.grid.AddLevel1Row();
    w.grid.AddLevel2Row();
    EXPECT_EQ(w.Codes(w.doc.m_pMeasureProg), (std::vector<std::string>{"A1", "B1", "B2", "A2", "B3"}));
    EXPECT_EQ(w.ShownNames(w.doc.m_pMeasureProg),
              (std::vector<std::string>{"(一)", "  <1>", "  <2>", "(二)", "  <1>"}));
    // Column 0 holds the running row number and column 1 holds the code.
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(w.Text(row, 0), std::to_string(row));
        EXPECT_EQ(w.Text(row, 1), w.doc.m_pMeasureProg[static_cast<std::size_t>(row - 1)]->m_strCode);
    }
    EXPECT_EQ(w.doc.m_pMeasureProg[1]->m_strOldCode, "B1");  // level two keeps the code it had

    // A level-one row added on the A1 row becomes A2; the old A2 is A3, and a
    // formula that read A2 now reads the new row (0 until it has a formula).
    w.grid.AddLevel1Row();
    // At this point the table is A1,B1,B2,A2,B3,A3. Index 3 is A2 and gets the formula 100, and
    // the last row, A3, reads A2, which gives 100.
    w.doc.m_pMeasureProg[3]->m_strFormula = "100";
    CZJO& reader = *w.doc.m_pMeasureProg[5];
    reader.m_strFormula = "A2";
    w.grid.RefreshCalcProgram();
    EXPECT_EQ(reader.m_strCode, "A3");
    EXPECT_EQ(reader.m_dValue, 100);
    // Grid row 1 is the first data row, A1. The new level-one row goes in directly after it at
    // grid row 2, and the focus moves there.
    w.grid.SetFocusCell(1, 1);
    w.grid.AddLevel1Row();
    EXPECT_EQ(w.Codes(w.doc.m_pMeasureProg),
              (std::vector<std::string>{"A1", "A2", "B1", "B2", "A3", "B3", "A4"}));
    EXPECT_EQ(w.grid.GetFocusCell().row, 2);
    w.grid.RefreshCalcProgram();
    // The reader keeps the text "A2", so it now reads the new empty A2 and gets 0. The old A2 has
    // moved to index 4 and still gives 100.
    EXPECT_EQ(reader.m_dValue, 0);
    EXPECT_EQ(w.doc.m_pMeasureProg[4]->m_dValue, 100);
}

// Every row first gets the shown name "前", so a row that gets no number can still be seen to keep
// the name it had.
TEST(ProgramNumbers, DisplayNumbersOfStoredTables)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> rows;  // code, name as entered
        std::vector<std::string> shown;
    };
    std::vector<Case> cases{
        {{{"B1", "BH"}, {"C1", "BH"}, {"C2", "BH"}, {"B2", "BH"}, {"C3", "BH"}}, {"<1>", "①", "②", "<2>", "①"}},
        // A first level-one row without the number mark takes none.
        {{{"A1", "合计"}, {"A2", "BH、税金"}}, {"前", "(一)、税金"}},
        // Rows with an empty code or another letter are not numbered.
        {{{"", "BH"}, {"D1", "BH"}, {"A1", "BH"}}, {"前", "前", "(一)"}},
    };
    Case many;
    // Codes B1 to B9 and then BX for rows 10 to 20 are all level-two rows. The shown numbers <1>
    // to <19> follow each row's position among those rows, not the digit in its code.
    for (int i = 1; i <= 20; ++i) many.rows.push_back({i <= 9 ? "B" + std::to_string(i) : "BX", "BH"});
    for (int i = 1; i <= 19; ++i) many.shown.push_back("<" + std::to_string(i) + ">");
    many.shown.push_back("前");  // past the 19th: no number, the name it had
    cases.push_back(many);

    for (const Case& c : cases) {
        ProgramWorld w;
        // The BH mark in the entered name is replaced by the number. In the second case "合计" has
        // no mark, so the count does not advance and A2 still becomes (一).
        for (const auto& [code, name] : c.rows) ProgramWorld::AddRow(w.doc.m_pFeeProg, code, name).m_strShownName = "前";
        w.Show(kTabFeeProgram);
        EXPECT_EQ(w.ShownNames(w.doc.m_pFeeProg), c.shown);
        for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(w.Text(static_cast<int>(i) + 1, 2), c.shown[i]);
    }
}

// The ini value 3.5 is set up for FLLB, so its shown text can be checked against a known value.
TEST(ProgramTexts, ShownComputationTexts)
{
    ProgramWorld w;
    w.Ini("劳保费用", "甲类", "3.5");
    ProgramWorld::AddRow(w.doc.m_pCostProg, "A1", "BH");
    ProgramWorld::AddRow(w.doc.m_pCostProg, "B1", "BH");
    ProgramWorld::AddRow(w.doc.m_pCostProg, "B2", "BH");
    w.Show(kTabCostProgram);
    // Row codes become the shown numbers set by Show(): A1 becomes (一) and B2 becomes <2>. System
    // variable codes become their descriptions, and FLLB and FLCD become values. RGYLS comes out
    // as RGYL's description followed by S. In "AXB1" the three-character step after A swallows
    // "AXB". In "AX+B1" the step covers "AX+", and B1 is then found.
    const std::vector<std::pair<std::string, std::string>> cases{
        {CXTGridCtrl::kNewRowText, ""},
        {"GCSTF*FLLB/100", "∑(分部分项工程量×综合单价)*3.5/100"},
        {"A1+B2", "(一)+<2>"},
        // After a row letter the scan steps three characters, found or not.
        {"AXB1", "AXB1"},
        {"AX+B1", "AX+<1>"},
        {"GCCSF+CSF", "∑(各项措施项目费)+∑(分部分项工程费×费率)"},
        {"RGYLS", "人工用量S"},
        {"LBFYJS*FLCD", "(分部分项工程费+措施项目费+其他项目费)*0"},
    };
    for (const auto& [text, shown] : cases) {
        std::string t = text;
        // ReplaceVarCodesByDescriptions rewrites the string in place.
        w.grid.ReplaceVarCodesByDescriptions(t);
        EXPECT_EQ(t, shown) << text;
    }
}

// Trace: C1=5 runs first, then the B rows: B1=C1*2=10, B2 reads A1 before A1 has run and gets 0,
// and B3 "1+" is a syntax error and gets 0. Last comes A1=B1+C1=15. The table amount is the last
// level-one row, 15.
TEST(ProgramEvaluation, LevelsRunThreeTwoOneAndCodesOfEarlierRunsAreNotRead)
{
    ProgramWorld w;
    auto& rows = w.doc.m_pMeasureProg;
    ProgramWorld::AddRow(rows, "A1", "BH", "B1+C1");
    ProgramWorld::AddRow(rows, "B1", "BH", "C1*2");
    ProgramWorld::AddRow(rows, "B2", "BH", "A1*0.1");  // A1 is evaluated after it
    ProgramWorld::AddRow(rows, "C1", "BH", "5");
    ProgramWorld::AddRow(rows, "B3", "BH", "1+");
    // Alternating tabs across ten rebuilds shows that A1's 15 from one pass is never read by B2 in
    // the next pass.
    for (int run = 0; run < 10; ++run) {
        w.Show(run % 2 ? kTabMeasureProgram : kTabCostProgram);
        EXPECT_EQ(rows[0]->m_dValue, 15);
        EXPECT_EQ(rows[1]->m_dValue, 10);
        EXPECT_EQ(rows[2]->m_dValue, 0) << "run " << run;
        EXPECT_EQ(w.doc.m_dMeasureProgAmount, 15);
    }
    w.Show(kTabMeasureProgram);
    EXPECT_EQ(w.Text(1, 5), "15");
    // A row that names a row not evaluated before it counts 0 and says why.
    EXPECT_EQ(w.Text(3, 5), "Syntax Error: var A1");
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(w.Text(5, 5).rfind("Syntax Error: ", 0), 0u) << w.Text(5, 5);
    // ProgramValueText gives the same text as the value cell.
    EXPECT_EQ(w.grid.ProgramValueText(*rows[0]), "15");

    // Without level-one rows the last level-two row is the result; an empty
    // table gives 0.
    rows.erase(rows.begin());
    // Trace of the erasures: after A1 goes, the table is B1,B2,C1,B3 and the last level-two row is
    // B3. pop_back drops B3, leaving B2, which gives 0. Erasing index 1 leaves B1,C1, so B1=10.
    w.Show(kTabMeasureProgram);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, 0);  // B3, a syntax error
    rows.pop_back();
    w.Show(kTabMeasureProgram);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, 0);  // B2 reads no A1 any more
    rows.erase(rows.begin() + 1);
    w.Show(kTabMeasureProgram);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, 10);
    rows.clear();
    w.Show(kTabMeasureProgram);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, 0);
}

// A row whose formula gives no figure shows why in its value cell and counts
// 0 for the rows after it; no value cell shows "-0.00", "inf" or "-nan".
TEST(ProgramEvaluation, RowsWithoutAFigureShowWhyAndCountZero)
{
    ProgramWorld w;
    // The amount format sets the shown precision and the precision at which results are rounded.
    w.doc.m_strAmountFormat = "%.2f";
    w.doc.m_billTotals.amount = 1000;
    auto& rows = w.doc.m_pCostProg;
    // A5 is -0.001, which rounds to zero at two decimals, so it shows "0.00" and counts 0. A7 is
    // then 1000+0+0+0+0+0=1000, which is also the cost result.
    const struct {
        const char* code;
        const char* formula;
        const char* shown;  // in the value cell
    } table[] = {
        {"A1", "GCSTF", "1000.00"},
        {"A2", "A1*(", "Syntax Error: brackets"},
        {"A3", "A1*2*", "Syntax Error: result infinite"},
        {"A4", "0/0", "Syntax Error: result undefined"},
        {"A5", "-A1*0.000001", "0.00"},
        {"A6", "12abc", "Syntax Error: number 12abc"},
        {"A7", "A1+A2+A3+A4+A5+A6", "1000.00"},
    };
    for (const auto& row : table) ProgramWorld::AddRow(rows, row.code, "BH", row.formula);
    w.Show(kTabCostProgram);
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(w.Text(r, 5), table[r - 1].shown) << r;
    for (int r = 2; r <= 6; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)]->m_dValue, 0) << r;
    EXPECT_EQ(w.doc.m_dCostComputed, 1000);
}

// A typed formula that gives no figure where it stands is refused with the
// evaluator's words; the row keeps its formula and the chain its figures.
TEST(ProgramEvaluation, ATypedFormulaWithoutAFigureIsRefused)
{
    ProgramWorld w;
    w.doc.m_strAmountFormat = "%.2f";
    w.doc.m_billTotals.amount = 1000;
    auto& rows = w.doc.m_pCostProg;
    ProgramWorld::AddRow(rows, "A1", "BH", "GCSTF");
    ProgramWorld::AddRow(rows, "A2", "BH", "A1*0.1");
    w.Show(kTabCostProgram);
    ASSERT_EQ(w.doc.m_dCostComputed, 100);
    // Each of these texts, the empty one included, is refused. The loop clears the messages each
    // time, so every attempt must produce exactly one message. That message starts with
    // kFormulaRefused, then the typed text, then the evaluator's words.
    for (const char* typed : {"hex(255)", "A1*(", "A3*2", "1,5", "(A1", "", "1e13"}) {
        SCOPED_TRACE(typed);
        // Grid row 2 is A2. Column 3 holds its formula and column 5 its value, which is
        // 1000*0.1=100.
        w.grid.SetItemText(2, 3, typed);
        w.grid.OnEndEditCell(2, 3, typed, true);
        ASSERT_EQ(w.prompts.messages.size(), 1u);
        EXPECT_EQ(w.prompts.messages[0].rfind(std::string(CXTGridCtrl::kFormulaRefused) + "\n" + typed + "\n", 0), 0u)
            << w.prompts.messages[0];
        w.prompts.messages.clear();
        EXPECT_EQ(rows[1]->m_strFormula, "A1*0.1");
        EXPECT_EQ(rows[1]->m_strText, "A1*0.1");
        EXPECT_EQ(w.Text(2, 3), "A1*0.1");
        EXPECT_EQ(w.Text(2, 5), "100.00");
        EXPECT_EQ(w.doc.m_dCostComputed, 100);
    }
    w.grid.SetItemText(2, 3, "A1*0.2");
    // A formula that gives a figure is accepted without any message: 1000*0.2=200.
    w.grid.OnEndEditCell(2, 3, "A1*0.2", true);
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(w.doc.m_dCostComputed, 200);
}

TEST(ProgramEvaluation, ResultsFeedTheTablesAfterThemAtTheAmountPrecision)
{
    ProgramWorld w;
    w.doc.m_strAmountFormat = "%.2f";
    w.doc.m_billTotals.amount = 1000;
    ProgramWorld::AddRow(w.doc.m_pMeasureProg, "A1", "BH", "GCSTF*0.033333");
    ProgramWorld::AddRow(w.doc.m_pOtherProg, "A1", "BH", "GCCSF*2");
    ProgramWorld::AddRow(w.doc.m_pFeeProg, "A1", "BH", "GCQTF+1");
    ProgramWorld::AddRow(w.doc.m_pCostProg, "A1", "BH", "GCSTF+GCCSF+GCQTF+GCGFF+GCSJF");
    // Building only the last tab gives the whole chain.
    w.Show(kTabCostProgram);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, 33.33);
    EXPECT_EQ(w.doc.m_dOtherProgAmount, 66.66);
    EXPECT_EQ(w.doc.m_dFeeProgAmount, 67.66);
    // EXPECT_DOUBLE_EQ allows for the rounding error of adding four doubles.
    EXPECT_DOUBLE_EQ(w.doc.m_dCostComputed, 1167.65);
    EXPECT_EQ(w.Text(1, 5), "1167.65");
}

TEST(ProgramRows, DeletingAsksOnceAndRenumbersTheLevel)
{
    ProgramWorld w;
    auto& rows = w.doc.m_pOtherProg;
    ProgramWorld::AddRow(rows, "A1", "BH");
    ProgramWorld::AddRow(rows, "B1", "  BH");
    ProgramWorld::AddRow(rows, "B2", "  BH");
    w.Show(kTabOtherProgram);
    const std::string question = std::string(CXTGridCtrl::kProgramWarning) + "\n" + CXTGridCtrl::kDeleteRowQuestion;

    // No data focus row: nothing is asked.
    w.grid.SetFocusCell(0, 1);
    w.grid.DeleteProgramRow();
    EXPECT_TRUE(w.prompts.messages.empty());

    w.grid.SetFocusCell(2, 1);
    // Each answer in yesNoAnswers is used for the next question. A No leaves all three rows in
    // place.
    w.prompts.yesNoAnswers = {IPrompts::No};
    w.grid.DeleteProgramRow();
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{question});
    EXPECT_EQ(rows.size(), 3u);

    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.grid.DeleteProgramRow();
    EXPECT_EQ(w.Codes(rows), (std::vector<std::string>{"A1", "B1"}));
    // After the renumbering, m_strOldCode still records the code the row had before, B2.
    EXPECT_EQ(rows[1]->m_strOldCode, "B2");
    EXPECT_EQ(w.Text(2, 1), "B1");
    EXPECT_EQ(w.Text(2, 2), "  <1>");  // numbered at once
    EXPECT_EQ(w.grid.GetFocusCell().row, 2);

    // The only row left of a table goes: the focus is on the heading row.
    rows.erase(rows.begin() + 1);
    w.Show(kTabOtherProgram);
    w.grid.SetFocusCell(1, 1);
    w.prompts.yesNoAnswers = {IPrompts::Yes};
    w.grid.DeleteProgramRow();
    EXPECT_TRUE(rows.empty());
    // Only the heading row is left, and the focus moves onto it.
    EXPECT_EQ(w.grid.GetRowCount(), 1);
    EXPECT_EQ(w.grid.GetFocusCell().row, 0);
}

TEST(ProgramRows, ALevelHoldsThirtyFiveRows)
{
    ProgramWorld w;
    w.Show(kTabFeeProgram);
    // The 35th level-three code is CZ. A 36th row is refused with kLevelFull, but another level
    // still accepts rows.
    for (int i = 0; i < 35; ++i) w.grid.AddLevel3Row();
    EXPECT_EQ(w.doc.m_pFeeProg.back()->m_strCode, "CZ");
    w.prompts.messages.clear();
    w.grid.AddLevel3Row();
    EXPECT_EQ(w.doc.m_pFeeProg.size(), 35u);
    EXPECT_EQ(w.prompts.messages, std::vector<std::string>{CXTGridCtrl::kLevelFull});
    w.grid.AddLevel1Row();
    EXPECT_EQ(w.doc.m_pFeeProg.size(), 36u);
}

TEST(ProgramRows, CommandsReachTheTableOnScreenOnly)
{
    ProgramWorld w;
    w.Show(kTabOtherProgram);
    // With the other-program tab showing, commands outside the program ranges return false. A
    // measure-program command is taken but adds nothing to the measure table, which is not on
    // screen.
    EXPECT_FALSE(w.grid.OnProgramCommand(viewcmd::kShowSystemVariables));
    EXPECT_FALSE(w.grid.OnProgramCommand(32821));  // a program-file command
    EXPECT_TRUE(w.grid.OnProgramCommand(viewcmd::kMeasureProgramFirst));
    EXPECT_TRUE(w.doc.m_pMeasureProg.empty());
    // This command adds a level-three row to the table on screen, which gets the code C1.
    EXPECT_TRUE(w.grid.OnProgramCommand(viewcmd::kOtherProgramFirst + 2));
    ASSERT_EQ(w.doc.m_pOtherProg.size(), 1u);
    EXPECT_EQ(w.doc.m_pOtherProg[0]->m_strCode, "C1");
}

// ---------------------------------------------------------------------------
// Measure(一)

TEST(Measure1, ElementAmountsSubtotalsAndTheTotal)
{
    struct Case {
        double billTotal;
        double rate;
        const char* format;
        const char* shown;
    };
    // The element amount is the bill total times the rate divided by 100: 10000*1.5/100=150 at
    // %.0f, and 333.33*3/100=9.9999, which shows as "10.00" at %.2f.
    for (const Case& c : {Case{10000, 1.5, "%.0f", "150"}, Case{333.33, 3, "%.2f", "10.00"}}) {
        ProgramWorld w;
        w.doc.m_strAmountFormat = c.format;
        CWNBFO& part = w.AddPart("土建", false);
        part.m_totals.amount = c.billTotal;
        auto e = std::make_unique<CCSXMYS>();
        e->m_strCode = "1";
        e->m_strName = "安全文明施工费";
        e->m_dRate = c.rate;
        part.m_pMeasure1->m_pElements.push_back(std::move(e));
        w.Show(kTabMeasure1);
        // caption, element, 小计, 措施(一)总计
        ASSERT_EQ(w.grid.GetRowCount(), 5);
        EXPECT_EQ(w.Text(1, 2), "土建");
        // The part's caption row is not linked to any record.
        EXPECT_EQ(w.grid.RowRecord(1), nullptr);
        EXPECT_EQ(w.Text(2, 5), c.shown);
        EXPECT_EQ(w.Text(2, 4), FormatFixed(c.rate, 2));
        EXPECT_EQ(w.Text(3, 2), "小计");
        EXPECT_EQ(w.Text(3, 5), c.shown);
        EXPECT_EQ(w.Text(4, 2), "措施(一)总计");
        EXPECT_EQ(w.Text(4, 5), c.shown);
        EXPECT_EQ(FormatAmount(c.format, w.doc.m_dMeasure1Total), c.shown);
        // Element codes cannot be edited, but rates can.
        EXPECT_TRUE(w.grid.GetItemState(2, 1) & GVIS_READONLY);
        EXPECT_FALSE(w.grid.GetItemState(2, 4) & GVIS_READONLY);
        // A rate typed on the tab: the table and CSF follow.
        w.grid.ApplyMeasure1Edit(2, 4, "0");
        EXPECT_EQ(w.doc.m_dMeasure1Total, 0);
        EXPECT_EQ(w.Text(4, 5), FormatAmount(c.format, 0));
    }
}

TEST(Measure1, PartsWithoutElementsAndProjectsWithoutParts)
{
    ProgramWorld w;
    w.AddPart("空", false).m_pMeasure1->m_pElements.clear();
    w.Show(kTabMeasure1);
    // The rows are the heading, the caption, 小计 and the total. With no parts at all, only the
    // heading and the total are left.
    ASSERT_EQ(w.grid.GetRowCount(), 4);
    EXPECT_EQ(w.Text(2, 2), "小计");
    EXPECT_EQ(w.Text(2, 5), "0");
    w.doc.m_pPartList.clear();
    w.Show(kTabMeasure1);
    ASSERT_EQ(w.grid.GetRowCount(), 2);
    EXPECT_EQ(w.Text(1, 2), "措施(一)总计");
    EXPECT_EQ(w.Text(1, 5), "0");
}

// ---------------------------------------------------------------------------
// System variables

TEST(SystemVariables, ValuesFollowTheProjectAndTheIni)
{
    ProgramWorld w;
    w.doc.m_billTotals.mainMaterial = 100;
    w.doc.m_measure2Totals.mainMaterial = 20;
    w.doc.m_strArea = "120.5平方米";
    w.Ini("劳保费用", "甲类", "3.5");
    auto& rows = w.doc.m_pCostProg;
    ProgramWorld::AddRow(rows, "C1", "BH", "ZCF");
    ProgramWorld::AddRow(rows, "C2", "BH", "JZMJ");
    ProgramWorld::AddRow(rows, "C3", "BH", "FLLB");
    ProgramWorld::AddRow(rows, "C4", "BH", "LBFYJS+DECDFJS");
    ProgramWorld::AddRow(rows, "C5", "BH", "FLSJ");
    w.doc.m_strAmountFormat = "%.2f";
    w.Show(kTabCostProgram);
    // ZCF is the bill's main material plus the measure(二) main material: 100+20=120. JZMJ reads
    // the leading number of the area text. FLLB gives 3.5 before any class is set, so this world's
    // labour insurance class starts as 甲类.
    EXPECT_EQ(rows[0]->m_dValue, 120);
    EXPECT_EQ(rows[1]->m_dValue, 120.5);
    EXPECT_EQ(rows[2]->m_dValue, 3.5);
    EXPECT_EQ(rows[3]->m_dValue, 0);
    EXPECT_EQ(rows[4]->m_dValue, 0);  // no key for the tax area
    // The ini is read again at every evaluation, and FLLB follows the overview.
    w.Ini("劳保费用", "甲类", "4");
    w.Ini("劳保费用", "乙类", "2.25");
    w.Show(kTabCostProgram);
    // The value 4, written after the first evaluation, is what the next evaluation reads.
    EXPECT_EQ(rows[2]->m_dValue, 4);
    w.doc.m_strLabourInsurance = "乙类";
    w.grid.RefreshCalcProgram();
    EXPECT_EQ(rows[2]->m_dValue, 2.25);
    // The values contain 49 entries, while the window list built from the same document has 42.
    EXPECT_EQ(SystemVariableValues(w.doc, w.app.m_strIniPath).size(), 49u);
}

TEST(SystemVariables, WindowRows)
{
    ProgramWorld w;
    w.doc.m_strAmountFormat = "%.0f";
    w.doc.m_billTotals.labourDays = 12.345;
    w.doc.m_measure2Totals.labourDays = 0.5;
    w.doc.m_billTotals.fee[0] = 100;
    w.doc.m_measure2Totals.fee[0] = 20;
    w.doc.m_strArea = "120.5平方米";
    w.Ini("劳保费用", "甲类", "3.5");
    const auto rows = SystemVariableRows(w.doc, w.app.m_strIniPath);
    ASSERT_EQ(rows.size(), 42u);
    auto row = [&rows](const std::string& code) {
        for (const auto& r : rows)
            if (r.code == code) return r;
        return SystemVariableRow{};
    };
    EXPECT_EQ(rows.front(), (SystemVariableRow{"GCSTF", "工程实体费", "0"}));
    // RGYLS shows the bill's labour days at two decimals. RGYL adds the measure(二) days and uses
    // the amount format: 12.345+0.5=12.845, which shows as "13". FY1 is 100+20, and JZMJ shows the
    // area text as entered.
    EXPECT_EQ(row("RGYLS").value, "12.35");
    EXPECT_EQ(row("RGYL").value, "13");
    EXPECT_EQ(row("FY1").value, "120");
    EXPECT_EQ(row("JZMJ").value, "120.5平方米");
    EXPECT_EQ(row("FLLB").value, "3.5");
    EXPECT_EQ(row("FLQYLB").value, kRateNotSet);  // "不计" is not in the ini
    EXPECT_EQ(row("GCSJF").code, "");               // not listed
    EXPECT_EQ(rows.back().code, "FLCD");
}

}  // namespace

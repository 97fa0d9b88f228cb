// What a formula reads: a calculation-program row the system variables and
// the codes of its table's rows evaluated before it, a quota's formulas the
// figures of its analysis and the building area; never what another
// evaluation, of this window or another, left behind. Every window and a
// fresh pricing of the saved project give the same figures after every step.
#include <set>
#include <string>
#include <vector>

#include "../grid/type_into_cell.h"
#include "model/project_doc.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/system_variables.h"
#include "project_windows.h"
#include "sample_project.h"

namespace {

using project_windows::SampleWindows;
using view_test::Sample;

// Tab 7's row 4 is B3 (总承包服务费): before it the level-three rows C1 to
// C3 and the level-two rows B1 and B2 are evaluated, after it B4 and the
// level-one rows.
constexpr int kOtherRow = 4;

// What a typed formula gives: a figure, or a refusal naming the first name
// it cannot read, told why where the name stands in the program: a row of the
// table not worked out before this one, a result of this table or a later one.
enum class Reads { kFigure, kUnknown, kLaterRow, kLaterResult };

struct NameCase {
    const char* formula;
    Reads reads;
};

// Every name a formula might be typed with, but the system variables, which
// the test takes from the project itself.
constexpr Reads kFigure = Reads::kFigure, kUnknown = Reads::kUnknown;
const NameCase kNames[] = {
    // Where a fault was first seen: what the analysis of the last quota priced left.
    {"DJ", kUnknown}, {"GCL*2", kUnknown},
    // Every other figure of a quota's analysis; FY1 to FY6 are also system
    // variables, the project's sums.
    {"DEHL", kUnknown}, {"HL", kUnknown}, {"ZMHL", kUnknown}, {"ZMDJ", kUnknown}, {"XS", kUnknown},
    {"ZMHLHL", kUnknown}, {"ZMDJHL", kUnknown}, {"RG", kUnknown}, {"CL", kUnknown}, {"ZC", kUnknown},
    {"ZCHJ", kUnknown}, {"SB", kUnknown}, {"SBHJ", kUnknown}, {"JS4", kUnknown}, {"JS5", kUnknown},
    {"JS6", kUnknown}, {"FL4", kUnknown}, {"FL5", kUnknown}, {"FL6", kUnknown}, {"ZHDJ", kUnknown},
    // What 措施(一), 材料报价 and the workbook set for themselves.
    {"WNBF", kUnknown}, {"FL", kUnknown}, {"YL", kUnknown}, {"CLYL", kUnknown}, {"GCLXM", kUnknown},
    // The results of this table and of the one worked out after it.
    {"GCQTF", Reads::kLaterResult}, {"GCGFF", Reads::kLaterResult},
    // Rows of the table: evaluated before row 4, after it (row 4 itself too),
    // none of that code.
    {"C1", kFigure}, {"C3+B1", kFigure}, {"B2*2", kFigure}, {"B4", Reads::kLaterRow},
    {"A1", Reads::kLaterRow}, {"A3", Reads::kLaterRow}, {"B3", Reads::kLaterRow}, {"C4", kUnknown},
    // Codes with a shown text and no figure, unknown names, the constants.
    {"LBFYJS", kUnknown}, {"DECDFJS", kUnknown}, {"XYZ", kUnknown}, {"pi*0", kFigure},
};

std::string FirstName(const std::string& formula)
{
    std::size_t end = 0;
    while (end < formula.size() && std::isalnum(static_cast<unsigned char>(formula[end]))) ++end;
    return formula.substr(0, end);
}

// What the person is told when `formula` is refused for its first name.
std::string Refusal(const NameCase& c)
{
    const std::string name = FirstName(c.formula);
    std::string told = std::string(CXTGridCtrl::kFormulaRefused) + "\n" + c.formula + "\n“" + name + "”不是这里可以引用的名称";
    if (c.reads == Reads::kLaterRow)
        told += "\n“" + name + "”这时还没有算出，本行不能引用它：各行先算三级，再算二级，最后算一级，同级自上而下。";
    if (c.reads == Reads::kLaterResult) told += "\n“" + name + "”是本表或其后计算的表的结果，本表的公式不能引用它。";
    return told;
}

// The system variables of the project as the program rows read them.
std::vector<std::string> SystemVariableNames(SampleWindows& s)
{
    std::vector<std::string> names;
    for (const auto& [code, value] : SystemVariableValues(s.doc, s.app.m_strIniPath)) names.push_back(code);
    EXPECT_EQ(names.size(), 49u);
    return names;
}

// Both windows and a fresh pricing of the saved project agree.
void ExpectOneProject(SampleWindows& s)
{
    s.ExpectEveryWindowShowsTheProject();
    EXPECT_EQ(Sample::FiguresOf(s.doc), view_test::ReopenedFigures(s.doc));
}

std::vector<std::string> Told(SampleWindows& s)
{
    std::vector<std::string> told = std::move(s.prompts.messages);
    s.prompts.messages.clear();
    return told;
}

// The first quota of the project on tab 2 of a window, its part and item open.
int ShowFirstQuota(SampleWindows& s, std::size_t w, CQDDEO*& quota)
{
    CWNBFO& part = *s.doc.m_pPartList.front();
    part.m_nKind |= 1;
    quota = part.m_pQuotaItems.empty() ? nullptr : part.m_pQuotaItems.front().get();
    if (!quota && !part.m_pBillItems.empty()) {
        part.m_pBillItems.front()->m_nKind |= 1;
        quota = part.m_pBillItems.front()->m_pQuotaItems.front().get();
    }
    s.Show(w, kTabBill);
    CXTGridCtrl& g = s.Grid(w);
    for (int r = 1; r < g.GetRowCount(); ++r)
        if (quota && g.RowRecord(r) == quota) return r;
    return -1;
}

// The steps a fault was first seen in: a quantity typed on tab 2 (its analysis the last one
// the window ran), then a formula typed into 其他项目's row 4 while the other
// window shows 工程造价; a formula naming anything but a system variable or
// a row evaluated before it is refused with the formula and figures kept.
TEST(ProgramScope, ATypedFormulaReadsSystemVariablesAndEarlierRowsOnly)
{
    for (const char* sample : {project_windows::kQuotaSample, project_windows::kBillSample}) {
        SCOPED_TRACE(sample);
        SampleWindows s(sample, 2);
        REQUIRE_SAMPLE(s);
        s.Show(1, kTabCostProgram);
        CQDDEO* quota = nullptr;
        const int quotaRow = ShowFirstQuota(s, 0, quota);
        ASSERT_GT(quotaRow, 0);
        TypeIntoCell(s.Grid(0), quotaRow, 4, "6");
        EXPECT_EQ(quota->m_dQuantity, 6);
        ExpectOneProject(s);

        std::vector<NameCase> cases(std::begin(kNames), std::end(kNames));
        const std::vector<std::string> system = SystemVariableNames(s);
        for (const std::string& name : system)
            if (name != "GCQTF" && name != "GCGFF") cases.push_back({name.c_str(), kFigure});

        s.Show(0, kTabOtherProgram);
        CZJO& row = *s.doc.m_pOtherProg[kOtherRow - 1];
        ASSERT_EQ(row.m_strCode, "B3");
        for (const NameCase& c : cases) {
            SCOPED_TRACE(c.formula);
            const std::string formula = row.m_strFormula;
            const auto before = Sample::FiguresOf(s.doc);
            TypeIntoCell(s.Grid(0), kOtherRow, 3, c.formula);
            const auto told = Told(s);
            if (c.reads == kFigure) {
                EXPECT_EQ(told, std::vector<std::string>{});
                EXPECT_EQ(row.m_strFormula, c.formula);
                ExpectOneProject(s);
                TypeIntoCell(s.Grid(0), kOtherRow, 3, formula);
                EXPECT_EQ(Told(s), std::vector<std::string>{});
            } else {
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0], Refusal(c));
                EXPECT_EQ(row.m_strFormula, formula);
                EXPECT_EQ(s.Grid(0).GetItemText(kOtherRow, 3), formula);
                EXPECT_EQ(Sample::FiguresOf(s.doc), before);
            }
        }
        ExpectOneProject(s);
    }
}

// A formula a program file brings that names such a figure counts 0 and its
// row shows why, in every window and in a fresh pricing alike; one that names
// a system variable or an earlier row gives its figure.
TEST(ProgramScope, AFormulaFromAFileNamingNoSuchFigureCountsZero)
{
    SampleWindows s(project_windows::kQuotaSample, 2);
    REQUIRE_SAMPLE(s);
    CQDDEO* quota = nullptr;
    const int quotaRow = ShowFirstQuota(s, 0, quota);
    ASSERT_GT(quotaRow, 0);
    TypeIntoCell(s.Grid(0), quotaRow, 4, "6");
    CZJO& row = *s.doc.m_pOtherProg[kOtherRow - 1];
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.formula);
        // As the program file's rows come in: the records, then every window
        // works the chain out again on its tab.
        row.m_strFormula = row.m_strText = c.formula;
        s.Show(0, kTabOtherProgram);
        s.Show(1, kTabOtherProgram);
        for (std::size_t w : {0u, 1u}) {
            const std::string shown = s.Grid(w).GetItemText(kOtherRow, 5);
            if (c.reads == kFigure) EXPECT_EQ(shown.find("Syntax Error"), std::string::npos) << shown;
            else EXPECT_EQ(shown, "Syntax Error: var " + FirstName(c.formula));
        }
        if (c.reads != kFigure) {
            EXPECT_EQ(row.m_dValue, 0);
        }
        ExpectOneProject(s);
        s.Show(0, kTabBill);
    }
}

// The figures a quota's analysis sets and the building area are all its
// table ever holds: a stored quantity that names what a program, 措施(一),
// 材料报价 or the analysis of another quota sets reads none, whichever
// tables either window showed before.
TEST(AnalysisScope, AStoredFormulaReadsNothingAnotherEvaluationLeft)
{
    const std::set<std::string> analysisNames{
        "FY1", "FY2", "FY3", "FY4", "FY5", "FY6", "RG",  "CL",   "ZC",     "ZCHJ",   "SB",   "SBHJ",
        "JS4", "JS5", "JS6", "FL4", "FL5", "FL6", "ZHDJ", "GCL", "DEHL",   "HL",     "ZMHL", "DJ",
        "ZMDJ", "XS", "ZMHLHL", "ZMDJHL", "JZMJ"};
    for (const char* name : {"GCSTF", "FY1S", "A1", "B2", "WNBF", "FL", "YL", "CLYL"}) {
        SCOPED_TRACE(name);
        SampleWindows s(project_windows::kBillSample, 2);
        REQUIRE_SAMPLE(s);
        CQDDEO* quota = nullptr;
        ShowFirstQuota(s, 0, quota);
        ASSERT_NE(quota, nullptr);
        // As a project file brings it.
        quota->m_strQuantityExpr = std::string("2+") + name;
        for (int tab : {kTabMeasure1, kTabMeasureProgram, kTabOtherProgram, kTabFeeProgram, kTabCostProgram,
                        kTabMaterialPrices, kTabBill}) {
            s.Show(0, tab);
            s.Show(1, tab == kTabBill ? kTabMaterialPrices : kTabBill);
        }
        s.Grid(0).RecalculateProject();
        s.Grid(0).RefreshTable();
        EXPECT_EQ(quota->m_dQuantity, 0);
        for (std::size_t w : {0u, 1u})
            for (const auto& [var, value] : s.Grid(w).m_mapVars)
                EXPECT_TRUE(analysisNames.count(var)) << "window " << w << " holds " << var;
        ExpectOneProject(s);
    }
}

// The conversion dialog shows a line formula's figure from its own row's
// figures, whichever row it wrote before.
TEST(ConversionScope, ALineFormulaReadsItsOwnRowOnly)
{
    Sample s(view_test::kSampleNames[0]);
    REQUIRE_SAMPLES(s, s);
    CQuotaConvertDlg dlg;
    auto quota = pricing_test::World::Quota("1-9", "1", "建筑二类", {{"0500001", 0.25, ""}, {"0500002", 0.5, ""}});
    // As a project file may bring it: the content reads the line's own ZMHL,
    // which no row has set before it.
    dynamic_cast<CQDZMO&>(*quota->m_pSubLines.front()).m_strContentExpr = "HL+ZMHL";
    dlg.m_pFrame = &s.w.frame;
    dlg.m_pDoc = &s.w.doc;
    dlg.m_pGrid = &s.w.grid;
    dlg.m_pQuota->CopyFrom(*quota);
    dlg.OnInitDialog();
    auto& first = dynamic_cast<CQDZMO&>(*dlg.m_pQuota->m_pSubLines[0]);
    auto& second = dynamic_cast<CQDZMO&>(*dlg.m_pQuota->m_pSubLines[1]);
    EXPECT_EQ(dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), "0.25000");
    dlg.RewriteResourceRow(second, 2);
    dlg.RewriteResourceRow(first, 1);
    EXPECT_EQ(dlg.m_grid.GetItemText(1, CQuotaConvertGrid::kColContent), "0.25000");
    EXPECT_EQ(first.m_dContentValue, 0.25);
}

}  // namespace

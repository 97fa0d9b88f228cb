// Two and three windows on each sample project, walked at random by a seeded
// person: tab switches, clicks, expand boxes, the row commands from the menus
// and their function keys, the other commands of each table's menu, drops from
// the library panes, typed codes and quantities, texts typed into any cell and
// lines of the bill guide's features, in any window. After every step each
// window shows what a fresh build of its table and a fresh pricing give, rows
// and records alike, every other window keeps its focus on its record, and a
// click on every row of every window acts on a record the project holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "../pricing/project_windows.h"
#include "libraries/pane_drop.h"
#include "pricing/quota_convert_dlg.h"

namespace {

using project_windows::SampleWindows;

constexpr int kSteps = 300;

struct WalkCase {
    const char* sample;
    int windows;
    unsigned seed;
};

std::ostream& operator<<(std::ostream& os, const WalkCase& c)
{
    return os << c.sample << " in " << c.windows << " windows, seed " << c.seed;
}

class ProjectWalk : public testing::TestWithParam<WalkCase> {
protected:
    std::mt19937 rng{GetParam().seed};

    int Pick(int n) { return n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0; }
    template <class T>
    const T& PickOf(const std::vector<T>& v) { return v[static_cast<std::size_t>(Pick(static_cast<int>(v.size())))]; }

    // A data row of the window, or 0 when its table has none.
    int AnyRow(CXTGridCtrl& g) { return g.GetRowCount() > 1 ? 1 + Pick(g.GetRowCount() - 1) : 0; }

    // Rows whose record is of the kind asked for.
    template <class Record>
    std::vector<int> RowsOf(CXTGridCtrl& g)
    {
        std::vector<int> rows;
        for (int r = 1; r < g.GetRowCount(); ++r)
            if (dynamic_cast<const Record*>(g.RowRecord(r))) rows.push_back(r);
        return rows;
    }

    static bool HasRowCommands(int tab) { return tab == kTabBill || tab == kTabMeasure2 || tab == kTabSporadic; }

    // The quota catalogue's first quotas, ticked in the quota pane.
    static std::vector<PaneDropEntry> TickedQuotas(const SystemLibraries& libs, int count)
    {
        std::vector<PaneDropEntry> ticked;
        for (const auto& [code, node] : libs.m_mapQuotaIndex) {
            if (!(node->m_nKind & 8) || !node->m_pChildren.empty()) continue;
            ticked.push_back({node, node->m_strCode});
            if (static_cast<int>(ticked.size()) == count) break;
        }
        return ticked;
    }

    static std::vector<PaneDropEntry> TickedBillItem(const SystemLibraries& libs, int skip)
    {
        for (const auto& [code, node] : libs.m_mapBillCatalogue)
            if ((node->m_nKind & 1) && skip-- <= 0) return {{node, node->m_strCode}};
        return {};
    }

    // A text typed into a cell the table lets the person edit: a name, unit,
    // code, figure, formula or one of the cell's own choices.
    void TypeAnyCell(SampleWindows& s, std::size_t w, std::ostringstream& what)
    {
        CXTGridCtrl& g = s.Grid(w);
        const int row = AnyRow(g);
        if (!row) return;
        const int col = 1 + Pick(g.GetColumnCount() - 1);
        const CGridCell* cell = g.GetCell(row, col);
        if (!cell || cell->IsReadOnly() || dynamic_cast<const CGridCellCheck*>(cell)) return;
        std::string text = PickOf<std::string>({"新名称", "m3", "2.5", "FY1*0.1", "1+", "", "101004", "010101001",
                                                "12", "0", "abc", "JZMJ*2", "-3"});
        if (const auto* combo = dynamic_cast<const CGridCellCombo*>(cell); combo && !combo->GetOptions().empty() &&
                                                                         Pick(2))
            text = PickOf(combo->GetOptions());
        what << "types \"" << text << "\" into row " << row << " column " << col;
        g.SetFocusCell(row, col);
        s.Type(w, row, col, text);
    }

    // A command of the table's menu that opens no file and no window of its
    // own: the program rows' levels and delete, the rates read again, a
    // quota's rates (the dialog left with 取消), the quotas copied to quota
    // pricing, the quotation's lists and the own prices (the dialog closed).
    void RunTableCommand(SampleWindows& s, std::size_t w, std::ostringstream& what)
    {
        CXTGridCtrl& g = s.Grid(w);
        std::vector<int> ids;
        for (const XTMenuItem& item : CXTGridCtrl::ContextMenuForTab(g.m_nCurTab).items) {
            const bool framework = item.id >= 57600 && item.id <= 57699;
            if (item.id && !item.grayed && !framework && !viewcmd::FindTableFileCommand(item.id) &&
                item.id != viewcmd::kShowSystemVariables)
                ids.push_back(item.id);
        }
        if (ids.empty()) return;
        const int id = PickOf(ids);
        if (const int row = AnyRow(g)) g.SetFocusCell(row, 1 + Pick(3));
        what << "runs " << id << " on row " << g.GetFocusCell().row;
        if (s.Commands(w).State(id).enabled) s.Commands(w).Run(id);
    }

    // A line of a feature group of the bill guide, chosen in the dialog bar:
    // it goes to the name of the bill item last clicked in the window.
    void ChooseFeature(SampleWindows& s, std::size_t w, std::ostringstream& what)
    {
        if (s.frame.guide.m_pFeatures.empty()) {
            auto group = std::make_unique<CNLO>();
            group->m_strName = "项目特征";
            group->m_arrLines = {"(深2m)", "(三类土)"};
            s.frame.guide.m_pFeatures.push_back(std::move(group));
        }
        s.frame.showsGuide = true;
        s.frame.choice = 1 + Pick(2);
        what << "chooses feature line " << s.frame.choice;
        s.Commands(w).OnFeatureSelected("项目特征");
    }

    // One step of the person in window w; says what it was.
    std::string Step(SampleWindows& s, std::size_t w)
    {
        CXTGridCtrl& g = s.Grid(w);
        const int tab = g.m_nCurTab;
        std::ostringstream what;
        what << "window " << w << " on tab " << tab << ": ";
        s.prompts.yesNoAnswers = {Pick(4) ? IPrompts::Yes : IPrompts::No};
        s.frame.picks = {PickOf<std::string>({"", "101004", "103201", "302001", "101007", "999999"})};
        s.frame.choice = Pick(3);
        // Texts typed into any cell, the program tables' row commands and the
        // project-wide commands come after the row steps of tabs 2, 4 and 6.
        const int rowKinds = HasRowCommands(tab) ? 10 : 3;
        const int kind = Pick(rowKinds + 4);
        if (kind >= rowKinds) {
            const int other = kind - rowKinds;
            if (other <= 1) TypeAnyCell(s, w, what);
            else if (other == 2) RunTableCommand(s, w, what);
            else ChooseFeature(s, w, what);
            return what.str();
        }
        switch (kind) {
        case 0: {
            const int next = PickOf<int>({kTabBill, kTabBill, kTabMeasure2, kTabSporadic, kTabOverview, kTabFeeRates,
                                          kTabMeasure1, kTabMeasureProgram, kTabCostProgram, kTabMaterialPrices});
            what << "shows tab " << next;
            s.Show(w, next);
            break;
        }
        case 1:
        case 2: {
            const int row = AnyRow(g);
            const int col = std::min(PickOf<int>({1, 2, 3, 4, 8}), g.GetColumnCount() - 1);
            what << "clicks row " << row << " column " << col;
            if (row > 0) view_test::ClickCell(g, row, col);
            break;
        }
        case 3:
        case 4: {
            std::vector<int> boxes = RowsOf<CWNBFO>(g);
            for (int r : RowsOf<CQDXMO>(g)) boxes.push_back(r);
            if (boxes.empty()) break;
            const int row = PickOf(boxes);
            what << "turns the box of row " << row;
            s.ClickBox(w, row);
            break;
        }
        case 5:
        case 6: {
            // A key of the table's menu, on a row the person chose.
            const int key = 4 + Pick(5);
            int id = 0;
            const std::string label = "热键F" + std::to_string(key);
            for (const XTMenuItem& item : CXTGridCtrl::ContextMenuForTab(tab).items)
                if (item.id && item.text.find(label) != std::string::npos) id = item.id;
            if (id == 0) id = PickOf<int>({viewcmd::kDeleteMeasure2Row, viewcmd::kDeleteSporadicRow,
                                           viewcmd::kRestoreQuotaRates});
            if (const int row = AnyRow(g)) g.SetFocusCell(row, 1 + Pick(3));
            what << "runs " << id << " (F" << key << ") on row " << g.GetFocusCell().row;
            if (s.Commands(w).State(id).enabled) s.Commands(w).Run(id);
            break;
        }
        case 7: {
            const int row = AnyRow(g);
            if (!row) break;
            g.SetFocusCell(row, 1);
            const bool bill = tab == kTabBill && Pick(3) == 0;
            what << "drops " << (bill ? "a bill item" : "quotas") << " on row " << row;
            if (bill)
                RunPaneDrop(PaneKind::Bill, g, &g, TickedBillItem(s.frame.libs, Pick(20)));
            else
                RunPaneDrop(PaneKind::Quota, g, &g, TickedQuotas(s.frame.libs, 1 + Pick(2)));
            break;
        }
        case 8: {
            const std::vector<int> quotas = RowsOf<CQDDEO>(g);
            if (quotas.empty()) break;
            const int row = PickOf(quotas);
            const std::string code = PickOf<std::string>({"101004", "103202", "301005", "999999", " 101006 "});
            what << "types the code " << code << " into row " << row;
            g.SetFocusCell(row, 1);
            s.Type(w, row, 1, code);
            break;
        }
        default: {
            std::vector<int> rows = RowsOf<CQDDEO>(g);
            if (tab == kTabBill)
                for (int r : RowsOf<CQDXMO>(g)) rows.push_back(r);
            if (rows.empty()) break;
            const int row = PickOf(rows);
            const std::string quantity = PickOf<std::string>({"2.5", "1+1.25", "0", "12*3", "0.001"});
            what << "types the quantity " << quantity << " into row " << row;
            g.SetFocusCell(row, 4);
            s.Type(w, row, 4, quantity);
            break;
        }
        }
        return what.str();
    }
};

TEST_P(ProjectWalk, EveryWindowShowsTheProjectAfterEveryStep)
{
    SampleWindows s(GetParam().sample, GetParam().windows);
    REQUIRE_SAMPLE(s);
    // 定额换算 converts or is cancelled, as the person decides.
    s.frame.convertDialog = [this](CQuotaConvertDlg& dlg) {
        if (Pick(2)) return static_cast<int>(IPrompts::Cancel);
        dlg.m_strMaterialCoef = Pick(2) ? "*1.1" : "*0.95";
        dlg.OnChangeCoefficient();
        dlg.OnConfirm();
        return static_cast<int>(IPrompts::Ok);
    };
    for (std::size_t w = 0; w < s.windows.size(); ++w) s.Show(w, PickOf<int>({kTabBill, kTabMeasure2, kTabSporadic}));
    for (int step = 0; step < kSteps; ++step) {
        const std::size_t w = static_cast<std::size_t>(Pick(static_cast<int>(s.windows.size())));
        // The record each other window's focus lies on, compared only; on
        // 材料报价, whose summaries are collected anew, the material's code.
        std::vector<const CObject*> focused;
        std::vector<std::string> focusedCodes;
        for (std::size_t o = 0; o < s.windows.size(); ++o) {
            const CCellID f = s.Grid(o).GetFocusCell();
            focused.push_back(f.IsValid() ? s.Grid(o).RowRecord(f.row) : nullptr);
            focusedCodes.push_back(f.IsValid() ? s.Grid(o).GetItemText(f.row, 1) : std::string());
        }
        const std::string what = Step(s, w);
        SCOPED_TRACE("step " + std::to_string(step) + ", " + what);
        if (!s.ExpectEveryWindowShowsTheProject()) return;
        for (std::size_t o = 0; o < s.windows.size(); ++o) {
            if (o == w || !focused[o]) continue;
            if (s.Grid(o).m_nCurTab == kTabMaterialPrices) {
                CXTGridCtrl& g = s.Grid(o);
                bool shown = false;
                for (int r = 1; r < g.GetRowCount(); ++r) shown = shown || g.GetItemText(r, 1) == focusedCodes[o];
                const CCellID f = g.GetFocusCell();
                if (shown) {
                    EXPECT_EQ(f.IsValid() ? g.GetItemText(f.row, 1) : "", focusedCodes[o])
                        << "window " << o << " lost its focus material";
                }
                continue;
            }
            const int row = s.Grid(o).FindRecordRow(focused[o]);
            if (row > 0) {
                EXPECT_EQ(s.Grid(o).GetFocusCell().row, row) << "window " << o << " lost its focus record";
            }
        }
        s.ClickEveryRow();
    }
}

INSTANTIATE_TEST_SUITE_P(SampleProjects, ProjectWalk,
                         testing::Values(WalkCase{project_windows::kBillSample, 2, 37},
                                         WalkCase{project_windows::kBillSample, 3, 38},
                                         WalkCase{project_windows::kQuotaSample, 2, 39},
                                         WalkCase{project_windows::kQuotaSample, 3, 40}));

}  // namespace

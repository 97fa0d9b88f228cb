// Several windows on one sample project of the demo folder, without a window:
// each a calculation grid with the commands of its view, linked to the project
// as the view's first update links it, and what a fresh build of a table from
// the records and a fresh pricing gives, to hold each window against.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/users.h"
#include "pricing/xt_cells.h"
#include "project_rows.h"
#include "view_world.h"

namespace project_windows {

inline constexpr const char* kBillSample = "示例工程(清单计价).vq5";
inline constexpr const char* kQuotaSample = "示例工程(定额计价).vq5";

// The rows of a grid as their texts and records.
struct Rows {
    std::vector<std::vector<std::string>> texts;
    std::vector<const CObject*> records;
    bool operator==(const Rows&) const = default;
};

inline Rows RowsOf(const CXTGridCtrl& g)
{
    Rows rows;
    rows.texts = project_rows::RowTexts(g);
    for (int r = 0; r < g.GetRowCount(); ++r) rows.records.push_back(r > 0 ? g.RowRecord(r) : nullptr);
    return rows;
}

using project_rows::DifferingCells;

struct ProjectWindow {
    CXTGridCtrl grid;
    CProjectViewCommands commands{grid};
};

struct SampleWindows {
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    view_test::ViewFrame frame;
    ScriptedPrompts prompts;
    std::vector<std::unique_ptr<ProjectWindow>> windows;
    bool opened = false;
    bool demo = false;

    SampleWindows(const char* sample, int count)
    {
        app.m_pUserList.push_back(MakeAdministrator(0));
        app.m_pCurrentUser = app.m_pUserList.front().get();
        doc.m_env.prompts = &prompts;
        demo = pricing_test::LoadDemoLibraries(app, frame.libs, doc);
        if (!demo) return;
        std::string error;
        opened = doc.LoadFile((std::filesystem::path(KV_DEMO_DIR) / sample).string(), &error);
        EXPECT_TRUE(opened) << sample << ": " << error;
        if (!opened) return;
        for (int w = 0; w < count; ++w) Open();
    }
    SampleWindows(const SampleWindows&) = delete;
    SampleWindows& operator=(const SampleWindows&) = delete;
    ~SampleWindows()
    {
        // The windows go before the project, as the program closes them.
        windows.clear();
    }

    // A grid linked as the view's first update links it, its choice lists filled.
    void Link(CXTGridCtrl& g)
    {
        g.m_pApp = &app;
        g.m_pDoc = &doc;
        g.m_pFrame = &frame;
        g.FillFeeCategoryLists();
        g.FillPartCategories();
        g.FillMeasureElementNames();
    }

    // Another window of the project, as 新建窗口 opens it: on 工程概况.
    CXTGridCtrl& Open()
    {
        auto window = std::make_unique<ProjectWindow>();
        CXTGridCtrl& g = window->grid;
        Link(g);
        doc.AddView(&g);
        // Tall enough that every row is in view and can be clicked.
        g.SetClientSize({1600, 40000});
        g.RebuildBillCodeMap();
        g.PriceStaleTables();
        g.UpdateProjectCost();
        g.UpdateStatusTotals();
        g.RefreshTable();
        if (!frame.loader) frame.loader = &g;
        windows.push_back(std::move(window));
        return windows.back()->grid;
    }

    CXTGridCtrl& Grid(std::size_t w) { return windows[w]->grid; }
    CProjectViewCommands& Commands(std::size_t w) { return windows[w]->commands; }

    // The tab bar's switch, as the project view makes it.
    void Show(std::size_t w, int tab)
    {
        CXTGridCtrl& g = Grid(w);
        g.m_nCurTab = tab;
        if (tab == kTabMaterialPrices) {
            g.PriceStaleTables();
            g.CollectMaterialSummaries();
        }
        ASSERT_TRUE(g.RefreshTable(CXTGridCtrl::Pricing::WhenChanged));
    }

    // The row of the first record of a kind whose name or code is `text`.
    template <class Record>
    int RowNamed(std::size_t w, const std::string& text)
    {
        CXTGridCtrl& g = Grid(w);
        for (int r = 1; r < g.GetRowCount(); ++r) {
            const auto* rec = dynamic_cast<const Record*>(g.RowRecord(r));
            if (!rec) continue;
            if (rec->m_strName == text) return r;
            if constexpr (!std::is_same_v<Record, CWNBFO>)
                if (rec->m_strCode == text) return r;
        }
        return -1;
    }

    // A click on the expand box of a row's record, as the mouse gives it.
    void ClickBox(std::size_t w, int row)
    {
        CXTGridCtrl& g = Grid(w);
        GridRect rect;
        ASSERT_TRUE(g.GetCellRect(row, 1, rect)) << row;
        auto* box = dynamic_cast<CXTGridCellCheck*>(g.GetCell(row, 1));
        ASSERT_NE(box, nullptr) << "row " << row << " has no expand box";
        const GridRect place = box->GetCheckPlacement({0, 0, rect.Width(), rect.Height()});
        g.LButtonDown({rect.left + (place.left + place.right) / 2, rect.top + (place.top + place.bottom) / 2});
    }

    // Ends an edit of a cell as the grid view does.
    void Type(std::size_t w, int row, int col, const std::string& text)
    {
        CXTGridCtrl& g = Grid(w);
        const std::string before = g.GetItemText(row, col);
        g.SetItemText(row, col, text);
        g.OnEndEditCell(row, col, text, text != before);
    }

    // What a build of the window's table gives from the records after a
    // fresh pricing of the whole project, in a grid of its own.
    Rows FreshRows(const CXTGridCtrl& like)
    {
        CXTGridCtrl fresh;
        Link(fresh);
        fresh.m_nQuoteMode = like.m_nQuoteMode;
        fresh.RecalculateProject();
        fresh.m_nCurTab = like.m_nCurTab;
        if (like.m_nCurTab == kTabMaterialPrices) fresh.CollectMaterialSummaries();
        EXPECT_TRUE(fresh.RefreshTable());
        return RowsOf(fresh);
    }

    // Every window shows what a fresh build gives, and the dialog bar the
    // totals of a fresh pricing; false (with the failures) when one does not.
    bool ExpectEveryWindowShowsTheProject()
    {
        bool all = true;
        for (std::size_t w = 0; w < windows.size(); ++w) {
            Rows shown = RowsOf(Grid(w));
            Rows fresh = FreshRows(Grid(w));
            // The material quotation's rows carry each grid's own summaries.
            static const CXCLO summary;
            if (Grid(w).m_nCurTab == kTabMaterialPrices)
                for (Rows* rows : {&shown, &fresh})
                    for (const CObject*& r : rows->records) r = r ? &summary : nullptr;
            EXPECT_TRUE(shown.texts == fresh.texts)
                << "window " << w << " on tab " << Grid(w).m_nCurTab << " differs from a fresh build:"
                << DifferingCells(shown.texts, fresh.texts);
            EXPECT_EQ(shown.records, fresh.records) << "window " << w << " on tab " << Grid(w).m_nCurTab;
            all = all && shown == fresh;
        }
        const auto totals = CXTGridCtrl::StatusTotalsTexts(doc);
        EXPECT_EQ(frame.bar[kBarEntityTotal], totals[0]);
        EXPECT_EQ(frame.bar[kBarNonEntityTotal], totals[1]);
        return all && frame.bar[kBarEntityTotal] == totals[0] && frame.bar[kBarNonEntityTotal] == totals[1];
    }

    // A click on every row of every window, as the person's mouse would.
    void ClickEveryRow()
    {
        for (std::size_t w = 0; w < windows.size(); ++w) {
            CXTGridCtrl& g = Grid(w);
            for (int r = 1; r < g.GetRowCount(); ++r) view_test::ClickCell(g, r, 3);
        }
    }
};

#define REQUIRE_SAMPLE(s) \
    if (!(s).demo) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR; \
    ASSERT_TRUE((s).opened)

}  // namespace project_windows

// A project window without a window: the demo libraries loaded by a main
// frame, a new project's default rates, a logged-in user with the option lists,
// the calculation grid and the commands of its view, and scripted answers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/application.h"
#include "model/users.h"
#include "platform/prompts.h"
#include "pricing/concrete_convert_dlg.h"
#include "pricing/project_view_commands.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/quota_rate_dlg.h"
#include "pricing_test_world.h"

namespace view_test {

struct ViewFrame : pricing_test::Frame {
    std::vector<std::string> picks;  // answers of the quota picker; "" = cancelled
    CQDO guide;                      // the entry the bill guide pane shows
    bool showsGuide = false;
    int choice = 0;                  // answer of the next choice popup
    std::vector<std::vector<std::string>> choiceMenus;
    std::vector<GridPoint> choicePoints;
    int stateUpdates = 0;

    bool PickQuota(std::string* code) override
    {
        if (picks.empty()) return false;
        const std::string pick = picks.front();
        picks.erase(picks.begin());
        if (pick.empty()) return false;
        *code = pick;
        return true;
    }
    const CQDO* CurrentGuideEntry() override { return showsGuide ? &guide : nullptr; }
    int TrackChoiceMenu(const std::vector<std::string>& items, GridPoint p) override
    {
        choiceMenus.push_back(items);
        choicePoints.push_back(p);
        return choice;
    }
    void UpdateCommandStates() override { ++stateUpdates; }

    // Scripted dialogs of the quota conversion: each answers as its script
    // says; without one it is cancelled.
    std::function<int(CQuotaConvertDlg&)> convertDialog;
    std::function<int(CQuotaRateDlg&)> rateDialog;
    std::function<int(CConcreteConvertDlg&)> concreteDialog;
    std::vector<std::string> materialPicks;  // answers of the material finder; "" = cancelled
    std::vector<std::string> tickedMaterials;
    std::vector<std::string> tickedQuotas;    // library codes of the quota query's ticked records
    std::function<bool(CKORVANTEDoc&, NewMaterial*)> newMaterial;
    int materialPaneRefreshes = 0;
    int RunQuotaConvertDialog(CQuotaConvertDlg& dlg) override
    {
        return convertDialog ? convertDialog(dlg) : IPrompts::Cancel;
    }
    int RunQuotaRateDialog(CQuotaRateDlg& dlg) override { return rateDialog ? rateDialog(dlg) : IPrompts::Cancel; }
    int RunConcreteConvertDialog(CConcreteConvertDlg& dlg) override
    {
        return concreteDialog ? concreteDialog(dlg) : IPrompts::Cancel;
    }
    bool PickMaterial(std::string* code) override
    {
        if (materialPicks.empty()) return false;
        const std::string pick = materialPicks.front();
        materialPicks.erase(materialPicks.begin());
        if (pick.empty()) return false;
        *code = pick;
        return true;
    }
    std::vector<std::string> PickMaterials(CKORVANTEDoc&) override { return tickedMaterials; }
    OwningList<CQDDEO> PickQuotas(CKORVANTEDoc&) override;
    bool AddNewMaterial(CKORVANTEDoc& doc, NewMaterial* added) override
    {
        return newMaterial && newMaterial(doc, added);
    }
    void RefreshProjectMaterials() override { ++materialPaneRefreshes; }
    // The answer of the information-price file dialog; "" = cancelled.
    std::string infoPriceChoice;
    bool ChooseInfoPriceFile(std::string* choice) override
    {
        if (infoPriceChoice.empty()) return false;
        *choice = infoPriceChoice;
        return true;
    }
    // The grid the quota query loads its records through.
    CXTGridCtrl* loader = nullptr;
};

inline OwningList<CQDDEO> ViewFrame::PickQuotas(CKORVANTEDoc&)
{
    OwningList<CQDDEO> quotas;
    for (const std::string& code : tickedQuotas) {
        auto quota = std::make_unique<CQDDEO>();
        quota->m_strCode = code;
        if (loader) loader->LoadQuotaFromLibrary(*quota);
        quotas.push_back(std::move(quota));
    }
    return quotas;
}

struct ViewWorld {
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    ViewFrame frame;
    CXTGridCtrl grid;
    ScriptedPrompts prompts;
    CProjectViewCommands commands{grid};
    bool loaded = false;

    ViewWorld()
    {
        app.m_pUserList.push_back(MakeAdministrator(0));
        app.m_pCurrentUser = app.m_pUserList.front().get();
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
        grid.m_pFrame = &frame;
        frame.loader = &grid;
        doc.m_env.prompts = &prompts;
        if (!pricing_test::LoadDemoLibraries(app, frame.libs, doc)) return;
        doc.LoadDefaultRates();
        grid.FillFeeCategoryLists();
        grid.FillPartCategories();
        loaded = !frame.libs.m_mapQuotaIndex.empty();
    }
    ViewWorld(const ViewWorld&) = delete;
    ViewWorld& operator=(const ViewWorld&) = delete;

    void Show(int tab)
    {
        grid.m_nCurTab = tab;
        ASSERT_TRUE(grid.RefreshTable());
    }
    // Ends an edit of a cell as the grid view does: the cell takes the text,
    // then the table's handler runs.
    void Type(int row, int col, const std::string& text)
    {
        const std::string before = grid.GetItemText(row, col);
        grid.SetItemText(row, col, text);
        grid.OnEndEditCell(row, col, text, text != before);
    }
    void Focus(int row, int col = 1) { grid.SetFocusCell(row, col); }
    bool Run(int id) { return commands.Run(id); }
    void AddRate(int list, const std::string& code, const std::string& name, double rate, const std::string& base)
    {
        auto r = std::make_unique<CGLFO>();
        r->m_strCode = code;
        r->m_strName = name;
        r->m_dRate = rate;
        r->m_strBase = base;
        doc.m_mapRates[static_cast<std::size_t>(list)][name] = r.get();
        doc.m_pRateLists[static_cast<std::size_t>(list)].push_back(std::move(r));
    }
    std::string Text(int row, int col) const { return grid.GetItemText(row, col); }
    // The row of a record on screen.
    int Row(const CObject* record) const { return grid.FindRecordRow(record); }
    // The sporadic, measure(二) and bill tables built anew in a grid of their
    // own, which rebuilds every total of the project from its records.
    void RebuildTotals()
    {
        CXTGridCtrl fresh;
        fresh.m_pApp = &app;
        fresh.m_pDoc = &doc;
        fresh.m_pFrame = &frame;
        fresh.FillFeeCategoryLists();
        for (int tab : {kTabSporadic, kTabMeasure2, kTabBill}) {
            fresh.m_nCurTab = tab;
            ASSERT_TRUE(fresh.RefreshTable());
        }
    }
};

// Records of the world's project, as the tests build them: a part of
// 建筑二类, a bill item whose code the project knows, an item of a list table,
// and quotas read from the demo libraries with the quantity given.
inline CWNBFO& AddPart(ViewWorld& w, const std::string& name, bool expanded = true)
{
    auto part = std::make_unique<CWNBFO>();
    part->m_strName = name;
    part->m_strCategory = "建筑二类";
    part->m_nKind = expanded ? 1 : 0;
    w.doc.m_pPartList.push_back(std::move(part));
    return *w.doc.m_pPartList.back();
}

inline CQDXMO& AddItem(ViewWorld& w, CWNBFO& part, const std::string& code, const std::string& quantity)
{
    w.doc.m_mapBillCodes.insert(code);
    return pricing_test::World::AddItem(part, code, quantity, true);
}

// An item of the measure(二) or sporadic table, one 项, shown open.
inline CQDXMO& AddListItem(OwningList<CQDXMO>& list, const std::string& name)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_strName = name;
    item->m_strQuantityExpr = "1";
    item->m_nKind = 1;
    list.push_back(std::move(item));
    return *list.back();
}

inline std::unique_ptr<CQDDEO> LibraryQuota(ViewWorld& w, const std::string& code, const std::string& quantity)
{
    auto quota = std::make_unique<CQDDEO>();
    quota->m_strCode = code;
    EXPECT_TRUE(w.grid.LoadQuotaFromLibrary(*quota)) << code;
    quota->m_strQuantityExpr = quantity;
    return quota;
}

template <class Parent>
CQDDEO& AddQuota(ViewWorld& w, Parent& parent, const std::string& code, const std::string& quantity)
{
    return pricing_test::World::AddQuota(parent, LibraryQuota(w, code, quantity));
}

// A click in the middle of a cell, as the mouse gives it.
inline void ClickCell(CXTGridCtrl& g, int row, int col)
{
    GridRect rect;
    ASSERT_TRUE(g.GetCellRect(row, col, rect)) << row << "," << col;
    g.LButtonDown({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

#define REQUIRE_DEMO(w) \
    if (!(w).loaded) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR

}  // namespace view_test

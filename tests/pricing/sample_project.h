// The two sample projects of the demo folder, opened into a project window
// without a window and priced, for the tests that type into their tables:
// every figure they show, their rows as a fresh build writes them, and what
// a saved copy gives when it is opened and priced again.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "model/project_doc.h"
#include "project_rows.h"
#include "view_world.h"

namespace view_test {

inline constexpr const char* kSampleNames[] = {"示例工程(清单计价).vq5", "示例工程(定额计价).vq5"};

// What the person was told since the last look, and no longer.
inline std::vector<std::string> Messages(ViewWorld& w)
{
    std::vector<std::string> out = std::move(w.prompts.messages);
    w.prompts.messages.clear();
    return out;
}

// The first row whose cell in `col` reads `name`; 0 when none does.
inline int RowOfName(ViewWorld& w, int col, const std::string& name)
{
    for (int r = 1; r < w.grid.GetRowCount(); ++r)
        if (w.Text(r, col) == name) return r;
    return 0;
}

// A sample project of the demo folder (or the file of an absolute path),
// opened and priced.
struct Sample {
    ViewWorld w;
    std::string path;
    bool opened = false;

    explicit Sample(const std::string& name)
    {
        if (!w.loaded) return;
        path = (std::filesystem::path(KV_DEMO_DIR) / name).string();
        std::string error;
        opened = w.doc.LoadFile(path, &error);
        EXPECT_TRUE(opened) << error;
        w.grid.RebuildBillCodeMap();
        w.grid.RecalculateProject();
    }

    // Every figure the project shows: quotas, items, parts, totals, program
    // rows and the cost.
    std::map<std::string, double> Figures() const { return FiguresOf(w.doc); }

    static std::map<std::string, double> FiguresOf(const CKORVANTEDoc& doc)
    {
        std::map<std::string, double> f;
        int n = 0;
        const auto quota = [&](const CQDDEO& q) {
            const std::string key = "quota " + std::to_string(++n) + " " + q.m_strCode + " ";
            f[key + "quantity"] = q.m_dQuantity;
            f[key + "unit"] = q.m_dUnitPrice;
            f[key + "amount"] = q.m_dAmount;
            f[key + "labour"] = q.m_dLabourAmount;
            f[key + "material"] = q.m_dMaterialAmount;
        };
        for (const auto& part : doc.m_pPartList) {
            f["part " + part->m_strName] = part->m_totals.amount;
            for (const auto& q : part->m_pQuotaItems) quota(*q);
            for (const auto& item : part->m_pBillItems) {
                f["item " + item->m_strCode + " quantity"] = item->m_dQuantity;
                f["item " + item->m_strCode + " amount"] = item->m_totals.amount;
                for (const auto& q : item->m_pQuotaItems) quota(*q);
            }
        }
        for (const auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList})
            for (const auto& item : *list)
                for (const auto& q : item->m_pQuotaItems) quota(*q);
        f["bill"] = doc.m_billTotals.amount;
        f["measure2"] = doc.m_measure2Totals.amount;
        f["measure1"] = doc.m_dMeasure1Total;
        int r = 0;
        for (const auto* rows : {&doc.m_pMeasureProg, &doc.m_pOtherProg, &doc.m_pFeeProg, &doc.m_pCostProg})
            for (const auto& row : *rows) f["program row " + std::to_string(++r) + " " + row->m_strCode] = row->m_dValue;
        f["cost"] = doc.m_dCostComputed;
        return f;
    }
};

#define REQUIRE_SAMPLES(a, b)                                                           \
    if (!(a).w.loaded) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;                \
    ASSERT_TRUE((a).opened && (b).opened)

inline CQDDEO* QuotaOfCode(CKORVANTEDoc& doc, const std::string& code)
{
    for (const auto& part : doc.m_pPartList) {
        for (const auto& q : part->m_pQuotaItems)
            if (q->m_strCode == code) return q.get();
        for (const auto& item : part->m_pBillItems)
            for (const auto& q : item->m_pQuotaItems)
                if (q->m_strCode == code) return q.get();
    }
    return nullptr;
}

// The bill table with the quota's part and item open: the quota's row.
inline int ShowQuota(ViewWorld& w, CQDDEO& quota)
{
    if (quota.m_pParentItem) quota.m_pParentItem->m_nKind |= 1;
    for (const auto& part : w.doc.m_pPartList) part->m_nKind |= 1;
    w.Show(kTabBill);
    return w.Row(&quota);
}

// The conversion dialog of the project's grid opened on a quota 1-9 of one
// line, 0500001 at a content of 0.25.
inline void OpenOneLineConversion(ViewWorld& w, CQuotaConvertDlg& dlg)
{
    auto quota = pricing_test::World::Quota("1-9", "1", "建筑二类", {{"0500001", 0.25, ""}});
    dlg.m_pFrame = &w.frame;
    dlg.m_pDoc = &w.doc;
    dlg.m_pGrid = &w.grid;
    dlg.m_pQuota->CopyFrom(*quota);
    dlg.OnInitDialog();
}

// The rows of a table as a fresh window builds them from the project's records.
inline std::vector<std::vector<std::string>> FreshRows(ViewWorld& w, int tab)
{
    CXTGridCtrl fresh;
    fresh.m_pApp = &w.app;
    fresh.m_pDoc = &w.doc;
    fresh.m_pFrame = &w.frame;
    fresh.FillFeeCategoryLists();
    fresh.FillPartCategories();
    fresh.m_nCurTab = tab;
    if (tab == kTabMaterialPrices) fresh.CollectMaterialSummaries();
    EXPECT_TRUE(fresh.RefreshTable());
    return project_rows::RowTexts(fresh);
}

// Every figure of the project saved as it stands, opened again and priced
// afresh.
inline std::map<std::string, double> ReopenedFigures(CKORVANTEDoc& doc)
{
    TempFolder folder;
    const std::string copy = folder.File("typed.vq5");
    std::string error;
    EXPECT_TRUE(doc.SaveFile(copy, &error)) << error;
    Sample again(copy);
    EXPECT_TRUE(again.opened);
    return again.Figures();
}

inline std::map<std::string, double> ReopenedFigures(ViewWorld& w)
{
    return ReopenedFigures(w.doc);
}

}  // namespace view_test

// A project, a main frame with its libraries and a calculation grid linked to
// both, with builders for the records the pricing tests price.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/evaluator.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "pricing/xt_grid.h"

namespace pricing_test {

// Loads the libraries of the generated demo start-up folder and hands them and
// the application to the document; false when the build wrote no demo folder.
inline bool LoadDemoLibraries(CKORVANTEApp& app, SystemLibraries& libs, CKORVANTEDoc& doc,
                              std::vector<std::string>* messages = nullptr)
{
    const std::string root = KV_DEMO_DIR;
    // Returns false before touching the application when the demo root has no 系统库 folder, so a
    // test can skip.
    if (!std::filesystem::is_directory(std::filesystem::path(root) / "系统库")) return false;
    app.InitFolders(root);
    // The library folders come from InitFolders, so it must run before SetFolders and LoadAll.
    libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
    std::vector<std::string> loaded = libs.LoadAll();
    // The load messages are kept only when the caller asks for them.
    if (messages) *messages = std::move(loaded);
    doc.m_env.app = &app;
    doc.m_env.libs = &libs;
    return true;
}

// A main frame for tests: it stores the dialog bar text by id and collects messages. Its menus do
// nothing, and TrackChoiceMenu returns 0 for every menu.
struct Frame : IMainFrameServices {
    SystemLibraries libs;
    CCurrentBillItem current;
    std::map<int, std::string> bar;
    std::vector<std::string> messages;

    SystemLibraries* Libraries() override { return &libs; }
    CCurrentBillItem& CurrentBillItem() override { return current; }
    void SetDialogBarText(int id, const std::string& text) override { bar[id] = text; }
    void TrackContextMenu(const XTContextMenu&, GridPoint) override {}
    int TrackChoiceMenu(const std::vector<std::string>&, GridPoint) override { return 0; }
    void ShowBillGuide(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// One sub-line of a quota: the material code, its content, and a nature such as "主材" in the worked
// example.
struct LineSpec {
    std::string code;
    double content = 0;
    std::string nature;
};

// The grid holds pointers to this world's doc and frame. A copy would be wired to the original's
// members, so copying is deleted.
struct World {
    CKORVANTEDoc doc;
    Frame frame;
    CXTGridCtrl grid;

    World()
    {
        grid.m_pDoc = &doc;
        grid.m_pFrame = &frame;
        // This is the risk base that SetUpWorkedExample's 1 % risk rate applies to.
        doc.m_strRiskBase = "FY1+FY2+FY3+FY4";
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A dialog of the quota conversion on this world's frame, project and grid.
    template <class Dialog>
    void Link(Dialog& dlg)
    {
        dlg.m_pFrame = &frame;
        dlg.m_pDoc = &doc;
        dlg.m_pGrid = &grid;
    }

    // The map keeps a raw pointer to the record owned by the list. The pointer is taken before the
    // move and stays valid because only the unique_ptr moves. Adding a name twice leaves both
    // records in the list, with the map pointing at the newer one.
    void AddRate(int list, const std::string& name, double rate, const std::string& base)
    {
        auto r = std::make_unique<CGLFO>();
        r->m_strName = name;
        r->m_dRate = rate;
        r->m_strBase = base;
        doc.m_mapRates[static_cast<std::size_t>(list)][name] = r.get();
        doc.m_pRateLists[static_cast<std::size_t>(list)].push_back(std::move(r));
    }

    // The name defaults to "材料" plus the code, and the base price and the price start out equal.
    static std::unique_ptr<CXCLO> Material(const std::string& code, const std::string& category, double price,
                                           const std::string& name = "")
    {
        auto m = std::make_unique<CXCLO>();
        m->m_strCode = code;
        m->m_strName = name.empty() ? "材料" + code : name;
        m->m_strCategory = category;
        m->m_dBasePrice = price;
        m->m_dPrice = price;
        return m;
    }

    // A material of the self-supplement library (any source would do).
    void AddMaterial(const std::string& code, const std::string& category, double price)
    {
        auto m = Material(code, category, price);
        frame.libs.m_mapSelfMaterials[code] = m.get();
        frame.libs.m_pSelfMaterialList.push_back(std::move(m));
    }

    static std::unique_ptr<CQDZMO> Line(const LineSpec& spec)
    {
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = spec.code;
        line->m_dContent = spec.content;
        line->m_strNature = spec.nature;
        return line;
    }

    static std::unique_ptr<CQDDEO> Quota(const std::string& code, const std::string& quantity,
                                         const std::string& category, const std::vector<LineSpec>& lines)
    {
        auto q = std::make_unique<CQDDEO>();
        q->m_strCode = code;
        q->m_strName = "定额" + code;
        q->m_strQuantityExpr = quantity;
        q->m_strFeeCategory = category;
        for (const auto& spec : lines) q->m_pSubLines.push_back(Line(spec));
        return q;
    }

    // The worked example's rates and materials: 建筑二类 10 % and 利润二类 5 %
    // of FY1+FY3, project risk 1 % of FY1+FY2+FY3+FY4; labour 30, cement 300,
    // a main material 100, a machine 500.
    void SetUpWorkedExample()
    {
        AddRate(kRateCivil, "建筑二类", 10, "FY1+FY3");
        AddRate(kRateProfit, "利润二类", 5, "FY1+FY3");
        doc.m_dRiskRate = 1;
        AddMaterial("00001", "人工", 30);
        AddMaterial("01001", "材料", 300);
        AddMaterial("04001", "材料", 100);
        AddMaterial("99001", "机械", 500);
    }

    static std::vector<LineSpec> WorkedExampleLines()
    {
        // These codes match the four materials of SetUpWorkedExample, and only the 04001 line is
        // marked 主材.
        return {{"00001", 2.5, ""}, {"01001", 0.5, ""}, {"04001", 1.02, "主材"}, {"99001", 0.1, ""}};
    }

    CWNBFO& AddPart(const std::string& name, bool expanded)
    {
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = name;
        // m_nKind is 1 for an expanded part and 0 otherwise. AddItem uses the same rule.
        part->m_nKind = expanded ? 1 : 0;
        CWNBFO& ref = *part;
        doc.m_pPartList.push_back(std::move(part));
        return ref;
    }

    static CQDXMO& AddItem(CWNBFO& part, const std::string& code, const std::string& quantity, bool expanded)
    {
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = code;
        item->m_strName = "清单" + code;
        item->m_strQuantityExpr = quantity;
        item->m_nKind = expanded ? 1 : 0;
        // Each item records its part, and each quota records the item or part it hangs under.
        item->m_pParentPart = &part;
        CQDXMO& ref = *item;
        part.m_pBillItems.push_back(std::move(item));
        return ref;
    }

    static CQDDEO& AddQuota(CQDXMO& item, std::unique_ptr<CQDDEO> quota)
    {
        quota->m_pParentItem = &item;
        CQDDEO& ref = *quota;
        item.m_pQuotaItems.push_back(std::move(quota));
        return ref;
    }

    static CQDDEO& AddQuota(CWNBFO& part, std::unique_ptr<CQDDEO> quota)
    {
        quota->m_pParentPart = &part;
        CQDDEO& ref = *quota;
        part.m_pQuotaItems.push_back(std::move(quota));
        return ref;
    }

    // Lays out the bill table as its build does: the document's bill totals
    // from zero, every part written with recalculation and added.
    void ShowBill()
    {
        grid.m_nCurTab = kTabBill;
        ASSERT_TRUE(grid.RefreshTable());
        // When RefreshTable has already written rows below the heading, the manual layout is
        // skipped.
        if (grid.GetRowCount() > 1) return;  // the table builder wrote the rows
        // The totals are zeroed first so that AddPartToDoc adds every part from zero. After that
        // the status bar is updated and the rows renumbered.
        grid.ZeroBillDocTotals();
        for (auto& part : doc.m_pPartList) {
            grid.WritePartRow(grid.GetRowCount() - 1, *part, true);
            grid.AddPartToDoc(*part);
        }
        grid.UpdateStatusTotals();
        grid.RenumberRows();
    }

    std::string Text(int row, int col) const { return grid.GetItemText(row, col); }
};

inline double Round(double value, int decimals)
{
    // Rounds through the fixed-point text and reads it back, so the result equals the figure that
    // is shown: Round(33.3333, 2) reads "33.33" back as 33.33.
    return ReadLeadingNumber(FormatFixed(value, decimals));
}

}  // namespace pricing_test

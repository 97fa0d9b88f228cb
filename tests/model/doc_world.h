// A start-up folder in a temporary folder with the application object, the
// system libraries, scripted prompts and a recent-file list around it, for the
// tests of the project's lifecycle and material prices.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "model/application.h"
#include "model/catalogue_records.h"
#include "model/doc_lifecycle.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "model/table_files.h"
#include "platform/prompts.h"

// Owns everything a document reaches through its environment. Members are built in declaration
// order, so root exists before the constructor body hands its path to app. env points at this
// object's own members, so a copy of a DocWorld would still point at the original, and every
// document made by MakeDoc has to be gone before its DocWorld is.
class DocWorld {
public:
    DocWorld()
    {
        app.InitFolders(root.Path());
        // Zero lets OnNewDocument create a project; the lifecycle tests set it to 1 to check that
        // the start-up call makes none.
        app.m_bSkipFirstNew = 0;
        // Both folders are made up front so tests can write tables and price files into them
        // straight away.
        std::filesystem::create_directories(app.m_strLibDir);
        std::filesystem::create_directories(app.m_strInfoPriceDir);
        // The last two members are left value-initialised; tests that need one, such as
        // projectHolding, assign it on env before making documents.
        env = DocEnvironment{&app, &libs, &prompts, &recent, {}, {}};
    }

    std::unique_ptr<CKORVANTEDoc> MakeDoc() const
    {
        auto doc = std::make_unique<CKORVANTEDoc>();
        // Each document gets its own copy of env, so a later change to world.env does not reach
        // documents already made.
        doc->m_env = env;
        return doc;
    }

    std::string Lib(const std::string& name) const { return app.m_strLibDir + "/" + name; }
    std::string File(const std::string& name) const { return root.File(name); }

    // A catalogue material under the root, entered in the catalogue map.
    CCLMLO& AddCatalogueMaterial(const std::string& code, const std::string& name, double price)
    {
        auto node = std::make_unique<CCLMLO>();
        node->m_nKind = CCLMLO::kKindMaterial;
        node->m_strCode = code;
        node->m_strName = name;
        node->m_strSpec = "32.5级";
        node->m_strUnit = "t";
        node->m_dPrice = price;
        node->m_strCategory = "材料";
        node->m_pParent = libs.m_pMaterialRoot.get();
        // The reference is taken before node is moved into the children list, and the map and the
        // caller then share one object owned by the root. A repeated code replaces the map entry,
        // while the older node stays a child.
        CCLMLO& ref = *node;
        libs.m_mapMaterials[code] = node.get();
        libs.m_pMaterialRoot->m_pChildren.push_back(std::move(node));
        return ref;
    }

    // Two measure(一) templates of 土建; a new part copies the second.
    void AddCivilMeasureTemplates()
    {
        for (const char* category : {"建筑一类", "建筑二类"}) {
            auto t = std::make_unique<CCSXM>();
            t->m_strCode = std::string("T-") + category;
            t->m_strCategory = category;
            auto e = std::make_unique<CCSXMYS>();
            e->m_strCode = "1";
            e->m_strName = "安全文明施工费";
            e->m_dRate = 2.5;
            t->m_pElements.push_back(std::move(e));
            // Both templates go into slot 1 in the loop's order, so the second one pushed is the
            // 建筑二类 one.
            libs.m_pMeasureTemplates[1].push_back(std::move(t));
        }
    }

    TempFolder root;
    CKORVANTEApp app;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    RecentFileList recent;
    DocEnvironment env;
};

// Records for the table files.
inline std::unique_ptr<CZJO> Row(const std::string& code, const std::string& name,
                                 const std::string& formula)
{
    auto r = std::make_unique<CZJO>();
    r->m_strCode = code;
    r->m_strName = name;
    r->m_strFormula = formula;
    r->m_dRate = 3.5;
    return r;
}

inline std::unique_ptr<CQDXMO> Item(const std::string& code, const std::string& name,
                                    int quotas = 0)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_strCode = code;
    item->m_strName = name;
    item->m_strUnit = "项";
    for (int i = 0; i < quotas; ++i) {
        auto q = std::make_unique<CQDDEO>();
        q->m_strCode = "1001" + std::to_string(i);
        q->m_strName = "脚手架";
        item->m_pQuotaItems.push_back(std::move(q));
    }
    return item;
}

inline std::unique_ptr<CGLFO> Rate(const std::string& name, double rate)
{
    auto r = std::make_unique<CGLFO>();
    r->m_strCode = "1";
    r->m_strName = name;
    r->m_dRate = rate;
    r->m_strBase = "FY1+FY3";
    return r;
}

// Rate groups with group i holding i + 1 rates.
inline RateGroups SampleRates()
{
    RateGroups groups;
    for (int g = 0; g < kRateGroupCount; ++g)
        for (int r = 0; r <= g; ++r)
            groups[g].push_back(Rate("费率" + std::to_string(g) + "-" + std::to_string(r), g + r * 0.5));
    return groups;
}

// The seven default tables of 系统库 with recognisable rows.
inline void WriteDefaultTables(const DocWorld& world)
{
    OwningList<CQDXMO> measure2;
    measure2.push_back(Item("1", "脚手架费", 2));
    measure2.push_back(Item("2", "大型机械进出场费"));
    WriteItemTableFile(world.Lib(kDefaultMeasure2File), measure2);
    OwningList<CQDXMO> sporadic;
    sporadic.push_back(Item("L1", "零星用工"));
    WriteItemTableFile(world.Lib(kDefaultSporadicFile), sporadic);
    WriteRateFile(world.Lib(kDefaultRatesFile), SampleRates());
    const char* names[] = {"标准措施项目计算程序.CSM", "标准其他项目计算程序.QTM",
                           "标准规费计算程序.GFM", "单位工程费汇总表.ZJM"};
    for (int p = 0; p < 4; ++p) {
        OwningList<CZJO> rows;
        rows.push_back(Row("A", std::string("程序") + std::to_string(p), "GCSTF"));
        // Program p gets its A row plus p more rows, A1 to Ap, so the four files in the order of
        // names hold 1, 2, 3 and 4 rows.
        for (int r = 0; r < p; ++r) rows.push_back(Row("A" + std::to_string(r + 1), "行", "A*0.1"));
        WriteProgramFile(world.Lib(names[p]), rows);
    }
}

// A project with a grid and a start-up folder holding the demo's workbook
// template, and the two sample projects the export tests write: one priced by
// bill items, one by quotas, between them a part without items, bill items of
// 0, 1 and 3 quotas, texts that look like formulas, codes with leading zeros
// and materials of every nature.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../platform/temp_folder.h"
#include "excel/excel_export.h"
#include "excel/excel_template.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/prompts.h"
#include "pricing/xt_grid.h"

namespace excel_test {

inline std::string DemoTemplatePath() { return std::string(KV_DEMO_DIR) + "/系统库/" + kExcelTemplateName; }

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct World {
    TempFolder folder;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    CXTGridCtrl grid;
    ScriptedPrompts prompts;

    World()
    {
        app.InitFolders(folder.Path());
        std::filesystem::create_directories(app.m_strLibDir);
        std::filesystem::copy_file(DemoTemplatePath(), app.m_strLibDir + "/" + kExcelTemplateName);
        doc.m_env.app = &app;
        doc.m_env.prompts = &prompts;
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The workbook of the project, filled in memory.
    XlsWorkbook& Build(CExcelApplication& excel)
    {
        CExcelWorkbook workbook;
        std::string error;
        EXPECT_TRUE(CExcelExport(grid).BuildWorkbook(excel, &workbook, &error)) << error;
        return *workbook.Book();
    }

    CWNBFO& AddPart(const std::string& name, double total)
    {
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = name;
        part->BillTotal() = total;
        doc.m_pPartList.push_back(std::move(part));
        return *doc.m_pPartList.back();
    }

    static std::unique_ptr<CQDDEO> Quota(const std::string& code, const std::string& name, double quantity,
                                         double unitPrice)
    {
        auto q = std::make_unique<CQDDEO>();
        q->m_strCode = code;
        q->m_strName = name;
        q->m_strUnit = "m3";
        q->m_dQuantity = quantity;
        q->m_dUnitPrice = unitPrice;
        q->m_dAmount = quantity * unitPrice;
        return q;
    }

    CQDXMO& AddBillItem(CWNBFO& part, const std::string& code, const std::string& name, double quantity,
                        double unitPrice, int quotas)
    {
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = code;
        item->m_strName = name;
        item->m_strUnit = "m2";
        item->m_dQuantity = quantity;
        item->m_dUnitPrice = unitPrice;
        item->m_totals.amount = quantity * unitPrice;
        for (int i = 0; i < quotas; ++i)
            item->m_pQuotaItems.push_back(Quota("101000" + std::to_string(i + 1), "子目", quantity, unitPrice));
        item->m_pParentPart = &part;
        part.m_pBillItems.push_back(std::move(item));
        return *part.m_pBillItems.back();
    }

    static std::unique_ptr<CXCLO> Material(const std::string& code, const std::string& name, const std::string& nature,
                                           double quantity, double price)
    {
        auto m = std::make_unique<CXCLO>();
        m->m_strCode = code;
        m->m_strName = name;
        m->m_strSpec = "规格" + code.substr(code.size() - 1);
        m->m_strUnit = "t";
        m->m_strNature = nature;
        m->m_dQuantity = quantity;
        m->m_dPrice = price;
        return m;
    }

    // The overview and covers of both sample projects.
    void FillOverview(int mode)
    {
        doc.m_nPricingMode = mode;
        doc.m_strProjectName = mode == 0 ? "示例工程(清单计价)" : "示例工程(定额计价)";
        doc.m_strOwnerUnit = "=A1*2 建设单位";
        doc.m_strTenderer = "岚澈建筑公司";
        doc.m_strAgentRep = "王中介";
        doc.m_strLegalRep = "李法人";
        doc.m_strCostEngineer = "张工 闽0001";
        doc.m_strDate = "20051031";
        doc.m_strAmountFormat = "%.2f";
        doc.m_bUseComputedCost = 1;
        doc.m_dCostComputed = 12345.678;
    }

    // The sample priced by bill items: part 1 with items of 1, 3 and 0 quotas,
    // part 2 without items.
    void FillBillSample()
    {
        FillOverview(0);
        CWNBFO& earth = AddPart("土石方工程", 3034.79);
        AddBillItem(earth, "010101001001", "平整场地", 120.5, 3.456, 1);
        AddBillItem(earth, "010101003001", "=A1*2 挖基础土方", 12.5, 200, 3);
        AddBillItem(earth, "010103001001", "+FY1", 0, 0, 0);
        AddPart("砌筑工程", 0);
        doc.m_billTotals.amount = 3034.79;
        FillMaterials();
    }

    // The sample priced by quotas: part 1 with two quotas, part 2 without.
    void FillQuotaSample()
    {
        FillOverview(1);
        CWNBFO& earth = AddPart("土石方工程", 2913.25);
        earth.m_pQuotaItems.push_back(Quota("1010001", "人工挖土方", 100, 12.5));
        earth.m_pQuotaItems.push_back(Quota("3020105", "=1+1", 0.5, 3326.5));
        AddPart("砌筑工程", 0);
        doc.m_billTotals.amount = 2913.25;
        FillMaterials();
    }

    // Summaries of every nature; one material without quantity.
    void FillMaterials()
    {
        grid.m_pAllMaterials.push_back(Material("0101001", "水泥", "材料", 2.5, 3.333));
        grid.m_pAllMaterials.push_back(Material("0101002", "砂", "材料", 0, 45));
        grid.m_pAllMaterials.push_back(Material("0201001", "钢筋", "", 1.2, 3500));
        grid.m_pMainMaterials.push_back(Material("8000001", "铸铁管", "主材", 10, 85.5));
        grid.m_pEquipment.push_back(Material("9000001", "水泵", "设备", 1, 2400));
    }
};

}  // namespace excel_test

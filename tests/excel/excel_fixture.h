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
#include <vector>

#include "../platform/temp_folder.h"
#include "excel/excel_export.h"
#include "excel/excel_template.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "pricing/xt_grid.h"

namespace excel_test {

// Shared set-up for the export tests. Shown and Row read cells back as the sheet displays them,
// and World wires an application, a document, a grid and scripted prompts inside a fresh temporary
// folder whose library folder gets a copy of the demo template. The Add and Fill helpers build
// parts, bill items, quotas, measure and sporadic items, programs and materials directly, setting
// totals by hand rather than through any recalculation, and Build runs the export over the grid
// into an in-memory workbook. The two samples call FillOverview first and FillMeasuresAndPrograms
// last, as that step reads the first part and the totals filled before it.
inline std::string DemoTemplatePath() { return std::string(KV_DEMO_DIR) + "/系统库/" + kExcelTemplateName; }

// A cell as the sheet shows it: a text, a number in its format, or nothing.
inline std::string Shown(const XlsSheet& sheet, const std::string& address)
{
    int row = 0, col = 0;
    // A bad address fails the current test through EXPECT_TRUE.
    EXPECT_TRUE(ParseCellAddress(address, &row, &col));
    const XlsValue v = sheet.Value(row, col);
    if (v.kind == XlsCellKind::Text) return v.text;
    // A general number, with decimals below 0, shows with six decimals behind the word "general",
    // e.g. a rate of 3.52 as "general 3.520000"; any other number shows with its own decimals.
    if (v.kind == XlsCellKind::Number) return v.decimals < 0 ? "general " + FormatFixed(v.number, 6) : FormatFixed(v.number, v.decimals);
    return "";
}

// Columns first..last of a row as shown.
inline std::vector<std::string> Row(const XlsSheet& sheet, int row, char first, char last)
{
    std::vector<std::string> cells;
    // Columns step one character at a time, so first and last are single letters A to Z; row is
    // one-based, as in the address.
    for (char c = first; c <= last; ++c) cells.push_back(Shown(sheet, std::string(1, c) + std::to_string(row)));
    return cells;
}

inline std::string ReadFile(const std::string& path)
{
    // Binary mode and read whole, so the bytes come back unchanged.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Members start in declaration order, so folder exists when the constructor hands its path to
// app.InitFolders.
struct World {
    TempFolder folder;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    CXTGridCtrl grid;
    ScriptedPrompts prompts;

    World()
    {
        app.InitFolders(folder.Path());
        // The library folder is made before the copy; copy_file without options throws if the
        // target exists, which a fresh folder rules out.
        std::filesystem::create_directories(app.m_strLibDir);
        std::filesystem::copy_file(DemoTemplatePath(), app.m_strLibDir + "/" + kExcelTemplateName);
        doc.m_env.app = &app;
        doc.m_env.prompts = &prompts;
        // CExcelExport is given only the grid, so the grid is pointed at app and doc here.
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
    }
    // doc and grid hold pointers into this object, so a copy would keep pointing at the original's
    // members.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The workbook of the project, filled in memory.
    XlsWorkbook& Build(CExcelApplication& excel)
    {
        CExcelWorkbook workbook;
        std::string error;
        // A failed build is reported through EXPECT_TRUE, and the workbook is still returned.
        EXPECT_TRUE(CExcelExport(grid).BuildWorkbook(excel, &workbook, &error)) << error;
        return *workbook.Book();
    }

    CWNBFO& AddPart(const std::string& name, double total)
    {
        // The document's list owns the part through a unique_ptr, so the reference returned stays
        // valid as more parts are added.
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = name;
        // BillTotal() hands back a reference; the total is set here by hand, not summed from the
        // items.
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
        // E.g. 100 × 12.5 = 1250.
        q->m_dAmount = quantity * unitPrice;
        // The per-unit amounts FY1..FY6 make up the unit price.
        double* fees[6] = {&q->m_dLabourUnit, &q->m_dMaterialUnit, &q->m_dMachineUnit,
                           &q->m_dManageUnit, &q->m_dProfitUnit, &q->m_dRiskUnit};
        // The shares add up to 1, so the six amounts sum to the unit price: 50 splits into 15, 20,
        // 5, 5, 3 and 2.
        for (int i = 0; i < 6; ++i) *fees[i] = unitPrice * kShares[i];
        // Sheet 7 shows these rates as 12.00, 5.50 and 0.00.
        q->m_dManageRate = 12;
        q->m_dProfitRate = 5.5;
        q->m_dRiskRate = 0;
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
        // Each quota copies the item's quantity and unit price, so it amounts to as much as the
        // item; codes run 1010001, 1010002 and on.
        for (int i = 0; i < quotas; ++i)
            item->m_pQuotaItems.push_back(Quota("101000" + std::to_string(i + 1), "子目", quantity, unitPrice));
        SetItemFees(*item);
        // The item is set to point back at its part before it moves into the list; the move passes
        // the pointer, so the item keeps its address.
        item->m_pParentPart = &part;
        part.m_pBillItems.push_back(std::move(item));
        return *part.m_pBillItems.back();
    }

    // An item's per-unit amounts and component totals in the quotas' shares.
    static void SetItemFees(CQDXMO& item)
    {
        for (int f = 0; f < 6; ++f) {
            // Worked: an item of 100 at 13 gets unit amounts 3.90, 5.20, 1.30, 1.30, 0.78 and
            // 0.52, and component totals of 1300 times the same shares.
            item.m_dUnitFees[f] = item.m_dUnitPrice * kShares[f];
            item.m_totals.fee[f] = item.m_totals.amount * kShares[f];
        }
    }
    // In the order of the six fee fields filled in Quota; 0.3 + 0.4 + 0.1 + 0.1 + 0.06 + 0.04 = 1.
    static constexpr double kShares[6] = {0.3, 0.4, 0.1, 0.1, 0.06, 0.04};

    static std::unique_ptr<CXCLO> Material(const std::string& code, const std::string& name, const std::string& nature,
                                           double quantity, double price)
    {
        auto m = std::make_unique<CXCLO>();
        m->m_strCode = code;
        m->m_strName = name;
        // The spec takes the code's last character, so code must not be empty: substr from size()
        // - 1 of an empty string throws std::out_of_range.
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
        // Mode 0 is the bill-item sample and 1 the quota sample, as FillBillSample and
        // FillQuotaSample pass them.
        doc.m_nPricingMode = mode;
        doc.m_strProjectName = mode == 0 ? "示例工程(清单计价)" : "示例工程(定额计价)";
        // Texts starting with "=" or "+" check that the sheets keep them as text.
        doc.m_strOwnerUnit = "=A1*2 建设单位";
        doc.m_strTenderer = "岚澈建筑公司";
        doc.m_strAgentRep = "王中介";
        doc.m_strLegalRep = "李法人";
        doc.m_strCostEngineer = "张工 闽0001";
        doc.m_strDate = "20051031";
        doc.m_strAmountFormat = "%.2f";
        doc.m_bUseComputedCost = 1;
        // FillMeasuresAndPrograms overwrites this with the cost it sums.
        doc.m_dCostComputed = 12345.678;
    }

    // The sample priced by bill items: part 1 with items of 1, 3 and 0 quotas,
    // part 2 without items.
    void FillBillSample()
    {
        FillOverview(0);
        // 3034.79 is set, not summed: the three items amount to 120.5 × 3.456 + 12.5 × 200 + 0 =
        // 2916.448.
        CWNBFO& earth = AddPart("土石方工程", 3034.79);
        AddBillItem(earth, "010101001001", "平整场地", 120.5, 3.456, 1);
        AddBillItem(earth, "010101003001", "=A1*2 挖基础土方", 12.5, 200, 3);
        // An item with no quantity, price or quotas.
        AddBillItem(earth, "010103001001", "+FY1", 0, 0, 0);
        AddPart("砌筑工程", 0);
        doc.m_billTotals.amount = 3034.79;
        FillMaterials();
        FillMeasuresAndPrograms();
    }

    // The sample priced by quotas: part 1 with two quotas, part 2 without.
    void FillQuotaSample()
    {
        FillOverview(1);
        // Here the total matches its quotas: 100 × 12.5 + 0.5 × 3326.5 = 1250 + 1663.25 = 2913.25.
        CWNBFO& earth = AddPart("土石方工程", 2913.25);
        earth.m_pQuotaItems.push_back(Quota("1010001", "人工挖土方", 100, 12.5));
        earth.m_pQuotaItems.push_back(Quota("3020105", "=1+1", 0.5, 3326.5));
        AddPart("砌筑工程", 0);
        doc.m_billTotals.amount = 2913.25;
        FillMaterials();
        FillMeasuresAndPrograms();
    }

    // A measure(二) or sporadic item with its quotas.
    static std::unique_ptr<CQDXMO> Item(const std::string& name, const std::string& unit, double total, int quotas)
    {
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = "X" + name;  // never shown on the sheets
        item->m_strName = name;
        item->m_strUnit = unit;
        item->m_totals.amount = total;
        for (int i = 0; i < quotas; ++i)
            item->m_pQuotaItems.push_back(Quota("101100" + std::to_string(i + 1), "措施子目", 10.0 * (i + 1), total / quotas / (10.0 * (i + 1))));
        SetItemFees(*item);
        return item;
    }

    static std::unique_ptr<CZJO> ProgramRow(const std::string& code, const std::string& name, const std::string& text,
                                            double rate, double amount)
    {
        auto z = std::make_unique<CZJO>();
        z->m_strCode = code;
        z->m_strShownName = name;
        z->m_strShownText = text;
        z->m_dRate = rate;
        z->m_dValue = amount;
        return z;
    }

    // Measure(一) of the first part (the second has no elements), the
    // measure(二) and sporadic items and the four programs, as a
    // recalculation leaves them.
    void FillMeasuresAndPrograms()
    {
        // Needs at least one part, as front() reads the first.
        CWNBFO& first = *doc.m_pPartList.front();
        const double base = first.BillTotal();
        for (const auto& [name, rate] : {std::pair{"环境保护费", 0.5}, std::pair{"=WNBF*2 安全文明施工费", 2.125}}) {
            auto e = std::make_unique<CCSXMYS>();
            e->m_strName = name;
            e->m_dRate = rate;
            // Each element is its rate as a percentage of the first part's total: 3034.79 × 0.5% =
            // 15.17 and × 2.125% = 64.49, a subtotal of 79.66.
            e->m_dAmount = base * rate * 0.01;
            first.m_pMeasure1->m_dSubtotal += e->m_dAmount;
            first.m_pMeasure1->m_pElements.push_back(std::move(e));
        }
        doc.m_dMeasure1Total = first.m_pMeasure1->m_dSubtotal;

        doc.m_pMeasure2List.push_back(Item("脚手架", "项", 1500.4, 3));
        doc.m_pMeasure2List.push_back(Item("+FY1 模板", "m2", 0, 0));
        doc.m_pSporadicList.push_back(Item("零星砌体", "m3", 250.25, 1));
        // The list's address picks the totals it adds into; those grow with +=, so a second call
        // would count the items twice.
        for (auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList}) {
            CostVector& totals = list == &doc.m_pMeasure2List ? doc.m_measure2Totals : doc.m_sporadicTotals;
            for (const auto& item : *list) {
                totals.amount += item->m_totals.amount;
                for (int f = 0; f < 6; ++f) totals.fee[f] += item->m_totals.fee[f];
            }
        }

        // Measures (一) and (二) together.
        const double measures = doc.m_dMeasure1Total + doc.m_measure2Totals.amount;
        doc.m_pMeasureProg.push_back(ProgramRow("A1", "(一)措施项目(一)", "CSF", 0, doc.m_dMeasure1Total));
        doc.m_pMeasureProg.push_back(ProgramRow("A2", "(二)措施项目(二)", "+GCNST", 0, doc.m_measure2Totals.amount));
        doc.m_pOtherProg.push_back(ProgramRow("A1", "(一)预留金", "=A1*2", 0, 0));
        doc.m_pOtherProg.push_back(ProgramRow("A2", "(二)零星工作项目费", "GCLXF", 0, doc.m_sporadicTotals.amount));
        // 3.52% of the bill total, e.g. 3034.79 × 0.0352 = 106.82.
        doc.m_pFeeProg.push_back(ProgramRow("A1", "(一)社会保障费", "GCSTF*FL", 3.52, doc.m_billTotals.amount * 0.0352));
        const double fees = doc.m_pFeeProg.back()->m_dValue;
        // The cost adds bill, both measures, sporadic items and fees; the last cost row and
        // m_dCostComputed both carry it.
        const double cost = doc.m_billTotals.amount + measures + doc.m_sporadicTotals.amount + fees;
        doc.m_pCostProg.push_back(ProgramRow("A1", "一", "GCSTF", 0, doc.m_billTotals.amount));
        doc.m_pCostProg.push_back(ProgramRow("B1", "<1>其中人工费", "FY1S", 0, 0));
        doc.m_pCostProg.push_back(ProgramRow("A2", "二", "GCCSF+GCQTF+GCGF", 0, cost - doc.m_billTotals.amount));
        doc.m_pCostProg.push_back(ProgramRow("A3", "三 工程造价", "A1+A2", 0, cost));
        doc.m_dCostComputed = cost;
    }

    // Summaries of every nature; one material without quantity.
    void FillMaterials()
    {
        // Each of the grid's three lists gets its own materials; 钢筋 has an empty nature and 砂 a
        // quantity of 0.
        grid.m_pAllMaterials.push_back(Material("0101001", "水泥", "材料", 2.5, 3.333));
        grid.m_pAllMaterials.push_back(Material("0101002", "砂", "材料", 0, 45));
        grid.m_pAllMaterials.push_back(Material("0201001", "钢筋", "", 1.2, 3500));
        grid.m_pMainMaterials.push_back(Material("8000001", "铸铁管", "主材", 10, 85.5));
        grid.m_pEquipment.push_back(Material("9000001", "水泵", "设备", 1, 2400));
    }
};

}  // namespace excel_test

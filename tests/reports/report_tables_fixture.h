// A small priced project for the report tables, its figures set by hand as a
// recalculation would leave them, and a report settings file giving every
// table its column count. Two parts: 土建工程 with a bill item of three quota
// items and one without, 安装工程 with one bill item; a measure(二) item with
// a quota item, a sporadic item without; two rows per calculation program.
// Priced by quotas, the parts hold the same quota items directly.
#pragma once
#include <memory>
#include <string>

#include "../platform/temp_folder.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "platform/profile.h"
#include "pricing/xt_grid.h"
#include "reports/report_grid.h"
#include "reports/report_settings.h"

namespace report_fixture {

// Builds a quota whose six unit figures all come from one base (labour 1×, material 2×, machine
// 0.5×, manage 0.3×, profit 0.2×, risk 0.1×), which sum to 4.1× base and so equal the unit price;
// for 1-7, base 10.25 gives a unit price of 42.025 and an amount of 5.6 × 42.025.
inline std::unique_ptr<CQDDEO> Quota(const std::string& code, const std::string& name, const std::string& unit,
                                     double quantity, double base)
{
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = code;
    q->m_strName = name;
    q->m_strUnit = unit;
    q->m_dQuantity = quantity;
    q->m_dLabourUnit = base;
    q->m_dMaterialUnit = base * 2;
    q->m_dMachineUnit = base / 2;
    q->m_dManageUnit = base * 0.3;
    q->m_dProfitUnit = base * 0.2;
    q->m_dRiskUnit = base * 0.1;
    // The three rates are the same for every quota whatever its base, so table 103 shows 12.50 and
    // 1.50 under every quota's amounts.
    q->m_dManageRate = 12.5;
    q->m_dProfitRate = 7;
    q->m_dRiskRate = 1.5;
    q->m_dUnitPrice = base * 4.1;
    q->m_dAmount = quantity * q->m_dUnitPrice;
    return q;
}

// The six shares sum to exactly 1.0, so the unit fees add up to the unit price and the fee totals
// to the amount; 平整场地 gives 560 × 3.5 = 1960, with a first unit fee of 3.5 × 0.3 = 1.05.
inline std::unique_ptr<CQDXMO> Item(const std::string& code, const std::string& name, const std::string& unit,
                                    double quantity, double unitPrice)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_strCode = code;
    item->m_strName = name;
    item->m_strUnit = unit;
    item->m_dQuantity = quantity;
    item->m_dUnitPrice = unitPrice;
    item->m_totals.amount = quantity * unitPrice;
    const double shares[6] = {0.3, 0.4, 0.1, 0.1, 0.07, 0.03};
    for (int i = 0; i < 6; ++i) {
        item->m_dUnitFees[i] = unitPrice * shares[i];
        item->m_totals.fee[i] = item->m_totals.amount * shares[i];
    }
    return item;
}

// Nothing is derived here: rate and amount are stored as given and need not agree with any base.
inline std::unique_ptr<CCSXMYS> Element(const std::string& code, const std::string& name, double rate, double amount)
{
    auto e = std::make_unique<CCSXMYS>();
    e->m_strCode = code;
    e->m_strName = name;
    e->m_dRate = rate;
    e->m_dAmount = amount;
    return e;
}

// The stored and shown copies of name and text start out equal, so a test can change only the
// shown text and still keep the stored one.
inline std::unique_ptr<CZJO> ProgramRow(const std::string& code, const std::string& name, const std::string& text,
                                        double value)
{
    auto z = std::make_unique<CZJO>();
    z->m_strCode = code;
    z->m_strName = z->m_strShownName = name;
    z->m_strText = z->m_strShownText = text;
    z->m_dValue = value;
    return z;
}

// The price and quantity are given to three decimals where the tables round amounts to two, as
// with 12.345 × 122.4 = 1511.028.
inline std::unique_ptr<CXCLO> Material(const std::string& code, const std::string& name, const std::string& spec,
                                       const std::string& unit, double quantity, double price)
{
    auto m = std::make_unique<CXCLO>();
    m->m_strCode = code;
    m->m_strName = name;
    m->m_strSpec = spec;
    m->m_strUnit = unit;
    m->m_dQuantity = quantity;
    m->m_dPrice = price;
    m->m_dAmount = -1;  // rewritten by the tables
    return m;
}

// The tables' settings: named "岚澈报表", portrait, their column counts,
// titles "报表<id>", every column 60 wide, the name column 120.
inline std::string SettingsText()
{
    // Writes one section per table in ReportMap order, with CRLF line ends; a table's column count
    // sets how many 列N width keys follow, and only column 2 gets 120.
    std::string ini;
    for (const ReportInfo& r : ReportMap()) {
        if (!r.IsTable()) continue;  // covers: see CoverSection
        ini += "[" + r.Section() + "]\r\n";
        ini += "表名=岚澈报表\r\n纵向=1\r\n列数=" + std::to_string(r.columns) + "\r\n标题=报表" + std::to_string(r.id) + "\r\n";
        for (int c = 0; c < r.columns; ++c) ini += "列" + std::to_string(c) + "=" + (c == 2 ? "120" : "60") + "\r\n";
    }
    return ini;
}

// A cover section as an estimator lays it out: growing baselines, labels
// left of x 200, values to 600, suffixes after, on a page of nine columns
// that holds them.
inline std::string CoverSection(int id)
{
    // The section name is "WN00" followed by the id, so id 4 gives [WN004]; its page setup is
    // fixed at nine columns with an outer frame.
    std::string s = "[WN00" + std::to_string(id) + "]\r\n列数=9\r\n外边=1\r\n"
                    "标题N=黑体\r\n标题Y=100\r\n标题S=26\r\n标题B=1\r\n标题=投 标 总 价\r\n";
    // Each element adds five keys under its prefix: baseline Y, left 200, right 600, size 12 and
    // the label text.
    auto element = [&](const std::string& key, int y, const std::string& label) {
        s += key + "Y=" + std::to_string(y) + "\r\n" + key + "L=200\r\n" + key + "R=600\r\n" + key + "S=12\r\n" + key +
             "=" + label + "\r\n";
    };
    element("单位", 160, "建设单位:");
    element("名称", 200, "工程名称:");
    element("小写", 240, "投标总价(小写):");
    element("大写", 280, "(大写):");
    // Only cover 4 gets the second amount pair, which fits its baselines 310 and 330 between 280
    // and 360.
    if (id == 4) {
        element("小写1", 310, "其中安全文明(小写):");
        element("大写1", 330, "(大写)&:");
    }
    element("投标人", 360, "投 标 人:");
    s += "投标人盖章=(单位盖章)\r\n代表人0=法定代表人\r\n代表Y=385\r\n";
    element("代表人", 400, "或其委托代理人:");
    s += "代表人盖章=(签字或盖章)\r\n工程师0=造价工程师\r\n造价师Y=430\r\n";
    element("工程师", 460, "及注册证号:");
    s += "工程师盖章=(签字盖执业专用章)\r\n";
    element("编制时间", 520, "编制时间:");
    return s;
}

// The report grid keeps raw pointers to this World's own app, doc and calc members, so a World is
// used in place; a copy's grid would still point into the original.
struct World {
    TempFolder dir;
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    CXTGridCtrl calc;
    CReportGrid grid;

    // Pricing mode 1 means priced by quotas; it must be stored before FillProject, which reads it.
    explicit World(int pricingMode = 0, const std::string& amountFormat = "%.2f")
    {
        dir.Write("报表设置.ini", SettingsText());
        app.m_strReportIniPath = dir.File("报表设置.ini");
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
        grid.m_pCalcGrid = &calc;
        doc.m_strProjectName = "报表测试工程";
        doc.m_nPricingMode = pricingMode;
        doc.m_strAmountFormat = amountFormat;
        FillProject();
        FillMaterials();
    }

    void FillProject()
    {
        // By quotas, the first item's three quotas move to the part itself, and both bill items
        // are dropped at the end of scope, so the part holds quotas but no bill items.
        const bool quotas = doc.m_nPricingMode == 1;
        auto civil = std::make_unique<CWNBFO>();
        civil->m_strName = "土建工程";
        auto a = Item("010101001001", "平整场地", "m2", 560, 3.5);
        a->m_pQuotaItems.push_back(Quota("1-7", "人工平整场地", "100m2", 5.6, 10.25));
        a->m_pQuotaItems.push_back(Quota("1-4", "人工挖土方一二类土", "100m3", 3.2, 20.5));  // 18 bytes: wraps
        a->m_pQuotaItems.push_back(Quota("1-6", "回填土夯填", "100m3", 1.8, 5.125));
        auto b = Item("010103001001", "土(石)方回填", "m3", 180, 26.75);
        if (quotas) {
            for (auto& q : a->m_pQuotaItems) civil->m_pQuotaItems.push_back(std::move(q));
        } else {
            civil->m_pBillItems.push_back(std::move(a));
            civil->m_pBillItems.push_back(std::move(b));
        }
        // The part total is 560 × 3.5 + 180 × 26.75 = 1960 + 4815 = 6775.5, set by hand the same
        // in both modes.
        civil->BillTotal() = 6775.5;
        civil->m_pMeasure1->m_dSubtotal = 271.02;
        civil->m_pMeasure1->m_pElements.push_back(Element("1", "安全文明施工费", 2.5, 169.39));
        civil->m_pMeasure1->m_pElements.push_back(Element("2", "小计", 1, 67.76));      // named like a total
        civil->m_pMeasure1->m_pElements.push_back(Element("3", "土建工程", 0.5, 33.88));  // named like its part
        doc.m_pPartList.push_back(std::move(civil));

        auto install = std::make_unique<CWNBFO>();
        install->m_strName = "安装工程";
        auto c = Item("030801001001", "镀锌钢管DN25螺纹连接(含管件安装及水压试验)", "m", 120, 48.5);  // 43 bytes
        c->m_pQuotaItems.push_back(Quota("3-1002", "镀锌钢管螺纹连接DN25(室内给水)", "10m", 12, 100.5));  // 30 bytes
        // The pipe item has only one quota, so moving its front is enough; the item itself is then
        // dropped.
        if (quotas)
            install->m_pQuotaItems.push_back(std::move(c->m_pQuotaItems.front()));
        else
            install->m_pBillItems.push_back(std::move(c));
        // 120 × 48.5 = 5820. The project totals below add up the two parts: 6775.5 + 5820 =
        // 12595.5 and 271.02 + 116.4 = 387.42.
        install->BillTotal() = 5820;
        install->m_pMeasure1->m_dSubtotal = 116.4;
        install->m_pMeasure1->m_pElements.push_back(Element("1", "安全文明施工费", 2, 116.4));
        doc.m_pPartList.push_back(std::move(install));
        doc.m_billTotals.amount = 12595.5;
        doc.m_dMeasure1Total = 387.42;

        // Each amount is quantity × unit price: 1 × 1530.5 for the scaffold and 10 × 45.25 = 452.5
        // for the sporadic labour.
        auto m2 = Item("1", "脚手架", "项", 1, 1530.5);
        m2->m_pQuotaItems.push_back(Quota("1-1001", "外脚手架", "100m2", 3, 49.75));
        doc.m_pMeasure2List.push_back(std::move(m2));
        doc.m_measure2Totals.amount = 1530.5;
        doc.m_pSporadicList.push_back(Item("1", "零星用工", "工日", 10, 45.25));
        doc.m_sporadicTotals.amount = 452.5;

        // The program values agree with the totals above; the cost is 12595.5 + 387.42 + 1530.5 +
        // 452.5 + 494.46 + 19.78 = 15480.16, and the entered figure differs from it by the cents.
        doc.m_pMeasureProg.push_back(ProgramRow("A1", "1  措施项目费(一)", "措施(一)合计", 387.42));
        doc.m_pMeasureProg.push_back(ProgramRow("A2", "2  措施项目费(二)", "措施(二)合计+工程实体费*0.0001", 1530.5));
        doc.m_pOtherProg.push_back(ProgramRow("A1", "1  预留金", "0", 0));
        doc.m_pOtherProg.push_back(ProgramRow("A2", "2  零星工作项目费", "零星项目费", 452.5));
        doc.m_pFeeProg.push_back(ProgramRow("A1", "1  社会保障费", "(分部分项+措施)*3.5%", 494.46));
        doc.m_pFeeProg.push_back(ProgramRow("A2", "2  定额测定费", "(分部分项+措施)*0.14%", 19.78));
        doc.m_pCostProg.push_back(ProgramRow("A1", "1  分部分项工程费", "工程实体费", 12595.5));
        doc.m_pCostProg.push_back(ProgramRow("A2", "2  含税工程造价", "A1+措施项目费+其他项目费+规费", 15480.16));
        doc.m_dCostComputed = 15480.16;
        doc.m_dCostEntered = 15480;
    }

    // The calculation grid's summaries as the collection leaves them; one
    // material has no price and one no quantity.
    void FillMaterials()
    {
        // Each list owns its records, and the code maps hold non-owning pointers to them. The main
        // material is a separate object with the same code as the one in the all-materials list,
        // so each table writes back its own amount.
        auto& all = calc.m_pAllMaterials;
        all.push_back(Material("0101001", "水泥", "32.5级", "t", 12.125, 320));
        all.push_back(Material("0401031", "中砂", "", "m3", 30.5, 0));
        all.push_back(Material("0403043", "碎石", "5~40mm", "m3", 0, 55));
        all.push_back(Material("1101021", "镀锌钢管", "DN25", "m", 122.4, 12.345));
        calc.m_pMainMaterials.push_back(Material("1101021", "镀锌钢管", "DN25", "m", 122.4, 12.345));
        calc.m_pEquipment.push_back(Material("9001001", "水泵", "IS50-32-125", "台", 2, 1850));
        for (auto* list : {&calc.m_pAllMaterials, &calc.m_pMainMaterials, &calc.m_pEquipment})
            for (auto& m : *list) {
                // The map is chosen by comparing the list's address with each of the three lists.
                auto& map = list == &calc.m_pAllMaterials    ? calc.m_mapAllMaterials
                            : list == &calc.m_pMainMaterials ? calc.m_mapMainMaterials
                                                             : calc.m_mapEquipment;
                // Only records present now are mapped, so a material pushed later is in its list
                // but not in any map.
                map[m->m_strCode] = m.get();
            }
    }

    // Shows a report as the print master does.
    void Show(int id, int riskColumn = 0)
    {
        // Every call reads the settings file again and sets every field before Build, so one World
        // can show several tables in turn; a risk column flag of 0 gives the risk columns zero
        // width.
        grid.m_nReportId = id;
        grid.m_strSection = ReportSection(id);
        const ReportEntry e = ReadReportEntry(id, CProfileFile(app.m_strReportIniPath));
        grid.m_nColumnCount = e.columns;
        grid.m_strTitle = e.title;
        grid.m_bRiskColumn = riskColumn;
        grid.Build();
    }
};

}  // namespace report_fixture

// price_project: opens a project without a window (or makes a new one from the
// start-up folder's default tables), recalculates it from the libraries of a
// start-up folder and prints, as tab-separated text: every part, bill item and
// quota item with its unit values, unit price and amount and the bill totals;
// the measure(一) rows; the measure(二) and sporadic items like the bill with
// GCNST and GCLXF; the rows of the four calculation programs; the system
// variables and the project cost; then the three material summaries as the
// material quotation tab shows them, each row behind the name of its list.
// With --export it also writes the project's workbook, as the export command
// does, without a dialog and without opening it.
//   price_project <start-up folder> <project.vq5> [--password N] [--export <file.xlsx>]
//   price_project <start-up folder> --new [--export <file.xlsx>]
//   price_project <start-up folder> --prov-quotas
//       each provincial supplementary quota as its window prices it
//   price_project <start-up folder> --quota-library S
//       S the speciality's number, 1 to 6 (土建, 装饰, 安装, 市政, 园林, 修缮);
//       the records of speciality S's library file beside each catalogue
//       node's stored offset; a node whose offset reaches no record of its
//       code is marked MISS
//   price_project <start-up folder> --semi-finished
//       each semi-finished product as its window prices it, with its
//       components (code, content, catalogue price; "-" for an unknown code)
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "excel/excel_export.h"
#include "libraries/quota_windows.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "model/application.h"
#include "model/catalogue_records.h"
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "pricing/headless_frame.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "pricing/system_variables.h"
#include "pricing/xt_grid.h"
#include "tool_options.h"

namespace {

struct Printer {
    const CKORVANTEDoc& doc;

    std::string Amount(double value) const { return FormatAmount(doc.m_strAmountFormat, value); }

    static void Row(const std::vector<std::string>& cells)
    {
        for (std::size_t i = 0; i < cells.size(); ++i) std::cout << (i ? "\t" : "") << cells[i];
        std::cout << "\n";
    }

    // Sums (parts and the project): fee amounts, main material and equipment
    // amounts and the total, in the project's amount format.
    void Totals(const char* kind, const std::string& code, const std::string& name, const CostVector& c) const
    {
        std::vector<std::string> cells{kind, code, name, "", ""};
        for (double fee : c.fee) cells.push_back(Amount(fee));
        cells.push_back(Amount(c.mainMaterial));
        cells.push_back(Amount(c.equipment));
        cells.push_back("");
        cells.push_back(Amount(c.amount));
        Row(cells);
    }

    void Item(const CQDXMO& item) const
    {
        std::vector<std::string> cells{"清单", item.m_strCode, item.m_strName, item.m_strUnit,
                                       FormatFixed(item.m_dQuantity, 3)};
        for (double fee : item.m_dUnitFees) cells.push_back(FormatFixed(fee, 3));
        const double q = item.m_dQuantity;
        cells.push_back(FormatFixed(q != 0 ? item.m_totals.mainMaterial / q : 0, 3));
        cells.push_back(FormatFixed(q != 0 ? item.m_totals.equipment / q : 0, 3));
        cells.push_back(FormatFixed(item.m_dUnitPrice, 2));
        cells.push_back(Amount(item.m_totals.amount));
        Row(cells);
    }

    // Tab 3: each part's caption, its elements (code, name, base, rate,
    // amount), 小计; then 措施(一)总计.
    void Measure1() const
    {
        Row({"措施(一)"});
        for (const auto& part : doc.m_pPartList) {
            Row({"", "", part->m_strName});
            for (const auto& e : part->m_pMeasure1->m_pElements)
                Row({"", e->m_strCode, e->m_strName, Amount(part->BillTotal()), FormatFixed(e->m_dRate, 2),
                     Amount(e->m_dAmount)});
            Row({"", "", "小计", "", "", Amount(part->m_pMeasure1->m_dSubtotal)});
        }
        Row({"", "", "措施(一)总计", "", "", Amount(doc.m_dMeasure1Total)});
    }

    // Tabs 4 and 6 as the bill: items with their quotas, then the group total.
    void ItemTable(const char* caption, const OwningList<CQDXMO>& items, const char* code,
                   const CostVector& totals) const
    {
        Row({caption});
        for (const auto& item : items) {
            Totals("项目", item->m_strCode, item->m_strName, item->m_totals);
            for (const auto& quota : item->m_pQuotaItems) Quota(*quota);
        }
        Totals(code, "", caption, totals);
    }

    static void Quota(const CQDDEO& q)
    {
        Row({"定额", q.m_strCode, q.m_strName, q.m_strUnit, FormatFixed(q.m_dQuantity, 3),
             FormatFixed(q.m_dLabourUnit, 3), FormatFixed(q.m_dMaterialUnit, 3), FormatFixed(q.m_dMachineUnit, 3),
             FormatFixed(q.m_dManageUnit, 3), FormatFixed(q.m_dProfitUnit, 3), FormatFixed(q.m_dRiskUnit, 3),
             FormatFixed(q.m_dMainMaterialUnit, 3), FormatFixed(q.m_dEquipmentUnit, 3),
             FormatFixed(q.m_dUnitPrice, 2), FormatFixed(q.m_dAmount, 2)});
    }
};

int Usage()
{
    std::cerr << "usage: price_project <start-up folder> <project.vq5> [--password N] [--export <file.xlsx>]\n"
                 "       price_project <start-up folder> --new [--export <file.xlsx>]\n"
                 "       price_project <start-up folder> --prov-quotas\n"
                 "       price_project <start-up folder> --quota-library S   (S: 1 to 6)\n"
                 "       price_project <start-up folder> --semi-finished\n";
    return 2;
}

int PrintProvQuotas(SystemLibraries& libs)
{
    ScriptedPrompts prompts;
    CProvQuotaLibDlg window(prompts, libs);
    Printer::Row({"code", "name", "FY1", "FY2", "FY3", "FY4", "FY5", "FY6", "ZC", "SB", "direct", "ZHDJ"});
    for (const auto& q : libs.m_pProvQuotaList) {
        window.AnalyseUnitPrice(*q);
        Printer::Row({q->m_strCode, q->m_strName, FormatFixed(q->m_dLabourUnit, 2), FormatFixed(q->m_dMaterialUnit, 2),
                      FormatFixed(q->m_dMachineUnit, 2), FormatFixed(q->m_dManageUnit, 2),
                      FormatFixed(q->m_dProfitUnit, 2), FormatFixed(q->m_dRiskUnit, 2),
                      FormatFixed(q->m_dMainMaterialUnit, 2), FormatFixed(q->m_dEquipmentUnit, 2),
                      FormatFixed(q->m_dDirectUnit, 2), FormatFixed(q->m_dUnitPrice, 2)});
    }
    return 0;
}

int PrintSemiFinished(SystemLibraries& libs)
{
    ScriptedPrompts prompts;
    CSemiFinishedLibDlg window(prompts, libs);
    Printer::Row({"code", "name", "unit", "price"});
    for (const auto& p : libs.m_pSemiFinishedLib) {
        window.PriceProduct(*p);
        Printer::Row({p->m_strCode, p->m_strName, p->m_strUnit, FormatFixed(p->m_dPrice, 2)});
        for (const auto& part : p->m_pComponents) {
            const auto found = libs.m_mapMaterials.find(part->m_strCode);
            const bool known = found != libs.m_mapMaterials.end() && found->second;
            Printer::Row({"", part->m_strCode, FormatFixed(part->m_dContent, 5),
                          known ? FormatFixed(found->second->m_dPrice, 2) : "-"});
        }
    }
    return 0;
}

int PrintQuotaLibrary(SystemLibraries& libs, int speciality)
{
    const std::string name = QuotaLibraryFileName(speciality);
    CMLO* branch = SpecialityBranch(*libs.m_pQuotaCatalogue, speciality);
    RawFile file;
    if (name.empty() || !file.Open(FindFileNoCase(libs.LibDir(), name))) {
        std::cerr << "price_project: cannot open the library of speciality " << speciality << "\n";
        return 1;
    }
    std::map<std::int64_t, std::string> codeAt;
    file.ReadInt32();
    const std::int32_t count = file.ReadInt32();
    Printer::Row({"kind", "offset", "code", "name", "unit", "fee category", "lines"});
    for (std::int32_t i = 0; i < count && !file.Failed(); ++i) {
        const std::int64_t offset = file.Position();
        CQDDEO q;
        if (!ReadQuotaLibraryRecord(file, q, libs.m_mapSemiFinished)) {
            std::cerr << "price_project: " << name << " is damaged at byte " << offset << "\n";
            break;
        }
        codeAt[offset] = q.m_strCode;
        std::string lines;
        for (const auto& sub : q.m_pSubLines) {
            if (const auto* z = dynamic_cast<const CQDZMO*>(sub.get()))
                lines += (lines.empty() ? "" : " ") + z->m_strCode + "=" + FormatFixed(z->m_dContent, 5);
            else if (const auto* h = dynamic_cast<const CHLO*>(sub.get()))
                lines += (lines.empty() ? "" : " ") + h->m_strCode + "=" + FormatFixed(h->m_dContent, 5) + "(半成品)";
        }
        Printer::Row({"record", std::to_string(offset), q.m_strCode, q.m_strName, q.m_strUnit, q.m_strFeeCategory,
                      lines});
    }
    if (!branch) return 0;
    ForEachCatalogueNode(*branch, [&](CMLO& n) {
        if (!(n.m_nKind & 8)) return;
        const auto found = codeAt.find(n.m_nOffset);
        const bool hit = found != codeAt.end() && found->second == n.m_strCode;
        Printer::Row({"node", std::to_string(n.m_nOffset), n.m_strCode, n.m_strName, "", "", hit ? "" : "MISS"});
    });
    return 0;
}

// "the speciality's number, 1 土建, 2 装饰, …", as a refusal names them.
std::string SpecialityNumbers()
{
    std::string text = "the speciality's number,";
    for (int s = 1; s <= kSpecialityCount; ++s)
        text += std::string(s > 1 ? "," : "") + " " + std::to_string(s) + " " + SpecialityName(s);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    // An empty or missing speciality is told the numbers as a wrong one is.
    const std::string specialityNumbers = SpecialityNumbers();
    ToolArguments args;
    std::string error;
    if (!ReadToolArguments(argc, argv, 1,
                           {{"--new"}, {"--password", "the project's password"}, {"--export", "the workbook file"},
                            {"--prov-quotas"}, {"--semi-finished"}, {"--quota-library", specialityNumbers.c_str()}},
                           "where a folder or project is named; name the start-up folder and the project", &args,
                           &error)) {
        std::cerr << "price_project: " << error << "\n";
        return 2;
    }
    if (args.positional.empty() || args.positional.size() > 2) return Usage();
    const std::string root = args.positional[0];
    const std::string path = args.positional.size() > 1 ? args.positional[1] : std::string();
    const std::string password = args.Value("--password");
    const std::string exportPath = args.Value("--export");
    const bool provQuotas = args.Has("--prov-quotas");
    const bool semiFinished = args.Has("--semi-finished");
    const bool newProject = args.Has("--new");
    int librarySpeciality = 0;
    if (args.Has("--quota-library")) {
        // The speciality's number, as the libraries and projects store it.
        const std::string value = args.Value("--quota-library");
        if (value.size() != 1 || value[0] < '1' || value[0] > '0' + kSpecialityCount) {
            std::cerr << "price_project: --quota-library " << value << ": give " << SpecialityNumbers() << "\n";
            return 2;
        }
        librarySpeciality = value[0] - '0';
    }
    const bool libraryOnly = provQuotas || semiFinished || librarySpeciality != 0;
    if ((path.empty() && !libraryOnly && !newProject) || (newProject && !path.empty())) return Usage();

    CKORVANTEApp app;
    app.InitFolders(root);
    HeadlessFrame frame;  // messages to stderr
    frame.onMessage = [](const std::string& text) { std::cerr << text << "\n"; };
    frame.libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
    for (const std::string& message : frame.libs.LoadAll()) std::cerr << message << "\n";
    if (provQuotas) return PrintProvQuotas(frame.libs);
    if (semiFinished) return PrintSemiFinished(frame.libs);
    if (librarySpeciality != 0) return PrintQuotaLibrary(frame.libs, librarySpeciality);

    CKORVANTEDoc doc;
    doc.m_env.app = &app;
    doc.m_env.libs = &frame.libs;
    if (newProject) {
        // A new project as File New makes it; without prompts it stays unsaved.
        app.m_bSkipFirstNew = 0;
        doc.OnNewDocument();
    } else if (!doc.LoadFile(path, &error)) {
        std::cerr << "price_project: " << path << ": " << error << "\n";
        return 1;
    }
    if (!doc.InfoPriceProblem().empty()) std::cerr << doc.InfoPriceProblem() << "\n";
    // A protected project opens here only with its password, as in the program.
    if (doc.m_nPassword != 0 && password != std::to_string(doc.m_nPassword)) {
        std::cerr << "price_project: " << path << ": wrong or missing --password\n";
        return 1;
    }

    CXTGridCtrl grid;
    grid.m_pApp = &app;
    grid.m_pDoc = &doc;
    grid.m_pFrame = &frame;
    grid.RebuildBillCodeMap();
    grid.RecalculateProject();
    // What the window tells of the settings' rates when the project opens.
    if (const std::string told = UntoldUnsetRates(doc, ReadStatutoryRates(doc, app.m_strIniPath), doc.m_toldRates);
        !told.empty())
        std::cerr << told << "\n";
    // The material summaries, as printing and the export collect them.
    grid.CollectMaterialSummaries();
    if (!exportPath.empty()) {
        if (!CExcelExport(grid).ExportToFile(exportPath, &error)) {
            std::cerr << "price_project: " << error << "\n";
            return 1;
        }
    }

    Printer out{doc};
    Printer::Row({"kind", "code", "name", "unit", "quantity", "FY1", "FY2", "FY3", "FY4", "FY5", "FY6", "ZC", "SB",
                  "ZHDJ", "amount"});
    const bool quotaPricing = doc.m_nPricingMode == 1;
    for (const auto& part : doc.m_pPartList) {
        out.Totals("部分", part->m_strNumber, part->m_strName, part->m_totals);
        if (quotaPricing) {
            for (const auto& quota : part->m_pQuotaItems) Printer::Quota(*quota);
            continue;
        }
        for (const auto& item : part->m_pBillItems) {
            out.Item(*item);
            for (const auto& quota : item->m_pQuotaItems) Printer::Quota(*quota);
        }
    }
    out.Totals("工程", "", doc.m_strProjectName, doc.m_billTotals);
    out.Measure1();
    out.ItemTable("措施(二)", doc.m_pMeasure2List, "GCNST", doc.m_measure2Totals);
    out.ItemTable("零星项目", doc.m_pSporadicList, "GCLXF", doc.m_sporadicTotals);
    const std::pair<const char*, const OwningList<CZJO>*> programs[] = {
        {"措施项目", &doc.m_pMeasureProg}, {"其他项目", &doc.m_pOtherProg},
        {"规费项目", &doc.m_pFeeProg}, {"工程造价", &doc.m_pCostProg}};
    for (const auto& [caption, rows] : programs) {
        Printer::Row({caption});
        for (const auto& row : *rows)
            Printer::Row({row->m_strCode, row->m_strShownName, row->m_strFormula, row->m_strShownText,
                          grid.ProgramValueText(*row)});
    }
    Printer::Row({"系统变量"});
    for (const auto& [code, value] : SystemVariableValues(doc, app.m_strIniPath))
        Printer::Row({code, FormatFixed(value, 4)});
    Printer::Row({"工程造价", out.Amount(doc.m_dCostComputed)});

    // Tab 10 in its three modes.
    grid.m_nCurTab = kTabMaterialPrices;
    const char* lists[] = {"工程材料", "主要材料", "设备"};
    for (int mode = 0; mode < 3; ++mode) {
        grid.m_nQuoteMode = mode;
        if (!grid.RefreshTable()) return 1;
        for (int r = mode == 0 ? 0 : 1; r < grid.GetRowCount(); ++r) {
            std::vector<std::string> cells{r == 0 ? "材料报价" : lists[mode]};
            for (int c = 0; c < grid.GetColumnCount(); ++c) cells.push_back(grid.GetItemText(r, c));
            Printer::Row(cells);
        }
    }
    return 0;
}

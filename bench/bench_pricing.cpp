// The pricing engine on a generated project of 2,000 bill items with 5 quota
// items of 8 resource lines each: a full recalculation of the bill table, its
// build headless and in a shown grid view, and one typed quantity, as a
// figure and as a formula, with the updates of its item, part and project
// totals; with 100 measure(二) and 100 sporadic items of 5 quotas and the
// four calculation programs, the whole project's recalculation, the cost
// chain and an edit of the cost table; the project view's 增加定额, 删除子目 and
// 定额换算 on the bill table; the material summaries and the full
// recalculation before printing and the export.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "big_project.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "pricing/headless_frame.h"
#include "platform/widgets/grid_view.h"
#include "platform/text.h"
#include "platform/prompts.h"
#include "pricing/project_view_commands.h"
#include "pricing/quota_convert_dlg.h"
#include "pricing/xt_grid.h"
#include "qt_bench_main.h"

namespace {

constexpr int kParts = 10;
constexpr int kItemsPerPart = 200;
constexpr int kQuotasPerItem = 5;
constexpr int kLinesPerQuota = 8;

// A settings ini like the start-up folder's: the statutory rates the cost
// chain reads at every evaluation, among the other sections.
std::string WriteSettingsIni()
{
    const std::string path = (std::filesystem::temp_directory_path() / "kv_bench_settings.ini").string();
    std::string text = "[配置]\n版本=20040518\n用户=管理员\n\n[劳保费用]\n不计=0\n甲类=3.55\n乙类=2.80\n\n"
                       "[定额测定费]\n福州厦门漳州泉州莆田=0.14\n\n[税金]\n";
    for (int year = 2004; year <= 2040; ++year)
        for (const char* area : {"市区=3.48", "县城乡镇=3.41", "其他地区=3.28"})
            text += std::to_string(year) + area + "\n";
    std::ofstream(path, std::ios::binary) << Utf8ToGbk(text);
    return path;
}

struct Project {
    CKORVANTEDoc doc;
    HeadlessFrame frame;
    CXTGridCtrl grid;
    CKORVANTEApp app;

    explicit Project(bool expanded)
    {
        grid.m_pDoc = &doc;
        grid.m_pFrame = &frame;
        app.m_strIniPath = WriteSettingsIni();
        grid.m_pApp = &app;
        doc.m_strTaxArea = "2026市区";
        big_project::AddRate(doc, kRateCivil, "建筑二类", 6.5, "FY1+FY2+FY3");
        big_project::AddRate(doc, kRateProfit, "利润二类", 4.5, "FY1+FY2+FY3+FY4");
        big_project::AddRate(doc, kRateProfit, "利润三类", 4.0, "FY1+FY2+FY3+FY4");
        doc.m_dRiskRate = 1;
        const char* categories[] = {"人工", "材料", "材料", "材料", "材料", "机械", "机械", "材料"};
        for (int m = 0; m < 40; ++m) {
            auto material = std::make_unique<CXCLO>();
            material->m_strCode = (m < 5 ? "0100" : "0500") + std::to_string(m);
            material->m_strCategory = categories[m % 8];
            material->m_dPrice = material->m_dBasePrice = 1.5 + m * 3.25;
            frame.libs.m_mapSelfMaterials[material->m_strCode] = material.get();
            frame.libs.m_pSelfMaterialList.push_back(std::move(material));
        }
        int serial = 0;
        for (int p = 0; p < kParts; ++p) {
            auto part = std::make_unique<CWNBFO>();
            part->m_strName = "部分" + std::to_string(p + 1);
            part->m_nKind = expanded ? 1 : 0;
            for (int i = 0; i < kItemsPerPart; ++i) {
                auto item = std::make_unique<CQDXMO>();
                item->m_strCode = "010101001" + std::to_string(100 + i % 900);
                item->m_strQuantityExpr = std::to_string(10 + i % 7);
                item->m_nKind = expanded ? 1 : 0;
                item->m_pParentPart = part.get();
                for (int q = 0; q < kQuotasPerItem; ++q) {
                    auto quota = std::make_unique<CQDDEO>();
                    quota->m_strCode = "1" + std::to_string(10000 + serial % 500);
                    quota->m_strQuantityExpr = std::to_string(1 + serial % 13) + ".25";
                    quota->m_strFeeCategory = "建筑二类";
                    quota->m_pParentItem = item.get();
                    for (int l = 0; l < kLinesPerQuota; ++l) {
                        auto line = std::make_unique<CQDZMO>();
                        line->m_strCode = frame.libs.m_pSelfMaterialList[static_cast<std::size_t>((serial + l * 5) % 40)]->m_strCode;
                        line->m_dContent = 0.125 * (1 + (serial + l) % 11);
                        if (l == 4) line->m_strNature = "主材";
                        quota->m_pSubLines.push_back(std::move(line));
                    }
                    ++serial;
                    item->m_pQuotaItems.push_back(std::move(quota));
                }
                part->m_pBillItems.push_back(std::move(item));
            }
            doc.m_pPartList.push_back(std::move(part));
        }
    }

    // 100 measure(二) and 100 sporadic items of 5 quotas, measure(一) elements
    // in every part and four calculation programs of 12 rows.
    void AddMeasuresAndPrograms()
    {
        int serial = 0;
        for (auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList}) {
            for (int i = 0; i < 100; ++i) {
                auto item = std::make_unique<CQDXMO>();
                item->m_strCode = std::to_string(i + 1);
                for (int q = 0; q < kQuotasPerItem; ++q) {
                    auto quota = std::make_unique<CQDDEO>();
                    quota->m_strCode = "1" + std::to_string(10000 + serial % 500);
                    quota->m_strQuantityExpr = std::to_string(1 + serial % 9) + ".5";
                    quota->m_strFeeCategory = "建筑二类";
                    quota->m_pParentItem = item.get();
                    for (int l = 0; l < kLinesPerQuota; ++l) {
                        auto line = std::make_unique<CQDZMO>();
                        line->m_strCode = frame.libs.m_pSelfMaterialList[static_cast<std::size_t>((serial + l * 3) % 40)]->m_strCode;
                        line->m_dContent = 0.25 * (1 + (serial + l) % 7);
                        quota->m_pSubLines.push_back(std::move(line));
                    }
                    ++serial;
                    item->m_pQuotaItems.push_back(std::move(quota));
                }
                list->push_back(std::move(item));
            }
        }
        for (auto& part : doc.m_pPartList) {
            for (int e = 0; e < 10; ++e) {
                auto element = std::make_unique<CCSXMYS>();
                element->m_strCode = std::to_string(e + 1);
                element->m_strName = "措施" + std::to_string(e + 1);
                element->m_dRate = 0.5 + e * 0.25;
                part->m_pMeasure1->m_pElements.push_back(std::move(element));
            }
        }
        const char* formulas[] = {"GCSTF*0.02", "GCNST*0.015", "CSF+GCLXF", "FY1*0.1", "RGYL*2.5", "ZCF+SBF"};
        for (auto* program : {&doc.m_pMeasureProg, &doc.m_pOtherProg, &doc.m_pFeeProg, &doc.m_pCostProg}) {
            program->clear();
            for (int r = 0; r < 12; ++r) {
                auto row = std::make_unique<CZJO>();
                const char level = r % 4 == 0 ? 'A' : (r % 4 == 3 ? 'C' : 'B');
                row->m_strCode = std::string{level, static_cast<char>('1' + r / 4)};
                row->m_strName = "BH费用";
                row->m_strFormula = r % 4 == 0 ? "B1+B2+GCCSF+GCQTF+GCGFF" : formulas[r % 6];
                row->m_strText = row->m_strFormula;
                program->push_back(std::move(row));
            }
        }
    }

    // The bill table on screen, as its build writes it.
    void ShowBill()
    {
        grid.m_nCurTab = kTabBill;
        grid.RefreshTable();
        if (grid.GetRowCount() > 1) return;
        grid.ZeroBillDocTotals();
        for (auto& part : doc.m_pPartList) {
            grid.WritePartRow(grid.GetRowCount() - 1, *part, true);
            grid.AddPartToDoc(*part);
        }
        grid.RenumberRows();
    }
};

void BM_FullRecalculation(benchmark::State& state)
{
    Project project(false);
    for (auto _ : state) {
        project.grid.RecalculateBillTable();
        benchmark::DoNotOptimize(project.doc.m_billTotals.amount);
    }
    state.counters["quotas"] = kParts * kItemsPerPart * kQuotasPerItem;
}
BENCHMARK(BM_FullRecalculation)->Unit(benchmark::kMillisecond);

void BM_BillTableBuild(benchmark::State& state)
{
    Project project(true);
    for (auto _ : state) {
        project.ShowBill();
        benchmark::DoNotOptimize(project.grid.GetRowCount());
    }
}
BENCHMARK(BM_BillTableBuild)->Unit(benchmark::kMillisecond);

// The same build with the grid shown in its view (offscreen): every bill item
// row moves the focus, and the view must not scroll once per row.
void BM_BillTableBuildShown(benchmark::State& state)
{
    Project project(false);
    for (auto& part : project.doc.m_pPartList) part->m_nKind = 1;  // items shown, quotas not
    CGridView view(&project.grid);
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        project.ShowBill();
        QCoreApplication::processEvents();  // the view takes the rows
        benchmark::DoNotOptimize(view.GridModel()->rowCount());
    }
    state.counters["rows"] = project.grid.GetRowCount();
}
BENCHMARK(BM_BillTableBuildShown)->Unit(benchmark::kMillisecond);

// The bill table of the expanded project on screen and a quota in the middle
// of its last part, whose edits the item, part and project totals all follow.
struct TypedQuota {
    Project project{true};
    CQDDEO* quota = nullptr;
    int row = 0;
    TypedQuota()
    {
        project.ShowBill();
        CWNBFO& part = *project.doc.m_pPartList.back();
        quota = part.m_pBillItems[kItemsPerPart / 2]->m_pQuotaItems[2].get();
        row = project.grid.FindRecordRow(quota);
    }
};

void BM_TypedQuantityEdit(benchmark::State& state)
{
    TypedQuota typed;
    int n = 0;
    for (auto _ : state) {
        typed.quota->m_strQuantityExpr = std::to_string(1 + (++n % 50)) + ".5";
        typed.project.grid.RepriceQuotaRow(typed.row, *typed.quota);
        benchmark::DoNotOptimize(typed.project.doc.m_billTotals.amount);
    }
}
BENCHMARK(BM_TypedQuantityEdit)->Unit(benchmark::kMicrosecond);

// The same quantity typed as a formula, as the grid's end of edit hands it to
// the bill table: the text is read as an amount and evaluated before the
// quota, its item, part and project totals follow.
void BM_TypedQuantityFormula(benchmark::State& state)
{
    TypedQuota typed;
    int n = 0;
    for (auto _ : state) {
        typed.project.grid.ApplyBillEdit(typed.row, 4, "(" + std::to_string(1 + (++n % 50)) + ".5+0.25)*2");
        benchmark::DoNotOptimize(typed.project.doc.m_billTotals.amount);
    }
}
BENCHMARK(BM_TypedQuantityFormula)->Unit(benchmark::kMicrosecond);

void BM_RecalculateProject(benchmark::State& state)
{
    Project project(false);
    project.AddMeasuresAndPrograms();
    for (auto _ : state) {
        project.grid.RecalculateProject();
        benchmark::DoNotOptimize(project.doc.m_dCostComputed);
    }
}
BENCHMARK(BM_RecalculateProject)->Unit(benchmark::kMillisecond);

void BM_UpdateProjectCost(benchmark::State& state)
{
    Project project(false);
    project.AddMeasuresAndPrograms();
    project.grid.RecalculateProject();
    for (auto _ : state) {
        project.grid.UpdateProjectCost();
        benchmark::DoNotOptimize(project.doc.m_dCostComputed);
    }
}
BENCHMARK(BM_UpdateProjectCost)->Unit(benchmark::kMicrosecond);

void BM_CostTableEdit(benchmark::State& state)
{
    Project project(false);
    project.AddMeasuresAndPrograms();
    project.grid.RecalculateProject();
    project.grid.m_nCurTab = kTabCostProgram;
    project.grid.RefreshTable();
    int n = 0;
    for (auto _ : state) {
        // A typed formula: the row takes it and the whole chain runs.
        project.grid.ApplyProgramEdit(6, 3, "GCSTF*0.0" + std::to_string(1 + (++n % 9)));
        benchmark::DoNotOptimize(project.doc.m_dCostComputed);
    }
}
BENCHMARK(BM_CostTableEdit)->Unit(benchmark::kMicrosecond);

// 增加定额 and 删除子目 of the project view on the bill table on screen: the row
// goes in or out, the table is renumbered and the item, part and project
// totals and the dialog bar follow. Each iteration times one command; the
// other one, which puts the table back, runs outside the timing.
void QuotaCommandBench(benchmark::State& state, bool timeTheAdd)
{
    Project project(true);
    project.ShowBill();
    CProjectViewCommands commands(project.grid);
    CWNBFO& part = *project.doc.m_pPartList.back();
    const int row = project.grid.FindRecordRow(part.m_pBillItems[kItemsPerPart / 2]->m_pQuotaItems[2].get());
    for (auto _ : state) {
        if (!timeTheAdd) state.PauseTiming();
        project.grid.SetFocusCell(row, 1);
        commands.Run(viewcmd::kAddQuota);
        if (timeTheAdd) state.PauseTiming();
        else state.ResumeTiming();
        project.grid.SetFocusCell(row + 1, 1);
        commands.Run(viewcmd::kDeleteBillRow);
        if (timeTheAdd) state.ResumeTiming();
    }
    benchmark::DoNotOptimize(project.doc.m_billTotals.amount);
}

void BM_AddQuotaCommand(benchmark::State& state)
{
    QuotaCommandBench(state, true);
}
BENCHMARK(BM_AddQuotaCommand)->Unit(benchmark::kMillisecond);

void BM_DeleteQuotaCommand(benchmark::State& state)
{
    QuotaCommandBench(state, false);
}
BENCHMARK(BM_DeleteQuotaCommand)->Unit(benchmark::kMillisecond);

// 定额换算 on a quota in the middle of the bill table on screen, the dialog
// scripted: the working copy is made and priced, its grid built, a material
// coefficient typed, and on 确定 the quota takes its variant code and its
// row, item, part and project totals and the dialog bar follow. Iterations
// alternate between two coefficients, so both find their variant made.
struct ConvertingFrame : HeadlessFrame {
    SystemLibraries* shared = nullptr;
    int conversions = 0;
    SystemLibraries* Libraries() override { return shared; }
    int RunQuotaConvertDialog(CQuotaConvertDlg& dlg) override
    {
        dlg.m_strMaterialCoef = ++conversions % 2 ? "*1.1" : "*1.05";
        dlg.OnChangeCoefficient();
        dlg.OnConfirm();
        return IPrompts::Ok;
    }
};

void BM_ConvertQuotaCommand(benchmark::State& state)
{
    Project project(true);
    ConvertingFrame frame;
    frame.shared = &project.frame.libs;
    project.grid.m_pFrame = &frame;
    project.ShowBill();
    CProjectViewCommands commands(project.grid);
    CWNBFO& part = *project.doc.m_pPartList[kParts / 2];
    const CQDDEO* quota = part.m_pBillItems[kItemsPerPart / 2]->m_pQuotaItems[2].get();
    const int row = project.grid.FindRecordRow(quota);
    for (auto _ : state) {
        project.grid.SetFocusCell(row, 1);
        commands.Run(viewcmd::kQuotaConversion);
    }
    benchmark::DoNotOptimize(project.doc.m_billTotals.amount);
    state.counters["variants"] = static_cast<double>(project.doc.m_pSuppQuotaList.size());
}
BENCHMARK(BM_ConvertQuotaCommand)->Unit(benchmark::kMillisecond);

// The material summaries of the whole project (the collection before tab 10,
// printing and the export), and the full recalculation of printing and the
// export: tabs 2 to 9 built in order, then the collection.
void BM_CollectMaterialSummaries(benchmark::State& state)
{
    Project project(false);
    project.AddMeasuresAndPrograms();
    project.grid.RecalculateProject();
    CProjectViewCommands commands(project.grid);
    for (auto _ : state) {
        commands.CollectMaterialSummaries();
        benchmark::DoNotOptimize(project.grid.m_pAllMaterials.size());
    }
    state.counters["materials"] = static_cast<double>(project.grid.m_pAllMaterials.size() +
                                                      project.grid.m_pMainMaterials.size());
}
BENCHMARK(BM_CollectMaterialSummaries)->Unit(benchmark::kMillisecond);

void BM_RecalculateAll(benchmark::State& state)
{
    Project project(false);
    project.AddMeasuresAndPrograms();
    CProjectViewCommands commands(project.grid);
    for (auto _ : state) {
        commands.RecalculateAll();
        benchmark::DoNotOptimize(project.doc.m_dCostComputed);
    }
}
BENCHMARK(BM_RecalculateAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithQt(argc, argv);
}

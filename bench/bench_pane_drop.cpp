// The library panes: 100 ticked quotas dropped on a bill item of a project of
// 2,000 bill items with 5 quotas of 8 resource lines each (inserted, priced,
// the item, part and project totals settled, renumbered), and the quota pane
// filled from a catalogue of 10,000 quotas.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/mainframe.h"
#include "libraries/pane_drop.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "pricing/headless_frame.h"
#include "pricing/xt_grid.h"
#include "qt_bench_main.h"

namespace {

// MakeQuota builds a quota of 8 lines whose codes come from frame.libs.m_pSelfMaterialList. It
// indexes that list with (serial + l × 5) % 40, so the list must already hold at least 40 entries.
std::unique_ptr<CQDDEO> MakeQuota(const HeadlessFrame& frame, int serial)
{
    auto quota = std::make_unique<CQDDEO>();
    // The quota code repeats every 500 serials.
    quota->m_strCode = "1-" + std::to_string(serial % 500);
    // The quantity runs from 1.25 to 13.25. For example, serial 20 gives 1 + 20 % 13 = 8, so the
    // quantity is "8.25".
    quota->m_strQuantityExpr = std::to_string(1 + serial % 13) + ".25";
    quota->m_strFeeCategory = "建筑二类";
    for (int l = 0; l < 8; ++l) {
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = frame.libs.m_pSelfMaterialList[static_cast<std::size_t>((serial + l * 5) % 40)]->m_strCode;
        // Line contents are 0.125 times 1 to 11.
        line->m_dContent = 0.125 * (1 + (serial + l) % 11);
        quota->m_pSubLines.push_back(std::move(line));
    }
    return quota;
}

// The project on tab 2, every row written; the self-supplement quotas are
// what the pane's ticked items stand for.
struct DropProject {
    CKORVANTEDoc doc;
    HeadlessFrame frame;
    CXTGridCtrl grid;

    DropProject()
    {
        grid.m_pDoc = &doc;
        grid.m_pFrame = &frame;
        auto rate = std::make_unique<CGLFO>();
        rate->m_strName = "建筑二类";
        rate->m_dRate = 6.5;
        rate->m_strBase = "FY1+FY2+FY3";
        // The rate map keeps a raw pointer while the rate list owns the rate object.
        doc.m_mapRates[kRateCivil][rate->m_strName] = rate.get();
        doc.m_pRateLists[kRateCivil].push_back(std::move(rate));
        // The 40 materials are made before any MakeQuota call, because that function indexes
        // entries 0 to 39 of this list.
        for (int m = 0; m < 40; ++m) {
            auto material = std::make_unique<CXCLO>();
            material->m_strCode = "05" + std::to_string(100 + m);
            // Materials with m % 8 == 0 get one category, those with m % 8 == 5 a second, and all
            // others the third.
            material->m_strCategory = m % 8 == 0 ? "人工" : (m % 8 == 5 ? "机械" : "材料");
            material->m_dPrice = material->m_dBasePrice = 1.5 + m * 3.25;
            frame.libs.m_mapSelfMaterials[material->m_strCode] = material.get();
            frame.libs.m_pSelfMaterialList.push_back(std::move(material));
        }
        // One serial runs through all 10 × 200 × 5 = 10,000 project quotas, so codes and contents
        // vary across the whole project.
        int serial = 0;
        for (int p = 0; p < 10; ++p) {
            auto part = std::make_unique<CWNBFO>();
            part->m_strName = "部分" + std::to_string(p + 1);
            part->m_nKind = 1;
            for (int i = 0; i < 200; ++i) {
                auto item = std::make_unique<CQDXMO>();
                // Item codes restart in every part, so all ten parts share the same 200 codes.
                item->m_strCode = "010101001" + std::to_string(100 + i);
                item->m_strQuantityExpr = std::to_string(10 + i % 7);
                item->m_nKind = 1;
                item->m_pParentPart = part.get();
                for (int q = 0; q < 5; ++q) {
                    auto quota = MakeQuota(frame, serial++);
                    quota->m_pParentItem = item.get();
                    item->m_pQuotaItems.push_back(std::move(quota));
                }
                part->m_pBillItems.push_back(std::move(item));
            }
            doc.m_pPartList.push_back(std::move(part));
        }
        // These 100 self-supplement quotas use serials 3, 10, …, 696. They are the entries ticked
        // in the drop benchmark.
        for (int q = 0; q < 100; ++q) frame.libs.m_pSelfQuotaList.push_back(MakeQuota(frame, 7 * q + 3));
        grid.m_nCurTab = kTabBill;
        // The table is built once here, outside any timing.
        grid.RefreshTable();
    }
};

void BM_DropHundredQuotas(benchmark::State& state)
{
    DropProject project;
    std::vector<PaneDropEntry> ticked;
    for (const auto& q : project.frame.libs.m_pSelfQuotaList) ticked.push_back({q.get(), q->m_strCode});
    // The drop target is item 100 of part 5.
    CQDXMO* target = project.doc.m_pPartList[5]->m_pBillItems[100].get();
    for (auto _ : state) {
        // The focus row is looked up again in every iteration, because the table is rebuilt after
        // each restore.
        project.grid.SetFocusCell(project.grid.FindRecordRow(target), 1);
        const PaneDropResult result = RunPaneDrop(PaneKind::SelfQuota, project.grid, &project.grid, ticked);
        if (result.inserted.size() != ticked.size()) state.SkipWithError("not every quota went in");
        state.PauseTiming();
        // The dropped quotas go again, outside the timing.
        target->m_pQuotaItems.erase(target->m_pQuotaItems.begin(), target->m_pQuotaItems.begin() + 100);
        // The table is rebuilt so its rows match the restored item before the next FindRecordRow.
        project.grid.RefreshTable();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(project.doc.m_billTotals.amount);
    state.counters["rows"] = project.grid.GetRowCount();
}
BENCHMARK(BM_DropHundredQuotas)->Unit(benchmark::kMillisecond);

void BM_QuotaPaneFill(benchmark::State& state)
{
    // The temporary folder and everything in it is removed when the benchmark returns.
    QTemporaryDir root;
    CMainFrame::Options o;
    o.rootDir = root.path().toStdString();
    o.libDir = (root.path() + "/系统库").toStdString();
    o.suppDir = (root.path() + "/补充").toStdString();
    o.splash = false;
    CMainFrame frame(o);
    CMLO& catalogue = *frame.m_libs.m_pQuotaCatalogue;
    catalogue.m_strName = "定额库";
    int serial = 0;
    for (int s = 1; s <= 6; ++s) {
        auto speciality = std::make_unique<CMLO>();
        speciality->m_strName = "专业" + std::to_string(s);
        // Specialities fill serials up to s × 10000 / 6 with integer division: 1666 for s = 1, up
        // to 10000 for s = 6, giving 10,000 quotas in chapters of at most 50.
        for (int c = 0; serial < s * 10000 / 6; ++c) {
            auto chapter = std::make_unique<CMLO>();
            chapter->m_strName = "章" + std::to_string(c);
            // The inner bound closes a chapter early at the speciality boundary. For example,
            // speciality 1 ends at 1666 = 33 × 50 + 16, so its last chapter holds 16 quotas.
            for (int i = 0; i < 50 && serial < s * 10000 / 6; ++i, ++serial) {
                auto quota = std::make_unique<CMLO>();
                // The kind ORs 8 with the speciality number, which runs from 1 to 6.
                quota->m_nKind = 8 | s;
                quota->m_strCode = std::to_string(s) + "-" + std::to_string(serial);
                quota->m_strName = "定额子目名称" + std::to_string(serial);
                chapter->m_pChildren.push_back(std::move(quota));
            }
            speciality->m_pChildren.push_back(std::move(chapter));
        }
        catalogue.m_pChildren.push_back(std::move(speciality));
    }
    // The pane is created once, outside the loop, so only RefreshQuotaPanes is timed.
    if (!frame.CreateQuotaPane()) state.SkipWithError("no quota pane");
    for (auto _ : state) frame.RefreshQuotaPanes();
    state.counters["quotas"] = serial;
}
BENCHMARK(BM_QuotaPaneFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resources);  // the pane's image strips
    return RunBenchmarksWithQt(argc, argv);
}

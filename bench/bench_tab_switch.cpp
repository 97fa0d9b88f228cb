// The switch to 项目清单 in a shown project window (offscreen), as the person
// sees it: the tab bar's change rebuilds the bill table of the 2,000 × 5 × 8
// project (every quota priced again, every row written), the grid view takes
// the new rows (model reset, row heights) and the first paint of the window
// shows them. Each iteration goes back to 工程概况 outside the timing.
// Arguments: 0 = parts open (2,010 rows), 1 = items open too (12,010 rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabBar>
#include <QTemporaryDir>
#include <chrono>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "big_project.h"
#include "pricing/headless_frame.h"
#include "platform/widgets/grid_view.h"
#include "pricing/widgets/korvante_view.h"
#include "qt_bench_main.h"

namespace {

// Counts the paints of a widget, so the benchmark knows the table was drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The big project as an estimator's would price: its lines' materials in the
// libraries (labour, materials, machines, a main material), quantities typed,
// a fee category with its rates; parts open, their items open or closed.
void PriceLikeAnEstimator(big_project::BigProject& project, SystemLibraries& libs, bool itemsOpen)
{
    const char* categories[] = {"人工", "材料", "材料", "材料", "材料", "机械", "机械", "材料"};
    for (int l = 0; l < big_project::kLinesPerQuota; ++l) {
        auto material = std::make_unique<CXCLO>();
        material->m_strCode = "01010" + std::to_string(10 + l);
        material->m_strCategory = categories[l];
        material->m_dPrice = material->m_dBasePrice = 1.5 + l * 13.25;
        libs.m_mapSelfMaterials[material->m_strCode] = material.get();
        libs.m_pSelfMaterialList.push_back(std::move(material));
    }
    CKORVANTEDoc& doc = project.doc;
    big_project::AddRate(doc, kRateCivil, "建筑二类", 6.5, "FY1+FY2+FY3");
    big_project::AddRate(doc, kRateProfit, "利润三类", 4.0, "FY1+FY2+FY3+FY4");
    int serial = 0;
    for (auto& part : doc.m_pPartList) {
        part->m_nKind = 1;
        for (auto& item : part->m_pBillItems) {
            item->m_nKind = itemsOpen ? 1 : 0;
            item->m_strQuantityExpr = std::to_string(10 + serial % 7);
            for (auto& quota : item->m_pQuotaItems) {
                quota->m_strQuantityExpr = std::to_string(1 + serial % 13) + ".25";
                quota->m_strFeeCategory = "建筑二类";
                int l = 0;
                for (auto& sub : quota->m_pSubLines) {
                    auto* line = dynamic_cast<CQDZMO*>(sub.get());
                    if (!line) continue;
                    line->m_dContent = 0.125 * (1 + (serial + l) % 11);
                    if (l++ == 4) line->m_strNature = "主材";
                }
                ++serial;
            }
        }
    }
}

void BM_SwitchToBillTable(benchmark::State& state)
{
    const bool itemsOpen = state.range(0) != 0;
    big_project::BigProject project;
    HeadlessFrame frame;
    PriceLikeAnEstimator(project, frame.libs, itemsOpen);
    CKORVANTEView view;
    view.resize(1200, 700);
    view.OnInitialUpdate(&project.app, &frame, nullptr, &project.doc);
    view.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    view.GridView()->viewport()->installEventFilter(&counter);
    double build = 0, sync = 0, paint = 0;

    for (auto _ : state) {
        state.PauseTiming();
        view.TabBar()->setCurrentIndex(kTabOverview);
        QCoreApplication::processEvents();
        view.repaint();
        const int paintsBefore = counter.paints;
        state.ResumeTiming();

        // The click on the tab: the table is built, the view takes it and paints.
        const auto t0 = std::chrono::steady_clock::now();
        view.TabBar()->setCurrentIndex(kTabBill);
        const auto t1 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const auto t2 = std::chrono::steady_clock::now();
        view.repaint();
        const auto t3 = std::chrono::steady_clock::now();
        build += std::chrono::duration<double, std::milli>(t1 - t0).count();
        sync += std::chrono::duration<double, std::milli>(t2 - t1).count();
        paint += std::chrono::duration<double, std::milli>(t3 - t2).count();

        state.PauseTiming();
        if (counter.paints == paintsBefore) state.SkipWithError("the table was not painted");
        state.ResumeTiming();
    }
    state.counters["rows"] = view.Grid().GetRowCount();
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build / n;
    state.counters["view_ms"] = sync / n;
    state.counters["paint_ms"] = paint / n;
}
BENCHMARK(BM_SwitchToBillTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same switch in a project window of the main window, which follows the
// tab with its commands, dialog bar and panes.
void BM_SwitchToBillTableInMainWindow(benchmark::State& state)
{
    const bool itemsOpen = state.range(0) != 0;
    big_project::BigProject project;
    QTemporaryDir root;
    CMainFrame::Options options;
    options.rootDir = root.path().toStdString();
    options.libDir = (root.path() + "/系统库").toStdString();
    options.suppDir = (root.path() + "/补充").toStdString();
    options.splash = false;
    CMainFrame frame(options);
    frame.OnCreate();
    PriceLikeAnEstimator(project, *frame.Libraries(), itemsOpen);
    frame.resize(1280, 900);
    frame.show();
    CChildFrame* child = frame.AddChildFrame(&project.doc);
    child->showMaximized();
    QCoreApplication::processEvents();
    CKORVANTEView& view = *child->m_pView;
    PaintCounter counter;
    view.GridView()->viewport()->installEventFilter(&counter);

    for (auto _ : state) {
        state.PauseTiming();
        view.TabBar()->setCurrentIndex(kTabOverview);
        QCoreApplication::processEvents();
        frame.repaint();
        const int paintsBefore = counter.paints;
        state.ResumeTiming();

        view.TabBar()->setCurrentIndex(kTabBill);
        QCoreApplication::processEvents();
        frame.repaint();

        state.PauseTiming();
        if (counter.paints == paintsBefore) state.SkipWithError("the table was not painted");
        state.ResumeTiming();
    }
    state.counters["rows"] = view.Grid().GetRowCount();
}
BENCHMARK(BM_SwitchToBillTableInMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithQt(argc, argv);
}

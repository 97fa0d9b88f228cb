// Choosing a report whose settings file asks for an absurd column count
// (列数 = 100000, 10^7, 2^31-1) and printing it: the count is kept within what
// a page holds, so each choice costs what a normal one does. Before the bound
// the first took 4.6 s, the second more than a minute, the third ran out of
// memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "../tests/grid/recording_painter.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/text.h"
#include "reports/print_master.h"
#include "scratch_folder.h"

namespace {

void BM_ChooseReportWithColumnCount(benchmark::State& state)
{
    const ScratchFolder folder("report_settings");
    CKORVANTEApp app;
    app.m_strReportIniPath = folder.Path() + "/报表设置.ini";
    std::ofstream(app.m_strReportIniPath, std::ios::binary)
        << Utf8ToGbk("[WN101]\r\n列数=" + std::to_string(state.range(0)) + "\r\n[页面]\r\n顶部=2147483647\r\n");
    CKORVANTEDoc doc;
    CPrintMaster master(&app, &doc, nullptr);
    RecordingPainter dc;
    for (auto _ : state) {
        master.ShowSelectedReport(101);
        CPrintInfo info;
        master.m_grid.OnBeginPrinting(&dc, &info);
        master.m_grid.OnPrint(&dc, &info);
        benchmark::DoNotOptimize(info.GetMaxPage());
    }
    state.counters["columns"] = master.m_grid.GetColumnCount();
}
BENCHMARK(BM_ChooseReportWithColumnCount)
    ->Arg(5)
    ->Arg(100000)
    ->Arg(10000000)
    ->Arg(2147483647)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The report settings file 报表设置.ini at its extremes.
//
// Choosing a report whose settings file asks for an absurd column count
// (列数 = 100000, 10^7, 2^31-1) and printing it: the count is kept within what
// a page holds, so each choice costs what a normal one does. Before the bound
// the first took 4.6 s, the second more than a minute, the third ran out of
// memory.
//
// Every report of the print master chosen and printed, as print_reports does,
// with the shipped settings file and with the same file grown to 15 MB by a
// section of further keys: the file is read once per change, not once per
// key, so the larger file costs a reading, not a reading per key. A file
// written just now is compared byte by byte at each choice; one left alone
// for a while (as an installed file is) is known unchanged by its times, on a
// file system that keeps parts of a second after a tenth of a second (229 ms
// a print for the 15 MB file written just now while it took two seconds, 90
// ms since). Before, every key read parsed the whole file: 47.5 s for the
// 15 MB file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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
        PrintEveryPage(master.m_grid, dc, [&](int) { dc.Clear(); });
    }
    state.counters["columns"] = master.m_grid.GetColumnCount();
}
BENCHMARK(BM_ChooseReportWithColumnCount)
    ->Arg(5)
    ->Arg(100000)
    ->Arg(10000000)
    ->Arg(2147483647)
    ->Unit(benchmark::kMillisecond);

// The shipped settings file, grown to `megabytes` MB (0: as shipped) by a
// section of keys after the reports' own.
std::string SettingsOfSize(int megabytes, int* keys)
{
    std::ifstream in(std::string(KV_DEMO_DIR) + "/报表设置.ini", std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *keys = 0;
    for (char c : ini) *keys += c == '=';
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    if (ini.size() < target) {
        ini += Utf8ToGbk("\r\n[备注]\r\n");
        const std::string filler(40, 'x');
        while (ini.size() < target) {
            ini += Utf8ToGbk("说明" + std::to_string(*keys) + "=") + filler + "\r\n";
            ++*keys;
        }
    }
    return ini;
}

void BM_ChooseAndPrintEveryReport(benchmark::State& state)
{
    const ScratchFolder folder("report_settings_size");
    CKORVANTEApp app;
    app.m_strReportIniPath = folder.Path() + "/报表设置.ini";
    int keys = 0;
    const std::string ini = SettingsOfSize(static_cast<int>(state.range(0)), &keys);
    std::ofstream(app.m_strReportIniPath, std::ios::binary) << ini;
    if (state.range(1)) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    CKORVANTEDoc doc;
    doc.m_strProjectName = "基准工程";
    RecordingPainter dc;
    for (auto _ : state) {
        // A fresh window each time, as each print command opens one.
        CPrintMaster master(&app, &doc, nullptr);
        benchmark::DoNotOptimize(master.FillReportTree());
        for (int id : master.m_arrReportIds) {
            master.ShowSelectedReport(id);
            PrintEveryPage(master.m_grid, dc, [&](int) { dc.Clear(); });
        }
    }
    state.counters["MB"] = static_cast<double>(ini.size()) / (1 << 20);
    state.counters["keys"] = keys;
}
BENCHMARK(BM_ChooseAndPrintEveryReport)
    ->ArgNames({"MB", "settled"})
    ->Args({0, 0})
    ->Args({15, 0})
    ->Args({15, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

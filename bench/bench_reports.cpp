// A 300-page report shaped like the unit-price analysis (two heading rows with
// merged blocks, body rows in two-row blocks): written to PDF, and opened in
// the print preview offscreen. Each should stay under 3 s. Then the sixteen
// tables of a big project built in the report grid, and its tables 102 and 104
// written to PDF (under 3 s per 300 pages).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <memory>

#include "../tests/reports/report_fixture.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "reports/print_master.h"
#include "reports/widgets/dyf_view.h"

#include "big_project.h"

namespace {

constexpr int kPages = 300;

struct Fixture {
    QTemporaryDir dir;
    CKORVANTEDoc doc;
    CReportGrid grid;
    ScriptedPrompts prompts;
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<CDYFView> view;

    Fixture()
    {
        doc.m_strProjectName = "基准工程";
        grid.m_pDoc = &doc;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("preview.pdf"));
        view = std::make_unique<CDYFView>([this] { return &printer; }, prompts);
        view->m_pDoc = &doc;
        view->m_pGrid = &grid;
        // Rows for 300 full pages, from the rows a page of this table holds.
        FillAnalysisLikeTable(grid, 200);
        view->PrintToPdf(dir.filePath("probe.pdf"));
        const GridPageLayout& L = grid.GetPrintLayout();
        const int perPage = L.FirstRow(2) - L.FirstRow(1);
        FillAnalysisLikeTable(grid, perPage * kPages);
    }
};

Fixture* g_fixture = nullptr;  // made and dropped while the application stands

Fixture& TheFixture()
{
    if (!g_fixture) g_fixture = new Fixture;
    return *g_fixture;
}

void BM_Report300PagesToPdf(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const QString path = f.dir.filePath("report.pdf");
    for (auto _ : state) benchmark::DoNotOptimize(f.view->PrintToPdf(path));
    state.counters["pages"] = f.grid.GetPrintLayout().PageCount();
    state.counters["rows"] = f.grid.GetRowCount() - 2;
}
BENCHMARK(BM_Report300PagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the button to a preview showing its pages (the preview lays out and
// paints every page before it shows).
void BM_Report300PagesPreview(benchmark::State& state)
{
    Fixture& f = TheFixture();
    QObject::connect(f.view.get(), &CDYFView::previewOpened, [](QWidget* dlg) { dlg->close(); });
    for (auto _ : state) benchmark::DoNotOptimize(f.view->PrintPreview());
    state.counters["pages"] = f.grid.GetPrintLayout().PageCount();
}
BENCHMARK(BM_Report300PagesPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sixteen tables of the big project (2,000 bill items x 5 quota items x 8
// lines) built in the report grid with the demo folder's settings, and tables
// 102 and 104 written to PDF (time per 300 pages as a counter).
struct BigReports {
    big_project::BigProject project;
    CPrintMaster master{&project.app, &project.doc, &project.grid};
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    CDYFView view{[] { return nullptr; }, prompts};

    BigReports()
    {
        view.m_pDoc = &project.doc;
        view.m_pGrid = &master.m_grid;
    }
};

BigReports* g_big = nullptr;

BigReports& Big()
{
    if (!g_big) g_big = new BigReports;
    return *g_big;
}

void BM_BuildTable(benchmark::State& state)
{
    BigReports& b = Big();
    const int id = static_cast<int>(state.range(0));
    for (auto _ : state) b.master.ShowSelectedReport(id);
    state.counters["rows"] = b.master.m_grid.GetRowCount() - 2;
}
BENCHMARK(BM_BuildTable)->DenseRange(101, 116)->Unit(benchmark::kMillisecond);

void BM_BigTableToPdf(benchmark::State& state)
{
    BigReports& b = Big();
    b.master.ShowSelectedReport(static_cast<int>(state.range(0)));
    const QString path = b.dir.filePath("big.pdf");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.view.PrintToPdf(path));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const int pages = b.master.m_grid.GetPrintLayout().PageCount();
    state.counters["pages"] = pages;
    state.counters["s_per_300_pages"] = seconds / static_cast<double>(state.iterations()) * 300.0 / pages;
}
BENCHMARK(BM_BigTableToPdf)->Arg(102)->Arg(104)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_fixture;
    delete g_big;
    return 0;
}

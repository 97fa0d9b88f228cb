// A 300-page report shaped like the unit-price analysis (two heading rows with
// merged blocks, body rows in two-row blocks): written to PDF, and opened in
// the print preview offscreen. Each should stay under 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "../tests/reports/report_fixture.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "reports/widgets/dyf_view.h"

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
    return 0;
}

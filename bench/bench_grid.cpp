// The grid at table sizes beyond any project: 50,000 rows of 10 columns built,
// 1,000 rows inserted in the middle, and the offscreen view scrolled through it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/grid.h"
#include "platform/widgets/grid_view.h"
#include "qt_bench_main.h"

namespace {

// BuildRows starts from one header row and adds rows 1 to kRows - 1, so a built grid holds 50,000
// rows, the header included.
constexpr int kRows = 50000;
constexpr int kCols = 10;

// A serializable CObject whose Serialize does nothing, so each row can carry a record pointer as
// real rows do, with no stored content.
class BenchRecord : public CObject {
    KV_DECLARE_SERIAL(BenchRecord)
};
KV_IMPLEMENT_SERIAL(BenchRecord)
void BenchRecord::Serialize(CArchive&) {}

// Every row points at this one object; its static lifetime keeps it alive longer than any grid
// that refers to it.
BenchRecord g_record;

// Clears whatever the grid held and leaves only the fixed header row, titled per column, with
// column 0 narrower and fixed.
void Layout(CGridCtrl& grid)
{
    grid.DeleteAllItems();
    grid.SetRowCount(1);
    grid.SetColumnCount(kCols);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetRowHeight(0, 25);
    for (int c = 0; c < kCols; ++c) {
        grid.SetColumnWidth(c, c == 0 ? 50 : 80);
        grid.SetItemText(0, c, "列" + std::to_string(c));
    }
}

// One row the way the table builders write theirs: number, record, texts,
// formats, a colour and the height.
void WriteRow(CGridCtrl& grid, int row, int n)
{
    grid.SetItemData(row, 0, &g_record);
    grid.SetRowHeight(row, 25);
    grid.SetItemText(row, 1, "010101" + std::to_string(n));
    grid.SetItemText(row, 2, "挖土方 人工 一般土 深度2m以内");
    grid.SetItemText(row, 3, "m3");
    for (int c = 4; c < kCols; ++c) {
        grid.SetItemText(row, c, std::to_string(n % 1000) + ".25");
        grid.SetItemFormat(row, c, 0x8026);
    }
    grid.SetItemFgColour(row, 0, RGB(255, 0, 0));
}

void BuildRows(CGridCtrl& grid)
{
    Layout(grid);
    // Without a position, InsertRow appends and returns the new row's index, which WriteRow then
    // fills.
    for (int n = 1; n < kRows; ++n) WriteRow(grid, grid.InsertRow(std::to_string(n)), n);
}

void InsertMiddle(CGridCtrl& grid)
{
    // Each row goes in at at + n, so the thousand rows stay in order as one block: in a 50,000-row
    // grid, at is 25,000 and they fill rows 25,000 to 25,999.
    const int at = grid.GetRowCount() / 2;
    for (int n = 0; n < 1000; ++n) WriteRow(grid, grid.InsertRow(std::to_string(n), at + n), n);
}

void Settle()
{
    // Handles pending events once, so the view takes in the grid's changes inside the timed part
    // and not in a later iteration.
    QCoreApplication::processEvents();
}

void BM_Build50kRows(benchmark::State& state)
{
    for (auto _ : state) {
        CGridCtrl grid;
        BuildRows(grid);
        benchmark::DoNotOptimize(grid.GetRowCount());
    }
    state.SetLabel("headless");
}
BENCHMARK(BM_Build50kRows)->Unit(benchmark::kMillisecond);

void BM_Build50kRowsShown(benchmark::State& state)
{
    for (auto _ : state) {
        CGridCtrl grid;
        CGridView view(&grid);
        view.resize(900, 600);
        view.show();
        BuildRows(grid);
        Settle();  // the view takes the new rows
        benchmark::DoNotOptimize(view.GridModel()->rowCount());
    }
    state.SetLabel("with the view open");
}
BENCHMARK(BM_Build50kRowsShown)->Unit(benchmark::kMillisecond);

void BM_Insert1000InTheMiddle(benchmark::State& state)
{
    for (auto _ : state) {
        // Building the 50,000 rows and, later, destroying them are kept out of the time; only the
        // insertion is measured.
        state.PauseTiming();
        auto grid = std::make_unique<CGridCtrl>();
        BuildRows(*grid);
        state.ResumeTiming();
        InsertMiddle(*grid);
        benchmark::DoNotOptimize(grid->GetRowCount());
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.SetLabel("headless");
}
BENCHMARK(BM_Insert1000InTheMiddle)->Unit(benchmark::kMillisecond);

void BM_Insert1000InTheMiddleShown(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<CGridCtrl>();
        auto view = std::make_unique<CGridView>(grid.get());
        view->resize(900, 600);
        view->show();
        BuildRows(*grid);
        Settle();
        // 50,000 / 2 - 5 is 24,995, five rows above the insertion point, so the new rows land on
        // the visible page.
        view->verticalScrollBar()->setValue(kRows / 2 - 5);
        Settle();
        state.ResumeTiming();
        InsertMiddle(*grid);
        Settle();
        // repaint paints at once rather than scheduling a paint, so the drawing of the changed
        // page is counted.
        view->viewport()->repaint();
        benchmark::DoNotOptimize(view->GridModel()->rowCount());
        state.PauseTiming();
        view.reset();
        grid.reset();
        state.ResumeTiming();
    }
    state.SetLabel("with the view open, scrolled to the middle");
}
BENCHMARK(BM_Insert1000InTheMiddleShown)->Unit(benchmark::kMillisecond);

// One page down and a full repaint per step, through the whole table; the
// figure is per page.
void BM_ScrollPageByPage(benchmark::State& state)
{
    CGridCtrl grid;
    CGridView view(&grid);
    view.resize(900, 600);
    view.show();
    BuildRows(grid);
    Settle();
    QScrollBar* bar = view.verticalScrollBar();
    // pageStep can report 0, so the step is kept at no less than one row and each iteration still
    // moves the view.
    const int page = std::max(1, bar->pageStep());
    int pages = 0;
    for (auto _ : state) {
        int next = bar->value() + page;
        // Past the last page the view returns to the top, so the benchmark can run for any number
        // of iterations.
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        view.viewport()->repaint();
        view.horizontalHeader()->viewport()->repaint();
        view.verticalHeader()->viewport()->repaint();
        ++pages;
    }
    state.SetItemsProcessed(pages);
    state.SetLabel("one page of about 23 rows painted");
}
BENCHMARK(BM_ScrollPageByPage)->Unit(benchmark::kMicrosecond);

// What the adapter model costs per visible cell.
void BM_ModelDataOfAPage(benchmark::State& state)
{
    CGridCtrl grid;
    BuildRows(grid);
    CGridModel model;
    model.SetGrid(&grid);
    int row = 0;
    for (auto _ : state) {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < kCols - 1; ++c)
                benchmark::DoNotOptimize(model.data(model.index((row + r) % (kRows - 1), c)));
        // Each iteration reads 25 rows by kCols - 1 columns (225 cells, the count given to
        // SetItemsProcessed), and indexes wrap below kRows - 1.
        row = (row + 25) % (kRows - 1);
    }
    state.SetItemsProcessed(state.iterations() * 25 * (kCols - 1));
}
BENCHMARK(BM_ModelDataOfAPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithQt(argc, argv);
}

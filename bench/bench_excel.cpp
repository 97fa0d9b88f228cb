// The spreadsheet export of a big project (2,000 bill items with 5 quota items
// of 8 resource lines each, 400 summary materials, measure(一) elements in every
// part, 200 measure(二) and 100 sporadic items, four programs): the sheet writers on the
// in-memory workbook, the .xlsx file apart, and the whole export. A second
// measurement drives the cell writing at the size of the biggest workbooks
// (110,000 rows of 12 cells with 100,000 merged blocks) to show what the
// workbook and the file writer cost per cell and per block.
// Peak memory is reported as the counter peak_rss_mb.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "excel/excel_export.h"
#include "excel/xlsx_writer.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "pricing/xt_grid.h"

#include "big_project.h"

namespace {

using namespace big_project;

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string OutputPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_ExcelSheetWriters(benchmark::State& state)
{
    BigProject project;
    for (auto _ : state) {
        CExcelApplication excel;
        CExcelWorkbook workbook;
        std::string error;
        if (!CExcelExport(project.grid).BuildWorkbook(excel, &workbook, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(workbook.Book());
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ExcelSheetWriters)->Unit(benchmark::kMillisecond);

// Where the writers' time goes: milliseconds per sheet (counter "sN") and for
// loading the template ("template"), one export.
void BM_ExcelTimePerSheet(benchmark::State& state)
{
    BigProject project;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); };
    for (auto _ : state) {
        CExcelExport exporter(project.grid);
        CExcelApplication excel;
        std::string error;
        const auto start = Clock::now();
        CExcelWorkbook workbook = excel.GetWorkbooks().Add(exporter.TemplatePath(), &error);
        if (!workbook.IsValid()) state.SkipWithError(error.c_str());
        state.counters["template"] = ms(start);
        for (const auto& entry : CExcelExport::kSheetWriters) {
            if (!entry.billMode) continue;
            CExcelWorksheet sheet = workbook.GetWorksheets().GetItem(entry.sheet);
            const auto begin = Clock::now();
            (exporter.*entry.billMode)(sheet);
            state.counters["s" + std::to_string(entry.sheet)] = ms(begin);
        }
    }
}
BENCHMARK(BM_ExcelTimePerSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExcelFileWriting(benchmark::State& state)
{
    BigProject project;
    CExcelApplication excel;
    CExcelWorkbook workbook;
    std::string error;
    if (!CExcelExport(project.grid).BuildWorkbook(excel, &workbook, &error)) state.SkipWithError(error.c_str());
    const std::string path = OutputPath("bench_excel_file.xlsx");
    for (auto _ : state)
        if (!WriteXlsx(*workbook.Book(), path, &error)) state.SkipWithError(error.c_str());
    std::filesystem::remove(path);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ExcelFileWriting)->Unit(benchmark::kMillisecond);

void BM_ExcelWholeExport(benchmark::State& state)
{
    BigProject project;
    const std::string path = OutputPath("bench_excel_export.xlsx");
    for (auto _ : state) {
        std::string error;
        if (!CExcelExport(project.grid).ExportToFile(path, &error)) state.SkipWithError(error.c_str());
    }
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    std::filesystem::remove(path);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ExcelWholeExport)->Unit(benchmark::kMillisecond);

// 110,000 rows of 12 bordered cells through WriteTableCell, every eleventh row
// with eleven two-row blocks: 100,000 merged blocks in all.
int FillBigSheet(XlsWorkbook& book)
{
    book.AddSheet("表");
    CExcelWorksheet sheet(&book, 1);
    int blocks = 0;
    for (int row = 6; row < 6 + 110000; ++row) {
        const std::string r = std::to_string(row);
        for (char col = 'B'; col <= 'M'; ++col) {
            const std::string address = std::string(1, col) + r;
            if (row % 11 == 0 && col <= 'L' && blocks < 100000) {
                // A block over this row and the next, as the analysis sheets merge.
                WriteTableCell(sheet, address, std::string(1, col) + std::to_string(row + 1), ExcelText("<1>"),
                               kXlCenter, true);
                ++blocks;
            } else if (!book.Sheet(1)->MergeAt(row - 1, col - 'A')) {
                WriteTableCell(sheet, address, address, ExcelFixed(row * 0.125, 2), kXlRight, false);
            }
        }
    }
    return blocks;
}

void BM_ExcelCellWritingAtScale(benchmark::State& state)
{
    for (auto _ : state) {
        XlsWorkbook book;
        state.counters["blocks"] = FillBigSheet(book);
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ExcelCellWritingAtScale)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExcelFileWritingAtScale(benchmark::State& state)
{
    XlsWorkbook book;
    FillBigSheet(book);
    const std::string path = OutputPath("bench_excel_scale.xlsx");
    for (auto _ : state) {
        std::string error;
        if (!WriteXlsx(book, path, &error)) state.SkipWithError(error.c_str());
    }
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    std::filesystem::remove(path);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ExcelFileWritingAtScale)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Writing and reading a large project file: 2,000 bill items, each with five
// quota items of eight sub-lines (about 100,000 records).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/project_doc.h"

namespace {

// The four counts multiply out as 10 × 200 = 2,000 bill items, × 5 = 10,000 quotas and × 8 =
// 80,000 sub-lines.
constexpr int kParts = 10;
constexpr int kItemsPerPart = 200;
constexpr int kQuotasPerItem = 5;
constexpr int kLinesPerQuota = 8;

// Builds one quota with kLinesPerQuota sub-lines, using n only to vary its code and quantity
// expression. For n = 1000 the code is "1-" + (1000 % 900 + 1) = "1-101", and the expression is
// "0.35*" + (1000 % 97) = "0.35*30".
std::unique_ptr<CQDDEO> MakeQuota(int n)
{
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = "1-" + std::to_string(n % 900 + 1);
    q->m_strName = "人工挖沟槽、基坑 三类土 深度2m以内";
    q->m_strUnit = "100m3";
    q->m_strQuantityExpr = "0.35*" + std::to_string(n % 97);
    q->m_strFeeCategory = "土石方工程";
    q->m_strManageBase = "FY1+FY3";
    q->m_dManageRate = 6.5;
    for (int l = 0; l < kLinesPerQuota; ++l) {
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = "04010" + std::to_string(10 + l);
        line->m_dContent = 0.125 * (l + 1);
        line->m_dPrice = 3.5 + l;
        line->m_strCategory = l < 2 ? "人工" : (l < 6 ? "材料" : "机械");
        q->m_pSubLines.push_back(std::move(line));
    }
    return q;
}

std::unique_ptr<CKORVANTEDoc> MakeProject()
{
    auto doc = std::make_unique<CKORVANTEDoc>();
    doc->m_strProjectName = "福州市某住宅小区";
    // n runs across all parts, not per part, so item codes stay unique: "0101010" followed by
    // 10000 … 11999.
    int n = 0;
    for (int p = 0; p < kParts; ++p) {
        auto part = std::make_unique<CWNBFO>();
        part->m_strName = "部分" + std::to_string(p + 1);
        part->m_strCategory = "建筑二类";
        for (int i = 0; i < kItemsPerPart; ++i) {
            auto item = std::make_unique<CQDXMO>();
            item->m_strCode = "0101010" + std::to_string(10000 + n);
            item->m_strName = "挖基础土方";
            item->m_strUnit = "m3";
            item->m_strQuantityExpr = "120.5";
            // Quota seeds are n*7+q, so item 3 gets quotas 21 … 25.
            for (int q = 0; q < kQuotasPerItem; ++q) item->m_pQuotaItems.push_back(MakeQuota(n * 7 + q));
            part->m_pBillItems.push_back(std::move(item));
            ++n;
        }
        doc->m_pPartList.push_back(std::move(part));
    }
    return doc;
}

// doc.Serialize writes into the default-constructed archive. BM_ReadProject hands the returned
// bytes to the CArchive constructor and calls the same Serialize to read them back.
std::vector<std::uint8_t> Write(CKORVANTEDoc& doc)
{
    CArchive ar;
    doc.Serialize(ar);
    return ar.Buffer();
}

// ru_maxrss is the process's high-water mark, reported in kilobytes on Linux, hence / 1024 for MB.
// It therefore also covers benchmarks that ran earlier in the same process.
void ReportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_WriteProject(benchmark::State& state)
{
    // The document is built once, outside the timed loop, so only serialization is measured.
    auto doc = MakeProject();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = Write(*doc);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    ReportPeakMemory(state);
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadProject(benchmark::State& state)
{
    // The bytes are produced once before timing. Each iteration reads them into a fresh document,
    // so no iteration reads on top of the last.
    const auto bytes = Write(*MakeProject());
    for (auto _ : state) {
        CKORVANTEDoc doc;
        CArchive ar(bytes);
        doc.Serialize(ar);
        if (ar.Failed()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(doc.m_pPartList.data());
    }
    ReportPeakMemory(state);
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same through files on disk (safe save, whole-file read).
void BM_SaveAndLoadProjectFile(benchmark::State& state)
{
    auto doc = MakeProject();
    // The path is fixed in the temporary folder, is overwritten on every iteration and is removed
    // after the loop.
    const auto path = (std::filesystem::temp_directory_path() / "kv_bench_project.vq5").string();
    for (auto _ : state) {
        std::string error;
        if (!doc->SaveFile(path, &error)) state.SkipWithError(error.c_str());
        CKORVANTEDoc read;
        if (!read.LoadFile(path, &error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
    ReportPeakMemory(state);
}
BENCHMARK(BM_SaveAndLoadProjectFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

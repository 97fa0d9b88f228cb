// Speed of the GBK codec and of the number formatter on bulk data.
#include "platform/numbers.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Text like the libraries hold: mostly Chinese names with codes and digits.
std::string SampleGbk(std::size_t bytes) {
    // The sample piece is converted to GBK only once and then repeated whole, so building 50 MB
    // costs one conversion and every copy but the last keeps its multibyte characters intact.
    const std::string piece = Utf8ToGbk("1-101 人工挖土方 一二类土 深度2m以内 100m3 C20混凝土;");
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    // Trims to exactly the requested size, so the tail may stop partway through the last piece.
    out.resize(bytes);
    return out;
}

// 50 shifted left by 20 is 50 × 1,048,576 = 52,428,800 bytes.
constexpr std::size_t kBytes = 50u << 20;

void BM_GbkToUtf8_50MB(benchmark::State& state) {
    const std::string gbk = SampleGbk(kBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(GbkToUtf8(gbk));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUtf8_50MB)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbk_50MB(benchmark::State& state) {
    // The UTF-8 input is the GBK sample converted back, so it has the same text but more bytes,
    // since a Chinese character takes three bytes in UTF-8 and two in GBK; the byte count below
    // uses those UTF-8 bytes.
    const std::string utf8 = GbkToUtf8(SampleGbk(kBytes));
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToGbk(utf8));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk_50MB)->Unit(benchmark::kMillisecond);

void BM_FormatFixed(benchmark::State& state) {
    // The fixed seed makes every run format the same 1,024 values.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    double values[1024];
    for (double& v : values)
        v = dist(rng);
    // Masking with 1023 cycles through the 1,024 values, so index 1024 becomes 0 again; the mask
    // works only while the array size is a power of two.
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatFixed(values[i++ & 1023], 2));
}
BENCHMARK(BM_FormatFixed);

}  // namespace

BENCHMARK_MAIN();

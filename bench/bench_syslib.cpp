// Loading the system libraries of a start-up folder: the demo folder, and one
// written ten times larger by the demo generator. Also the on-demand reads of
// one quota record and one bill-guide entry by catalogue offset.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <unistd.h>

#include "demo_gen.h"
#include "model/system_libraries.h"

namespace {

namespace fs = std::filesystem;

// Generated folders by scale, written once per run and removed at exit.
class Folders {
public:
    // Runs at program exit, because the instance is a function-local static. The error_code
    // overload means a folder that cannot be removed is silently left behind instead of throwing.
    ~Folders()
    {
        std::error_code ec;
        for (const auto& [scale, dir] : m_dirs) fs::remove_all(dir, ec);
    }
    // Caches one generated folder per scale; the first request for a scale writes it. The returned
    // reference stays valid because std::map never moves its nodes on insertion.
    const std::string& Get(int scale)
    {
        auto it = m_dirs.find(scale);
        if (it != m_dirs.end()) return it->second;
        // The process id and scale in the name keep concurrent runs and different scales apart.
        const std::string dir = (fs::temp_directory_path() /
                                 ("kv_bench_syslib_" + std::to_string(::getpid()) + "_" +
                                  std::to_string(scale)))
                                    .string();
        std::string error;
        // Without the folder no benchmark can run, so the whole program exits with status 1.
        if (!WriteDemoFolder(KV_DEMO_SOURCES, dir, scale, &error)) {
            std::cerr << "cannot write the folder of scale " << scale << ": " << error << "\n";
            std::exit(1);
        }
        return m_dirs.emplace(scale, dir).first->second;
    }

private:
    std::map<int, std::string> m_dirs;
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

// Sums the sizes of regular files at any depth below dir. It is used only for a counter after
// timing.
std::uintmax_t FolderBytes(const std::string& dir)
{
    std::uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

void BM_LoadLibraries(benchmark::State& state)
{
    const std::string& root = TheFolders().Get(static_cast<int>(state.range(0)));
    std::size_t quotas = 0, materials = 0;
    for (auto _ : state) {
        // A new SystemLibraries each iteration makes every iteration pay for the full load; any
        // message from LoadAll aborts the benchmark.
        SystemLibraries libs(root + "/系统库", root + "/补充");
        auto messages = libs.LoadAll();
        if (!messages.empty()) {
            state.SkipWithError(messages.front().c_str());
            return;
        }
        // The counters report the last iteration's sizes.
        quotas = libs.m_mapQuotaIndex.size();
        materials = libs.m_mapMaterials.size();
        benchmark::DoNotOptimize(libs.m_pMeasureTemplates);
    }
    state.counters["catalogue_nodes"] = static_cast<double>(quotas);
    state.counters["materials"] = static_cast<double>(materials);
    state.counters["folder_kB"] = static_cast<double>(FolderBytes(root)) / 1024.0;
}
BENCHMARK(BM_LoadLibraries)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Every quota of the catalogue, read by its offset in turn.
void BM_ReadQuotaRecord(benchmark::State& state)
{
    // Uses the scale-10 folder, loaded once outside the timed loop.
    const std::string& root = TheFolders().Get(10);
    SystemLibraries libs(root + "/系统库", root + "/补充");
    libs.LoadAll();
    std::vector<const CMLO*> nodes;
    for (const auto& [code, node] : libs.m_mapQuotaIndex)
        if (node->m_nKind & 8) nodes.push_back(node);
    if (nodes.empty()) {
        state.SkipWithError("no quotas");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the nodes by index modulo their count: with 3 nodes, iterations read 0,
        // 1, 2, 0 and so on.
        const CMLO* node = nodes[i++ % nodes.size()];
        CQDDEO q;
        if (!libs.ReadQuotaRecordAt(node->Speciality(), node->m_nOffset, q)) {
            state.SkipWithError("unreadable quota");
            return;
        }
        benchmark::DoNotOptimize(q.m_pSubLines.size());
    }
    // One record per iteration, so items processed equals iterations and the report shows records
    // per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadQuotaRecord)->Unit(benchmark::kMicrosecond);

void BM_ReadBillGuide(benchmark::State& state)
{
    const std::string& root = TheFolders().Get(10);
    SystemLibraries libs(root + "/系统库", root + "/补充");
    libs.LoadAll();
    std::vector<const CMLO*> nodes;
    for (const auto& [code, node] : libs.m_mapBillCatalogue)
        if (node->m_nKind == 1) nodes.push_back(node);
    if (nodes.empty()) {
        state.SkipWithError("no bill items");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        CQDO entry;
        // Only the offset is passed here; the quota read also passes the node's speciality.
        if (!libs.ReadBillGuideAt(nodes[i++ % nodes.size()]->m_nOffset, entry)) {
            state.SkipWithError("unreadable bill item");
            return;
        }
        benchmark::DoNotOptimize(entry.m_pWorkContents.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadBillGuide)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

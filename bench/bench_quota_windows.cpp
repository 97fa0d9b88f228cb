// The quota library window over a generated speciality of 10,000 quotas of
// eight lines in 100 chapters: opening (whole file read, pairing, tree),
// 组合查找 by name, and 返回 (library and catalogue written as a pair, the file
// reopened).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/archive.h"
#include "platform/prompts.h"
#include "platform/raw_file.h"
#include "scratch_folder.h"
#include "platform/safekeeping/safe_save.h"

namespace {

namespace fs = std::filesystem;

// 100 chapters of 100 give 10,000 quotas, each with eight sub-lines.
constexpr int kChapters = 100;
constexpr int kPerChapter = 100;
constexpr int kLines = 8;

// Writes a quota library and its catalogue into the scratch folder, then loads them. The library
// starts with two int32 values, 10 and the quota count, followed by one record per quota. The
// catalogue root "DE" has six speciality nodes, but only speciality 1 is given chapters.
class Folder : public ScratchFolder {
public:
    Folder() : ScratchFolder("quota")
    {
        RawWriter lib;
        lib.WriteInt32(10);
        lib.WriteInt32(kChapters * kPerChapter);
        CMLO root;
        root.m_strCode = "DE";
        for (int s = 1; s <= 6; ++s) {
            auto n = std::make_unique<CMLO>();
            n->m_strCode = std::to_string(s);
            n->m_strName = SpecialityName(s);
            n->m_pParent = &root;
            root.m_pChildren.push_back(std::move(n));
        }
        CMLO& branch = *root.m_pChildren[0];
        for (int c = 0; c < kChapters; ++c) {
            auto chapter = std::make_unique<CMLO>();
            chapter->m_strCode = "1-" + std::to_string(c);
            chapter->m_strName = "第" + std::to_string(c) + "章";
            chapter->m_nKind = 1;
            chapter->m_pParent = &branch;
            for (int i = 0; i < kPerChapter; ++i) {
                CQDDEO q;
                // Codes are "1" + (100000 + index), giving the unique "1100000" … "1109999".
                q.m_strCode = "1" + std::to_string(100000 + c * kPerChapter + i);
                // One quota in ten (i % 10 == 0) is named 人工挖土方, so 10 per chapter and 1,000 in
                // all contain the 挖土 that the combined-find benchmark searches for.
                q.m_strName = (i % 10 == 0 ? "人工挖土方 " : "现浇混凝土 ") + std::to_string(i);
                q.m_strUnit = "10m3";
                q.m_strFeeCategory = "建筑二类";
                for (int l = 0; l < kLines; ++l) {
                    auto line = std::make_unique<CQDZMO>();
                    line->m_strCode = "0" + std::to_string(4000 + l);
                    line->m_dContent = 1.25 * (l + 1);
                    q.m_pSubLines.push_back(std::move(line));
                }
                auto node = std::make_unique<CMLO>();
                node->m_strCode = q.m_strCode;
                node->m_strName = q.m_strName;
                // Bit 8 in m_nKind marks a quota leaf; bench_syslib.cpp selects quotas by this
                // same bit.
                node->m_nKind = 1 | 8;
                // The position is taken before the record is written, so each node's offset points
                // at the start of its own record. The first offset lies just past the two header
                // integers.
                node->m_nOffset = static_cast<std::int32_t>(lib.Position());
                node->m_pParent = chapter.get();
                chapter->m_pChildren.push_back(std::move(node));
                WriteQuotaLibraryRecord(lib, q);
            }
            branch.m_pChildren.push_back(std::move(chapter));
        }
        lib.SaveTo(m_dir + "/系统库/WNTJDE.lib");
        CArchive ar;
        // The code map is only scratch space for WriteCatalogue and is not used afterwards.
        CodeMap<CMLO> scratch;
        WriteCatalogue(ar, root, scratch);
        ar.SaveToFile(m_dir + "/系统库/WNDE.MLL");
        m_libs.LoadAll();
    }
};

// A function-local static, so the folder is generated once, on first use, and shared by all three
// benchmarks.
Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

std::unique_ptr<CQuotaLibDlg> Open(ScriptedPrompts& prompts)
{
    auto dlg = std::make_unique<CQuotaLibDlg>(prompts, TheFolder().Libs());
    // These fields are set before OnInitDialog so the dialog opens on speciality 1's branch with
    // saving on close enabled, which BM_QuotaWindowReturn relies on.
    dlg->m_bSaveOnClose = 1;
    dlg->m_nSpeciality = 1;
    dlg->m_pRoot = SpecialityBranch(*TheFolder().Libs().m_pQuotaCatalogue, 1);
    dlg->OnInitDialog();
    return dlg;
}

void BM_QuotaWindowOpen(benchmark::State& state)
{
    TheFolder();  // generated before the clock runs
    ScriptedPrompts prompts;
    for (auto _ : state) {
        auto dlg = Open(prompts);
        benchmark::DoNotOptimize(dlg->m_pTree->GetCount());
        // Destroying the dialog is kept out of the measured time.
        state.PauseTiming();
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["quotas"] = kChapters * kPerChapter;
}
BENCHMARK(BM_QuotaWindowOpen)->Unit(benchmark::kMillisecond);

void BM_QuotaWindowCombinedFind(benchmark::State& state)
{
    ScriptedPrompts prompts;
    // The dialog is opened once; every iteration repeats the same name search on it.
    auto dlg = Open(prompts);
    dlg->m_bNameCriterion = 1;
    dlg->m_strName = "挖土";
    for (auto _ : state) {
        dlg->OnCombinedFind();
        benchmark::DoNotOptimize(dlg->m_pResults.size());
    }
    state.counters["found"] = static_cast<double>(dlg->m_pResults.size());
}
BENCHMARK(BM_QuotaWindowCombinedFind)->Unit(benchmark::kMillisecond);

void BM_QuotaWindowReturn(benchmark::State& state)
{
    TheFolder();
    ScriptedPrompts prompts;
    for (auto _ : state) {
        // Opening is paused because each iteration needs a fresh dialog to close; only OnCancel,
        // the return with its save and reopen, is timed.
        state.PauseTiming();
        auto dlg = Open(prompts);
        state.ResumeTiming();
        dlg->OnCancel();
        benchmark::DoNotOptimize(dlg->IsClosed());
    }
}
BENCHMARK(BM_QuotaWindowReturn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

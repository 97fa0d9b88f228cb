// The material library window on 20,000 generated materials (opening and
// 条件查找), the combined quota query matching and reading 30,000 quotas from
// their library file, and the semi-finished window opening on 2,000 products
// of six components each (every product priced).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "libraries/combined_query_dlg.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/archive.h"
#include "platform/prompts.h"
#include "platform/raw_file.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The material library holds 100 groups × 200 materials, 20,000 in all. Group codes run from 100
// to 199, so each group code has three digits.
constexpr int kMaterialGroups = 100;
constexpr int kPerGroup = 200;
constexpr int kQuotaChapters = 30;
constexpr int kPerChapter = 1000;
constexpr int kProducts = 2000;
constexpr int kComponents = 6;

class World : public ScratchFolder {
public:
    World() : ScratchFolder("material")
    {
        CCLMLO& root = *m_libs.m_pMaterialRoot;
        root.m_strName = "材料库";
        for (int g = 0; g < kMaterialGroups; ++g) {
            auto group = std::make_unique<CCLMLO>();
            group->m_strCode = std::to_string(100 + g);
            group->m_strName = "材料组" + std::to_string(g);
            group->m_pParent = &root;
            for (int i = 0; i < kPerGroup; ++i) {
                auto m = std::make_unique<CCLMLO>();
                m->m_nKind = CCLMLO::kKindMaterial;
                m->m_strCode = group->m_strCode + std::to_string(10000 + i);
                // Every 20th material (i = 0, 20, …, 180) takes the first name: 10 per group and
                // 1,000 in all. The other 19,000 carry the 碎石 name that BM_MaterialWindowFind
                // searches for.
                m->m_strName = (i % 20 == 0 ? "普通硅酸盐水泥 " : "碎石 ") + std::to_string(i);
                // The spec runs from 5~0mm to 5~39mm, so every material's spec contains the "mm"
                // criterion used by the find benchmark.
                m->m_strSpec = "5~" + std::to_string(i % 40) + "mm";
                m->m_strUnit = "m3";
                // The price rises 0.37 per index, from 10 at i = 0 to 10 + 199 × 0.37 = 83.63 at i
                // = 199.
                m->m_dPrice = 10 + i * 0.37;
                m->m_strCategory = "材料";
                m->m_pParent = group.get();
                // The map keeps a raw pointer while the group's child list owns the object. Moving
                // the unique_ptr does not move the material, so the pointer stays valid for as
                // long as the tree lives.
                m_libs.m_mapMaterials[m->m_strCode] = m.get();
                group->m_pChildren.push_back(std::move(m));
            }
            // The group is moved into the root only after its children are filled. Its children's
            // m_pParent, taken from group.get(), still points at the same object after the move.
            root.m_pChildren.push_back(std::move(group));
        }
        // Products of six components each, under 20 groups.
        CMLO& semiRoot = *m_libs.m_pSemiFinishedCatalogue;
        semiRoot.m_strName = "半成品库";
        for (int g = 0; g < 20; ++g) {
            auto group = std::make_unique<CMLO>();
            group->m_strCode = "HL" + std::to_string(g);
            group->m_nKind = 1;
            group->m_pParent = &semiRoot;
            semiRoot.m_pChildren.push_back(std::move(group));
        }
        for (int p = 0; p < kProducts; ++p) {
            auto product = std::make_unique<CHLO>();
            product->m_strCode = std::to_string(8000000 + p);
            product->m_strName = "混凝土 " + std::to_string(p);
            for (int c = 0; c < kComponents; ++c) {
                auto part = std::make_unique<CQDZMO>();
                // Component codes follow the material code scheme, with group 100 + (p + c) % 100
                // and index 10000 + c × 7. Since c × 7 ≤ 35 < 200, every code names a material
                // built above. For example, p = 5, c = 2 gives "107" + "10014".
                part->m_strCode = std::to_string(100 + (p + c) % kMaterialGroups) + std::to_string(10000 + c * 7);
                // Component contents step by 0.125, from 0.125 for c = 0 to 0.75 for c = 5.
                part->m_dContent = 0.125 * (c + 1);
                product->m_pComponents.push_back(std::move(part));
            }
            auto node = std::make_unique<CMLO>();
            node->m_strCode = product->m_strCode;
            node->m_strName = product->m_strName;
            node->m_nKind = 6;
            CMLO& group = *semiRoot.m_pChildren[static_cast<std::size_t>(p % 20)];
            node->m_pParent = &group;
            group.m_pChildren.push_back(std::move(node));
            m_libs.m_pSemiFinishedLib.push_back(std::move(product));
        }
        // 30,000 quotas of six lines in the 土建 library file.
        RawWriter lib;
        // The file starts with two 32-bit ints: 10, then the record count 30 × 1,000 = 30,000.
        lib.WriteInt32(10);
        lib.WriteInt32(kQuotaChapters * kPerChapter);
        CMLO& quotaRoot = *m_libs.m_pQuotaCatalogue;
        auto branch = std::make_unique<CMLO>();
        branch->m_pParent = &quotaRoot;
        for (int c = 0; c < kQuotaChapters; ++c) {
            auto chapter = std::make_unique<CMLO>();
            chapter->m_strCode = "1-" + std::to_string(c);
            chapter->m_nKind = 1;
            for (int i = 0; i < kPerChapter; ++i) {
                CQDDEO q;
                // Quota codes are "1" followed by 100000 to 129999, one per quota with no repeats.
                q.m_strCode = "1" + std::to_string(100000 + c * kPerChapter + i);
                q.m_strName = "现浇混凝土 " + std::to_string(i);
                q.m_strUnit = "10m3";
                q.m_strFeeCategory = "建筑二类";
                for (int l = 0; l < 6; ++l) {
                    auto line = std::make_unique<CQDZMO>();
                    line->m_strCode = "0" + std::to_string(4000 + l);
                    line->m_dContent = 1.25 * (l + 1);
                    q.m_pSubLines.push_back(std::move(line));
                }
                auto node = std::make_unique<CMLO>();
                node->m_strCode = q.m_strCode;
                node->m_strName = q.m_strName;
                node->m_strUnit = q.m_strUnit;
                node->m_nKind = 1 | 8;
                node->m_nOffset = static_cast<std::int32_t>(lib.Position());
                chapter->m_pChildren.push_back(std::move(node));
                WriteQuotaLibraryRecord(lib, q);
            }
            branch->m_pChildren.push_back(std::move(chapter));
        }
        quotaRoot.m_pChildren.push_back(std::move(branch));
        // The file is complete on disk before OpenQuotaLibrary(1) runs on the next line.
        lib.SaveTo(m_dir + "/系统库/WNTJDE.lib");
        m_libs.OpenQuotaLibrary(1);
    }
};

World& TheWorld()
{
    // This function-local static is built once, on the first call, and is shared by every
    // benchmark in the file.
    static World world;
    return world;
}

void BM_MaterialWindowOpen(benchmark::State& state)
{
    // Calling this first builds the shared world before the timed loop, so no iteration pays for
    // generating the data.
    TheWorld();
    ScriptedPrompts prompts;
    for (auto _ : state) {
        // A new dialog is built and initialised in every iteration, so each timed pass is one
        // complete opening.
        CMaterialLibDlg dlg(prompts, TheWorld().Libs());
        dlg.m_pRoot = TheWorld().Libs().m_pMaterialRoot.get();
        dlg.OnInitDialog();
        benchmark::DoNotOptimize(dlg.m_pTree->GetCount());
    }
    state.counters["materials"] = kMaterialGroups * kPerGroup;
}
BENCHMARK(BM_MaterialWindowOpen)->Unit(benchmark::kMillisecond);

// The dialog is opened once, outside the loop, so only OnFind is timed. The name and spec criteria
// stay set across all iterations.
void BM_MaterialWindowFind(benchmark::State& state)
{
    ScriptedPrompts prompts;
    CMaterialLibDlg dlg(prompts, TheWorld().Libs());
    dlg.m_pRoot = TheWorld().Libs().m_pMaterialRoot.get();
    dlg.OnInitDialog();
    dlg.m_bNameCriterion = 1;
    dlg.m_strName = "碎石";
    dlg.m_bSpecCriterion = 1;
    dlg.m_strSpec = "mm";
    for (auto _ : state) {
        dlg.OnFind();
        benchmark::DoNotOptimize(dlg.m_pResults.size());
    }
    // The counter reports the result count left by the last iteration.
    state.counters["found"] = static_cast<double>(dlg.m_pResults.size());
}
BENCHMARK(BM_MaterialWindowFind)->Unit(benchmark::kMillisecond);

void BM_QuotaPickFind(benchmark::State& state)
{
    ScriptedPrompts prompts;
    CKORVANTEDoc doc;
    doc.m_strProjectClass = "一类";
    CQuotaPickDlg dlg(prompts, TheWorld().Libs());
    dlg.m_pDoc = &doc;
    dlg.m_bNameCriterion = 1;
    dlg.m_strName = "混凝土";
    for (auto _ : state) {
        dlg.OnFind();
        benchmark::DoNotOptimize(dlg.m_pResults.size());
    }
    state.counters["found"] = static_cast<double>(dlg.m_pResults.size());
}
// MinTime(3.0) makes the benchmark run for at least 3 seconds.
BENCHMARK(BM_QuotaPickFind)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SemiFinishedWindowOpen(benchmark::State& state)
{
    TheWorld();
    ScriptedPrompts prompts;
    SystemLibraries& libs = TheWorld().Libs();
    for (auto _ : state) {
        CSemiFinishedLibDlg dlg(prompts, libs);
        dlg.m_pRoot = libs.m_pSemiFinishedCatalogue.get();
        // The dialog gets pointers into the shared libraries rather than copies, so its work lands
        // on the same product objects.
        dlg.m_pCodeMap = &libs.m_mapSemiFinished;
        dlg.m_pProductList = &libs.m_pSemiFinishedLib;
        dlg.OnInitDialog();
        // Reading the first product's m_dPrice keeps the dialog's work observable to the
        // optimiser.
        benchmark::DoNotOptimize(libs.m_pSemiFinishedLib.front()->m_dPrice);
    }
    state.counters["products"] = kProducts;
}
BENCHMARK(BM_SemiFinishedWindowOpen)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main and runs every benchmark registered above.
BENCHMARK_MAIN();

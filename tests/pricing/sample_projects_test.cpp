// The sample projects of the generated demo folder, opened and priced the way
// price_project and the program open them.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "model/application.h"
#include "model/info_prices.h"
#include "pricing_test_world.h"

namespace {

using namespace pricing_test;

// Opens one demo sample with the demo libraries loaded, the grid tied to the application, and the
// bill table priced. A test reads `opened` and `error` together: `opened` false with `error` empty
// means the libraries never loaded.
struct OpenedSample : World {
    CKORVANTEApp app;
    bool opened = false;
    std::string error;

    // infoPriceDir: another 信息价 folder than the demo's own.
    explicit OpenedSample(const char* name, const std::string& infoPriceDir = {})
    {
        std::vector<std::string> messages;
        // A failed library load returns here with `error` still empty, and the tests take that as
        // a missing demo folder and skip.
        if (!pricing_test::LoadDemoLibraries(app, frame.libs, doc, &messages)) return;
        EXPECT_TRUE(messages.empty());
        const std::string root = KV_DEMO_DIR;
        // The other price folder is set on the application before the file is loaded, so loading
        // and pricing both see it.
        if (!infoPriceDir.empty()) app.m_strInfoPriceDir = infoPriceDir;
        grid.m_pApp = &app;
        opened = doc.LoadFile((std::filesystem::path(root) / name).string(), &error);
        EXPECT_TRUE(opened) << name << ": " << error;
        // The code map is rebuilt before the bill table is recalculated, in the same order the
        // sample header uses.
        grid.RebuildBillCodeMap();
        grid.RecalculateBillTable();
    }
};

// What the samples are made to show, found in the priced records.
struct Shown {
    // Counters that grow with each call of Quota, one struct per sample, so the two samples can be
    // compared field by field.
    int parts = 0, emptyParts = 0, billItems = 0, withoutQuotas = 0, quotas = 0, nested = 0, mixes = 0;
    double mainMaterial = 0, equipment = 0;

    void Quota(const CQDDEO& q)
    {
        ++quotas;
        EXPECT_GT(q.m_dAmount, 0) << q.m_strCode;
        for (const auto& sub : q.m_pSubLines) {
            // Each comparison adds 0 or 1: `nested` counts sub-lines that are quotas, and `mixes`
            // counts sub-lines that are CHLO records.
            nested += dynamic_cast<const CQDDEO*>(sub.get()) != nullptr;
            mixes += dynamic_cast<const CHLO*>(sub.get()) != nullptr;
        }
        mainMaterial += q.m_dMainMaterialAmount;
        equipment += q.m_dEquipmentAmount;
    }
};

}  // namespace

TEST(SampleProjects, BothOpenPricedWithTheSameFiguresInTheirOwnModes)
{
    OpenedSample bill("示例工程(清单计价).vq5");
    OpenedSample quota("示例工程(定额计价).vq5");
    // The test skips only when both samples failed with no error text, that is, when the libraries
    // are absent. A file that fails to load sets `error`, so it fails the assertion below instead.
    if (!bill.opened && !quota.opened && bill.error.empty()) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    ASSERT_TRUE(bill.opened && quota.opened);
    EXPECT_EQ(bill.doc.m_nPricingMode, 0);
    EXPECT_EQ(quota.doc.m_nPricingMode, 1);

    Shown b, q;
    // In the bill-pricing sample, quotas hang only under bill items. In the quota sample below,
    // they hang directly under parts.
    for (const auto& part : bill.doc.m_pPartList) {
        ++b.parts;
        b.emptyParts += part->m_pBillItems.empty();
        EXPECT_TRUE(part->m_pQuotaItems.empty());
        for (const auto& item : part->m_pBillItems) {
            ++b.billItems;
            EXPECT_EQ(item->m_strCode.size(), 12u) << item->m_strCode;
            // A bill item without quotas yet is priced at nothing.
            if (item->m_pQuotaItems.empty()) {
                ++b.withoutQuotas;
                EXPECT_EQ(item->m_totals.amount, 0) << item->m_strCode;
                continue;
            }
            EXPECT_GT(item->m_totals.amount, 0) << item->m_strCode;
            EXPECT_LE(item->m_pQuotaItems.size(), 3u);
            for (const auto& qi : item->m_pQuotaItems) b.Quota(*qi);
        }
    }
    for (const auto& part : quota.doc.m_pPartList) {
        ++q.parts;
        q.emptyParts += part->m_pQuotaItems.empty();
        EXPECT_TRUE(part->m_pBillItems.empty());
        for (const auto& qi : part->m_pQuotaItems) q.Quota(*qi);
    }
    // Two priced parts and an empty one; one bill item still without quotas.
    EXPECT_EQ(b.parts, 3);
    EXPECT_EQ(b.emptyParts, 1);
    EXPECT_GE(b.billItems, 10);
    EXPECT_EQ(b.withoutQuotas, 1);
    EXPECT_EQ(q.parts, 3);
    EXPECT_EQ(q.emptyParts, 1);
    // Both samples carry the same quotas, each in its own mode.
    EXPECT_EQ(q.quotas, b.quotas);
    for (const Shown* s : {&b, &q}) {
        EXPECT_GE(s->nested, 1);
        EXPECT_GE(s->mixes, 1);
        EXPECT_GT(s->mainMaterial, 0);
        EXPECT_GT(s->equipment, 0);
    }

    // The information prices chosen are in use: labour at their 60.00, not the
    // catalogue's 58.00.
    for (const OpenedSample* s : {&bill, &quota}) {
        EXPECT_FALSE(s->doc.m_mapInfoPrices.empty());
        const CWNBFO& part = *s->doc.m_pPartList.front();
        // In bill mode the part holds no quotas of its own, so the first quota is taken from its
        // first bill item.
        const CQDDEO& first = part.m_pQuotaItems.empty() ? *part.m_pBillItems.front()->m_pQuotaItems.front()
                                                         : *part.m_pQuotaItems.front();
        EXPECT_EQ(first.m_strCode, "101007");
        // A labour content of 3.15 at the information price of 60 gives 189, not the catalogue's
        // 3.15 × 58 = 182.7.
        EXPECT_DOUBLE_EQ(first.m_dLabourUnit, 3.15 * 60);
    }
    EXPECT_GT(bill.doc.m_billTotals.amount, 0);
    // The two modes must price the bill to within one unit of money of each other.
    EXPECT_NEAR(bill.doc.m_billTotals.amount, quota.doc.m_billTotals.amount, 1.0);
}

// A price file cut short is used not at all: the project is priced as with no
// price file, not with the prices that happened to come before the cut.
TEST(SampleProjects, APriceFileCutShortGivesNoneOfItsPrices)
{
    OpenedSample whole("示例工程(清单计价).vq5");
    if (!whole.opened && whole.error.empty()) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR;
    ASSERT_TRUE(whole.opened);
    ASSERT_FALSE(whole.doc.m_pInfoPriceList.empty());
    // This is the path of the price file the opened project actually reads; its folder name is
    // copied below.
    const std::filesystem::path name = whole.doc.InfoPricePath();
    std::string bytes;
    {
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The file must be longer than 40 bytes, so that its first half still holds some content and
    // not nothing.
    ASSERT_GT(bytes.size(), 40u);

    // The process id in the folder name keeps parallel test runs apart.
    const auto copy = std::filesystem::temp_directory_path() / ("kv_cut_prices_" + std::to_string(::getpid()));
    // Each call clears the folder and rebuilds it with the price file's own folder name. With a
    // null file, that folder is left empty.
    auto priced = [&](const std::string* file) {
        std::filesystem::remove_all(copy);
        std::filesystem::create_directories(copy / name.parent_path().filename());
        if (file) std::ofstream(copy / name.parent_path().filename() / name.filename(), std::ios::binary) << *file;
        OpenedSample s("示例工程(清单计价).vq5", copy.string());
        EXPECT_TRUE(s.opened);
        return std::make_pair(s.doc.m_billTotals.amount, s.doc.InfoPriceProblem());
    };
    // Only the first half of the file is kept: 100 bytes give a 50-byte cut.
    const std::string cut = bytes.substr(0, bytes.size() / 2);
    const auto [wholeCost, wholeSaid] = priced(&bytes);
    const auto [cutCost, cutSaid] = priced(&cut);
    const auto [noneCost, noneSaid] = priced(nullptr);
    std::filesystem::remove_all(copy);

    // The whole copy must price exactly as the demo's own folder does, so the copying itself
    // changes nothing.
    EXPECT_EQ(wholeCost, whole.doc.m_billTotals.amount);
    EXPECT_TRUE(wholeSaid.empty());
    EXPECT_NE(cutCost, wholeCost);
    // The cut file must price as if no file were there: none of the prices before the cut are
    // used.
    EXPECT_EQ(cutCost, noneCost);
    EXPECT_EQ(cutSaid, DamagedInfoPriceMessage(whole.doc.m_strInfoPriceFile));
    EXPECT_TRUE(noneSaid.empty());
}

// The quota library file as a whole: the window's reader, the pair save of the
// library and its catalogue, and what projects read afterwards.
#include <cerrno>
#include <filesystem>

#include "lib_world.h"
#include "platform/safekeeping/safe_save.h"
#include "pricing/pricing_rules.h"

using namespace lib_test;

namespace {

// Codes in list order, so the tests compare both content and order.
std::vector<std::string> Codes(const OwningList<CQDDEO>& list)
{
    std::vector<std::string> codes;
    for (const auto& q : list) codes.push_back(q->m_strCode);
    return codes;
}

TEST(QuotaLibraryFile, WholeFileReadsEveryRecordAndLaterDuplicatesWinInTheMap)
{
    struct Case {
        const char* what;
        std::int32_t version;
        int count;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"version 10", 10, 4, {"3-1", "3-2", "3-3", "3-4"}},
        {"version 11 reads alike", 11, 4, {"3-1", "3-2", "3-3", "3-4"}},
        {"version 0 reads alike", 0, 4, {"3-1", "3-2", "3-3", "3-4"}},
        {"count 0 gives an empty list", 10, 0, {}},
    };
    for (const Case& c : cases) {
        // The world's library is built from the case's version and record count; versions 10, 11
        // and 0 are expected to read alike.
        SmallWorld world(c.version, "WNAZDE.lib", c.count);
        OwningList<CQDDEO> list;
        CodeMap<CQDDEO> map;
        EXPECT_TRUE(world.libs.ReadQuotaLibrary(3, list, map)) << c.what;
        EXPECT_EQ(Codes(list), c.codes) << c.what;
        // The sample codes are distinct, so the map holds one entry per record.
        EXPECT_EQ(map.size(), c.codes.size()) << c.what;
    }

    // Two records of one code: both listed, the later one in the map.
    SmallWorld world;
    RawWriter w;
    // Header version 10 and record count 2, followed by two records of code 3-1.
    w.WriteInt32(10);
    w.WriteInt32(2);
    WriteQuotaLibraryRecord(w, *Quota("3-1", "first", {}));
    WriteQuotaLibraryRecord(w, *Quota("3-1", "second", {}));
    WriteBytes(world.LibPath(), w.Bytes());
    // The library is opened again after its bytes are replaced, before the whole-file read.
    ASSERT_TRUE(world.libs.OpenQuotaLibrary(3));
    OwningList<CQDDEO> list;
    CodeMap<CQDDEO> map;
    ASSERT_TRUE(world.libs.ReadQuotaLibrary(3, list, map));
    ASSERT_EQ(list.size(), 2u);
    // Both records are listed; the map keeps the later one.
    EXPECT_EQ(map.at("3-1")->m_strName, "second");
}

TEST(QuotaLibraryFile, RecordsRoundTripThroughTheWindowsSave)
{
    SmallWorld world;
    // A semi-finished product whose own nature stands for the file's tail.
    auto product = std::make_unique<CHLO>();
    product->m_strCode = "80001";
    product->m_strNature = "半成品性质";
    world.libs.m_mapSemiFinished["80001"] = product.get();
    world.libs.m_pSemiFinishedLib.push_back(std::move(product));

    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    // Record 1 has its name, unit and fee category emptied to show that empty strings survive a
    // save and read.
    CQDDEO& empty = *dlg->m_quotaList[1];
    empty.m_strName.clear();
    empty.m_strUnit.clear();
    empty.m_strFeeCategory.clear();
    auto line = std::make_unique<CHLO>();
    line->m_strCode = "80001";
    line->m_strNature = "半成品性质";
    line->m_dContent = 0.5;
    // Record 2 gets a semi-finished line of content 0.5 whose nature must come back after the
    // save.
    dlg->m_quotaList[2]->m_pSubLines.push_back(std::move(line));
    // Closing the window saves; the file is then read as a whole.
    dlg->OnCancel();
    ASSERT_TRUE(dlg->IsClosed());

    OwningList<CQDDEO> list;
    CodeMap<CQDDEO> map;
    ASSERT_TRUE(world.libs.ReadQuotaLibrary(3, list, map));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]->m_strName, "");
    EXPECT_EQ(list[1]->m_strUnit, "");
    EXPECT_EQ(list[1]->m_strFeeCategory, "");
    const auto* semi = dynamic_cast<const CHLO*>(list[2]->m_pSubLines.back().get());
    ASSERT_NE(semi, nullptr);
    EXPECT_EQ(semi->m_dContent, 0.5);
    EXPECT_EQ(semi->m_strNature, "半成品性质");
    // The whole-file reader keeps the stored category; a project of class 三类
    // reads 安装二类 as 安装三类.
    EXPECT_EQ(list[0]->m_strFeeCategory, "安装二类");
    EXPECT_EQ(CategoryForProjectClass(list[0]->m_strFeeCategory, "三类"), "安装三类");
    // The writer always writes version 10.
    RawFile f;
    ASSERT_TRUE(f.Open(world.LibPath()));
    // The first int32 of the file is its version.
    EXPECT_EQ(f.ReadInt32(), 10);
}

TEST(QuotaLibraryFile, AddingBehindRecordTwoMovesEveryLaterOffsetByTheNewRecordsSize)
{
    SmallWorld world;
    CMLO& chapter = world.Chapter();
    std::vector<std::int32_t> before;
    for (auto& n : chapter.m_pChildren) before.push_back(n->m_nOffset);

    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    // Node 3-2 is list row 2; OnAdd puts the new quota behind it, and OnModify on row 3 fills it.
    SelectNode(*dlg, chapter.m_pChildren[1].get());  // 3-2, list row 2
    FocusRow(*dlg, 2);
    dlg->OnAdd();
    dlg->m_strCode = "3-2A";
    dlg->m_strName = "新定额";
    dlg->m_strUnit = "个";
    dlg->m_strCategory = "安装二类";
    FocusRow(*dlg, 3);
    dlg->OnModify();
    dlg->OnCancel();
    ASSERT_TRUE(dlg->IsClosed());
    EXPECT_TRUE(world.prompts.messages.empty());

    RawWriter sized;
    WriteQuotaLibraryRecord(sized, *Quota("3-2A", "新定额", {}, "安装二类"));
    // CQDDEO's unit in Quota() is "m"; the window wrote "个" (one GBK character, two bytes).
    const std::int64_t added = sized.Position() - 1 + 2;
    ASSERT_EQ(chapter.m_pChildren.size(), 6u);
    EXPECT_EQ(chapter.m_pChildren[2]->m_strCode, "3-2A");
    // The new record takes the old offset of 3-3, so the nodes before it and the new node itself
    // keep before[0..2], while 3-3 and 3-4 move by the added size.
    EXPECT_EQ(chapter.m_pChildren[0]->m_nOffset, before[0]);
    EXPECT_EQ(chapter.m_pChildren[1]->m_nOffset, before[1]);
    EXPECT_EQ(chapter.m_pChildren[2]->m_nOffset, before[2]);
    EXPECT_EQ(chapter.m_pChildren[3]->m_nOffset, before[2] + added);
    EXPECT_EQ(chapter.m_pChildren[4]->m_nOffset, before[3] + added);
    EXPECT_EQ(chapter.m_pChildren[5]->m_strCode, "3-9");
    EXPECT_EQ(chapter.m_pChildren[5]->m_nOffset, 8) << "a node without a record keeps its offset";

    // The third record of the file is the new quota, and a fresh start reads
    // every quota through its node.
    OwningList<CQDDEO> list;
    CodeMap<CQDDEO> map;
    ASSERT_TRUE(world.libs.ReadQuotaLibrary(3, list, map));
    EXPECT_EQ(Codes(list), (std::vector<std::string>{"3-1", "3-2", "3-2A", "3-3", "3-4"}));
    SystemLibraries fresh(world.folder.Lib(), world.folder.Supp());
    fresh.LoadAll();
    // Every node of a freshly loaded library must lead to the record of its own code.
    for (const char* code : {"3-1", "3-2", "3-2A", "3-3", "3-4"}) {
        CQDDEO q;
        ASSERT_TRUE(fresh.ReadQuotaRecordOf(*fresh.m_mapQuotaIndex.at(code), q)) << code;
        EXPECT_EQ(q.m_strCode, code);
    }
}

TEST(QuotaLibraryFile, ARecodedQuotaIsFoundUnderItsNewCodeAndNoSecondFileAppears)
{
    // The library file's name is lowercase here, to show the save writes to that name.
    SmallWorld world(10, "wnazde.lib");  // the library's name in another case
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    SelectNode(*dlg, world.Chapter().m_pChildren[2].get());  // 3-3
    dlg->m_strCode = "3-3X";
    dlg->m_strName = "阀门安装(改)";
    dlg->m_strUnit = "个";
    dlg->m_strCategory = "安装二类";
    dlg->OnModify();
    dlg->OnCancel();

    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(world.folder.Lib()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // Exactly three files: the save replaced wnazde.lib in place and added no file under another
    // case.
    EXPECT_EQ(files, (std::vector<std::string>{"WNCLML.MLL", "WNDE.MLL", "wnazde.lib"}));

    // At once, through the index of the running program...
    EXPECT_EQ(world.libs.m_mapQuotaIndex.count("3-3"), 0u);
    CQDDEO q;
    ASSERT_TRUE(world.libs.ReadQuotaRecordOf(*world.libs.m_mapQuotaIndex.at("3-3X"), q));
    EXPECT_EQ(q.m_strName, "阀门安装(改)");
    // ... and after a restart.
    SystemLibraries fresh(world.folder.Lib(), world.folder.Supp());
    fresh.LoadAll();
    CQDDEO again;
    ASSERT_TRUE(fresh.ReadQuotaRecordOf(*fresh.m_mapQuotaIndex.at("3-3X"), again));
    EXPECT_EQ(again.m_strUnit, "个");
}

TEST(QuotaLibraryFile, ANodeWhoseOffsetPointsAtAnotherQuotaReadsNothing)
{
    SmallWorld world;
    CMLO& third = *world.Chapter().m_pChildren[2];
    // Points 3-3's node at the record of 3-1; the read fails, q keeps code 3-3, and the node of
    // 3-1 still reads.
    third.m_nOffset = world.Chapter().m_pChildren[0]->m_nOffset;  // 3-3 -> the record of 3-1
    CQDDEO q;
    q.m_strCode = "3-3";
    EXPECT_FALSE(world.libs.ReadQuotaRecordOf(third, q));
    EXPECT_EQ(q.m_strCode, "3-3");
    EXPECT_TRUE(world.libs.ReadQuotaRecordOf(*world.Chapter().m_pChildren[0], q));
}

// ---- the pair save with a failure injected at each step ----------------------

std::string g_failTarget;
std::string g_failStep;

int FailAt(const std::string& target, const char* step)
{
    const std::string name = target.substr(target.rfind('/') + 1);
    // An exact, case-sensitive match of the file name after the last '/', unlike FailProvStep.
    return name == g_failTarget && g_failStep == step ? EIO : 0;
}

TEST(QuotaLibraryFile, AFailedPairSaveLeavesFilesOffsetsAndTheOpenFileAsTheyWere)
{
    struct Case {
        const char* file;
        const char* step;
        const char* named;
    };
    const Case cases[] = {
        {"WNAZDE.lib", "stage", "WNAZDE.lib"},
        {"WNDE.MLL", "stage", "WNDE.MLL"},
        {"WNAZDE.lib", "commit", "WNAZDE.lib"},
        {"WNDE.MLL", "commit", "WNDE.MLL"},
    };
    for (const Case& c : cases) {
        SmallWorld world;
        const std::string lib = ReadBytes(world.LibPath());
        const std::string cat = ReadBytes(world.CatPath());
        std::vector<std::int32_t> offsets;
        for (auto& n : world.Chapter().m_pChildren) offsets.push_back(n->m_nOffset);

        auto dlg = OpenInstallWindow(world.libs, world.prompts);
        SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
        FocusRow(*dlg, 1);
        // Inserts behind 3-1, so every later record would move and every later offset change.
        dlg->OnAdd();  // every later record moves

        g_failTarget = c.file;
        g_failStep = c.step;
        SetSaveFaultHookForTesting(&FailAt);
        // No keeps the window open after the failed save.
        world.prompts.yesNoAnswers = {IPrompts::No};  // stay in the window
        dlg->OnCancel();
        SetSaveFaultHookForTesting(nullptr);

        const std::string what = std::string(c.file) + " " + c.step;
        EXPECT_FALSE(dlg->IsClosed()) << what;
        EXPECT_EQ(ReadBytes(world.LibPath()), lib) << what;
        EXPECT_EQ(ReadBytes(world.CatPath()), cat) << what;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            EXPECT_EQ(world.Chapter().m_pChildren[i == 0 ? 0 : i + 1]->m_nOffset, offsets[i]) << what;
        ASSERT_EQ(world.prompts.messages.size(), 2u) << what;
        EXPECT_NE(world.prompts.messages[0].find(c.named), std::string::npos) << what;
        EXPECT_EQ(world.prompts.messages[1], CLibWindowBase::kLeaveUnsaved) << what;
        // The open file is still the old one.
        CQDDEO q;
        // Child 3 is 3-3 after the insert; reading it at its old offset shows the old file is
        // still the one open.
        EXPECT_TRUE(world.libs.ReadQuotaRecordOf(*world.Chapter().m_pChildren[3], q)) << what;
        EXPECT_EQ(q.m_strCode, "3-3") << what;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(world.folder.Lib())) ++entries;
        // Three entries as before the save, so the failed step left no temporary file.
        EXPECT_EQ(entries, 3u) << what << ": no temporary left behind";

        // Leaving unsaved closes the window.
        world.prompts.yesNoAnswers = {IPrompts::Yes};
        SetSaveFaultHookForTesting(&FailAt);
        dlg->OnCancel();
        SetSaveFaultHookForTesting(nullptr);
        EXPECT_TRUE(dlg->IsClosed()) << what;
        EXPECT_EQ(ReadBytes(world.LibPath()), lib) << what;
    }
}

TEST(QuotaLibraryFile, AWindowOverADamagedOrClosedLibraryWritesNothing)
{
    for (const bool closed : {false, true}) {
        SmallWorld world;
        std::string lib = ReadBytes(world.LibPath());
        // Cutting the last 6 bytes damages the last record; the library is opened again on the
        // damaged file.
        WriteBytes(world.LibPath(), lib.substr(0, lib.size() - 6));  // the last record cut short
        world.libs.OpenQuotaLibrary(3);
        if (closed) world.libs.m_fileQuotaLib[3].Close();
        lib = ReadBytes(world.LibPath());
        const std::string cat = ReadBytes(world.CatPath());

        auto dlg = OpenInstallWindow(world.libs, world.prompts);
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        EXPECT_NE(world.prompts.messages[0].find("WNAZDE.lib"), std::string::npos);
        // The open damaged file yields 3 records and the closed one none; either way one message
        // names WNAZDE.lib.
        EXPECT_EQ(dlg->m_quotaList.size(), closed ? 0u : 3u);
        // Closing writes neither file and adds no message.
        dlg->OnCancel();
        EXPECT_TRUE(dlg->IsClosed());
        EXPECT_EQ(ReadBytes(world.LibPath()), lib);
        EXPECT_EQ(ReadBytes(world.CatPath()), cat);
        EXPECT_EQ(world.prompts.messages.size(), 1u);
    }
}

}  // namespace

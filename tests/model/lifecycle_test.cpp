#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doc_world.h"
#include "model/clock.h"
#include "platform/paths.h"

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { SetToday(LocalDate{2005, 3, 7}); }
    void TearDown() override { SetToday(std::nullopt); }

    // A project created with the default tables and saved as `name`.
    std::unique_ptr<CKORVANTEDoc> NewProject(const std::string& name)
    {
        auto doc = world.MakeDoc();
        world.prompts.savePaths = {world.File(name)};
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }

    DocWorld world;
};

TEST_F(Lifecycle, NewProjectIsWrittenWithPartOneAndTheDefaultTables)
{
    WriteDefaultTables(world);
    world.AddCivilMeasureTemplates();
    auto doc = NewProject("住宅楼.vq5");

    EXPECT_EQ(doc->m_bReady, 1);
    EXPECT_EQ(world.libs.m_nDocCount, 1);
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_EQ(doc->GetPathName(), world.File("住宅楼.vq5"));
    EXPECT_EQ(world.recent.Paths(), std::vector<std::string>{world.File("住宅楼.vq5")});
    EXPECT_FALSE(doc->IsModified());

    // The file on disk opens as the whole new project.
    auto reopened = world.MakeDoc();
    ASSERT_TRUE(reopened->OnOpenDocument(world.File("住宅楼.vq5")));
    for (CKORVANTEDoc* d : {doc.get(), reopened.get()}) {
        ASSERT_EQ(d->m_pPartList.size(), 1u);
        const CWNBFO& part = *d->m_pPartList[0];
        EXPECT_EQ(part.m_strName, "部分");
        EXPECT_EQ(part.m_strCategory, "建筑二类");
        EXPECT_EQ(part.m_pMeasure1->m_strCode, "T-建筑二类");
        EXPECT_EQ(part.m_pMeasure1->m_pElements.size(), 1u);
        ASSERT_EQ(d->m_pMeasure2List.size(), 2u);
        EXPECT_EQ(d->m_pMeasure2List[0]->m_pQuotaItems.size(), 2u);
        ASSERT_EQ(d->m_pSporadicList.size(), 1u);
        EXPECT_EQ(d->m_pSporadicList[0]->m_strName, "零星用工");
        for (int g = 0; g < kRateListCount; ++g) {
            EXPECT_EQ(d->m_pRateLists[g].size(), std::size_t(g + 1));
            EXPECT_EQ(d->m_mapRates[g].size(), std::size_t(g + 1));
        }
        EXPECT_EQ(d->m_pMeasureProg.size(), 1u);
        EXPECT_EQ(d->m_pOtherProg.size(), 2u);
        EXPECT_EQ(d->m_pFeeProg.size(), 3u);
        EXPECT_EQ(d->m_pCostProg.size(), 4u);
        EXPECT_EQ(d->m_mapProgRows[kProgCost].count("A2"), 1u);
        // Overview defaults, the name being the file's.
        EXPECT_EQ(d->m_strProjectName, "住宅楼");
        EXPECT_EQ(d->m_strProjectClass, "二类");
        EXPECT_EQ(d->m_strDate, "20050307");
        EXPECT_EQ(d->m_strTaxArea, "2005市区");
        EXPECT_EQ(d->m_strAmountFormat, "%.0f");
        EXPECT_EQ(d->m_strInfoPriceFile, "福州地区\\请单击这里选好材料信息价");
        EXPECT_EQ(d->m_strOwnPriceMode, "本工程无自己输入材料价格");
        EXPECT_EQ(d->m_nPassword, 0);
    }
    EXPECT_EQ(world.libs.m_nDocCount, 2);
}

// The generated demo start-up folder: its libraries loaded as at start-up,
// a new project takes its default tables and the region's information prices.
TEST_F(Lifecycle, NewProjectInTheDemoFolder)
{
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::is_directory(std::string(KV_DEMO_DIR) + "/系统库", ec))
        << "the demo folder is written by the build (target demo_folder)";
    std::filesystem::copy(KV_DEMO_DIR, world.root.Path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    world.libs.SetFolders(world.app.m_strLibDir, world.app.m_strSuppDir);
    world.libs.LoadAll();

    auto doc = NewProject("演示.vq5");
    EXPECT_TRUE(world.prompts.messages.empty());
    ASSERT_EQ(doc->m_pPartList.size(), 1u);
    EXPECT_EQ(doc->m_pPartList[0]->m_pMeasure1->m_strCategory, "建筑二类");
    EXPECT_FALSE(doc->m_pPartList[0]->m_pMeasure1->m_pElements.empty());
    for (int g = kRateCivil; g < kRateListCount; ++g) EXPECT_FALSE(doc->m_pRateLists[g].empty()) << g;
    EXPECT_FALSE(doc->m_pRateLists[kRateProfit].empty());
    for (const auto* prog : {&doc->m_pMeasureProg, &doc->m_pOtherProg, &doc->m_pFeeProg,
                             &doc->m_pCostProg})
        EXPECT_FALSE(prog->empty());
    EXPECT_FALSE(doc->m_pMeasure2List.empty());
    EXPECT_FALSE(doc->m_pSporadicList.empty());
    EXPECT_EQ(doc->m_strProjectName, "演示");
    EXPECT_EQ(doc->m_strCompileKind, "投标");

    // The region's prices, with the catalogue's texts; typing the catalogue
    // price of a material over its information price is kept as an own price.
    doc->m_strInfoPriceFile = "福州地区\\2005年01月.XXJ";
    doc->LoadInfoPrices();
    ASSERT_EQ(doc->m_mapInfoPrices.count("0200001"), 1u);
    const CXCLO steel = *doc->m_mapInfoPrices.at("0200001");
    EXPECT_EQ(steel.m_strName, "圆钢");
    EXPECT_EQ(steel.m_dBasePrice, 3650.0);
    EXPECT_EQ(steel.m_dPrice, 3780.0);
    CXCLO typed = steel;
    typed.m_nKind = 3;
    typed.m_dPrice = 3650.0;
    doc->SetOwnMaterialPrice(typed);
    ASSERT_EQ(doc->m_mapOwnPrices.count("0200001"), 1u);
    EXPECT_EQ(doc->m_mapOwnPrices.at("0200001")->m_dPrice, 3650.0);

    // Closing offers the Save-As for the change; the reopened project has it.
    world.prompts.savePaths = {world.File("演示.vq5")};
    EXPECT_TRUE(doc->OnCloseDocument());
    auto reopened = world.MakeDoc();
    ASSERT_TRUE(reopened->OnOpenDocument(world.File("演示.vq5")));
    EXPECT_EQ(reopened->m_strOwnPriceMode, "本工程有自己控制材料价格");
    EXPECT_EQ(reopened->m_mapInfoPrices.at("0200001")->m_dPrice, 3780.0);
}

TEST_F(Lifecycle, NewProjectWithEmptyOrDamagedLibraryFolder)
{
    // Empty 系统库: one part with empty settings, empty tables, nothing said.
    auto bare = NewProject("空.vq5");
    ASSERT_EQ(bare->m_pPartList.size(), 1u);
    EXPECT_TRUE(bare->m_pPartList[0]->m_pMeasure1->m_pElements.empty());
    EXPECT_TRUE(bare->m_pMeasure2List.empty());
    EXPECT_TRUE(bare->m_pCostProg.empty());
    EXPECT_TRUE(world.prompts.messages.empty());

    // A damaged table: that table empty, one message naming its file, the
    // others loaded.
    WriteDefaultTables(world);
    const std::string rates = world.root.Read("系统库/WNGLFOL.LIB");
    world.root.Write("系统库/WNGLFOL.LIB", rates.substr(0, rates.size() - 2));
    auto doc = NewProject("损坏.vq5");
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("WNGLFOL.LIB"), std::string::npos);
    for (const auto& list : doc->m_pRateLists) EXPECT_TRUE(list.empty());
    EXPECT_EQ(doc->m_pMeasure2List.size(), 2u);
    EXPECT_EQ(doc->m_pCostProg.size(), 4u);
}

TEST_F(Lifecycle, StartupNewMakesNoProject)
{
    world.app.m_bSkipFirstNew = 1;
    auto doc = world.MakeDoc();
    world.prompts.savePaths = {world.File("x.vq5")};
    EXPECT_FALSE(doc->OnNewDocument());
    EXPECT_EQ(doc->m_bReady, 0);
    EXPECT_EQ(world.app.m_bSkipFirstNew, 0);
    EXPECT_EQ(world.libs.m_nDocCount, 0);
    EXPECT_EQ(world.prompts.savePaths.size(), 1u);  // no dialog
    EXPECT_TRUE(doc->OnCloseDocument());
    EXPECT_EQ(world.libs.m_nDocCount, 0);
}

// Closing never loses work: unsaved work offers the Save-As, and a cancelled
// Save-As asks before closing without saving.
TEST_F(Lifecycle, ClosingAsksBeforeLosingWork)
{
    struct Case {
        const char* what;
        bool savedAtNew;
        bool edited;
        std::vector<std::string> closeSaves;   // answers of the closing Save-As
        std::vector<IPrompts::Answer> yesNo;  // answers to "close without saving?"
        bool closes;
    } cases[] = {
        {"unchanged since saved", true, false, {}, {}, true},
        {"edited, saved on close", true, true, {"保存.vq5"}, {}, true},
        {"edited, cancel, keep open", true, true, {""}, {IPrompts::No}, false},
        {"edited, cancel, close anyway", true, true, {""}, {IPrompts::Yes}, true},
        {"never saved, cancel, keep open", false, false, {""}, {IPrompts::No}, false},
    };
    for (const auto& c : cases) {
        auto doc = world.MakeDoc();
        world.prompts.savePaths = {c.savedAtNew ? world.File("a.vq5") : ""};
        ASSERT_TRUE(doc->OnNewDocument()) << c.what;
        if (c.edited) doc->m_strOwnerUnit = "建设单位甲";  // no flag set: the content tells
        const int before = world.libs.m_nDocCount;
        world.prompts.savePaths.clear();
        for (const auto& name : c.closeSaves)
            world.prompts.savePaths.push_back(name.empty() ? "" : world.File(name));
        world.prompts.yesNoAnswers = c.yesNo;
        world.prompts.messages.clear();

        EXPECT_EQ(doc->OnCloseDocument(), c.closes) << c.what;
        EXPECT_TRUE(world.prompts.savePaths.empty()) << c.what;
        EXPECT_EQ(world.prompts.messages.size(), c.yesNo.size()) << c.what;
        EXPECT_EQ(world.libs.m_nDocCount, before - (c.closes ? 1 : 0)) << c.what;
        EXPECT_EQ(doc->m_bReady, c.closes ? 0 : 1) << c.what;
        if (!c.closes) {
            world.prompts.yesNoAnswers = {IPrompts::Yes};
            world.prompts.savePaths = {""};
            EXPECT_TRUE(doc->OnCloseDocument()) << c.what;
        }
    }
    EXPECT_EQ(world.libs.m_nDocCount, 0);
    // The edit saved on close is in the file.
    auto reopened = world.MakeDoc();
    ASSERT_TRUE(reopened->OnOpenDocument(world.File("保存.vq5")));
    EXPECT_EQ(reopened->m_strOwnerUnit, "建设单位甲");
    EXPECT_EQ(reopened->m_strProjectName, "保存");
}

TEST_F(Lifecycle, OpenAsksForTheProjectPassword)
{
    auto doc = NewProject("密.vq5");
    doc->m_nPassword = 4711;
    doc->m_strOwnerUnit = "甲方";
    world.prompts.savePaths = {world.File("密.vq5")};
    ASSERT_TRUE(doc->OnSaveDocument());
    auto plain = NewProject("明.vq5");
    const int count = world.libs.m_nDocCount;

    struct Case {
        const char* what;
        const char* file;
        std::vector<long> typed;  // -1 = cancel
        bool opens;
        std::vector<std::string> messages;
    } cases[] = {
        {"no password, no dialog", "明.vq5", {}, true, {}},
        {"right password", "密.vq5", {4711}, true, {}},
        {"wrong password", "密.vq5", {4712}, false, {"密码不正确，你无权打开已加密文件！"}},
        {"cancelled", "密.vq5", {-1}, false, {"你可要牢记密码，否则你无法打开已加密文件！"}},
    };
    int opened = 0;
    for (const auto& c : cases) {
        world.prompts.messages.clear();
        world.prompts.passwords = c.typed;
        auto d = world.MakeDoc();
        EXPECT_EQ(d->OnOpenDocument(world.File(c.file)), c.opens) << c.what;
        EXPECT_TRUE(world.prompts.passwords.empty()) << c.what;
        EXPECT_EQ(world.prompts.messages, c.messages) << c.what;
        EXPECT_EQ(d->m_bReady, c.opens ? 1 : 0) << c.what;
        if (c.opens) {
            ++opened;
            EXPECT_EQ(d->GetPathName(), world.File(c.file)) << c.what;
        } else {
            // Nothing of the file stays, and closing it asks nothing.
            EXPECT_TRUE(d->m_strOwnerUnit.empty()) << c.what;
            EXPECT_TRUE(d->m_pPartList.empty()) << c.what;
            EXPECT_TRUE(d->OnCloseDocument()) << c.what;
        }
        EXPECT_EQ(world.libs.m_nDocCount, count + opened) << c.what;
    }
}

TEST_F(Lifecycle, OpenRefusesADamagedFile)
{
    world.root.Write("坏.vq5", std::string("\x0a\x00\x00\x00", 4));
    auto doc = world.MakeDoc();
    EXPECT_FALSE(doc->OnOpenDocument(world.File("坏.vq5")));
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("坏.vq5"), std::string::npos);
    EXPECT_EQ(world.libs.m_nDocCount, 0);
    EXPECT_TRUE(world.recent.Paths().empty());
}

// A save that cannot be written changes nothing: the old file, the project's
// path and name and the recent files stay; the person is told.
TEST_F(Lifecycle, FailedSaveKeepsEverything)
{
    auto doc = NewProject("旧.vq5");
    const std::string oldBytes = world.root.Read("旧.vq5");
    doc->m_strOwnerUnit = "改过";
    world.root.Write("不是文件夹", "x");  // a regular file where a folder should be
    world.prompts.savePaths = {world.File("不是文件夹/新.vq5")};
    world.prompts.messages.clear();

    EXPECT_FALSE(doc->OnSaveDocument());
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("新.vq5"), std::string::npos);
    EXPECT_EQ(world.root.Read("旧.vq5"), oldBytes);
    EXPECT_EQ(doc->GetPathName(), world.File("旧.vq5"));
    EXPECT_EQ(doc->m_strProjectName, "旧");
    EXPECT_EQ(world.recent.Paths(), std::vector<std::string>{world.File("旧.vq5")});
    EXPECT_TRUE(doc->IsModified());

    // A save after a failed one still offers the project's own folder and name.
    world.prompts.savePaths = {world.File("旧.vq5")};
    EXPECT_TRUE(doc->OnSaveDocument());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(world.root.Read("旧.vq5"), oldBytes);
}

// A message box of the lifecycle holds the program's own words only.
bool HasNoOperatingSystemText(const std::string& text)
{
    for (const char* english : {"No such file", "cannot", "error", "Permission", "directory"})
        if (text.find(english) != std::string::npos) return false;
    return true;
}

TEST_F(Lifecycle, SaveDialogProposesTheProjectsNameInItsFolder)
{
    struct Case {
        const char* what;
        std::string name;     // the project's name before the save
        std::string folder;   // the folder of its file ("" = no file yet)
        std::string proposed; // the dialog's proposed file
    };
    const std::vector<Case> cases{
        {"a new project", "新工程", "", "新工程.vq5"},
        {"an empty name proposes the new project's name", "", "", "新工程.vq5"},
        {"a saved project proposes its own folder", "住宅楼", world.root.Path(),
         world.File("住宅楼.vq5")},
    };
    for (const auto& c : cases) {
        auto doc = world.MakeDoc();
        doc->m_bReady = 1;
        doc->m_strProjectName = c.name;
        if (!c.folder.empty()) {
            world.prompts.savePaths = {c.folder + "/" + c.name + ".vq5"};
            ASSERT_TRUE(doc->OnSaveDocument()) << c.what;
        }
        world.prompts.saveDialogs.clear();
        world.prompts.savePaths = {""};  // cancelled
        EXPECT_FALSE(doc->OnSaveDocument()) << c.what;
        ASSERT_EQ(world.prompts.saveDialogs.size(), 1u) << c.what;
        const auto& d = world.prompts.saveDialogs[0];
        EXPECT_EQ(d.defaultName, c.proposed) << c.what;
        EXPECT_EQ(d.title, "另存为");
        EXPECT_EQ(d.defaultExt, "VQ5");
        EXPECT_EQ(d.filter, "岚澈2005计价(*.VQ5)|*.VQ5|所有文件(*.*)|*.*||");
    }
}

// Project Y saved under the name of project X's file in another letter case:
// the person is asked first, the file written is X's (no second file), and the
// project, the recent list and a later open all name that file.
TEST_F(Lifecycle, SaveOverAFileOfAnotherCaseAsksAndRecordsTheFileWritten)
{
    auto x = NewProject("住宅楼.VQ5");
    const std::string xFile = world.File("住宅楼.VQ5");
    const std::string xBytes = world.root.Read("住宅楼.VQ5");

    auto y = NewProject("办公楼.vq5");
    y->m_strOwnerUnit = "Y的单位";

    // Declined: the dialog comes again; cancelled there, nothing is written.
    world.prompts.savePaths = {world.File("住宅楼.vq5"), ""};
    world.prompts.replaceAnswers = {IPrompts::No};
    world.prompts.saveDialogs.clear();
    EXPECT_FALSE(y->OnSaveDocument());
    ASSERT_EQ(world.prompts.replaceQuestions.size(), 1u);
    EXPECT_EQ(world.prompts.replaceQuestions[0], "住宅楼.VQ5 已存在。\n要替换它吗？");
    EXPECT_EQ(world.prompts.saveDialogs.size(), 2u);
    EXPECT_EQ(world.root.Read("住宅楼.VQ5"), xBytes);

    // Confirmed: X's file is replaced and named everywhere.
    world.prompts.savePaths = {world.File("住宅楼.vq5")};
    world.prompts.replaceAnswers = {IPrompts::Yes};
    ASSERT_TRUE(y->OnSaveDocument());
    EXPECT_EQ(world.prompts.replaceQuestions.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(world.File("住宅楼.vq5")));
    EXPECT_NE(world.root.Read("住宅楼.VQ5"), xBytes);
    EXPECT_EQ(y->GetPathName(), xFile);
    EXPECT_EQ(y->m_strProjectName, "住宅楼");
    ASSERT_FALSE(world.recent.Paths().empty());
    EXPECT_EQ(world.recent.Paths().front(), xFile);
    for (const auto& entry : world.recent.Paths())
        EXPECT_TRUE(std::filesystem::is_regular_file(entry)) << entry;

    // Reopening from the recent list opens Y's project, also by the name
    // proposed in the other case.
    for (const std::string& path : {world.recent.Paths().front(), world.File("住宅楼.vq5")}) {
        auto reopened = world.MakeDoc();
        ASSERT_TRUE(reopened->OnOpenDocument(path)) << path;
        EXPECT_EQ(reopened->m_strOwnerUnit, "Y的单位");
        EXPECT_EQ(reopened->GetPathName(), xFile);
        EXPECT_TRUE(reopened->OnCloseDocument());
    }
    // Saving again under the exact name asks again: every replace is asked.
    world.prompts.savePaths = {xFile};
    ASSERT_TRUE(y->OnSaveDocument());
    EXPECT_EQ(world.prompts.replaceQuestions.size(), 3u);
    (void)x;
}

// A name with a dot in it or at its end is saved as a .vq5 file under the
// name typed: the next save proposes the same file, and a file that the added
// extension would replace is asked about first.
TEST_F(Lifecycle, ANameWithADotIsSavedAsAProjectFileKeepingTheName)
{
    const struct {
        const char* typed;
        const char* file;
        const char* name;
    } cases[] = {
        {"二期1.2标段", "二期1.2标段.vq5", "二期1.2标段"},
        {"工程.", "工程.vq5", "工程"},
        {"福州.VQ5", "福州.VQ5", "福州"},
        {"v1.0", "v1.0.vq5", "v1.0"},
    };
    for (const auto& c : cases) {
        auto doc = world.MakeDoc();
        doc->m_bReady = 1;
        doc->m_strOwnerUnit = c.typed;
        world.prompts.savePaths = {world.File(c.typed)};
        ASSERT_TRUE(doc->OnSaveDocument()) << c.typed;
        EXPECT_EQ(doc->GetPathName(), world.File(c.file)) << c.typed;
        EXPECT_EQ(doc->m_strProjectName, c.name) << c.typed;
        EXPECT_FALSE(std::filesystem::exists(world.File(c.typed)) && std::string(c.typed) != c.file) << c.typed;
        // The next save proposes the file the project has.
        world.prompts.saveDialogs.clear();
        world.prompts.savePaths = {""};
        EXPECT_FALSE(doc->OnSaveDocument());
        ASSERT_EQ(world.prompts.saveDialogs.size(), 1u);
        EXPECT_EQ(ResolvePathForWrite(world.prompts.saveDialogs[0].defaultName), world.File(c.file)) << c.typed;
        // Reopened, the project is the one saved.
        auto reopened = world.MakeDoc();
        ASSERT_TRUE(reopened->OnOpenDocument(world.File(c.file))) << c.typed;
        EXPECT_EQ(reopened->m_strProjectName, c.name);
        EXPECT_EQ(reopened->m_strOwnerUnit, c.typed);
    }

    // "二期1.2标段" typed again: the file it means is there, so the person is asked.
    auto other = world.MakeDoc();
    other->m_bReady = 1;
    const std::string before = world.root.Read("二期1.2标段.vq5");
    world.prompts.messages.clear();
    world.prompts.saveDialogs.clear();
    world.prompts.savePaths = {world.File("二期1.2标段"), ""};
    world.prompts.yesNoAnswers = {IPrompts::No};
    EXPECT_FALSE(other->OnSaveDocument());
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_EQ(world.prompts.messages[0], "二期1.2标段.vq5 已存在。\n要替换它吗？");
    EXPECT_EQ(world.prompts.saveDialogs.size(), 2u);
    EXPECT_EQ(world.prompts.saveDialogs[1].defaultName, world.File("二期1.2标段.vq5"));
    EXPECT_EQ(world.root.Read("二期1.2标段.vq5"), before);
}

// A Save-As onto the file another open project holds is refused, naming that
// project and its file, and the dialog comes again: whatever the name's case,
// through a link or by another path.
TEST_F(Lifecycle, SaveAsOntoAFileAnotherOpenProjectHoldsIsRefused)
{
    std::vector<CKORVANTEDoc*> open;
    world.env.projectHolding = [&open](const CKORVANTEDoc* self, const std::string& path) {
        for (CKORVANTEDoc* d : open)
            if (d != self && !d->GetPathName().empty() && SameFile(d->GetPathName(), path)) return d->m_strProjectName;
        return std::string();
    };
    auto a = NewProject("住宅楼.vq5");
    auto b = NewProject("办公楼.vq5");
    open = {a.get(), b.get()};
    const std::string aBytes = world.root.Read("住宅楼.vq5");
    std::filesystem::create_symlink(world.File("住宅楼.vq5"), world.File("捷径.vq5"));
    std::filesystem::create_directory(world.File("子"));
    b->m_strOwnerUnit = "B的单位";

    for (const std::string& chosen : {world.File("住宅楼.vq5"), world.File("住宅楼.VQ5"), world.File("住宅楼"),
                                      world.File("捷径.vq5"), world.File("子/../住宅楼.vq5")}) {
        world.prompts.messages.clear();
        world.prompts.saveDialogs.clear();
        world.prompts.savePaths = {chosen, ""};
        EXPECT_FALSE(b->OnSaveDocument()) << chosen;
        ASSERT_FALSE(world.prompts.messages.empty()) << chosen;
        const std::string& said = world.prompts.messages.back();
        EXPECT_NE(said.find("“住宅楼”"), std::string::npos) << chosen << ": " << said;
        EXPECT_NE(said.find(ResolvePathForWrite(WithProjectExtension(chosen)) + "\n已在"), std::string::npos) << said;
        EXPECT_EQ(world.prompts.saveDialogs.size(), 2u) << chosen;  // asked again
        EXPECT_EQ(world.root.Read("住宅楼.vq5"), aBytes) << chosen;
        EXPECT_EQ(b->GetPathName(), world.File("办公楼.vq5"));
        EXPECT_EQ(b->m_strProjectName, "办公楼");
    }
    // Its own file, and a free one, are saved.
    world.prompts.savePaths = {world.File("办公楼.vq5")};
    EXPECT_TRUE(b->OnSaveDocument());
    world.prompts.savePaths = {world.File("别的.vq5")};
    EXPECT_TRUE(b->OnSaveDocument());
    EXPECT_EQ(b->m_strProjectName, "别的");
}

// Saving through a symbolic link writes the file it names; the link stays
// and stays the project's name for its file.
TEST_F(Lifecycle, SaveThroughASymbolicLinkChangesTheLinksFile)
{
    namespace fs = std::filesystem;
    fs::create_directory(world.File("存档"));
    auto doc = NewProject("存档/住宅楼.vq5");
    fs::create_symlink("存档/住宅楼.vq5", world.File("住宅楼.vq5"));
    auto opened = world.MakeDoc();
    ASSERT_TRUE(opened->OnOpenDocument(world.File("住宅楼.vq5")));
    opened->m_strOwnerUnit = "改过的单位";
    world.prompts.savePaths = {world.File("住宅楼.vq5")};
    ASSERT_TRUE(opened->OnSaveDocument());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(world.File("住宅楼.vq5"))));
    EXPECT_EQ(opened->GetPathName(), world.File("住宅楼.vq5"));
    auto reread = world.MakeDoc();
    ASSERT_TRUE(reread->OnOpenDocument(world.File("存档/住宅楼.vq5")));
    EXPECT_EQ(reread->m_strOwnerUnit, "改过的单位");
    EXPECT_EQ(TempFolder::ListingOf(world.File("存档")), "住宅楼.vq5");
    (void)doc;
}

// A project name of 82 Chinese characters (a 250-byte file name) is saved
// and opened again.
TEST_F(Lifecycle, ANameAtTheFileSystemsLimitIsSaved)
{
    std::string name;
    for (int i = 0; i < 82; ++i) name += "楼";
    auto doc = NewProject(name + ".vq5");
    EXPECT_EQ(doc->m_strProjectName, name);
    doc->m_strOwnerUnit = "第二次";
    world.prompts.savePaths = {world.File(name + ".vq5")};
    ASSERT_TRUE(doc->OnSaveDocument());
    auto reread = world.MakeDoc();
    ASSERT_TRUE(reread->OnOpenDocument(world.File(name + ".vq5")));
    EXPECT_EQ(reread->m_strOwnerUnit, "第二次");
    EXPECT_EQ(reread->m_strProjectName, name);
}

// What the project file cannot keep is never saved unasked: a file name whose
// project name it cannot keep is refused, and characters that reached the
// project another way are named before they are written as "?".
TEST_F(Lifecycle, TextsTheProjectFileCannotKeepAreNamedBeforeTheSave)
{
    auto doc = world.MakeDoc();
    doc->m_bReady = 1;
    world.prompts.savePaths = {world.File("\U00020000楼.vq5"), ""};
    world.prompts.saveDialogs.clear();
    EXPECT_FALSE(doc->OnSaveDocument());
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("U+20000"), std::string::npos) << world.prompts.messages[0];
    EXPECT_EQ(world.prompts.saveDialogs.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(world.File("\U00020000楼.vq5")));

    doc->m_strOwnerUnit = "\U0001F600单位";
    world.prompts.messages.clear();
    world.prompts.savePaths = {world.File("楼.vq5")};
    world.prompts.yesNoAnswers = {IPrompts::No};
    EXPECT_FALSE(doc->OnSaveDocument());
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_NE(world.prompts.messages[0].find("\U0001F600"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(world.File("楼.vq5")));
    EXPECT_EQ(doc->m_strProjectName, "新工程");

    world.prompts.savePaths = {world.File("楼.vq5")};
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    EXPECT_TRUE(doc->OnSaveDocument());
    auto reread = world.MakeDoc();
    ASSERT_TRUE(reread->OnOpenDocument(world.File("楼.vq5")));
    EXPECT_EQ(reread->m_strOwnerUnit, "?单位");
}

TEST_F(Lifecycle, AProjectThatCannotBeOpenedIsNamedInTheProgramsWords)
{
    world.root.Write("坏.vq5", std::string("\x0a\x00\x00\x00", 4));
    std::filesystem::create_directories(world.File("文件夹.vq5"));
    for (const std::string name : {"没有.vq5", "坏.vq5", "文件夹.vq5"}) {
        world.prompts.messages.clear();
        auto doc = world.MakeDoc();
        EXPECT_FALSE(doc->OnOpenDocument(world.File(name))) << name;
        ASSERT_EQ(world.prompts.messages.size(), 1u) << name;
        EXPECT_EQ(world.prompts.messages[0], "不能打开工程文件" + world.File(name) + "!");
        EXPECT_TRUE(HasNoOperatingSystemText(world.prompts.messages[0]));
    }
}

// A project file always ends in ".vq5" (any case kept); the project's name
// is the file name without it.
TEST(ProjectName, IsTheFileNameWithoutTheProjectExtension)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/p/A.vq5", "A"},       {"/p/B.ABC", "B.ABC"},      {"/p/a.b.vq5", "a.b"},
        {"/p/工程", "工程"},     {"/p.d/x", "x"},            {"/p/福州.VQ5", "福州"},
        {"/p/.vq5", ".vq5"},     {"rel.vq5", "rel"},         {"/p/C.x", "C.x"},
        {"/p/二期1.2标段.vq5", "二期1.2标段"},               {"/p/d.Vq5", "d"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectNameFromPath(c.path), c.name) << c.path;

    const struct {
        const char* chosen;
        const char* file;
    } files[] = {
        {"/p/二期1.2标段", "/p/二期1.2标段.vq5"}, {"/p/工程.", "/p/工程.vq5"},
        {"/p/A.vq5", "/p/A.vq5"},                 {"/p/福州.VQ5", "/p/福州.VQ5"},
        {"/p/B.ABC", "/p/B.ABC.vq5"},             {"/p.d/x", "/p.d/x.vq5"},
        {"/p/a.vq5.bak", "/p/a.vq5.bak.vq5"},
    };
    for (const auto& f : files) EXPECT_EQ(WithProjectExtension(f.chosen), f.file) << f.chosen;
}

TEST(RecentFiles, KeepsFourMostRecentFirst)
{
    RecentFileList list;
    for (const char* p : {"a", "b", "c", "d", "e"}) list.Add(p);
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"e", "d", "c", "b"}));
    list.Add("c");
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"c", "e", "d", "b"}));
    list.Remove("e");
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"c", "d", "b"}));
    list.SetPaths({"x", "y", "x"});
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"x", "y"}));
}

// Two running copies keep one recent list: each stores its own adds and
// removals done again on the list as the other left it.
TEST(RecentFiles, ThisRunsChangesMergeIntoTheStoredList)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* what;
        List loaded;                                       // as this copy read it
        std::vector<std::pair<bool, std::string>> steps;   // add (true) or remove
        List stored;                                       // as the profile holds it now
        List merged;
    };
    const Case cases[] = {
        {"nothing done keeps the other copy's list", {"a", "b"}, {}, {"x", "a", "b"}, {"x", "a", "b"}},
        {"an add goes on top of the other's add", {"a", "b"}, {{true, "y"}}, {"x", "a", "b"}, {"y", "x", "a", "b"}},
        {"a removal takes only that entry", {"a", "b", "c"}, {{false, "b"}}, {"x", "a", "b", "c"}, {"x", "a", "c"}},
        {"adds in order, a fifth drops", {}, {{true, "p"}, {true, "q"}, {true, "p"}}, {"x", "y", "z", "w"},
         {"p", "q", "x", "y"}},
        {"an add that the other removed comes back", {"a"}, {{true, "a"}}, {"b"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        RecentFileList list;
        list.SetPaths(c.loaded);
        EXPECT_TRUE(list.Changes().empty()) << c.what;
        for (const auto& [add, path] : c.steps) add ? list.Add(path) : list.Remove(path);
        EXPECT_EQ(list.Changes().size(), c.steps.size()) << c.what;
        EXPECT_EQ(list.MergeInto(c.stored), c.merged) << c.what;
        EXPECT_EQ(list.Paths(), c.merged) << c.what;
        EXPECT_TRUE(list.Changes().empty()) << c.what;
    }
}

}  // namespace

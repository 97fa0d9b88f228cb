// What the library windows write when they close: only the files they
// changed, each save failure with its reason, and the pairs also on a file
// system without hard links.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <sys/stat.h>

#include "../platform/mounted_folder.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/quota_windows.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "lib_world.h"
#include "material_world.h"
#include "platform/safekeeping/safe_save.h"

namespace {

namespace fs = std::filesystem;
using lib_test::FocusRow;
using lib_test::SelectNode;
using syslib_test::FileIn;
using syslib_test::ReadBytes;


constexpr const char kOtherCopy[] = "written by another running copy";

// A copy of the demo folder, loaded, with the library windows opened on it.
struct Demo {
    syslib_test::TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    bool ok = false;

    Demo()
    {
        ok = syslib_test::CopyDemo(folder);
        libs.SetFolders(folder.Lib(), folder.Supp());
        if (ok) libs.LoadAll();
    }
    std::string Lib(const std::string& name) const { return FileIn(folder.Lib(), name); }
    std::string Supp(const std::string& name) const { return FileIn(folder.Supp(), name); }

    std::unique_ptr<CMaterialLibDlg> Material()
    {
        auto dlg = std::make_unique<CMaterialLibDlg>(prompts, libs);
        dlg->m_pRoot = libs.m_pMaterialRoot.get();
        dlg->OnInitDialog();
        return dlg;
    }
    std::unique_ptr<CSemiFinishedLibDlg> SemiFinished()
    {
        auto dlg = std::make_unique<CSemiFinishedLibDlg>(prompts, libs);
        dlg->m_pRoot = libs.m_pSemiFinishedCatalogue.get();
        dlg->m_pCodeMap = &libs.m_mapSemiFinished;
        dlg->m_pProductList = &libs.m_pSemiFinishedLib;
        dlg->OnInitDialog();
        return dlg;
    }
    template <class Dlg>
    std::unique_ptr<Dlg> Quota(CMLO& catalogue, int speciality)
    {
        auto dlg = std::make_unique<Dlg>(prompts, libs);
        dlg->m_bSaveOnClose = 1;
        dlg->m_nSpeciality = speciality;
        dlg->m_pRoot = SpecialityBranch(catalogue, speciality);
        dlg->OnInitDialog();
        return dlg;
    }
    std::unique_ptr<CQuotaLibDlg> QuotaLibrary(int speciality)
    {
        return Quota<CQuotaLibDlg>(*libs.m_pQuotaCatalogue, speciality);
    }
    std::unique_ptr<CProvQuotaLibDlg> ProvQuotas(int speciality)
    {
        return Quota<CProvQuotaLibDlg>(*libs.m_pProvQuotaCatalogue, speciality);
    }
};

// Another running copy saves its own version of each file.
void OtherCopySaves(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) ASSERT_TRUE(SafeSave(path, std::string(kOtherCopy))) << path;
}

// One window of each kind, opened, edited by `edit` (nothing when empty) and
// closed; the files it may write.
struct WindowRun {
    const char* what;
    std::function<std::vector<std::string>(Demo&)> files;
    std::function<std::function<bool()>(Demo&)> open;  // opens; gives the close, which says m_bSaved
};

template <class Dlg>
std::function<bool()> Closer(std::shared_ptr<Dlg> dlg)
{
    return [dlg] {
        dlg->OnCancel();
        EXPECT_TRUE(dlg->IsClosed());
        return dlg->m_bSaved;
    };
}

// A window that changed nothing writes nothing, so that what another
// running copy saved meanwhile stays; it asks nothing and says nothing.
TEST(LibraryWindowSaves, AWindowClosedWithoutAnEditWritesNothing)
{
    const WindowRun runs[] = {
        {"材料库", [](Demo& d) { return std::vector<std::string>{d.Lib("WNCLML.MLL")}; },
         [](Demo& d) { return Closer(std::shared_ptr<CMaterialLibDlg>(d.Material())); }},
        {"半成品库", [](Demo& d) { return std::vector<std::string>{d.Lib("WNHL.LIB"), d.Lib("WNHL.MLL")}; },
         [](Demo& d) { return Closer(std::shared_ptr<CSemiFinishedLibDlg>(d.SemiFinished())); }},
        {"土建省补定额", [](Demo& d) { return std::vector<std::string>{d.Supp("WNBCDEL.LIB"), d.Supp("WNBCDE.MLL")}; },
         [](Demo& d) { return Closer(std::shared_ptr<CProvQuotaLibDlg>(d.ProvQuotas(1))); }},
        {"安装定额库", [](Demo& d) { return std::vector<std::string>{d.Lib("WNAZDE.lib"), d.Lib("WNDE.MLL")}; },
         [](Demo& d) { return Closer(std::shared_ptr<CQuotaLibDlg>(d.QuotaLibrary(3))); }},
    };
    for (const WindowRun& run : runs) {
        SCOPED_TRACE(run.what);
        Demo demo;
        if (!demo.ok) GTEST_SKIP() << "no demo folder";
        const auto close = run.open(demo);
        const std::vector<std::string> files = run.files(demo);
        OtherCopySaves(files);
        EXPECT_FALSE(close());
        EXPECT_TRUE(demo.prompts.messages.empty());
        for (const std::string& f : files) EXPECT_EQ(ReadBytes(f), kOtherCopy) << f;
    }
}

// A window that changed one file of its pair writes that one only.
TEST(LibraryWindowSaves, AWindowWritesOnlyTheFilesItChanged)
{
    struct Case {
        const char* what;
        std::function<std::function<bool()>(Demo&)> openAndEdit;
        const char* changed;     // in 系统库 or 补充
        const char* unchanged;
        bool supp;
    };
    const Case cases[] = {
        {"半成品库: a component's content",
         [](Demo& d) {
             std::shared_ptr<CSemiFinishedLibDlg> dlg = d.SemiFinished();
             dlg->m_pTree->SelectItem(dlg->ItemOfNode(dlg->m_pTree->FindCatalogueNode("8000001")));
             dlg->m_pPartGrid->SetItemText(1, 5, "300");
             dlg->OnComponentEdited(1, 5, "300");
             return Closer(dlg);
         },
         "WNHL.LIB", "WNHL.MLL", false},
        {"土建省补定额: a line's content",
         [](Demo& d) {
             std::shared_ptr<CProvQuotaLibDlg> dlg = d.ProvQuotas(1);
             SelectNode(*dlg, d.libs.m_mapProvQuotaCatalogue.at("1B001"));
             dlg->m_pContentGrid->SetItemText(1, 5, "15");
             dlg->OnContentEdited(1, 5, "15");
             return Closer(dlg);
         },
         "WNBCDEL.LIB", "WNBCDE.MLL", true},
        {"安装定额库: a chapter's name",
         [](Demo& d) {
             std::shared_ptr<CQuotaLibDlg> dlg = d.QuotaLibrary(3);
             dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
             FocusRow(*dlg, 1);
             dlg->m_strName = "改过名的一章";
             dlg->OnModify();
             return Closer(dlg);
         },
         "WNDE.MLL", "WNAZDE.lib", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Demo demo;
        if (!demo.ok) GTEST_SKIP() << "no demo folder";
        const auto close = c.openAndEdit(demo);
        const std::string changed = c.supp ? demo.Supp(c.changed) : demo.Lib(c.changed);
        const std::string unchanged = c.supp ? demo.Supp(c.unchanged) : demo.Lib(c.unchanged);
        const std::string before = ReadBytes(changed);
        OtherCopySaves({changed, unchanged});
        EXPECT_TRUE(close());
        EXPECT_TRUE(demo.prompts.messages.empty()) << demo.prompts.messages.front();
        EXPECT_NE(ReadBytes(changed), kOtherCopy);
        EXPECT_NE(ReadBytes(changed), before);
        EXPECT_EQ(ReadBytes(unchanged), kOtherCopy);
    }
}

int g_injected = 0;

int FailEveryWrite(const std::string&, const char* step) { return std::string(step) == "write" ? g_injected : 0; }

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A save that fails says which file and why, asks before the window closes
// unsaved, and leaves the file (bytes and mode) and the catalogue in memory
// as they were.
TEST(LibraryWindowSaves, AFailedSaveSaysWhyAndLeavesTheFileAsItWas)
{
    enum Fault { ReadOnlyFile, FolderWithoutWriteBits, DiskFull };
    const struct {
        Fault fault;
        const char* reason;
    } cases[] = {
        {ReadOnlyFile, kReadOnlyFileReason},
        {FolderWithoutWriteBits, "没有在这个文件夹里写文件的权限"},
        {DiskFull, "磁盘空间不够"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Demo demo;
        if (!demo.ok) GTEST_SKIP() << "no demo folder";
        const std::string file = demo.Lib("WNCLML.MLL");
        const std::string before = ReadBytes(file);
        auto dlg = demo.Material();
        mat_test::FakeControls controls(*dlg);
        CCLMLO* cement = demo.libs.m_mapMaterials.at("0100001");
        const double price = cement->m_dPrice;
        dlg->m_pTree->SelectItem(dlg->ItemOfNode(cement));
        controls.price = "99.99";
        dlg->OnModify();
        ASSERT_EQ(cement->m_dPrice, 99.99);

        // The fault comes after the window opened editable.
        switch (c.fault) {
        case ReadOnlyFile: ::chmod(file.c_str(), 0444); break;
        case FolderWithoutWriteBits: ::chmod(demo.folder.Lib().c_str(), 0555); break;
        case DiskFull:
            g_injected = ENOSPC;
            SetSaveFaultHookForTesting(&FailEveryWrite);
            break;
        }
        const mode_t mode = ModeOf(file);
        demo.prompts.yesNoAnswers = {IPrompts::No, IPrompts::Yes};
        dlg->OnCancel();  // stays open
        EXPECT_FALSE(dlg->IsClosed());
        dlg->OnCancel();  // closes unsaved
        SetSaveFaultHookForTesting(nullptr);
        ::chmod(demo.folder.Lib().c_str(), 0755);
        EXPECT_TRUE(dlg->IsClosed());
        EXPECT_FALSE(dlg->m_bSaved);
        const std::string message = std::string("不能保存文件WNCLML.MLL!\n原因：") + c.reason + "。";
        EXPECT_EQ(demo.prompts.messages,
                  (std::vector<std::string>{message, CLibWindowBase::kLeaveUnsaved, message,
                                            CLibWindowBase::kLeaveUnsaved}));
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(ModeOf(file), mode);
        EXPECT_EQ(demo.libs.m_mapMaterials.at("0100001")->m_dPrice, price);
    }
}

// A pair whose second file is read-only: the message names that file, the
// first stays as it was too, and projects still read the old records.
TEST(LibraryWindowSaves, APairWithAReadOnlyFileIsNotWrittenAtAll)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    const std::string library = demo.Lib("WNAZDE.lib");
    const std::string catalogue = demo.Lib("WNDE.MLL");
    const std::string libraryBytes = ReadBytes(library);
    const std::string catalogueBytes = ReadBytes(catalogue);
    auto dlg = demo.QuotaLibrary(3);
    SelectNode(*dlg, demo.libs.m_mapQuotaIndex.at("301002"));
    FocusRow(*dlg, dlg->ListRowOfNode(demo.libs.m_mapQuotaIndex.at("301002")));
    dlg->m_strName = "改过名的定额";
    dlg->OnModify();
    ::chmod(catalogue.c_str(), 0444);
    demo.prompts.yesNoAnswers = {IPrompts::Yes};
    dlg->OnCancel();
    EXPECT_TRUE(dlg->IsClosed());
    EXPECT_FALSE(dlg->m_bSaved);
    ASSERT_EQ(demo.prompts.messages.size(), 2u);
    EXPECT_EQ(demo.prompts.messages[0], std::string("不能保存文件WNDE.MLL!\n原因：") + kReadOnlyFileReason + "。");
    EXPECT_EQ(ReadBytes(library), libraryBytes);
    EXPECT_EQ(ReadBytes(catalogue), catalogueBytes);
    CQDDEO q;
    ASSERT_TRUE(demo.libs.ReadQuotaRecordOf(*demo.libs.m_mapQuotaIndex.at("301002"), q));
    EXPECT_NE(q.m_strName, "改过名的定额");
}

// A quota deleted in a library window leaves no index entry of the main
// frame pointing at its freed node while the window is still open.
TEST(LibraryWindowSaves, ADeleteKeepsTheFramesIndexesOffTheDeletedNodes)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    const auto indexIsLive = [](CMLO& catalogue, const CodeMap<CMLO>& index) {
        std::set<const CMLO*> live;
        ForEachCatalogueNode(catalogue, [&](CMLO& n) { live.insert(&n); });
        for (const auto& [code, node] : index)
            if (!live.count(node) || node->m_strCode != code) return false;
        return true;
    };
    auto dlg = demo.QuotaLibrary(3);
    SelectNode(*dlg, demo.libs.m_mapQuotaIndex.at("301003"));
    demo.prompts.defaultYesNo = IPrompts::Yes;
    FocusRow(*dlg, dlg->ListRowOfNode(demo.libs.m_mapQuotaIndex.at("301003")));
    dlg->OnDelete();
    EXPECT_EQ(demo.libs.m_mapQuotaIndex.count("301003"), 0u);
    EXPECT_TRUE(indexIsLive(*demo.libs.m_pQuotaCatalogue, demo.libs.m_mapQuotaIndex));
    // A whole chapter goes the same way.
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    FocusRow(*dlg, 1);
    dlg->OnDelete();
    EXPECT_EQ(demo.libs.m_mapQuotaIndex.count("301001"), 0u);
    EXPECT_TRUE(indexIsLive(*demo.libs.m_pQuotaCatalogue, demo.libs.m_mapQuotaIndex));
    dlg->OnCancel();
    EXPECT_TRUE(dlg->IsClosed());

    auto prov = demo.ProvQuotas(1);
    SelectNode(*prov, demo.libs.m_mapProvQuotaCatalogue.at("1B001"));
    FocusRow(*prov, prov->ListRowOfNode(demo.libs.m_mapProvQuotaCatalogue.at("1B001")));
    prov->OnDelete();
    EXPECT_EQ(demo.libs.m_mapProvQuotaCatalogue.count("1B001"), 0u);
    EXPECT_EQ(demo.libs.m_mapProvQuotas.count("1B001"), 0u);
    EXPECT_TRUE(indexIsLive(*demo.libs.m_pProvQuotaCatalogue, demo.libs.m_mapProvQuotaCatalogue));
    prov->OnCancel();
}

// On a FAT stick (no hard links) the pairs are saved, and a restart reads
// them: the semi-finished pair and a quota library with its catalogue.
TEST(LibraryWindowSaves, PairsAreSavedOnAFileSystemWithoutHardLinks)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    MountedFolder fat(MountedFolder::Fat, 4096);
    if (!fat.Ready()) GTEST_SKIP() << fat.SkipReason();
    // The FAT driver here takes ASCII names only; the folder names do not matter.
    const std::string lib = fat.File("LIB");
    const std::string supp = fat.File("SUPP");
    // File by file and bytes only: the FAT driver keeps no modes to copy.
    for (const auto& [from, to] : {std::pair{demo.folder.Lib(), lib}, std::pair{demo.folder.Supp(), supp}}) {
        fs::create_directory(to);
        for (const auto& e : fs::directory_iterator(from))
            syslib_test::WriteBytes(to + "/" + e.path().filename().string(), ReadBytes(e.path().string()));
    }
    SystemLibraries libs(lib, supp);
    ASSERT_TRUE(libs.LoadAll().empty());
    ScriptedPrompts prompts;

    CSemiFinishedLibDlg semi(prompts, libs);
    semi.m_pRoot = libs.m_pSemiFinishedCatalogue.get();
    semi.m_pCodeMap = &libs.m_mapSemiFinished;
    semi.m_pProductList = &libs.m_pSemiFinishedLib;
    semi.OnInitDialog();
    CMLO* node = semi.m_pTree->FindCatalogueNode("8000001");
    ASSERT_NE(node, nullptr);
    semi.m_pTree->SelectItem(semi.ItemOfNode(node));
    semi.m_strName = "改过名的半成品";
    semi.OnModify();
    semi.OnCancel();
    EXPECT_TRUE(semi.m_bSaved);

    CQuotaLibDlg quota(prompts, libs);
    quota.m_bSaveOnClose = 1;
    quota.m_nSpeciality = 3;
    quota.m_pRoot = SpecialityBranch(*libs.m_pQuotaCatalogue, 3);
    quota.OnInitDialog();
    SelectNode(quota, libs.m_mapQuotaIndex.at("301002"));
    FocusRow(quota, quota.ListRowOfNode(libs.m_mapQuotaIndex.at("301002")));
    quota.m_strName = "改过名的定额";
    quota.OnModify();
    quota.OnCancel();
    EXPECT_TRUE(quota.m_bSaved);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    for (const auto& e : fs::directory_iterator(lib))
        EXPECT_NE(e.path().filename().string().substr(0, 4), ".~kv") << e.path();  // nothing left aside

    SystemLibraries fresh(lib, supp);
    ASSERT_TRUE(fresh.LoadAll().empty());
    EXPECT_EQ(fresh.m_mapSemiFinished.at("8000001")->m_strName, "改过名的半成品");
    CQDDEO q;
    ASSERT_TRUE(fresh.ReadQuotaRecordOf(*fresh.m_mapQuotaIndex.at("301002"), q));
    EXPECT_EQ(q.m_strName, "改过名的定额");
}

}  // namespace

// Library windows over damaged library files never write them, and quota
// windows closed without a completed save leave the shared catalogue as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "libraries/lib_window.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/new_material_dlg.h"
#include "libraries/quota_windows.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "../platform/another_person.h"
#include "lib_world.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"

using namespace lib_test;
namespace fs = std::filesystem;

namespace {

// Every entry of the two library folders: its bytes, or "<folder>".
std::map<std::string, std::string> Snapshot(const TempFolder& root)
{
    // Maps each top-level entry of both folders to its bytes or "<folder>", without recursing, so
    // comparing two snapshots catches a rewritten file, a folder put in a file's place, or a new
    // entry left beside the libraries.
    std::map<std::string, std::string> files;
    for (const std::string& dir : {root.Lib(), root.Supp()})
        for (const auto& e : fs::directory_iterator(dir))
            files[e.path().string()] = e.is_directory() ? std::string("<folder>") : ReadBytes(e.path().string());
    return files;
}

// The last three leave the file whole: the person may only not write it.
enum class Damage { AppendedByte, CutShort, Folder, ReadOnly, FolderWithoutWriteBits, AnotherPersonsInAStickyFolder };

// Gives each damage the text that goes into the "what" label carried by failure messages.
const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::AppendedByte: return "one byte appended";
    case Damage::CutShort: return "cut short";
    case Damage::Folder: return "a folder in its place";
    case Damage::ReadOnly: return "read-only";
    case Damage::FolderWithoutWriteBits: return "in a folder without write bits";
    case Damage::AnotherPersonsInAStickyFolder: return "daemon's rw-rw-rw-, in a folder with the sticky bit";
    }
    return "";
}

void Apply(const std::string& path, Damage d)
{
    // The bytes are read before the switch because the Folder case removes the file afterwards.
    const std::string bytes = ReadBytes(path);
    switch (d) {
    // Adds one zero byte, so the file's length no longer fits its content.
    case Damage::AppendedByte: WriteBytes(path, bytes + '\0'); break;
    // Drops the last three bytes; a 100-byte file is rewritten with its bytes 0 to 96.
    case Damage::CutShort: WriteBytes(path, bytes.substr(0, bytes.size() - 3)); break;
    case Damage::Folder:
        fs::remove(path);
        fs::create_directory(path);
        break;
    // 0444 takes every write bit off the file but leaves it readable, so loading still works.
    case Damage::ReadOnly: fs::permissions(path, fs::perms(0444)); break;
    // 0555 on the parent folder: the file itself stays writable, but nothing can be created or
    // renamed in the folder.
    case Damage::FolderWithoutWriteBits: fs::permissions(fs::path(path).parent_path(), fs::perms(0555)); break;
    // The file goes to daemon, readable and writable by all, and its folder gets 01777: anyone may
    // write into the file, but the sticky bit lets only its owner remove or replace it.
    case Damage::AnotherPersonsInAStickyFolder:
        // If there is no daemon account or chown fails, a failure is recorded and the permission
        // changes still go ahead.
        if (const auto daemon = Person::Named("daemon"); !daemon || ::chown(path.c_str(), daemon->uid, daemon->gid) != 0)
            ADD_FAILURE() << "cannot give " << path << " to daemon";
        fs::permissions(path, fs::perms(0666));
        fs::permissions(fs::path(path).parent_path(), fs::perms(01777));
        break;
    }
}

// A copy of the demo folder with one library file damaged, then loaded.
struct DamagedWorld {
    TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    std::vector<std::string> loadMessages;
    std::map<std::string, std::string> before;
    bool ok = false;

    // The snapshot is taken after the damage and before loading, so the later comparison also
    // requires start-up to write nothing; if the demo copy fails, ok stays false and the tests
    // skip.
    DamagedWorld(bool supp, const std::string& file, Damage d)
    {
        if (!CopyDemo(folder)) return;
        Apply(FileIn(supp ? folder.Supp() : folder.Lib(), file), d);
        before = Snapshot(folder);
        libs.SetFolders(folder.Lib(), folder.Supp());
        loadMessages = libs.LoadAll();
        ok = true;
    }
};

// True when any message contains file as a substring; an empty list gives false.
bool Names(const std::vector<std::string>& messages, const std::string& file)
{
    for (const auto& m : messages)
        if (m.find(file) != std::string::npos) return true;
    return false;
}

std::size_t MaterialCount(SystemLibraries& libs)
{
    std::size_t n = 0;
    // Counts every node the walk visits, the root included, so an add or delete anywhere changes
    // the count.
    ForEachCatalogueNode(*libs.m_pMaterialRoot, [&n](CCLMLO&) { ++n; });
    return n;
}

// ---- the windows, each opened, edited where it lets itself be, and closed ----

void RunMaterialWindow(DamagedWorld& w)
{
    const std::size_t nodes = MaterialCount(w.libs);
    CMaterialLibDlg dlg(w.prompts, w.libs);
    dlg.m_pRoot = w.libs.m_pMaterialRoot.get();
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.Editable());
    // Selecting the root and focusing row 1 gives each command a target, so a command that does
    // nothing must have been refused by the window.
    dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
    dlg.m_pGrid->SetFocusCell(1, 1);
    dlg.m_strPrice = "100";
    // With every question answered Yes, a refused edit cannot come from a No answer.
    w.prompts.defaultYesNo = IPrompts::Yes;
    for (int id : {matcmd::kAdd, matcmd::kModify, matcmd::kDelete}) dlg.OnCommand(id);
    // Only Find stays enabled in the grid menu of a view-only material window.
    for (const auto& item : dlg.GridMenu().items) EXPECT_EQ(item.enabled, item.id == matcmd::kFind) << item.text;
    EXPECT_EQ(MaterialCount(w.libs), nodes);
    dlg.OnCancel();
    EXPECT_TRUE(dlg.IsClosed());
    EXPECT_FALSE(dlg.m_bSaved);
}

void RunSemiFinishedWindow(DamagedWorld& w)
{
    const std::size_t products = w.libs.m_pSemiFinishedLib.size();
    CSemiFinishedLibDlg dlg(w.prompts, w.libs);
    dlg.m_pRoot = w.libs.m_pSemiFinishedCatalogue.get();
    dlg.m_pCodeMap = &w.libs.m_mapSemiFinished;
    dlg.m_pProductList = &w.libs.m_pSemiFinishedLib;
    // The picker stub picks a code at once, so adding or replacing a part never stops at an empty
    // pick.
    dlg.m_runMaterialPicker = [](CMaterialLibDlg& picker) { picker.m_strCode = "0000001"; };
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.Editable());
    dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
    dlg.m_pProductGrid->SetFocusCell(1, 1);
    dlg.m_pPartGrid->SetFocusCell(1, 1);
    w.prompts.defaultYesNo = IPrompts::Yes;
    for (int id : {semicmd::kAdd, semicmd::kModify, semicmd::kAddPart, semicmd::kReplacePart, semicmd::kDeletePart,
                   semicmd::kDelete})
        dlg.OnCommand(id);
    // Every component-menu entry is disabled, with no find left enabled as in the other windows.
    for (const auto& item : dlg.ComponentMenu().items) EXPECT_FALSE(item.enabled) << item.text;
    EXPECT_FALSE(dlg.m_pPartGrid->IsEditable());
    EXPECT_EQ(w.libs.m_pSemiFinishedLib.size(), products);
    dlg.OnCancel();
    EXPECT_TRUE(dlg.IsClosed());
    EXPECT_FALSE(dlg.m_bSaved);
}

template <class Dlg>
void RunQuotaWindow(DamagedWorld& w, CMLO& catalogue, int speciality)
{
    CMLO* root = SpecialityBranch(catalogue, speciality);
    // An ASSERT in a void function returns from it, so a speciality without a branch ends the run
    // here.
    ASSERT_NE(root, nullptr);
    const std::size_t chapters = root->m_pChildren.size();
    Dlg dlg(w.prompts, w.libs);
    // Save-on-close is set, so closing would write if the window had taken any edit.
    dlg.m_bSaveOnClose = 1;
    dlg.m_nSpeciality = speciality;
    dlg.m_pRoot = root;
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.CanEdit());
    dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem());
    FocusRow(dlg, 1);
    dlg.m_strCode = "X-1";
    w.prompts.defaultYesNo = IPrompts::Yes;
    for (int id : {libcmd::kAdd, libcmd::kModify, libcmd::kDelete}) dlg.OnCommand(id);
    // Only the combined find stays enabled in the list menu.
    for (const auto& item : dlg.ListMenu().items)
        EXPECT_EQ(item.enabled, item.id == libcmd::kCombinedFind) << item.text;
    EXPECT_EQ(root->m_pChildren.size(), chapters);
    dlg.OnCancel();
    EXPECT_TRUE(dlg.IsClosed());
    EXPECT_FALSE(dlg.m_bSaved);
}

void RunNewMaterial(DamagedWorld& w)
{
    const std::size_t self = w.libs.m_pSelfMaterialList.size();
    CNewMaterialDlg dlg(w.prompts);
    dlg.m_pLibs = &w.libs;
    dlg.OnChangeCode("9900999");
    dlg.m_nDestination = 1;
    // The confirm must fail, and the self-material list keeps its size.
    EXPECT_FALSE(dlg.OnConfirm());
    EXPECT_EQ(w.libs.m_pSelfMaterialList.size(), self);
}

// Each window that saves, with one of its files.
struct WindowCase {
    const char* window;
    bool supp;
    const char* file;
    std::function<void(DamagedWorld&)> run;
    bool loadNames;         // the start-up names it too when damaged (a quota library is only opened there)
    bool firstOfItsWindow;  // the file the window looks at first (a folder refuses that one)
};

std::vector<WindowCase> WindowCases()
{
    // Speciality 1's library WNTJDE.lib is opened only by its window, which is why its case has
    // loadNames false.
    const auto quota = [](DamagedWorld& w) { RunQuotaWindow<CQuotaLibDlg>(w, *w.libs.m_pQuotaCatalogue, 1); };
    const auto prov = [](DamagedWorld& w) {
        RunQuotaWindow<CProvQuotaLibDlg>(w, *w.libs.m_pProvQuotaCatalogue, 1);
    };
    return {
        {"材料库", false, "WNCLML.MLL", RunMaterialWindow, true, true},
        {"半成品库", false, "WNHL.LIB", RunSemiFinishedWindow, true, true},
        {"半成品库", false, "WNHL.MLL", RunSemiFinishedWindow, true, false},
        {"省补定额", true, "WNBCDEL.LIB", prov, true, true},
        {"省补定额", true, "WNBCDE.MLL", prov, true, false},
        {"土建定额库", false, "WNTJDE.lib", quota, false, true},
        {"新材料", true, "wnzbcl.lib", RunNewMaterial, true, true},
    };
}

TEST(LibraryDamage, EveryWindowThatSavesOnlyShowsADamagedLibraryAndWritesNothing)
{
    for (const WindowCase& c : WindowCases()) {
        // These are the three damages that make the file unreadable or replace it; the permission
        // damages are in the next test.
        for (Damage d : {Damage::AppendedByte, Damage::CutShort, Damage::Folder}) {
            const std::string what = std::string(c.window) + " / " + c.file + " / " + DamageName(d);
            DamagedWorld w(c.supp, c.file, d);
            // A missing demo folder skips the whole test at the first case.
            if (!w.ok) GTEST_SKIP() << "no demo folder";
            // A folder in the file's place is named at start-up even for a library that start-up
            // does not open.
            EXPECT_EQ(Names(w.loadMessages, c.file), c.loadNames || d == Damage::Folder) << what;
            if (d == Damage::Folder) {
                EXPECT_TRUE(Names(w.loadMessages, std::string(c.file) + "不是一个文件")) << what;
            }
            c.run(w);
            // Said once, by name.
            ASSERT_EQ(w.prompts.messages.size(), 1u) << what;
            EXPECT_NE(w.prompts.messages[0].find(c.file), std::string::npos) << what << ": " << w.prompts.messages[0];
            // Compared with the snapshot taken before loading, so neither start-up nor the window
            // wrote anything.
            EXPECT_EQ(Snapshot(w.folder), w.before) << what;
        }
    }
}

// A library the person may not write (read-only, in a folder without write
// bits, or another person's in a folder with the sticky bit, where only its
// owner may replace it) is read as usual; every window over it only shows
// it, says so once by name with the reason, and writes nothing.
TEST(LibraryRights, EveryWindowOverALibraryItMayNotWriteOnlyShowsItAndSaysWhyOnce)
{
    std::vector<WindowCase> cases = WindowCases();
    // A damaged quota catalogue leaves the window no branch; a read-only one
    // is refused like the library itself.
    cases.push_back({"土建定额库", false, "WNDE.MLL",
                     [](DamagedWorld& w) { RunQuotaWindow<CQuotaLibDlg>(w, *w.libs.m_pQuotaCatalogue, 1); }, false,
                     false});
    for (const WindowCase& c : cases) {
        for (Damage d : {Damage::ReadOnly, Damage::FolderWithoutWriteBits, Damage::AnotherPersonsInAStickyFolder}) {
            // A folder without write bits affects every file in it alike, so this damage runs once
            // per window, on the file the window looks at first.
            if (d == Damage::FolderWithoutWriteBits && !c.firstOfItsWindow) continue;
            // The sticky case needs the test to act as nobody, who does not own the daemon file;
            // if that is not possible, the case is skipped.
            const std::optional<Person> nobody = CanActAsOthers() ? Person::Named("nobody") : std::nullopt;
            if (d == Damage::AnotherPersonsInAStickyFolder && (!c.firstOfItsWindow || !nobody)) continue;
            const std::string what = std::string(c.window) + " / " + c.file + " / " + DamageName(d);
            DamagedWorld w(c.supp, c.file, d);
            if (!w.ok) GTEST_SKIP() << "no demo folder";
            // Every damage here leaves the file readable, so start-up reports nothing.
            EXPECT_TRUE(w.loadMessages.empty()) << what;
            const std::string path = FileIn(c.supp ? w.folder.Supp() : w.folder.Lib(), c.file);
            const auto mode = fs::status(path).permissions();
            if (d == Damage::AnotherPersonsInAStickyFolder) {
                // Only the run acts as nobody; ActingAs ends with the block, so the checks and the
                // restore below run as the test's own person.
                ActingAs as(*nobody);
                ASSERT_TRUE(as.Acting());
                c.run(w);
            } else {
                c.run(w);
            }
            ASSERT_EQ(w.prompts.messages.size(), 1u) << what;
            const std::string& said = w.prompts.messages[0];
            EXPECT_NE(said.find(c.file), std::string::npos) << what << ": " << said;
            // Each damage has its own reason text; in the sticky case the reason names daemon.
            const std::string reason = d == Damage::ReadOnly       ? std::string("文件是只读的")
                                       : d == Damage::FolderWithoutWriteBits ? std::string("没有在这个文件夹里写文件的权限")
                                                                              : StickyFolderReason("daemon");
            EXPECT_NE(said.find(reason), std::string::npos) << what << ": " << said;
            // A window goes on view-only; the new-material dialog keeps its material.
            const bool window = c.file != std::string("wnzbcl.lib");
            EXPECT_EQ(said.find(CLibWindowBase::kViewOnly) != std::string::npos, window) << what << ": " << said;
            EXPECT_EQ(Snapshot(w.folder), w.before) << what;
            EXPECT_EQ(fs::status(path).permissions(), mode) << what;
            // Puts 0755 back on the folder after each case, undoing 0555 or 01777.
            fs::permissions(fs::path(path).parent_path(), fs::perms(0755));
        }
    }
}

// ---- quota windows closed without a completed save ------------------------------------

// What the quota catalogue says, node by node, with each quota record read
// through its node: the shape and content a restart would see.
std::vector<std::string> QuotaCatalogueText(SystemLibraries& libs)
{
    std::vector<std::string> lines;
    // One line per node: code, name and child count, then, for a node with kQuotaNodeFlag whose
    // record reads, the record's name, unit, fee category and CQDZMO codes, e.g.
    // 3-1|镀锌钢管安装|0|镀锌钢管安装|m|安装二类|00001|04001.
    ForEachCatalogueNode(*libs.m_pQuotaCatalogue, [&](CMLO& n) {
        std::string line = n.m_strCode + "|" + n.m_strName + "|" + std::to_string(n.m_pChildren.size());
        CQDDEO q;
        if ((n.m_nKind & CQuotaWindowBase::kQuotaNodeFlag) && libs.ReadQuotaRecordOf(n, q)) {
            line += "|" + q.m_strName + "|" + q.m_strUnit + "|" + q.m_strFeeCategory;
            for (const auto& sub : q.m_pSubLines)
                if (const auto* z = dynamic_cast<const CQDZMO*>(sub.get())) line += "|" + z->m_strCode;
        }
        lines.push_back(line);
    });
    return lines;
}

struct DemoLibraries {
    TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    bool ok = false;
    DemoLibraries()
    {
        ok = CopyDemo(folder);
        libs.SetFolders(folder.Lib(), folder.Supp());
        if (ok) libs.LoadAll();
    }
    std::unique_ptr<CQuotaLibDlg> Open(int speciality)
    {
        auto dlg = std::make_unique<CQuotaLibDlg>(prompts, libs);
        dlg->m_bSaveOnClose = 1;
        dlg->m_nSpeciality = speciality;
        dlg->m_pRoot = SpecialityBranch(*libs.m_pQuotaCatalogue, speciality);
        dlg->OnInitDialog();
        return dlg;
    }
    std::vector<std::string> Restarted()
    {
        // A fresh SystemLibraries read from disk, so its text is what a restart would see, apart
        // from the catalogue in memory.
        SystemLibraries fresh(folder.Lib(), folder.Supp());
        fresh.LoadAll();
        return QuotaCatalogueText(fresh);
    }
};

int FailCatalogueCommit(const std::string& target, const char* step)
{
    // Returns EIO only at the commit step of a file named WNDE.MLL in any letter case, and 0 for
    // every other file and step; with no '/' in target, npos+1 wraps to 0 and the whole name is
    // compared.
    return SameNameNoCase(target.substr(target.rfind('/') + 1), "WNDE.MLL") && std::string(step) == "commit" ? EIO : 0;
}

TEST(QuotaWindowClose, AFailedSaveAnsweredYesLeavesNoEditInTheCatalogue)
{
    DemoLibraries demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    const std::vector<std::string> reference = QuotaCatalogueText(demo.libs);
    const std::string install = ReadBytes(FileIn(demo.folder.Lib(), "WNAZDE.lib"));

    auto dlg = demo.Open(3);
    CMLO* q3 = demo.libs.m_mapQuotaIndex.at("301003");
    CMLO* q2 = demo.libs.m_mapQuotaIndex.at("301002");
    SelectNode(*dlg, q3);
    demo.prompts.yesNoAnswers = {IPrompts::Yes};
    dlg->OnDelete();
    SelectNode(*dlg, q2);
    dlg->m_strCode = "301088";
    dlg->OnModify();
    // The rename is in the shared catalogue itself, so undoing it is the job of the close.
    ASSERT_EQ(demo.libs.m_pQuotaCatalogue->m_pChildren[2]->m_pChildren[0]->m_pChildren[1]->m_strCode, "301088");

    // The hook is set only around the close and cleared after it, so the later SaveQuotaCatalogue
    // runs without faults.
    SetSaveFaultHookForTesting(&FailCatalogueCommit);
    demo.prompts.yesNoAnswers = {IPrompts::Yes};  // 库文件没有保存,仍然关闭窗口吗?
    dlg->OnCancel();
    SetSaveFaultHookForTesting(nullptr);
    ASSERT_TRUE(dlg->IsClosed());
    EXPECT_FALSE(dlg->m_bSaved);

    // Nothing of the window stays: the shared catalogue, the index and the
    // records read through it are as before.
    EXPECT_EQ(QuotaCatalogueText(demo.libs), reference);
    // The new code must be gone from the index, and 301003, deleted in the window, must be back in
    // it.
    EXPECT_EQ(demo.libs.m_mapQuotaIndex.count("301088"), 0u);
    CQDDEO q;
    ASSERT_TRUE(demo.libs.ReadQuotaRecordOf(*demo.libs.m_mapQuotaIndex.at("301003"), q));
    EXPECT_EQ(q.m_strCode, "301003");

    // The next save of the catalogue (any quota window writes it whole)
    // writes it as it was.
    ASSERT_TRUE(demo.libs.SaveQuotaCatalogue());
    EXPECT_EQ(demo.Restarted(), reference);
    // The install library file itself was never rewritten.
    EXPECT_EQ(ReadBytes(FileIn(demo.folder.Lib(), "WNAZDE.lib")), install);
}

TEST(QuotaWindowClose, AWindowOverADamagedSpecialityChangesNothingAnotherSaveCouldWrite)
{
    DemoLibraries demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    const std::vector<std::string> reference = QuotaCatalogueText(demo.libs);
    const std::string garden = FileIn(demo.folder.Lib(), "WNYLDE.lib");
    WriteBytes(garden, ReadBytes(garden) + '\0');
    const std::string damaged = ReadBytes(garden);
    // Opening still succeeds on the damaged file; the window then only shows it.
    ASSERT_TRUE(demo.libs.OpenQuotaLibrary(5));

    auto dlg = demo.Open(5);
    ASSERT_EQ(demo.prompts.messages.size(), 1u);
    EXPECT_NE(demo.prompts.messages[0].find("WNYLDE.lib"), std::string::npos);
    // Chapter 5-01 with its quotas: its delete is refused, as every edit is.
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    FocusRow(*dlg, 1);
    // Row 1 under the branch root holds the chapter node as its column 0 item data.
    const CMLO* chapter = dynamic_cast<const CMLO*>(dlg->m_pListGrid->GetItemData(1, 0));
    ASSERT_NE(chapter, nullptr);
    const std::size_t quotas = chapter->m_pChildren.size();
    EXPECT_EQ(quotas, 7u);
    demo.prompts.defaultYesNo = IPrompts::Yes;
    dlg->OnCommand(libcmd::kDelete);
    dlg->OnCancel();
    EXPECT_TRUE(dlg->IsClosed());
    // Still only one message: neither the refused delete nor the close added one.
    EXPECT_EQ(demo.prompts.messages.size(), 1u);
    EXPECT_EQ(QuotaCatalogueText(demo.libs), reference);

    // A save of the catalogue afterwards (a 土建 window's, say) writes every
    // 园林 node, and the damaged file stays untouched.
    ASSERT_TRUE(demo.libs.SaveQuotaCatalogue());
    EXPECT_EQ(demo.Restarted(), reference);
    // The whole-catalogue save leaves the damaged library byte for byte as it was.
    EXPECT_EQ(ReadBytes(garden), damaged);
}

}  // namespace

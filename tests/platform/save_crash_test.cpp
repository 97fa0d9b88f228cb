// A set save killed (SIGKILL) at every step is repaired at the next start or
// the next save in its folder: its files are all of one save, the person is
// told once, and nothing the saves made is left behind.
#include "platform/safekeeping/safe_save.h"
#include "another_person.h"
#include "killed_save.h"
#include "mounted_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool AnySaveLeftover(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".~kv", 0) == 0) return true;
    return false;
}

// A catalogue and its library in the folder, with their old bytes, and the
// new bytes a set saves.
std::vector<SetFile> CatalogueAndLibrary(const TempFolder& dir)
{
    const std::vector<SetFile> files = {
        {dir.File("WNDE.MLL"), "old catalogue", "new catalogue"},
        {dir.File("WNAZDE.LIB"), "old library", "new library"},
    };
    for (const SetFile& f : files) EXPECT_TRUE(SafeSave(f.path, f.oldBytes)) << f.path;
    return files;
}

enum class Kind {
    Disk,
    DiskWithoutLinks,
    Fat,
    TwoFolders,
    ForcedModes,
    ForcedModesItsOwnerSaves,
    GroupForTheMoment,
    GroupForTheMomentBesideItsOwn
};

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Disk: return "TMPDIR's file system";
    case Kind::DiskWithoutLinks: return "TMPDIR's file system, links refused";
    case Kind::Fat: return "FAT image";
    case Kind::TwoFolders: return "two folders of TMPDIR";
    case Kind::ForcedModes: return "a mount that shows every file 0660 and nobody's, root saving";
    case Kind::ForcedModesItsOwnerSaves: return "a mount that shows every file 0660 and nobody's, nobody saving";
    case Kind::GroupForTheMoment:
        return "a folder of the group staff, saved by nobody with that group for the moment (newgrp), started by it "
               "and saved in by root";
    case Kind::GroupForTheMomentBesideItsOwn:
        return "a folder of the group staff, saved by nobody with that group for the moment beside its own, started "
               "by it and saved in by root";
    }
    return "";
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + '\x1e';
    return text;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, at; (at = text.find('\x1e', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// What `work` was told, run in this process or as `who`.
std::optional<std::vector<std::string>> RunAs(const std::optional<Person>& who,
                                              const std::function<std::vector<std::string>()>& work)
{
    if (!who) return work();
    const std::optional<std::string> answer = AsPerson(*who, [&work] {
        ::umask(022);
        return Joined(work());
    });
    if (!answer) return std::nullopt;
    return Split(*answer);
}

// Kills a set save at each of its steps in turn, the removal of its journals
// included, repairs, and checks that the files are all old or all new as the
// step says, that the person hears once of the files the repair changed and
// of nothing when it changed none, and that nothing is left behind.
void KillAtEveryStep(Kind kind, bool thirdCommitFails)
{
    TempFolder disk;
    std::unique_ptr<MountedFolder> mount;
    std::string a = disk.Path();
    std::string b = disk.Path();
    std::optional<Person> saver;     // the saving account; root where none
    std::optional<Person> repairer;  // the account whose start repairs on even steps
    if (kind == Kind::Fat || kind == Kind::ForcedModes || kind == Kind::ForcedModesItsOwnerSaves) {
        mount = std::make_unique<MountedFolder>(kind == Kind::Fat ? MountedFolder::Fat : MountedFolder::ForcedModes, 2048);
        if (!mount->Ready()) {
            std::printf("[  SKIPPED ] %s: %s\n", KindName(kind), mount->SkipReason().c_str());
            return;
        }
        a = b = mount->Path();
    } else if (kind == Kind::TwoFolders) {
        a = disk.File("华东");
        b = disk.File("华北");
        std::filesystem::create_directory(a);
        std::filesystem::create_directory(b);
    }
    const struct group* staff = ::getgrnam("staff");
    const gid_t staffGid = staff ? staff->gr_gid : 0;
    const bool groupForTheMoment = (kind == Kind::GroupForTheMoment || kind == Kind::GroupForTheMomentBesideItsOwn);
    if (kind == Kind::ForcedModesItsOwnerSaves || groupForTheMoment) {
        if (!CanActAsOthers() || (groupForTheMoment && !staff)) {
            std::printf("[  SKIPPED ] %s: only root can act as another person, with the group staff\n", KindName(kind));
            return;
        }
        ::chmod(disk.Path().c_str(), 0755);
        const std::string unreachable = UnreachableByOthers(a);
        if (!unreachable.empty() && groupForTheMoment) {
            std::printf("[  SKIPPED ] %s: %s\n", KindName(kind), unreachable.c_str());
            return;
        }
        saver = Person::Named("nobody");
        ASSERT_TRUE(saver);
        if (groupForTheMoment) {
            // The account database gives nobody no group staff; newgrp makes
            // it the process's group.
            a = b = disk.File("F");
            std::filesystem::create_directory(a);
            ASSERT_EQ(::chown(a.c_str(), 0, staffGid), 0);
            ASSERT_EQ(::chmod(a.c_str(), 0770), 0);
            if (kind == Kind::GroupForTheMoment) {
                saver->gid = staffGid;
                saver->groups = {staffGid};
            } else {
                saver->groups.push_back(staffGid);
            }
        }
        repairer = saver;
    }
    const std::vector<SetFile> files = {
        {a + "/WNDE.MLL", "old catalogue", "new catalogue"},
        {a + "/WNAZDE.LIB", "old library", "new library"},
        {b + "/WNNEW.LIB", "", "new file"},
    };
    for (int killAt = 0;; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        for (const SetFile& f : files) {
            std::filesystem::remove(f.path);
            if (!f.oldBytes.empty()) {
                ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
                if (groupForTheMoment) {
                    ASSERT_EQ(::chown(f.path.c_str(), 0, staffGid), 0);
                    ASSERT_EQ(::chmod(f.path.c_str(), 0660), 0);
                }
            }
        }
        const std::optional<std::vector<std::string>> saved = RunAs(saver, [&] {
            std::vector<std::string> steps;
            const int status = SavingChild(files, killAt, -1, kind == Kind::DiskWithoutLinks,
                                           thirdCommitFails ? files[2].path : std::string())
                                   .Wait(&steps);
            steps.insert(steps.begin(), std::to_string(status));
            return steps;
        });
        ASSERT_TRUE(saved && !saved->empty());
        const int status = std::stoi(saved->front());
        const std::vector<std::string> steps(saved->begin() + 1, saved->end());
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || WIFEXITED(status)) << status;
        if (!killed) {
            ASSERT_EQ(WEXITSTATUS(status), thirdCommitFails ? 1 : 0);
        }
        ASSERT_FALSE(steps.empty());
        SCOPED_TRACE(killed ? "the step: " + steps.back() : std::string("ran to its end"));
        std::vector<std::string> before;
        for (const SetFile& f : files) before.push_back(ReadAll(f.path));

        // The next start repairs the folders (the one of the whole journal
        // last); the next save in the folder does the same on odd steps.
        const std::optional<std::vector<std::string>> told = RunAs(killAt % 2 == 0 ? repairer : std::nullopt, [&] {
            std::vector<std::string> lines;
            SetSaveNoticeHandler([&lines](const std::string& n) { lines.push_back(n); });
            for (const std::string& folder : {b, a}) {
                if (killAt % 2 == 0) {
                    for (const std::string& line : RepairInterruptedSaves(folder)) lines.push_back(line);
                } else {
                    std::string error;
                    if (!SafeSave(folder + "/other.ini", std::string("x"), &error)) lines.push_back("failed: " + error);
                    std::filesystem::remove(folder + "/other.ini");
                }
            }
            SetSaveNoticeHandler(nullptr);
            return lines;
        });
        ASSERT_TRUE(told);

        const bool undoing = std::find(steps.begin(), steps.end(), "undo") != steps.end();
        const bool journalWritten = steps.size() > 1 || !killed;
        const bool allNew = (killed ? journalWritten && !undoing : !thirdCommitFails);
        std::string changed;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const SetFile& f = files[i];
            EXPECT_EQ(ReadAll(f.path), allNew ? f.newBytes : f.oldBytes.empty() ? "(missing)" : f.oldBytes) << f.path;
            if (ReadAll(f.path) != before[i]) changed += "\n" + f.path;
        }
        EXPECT_FALSE(AnySaveLeftover(a)) << TempFolder::ListingOf(a);
        EXPECT_FALSE(AnySaveLeftover(b)) << TempFolder::ListingOf(b);
        // Told of the files the repair changed, and only of them.
        if (changed.empty()) {
            EXPECT_TRUE(told->empty()) << told->front();
        } else {
            EXPECT_TRUE(killed && journalWritten);
            ASSERT_EQ(told->size(), 1u);
            EXPECT_EQ(told->front(), std::string(allNew ? "程序保存时中断了，已补完那次保存："
                                                        : "程序保存时中断了，已恢复到那次保存以前：") +
                                         changed);
        }
        // Told once: a later start has nothing to repair.
        EXPECT_TRUE(RepairInterruptedSaves(a).empty());
        if (!killed) break;
        ASSERT_LT(killAt, 40) << "the set never ended";
    }
}

}  // namespace

TEST(SetSaveCrash, KilledAtEveryStepTheFilesAreOfOneSaveAfterTheRepair)
{
    for (const Kind kind : {Kind::Disk, Kind::DiskWithoutLinks, Kind::Fat, Kind::TwoFolders, Kind::ForcedModes,
                            Kind::ForcedModesItsOwnerSaves, Kind::GroupForTheMoment, Kind::GroupForTheMomentBesideItsOwn})
        for (const bool thirdCommitFails : {false, true}) {
            SCOPED_TRACE(std::string(KindName(kind)) + (thirdCommitFails ? ", the third rename fails" : ""));
            KillAtEveryStep(kind, thirdCommitFails);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// A set that is still running is left alone by the repair of another copy:
// its journal, temporaries and old files stay until it ends by itself.
TEST(SetSaveCrash, ARunningSetIsLeftAlone)
{
    TempFolder dir;
    const std::vector<SetFile> files = CatalogueAndLibrary(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Stopped before its second rename: the first file is new already.
    SavingChild child(files, -1, 4, false, "");
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, WUNTRACED), child.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::string listing = dir.Listing();
    // The journal, the second file's temporary, the first one's old file.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), ' '), 4) << listing;
    EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
    ASSERT_TRUE(SafeSave(dir.File("other.ini"), std::string("x")));
    EXPECT_EQ(dir.Listing(), listing + " other.ini");
    ::kill(child.pid, SIGCONT);
    std::vector<std::string> steps;
    status = child.Wait(&steps);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(files[0].path), "new catalogue");
    EXPECT_EQ(ReadAll(files[1].path), "new library");
    EXPECT_EQ(dir.Listing(), "WNAZDE.LIB WNDE.MLL other.ini");
}

// What an older version of the saves left after a crash (its sets wrote no
// journal) loses nothing: an old file kept aside whose bytes are nowhere else
// (on a file system without hard links, the only copy of a file whose name
// is gone) gets a name the person sees and is told of once; one whose bytes
// are kept elsewhere, and every temporary, goes.
TEST(SetSaveCrash, LeftoversOfSetsWithoutAJournalLoseNothing)
{
    const struct {
        const char* what;
        Kind kind;
        int killAt;             // "journal", "written", "link", "commit" (first file), "link", "commit" (second)
        const char* keptBytes;  // what the kept file holds; nullptr: nothing kept
        const char* catalogue;  // WNDE.MLL after the repair
    } cases[] = {
        {"no links, the catalogue's name gone", Kind::DiskWithoutLinks, 3, "old catalogue", "(missing)"},
        {"FAT image, the catalogue's name gone", Kind::Fat, 3, "old catalogue", "(missing)"},
        {"links, nothing replaced yet", Kind::Disk, 3, nullptr, "old catalogue"},
        {"links, the catalogue replaced", Kind::Disk, 5, "old catalogue", "new catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder disk;
        std::unique_ptr<MountedFolder> fat;
        std::string folder = disk.Path();
        if (c.kind == Kind::Fat) {
            fat = std::make_unique<MountedFolder>(MountedFolder::Fat, 2048);
            if (!fat->Ready()) {
                std::printf("[  SKIPPED ] the FAT image: %s\n", fat->SkipReason().c_str());
                continue;
            }
            folder = fat->Path();
        }
        const std::vector<SetFile> files = {
            {folder + "/WNDE.MLL", "old catalogue", "new catalogue"},
            {folder + "/WNAZDE.LIB", "old library", "new library"},
        };
        for (const SetFile& f : files) ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
        const int status = SavingChild(files, c.killAt, -1, c.kind == Kind::DiskWithoutLinks).Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // The older version wrote down nothing.
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".set") std::filesystem::remove(e.path());

        const std::vector<std::string> told = RepairInterruptedSaves(folder);
        EXPECT_EQ(ReadAll(files[0].path), c.catalogue);
        EXPECT_EQ(ReadAll(files[1].path), "old library");
        EXPECT_FALSE(AnySaveLeftover(folder)) << TempFolder::ListingOf(folder);
        std::string kept;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name != "WNDE.MLL" && name != "WNAZDE.LIB") kept = e.path().string();
        }
        if (!c.keptBytes) {
            EXPECT_EQ(kept, "");
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_NE(kept, "") << TempFolder::ListingOf(folder);
        EXPECT_EQ(ReadAll(kept), c.keptBytes);
        EXPECT_EQ(kept, folder + "/interrupted-save-1.old");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "以前有一次保存中断了，留下一个文件原来的内容，不知道它原来的文件名，已另存为：\n" + kept +
                               "\n请查看它原来是哪个文件；需要时把它改回原来的文件名。");
        // Told once: the next start and the next save find nothing to say.
        EXPECT_TRUE(RepairInterruptedSaves(folder).empty());
        std::vector<std::string> notices;
        SetSaveNoticeHandler([&notices](const std::string& n) { notices.push_back(n); });
        EXPECT_TRUE(SafeSave(files[1].path, std::string("later")));
        SetSaveNoticeHandler(nullptr);
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(ReadAll(kept), c.keptBytes);
    }
}

namespace {

// The bytes of a set of two files, the journal and what the set left beside
// them: every entry of the folder, hidden ones too.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> bytes;
    for (const auto& e : std::filesystem::directory_iterator(folder)) bytes[e.path().filename().string()] = ReadAll(e.path().string());
    return bytes;
}

std::string JournalIn(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".set") return e.path().string();
    return {};
}

}  // namespace

// A journal damaged after its set began to rename (a catalogue new, its
// library old) cannot say how to finish or undo the set: nothing is changed,
// not even the new library's bytes nor the old catalogue's are moved, and the
// person hears once which files may be of two saves and where the rest lies.
TEST(SetSaveCrash, ADamagedJournalChangesNothingAndNamesTheFilesOfBothSaves)
{
    TempFolder dir;
    const std::vector<SetFile> files = CatalogueAndLibrary(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Killed before the second file's old one is kept aside: "journal", "written", "link", "commit", here.
    ASSERT_TRUE(WIFSIGNALED(SavingChild(files, 4).Wait()));
    const std::string journal = JournalIn(dir.Path());
    ASSERT_NE(journal, "");
    std::string text = ReadAll(journal);
    ASSERT_EQ(text.substr(text.size() - 4), "end\n");
    text.replace(text.size() - 2, 1, "x");  // the end is garbled
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << text;
    const std::map<std::string, std::string> before = FolderBytes(dir.Path());

    const std::vector<std::string> told = RepairInterruptedSaves(dir.Path());
    EXPECT_EQ(FolderBytes(dir.Path()), before);
    ASSERT_EQ(told.size(), 1u);
    const std::string named = "程序保存时中断了，那次保存的记录已损坏，没能补完也没能恢复；下面的文件可能有的是那次保存以前的，"
                              "有的是那次保存的：\n" + files[0].path + "\n" + files[1].path +
                              "\n记录和那次保存留下的新文件、原文件都留在原处：\n" + journal + "\n";
    EXPECT_EQ(told[0].substr(0, named.size()), named) << told[0];
    // The old catalogue and the new library, by their hidden names.
    for (const auto& [name, bytes] : before) {
        if (bytes == "old catalogue" || bytes == "new library") {
            EXPECT_NE(told[0].find(dir.File(name)), std::string::npos) << name << "\n" << told[0];
        }
    }
    // Told once in this run; a save in the folder keeps them all.
    EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
    std::vector<std::string> notices;
    SetSaveNoticeHandler([&notices](const std::string& n) { notices.push_back(n); });
    ASSERT_TRUE(SafeSave(dir.File("other.ini"), std::string("x")));
    SetSaveNoticeHandler(nullptr);
    EXPECT_TRUE(notices.empty());
    std::map<std::string, std::string> after = FolderBytes(dir.Path());
    after.erase("other.ini");
    EXPECT_EQ(after, before);
}

// A set undone after it had put a new file in place (a library that was not
// there before) leaves that file: the repair takes away no file the folder
// shows, and says which file is of the other save.
TEST(SetSaveCrash, AnUndoneSetLeavesANewFileItHadPutInPlaceAndSaysSo)
{
    TempFolder dir;
    const std::vector<SetFile> files = {
        {dir.File("WNNEW.LIB"), "", "new library"},
        {dir.File("WNDE.MLL"), "old catalogue", "new catalogue"},
    };
    ASSERT_TRUE(SafeSave(files[1].path, files[1].oldBytes));
    // The catalogue's rename fails; killed as the set begins to take the new
    // library away: "journal", "written", "commit", "link", "commit", "undo", here.
    std::vector<std::string> steps;
    ASSERT_TRUE(WIFSIGNALED(SavingChild(files, 6, -1, false, files[1].path).Wait(&steps)));
    ASSERT_EQ(steps.back(), "undo");

    const std::vector<std::string> told = RepairInterruptedSaves(dir.Path());
    EXPECT_EQ(ReadAll(files[0].path), "new library");
    EXPECT_EQ(ReadAll(files[1].path), "old catalogue");
    EXPECT_EQ(dir.Listing(), "WNDE.MLL WNNEW.LIB");
    // The catalogue had not been replaced: only the new library is named,
    // with what to do.
    EXPECT_EQ(told, std::vector<std::string>{"程序保存时中断了，已撤销那次保存。\n下面这些文件是那次保存新写的，原来没有，"
                                             "没有删去；它们与那次保存的其他文件不是同一次保存的，请删去它们，"
                                             "或重新做一次那次保存：\n" + files[0].path});
    EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
}

// A set another account's save left unfinished in a folder the two share is
// finished at the next start of whoever may write there, as the person's own
// would be: its journal shows its set, and its author may write each file.
TEST(SetSaveCrash, AnotherAccountsInterruptedSetInASharedFolderIsFinished)
{
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    const bool acl = std::system("command -v setfacl >/dev/null") == 0;
    const struct {
        const char* what;
        const char* saver;
        const char* repairer;
        const char* setUp;  // in the folder F, shared: the set's files a.lib and a.mll are there
        bool needsAcl;
        // nobody marks the set as one that was putting its old files back
        bool markedByAnother = false;
    } cases[] = {
        {"an ACL shares the folder: daemon saves nobody's files, nobody starts next", "daemon", "nobody",
         "mkdir F && setfacl -m u:nobody:rwx,u:daemon:rwx F && echo old > F/a.lib && echo old > F/a.mll && "
         "chown nobody:nogroup F/a.lib F/a.mll && setfacl -m u:daemon:rw F/a.lib F/a.mll",
         true},
        {"daemon's group shares the folder: daemon saves nobody's files, root starts next", "daemon", "root",
         "mkdir F && chown root:daemon F && chmod 2775 F && echo old > F/a.lib && echo old > F/a.mll && "
         "chown nobody:daemon F/a.lib F/a.mll && chmod 664 F/a.lib F/a.mll",
         false},
        {"every account may write the folder (sticky): nobody saves its own files, root starts next", "nobody", "root",
         "mkdir F && chmod 1777 F && echo old > F/a.lib && echo old > F/a.mll && chown nobody F/a.lib F/a.mll", false},
        {"every account may write the folder (sticky): daemon saves its own files, nobody marks its set as undone, "
         "root starts next",
         "daemon", "root",
         "mkdir F && chmod 1777 F && echo old > F/a.lib && echo old > F/a.mll && chown daemon F/a.lib F/a.mll", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAcl && !acl) {
            std::printf("[  SKIPPED ] %s: setfacl is not installed (package acl)\n", c.what);
            continue;
        }
        TempFolder dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string unreachable = UnreachableByOthers(dir.Path());
        if (!unreachable.empty()) GTEST_SKIP() << unreachable;
        ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && " + c.setUp).c_str()), 0);
        const std::string folder = dir.File("F");
        const std::vector<SetFile> files = {{folder + "/a.mll", "old\n", "new catalogue"},
                                            {folder + "/a.lib", "old\n", "new library"}};
        const std::optional<Person> saver = Person::Named(c.saver);
        const std::optional<Person> repairer =
            std::string(c.repairer) == "root" ? std::optional<Person>(Person{0, 0, {0}, "root"}) : Person::Named(c.repairer);
        ASSERT_TRUE(saver && repairer);
        // Killed before the second file's old one is kept aside.
        const std::optional<std::string> killed = AsPerson(*saver, [&files] {
            ::umask(022);
            const int status = SavingChild(files, 4).Wait();
            return std::string(WIFSIGNALED(status) ? "killed" : "ended");
        });
        ASSERT_EQ(killed, "killed");
        ASSERT_EQ(ReadAll(files[0].path), "new catalogue");
        ASSERT_EQ(ReadAll(files[1].path), "old\n");
        std::string marker = JournalIn(folder);
        if (c.markedByAnother) {
            marker.replace(marker.size() - 4, 4, ".und");
            ASSERT_EQ(AsPerson(*Person::Named("nobody"), [&marker] { return std::to_string(::creat(marker.c_str(), 0644) >= 0); }),
                      "1");
        }

        const std::optional<std::string> told = AsPerson(*repairer, [&folder] {
            std::string lines;
            for (const std::string& line : RepairInterruptedSaves(folder)) lines += line + "|";
            return lines;
        });
        EXPECT_EQ(told, "程序保存时中断了，已补完那次保存：\n" + files[1].path + "|");
        EXPECT_EQ(ReadAll(files[0].path), "new catalogue");
        EXPECT_EQ(ReadAll(files[1].path), "new library");
        EXPECT_EQ(TempFolder::ListingOf(folder), "a.lib a.mll");
    }
}

// Another account's set in a folder every account may write (the sticky bit
// set), which the person may not finish there (its files and journal are
// that account's): nothing is moved; where the set has files to move the
// person hears once whose set it is and who must start the program, and a
// set with nothing left to move says nothing. The account itself then
// finishes it.
TEST(SetSaveCrash, AnotherAccountsSetThePersonMayNotFinishIsNamedWithTheAccountThatMay)
{
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    const struct {
        const char* what;
        int killAt;  // "journal", "written", "link", "commit", "link", "commit", "clean", "clean", "end", "forget"
        const char* told;       // nobody hears, the files listed after it; nullptr: nothing
        const char* finishing;  // daemon hears then; nullptr: nothing
    } cases[] = {
        {"the catalogue new, the library old", 4, "用户daemon的一次保存中断了，没有做完：", "程序保存时中断了，已补完那次保存："},
        {"both new, an old file left", 6, nullptr, nullptr},
        {"both new, the journal left", 9, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string unreachable = UnreachableByOthers(dir.Path());
        if (!unreachable.empty()) GTEST_SKIP() << unreachable;
        const std::string folder = dir.File("F");
        ASSERT_EQ(std::system(("mkdir '" + folder + "' && chmod 1777 '" + folder + "'").c_str()), 0);
        const std::vector<SetFile> files = {{folder + "/a.mll", "old\n", "new catalogue"},
                                            {folder + "/a.lib", "old\n", "new library"}};
        const std::optional<Person> daemon = Person::Named("daemon");
        const std::optional<Person> nobody = Person::Named("nobody");
        ASSERT_TRUE(daemon && nobody);
        const std::optional<std::vector<std::string>> killed = RunAs(daemon, [&files, &c] {
            for (const SetFile& f : files)
                if (!SafeSave(f.path, f.oldBytes)) return std::vector<std::string>{"not saved"};
            const int status = SavingChild(files, c.killAt).Wait();
            return std::vector<std::string>{WIFSIGNALED(status) ? "killed" : "ended"};
        });
        ASSERT_EQ(killed, std::vector<std::string>{"killed"});
        const std::string listing = TempFolder::ListingOf(folder);
        const std::string catalogue = ReadAll(files[0].path);
        const std::string library = ReadAll(files[1].path);
        const auto start = [&folder](const std::optional<Person>& who) {
            return RunAs(who, [&folder] {
                // A start, and a save in the folder: what is said comes once.
                std::vector<std::string> lines = RepairInterruptedSaves(folder);
                SetSaveNoticeHandler([&lines](const std::string& n) { lines.push_back(n); });
                if (!SafeSave(folder + "/own.ini", std::string("x"))) lines.push_back("not saved");
                SetSaveNoticeHandler(nullptr);
                return lines;
            });
        };
        const std::optional<std::vector<std::string>> told = start(nobody);
        ASSERT_TRUE(told);
        EXPECT_EQ(ReadAll(files[0].path), catalogue);
        EXPECT_EQ(ReadAll(files[1].path), library);
        EXPECT_EQ(TempFolder::ListingOf(folder), listing + " own.ini");
        if (!c.told) {
            EXPECT_TRUE(told->empty()) << told->front();
        } else {
            ASSERT_EQ(told->size(), 1u);
            EXPECT_EQ(told->front(), std::string(c.told) + "\n" + files[0].path + "\n" + files[1].path +
                                         "\n你没有权限补完它，没有改动任何文件；请用户daemon启动本程序来补完它(记录：" +
                                         JournalIn(folder) + ")，或请系统管理员处理。");
        }
        const std::optional<std::vector<std::string>> finished = RunAs(daemon, [&folder] { return RepairInterruptedSaves(folder); });
        ASSERT_TRUE(finished);
        if (!c.finishing) {
            EXPECT_TRUE(finished->empty()) << finished->front();
        } else {
            EXPECT_EQ(*finished, std::vector<std::string>{c.finishing + ("\n" + files[1].path)});
        }
        EXPECT_EQ(ReadAll(files[0].path), "new catalogue");
        EXPECT_EQ(ReadAll(files[1].path), "new library");
        EXPECT_EQ(TempFolder::ListingOf(folder), "a.lib a.mll own.ini");
    }
}

// A file the person renamed or put in place between the crash and the start
// is no file the repair says it changed, nor one it takes away: it names the
// files whose bytes it changed, never puts a set's new file (nor its old
// one) over a file that came since, keeps such a file and names it, and
// keeps the old file whose place it took under a name the person sees, told
// with the name it belonged to. A set one of whose files is gone from its
// name is undone while every old file is there to come back; once it had
// begun to remove its old files it is finished, whatever came since.
TEST(SetSaveCrash, AFileRenamedBetweenTheCrashAndTheStartIsNotSaidToBeChanged)
{
    const std::string came = "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：";
    const std::string left = "\n下面这些文件是那次保存新写的，原来没有，没有删去；它们与那次保存的其他文件不是同一次保存的，"
                             "请删去它们，或重新做一次那次保存：\n{new.lib}";
    const struct {
        const char* what;
        int killAt;  // "journal", "written", "link", "commit" (a.mll), "link", "commit" (a.lib), "commit" (new.lib), "clean"
        bool refuseLinks;
        const char* from;  // renamed after the crash, in the folder
        const char* to;
        const char* catalogue;  // a.mll after the start
        const char* library;    // a.lib after the start
        std::string told;       // "{name}" stands for the file's path; empty: nothing
        const char* kept = nullptr;  // what interrupted-save-1.old holds; nullptr: no such file
    } cases[] = {
        {"the library, not yet replaced, renamed away", 4, false, "a.lib", "mine.lib", "new catalogue", "new library",
         "程序保存时中断了，已补完那次保存：\n{a.lib}\n{new.lib}"},
        {"the catalogue, replaced, renamed away", 4, false, "a.mll", "mine.mll", "old catalogue", "old library",
         "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}"},
        {"the person's own file put where the set was to make a new one", 4, false, "mine.lib", "new.lib",
         "old catalogue", "old library", "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}" + came + "\n{new.lib}"},
        {"the library put back from a copy before anything was replaced", 2, false, "mine.lib", "a.lib",
         "old catalogue", "the person's", "程序保存时中断了，已撤销那次保存。" + came + "\n{a.lib}"},
        {"the library put back from a copy once the catalogue was replaced", 4, false, "mine.lib", "a.lib",
         "old catalogue", "the person's", "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}" + came + "\n{a.lib}"},
        {"no links: the library's old file aside, a copy put in its place", 5, true, "mine.lib", "a.lib",
         "old catalogue", "the person's",
         "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}" + came +
             "\n{a.lib}\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：\n{a.lib}原来的内容另存为："
             "{interrupted-save-1.old}",
         "old library"},
        // A member gone from its name while every old file is still there:
        // the set is undone, each old file back, never a missing member.
        {"every file replaced, the catalogue renamed away", 7, false, "a.mll", "mine.mll", "old catalogue",
         "old library", "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}\n{a.lib}" + left},
        {"no links: every file replaced, the library renamed away", 7, true, "a.lib", "mine.lib", "old catalogue",
         "old library", "程序保存时中断了，已恢复到那次保存以前：\n{a.mll}\n{a.lib}" + left},
        // Once the set had removed the catalogue's old file it had put every
        // new file in place: the person's rename stands, the rest is new.
        {"every file replaced, the catalogue's old file removed, the catalogue renamed away", 8, false, "a.mll",
         "mine.mll", "(missing)", "new library", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::vector<SetFile> files = {{dir.File("a.mll"), "old catalogue", "new catalogue"},
                                            {dir.File("a.lib"), "old library", "new library"},
                                            {dir.File("new.lib"), "", "new file"}};
        ASSERT_TRUE(SafeSave(files[0].path, files[0].oldBytes));
        ASSERT_TRUE(SafeSave(files[1].path, files[1].oldBytes));
        ASSERT_TRUE(SafeSave(dir.File("mine.lib"), std::string("the person's")));
        ASSERT_TRUE(WIFSIGNALED(SavingChild(files, c.killAt, -1, c.refuseLinks).Wait()));
        ASSERT_EQ(std::rename(dir.File(c.from).c_str(), dir.File(c.to).c_str()), 0);
        const std::string moved = ReadAll(dir.File(c.to));

        const std::vector<std::string> told = RepairInterruptedSaves(dir.Path());
        EXPECT_EQ(ReadAll(files[0].path), c.catalogue);
        EXPECT_EQ(ReadAll(files[1].path), c.library);
        EXPECT_EQ(ReadAll(dir.File(c.to)), moved);
        EXPECT_EQ(ReadAll(dir.File("interrupted-save-1.old")), c.kept ? c.kept : "(missing)");
        EXPECT_FALSE(AnySaveLeftover(dir.Path())) << dir.Listing();
        std::string expected = c.told;
        for (std::size_t open; (open = expected.find('{')) != std::string::npos;) {
            const std::size_t close = expected.find('}', open);
            expected.replace(open, close - open + 1, dir.File(expected.substr(open + 1, close - open - 1)));
        }
        EXPECT_EQ(told, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
        EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
    }
}

// A file put back at a set's name after the crash without a rename (`cp`
// over it, another size or the same, or a program writing in place, even
// one that sets the file's time back) is
// kept where it is, with the person's bytes, and named; the set is undone
// around it, unless it had begun to remove its old files. Where the set had
// put its new file there, the old one is kept under a name the person sees;
// where the old file was only kept aside under a second name, that name
// holds the person's bytes too, and no copy of them is said to be the old
// file's. Killed at every step, a library and its catalogue in one folder,
// and the information prices of two regions.
TEST(SetSaveCrash, AFileWrittenOverAfterTheCrashIsKeptAndNamed)
{
    const std::string came = "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：\n";
    for (const Kind kind : {Kind::Disk, Kind::DiskWithoutLinks, Kind::TwoFolders}) {
        TempFolder disk;
        const bool noLinks = kind == Kind::DiskWithoutLinks;
        const bool twoFolders = kind == Kind::TwoFolders;
        const std::string a = twoFolders ? disk.File("华东") : disk.Path();
        const std::string b = twoFolders ? disk.File("华北") : disk.Path();
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        const std::vector<SetFile> files =
            twoFolders ? std::vector<SetFile>{{a + "/0405.XXJ", "old prices of 华东", "new prices of 华东, longer"},
                                              {b + "/0405.XXJ", "old prices of 华北", "new prices of 华北, longer"}}
                       : std::vector<SetFile>{{a + "/WNDE.MLL", "old catalogue", "new catalogue, longer"},
                                              {b + "/WNAZDE.LIB", "old library", "new library, longer"}};
        for (int killAt = 0;; ++killAt) {
            bool ended = false;
            for (std::size_t put = 0; put < files.size(); ++put) {
                for (const PutBack how :
                     {PutBack::CopyOtherSize, PutBack::CopySameSize, PutBack::InPlace, PutBack::InPlaceTimeKept}) {
                    SCOPED_TRACE(std::string(KindName(kind)) + ", killed at step " + std::to_string(killAt) + ", " +
                                 PutBackName(how) + " at " + files[put].path);
                    for (const std::string& folder : {a, b})
                        for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
                    for (const SetFile& f : files) ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
                    std::vector<std::string> steps;
                    const int status = SavingChild(files, killAt, -1, kind == Kind::DiskWithoutLinks).Wait(&steps);
                    if (!WIFSIGNALED(status)) {
                        ended = true;
                        break;
                    }
                    ASSERT_FALSE(steps.empty());
                    SCOPED_TRACE("the step: " + steps.back());
                    // What the set had done: steps before the one it died at.
                    const auto done = [&steps](const char* step) {
                        return std::count(steps.begin(), steps.end() - 1, std::string(step));
                    };
                    const bool journaled = steps.size() > 1;
                    const bool allNew = done("commit") == static_cast<long>(files.size());
                    const bool putNew = done("commit") > static_cast<long>(put);
                    const bool putAside = done("link") > static_cast<long>(put);
                    // Once every file is new the set removes its old files
                    // one by one; with the other's gone it is finished.
                    const long cleaned = done("clean");
                    const bool finished = allNew && cleaned > static_cast<long>(1 - put);
                    const std::string mine = PutBackAt(files[put].path, how);
                    ASSERT_NE(mine, "");

                    std::vector<std::string> told = RepairInterruptedSaves(b);
                    if (a != b)
                        for (const std::string& line : RepairInterruptedSaves(a)) told.push_back(line);
                    const SetFile& other = files[1 - put];
                    EXPECT_EQ(ReadAll(files[put].path), mine);
                    EXPECT_EQ(ReadAll(other.path), finished ? other.newBytes : other.oldBytes);
                    const std::string folder = files[put].path.substr(0, files[put].path.rfind('/'));
                    const std::string kept = folder + "/interrupted-save-1.old";
                    // The old bytes are elsewhere only where the set had put
                    // its new file at the name, or moved the old one aside,
                    // and had not removed them yet.
                    const bool keeps = journaled && (allNew ? cleaned <= static_cast<long>(put)
                                                            : putNew || (putAside && noLinks));
                    EXPECT_EQ(ReadAll(kept), keeps ? files[put].oldBytes : "(missing)");
                    EXPECT_FALSE(AnySaveLeftover(a)) << TempFolder::ListingOf(a);
                    EXPECT_FALSE(AnySaveLeftover(b)) << TempFolder::ListingOf(b);
                    if (!journaled || (finished && !keeps)) {
                        EXPECT_EQ(told, std::vector<std::string>{});
                    } else {
                        // The other file comes back where the set had replaced it or moved it aside.
                        const long at = static_cast<long>(1 - put);
                        const bool otherBack =
                            done("commit") > at || (done("link") > at && noLinks);
                        std::string expected = finished ? std::string("程序保存时中断了。")
                                               : otherBack ? "程序保存时中断了，已恢复到那次保存以前：\n" + other.path
                                                           : std::string("程序保存时中断了，已撤销那次保存。");
                        expected += came + files[put].path;
                        if (keeps)
                            expected += "\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：\n" +
                                        files[put].path + "原来的内容另存为：" + kept;
                        EXPECT_EQ(told, std::vector<std::string>{expected});
                    }
                    EXPECT_TRUE(RepairInterruptedSaves(a).empty());
                    if (::testing::Test::HasFailure()) return;
                }
                if (ended) break;
            }
            if (ended) break;
            ASSERT_LT(killAt, 40) << "the set never ended";
        }
    }
}

namespace {

int g_repairKillAt = -1;
int g_repairSteps = 0;

int KillingTheRepair(const std::string&, const char* step)
{
    const std::string s = step;
    if ((s == "repair" || s == "mend" || s == "forget") && g_repairSteps++ == g_repairKillAt) ::kill(::getpid(), SIGKILL);
    return 0;
}

// A start that repairs the folders (the one of the whole journal last),
// killed at its step killAt (counted from 0 over "repair", "mend" and
// "forget"); whether it was.
bool RepairKilledAt(const std::vector<std::string>& folders, int killAt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        g_repairKillAt = killAt;
        SetSaveFaultHookForTesting(&KillingTheRepair);
        for (const std::string& folder : folders) RepairInterruptedSaves(folder);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status);
}

}  // namespace

// A repair killed at any of its steps, its journals' removal included, is
// carried on by the next start: the files end all of one save, as the save's
// step says, nothing is left behind, and the start that ends it tells what
// the repair not killed tells: every file the repair changed, the moves made
// before the cut included, and nothing more.
TEST(SetSaveCrash, ARepairKilledAtEveryStepIsCarriedOnByTheNextStart)
{
    for (const bool twoFolders : {false, true}) {
        for (const bool thirdCommitFails : {false, true}) {
            SCOPED_TRACE(std::string(twoFolders ? "two folders" : "one folder") +
                         (thirdCommitFails ? ", the third rename fails" : ""));
            TempFolder disk;
            const std::string a = twoFolders ? disk.File("华东") : disk.Path();
            const std::string b = twoFolders ? disk.File("华北") : disk.Path();
            std::filesystem::create_directories(a);
            std::filesystem::create_directories(b);
            const std::vector<SetFile> files = {
                {a + "/WNDE.MLL", "old catalogue", "new catalogue"},
                {a + "/WNAZDE.LIB", "old library", "new library"},
                {b + "/WNNEW.LIB", "", "new file"},
            };
            for (int saveKilledAt = 1;; ++saveKilledAt) {
                bool saveEnded = false;
                for (int repairKilledAt = 0; repairKilledAt < 40; ++repairKilledAt) {
                    SCOPED_TRACE("the save killed at step " + std::to_string(saveKilledAt) + ", the repair at step " +
                                 std::to_string(repairKilledAt));
                    for (const SetFile& f : files) {
                        std::filesystem::remove(f.path);
                        if (!f.oldBytes.empty()) {
                            ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
                        }
                    }
                    std::vector<std::string> steps;
                    const int status =
                        SavingChild(files, saveKilledAt, -1, false, thirdCommitFails ? files[2].path : std::string())
                            .Wait(&steps);
                    if (!WIFSIGNALED(status)) {
                        saveEnded = true;
                        break;
                    }
                    const bool allNew = std::find(steps.begin(), steps.end(), "undo") == steps.end();
                    // What the crash left: the repair, cut short or not,
                    // names each file it changes from this.
                    std::vector<std::string> before;
                    for (const SetFile& f : files) before.push_back(ReadAll(f.path));
                    const bool repairKilled = RepairKilledAt({b, a}, repairKilledAt);

                    std::vector<std::string> told = RepairInterruptedSaves(b);
                    if (a != b)
                        for (const std::string& line : RepairInterruptedSaves(a)) told.push_back(line);
                    std::string changed;
                    for (std::size_t i = 0; i < files.size(); ++i) {
                        const SetFile& f = files[i];
                        EXPECT_EQ(ReadAll(f.path), allNew ? f.newBytes : f.oldBytes.empty() ? "(missing)" : f.oldBytes);
                        if (ReadAll(f.path) != before[i]) changed += "\n" + f.path;
                    }
                    EXPECT_FALSE(AnySaveLeftover(a)) << TempFolder::ListingOf(a);
                    EXPECT_FALSE(AnySaveLeftover(b)) << TempFolder::ListingOf(b);
                    // A repair not killed told it itself.
                    if (changed.empty() || !repairKilled) {
                        EXPECT_TRUE(told.empty()) << told.front();
                    } else {
                        ASSERT_EQ(told.size(), 1u);
                        EXPECT_EQ(told.front(), std::string(allNew ? "程序保存时中断了，已补完那次保存："
                                                                   : "程序保存时中断了，已恢复到那次保存以前：") +
                                                    changed);
                    }
                    if (::testing::Test::HasFailure()) return;
                    if (!repairKilled) break;
                }
                if (saveEnded) break;
                ASSERT_LT(saveKilledAt, 40) << "the set never ended";
            }
        }
    }
}

namespace {

// What came to a set's files between the crash and the start.
enum class Since { Nothing, CopyOverCatalogue, CopyOverLibrary, CopyRenamedOverLibrary, TemporariesRemoved };

const char* SinceName(Since since)
{
    switch (since) {
    case Since::Nothing: return "nothing since";
    case Since::CopyOverCatalogue: return "the catalogue put back with cp";
    case Since::CopyOverLibrary: return "the library put back with cp";
    case Since::CopyRenamedOverLibrary: return "a copy of the library renamed over it";
    case Since::TemporariesRemoved: return "the temporaries removed by hand";
    }
    return "";
}

}  // namespace

// Every state a crash and what came since leave, repaired by a start killed
// at each of its steps and then by the next start, ends as the repair not
// killed ends it and is told as it tells it: the files of one save (or the
// person's where the person put one), nothing left behind, no bytes lost. A repair that undoes a set
// removes its temporaries last, so the next start cut in after it does not
// take the set as one that had put every new file in place; a set whose
// pending temporary was removed by hand is undone, as a target holds its
// old file. A library and its catalogue in one folder, and in two.
TEST(SetSaveCrash, EveryRepairStateKilledAtEveryStepEndsAsOneSave)
{
    int states = 0;
    int runs = 0;
    for (const Kind kind : {Kind::Disk, Kind::DiskWithoutLinks, Kind::TwoFolders}) {
        TempFolder dir;
        // One folder, or two, as a set of several regions' information
        // prices writes (the whole journal's folder repaired last).
        const std::vector<std::string> folders =
            kind == Kind::TwoFolders ? std::vector<std::string>{dir.File("华北"), dir.File("华东")}
                                     : std::vector<std::string>{dir.Path()};
        for (const std::string& folder : folders) std::filesystem::create_directories(folder);
        const std::vector<SetFile> files = {{folders.back() + "/WNDE.MLL", "old catalogue", "new catalogue, longer"},
                                            {folders.front() + "/WNAZDE.LIB", "old library", "new library, longer"}};
        const auto bytesOfAll = [&folders] {
            std::map<std::string, std::string> all;
            for (const std::string& folder : folders)
                for (const auto& [name, bytes] : FolderBytes(folder)) all[folder + "/" + name] = bytes;
            return all;
        };
        const auto repair = [&folders] {
            std::vector<std::string> told;
            for (const std::string& folder : folders)
                for (const std::string& line : RepairInterruptedSaves(folder)) told.push_back(line);
            return told;
        };
        // Up to the removal of the old files: what the set does then
        // leaves nothing to move.
        for (int saveKilledAt = 1; saveKilledAt <= 7; ++saveKilledAt) {
            bool saveEnded = false;
            for (const Since since : {Since::Nothing, Since::CopyOverCatalogue, Since::CopyOverLibrary,
                                      Since::CopyRenamedOverLibrary, Since::TemporariesRemoved}) {
                SCOPED_TRACE(std::string(KindName(kind)) + ", the save killed at step " + std::to_string(saveKilledAt) +
                             ", " + SinceName(since));
                // The state, made anew for each repair; the bytes the person put.
                std::string mine;
                const auto makeState = [&]() {
                    for (const std::string& folder : folders)
                        for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
                    for (const SetFile& f : files)
                        if (!SafeSave(f.path, f.oldBytes)) return false;
                    if (!WIFSIGNALED(SavingChild(files, saveKilledAt, -1, kind == Kind::DiskWithoutLinks).Wait()))
                        return false;
                    if (since == Since::CopyOverCatalogue || since == Since::CopyOverLibrary) {
                        mine = PutBackAt(files[since == Since::CopyOverCatalogue ? 0 : 1].path, PutBack::CopyOtherSize);
                    } else if (since == Since::CopyRenamedOverLibrary) {
                        mine = "the person's copy of the library";
                        const std::string copy = folders.front() + "/copy.lib";
                        if (!SafeSave(copy, mine) || std::rename(copy.c_str(), files[1].path.c_str()) != 0)
                            mine.clear();
                    } else if (since == Since::TemporariesRemoved) {
                        for (const std::string& folder : folders)
                            for (const auto& e : std::filesystem::directory_iterator(folder))
                                if (e.path().extension() == ".tmp") std::filesystem::remove(e.path());
                    }
                    return since == Since::Nothing || since == Since::TemporariesRemoved || !mine.empty();
                };
                if (!makeState()) {
                    saveEnded = true;
                    break;
                }
                ++states;
                const std::vector<std::string> uncutTold = repair();
                const std::map<std::string, std::string> whole = bytesOfAll();
                for (const std::string& folder : folders)
                    EXPECT_FALSE(AnySaveLeftover(folder)) << TempFolder::ListingOf(folder);
                // The repair not killed: each file the person did not put
                // there of one save; one gone from its name (its temporary
                // removed, or its new file taken away) with its old bytes
                // kept under a name the person sees.
                std::set<std::string> saves;
                for (const SetFile& f : files) {
                    const std::string bytes = ReadAll(f.path);
                    if (bytes == f.oldBytes) saves.insert("old");
                    else if (bytes == f.newBytes) saves.insert("new");
                    else if (bytes == "(missing)")
                        EXPECT_EQ(ReadAll(f.path.substr(0, f.path.rfind('/')) + "/interrupted-save-1.old"), f.oldBytes);
                    else EXPECT_EQ(bytes, mine) << f.path;
                }
                EXPECT_LE(saves.size(), 1u);
                for (int repairKilledAt = 0;; ++repairKilledAt) {
                    SCOPED_TRACE("the repair killed at step " + std::to_string(repairKilledAt));
                    ASSERT_TRUE(makeState());
                    ++runs;
                    const bool killed = RepairKilledAt(folders, repairKilledAt);
                    // A repair not killed told it itself.
                    EXPECT_EQ(repair(), killed ? uncutTold : std::vector<std::string>{});
                    EXPECT_EQ(bytesOfAll(), whole);
                    EXPECT_TRUE(repair().empty());
                    if (::testing::Test::HasFailure()) return;
                    if (!killed) break;
                    ASSERT_LT(repairKilledAt, 40) << "the repair never ended";
                }
            }
            if (saveEnded) break;
            ASSERT_LT(saveKilledAt, 40) << "the set never ended";
        }
    }
    std::printf("%d states, %d repairs killed or not\n", states, runs);
}

// A journal an older version wrote records no file as it stood (five
// fields a file), or records it by a likeness (its size, inode, time and a
// weak digest of its bytes), which is read as recording nothing: where a
// file the repair would replace or whose last other name it would remove
// may have been written over since, it is kept under a name the person sees
// and named. Killed at every step, with a file put back with `cp` or none:
// the files the person did not put there are of one save, and the person's
// bytes are at their name or kept; and a repair of it killed at any of its
// steps ends, at the next start, as the repair not killed ends it, told the
// same.
TEST(SetSaveCrash, AJournalOfAnOlderVersionKeepsWhatItCannotTell)
{
    TempFolder dir;
    const std::vector<SetFile> files = {{dir.File("WNDE.MLL"), "old catalogue", "new catalogue, longer"},
                                        {dir.File("WNAZDE.LIB"), "old library", "new library, longer"}};
    int repairs = 0;
    // Five fields a file, then the former digest; killed at steps 1 to 7.
    for (int round = 0; round < 14; ++round) {
        const bool fiveFields = round < 7;
        const int killAt = round % 7 + 1;
        for (int put = -1; put < 2; ++put) {
            SCOPED_TRACE(std::string(fiveFields ? "five fields" : "the former digest") + ", killed at step " +
                         std::to_string(killAt) +
                         (put < 0 ? std::string(", nothing put back") : ", cp at " + files[put].path));
            std::string mine;
            const auto makeState = [&] {
                for (const auto& e : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(e.path());
                for (const SetFile& f : files) ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
                ASSERT_TRUE(WIFSIGNALED(SavingChild(files, killAt).Wait()));
                // The journal as an older version wrote it: each file's line
                // without what stood at the target and what the set put
                // there, or with what the former version recorded of them.
                const std::string journal = JournalIn(dir.Path());
                std::string text = ReadAll(journal);
                std::string older;
                for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                    std::string line = text.substr(start, end - start);
                    if (line.rfind("file ", 0) == 0) {
                        const bool hadOld = line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1, 2) != "- ";
                        line = line.substr(0, line.rfind(' ', line.rfind(' ') - 1));
                        if (!fiveFields)
                            line += std::string(hadOld ? " 13.2.1700000000.5.0123456789abcdef" : " -") +
                                    " 21.3.1700000000.7.fedcba9876543210";
                    }
                    older += line + "\n";
                }
                ASSERT_NE(older, text);
                std::ofstream(journal, std::ios::binary | std::ios::trunc) << older;
                mine = put < 0 ? std::string() : PutBackAt(files[put].path, PutBack::CopyOtherSize);
            };
            makeState();
            if (::testing::Test::HasFatalFailure()) return;

            const std::vector<std::string> told = RepairInterruptedSaves(dir.Path());
            const std::map<std::string, std::string> uncut = FolderBytes(dir.Path());
            EXPECT_FALSE(AnySaveLeftover(dir.Path())) << dir.Listing();
            std::set<std::string> saves;
            for (int i = 0; i < 2; ++i) {
                const std::string bytes = ReadAll(files[i].path);
                if (i == put && bytes == mine) continue;
                saves.insert(bytes == files[i].oldBytes ? "old" : bytes == files[i].newBytes ? "new" : bytes);
            }
            EXPECT_LE(saves.size(), 1u);
            if (put >= 0 && ReadAll(files[put].path) != mine) {
                std::string kept;
                for (int n = 1; n < 5; ++n)
                    if (ReadAll(dir.File("interrupted-save-" + std::to_string(n) + ".old")) == mine)
                        kept = dir.File("interrupted-save-" + std::to_string(n) + ".old");
                ASSERT_NE(kept, "") << dir.Listing();
                ASSERT_EQ(told.size(), 1u);
                EXPECT_NE(told[0].find(files[put].path + "原来的内容另存为：" + kept), std::string::npos) << told[0];
            }
            EXPECT_LE(told.size(), 1u);
            EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
            if (::testing::Test::HasFailure()) return;
            for (int repairKilledAt = 0;; ++repairKilledAt) {
                SCOPED_TRACE("the repair killed at step " + std::to_string(repairKilledAt));
                makeState();
                if (::testing::Test::HasFatalFailure()) return;
                ++repairs;
                const bool killed = RepairKilledAt({dir.Path()}, repairKilledAt);
                EXPECT_EQ(RepairInterruptedSaves(dir.Path()), killed ? told : std::vector<std::string>{});
                EXPECT_EQ(FolderBytes(dir.Path()), uncut);
                if (::testing::Test::HasFailure()) return;
                if (!killed) break;
                ASSERT_LT(repairKilledAt, 40) << "the repair never ended";
            }
        }
    }
    std::printf("%d repairs killed or not\n", repairs);
}

// A set its repair would not take as its own after a crash (here, one that
// writes into more other folders than a repair looks into, a hundred) is
// refused before any file is replaced, saying why; its twin at the limit is
// saved.
TEST(SetSaveCrash, ASetItsRepairWouldNotTakeIsRefusedBeforeAnythingIsReplaced)
{
    for (const int folders : {101, 102}) {
        SCOPED_TRACE(std::to_string(folders) + " folders");
        TempFolder dir;
        std::vector<std::string> paths;
        for (int i = 0; i < folders; ++i) {
            const std::string folder = dir.File("region" + std::to_string(i));
            std::filesystem::create_directory(folder);
            paths.push_back(folder + "/prices.XXJ");
            ASSERT_TRUE(SafeSave(paths.back(), std::string("old")));
        }
        std::string error;
        std::string failed;
        bool saved = false;
        {
            SafeSaveSet set;
            for (const std::string& path : paths) ASSERT_TRUE(set.Stage(path, "new", &error)) << error;
            saved = set.Commit(&error, &failed);
        }
        EXPECT_EQ(saved, folders == 101) << error;
        for (const std::string& path : paths) {
            EXPECT_EQ(ReadAll(path), saved ? "new" : "old");
            const std::string folder = path.substr(0, path.rfind('/'));
            EXPECT_FALSE(AnySaveLeftover(folder)) << TempFolder::ListingOf(folder);
        }
        if (!saved) {
            EXPECT_EQ(failed, paths.front());
            EXPECT_EQ(error, paths.front() + "：万一保存中断，下次启动时不能确认这次保存的记录(记录所说的文件太多)，所以没有保存");
        }
    }
}

// What stands at a set's name after a crash is told by its bytes alone: the
// set's new bytes are its new file, its old bytes its old file, anything
// else came since and is kept, named, the set undone around it; its number,
// size and time decide nothing, on a file system in user space (bindfs,
// which numbers files anew, as an NTFS or network disk does) or not, and
// for a file of any size. A library and its catalogue, the library first.
TEST(SetSaveCrash, WhatStandsAtANameIsToldByItsBytes)
{
    const std::string came = "\n下面这些文件是那次保存中断以后才放到原处的，已保留，没有改动：\n{x.LIB}";
    const std::string keptAside =
        "\n下面这些文件那次保存以前的内容没能放回原处(那里已有别的文件)，已另存：\n{x.LIB}原来的内容另存为："
        "{interrupted-save-1.old}";
    enum class Then { Nothing, Touch, SameBytesAgain, InPlaceTimeKept, HighBitsOfTwoWords, TemporariesRemoved };
    const struct {
        const char* what;
        bool fuse;
        bool noLinks;
        std::size_t size;  // the library's, old and new
        int killAt;        // "journal", "written", "link", "commit" (x.LIB), "link", "commit" (x.MLL)
        Then then;
        bool libraryIsThePersons;  // else of the save `finished` says
        bool finished;
        std::string told;  // "{name}" stands for the file's path
        const char* kept = nullptr;  // what interrupted-save-1.old holds; nullptr: no such file
    } cases[] = {
        {"bindfs, the library renamed, nothing done since", true, false, 4096, 4, Then::Nothing, false, true,
         "程序保存时中断了，已补完那次保存：\n{x.MLL}"},
        {"bindfs, a library of 65 MB renamed, nothing done since", true, false, 65u << 20, 4, Then::Nothing, false,
         true, "程序保存时中断了，已补完那次保存：\n{x.MLL}"},
        {"the library renamed, then touched", false, false, 4096, 4, Then::Touch, false, true,
         "程序保存时中断了，已补完那次保存：\n{x.MLL}"},
        {"bindfs, the library renamed, then touched", true, false, 4096, 4, Then::Touch, false, true,
         "程序保存时中断了，已补完那次保存：\n{x.MLL}"},
        {"the library renamed, its bytes written again", false, false, 4096, 4, Then::SameBytesAgain, false, true,
         "程序保存时中断了，已补完那次保存：\n{x.MLL}"},
        {"a library of 65 MB renamed, written over in place, its time set back", false, false, 65u << 20, 4,
         Then::InPlaceTimeKept, true, false, "程序保存时中断了，已撤销那次保存。" + came + keptAside, "old"},
        {"nothing renamed, the library written over in place, its time set back", false, false, 4096, 2,
         Then::InPlaceTimeKept, true, false, "程序保存时中断了，已撤销那次保存。" + came},
        {"bindfs, nothing renamed, the library put back differing in the high bits of two words", true, false, 4096,
         2, Then::HighBitsOfTwoWords, true, false, "程序保存时中断了，已撤销那次保存。" + came},
        {"nothing renamed, the library put back differing in the high bits of two words", false, false, 4096, 2,
         Then::HighBitsOfTwoWords, true, false, "程序保存时中断了，已撤销那次保存。" + came},
        {"no links: the catalogue's old file renamed aside, its temporary removed", false, true, 4096, 5,
         Then::TemporariesRemoved, false, false, "程序保存时中断了，已恢复到那次保存以前：\n{x.LIB}\n{x.MLL}"},
        {"the catalogue's old file linked aside, its temporary removed", false, false, 4096, 5,
         Then::TemporariesRemoved, false, false, "程序保存时中断了，已恢复到那次保存以前：\n{x.LIB}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder disk;
        std::unique_ptr<MountedFolder> mount;
        std::string folder = disk.Path();
        if (c.fuse) {
            mount = std::make_unique<MountedFolder>(MountedFolder::ModesRefused, 0);
            if (!mount->Ready()) {
                std::printf("[  SKIPPED ] %s: %s\n", c.what, mount->SkipReason().c_str());
                continue;
            }
            folder = mount->Path();
        }
        // Bytes of every value, the old and the new library apart in each word.
        std::string oldLibrary(c.size, '\0');
        std::string newLibrary(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            oldLibrary[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
            newLibrary[i] = static_cast<char>((i * 37 + 11 + i / 509) & 0xff);
        }
        const std::vector<SetFile> files = {{folder + "/x.LIB", oldLibrary, newLibrary},
                                            {folder + "/x.MLL", "old catalogue", "new catalogue"}};
        for (const SetFile& f : files) ASSERT_TRUE(SafeSave(f.path, f.oldBytes));
        ASSERT_TRUE(WIFSIGNALED(SavingChild(files, c.killAt, -1, c.noLinks).Wait()));
        const std::string library = files[0].path;
        std::string mine;
        struct stat was {};
        ASSERT_EQ(::stat(library.c_str(), &was), 0);
        const auto writeInPlace = [&](const std::string& bytes, bool timeBack) {
            const int fd = ::open(library.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            if (timeBack) {
                ASSERT_EQ(::futimens(fd, times), 0);
            }
            ::close(fd);
        };
        switch (c.then) {
        case Then::Nothing: break;
        case Then::Touch: ASSERT_EQ(std::system(("touch -d '+1 hour' '" + library + "'").c_str()), 0); break;
        case Then::SameBytesAgain: writeInPlace(ReadAll(library), false); break;
        case Then::InPlaceTimeKept:
            mine = ReadAll(library);
            std::reverse(mine.begin(), mine.end());
            writeInPlace(mine, true);
            break;
        case Then::HighBitsOfTwoWords:
            // The top bit of two words following each other flipped: a sum
            // of the words' bits (as FNV over 8-byte words) stays the same.
            mine = ReadAll(library);
            mine[7] = static_cast<char>(mine[7] ^ 0x80);
            mine[15] = static_cast<char>(mine[15] ^ 0x80);
            writeInPlace(mine, true);
            break;
        case Then::TemporariesRemoved:
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".tmp") std::filesystem::remove(e.path());
            break;
        }
        if (!mine.empty()) {
            ASSERT_EQ(ReadAll(library), mine);
        }

        const std::vector<std::string> told = RepairInterruptedSaves(folder);
        EXPECT_TRUE(ReadAll(library) == (c.libraryIsThePersons ? mine : c.finished ? newLibrary : oldLibrary))
            << "the library is not as expected";
        EXPECT_EQ(ReadAll(files[1].path), c.finished ? "new catalogue" : "old catalogue");
        const std::string kept = ReadAll(folder + "/interrupted-save-1.old");
        EXPECT_TRUE(c.kept ? kept == oldLibrary : kept == "(missing)") << "the kept file is not as expected";
        EXPECT_FALSE(AnySaveLeftover(folder)) << TempFolder::ListingOf(folder);
        std::string expected = c.told;
        for (std::size_t open; (open = expected.find('{')) != std::string::npos;) {
            const std::size_t close = expected.find('}', open);
            expected.replace(open, close - open + 1, folder + "/" + expected.substr(open + 1, close - open - 1));
        }
        EXPECT_EQ(told, std::vector<std::string>{expected});
        EXPECT_TRUE(RepairInterruptedSaves(folder).empty());
    }
}

// The decision of a repair cut short is carried on only where the person,
// root or the set's own author wrote it: one another account leaves beside
// the person's journal in a folder every account may write (here, one that
// would undo the set and keep its new catalogue aside) is not gone by, and
// the set is finished as the person's repair decides; its twin, the
// person's own decision, is the killed repairs' above.
TEST(SetSaveCrash, ADecisionAnotherAccountLeftBesideTheJournalIsNotGoneBy)
{
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    TempFolder dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string unreachable = UnreachableByOthers(dir.Path());
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    const std::string folder = dir.File("F");
    ASSERT_EQ(std::system(("mkdir '" + folder + "' && chmod 1777 '" + folder + "'").c_str()), 0);
    const std::vector<SetFile> files = {{folder + "/a.mll", "old\n", "new catalogue"},
                                        {folder + "/a.lib", "old\n", "new library"}};
    const std::optional<Person> daemon = Person::Named("daemon");
    const std::optional<Person> nobody = Person::Named("nobody");
    ASSERT_TRUE(daemon && nobody);
    // Killed before the library's old file is kept aside: the catalogue new.
    ASSERT_EQ(AsPerson(*daemon, [&files] {
                  ::umask(022);
                  for (const SetFile& f : files)
                      if (!SafeSave(f.path, f.oldBytes)) return std::string("not saved");
                  return std::string(WIFSIGNALED(SavingChild(files, 4).Wait()) ? "killed" : "ended");
              }),
              "killed");
    const std::string journal = JournalIn(folder);
    ASSERT_NE(journal, "");
    std::string decision = journal;
    decision.replace(decision.size() - 4, 4, ".dec");
    // A whole decision for this journal, by its bytes, naming a name the
    // repair would give.
    std::string digest(64, '\0');
    FILE* sum = ::popen(("sha256sum '" + journal + "'").c_str(), "r");
    ASSERT_TRUE(sum);
    ASSERT_EQ(std::fread(digest.data(), 1, digest.size(), sum), digest.size());
    ::pclose(sum);
    const std::string planted = "KVREP1\njournal " + digest + "\nplan U 1 0 1\nfile 00000100 - " +
                                "696e7465727275707465642d736176652d312e6f6c64 absent\nfile 01000000 - - absent\nend\n";
    ASSERT_EQ(AsPerson(*nobody, [&] {
                  std::ofstream(decision, std::ios::binary) << planted;
                  return ReadAll(decision);
              }),
              planted);
    ASSERT_NE(ReadAll(decision).find("KVREP1"), std::string::npos);

    const std::optional<std::vector<std::string>> told =
        RunAs(daemon, [&folder] { return RepairInterruptedSaves(folder); });
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, std::vector<std::string>{"程序保存时中断了，已补完那次保存：\n" + files[1].path});
    EXPECT_EQ(ReadAll(files[0].path), "new catalogue");
    EXPECT_EQ(ReadAll(files[1].path), "new library");
    EXPECT_EQ(ReadAll(folder + "/interrupted-save-1.old"), "(missing)");
}

// A file put at a set's name after its repair had written down what it
// decided and before it was carried on is no file of the set's: the next
// start keeps it under a name the person sees before the set's file takes
// its place, and says so; its twin, nothing put there, is carried on
// silently as decided (the killed repairs above).
TEST(SetSaveCrash, AFilePutAtANameWhileARepairWasCutShortIsKept)
{
    TempFolder dir;
    const std::vector<SetFile> files = CatalogueAndLibrary(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The catalogue new, the library still old beside its new temporary.
    ASSERT_TRUE(WIFSIGNALED(SavingChild(files, 4).Wait()));
    // The repair cut short at its first move, its decision written.
    ASSERT_TRUE(RepairKilledAt({dir.Path()}, 1));
    const std::string mine = PutBackAt(files[1].path, PutBack::CopySameSize);
    ASSERT_NE(mine, "");

    const std::vector<std::string> told = RepairInterruptedSaves(dir.Path());
    EXPECT_EQ(ReadAll(files[0].path), "new catalogue");
    EXPECT_EQ(ReadAll(files[1].path), "new library");
    EXPECT_EQ(ReadAll(dir.File("interrupted-save-1.old")), mine);
    EXPECT_FALSE(AnySaveLeftover(dir.Path())) << dir.Listing();
    EXPECT_EQ(told, std::vector<std::string>{"程序保存时中断了，已补完那次保存：\n" + files[1].path +
                                             "\n下面这些文件在补完或撤销那次保存的中途放到了原处，换下来的内容已另存：\n" +
                                             files[1].path + "原来的内容另存为：" + dir.File("interrupted-save-1.old")});
    EXPECT_TRUE(RepairInterruptedSaves(dir.Path()).empty());
}

// A set save's journal that someone else left in a folder the person shares
// is no order to the repair: the next start and the next save in that folder
// change no file the journal cannot show to be its set's, in that folder or
// anywhere else, and name the journal once. The journals are planted by
// another account (nobody) in a folder every account may write (the sticky
// bit set) and in one a group shares; the person (daemon, whose files lie
// there and beside it) or root starts the repair or saves there.
#include "platform/safekeeping/safe_save.h"
#include "another_person.h"
#include "killed_save.h"
#include "planted_journal.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace planted;

constexpr char kJournal[] = ".~kvJJJJJJ.set";
constexpr char kMarker[] = ".~kvJJJJJJ.und";  // the journal's set was putting its old files back
constexpr char kPointer[] = ".~kvPPPPPP.set";
constexpr char kTemp[] = ".~kvTTTTTA.tmp";
constexpr char kGhostTemp[] = ".~kvTTTTTB.tmp";  // a temporary no file has
constexpr char kBackup[] = ".~kvBBBBBB.old";
constexpr char kPlanted[] = "nobody's bytes";

// A file the planter leaves: its path under the office folder, and its bytes
// or, for a link, where it points; or one root's own save left there.
struct Plant {
    std::string path;
    std::string bytes;
    bool link = false;
    bool roots = false;
};

// An office: shared/ and shared2/, which every account may write (sticky) or
// the group staff shares, with daemon's project, a FIFO of daemon's, a device
// and a file of another account's (bin) in shared/; daemon's own folder
// outside/ and home/ beside them.
struct Office {
    TempFolder dir;
    std::string skip;
    bool device = false;

    explicit Office(bool sticky)
    {
        if (!CanActAsOthers()) {
            skip = "only root can act as another person";
            return;
        }
        ::chmod(dir.Path().c_str(), 0755);
        const gid_t group = sticky ? 1 : StaffGid();
        const auto folder = [this](const char* name, uid_t uid, gid_t gid, mode_t mode) {
            const std::string path = Path(name);
            return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), uid, gid) == 0 &&
                   ::chmod(path.c_str(), mode) == 0;
        };
        const auto file = [this](const char* name, const std::string& bytes, uid_t uid, gid_t gid) {
            const std::string path = Path(name);
            return static_cast<bool>(std::ofstream(path, std::ios::binary) << bytes) &&
                   ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), 0644) == 0;
        };
        const mode_t sharedMode = sticky ? 01777 : 02775;
        const bool made =
            folder("shared", 0, sticky ? 0 : group, sharedMode) && folder("shared2", 0, sticky ? 0 : group, sharedMode) &&
            folder("outside", 1, 1, 0755) && folder("home", 1, 1, 0755) &&
            file("shared/p.vq5", "daemon's project\n", 1, group) &&
            file("shared2/p2.vq5", "daemon's second project\n", 1, group) &&
            file("shared/bin.txt", "bin's file\n", 2, 2) && file("outside/victim", "victim\n", 1, 1) &&
            file("outside/victim3", "victim3\n", 1, 1) && file("home/.bashrc", "PATH=/usr/bin\n", 1, 1) &&
            ::mkfifo(Path("shared/pipe").c_str(), 0644) == 0 && ::chown(Path("shared/pipe").c_str(), 1, group) == 0;
        if (!made) skip = "the office could not be made";
        device = ::mknod(Path("shared/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    std::string Path(const std::string& name) const { return dir.File(name); }
    static gid_t StaffGid()
    {
        const struct group* staff = ::getgrnam("staff");
        return staff ? staff->gr_gid : 50;
    }

    // Every entry below the office, links not followed, as Describe gives it.
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> tree;
        for (auto it = std::filesystem::recursive_directory_iterator(dir.Path());
             it != std::filesystem::recursive_directory_iterator(); ++it)
            tree[it->path().string().substr(dir.Path().size() + 1)] = Describe(it->path().string());
        return tree;
    }
    // An entry's kind, owner, mode and inode, and a file's bytes or a link's
    // target.
    static std::string Describe(const std::string& path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return "(missing)";
        char head[96];
        std::snprintf(head, sizeof head, "%o %u:%u ino %lu dev %u:%u ", static_cast<unsigned>(st.st_mode),
                      static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                      static_cast<unsigned long>(st.st_ino), major(st.st_rdev), minor(st.st_rdev));
        std::string what = head;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            what += std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            what += "-> " + std::filesystem::read_symlink(path).string();
        }
        return what;
    }
};

// What the person's start (the repair of the shared folder) and a save of
// its project there said, in the order it did them, and the project as the
// save found it.
struct Heard {
    std::vector<std::string> said;
    std::string project;
    bool saved = false;
    std::string error;
};

constexpr char kSaved[] = "daemon saved this";

std::optional<Heard> StartAndSave(const Person& who, const Office& office, bool saveFirst)
{
    const std::string shared = office.Path("shared");
    const std::optional<std::string> answer = AsPerson(who, [&] {
        ::umask(022);
        std::string said;
        SetSaveNoticeHandler([&said](const std::string& n) { said += n + '\x1e'; });
        std::string error;
        std::string project;
        bool saved = false;
        for (int step = 0; step < 3; ++step) {
            // A start, a save, and a start again; or a save first.
            if ((step == 1) == saveFirst) {
                for (const std::string& line : RepairInterruptedSaves(shared)) said += line + '\x1e';
            } else if (!saved) {
                project = Office::Describe(shared + "/p.vq5");
                saved = SafeSave(shared + "/p.vq5", std::string(kSaved), &error);
            }
        }
        return said + '\x1f' + project + '\x1f' + (saved ? "1" : "0") + error;
    });
    if (!answer) return std::nullopt;
    const std::size_t end = answer->find('\x1f');
    const std::size_t projectEnd = answer->rfind('\x1f');
    Heard heard;
    for (std::size_t start = 0, at; (at = answer->find('\x1e', start)) < end; start = at + 1)
        heard.said.push_back(answer->substr(start, at - start));
    heard.project = answer->substr(end + 1, projectEnd - end - 1);
    heard.saved = answer->at(projectEnd + 1) == '1';
    heard.error = answer->substr(projectEnd + 2);
    return heard;
}

// Each journal a fault was once reproduced with, and more that a planter
// could leave. `cutShort`: a journal whose set never began to rename, which
// goes with its files (where the person may remove them) unnamed.
struct Case {
    const char* what;
    std::function<std::vector<Plant>(const Office&)> plant;
    bool cutShort = false;
    bool needsDevice = false;
};

std::vector<Case> Cases()
{
    // A file with neither target nor temporary: the set cannot be finished
    // and would be undone.
    const Entry ghost{".", "ghost.lib", kGhostTemp, ""};
    const auto journal = [](const std::string& text) { return Plant{std::string("shared/") + kJournal, text}; };
    const auto temp = [] { return Plant{std::string("shared/") + kTemp, kPlanted}; };
    return {
        {"the folder ../outside, a file without target and temporary",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{"../outside", "victim", kTemp, ""}, ghost}))}; }},
        {"an absolute folder, a file without target and temporary",
         [=](const Office& o) {
             return std::vector<Plant>{journal(WholeJournal({{o.Path("outside"), "victim", kTemp, ""}, ghost}))};
         }},
        {"the target ../outside/victim3, the planter's temporary",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "../outside/victim3", kTemp, ""}})), temp()}; }},
        {"the target another person's .bashrc by its absolute path, the planter's temporary",
         [=](const Office& o) {
             return std::vector<Plant>{journal(WholeJournal({{".", o.Path("home/.bashrc"), kTemp, ""}})), temp()};
         }},
        {"the absolute folder of another person's .bashrc, the planter's temporary there",
         [=](const Office& o) {
             return std::vector<Plant>{journal(WholeJournal({{o.Path("home"), ".bashrc", kTemp, ""}, ghost}))};
         }},
        {"the person's own project, no temporary, no old file",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "p.vq5", kTemp, ""}, ghost}))}; }},
        {"the person's own project, a set putting its old files back",
         [=](const Office&) {
             return std::vector<Plant>{journal(WholeJournal({{".", "p.vq5", kTemp, ""}})),
                                       {std::string("shared/") + kMarker, ""}};
         }},
        {"the person's own project, the planter's temporary",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "p.vq5", kTemp, ""}})), temp()}; }},
        {"the person's own project, the planter's file as its old file put back",
         [=](const Office&) {
             return std::vector<Plant>{journal(WholeJournal({{".", "p.vq5", kTemp, kBackup}})),
                                       {std::string("shared/") + kMarker, ""},
                                       {std::string("shared/") + kBackup, kPlanted}};
         }},
        {"the person's own project, the temporary a link to another person's file",
         [=](const Office&) {
             return std::vector<Plant>{journal(WholeJournal({{".", "p.vq5", kTemp, ""}})),
                                       {std::string("shared/") + kTemp, "../outside/victim", true}};
         }},
        {"a folder that is a link to another folder",
         [=](const Office&) {
             return std::vector<Plant>{journal(WholeJournal({{"into", "victim", kTemp, ""}, ghost})),
                                       {"shared/into", "../outside", true}};
         }},
        {"a FIFO as target", [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "pipe", kTemp, ""}})), temp()}; }},
        {"a device as target",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "null", kTemp, ""}})), temp()}; },
         false, true},
        {"another account's file as target",
         [=](const Office&) { return std::vector<Plant>{journal(WholeJournal({{".", "bin.txt", kTemp, ""}})), temp()}; }},
        {"a name with a zero byte in it",
         [=](const Office&) {
             return std::vector<Plant>{journal(WholeJournal({{".", std::string("p.vq5\0.x", 8), kTemp, ""}, ghost}))};
         }},
        {"two shared folders whose journals point at each other, the person's file in the second",
         [=](const Office&) {
             const std::vector<Entry> there = {{".", "p2.vq5", kTemp, ""}};
             return std::vector<Plant>{
                 journal(WholeJournal({{"../shared2", "p2.vq5", kTemp, ""}}, {{"../shared2", kPointer}})),
                 {std::string("shared2/") + kPointer, PointingJournal("../shared", kJournal, there)},
                 {std::string("shared2/") + kTemp, kPlanted}};
         }},
        {"another folder's journal reached through a link",
         [=](const Office&) {
             const std::vector<Entry> there = {{".", "p2.vq5", kTemp, ""}};
             return std::vector<Plant>{journal(WholeJournal({{"into", "p2.vq5", kTemp, ""}}, {{"into", kPointer}})),
                                       {"shared/into", "../shared2", true},
                                       {std::string("shared2/") + kPointer, PointingJournal("../shared", kJournal, there)},
                                       {std::string("shared2/") + kTemp, kPlanted}};
         }},
        // Root may replace any file: what its journal names is its set's only
        // as far as root's save would have made or kept it.
        {"root's journal, its temporary already in place, the planter's file at the temporary's name",
         [=](const Office&) {
             return std::vector<Plant>{{std::string("shared/") + kJournal, WholeJournal({{".", "p.vq5", kTemp, ""}}), false, true},
                                       temp()};
         }},
        {"root's journal putting its old files back, the planter's file at the old file's name",
         [=](const Office&) {
             return std::vector<Plant>{
                 {std::string("shared/") + kJournal, WholeJournal({{".", "p.vq5", kTemp, kBackup}}), false, true},
                 {std::string("shared/") + kMarker, "", false, true},
                 {std::string("shared/") + kBackup, kPlanted}};
         }},
        {"a journal cut short", [=](const Office&) {
             const std::string text = WholeJournal({{".", "p.vq5", kTemp, ""}, {"../outside", "victim", kTemp, ""}});
             return std::vector<Plant>{journal(text.substr(0, text.size() - 30)), temp()};
         },
         true},
        {"a garbled journal",
         [=](const Office&) {
             std::string text = WholeJournal({{".", "p.vq5", kTemp, ""}, ghost});
             text[text.find("file") + 6] = 'x';
             return std::vector<Plant>{journal(text)};
         },
         true},
    };
}

bool PlantAs(const Person& who, const Office& office, const std::vector<Plant>& plants)
{
    for (const Plant& p : plants)
        if (p.roots && !(std::ofstream(office.Path(p.path), std::ios::binary) << p.bytes)) return false;
    return AsPerson(who, [&] {
               ::umask(022);
               for (const Plant& p : plants) {
                   if (p.roots) continue;
                   const std::string path = office.Path(p.path);
                   if (p.link ? ::symlink(p.bytes.c_str(), path.c_str()) != 0
                              : !(std::ofstream(path, std::ios::binary) << p.bytes))
                       return std::string("could not plant ") + p.path;
               }
               return std::string("planted");
           }) == "planted";
}

// Why the tests cannot act as other people in the temporary folder: not
// root, or a temporary folder the others cannot reach; empty when they can.
std::string WhyOthersCannotActHere()
{
    if (!CanActAsOthers()) return "only root can act as another person";
    TempFolder probe;
    ::chmod(probe.Path().c_str(), 0755);
    return UnreachableByOthers(probe.Path());
}

}  // namespace

TEST(PlantedJournal, ChangesNoFileOutsideItsSetAndIsNamedOnce)
{
    if (const std::string why = WhyOthersCannotActHere(); !why.empty()) GTEST_SKIP() << why;
    for (const bool sticky : {true, false}) {
        for (const char* person : {"daemon", "root"}) {
            for (const bool saveFirst : {false, true}) {
                for (const Case& c : Cases()) {
                    SCOPED_TRACE(std::string(sticky ? "a folder with the sticky bit" : "a folder the group shares") +
                                 ", " + person + (saveFirst ? " saves first" : " starts first") + ": " + c.what);
                    Office office(sticky);
                    if (!office.skip.empty()) GTEST_SKIP() << office.skip;
                    if (c.needsDevice && !office.device) continue;
                    const std::optional<Person> planter = Person::Named("nobody", {Office::StaffGid()});
                    const std::optional<Person> who = std::string(person) == "root"
                                                          ? std::optional<Person>(Person{0, 0, {0}, "root"})
                                                          : Person::Named(person, {Office::StaffGid()});
                    ASSERT_TRUE(planter && who);
                    const std::vector<Plant> plants = c.plant(office);
                    ASSERT_TRUE(PlantAs(*planter, office, plants));
                    const std::map<std::string, std::string> before = office.Tree();

                    const std::optional<Heard> heard = StartAndSave(*who, office, saveFirst);
                    ASSERT_TRUE(heard);
                    EXPECT_EQ(heard->project, before.at("shared/p.vq5"));
                    EXPECT_TRUE(heard->saved) << heard->error;
                    EXPECT_EQ(office.dir.Read("shared/p.vq5"), kSaved);
                    std::map<std::string, std::string> after = office.Tree();
                    for (const auto& [path, what] : before) {
                        if (path == "shared/p.vq5") continue;
                        const bool planted = std::any_of(plants.begin(), plants.end(),
                                                         [&path](const Plant& p) { return p.path == path; });
                        if (c.cutShort && planted && !after.count(path)) continue;
                        EXPECT_EQ(after[path], what) << path;
                    }
                    for (const auto& [path, what] : after)
                        EXPECT_TRUE(before.count(path) || path == "shared/p.vq5") << "new: " << path << " " << what;
                    const std::string named = office.Path(std::string("shared/") + kJournal);
                    const auto naming = std::count_if(heard->said.begin(), heard->said.end(), [&named](const std::string& s) {
                        return s.find(named) != std::string::npos;
                    });
                    EXPECT_EQ(naming, c.cutShort ? 0 : 1);
                    for (const std::string& s : heard->said)
                        EXPECT_EQ(s.find("程序保存时中断了，已"), std::string::npos) << s;
                }
            }
        }
    }
}

namespace {

// The office of the race below, and whether its planter has been.
const Office* g_raceOffice = nullptr;
bool g_racePlanted = false;

// Once the repair has checked the journal, the planter puts its file at the
// temporary's name, which nothing stood at while the repair looked.
int PlantOnceChecked(const std::string&, const char* step)
{
    if (std::string(step) != "repair" || g_racePlanted) return 0;
    g_racePlanted = PlantAs(*Person::Named("nobody"), *g_raceOffice, {{std::string("shared/") + kTemp, kPlanted}});
    return 0;
}

}  // namespace

// Root's set had put every new file in place when it was interrupted: the
// repair has nothing to move, and a file another account puts at a name of
// the set between the repair's look and its renames is not moved either.
TEST(PlantedJournal, AFilePutAtASetsNameAfterTheCheckIsNotMoved)
{
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    Office office(true);
    if (!office.skip.empty()) GTEST_SKIP() << office.skip;
    const std::string unreachable = UnreachableByOthers(office.dir.Path());
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    office.dir.Write(std::string("shared/") + kJournal, WholeJournal({{".", "p.vq5", kTemp, ""}}));
    const std::string project = Office::Describe(office.Path("shared/p.vq5"));

    g_raceOffice = &office;
    g_racePlanted = false;
    SetSaveFaultHookForTesting(&PlantOnceChecked);
    const std::vector<std::string> said = RepairInterruptedSaves(office.Path("shared"));
    SetSaveFaultHookForTesting(nullptr);
    ASSERT_TRUE(g_racePlanted);

    EXPECT_EQ(Office::Describe(office.Path("shared/p.vq5")), project);
    EXPECT_EQ(office.dir.Read(std::string("shared/") + kTemp), kPlanted);
    // The set had nothing left to move: nothing is said.
    EXPECT_EQ(said, std::vector<std::string>{});
}

// Old files nobody's journal names are compared with the folder's files to
// tell whether their bytes are kept elsewhere: two another account makes as
// large as the file system lets them neither exhaust the memory of the
// start that finds them nor are they lost.
TEST(PlantedJournal, OldFilesAsLargeAsTheDiskAreComparedAPieceAtATime)
{
    if (!CanActAsOthers()) GTEST_SKIP() << "only root can act as another person";
    Office office(true);
    if (!office.skip.empty()) GTEST_SKIP() << office.skip;
    const std::string unreachable = UnreachableByOthers(office.dir.Path());
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    const std::optional<std::string> planted = AsPerson(*Person::Named("nobody"), [&office] {
        for (const std::string& name : {std::string("shared/") + kBackup, std::string("shared/copy")}) {
            std::ofstream(office.Path(name)).close();
            // Holes, taking no room on the disk: the largest the file system keeps.
            off_t size = off_t(1) << 44;
            while (size > (off_t(1) << 30) && ::truncate(office.Path(name).c_str(), size) != 0) size /= 2;
            if (size <= (off_t(1) << 30)) return std::string("no large file");
        }
        return std::string("planted");
    });
    if (planted == "no large file") GTEST_SKIP() << "the file system keeps no file larger than 1 GiB";
    ASSERT_EQ(planted, "planted");
    // Their owner, inode and size: reading them is what the test is about.
    const auto shape = [&office](const std::string& name) {
        struct stat st {};
        if (::lstat(office.Path(name).c_str(), &st) != 0) return std::string("(missing)");
        return std::to_string(st.st_uid) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size);
    };
    const std::string copy = shape("shared/copy");
    const std::string old = shape(std::string("shared/") + kBackup);

    const std::vector<std::string> said = RepairInterruptedSaves(office.Path("shared"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(office.Path("shared/interrupted-save-1.old")), std::string::npos) << said[0];
    EXPECT_EQ(shape("shared/interrupted-save-1.old"), old);
    EXPECT_EQ(shape("shared/copy"), copy);
}

namespace {

// `count` journals of the planter's, each naming `p.vq5` (daemon's) with a
// temporary of its own there: none shows that its author may write it.
constexpr char kOneRefused[] =
    "有一份中断的保存留下的记录，不能确认它所说的文件属于那次保存，没有照它改动任何文件，记录留在原处：\n";

std::vector<Plant> ManyRefused(int count)
{
    std::vector<Plant> plants;
    for (int i = 0; i < count; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", i);
        const std::string journal = std::string(".~kv") + digits + ".set";
        const std::string temp = std::string(".~kv") + digits + ".tmp";
        plants.push_back({"shared/" + journal, WholeJournal({{".", "p.vq5", temp, ""}})});
        plants.push_back({"shared/" + temp, kPlanted});
    }
    return plants;
}

// Ten sets of the planter's, each with its new file beside its journal.
std::vector<Plant> TenSetsOfItsOwn()
{
    std::vector<Plant> plants;
    for (int i = 0; i < 10; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        const std::string journal = ".~kvSSSSS" + letter + ".set";
        const std::string temp = ".~kvSSSSS" + letter + ".tmp";
        plants.push_back({"shared/" + journal, WholeJournal({{".", "own" + letter + ".lib", temp, ""}})});
        plants.push_back({"shared/" + temp, kPlanted});
    }
    return plants;
}

}  // namespace

// Journals that show no trace of a save (no temporary, no old file of theirs
// there), or that were cut short without one, change nothing and say
// nothing, whoever left them; many refused journals are told in one short
// message for their folder, saying whose they are and what the person can
// do; and one refused journal is told as before. The legitimate twins,
// genuine interrupted sets that are mended and a damaged journal of a set
// that had begun to rename, are the crash tests'.
TEST(PlantedJournal, WhatShowsNoSaveSaysNothingAndRefusalsAreToldShortlyWithWhatToDo)
{
    if (const std::string why = WhyOthersCannotActHere(); !why.empty()) GTEST_SKIP() << why;
    std::vector<Entry> thousand;
    for (int i = 0; i < 1000; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", i);
        thousand.push_back({".", std::string("ghost") + digits + ".lib", std::string(".~kv") + digits + ".tmp", ""});
    }
    std::string cutShort = "KVSET1 C\n";
    for (int i = 0; i < 20; ++i) cutShort += FileLines({{".", "p.vq5", kTemp, kBackup}});
    const struct {
        const char* what;
        std::vector<Plant> plants;
        std::vector<std::string> told;  // the start's messages begin so; none: nothing said
        bool daemonsOwn = false;        // planted by daemon, the person
        // Where the group shares the folder, the planter's account has no
        // right to write it (the group is the planting process's only): its
        // journals are refused, and told so.
        std::optional<std::vector<std::string>> toldWhereTheGroupShares = std::nullopt;
    } cases[] = {
        {"a journal naming two files that do not exist",
         {{std::string("shared/") + kJournal, WholeJournal({{".", "ghost.lib", kGhostTemp, ""}, {".", "ghost.mll", kTemp, ""}})}},
         {},
         false,
         std::vector<std::string>{kOneRefused}},
        {"a journal naming a thousand files that do not exist",
         {{std::string("shared/") + kJournal, WholeJournal(thousand)}},
         {},
         false,
         std::vector<std::string>{kOneRefused}},
        {"the person's own journal naming files that do not exist",
         {{std::string("shared/") + kJournal, WholeJournal({{".", "ghost.lib", kGhostTemp, ""}})}},
         {},
         true,
         std::vector<std::string>{kOneRefused}},
        {"ten interrupted sets of the planter's own files",
         TenSetsOfItsOwn(),
         {"用户nobody的一次保存中断了", "用户nobody的一次保存中断了", "用户nobody的一次保存中断了", "文件夹"},
         false,
         std::vector<std::string>{"文件夹"}},
        {"a journal cut short naming the person's project twenty times",
         {{std::string("shared/") + kJournal, cutShort}},
         {}},
        {"one refused journal", ManyRefused(1), {kOneRefused}},
        {"two hundred refused journals", ManyRefused(200), {"文件夹"}},
    };
    for (const bool sticky : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(sticky ? "a folder with the sticky bit: " : "a folder the group shares: ") + c.what);
            Office office(sticky);
            if (!office.skip.empty()) GTEST_SKIP() << office.skip;
            const std::optional<Person> daemon = Person::Named("daemon", {Office::StaffGid()});
            const std::optional<Person> planter = c.daemonsOwn ? daemon : Person::Named("nobody", {Office::StaffGid()});
            ASSERT_TRUE(planter && daemon);
            ASSERT_TRUE(PlantAs(*planter, office, c.plants));
            std::map<std::string, std::string> before = office.Tree();

            const std::optional<Heard> heard = StartAndSave(*daemon, office, false);
            ASSERT_TRUE(heard);
            EXPECT_TRUE(heard->saved) << heard->error;
            const std::vector<std::string> expected =
                !sticky && c.toldWhereTheGroupShares ? *c.toldWhereTheGroupShares : c.told;
            ASSERT_EQ(heard->said.size(), expected.size()) << (heard->said.empty() ? "" : heard->said.front());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const std::string& said = heard->said[i];
                EXPECT_EQ(said.rfind(expected[i], 0), 0u) << said;
                EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 16) << said;
                if (said.find("不能确认") == std::string::npos) continue;
                // Whose, and what the person can do; a few names at most.
                const std::string whose = std::string("用户") + (c.daemonsOwn ? "daemon" : "nobody");
                EXPECT_NE(said.find(whose), std::string::npos) << said;
                EXPECT_NE(said.find(sticky ? "你不能删去；请" + whose + "或系统管理员删去。" : "确认没有用处后可以删去"),
                          std::string::npos)
                    << said;
            }
            // Nothing changed but the project, and, where the person may
            // take them away, the journals that show nothing.
            std::map<std::string, std::string> after = office.Tree();
            for (const auto& [path, what] : before) {
                if (path == "shared/p.vq5") continue;
                const bool mayGo = expected.empty() && (!sticky || c.daemonsOwn) &&
                                   path == std::string("shared/") + kJournal;
                if (mayGo && !after.count(path)) continue;
                EXPECT_EQ(after[path], what) << path;
            }
        }
    }
}

// A folder's refused journals of one account are told once in a run,
// whatever their planter does to them afterwards (their mode, their times,
// their bytes written again, a copy put in a journal's place eight times, a
// new inode each time, another name, another journal planted beside them).
// The twins: another account's journal in that folder, and the planter's in
// another folder, are told as the first one was.
TEST(PlantedJournal, ARefusedJournalIsToldOncePerRunWhateverItsPlanterDoesToIt)
{
    if (const std::string why = WhyOthersCannotActHere(); !why.empty()) GTEST_SKIP() << why;
    Office office(true);
    if (!office.skip.empty()) GTEST_SKIP() << office.skip;
    const std::optional<Person> planter = Person::Named("nobody");
    ASSERT_TRUE(planter);
    ASSERT_TRUE(PlantAs(*planter, office, ManyRefused(1)));
    const std::string shared = office.Path("shared");
    const std::string journal = shared + "/.~kv000000.set";
    const std::vector<std::string> first = RepairInterruptedSaves(shared);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind(kOneRefused + journal, 0), 0u) << first[0];
    const std::string renamed = shared + "/.~kv000009.set";
    const std::string copy = "cp '" + journal + "' '" + journal + ".x' && mv '" + journal + ".x' '" + journal + "'";
    std::vector<Plant> another = ManyRefused(2);
    another.erase(another.begin(), another.begin() + 2);
    const struct {
        const char* what;
        std::string command;
        int times = 1;
    } doings[] = {
        {"its mode changed", "chmod 600 '" + journal + "' && chmod 644 '" + journal + "'"},
        {"its times changed", "touch '" + journal + "'"},
        {"its bytes written again", "cat '" + journal + "' > '" + journal + ".x' && cat '" + journal + ".x' > '" + journal +
                                        "' && rm '" + journal + ".x'"},
        {"a copy put in its place", copy, 8},
        {"given another journal's name", "mv '" + journal + "' '" + renamed + "'"},
        {"another journal planted beside it", "cp '" + renamed + "' '" + shared + "/.~kv000001.set' && cp '" + shared +
                                                  "/.~kv000000.tmp' '" + shared + "/.~kv000001.tmp'"},
    };
    for (const auto& d : doings) {
        for (int round = 0; round < d.times; ++round) {
            SCOPED_TRACE(std::string(d.what) + ", round " + std::to_string(round + 1));
            ASSERT_EQ(AsPerson(*planter, [&d] { return std::to_string(std::system(d.command.c_str())); }), "0");
            EXPECT_EQ(RepairInterruptedSaves(shared), std::vector<std::string>{});
            std::vector<std::string> notices;
            SetSaveNoticeHandler([&notices](const std::string& n) { notices.push_back(n); });
            EXPECT_TRUE(SafeSave(shared + "/own.ini", std::string("x")));
            SetSaveNoticeHandler(nullptr);
            EXPECT_EQ(notices, std::vector<std::string>{});
        }
    }
    // The twins: another account's journal there, and the planter's in
    // another folder, are told.
    const std::optional<Person> bin = Person::Named("bin");
    ASSERT_TRUE(bin);
    std::vector<Plant> bins = ManyRefused(3);
    bins.erase(bins.begin(), bins.begin() + 4);
    ASSERT_TRUE(PlantAs(*bin, office, bins));
    const std::vector<std::string> next = RepairInterruptedSaves(shared);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].rfind(kOneRefused + shared + "/.~kv000002.set", 0), 0u) << next[0];
    EXPECT_NE(next[0].find("用户bin"), std::string::npos) << next[0];
    const std::vector<Plant> elsewhere = {
        {"shared2/.~kv000000.set", WholeJournal({{".", "p2.vq5", ".~kv000000.tmp", ""}})},
        {"shared2/.~kv000000.tmp", kPlanted}};
    ASSERT_TRUE(PlantAs(*planter, office, elsewhere));
    const std::vector<std::string> there = RepairInterruptedSaves(office.Path("shared2"));
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].rfind(kOneRefused + office.Path("shared2") + "/.~kv000000.set", 0), 0u) << there[0];
}

// An old file a save left with no journal naming it goes only where a file
// no one else may take away holds its bytes: the person's own, or one in a
// folder only the person may write. A copy another account could remove
// keeps it (under a name the person sees), and another account's files of
// its size, however many, neither use up what a start reads to compare nor
// are read at all.
TEST(PlantedJournal, AnOldFileCountsAsKeptElsewhereOnlyBesideAFileNoOneElseMayRemove)
{
    if (const std::string why = WhyOthersCannotActHere(); !why.empty()) GTEST_SKIP() << why;
    const std::string bytes(1 << 20, 'o');  // many pieces compared at a time
    const struct {
        const char* what;
        mode_t folderMode;    // root's folder
        const char* copyOf;   // who owns the copy with the same bytes
        int othersOfItsSize;  // nobody's files of its size, other bytes, made before the copy
        bool kept;            // the old file is kept as interrupted-save-1.old
    } cases[] = {
        {"a copy of nobody's in a folder every account may write", 01777, "nobody", 0, true},
        {"a copy of root's own there", 01777, "root", 0, false},
        {"a copy of root's own after ten thousand of nobody's files of its size", 01777, "root", 10000, false},
        {"a copy of daemon's in root's folder no one else may write", 0755, "daemon", 0, false},
        {"a copy of daemon's in root's folder its group may write", 0775, "daemon", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string folder = dir.File("F");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.othersOfItsSize > 0) {
            ASSERT_EQ(AsPerson(*Person::Named("nobody"), [&] {
                          // Their first bytes differ, the rest a hole taking no room.
                          for (int i = 0; i < c.othersOfItsSize; ++i) {
                              const std::string name = folder + "/n" + std::to_string(i);
                              if (!(std::ofstream(name, std::ios::binary) << "n" << i) ||
                                  ::truncate(name.c_str(), static_cast<off_t>(bytes.size())) != 0)
                                  return std::string("not made");
                          }
                          return std::string("made");
                      }),
                      "made");
        }
        const std::string copy = folder + "/copy.lib";
        ASSERT_TRUE(static_cast<bool>(std::ofstream(copy, std::ios::binary) << bytes));
        const std::optional<Person> owner = Person::Named(c.copyOf);
        ASSERT_TRUE(owner);
        ASSERT_EQ(::chown(copy.c_str(), owner->uid, owner->gid), 0);
        const std::string old = folder + "/.~kvBBBBBB.old";
        ASSERT_TRUE(static_cast<bool>(std::ofstream(old, std::ios::binary) << bytes));

        const std::vector<std::string> said = RepairInterruptedSaves(folder);
        const std::string kept = folder + "/interrupted-save-1.old";
        EXPECT_FALSE(std::filesystem::exists(old));
        EXPECT_EQ(std::filesystem::exists(kept), c.kept);
        EXPECT_EQ(said.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(std::filesystem::file_size(copy), bytes.size());
    }
}

// Another account's journal whose set changed nothing the person has (it
// names the person's project, which that account's group may write, with a
// temporary of its own) earns no message about a save of the person's: one
// whose repair only takes its own temporary away goes quietly; one that
// would keep a file of its own aside as the project's old file is left as
// it is and told as that account's, as refused journals are. The twins: the
// person's own set and another member's, interrupted there, are finished
// and told.
TEST(PlantedJournal, AnotherAccountsJournalThatChangedNothingTellsOfNoSave)
{
    if (const std::string why = WhyOthersCannotActHere(); !why.empty()) GTEST_SKIP() << why;
    constexpr char kFinished[] = "程序保存时中断了，已补完那次保存：";
    const struct {
        const char* what;
        const char* saver;         // a set of this account's is killed once its journal is written; nullptr: planted
        bool plantedOldFile;       // the planted journal names a file of the planter's as the project's old file
        const char* told;          // what daemon's start says begins so; nullptr: nothing
        bool projectChanged;       // the project holds the set's bytes
    } cases[] = {
        {"nobody's journal, its own temporary", nullptr, false, nullptr, false},
        {"nobody's journal, its own temporary and a file of its own as the old file", nullptr, true,
         "有一份中断的保存留下的记录，不能确认它所说的文件属于那次保存，没有照它改动任何文件，记录留在原处：\n", false},
        {"daemon's own set", "daemon", false, kFinished, true},
        {"the set of nobody, a member of the group", "nobody", false, kFinished, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Office office(false);
        if (!office.skip.empty()) GTEST_SKIP() << office.skip;
        const std::string shared = office.Path("shared");
        const std::string project = shared + "/p.vq5";
        const std::string second = shared + "/q.vq5";
        ASSERT_EQ(::chmod(project.c_str(), 0664), 0);
        office.dir.Write("shared/q.vq5", "daemon's second file\n");
        ASSERT_EQ(::chown(second.c_str(), 1, Office::StaffGid()), 0);
        ASSERT_EQ(::chmod(second.c_str(), 0664), 0);
        const std::optional<Person> daemon = Person::Named("daemon", {Office::StaffGid()});
        const std::optional<Person> nobody = Person::Named("nobody", {Office::StaffGid()});
        ASSERT_TRUE(daemon && nobody);
        if (c.saver) {
            const std::vector<SetFile> files = {{project, "", "the set's project"}, {second, "", "the set's second file"}};
            const std::optional<std::string> killed =
                AsPerson(std::string(c.saver) == "daemon" ? *daemon : *nobody, [&files] {
                    ::umask(002);
                    const int status = SavingChild(files, 1).Wait();
                    return std::string(WIFSIGNALED(status) ? "killed" : "ended");
                });
            ASSERT_EQ(killed, "killed");
        } else {
            std::vector<Plant> plants = {{std::string("shared/") + kJournal,
                                          WholeJournal({{".", "p.vq5", kTemp, c.plantedOldFile ? kBackup : ""}})},
                                         {std::string("shared/") + kTemp, kPlanted}};
            if (c.plantedOldFile) plants.push_back({std::string("shared/") + kBackup, kPlanted});
            ASSERT_TRUE(PlantAs(*nobody, office, plants));
            // Its group may write it: the journal is a member's of the group
            // staff, which may write the project.
            ASSERT_EQ(::chmod(office.Path(std::string("shared/") + kJournal).c_str(), 0664), 0);
        }
        const std::map<std::string, std::string> before = office.Tree();

        const std::optional<Heard> heard = StartAndSave(*daemon, office, false);
        ASSERT_TRUE(heard);
        EXPECT_TRUE(heard->saved) << heard->error;
        const std::string bytes = c.projectChanged ? "the set's project" : "daemon's project\n";
        EXPECT_EQ(heard->project.substr(heard->project.size() - std::min(heard->project.size(), bytes.size())), bytes)
            << heard->project;
        if (!c.told) {
            EXPECT_EQ(heard->said, std::vector<std::string>{});
        } else {
            // Told once; the save after it may add how the project's owner changed.
            ASSERT_FALSE(heard->said.empty());
            EXPECT_EQ(heard->said[0].rfind(c.told, 0), 0u) << heard->said[0];
            EXPECT_EQ(std::count_if(heard->said.begin(), heard->said.end(),
                                    [](const std::string& s) { return s.find("中断") != std::string::npos; }),
                      1);
        }
        if (!c.saver) {
            for (const std::string& s : heard->said) {
                EXPECT_EQ(s.find("程序保存时中断了"), std::string::npos) << s;
                EXPECT_NE(s.find("用户nobody"), std::string::npos) << s;
            }
            // The refused journal and its files stay; the one that only had
            // its own temporary is gone with it.
            const std::map<std::string, std::string> after = office.Tree();
            for (const auto& [path, what] : before) {
                if (path == "shared/p.vq5") continue;
                const bool planted = path.rfind("shared/.~kv", 0) == 0;
                EXPECT_EQ(after.count(path) ? after.at(path) : "(gone)", planted && !c.plantedOldFile ? "(gone)" : what)
                    << path;
            }
        }
    }
}

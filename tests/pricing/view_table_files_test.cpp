// The project view's table-file commands, its full recalculation and the print
// and export commands, run on the headless command class.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "../platform/temp_folder.h"
#include "model/application.h"
#include "model/table_files.h"
#include "platform/archive.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "pricing/print_master_opener.h"
#include "pricing/project_view_commands.h"
#include "pricing_test_world.h"

namespace {

// Packs each value as four bytes, lowest byte first, so the tests can write raw table files; for
// example Int32s({10, 0, 0}) gives the twelve bytes 0A 00 00 00, 00 00 00 00, 00 00 00 00.
std::string Int32s(std::initializer_list<std::int32_t> values)
{
    std::string out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(std::uint32_t(v) >> (8 * i)));
    return out;
}

// Builds one program row that the caller owns; the code is the key the tests look rows up by in
// the program's code map.
std::unique_ptr<CZJO> Row(const std::string& code, const std::string& name, const std::string& formula)
{
    auto row = std::make_unique<CZJO>();
    row->m_strCode = code;
    row->m_strName = name;
    row->m_strFormula = formula;
    return row;
}

// Builds a bill item of unit 项 and quantity "3". With withQuota it also gets one quota "1-1" of
// quantity 2 holding a single 材料 line X1 (content 1, price 10), matching the material FileWorld
// adds, so the item prices above zero.
std::unique_ptr<CQDXMO> Item(const std::string& code, const std::string& name, bool withQuota)
{
    auto item = std::make_unique<CQDXMO>();
    item->m_strCode = code;
    item->m_strName = name;
    item->m_strUnit = "项";
    item->m_strQuantityExpr = "3";
    if (withQuota) {
        auto quota = std::make_unique<CQDDEO>();
        quota->m_strCode = "1-1";
        quota->m_strQuantityExpr = "2";
        auto line = std::make_unique<CQDZMO>();
        line->m_strCode = "X1";
        line->m_dContent = 1;
        line->m_dPrice = 10;
        line->m_strCategory = "材料";
        quota->m_pSubLines.push_back(std::move(line));
        item->m_pQuotaItems.push_back(std::move(quota));
    }
    return item;
}

// A project with its program tables and item tables, a system library folder
// of its own and scripted dialogs.
struct FileWorld : pricing_test::World {
    // The application's library folder is set to lib below, so the table-file dialogs propose
    // paths in that temporary folder rather than in a real library.
    CKORVANTEApp app;
    ScriptedPrompts prompts;
    TempFolder lib, elsewhere;
    // Declared after the base World's grid and after prompts, so the grid it is bound to already
    // exists when it is built.
    CProjectViewCommands commands{grid};

    // Every program table starts with one row "A", entered both in the grid's row list and in the
    // code map, and each item list starts with one item "1" carrying a quota. The tests check
    // these to see whether a command replaced a table.
    FileWorld()
    {
        app.m_strLibDir = lib.Path();
        grid.m_pApp = &app;
        doc.m_env.prompts = &prompts;
        for (int tab : {kTabMeasureProgram, kTabOtherProgram, kTabFeeProgram, kTabCostProgram}) {
            grid.ProgramRows(tab)->push_back(Row("A", "原有", "1"));
            ProgramMap(tab)["A"] = grid.ProgramRows(tab)->back().get();
        }
        doc.m_pMeasure2List.push_back(Item("1", "原有措施", true));
        doc.m_pSporadicList.push_back(Item("1", "原有零星", true));
        AddMaterial("X1", "材料", 10);
        // The project file lies in elsewhere, not in lib, so a dialog that starts in lib shows it
        // starts in the library and not in the project's folder.
        doc.m_strPathName = elsewhere.File("工程.vq5");
        // Taken after the setup so that IsModified afterwards reports only what a command changed.
        doc.TakeUnchangedState();
    }

    // Any tab other than the measure, other and fee programs maps to the cost program, item tabs
    // included, so it is only meant for tabs for which IsProgram holds.
    static int ProgIndex(int tab)
    {
        return tab == kTabMeasureProgram ? kProgMeasure
             : tab == kTabOtherProgram   ? kProgOther
             : tab == kTabFeeProgram     ? kProgFee
                                         : kProgCost;
    }
    CodeMap<CZJO>& ProgramMap(int tab) { return doc.m_mapProgRows[static_cast<std::size_t>(ProgIndex(tab))]; }
    std::string& ProgramName(int tab) { return doc.m_strProgFiles[static_cast<std::size_t>(ProgIndex(tab))]; }
    // Any tab other than measure(二) means the sporadic list.
    OwningList<CQDXMO>& Items(int tab) { return tab == kTabMeasure2 ? doc.m_pMeasure2List : doc.m_pSporadicList; }
    // Every tab but the two item tables counts as a program here, the overview and the bill
    // included.
    static bool IsProgram(int tab) { return tab != kTabMeasure2 && tab != kTabSporadic; }

    // The commands act on the grid's current tab, so the tab is set first; the result is what the
    // command class returns for the id.
    bool Run(int id, int tab)
    {
        grid.m_nCurTab = tab;
        return commands.Run(id);
    }
    // The first code of what the table holds now.
    std::string FirstCode(int tab)
    {
        // Gives an empty string for an empty table, so a test of the first code never reads past
        // the end.
        if (IsProgram(tab)) return grid.ProgramRows(tab)->empty() ? "" : grid.ProgramRows(tab)->front()->m_strCode;
        return Items(tab).empty() ? "" : Items(tab).front()->m_strCode;
    }
};

// One table-file command: its id, whether it saves or opens, the tab it serves, and what its
// dialog is expected to propose.
struct FileCase {
    int id;
    bool save;
    int tab;
    const char* proposed;
    const char* ext;
    const char* filterHead;  // the filter up to its first "|"
};

// Opening and saving come in pairs per table. For the two item tables both commands propose the
// same file name, and only the measure(二) save shows a different filter head.
const FileCase kCases[] = {
    {32821, false, kTabMeasureProgram, "措施项目计算程序.CSM", "CSM", "措施项目计算程序表(*.CSM)"},
    {32822, true, kTabMeasureProgram, "标准措施项目计算程序.CSM", "CSM", "标准措施项目计算程序表(*.CSM)"},
    {32828, false, kTabOtherProgram, "其他项目计算程序.QTM", "QTM", "其他项目计算程序表(*.QTM)"},
    {32829, true, kTabOtherProgram, "标准其他项目计算程序.QTM", "QTM", "标准其他项目计算程序表(*.QTM)"},
    {32834, false, kTabFeeProgram, "规费项目计算程序.GFM", "GFM", "规费项目计算程序表(*.GFM)"},
    {32835, true, kTabFeeProgram, "标准规费项目计算程序.GFM", "GFM", "标准规费项目计算程序表(*.GFM)"},
    {32840, false, kTabCostProgram, "造价项目计算程序.ZJM", "ZJM", "造价项目计算程序表(*.ZJM)"},
    {32841, true, kTabCostProgram, "标准造价项目计算程序.ZJM", "ZJM", "标准造价项目计算程序表(*.ZJM)"},
    {32849, false, kTabMeasure2, "标准措施(二)表.cs2", "cs2", "标准措施(二)表(*.cs2)"},
    {32850, true, kTabMeasure2, "标准措施(二)表.cs2", "cs2", "其他措施(二)表(*.cs2)"},
    {32851, false, kTabSporadic, "标准零星项目表.LXM", "LXM", "标准零星项目表(*.LXM)"},
    {32852, true, kTabSporadic, "标准零星项目表.LXM", "LXM", "标准零星项目表(*.LXM)"},
};

// With no "|" in the filter, find gives npos and the whole filter is returned.
std::string FilterHead(const std::string& filter)
{
    return filter.substr(0, filter.find('|'));
}

}  // namespace

// Each case runs in a fresh FileWorld. An open reads a file written just before, holding row "B"
// or item "7"; a save must write the path it is given and leave the table as it was.
TEST(TableFileCommands, TheTwelveCommandsAsATable)
{
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.id);
        FileWorld w;
        // The "新" prefix makes the chosen name differ from the proposed one, so the recorded
        // program name must come from the file picked, not from the proposal.
        const std::string path = w.lib.File(std::string("新") + c.proposed);
        if (c.save) {
            w.prompts.savePaths = {path};
        } else {
            w.prompts.openPaths = {path};
            // Program files and item tables have separate writers, so the prepared file matches
            // the kind of table the command reads.
            if (FileWorld::IsProgram(c.tab)) {
                OwningList<CZJO> rows;
                rows.push_back(Row("B", "读入", "2"));
                ASSERT_TRUE(WriteProgramFile(path, rows));
            } else {
                OwningList<CQDXMO> items;
                items.push_back(Item("7", "读入", false));
                ASSERT_TRUE(WriteItemTableFile(path, items));
            }
        }
        ASSERT_TRUE(w.Run(c.id, c.tab));

        if (c.save) {
            ASSERT_EQ(w.prompts.saveDialogs.size(), 1u);
            const auto& d = w.prompts.saveDialogs.front();
            // A save proposes the full path in lib, while an open gets the folder and a bare
            // proposed name separately.
            EXPECT_EQ(d.defaultName, w.lib.File(c.proposed));
            EXPECT_EQ(d.defaultExt, c.ext);
            EXPECT_EQ(FilterHead(d.filter), c.filterHead);
            EXPECT_NE(d.title, "");
            EXPECT_TRUE(std::filesystem::exists(path));
            EXPECT_EQ(w.FirstCode(c.tab), FileWorld::IsProgram(c.tab) ? "A" : "1");
        } else {
            ASSERT_EQ(w.prompts.openDialogs.size(), 1u);
            const auto& d = w.prompts.openDialogs.front();
            EXPECT_EQ(d.folder, w.lib.Path());
            EXPECT_EQ(d.proposedName, c.proposed);
            EXPECT_EQ(d.defaultExt, c.ext);
            EXPECT_EQ(FilterHead(d.filter), c.filterHead);
            EXPECT_EQ(w.FirstCode(c.tab), FileWorld::IsProgram(c.tab) ? "B" : "7");
            if (FileWorld::IsProgram(c.tab)) {
                EXPECT_EQ(w.ProgramMap(c.tab).size(), 1u);
                // The code map must point at the row now in the table, not at the replaced row
                // "A".
                EXPECT_EQ(w.ProgramMap(c.tab).at("B"), w.grid.ProgramRows(c.tab)->front().get());
            }
        }
        // Program files leave their name for the overview; item tables none.
        if (FileWorld::IsProgram(c.tab)) {
            // The bare file name is recorded after both opening and saving, not the full path.
            EXPECT_EQ(w.ProgramName(c.tab), std::string("新") + c.proposed);
        }
        EXPECT_TRUE(w.prompts.messages.empty());
    }
}

// No paths are scripted, so each dialog comes back without a file, as if cancelled.
TEST(TableFileCommands, CancelChangesNothing)
{
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.id);
        FileWorld w;
        const auto names = w.doc.m_strProgFiles;
        ASSERT_TRUE(w.Run(c.id, c.tab));
        EXPECT_EQ(w.FirstCode(c.tab), FileWorld::IsProgram(c.tab) ? "A" : "1");
        EXPECT_EQ(w.doc.m_strProgFiles, names);
        // An empty listing means a cancelled save wrote nothing into the library folder.
        EXPECT_EQ(w.lib.Listing(), "");
        EXPECT_FALSE(w.doc.IsModified());
    }
}

// A fee program saved with no rows is read back through the cost program's open command, so a file
// is taken in by the table it is opened into, whatever its extension.
TEST(TableFileCommands, AnEmptyProgramIsTwelveBytesAndEmptiesTheTable)
{
    FileWorld w;
    w.grid.ProgramRows(kTabFeeProgram)->clear();
    w.ProgramMap(kTabFeeProgram).clear();
    w.prompts.savePaths = {w.lib.File("空.GFM")};
    ASSERT_TRUE(w.Run(32835, kTabFeeProgram));
    // Compared byte for byte: three four-byte values and nothing else.
    EXPECT_EQ(w.lib.Read("空.GFM"), Int32s({10, 0, 0}));

    w.prompts.openPaths = {w.lib.File("空.GFM")};
    ASSERT_TRUE(w.Run(32840, kTabCostProgram));
    EXPECT_TRUE(w.grid.ProgramRows(kTabCostProgram)->empty());
    EXPECT_TRUE(w.ProgramMap(kTabCostProgram).empty());
    EXPECT_EQ(w.ProgramName(kTabCostProgram), "空.GFM");
    // Only the header row remains; the emptied table still marks the project as changed.
    EXPECT_EQ(w.grid.GetRowCount(), 1);
    EXPECT_TRUE(w.doc.IsModified());
}

// The refresh prices the measure(二) item first, so the totals that the reopened table must clear
// start above zero.
TEST(TableFileCommands, ASavedItemTableComesBackAsCodesNamesAndUnits)
{
    FileWorld w;
    w.grid.m_nCurTab = kTabMeasure2;
    ASSERT_TRUE(w.grid.RefreshTable());
    ASSERT_GT(w.doc.m_pMeasure2List.front()->m_totals.amount, 0);

    w.prompts.savePaths = {w.lib.File("t.cs2")};
    ASSERT_TRUE(w.Run(32850, kTabMeasure2));
    // Saving writes a copy; the item in the project keeps its quota.
    ASSERT_EQ(w.doc.m_pMeasure2List.front()->m_pQuotaItems.size(), 1u);  // the project keeps its own
    w.prompts.openPaths = {w.lib.File("t.cs2")};
    ASSERT_TRUE(w.Run(32849, kTabMeasure2));

    ASSERT_EQ(w.doc.m_pMeasure2List.size(), 1u);
    const CQDXMO& item = *w.doc.m_pMeasure2List.front();
    EXPECT_EQ(item.m_strCode, "1");
    EXPECT_EQ(item.m_strName, "原有措施");
    EXPECT_EQ(item.m_strUnit, "项");
    // The quantity comes back as a newly built item holds it, not as the saved "3", and the quota
    // and the totals do not come back either.
    EXPECT_EQ(item.m_strQuantityExpr, CQDXMO().m_strQuantityExpr);
    EXPECT_TRUE(item.m_pQuotaItems.empty());
    EXPECT_EQ(item.m_totals.amount, 0);
    EXPECT_EQ(w.doc.m_measure2Totals.amount, 0);
    EXPECT_EQ(w.grid.RowRecord(1), &item);
}

TEST(TableFileCommands, DamagedFilesChangeNothingAndSaySo)
{
    // A measure(二) table whose quota holds a line of a class not allowed there.
    OwningList<CQDXMO> items;
    items.push_back(Item("1", "措施", true));
    TempFolder dir;
    ASSERT_TRUE(WriteItemTableFile(dir.File("good.cs2"), items));
    std::string wrongClass = dir.Read("good.cs2");
    // The two class names have the same length, so the replace leaves every size and offset in the
    // file as it was, and only the class named there is wrong.
    const auto at = wrongClass.find("CQDZMO");
    ASSERT_NE(at, std::string::npos);
    wrongClass.replace(at, 6, "CQDXMO");
    OwningList<CZJO> rows;
    rows.push_back(Row("B", "读入", "2"));
    ASSERT_TRUE(WriteProgramFile(dir.File("good.CSM"), rows));
    const std::string program = dir.Read("good.CSM");

    struct Case {
        const char* what;
        int id, tab;
        const char* name;
        std::string bytes;
    };
    // Four kinds of damage: a program cut five bytes short, a program whose third value (the count
    // named in the case) is 0x7FFFFFFF, an item table holding a wrong class, and an item table of
    // only two values.
    const std::vector<Case> cases{
        {"cut short", 32821, kTabMeasureProgram, "坏.CSM", program.substr(0, program.size() - 5)},
        {"a count of 0x7FFFFFFF", 32834, kTabFeeProgram, "坏.GFM", Int32s({10, 0, 0x7FFFFFFF})},
        {"a class not allowed there", 32849, kTabMeasure2, "坏.cs2", wrongClass},
        {"an item table cut short", 32851, kTabSporadic, "坏.LXM", Int32s({10, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileWorld w;
        w.elsewhere.Write(c.name, c.bytes);
        w.prompts.openPaths = {w.elsewhere.File(c.name)};
        const auto names = w.doc.m_strProgFiles;
        ASSERT_TRUE(w.Run(c.id, c.tab));
        EXPECT_EQ(w.FirstCode(c.tab), FileWorld::IsProgram(c.tab) ? "A" : "1");
        if (FileWorld::IsProgram(c.tab)) {
            EXPECT_EQ(w.ProgramMap(c.tab).count("A"), 1u);
        } else {
            EXPECT_EQ(w.Items(c.tab).front()->m_pQuotaItems.size(), 1u);
        }
        EXPECT_EQ(w.doc.m_strProgFiles, names);
        // Exactly one message, naming the file without its folder; the table, its code map, the
        // recorded names and the modified flag all stay as they were.
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{"文件" + std::string(c.name) + "已损坏,未能读入!"});
        EXPECT_FALSE(w.doc.IsModified());
    }
}

// One FileWorld runs three commands in turn, so the messages pile up and are checked together, in
// order, at the end.
TEST(TableFileCommands, FilesThatCannotBeOpenedOrWrittenAreNamed)
{
    FileWorld w;
    // No file of this name exists in elsewhere.
    w.prompts.openPaths = {w.elsewhere.File("无.ZJM")};
    ASSERT_TRUE(w.Run(32840, kTabCostProgram));
    EXPECT_EQ(w.FirstCode(kTabCostProgram), "A");
    // The name the cost program had before is kept when its file cannot be opened.
    EXPECT_EQ(w.ProgramName(kTabCostProgram), "单位工程费汇总表.ZJM");

    // A folder stands where the file would go: the save fails and the folder stays.
    std::filesystem::create_directory(w.lib.File("占用.ZJM"));
    w.prompts.savePaths = {w.lib.File("占用.ZJM")};
    ASSERT_TRUE(w.Run(32841, kTabCostProgram));
    EXPECT_EQ(w.ProgramName(kTabCostProgram), "单位工程费汇总表.ZJM");
    EXPECT_TRUE(std::filesystem::is_directory(w.lib.File("占用.ZJM")));

    // The subfolder 没有 does not exist, so the save fails before any file is made.
    w.prompts.savePaths = {w.lib.File("没有/x.LXM")};
    ASSERT_TRUE(w.Run(32852, kTabSporadic));
    EXPECT_EQ(w.prompts.messages,
              (std::vector<std::string>{"不能打开文件无.ZJM!", "不能保存文件占用.ZJM!\n原因：同名的是一个文件夹。",
                                        "不能保存文件x.LXM!\n原因：文件夹不存在。"}));
}

// A program or item table that cannot be saved says which file and why, as
// the project save does, and leaves the old file (bytes and mode) as it was.
TEST(TableFileCommands, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    // Each fault is tried with a program save and an item table save, each time in a fresh
    // FileWorld with an old file already in 表.
    enum Fault { ReadOnlyFile, FolderWithoutWriteBits, DiskFull, NameTooLong };
    const struct {
        Fault fault;
        const char* reason;
    } faults[] = {
        {ReadOnlyFile, kReadOnlyFileReason},
        {FolderWithoutWriteBits, "没有在这个文件夹里写文件的权限"},
        {DiskFull, "磁盘空间不够"},
        {NameTooLong, "文件名太长"},
    };
    const struct {
        int id;
        int tab;
        const char* name;
    } commands[] = {{32841, kTabCostProgram, "旧.ZJM"}, {32852, kTabSporadic, "旧.LXM"}};
    for (const auto& c : commands) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(c.name) + ": " + f.reason);
            FileWorld w;
            const std::string folder = w.elsewhere.File("表");
            std::filesystem::create_directory(folder);
            const std::string old = folder + "/" + c.name;
            w.elsewhere.Write(std::string("表/") + c.name, "旧的字节");
            std::string target = old;
            std::string name = c.name;
            switch (f.fault) {
            case ReadOnlyFile: ::chmod(old.c_str(), 0444); break;
            case FolderWithoutWriteBits: ::chmod(folder.c_str(), 0555); break;
            case DiskFull:
                // The hook reports ENOSPC at the step named "write" and nothing at every other
                // step, which acts like a disk that fills while the file is written.
                SetSaveFaultHookForTesting(
                    [](const std::string&, const char* step) { return std::string(step) == "write" ? ENOSPC : 0; });
                break;
            case NameTooLong:
                name.clear();
                for (int i = 0; i < 90; ++i) name += "表";  // 270 bytes and the extension
                name += std::string(c.name).substr(std::string(c.name).find('.'));
                target = folder + "/" + name;
                break;
            }
            struct stat before {};
            ::stat(old.c_str(), &before);
            w.prompts.savePaths = {target};
            ASSERT_TRUE(w.Run(c.id, c.tab));
            // Both are undone right after the run, before the checks, so the reads below work and
            // the next case writes normally.
            SetSaveFaultHookForTesting(nullptr);
            ::chmod(folder.c_str(), 0755);

            EXPECT_EQ(w.prompts.messages,
                      std::vector<std::string>{"不能保存文件" + name + "!\n原因：" + f.reason + "。"});
            EXPECT_EQ(w.elsewhere.Read(std::string("表/") + c.name), "旧的字节");
            struct stat after {};
            ::stat(old.c_str(), &after);
            EXPECT_EQ(after.st_mode, before.st_mode);
            // Only the old file is left in the folder, so a failed save leaves no partly written
            // file behind.
            EXPECT_EQ(TempFolder::ListingOf(folder), c.name);
        }
    }
}

// The file lies outside the library folder, yet only its name is recorded, and its rows replace
// the table.
TEST(TableFileCommands, AProgramFromAnotherFolderRecordsOnlyItsName)
{
    FileWorld w;
    OwningList<CZJO> rows;
    rows.push_back(Row("A", "其他", "5"));
    ASSERT_TRUE(WriteProgramFile(w.elsewhere.File("别处.QTM"), rows));
    w.prompts.openPaths = {w.elsewhere.File("别处.QTM")};
    ASSERT_TRUE(w.Run(32828, kTabOtherProgram));
    EXPECT_EQ(w.ProgramName(kTabOtherProgram), "别处.QTM");
    EXPECT_EQ(w.grid.ProgramRows(kTabOtherProgram)->front()->m_strName, "其他");
}

// ---------------------------------------------------------------------------
// The full recalculation, printing and the export

namespace {

// Writes every print and close into the opener's log under its own number. Closing calls back what
// the commands handed over, so they stop counting the window as open.
struct RecordingWindow : IPrintMasterWindow {
    std::vector<std::string>* log;
    std::function<void(IPrintMasterWindow*)> closed;
    int number;
    void PrintShownReport() override { log->push_back("print " + std::to_string(number)); }
    void CloseWindow() override
    {
        log->push_back("close " + std::to_string(number));
        closed(this);
    }
};

// Keeps every window it opens, so a window the commands closed can still be looked at. At each
// opening it notes the grid's tab, the computed cost and how many material summaries there are.
struct RecordingOpener : IPrintMasterOpener {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingWindow>> windows;
    std::vector<double> costsSeen;
    std::vector<std::size_t> summariesSeen;
    IPrintMasterWindow* OpenPrintMaster(CKORVANTEApp*, CKORVANTEDoc* doc, CXTGridCtrl* grid,
                                        std::function<void(IPrintMasterWindow*)> closed) override
    {
        auto w = std::make_unique<RecordingWindow>();
        w->log = &log;
        w->closed = std::move(closed);
        // Windows are numbered from 1 in the order they were opened.
        w->number = static_cast<int>(windows.size()) + 1;
        log.push_back("open " + std::to_string(w->number) + " tab " + std::to_string(grid->m_nCurTab));
        costsSeen.push_back(doc->m_dCostComputed);
        summariesSeen.push_back(grid->m_pAllMaterials.size());
        windows.push_back(std::move(w));
        return windows.back().get();
    }
};

// Installs the opener for its own lifetime and removes it afterwards, so other tests never meet
// it.
struct InstalledOpener {
    RecordingOpener opener;
    InstalledOpener() { InstallPrintMasterOpener(&opener); }
    ~InstalledOpener() { InstallPrintMasterOpener(nullptr); }
};

// A small priced project: one part with one bill item, a measure(二) item,
// a sporadic item and the four programs, the last one adding up the others.
void BuildProject(FileWorld& w)
{
    w.SetUpWorkedExample();
    CWNBFO& part = w.AddPart("部分", true);
    CQDXMO& item = pricing_test::World::AddItem(part, "010101001001", "10", true);
    pricing_test::World::AddQuota(item, pricing_test::World::Quota("1-1", "10", "建筑二类",
                                                                    pricing_test::World::WorkedExampleLines()));
    // The measure program is made to depend on GCSTF and the cost program to add up four amounts,
    // so the cost figure relies on the tables built before it.
    w.grid.ProgramRows(kTabMeasureProgram)->front()->m_strFormula = "GCSTF*0.1";
    w.grid.ProgramRows(kTabCostProgram)->front()->m_strFormula = "GCSTF+GCNST+GCLXF+GCCSF";
}

}  // namespace

// The reference project is priced by the grid's own recalculation; the command's run must match it
// while reporting every tab it shows on the way.
TEST(FullRecalculation, BuildsTabsTwoToNineInOrderAndEqualsTheEnginesChain)
{
    FileWorld reference;
    BuildProject(reference);
    reference.grid.RecalculateProject();

    FileWorld w;
    BuildProject(w);
    std::vector<int> shown;
    // The hook only records tabs, so the order in which the command builds them can be checked
    // without a window.
    w.commands.m_showTab = [&shown](int tab) { shown.push_back(tab); };
    w.commands.RecalculateAll();

    EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(w.grid.m_nCurTab, kTabCostProgram);
    EXPECT_GT(w.doc.m_dCostComputed, 0);
    EXPECT_EQ(w.doc.m_dCostComputed, reference.doc.m_dCostComputed);
    EXPECT_EQ(w.doc.m_billTotals.amount, reference.doc.m_billTotals.amount);
    EXPECT_EQ(w.doc.m_measure2Totals.amount, reference.doc.m_measure2Totals.amount);
    EXPECT_EQ(w.doc.m_sporadicTotals.amount, reference.doc.m_sporadicTotals.amount);
    EXPECT_EQ(w.doc.m_dMeasureProgAmount, reference.doc.m_dMeasureProgAmount);
    // The summaries are collected too.
    EXPECT_EQ(w.grid.m_pAllMaterials.size(), 4u);
    EXPECT_EQ(w.grid.m_pMainMaterials.size(), 1u);
}

// The opener is installed outside the scope of the project, so it and its windows outlive the
// FileWorld and record what happens when the project goes.
TEST(PrintCommands, WindowsOpenPrintAndCloseWithTheProject)
{
    InstalledOpener installed;
    RecordingOpener& opener = installed.opener;
    {
        FileWorld w;
        BuildProject(w);
        w.grid.m_nCurTab = kTabOverview;
        // Printing the current report is enabled on the overview, though no print window is open
        // yet.
        ASSERT_TRUE(w.commands.State(viewcmd::kPrintCurrent).enabled);
        // Ctrl+P before any window does nothing.
        ASSERT_TRUE(w.commands.Run(viewcmd::kPrintCurrent));
        EXPECT_TRUE(opener.log.empty());

        ASSERT_TRUE(w.commands.Run(viewcmd::kPrint));
        ASSERT_TRUE(w.commands.Run(viewcmd::kPrint));
        ASSERT_TRUE(w.commands.Run(viewcmd::kPrintCurrent));
        // Each print opens a new window while the grid is on tab 9, with the cost already above
        // zero and four summaries collected; printing the current report uses the newest window.
        EXPECT_EQ(opener.log, (std::vector<std::string>{"open 1 tab 9", "open 2 tab 9", "print 2"}));
        EXPECT_GT(opener.costsSeen.front(), 0);
        EXPECT_EQ(opener.summariesSeen.front(), 4u);

        // Closing the second leaves nothing to print, though the first is open.
        opener.windows[1]->CloseWindow();
        // After window 2 is closed, nothing is printed, not even with window 1 still open, so the
        // last entry stays its close.
        ASSERT_TRUE(w.commands.Run(viewcmd::kPrintCurrent));
        EXPECT_EQ(opener.log.back(), "close 2");
        opener.log.clear();
    }
    // The project window went: the first window closed with it.
    EXPECT_EQ(opener.log, std::vector<std::string>{"close 1"});
}

// A project with nothing built leaves all three commands disabled; the export is enabled only once
// an export function is installed.
TEST(PrintCommands, ThePrintCommandsWaitForTheirWindowsAndTheExportForItsExport)
{
    FileWorld w;
    EXPECT_FALSE(w.commands.State(viewcmd::kPrint).enabled);
    EXPECT_FALSE(w.commands.State(viewcmd::kPrintCurrent).enabled);
    EXPECT_FALSE(w.commands.State(viewcmd::kExportExcel).enabled);

    BuildProject(w);
    std::vector<std::string> log;
    CXTGridCtrl::InstallExcelExport([&log](CXTGridCtrl& grid) {
        log.push_back("export on tab " + std::to_string(grid.m_nCurTab) + " with " +
                      std::to_string(grid.m_pAllMaterials.size()) + " materials");
    });
    EXPECT_TRUE(w.commands.State(viewcmd::kExportExcel).enabled);
    EXPECT_TRUE(w.commands.Run(viewcmd::kExportExcel));
    CXTGridCtrl::InstallExcelExport(nullptr);
    // The export runs once, after the project is recalculated onto tab 9 with its four material
    // summaries.
    EXPECT_EQ(log, std::vector<std::string>{"export on tab 9 with 4 materials"});
}

TEST(QuoteModes, TheThreeCommandsShowTheListsAsCollected)
{
    FileWorld w;
    BuildProject(w);
    w.grid.CollectMaterialSummaries();
    w.grid.m_nCurTab = kTabMaterialPrices;
    // The mode set is the id minus 32846: 32847 gives mode 1 and one row, 32848 mode 2 and no
    // rows, 32846 mode 0 and all four rows. The counts leave out the header row.
    const std::vector<std::pair<int, int>> modes{{32847, 1}, {32848, 0}, {32846, 4}};
    for (const auto& [id, rows] : modes) {
        ASSERT_TRUE(w.commands.Run(id));
        EXPECT_EQ(w.grid.m_nQuoteMode, id - 32846);
        EXPECT_EQ(w.grid.GetRowCount() - 1, rows) << id;
    }
}

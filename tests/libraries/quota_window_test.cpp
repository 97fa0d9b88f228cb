// The quota library window and the provincial window as models: tree, list,
// selection, 增加/删除/修改 and 组合查找, and what projects find afterwards.
#include "lib_world.h"
#include "platform/text.h"

using namespace lib_test;

namespace {

TEST(QuotaWindow, OpeningShowsOnlyTheTreeAndTheRootListsItsChapters)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    // Both grids stay empty and no tree item is selected until the user picks one, so a freshly
    // opened window lists nothing.
    EXPECT_EQ(dlg->m_pListGrid->GetRowCount(), 0);
    EXPECT_EQ(dlg->m_pContentGrid->GetRowCount(), 0);
    EXPECT_EQ(dlg->m_pTree->GetCount(), 1 + 2 + 5);  // root, two chapters, five quota nodes
    EXPECT_EQ(dlg->m_pTree->GetSelectedItem(), nullptr);
    EXPECT_EQ(dlg->m_pTree->GetRootItem()->text, "安装");

    // Selecting the root lists its chapters, and chapter rows leave unit, price and category
    // blank. The code field then takes the first chapter's code, and there is no current quota
    // because a chapter row is not a quota.
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    EXPECT_EQ(Rows(*dlg->m_pListGrid, 0),
              (std::vector<std::string>{"序号|编号|名称|单位|单价|类别", "1|3-01|给排水工程|||",
                                        "2|3-02|电气工程|||"}));
    EXPECT_EQ(dlg->m_strCode, "3-01");
    EXPECT_EQ(dlg->m_pCurQuota, nullptr);
}

TEST(QuotaWindow, AQuotaNodeListsItsChapterWithTheQuotaSelectedAndItsLines)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    // Selecting one quota node lists every quota of its chapter, not only that quota.
    SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
    // 3-9 has no record: no row, and the numbers run on without a gap.
    EXPECT_EQ(Rows(*dlg->m_pListGrid),
              (std::vector<std::string>{"1|3-1|镀锌钢管安装|m|0.00|安装二类", "2|3-2|塑料管安装|m|0.00|安装二类",
                                        "3|3-3|阀门安装|m|0.00|安装二类", "4|3-4|土方回填|m|0.00|安装二类"}));
    // The chosen quota's row gets its name cell (column 2) selected and focus on its code cell,
    // and the name field follows that row.
    EXPECT_TRUE(dlg->m_pListGrid->IsCellSelected(1, 2));
    EXPECT_EQ(dlg->m_pListGrid->GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(dlg->m_strName, "镀锌钢管安装");
    EXPECT_EQ(Rows(*dlg->m_pContentGrid),
              (std::vector<std::string>{"1|00001|材料00001||kg|1.50000|30.00|人工",
                                        "2|04001|材料04001||kg|2.00000|10.00|材料"}));
    EXPECT_FALSE(dlg->m_pContentGrid->IsCellEditable(1, 5)) << "edits there reached nothing";

    // A click on another row moves the tree to that quota.
    ClickRow(*dlg, 3);
    // Row 3 is the chapter's third listed quota, so the current node becomes the chapter's third
    // child and the tree selection moves with it.
    EXPECT_EQ(dlg->m_pCurNode, world.Chapter().m_pChildren[2].get());
    EXPECT_EQ(dlg->m_strCode, "3-3");
    EXPECT_EQ(dlg->m_pTree->GetSelectedItem(), dlg->ItemOfNode(dlg->m_pCurNode));
}

TEST(QuotaWindow, TheSharedMessagesAndTheRefusalsOfModify)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    // Focus on the header row (row 0) makes delete refuse with the choose-place message before any
    // confirmation is asked.
    FocusRow(*dlg, 0);
    dlg->OnDelete();
    dlg->OnCombinedFind();  // nothing ticked
    // Ticking the name criterion is not enough on its own: with name, code and unit all cleared
    // the search refuses again, which is why kNeedCriterion appears twice.
    dlg->m_bNameCriterion = 1;
    dlg->m_strName.clear();
    dlg->m_strCode.clear();
    dlg->m_strUnit.clear();
    dlg->OnCombinedFind();  // ticked but every text empty
    EXPECT_EQ(world.prompts.messages,
              (std::vector<std::string>{CLibWindowBase::kChooseDeletePlace, CLibWindowBase::kNeedCriterion,
                                        CLibWindowBase::kNeedCriterion}));

    struct Case {
        const char* what;
        std::string code;
        std::string name;
        const char* message;
    };
    // Each case runs modify on row 1 (quota 3-1) and expects exactly one refusal. Clashes are
    // checked against list codes, chapter codes and another speciality's node, so uniqueness spans
    // more than the rows shown. In the last case, 298 ASCII bytes plus one two-byte GBK character
    // make 300 bytes, one over the limit.
    const Case cases[] = {
        {"empty code", "", "名", CLibWindowBase::kEmptyCode},
        {"a code the list holds", "3-2", "名", CLibWindowBase::kCodeTaken},
        {"a code a chapter bears", "3-02", "名", CLibWindowBase::kCodeTaken},
        {"a code of another speciality's node", "1", "名", CLibWindowBase::kCodeTaken},
        {"a name over 299 GBK bytes", "3-1X", std::string(298, 'x') + "汉", CLibWindowBase::kTextTooLong},
    };
    for (const Case& c : cases) {
        // Reselecting the node before each case refills the list, so row 1 is quota 3-1 again
        // whatever the previous case did.
        SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
        world.prompts.messages.clear();
        dlg->m_strCode = c.code;
        dlg->m_strName = c.name;
        FocusRow(*dlg, 1);
        dlg->OnModify();
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{c.message}) << c.what;
        // A refusal leaves both the quota record and its tree node on the old code.
        EXPECT_EQ(dlg->m_quotaList[0]->m_strCode, "3-1") << c.what;
        EXPECT_EQ(world.Chapter().m_pChildren[0]->m_strCode, "3-1") << c.what;
    }
    // 299 bytes exactly is taken.
    world.prompts.messages.clear();
    dlg->m_strCode = "3-1";
    // 297 ASCII bytes plus one two-byte GBK character give exactly 299, the largest length
    // accepted.
    dlg->m_strName = std::string(297, 'x') + "汉";
    FocusRow(*dlg, 1);
    dlg->OnModify();
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_EQ(GbkLength(dlg->m_quotaList[0]->m_strName), 299u);
}

// The quota windows' fields take only what the library files can keep.
TEST(QuotaWindow, ModifyRefusesTextsTheFilesCannotKeep)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    // A null storedUnit means the whole modify is refused and name and unit keep their old values.
    // Otherwise the edit goes through with the sign replaced, and a message still names it.
    const struct {
        const char* name;
        const char* unit;
        const char* named;
        const char* storedUnit;  // nullptr: refused
    } cases[] = {
        {"\U00020000安装", "m", "U+20000", nullptr},
        {"安装\U0001F527", "m", "U+1F527", nullptr},
        {"安装", "10m\u00B3", "“\u00B3”", "10m3"},
    };
    for (const auto& c : cases) {
        SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
        world.prompts.messages.clear();
        const std::string oldName = dlg->m_quotaList[0]->m_strName;
        const std::string oldUnit = dlg->m_quotaList[0]->m_strUnit;
        dlg->m_strCode = "3-1";
        dlg->m_strName = c.name;
        dlg->m_strUnit = c.unit;
        FocusRow(*dlg, 1);
        dlg->OnModify();
        // Every case yields exactly one message, whether the edit was refused or converted; the
        // superscript three is stored as a plain 3.
        ASSERT_EQ(world.prompts.messages.size(), 1u) << c.named;
        EXPECT_NE(world.prompts.messages[0].find(c.named), std::string::npos) << world.prompts.messages[0];
        if (c.storedUnit) {
            EXPECT_EQ(dlg->m_quotaList[0]->m_strUnit, c.storedUnit);
            EXPECT_EQ(dlg->m_quotaList[0]->m_strName, c.name);
        } else {
            EXPECT_EQ(dlg->m_quotaList[0]->m_strUnit, oldUnit);
            EXPECT_EQ(dlg->m_quotaList[0]->m_strName, oldName);
        }
    }
}

TEST(QuotaWindow, TwoAddsGiveTwoQuotasOnTheirOwnRowsEachEditable)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    SelectNode(*dlg, world.Chapter().m_pChildren[0].get());
    FocusRow(*dlg, 1);
    // An add with focus on row 1 inserts an empty-code quota right after 3-1. The second add
    // therefore lands ahead of the first.
    dlg->OnAdd();
    FocusRow(*dlg, 1);
    dlg->OnAdd();
    // Four quotas plus two added give six.
    ASSERT_EQ(dlg->m_quotaList.size(), 6u);
    // 3-1, then the second new quota, then the first, both with empty codes.
    EXPECT_EQ(dlg->m_pListGrid->GetRowCount(), 1 + 6);
    // The two new rows resolve to different quota objects even though both codes are empty, so
    // rows map to objects, not to codes.
    EXPECT_NE(dlg->RowQuota(2), dlg->RowQuota(3));
    dlg->m_strCode = "3-1B";
    // Row 3 holds the first-added quota and row 2 the second. Coding them 3-1B and 3-1A leaves
    // list and chapter children in row order.
    FocusRow(*dlg, 3);
    dlg->OnModify();
    dlg->m_strCode = "3-1A";
    FocusRow(*dlg, 2);
    dlg->OnModify();
    EXPECT_EQ(dlg->m_quotaList[1]->m_strCode, "3-1A");
    EXPECT_EQ(dlg->m_quotaList[2]->m_strCode, "3-1B");
    EXPECT_EQ(world.Chapter().m_pChildren[1]->m_strCode, "3-1A");
    EXPECT_EQ(world.Chapter().m_pChildren[2]->m_strCode, "3-1B");
    // A new quota carries the same fee category as the chapter's other quotas.
    EXPECT_EQ(dlg->m_quotaList[1]->m_strFeeCategory, "安装二类");
}

TEST(QuotaWindow, ResultRowsActOnTheQuotaTheyWereCopiedFrom)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    dlg->m_bNameCriterion = 1;
    dlg->m_strName = "安装";
    dlg->OnCombinedFind();
    // A name search for 安装 matches three of the four quotas.
    ASSERT_EQ(dlg->m_pResults.size(), 3u);  // 镀锌钢管安装, 塑料管安装, 阀门安装
    // Each result row's item data is the catalogue node of the real quota. That is how commands on
    // a result reach the quota rather than the copy in m_pResults.
    EXPECT_EQ(dlg->m_pListGrid->GetItemData(3, 1), world.Chapter().m_pChildren[2].get());

    // 修改 on a result row recodes the quota and its node, not just the copy.
    dlg->m_strCode = "3-3R";
    dlg->m_strName = "阀门安装 螺纹";
    FocusRow(*dlg, 3);
    dlg->OnModify();
    EXPECT_EQ(dlg->m_quotaList[2]->m_strCode, "3-3R");
    EXPECT_EQ(world.Chapter().m_pChildren[2]->m_strCode, "3-3R");
    // The result grid itself shows the new code after the modify.
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(3, 1), "3-3R");

    // 增加 on a result row goes behind the real quota.
    dlg->m_strName = "安装";
    dlg->m_strCode.clear();
    dlg->OnCombinedFind();
    // Result row 1 is quota 3-1, so the add inserts at index 1 with an empty code, and the list
    // grows from four to five.
    FocusRow(*dlg, 1);
    dlg->OnAdd();
    ASSERT_EQ(dlg->m_quotaList.size(), 5u);
    EXPECT_EQ(dlg->m_quotaList[1]->m_strCode, "");
    EXPECT_EQ(world.Chapter().m_pChildren[1]->m_strCode, "");

    // 删除 on a result row deletes the real quota and its node.
    dlg->m_strName = "安装";  // the new quota's selection emptied the fields
    dlg->OnCombinedFind();
    // One scripted Yes answers the delete confirmation.
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    // Row 3 is still the recoded quota because its new name still contains 安装.
    ASSERT_EQ(dlg->m_pListGrid->GetItemText(3, 1), "3-3R");
    FocusRow(*dlg, 3);
    dlg->OnDelete();
    EXPECT_EQ(dlg->m_quotaList.size(), 4u);
    for (const auto& q : dlg->m_quotaList) EXPECT_NE(q->m_strCode, "3-3R");
    for (const auto& n : world.Chapter().m_pChildren) EXPECT_NE(n->m_strCode, "3-3R");
}

TEST(QuotaWindow, DeleteAsksFirstAndProjectsNoLongerReachDeletedNodes)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    SelectNode(*dlg, world.Chapter().m_pChildren[1].get());  // 3-2
    // Answering No keeps all four quotas, and the confirmation is the only message shown.
    world.prompts.yesNoAnswers = {IPrompts::No};
    FocusRow(*dlg, 2);
    dlg->OnDelete();
    EXPECT_EQ(dlg->m_quotaList.size(), 4u);
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kConfirmDelete});

    world.prompts.yesNoAnswers = {IPrompts::Yes};
    SelectNode(*dlg, world.Chapter().m_pChildren[1].get());
    FocusRow(*dlg, 2);
    dlg->OnDelete();
    EXPECT_EQ(dlg->m_quotaList.size(), 3u);
    // After the selected quota's node is deleted, the tree selection falls back to the root.
    EXPECT_EQ(dlg->m_pTree->GetSelectedItem(), dlg->m_pTree->GetRootItem());
    // A chapter goes with its branch; its quotas stay in the file without nodes.
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    FocusRow(*dlg, 1);
    world.prompts.yesNoAnswers = {IPrompts::Yes};
    dlg->OnDelete();
    EXPECT_EQ(world.Install().m_pChildren.size(), 1u);
    dlg->OnCancel();

    // After the window closes, the frame's code index holds neither the deleted quota nor the
    // deleted chapter. Every remaining key matches its node's code, so projects find no stale
    // entries.
    EXPECT_EQ(world.libs.m_mapQuotaIndex.count("3-1"), 0u);
    EXPECT_EQ(world.libs.m_mapQuotaIndex.count("3-01"), 0u);
    for (const auto& [code, node] : world.libs.m_mapQuotaIndex) EXPECT_EQ(node->m_strCode, code);
    OwningList<CQDDEO> list;
    CodeMap<CQDDEO> map;
    // The file keeps three quotas: only 3-2 was deleted outright. 3-1 lost its node with the
    // chapter but stays in the file.
    ASSERT_TRUE(world.libs.ReadQuotaLibrary(3, list, map));
    EXPECT_EQ(list.size(), 3u);
}

TEST(QuotaWindow, ModifyOnAChapterShowsCodeAndNameUntilTheNextFill)
{
    SmallWorld world;
    auto dlg = OpenInstallWindow(world.libs, world.prompts);
    dlg->m_pTree->SelectItem(dlg->m_pTree->GetRootItem());
    dlg->m_strCode = "3-02X";
    dlg->m_strName = "电气";
    FocusRow(*dlg, 2);
    // Modify on chapter row 2 shows code and name together in the tree item, while the node's
    // label and the category column stay 目录.
    dlg->OnModify();
    CMLO* chapter = world.Install().m_pChildren[1].get();
    EXPECT_EQ(dlg->ItemOfNode(chapter)->text, "3-02X电气");
    EXPECT_EQ(chapter->m_strLabel, "目录");
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(2, 5), "目录");
    FocusRow(*dlg, 2);
    // Any later fill, here the one an add triggers, resets the chapter's tree text to the name
    // alone.
    dlg->OnAdd();
    EXPECT_EQ(dlg->ItemOfNode(chapter)->text, "电气");
}

// ---- demo libraries ---------------------------------------------------------

struct DemoWorld {
    TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    // ok stays false when copying the demo fails. Libraries are loaded only on success, and the
    // tests skip otherwise.
    bool ok = false;
    DemoWorld()
    {
        ok = CopyDemo(folder);
        libs.SetFolders(folder.Lib(), folder.Supp());
        if (ok) libs.LoadAll();
    }
};

TEST(QuotaWindow, CombinedFindByNameListsEveryCivilQuotaWithItsNode)
{
    DemoWorld demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    CQuotaLibDlg dlg(demo.prompts, demo.libs);
    // The speciality and its branch root must be set before OnInitDialog, which builds the tree
    // from them.
    dlg.m_nSpeciality = 1;
    dlg.m_pRoot = SpecialityBranch(*demo.libs.m_pQuotaCatalogue, 1);
    dlg.OnInitDialog();
    dlg.m_bNameCriterion = 1;
    dlg.m_strName = "土";
    dlg.OnCombinedFind();
    // The expectation comes from the window's own quota list in list order, so results must appear
    // in that same order whatever the demo contains.
    std::vector<std::string> expected;
    for (const auto& q : dlg.m_quotaList)
        if (q->m_strName.find("土") != std::string::npos) expected.push_back(q->m_strCode);
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> listed;
    for (int r = 1; r < dlg.m_pListGrid->GetRowCount(); ++r) {
        listed.push_back(dlg.m_pListGrid->GetItemText(r, 1));
        // Each result row's item data must be a catalogue node whose code equals the row's code.
        const auto* node = dynamic_cast<const CMLO*>(dlg.m_pListGrid->GetItemData(r, 1));
        ASSERT_NE(node, nullptr) << listed.back();
        EXPECT_EQ(node->m_strCode, listed.back());
    }
    EXPECT_EQ(listed, expected);
    // Case matters and the 类别 field takes no part.
    dlg.m_strName = "c20";
    dlg.m_strCategory = "不存在";
    dlg.OnCombinedFind();
    // The lowercase search leaves only the header row. The nonexistent category does not stop the
    // uppercase search from finding rows.
    EXPECT_EQ(dlg.m_pListGrid->GetRowCount(), 1);
    dlg.m_strName = "C20";
    dlg.OnCombinedFind();
    EXPECT_GT(dlg.m_pListGrid->GetRowCount(), 1);
    EXPECT_TRUE(demo.prompts.messages.empty());
}

}  // namespace

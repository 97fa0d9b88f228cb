// The find-quota dialog and the main frame's library commands.
#include "platform/profile.h"

#include "libraries/library_commands.h"
#include "lib_world.h"

using namespace lib_test;

namespace {

// Builds the dialog and initialises it as its window would on opening. The tests then drive it
// through OnCommand.
std::unique_ptr<CFindQuotaDlg> OpenFind(SmallWorld& world)
{
    auto dlg = std::make_unique<CFindQuotaDlg>(world.prompts, world.libs);
    dlg->OnInitDialog();
    return dlg;
}

TEST(FindQuotaDialog, StartsWithCivilAndSwitchingSpecialityRebuildsTreeAndList)
{
    SmallWorld world;
    auto dlg = OpenFind(world);
    EXPECT_EQ(dlg->m_nSpeciality, 1);
    EXPECT_EQ(dlg->m_pRoot, world.libs.m_pQuotaCatalogue->m_pChildren[0].get());
    // Speciality 1 starts out with an empty quota list, since the small world has no file for it.
    EXPECT_TRUE(dlg->m_quotaList.empty()) << "the small world has no 土建 file";

    dlg->OnCommand(1127);  // 安装
    EXPECT_EQ(dlg->m_nSpeciality, 3);
    EXPECT_EQ(dlg->m_quotaList.size(), 4u);
    SelectNode(*dlg, world.Chapter().m_pChildren[1].get());
    EXPECT_EQ(dlg->m_strCode, "3-2");
    // The find dialog shows the stored category. Unlike the pick dialog, it applies no project
    // class.
    EXPECT_EQ(dlg->m_strCategory, "安装二类") << "the stored category, no class rule";
    EXPECT_EQ(dlg->m_pListGrid->GetItemText(2, 4), "0.00");

    // Another speciality resets the current node and quota; 编号 keeps its text.
    dlg->OnCommand(1126);
    EXPECT_EQ(dlg->m_pCurNode, nullptr);
    EXPECT_EQ(dlg->m_pCurQuota, nullptr);
    EXPECT_EQ(dlg->m_strCode, "3-2");
    EXPECT_EQ(dlg->m_pRoot, world.libs.m_pQuotaCatalogue->m_pChildren[1].get());
    // After the switch the list grid keeps only its header row.
    EXPECT_EQ(dlg->m_pListGrid->GetRowCount(), 1);

    // Editing commands have no handler: their menu items are disabled and do nothing.
    for (const auto& item : dlg->ListMenu().items)
        EXPECT_EQ(item.enabled, item.id == libcmd::kCombinedFind) << item.text;
    dlg->OnOK();  // Enter
    // Enter alone does not close the dialog. Only the kConfirm command ends it with Ok.
    EXPECT_FALSE(dlg->IsClosed());

    dlg->OnCommand(libcmd::kConfirm);
    EXPECT_EQ(dlg->Result(), IPrompts::Ok);
    EXPECT_EQ(dlg->m_strCode, "3-2");
}

TEST(FindQuotaDialog, ConfirmHandsBackTheTypedCodeAndEscapeCancels)
{
    struct Case {
        const char* typed;
        int command;
        int result;
    };
    // Confirm hands back whatever text was typed, even empty or a code the catalogue lacks,
    // without looking it up. The return command cancels.
    const Case cases[] = {
        {"", libcmd::kConfirm, IPrompts::Ok},
        {"9-999 不存在", libcmd::kConfirm, IPrompts::Ok},
        {"3-1", libcmd::kReturn, IPrompts::Cancel},
    };
    for (const Case& c : cases) {
        SmallWorld world;
        auto dlg = OpenFind(world);
        dlg->m_strCode = c.typed;
        dlg->OnCommand(c.command);
        EXPECT_EQ(dlg->Result(), c.result) << c.typed;
        if (c.result == IPrompts::Ok) {
            EXPECT_EQ(dlg->m_strCode, c.typed);
        }
        // With no file for speciality 1, no command here fills the quota list or the results.
        EXPECT_TRUE(dlg->m_quotaList.empty());
        EXPECT_TRUE(dlg->m_pResults.empty());
    }
    // 组合查找 without a criterion.
    SmallWorld world;
    auto dlg = OpenFind(world);
    dlg->OnCommand(libcmd::kCombinedFind);
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{CLibWindowBase::kNeedCriterion});
}

// ---- commands -----------------------------------------------------------------

struct FakeWindows : ILibraryWindows {
    std::vector<std::string> opened;
    // Records the speciality, the root's name and the save-on-close flag. It then opens and
    // cancels the quota window, so its opening checks run and can speak through the prompts, as
    // the 装饰 window does below.
    void RunQuotaLibrary(CQuotaLibDlg& dlg) override
    {
        opened.push_back("quota " + std::to_string(dlg.m_nSpeciality) + " " + dlg.m_pRoot->m_strName + " " +
                         std::to_string(dlg.m_bSaveOnClose));
        dlg.OnInitDialog();
        dlg.OnCancel();
    }
    // Only recorded: the province window is not opened.
    void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) override
    {
        opened.push_back("prov " + std::to_string(dlg.m_nSpeciality) + " " + dlg.m_pRoot->m_strName + " " +
                         std::to_string(dlg.m_bSaveOnClose));
    }
};

TEST(LibraryCommands, EachCommandOpensItsSpecialitysBranchOrSaysThereIsNone)
{
    SmallWorld world;
    FakeWindows windows;
    EXPECT_TRUE(RunQuotaLibraryCommand(world.libs, world.prompts, windows, 3));
    EXPECT_TRUE(RunProvQuotaLibraryCommand(world.libs, world.prompts, windows, 6));
    EXPECT_EQ(windows.opened, (std::vector<std::string>{"quota 3 安装 1", "prov 6 修缮补充定额 1"}));
    EXPECT_TRUE(world.prompts.messages.empty());

    // A catalogue of two children has no 安装 branch.
    world.libs.m_pQuotaCatalogue->m_pChildren.resize(2);
    // The index holds pointers to catalogue nodes, so it is rebuilt after the resize drops
    // children.
    world.libs.RebuildQuotaIndex();
    windows.opened.clear();
    EXPECT_FALSE(RunQuotaLibraryCommand(world.libs, world.prompts, windows, 3));
    EXPECT_TRUE(RunQuotaLibraryCommand(world.libs, world.prompts, windows, 2));
    EXPECT_EQ(windows.opened, std::vector<std::string>{"quota 2 装饰 1"});
    // The refusal names the speciality; the 装饰 window then says it has no file.
    ASSERT_EQ(world.prompts.messages.size(), 2u);
    EXPECT_NE(world.prompts.messages[0].find("安装"), std::string::npos);
    EXPECT_NE(world.prompts.messages[1].find("WNZSDE.lib"), std::string::npos);
}

TEST(LibraryCommands, TheWebSiteOpensOnlyHttpAddresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"http://www.example.com/", "http://www.example.com/"},
        {"HTTPS://example.com/a?b=1", "HTTPS://example.com/a?b=1"},
        {"file:///bin/sh", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"http://", ""},
    };
    TempFolder folder;
    const std::string ini = folder.Path() + "/岚澈设置.ini";
    for (const auto& [value, expected] : cases) {
        // Each value overwrites 网站 in section 配置 of the same file before it is read back.
        ASSERT_TRUE(WritePrivateProfileString("配置", "网站", value, ini));
        EXPECT_EQ(WebSiteAddress(ini), expected) << value;
    }
    // A settings file that does not exist gives an empty address.
    EXPECT_EQ(WebSiteAddress(folder.Path() + "/missing.ini"), "");
}

}  // namespace

/*
 * Tests the main window's menus, toolbar, docking panes and the trees in them, stored layout and
 * preview mode, the dialog bar and logo, and the library, website and information-price commands.
 * Each test builds its own CMainFrame through Frame, in a fresh temporary folder with scripted
 * prompts. The optional hook runs between construction and OnCreate, so catalogues filled there
 * are in place when OnCreate builds the first trees. Trees of the other panes are built only when
 * ShowPane brings a pane forward. Modal dialogs are answered by ModalDriver callbacks, and URL
 * opening is captured through m_urlOpener.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QTreeWidgetItemIterator>

#include "app/childframe.h"
#include "app_test_support.h"
#include "app/command_ids.h"
#include "app/mainframe.h"
#include "libraries/library_commands.h"
#include "libraries/quota_windows.h"
#include "libraries/widgets/info_price_download_dlg.h"
#include "libraries/widgets/info_price_file_dlg.h"
#include "libraries/widgets/pane_trees.h"
#include "model/application.h"
#include "platform/profile.h"
#include "model/project_doc.h"
#include "ui_info_price_download.h"
#include "ui_info_price_file.h"
#include "platform/prompts.h"

namespace {

// One main window over its own temporary root, with the system library and supplement folders as
// subfolders of it. root is declared before frame, so frame is destroyed first and the folder is
// removed after the window is gone.
struct Frame {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;

    // A null profile means there is no stored layout to read. beforeCreate sees the frame before
    // OnCreate, so catalogue nodes it adds are already there when the visible panes' trees are
    // built. EXPECT_TRUE is used because gtest's fatal assertions can't be used in a constructor;
    // a failed OnCreate is reported and the test goes on.
    explicit Frame(QSettings* profile = nullptr,
                   const std::function<void(CMainFrame&)>& beforeCreate = {})
    {
        CMainFrame::Options o;
        o.rootDir = root.path().toStdString();
        o.libDir = (root.path() + "/系统库").toStdString();
        o.suppDir = (root.path() + "/补充").toStdString();
        o.prompts = &prompts;
        o.profile = profile;
        o.splash = false;
        frame = std::make_unique<CMainFrame>(o);
        if (beforeCreate) beforeCreate(*frame);
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
        // Lets the shown window lay out its docks and menus before the tests read sizes and
        // visibility.
        QApplication::processEvents();
    }
};

// Top-level menu titles in menu-bar order, mnemonics included.
QStringList MenuTitles(CMainFrame& f)
{
    QStringList titles;
    for (QAction* a : f.menuBar()->actions()) titles << a->text();
    return titles;
}

// Pane ids in PaneIds order whose tree already exists; PaneTree is null until a tree has been
// built.
std::vector<int> CreatedTrees(CMainFrame& f)
{
    std::vector<int> ids;
    for (int id : CMainFrame::PaneIds())
        if (f.PaneTree(id)) ids.push_back(id);
    return ids;
}

// Column-0 texts in pre-order: each item comes before its children, so a three-level chain lists
// root, group, leaf.
QStringList ItemTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) texts << (*it)->text(0);
    return texts;
}

}  // namespace

TEST(MainFrame, MenusFollowTheActiveProjectWindow)
{
    Frame f;
    // With no project window there are five menus. A project window adds 编辑 and 窗口 in their
    // places.
    const QStringList none = {"文件(&F)", "查看(&V)", "设置", "系统库维护", "帮助(&H)"};
    const QStringList project = {"文件(&F)", "编辑(&E)", "查看(&V)", "窗口(&W)",
                                 "设置",     "系统库维护", "帮助(&H)"};
    EXPECT_EQ(MenuTitles(*f.frame), none);

    CKORVANTEDoc doc;
    CChildFrame* child = f.frame->AddChildFrame(&doc);
    QApplication::processEvents();
    EXPECT_EQ(MenuTitles(*f.frame), project);
    // A new project window opens maximized.
    EXPECT_TRUE(child->isMaximized());

    QStringList fileItems;
    // Only visible, non-separator entries of the project window's first menu are compared, so
    // hidden entries don't enter the list.
    for (QAction* a : f.frame->Menus(true).front()->actions())
        if (!a->isSeparator() && a->isVisible()) fileItems << a->text();
    EXPECT_EQ(fileItems, (QStringList{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "关闭(&C)",
                                      "保存(&S)\tCtrl+S", "打印(&P)...", "最近文件",
                                      "退出(&X)"}));

    // Closing the last project window brings the five-menu bar back.
    child->close();
    QApplication::processEvents();
    EXPECT_EQ(MenuTitles(*f.frame), none);
}

TEST(MainFrame, ToolbarButtonsInOrderAndLaterCommandsDisabled)
{
    Frame f;
    std::vector<int> ids;
    // Separators are recorded as 0, so the positions of both separators are checked along with the
    // command ids.
    for (QAction* a : f.frame->ToolBar()->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    const std::vector<int> want = {57600, 57601, 32782, 0,     57635, 57634, 57637, 32810,
                                   32771, 32856, 57664, 32772, 32773, 32774, 32775, 32784,
                                   32777, 32778, 32779, 32780, 0,     32812, 32857};
    EXPECT_EQ(ids, want);

    struct Case {
        int id;
        bool enabled;
    };
    // Action finds commands that have no toolbar button as well. With no project open, 32782 and
    // 32771 are the disabled ones among these cases.
    for (const Case& c : std::vector<Case>{{57600, true}, {57601, true}, {57664, true}, {32783, true},
                                           {32772, true}, {32780, true}, {32782, false},
                                           {32771, false}, {32781, true}, {32793, true},
                                           {32804, true}, {32855, true}, {32812, true}}) {
        ASSERT_NE(f.frame->Action(c.id), nullptr) << c.id;
        EXPECT_EQ(f.frame->Action(c.id)->isEnabled(), c.enabled) << c.id;
    }
    // Status tip and tooltip are separate texts on the same action.
    EXPECT_EQ(f.frame->Action(57600)->statusTip(), "建立新文档");
    EXPECT_EQ(f.frame->Action(57600)->toolTip(), "新建");
}

TEST(MainFrame, NinePanesInTwoGroupsWithOnlyTheSelectedTreesMade)
{
    Frame f;
    // Each id is both a pane and a toolbar button, and the pane's tab title equals the button's
    // tooltip.
    const std::vector<std::pair<int, QString>> tabs = {
        {32772, "清单"},   {32773, "定额"},     {32774, "材料"},     {32775, "省补定额"},
        {32784, "半成品"}, {32777, "清单指引"}, {32778, "自补定额"}, {32779, "自补材料"},
        {32780, "工程补材"}};
    for (const auto& [id, tab] : tabs) {
        QDockWidget* pane = f.frame->Pane(id);
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_EQ(pane->windowTitle(), tab);
        EXPECT_EQ(f.frame->dockWidgetArea(pane), Qt::RightDockWidgetArea);
        EXPECT_EQ(f.frame->Action(id)->toolTip(), tab) << id;  // the toolbar button's tip
    }
    // The lower group takes its default height of 140 pixels.
    f.frame->resize(1200, 800);
    QApplication::processEvents();
    // A tolerance of 30 allows for the title and tab bars around the 140-pixel default.
    EXPECT_NEAR(f.frame->Pane(32777)->height(), 140, 30);
    EXPECT_GT(f.frame->Pane(32772)->height(), 300);
    // tabifiedDockWidgets leaves out the pane itself, so it is appended to count the whole group.
    auto group = [&](int id) {
        QList<QDockWidget*> g = f.frame->tabifiedDockWidgets(f.frame->Pane(id));
        g.append(f.frame->Pane(id));
        return g.size();
    };
    // 5 + 4 makes all nine panes, in two tab groups.
    EXPECT_EQ(group(32772), 5);
    EXPECT_EQ(group(32777), 4);
    // At start only the front tab of each group, 清单 and 清单指引, has its tree.
    EXPECT_EQ(CreatedTrees(*f.frame), (std::vector<int>{32772, 32777}));
}

TEST(MainFrame, ShowingAPaneTwiceBuildsItsTreeOnce)
{
    // The hook fills the material catalogue before OnCreate, and the tree is built from it later.
    Frame f(nullptr, [](CMainFrame& frame) {
        // A material catalogue: root, one group, one material below it.
        CCLMLO* root = frame.m_libs.m_pMaterialRoot.get();
        root->m_strName = "材料库";
        auto group = std::make_unique<CCLMLO>();
        group->m_strCode = "01";
        group->m_strName = "黑色金属";
        auto steel = std::make_unique<CCLMLO>();
        steel->m_nKind = CCLMLO::kKindMaterial;
        steel->m_strCode = "0101";
        steel->m_strName = "钢筋";
        steel->m_strSpec = "Φ10";
        group->m_pChildren.push_back(std::move(steel));
        root->m_pChildren.push_back(std::move(group));
    });
    // 材料 is a back tab at start, so its tree doesn't exist yet.
    EXPECT_EQ(f.frame->PaneTree(32774), nullptr);
    f.frame->ShowPane(32774);
    QApplication::processEvents();
    CPaneTree* tree = f.frame->PaneTree(32774);
    ASSERT_NE(tree, nullptr);
    // An item's text is code, name and spec run together, with nothing between them.
    EXPECT_EQ(ItemTexts(tree), (QStringList{"材料库", "01黑色金属", "0101钢筋Φ10"}));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(root->child(0)->isExpanded());
    // Image indexes by level here: root 0, group 3, material 1.
    EXPECT_EQ(CPaneTree::ItemImage(root), 0);
    EXPECT_EQ(CPaneTree::ItemImage(root->child(0)), 3);
    EXPECT_EQ(CPaneTree::ItemImage(root->child(0)->child(0)), 1);
    // The leaf carries a pointer to the catalogue node itself, not a copy of its fields.
    EXPECT_EQ(CPaneTree::ItemData(root->child(0)->child(0)),
              f.frame->m_libs.m_pMaterialRoot->m_pChildren[0]->m_pChildren[0].get());

    // The changed text shows whether the next ShowPane rebuilds the tree.
    tree->topLevelItem(0)->setText(0, "marked");  // a rebuild would lose this
    f.frame->ShowPane(32772);
    QApplication::processEvents();
    f.frame->ShowPane(32774);
    QApplication::processEvents();
    EXPECT_EQ(f.frame->PaneTree(32774), tree);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "marked");
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // The material pane now has a tree too, listed in PaneIds order.
    EXPECT_EQ(CreatedTrees(*f.frame), (std::vector<int>{32772, 32774, 32777}));
}

TEST(MainFrame, CatalogueTreesShowCodesAndSpecialityImages)
{
    // Both catalogues are filled before OnCreate. The bill tree is built from them at once because
    // 清单 starts in front.
    Frame f(nullptr, [](CMainFrame& frame) {
        CMLO* quota = frame.m_libs.m_pQuotaCatalogue.get();
        quota->m_strName = "定额库";
        auto civil = std::make_unique<CMLO>();
        civil->m_strName = "土建工程";
        auto q = std::make_unique<CMLO>();
        q->m_nKind = 8 | 1;
        q->m_strCode = "1-1";
        q->m_strName = "人工挖土方";
        civil->m_pChildren.push_back(std::move(q));
        quota->m_pChildren.push_back(std::move(civil));

        CMLO* bill = frame.m_libs.m_pBillCatalogue.get();
        bill->m_strName = "清单库";
        auto b = std::make_unique<CMLO>();
        b->m_nKind = 1;
        b->m_strCode = "010101001";
        b->m_strName = "平整场地";
        auto chapter = std::make_unique<CMLO>();
        chapter->m_strCode = "0101";
        chapter->m_strName = "土石方工程";
        chapter->m_pChildren.push_back(std::move(b));
        bill->m_pChildren.push_back(std::move(chapter));
    });
    CPaneTree* bill = f.frame->PaneTree(32772);
    ASSERT_NE(bill, nullptr);
    // The bill tree shows names only, although the chapter and the bill item both have codes; the
    // quota tree below puts the quota's code before its name.
    EXPECT_EQ(ItemTexts(bill), (QStringList{"清单库", "土石方工程", "平整场地"}));
    QTreeWidgetItem* chapter = bill->topLevelItem(0)->child(0);
    EXPECT_EQ(CPaneTree::ItemImage(chapter), 7);
    EXPECT_EQ(CPaneTree::ItemImage(chapter->child(0)), 1);  // "01" -> 1

    f.frame->ShowPane(32773);
    QApplication::processEvents();
    CPaneTree* quota = f.frame->PaneTree(32773);
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(ItemTexts(quota), (QStringList{"定额库", "土建工程", "1-1人工挖土方"}));
    EXPECT_EQ(CPaneTree::ItemImage(quota->topLevelItem(0)->child(0)->child(0)), 1);
}

TEST(MainFrame, ProjectMaterialPaneFollowsTheActiveProject)
{
    Frame f;
    // With no project open, the 工程补材 pane shows only its root.
    f.frame->ShowPane(32780);
    QApplication::processEvents();
    CPaneTree* tree = f.frame->PaneTree(32780);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ItemTexts(tree), QStringList{"本工程补充材料库"});

    CKORVANTEDoc doc;
    auto m = std::make_unique<CXCLO>();
    m->m_strCode = "BC001";
    m->m_strName = "防水卷材";
    m->m_strSpec = "3mm";
    doc.m_pSuppMaterialList.push_back(std::move(m));
    // The test sets the library's document count by hand around the project window's life.
    f.frame->m_libs.m_nDocCount = 1;
    CChildFrame* child = f.frame->AddChildFrame(&doc);
    QApplication::processEvents();
    // The same tree object is refilled with the active project's supplementary materials; it is
    // not replaced.
    EXPECT_EQ(f.frame->PaneTree(32780), tree);
    EXPECT_EQ(ItemTexts(tree), (QStringList{"本工程补充材料库", "BC001防水卷材3mm"}));

    child->close();
    f.frame->m_libs.m_nDocCount = 0;
    QApplication::processEvents();
    // Once the project window closes, the project's items are removed and only the root remains.
    EXPECT_EQ(ItemTexts(tree), QStringList{"本工程补充材料库"});
}

TEST(MainFrame, StoredLayoutIsReadAndPreviewRestoresThePanes)
{
    // The first frame closes 省补定额 and its state is stored under the key the second frame reads.
    // The inner scope destroys the first frame before the second is built.
    QTemporaryDir dir;
    QSettings profile(dir.path() + "/profile.ini", QSettings::IniFormat);
    {
        Frame first;
        first.frame->Pane(32775)->close();
        QApplication::processEvents();
        profile.setValue("DockingPaneLayouts/NormalLayout", first.frame->saveState());
    }
    Frame f(&profile);
    EXPECT_FALSE(f.frame->Pane(32775)->isVisible());
    EXPECT_TRUE(f.frame->Pane(32772)->isVisible());

    // Preview hides the menu bar, the toolbar and every pane. Leaving it shows again only the
    // panes that were visible before, so 省补定额 stays hidden.
    f.frame->OnSetPreviewMode(true);
    QApplication::processEvents();
    EXPECT_FALSE(f.frame->menuBar()->isVisible());
    EXPECT_FALSE(f.frame->ToolBar()->isVisible());
    for (int id : CMainFrame::PaneIds()) EXPECT_FALSE(f.frame->Pane(id)->isVisible()) << id;
    f.frame->OnSetPreviewMode(false);
    QApplication::processEvents();
    EXPECT_TRUE(f.frame->menuBar()->isVisible());
    EXPECT_TRUE(f.frame->ToolBar()->isVisible());
    EXPECT_TRUE(f.frame->Pane(32772)->isVisible());
    EXPECT_TRUE(f.frame->Pane(32777)->isVisible());
    EXPECT_FALSE(f.frame->Pane(32775)->isVisible());
}

TEST(MainFrame, DialogBarAndLogo)
{
    // This root has no logo clip, so the logo is shown but not playing.
    Frame withoutClip;
    ASSERT_NE(withoutClip.frame->m_wndGuideBar, nullptr);
    EXPECT_EQ(withoutClip.frame->m_wndGuideBar->TotalLabel(1097)->text(), "工程实体费:00000000.00");
    EXPECT_EQ(withoutClip.frame->m_wndGuideBar->TotalLabel(1098)->text(), "工程非实体:00000000.00");
    EXPECT_EQ(withoutClip.frame->m_wndGuideBar->TotalLabel(1099)->text(), "洞体人工日:00000000.00");
    // Only ids 1097 to 1099 have total labels; any other id gives null.
    EXPECT_EQ(withoutClip.frame->m_wndGuideBar->TotalLabel(1000), nullptr);
    EXPECT_FALSE(withoutClip.frame->m_wndLogo->IsPlaying());
    EXPECT_TRUE(withoutClip.frame->m_wndLogo->isVisible());

    // Action 103 hides the host of the dialog bar.
    QAction* toggle = withoutClip.frame->Action(103);
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_FALSE(withoutClip.frame->GuideBarHost()->isVisible());

    // The clip is found by its name, whatever the case, and played.
    QTemporaryDir root;
    // The clip is copied from a resource under an upper-case name into a root with no other
    // folders set.
    ASSERT_TRUE(QFile::copy(":/images/wnlogo.gif", root.path() + "/WNLOGO.AVI"));
    CMainFrame::Options o;
    o.rootDir = root.path().toStdString();
    o.splash = false;
    CMainFrame frame(o);
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_TRUE(frame.m_wndLogo->IsPlaying());
    // The playing logo sits 70 by 25 pixels at y 20, its right edge on the frame's width.
    EXPECT_EQ(frame.m_wndLogo->geometry(), QRect(frame.width() - 70, 20, 70, 25));
}

namespace {

// Records which library window each command opens, by speciality and root name, instead of showing
// a dialog.
struct FakeLibraryWindows : ILibraryWindows {
    std::vector<std::string> opened;
    void RunQuotaLibrary(CQuotaLibDlg& dlg) override
    {
        // Clearing the quota window's root children here is what makes the quota pane refill
        // without the deleted nodes.
        opened.push_back("quota " + std::to_string(dlg.m_nSpeciality) + " " + dlg.m_pRoot->m_strName);
        // The window deletes a node before it closes: the pane must not keep it.
        dlg.m_pRoot->m_pChildren.clear();
    }
    void RunProvQuotaLibrary(CProvQuotaLibDlg& dlg) override
    {
        opened.push_back("prov " + std::to_string(dlg.m_nSpeciality) + " " + dlg.m_pRoot->m_strName);
    }
};

}  // namespace

TEST(MainFrame, LibraryCommandsOpenTheSpecialitysWindowAndRefreshThePanes)
{
    // Three branches, each holding one quota, give root + 3 + 3 = 7 tree items.
    Frame f(nullptr, [](CMainFrame& frame) {
        CMLO* quota = frame.m_libs.m_pQuotaCatalogue.get();
        quota->m_strName = "定额库";
        for (const char* name : {"土建", "装饰", "安装"}) {
            auto branch = std::make_unique<CMLO>();
            branch->m_strName = name;
            auto q = std::make_unique<CMLO>();
            q->m_nKind = 8 | 3;
            q->m_strCode = std::string(name) + "-1";
            q->m_strName = "定额";
            branch->m_pChildren.push_back(std::move(q));
            quota->m_pChildren.push_back(std::move(branch));
        }
    });
    FakeLibraryWindows windows;
    f.frame->m_pLibraryWindows = &windows;
    f.frame->ShowPane(32773);
    QApplication::processEvents();
    CPaneTree* pane = f.frame->PaneTree(32773);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(ItemTexts(pane).size(), 7);

    // Messages shown while loading are counted first, so only those from the three commands are
    // checked.
    const std::size_t shown = f.prompts.messages.size();  // the loading's own
    f.frame->Action(32795)->trigger();  // 安装定额库
    f.frame->Action(32796)->trigger();  // 市政: the catalogue has three branches
    f.frame->Action(32800)->trigger();  // 装饰省补定额 on the default catalogue
    // 32796 opens nothing: the catalogue has no fourth branch, and a message naming 市政 is shown
    // instead. 32800 opens the supplementary window with speciality 2.
    EXPECT_EQ(windows.opened, (std::vector<std::string>{"quota 3 安装", "prov 2 装饰补充定额"}));
    ASSERT_EQ(f.prompts.messages.size(), shown + 1);
    EXPECT_NE(f.prompts.messages.back().find("市政"), std::string::npos);
    // The 安装 window emptied its branch, and after the refresh the pane keeps the 安装 item with no
    // quota under it.
    EXPECT_EQ(ItemTexts(pane), (QStringList{"定额库", "土建", "土建-1定额", "装饰", "装饰-1定额", "安装"}));
}

TEST(MainFrame, TheWebSiteCommandOpensOnlyAWebAddressFromTheSettings)
{
    Frame f;
    std::vector<QString> opened;
    // Opening is captured here, so no browser starts, and each URL passed out is recorded.
    f.frame->m_urlOpener = [&](const QUrl& url) { opened.push_back(url.toString()); };
    const std::string ini = f.root.path().toStdString() + "/" + kSettingsIniName;
    // The site address is read again from the settings file on each trigger. The empty value and
    // the local program path are refused; only the https address reaches the opener.
    for (const char* value : {"", "/bin/sh", "https://example.com/"}) {
        ASSERT_TRUE(WritePrivateProfileString("配置", "网站", value, ini));
        f.frame->Action(32812)->trigger();
    }
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("https://example.com/")});
}

TEST(MainFrame, InformationPriceWindowsOfTheStartUpFolder)
{
    Frame f;
    // One information-price file in a region subfolder of 信息价 under the start-up folder.
    QDir(f.root.path()).mkpath("信息价/厦门地区");
    QFile(f.root.path() + "/信息价/厦门地区/B.XXJ").open(QIODevice::WriteOnly);
    bool detailsEnabled = false;
    std::string choice;
    {
        // ModalDriver runs each callback on the modal dialog that opens, in turn.
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<CInfoPriceFileDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            detailsEnabled = dlg->Form().button1063->isEnabled();
            // The second radio button is chosen, then the dialog is accepted.
            dlg->Radio(1)->click();
            dlg->accept();
        }});
        EXPECT_TRUE(f.frame->ChooseInfoPriceFile(&choice));
    }
    EXPECT_TRUE(detailsEnabled);
    // The choice is the path under 信息价, with a backslash separator.
    EXPECT_EQ(choice, "厦门地区\\B.XXJ");

    // 32855 opens the download window on the folder's settings; 取消 fetches nothing.
    QString address;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<CInfoPriceDownloadDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            address = dlg->Form().edit1183->text();
            dlg->reject();
        }});
        f.frame->Action(32855)->trigger();
        // Done confirms that the download window appeared and its callback ran.
        EXPECT_TRUE(driver.Done());
    }
    // With no stored address, the field shows kDefaultInfoPriceAddress.
    EXPECT_EQ(address, QString::fromUtf8(kDefaultInfoPriceAddress));
    EXPECT_FALSE(QFile::exists(f.root.path() + "/岚澈设置.ini"));  // nothing stored, nothing fetched
}

// The library pane trees of the main window offscreen: ticking by the icon,
// the tips, the drop into a project window's table, the bill guide and the
// refresh after a library window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>
#include <filesystem>

#include "app/mainframe.h"
#include "libraries/bill_guide.h"
#include "libraries/library_commands.h"
#include "libraries/quota_windows.h"
#include "libraries/widgets/pane_trees.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "pricing/widgets/korvante_view.h"

namespace {

// The demo root is fixed at build time by KV_DEMO_DIR; each fixture checks for its 系统库 subfolder
// before it reads anything from it.
const std::string kDemo = KV_DEMO_DIR;

// A main window over the demo's libraries (read, never written here) with a
// project view the panes follow: one part holding one expanded bill item.
struct DemoFrame {
    // A temporary folder serves as the frame's root, so anything written under rootDir lands there
    // and is removed together with the fixture.
    QTemporaryDir root;
    // One prompts object is handed to both the frame and the document, so tests can read the
    // messages and answers of either afterwards, as the drop test reads messages.back().
    ScriptedPrompts prompts;
    CKORVANTEApp app;
    // This stays null when the demo folder is absent, which is why the destructor checks it before
    // detaching the pane view.
    std::unique_ptr<CMainFrame> frame;
    CKORVANTEDoc doc;
    // Members are destroyed in reverse order, so the view goes before doc and frame. The
    // destructor body has already detached it from the frame's panes by then.
    std::unique_ptr<CKORVANTEView> view;
    // These are non-owning pointers into doc.m_pPartList and stay valid while doc lives. Tests use
    // item's row as the drop target.
    CWNBFO* part = nullptr;
    CQDXMO* item = nullptr;
    // Set only as the last step of a full construction. REQUIRE_DEMO skips the test while it is
    // false.
    bool loaded = false;

    // Returns early, leaving loaded false, when the demo has no 系统库 folder. Otherwise it builds
    // and shows the frame over the demo libraries, then points the document's environment at the
    // app, the frame's libraries and the prompts. Next it gives the document one part holding one
    // bill item. Only after that is the view initialised over the document and set on the bill
    // table, so its first fill already holds the item.
    DemoFrame()
    {
        if (!std::filesystem::is_directory(kDemo + "/系统库")) return;
        CMainFrame::Options o;
        o.rootDir = root.path().toStdString();
        o.libDir = kDemo + "/系统库";
        o.suppDir = kDemo + "/补充";
        o.prompts = &prompts;
        o.splash = false;
        frame = std::make_unique<CMainFrame>(o);
        // A constructor cannot use ASSERT, so a failed OnCreate is recorded with EXPECT and
        // construction goes on.
        EXPECT_TRUE(frame->OnCreate());
        frame->resize(1200, 800);
        frame->show();
        app.InitFolders(kDemo);
        doc.m_env.app = &app;
        doc.m_env.libs = &frame->m_libs;
        doc.m_env.prompts = &prompts;
        doc.LoadDefaultRates();
        auto p = std::make_unique<CWNBFO>();
        p->m_strName = "土建部分";
        p->m_nKind = 1;
        auto i = std::make_unique<CQDXMO>();
        // This is a twelve-character code. The click test relies on its first nine characters,
        // 010101001, naming an entry of the bill catalogue.
        i->m_strCode = "010101001001";
        i->m_strName = "平整场地";
        i->m_nKind = 1;
        // The back pointer is taken before the moves. Moving a unique_ptr keeps the object's
        // address, so both item and part stay valid afterwards.
        i->m_pParentPart = p.get();
        item = i.get();
        p->m_pBillItems.push_back(std::move(i));
        part = p.get();
        doc.m_pPartList.push_back(std::move(p));
        view = std::make_unique<CKORVANTEView>();
        view->OnInitialUpdate(&app, frame.get(), nullptr, &doc);
        view->SelectTable(kTabBill);
        // The panes follow this view. processEvents lets the pending layout and pane updates run
        // before any test inspects the widgets.
        frame->SetPaneView(view.get());
        QApplication::processEvents();
        loaded = true;
    }
    // Detaches the view so the frame holds no pointer to it once members are destroyed. This is
    // skipped when construction stopped early and frame is null.
    ~DemoFrame()
    {
        if (frame) frame->SetPaneView(nullptr);
    }

    // Shows the pane with this id and lets events run so its tree is built and laid out. It then
    // returns that tree, which callers check against null.
    CPaneTree* Pane(int id)
    {
        frame->ShowPane(id);
        QApplication::processEvents();
        return frame->PaneTree(id);
    }
};

// This is a macro because GTEST_SKIP has to return from the test body itself.
#define REQUIRE_DEMO(f) \
    if (!(f).loaded) GTEST_SKIP() << "no demo folder at " KV_DEMO_DIR

// Walks every item in pre-order, whether expanded or not, and returns the first one the predicate
// accepts, or null when none does.
QTreeWidgetItem* FindItem(CPaneTree* tree, const std::function<bool(QTreeWidgetItem*)>& match)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (match(*it)) return *it;
    return nullptr;
}

// Scrolls first, because IconRect and LabelRect are viewport coordinates and an item off screen
// would take no click. The click lands at the centre of whichever rect icon selects.
void ClickAt(CPaneTree* tree, QTreeWidgetItem* item, bool icon)
{
    tree->scrollToItem(item);
    QApplication::processEvents();
    const QRect r = icon ? tree->IconRect(item) : tree->LabelRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

TEST(PaneTrees, AQuotaTicksByItsIconAndALabelClickOnlySelects)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    CPaneTree* tree = f.Pane(32773);
    ASSERT_NE(tree, nullptr);
    // The first item in tree order with image 3 is used. One icon click turns it to 8 and a second
    // turns it back to 3. A label click then selects the item and leaves the image at 3.
    QTreeWidgetItem* quota = FindItem(tree, [&](QTreeWidgetItem* i) { return CPaneTree::ItemImage(i) == 3; });
    ASSERT_NE(quota, nullptr);
    ClickAt(tree, quota, true);
    EXPECT_EQ(CPaneTree::ItemImage(quota), 8);
    ClickAt(tree, quota, true);
    EXPECT_EQ(CPaneTree::ItemImage(quota), 3);
    ClickAt(tree, quota, false);
    EXPECT_EQ(CPaneTree::ItemImage(quota), 3);
    EXPECT_TRUE(quota->isSelected());
    // Tips: the icon's by its speciality, the label's, none once ticked.
    EXPECT_EQ(tree->TipAt(tree->IconRect(quota).center()).toStdString(), "安装工程,单击这里选中该清单项目!");
    EXPECT_EQ(tree->TipAt(tree->LabelRect(quota).center()).toStdString(), "单击左边图标,决定是否选择该清单项目!");
    // This ticks through the tree's own call rather than the mouse, to check that the icon tip
    // disappears once the item is ticked.
    tree->ToggleTick(quota);
    EXPECT_TRUE(tree->TipAt(tree->IconRect(quota).center()).isEmpty());
    // A chapter never ticks.
    QTreeWidgetItem* chapter = FindItem(tree, [](QTreeWidgetItem* i) { return CPaneTree::ItemImage(i) == 7; });
    ASSERT_NE(chapter, nullptr);
    tree->ToggleTick(chapter);
    EXPECT_EQ(CPaneTree::ItemImage(chapter), 7);
}

TEST(PaneTrees, AMaterialTogglesButACategoryDoesNotAndTheSemiFinishedTreeNeverDrags)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    CPaneTree* tree = f.Pane(32774);
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* material = FindItem(tree, [](QTreeWidgetItem* i) { return CPaneTree::ItemImage(i) == 1; });
    QTreeWidgetItem* category = FindItem(tree, [](QTreeWidgetItem* i) { return CPaneTree::ItemImage(i) == 3; });
    ASSERT_TRUE(material && category);
    EXPECT_EQ(tree->TipAt(tree->IconRect(material).center()).toStdString(), "材料,单击这里选中该材料项目!");
    ClickAt(tree, material, true);
    EXPECT_EQ(CPaneTree::ItemImage(material), 2);
    ClickAt(tree, material, true);
    EXPECT_EQ(CPaneTree::ItemImage(material), 1);
    ClickAt(tree, category, true);
    EXPECT_EQ(CPaneTree::ItemImage(category), 3);
    CPaneTree* semi = f.Pane(32784);
    ASSERT_NE(semi, nullptr);
    EXPECT_FALSE(semi->dragEnabled());
    EXPECT_EQ(semi->TipAt(semi->LabelRect(semi->topLevelItem(0)).center()).toStdString(),
              "单击左边图标,决定是否选择该半成品项目!");
}

TEST(PaneTrees, TickedQuotasDropInTreeOrderAndOnlyThoseInsertedAreUnticked)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    CPaneTree* tree = f.Pane(32773);
    ASSERT_NE(tree, nullptr);
    std::vector<QTreeWidgetItem*> quotas;
    // Takes the first three leaves in tree order whose image lies between 1 and 6. The childCount
    // test keeps out any item that has children.
    for (QTreeWidgetItemIterator it(tree); *it && quotas.size() < 3; ++it)
        if (CPaneTree::ItemImage(*it) >= 1 && CPaneTree::ItemImage(*it) <= 6 && (*it)->childCount() == 0)
            quotas.push_back(*it);
    ASSERT_EQ(quotas.size(), 3u);
    // The items are ticked last-first, so the order of the dropped quotas has to come from the
    // tree and not from the order of ticking.
    for (auto it = quotas.rbegin(); it != quotas.rend(); ++it) tree->ToggleTick(*it);
    CXTGridCtrl& grid = f.view->Grid();
    // Refused on the heading row: the ticks stay.
    grid.SetFocusCell(0, 1);
    EXPECT_TRUE(tree->DropOn(grid).inserted.empty());
    EXPECT_EQ(tree->TickedItems().size(), 3u);
    // The refusal reaches the user through the prompts as the grid's kChooseTargetRow text.
    EXPECT_EQ(f.prompts.messages.back(), CXTGridCtrl::kChooseTargetRow);
    // Focus is on the bill item's row. The three quotas must become its quota items in the same
    // order the quotas vector holds them.
    grid.SetFocusCell(grid.FindRecordRow(f.item), 1);
    EXPECT_EQ(tree->DropOn(grid).inserted.size(), 3u);
    EXPECT_TRUE(tree->TickedItems().empty());
    ASSERT_EQ(f.item->m_pQuotaItems.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(f.item->m_pQuotaItems[i]->m_strCode, static_cast<const CMLO*>(CPaneTree::ItemData(quotas[i]))->m_strCode);
    // The viewport of the view's scroll area maps back to this grid, which is how a drop on that
    // widget finds its target.
    EXPECT_EQ(CPaneTree::GridOfDropTarget(f.view->findChild<QAbstractScrollArea*>()->viewport()), &grid);
}

TEST(PaneTrees, AClickedBillItemFillsTheGuideAndTheDialogBar)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    // The first bill item of the catalogue with a guide holding work contents.
    const CMLO* bill = nullptr;
    // probe is overwritten on every read, so after the break it holds the guide of the chosen
    // entry. It is only used when bill is non-null.
    CQDO probe;
    for (const auto& [code, node] : f.frame->m_libs.m_mapBillCatalogue)
        if ((node->m_nKind & 1) && f.frame->m_libs.ReadBillGuideAt(node->m_nOffset, probe) &&
            probe.m_pWorkContents.size() >= 2 && !probe.m_pWorkContents[0]->m_arrLines.empty() &&
            !probe.m_pWorkContents[1]->m_arrLines.empty()) {
            bill = node;
            break;
        }
    if (!bill) GTEST_SKIP() << "the demo guide has no entry with two work contents";
    f.frame->ShowBillGuide(bill->m_strCode, "点击的清单");
    CBillGuidePaneTree* guide = f.frame->m_wndBillGuideTree;
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->topLevelItem(0)->text(0).toStdString(), probe.m_strName);
    // The expected features come from BuildGuideView over the same probe, so the bar is compared
    // with what that function builds rather than with fixed text.
    const GuideView shown = BuildGuideView(probe, f.frame->m_libs);
    QListWidget* features = f.frame->m_wndGuideBar->FeatureList();
    ASSERT_EQ(features->count(), static_cast<int>(shown.features.size()));
    for (int i = 0; i < features->count(); ++i)
        EXPECT_EQ(features->item(i)->text().toStdString(), shown.features[static_cast<std::size_t>(i)]);
    EXPECT_EQ(f.frame->m_wndGuideBar->RuleEdit()->toPlainText().toStdString(), probe.m_strRule);
    // One code under each of the first two work contents, dropped on the bill item.
    QTreeWidgetItem* root = guide->topLevelItem(0);
    // The second content's code is ticked before the first's. The drop still inserts the first
    // content's code first, following tree order.
    guide->ToggleTick(root->child(1)->child(0));
    guide->ToggleTick(root->child(0)->child(0));
    CXTGridCtrl& grid = f.view->Grid();
    grid.SetFocusCell(grid.FindRecordRow(f.item), 1);
    EXPECT_EQ(guide->DropOn(grid).inserted.size(), 2u);
    ASSERT_EQ(f.item->m_pQuotaItems.size(), 2u);
    EXPECT_EQ(f.item->m_pQuotaItems[0]->m_strCode, probe.m_pWorkContents[0]->m_arrLines[0]);
    EXPECT_EQ(f.item->m_pQuotaItems[1]->m_strCode, probe.m_pWorkContents[1]->m_arrLines[0]);
    EXPECT_TRUE(guide->TickedItems().empty());
    // An unknown code: the root with the clicked name, nothing else.
    f.frame->ShowBillGuide("999999999", "无此清单");
    EXPECT_EQ(guide->topLevelItem(0)->text(0).toStdString(), "无此清单");
    EXPECT_EQ(guide->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(f.frame->m_wndGuideBar->FeatureList()->count(), 0);
}

// A click on a bill row whose code has twelve characters shows the guide of
// its first nine.
TEST(PaneTrees, AClickedTwelveCharacterBillCodeShowsTheGuideOfItsFirstNine)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    // The fixture's item code 010101001001, cut to nine characters, gives 010101001. The test
    // skips when the demo catalogue has no such entry.
    const auto node = f.frame->m_libs.m_mapBillCatalogue.find("010101001");
    if (node == f.frame->m_libs.m_mapBillCatalogue.end()) GTEST_SKIP() << "the demo has no bill 010101001";
    CQDO probe;
    ASSERT_TRUE(f.frame->m_libs.ReadBillGuideAt(node->second->m_nOffset, probe));
    CXTGridCtrl& grid = f.view->Grid();
    GridRect rect;
    ASSERT_TRUE(grid.GetCellRect(grid.FindRecordRow(f.item), 2, rect));
    // Clicks the centre of column 2 on the item's row through the grid's own button handler, as a
    // real mouse press would.
    grid.LButtonDown({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    CBillGuidePaneTree* guide = f.frame->m_wndBillGuideTree;
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GuideEntry()->m_strCode, "010101001");
    EXPECT_EQ(guide->topLevelItem(0)->text(0).toStdString(), probe.m_strName);
    EXPECT_EQ(guide->topLevelItem(0)->childCount(), static_cast<int>(probe.m_pWorkContents.size()));
}

// These library windows show nothing. The quota library empties the children of dlg.m_pRoot, so
// the pane has to drop items whose nodes are gone.
struct DeletingWindows : ILibraryWindows {
    void RunQuotaLibrary(CQuotaLibDlg& dlg) override { dlg.m_pRoot->m_pChildren.clear(); }
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
};

TEST(PaneTrees, ATickedNodeDeletedByALibraryWindowIsGoneFromThePane)
{
    // Builds its own frame over an empty temporary folder and fills the quota catalogue by hand:
    // three branches, each holding one quota coded 3-1 and named after its branch.
    QTemporaryDir root;
    ScriptedPrompts prompts;
    CMainFrame::Options o;
    o.rootDir = root.path().toStdString();
    o.libDir = (root.path() + "/系统库").toStdString();
    o.suppDir = (root.path() + "/补充").toStdString();
    o.prompts = &prompts;
    o.splash = false;
    CMainFrame frame(o);
    CMLO* catalogue = frame.m_libs.m_pQuotaCatalogue.get();
    catalogue->m_strName = "定额库";
    for (const char* name : {"土建", "装饰", "安装"}) {
        auto branch = std::make_unique<CMLO>();
        branch->m_strName = name;
        auto q = std::make_unique<CMLO>();
        q->m_nKind = 8 | 3;
        q->m_strCode = "3-1";
        q->m_strName = name;
        branch->m_pChildren.push_back(std::move(q));
        catalogue->m_pChildren.push_back(std::move(branch));
    }
    ASSERT_TRUE(frame.OnCreate());
    frame.show();
    QApplication::processEvents();
    DeletingWindows windows;
    frame.m_pLibraryWindows = &windows;
    frame.ShowPane(32773);
    CPaneTree* pane = frame.PaneTree(32773);
    ASSERT_NE(pane, nullptr);
    // Every item is toggled, branches included. The count of three shows that only the three
    // quotas took a tick.
    for (QTreeWidgetItemIterator it(pane); *it; ++it) pane->ToggleTick(*it);
    ASSERT_EQ(pane->TickedItems().size(), 3u);
    frame.Action(32795)->trigger();  // 安装定额库 deletes its quota
    EXPECT_TRUE(pane->TickedItems().empty());
    // No item left in the pane points at a removed node, and the third branch has lost its only
    // child.
    for (QTreeWidgetItemIterator it(pane); *it; ++it)
        EXPECT_NE(CPaneTree::ItemData(*it), nullptr);
    EXPECT_EQ(pane->topLevelItem(0)->child(2)->childCount(), 0);
}

}  // namespace

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app_test_support.h"
#include "libraries/material_quote_dlg.h"
#include "libraries/new_material_dlg.h"
#include "libraries/widgets/material_dialog_views.h"
#include "platform/widgets/grid_view.h"

namespace {

// The Qt dialog: typing a new code and pressing 确定 adds the material to the
// project, whose pane lists it, and hands code, price and category back.
TEST(MaterialDialogs, TheNewMaterialDialogAddsToTheProjectPane)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    // Raised to one for this test and lowered to zero again at its end.
    f.frame->m_libs.m_nDocCount = 1;
    CPaneTree* pane = f.Pane(32780);
    ASSERT_NE(pane, nullptr);
    IMainFrameServices::NewMaterial added;
    bool ok = false;
    {
        // ModalDriver runs this script on the modal dialog that AddNewMaterial opens. The code is
        // typed key by key, the price field shows 0.00 before it is set to 45.5, and button1120
        // confirms the dialog.
        ModalDriver driver({[](QWidget* w) {
            auto* code = w->findChild<QLineEdit*>("edit1011");
            ASSERT_NE(code, nullptr);
            code->setFocus();
            QTest::keyClicks(code, "800123");
            EXPECT_EQ(w->findChild<QLineEdit*>("edit1019")->text(), "0.00");
            w->findChild<QLineEdit*>("edit1016")->setText("防水卷材");
            w->findChild<QLineEdit*>("edit1019")->setText("45.5");
            w->findChild<QPushButton*>("button1120")->click();
        }});
        // The driver belongs to this block, so it is gone once the modal call has returned.
        ok = f.frame->AddNewMaterial(f.doc, &added);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(added.code, "800123");
    EXPECT_EQ(added.price, 45.5);
    EXPECT_EQ(added.category, "材料");
    // The pane's first top-level item has one child per supplementary material of the document.
    // One of those children must read code then name: 800123防水卷材.
    ASSERT_EQ(pane->topLevelItem(0)->childCount(), static_cast<int>(f.doc.m_pSuppMaterialList.size()));
    bool listed = false;
    for (int i = 0; i < pane->topLevelItem(0)->childCount(); ++i)
        listed = listed || pane->topLevelItem(0)->child(i)->text(0) == QStringLiteral("800123防水卷材");
    EXPECT_TRUE(listed);
    f.frame->m_libs.m_nDocCount = 0;
}

// These windows run the quotation dialog without showing it: OnInitDialog first, then the quote
// script if one is set. A new material is always declined.
struct ScriptedMaterialWindows : ILibraryWindows {
    std::function<void(CMaterialQuoteDlg&)> quote;
    void RunQuotaLibrary(CQuotaLibDlg&) override {}
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
    bool RunNewMaterial(CNewMaterialDlg&) override { return false; }
    void RunMaterialQuote(CMaterialQuoteDlg& dlg) override
    {
        dlg.OnInitDialog();
        if (quote) quote(dlg);
    }
};

TEST(MaterialDialogs, OwnPricesRunTheQuotationAndRebuildThePriceMap)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    ScriptedMaterialWindows windows;
    f.frame->m_pLibraryWindows = &windows;
    // Adds a row coded X1 to the dialog's list. After EditOwnMaterialPrices returns,
    // m_mapOwnPrices must hold that code.
    windows.quote = [](CMaterialQuoteDlg& dlg) {
        auto r = std::make_unique<CXCLO>();
        r->m_strCode = "X1";
        dlg.m_list.push_back(std::move(r));
    };
    EXPECT_TRUE(f.frame->EditOwnMaterialPrices(f.doc));
    EXPECT_EQ(f.doc.m_mapOwnPrices.count("X1"), 1u);
    // Cleared before the test ends, because windows is a local declared after f and is destroyed
    // before it.
    f.frame->m_pLibraryWindows = nullptr;
}

// The Qt window: its buttons in order, Enter does not close it, 退出 does.
TEST(MaterialDialogs, TheQuotationWindowShowsItsButtonsAndGrid)
{
    DemoFrame f;
    REQUIRE_DEMO(f);
    auto r = std::make_unique<CXCLO>();
    r->m_strCode = "04001";
    r->m_dPrice = 3;
    // The document gets an own price of 3 for 04001 before the dialog is built over it.
    f.doc.m_pOwnPriceList.push_back(std::move(r));
    ScriptedPrompts prompts;
    // The dialog gets its own prompts, the frame, the document and the temporary root.
    // CMaterialQuoteView then wraps it and shows dlg.m_grid as its grid.
    CMaterialQuoteDlg dlg(prompts, *f.frame, f.doc, f.root.path().toStdString());
    dlg.OnInitDialog();
    CMaterialQuoteView view(dlg);
    view.show();
    QStringList texts;
    for (const char* name : {"button1070", "button1068", "button1065", "button1066", "button1067", "button2"})
        texts << view.findChild<QPushButton*>(name)->text();
    EXPECT_EQ(texts, (QStringList{"打开", "保存", "替换", "增加", "删除", "退出"}));
    EXPECT_EQ(view.GridView()->Grid(), &dlg.m_grid);
    // Return must leave the window open. Only button2, 退出, closes it, and it closes with an
    // Accepted result.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());
    view.findChild<QPushButton*>("button2")->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
}

}  // namespace

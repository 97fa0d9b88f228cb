// The quota library dialogs offscreen over a copy of the demo libraries: Enter
// does nothing, Escape and the close box are 返回, the quota window's content
// grid takes no typing, the tree follows the window, and a picture of the find
// dialog for the eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <filesystem>

#include "libraries/quota_windows.h"
#include "libraries/widgets/lib_window_view.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"
#include "demo_dialogs_fixture.h"
#include "platform/widgets/grid_view.h"

namespace {

namespace fs = std::filesystem;

struct Demo : dialogs_fixture::Demo {
    Demo() : dialogs_fixture::Demo("quota_dialogs") {}
};

TEST(QuotaDialogs, EnterDoesNothingAndEscapeReturns)
{
    Demo demo;
    // The fixture sets ok to false when it has no demo folder to work on, and then the test is
    // skipped rather than failed.
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    CQuotaLibDlg dlg(demo.prompts, demo.libs);
    // The speciality and its branch are set before the view is made, so the view's tree is built
    // from this branch; it should have a single top item.
    dlg.m_nSpeciality = 3;
    dlg.m_pRoot = SpecialityBranch(*demo.libs.m_pQuotaCatalogue, 3);
    auto view = MakeQuotaLibDialog(dlg, nullptr);
    view->show();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(dlg.IsClosed());

    // The tree view follows the window's tree, and a click on an item selects it there.
    auto* tree = view->findChild<CLibTreeView*>(QStringLiteral("tree1041"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // This takes a node two levels below the branch root: the first child of its first child.
    CMLO* quotaNode = dlg.m_pRoot->m_pChildren[0]->m_pChildren[0].get();
    // The node is mapped to the window's item and then to the view's item, so selecting it in the
    // view must set m_pCurNode on the window.
    tree->setCurrentItem(tree->ItemOf(dlg.ItemOfNode(quotaNode)));
    EXPECT_EQ(dlg.m_pCurNode, quotaNode);
    auto* code = view->findChild<QLineEdit*>(QStringLiteral("edit1011"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text().toStdString(), quotaNode->m_strCode);
    EXPECT_GT(dlg.m_pContentGrid->GetRowCount(), 1);
    // Column 5 of the first content row must refuse typing.
    EXPECT_FALSE(dlg.m_pContentGrid->IsCellEditable(1, 5));

    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.IsClosed());
    EXPECT_FALSE(view->isVisible());
    // Neither key raised any prompt.
    EXPECT_TRUE(demo.prompts.messages.empty());
}

TEST(QuotaDialogs, TheCloseBoxRunsReturnAndTheFindDialogHandsBackItsCode)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    CProvQuotaLibDlg prov(demo.prompts, demo.libs);
    prov.m_nSpeciality = 4;
    prov.m_pRoot = SpecialityBranch(*demo.libs.m_pProvQuotaCatalogue, 4);
    auto provView = MakeProvQuotaLibDialog(prov, nullptr);
    provView->show();
    // close() goes the same way as the close box, so the window must report itself closed.
    provView->close();
    EXPECT_TRUE(prov.IsClosed());

    CFindQuotaDlg find(demo.prompts, demo.libs);
    auto view = MakeFindQuotaDialog(find, nullptr);
    view->show();
    auto* civil = view->findChild<QRadioButton*>(QStringLiteral("radio1125"));
    ASSERT_NE(civil, nullptr);
    EXPECT_TRUE(civil->isChecked());
    // The civil radio starts checked, and clicking radio1127 switches the speciality to 3.
    view->findChild<QRadioButton*>(QStringLiteral("radio1127"))->click();
    EXPECT_EQ(find.m_nSpeciality, 3);
    // Selecting the tree's root fills the list grid before the picture is taken.
    find.m_pTree->SelectItem(find.m_pTree->GetRootItem());
    ASSERT_GT(find.m_pListGrid->GetRowCount(), 1);
    const QImage picture = view->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    // The picture is saved to the temp folder for a person to look at, and nothing compares it.
    picture.save(QDir::temp().filePath(QStringLiteral("kv_find_quota_dialog.png")));

    view->findChild<QLineEdit*>(QStringLiteral("edit1011"))->setText(QStringLiteral("301001"));
    // Clicking button1124 hands back Ok with the typed code and hides the dialog.
    view->findChild<QPushButton*>(QStringLiteral("button1124"))->click();
    EXPECT_EQ(find.Result(), IPrompts::Ok);
    EXPECT_EQ(find.m_strCode, "301001");
    EXPECT_FALSE(view->isVisible());
}

}  // namespace

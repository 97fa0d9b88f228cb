// The material and semi-finished dialogs and the combined queries offscreen
// over a copy of the demo libraries: the fields beyond the shared ones reach
// the window, Enter confirms in the pickers and does nothing in the library
// windows, the picker use of 材料库 cannot edit, and pictures for the eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>

#include "libraries/combined_query_dlg.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "libraries/widgets/material_views.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"
#include "demo_dialogs_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test copies the demo folder under its own tag; every test here skips when the copy or load
// failed.
struct Demo : dialogs_fixture::Demo {
    Demo() : dialogs_fixture::Demo("material_dialogs") {}
};

// Saves a picture of a dialog in the temporary folder.
void Picture(QWidget& w, const char* name)
{
    // Shown and events processed before grabbing, so the picture holds the laid-out window; a null
    // image fails the test.
    w.show();
    QApplication::processEvents();
    const QImage picture = w.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    picture.save(QDir::temp().filePath(QString::fromLatin1(name)));
}

}  // namespace

TEST(MaterialDialogs, FindMaterialTakesTheSpecFieldAndEnterConfirms)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    // dlg holds the state and the view is built over it, so results are read from dlg while clicks
    // and keys go to the view.
    CFindMaterialDlg dlg(demo.prompts, demo.libs);
    dlg.m_pRoot = demo.libs.m_pMaterialRoot.get();
    auto view = MakeFindMaterialDialog(dlg, nullptr);
    // Ticking check1013 with text in edit1014 makes the spec a criterion; button1010 runs the
    // search, which the test expects to yield three grid rows.
    view->findChild<QCheckBox*>("check1013")->setChecked(true);
    view->findChild<QLineEdit*>("edit1014")->setText("5~40");
    view->findChild<QPushButton*>("button1010")->click();
    EXPECT_EQ(dlg.m_bSpecCriterion, 1);
    EXPECT_EQ(dlg.m_pGrid->GetRowCount(), 3);  // 碎石 and 砾石 5~40mm
    // Selecting a tree node puts that node's code into edit1011.
    dlg.m_pTree->SelectItem(dlg.ItemOfNode(demo.libs.m_mapMaterials.at("0400002")));
    EXPECT_EQ(view->findChild<QLineEdit*>("edit1011")->text(), QStringLiteral("0400002"));
    Picture(*view, "kv_find_material_dialog.png");
    auto* code = view->findChild<QLineEdit*>("edit1011");
    code->setText("0100001");
    code->setFocus();
    // Return confirms with the code typed in edit1011, not the selected node's: result Ok,
    // m_strCode 0100001, window hidden.
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(dlg.Result(), IPrompts::Ok);
    EXPECT_EQ(dlg.m_strCode, "0100001");
    EXPECT_FALSE(view->isVisible());
}

TEST(MaterialDialogs, TheLibraryWindowIgnoresEnterAndItsPickerUseCannotEdit)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    // With m_bSaveOnClose set the add, delete and modify buttons are enabled; with it clear, the
    // picker use, they are disabled.
    for (int save : {1, 0}) {
        CMaterialLibDlg dlg(demo.prompts, demo.libs);
        dlg.m_pRoot = demo.libs.m_pMaterialRoot.get();
        dlg.m_bSaveOnClose = save;
        auto view = MakeMaterialLibDialog(dlg, nullptr);
        for (int id : {matcmd::kAdd, matcmd::kDelete, matcmd::kModify})
            EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("button%1").arg(id))->isEnabled(), save == 1);
        dlg.m_pTree->SelectItem(dlg.ItemOfNode(demo.libs.m_mapMaterials.at("04")));
        if (save) Picture(*view, "kv_material_lib_dialog.png");
        view->show();
        // In both uses Return in edit1016 leaves the window open.
        QTest::keyClick(view->findChild<QLineEdit*>("edit1016"), Qt::Key_Return);
        EXPECT_FALSE(dlg.IsClosed());
    }
}

TEST(MaterialDialogs, SemiFinishedWindowAndTheCombinedQueriesShowTheirGrids)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    {
        CSemiFinishedLibDlg dlg(demo.prompts, demo.libs);
        // The semi-finished window is handed the catalogue root, the code map and the product list
        // before it is built.
        dlg.m_pRoot = demo.libs.m_pSemiFinishedCatalogue.get();
        dlg.m_pCodeMap = &demo.libs.m_mapSemiFinished;
        dlg.m_pProductList = &demo.libs.m_pSemiFinishedLib;
        auto view = MakeSemiFinishedLibDialog(dlg, nullptr);
        // Selecting the root's first child fills the part grid with more than one row.
        dlg.m_pTree->SelectItem(dlg.m_pTree->GetRootItem()->children[0].get());
        EXPECT_GT(dlg.m_pPartGrid->GetRowCount(), 1);
        Picture(*view, "kv_semi_finished_dialog.png");
    }
    CKORVANTEDoc doc;
    CMaterialPickDlg pick(demo.prompts, demo.libs);
    pick.m_pDoc = &doc;
    auto view = MakeMaterialPickDialog(pick, nullptr);
    view->findChild<QCheckBox*>("check1110")->setChecked(true);
    view->findChild<QLineEdit*>("edit1016")->setText("水泥");
    view->findChild<QPushButton*>("button1010")->click();
    ASSERT_GT(pick.m_grid.GetRowCount(), 2);
    EXPECT_EQ(pick.m_bNameCriterion, 1);
    auto* cell = dynamic_cast<CPickGridCellCheck*>(pick.m_grid.GetCell(2, 1));
    ASSERT_NE(cell, nullptr);
    // Ticks row 2 both in its check cell and in the record held as item data of row 2, column 0;
    // the test then expects Ticked() to hold exactly one entry.
    cell->m_nCheck = 1;
    MarkPickRecord(pick.m_grid.GetItemData(2, 0), true);
    Picture(*view, "kv_material_pick_dialog.png");
    // Unlike the library window, Return in the picker confirms with result Ok.
    QTest::keyClick(view->findChild<QLineEdit*>("edit1016"), Qt::Key_Return);
    EXPECT_EQ(pick.Result(), IPrompts::Ok);
    EXPECT_EQ(pick.Ticked().size(), 1u);
}

TEST(MaterialDialogs, WindowsOverALibraryNotReadWholeOfferNoEdit)
{
    Demo demo;
    if (!demo.ok) GTEST_SKIP() << "no demo folder";
    for (const char* file : {"WNCLML.MLL", "WNHL.MLL"}) {
        const fs::path path = demo.dir / "系统库" / file;
        // Cutting the last two bytes off each file leaves them not fully readable, and LoadAll is
        // run again over them.
        std::filesystem::resize_file(path, fs::file_size(path) - 2);
    }
    demo.libs.LoadAll();
    {
        CMaterialLibDlg dlg(demo.prompts, demo.libs);
        dlg.m_pRoot = demo.libs.m_pMaterialRoot.get();
        auto view = MakeMaterialLibDialog(dlg, nullptr);
        // With the libraries not read whole, the edit buttons are disabled even though
        // m_bSaveOnClose was not cleared.
        for (int id : {matcmd::kAdd, matcmd::kDelete, matcmd::kModify})
            EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("button%1").arg(id))->isEnabled());
    }
    {
        CSemiFinishedLibDlg dlg(demo.prompts, demo.libs);
        dlg.m_pRoot = demo.libs.m_pSemiFinishedCatalogue.get();
        dlg.m_pCodeMap = &demo.libs.m_mapSemiFinished;
        dlg.m_pProductList = &demo.libs.m_pSemiFinishedLib;
        auto view = MakeSemiFinishedLibDialog(dlg, nullptr);
        for (int id : {semicmd::kAdd, semicmd::kDelete, semicmd::kModify})
            EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("button%1").arg(id))->isEnabled());
        // The combined find stays enabled, since it only reads.
        EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("button%1").arg(semicmd::kCombinedFind))->isEnabled());
    }
    // Exactly two messages, the first naming WNCLML.MLL and the second WNHL.MLL.
    ASSERT_EQ(demo.prompts.messages.size(), 2u);
    EXPECT_NE(demo.prompts.messages[0].find("WNCLML.MLL"), std::string::npos);
    EXPECT_NE(demo.prompts.messages[1].find("WNHL.MLL"), std::string::npos);
}

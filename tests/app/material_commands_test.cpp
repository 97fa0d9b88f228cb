// 材料库 and 半成品库 from the main window, the pickers it offers the project
// windows, and the panes filled again after the windows close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTreeWidgetItemIterator>

#include "app/command_ids.h"
#include "app/mainframe.h"
#include "app_test_support.h"
#include "libraries/combined_query_dlg.h"
#include "libraries/library_commands.h"
#include "libraries/material_lib_dlg.h"
#include "libraries/semi_finished_lib_dlg.h"
#include "libraries/widgets/pane_trees.h"
#include "model/project_doc.h"

namespace {

// Records each library window the main frame opens and gives the pickers fixed answers: code
// 0400001 from the find window, and one material X1 from the pick window.
struct MaterialWindows : ILibraryWindows {
    std::vector<std::string> opened;
    void RunQuotaLibrary(CQuotaLibDlg&) override {}
    void RunProvQuotaLibrary(CProvQuotaLibDlg&) override {}
    void RunMaterialLibrary(CMaterialLibDlg& dlg) override
    {
        // For the 材料库 command, m_bSaveOnClose is 1, as the test expects "material 1".
        opened.push_back("material " + std::to_string(dlg.m_bSaveOnClose));
        // The window deletes a group before it closes: the pane must not keep it.
        dlg.m_pRoot->m_pChildren.clear();
        dlg.OnCancel();
    }
    void RunSemiFinishedLibrary(CSemiFinishedLibDlg& dlg) override
    {
        opened.push_back("semi " + dlg.m_pRoot->m_strName);
        dlg.OnCancel();
    }
    int RunFindMaterial(CFindMaterialDlg& dlg) override
    {
        dlg.m_strCode = "0400001";
        return IPrompts::Ok;
    }
    int RunMaterialPick(CMaterialPickDlg& dlg) override
    {
        auto m = std::make_unique<CXCLO>();
        m->m_strCode = "X1";
        m->m_nKind = 1;
        dlg.m_pResults.push_back(std::move(m));
        return IPrompts::Ok;
    }
};

// Counts every item at every depth, root included.
int PaneItems(CPaneTree* pane)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(pane); *it; ++it) ++n;
    return n;
}

}  // namespace

TEST(MainFrameMaterials, LibraryCommandsOpenTheirWindowsAndThePanesFollow)
{
    ShownMainFrame f;
    CCLMLO& root = *f.frame->m_libs.m_pMaterialRoot;
    root.m_strName = "材料库";
    auto group = std::make_unique<CCLMLO>();
    group->m_strCode = "04";
    group->m_strName = "砂石";
    root.m_pChildren.push_back(std::move(group));
    MaterialWindows windows;
    f.frame->m_pLibraryWindows = &windows;
    f.frame->ShowPane(cmd::kPaneMaterial);
    QApplication::processEvents();
    CPaneTree* pane = f.frame->PaneTree(cmd::kPaneMaterial);
    ASSERT_NE(pane, nullptr);
    // Root plus the one group 砂石.
    EXPECT_EQ(PaneItems(pane), 2);

    QAction* material = f.frame->Action(cmd::kMaterialLibrary);
    QAction* semi = f.frame->Action(cmd::kSemiFinishedLibrary);
    ASSERT_TRUE(material && semi);
    EXPECT_TRUE(material->isEnabled());
    EXPECT_TRUE(semi->isEnabled());
    material->trigger();
    semi->trigger();
    EXPECT_EQ(windows.opened.size(), 2u);
    EXPECT_EQ(windows.opened[0], "material 1");
    // Only the root is left, because the material window emptied the catalogue before it closed.
    EXPECT_EQ(PaneItems(pane), 1);

    std::string code;
    // PickMaterial hands back the code the find window set.
    EXPECT_TRUE(f.frame->PickMaterial(&code));
    EXPECT_EQ(code, "0400001");
    CKORVANTEDoc doc;
    // PickMaterials returns the codes of the picked results, here X1.
    EXPECT_EQ(f.frame->PickMaterials(doc), std::vector<std::string>{"X1"});
    EXPECT_TRUE(f.frame->PickQuotas(doc).empty());
}

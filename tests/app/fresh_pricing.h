// What the window tests hold a project's windows against: a copy of the demo
// start-up folder to work in, a catalogue price changed and saved in 材料库,
// and a project file priced as price_project prices it, with the libraries of
// a start-up folder as they are on disk.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "../pricing/project_rows.h"
#include "libraries/material_lib_dlg.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "pricing/headless_frame.h"
#include "pricing/xt_grid.h"

// A fresh copy of the demo folder under the temporary folder, named by `tag`
// and the process; empty when the build wrote no demo folder or the copy failed.
inline std::filesystem::path CopyDemoFolder(const std::string& tag)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(root, ec);
    if (!fs::is_directory(fs::path(KV_DEMO_DIR) / "系统库", ec)) return {};
    fs::copy(KV_DEMO_DIR, root, fs::copy_options::recursive, ec);
    return ec ? fs::path() : root;
}

// 材料库 as the person uses it to change one catalogue price: the material
// chosen in the tree, the price typed, 修改, then 返回, which saves.
inline void ChangeCataloguePrice(CMaterialLibDlg& dlg, const std::string& code, const std::string& price)
{
    dlg.OnInitDialog();
    CCLMLO* node = dlg.m_pFrame->m_mapMaterials.at(code);
    dlg.m_pTree->SelectItem(dlg.ItemOfNode(node));
    dlg.m_strPrice = price;
    dlg.OnModify();
    dlg.OnCancel();
}

struct FreshPricing {
    CKORVANTEApp app;
    HeadlessFrame frame;
    CKORVANTEDoc doc;
    CXTGridCtrl grid;

    FreshPricing(const std::filesystem::path& root, const std::filesystem::path& file)
    {
        app.InitFolders(root.string());
        frame.libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
        frame.libs.LoadAll();
        doc.m_env.app = &app;
        doc.m_env.libs = &frame.libs;
        std::string error;
        EXPECT_TRUE(doc.LoadFile(file.string(), &error)) << error;
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
        grid.m_pFrame = &frame;
        grid.RebuildBillCodeMap();
        grid.RecalculateProject();
        grid.CollectMaterialSummaries();
    }
    // The rows of a table as a fresh build shows them.
    std::vector<std::vector<std::string>> Table(int tab)
    {
        grid.m_nCurTab = tab;
        grid.RefreshTable();
        return project_rows::RowTexts(grid);
    }
};

// Library folders for the window tests: a small one written with the model's
// own writers, where a test controls every record, and copies of the demo.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../syslib/syslib_fixture.h"
#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/prompts.h"
#include "platform/raw_file.h"

namespace lib_test {

using namespace syslib_test;

inline std::unique_ptr<CQDDEO> Quota(const std::string& code, const std::string& name,
                                     const std::vector<std::pair<std::string, double>>& lines,
                                     const std::string& category = "安装二类")
{
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = code;
    q->m_strName = name;
    q->m_strUnit = "m";
    q->m_strFeeCategory = category;
    for (const auto& [c, content] : lines) {
        auto l = std::make_unique<CQDZMO>();
        l->m_strCode = c;
        l->m_dContent = content;
        q->m_pSubLines.push_back(std::move(l));
    }
    return q;
}

inline std::unique_ptr<CCLMLO> Material(const std::string& code, double price, const std::string& category,
                                        const std::string& nature = {})
{
    auto m = std::make_unique<CCLMLO>();
    m->m_nKind = CCLMLO::kKindMaterial;
    m->m_strCode = code;
    m->m_strName = "材料" + code;
    m->m_strUnit = "kg";
    m->m_dPrice = price;
    m->m_strCategory = category;
    m->m_strNature = nature;
    return m;
}

// A start-up folder whose 安装 library holds the quotas 3-1 .. 3-4 under the
// chapter 3-01 (a fifth node, 3-9, has no record), a material catalogue and
// no provincial quotas.
struct SmallWorld {
    TempFolder folder;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    std::string libName;

    explicit SmallWorld(std::int32_t version = 10, std::string fileName = "WNAZDE.lib", int count = 4)
        : libName(std::move(fileName))
    {
        OwningList<CQDDEO> quotas;
        quotas.push_back(Quota("3-1", "镀锌钢管安装", {{"00001", 1.5}, {"04001", 2}}));
        quotas.push_back(Quota("3-2", "塑料管安装", {{"00001", 1}}));
        quotas.push_back(Quota("3-3", "阀门安装", {{"04001", 1}}));
        quotas.push_back(Quota("3-4", "土方回填", {{"00001", 2}}));
        RawWriter w;
        w.WriteInt32(version);
        w.WriteInt32(count);
        std::vector<std::int32_t> offsets;
        for (int i = 0; i < count; ++i) {
            offsets.push_back(static_cast<std::int32_t>(w.Position()));
            WriteQuotaLibraryRecord(w, *quotas[static_cast<std::size_t>(i)]);
        }
        WriteBytes(folder.Lib() + "/" + libName, w.Bytes());

        CMLO root;
        root.m_strCode = "DE";
        root.m_strName = "定额库";
        const char* const names[] = {"土建", "装饰", "安装", "市政", "园林", "修缮"};
        for (int s = 1; s <= 6; ++s) AddChild(root, Node(std::to_string(s), names[s - 1]));
        CMLO* install = root.m_pChildren[2].get();
        CMLO* chapter = AddChild(*install, Node("3-01", "给排水工程", 3));
        for (int i = 0; i < count; ++i)
            AddChild(*chapter, Node(quotas[static_cast<std::size_t>(i)]->m_strCode,
                                    quotas[static_cast<std::size_t>(i)]->m_strName, 3 | 8, offsets[static_cast<std::size_t>(i)]));
        AddChild(*chapter, Node("3-9", "无记录的定额", 3 | 8, 8));
        AddChild(*install, Node("3-02", "电气工程", 3));
        syslib_test::WriteCatalogue(folder.Lib() + "/WNDE.MLL", root);

        CCLMLO mroot;
        mroot.m_strCode = "CL";
        mroot.m_pChildren.push_back(Material("00001", 30, "人工"));
        mroot.m_pChildren.push_back(Material("04001", 10, "材料"));
        CArchive ar;
        CodeMap<CCLMLO> scratch;
        ::WriteCatalogue(ar, mroot, scratch);
        WriteArchive(folder.Lib() + "/WNCLML.MLL", ar);
        Load();
    }

    void Load()
    {
        libs.SetFolders(folder.Lib(), folder.Supp());
        libs.LoadAll();
    }

    CMLO& Install() { return *libs.m_pQuotaCatalogue->m_pChildren[2]; }
    CMLO& Chapter() { return *Install().m_pChildren[0]; }
    std::string LibPath() const { return folder.Lib() + "/" + libName; }
    std::string CatPath() const { return folder.Lib() + "/WNDE.MLL"; }
};

// A library window of speciality 3 over the world, opened.
inline std::unique_ptr<CQuotaLibDlg> OpenInstallWindow(SystemLibraries& libs, IPrompts& prompts)
{
    auto dlg = std::make_unique<CQuotaLibDlg>(prompts, libs);
    dlg->m_bSaveOnClose = 1;
    dlg->m_nSpeciality = 3;
    dlg->m_pRoot = SpecialityBranch(*libs.m_pQuotaCatalogue, 3);
    dlg->OnInitDialog();
    return dlg;
}

// Selects the tree item of a node, as a click on it does.
inline void SelectNode(CQuotaWindowBase& w, const CMLO* node) { w.m_pTree->SelectItem(w.ItemOfNode(node)); }

// Puts the list grid's focus on a row, as a click does, and runs the row selection.
inline void ClickRow(CQuotaWindowBase& w, int row)
{
    w.m_pListGrid->SetFocusCell(row, 1);
    w.OnListRowSelected();
}

inline void FocusRow(CQuotaWindowBase& w, int row) { w.m_pListGrid->SetFocusCell(row, 1); }

// The texts of a grid's rows from `first` on, columns joined by '|'.
inline std::vector<std::string> Rows(const CGridCtrl& g, int first = 1)
{
    std::vector<std::string> rows;
    for (int r = first; r < g.GetRowCount(); ++r) {
        std::string line;
        for (int c = 0; c < g.GetColumnCount(); ++c) line += (c ? "|" : "") + g.GetItemText(r, c);
        rows.push_back(line);
    }
    return rows;
}

}  // namespace lib_test

// The quota library window (定额库窗口), the provincial supplementary quota
// window (省补定额库窗口) and the find-quota dialog (查找定额库), without a
// window. They share one base: the catalogue branch of a speciality as a tree,
// the chapters and quotas of a chapter (or the results of 组合查找) in a list
// grid, the lines of the current quota in a content grid, and the commands.
//
// The catalogue nodes are the main frame's own and are edited in place. Each
// window pairs a quota node with its quota by identity when it opens (the first
// quota of the node's code) and keeps the pair through 修改 and 增加, so two new
// quotas never share a row and each node is saved with its own quota's offset.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/lib_tree.h"
#include "libraries/lib_window.h"
#include "model/catalogue_records.h"
#include "model/evaluator.h"
#include "model/quota_records.h"
#include "model/record_base.h"
#include "model/system_libraries.h"
#include "platform/grid.h"

class CQuotaWindowBase;
class CXTGridCtrl;
class SystemLibraries;

// The list grid (control 1040): a click or a key picks the row's chapter or
// quota; the context menu is menu 156.
class CQuotaListGrid : public CGridCtrl {
public:
    explicit CQuotaListGrid(CQuotaWindowBase& owner) : m_owner(owner) {}
    void OnLButtonUp(GridPoint point) override;
    void OnKeyUp(GridKey key) override;
    void OnContextMenu(GridPoint screenPoint) override;

private:
    CQuotaWindowBase& m_owner;
};
class CProvQuotaListGrid : public CQuotaListGrid {
public:
    using CQuotaListGrid::CQuotaListGrid;
};
class CFindQuotaGrid : public CQuotaListGrid {
public:
    using CQuotaListGrid::CQuotaListGrid;
};

// The lines of the current quota (control 1042); read-only in the quota window.
class CQuotaContentGrid : public CGridCtrl {};

// The catalogue branch (control 1041).
class CQuotaLibTree : public CLibTree {
public:
    explicit CQuotaLibTree(CQuotaWindowBase& owner) : m_owner(owner) {}

protected:
    void OnSelChanged(LibTreeItem* item) override;

private:
    CQuotaWindowBase& m_owner;
};
class CProvQuotaLibTree : public CQuotaLibTree {
public:
    using CQuotaLibTree::CQuotaLibTree;
};
class CFindQuotaTree : public CQuotaLibTree {
public:
    using CQuotaLibTree::CQuotaLibTree;
};

class CQuotaWindowBase : public CLibWindowBase {
public:
    // Tree images: 0 the speciality root, 1..6 a quota's node of that
    // speciality, 7 a chapter, 8 the selected item.
    static constexpr int kImageRoot = 0;
    static constexpr int kImageChapter = 7;
    static constexpr int kImageSelected = 8;
    static constexpr std::int32_t kQuotaNodeFlag = 8;

    CQuotaWindowBase(IPrompts& prompts, SystemLibraries& libs);
    ~CQuotaWindowBase() override;

    // ---- members ----
    int m_nSpeciality = 1;
    SystemLibraries* m_pFrame;             // the main frame's libraries
    OwningList<CQDDEO>* m_pQuotas = nullptr;  // the quotas the window edits
    CodeMap<CQDDEO> m_mapQuotas;           // code -> quota, not owning
    CMLO* m_pRoot = nullptr;               // the speciality's catalogue node
    CodeMap<CMLO> m_mapNodes;              // node code -> node, rebuilt with the tree
    std::unique_ptr<CQuotaListGrid> m_pListGrid;
    std::unique_ptr<CGridCtrl> m_pContentGrid;  // none in the find dialog
    std::unique_ptr<CQuotaLibTree> m_pTree;
    OwningList<CQDDEO> m_pResults;         // copies found by 组合查找
    CMLO* m_pCurNode = nullptr;
    CQDDEO* m_pCurQuota = nullptr;
    LibTreeItem* m_hCurItem = nullptr;

    // ---- operations ----
    void FillTree();
    void ResetListGrid();
    int AddQuotaRow(CQDDEO* quota, CMLO* node);
    int AddNodeRow(CMLO* node);
    void ShowQuotaContents();
    // The quota a node stands for (none for a chapter or an unmatched node).
    CQDDEO* QuotaOfNode(const CMLO* node) const;
    // The tree item of a node as the last fill made it.
    LibTreeItem* ItemOfNode(const CMLO* node) const;
    // The list row of a node as the last listing made it (0 when none).
    int ListRowOfNode(const CMLO* node) const;
    // The first quota of the list with the code.
    CQDDEO* FindQuotaByCode(const std::string& code) const;

    // Notifications from the tree and the list grid.
    void OnTreeSelChanged(LibTreeItem* item);
    void OnListRowSelected();
    void OnListContextMenu(GridPoint screenPoint);

    void OnCommand(int id) override;
    // Whether 增加, 删除 and 修改 may change the library: not in a window over
    // a library that was not read whole.
    bool CanEdit() const { return !ViewOnly(); }
    virtual void OnAdd();
    virtual void OnDelete();
    virtual void OnModify();
    virtual void OnCombinedFind();
    // Menu 156 with this window's handlers enabled.
    virtual LibMenu ListMenu() const;

    // The focus row of the list grid when it is a data row with an object.
    int FocusDataRow() const;
    // The real record of a list row: a result row's copy gives the quota it was
    // copied from (none when that quota is gone).
    CQDDEO* RowQuota(int row) const;

protected:
    // Pairs every quota node of the branch with the first quota of its code.
    void PairNodes();
    // The list after a quota was removed: its pairs and result sources go.
    void ForgetQuota(const CQDDEO* quota);
    // Removes a node with its branch from its parent, forgetting their pairs.
    void DeleteNode(CMLO* node);
    // Whether a code is borne by a node of `catalogue` other than `node` or by
    // a quota of the list other than `quota`.
    bool CodeTaken(const std::string& code, const CMLO& catalogue, const CMLO* node,
                   const CQDDEO* quota) const;
    // The whole catalogue the branch belongs to (for the code check).
    virtual const CMLO& Catalogue() const = 0;
    // Called before a quota is deleted (the provincial window clears the main
    // frame's map entries).
    virtual void BeforeQuotaDeleted(CQDDEO* quota) { (void)quota; }
    // Called once catalogue nodes were deleted: the main frame's maps of the
    // catalogue must not keep pointing at them.
    virtual void AfterNodesDeleted() {}
    // Writes a quota row's 单价 cell.
    virtual std::string PriceText(const CQDDEO& quota) const;
    void FillFieldsFromQuota(const CQDDEO* quota);
    void FillFieldsFromNode(const CMLO& node);
    void WriteQuotaRowCells(int row, const CQDDEO& quota, const std::string& price);
    void InsertContentRow(int row, CObject* line);
    // 编号, the material's texts and 含量 of a content row from its line.
    void WriteContentCells(int row);

    std::unordered_map<const CMLO*, CQDDEO*> m_mapNodeQuota;
    std::unordered_map<const CQDDEO*, CQDDEO*> m_mapResultSource;
    std::unordered_map<const CMLO*, LibTreeItem*> m_mapNodeItems;
    std::unordered_map<const CMLO*, int> m_mapNodeRows;
};

// 定额库窗口 (dialog 154).
class CQuotaLibDlg : public CQuotaWindowBase {
public:
    CQuotaLibDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CQuotaLibDlg() override;

    int m_bSaveOnClose = 0;
    OwningList<CQDDEO> m_quotaList;  // the library file's records, as edited
    // False when the speciality's file was not open or not read whole: the
    // window then only shows it, changes nothing and writes nothing.
    bool m_bLibraryRead = false;
    // Whether the last close wrote the library and the catalogue.
    bool m_bSaved = false;

    // Copies the speciality's branch, reads the library and fills the tree
    // (OnInitDialog).
    void OnInitDialog();
    bool LoadLibrary();
    // Writes the library file and the catalogue as a pair (once the window
    // has opened, only those of the two it changed). False (with the message
    // shown) when they could not be written.
    bool SaveLibrary();
    // 返回: saves what the window changed; a failed save asks whether to
    // close anyway. Unless the save completed, the branch is put back as it
    // was when the window opened.
    void OnCancel() override;

protected:
    const CMLO& Catalogue() const override;
    void AfterNodesDeleted() override;

private:
    // The quota nodes of the branch with their quotas.
    std::vector<SystemLibraries::QuotaNodeRecord> NodeRecords() const;
    // The library file and the catalogue as a save would write them now.
    LibraryBytes LibraryBytesNow();

    std::unique_ptr<CMLO> m_pOpenedBranch;
};

// 省补定额库窗口 (dialog 155): the main frame's provincial list, priced.
class CProvQuotaLibDlg;
class CProvQuotaContentGrid : public CGridCtrl {
public:
    explicit CProvQuotaContentGrid(CProvQuotaLibDlg& owner) : m_owner(owner) {}
    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override;
    // Code, content and price are no plain texts.
    bool IsTextCell(int, int nCol) const override { return IsContentTextColumn(nCol); }
    void OnContextMenu(GridPoint screenPoint) override;

private:
    CProvQuotaLibDlg& m_owner;
};

class CProvQuotaLibDlg : public CQuotaWindowBase {
public:
    CProvQuotaLibDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CProvQuotaLibDlg() override;

    int m_bSaveOnClose = 0;
    // Whether the last close wrote the quotas and their catalogue.
    bool m_bSaved = false;

    // Copies the provincial quotas and their catalogue; over files that were
    // not read whole the window only shows them.
    void OnInitDialog();
    // The unit-price analysis of one quota, with the window's variable table.
    void AnalyseUnitPrice(CQDDEO& quota);
    // The window's variable table.
    VarTable& Variables();
    void OnContentEdited(int row, int col, const std::string& text);
    void RefreshContentRow(int row);
    LibMenu ContentMenu() const;
    void OnContentContextMenu(GridPoint screenPoint);
    // 返回: writes both files together; a failed save asks whether to close
    // anyway. Unless the save completed, the quotas and the catalogue are put
    // back as they were when the window opened.
    void OnCancel() override;

protected:
    const CMLO& Catalogue() const override;
    void BeforeQuotaDeleted(CQDDEO* quota) override;
    void AfterNodesDeleted() override;

private:
    void PutBackLibrary();

    std::unique_ptr<CXTGridCtrl> m_pAnalysis;  // the engine in library mode
    OwningList<CQDDEO> m_openedQuotas;
    std::unique_ptr<CMLO> m_pOpenedCatalogue;
    bool m_bOpened = false;
};

// 查找定额库 (dialog 169): picks a quota code of any speciality.
class CFindQuotaDlg : public CQuotaWindowBase {
public:
    CFindQuotaDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CFindQuotaDlg() override;

    int m_nSpecialityChoice = 0;  // radio group 1125..1130
    OwningList<CQDDEO> m_quotaList;

    void OnInitDialog();
    void LoadSpeciality();
    // A speciality radio button (choice 0..5).
    void OnSpeciality(int choice);
    void OnConfirm();
    void OnCancel() override;
    void OnOK() override {}
    void OnCommand(int id) override;
    LibMenu ListMenu() const override;

protected:
    const CMLO& Catalogue() const override;
    void OnAdd() override {}
    void OnDelete() override {}
    void OnModify() override {}
    void ChooseRoot();
    void Close(int result);
};

// The speciality branch of a catalogue (child s-1), or none when the catalogue
// has fewer children.
CMLO* SpecialityBranch(CMLO& catalogue, int speciality);

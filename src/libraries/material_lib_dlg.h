// The material library window (材料库窗口) and the find-material dialog
// (查找材料窗口), without a window. They share one base: the material
// catalogue as a tree, the nodes of a group (or the results of 条件查找) in a
// list grid, the edit fields and the criteria search. The library window also
// adds, deletes and changes nodes in place and has the catalogue written when
// it closes; the find dialog only reads the catalogue and hands back a code.
//
// The nodes are the main frame's own. Search results are copies; a result row
// acts on the node it was copied from while that node exists, and a result
// whose node is gone does nothing.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/lib_tree.h"
#include "libraries/lib_window.h"
#include "model/catalogue_records.h"
#include "model/system_libraries.h"
#include "platform/grid.h"
#include "platform/numbers.h"

class CMaterialWindowBase;

// The three ways the material windows tell a material from a group.
// Display and row selection: a code longer than five bytes (GBK).
bool HasMaterialCode(const CCLMLO& node);
// Tree selection: kind 6.
bool IsMaterialKind(const CCLMLO& node);
// Searches: kind bit 1 or bit 2 set.
bool HasMaterialKindBits(std::int32_t kind);

// Command ids of the material windows (buttons and menu 155).
namespace matcmd {
inline constexpr int kAdd = 1008;        // 增加
inline constexpr int kDelete = 1009;     // 删除
inline constexpr int kModify = 1021;     // 修改
inline constexpr int kFind = 1010;       // 条件查找 / 组合查找
inline constexpr int kConfirm = 1122;    // 确定 (find dialog)
inline constexpr int kReturn = 2;        // 返回 / 退出
}  // namespace matcmd

// The record grid (1006 in the library window, 1071 in the find dialog): a
// click or key selects the focus row; the context menu is menu 155.
class CMaterialLibGrid : public CGridCtrl {
public:
    explicit CMaterialLibGrid(CMaterialWindowBase& owner) : m_owner(owner) {}
    void OnLButtonUp(GridPoint point) override;
    void OnKeyUp(GridKey key) override;
    void OnContextMenu(GridPoint screenPoint) override;

private:
    CMaterialWindowBase& m_owner;
};
class CFindMaterialGrid : public CMaterialLibGrid {
public:
    using CMaterialLibGrid::CMaterialLibGrid;
};

class CMaterialLibTree : public CLibTree {
public:
    explicit CMaterialLibTree(CMaterialWindowBase& owner) : m_owner(owner) {}

protected:
    void OnSelChanged(LibTreeItem* item) override;

private:
    CMaterialWindowBase& m_owner;
};
class CFindMaterialTree : public CMaterialLibTree {
public:
    using CMaterialLibTree::CMaterialLibTree;
};

class CMaterialWindowBase : public CLibWindowBase {
public:
    // Tree images: 0 the root, 1 a material (2 selected), 3 a group.
    static constexpr int kImageRoot = 0;
    static constexpr int kImageMaterial = 1;
    static constexpr int kImageMaterialSelected = 2;
    static constexpr int kImageGroup = 3;
    static constexpr const char* kBadNumber = kNotANumberMessage;

    CMaterialWindowBase(IPrompts& prompts, SystemLibraries& libs);
    ~CMaterialWindowBase() override;

    // ---- members ----
    SystemLibraries* m_pFrame;
    CCLMLO* m_pRoot = nullptr;  // the catalogue root, set by the opener
    std::unique_ptr<CMaterialLibGrid> m_pGrid;
    std::unique_ptr<CMaterialLibTree> m_pTree;
    OwningList<CCLMLO> m_pResults;  // copies found by 条件查找
    CCLMLO* m_pCurRecord = nullptr;  // what the fields show and 修改 writes
    LibTreeItem* m_hCurItem = nullptr;
    std::string m_strSpec;      // 规格 (1014)
    int m_bSpecCriterion = 0;   // 1013

    // ---- operations ----
    void OnInitDialog();
    void FillTree();
    void ResetGrid();
    int AddRecordRow(CCLMLO* record);
    LibTreeItem* ItemOfNode(const CCLMLO* node) const;
    int RowOfNode(const CCLMLO* node) const;
    // The focus row when it is a body row with a record; -1 otherwise.
    int FocusDataRow() const;
    // The catalogue node of a row: the record itself, or for a result the node
    // it was copied from (none when that node is gone).
    CCLMLO* RowNode(int row) const;

    void OnTreeSelChanged(LibTreeItem* item);
    void OnRowSelected();
    void OnGridContextMenu(GridPoint screenPoint);
    virtual LibMenu GridMenu() const = 0;
    void OnFind();
    // The price field as a number; shows the message and returns false when it
    // holds none.
    bool ReadPrice(double* price);

protected:
    std::vector<std::string*> TypedTextFields() override;
    void ShowRecordFields(const CCLMLO& record);
    // Lists the group's children, noting each child's row.
    void ListGroup(CCLMLO& group);
    void SelectRow(int row);
    void ClearResults();

    std::unordered_map<const CCLMLO*, LibTreeItem*> m_mapNodeItems;
    std::unordered_map<const CCLMLO*, int> m_mapNodeRows;
    std::unordered_map<const CCLMLO*, CCLMLO*> m_mapResultSource;
};

// 材料库窗口 (dialog 143).
class CMaterialLibDlg : public CMaterialWindowBase {
public:
    static constexpr const char* kCopyKeepsCode = "新增的内容与原来的编号相同,请用“修改”给它一个新编号!";
    static constexpr const char* kKeepDuplicatesQuestion = "仍然保存材料库吗?";
    // How many codes held twice the question before the save names.
    static constexpr std::size_t kNamedDuplicates = 5;

    CMaterialLibDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CMaterialLibDlg() override;

    // 1 writes the catalogue when the window closes; the pickers set 0, which
    // also disables 增加, 删除 and 修改.
    int m_bSaveOnClose = 1;
    // Whether the last close wrote the catalogue (false also when it failed).
    bool m_bSaved = false;

    // Opening: the catalogue is copied, and a catalogue not read whole at
    // start-up is shown for viewing only.
    void OnInitDialog();
    void OnCommand(int id) override;
    void OnAdd();
    void OnDelete();
    void OnModify();
    // 返回: writes the catalogue when the window changed it (asking first
    // when codes are held twice). A failed save asks whether to close anyway;
    // closing then puts the catalogue back as it was when the window opened.
    void OnCancel() override;
    LibMenu GridMenu() const override;
    bool Editable() const { return m_bSaveOnClose != 0 && !ViewOnly(); }

    // The question before a delete or a recode that would leave quota lines or
    // semi-finished products without the material (`what` is 删除 or 修改);
    // empty when nothing uses the codes.
    static std::string UseQuestion(const std::string& code, const SystemLibraries::MaterialUse& use,
                                   const std::string& what);

private:
    void ForgetSubtree(CCLMLO& node);
    bool CodeTaken(const std::string& code, const CCLMLO* record) const;
    // The codes of a subtree that no node outside it holds: what a delete of
    // the subtree takes from the catalogue.
    std::vector<std::string> CodesLeaving(const CCLMLO& subtree) const;
    // Asks before the codes leave the catalogue when quota lines or products
    // use them; true to go on.
    bool ConfirmLeaving(const std::vector<std::string>& codes, const std::string& code, const std::string& what);
    // The question before a save when codes are held by more than one node:
    // for each code (catalogue order) the one node projects price with, the
    // last of them, and the prices of those they do not use. Empty when
    // every code is held once.
    std::string DuplicateCodesQuestion() const;
    void PutBackCatalogue();

    std::unique_ptr<CCLMLO> m_pOpenedCopy;  // the catalogue as the window found it
};

// 查找材料窗口 (dialog 158): picks a material code.
class CFindMaterialDlg : public CMaterialWindowBase {
public:
    CFindMaterialDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CFindMaterialDlg() override;

    void OnCommand(int id) override;
    void OnConfirm();
    void OnOK() override { OnConfirm(); }
    void OnCancel() override;
    LibMenu GridMenu() const override;
};

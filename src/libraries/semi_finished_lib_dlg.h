// The semi-finished product library window (半成品库窗口), without a window:
// the product catalogue as a tree, the products and groups of a group (or the
// results of 组合查找) in the product grid, the components of the selected
// product in the component grid. Every product is priced from the current
// material prices when the window opens and after each change of a component;
// both library files are written when it closes.
//
// The window pairs each product node with its product by identity when it
// opens (the first product of the node's code) and keeps the pairs through
// 增加 and 修改, so two new products never share a node.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "libraries/lib_tree.h"
#include "libraries/lib_window.h"
#include "model/catalogue_records.h"
#include "model/evaluator.h"
#include "model/quota_records.h"
#include "platform/grid.h"
#include "platform/numbers.h"

class CMaterialLibDlg;
class CSemiFinishedLibDlg;
class SystemLibraries;

namespace semicmd {
inline constexpr int kAdd = 1033;             // 增加
inline constexpr int kDelete = 1034;          // 删除
inline constexpr int kModify = 1035;          // 修改
inline constexpr int kCombinedFind = 1036;    // 组合查找
inline constexpr int kReplacePart = 32788;    // 替换 (menu 153)
inline constexpr int kAddPart = 32786;        // 增加 (menu 153)
inline constexpr int kDeletePart = 32787;     // 删除 (menu 153)
inline constexpr int kReturn = 2;             // 返回
}  // namespace semicmd

// The product grid (1037): a click or key selects the focus row; menu 154.
class CSemiFinishedGrid : public CGridCtrl {
public:
    explicit CSemiFinishedGrid(CSemiFinishedLibDlg& owner) : m_owner(owner) {}
    void OnLButtonUp(GridPoint point) override;
    void OnKeyUp(GridKey key) override;
    void OnContextMenu(GridPoint screenPoint) override;

private:
    CSemiFinishedLibDlg& m_owner;
};

// The component grid (1039): edits code and content in place; menu 153.
class CSemiFinishedPartGrid : public CGridCtrl {
public:
    explicit CSemiFinishedPartGrid(CSemiFinishedLibDlg& owner) : m_owner(owner) {}
    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override;
    // Code, content and price are no plain texts.
    bool IsTextCell(int, int nCol) const override { return IsContentTextColumn(nCol); }
    void OnContextMenu(GridPoint screenPoint) override;

private:
    CSemiFinishedLibDlg& m_owner;
};

// The catalogue tree (1038).
class CSemiFinishedLibTree : public CLibTree {
public:
    explicit CSemiFinishedLibTree(CSemiFinishedLibDlg& owner) : m_owner(owner) {}
    // The first product of the list with the code; none when no code is equal.
    CHLO* FindProductByCode(const std::string& code) const;
    // The first catalogue node, depth first, with the code; none when no code is equal.
    CMLO* FindCatalogueNode(const std::string& code) const;

protected:
    void OnSelChanged(LibTreeItem* item) override;

private:
    CSemiFinishedLibDlg& m_owner;
};

class CSemiFinishedLibDlg : public CLibWindowBase {
public:
    static constexpr int kImageRoot = 0;
    static constexpr int kImageProduct = 1;
    // Image 2 of the strip is the panes' tick: a selected product keeps its own picture.
    static constexpr int kImageProductSelected = kImageProduct;
    static constexpr int kImageGroup = 3;
    static constexpr const char* kProductLabel = "半成品";
    static constexpr const char* kBadNumber = kNotANumberMessage;

    CSemiFinishedLibDlg(IPrompts& prompts, SystemLibraries& libs);
    ~CSemiFinishedLibDlg() override;

    // ---- members, set by the opener ----
    SystemLibraries* m_pFrame;
    CMLO* m_pRoot = nullptr;                     // the frame's semi-finished catalogue
    CodeMap<CHLO>* m_pCodeMap = nullptr;         // the frame's semi-finished code map
    OwningList<CHLO>* m_pProductList = nullptr;  // the frame's products
    // Runs the material library window as a picker (saving off); the code it
    // holds afterwards is the chosen material. Unset chooses nothing.
    std::function<void(CMaterialLibDlg&)> m_runMaterialPicker;
    // Whether the last close wrote both files.
    bool m_bSaved = false;
    // Whether the window may change the library: not over files that were not
    // read whole (the window then only shows them).
    bool Editable() const { return !ViewOnly(); }

    // ---- state ----
    std::unique_ptr<CSemiFinishedGrid> m_pProductGrid;
    std::unique_ptr<CSemiFinishedPartGrid> m_pPartGrid;
    std::unique_ptr<CSemiFinishedLibTree> m_pTree;
    OwningList<CHLO> m_pResults;
    CMLO* m_pCurNode = nullptr;
    CHLO* m_pCurProduct = nullptr;
    LibTreeItem* m_hCurItem = nullptr;
    VarTable m_vars;  // "HL" and "DJ" while a product is priced

    // ---- operations ----
    void OnInitDialog();
    void FillTree();
    void ResetProductGrid();
    int AddGroupRow(CMLO* node);
    int AddProductRow(CHLO* product, CMLO* node);
    void ShowComponents();
    // The product's price: the sum over its components of content times the
    // material's catalogue price, each amount taken at two decimals.
    void PriceProduct(CHLO& product);

    LibTreeItem* ItemOfNode(const CMLO* node) const;
    int RowOfNode(const CMLO* node) const;
    CHLO* ProductOfNode(const CMLO* node) const;
    static bool IsGroup(const CMLO& node);
    int FocusProductRow() const;
    // The library product of a product row: the row's product, or for a result
    // the product it was copied from (none when that product is gone).
    CHLO* RowProduct(int row) const;

    void OnTreeSelChanged(LibTreeItem* item);
    void OnProductRowSelected();
    void OnComponentEdited(int row, int col, const std::string& text);

    void OnCommand(int id) override;
    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnCombinedFind();
    void OnAddComponent();
    void OnReplaceComponent();
    void OnDeleteComponent();
    // 返回: writes the library and its catalogue together. A failed save asks
    // whether to close anyway; closing then puts both back as they were when
    // the window opened.
    void OnCancel() override;
    LibMenu ProductMenu() const;
    LibMenu ComponentMenu() const;
    void OnProductContextMenu(GridPoint screenPoint) { TrackMenu(ProductMenu(), screenPoint); }
    void OnComponentContextMenu(GridPoint screenPoint) { TrackMenu(ComponentMenu(), screenPoint); }

private:
    void PairNodes();
    void FillFields(const std::string& code, const std::string& name, const std::string& unit,
                    const std::string& category);
    void WriteComponentRow(int row);
    void InsertComponentRow(int row, CQDZMO* part);
    // The material code the picker hands back; empty when it names no material.
    std::string PickMaterialCode();
    int FocusComponentRow() const;
    void RepriceCurrent();
    void DeleteNodeBranch(CMLO* node);
    void ForgetProduct(const CHLO* product);
    void PutBackLibrary();

    std::unordered_map<const CMLO*, CHLO*> m_mapNodeProduct;
    std::unordered_map<const CHLO*, CHLO*> m_mapResultSource;
    std::unordered_map<const CMLO*, LibTreeItem*> m_mapNodeItems;
    std::unordered_map<const CMLO*, int> m_mapNodeRows;
    // The products and the catalogue as the window found them.
    OwningList<CHLO> m_openedProducts;
    std::unique_ptr<CMLO> m_pOpenedCatalogue;
    bool m_bOpened = false;
};

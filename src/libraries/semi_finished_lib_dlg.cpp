/*
 * Runs the semi-finished product library window: a catalogue tree, a product grid listing one
 * group's children or the find results, and a component grid for the current product. The two grid
 * classes and the tree pass their events to the owning window, which keeps maps from catalogue
 * nodes to products, tree items and grid rows. OnInitDialog must run first: it snapshots the
 * products and the catalogue, reprices every product, pairs nodes with products and fills the
 * tree. Edits change the frame's lists in place. OnCancel saves when the library's bytes differ
 * from those taken at opening, and can put the snapshot back through PutBackLibrary.
 */
#include "libraries/semi_finished_lib_dlg.h"

#include <algorithm>
#include <vector>

#include "libraries/material_lib_dlg.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"

namespace {

// Cell format for numeric cells (prices and contents): right-aligned, vertically centred, one
// line, with an ellipsis when the text does not fit.
constexpr unsigned kCellRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

// A node is a product when its kind carries the material kind bits; FillTree labels every other
// node as a group.
bool IsProductKind(const CMLO& node) { return HasMaterialKindBits(node.m_nKind); }

}  // namespace

// ---- grids and tree ----------------------------------------------------------------

void CSemiFinishedGrid::OnLButtonUp(GridPoint) { m_owner.OnProductRowSelected(); }
// A key release reselects as a click does, so moving the focus row with the keyboard also
// refreshes the fields and the components.
void CSemiFinishedGrid::OnKeyUp(GridKey) { m_owner.OnProductRowSelected(); }
void CSemiFinishedGrid::OnContextMenu(GridPoint screenPoint) { m_owner.OnProductContextMenu(screenPoint); }

void CSemiFinishedPartGrid::OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed)
{
    // The base class ends the edit first, so the cell holds the new text before the owner reads
    // the row; the owner is told even when changed is false.
    CGridCtrl::OnEndEditCell(nRow, nCol, text, changed);
    m_owner.OnComponentEdited(nRow, nCol, text);
}

void CSemiFinishedPartGrid::OnContextMenu(GridPoint screenPoint) { m_owner.OnComponentContextMenu(screenPoint); }

void CSemiFinishedLibTree::OnSelChanged(LibTreeItem* item) { m_owner.OnTreeSelChanged(item); }

CHLO* CSemiFinishedLibTree::FindProductByCode(const std::string& code) const
{
    // Searches the owner's live product list, so products added or deleted since opening are seen.
    return FindOwnedByCode(m_owner.m_pProductList, code);
}

CMLO* CSemiFinishedLibTree::FindCatalogueNode(const std::string& code) const
{
    // Walks the whole catalogue from the root and keeps only the first match, so a later node with
    // a duplicate code is never returned; with no root the result is nullptr.
    CMLO* found = nullptr;
    if (m_owner.m_pRoot)
        ForEachCatalogueNode(*m_owner.m_pRoot, [&](CMLO& n) {
            if (!found && n.m_strCode == code) found = &n;
        });
    return found;
}

// ---- the window ----------------------------------------------------------------------

CSemiFinishedLibDlg::CSemiFinishedLibDlg(IPrompts& prompts, SystemLibraries& libs)
    : CLibWindowBase(prompts),
      m_pFrame(&libs),
      m_pProductGrid(std::make_unique<CSemiFinishedGrid>(*this)),
      m_pPartGrid(std::make_unique<CSemiFinishedPartGrid>(*this)),
      m_pTree(std::make_unique<CSemiFinishedLibTree>(*this))
{
    // The price field starts as "0" so that OnModify's number check passes when it is left alone.
    m_strPrice = "0";
    m_pPartGrid->SetPrompts(&prompts);
}

CSemiFinishedLibDlg::~CSemiFinishedLibDlg() = default;

// Relies on the label that FillTree writes into each node, so it is meaningful only after the tree
// has been filled.
bool CSemiFinishedLibDlg::IsGroup(const CMLO& node) { return node.m_strLabel == kChapterLabel; }

// Unmapped nodes give nullptr here, row 0 in RowOfNode and no product in ProductOfNode; row 0 is
// the header, so callers treat it as "no row".
LibTreeItem* CSemiFinishedLibDlg::ItemOfNode(const CMLO* node) const { return ValueOr(m_mapNodeItems, node, nullptr); }

int CSemiFinishedLibDlg::RowOfNode(const CMLO* node) const { return ValueOr(m_mapNodeRows, node, 0); }

CHLO* CSemiFinishedLibDlg::ProductOfNode(const CMLO* node) const { return ValueOr(m_mapNodeProduct, node, nullptr); }

// Looks each component up in the frame's material map by code; a component whose code names no
// material, or maps to null, adds nothing to the sum.
void CSemiFinishedLibDlg::PriceProduct(CHLO& product)
{
    // Two fixed decimals for every term: content 0.355 at price 12.40 gives 4.402, which enters
    // the sum at two decimals.
    EvalFormula("FIX=2");
    double sum = 0;
    const auto& materials = m_pFrame->m_mapMaterials;
    for (const auto& part : product.m_pComponents) {
        const auto found = materials.find(part->m_strCode);
        if (found == materials.end() || !found->second) continue;
        // HL and DJ are overwritten for each component and keep the last component's values after
        // the loop.
        m_vars["HL"] = part->m_dContent;
        m_vars["DJ"] = found->second->m_dPrice;
        sum += EvalSealedFigure("HL*DJ", m_vars).value;
    }
    // The price is replaced, not added to: a product without components is priced 0.
    product.m_dPrice = sum;
}

void CSemiFinishedLibDlg::PairNodes()
{
    // Fills m_mapNodeProduct with node-to-product pairs for the nodes IsProductKind accepts; the
    // lookups and OnTreeSelChanged depend on it.
    PairCatalogueNodes(m_pRoot, m_pProductList, IsProductKind, m_mapNodeProduct);
}

void CSemiFinishedLibDlg::OnInitDialog()
{
    // The frame's refusal to edit either library file decides whether the window opens view-only;
    // Editable() reads that decision from here on.
    OpenViewOnly(m_pFrame->EditRefusal({kSemiFinishedLibraryFile, kSemiFinishedCatalogueFile}));
    if (m_pProductList) {
        // The products as opened, whole: a record's copy leaves out the mix
        // texts, which only the library's own products keep (the concrete
        // conversion reads them there), and a put-back must not lose them.
        m_openedProducts = CopyRecordList(*m_pProductList);
        // Copies and originals are matched by index, so this relies on CopyRecordList keeping the
        // list's order and length.
        for (std::size_t i = 0; i < m_openedProducts.size(); ++i) {
            const CHLO& from = *(*m_pProductList)[i];
            CHLO& to = *m_openedProducts[i];
            to.m_strConcreteGrade = from.m_strConcreteGrade;
            to.m_strAggregateSize = from.m_strAggregateSize;
            to.m_strAggregateKind = from.m_strAggregateKind;
            to.m_strImpermeability = from.m_strImpermeability;
            to.m_strPumping = from.m_strPumping;
        }
    }
    // A deep copy of the catalogue branch, which PutBackLibrary restores if the window closes
    // without saving.
    if (m_pRoot) m_pOpenedCatalogue = CopyCatalogueBranch(*m_pRoot);
    // Lets PutBackLibrary run at most once per opening.
    m_bOpened = true;
    m_pPartGrid->SetEditable(Editable());
    UpdateData(false);
    // Every product is repriced from the current material prices before anything is shown.
    if (m_pProductList)
        for (auto& p : *m_pProductList) PriceProduct(*p);
    PairNodes();
    FillTree();
    ResetProductGrid();
    // Taken once the prices are worked out again: those are worked out at
    // every opening (and by every pricing) and are no edit of the person's.
    if (Editable()) m_openedBytes = m_pFrame->SemiFinishedBytes();
}

void CSemiFinishedLibDlg::FillTree()
{
    CSemiFinishedLibTree& tree = *m_pTree;
    // Cleared before the rebuild so that no item of the previous tree stays current.
    m_hCurItem = nullptr;
    FillCatalogueTree(tree, m_pRoot, kImageRoot, m_mapNodeItems, [&](CMLO* child, LibTreeItem* item) {
        LibTreeItem* childItem = nullptr;
        if (IsProductKind(*child)) {
            // Products show only their name, groups their code followed by the name; the label
            // written next is what IsGroup reads later.
            childItem = tree.InsertItem(child->m_strName, kImageProduct, kImageProductSelected, child, item);
            child->m_strLabel = kProductLabel;
        } else {
            childItem = tree.InsertItem(child->m_strCode + child->m_strName, kImageGroup, kImageGroup, child, item);
            child->m_strLabel = kChapterLabel;
        }
        return childItem;
    });
}

void CSemiFinishedLibDlg::ResetProductGrid()
{
    // Rebuilding the rows invalidates the node-to-row map, so it is emptied; RowOfNode gives 0
    // until rows are added again.
    LayOutListGrid(*m_pProductGrid, false, {"序号", "编号", "名称", "单位", "单价", "类别"}, {40, -1, 200, 60, 80, 120});
    m_mapNodeRows.clear();
}

int CSemiFinishedLibDlg::AddGroupRow(CMLO* node) { return AddNodeListRow(*m_pProductGrid, node); }

// Column 0 holds the product and column 1 the node. Group rows keep their node in column 0, which
// is how the selection and edit handlers tell the two kinds of row apart.
int CSemiFinishedLibDlg::AddProductRow(CHLO* product, CMLO* node)
{
    CGridCtrl& g = *m_pProductGrid;
    // The row header is the row count before the insert, so the first row under the header reads
    // "1".
    const int row = g.InsertRow(std::to_string(g.GetRowCount()));
    // A failed insert hands the negative row back; callers store it, and RowOfNode's row > 0 check
    // then skips it.
    if (row < 0) return row;
    g.SetItemData(row, 0, product);
    g.SetItemData(row, 1, node);
    g.SetItemText(row, 1, product->m_strCode);
    g.SetItemText(row, 2, product->m_strName);
    g.SetItemText(row, 3, product->m_strUnit);
    g.SetItemText(row, 4, FormatFixed(product->m_dPrice, 2));
    g.SetItemFormat(row, 4, kCellRight);
    g.SetItemText(row, 5, product->m_strCategory);
    return row;
}

// An unknown material code blanks the name, spec, unit, price and category cells but keeps the
// code and content. Content is shown at five decimals; column 6 is the material's price, not the
// component's amount.
void CSemiFinishedLibDlg::WriteComponentRow(int row)
{
    CGridCtrl& g = *m_pPartGrid;
    auto* part = dynamic_cast<CQDZMO*>(g.GetItemData(row, 0));
    if (!part) return;
    g.SetItemText(row, 1, part->m_strCode);
    const auto found = m_pFrame->m_mapMaterials.find(part->m_strCode);
    const CCLMLO* m = found == m_pFrame->m_mapMaterials.end() ? nullptr : found->second;
    g.SetItemText(row, 2, m ? m->m_strName : std::string());
    g.SetItemText(row, 3, m ? m->m_strSpec : std::string());
    g.SetItemText(row, 4, m ? m->m_strUnit : std::string());
    g.SetItemText(row, 6, m ? FormatFixed(m->m_dPrice, 2) : std::string());
    g.SetItemText(row, 7, m ? m->m_strCategory : std::string());
    g.SetItemText(row, 5, FormatFixed(part->m_dContent, 5));
    g.SetItemFormat(row, 5, kCellRight);
    g.SetItemFormat(row, 6, kCellRight);
}

void CSemiFinishedLibDlg::InsertComponentRow(int row, CQDZMO* part)
{
    CGridCtrl& g = *m_pPartGrid;
    // A row at or past the end is appended (-1); the header text is the requested row number
    // either way.
    const int at = row >= g.GetRowCount() ? -1 : row;
    const int r = g.InsertRow(std::to_string(row), at);
    if (r < 0) return;
    g.SetItemData(r, 0, part);
    WriteComponentRow(r);
}

void CSemiFinishedLibDlg::ShowComponents()
{
    // Laid out even without a current product, which leaves an empty grid; editing is allowed only
    // when the window is editable.
    LayOutListGrid(*m_pPartGrid, Editable(), {"序号", "编号", "名称", "规格", "单位", "含量", "单价", "类别"},
              {40, -1, 200, 60, 60, 80, 80, 120});
    if (!m_pCurProduct) return;
    int row = 1;
    for (auto& part : m_pCurProduct->m_pComponents) InsertComponentRow(row++, part.get());
}

void CSemiFinishedLibDlg::FillFields(const std::string& code, const std::string& name, const std::string& unit,
                                     const std::string& category)
{
    m_strCode = code;
    m_strName = name;
    m_strUnit = unit;
    m_strCategory = category;
    UpdateData(false);
}

void CSemiFinishedLibDlg::OnTreeSelChanged(LibTreeItem* item)
{
    m_hCurItem = item;
    auto* node = item ? dynamic_cast<CMLO*>(item->data) : nullptr;
    if (!node) return;
    ResetProductGrid();
    // The listed group is the selected node when it is a group, otherwise its parent; a parentless
    // product node or an empty group lists nothing.
    CMLO* group = IsGroup(*node) ? node : node->m_pParent;
    if (!group || group->m_pChildren.empty()) return;
    // The current node is the selected product, or else the group's first child; the root is never
    // made current as a product.
    m_pCurNode = IsProductKind(*node) && node != m_pRoot ? node : group->m_pChildren.front().get();
    int last = 0;
    for (auto& c : group->m_pChildren) {
        CMLO* child = c.get();
        if (IsGroup(*child))
            last = AddGroupRow(child);
        else if (CHLO* p = ProductOfNode(child))
            last = AddProductRow(p, child);
        // Every child gets a row entry; a child that is neither a group nor a paired product adds
        // no row and takes the last row number recorded.
        m_mapNodeRows[child] = last;
    }
    const int row = RowOfNode(m_pCurNode);
    if (row > 0) {
        m_pProductGrid->SetSelectedRange(row, 0, row, 4);
        m_pProductGrid->SetFocusCell(row, 1);
    }
    m_hCurItem = ItemOfNode(m_pCurNode);
    m_pCurProduct = IsGroup(*m_pCurNode) ? nullptr : ProductOfNode(m_pCurNode);
    // A group shows its label in the category field; a product shows its category; anything else
    // clears the fields.
    if (IsGroup(*m_pCurNode))
        FillFields(m_pCurNode->m_strCode, m_pCurNode->m_strName, m_pCurNode->m_strUnit, m_pCurNode->m_strLabel);
    else if (m_pCurProduct)
        FillFields(m_pCurProduct->m_strCode, m_pCurProduct->m_strName, m_pCurProduct->m_strUnit,
                   m_pCurProduct->m_strCategory);
    else
        FillFields({}, {}, {}, {});
    ShowComponents();
}

int CSemiFinishedLibDlg::FocusProductRow() const
{
    const int row = m_pProductGrid->GetFocusCell().row;
    // Returns -1 for the header, for a row out of range and for a row without column-0 data.
    if (row < 1 || row >= m_pProductGrid->GetRowCount()) return -1;
    return m_pProductGrid->GetItemData(row, 0) ? row : -1;
}

CHLO* CSemiFinishedLibDlg::RowProduct(int row) const
{
    // For a find result this maps the shown copy back to its library product; it gives nullptr
    // once ForgetProduct has removed that product.
    return SourceOfShown(dynamic_cast<CHLO*>(m_pProductGrid->GetItemData(row, 0)), m_mapResultSource, m_pResults);
}

void CSemiFinishedLibDlg::OnProductRowSelected()
{
    const int row = FocusProductRow();
    if (row < 0) return;
    CGridCtrl& g = *m_pProductGrid;
    // A group row: its fields are shown, the tree is left as it is and the component grid is
    // emptied.
    if (auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        m_pCurNode = node;
        m_hCurItem = ItemOfNode(node);
        g.SetFocusCell(row, 1);
        g.SetSingleRowSelection(true);
        g.SetSelectedRange(row, 0, row, 4);
        FillFields(node->m_strCode, node->m_strName, node->m_strUnit, node->m_strLabel);
        m_pCurProduct = nullptr;
        ShowComponents();
        return;
    }
    auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
    CHLO* product = RowProduct(row);
    LibTreeItem* item = ItemOfNode(node);
    if (!node || !product || !item) return;
    m_pCurNode = node;
    m_hCurItem = item;
    // When the tree already has this item selected, the handler is called directly so the grid is
    // still rebuilt around the node.
    if (m_pTree->GetSelectedItem() == item)
        OnTreeSelChanged(item);
    else
        m_pTree->SelectItem(item);
    // Set after the tree handler, which assigns it from the node pairing, so the row's library
    // product is the one kept.
    m_pCurProduct = product;
    ShowComponents();
}

void CSemiFinishedLibDlg::RepriceCurrent()
{
    if (!m_pCurProduct) return;
    PriceProduct(*m_pCurProduct);
    CGridCtrl& g = *m_pProductGrid;
    // Every row showing the current product is updated, including find-result copies, whose own
    // price is brought into step.
    for (int row = 1; row < g.GetRowCount(); ++row) {
        if (RowProduct(row) != m_pCurProduct) continue;
        if (auto* shown = dynamic_cast<CHLO*>(g.GetItemData(row, 0))) shown->m_dPrice = m_pCurProduct->m_dPrice;
        g.SetItemText(row, 4, FormatFixed(m_pCurProduct->m_dPrice, 2));
        g.RedrawRow(row);
    }
}

void CSemiFinishedLibDlg::OnComponentEdited(int row, int col, const std::string& text)
{
    auto* part = dynamic_cast<CQDZMO*>(m_pPartGrid->GetItemData(row, 0));
    if (!part || !Editable()) return;
    // A new code rewrites the material cells. Content is parsed straight into the part, and any
    // other column just falls through to the repricing.
    if (col == 1) {
        part->m_strCode = text;
        WriteComponentRow(row);
        m_pPartGrid->RedrawRow(row);
    } else if (col == 5 && !ParseNumberField(text, &part->m_dContent)) {
        // Not a number: the content stays as it was.
        WriteComponentRow(row);
        m_pPartGrid->RedrawRow(row);
        m_prompts.Message(kBadNumber);
        return;
    }
    RepriceCurrent();
}

int CSemiFinishedLibDlg::FocusComponentRow() const
{
    const int row = m_pPartGrid->GetFocusCell().row;
    if (row < 1 || row >= m_pPartGrid->GetRowCount()) return -1;
    // Like FocusProductRow, but a row counts only when its column-0 data is a component.
    return dynamic_cast<CQDZMO*>(m_pPartGrid->GetItemData(row, 0)) ? row : -1;
}

std::string CSemiFinishedLibDlg::PickMaterialCode()
{
    // Without a picker runner no material is ever chosen, so adding and replacing do nothing.
    if (!m_runMaterialPicker) return {};
    CMaterialLibDlg picker(m_prompts, *m_pFrame);
    picker.m_pRoot = m_pFrame->m_pMaterialRoot.get();
    // The picker must not save the material library when it closes.
    picker.m_bSaveOnClose = 0;
    m_runMaterialPicker(picker);
    // Closing the picker before a material was shown, or on a group, chooses nothing.
    const auto found = m_pFrame->m_mapMaterials.find(picker.m_strCode);
    if (picker.m_strCode.empty() || found == m_pFrame->m_mapMaterials.end() || !found->second ||
        !HasMaterialKindBits(found->second->m_nKind))
        return {};
    return picker.m_strCode;
}

void CSemiFinishedLibDlg::OnAddComponent()
{
    if (!m_pCurProduct) return;
    const int row = FocusComponentRow();
    // A product without components takes its first one at the end.
    const bool empty = m_pPartGrid->GetRowCount() <= 1;
    if (row < 0 && !empty) return;
    const std::string code = PickMaterialCode();
    if (code.empty()) return;
    auto part = std::make_unique<CQDZMO>();
    part->m_strCode = code;
    // A new part starts with content 0, so the price does not change and no repricing is needed
    // until the content is edited.
    part->m_dContent = 0;
    CQDZMO* added = part.get();
    auto& parts = m_pCurProduct->m_pComponents;
    if (row < 0) {
        parts.push_back(std::move(part));
        // Reached only when the grid is empty, so the part becomes the first row.
        InsertComponentRow(1, added);
        return;
    }
    // The part goes after the focus row's part in the product's list and in the grid alike, so
    // grid order matches list order.
    InsertOwnedAfter(parts, dynamic_cast<CQDZMO*>(m_pPartGrid->GetItemData(row, 0)), std::move(part));
    InsertComponentRow(row + 1, added);
}

void CSemiFinishedLibDlg::OnReplaceComponent()
{
    const int row = FocusComponentRow();
    if (row < 0 || !m_pCurProduct) return;
    const std::string code = PickMaterialCode();
    if (code.empty()) return;
    auto* part = dynamic_cast<CQDZMO*>(m_pPartGrid->GetItemData(row, 0));
    // The content is kept; only the material changes, and the product is then repriced.
    part->m_strCode = code;
    WriteComponentRow(row);
    m_pPartGrid->RedrawRow(row);
    RepriceCurrent();
}

void CSemiFinishedLibDlg::OnDeleteComponent()
{
    const int row = FocusComponentRow();
    if (row < 0 || !m_pCurProduct) return;
    if (!AskDelete()) return;
    auto* part = dynamic_cast<CQDZMO*>(m_pPartGrid->GetItemData(row, 0));
    auto& parts = m_pCurProduct->m_pComponents;
    const auto at = FindOwned(parts, part);
    // The grid row is removed before the part is erased, so no row keeps a pointer to the freed
    // part.
    m_pPartGrid->DeleteRow(row);
    if (at != parts.end()) parts.erase(at);
    RepriceCurrent();
}

void CSemiFinishedLibDlg::OnAdd()
{
    const int row = FocusProductRow();
    if (row < 0) return;
    CGridCtrl& g = *m_pProductGrid;
    CMLO* added = nullptr;
    // On a group row a sibling group is added after it. On a product row a sibling node is added
    // together with an empty product of the same category.
    if (auto* group = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        added = AddNodeAfter(*group, false);
        if (!added) return;
    } else {
        CHLO* product = RowProduct(row);
        auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
        // The root and self-parented nodes take no sibling; without a product list nothing is
        // added.
        if (!product || !node || !node->m_pParent || node->m_pParent == node || !m_pProductList) return;
        added = AddNodeAfter(*node, true);
        auto newProduct = std::make_unique<CHLO>();
        newProduct->m_strCategory = product->m_strCategory;
        // Paired by identity, so two new products with the same (empty) code never share a node.
        m_mapNodeProduct[added] = newProduct.get();
        InsertOwnedAfter(*m_pProductList, product, std::move(newProduct));
    }
    // The tree is rebuilt to show the new node, and selecting it rebuilds the product grid around
    // it.
    FillTree();
    m_pCurNode = added;
    m_pTree->SelectItem(ItemOfNode(added));
}

void CSemiFinishedLibDlg::ForgetProduct(const CHLO* product)
{
    // Drops every map entry that points at the product before it is freed; result copies of it
    // then resolve to no product.
    EraseByValue(m_mapNodeProduct, product);
    EraseByValue(m_mapResultSource, product);
    if (m_pCodeMap) EraseByValue(*m_pCodeMap, product);
    if (m_pCurProduct == product) m_pCurProduct = nullptr;
}

void CSemiFinishedLibDlg::DeleteNodeBranch(CMLO* node)
{
    // The root and parentless nodes are never deleted.
    if (!node || node == m_pRoot) return;
    CMLO* parent = node->m_pParent;
    if (!parent || parent == node) return;
    auto& frameMap = m_pFrame->m_mapSemiFinishedCatalogue;
    ForEachCatalogueNode(*node, [&](CMLO& n) {
        m_mapNodeProduct.erase(&n);
        m_mapNodeItems.erase(&n);
        m_mapNodeRows.erase(&n);
        const auto entry = frameMap.find(n.m_strCode);
        // The frame's code entry is erased only when it points at this very node, so another node
        // with the same code keeps its entry.
        if (entry != frameMap.end() && entry->second == &n) frameMap.erase(entry);
        if (m_pCurNode == &n) m_pCurNode = nullptr;
    });
    auto& siblings = parent->m_pChildren;
    const auto at = FindOwned(siblings, node);
    // Erasing from the siblings frees the whole branch; the maps were cleared first so none of
    // them keeps a freed node.
    if (at != siblings.end()) siblings.erase(at);
}

void CSemiFinishedLibDlg::OnDelete()
{
    const int row = FocusProductRow();
    if (row < 0) {
        m_prompts.Message(kChooseDeletePlace);
        return;
    }
    CGridCtrl& g = *m_pProductGrid;
    auto* group = dynamic_cast<CMLO*>(g.GetItemData(row, 0));
    // A group row deletes its node branch; a product row deletes both the product and its node.
    CHLO* product = group ? nullptr : RowProduct(row);
    auto* node = group ? group : dynamic_cast<CMLO*>(g.GetItemData(row, 1));
    if (!group && (!product || !node)) return;
    if (!AskDelete()) return;
    if (product && m_pProductList) {
        ForgetProduct(product);
        const auto at = FindOwned(*m_pProductList, product);
        if (at != m_pProductList->end()) m_pProductList->erase(at);
    }
    DeleteNodeBranch(node);
    m_pCurNode = nullptr;
    m_pCurProduct = nullptr;
    // With no current product this empties the component grid, before the product grid and tree
    // are rebuilt and the root selected.
    ShowComponents();
    ResetProductGrid();
    FillTree();
    m_hCurItem = m_pTree->GetRootItem();
    m_pTree->SelectItem(m_hCurItem);
}

void CSemiFinishedLibDlg::OnModify()
{
    UpdateData(true);
    double unused = 0;
    // The price text is only checked as a number; the price itself is always worked out from the
    // components and never taken from the field.
    if (!ParseTypedNumberField(m_strPrice, &unused)) {
        m_prompts.Message(kBadNumber);
        return;
    }
    const int row = FocusProductRow();
    if (row < 0) return;
    if (!KeepTypedFields()) return;
    CGridCtrl& g = *m_pProductGrid;
    if (auto* group = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        bool taken = false;
        // A group code must be unique across the whole catalogue, the group itself excepted.
        if (m_pRoot)
            ForEachCatalogueNode(*m_pRoot, [&](CMLO& n) {
                if (&n != group && n.m_strCode == m_strCode) taken = true;
            });
        if (!CheckCode(taken)) return;
        group->m_strCode = m_strCode;
        group->m_strName = m_strName;
        group->m_strUnit = m_strUnit;
        group->m_strLabel = kChapterLabel;
        WriteNodeListCells(g, row, *group);
        m_pTree->SetItemText(ItemOfNode(group), group->m_strCode + group->m_strName);
        g.RedrawRow(row);
        return;
    }
    CHLO* product = RowProduct(row);
    auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
    if (!product || !m_pProductList) return;
    bool taken = false;
    // A product code must be unique among the library's products, the product itself excepted.
    for (const auto& p : *m_pProductList)
        if (p.get() != product && p->m_strCode == m_strCode) taken = true;
    if (!CheckCode(taken)) return;
    product->m_strCode = m_strCode;
    product->m_strName = m_strName;
    product->m_strUnit = m_strUnit;
    product->m_strCategory = m_strCategory;
    // On a find-result row the shown copy is updated too, so the row matches its library product.
    if (auto* shown = dynamic_cast<CHLO*>(g.GetItemData(row, 0)); shown && shown != product) {
        shown->m_strCode = product->m_strCode;
        shown->m_strName = product->m_strName;
        shown->m_strUnit = product->m_strUnit;
        shown->m_strCategory = product->m_strCategory;
    }
    if (node) {
        node->m_strCode = product->m_strCode;
        node->m_strName = product->m_strName;
        node->m_strUnit = product->m_strUnit;
        node->m_strLabel = product->m_strCategory;
        // Product items show only the name, as FillTree writes them.
        m_pTree->SetItemText(ItemOfNode(node), node->m_strName);
    }
    g.SetItemText(row, 1, product->m_strCode);
    g.SetItemText(row, 2, product->m_strName);
    g.SetItemText(row, 3, product->m_strUnit);
    g.SetItemText(row, 4, FormatFixed(product->m_dPrice, 2));
    g.SetItemText(row, 5, product->m_strCategory);
    g.RedrawRow(row);
}

void CSemiFinishedLibDlg::OnCombinedFind()
{
    UpdateData(true);
    if (!CriteriaGiven()) return;
    // The previous results and their source pairs are dropped before the new search; each hit is
    // shown as a copy that RowProduct maps back to its source.
    m_mapResultSource.clear();
    m_pResults.clear();
    ResetProductGrid();
    if (!m_pProductList) return;
    FindRecords(
        m_pRoot, *m_pProductList, [this](const CMLO* n) { return ProductOfNode(n); }, m_mapResultSource, m_pResults,
        [this](CHLO* copy, CMLO* node) { AddProductRow(copy, node); });
}

void CSemiFinishedLibDlg::PutBackLibrary()
{
    // Runs once per opening; the current pointers and the pairing are cleared because the products
    // they point at are about to be replaced.
    if (!m_bOpened) return;
    m_bOpened = false;
    m_pCurNode = nullptr;
    m_pCurProduct = nullptr;
    m_mapNodeProduct.clear();
    if (m_pProductList) {
        *m_pProductList = std::move(m_openedProducts);
        if (m_pCodeMap) {
            m_pCodeMap->clear();
            // Rebuilt from the restored list; with duplicate codes the later product wins the
            // entry.
            for (auto& p : *m_pProductList) (*m_pCodeMap)[p->m_strCode] = p.get();
        }
    }
    if (m_pRoot && m_pOpenedCatalogue) {
        RestoreCatalogueBranch(*m_pRoot, *m_pOpenedCatalogue);
        // The frame's catalogue code map is rebuilt only when this window's root is the frame's
        // own catalogue.
        if (m_pRoot == m_pFrame->m_pSemiFinishedCatalogue.get()) {
            auto& map = m_pFrame->m_mapSemiFinishedCatalogue;
            map.clear();
            ForEachCatalogueNode(*m_pRoot, [&map](CMLO& n) { map[n.m_strCode] = &n; });
        }
    }
    m_pOpenedCatalogue.reset();
}

void CSemiFinishedLibDlg::OnCancel()
{
    m_bSaved = false;
    // Only the files the window changed are written; unchanged, none is.
    const bool changed = Editable() && m_pFrame->SemiFinishedBytes() != m_openedBytes;
    if (changed) {
        std::string message;
        // On failure the frame's message is shown, and answering anything but Yes keeps the window
        // open with m_bSaved false.
        m_bSaved = m_pFrame->SaveSemiFinished(m_openedBytes, &message);
        if (!m_bSaved) {
            if (!message.empty()) m_prompts.Message(message);
            if (m_prompts.AskYesNo(kLeaveUnsaved) != IPrompts::Yes) return;
        }
    }
    ResetProductGrid();
    m_mapResultSource.clear();
    m_pResults.clear();
    // What was not saved does not stay (a window that could edit and changed
    // nothing leaves it as it is); no row keeps a component that goes.
    if (!m_bSaved && (changed || !Editable())) {
        m_pCurProduct = nullptr;
        ShowComponents();
        PutBackLibrary();
    }
    m_openedProducts.clear();
    m_pOpenedCatalogue.reset();
    EndDialog(IPrompts::Cancel);
}

void CSemiFinishedLibDlg::OnCommand(int id)
{
    // Find and return work in every mode; the editing commands below run only when the window is
    // editable.
    switch (id) {
    case semicmd::kCombinedFind: OnCombinedFind(); return;
    case semicmd::kReturn: OnCancel(); return;
    default: break;
    }
    if (!Editable()) return;
    switch (id) {
    case semicmd::kAdd: OnAdd(); break;
    case semicmd::kDelete: OnDelete(); break;
    case semicmd::kModify: OnModify(); break;
    case semicmd::kReplacePart: OnReplaceComponent(); break;
    case semicmd::kAddPart: OnAddComponent(); break;
    case semicmd::kDeletePart: OnDeleteComponent(); break;
    default: break;
    }
}

LibMenu CSemiFinishedLibDlg::ProductMenu() const
{
    using namespace semicmd;
    // Find is always handled; the edit commands are handled only when editable, the same split
    // OnCommand applies.
    std::vector<int> handled{kCombinedFind};
    if (Editable()) handled.insert(handled.end(), {kAdd, kDelete, kModify});
    return MakeMenu(154, {{kAdd, "增加"}, {kDelete, "删除"}, {kModify, "修改"}, {kCombinedFind, "组合查找"}},
                    handled);
}

LibMenu CSemiFinishedLibDlg::ComponentMenu() const
{
    using namespace semicmd;
    std::vector<int> handled;
    // A view-only window handles none of the component commands.
    if (Editable()) handled = {kReplacePart, kAddPart, kDeletePart};
    return MakeMenu(153, {{kReplacePart, "替换"}, {kAddPart, "增加"}, {kDeletePart, "删除"}}, handled);
}

/*
 * Shows a speciality's catalogue branch as a tree, the children of one chapter (or the results of
 * 组合查找) in a list grid and the lines of the current quota in a content grid, and carries out 增加,
 * 删除, 修改 and 组合查找 on them. Clicks in the tree and the list come back through the owner references
 * of the grid and tree classes: OnTreeSelChanged lists a chapter, OnListRowSelected picks a row,
 * and both end in ShowQuotaContents. Several maps are shared: m_mapNodeQuota pairs nodes with
 * quotas, m_mapNodeItems and m_mapNodes are rebuilt by each FillTree, and m_mapNodeRows and
 * m_mapResultSource are emptied by each ResetListGrid. 增加 and 删除 change the catalogue's shape, so
 * they refill the tree before selecting anything.
 */
#include <algorithm>

#include "libraries/quota_windows.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"

namespace {

// Windows DrawText flags: right-aligned, vertically centred on one line, cut with an ellipsis;
// used for the price and content columns.
constexpr unsigned kCellRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

// FillTree ORs the speciality (1..6) into m_nKind, and all of those values stay below 8, so that
// OR never sets or clears the quota flag.
bool IsQuotaNode(const CMLO& node) { return (node.m_nKind & CQuotaWindowBase::kQuotaNodeFlag) != 0; }

}  // namespace

CMLO* SpecialityBranch(CMLO& catalogue, int speciality)
{
    // Specialities count from 1: speciality 3 gives child index 2, while 0, a negative value or a
    // value above the child count gives null.
    if (speciality < 1 || static_cast<std::size_t>(speciality) > catalogue.m_pChildren.size()) return nullptr;
    return catalogue.m_pChildren[static_cast<std::size_t>(speciality - 1)].get();
}

// ---- grids and tree ---------------------------------------------------------

void CQuotaListGrid::OnLButtonUp(GridPoint) { m_owner.OnListRowSelected(); }
// A key release is handled like a click, so moving the focus with the arrow keys also changes the
// current chapter or quota.
void CQuotaListGrid::OnKeyUp(GridKey) { m_owner.OnListRowSelected(); }
void CQuotaListGrid::OnContextMenu(GridPoint screenPoint) { m_owner.OnListContextMenu(screenPoint); }
void CQuotaLibTree::OnSelChanged(LibTreeItem* item) { m_owner.OnTreeSelChanged(item); }

// ---- the window -------------------------------------------------------------

CQuotaWindowBase::CQuotaWindowBase(IPrompts& prompts, SystemLibraries& libs)
    : CLibWindowBase(prompts), m_pFrame(&libs)
{
}

CQuotaWindowBase::~CQuotaWindowBase() = default;

CQDDEO* CQuotaWindowBase::QuotaOfNode(const CMLO* node) const { return ValueOr(m_mapNodeQuota, node, nullptr); }

LibTreeItem* CQuotaWindowBase::ItemOfNode(const CMLO* node) const { return ValueOr(m_mapNodeItems, node, nullptr); }

int CQuotaWindowBase::ListRowOfNode(const CMLO* node) const { return ValueOr(m_mapNodeRows, node, 0); }

CQDDEO* CQuotaWindowBase::FindQuotaByCode(const std::string& code) const { return FindOwnedByCode(m_pQuotas, code); }

void CQuotaWindowBase::PairNodes() { PairCatalogueNodes(m_pRoot, m_pQuotas, IsQuotaNode, m_mapNodeQuota); }

void CQuotaWindowBase::FillTree()
{
    CQuotaLibTree& tree = *m_pTree;
    tree.DeleteAllItems();
    m_mapNodes.clear();
    m_mapNodeItems.clear();
    m_hCurItem = nullptr;
    if (!m_pRoot) return;
    // The root is never drawn or listed as a quota, even if its kind carries the flag.
    m_pRoot->m_nKind &= ~kQuotaNodeFlag;
    LibTreeItem* rootItem = tree.InsertItem(m_pRoot->m_strName, kImageRoot, kImageRoot, m_pRoot);
    m_mapNodeItems[m_pRoot] = rootItem;
    m_mapNodes[m_pRoot->m_strCode] = m_pRoot;
    // Depth first, a node before its children, without recursion.
    std::vector<std::pair<CMLO*, LibTreeItem*>> stack{{m_pRoot, rootItem}};
    while (!stack.empty()) {
        auto [node, item] = stack.back();
        stack.pop_back();
        std::vector<std::pair<CMLO*, LibTreeItem*>> children;
        for (auto& c : node->m_pChildren) {
            CMLO* child = c.get();
            // Parent links are set again on every fill, so nodes added or moved since the last
            // fill can walk up to their chapter in OnTreeSelChanged, OnAdd and DeleteNode.
            child->m_nKind |= m_nSpeciality;
            child->m_pParent = node;
            // A quota node shows the image of its speciality (1..6) and a chapter shows image 7.
            const int image = IsQuotaNode(*child) ? m_nSpeciality : kImageChapter;
            LibTreeItem* childItem = tree.InsertItem(child->m_strName, image, kImageSelected, child, item);
            m_mapNodeItems[child] = childItem;
            m_mapNodes[child->m_strCode] = child;
            children.emplace_back(child, childItem);
        }
        // Sibling items are already inserted in catalogue order. Pushing them in reverse makes the
        // first child's branch the next one visited: with children A, B and C, A is popped next.
        // Where two nodes share a code, m_mapNodes keeps the one visited last.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    tree.Redraw();
    tree.Expand(rootItem);
}

void CQuotaWindowBase::ResetListGrid()
{
    CGridCtrl& g = *m_pListGrid;
    g.DeleteAllItems();
    g.SetEditable(false);
    g.SetListMode(true);
    g.EnableSelection(true);
    g.SetColumnCount(6);
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    g.SetFixedColumnCount(1);
    g.SetRowHeight(0, 25);
    static const char* const kHeads[] = {"序号", "编号", "名称", "单位", "单价", "类别"};
    // A width of -1 takes the grid's default column width.
    static const int kWidths[] = {40, -1, 200, 60, 80, 120};
    for (int c = 0; c < 6; ++c) {
        g.SetItemText(0, c, kHeads[c]);
        g.SetColumnWidth(c, kWidths[c] < 0 ? g.GetDefaultColumnWidth() : kWidths[c]);
    }
    // The rows these maps point at were just deleted; a row number kept from them would select the
    // wrong row after the next listing.
    m_mapNodeRows.clear();
    m_mapResultSource.clear();
}

std::string CQuotaWindowBase::PriceText(const CQDDEO& quota) const
{
    return FormatFixed(quota.m_dUnitPrice, 2);
}

void CQuotaWindowBase::WriteQuotaRowCells(int row, const CQDDEO& quota, const std::string& price)
{
    CGridCtrl& g = *m_pListGrid;
    g.SetItemText(row, 1, quota.m_strCode);
    g.SetItemText(row, 2, quota.m_strName);
    g.SetItemText(row, 3, quota.m_strUnit);
    g.SetItemText(row, 4, price);
    g.SetItemFormat(row, 4, kCellRight);
    g.SetItemText(row, 5, quota.m_strFeeCategory);
}

int CQuotaWindowBase::AddQuotaRow(CQDDEO* quota, CMLO* node)
{
    CGridCtrl& g = *m_pListGrid;
    // The row header is the row count before the insert, so the first data row, added when only
    // the header exists, is numbered 1.
    const int row = g.InsertRow(std::to_string(g.GetRowCount()));
    if (row < 0) return row;
    // Column 0 holds the quota (or a result copy) and column 1 holds its node; RowQuota,
    // OnListRowSelected, OnAdd, OnDelete and OnModify all read this layout.
    g.SetItemData(row, 0, quota);
    g.SetItemData(row, 1, node);
    WriteQuotaRowCells(row, *quota, PriceText(*quota));
    return row;
}

int CQuotaWindowBase::AddNodeRow(CMLO* node) { return AddNodeListRow(*m_pListGrid, node); }

void CQuotaWindowBase::WriteContentCells(int row)
{
    CGridCtrl& g = *m_pContentGrid;
    // Column 0 of a content row holds the quota line; only CQDZMO and CHLO lines carry a code and
    // a content, and any other row is left as it is.
    CObject* line = g.GetItemData(row, 0);
    std::string code;
    double content = 0;
    if (const auto* z = dynamic_cast<const CQDZMO*>(line)) {
        code = z->m_strCode;
        content = z->m_dContent;
    } else if (const auto* h = dynamic_cast<const CHLO*>(line)) {
        code = h->m_strCode;
        content = h->m_dContent;
    } else {
        return;
    }
    g.SetItemText(row, 1, code);
    // A code that is no material leaves the material columns as they were.
    const auto found = m_pFrame->m_mapMaterials.find(code);
    if (found != m_pFrame->m_mapMaterials.end() && found->second) {
        const CCLMLO& m = *found->second;
        g.SetItemText(row, 2, m.m_strName);
        g.SetItemText(row, 3, m.m_strSpec);
        g.SetItemText(row, 4, m.m_strUnit);
        g.SetItemText(row, 6, FormatFixed(m.m_dPrice, 2));
        g.SetItemText(row, 7, m.m_strCategory);
    }
    // The content is written with five decimals, while prices use two.
    g.SetItemText(row, 5, FormatFixed(content, 5));
    g.SetItemFormat(row, 5, kCellRight);
    g.SetItemFormat(row, 6, kCellRight);
}

void CQuotaWindowBase::InsertContentRow(int row, CObject* line)
{
    const int r = m_pContentGrid->InsertRow(std::to_string(row));
    if (r < 0) return;
    m_pContentGrid->SetItemData(r, 0, line);
    WriteContentCells(r);
}

void CQuotaWindowBase::ShowQuotaContents()
{
    if (!m_pContentGrid) return;
    CGridCtrl& g = *m_pContentGrid;
    // The editable setting is read before the grid is cleared and set again afterwards, so a
    // read-only content grid stays read-only after every refill.
    const bool editable = g.IsEditable();
    g.DeleteAllItems();
    g.SetEditable(editable);
    g.SetListMode(true);
    g.EnableSelection(true);
    g.SetColumnCount(8);
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    g.SetFixedColumnCount(1);
    g.SetRowHeight(0, 25);
    static const char* const kHeads[] = {"序号", "编号", "名称", "规格", "单位", "含量", "单价", "类别"};
    static const int kWidths[] = {40, -1, 200, 60, 60, 80, 80, 120};
    for (int c = 0; c < 8; ++c) {
        g.SetItemText(0, c, kHeads[c]);
        g.SetColumnWidth(c, kWidths[c] < 0 ? g.GetDefaultColumnWidth() : kWidths[c]);
    }
    // Without a current quota only the header row is shown.
    if (!m_pCurQuota) return;
    int row = 1;
    for (const auto& line : m_pCurQuota->m_pSubLines) {
        // Other kinds of sub-line are skipped, so the numbering counts only the lines that are
        // shown.
        if (!dynamic_cast<CQDZMO*>(line.get()) && !dynamic_cast<CHLO*>(line.get())) continue;
        InsertContentRow(row++, line.get());
    }
}

void CQuotaWindowBase::FillFieldsFromQuota(const CQDDEO* quota)
{
    // A null quota empties all four fields.
    m_strCode = quota ? quota->m_strCode : std::string();
    m_strName = quota ? quota->m_strName : std::string();
    m_strUnit = quota ? quota->m_strUnit : std::string();
    m_strCategory = quota ? quota->m_strFeeCategory : std::string();
}

void CQuotaWindowBase::FillFieldsFromNode(const CMLO& node)
{
    m_strCode = node.m_strCode;
    m_strName = node.m_strName;
    m_strUnit = node.m_strUnit;
    m_strCategory = node.m_strLabel;
}

void CQuotaWindowBase::OnTreeSelChanged(LibTreeItem* item)
{
    m_hCurItem = item;
    CMLO* node = item ? dynamic_cast<CMLO*>(item->data) : nullptr;
    if (!node) return;
    ResetListGrid();
    // For a quota node the list shows the children of its parent chapter; for a chapter or the
    // root, its own children.
    CMLO* chapter = IsQuotaNode(*node) && node != m_pRoot ? node->m_pParent : node;
    if (!chapter || chapter->m_pChildren.empty()) return;
    // The current node is the chosen quota node, or else the first child of the chapter.
    m_pCurNode = IsQuotaNode(*node) ? node : chapter->m_pChildren.front().get();
    int last = 0;
    for (auto& c : chapter->m_pChildren) {
        CMLO* child = c.get();
        if (IsQuotaNode(*child)) {
            if (CQDDEO* q = QuotaOfNode(child)) last = AddQuotaRow(q, child);
        } else {
            last = AddNodeRow(child);
        }
        m_mapNodeRows[child] = last;
    }
    const int row = ListRowOfNode(m_pCurNode);
    CGridCtrl& g = *m_pListGrid;
    // Row 0 is the header, so only a listed node is selected, across columns 0 to 4.
    if (row > 0) {
        g.SetSelectedRange(row, 0, row, 4);
        g.SetFocusCell(row, 1);
    }
    m_hCurItem = ItemOfNode(m_pCurNode);
    if (IsQuotaNode(*m_pCurNode))
        FillFieldsFromQuota(QuotaOfNode(m_pCurNode));
    else
        FillFieldsFromNode(*m_pCurNode);
    UpdateData(false);
    m_pCurQuota = QuotaOfNode(m_pCurNode);
    ShowQuotaContents();
}

int CQuotaWindowBase::FocusDataRow() const
{
    const int row = m_pListGrid->GetFocusCell().row;
    // The header row, a focus outside the rows and a row without an object in column 0 all give
    // -1.
    if (row < 1 || row >= m_pListGrid->GetRowCount()) return -1;
    return m_pListGrid->GetItemData(row, 0) ? row : -1;
}

CQDDEO* CQuotaWindowBase::RowQuota(int row) const
{
    // A list row holds a quota or a result copy in column 0; a row whose object is no key of
    // m_mapResultSource is its own record.
    auto* quota = dynamic_cast<CQDDEO*>(m_pListGrid->GetItemData(row, 0));
    if (!quota) return nullptr;
    const auto source = m_mapResultSource.find(quota);
    if (source != m_mapResultSource.end()) return source->second;
    return quota;
}

void CQuotaWindowBase::OnListRowSelected()
{
    const int row = FocusDataRow();
    if (row < 0) return;
    CGridCtrl& g = *m_pListGrid;
    // A chapter row keeps its node in column 0 and a quota row keeps a CQDDEO there, so the cast
    // tells the two kinds of row apart.
    if (auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        m_pCurNode = node;
        m_hCurItem = ItemOfNode(node);
        const int nodeRow = ListRowOfNode(node);
        g.SetFocusCell(row, 1);
        if (nodeRow > 0) g.SetSelectedRange(nodeRow, 0, nodeRow, 4);
        FillFieldsFromNode(*node);
        UpdateData(false);
        m_pCurQuota = nullptr;
    } else {
        CQDDEO* quota = RowQuota(row);
        auto* quotaNode = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
        if (!quota || !quotaNode) return;
        m_pCurNode = quotaNode;
        m_pCurQuota = quota;
        m_hCurItem = ItemOfNode(quotaNode);
        m_pTree->SelectItem(m_hCurItem);
    }
    ShowQuotaContents();
}

void CQuotaWindowBase::OnListContextMenu(GridPoint screenPoint) { TrackMenu(ListMenu(), screenPoint); }

LibMenu CQuotaWindowBase::ListMenu() const
{
    using namespace libcmd;
    // 组合查找 is always enabled; the editing items are enabled only while the window may change the
    // library.
    std::vector<int> handled{kCombinedFind};
    if (CanEdit()) handled.insert(handled.end(), {kAdd, kDelete, kModify});
    return MakeMenu(156, {{kAdd, "增加"}, {kDelete, "删除"}, {kModify, "修改"}, {kCombinedFind, "组合查找"}},
                    handled);
}

void CQuotaWindowBase::OnCommand(int id)
{
    switch (id) {
    // Each editing command checks CanEdit again when dispatched, so a view-only window ignores it
    // whichever way the command arrives.
    case libcmd::kAdd: if (CanEdit()) OnAdd(); break;
    case libcmd::kDelete: if (CanEdit()) OnDelete(); break;
    case libcmd::kModify: if (CanEdit()) OnModify(); break;
    case libcmd::kCombinedFind: OnCombinedFind(); break;
    case libcmd::kReturn: OnCancel(); break;
    default: break;
    }
}

void CQuotaWindowBase::ForgetQuota(const CQDDEO* quota)
{
    EraseByValue(m_mapNodeQuota, quota);
    EraseByValue(m_mapResultSource, quota);
    const auto code = m_mapQuotas.find(quota->m_strCode);
    // The code entry is erased only when it points at this quota, because another quota with the
    // same code may own the entry.
    if (code != m_mapQuotas.end() && code->second == quota) m_mapQuotas.erase(code);
    if (m_pCurQuota == quota) m_pCurQuota = nullptr;
}

void CQuotaWindowBase::DeleteNode(CMLO* node)
{
    if (!node || node == m_pRoot) return;
    // Every map entry keyed by a node of the branch is dropped before the erase below, because the
    // parent owns its children and erasing one destroys its whole branch. m_mapNodes is keyed by
    // code and is rebuilt by the next FillTree.
    ForEachCatalogueNode(*node, [this](CMLO& n) {
        m_mapNodeQuota.erase(&n);
        m_mapNodeItems.erase(&n);
        m_mapNodeRows.erase(&n);
        if (m_pCurNode == &n) m_pCurNode = nullptr;
    });
    CMLO* parent = node->m_pParent;
    // A node without a parent, or one that is its own parent, is left in place.
    if (!parent || parent == node) return;
    auto& siblings = parent->m_pChildren;
    const auto it = FindOwned(siblings, node);
    if (it == siblings.end()) return;
    siblings.erase(it);
    AfterNodesDeleted();
}

bool CQuotaWindowBase::CodeTaken(const std::string& code, const CMLO& catalogue, const CMLO* node,
                                 const CQDDEO* quota) const
{
    bool taken = false;
    ForEachCatalogueNode(const_cast<CMLO&>(catalogue), [&](CMLO& n) {
        // The catalogue root never counts, and `node` is skipped so that a record may keep its own
        // code; the first match ends the search.
        if (!taken && &n != node && &n != &catalogue && n.m_strCode == code) taken = true;
    });
    if (taken || !m_pQuotas) return taken;
    for (const auto& q : *m_pQuotas)
        if (q.get() != quota && q->m_strCode == code) return true;
    return false;
}

void CQuotaWindowBase::OnAdd()
{
    const int row = FocusDataRow();
    if (row < 0 || !m_pQuotas) return;
    CGridCtrl& g = *m_pListGrid;
    CMLO* added = nullptr;
    // On a chapter row a chapter node is added after it. On a quota row a quota node is added
    // after the row's node, and an empty quota with the same fee category is added after the row's
    // quota, paired with the new node by identity.
    if (auto* chapter = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        added = AddNodeAfter(*chapter, false);
        if (!added) return;
    } else {
        CQDDEO* quota = RowQuota(row);
        auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
        if (!quota || !node || !node->m_pParent || node->m_pParent == node) return;
        added = AddNodeAfter(*node, true);

        auto newQuota = std::make_unique<CQDDEO>();
        newQuota->m_strFeeCategory = quota->m_strFeeCategory;
        m_mapNodeQuota[added] = newQuota.get();
        InsertOwnedAfter(*m_pQuotas, quota, std::move(newQuota));
    }
    // The tree is refilled first, so the new node has a tree item before it is selected.
    FillTree();
    m_pCurNode = added;
    m_hCurItem = ItemOfNode(added);
    m_pTree->SelectItem(m_hCurItem);
}

void CQuotaWindowBase::OnDelete()
{
    const int row = FocusDataRow();
    if (row < 0) {
        m_prompts.Message(kChooseDeletePlace);
        return;
    }
    if (!AskDelete()) return;
    CGridCtrl& g = *m_pListGrid;
    if (auto* chapter = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        DeleteNode(chapter);
    } else {
        CQDDEO* quota = RowQuota(row);
        auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
        // The hook runs and every map stops pointing at the quota before the list erases it; the
        // quota's node is removed after that.
        if (quota && m_pQuotas) {
            BeforeQuotaDeleted(quota);
            ForgetQuota(quota);
            const auto it = FindOwned(*m_pQuotas, quota);
            if (it != m_pQuotas->end()) m_pQuotas->erase(it);
        }
        DeleteNode(node);
    }
    // After a deletion no row or node stays current: the list and the results are cleared, the
    // tree is refilled and the root is selected.
    m_pCurNode = nullptr;
    m_pCurQuota = nullptr;
    ResetListGrid();
    m_pResults.clear();
    FillTree();
    m_hCurItem = m_pTree->GetRootItem();
    m_pTree->SelectItem(m_hCurItem);
}

void CQuotaWindowBase::OnModify()
{
    // Reads the edit fields into the m_str members before they are checked and copied.
    UpdateData(true);
    const int row = FocusDataRow();
    if (row < 0) return;
    CGridCtrl& g = *m_pListGrid;
    const CMLO& catalogue = Catalogue();
    if (auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 0))) {
        // The new code must not be used by any other node of the whole catalogue or by any quota
        // of the list.
        if (!CheckFields(CodeTaken(m_strCode, catalogue, node, nullptr))) return;
        node->m_strCode = m_strCode;
        node->m_strName = m_strName;
        node->m_strUnit = m_strUnit;
        node->m_strLabel = kChapterLabel;
        m_mapNodes[node->m_strCode] = node;
        WriteNodeListCells(g, row, *node);
        // A chapter's tree item shows its code followed by its name, while a quota node shows only
        // its name.
        m_pTree->SetItemText(ItemOfNode(node), node->m_strCode + node->m_strName);
        g.RedrawRow(row);
        return;
    }
    CQDDEO* quota = RowQuota(row);
    auto* node = dynamic_cast<CMLO*>(g.GetItemData(row, 1));
    if (!quota) return;
    if (!CheckFields(CodeTaken(m_strCode, catalogue, node, quota))) return;
    // The quota is filed again under its new code; its old entry is removed only when that entry
    // points at this quota.
    const auto old = m_mapQuotas.find(quota->m_strCode);
    if (old != m_mapQuotas.end() && old->second == quota) m_mapQuotas.erase(old);
    quota->m_strCode = m_strCode;
    quota->m_strName = m_strName;
    quota->m_strUnit = m_strUnit;
    quota->m_strFeeCategory = m_strCategory;
    m_mapQuotas[quota->m_strCode] = quota;
    // A result row shows a copy: it follows the quota it came from.
    if (auto* shown = dynamic_cast<CQDDEO*>(g.GetItemData(row, 0)); shown && shown != quota) {
        shown->m_strCode = quota->m_strCode;
        shown->m_strName = quota->m_strName;
        shown->m_strUnit = quota->m_strUnit;
        shown->m_strFeeCategory = quota->m_strFeeCategory;
    }
    // The paired node takes the quota's texts, and its label holds the fee category.
    if (node) {
        node->m_strCode = quota->m_strCode;
        node->m_strName = quota->m_strName;
        node->m_strUnit = quota->m_strUnit;
        node->m_strLabel = quota->m_strFeeCategory;
        m_mapNodes[node->m_strCode] = node;
        m_pTree->SetItemText(ItemOfNode(node), node->m_strName);
    }
    WriteQuotaRowCells(row, *quota, FormatFixed(quota->m_dDirectUnit, 2));
    g.RedrawRow(row);
}

void CQuotaWindowBase::OnCombinedFind()
{
    UpdateData(true);
    if (!CriteriaGiven()) return;
    // Earlier copies and their grid rows go before the search; ResetListGrid also clears the
    // result sources. FindRecords then fills m_pResults with copies, maps each copy to its source
    // and adds a row holding the copy and its node.
    m_pResults.clear();
    ResetListGrid();
    if (!m_pQuotas) return;
    FindRecords(
        m_pRoot, *m_pQuotas, [this](const CMLO* n) { return QuotaOfNode(n); }, m_mapResultSource, m_pResults,
        [this](CQDDEO* copy, CMLO* node) { AddQuotaRow(copy, node); });
}

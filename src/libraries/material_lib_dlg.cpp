/*
 * Drives the shared material window used by both the library window and the find dialog. The grid
 * and tree subclasses pass clicks, keys, context menus and selection changes to their owner. The
 * owner fills the catalogue tree, lists a group's children in the grid and copies the current
 * record into the edit fields. Three maps hold it together: node to tree item, node to grid row,
 * and search-result copy to the node it came from, so a result row acts on the real catalogue
 * node. The library window copies the catalogue on opening and edits nodes in place. On 返回 it
 * saves only when the catalogue bytes differ from those at opening, and it restores the copy when
 * a save fails and the person leaves anyway.
 */
#include "libraries/material_lib_dlg.h"

#include <algorithm>
#include <vector>

#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "platform/prompts.h"
#include "platform/text.h"

namespace {

// Right-aligned, vertically centred, single-line format with a trailing ellipsis, used for the
// price column.
constexpr unsigned kCellRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
// A code longer than this many GBK bytes marks a material; a code at or under it marks a group.
constexpr std::size_t kGroupCodeBytes = 5;

}  // namespace

// Length is counted in GBK bytes, not characters: a code of three Chinese characters is six bytes
// and counts as a material, while the five-digit code 01001 does not.
bool HasMaterialCode(const CCLMLO& node) { return GbkLength(node.m_strCode) > kGroupCodeBytes; }

bool IsMaterialKind(const CCLMLO& node) { return node.m_nKind == CCLMLO::kKindMaterial; }

// Mask 6 tests bits 1 and 2: kinds 2, 4 and 6 pass, kinds 0, 1 and 8 fail.
bool HasMaterialKindBits(std::int32_t kind) { return (kind & 6) != 0; }

// ---- grid and tree ------------------------------------------------------------

void CMaterialLibGrid::OnLButtonUp(GridPoint) { m_owner.OnRowSelected(); }
// A key press reselects the focus row just as a click does, so moving with the arrow keys also
// updates the fields.
void CMaterialLibGrid::OnKeyUp(GridKey) { m_owner.OnRowSelected(); }
void CMaterialLibGrid::OnContextMenu(GridPoint screenPoint) { m_owner.OnGridContextMenu(screenPoint); }
void CMaterialLibTree::OnSelChanged(LibTreeItem* item) { m_owner.OnTreeSelChanged(item); }

// ---- the shared window ----------------------------------------------------------

CMaterialWindowBase::CMaterialWindowBase(IPrompts& prompts, SystemLibraries& libs)
    : CLibWindowBase(prompts), m_pFrame(&libs)
{
    // The price field holds 0 rather than nothing until a record is shown.
    m_strPrice = "0";
}

CMaterialWindowBase::~CMaterialWindowBase() = default;

void CMaterialWindowBase::OnInitDialog()
{
    // The members are pushed to the controls before the tree is built and the grid gets its
    // headings.
    UpdateData(false);
    FillTree();
    ResetGrid();
}

// A node without a tree item gives null, so callers check before selecting it.
LibTreeItem* CMaterialWindowBase::ItemOfNode(const CCLMLO* node) const { return ValueOr(m_mapNodeItems, node, nullptr); }

// A node without a row gives 0, the header row, which SelectRow ignores.
int CMaterialWindowBase::RowOfNode(const CCLMLO* node) const { return ValueOr(m_mapNodeRows, node, 0); }

void CMaterialWindowBase::FillTree()
{
    CMaterialLibTree& tree = *m_pTree;
    // The rebuilt tree has new items, so the old current item is dropped before it can be used.
    m_hCurItem = nullptr;
    // A material shows name plus spec with the material images; a group shows code plus name with
    // the group image.
    FillCatalogueTree(tree, m_pRoot, kImageRoot, m_mapNodeItems, [&](CCLMLO* child, LibTreeItem* item) {
        return HasMaterialCode(*child)
                   ? tree.InsertItem(child->m_strName + child->m_strSpec, kImageMaterial, kImageMaterialSelected,
                                     child, item)
                   : tree.InsertItem(child->m_strCode + child->m_strName, kImageGroup, kImageGroup, child, item);
    });
}

void CMaterialWindowBase::ResetGrid()
{
    LayOutListGrid(*m_pGrid, false, {"序号", "编号", "名称", "规格", "单位", "单价", "类别"},
                   {40, -1, 200, 80, 60, 80, 60});
    // The row map is cleared with the grid because its row numbers referred to the rows just
    // removed.
    m_mapNodeRows.clear();
}

int CMaterialWindowBase::AddRecordRow(CCLMLO* record)
{
    CGridCtrl& g = *m_pGrid;
    // The first cell holds the row count before insertion: with only the header present the new
    // row is numbered 1.
    const int row = g.InsertRow(std::to_string(g.GetRowCount()));
    // A failed insertion is returned as is, and no cell is set.
    if (row < 0) return row;
    // The record pointer sits on column 0; FocusDataRow, RowNode and OnRowSelected read it back
    // from there.
    g.SetItemData(row, 0, record);
    g.SetItemText(row, 1, record->m_strCode);
    g.SetItemText(row, 2, record->m_strName);
    g.SetItemText(row, 3, record->m_strSpec);
    g.SetItemText(row, 4, record->m_strUnit);
    // Three decimals, so a price of 12.5 shows as 12.500.
    g.SetItemText(row, 5, FormatFixed(record->m_dPrice, 3));
    g.SetItemFormat(row, 5, kCellRight);
    g.SetItemText(row, 6, record->m_strCategory);
    return row;
}

void CMaterialWindowBase::ListGroup(CCLMLO& group)
{
    // Each child's row is remembered so that RowOfNode can reselect it later.
    for (auto& c : group.m_pChildren) m_mapNodeRows[c.get()] = AddRecordRow(c.get());
}

void CMaterialWindowBase::SelectRow(int row)
{
    // This also covers an unknown node, for which RowOfNode gives 0, so nothing is selected.
    if (row <= 0) return;
    // Selects columns 0 to 4 of the row and puts the focus on its code cell.
    m_pGrid->SetSelectedRange(row, 0, row, 4);
    m_pGrid->SetFocusCell(row, 1);
}

std::vector<std::string*> CMaterialWindowBase::TypedTextFields()
{
    // The spec field is added to the base's list of typed text fields.
    std::vector<std::string*> fields = CLibWindowBase::TypedTextFields();
    fields.push_back(&m_strSpec);
    return fields;
}

void CMaterialWindowBase::ShowRecordFields(const CCLMLO& record)
{
    m_strCode = record.m_strCode;
    m_strName = record.m_strName;
    m_strSpec = record.m_strSpec;
    m_strUnit = record.m_strUnit;
    m_strPrice = FormatNumberField(record.m_dPrice);
    m_strCategory = record.m_strCategory;
    UpdateData(false);
}

void CMaterialWindowBase::OnTreeSelChanged(LibTreeItem* item)
{
    m_hCurItem = item;
    // An item whose data is not a catalogue node changes nothing further.
    auto* node = item ? dynamic_cast<CCLMLO*>(item->data) : nullptr;
    if (!node) return;
    ResetGrid();
    // A material picked in the tree lists its parent group and selects itself; a group or the root
    // lists its own children and selects the first. For example, group 01 with children A and B
    // lists A and B and shows A.
    CCLMLO* group = IsMaterialKind(*node) && node != m_pRoot ? node->m_pParent : node;
    // For an empty group the grid stays empty and the fields keep their previous values.
    if (!group || group->m_pChildren.empty()) return;
    m_pCurRecord = IsMaterialKind(*node) && node != m_pRoot ? node : group->m_pChildren.front().get();
    ListGroup(*group);
    SelectRow(RowOfNode(m_pCurRecord));
    // The current item follows the shown record, which for a group is its first child rather than
    // the group itself.
    m_hCurItem = ItemOfNode(m_pCurRecord);
    ShowRecordFields(*m_pCurRecord);
}

int CMaterialWindowBase::FocusDataRow() const
{
    const int row = m_pGrid->GetFocusCell().row;
    // The header row, a focus outside the grid, or a row without a record all give -1.
    if (row < 1 || row >= m_pGrid->GetRowCount()) return -1;
    return dynamic_cast<CCLMLO*>(m_pGrid->GetItemData(row, 0)) ? row : -1;
}

CCLMLO* CMaterialWindowBase::RowNode(int row) const
{
    // A result copy whose node is gone has no source left.
    return SourceOfShown(dynamic_cast<CCLMLO*>(m_pGrid->GetItemData(row, 0)), m_mapResultSource, m_pResults);
}

// Rows with a material code move the tree to their node; group rows only fill the fields.
void CMaterialWindowBase::OnRowSelected()
{
    const int row = FocusDataRow();
    if (row < 0) return;
    // record is what the row shows, possibly a result copy; node is the catalogue node behind it.
    auto* record = dynamic_cast<CCLMLO*>(m_pGrid->GetItemData(row, 0));
    CCLMLO* node = RowNode(row);
    if (HasMaterialCode(*record)) {
        // A material row moves to its node in the catalogue.
        LibTreeItem* item = ItemOfNode(node);
        // A result whose node was deleted, or a node without a tree item, does nothing.
        if (!node || !item) return;
        m_hCurItem = item;
        ResetGrid();
        // Same choice of group and record as in OnTreeSelChanged.
        CCLMLO* group = IsMaterialKind(*node) && node != m_pRoot ? node->m_pParent : node;
        if (!group || group->m_pChildren.empty()) return;
        m_pCurRecord = IsMaterialKind(*node) && node != m_pRoot ? node : group->m_pChildren.front().get();
        ListGroup(*group);
        if (m_pTree->GetSelectedItem() == item)
            OnTreeSelChanged(item);  // the tree would not tell: its selection stays
        else
            m_pTree->SelectItem(item);
        return;
    }
    // A group row only shows its values.
    m_pCurRecord = node;
    m_hCurItem = ItemOfNode(node);
    m_pGrid->SetFocusCell(row, 1);
    m_pGrid->SetSingleRowSelection(true);
    m_pGrid->SetSelectedRange(row, 0, row, 4);
    ShowRecordFields(*record);
}

void CMaterialWindowBase::OnGridContextMenu(GridPoint screenPoint) { TrackMenu(GridMenu(), screenPoint); }

bool CMaterialWindowBase::ReadPrice(double* price)
{
    // On failure the message is shown and the caller stops.
    if (ParseTypedNumberField(m_strPrice, price)) return true;
    m_prompts.Message(kBadNumber);
    return false;
}

void CMaterialWindowBase::ClearResults()
{
    // The map's keys are the copies owned by m_pResults, so both are cleared together.
    m_mapResultSource.clear();
    m_pResults.clear();
}

void CMaterialWindowBase::OnFind()
{
    UpdateData(true);
    // At least one criterion must be ticked and at least one field filled, though not necessarily
    // the same one: ticking 名称 with only 编号 filled passes this check.
    const bool ticked = m_bCodeCriterion || m_bNameCriterion || m_bUnitCriterion || m_bSpecCriterion;
    const bool filled = !m_strCode.empty() || !m_strName.empty() || !m_strUnit.empty() || !m_strSpec.empty();
    if (!ticked || !filled) {
        m_prompts.Message(kNeedCriterion);
        return;
    }
    ResetGrid();
    ClearResults();
    // Without a catalogue the grid is left empty.
    if (!m_pRoot) return;
    ForEachCatalogueNode(*m_pRoot, [this](CCLMLO& n) {
        // The root, and nodes with neither kind bit 1 nor bit 2, are never results.
        if (&n == m_pRoot || !HasMaterialKindBits(n.m_nKind)) return;
        if (!MatchCriteria(n.m_strCode, n.m_strName, n.m_strUnit)) return;
        // The spec is checked here because MatchCriteria takes only code, name and unit.
        if (m_bSpecCriterion && !ContainsText(n.m_strSpec, m_strSpec)) return;
        // Each result is a copy mapped back to its source node, so edits and deletes can reach the
        // catalogue.
        auto copy = std::make_unique<CCLMLO>();
        copy->CopyFrom(n);
        m_mapResultSource[copy.get()] = &n;
        m_pResults.push_back(std::move(copy));
    });
    // Rows are added in catalogue order after the walk; results get no entries in the row map.
    for (auto& r : m_pResults) AddRecordRow(r.get());
}

// ---- 材料库窗口 ----------------------------------------------------------------

CMaterialLibDlg::CMaterialLibDlg(IPrompts& prompts, SystemLibraries& libs) : CMaterialWindowBase(prompts, libs)
{
    // Each window builds its own grid and tree with itself as owner, so their events come back to
    // it.
    m_pGrid = std::make_unique<CMaterialLibGrid>(*this);
    m_pTree = std::make_unique<CMaterialLibTree>(*this);
}

CMaterialLibDlg::~CMaterialLibDlg() = default;

void CMaterialLibDlg::OnInitDialog()
{
    // Only a saving window with a catalogue keeps a copy to restore and can be editable; pickers
    // skip both steps.
    if (m_bSaveOnClose && m_pRoot) {
        OpenViewOnly(m_pFrame->EditRefusal({kMaterialCatalogueFile}));
        m_pOpenedCopy = std::make_unique<CCLMLO>();
        m_pOpenedCopy->CopyFrom(*m_pRoot);
    }
    CMaterialWindowBase::OnInitDialog();
    // OnCancel compares against these bytes to tell whether the window changed the catalogue.
    if (Editable()) m_openedBytes = m_pFrame->MaterialCatalogueBytes();
}

void CMaterialLibDlg::OnCommand(int id)
{
    switch (id) {
    // Editing commands do nothing in a window that is not editable, even when they come from a
    // button.
    case matcmd::kAdd: if (Editable()) OnAdd(); break;
    case matcmd::kDelete: if (Editable()) OnDelete(); break;
    case matcmd::kModify: if (Editable()) OnModify(); break;
    case matcmd::kFind: OnFind(); break;
    case matcmd::kReturn: OnCancel(); break;
    default: break;
    }
}

LibMenu CMaterialLibDlg::GridMenu() const
{
    using namespace matcmd;
    std::vector<int> handled{kFind};
    // 组合查找 is always handled; the editing entries only when the window is editable.
    if (Editable()) handled.insert(handled.end(), {kAdd, kDelete, kModify});
    return MakeMenu(155, {{kAdd, "增加"}, {kDelete, "删除"}, {kModify, "修改"}, {kFind, "组合查找"}}, handled);
}

void CMaterialLibDlg::OnAdd()
{
    const int row = FocusDataRow();
    // A focused body row is needed; its node is copied and the copy inserted just after it.
    if (row < 0) {
        m_prompts.Message(kChooseInsertPlace);
        return;
    }
    CCLMLO* record = RowNode(row);
    // The root, a parentless node and a node that is its own parent are never copied.
    if (!record || record == m_pRoot || !record->m_pParent || record->m_pParent == record) return;
    auto copy = std::make_unique<CCLMLO>();
    copy->CopyFrom(*record);
    CCLMLO* added = copy.get();
    InsertOwnedAfter(record->m_pParent->m_pChildren, record, std::move(copy));
    // The tree is rebuilt so the new node gets an item to select.
    FillTree();
    m_pTree->SelectItem(ItemOfNode(added));
    // The copy bears the original's codes until the person gives it its own.
    m_prompts.Message(kCopyKeepsCode);
}

void CMaterialLibDlg::ForgetSubtree(CCLMLO& node)
{
    // Every visited node loses its item, row, current-record and result-source entries, so no map
    // keeps pointing into nodes that are about to be freed.
    ForEachCatalogueNode(node, [this](CCLMLO& n) {
        m_mapNodeItems.erase(&n);
        m_mapNodeRows.erase(&n);
        if (m_pCurRecord == &n) m_pCurRecord = nullptr;
        EraseByValue(m_mapResultSource, &n);
    });
}

void CMaterialLibDlg::OnDelete()
{
    const int row = FocusDataRow();
    if (row < 0) {
        m_prompts.Message(kChooseDeletePlace);
        return;
    }
    CCLMLO* record = RowNode(row);
    if (!record || record == m_pRoot || !record->m_pParent || record->m_pParent == record) return;
    // Only codes that no remaining node holds count; a code held elsewhere as well keeps its users
    // priced.
    const std::vector<std::string> leaving = CodesLeaving(*record);
    const SystemLibraries::MaterialUse use = m_pFrame->CountMaterialUse(leaving);
    // Codes in use get the detailed question and unused ones the plain delete question; a No to
    // either deletes nothing.
    if (use.Any()) {
        if (m_prompts.AskYesNo(UseQuestion(record->m_strCode, use, "删除")) != IPrompts::Yes) return;
    } else if (!AskDelete()) {
        return;
    }
    // The maps are cleared before the erase, because the erase frees the nodes.
    ForgetSubtree(*record);
    auto& siblings = record->m_pParent->m_pChildren;
    const auto at = FindOwned(siblings, record);
    if (at != siblings.end()) siblings.erase(at);
    // The frame's map must not keep pointing at the deleted nodes.
    m_pFrame->m_mapMaterials.clear();
    // The map is rebuilt from the whole tree, so a code held twice maps to the last node visited.
    ForEachCatalogueNode(*m_pRoot, [this](CCLMLO& n) { m_pFrame->m_mapMaterials[n.m_strCode] = &n; });
    FillTree();
    ResetGrid();
    // Grid rows and the current record are dropped, while the fields keep their text.
    m_pCurRecord = nullptr;
}

std::string CMaterialLibDlg::UseQuestion(const std::string& code, const SystemLibraries::MaterialUse& use,
                                         const std::string& what)
{
    if (!use.Any()) return {};
    std::string users;
    if (use.quotaLines > 0) users += std::to_string(use.quotaLines) + "条定额子目";
    // 和 joins the two counts: 3 quota lines and 2 products give 3条定额子目和2个半成品.
    if (use.products > 0) users += (users.empty() ? "" : "和") + std::to_string(use.products) + "个半成品";
    return "编号" + code + "的材料被" + users + "使用," + what + "后它们不再计算该材料的费用。确实要" + what + "吗?";
}

std::vector<std::string> CMaterialLibDlg::CodesLeaving(const CCLMLO& subtree) const
{
    std::vector<std::string> inside;
    // The const_cast lets the walker be shared; the lambda only reads.
    ForEachCatalogueNode(const_cast<CCLMLO&>(subtree), [&](CCLMLO& n) { inside.push_back(n.m_strCode); });
    std::unordered_map<std::string, int> outside;
    if (m_pRoot)
        ForEachCatalogueNode(*m_pRoot, [&](CCLMLO& n) { ++outside[n.m_strCode]; });
    // What is left is the count outside the subtree. A code held twice inside and once elsewhere
    // gives 3−2=1 and stays; one held only twice inside gives 2−2=0 and leaves.
    for (const std::string& code : inside) --outside[code];
    std::vector<std::string> leaving;
    for (const std::string& code : inside)
        if (outside[code] <= 0 && std::find(leaving.begin(), leaving.end(), code) == leaving.end())
            leaving.push_back(code);
    return leaving;
}

bool CMaterialLibDlg::ConfirmLeaving(const std::vector<std::string>& codes, const std::string& code,
                                     const std::string& what)
{
    const SystemLibraries::MaterialUse use = m_pFrame->CountMaterialUse(codes);
    // When nothing uses the codes there is no question, and the answer is true.
    return !use.Any() || m_prompts.AskYesNo(UseQuestion(code, use, what)) == IPrompts::Yes;
}

std::string CMaterialLibDlg::DuplicateCodesQuestion() const
{
    if (!m_pRoot) return {};
    std::vector<std::string> twice;
    std::unordered_map<std::string, std::vector<const CCLMLO*>> holders;
    ForEachCatalogueNode(*m_pRoot, [&](CCLMLO& n) {
        // The root's own code is never counted.
        if (&n == m_pRoot) return;
        auto& nodes = holders[n.m_strCode];
        nodes.push_back(&n);
        // A code is recorded once, when its second holder appears, so codes come in the order of
        // their second holders.
        if (nodes.size() == 2) twice.push_back(n.m_strCode);
    });
    if (twice.empty()) return {};
    // The code map takes the nodes in this order, so the last one of a code
    // is the material every project prices with.
    std::string text;
    // At most kNamedDuplicates codes are named; with 7 duplicated codes, five are named and the
    // line says 另有2个编号重复.
    for (std::size_t i = 0; i < twice.size() && i < kNamedDuplicates; ++i) {
        const std::vector<const CCLMLO*>& nodes = holders[twice[i]];
        const CCLMLO& used = *nodes.back();
        std::string unused;
        for (std::size_t k = 0; k + 1 < nodes.size(); ++k)
            unused += (k ? "、" : "") + FormatFixed(nodes[k]->m_dPrice, 3);
        const std::size_t others = nodes.size() - 1;
        text += twice[i] + "编号重复,工程计价时用排在最后的一条(" + used.m_strName + used.m_strSpec + ",单价" +
                FormatFixed(used.m_dPrice, 3) + "),不用排在前面的" +
                (others == 1 ? std::string("一条") : std::to_string(others) + "条") + "(单价" + unused + ")。\n";
    }
    if (twice.size() > kNamedDuplicates)
        text += "另有" + std::to_string(twice.size() - kNamedDuplicates) + "个编号重复。\n";
    return text + kKeepDuplicatesQuestion;
}

void CMaterialLibDlg::PutBackCatalogue()
{
    // Without a copy taken at opening there is nothing to put back.
    if (!m_pOpenedCopy || !m_pRoot) return;
    m_pRoot->CopyFrom(*m_pOpenedCopy);
    m_pOpenedCopy.reset();
    m_pFrame->m_mapMaterials.clear();
    // The code map is rebuilt because it pointed at the catalogue's state before the restore.
    ForEachCatalogueNode(*m_pRoot, [this](CCLMLO& n) { m_pFrame->m_mapMaterials[n.m_strCode] = &n; });
}

bool CMaterialLibDlg::CodeTaken(const std::string& code, const CCLMLO* record) const
{
    bool taken = false;
    // The whole catalogue is walked; the record itself is skipped, so its own code never counts as
    // taken.
    ForEachCatalogueNode(*m_pRoot, [&](CCLMLO& n) {
        if (&n != record && n.m_strCode == code) taken = true;
    });
    return taken;
}

void CMaterialLibDlg::OnModify()
{
    // A current record must exist; it is a catalogue node, never a result copy.
    if (!m_pCurRecord || !m_pRoot) return;
    UpdateData(true);
    double price = 0;
    // A price that is not a number stops the change before anything is written.
    if (!ReadPrice(&price)) return;
    if (!KeepTypedFields()) return;
    // A record keeps its own code even when a copy made by 增加 bears it too;
    // only a new code must be free.
    const bool recode = m_strCode != m_pCurRecord->m_strCode;
    // Only a changed code can collide, so an unchanged code always passes CheckCode.
    if (!CheckCode(recode && CodeTaken(m_strCode, m_pCurRecord))) return;
    if (recode) {
        std::vector<std::string> leaving;
        // The old code leaves only when no other node holds it: after 增加 both the copy and the
        // original hold it, so recoding one asks nothing.
        if (!CodeTaken(m_pCurRecord->m_strCode, m_pCurRecord)) leaving.push_back(m_pCurRecord->m_strCode);
        if (!ConfirmLeaving(leaving, m_pCurRecord->m_strCode, "修改")) return;
    }
    CCLMLO& r = *m_pCurRecord;
    r.m_strCode = m_strCode;
    r.m_strName = m_strName;
    r.m_strSpec = m_strSpec;
    r.m_strUnit = m_strUnit;
    r.m_dPrice = price;
    r.m_strCategory = m_strCategory;
    // The new code decides the tree text; a group's typed category is replaced by kChapterLabel.
    if (HasMaterialCode(r)) {
        m_pTree->SetItemText(ItemOfNode(&r), r.m_strName + r.m_strSpec);
    } else {
        m_pTree->SetItemText(ItemOfNode(&r), r.m_strCode + r.m_strName);
        r.m_strCategory = kChapterLabel;
    }
    // The row showing the record: its own, or a result copied from it.
    CGridCtrl& g = *m_pGrid;
    // Every body row showing the record or a copy of it is refreshed, and copies take the new
    // values so they match their source.
    for (int row = 1; row < g.GetRowCount(); ++row) {
        auto* shown = dynamic_cast<CCLMLO*>(g.GetItemData(row, 0));
        if (!shown || RowNode(row) != &r) continue;
        if (shown != &r) {
            shown->m_strCode = r.m_strCode;
            shown->m_strName = r.m_strName;
            shown->m_strSpec = r.m_strSpec;
            shown->m_strUnit = r.m_strUnit;
            shown->m_dPrice = r.m_dPrice;
            shown->m_strCategory = r.m_strCategory;
        }
        g.SetItemText(row, 1, r.m_strCode);
        g.SetItemText(row, 2, r.m_strName);
        g.SetItemText(row, 3, r.m_strSpec);
        g.SetItemText(row, 4, r.m_strUnit);
        g.SetItemText(row, 5, FormatFixed(r.m_dPrice, 3));
        g.SetItemText(row, 6, r.m_strCategory);
        g.RedrawRow(row);
    }
    // The field shows the category as stored, which for a group is the chapter label.
    m_strCategory = r.m_strCategory;
    UpdateData(false);
}

void CMaterialLibDlg::OnCancel()
{
    // Reset on every close, so a refused or failed save reads false.
    m_bSaved = false;
    // A catalogue the window did not change is not written: another running
    // copy may have saved its own since.
    const bool changed = Editable() && m_pFrame->MaterialCatalogueBytes() != m_openedBytes;
    if (changed) {
        const std::string question = DuplicateCodesQuestion();
        // Answering No to the duplicate question keeps the window open and saves nothing.
        if (!question.empty() && m_prompts.AskYesNo(question) != IPrompts::Yes) return;
        std::string message;
        m_bSaved = m_pFrame->SaveMaterialCatalogue(m_openedBytes, &message);
        if (!m_bSaved) {
            if (!message.empty()) m_prompts.Message(message);
            // Answering No after a failed save keeps the window open with the changes still in
            // place.
            if (m_prompts.AskYesNo(kLeaveUnsaved) != IPrompts::Yes) return;
        }
    }
    ClearResults();
    ResetGrid();
    // What was not saved does not stay: the catalogue is put back as it was.
    if (changed && !m_bSaved) PutBackCatalogue();
    // The opened copy is dropped whether or not the save succeeded.
    m_pOpenedCopy.reset();
    EndDialog(IPrompts::Cancel);
}

// ---- 查找材料窗口 ----------------------------------------------------------------

CFindMaterialDlg::CFindMaterialDlg(IPrompts& prompts, SystemLibraries& libs) : CMaterialWindowBase(prompts, libs)
{
    // The find dialog's own grid and tree types, each owned by this dialog.
    m_pGrid = std::make_unique<CFindMaterialGrid>(*this);
    m_pTree = std::make_unique<CFindMaterialTree>(*this);
}

CFindMaterialDlg::~CFindMaterialDlg() = default;

void CFindMaterialDlg::OnCommand(int id)
{
    switch (id) {
    case matcmd::kFind: OnFind(); break;
    case matcmd::kConfirm: OnConfirm(); break;
    case matcmd::kReturn: OnCancel(); break;
    default: break;
    }
}

LibMenu CFindMaterialDlg::GridMenu() const
{
    using namespace matcmd;
    // All entries are listed, but only 组合查找 is handled: the find dialog never edits.
    return MakeMenu(155, {{kAdd, "增加"}, {kDelete, "删除"}, {kModify, "修改"}, {kFind, "组合查找"}}, {kFind});
}

void CFindMaterialDlg::OnConfirm()
{
    // The fields are read back so that m_strCode holds the typed code for the caller; a price that
    // is not a number keeps the dialog open.
    UpdateData(true);
    double price = 0;
    if (!ReadPrice(&price)) return;
    // Grid and results are cleared before the end, so no row outlives the copies it points at.
    ResetGrid();
    ClearResults();
    EndDialog(IPrompts::Ok);
}

void CFindMaterialDlg::OnCancel()
{
    // Same clearing as 确定, without reading the fields, so the code left is the one shown last.
    ResetGrid();
    ClearResults();
    EndDialog(IPrompts::Cancel);
}

/*
 * Implements the window-free part that the library windows share. It lays out list grids and
 * writes group rows, inserts catalogue nodes, checks the search criteria and fields, and sends
 * every message through IPrompts. It also bridges to the view, builds menus as data, and copies
 * and restores catalogue branches. CheckFields runs its checks in order: typed characters, then
 * byte lengths, then the code. UpdateData(false) snapshots the fields so that KeepTypedFields can
 * tell typing from text read from a library.
 */
#include "libraries/lib_window.h"

#include <algorithm>

#include "libraries/lib_tree.h"
#include "platform/grid.h"
#include "platform/prompts.h"
#include "platform/raw_file.h"
#include "platform/text.h"

CLibWindowBase::CLibWindowBase(IPrompts& prompts) : m_prompts(prompts) {}

CLibWindowBase::~CLibWindowBase() = default;

const std::vector<std::string>& CLibWindowBase::UnitItems()
{
    static const std::vector<std::string> items = {"m", "m2", "m3", "kg", "g", "t", "个", "只", "付",
                                                   "套", "件", "条", "座", "副", "组", "工日", "m单线"};
    return items;
}

void CLibWindowBase::LayOutListGrid(CGridCtrl& g, bool editable, const std::vector<const char*>& heads,
                                    const std::vector<int>& widths)
{
    g.DeleteAllItems();
    g.EnableSelection(true);
    g.SetEditable(editable);
    g.SetListMode(true);
    g.EnableDragAndDrop(false);
    // Widths are indexed alongside the heads, so they must hold at least as many entries.
    const int n = static_cast<int>(heads.size());
    g.SetColumnCount(n);
    // A single row leaves only the heading row, which becomes fixed.
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    g.SetFixedColumnCount(1);
    g.SetRowHeight(0, 25);
    for (int c = 0; c < n; ++c) {
        g.SetItemText(0, c, heads[static_cast<std::size_t>(c)]);
        const int w = widths[static_cast<std::size_t>(c)];
        g.SetColumnWidth(c, w < 0 ? g.GetDefaultColumnWidth() : w);
    }
}

int CLibWindowBase::AddNodeListRow(CGridCtrl& g, CMLO* node)
{
    // The row heading is the row count before insertion: with a heading and two rows the count is
    // 3, so an appended row is labelled "3", its own index.
    const int row = g.InsertRow(std::to_string(g.GetRowCount()));
    if (row < 0) return row;
    // The node rides on column 0 so handlers can read it back from the row; it must not be null,
    // since its fields are read next.
    g.SetItemData(row, 0, node);
    WriteNodeListCells(g, row, *node);
    return row;
}

void CLibWindowBase::WriteNodeListCells(CGridCtrl& g, int row, const CMLO& node)
{
    // Column 4 is not written here.
    g.SetItemText(row, 1, node.m_strCode);
    g.SetItemText(row, 2, node.m_strName);
    g.SetItemText(row, 3, node.m_strUnit);
    g.SetItemText(row, 5, node.m_strLabel);
}

CMLO* CLibWindowBase::AddNodeAfter(CMLO& node, bool sameKind)
{
    CMLO* parent = node.m_pParent;
    // The root of a filled tree is its own parent, so both the root and a parentless node get
    // none.
    if (!parent || parent == &node) return nullptr;
    auto added = std::make_unique<CMLO>();
    if (sameKind) {
        added->m_nKind = node.m_nKind;
        added->m_strLabel = node.m_strLabel;
    }
    added->m_pParent = parent;
    CMLO* result = added.get();
    // When node is not found among its parent's children, the new node goes to the end.
    InsertOwnedAfter(parent->m_pChildren, &node, std::move(added));
    return result;
}

const std::vector<std::string>& CLibWindowBase::CategoryItems()
{
    static const std::vector<std::string> items = {"人工", "材料", "机械"};
    return items;
}

bool CLibWindowBase::ContainsText(const std::string& text, const std::string& part)
{
    return part.empty() || text.find(part) != std::string::npos;
}

bool CLibWindowBase::CriteriaGiven()
{
    const bool ticked = m_bCodeCriterion || m_bNameCriterion || m_bUnitCriterion;
    const bool filled = !m_strCode.empty() || !m_strName.empty() || !m_strUnit.empty();
    // Both are needed: a ticked code criterion with every text empty still shows the message.
    if (ticked && filled) return true;
    m_prompts.Message(kNeedCriterion);
    return false;
}

bool CLibWindowBase::MatchCriteria(const std::string& code, const std::string& name,
                                   const std::string& unit) const
{
    // An unticked criterion passes. With the code criterion ticked and m_strCode "01", the code
    // "A0102" matches.
    return (!m_bCodeCriterion || ContainsText(code, m_strCode)) &&
           (!m_bNameCriterion || ContainsText(name, m_strName)) &&
           (!m_bUnitCriterion || ContainsText(unit, m_strUnit));
}

bool CLibWindowBase::CheckFields(bool taken)
{
    // Characters are checked first so that the length checks measure any rewritten text.
    if (!KeepTypedFields()) return false;
    for (const std::string* text : {&m_strCode, &m_strName, &m_strUnit, &m_strCategory}) {
        if (GbkLength(*text) > static_cast<std::size_t>(kMaxRawText)) {
            m_prompts.Message(kTextTooLong);
            return false;
        }
    }
    // The code comes last, after every text has passed.
    return CheckCode(taken);
}

bool CLibWindowBase::CheckCode(bool taken)
{
    if (m_strCode.empty()) {
        m_prompts.Message(kEmptyCode);
        return false;
    }
    if (taken) {
        m_prompts.Message(kCodeTaken);
        return false;
    }
    return true;
}

bool CLibWindowBase::KeepTypedFields()
{
    const std::vector<std::string*> fields = TypedTextFields();
    std::vector<TypedField> typed;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Unchanged fields are skipped. Before the first show m_shownTexts is empty, so every
        // field is checked.
        if (i < m_shownTexts.size() && *fields[i] == m_shownTexts[i]) continue;
        // A code written otherwise could be another's: it is only refused.
        typed.push_back({fields[i], fields[i] != &m_strCode});
    }
    std::string notice;
    // On failure, notice holds the error. On success, a non-empty notice means texts were
    // rewritten.
    if (!CheckTypedFields(typed, &notice)) {
        m_prompts.Message(notice);
        return false;
    }
    if (notice.empty()) return true;
    // This pushes the rewritten texts into the controls and re-snapshots them, so they no longer
    // count as typed.
    UpdateData(false);
    m_prompts.Message(notice, {}, IPrompts::IconInformation);
    return true;
}

std::vector<std::string*> CLibWindowBase::TypedTextFields()
{
    return {&m_strCode, &m_strName, &m_strUnit, &m_strCategory};
}

void CLibWindowBase::UpdateData(bool save)
{
    if (!save) {
        // The snapshot is taken even without a view.
        m_shownTexts.clear();
        for (const std::string* field : TypedTextFields()) m_shownTexts.push_back(*field);
    }
    if (!m_pView) return;
    if (save)
        m_pView->TakeFields();
    else
        m_pView->ShowFields();
}

void CLibWindowBase::EndDialog(int result)
{
    m_nResult = result;
    // The result is stored even without a view, so IsClosed turns true.
    if (m_pView) m_pView->EndDialog(result);
}

bool CLibWindowBase::AskDelete() { return m_prompts.AskYesNo(kConfirmDelete) == IPrompts::Yes; }

LibMenu CLibWindowBase::MakeMenu(int resourceId, const std::vector<LibMenuItem>& entries,
                                 const std::vector<int>& handled)
{
    LibMenu menu;
    menu.resourceId = resourceId;
    for (LibMenuItem item : entries) {
        // The entry's own enabled flag is overwritten; only membership in handled decides.
        item.enabled = std::find(handled.begin(), handled.end(), item.id) != handled.end();
        menu.items.push_back(std::move(item));
    }
    return menu;
}

void CLibWindowBase::TrackMenu(const LibMenu& menu, GridPoint screenPoint)
{
    if (m_pView) m_pView->TrackMenu(menu, screenPoint);
}

bool CLibWindowBase::OpenViewOnly(const std::string& notReadMessage)
{
    // An empty message means the files may be written, and the window stays editable.
    if (notReadMessage.empty()) return false;
    m_bViewOnly = true;
    m_prompts.Message(notReadMessage + "\n" + kViewOnly);
    return true;
}

namespace {

void CopyBranchFields(CMLO& to, const CMLO& from)
{
    // Copies the node's own fields only; children and parent are left alone.
    to.m_nVersion = from.m_nVersion;
    to.m_nKind = from.m_nKind;
    to.m_strCode = from.m_strCode;
    to.m_strName = from.m_strName;
    to.m_nOffset = from.m_nOffset;
    to.m_nReserved = from.m_nReserved;
    to.m_strUnit = from.m_strUnit;
    to.m_strLabel = from.m_strLabel;
}

}  // namespace

std::unique_ptr<CMLO> CopyCatalogueBranch(const CMLO& node)
{
    auto root = std::make_unique<CMLO>();
    CopyBranchFields(*root, node);
    // Each descendant is copied with the same field copy, giving a subtree independent of the
    // original.
    CopyCatalogueChildren(node, root.get(), root->m_pChildren, CopyBranchFields);
    return root;
}

void RestoreCatalogueBranch(CMLO& node, CMLO& copy)
{
    CopyBranchFields(node, copy);
    // Copy's children are moved in after the node's own subtree is cleared.
    node.ClearChildren();
    node.m_pChildren = std::move(copy.m_pChildren);
    // Leaves the copy empty as promised, whatever the moved-from vector holds.
    copy.m_pChildren.clear();
    // The moved children still point at the copy, so they are re-parented to the node.
    for (auto& child : node.m_pChildren) child->m_pParent = &node;
}

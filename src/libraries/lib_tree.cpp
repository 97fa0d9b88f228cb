/*
 * Keeps the tree's items in owning vectors with a count and one selected item, and tells an
 * attached observer about each change. Insertions send nothing, so fillers call Redraw once they
 * finish. SelectItem also runs the OnSelChanged hook for subclasses.
 */
#include "libraries/lib_tree.h"

void CLibTree::DeleteAllItems()
{
    // Cleared first so the selection never points at an item destroyed below.
    m_pSelected = nullptr;
    // Torn down from the leaves, so a deep tree does not recurse.
    std::vector<std::unique_ptr<LibTreeItem>> pending = std::move(m_roots);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    m_roots.clear();
    while (!pending.empty()) {
        std::unique_ptr<LibTreeItem> item = std::move(pending.back());
        pending.pop_back();
        // Children leave the item before it dies, so each destructor meets only empty slots.
        for (auto& child : item->children) pending.push_back(std::move(child));
    }
    m_nCount = 0;
    if (m_pObserver) m_pObserver->TreeRebuilt();
}

LibTreeItem* CLibTree::InsertItem(const std::string& text, int image, int selectedImage, CObject* data,
                                  LibTreeItem* parent)
{
    auto item = std::make_unique<LibTreeItem>();
    item->text = text;
    item->image = image;
    item->selectedImage = selectedImage;
    item->data = data;
    item->parent = parent;
    LibTreeItem* raw = item.get();
    (parent ? parent->children : m_roots).push_back(std::move(item));
    ++m_nCount;
    return raw;
}

void CLibTree::SetItemText(LibTreeItem* item, const std::string& text)
{
    if (!item) return;
    item->text = text;
    if (m_pObserver) m_pObserver->TreeItemChanged(item);
}

void CLibTree::Expand(LibTreeItem* item)
{
    if (!item) return;
    item->expanded = true;
    if (m_pObserver) m_pObserver->TreeItemChanged(item);
}

void CLibTree::Redraw()
{
    if (m_pObserver) m_pObserver->TreeRebuilt();
}

void CLibTree::SelectItem(LibTreeItem* item)
{
    // Reselecting the same item neither notifies nor runs OnSelChanged; null deselects.
    if (item == m_pSelected) return;
    m_pSelected = item;
    if (m_pObserver) m_pObserver->TreeSelectionChanged(item);
    OnSelChanged(item);
}

// The catalogue tree of a library window, without a window: items with a text,
// an image for the normal and the selected state, a record as item data and
// children, and one selected item. The Qt tree of the window mirrors it and
// hands the person's selection back through SelectItem.
#pragma once
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CObject;

struct LibTreeItem {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    CObject* data = nullptr;
    LibTreeItem* parent = nullptr;  // null at the top level
    std::vector<std::unique_ptr<LibTreeItem>> children;
    bool expanded = false;
};

// Walks a catalogue below `root` depth first, a node before its children,
// without recursion: each child gets its parent pointer set and is inserted by
// insert(child, parentItem), which returns the child's item.
template <class Node, class Insert>
void InsertCatalogueItems(Node* root, LibTreeItem* rootItem, Insert insert)
{
    std::vector<std::pair<Node*, LibTreeItem*>> stack{{root, rootItem}};
    while (!stack.empty()) {
        auto [node, item] = stack.back();
        stack.pop_back();
        std::vector<std::pair<Node*, LibTreeItem*>> children;
        for (auto& c : node->m_pChildren) {
            Node* child = c.get();
            child->m_pParent = node;
            children.emplace_back(child, insert(child, item));
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
}

// The value a map holds for a key, or `none` when it holds none.
template <class Map, class Key>
typename Map::mapped_type ValueOr(const Map& map, const Key& key, typename Map::mapped_type none)
{
    const auto found = map.find(key);
    return found == map.end() ? none : found->second;
}

// Where an owned item stands in its list; the list's end when it is not there.
template <class T>
typename std::vector<std::unique_ptr<T>>::iterator FindOwned(std::vector<std::unique_ptr<T>>& list, const T* item)
{
    return std::find_if(list.begin(), list.end(), [item](const std::unique_ptr<T>& p) { return p.get() == item; });
}

// Inserts an item just after `anchor`, or at the end when anchor is not in the list.
template <class T>
void InsertOwnedAfter(std::vector<std::unique_ptr<T>>& list, const T* anchor, std::unique_ptr<T> item)
{
    const auto at = FindOwned(list, anchor);
    list.insert(at == list.end() ? at : std::next(at), std::move(item));
}

// Drops every entry of a map whose value is `value`.
template <class Map, class Value>
void EraseByValue(Map& map, const Value* value)
{
    for (auto it = map.begin(); it != map.end();) it = it->second == value ? map.erase(it) : std::next(it);
}

// The first record of a list with the code; none when no code is equal.
template <class T>
T* FindOwnedByCode(const std::vector<std::unique_ptr<T>>* list, const std::string& code)
{
    if (!list) return nullptr;
    for (const auto& p : *list)
        if (p->m_strCode == code) return p.get();
    return nullptr;
}

class ILibTreeObserver {
public:
    virtual ~ILibTreeObserver() = default;
    // Items were added or removed: show the tree again.
    virtual void TreeRebuilt() = 0;
    virtual void TreeItemChanged(LibTreeItem* item) = 0;
    virtual void TreeSelectionChanged(LibTreeItem* item) = 0;
};

class CLibTree {
public:
    CLibTree() = default;
    virtual ~CLibTree() = default;
    CLibTree(const CLibTree&) = delete;
    CLibTree& operator=(const CLibTree&) = delete;

    void DeleteAllItems();
    // Appends an item under parent (top level when null).
    LibTreeItem* InsertItem(const std::string& text, int image, int selectedImage, CObject* data,
                            LibTreeItem* parent = nullptr);
    void SetItemText(LibTreeItem* item, const std::string& text);
    void Expand(LibTreeItem* item);
    // Tells the window that a fill has finished.
    void Redraw();

    LibTreeItem* GetRootItem() const { return m_roots.empty() ? nullptr : m_roots.front().get(); }
    LibTreeItem* GetSelectedItem() const { return m_pSelected; }
    const std::vector<std::unique_ptr<LibTreeItem>>& Roots() const { return m_roots; }
    int GetCount() const { return m_nCount; }

    // Selects an item; when the selection changes, OnSelChanged runs.
    void SelectItem(LibTreeItem* item);

    void SetObserver(ILibTreeObserver* observer) { m_pObserver = observer; }

protected:
    // The selection changed (TVN_SELCHANGED).
    virtual void OnSelChanged(LibTreeItem* item) { (void)item; }

private:
    std::vector<std::unique_ptr<LibTreeItem>> m_roots;
    LibTreeItem* m_pSelected = nullptr;
    int m_nCount = 0;
    ILibTreeObserver* m_pObserver = nullptr;
};

// Fills a tree with a catalogue: the root as the top item (its own parent),
// every node below it inserted by insert(child, parentItem), each node's item
// kept in `items`. Returns the root's item; none without a root.
template <class Node, class Insert>
LibTreeItem* FillCatalogueTree(CLibTree& tree, Node* root, int rootImage,
                               std::unordered_map<const Node*, LibTreeItem*>& items, Insert insert)
{
    tree.DeleteAllItems();
    items.clear();
    if (!root) return nullptr;
    LibTreeItem* rootItem = tree.InsertItem(root->m_strName, rootImage, rootImage, root);
    items[root] = rootItem;
    root->m_pParent = root;
    InsertCatalogueItems(root, rootItem, [&](Node* child, LibTreeItem* item) {
        LibTreeItem* childItem = insert(child, item);
        items[child] = childItem;
        return childItem;
    });
    tree.Redraw();
    tree.Expand(rootItem);
    return rootItem;
}

// The library record a list row shows: the row's own record, or for a copy
// found by a search the record it was copied from (none when that is gone).
template <class T>
T* SourceOfShown(T* shown, const std::unordered_map<const T*, T*>& sources,
                 const std::vector<std::unique_ptr<T>>& results)
{
    if (!shown) return nullptr;
    const auto source = sources.find(shown);
    if (source != sources.end()) return source->second;
    const bool isResult = std::any_of(results.begin(), results.end(),
                                      [shown](const std::unique_ptr<T>& r) { return r.get() == shown; });
    return isResult ? nullptr : shown;
}

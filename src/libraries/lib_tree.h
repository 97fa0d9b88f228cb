// The catalogue tree of a library window, without a window: items with a text,
// an image for the normal and the selected state, a record as item data and
// children, and one selected item. The Qt tree of the window mirrors it and
// hands the person's selection back through SelectItem.
#pragma once
#include <memory>
#include <string>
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

// Library catalogue trees, bill-guide entries and measure(一) templates.
//
// The catalogue trees are written depth first: a node's fields, its child count,
// then each child in full. Reading and writing walk the tree with an explicit
// stack, and a tree is torn down without recursion, so a catalogue of any depth
// neither overflows the call stack nor leaves half-linked nodes behind.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/record_base.h"

// A node of the material catalogue: a group, or a material (kind 6) with its price.
class CCLMLO : public CObject {
    KV_DECLARE_SERIAL(CCLMLO)
public:
    static constexpr std::int32_t kKindMaterial = 6;

    CCLMLO();
    ~CCLMLO() override;
    CCLMLO(const CCLMLO&) = delete;
    CCLMLO& operator=(const CCLMLO&) = delete;

    std::int32_t m_nVersion = 10;  // written as 10
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    std::int32_t m_nReserved1 = 0;
    std::int32_t m_nReserved2 = 0;
    std::string m_strUnit;
    std::string m_strSpec;
    double m_dPrice = 0;
    std::string m_strCategory;  // 人工, 材料 or 机械
    std::string m_strNature;
    OwningList<CCLMLO> m_pChildren;
    CCLMLO* m_pParent;  // a root points to itself; not owned

    // Run time: the node's item in the material pane tree and in the material
    // library window's tree.
    void* m_hItem = nullptr;
    void* m_hLibItem = nullptr;

    // Writes or reads the whole subtree; every node is also entered in the map
    // under its code (a later node with the same code replaces the earlier one).
    void SerializeIndexed(CArchive& ar, CodeMap<CCLMLO>& map);

    // Copies the stored fields, the two handles and the parent pointer, then the
    // whole subtree. The copied children point to their copied parents; a copy of
    // a root (a node that is its own parent) is a root of its own.
    void CopyFrom(const CCLMLO& src);

    // The list lives as long as the node; the flag is accepted for callers that
    // pass it and changes nothing.
    void ClearChildren(bool deleteList = false);

    // The node's own fields, without child count and children.
    void SerializeFields(CArchive& ar);
};

// A node of the quota, bill-item, semi-finished and supplementary catalogues: it
// points at its record in a library file by byte offset.
class CMLO : public CObject {
    KV_DECLARE_SERIAL(CMLO)
public:
    CMLO();
    ~CMLO() override;
    CMLO(const CMLO&) = delete;
    CMLO& operator=(const CMLO&) = delete;

    std::int32_t m_nVersion = 10;  // written as 10
    std::int32_t m_nKind = 0;      // quota catalogue: low three bits = speciality file 1..6
    std::string m_strCode;
    std::string m_strName;
    std::int32_t m_nOffset = 0;    // byte offset of the record in its library file
    std::int32_t m_nReserved = 0;
    std::string m_strUnit;
    std::string m_strLabel;        // run time: "目录" or "半成品" in the library windows
    OwningList<CMLO> m_pChildren;
    CMLO* m_pParent;               // a root points to itself; not owned

    void* m_hItem = nullptr;
    void* m_hLibItem = nullptr;

    // The speciality library file (1..6) of a quota catalogue node.
    int Speciality() const { return m_nKind & 7; }

    void SerializeIndexed(CArchive& ar, CodeMap<CMLO>& map);
    void ClearChildren(bool deleteList = false);
    void SerializeFields(CArchive& ar);
};

// A group of a bill-guide entry: a work content with its quota codes, or a
// feature with its texts.
class CNLO : public CObject {
    KV_DECLARE_SERIAL(CNLO)
public:
    std::int32_t m_nVersion = 10;  // written as 10
    std::int32_t m_nKind = 0;
    std::string m_strName;
    std::vector<std::string> m_arrLines;
    std::int32_t m_nItemData = 0;  // run time
};

// A bill-guide entry.
class CQDO : public CObject {
    KV_DECLARE_SERIAL(CQDO)
public:
    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    std::string m_strUnit;
    std::string m_strRule;
    OwningList<CNLO> m_pWorkContents;
    OwningList<CNLO> m_pFeatures;  // run time, never stored
    std::vector<std::string> m_arrLines;
    std::int32_t m_nItemData = 0;  // run time

    void ClearGroups(bool deleteList = false) { (void)deleteList; m_pWorkContents.clear(); }
    void ClearLoadedGroups(bool deleteList = false) { (void)deleteList; m_pFeatures.clear(); }
};

// An element (row) of a measure(一) template.
class CCSXMYS : public CObject {
    KV_DECLARE_SERIAL(CCSXMYS)
public:
    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    double m_dReserved = 0;
    double m_dRate = 0;    // FL, percent
    double m_dAmount = 0;  // WNBF*FL*0.01
    std::string m_strTemp;   // run time, neither stored nor copied
    std::int32_t m_nTemp = 0;  // run time, copied

    void CopyFrom(const CCSXMYS& src);
};

// A measure(一) template of one part category, and each part's own copy of it.
class CCSXM : public CObject {
    KV_DECLARE_SERIAL(CCSXM)
public:
    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strCategory;  // the part category it serves, e.g. "建筑二类"
    double m_dSubtotal = 0;
    OwningList<CCSXMYS> m_pElements;

    void CopyFrom(const CCSXM& src);
    void ClearElements(bool deleteList = false) { (void)deleteList; m_pElements.clear(); }
};

// Calls f on a catalogue node and every node below it, depth first (a node
// before its children, children in order), without recursion.
template <class Node, class F>
void ForEachCatalogueNode(Node& root, F&& f)
{
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        f(*n);
        for (auto it = n->m_pChildren.rbegin(); it != n->m_pChildren.rend(); ++it) stack.push_back(it->get());
    }
}

// Copies the children of `from`, each with its whole subtree, into `into` as
// children of `parent`, without recursion; `copyFields` copies a node's own
// fields. Every copy points to its copied parent.
template <class Node, class CopyFields>
void CopyCatalogueChildren(const Node& from, Node* parent, OwningList<Node>& into, CopyFields copyFields)
{
    std::vector<std::tuple<const Node*, Node*, OwningList<Node>*>> work{{&from, parent, &into}};
    while (!work.empty()) {
        const auto [source, copyParent, list] = work.back();
        work.pop_back();
        for (const auto& child : source->m_pChildren) {
            auto copy = std::make_unique<Node>();
            copyFields(*copy, *child);
            copy->m_pParent = copyParent;
            work.emplace_back(child.get(), copy.get(), &copy->m_pChildren);
            list->push_back(std::move(copy));
        }
    }
}

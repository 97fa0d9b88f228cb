/*
 * Stores, loads, copies and tears down the material and library catalogue trees, and stores the
 * bill-guide entries and measure(一) templates. SerializeTree drives both tree types through each
 * node's SerializeFields, fills a code map when one is given, and checks every stored child count
 * against the bytes left in the archive. Tree teardown and subtree copies use explicit work lists
 * instead of recursion. The records that hold lists clear them before loading, so a load replaces
 * the list rather than adding to it.
 */
#include "model/catalogue_records.h"

#include <utility>

KV_IMPLEMENT_SERIAL(CCLMLO)
KV_IMPLEMENT_SERIAL(CMLO)
KV_IMPLEMENT_SERIAL(CNLO)
KV_IMPLEMENT_SERIAL(CQDO)
KV_IMPLEMENT_SERIAL(CCSXMYS)
KV_IMPLEMENT_SERIAL(CCSXM)

namespace {

// Smallest stored node (empty texts, no children), used to refuse a child count
// that the rest of the file cannot hold.
constexpr std::size_t kMinMaterialNodeBytes = 4 + 4 + 1 + 1 + 4 + 4 + 1 + 1 + 8 + 1 + 1 + 4;
// The same sum for a library catalogue node: the fields CMLO::SerializeFields writes, plus the
// 4-byte child count.
constexpr std::size_t kMinCatalogueNodeBytes = 4 + 4 + 1 + 1 + 4 + 4 + 1 + 4;

// A count of 0 or less means no children.
std::size_t ReadChildCount(CArchive& ar, std::size_t minNodeBytes)
{
    const std::int32_t n = ar.ReadInt32();
    if (n <= 0) return 0;
    // Dividing instead of multiplying cannot overflow. With 100 bytes left and 34-byte material
    // nodes, 100 / 34 = 2, so a stored count of 3 fails the archive and yields no children.
    if (static_cast<std::size_t>(n) > ar.Remaining() / minNodeBytes) {
        ar.Fail("catalogue child count larger than the file");
        return 0;
    }
    return static_cast<std::size_t>(n);
}

// Depth-first walk over a whole tree in the stored form, without recursion.
template <class Node>
void SerializeTree(CArchive& ar, Node& root, CodeMap<Node>* map, std::size_t minNodeBytes)
{
    struct Frame {
        Node* node;
        std::size_t next;  // storing: next child index; loading: children left to read
    };
    std::vector<Frame> stack;

    if (ar.IsStoring()) {
        auto writeNode = [&](Node& n) {
            n.SerializeFields(ar);
            if (map) (*map)[n.m_strCode] = &n;
            ar.WriteInt32(static_cast<std::int32_t>(n.m_pChildren.size()));
        };
        // Each node's fields and child count are written before its children, which is the order
        // the loading branch reads.
        writeNode(root);
        stack.push_back({&root, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.node->m_pChildren.size()) {
                // f is last used here. The push_back below may reallocate the stack, which would
                // leave f dangling.
                Node* child = f.node->m_pChildren[f.next++].get();
                writeNode(*child);
                stack.push_back({child, 0});
            } else {
                stack.pop_back();
            }
        }
        return;
    }

    // A load replaces any children the root had. The root's own parent pointer is left as it was.
    root.ClearChildren();
    root.SerializeFields(ar);
    if (ar.Failed()) return;
    if (map) (*map)[root.m_strCode] = &root;
    stack.push_back({&root, ReadChildCount(ar, minNodeBytes)});
    while (!stack.empty() && !ar.Failed()) {
        Frame& f = stack.back();
        // A frame whose count has reached zero is finished, and the loop resumes with its parent's
        // remaining children.
        if (f.next == 0) {
            stack.pop_back();
            continue;
        }
        --f.next;
        Node* parent = f.node;
        auto child = std::make_unique<Node>();
        child->SerializeFields(ar);
        // The partly read child is still owned by the unique_ptr, so it is freed without ever
        // being linked into the tree.
        if (ar.Failed()) break;
        child->m_pParent = parent;
        if (map) (*map)[child->m_strCode] = child.get();
        const std::size_t n = ReadChildCount(ar, minNodeBytes);
        // The raw pointer is taken before the move. The new frame goes on top, so the child's
        // whole subtree is read before its next sibling, mirroring the write.
        Node* raw = child.get();
        parent->m_pChildren.push_back(std::move(child));
        stack.push_back({raw, n});
    }
}

// Tears a subtree down leaf by leaf so that a deep tree cannot exhaust the stack.
template <class Node>
void DestroyChildren(OwningList<Node>& children)
{
    // Each popped node hands its children to the work list before it is destroyed. By the time a
    // node's destructor runs it has no children, so its own DestroyChildren call has nothing deep
    // left to do.
    OwningList<Node> work = std::move(children);
    children.clear();
    while (!work.empty()) {
        std::unique_ptr<Node> n = std::move(work.back());
        work.pop_back();
        for (auto& c : n->m_pChildren) work.push_back(std::move(c));
        n->m_pChildren.clear();
    }
}

}  // namespace

// ---- CCLMLO ----

CCLMLO::CCLMLO() : m_pParent(this) {}
CCLMLO::~CCLMLO() { DestroyChildren(m_pChildren); }

void CCLMLO::ClearChildren(bool deleteList)
{
    (void)deleteList;
    DestroyChildren(m_pChildren);
}

void CCLMLO::SerializeFields(CArchive& ar)
{
    // Storing always writes version 10, overwriting the held value; loading keeps whatever the
    // file holds.
    if (ar.IsStoring()) m_nVersion = 10;
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.Int32(m_nReserved1);
    ar.Int32(m_nReserved2);
    ar.String(m_strUnit);
    ar.String(m_strSpec);
    ar.Figure(m_dPrice);
    ar.String(m_strCategory);
    ar.String(m_strNature);
}

void CCLMLO::Serialize(CArchive& ar) { SerializeTree<CCLMLO>(ar, *this, nullptr, kMinMaterialNodeBytes); }

void CCLMLO::SerializeIndexed(CArchive& ar, CodeMap<CCLMLO>& map)
{
    SerializeTree<CCLMLO>(ar, *this, &map, kMinMaterialNodeBytes);
}

namespace {
void CopyMaterialNodeFields(CCLMLO& dst, const CCLMLO& src)
{
    dst.m_nVersion = src.m_nVersion;
    dst.m_nKind = src.m_nKind;
    dst.m_strCode = src.m_strCode;
    dst.m_strName = src.m_strName;
    dst.m_nReserved1 = src.m_nReserved1;
    dst.m_nReserved2 = src.m_nReserved2;
    dst.m_strUnit = src.m_strUnit;
    dst.m_strSpec = src.m_strSpec;
    dst.m_dPrice = src.m_dPrice;
    dst.m_strCategory = src.m_strCategory;
    dst.m_strNature = src.m_strNature;
    dst.m_hItem = src.m_hItem;
    dst.m_hLibItem = src.m_hLibItem;
}
}  // namespace

void CCLMLO::CopyFrom(const CCLMLO& src)
{
    if (&src == this) return;
    // The source may lie below this node: the copy of its subtree is built
    // first and only then replaces this node's children, which frees the source.
    bool srcBelowThis = false;
    // This walks upward until it reaches a node that is its own parent, or a null parent. Meeting
    // this node on the way means src lies inside this subtree and would be freed by ClearChildren
    // below.
    for (const CCLMLO* n = &src; n->m_pParent && n->m_pParent != n; n = n->m_pParent) {
        if (n->m_pParent == this) {
            srcBelowThis = true;
            break;
        }
    }
    OwningList<CCLMLO> children;
    // The copy is built in a local list, so src is still intact while it is read.
    CopyCatalogueChildren(src, this, children, CopyMaterialNodeFields);
    CopyMaterialNodeFields(*this, src);
    // A copied root is a root of its own; any other node keeps the source's
    // parent until the caller re-parents it, unless that parent is about to go.
    if (src.m_pParent == &src) m_pParent = this;
    else if (!srcBelowThis) m_pParent = src.m_pParent;
    // Only after the fields are copied are the old children released, which may free src.
    ClearChildren();
    m_pChildren = std::move(children);
}

// ---- CMLO ----

CMLO::CMLO() : m_pParent(this) {}
CMLO::~CMLO() { DestroyChildren(m_pChildren); }

void CMLO::ClearChildren(bool deleteList)
{
    (void)deleteList;
    DestroyChildren(m_pChildren);
}

void CMLO::SerializeFields(CArchive& ar)
{
    if (ar.IsStoring()) m_nVersion = 10;
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.Int32(m_nOffset);
    ar.Int32(m_nReserved);
    ar.String(m_strUnit);
}

void CMLO::Serialize(CArchive& ar) { SerializeTree<CMLO>(ar, *this, nullptr, kMinCatalogueNodeBytes); }

void CMLO::SerializeIndexed(CArchive& ar, CodeMap<CMLO>& map)
{
    SerializeTree<CMLO>(ar, *this, &map, kMinCatalogueNodeBytes);
}

// ---- CNLO, CQDO ----

void CNLO::Serialize(CArchive& ar)
{
    // As with the catalogue nodes, storing forces version 10.
    if (ar.IsStoring()) m_nVersion = 10;
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strName);
    ar.StringArray(m_arrLines);
}

void CQDO::Serialize(CArchive& ar)
{
    // Unlike CNLO, the version is written as held.
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.String(m_strUnit);
    ar.String(m_strRule);
    // Clearing before the load means a read replaces the groups instead of adding to them.
    // m_pFeatures is not touched here.
    if (ar.IsLoading()) ClearGroups();
    SerializePlainList(ar, m_pWorkContents, 4 + 4 + 1 + 2);
    ar.StringArray(m_arrLines);
}

// ---- CCSXMYS, CCSXM ----

void CCSXMYS::CopyFrom(const CCSXMYS& src)
{
    // m_strTemp is deliberately left as it is; all other listed fields are taken from src.
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_dReserved = src.m_dReserved;
    m_dRate = src.m_dRate;
    m_dAmount = src.m_dAmount;
    m_nTemp = src.m_nTemp;
}

void CCSXMYS::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.Double(m_dReserved);
    ar.Figure(m_dRate);
    ar.Double(m_dAmount);
}

void CCSXM::CopyFrom(const CCSXM& src)
{
    // Without this guard, ClearElements would empty src's own list before the loop copies from it.
    if (&src == this) return;
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strCategory = src.m_strCategory;
    m_dSubtotal = src.m_dSubtotal;
    ClearElements();
    for (const auto& e : src.m_pElements) {
        auto copy = std::make_unique<CCSXMYS>();
        copy->CopyFrom(*e);
        m_pElements.push_back(std::move(copy));
    }
}

void CCSXM::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strCategory);
    ar.Double(m_dSubtotal);
    if (ar.IsLoading()) ClearElements();
    SerializePlainList(ar, m_pElements, 4 + 4 + 1 + 1 + 8 * 3);
}

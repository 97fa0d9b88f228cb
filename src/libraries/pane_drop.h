// What the nine library pane trees have in common without their windows: the
// per-tree policy (images, tick rule, tables a drop may reach, tooltips) and
// the drop itself, which turns the ticked entries of a tree into bill items or
// quota items of a project table, in the tree's order, at the table's focus
// row. The Qt trees walk their own items and hand the ticked ones here.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CObject;
class CXTGridCtrl;

enum class PaneKind {
    Bill,             // 全国统一项目清单
    Quota,            // 福建定额库
    ProvQuota,        // 省站补充定额
    Material,         // 材料库
    SemiFinished,     // 半成品
    BillGuide,        // 清单指引
    SelfQuota,        // 自补充定额库
    SelfMaterial,     // 自补充材料库
    ProjectMaterial,  // 本工程补充材料库
};

struct PanePolicy {
    int tickImage = 8;
    // The plain image of a tickable item comes from the first codeDigits
    // characters of its code read as a number; 0 digits means image 1.
    int codeDigits = 0;
    bool tab2 = false, tab4 = false, tab6 = false;  // tables a drop may reach
    bool drags = true;                // the semi-finished tree only ticks
    bool needsViewToDrag = false;     // without a project view the drag does not start
    bool rootHasRecord = false;       // the root item carries the catalogue root
    const char* iconTips[7] = {};     // by image 0..6; null gives no tip
    const char* labelTip = "";
};

const PanePolicy& PanePolicyOf(PaneKind kind);

// The number formed by the leading digits among the first `n` characters of a
// code ("01..." -> 1); 0 when it does not begin with a digit.
int LeadingNumber(const std::string& code, std::size_t n);

// The plain (unticked) image of a tickable item of the tree showing `code`.
int PlainImageOf(PaneKind kind, const std::string& code);

// The tip over an item's icon for its current image; empty for no tip.
std::string IconTipOf(PaneKind kind, int image);

// One ticked entry of a tree, in the tree's walk order: the library record its
// item shows (a catalogue node, a self-supplement quota or material, a project
// material) and the code that goes into the project. The bill guide gives the
// code alone.
struct PaneDropEntry {
    const CObject* record = nullptr;
    std::string code;
};

struct PaneDropResult {
    bool counted = false;               // the drop reached an allowed row and table
    std::vector<std::size_t> inserted;  // indexes of the entries that went in
};

inline constexpr const char* kNoBillInMeasure2 = "不能在措施（二）增加项目清单";
inline constexpr const char* kBillNeedsBillPricing =
    "项目清单仅适用在清单计价方式,不能用在定额计价方式,务必记住!";

// The drop of a tree onto `grid` (the table that took it, which moved its
// focus to the drop point). `activeGrid` is the table of the active project
// window; none means no project window was ever activated and nothing happens.
// A drop that does not count is told through the grid's main frame and
// changes nothing. The entries that went in are listed (the tree unticks
// those); the grid is renumbered and redrawn whenever the drop counted.
PaneDropResult RunPaneDrop(PaneKind kind, CXTGridCtrl& grid, const CXTGridCtrl* activeGrid,
                           const std::vector<PaneDropEntry>& ticked);

/*
 * Each tree kind gets one policy, built on first use and looked up by the kind's enum value. The
 * image and tooltip helpers read only that policy. A drop checks the policy, the active project
 * table, the focus row and the current table in turn. It then sends bill trees to bill-item
 * insertion and every other tree to quota insertion, making each entry from its library record or
 * its code. Entries the grid took are reported by index so the tree can untick them, and the grid
 * is renumbered and redrawn once after the whole run.
 */
#include "libraries/pane_drop.h"

#include <iterator>
#include <memory>

#include "model/bill_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "pricing/xt_grid.h"

namespace {

constexpr const char* kLabelTipQuota = "单击左边图标,决定是否选择该清单项目!";

// Shared by the quota-giving trees: tick image 8, the bill and measure (二) tables allowed, and
// tips for images 1 to 6. Passing false for `tab6` shuts out the sporadic table, as the two
// material supplement trees do.
PanePolicy QuotaLike(int codeDigits, bool tab6 = true)
{
    PanePolicy p;
    p.tickImage = 8;
    p.codeDigits = codeDigits;
    p.tab2 = p.tab4 = true;
    p.tab6 = tab6;
    p.iconTips[1] = "土建工程,单击这里选中该清单项目!";
    p.iconTips[2] = "装饰工程,单击这里选中该清单项目!";
    p.iconTips[3] = "安装工程,单击这里选中该清单项目!";
    p.iconTips[4] = "市政工程,单击这里选中该清单项目!";
    p.iconTips[5] = "园林工程,单击这里选中该清单项目!";
    p.iconTips[6] = "修缮工程,单击这里选中该清单项目!";
    p.labelTip = kLabelTipQuota;
    return p;
}

// The material and semi-finished trees start from the default policy rather than QuotaLike, so
// their code digits stay 0 and every item's plain image is 1. The semi-finished tree reaches no
// table and never drags.
PanePolicy MakePolicy(PaneKind kind)
{
    PanePolicy p;
    switch (kind) {
    case PaneKind::Bill:
        // The bill tree reaches the bill table alone, and its plain image comes from two code
        // digits.
        p = QuotaLike(2);
        p.tab4 = p.tab6 = false;
        p.needsViewToDrag = p.rootHasRecord = true;
        break;
    case PaneKind::Quota:
    case PaneKind::ProvQuota:
        p = QuotaLike(1);
        p.needsViewToDrag = p.rootHasRecord = true;
        break;
    case PaneKind::Material:
        p.tickImage = 2;
        p.tab2 = p.tab4 = p.tab6 = true;
        p.rootHasRecord = true;
        p.iconTips[1] = "材料,单击这里选中该材料项目!";
        p.labelTip = "单击左边图标,决定是否选择该材料项目!";
        break;
    case PaneKind::SemiFinished:
        p.tickImage = 2;
        p.drags = false;
        p.iconTips[1] = "半成品,单击这里选中该半成品项目!";
        p.labelTip = "单击左边图标,决定是否选择该半成品项目!";
        break;
    case PaneKind::BillGuide:
        p = QuotaLike(0);
        p.needsViewToDrag = true;
        break;
    case PaneKind::SelfQuota: p = QuotaLike(0); break;
    case PaneKind::SelfMaterial:
    case PaneKind::ProjectMaterial: p = QuotaLike(0, false); break;
    }
    return p;
}

bool AllowsTab(const PanePolicy& p, int tab)
{
    return (tab == kTabBill && p.tab2) || (tab == kTabMeasure2 && p.tab4) || (tab == kTabSporadic && p.tab6);
}

// The quota item a ticked entry of a quota-giving tree stands for, completed.
std::unique_ptr<CQDDEO> MakeQuota(PaneKind kind, CXTGridCtrl& grid, const PaneDropEntry& entry)
{
    auto quota = std::make_unique<CQDDEO>();
    quota->m_strCode = entry.code;
    // A self quota or project material whose record is not of the expected type leaves the quota
    // holding only its code.
    switch (kind) {
    case PaneKind::Material:
    case PaneKind::SelfMaterial: grid.MakeMaterialQuota(*quota); break;
    case PaneKind::SelfQuota:
        if (const auto* q = dynamic_cast<const CQDDEO*>(entry.record)) quota->CopyFrom(*q);
        break;
    case PaneKind::ProjectMaterial:
        if (const auto* m = dynamic_cast<const CXCLO*>(entry.record)) quota->InitAsMaterial(*m);
        break;
    default: grid.LoadQuotaFromLibrary(*quota); break;
    }
    return quota;
}

void InsertBillItems(CXTGridCtrl& grid, int row, const std::vector<PaneDropEntry>& ticked,
                     PaneDropResult& result)
{
    // One at a time: each item takes the first free serial of its code, which
    // the items inserted before it have taken.
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        auto item = std::make_unique<CQDXMO>();
        item->m_strCode = ticked[i].code;
        grid.LoadBillItemFromLibrary(*item);
        // Each insert returns the row the next item goes at, so the items keep the tree's order.
        // An entry counts as inserted when the call left `item` empty.
        row = grid.InsertBillItem(row, item, false);
        if (!item) result.inserted.push_back(i);
    }
}

void InsertQuotas(PaneKind kind, CXTGridCtrl& grid, int row, const std::vector<PaneDropEntry>& ticked,
                  PaneDropResult& result)
{
    const int tab = grid.m_nCurTab;
    if (tab == kTabBill) {
        // The engine inserts the whole run, or tells once that none can stand
        // at the row (a part row in bill pricing) and keeps them all.
        OwningList<CQDDEO> quotas;
        for (const auto& entry : ticked) quotas.push_back(MakeQuota(kind, grid, entry));
        // Raw pointers are taken before the insert can move ownership, and afterwards they are
        // only compared, never dereferenced. A quota still found in `quotas` was kept back and any
        // other went in. If the engine keeps all three of three entries, nothing is reported; if
        // it takes them, indexes 0, 1 and 2 are.
        std::vector<const CQDDEO*> made;
        for (const auto& q : quotas) made.push_back(q.get());
        grid.InsertQuotaItems(row, quotas, true);
        for (std::size_t i = 0; i < made.size(); ++i) {
            bool kept = false;
            for (const auto& q : quotas) kept = kept || q.get() == made[i];
            if (!kept) result.inserted.push_back(i);
        }
        return;
    }
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        auto quota = MakeQuota(kind, grid, ticked[i]);
        // Measure (二) and sporadic tables take one quota per call, each placed at the row the
        // previous call returned.
        row = tab == kTabMeasure2 ? grid.InsertMeasure2Quota(row, quota, true)
                                  : grid.InsertSporadicQuota(row, quota, true);
        if (!quota) result.inserted.push_back(i);
    }
}

}  // namespace

const PanePolicy& PanePolicyOf(PaneKind kind)
{
    // Built once on the first call. The entries must stay in the order PaneKind declares them,
    // since the kind's value indexes the array.
    static const PanePolicy policies[] = {
        MakePolicy(PaneKind::Bill),         MakePolicy(PaneKind::Quota),
        MakePolicy(PaneKind::ProvQuota),    MakePolicy(PaneKind::Material),
        MakePolicy(PaneKind::SemiFinished), MakePolicy(PaneKind::BillGuide),
        MakePolicy(PaneKind::SelfQuota),    MakePolicy(PaneKind::SelfMaterial),
        MakePolicy(PaneKind::ProjectMaterial),
    };
    return policies[static_cast<int>(kind)];
}

int LeadingNumber(const std::string& code, std::size_t n)
{
    int value = 0;
    // With n = 2, "05..." gives 5 and "3A" gives 3; a code shorter than n stops at its end.
    for (std::size_t i = 0; i < n && i < code.size(); ++i) {
        if (code[i] < '0' || code[i] > '9') break;
        value = value * 10 + (code[i] - '0');
    }
    return value;
}

int PlainImageOf(PaneKind kind, const std::string& code)
{
    const PanePolicy& p = PanePolicyOf(kind);
    // With one digit, a quota code "3-12" gives image 3; bill codes read two digits, so "05..."
    // gives 5.
    return p.codeDigits > 0 ? LeadingNumber(code, static_cast<std::size_t>(p.codeDigits)) : 1;
}

std::string IconTipOf(PaneKind kind, int image)
{
    const PanePolicy& p = PanePolicyOf(kind);
    // An image outside 0..6, or one without a tip, gives the empty string.
    if (image < 0 || image >= static_cast<int>(std::size(p.iconTips)) || !p.iconTips[image]) return {};
    return p.iconTips[image];
}

PaneDropResult RunPaneDrop(PaneKind kind, CXTGridCtrl& grid, const CXTGridCtrl* activeGrid,
                           const std::vector<PaneDropEntry>& ticked)
{
    PaneDropResult result;
    const PanePolicy& policy = PanePolicyOf(kind);
    // The semi-finished tree, a missing active table or a grid without a document ends the drop
    // silently, with `counted` left false.
    if (!policy.drags || !activeGrid || !grid.m_pDoc) return result;
    // The project materials are the active project's: they go nowhere else.
    if (kind == PaneKind::ProjectMaterial && &grid != activeGrid) return result;

    const int row = grid.GetFocusCell().row;
    const int tab = grid.m_nCurTab;
    const auto tell = [&grid](const char* text) {
        if (grid.m_pFrame) grid.m_pFrame->ShowMessage(text);
    };
    // The focus must be on a data row (row 0 is the header) of a table the policy allows. A bill
    // dropped on measure (二) gets its own message, and every other refusal gets the choose-row
    // message.
    if (row < 1 || row > grid.GetRowCount() - 1 || !AllowsTab(policy, tab)) {
        tell(kind == PaneKind::Bill && tab == kTabMeasure2 ? kNoBillInMeasure2 : CXTGridCtrl::kChooseTargetRow);
        return result;
    }
    // Pricing mode 1 refuses bill items only; quota trees are not checked here.
    if (kind == PaneKind::Bill && grid.m_pDoc->m_nPricingMode == 1) {
        tell(kBillNeedsBillPricing);
        return result;
    }
    // From here on the drop counts, even if the grid takes no entry.
    result.counted = true;
    if (kind == PaneKind::Bill)
        InsertBillItems(grid, row, ticked, result);
    else
        InsertQuotas(kind, grid, row, ticked, result);
    // Renumbering, redrawing and refreshing the other views happen once, after the whole run.
    grid.RenumberRows();
    grid.Invalidate();
    grid.UpdateOtherViews();
    return result;
}

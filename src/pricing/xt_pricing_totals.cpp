// Totals of the bill table: quota item -> bill item -> part -> project. Every
// road that changes the bill (typed edits, inserts, deletes) ends by summing the
// touched records again in record order, so the totals are always exactly what
// a rebuild of the table gives; nothing is carried over from an earlier state.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_grid.h"

void CXTGridCtrl::ZeroItemTotals(CQDXMO& item)
{
    item.m_totals = CostVector{};
}

void CXTGridCtrl::ZeroPartTotals(CWNBFO& part)
{
    part.m_totals = CostVector{};
}

void CXTGridCtrl::ZeroBillDocTotals()
{
    if (m_pDoc) m_pDoc->m_billTotals = CostVector{};
}

namespace {

// Pricing mode 1 hangs quota items directly on parts instead of on bill items; a null document
// counts as the other mode.
bool QuotaPricing(const CKORVANTEDoc* doc)
{
    return doc && doc->m_nPricingMode == 1;
}

}  // namespace

void CXTGridCtrl::AddQuotaToParent(const CQDDEO& quota)
{
    // In quota pricing the quota's costs go to its part, otherwise to its bill item; a quota
    // without a parent of the matching kind changes no total.
    if (QuotaPricing(m_pDoc)) {
        if (quota.m_pParentPart) AddCosts(quota.m_pParentPart->m_totals, QuotaCosts(quota));
    } else if (quota.m_pParentItem) {
        AddCosts(quota.m_pParentItem->m_totals, QuotaCosts(quota));
    }
}

void CXTGridCtrl::SubQuotaFromParent(const CQDDEO& quota)
{
    // Mirrors AddQuotaToParent, so it takes back exactly what was added only while the pricing
    // mode and the quota's parent pointers are the same as when it was added.
    if (QuotaPricing(m_pDoc)) {
        if (quota.m_pParentPart) SubCosts(quota.m_pParentPart->m_totals, QuotaCosts(quota));
    } else if (quota.m_pParentItem) {
        SubCosts(quota.m_pParentItem->m_totals, QuotaCosts(quota));
    }
}

void CXTGridCtrl::AddItemToPart(const CQDXMO& item)
{
    // Adds the item's totals as they stand, so the item must be summed before this call.
    if (item.m_pParentPart) AddCosts(item.m_pParentPart->m_totals, item.m_totals);
}

void CXTGridCtrl::SubItemFromPart(const CQDXMO& item)
{
    if (item.m_pParentPart) SubCosts(item.m_pParentPart->m_totals, item.m_totals);
}

void CXTGridCtrl::AddPartToDoc(const CWNBFO& part)
{
    if (m_pDoc) AddCosts(m_pDoc->m_billTotals, part.m_totals);
}

void CXTGridCtrl::SubPartFromDoc(const CWNBFO& part)
{
    if (m_pDoc) SubCosts(m_pDoc->m_billTotals, part.m_totals);
}

void CXTGridCtrl::CalcBillItem(CQDXMO& item, bool recalc, int tab)
{
    // The quantity expression is evaluated at three decimals. With recalc every quota is repriced
    // and re-parented to this item; without it the item keeps its totals, and only the quantity
    // and per-unit figures change.
    PrepareQuantityFigures();
    SetPrecision(3);
    item.m_dQuantity = EvalNumber(item.m_strQuantityExpr);
    if (recalc) {
        ZeroItemTotals(item);
        for (auto& quota : item.m_pQuotaItems) {
            quota->m_pParentItem = &item;
            CalcQuotaItem(*quota, tab);
            AddCosts(item.m_totals, QuotaCosts(*quota));
        }
    }
    // An item without quantity has no unit price; it must not show the one of
    // an earlier quantity.
    const double q = item.m_dQuantity;
    // Per-unit figures divide the summed totals by the quantity: amount 1200 over quantity 4 gives
    // a unit price of 300, and quantity 0 gives 0.
    for (int n = 0; n < 6; ++n) item.m_dUnitFees[n] = q != 0 ? item.m_totals.fee[n] / q : 0;
    item.m_dUnitPrice = q != 0 ? item.m_totals.amount / q : 0;
}

void CXTGridCtrl::SettleBillTotals(CWNBFO* part, CQDXMO* item)
{
    // Settles only the item and part named; either may be null. The project total is still rebuilt
    // from every part.
    if (!m_pDoc) return;
    if (item) {
        ZeroItemTotals(*item);
        // The item is summed from its quotas' current costs without repricing them, then recalc
        // false keeps these sums and refreshes its quantity and unit figures.
        for (const auto& quota : item->m_pQuotaItems) AddCosts(item->m_totals, QuotaCosts(*quota));
        CalcBillItem(*item, false, TableOfItem(*item));
    }
    if (part) {
        part->m_totals = CostVector{};
        // A part's total comes from its quotas in quota pricing and from its bill items otherwise,
        // matching the mode's parent rule in AddQuotaToParent.
        if (QuotaPricing(m_pDoc)) {
            for (const auto& quota : part->m_pQuotaItems) AddCosts(part->m_totals, QuotaCosts(*quota));
        } else {
            for (const auto& billItem : part->m_pBillItems) AddCosts(part->m_totals, billItem->m_totals);
        }
    }
    // The project total is zeroed and re-added from all parts rather than adjusted, so untouched
    // parts count as they are.
    ZeroBillDocTotals();
    for (const auto& p : m_pDoc->m_pPartList) AddPartToDoc(*p);
}

void CXTGridCtrl::RecalculateBillTable()
{
    if (!m_pDoc) return;
    ZeroBillDocTotals();
    const bool quotaPricing = QuotaPricing(m_pDoc);
    for (auto& part : m_pDoc->m_pPartList) {
        ZeroPartTotals(*part);
        if (quotaPricing) {
            for (auto& quota : part->m_pQuotaItems) {
                // Parent pointers are set before AddQuotaToParent so the quota lands on this part;
                // the item pointer is cleared because quotas here belong to no item.
                quota->m_pParentPart = part.get();
                quota->m_pParentItem = nullptr;
                CalcQuotaItem(*quota, kTabBill);
                AddQuotaToParent(*quota);
            }
        } else {
            for (auto& item : part->m_pBillItems) {
                item->m_pParentPart = part.get();
                // The item is fully priced before AddItemToPart, which reads its totals.
                CalcBillItem(*item, true, kTabBill);
                AddItemToPart(*item);
            }
        }
        // The part joins the project total only after all its children have been added.
        AddPartToDoc(*part);
    }
    m_pDoc->TakePriced(CKORVANTEDoc::kPricedBill);
}

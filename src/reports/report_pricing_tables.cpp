// The pricing tables: 101 and 102 (the parts' bill items, or their quota
// items when priced by quotas), 106 (measure(二) items) and 109 (sporadic
// items). One row per item with its quantity, unit price and total; 102, 106
// and 109 follow each item with its quota items.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "reports/report_grid.h"

namespace {

// Two heading rows. 金额(元) sits over column 5 in row 0, and row 1 holds 综合单价 in column 5 and 综合合价
// in column 6.
const std::vector<ReportHeading>& PricingHeadings()
{
    static const std::vector<ReportHeading> headings = {
        {0, 0, "序号", 0, 1},       {0, 1, "项目编号", 0, 1}, {0, 2, "项目名称", 0, 1},
        {0, 3, "计量单位", 0, 1},   {0, 4, "工程数量", 0, 1}, {0, 5, "金额(元)", 1, 0},
        {1, 5, "综合单价", 0, 0},   {1, 6, "综合合价", 0, 0},
    };
    return headings;
}

// The column that takes a total row's amount. It is the same column 6 (综合合价) into which the row
// writers put each amount.
constexpr int kPricingTotalCol = 6;

}  // namespace

// ---- row writers ----

int CReportGrid::AddItemPricingRows(CQDXMO* item, int, bool withQuotas, bool itemQuantities)
{
    // The unnamed row argument is ignored. The item's own row is appended here.
    const int row = AppendNumberedRow();
    SetItemData(row, 0, item);
    SetRowHeight(row, 25);
    WriteCells(row, {{1, item->m_strCode}, {2, item->m_strName}, {3, item->m_strUnit}});
    ApplyLongNameRule(row, 2, item->m_strName);
    // When itemQuantities is false, empty texts leave the quantity and unit-price cells blank
    // while keeping them right-aligned. The measure(二) and sporadic items take this path.
    if (itemQuantities)
        WriteCells(row, {{4, Quantity(item->m_dQuantity), kFormatRight}, {5, Price(item->m_dUnitPrice), kFormatRight}});
    else
        WriteCells(row, {{4, "", kFormatRight}, {5, "", kFormatRight}});
    WriteCells(row, {{6, Amount(item->m_totals.amount), kFormatRight}});
    // last follows the latest row written, so the caller goes on below the item's quota rows.
    // Without quotas it is the item's own row.
    int last = row;
    if (withQuotas)
        for (const auto& quota : item->m_pQuotaItems)
            if (!quota->IsEmptyEntry()) last = AddQuotaDetailRow(quota.get(), last);
    return last;
}

int CReportGrid::AddQuotaPricingCells(CQDDEO* quota, int, bool codeRight)
{
    const int row = AppendNumberedRow();
    SetItemData(row, 0, quota);
    SetRowHeight(row, 25);
    // Detail rows under an item right-align their code. A quota row that stands alone (codeRight
    // false) passes no format flag.
    WriteCells(row, {{1, quota->m_strCode, codeRight ? kFormatRight : 0u},
                     {2, quota->m_strName},
                     {3, quota->m_strUnit},
                     {4, Quantity(quota->m_dQuantity), kFormatRight},
                     {5, Price(quota->m_dUnitPrice), kFormatRight},
                     {6, Amount(quota->m_dAmount), kFormatRight}});
    ApplyLongNameRule(row, 2, quota->m_strName);
    return row;
}

// The four item wrappers choose two options. Bill rows show quantities, with or without quotas.
// Measure(二) and sporadic rows show quotas but leave the quantity and unit-price cells blank.
int CReportGrid::AddBillPricingRow(CQDXMO* item, int row)
{
    return AddItemPricingRows(item, row, false, true);
}

int CReportGrid::AddBillPricingRowWithQuotas(CQDXMO* item, int row)
{
    return AddItemPricingRows(item, row, true, true);
}

int CReportGrid::AddQuotaPricingRow(CQDDEO* quota, int row)
{
    return AddQuotaPricingCells(quota, row, false);
}

int CReportGrid::AddQuotaDetailRow(CQDDEO* quota, int row)
{
    return AddQuotaPricingCells(quota, row, true);
}

int CReportGrid::AddMeasure2PricingRows(CQDXMO* item, int row)
{
    return AddItemPricingRows(item, row, true, false);
}

// The quota rows under measure(二) and sporadic items are written exactly as detail rows.
int CReportGrid::AddMeasure2QuotaRow(CQDDEO* quota, int row)
{
    return AddQuotaDetailRow(quota, row);
}

int CReportGrid::AddSporadicPricingRows(CQDXMO* item, int row)
{
    return AddItemPricingRows(item, row, true, false);
}

int CReportGrid::AddSporadicQuotaRow(CQDDEO* quota, int row)
{
    return AddQuotaDetailRow(quota, row);
}

// ---- builders ----

void CReportGrid::BuildBillPricing()
{
    WriteHeadings(PricingHeadings());
    int row = 1;
    // Each part's rows come from AddPartRows. The closing 工程实体费 row puts the document's bill total
    // in column 6.
    for (const auto& part : m_pDoc->m_pPartList) row = AddPartRows(part.get(), row);
    AppendTotalRow("工程实体费", kPricingTotalCol, m_pDoc->m_billTotals.amount);
}

void CReportGrid::BuildBillPricingWithQuotas()
{
    // Table 102 is built by the same code as 101, so both tables come out alike here.
    BuildBillPricing();
}

void CReportGrid::BuildMeasure2Pricing()
{
    WriteHeadings(PricingHeadings());
    int row = 1;
    // Each measure(二) item is followed by its non-empty quota rows. The 工程非实体费 total goes in
    // column 6.
    for (const auto& item : m_pDoc->m_pMeasure2List) row = AddMeasure2PricingRows(item.get(), row);
    AppendTotalRow("工程非实体费", kPricingTotalCol, m_pDoc->m_measure2Totals.amount);
}

void CReportGrid::BuildSporadicPricing()
{
    WriteHeadings(PricingHeadings());
    int row = 1;
    // This is laid out like table 106, using the sporadic list and its 工程零星项目费 total.
    for (const auto& item : m_pDoc->m_pSporadicList) row = AddSporadicPricingRows(item.get(), row);
    AppendTotalRow("工程零星项目费", kPricingTotalCol, m_pDoc->m_sporadicTotals.amount);
}

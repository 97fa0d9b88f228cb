// The unit-price composition tables 104 (bill items), 107 (measure(二) items)
// and 110 (sporadic items). Each item is a block: its number, code, name, unit
// and totals merged down the block, one quota item per row in the composition
// columns 4 to 14, then the item's 小计 row: a bill item's per-unit amounts,
// a measure(二) or sporadic item's own amounts.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "reports/report_grid.h"

namespace {

// Headings of the family; `contents` is the group over columns 4 to 7, and
// table 104 alone has column 16.
std::vector<ReportHeading> CompositionHeadings(int id)
{
    const bool bill = id == 104;
    std::vector<ReportHeading> h = {
        {0, 0, "序号", 0, 1},
        {0, 1, bill ? "定额编号" : "项目编号", 0, 1},
        {0, 2, bill ? "分部分项工程名称" : id == 107 ? "措施项目名称" : "零星项目名称", 0, 1},
        {0, 3, "单位", 0, 1},
        {0, 4, bill ? "工 程 内  容" : id == 107 ? "措  施  内  容" : "项  目  内  容", 3, 0},
        {1, 4, "定额编号"},
        {1, 5, "定额名称"},
        {1, 6, "定额单位"},
        {1, 7, "工程量"},
        {0, 8, "综合单价组成", 6, 0},
        {1, 8, "人工费"},
        {1, 9, "材料费"},
        {1, 10, "机械费"},
        {1, 11, "管理费"},
        {1, 12, "利润"},
        {1, 13, "风险费"},
        {1, 14, "小计"},
        {0, 15, bill ? "综合单价" : "金额", 0, 1},
    };
    if (bill) h.push_back({0, 16, "综合合价", 0, 1});
    return h;
}

}  // namespace

// ---- the quota row ----

void CReportGrid::WriteCompositionQuotaCells(CQDDEO* q, int row, bool moneyTotal)
{
    WriteCells(row, {{4, q->m_strCode, kFormatLeft},
                     {5, q->m_strName, kFormatLeft},
                     {6, q->m_strUnit, kFormatCentred},
                     {7, Quantity(q->m_dQuantity), kFormatRight},
                     {8, Price(q->m_dLabourUnit), kFormatRight},
                     {9, Price(q->m_dMaterialUnit), kFormatRight},
                     {10, Price(q->m_dMachineUnit), kFormatRight},
                     {11, Price(q->m_dManageUnit), kFormatRight},
                     {12, Price(q->m_dProfitUnit), kFormatRight},
                     {13, Price(q->m_dRiskUnit), kFormatRight},
                     {14, moneyTotal ? Amount(q->m_dUnitPrice) : Price(q->m_dUnitPrice), kFormatRight}});
    ApplyLongNameRule(row, 5, q->m_strName, 14, 29);
}

// The quota fills row r (the item's row, or the row appended for the quota
// before it) and appends the next row of the block, numbered like the block.
int CReportGrid::AddCompositionQuotaRow(CQDDEO* q, int r, bool moneyTotal)
{
    const int next = InsertRow(std::to_string(m_nSerial), -1);
    SetItemFormat(next, 0, kFormatCentred);
    SetItemData(next, 0, q);
    SetRowHeight(next, 25);
    WriteCompositionQuotaCells(q, r, moneyTotal);
    return next;
}

int CReportGrid::AddQuotaCompositionRows(CQDDEO* quota, int row)
{
    return AddCompositionQuotaRow(quota, row, true);
}

int CReportGrid::AddMeasure2CompositionQuotaRow(CQDDEO* quota, int row)
{
    return AddCompositionQuotaRow(quota, row, false);
}

int CReportGrid::AddSporadicCompositionQuotaRow(CQDDEO* quota, int row)
{
    return AddCompositionQuotaRow(quota, row, false);
}

int CReportGrid::AddPartQuotaCompositionRow(CQDDEO* quota, int)
{
    const int row = AppendNumberedRow();
    SetItemData(row, 0, quota);
    SetRowHeight(row, 25);
    WriteCompositionQuotaCells(quota, row, true);
    return row;
}

// ---- the item block ----

int CReportGrid::AddCompositionRows(CQDXMO* item, int, bool billTable)
{
    const int c = AppendNumberedRow();
    SetItemData(c, 0, item);
    SetRowHeight(c, 25);
    WriteCells(c, {{1, item->m_strCode, kFormatLeft}, {2, item->m_strName, kFormatCentred},
                   {3, item->m_strUnit, kFormatCentred}, {4, "", kFormatRight}});
    ApplyLongNameRule(c, 2, item->m_strName);
    std::vector<int> mergedCols = {1, 2, 3, 15};
    if (billTable) {
        WriteCells(c, {{15, Price(item->m_dUnitPrice), kFormatRight}, {16, Amount(item->m_totals.amount), kFormatRight}});
        mergedCols.push_back(16);
    } else {
        WriteCells(c, {{15, Amount(item->m_totals.amount), kFormatRight}});
    }

    int d = c;
    int n = 0;
    for (const auto& quota : item->m_pQuotaItems) {
        if (quota->IsEmptyEntry()) continue;  // the table's open entry, not work
        d = billTable ? AddQuotaCompositionRows(quota.get(), d)
                      : AddCompositionQuotaRow(quota.get(), d, false);
        ++n;
    }

    MergeHeaderCells(c, 0, 0, n);
    for (int col : mergedCols) MergeCells(c, col, 0, n, 0);

    WriteCells(d, {{4, "小计", kFormatCentred}});
    MergeCells(d, 4, 3, 0, 0);
    // A bill item's block shows what one unit of it costs. A measure(二) or
    // sporadic item is mostly priced as one 项 without a quantity, so its
    // per-unit amounts say nothing: its block adds up to its own amounts.
    const double* fees = billTable ? item->m_dUnitFees : item->m_totals.fee;
    for (int i = 0; i < 6; ++i) WriteCells(d, {{8 + i, Price(fees[i]), kFormatRight}});
    WriteCells(d, {{14, Price(billTable ? item->m_dUnitPrice : item->m_totals.amount), kFormatRight}});
    return d;
}

int CReportGrid::AddBillCompositionRows(CQDXMO* item, int row)
{
    return AddCompositionRows(item, row, true);
}

int CReportGrid::AddMeasure2CompositionRows(CQDXMO* item, int row)
{
    return AddCompositionRows(item, row, false);
}

int CReportGrid::AddSporadicCompositionRows(CQDXMO* item, int row)
{
    return AddCompositionRows(item, row, false);
}

// ---- builders ----

void CReportGrid::BuildUnitPriceComposition()
{
    WriteHeadings(CompositionHeadings(104));
    int row = 1;
    for (const auto& part : m_pDoc->m_pPartList) row = AddPartRows(part.get(), row);
    AppendTotalRow("工程实体费", 16, m_pDoc->m_billTotals.amount);
}

void CReportGrid::BuildMeasure2Composition()
{
    WriteHeadings(CompositionHeadings(107));
    int row = 1;
    for (const auto& item : m_pDoc->m_pMeasure2List) row = AddMeasure2CompositionRows(item.get(), row);
    AppendTotalRow("工程非实体费", 15, m_pDoc->m_measure2Totals.amount);
}

void CReportGrid::BuildSporadicComposition()
{
    WriteHeadings(CompositionHeadings(110));
    int row = 1;
    for (const auto& item : m_pDoc->m_pSporadicList) row = AddSporadicCompositionRows(item.get(), row);
    AppendTotalRow("工程零星项目费", 15, m_pDoc->m_sporadicTotals.amount);
}

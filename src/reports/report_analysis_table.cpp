// Table 103, the unit-price analysis: each bill item one row with its six
// per-unit amounts, each quota item two rows under one running number, the
// second holding the rates of management fee, profit and risk.
#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "platform/text.h"
#include "reports/report_grid.h"

namespace {

// Headings whose last field is 1 span both heading rows; management fee, profit and risk fee each
// have a 费率 heading under them on the second row.
const std::vector<ReportHeading>& AnalysisHeadings()
{
    // Built once on first use and shared by every build of the table.
    static const std::vector<ReportHeading> headings = {
        {0, 0, "序号", 0, 1},     {0, 1, "定额编号", 0, 1}, {0, 2, "分部分项工程名称", 0, 1},
        {0, 3, "单位", 0, 1},     {0, 4, "数量", 0, 1},     {0, 5, "人工费", 0, 1},
        {0, 6, "材料费", 0, 1},   {0, 7, "机械费", 0, 1},   {0, 8, "管理费", 0, 0},
        {1, 8, "费率", 0, 0},     {0, 9, "利润", 0, 0},     {1, 9, "费率", 0, 0},
        {0, 10, "风险费", 0, 0},  {1, 10, "费率", 0, 0},    {0, 11, "综合单价", 0, 1},
        {0, 12, "综合合价", 0, 1},
    };
    return headings;
}

}  // namespace

// Writes the item's single row, then the quota rows after it, and returns the last row written so
// the caller can go on from there.
int CReportGrid::AddBillAnalysisRows(CQDXMO* item, int)
{
    const int row = AppendNumberedRow();
    SetItemData(row, 0, item);
    SetRowHeight(row, 25);
    WriteCells(row, {{1, item->m_strCode}, {2, item->m_strName}, {3, item->m_strUnit},
                     {4, Quantity(item->m_dQuantity), kFormatRight}});
    ApplyLongNameRule(row, 2, item->m_strName);
    // The six per-unit fees fill columns 5 to 10, the same columns a quota's labour, material,
    // machine, management, profit and risk amounts use.
    for (int i = 0; i < 6; ++i) WriteCells(row, {{5 + i, Price(item->m_dUnitFees[i]), kFormatRight}});
    WriteCells(row, {{11, Price(item->m_dUnitPrice), kFormatRight}, {12, Amount(item->m_totals.amount), kFormatRight}});
    int last = row;
    // Empty quota entries get no rows; each other quota adds two and moves the last row on.
    for (const auto& quota : item->m_pQuotaItems)
        if (!quota->IsEmptyEntry()) last = AddQuotaAnalysisRows(quota.get(), last);
    return last;
}

int CReportGrid::AddQuotaAnalysisRows(CQDDEO* q, int)
{
    // The rates row is labelled with the running number's text as read before the data row is
    // appended.
    const std::string number = std::to_string(m_nSerial);
    const int d = AppendNumberedRow();
    const int rates = InsertRow(number, -1);
    SetItemData(d, 0, q);
    SetItemData(rates, 0, q);
    SetRowHeight(d, 25);
    // The number cell is merged down over both rows of the pair.
    MergeHeaderCells(d, 0, 0, 1);
    const std::vector<ReportCell> merged = {
        {1, q->m_strCode, kFormatRight},
        {2, q->m_strName, GbkLength(q->m_strName) > 28 ? kFormatWrapped : kFormatLeft},
        {3, q->m_strUnit},
        {4, Quantity(q->m_dQuantity), kFormatRight},
        {5, Price(q->m_dLabourUnit), kFormatRight},
        {6, Price(q->m_dMaterialUnit), kFormatRight},
        {7, Price(q->m_dMachineUnit), kFormatRight},
        {11, Price(q->m_dUnitPrice), kFormatRight},
        {12, Amount(q->m_dAmount), kFormatRight},
    };
    WriteCells(d, merged);
    // Every column but 8 to 10 is merged down over the pair; those three keep the per-unit amount
    // above and the rate below.
    for (const ReportCell& c : merged) MergeCells(d, c.col, 0, 1, 0);
    WriteCells(d, {{8, Price(q->m_dManageUnit), kFormatRight},
                   {9, Price(q->m_dProfitUnit), kFormatRight},
                   {10, Price(q->m_dRiskUnit), kFormatRight}});
    WriteCells(rates, {{8, Price(q->m_dManageRate), kFormatRight},
                       {9, Price(q->m_dProfitRate), kFormatRight},
                       {10, Price(q->m_dRiskRate), kFormatRight}});
    // The rates row is the pair's last row.
    return rates;
}

void CReportGrid::BuildUnitPriceAnalysis()
{
    WriteHeadings(AnalysisHeadings());
    int row = 1;
    for (const auto& part : m_pDoc->m_pPartList) row = AddPartRows(part.get(), row);
    // The closing total reads the document's bill totals, so it agrees with the rows only after
    // the totals have been settled.
    AppendTotalRow("工程实体费", 12, m_pDoc->m_billTotals.amount);
}

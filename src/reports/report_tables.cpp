// Rules every table builder shares: headings, the cells of a row and the
// table's total row. The builders themselves come one file per family.
#include "reports/report_grid.h"

void CReportGrid::WriteHeadings(const std::vector<ReportHeading>& headings)
{
    for (const ReportHeading& h : headings) {
        SetHeading(h.row, h.col, h.text);
        if (h.extraCols > 0 || h.extraRows > 0) MergeHeaderCells(h.row, h.col, h.extraCols, h.extraRows);
    }
}

void CReportGrid::WriteCells(int row, const std::vector<ReportCell>& cells)
{
    for (const ReportCell& c : cells) {
        SetItemText(row, c.col, c.text);
        if (c.format != 0) SetItemFormat(row, c.col, c.format);
    }
}

int CReportGrid::AppendTotalRow(const std::string& label, int col, double total)
{
    const int row = AppendNumberedRow();
    WriteCells(row, {{1, ""}, {2, label}, {col, Amount(total), kFormatRight}});
    return row;
}

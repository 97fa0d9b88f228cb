// A report table shaped like the unit-price analysis: two heading rows with
// merged blocks and body rows in pairs whose code cell spans both rows of the
// pair. Every body row carries a text of its own ("行0001" ...) so a printed
// page can be searched for it. Used by the report tests and the benchmark.
#pragma once
#include <cstdio>
#include <string>

#include "reports/report_grid.h"

inline std::string FixtureRowText(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "行%04d", n);
    return buf;
}

// Fills `grid` with `rows` body rows (an odd last row stands alone).
inline void FillAnalysisLikeTable(CReportGrid& grid, int rows, const std::string& title = "分部分项工程量清单综合单价分析表")
{
    grid.m_nReportId = 0;  // no builder: the rows are written here
    grid.m_nColumnCount = 13;
    grid.m_strTitle = title;
    grid.Build();
    const int widths[13] = {36, 80, 150, 40, 56, 56, 56, 56, 56, 56, 56, 56, 70};
    for (int c = 0; c < 13; ++c) grid.SetColumnWidth(c, widths[c]);
    grid.SetRowHeight(0, kHeadingRowHeight);
    grid.SetRowHeight(1, kHeadingRowHeight);
    const char* spanning[] = {"序号", "项目编码", "项目名称", "单位"};
    for (int c = 0; c < 4; ++c) {
        grid.SetHeading(0, c, spanning[c]);
        grid.MergeHeaderCells(0, c, 0, 1);
    }
    grid.SetHeading(0, 4, "综合单价组成");
    grid.MergeHeaderCells(0, 4, 6, 0);
    const char* parts[] = {"人工费", "材料费", "机械费", "管理费", "利润", "风险费", "小计"};
    for (int c = 4; c < 11; ++c) grid.SetHeading(1, c, parts[c - 4]);
    grid.SetHeading(0, 11, "综合单价");
    grid.MergeHeaderCells(0, 11, 0, 1);
    grid.SetHeading(0, 12, "合价");
    grid.MergeHeaderCells(0, 12, 0, 1);
    grid.m_nSerial = 1;
    for (int n = 1; n <= rows; ++n) {
        const int row = grid.AppendNumberedRow();
        grid.SetItemText(row, 2, FixtureRowText(n));
        grid.SetItemFormat(row, 2, kFormatLeft);
        grid.SetItemText(row, 3, "m3");
        for (int c = 4; c < 13; ++c) {
            grid.SetItemText(row, c, CReportGrid::Price(n * 1.25 + c));
            grid.SetItemFormat(row, c, kFormatRight);
        }
        if (n % 2 == 0) {
            grid.SetItemText(row - 1, 1, "0101010010" + std::to_string(n / 2 % 10));
            grid.MergeCells(row - 1, 1, 0, 1, 0);
        }
    }
}

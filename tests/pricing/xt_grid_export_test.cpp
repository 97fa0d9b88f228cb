// The grid's way to the spreadsheet export: whatever the program installed.
#include <gtest/gtest.h>

#include <vector>

#include "pricing/xt_grid.h"

TEST(XTGridExport, ForwardsToTheInstalledExport)
{
    CXTGridCtrl grid;
    grid.ExportToExcel();  // nothing installed: nothing happens

    std::vector<CXTGridCtrl*> calls;
    CXTGridCtrl::InstallExcelExport([&calls](CXTGridCtrl& g) { calls.push_back(&g); });
    grid.ExportToExcel();
    grid.ExportToExcel();
    CXTGridCtrl::InstallExcelExport(nullptr);
    grid.ExportToExcel();
    EXPECT_EQ(calls, (std::vector<CXTGridCtrl*>{&grid, &grid}));
}

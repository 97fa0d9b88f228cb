// The grid's way to the spreadsheet export, which lives in a higher layer.
#include "pricing/xt_grid.h"

namespace {

CXTGridCtrl::ExcelExportHandler& InstalledExport()
{
    static CXTGridCtrl::ExcelExportHandler handler;
    return handler;
}

}  // namespace

void CXTGridCtrl::InstallExcelExport(ExcelExportHandler handler) { InstalledExport() = std::move(handler); }

bool CXTGridCtrl::HasExcelExport() { return static_cast<bool>(InstalledExport()); }

void CXTGridCtrl::ExportToExcel()
{
    if (InstalledExport()) InstalledExport()(*this);
}

#include "reports/widgets/report_printer.h"

#include <QPageSize>
#include <QPrinter>

QPageLayout ReportPageLayout(bool portrait)
{
    return QPageLayout(QPageSize(QPageSize::A4), portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

std::unique_ptr<QPrinter> NewReportPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setResolution(kReportPrintResolution);
    // A printer that cannot take the paper, or print that near its edges,
    // keeps its own.
    const QPageLayout layout = ReportPageLayout();
    printer->setPageSize(layout.pageSize());
    printer->setPageOrientation(layout.orientation());
    printer->setPageMargins(layout.margins(), layout.units());
    return printer;
}

// The page set-up every report prints with until the person chooses another
// (打印设置, the print dialog, the preview's buttons): A4, margins of 10 points
// on every side, 1200 dots per inch. The application's printer starts from it,
// and the PDF files the tools write are printed on a printer made from it, so
// a tool's file is the window's print to a file, page for page.
#pragma once
#include <QPageLayout>
#include <memory>

class QPrinter;

// Dots per inch of a page printed to a file.
inline constexpr int kReportPrintResolution = 1200;

// The paper and margins, in the orientation of a report.
QPageLayout ReportPageLayout(bool portrait = true);

// A printer with the set-up above; it prints to the system's default printer
// when there is one, else to a PDF file.
std::unique_ptr<QPrinter> NewReportPrinter();

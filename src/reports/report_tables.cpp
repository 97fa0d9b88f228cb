// The places where the report tables and covers are written. Each table's
// builder and row writers, and each cover's drawing, come with the report
// tables; until then a table shows its two heading rows in its column widths
// and a cover prints an empty page.
#include "reports/report_grid.h"

// ---- row writers: each returns the last row it wrote ----
int CReportGrid::AddBillPricingRow(CQDXMO*, int row)
{
    return row;
}

int CReportGrid::AddQuotaPricingRow(CQDDEO*, int row)
{
    return row;
}

int CReportGrid::AddBillPricingRowWithQuotas(CQDXMO*, int row)
{
    return row;
}

int CReportGrid::AddQuotaDetailRow(CQDDEO*, int row)
{
    return row;
}

int CReportGrid::AddBillAnalysisRows(CQDXMO*, int row)
{
    return row;
}

int CReportGrid::AddQuotaAnalysisRows(CQDDEO*, int row)
{
    return row;
}

int CReportGrid::AddBillCompositionRows(CQDXMO*, int row)
{
    return row;
}

int CReportGrid::AddQuotaCompositionRows(CQDDEO*, int row)
{
    return row;
}

// ---- table builders ----
void CReportGrid::BuildBillPricing() {}
void CReportGrid::BuildBillPricingWithQuotas() {}
void CReportGrid::BuildUnitPriceAnalysis() {}
void CReportGrid::BuildUnitPriceComposition() {}
void CReportGrid::BuildMeasure1Table() {}
void CReportGrid::BuildMeasure2Pricing() {}
void CReportGrid::BuildMeasure2Composition() {}
void CReportGrid::BuildMeasureProgramTable() {}
void CReportGrid::BuildSporadicPricing() {}
void CReportGrid::BuildSporadicComposition() {}
void CReportGrid::BuildOtherItemsTable() {}
void CReportGrid::BuildStatutoryFeesTable() {}
void CReportGrid::BuildCostSummaryTable() {}
void CReportGrid::BuildMaterialSummary() {}
void CReportGrid::BuildMainMaterialSummary() {}
void CReportGrid::BuildEquipmentSummary() {}

// ---- covers ----
void CReportGrid::DrawCoverBillQuote(CGridPainter&) {}
void CReportGrid::DrawCoverBillQuoteAlt(CGridPainter&) {}
void CReportGrid::DrawCoverTenderTotal(CGridPainter&) {}
void CReportGrid::DrawCoverTenderTotalRegional(CGridPainter&) {}
void CReportGrid::PrintCoverBillQuote(CGridPainter*, CPrintInfo*) {}
void CReportGrid::PrintCoverBillQuoteAlt(CGridPainter*, CPrintInfo*) {}
void CReportGrid::PrintCoverTenderTotal(CGridPainter*, CPrintInfo*) {}
void CReportGrid::PrintCoverTenderTotalRegional(CGridPainter*, CPrintInfo*) {}

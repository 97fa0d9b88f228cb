// The material summaries 114 (all materials), 115 (main materials) and 116
// (equipment), read from the calculation grid's summary lists. Building one
// writes each material's amount back into its summary record.
#include "model/material_records.h"
#include "platform/numbers.h"
#include "pricing/xt_grid.h"
#include "reports/report_grid.h"

namespace {

// Built once, on the first call, and shared by all three material tables: one heading row with the
// eight columns 0 to 7 that AddMaterialRow fills.
const std::vector<ReportHeading>& MaterialHeadings()
{
    static const std::vector<ReportHeading> headings = {
        {0, 0, "序号", 0, 1},     {0, 1, "材料编号", 0, 1}, {0, 2, "材料名称", 0, 1}, {0, 3, "材料规格", 0, 1},
        {0, 4, "计量单位", 0, 1}, {0, 5, "数量", 0, 1},     {0, 6, "单价", 0, 1},     {0, 7, "合价", 0, 1},
    };
    return headings;
}

// BuildMaterialTable picks its list by these values. Any value other than the first two selects
// the equipment list.
enum MaterialList { kAllMaterials, kMainMaterials, kEquipment };

}  // namespace

// The unnamed row argument is ignored. The new row comes from AppendNumberedRow and is returned so
// that callers can chain it. Column 0 keeps a pointer to the material record. The unit price
// always shows three decimals.
int CReportGrid::AddMaterialRow(CXCLO* m, int)
{
    const int row = AppendNumberedRow();
    SetItemData(row, 0, m);
    SetRowHeight(row, 40);
    WriteCells(row, {{1, m->m_strCode},
                     {2, m->m_strName, kFormatWrapped},
                     {3, m->m_strSpec, kFormatWrapped},
                     {4, m->m_strUnit, kFormatLeft},
                     {5, Quantity(m->m_dQuantity), kFormatRight},
                     {6, FormatFixed(m->m_dPrice, 3), kFormatRight},
                     {7, Price(m->m_dAmount), kFormatRight}});
    return row;
}

void CReportGrid::BuildMaterialTable(int list)
{
    WriteHeadings(MaterialHeadings());
    // Without a calculation grid the table has its headings and no rows.
    if (!m_pCalcGrid) return;
    OwningList<CXCLO>& materials = list == kAllMaterials    ? m_pCalcGrid->m_pAllMaterials
                                   : list == kMainMaterials ? m_pCalcGrid->m_pMainMaterials
                                                            : m_pCalcGrid->m_pEquipment;
    // The running row number is passed along but AddMaterialRow does not read it.
    int row = 1;
    for (const auto& m : materials) {
        EvalFormula("FIX=2");
        m_mapVars["YL"] = m->m_dQuantity;
        m_mapVars["DJ"] = m->m_dPrice;
        // The amount is written back into the record for every material, including those that get
        // no row. For example, quantity 2.5 and price 4 make YL*DJ equal to 10.
        m->m_dAmount = EvalSealedFigure("YL*DJ", m_mapVars).value;
        // A material whose amount is zero keeps that zero in its record but gets no row. This
        // happens, for example, when its quantity or its price is 0.
        if (m->m_dAmount != 0) row = AddMaterialRow(m.get(), row);
    }
}

// The three summary builders differ only in which list they pass.
void CReportGrid::BuildMaterialSummary()
{
    BuildMaterialTable(kAllMaterials);
}

void CReportGrid::BuildMainMaterialSummary()
{
    BuildMaterialTable(kMainMaterials);
}

void CReportGrid::BuildEquipmentSummary()
{
    BuildMaterialTable(kEquipment);
}

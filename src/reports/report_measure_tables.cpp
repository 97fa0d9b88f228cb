// Table 105, the measure items (一) of every part, and the four calculation
// programs 108 (measure items), 111 (other items), 112 (statutory fees) and
// 113 (cost summary).
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/project_doc.h"
#include "model/rate_records.h"
#include "reports/report_grid.h"

namespace {

// Built once for table 105: six columns, with the fee base in column 3, the rate in column 4 and
// the amount in column 5.
const std::vector<ReportHeading>& Measure1Headings()
{
    static const std::vector<ReportHeading> headings = {
        {0, 0, "序号", 0, 1},     {0, 1, "编号", 0, 1}, {0, 2, "措施项目名称", 0, 1},
        {0, 3, "取费基数", 0, 1}, {0, 4, "费 率", 0, 1}, {0, 5, "合 价", 0, 1},
    };
    return headings;
}

// Built once and shared by the four program tables 108, 111, 112 and 113.
const std::vector<ReportHeading>& ProgramHeadings()
{
    static const std::vector<ReportHeading> headings = {
        {0, 0, "序号", 0, 1},   {0, 1, "项目编号", 0, 1}, {0, 2, "项目名称", 0, 1},
        {0, 3, "计算式", 0, 1}, {0, 4, "金额(元)", 0, 1},
    };
    return headings;
}

// Borrows non-owning pointers in the list's order, while the list keeps ownership, so the result
// must not outlive the list. An empty list gives an empty vector.
std::vector<CZJO*> Rows(const OwningList<CZJO>& list)
{
    std::vector<CZJO*> rows;
    rows.reserve(list.size());
    for (const auto& z : list) rows.push_back(z.get());
    return rows;
}

}  // namespace

// ---- table 105 ----

int CReportGrid::AddMeasure1Row(CWNBFO* part, CCSXMYS* e, int, Measure1RowKind kind)
{
    // The unnamed row argument is ignored. Each call appends one row and returns it.
    const int row = AppendNumberedRow();
    // Only real elements are linked to their row. Caption, subtotal and total rows are built from
    // temporary stack objects in BuildMeasure1Table, and those objects end with that call.
    if (kind == Measure1RowKind::Element) SetItemData(row, 0, e);
    WriteCells(row, {{1, e->m_strCode, kFormatRight}, {2, e->m_strName}});
    // The fee base is the part's bill total. Only element rows that have a part show it and the
    // rate, so the other kinds of row leave columns 3 and 4 blank.
    if (kind == Measure1RowKind::Element && part)
        WriteCells(row, {{3, Amount(part->BillTotal()), kFormatRight}, {4, Price(e->m_dRate), kFormatRight}});
    // OR-ing the flag into the current state keeps the cell's other state bits. Caption rows stay
    // editable.
    if (kind == Measure1RowKind::Subtotal || kind == Measure1RowKind::Total)
        SetItemState(row, 4, GetItemState(row, 4) | GVIS_READONLY);
    // Every kind of row shows an amount. For a caption or 小计 row it is the part's subtotal; for
    // the total row it is the document's measure(一) total.
    WriteCells(row, {{5, Price(e->m_dAmount), kFormatRight}});
    return row;
}

void CReportGrid::BuildMeasure1Table()
{
    WriteHeadings(Measure1Headings());
    // Caption, 小计 and total rows are written from temporary elements.
    auto temporary = [](const std::string& name, double amount) {
        CCSXMYS e;
        e.m_strName = name;
        e.m_dAmount = amount;
        return e;
    };
    int row = 1;
    // Each part gives a caption row, its element rows and a 小计 row. For example, parts with 3
    // elements and 1 element give 5 + 3 rows, and the final total makes 9.
    for (const auto& part : m_pDoc->m_pPartList) {
        const double subtotal = part->m_pMeasure1->m_dSubtotal;
        CCSXMYS caption = temporary(part->m_strName, subtotal);
        row = AddMeasure1Row(part.get(), &caption, row, Measure1RowKind::Caption);
        for (const auto& e : part->m_pMeasure1->m_pElements) row = AddMeasure1Row(part.get(), e.get(), row);
        CCSXMYS sub = temporary("小计", subtotal);
        row = AddMeasure1Row(part.get(), &sub, row, Measure1RowKind::Subtotal);
    }
    CCSXMYS total = temporary("措施(一)总计", m_pDoc->m_dMeasure1Total);
    // The null part is never used, because only element rows read it.
    AddMeasure1Row(nullptr, &total, row, Measure1RowKind::Total);
}

// ---- tables 108, 111, 112, 113 ----

int CReportGrid::AddProgramRow(CZJO* z, int)
{
    // Column 0 keeps a pointer to the program record. The shown name and shown text are printed,
    // not the raw ones.
    const int row = AppendNumberedRow();
    SetItemData(row, 0, z);
    SetRowHeight(row, 40);
    WriteCells(row, {{1, z->m_strCode},
                     {2, z->m_strShownName, kFormatLeft},
                     {3, z->m_strShownText, kFormatWrapped},
                     {4, Amount(z->m_dValue), kFormatRight}});
    return row;
}

// Rows follow the order of the given vector. An empty vector leaves only the headings.
void CReportGrid::BuildProgramTable(const std::vector<CZJO*>& rows)
{
    WriteHeadings(ProgramHeadings());
    int row = 1;
    for (CZJO* z : rows) row = AddProgramRow(z, row);
}

// Each program builder passes its own program list from the document.
void CReportGrid::BuildMeasureProgramTable()
{
    BuildProgramTable(Rows(m_pDoc->m_pMeasureProg));
}

void CReportGrid::BuildOtherItemsTable()
{
    BuildProgramTable(Rows(m_pDoc->m_pOtherProg));
}

void CReportGrid::BuildStatutoryFeesTable()
{
    BuildProgramTable(Rows(m_pDoc->m_pFeeProg));
}

void CReportGrid::BuildCostSummaryTable()
{
    BuildProgramTable(Rows(m_pDoc->m_pCostProg));
}

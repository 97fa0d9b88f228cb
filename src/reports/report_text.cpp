/*
 * Writes a report grid out as plain text: ReportGridText gives the cell texts, ReportGridLayout
 * gives row heights and each cell's format, merge extent and read-only mark, and
 * ReportGridReference joins the two.
 */
#include "reports/report_text.h"

#include "platform/grid.h"
#include "reports/report_grid.h"

namespace {

// Any value other than the four kFormat constants gives "?".
const char* FormatLetter(unsigned format)
{
    switch (format) {
    case kFormatCentred: return "C";
    case kFormatRight: return "R";
    case kFormatLeft: return "L";
    case kFormatWrapped: return "W";
    default: return "?";
    }
}

}  // namespace

std::string ReportGridText(const CGridCtrl& grid)
{
    std::string out;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            // Tabs go only between columns, so each line has one fewer tab than columns.
            if (c) out += '\t';
            const CGridCell* cell = grid.FindCell(r, c);
            // A missing or covered cell adds nothing, leaving an empty field between tabs.
            if (cell && !cell->IsCovered()) out += cell->GetText();
        }
        out += '\n';
    }
    return out;
}

std::string ReportGridLayout(const CGridCtrl& grid)
{
    std::string out;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        out += std::to_string(grid.GetRowHeight(r));
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            out += '\t';
            const CGridCell* cell = grid.FindCell(r, c);
            // A covered cell shows only ".", with no format, extent or read-only mark.
            if (cell && cell->IsCovered()) {
                out += '.';
                continue;
            }
            // "-" stands for a missing cell or one without its own format.
            out += cell && cell->HasOwnFormat() ? FormatLetter(cell->GetFormat()) : "-";
            if (cell && cell->IsMergeOwner())
                out += "[" + std::to_string(cell->m_nExtraRows) + "," + std::to_string(cell->m_nExtraCols) + "]";
            if (cell && cell->IsReadOnly()) out += '!';
        }
        out += '\n';
    }
    return out;
}

std::string ReportGridReference(const CGridCtrl& grid)
{
    return ReportGridText(grid) + "--\n" + ReportGridLayout(grid);
}

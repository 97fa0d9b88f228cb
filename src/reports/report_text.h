// Report grids as text, for reference files, tests and the print tool.
//  - ReportGridText: one line per row, the cell texts separated by tabs; a
//    cell covered by a merged block is empty.
//  - ReportGridLayout: one line per row, its height, then per cell its format
//    (C centred, R right, L left, W wrapped, - the kit's default, ? other), a
//    merged block's extent after its owner ("C[1,0]": one more row, no more
//    columns), "!" for a read-only cell and "." for a covered one.
#pragma once
#include <string>

class CGridCtrl;

std::string ReportGridText(const CGridCtrl& grid);
std::string ReportGridLayout(const CGridCtrl& grid);
// The text, a line "--", then the layout.
std::string ReportGridReference(const CGridCtrl& grid);

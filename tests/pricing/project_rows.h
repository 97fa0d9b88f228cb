// What the windows of a project show, for the tests that put two windows, or
// a window and a fresh pricing, side by side: the records the project holds
// and the texts of a grid's rows.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "platform/grid.h"

namespace project_rows {

// Every record of the bill, measure(二) and sporadic tables of the project.
inline std::set<const CObject*> LiveRecords(const CKORVANTEDoc& doc)
{
    std::set<const CObject*> live;
    const auto addItem = [&live](const CQDXMO& item) {
        live.insert(&item);
        for (const auto& q : item.m_pQuotaItems) live.insert(q.get());
    };
    for (const auto& part : doc.m_pPartList) {
        live.insert(part.get());
        for (const auto& item : part->m_pBillItems) addItem(*item);
        for (const auto& q : part->m_pQuotaItems) live.insert(q.get());
    }
    for (const auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList})
        for (const auto& item : *list) addItem(*item);
    return live;
}

// The texts of every row of a grid, heading rows included, cell by cell.
inline std::vector<std::vector<std::string>> RowTexts(const CGridCtrl& g)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < g.GetRowCount(); ++r) {
        std::vector<std::string> line;
        for (int c = 0; c < g.GetColumnCount(); ++c) line.push_back(g.GetItemText(r, c));
        rows.push_back(std::move(line));
    }
    return rows;
}

// The cells in which the rows a window shows differ from those a fresh build
// gives, one a line, for a message.
inline std::string DifferingCells(const std::vector<std::vector<std::string>>& shown,
                                  const std::vector<std::vector<std::string>>& fresh)
{
    std::string lines;
    if (shown.size() != fresh.size())
        lines += "\n  " + std::to_string(shown.size()) + " rows shown, " + std::to_string(fresh.size()) + " built";
    for (std::size_t r = 0; r < std::min(shown.size(), fresh.size()); ++r)
        for (std::size_t c = 0; c < std::max(shown[r].size(), fresh[r].size()); ++c) {
            const std::string a = c < shown[r].size() ? shown[r][c] : "(none)";
            const std::string b = c < fresh[r].size() ? fresh[r][c] : "(none)";
            if (a != b)
                lines += "\n  row " + std::to_string(r) + " (" + (shown[r].size() > 1 ? shown[r][1] : "") +
                         ") column " + std::to_string(c) + ": shows \"" + a + "\", built \"" + b + "\"";
        }
    return lines;
}

}  // namespace project_rows

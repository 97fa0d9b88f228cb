// What the windows of a project show, for the tests that put two windows, or
// a window and a fresh pricing, side by side: the records the project holds
// and the texts of a grid's rows.
#pragma once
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

}  // namespace project_rows

/*
 * Loads the guide record of a clicked bill item from the bill-item library and turns it into the
 * rows the guide pane shows. LoadGuideEntry must run first: it fills the entry that BuildGuideView
 * then reads, and BuildGuideView resolves each quota code against the quota index. SortChinese
 * orders the feature texts.
 */
#include "libraries/bill_guide.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>

#include "model/catalogue_records.h"
#include "model/system_libraries.h"

void LoadGuideEntry(SystemLibraries& libs, CQDO& entry)
{
    const auto node = libs.m_mapBillCatalogue.find(entry.m_strCode);
    // A read is tried only when the code is in the catalogue and its node is not null. A
    // successful read at the node's offset leaves the entry as ReadBillGuideAt filled it.
    if (node != libs.m_mapBillCatalogue.end() && node->second &&
        libs.ReadBillGuideAt(node->second->m_nOffset, entry))
        return;
    // Reached for a missing code, a null node or a failed read.
    entry.m_strUnit.clear();
    entry.m_strRule.clear();
    entry.ClearLoadedGroups();
    entry.ClearGroups();
}

GuideView BuildGuideView(const CQDO& entry, const SystemLibraries& libs)
{
    GuideView view;
    view.rootText = entry.m_strName;
    for (const auto& group : entry.m_pWorkContents) {
        GuideContentRow row;
        row.text = group->m_strName;
        for (const std::string& code : group->m_arrLines) {
            const auto node = libs.m_mapQuotaIndex.find(code);
            const bool known = node != libs.m_mapQuotaIndex.end() && node->second;
            // A code missing from the quota index, or with a null node, shows alone. A known one
            // shows catalogue code and name joined with no separator, e.g. code "C" and name "N"
            // give "CN".
            row.codes.push_back({code, known ? node->second->m_strCode + node->second->m_strName : code});
        }
        view.contents.push_back(std::move(row));
    }
    for (const auto& feature : entry.m_pFeatures) view.features.push_back(feature->m_strName);
    // Only the features are sorted; the work contents keep the entry's order.
    SortChinese(view.features);
    view.rule = entry.m_strRule;
    return view;
}

void SortChinese(std::vector<std::string>& texts)
{
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    // stable_sort keeps texts that collate equal in their incoming order.
    std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
}

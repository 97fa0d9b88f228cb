// A big project for the benchmarks, its figures set as a recalculation would
// leave them: 2,000 bill items (10 parts of 200) with 5 quota items of 8
// resource lines each, 400 summary materials, measure(一) elements in every
// part, 200 measure(二) and 100 sporadic items, four programs of 20 rows.
#pragma once
#include <memory>
#include <string>

#include "model/application.h"
#include "model/bill_records.h"
#include "model/catalogue_records.h"
#include "model/material_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "pricing/xt_grid.h"

namespace big_project {

// 10 parts × 200 items gives 2,000 bill items, × 5 gives 10,000 quota items, × 8 gives 80,000
// resource lines.
constexpr int kParts = 10;
constexpr int kItemsPerPart = 200;
constexpr int kQuotasPerItem = 5;
constexpr int kLinesPerQuota = 8;
constexpr int kMaterials = 400;
constexpr int kMeasure1Elements = 10;
constexpr int kMeasure2Items = 200;
constexpr int kSporadicItems = 100;
constexpr int kProgramRows = 20;

// A fee rate in one of the project's rate lists, found by its name.
inline void AddRate(CKORVANTEDoc& doc, int list, const std::string& name, double rate, const std::string& base)
{
    // The list owns the rate and the map keeps a raw pointer, taken before the move, so the map
    // entry stays valid while the list keeps the object; adding the same name twice replaces the
    // map entry but leaves both rates in the list.
    auto r = std::make_unique<CGLFO>();
    r->m_strName = name;
    r->m_dRate = rate;
    r->m_strBase = base;
    doc.m_mapRates[static_cast<std::size_t>(list)][name] = r.get();
    doc.m_pRateLists[static_cast<std::size_t>(list)].push_back(std::move(r));
}

// Quota codes are built by joining strings: q = 0 gives "1010010". Every quota gets the same eight
// line codes, "0101010" to "0101017", and these are the codes PriceLikeAnEstimator registers as
// self materials.
inline void AddQuotas(CQDXMO& item, int count)
{
    for (int q = 0; q < count; ++q) {
        auto quota = std::make_unique<CQDDEO>();
        quota->m_strCode = "10100" + std::to_string(10 + q);
        quota->m_strName = "定额子目";
        quota->m_dQuantity = 2.5;
        quota->m_dUnitPrice = 45.6;
        for (int l = 0; l < kLinesPerQuota; ++l) {
            auto line = std::make_unique<CQDZMO>();
            line->m_strCode = "01010" + std::to_string(10 + l);
            quota->m_pSubLines.push_back(std::move(line));
        }
        item.m_pQuotaItems.push_back(std::move(quota));
    }
}

// Members are built in declaration order, so app and doc exist before the constructor body points
// grid at them.
struct BigProject {
    CKORVANTEApp app;
    CKORVANTEDoc doc;
    CXTGridCtrl grid;

    BigProject()
    {
        app.InitFolders(KV_DEMO_DIR);
        grid.m_pApp = &app;
        grid.m_pDoc = &doc;
        doc.m_strProjectName = "大工程";
        doc.m_strAmountFormat = "%.2f";
        doc.m_dCostComputed = 123456789.12;
        for (int p = 0; p < kParts; ++p) {
            auto part = std::make_unique<CWNBFO>();
            part->m_strName = "第" + std::to_string(p + 1) + "部分";
            for (int i = 0; i < kItemsPerPart; ++i) {
                auto item = std::make_unique<CQDXMO>();
                // Item codes join "0101010" with 10000 + i, so they are unique within a part but
                // repeat in every part.
                item->m_strCode = "0101010" + std::to_string(10000 + i);
                item->m_strName = "清单项目名称较长的一段文字" + std::to_string(i);
                item->m_strUnit = "m3";
                item->m_dQuantity = 10.5 + i;
                item->m_dUnitPrice = 123.45;
                // For i = 0 this is 10.5 × 123.45 = 1,296.225.
                item->m_totals.amount = item->m_dQuantity * item->m_dUnitPrice;
                AddQuotas(*item, kQuotasPerItem);
                // BillTotal() is added to with +=, so it returns a reference that gathers the
                // part's item amounts.
                part->BillTotal() += item->m_totals.amount;
                part->m_pBillItems.push_back(std::move(item));
            }
            for (int e = 0; e < kMeasure1Elements; ++e) {
                auto element = std::make_unique<CCSXMYS>();
                element->m_strName = "措施项目" + std::to_string(e);
                element->m_dRate = 1.25;
                // Every element is priced after all 200 items are added, so each gets 1.25% of the
                // same full bill total, and the ten elements together make the measure(一) subtotal
                // 12.5% of it.
                element->m_dAmount = part->BillTotal() * 0.0125;
                part->m_pMeasure1->m_dSubtotal += element->m_dAmount;
                part->m_pMeasure1->m_pElements.push_back(std::move(element));
            }
            // The document total adds up only the parts' bill totals; the measure amounts are not
            // included.
            doc.m_billTotals.amount += part->BillTotal();
            doc.m_pPartList.push_back(std::move(part));
        }
        // Measure(二) items and sporadic items get three quotas each, not kQuotasPerItem, plus a
        // fixed amount of 1,234.5; they have no code or quantity.
        for (auto [list, count] : {std::pair{&doc.m_pMeasure2List, kMeasure2Items}, std::pair{&doc.m_pSporadicList, kSporadicItems}})
            for (int i = 0; i < count; ++i) {
                auto item = std::make_unique<CQDXMO>();
                item->m_strName = "措施项目" + std::to_string(i);
                item->m_strUnit = "项";
                AddQuotas(*item, 3);
                item->m_totals.amount = 1234.5;
                list->push_back(std::move(item));
            }
        // Each of the four programs gets 20 rows with the same rate, text and value; only the
        // shown name differs.
        for (auto* program : {&doc.m_pMeasureProg, &doc.m_pOtherProg, &doc.m_pFeeProg, &doc.m_pCostProg})
            for (int i = 0; i < kProgramRows; ++i) {
                auto row = std::make_unique<CZJO>();
                row->m_strShownName = "(" + std::to_string(i) + ")费用";
                row->m_strShownText = "GCSTF*FL";
                row->m_dRate = 3.5;
                row->m_dValue = 4321.5;
                program->push_back(std::move(row));
            }
        for (int m = 0; m < kMaterials; ++m) {
            auto material = std::make_unique<CXCLO>();
            material->m_strCode = std::to_string(1000000 + m);
            material->m_strName = "材料";
            material->m_strUnit = "t";
            material->m_dQuantity = 1.5 + m;
            material->m_dPrice = 12.34;
            // The list is chosen by m % 10: 0 goes to main materials and 1 to equipment, and the
            // rest go to all materials, so of 400 the split is 40, 40 and 320. These lists belong
            // to the grid, not to the document.
            OwningList<CXCLO>& list = m % 10 == 0 ? grid.m_pMainMaterials
                                      : m % 10 == 1 ? grid.m_pEquipment
                                                    : grid.m_pAllMaterials;
            list.push_back(std::move(material));
        }
    }
};

}  // namespace big_project

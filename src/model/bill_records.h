// Bill items (also measure(二) and sporadic items, and the rows of the item-table
// files) and the parts of a project's bill of quantities.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "model/record_base.h"

class CQDDEO;
class CXCLO;
class CCSXM;
class CWNBFO;

// The twelve run-time totals kept at every level of the cost roll-up. Never saved.
struct CostVector {
    double mainMaterial = 0;    // 主材 amount
    double equipment = 0;       // 设备 amount
    double labourDays = 0;      // 人工用量
    double cement = 0;          // 水泥用量
    double fee[6] = {};         // FY1..FY6: labour, material, machine, management, profit, risk
    double holeLabourDays = 0;  // 洞体人工日
    double amount = 0;
};

// A bill item, a measure(二) item or a sporadic item.
class CQDXMO : public CObject {
    KV_DECLARE_SERIAL(CQDXMO)
public:
    CQDXMO();
    ~CQDXMO() override;
    CQDXMO(const CQDXMO&) = delete;
    CQDXMO& operator=(const CQDXMO&) = delete;

    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;      // bit 0: row expanded in the grid
    std::string m_strCode;
    std::string m_strName;
    std::string m_strUnit;
    std::string m_strText;
    OwningList<CQDDEO> m_pQuotaItems;
    CWNBFO* m_pParentPart = nullptr;  // run time; not owned
    std::string m_strQuantityExpr = "0";
    std::int32_t m_nReserved = 0;
    std::string m_strTemp;  // run time, copied

    // Run time, copied, never stored.
    CostVector m_totals;
    double m_dQuantity = 0;
    double m_dUnitPrice = 0;
    double m_dUnitFees[6] = {};  // FY1..FY6 totals divided by the quantity

    // Copies every field but the parent part, then deep-copies the quota items
    // (their parent pointers are those of the source; callers re-parent).
    void CopyFrom(const CQDXMO& src);
    void ClearQuotaItems(bool deleteList = false);
};

// A part (部分) of the project's bill.
class CWNBFO : public CObject {
    KV_DECLARE_SERIAL(CWNBFO)
public:
    CWNBFO();
    ~CWNBFO() override;
    CWNBFO(const CWNBFO&) = delete;
    CWNBFO& operator=(const CWNBFO&) = delete;

    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;      // bit 0: row expanded in the grid
    std::string m_strNumber;
    std::string m_strName;
    std::string m_strCategory;     // selects the part's measure(一) template
    OwningList<CQDXMO> m_pBillItems;   // bill pricing
    OwningList<CQDDEO> m_pQuotaItems;  // quota pricing
    OwningList<CXCLO> m_pMaterials;
    CodeMap<CXCLO> m_mapMaterials;
    std::unique_ptr<CCSXM> m_pMeasure1;  // never null

    // Run-time material summaries, each kept in code order (GBK byte order).
    OwningList<CXCLO> m_pOtherMaterials;
    CodeMap<CXCLO> m_mapOtherMaterials;
    OwningList<CXCLO> m_pMainMaterials;
    CodeMap<CXCLO> m_mapMainMaterials;
    OwningList<CXCLO> m_pEquipment;
    CodeMap<CXCLO> m_mapEquipment;

    // Run time, never stored. The amount element is the part's bill total, the
    // WNBF of its measure(一) rows.
    CostVector m_totals;
    double& BillTotal() { return m_totals.amount; }
    double BillTotal() const { return m_totals.amount; }

    void ClearQuotaItems(bool deleteList = false);
    void ClearBillItems(bool deleteList = false);
    void ClearMaterials(bool deleteList = false);
    void ClearOtherMaterials(bool deleteList = false);
    void ClearMainMaterials(bool deleteList = false);
    void ClearEquipment(bool deleteList = false);

    // Adds a quantity of a material to the summary chosen by its nature; a new
    // code gets a copy of the material inserted in code order.
    void AddMaterialQuantity(const CXCLO& material, double quantity);
};

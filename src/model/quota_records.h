// The records of a priced quota item: the quota item itself (定额子目), its
// resource or main-material line and the semi-finished product (半成品) that
// stands as a sub-line of a quota item and as an entry of the semi-finished
// library. Their field orders in Serialize are the file format of projects,
// libraries and tables alike.
#pragma once
#include <cstdint>
#include <string>

#include "model/record_base.h"

class CQDXMO;
class CWNBFO;
class CXCLO;

// A resource or main-material line of a quota item, and a component line of a
// semi-finished product.
class CQDZMO : public CObject {
    KV_DECLARE_SERIAL(CQDZMO)
public:
    std::int32_t m_nVersion = 10;
    std::int32_t m_nKind = 0;             // the kind of the material the line resolves to
    std::string m_strCode;                // material code
    std::string m_strContentCoef = "*1";  // appended to the content expression
    std::string m_strContentExpr = "HL";  // HL = the base content
    double m_dContent = 0;                // base content (HL)
    double m_dContentValue = 0;           // run time: evaluated content ZMHL
    std::string m_strPriceExpr = "DJ";    // DJ = the base price
    double m_dPrice = 0;                  // base price (DJ)
    double m_dPriceValue = 0;             // run time: evaluated price ZMDJ
    std::string m_strCategory;            // 人工, 材料 or 机械
    std::string m_strNature;              // 主材, 设备 or another nature text

    // Copies every field.
    void CopyFrom(const CQDZMO& src);
    // A line of one unit of the material at its current price.
    void InitFromMaterial(const CXCLO& material);
};

// A semi-finished product: a concrete mix, mortar and the like, with its
// component lines.
class CHLO : public CObject {
    KV_DECLARE_SERIAL(CHLO)
public:
    std::int32_t m_nVersion = 10;
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    std::string m_strUnit;
    std::string m_strCementGrade;     // 水泥标号
    std::string m_strConcreteGrade;   // 砼标号 ("20" for C20)
    std::string m_strAggregateSize;   // 粒径
    std::string m_strAggregateKind;   // 砾石碎石
    std::string m_strImpermeability;  // 抗渗
    std::string m_strPumping;         // 是否泵送
    double m_dReserved = 0;           // copied, never stored
    std::string m_strContentExpr = "HL";
    double m_dContent = 0;
    double m_dContentValue = 0;       // run time
    std::string m_strPriceExpr = "DJ";
    double m_dPrice = 0;              // sum of component content times catalogue price
    double m_dPriceValue = 0;         // run time
    std::string m_strNature;
    std::string m_strCategory;        // for a concrete mix its concrete type (砼类别)
    OwningList<CQDZMO> m_pComponents;

    // Copies all but the five mix texts (concrete grade, aggregate size and
    // kind, impermeability, pumping): the concrete conversion reads those from
    // the library's own products, never from copies. Components are copied deep.
    void CopyFrom(const CHLO& src);
    // Deletes every component. The list is a value here, so the flag (delete
    // the list object too) only gives its storage back.
    void ClearComponents(bool deleteList);
};

// A quota item (定额子目); also a supplementary quota and a material placed
// among quota items (speciality 8).
class CQDDEO : public CObject {
    KV_DECLARE_SERIAL(CQDDEO)
public:
    std::int32_t m_nVersion = 10;  // written as 11
    std::int32_t m_nKind = 0;
    std::string m_strCode;  // 定额编号; its first digit gives the speciality
    std::string m_strName;
    std::string m_strUnit;
    std::string m_strContentExpr = "1";   // 定额含量 (DEHL)
    std::string m_strReservedExpr = "0";
    double m_dReserved1 = 0;
    double m_dReserved2 = 0;
    double m_dReserved3 = 0;
    double m_dReserved4 = 0;
    double m_dReserved5 = 0;
    std::string m_strQuantityExpr = "0";  // 工程量 (GCL)
    double m_dManageRate = 0;             // FL4, percent
    double m_dProfitRate = 0;             // FL5
    double m_dRiskRate = 0;               // FL6
    std::string m_strManageBase = "0";    // JS4
    std::string m_strProfitBase = "0";    // JS5
    std::string m_strRiskBase = "0";      // JS6
    std::string m_strProfitClass = "利润三类";
    std::string m_strLabourCoef = "*1";
    std::string m_strMaterialCoef = "*1";
    std::string m_strMachineCoef = "*1";
    std::string m_strUnitCoef = "*1";
    std::string m_strConvertNote;         // 换算记录, stored twice
    std::string m_strFeeCategory = "不计费";
    std::string m_strMarks = "0";         // "0" then the marks 洞 改 钢 模
    std::int32_t m_bHole = 0;
    std::int32_t m_bRatesEdited = 0;      // rates typed by hand: lookups leave them
    std::int32_t m_bSteel = 0;
    std::int32_t m_bFormwork = 0;
    std::int32_t m_nReserved1 = 0;
    std::int32_t m_nReserved2 = 0;
    std::int32_t m_bCategoryEdited = 0;   // fee category chosen by the user
    // Sub-lines in display order: CQDZMO, CHLO or nested CQDDEO.
    OwningList<CObject> m_pSubLines;
    // Never filled, never stored.
    OwningList<CObject> m_pWorkLines;

    // Run time, never stored.
    std::int32_t m_nSpeciality = 0;  // 1..6, 0 other, 8 made from a material
    CQDXMO* m_pParentItem = nullptr;  // not owned
    CWNBFO* m_pParentPart = nullptr;  // not owned
    double m_dQuantity = 0;
    double m_dLabourUnit = 0;
    double m_dMaterialUnit = 0;
    double m_dMachineUnit = 0;
    double m_dDirectUnit = 0;
    double m_dManageUnit = 0;
    double m_dProfitUnit = 0;
    double m_dRiskUnit = 0;
    double m_dMainMaterialUnit = 0;
    double m_dEquipmentUnit = 0;
    double m_dLabourAmount = 0;
    double m_dMaterialAmount = 0;
    double m_dMachineAmount = 0;
    double m_dManageAmount = 0;
    double m_dProfitAmount = 0;
    double m_dRiskAmount = 0;
    double m_dMainMaterialAmount = 0;
    double m_dEquipmentAmount = 0;
    double m_dCementQuantity = 0;
    double m_dLabourDays = 0;
    double m_dHoleLabourDays = 0;
    double m_dUnitPrice = 0;
    double m_dAmount = 0;

    // Copies every field and run-time result (parent pointers as they are;
    // a caller moving the copy sets them), the conversion note included, and
    // replaces the sub-lines with deep copies of the source's. The work list is
    // left alone.
    void CopyFrom(const CQDDEO& src);
    void ClearSubItems(bool deleteList);
    void ClearWorkItems(bool deleteList);
    // Turns the item into a material item with one line of that material.
    void InitAsMaterial(const CXCLO& material);
    // True for the empty quota the tables leave open for the next entry, as
    // long as nothing was typed into it: no code, name, unit, quantity, lines
    // or chosen category. Reports, sheets and summaries leave it out.
    bool IsEmptyEntry() const;
};


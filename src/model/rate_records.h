// Fee-rate items and calculation-program rows.
#pragma once
#include <cstdint>
#include <string>

#include "platform/archive.h"

// A fee-rate item. Its name is the key of its list: a fee category in the
// speciality lists, a profit class ("利润一类" ...) in the profit list.
class CGLFO : public CObject {
    KV_DECLARE_SERIAL(CGLFO)
public:
    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    double m_dRate = 0;      // percent
    std::string m_strBase;   // base formula (JS4 or JS5 of a quota item)
};

// A row of a calculation-program table (measure items, other items, statutory
// fees, cost summary).
class CZJO : public CObject {
    KV_DECLARE_SERIAL(CZJO)
public:
    std::int32_t m_nVersion = 10;  // written as held
    std::int32_t m_nKind = 0;
    std::string m_strCode;              // level letter and counter: "A1", "B3", "CA"
    std::string m_strOldCode = "OLD";   // the code before the last renumbering
    std::string m_strShownName;         // m_strName with "BH" replaced by the display number
    std::string m_strName;              // as entered, "BH" where the number goes
    double m_dValue2 = 0;
    double m_dValue = 0;                // the formula's result
    double m_dRate = 0;
    std::string m_strText2;
    std::string m_strText3;
    std::string m_strText4;
    std::string m_strFormula;
    std::string m_strShownText;         // computation text as shown
    std::string m_strText;              // computation text as entered
};

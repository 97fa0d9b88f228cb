// A material with its prices: information prices, own prices, supplementary
// materials, material summaries and quotation rows are all made of it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/archive.h"

class CCLMLO;

class CXCLO : public CObject {
    KV_DECLARE_SERIAL(CXCLO)
public:
    // Kind values other code relies on.
    static constexpr std::int32_t kKindVariant = 1;    // made by a quota conversion
    static constexpr std::int32_t kKindInfoPrice = 2;  // information price / self-supplement
    static constexpr std::int32_t kKindQuotation = 3;  // row of a material quotation

    std::int32_t m_nVersion = 10;  // written as 11; 10 marks the older form without category
    std::int32_t m_nKind = 0;
    std::string m_strCode;
    std::string m_strName;
    std::string m_strSpec;
    std::string m_strUnit;
    double m_dBasePrice = 0;  // catalogue price
    double m_dPrice = 0;      // current price
    std::string m_strCategory;  // 人工, 材料 or 机械
    std::string m_strNature;    // 主材, 设备 or another text
    double m_dQuantity = 0;
    double m_dAmount = 0;

    // Every field, version and kind included.
    void CopyFrom(const CXCLO& src);
    // Version, kind, texts and both prices from a material catalogue node;
    // quantity and amount stay as they are.
    void InitFromCatalogue(const CCLMLO& node);
};

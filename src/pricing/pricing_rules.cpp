/*
 * Small text and number rules of pricing, all pure functions with no shared state. The code
 * helpers trim typed codes and cut quota or material codes at their "~" to find the base a variant
 * was numbered from. The marks and fee-category helpers rebuild display texts. The cost functions
 * copy twelve totals out of a priced quota and add or subtract them field by field.
 */
#include "pricing/pricing_rules.h"

#include "model/quota_records.h"

namespace {

// The leading integer of a text as the C library reads one: blanks, a sign,
// then digits.
int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Reading stops once the value passes 1000000, so a long run of digits cannot overflow:
        // "12345678" stops at 1234567.
        if (value > 1000000) break;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::string TypedCode(std::string_view text)
{
    static constexpr std::string_view kWideBlank = "\u3000";
    // Returns how many bytes of blank sit at the chosen end: 1 for an ASCII blank, the full-width
    // blank's byte length for that one, 0 when the end is not blank. The loops below strip until
    // it returns 0.
    auto blankAt = [&text](bool front) -> std::size_t {
        if (text.empty()) return 0;
        const char c = front ? text.front() : text.back();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
        const bool wide = front ? text.starts_with(kWideBlank) : text.ends_with(kWideBlank);
        return wide ? kWideBlank.size() : 0;
    };
    while (const std::size_t n = blankAt(true)) text.remove_prefix(n);
    while (const std::size_t n = blankAt(false)) text.remove_suffix(n);
    return std::string(text);
}

int QuotaSpeciality(std::string_view code)
{
    // Only one character is read, so "12-3" gives 1. A letter or "-" gives 0, and 7 to 9 fall
    // outside 0..6 and also give 0.
    const int value = LeadingInt(code.substr(0, 1));
    return value >= 0 && value <= 6 ? value : 0;
}

bool IsCementCode(std::string_view code)
{
    // Two characters are read: "01001" gives 1 and is cement, "10..." gives 10 and is not, and a
    // lone "1" also gives 1.
    return LeadingInt(code.substr(0, 2)) == 1;
}

std::string BaseQuotaCode(const std::string& code)
{
    const std::size_t tilde = code.find('~');
    // A "~" at index 0 or 1 does not mark a variant here, so "1~5" keeps its whole code.
    if (tilde == std::string::npos || tilde < 2) return code;
    return code.substr(0, tilde);
}

bool IsMaterialVariantCode(const std::string& code)
{
    // The search starts at index 1, so a leading "~" never counts: "~2" is not a variant.
    return code.size() > 1 && code.find('~', 1) != std::string::npos;
}

std::string BaseMaterialCode(const std::string& code)
{
    if (!IsMaterialVariantCode(code)) return code;
    return code.substr(0, code.find('~', 1));
}

std::string VariantCode(const std::string& base, int number)
{
    return base + "~" + std::to_string(number);
}

std::string QuotaMarksText(const std::string& current, bool hole, bool ratesEdited, bool steel,
                           bool formwork)
{
    // An empty text, or one not starting with "0", is returned untouched.
    if (current.empty() || current[0] != '0') return current;
    std::string marks = "0";
    marks += hole ? "洞" : "  ";
    marks += ratesEdited ? "改" : "  ";
    marks += steel ? "钢" : "  ";
    marks += formwork ? "模" : "  ";
    return marks;
}

std::string CategoryForProjectClass(const std::string& category, const std::string& projectClass)
{
    // UTF-8 cannot match inside a character, so the cut falls where the GBK
    // form would be cut too.
    const std::size_t at = category.find("二类");
    // Everything from "二类" on is replaced, so any text after it is dropped: "建筑二类X" in a "一类"
    // project gives "建筑一类".
    if (at == std::string::npos || at == 0) return category;
    return category.substr(0, at) + projectClass;
}

CostVector QuotaCosts(const CQDDEO& quota)
{
    CostVector c;
    c.mainMaterial = quota.m_dMainMaterialAmount;
    c.equipment = quota.m_dEquipmentAmount;
    c.labourDays = quota.m_dLabourDays;
    c.cement = quota.m_dCementQuantity;
    // The fee slots keep a fixed order (0 labour, 1 material, 2 machine, 3 management, 4 profit, 5
    // risk), and AddCosts and SubCosts rely on it.
    c.fee[0] = quota.m_dLabourAmount;
    c.fee[1] = quota.m_dMaterialAmount;
    c.fee[2] = quota.m_dMachineAmount;
    c.fee[3] = quota.m_dManageAmount;
    c.fee[4] = quota.m_dProfitAmount;
    c.fee[5] = quota.m_dRiskAmount;
    c.holeLabourDays = quota.m_dHoleLabourDays;
    c.amount = quota.m_dAmount;
    return c;
}

void AddCosts(CostVector& to, const CostVector& from)
{
    to.mainMaterial += from.mainMaterial;
    to.equipment += from.equipment;
    to.labourDays += from.labourDays;
    to.cement += from.cement;
    // Each of the six fee slots is added by index. SubCosts mirrors this, so adding a vector and
    // subtracting it again restores the totals.
    for (int i = 0; i < 6; ++i) to.fee[i] += from.fee[i];
    to.holeLabourDays += from.holeLabourDays;
    to.amount += from.amount;
}

void SubCosts(CostVector& from, const CostVector& what)
{
    from.mainMaterial -= what.mainMaterial;
    from.equipment -= what.equipment;
    from.labourDays -= what.labourDays;
    from.cement -= what.cement;
    for (int i = 0; i < 6; ++i) from.fee[i] -= what.fee[i];
    from.holeLabourDays -= what.holeLabourDays;
    from.amount -= what.amount;
}

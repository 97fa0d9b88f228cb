// The unit-price analysis of a quota item: every step is a formula handed to the
// evaluator with this grid's own variable table, under the precision in force
// for that step, so that stored values are rounded exactly as they are shown and
// printed.
#include <array>
#include <string_view>

#include "model/bill_records.h"
#include "model/project_doc.h"
#include "model/quota_records.h"
#include "model/rate_records.h"
#include "model/system_libraries.h"
#include "platform/numbers.h"
#include "pricing/pricing_rules.h"
#include "pricing/xt_grid.h"

namespace {

constexpr const char* kCategoryLabour = "人工";
constexpr const char* kCategoryMaterial = "材料";
constexpr const char* kCategoryMachine = "机械";
constexpr const char* kNatureMain = "主材";
constexpr const char* kNatureEquipment = "设备";

const CGLFO* FindRate(const CodeMap<CGLFO>& map, const std::string& name)
{
    const auto found = map.find(name);
    return found != map.end() ? found->second : nullptr;
}

}  // namespace

namespace {

// Digits, points, operators, brackets and blanks only: such a formula gives the
// same result at the same precision whatever the variables hold.
bool IsConstantFormula(const std::string& formula)
{
    if (formula.empty() || formula.size() > 64) return false;
    for (const char c : formula) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' ||
                             c == '/' || c == '(' || c == ')' || c == ' ';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

double CXTGridCtrl::EvalNumber(const std::string& formula)
{
    // Every figure is read in decimal whatever an earlier formula switched the
    // evaluator to, so a constant formula's figure depends on the precision
    // alone: one table per precision.
    const int fix = theEvaluator().GetFix();
    if (fix >= 0 && fix < static_cast<int>(m_constantFormulas.size()) && IsConstantFormula(formula)) {
        VarTable& known = m_constantFormulas[static_cast<std::size_t>(fix)];
        const auto found = known.find(formula);
        if (found != known.end()) return found->second;
        const double value = EvalSealedFigure(formula, m_mapVars).value;
        if (known.size() < 4096) known.emplace(formula, value);
        return value;
    }
    return EvalSealedFigure(formula, m_mapVars).value;
}

void CXTGridCtrl::SetPrecision(int decimals)
{
    if (decimals < 0 || decimals > 5) decimals = 2;
    // The evaluator keeps its precision between calls.
    CFormulaEvaluator& evaluator = theEvaluator();
    if (evaluator.GetFix() == decimals) return;
    evaluator.SetFix(decimals);
}

void CXTGridCtrl::SetVar(std::string_view name, double value)
{
    const auto found = m_mapVars.find(name);
    if (found != m_mapVars.end())
        found->second = value;
    else
        m_mapVars.emplace(std::string(name), value);
}

int CXTGridCtrl::TableOfItem(const CQDXMO& item) const
{
    if (item.m_pParentPart || !m_pDoc) return kTabBill;
    for (const auto& m : m_pDoc->m_pMeasure2List)
        if (m.get() == &item) return kTabMeasure2;
    for (const auto& s : m_pDoc->m_pSporadicList)
        if (s.get() == &item) return kTabSporadic;
    return kTabBill;
}

int CXTGridCtrl::TableOfQuota(const CQDDEO& quota) const
{
    if (quota.m_pParentItem) return TableOfItem(*quota.m_pParentItem);
    return kTabBill;
}

// Management fee, profit and risk rates with their bases, from the project's
// fee-rate lists, unless the person fixed the quota's rates by hand.
void CXTGridCtrl::TakeFeeRates(CQDDEO& q)
{
    if (q.m_bRatesEdited == 1 || !m_pDoc) return;
    const CKORVANTEDoc& doc = *m_pDoc;
    const auto& profits = doc.m_mapRates[kRateProfit];
    if (const CGLFO* manage = FindRate(doc.m_mapRates[static_cast<std::size_t>(q.m_nSpeciality)],
                                       q.m_strFeeCategory)) {
        q.m_dManageRate = manage->m_dRate;
        q.m_strManageBase = manage->m_strBase;
    }
    if (const CGLFO* profit = FindRate(profits, "利润三类")) {
        q.m_dProfitRate = profit->m_dRate;
        q.m_strProfitBase = profit->m_strBase;
        q.m_strProfitClass = "利润三类";
    }
    const auto takeClass = [&](const char* mark, const char* profitClass) {
        const std::size_t at = q.m_strFeeCategory.find(mark);
        if (at == std::string::npos || at == 0) return;
        if (const CGLFO* profit = FindRate(profits, profitClass)) {
            q.m_dProfitRate = profit->m_dRate;
            q.m_strProfitBase = profit->m_strBase;
            q.m_strProfitClass = profitClass;
        }
    };
    takeClass("二类", "利润二类");
    takeClass("一类", "利润一类");
    if (q.m_strFeeCategory == kNoFeeCategory) {
        q.m_dProfitRate = 0;
        q.m_strProfitBase = "0";
        q.m_strProfitClass = "不计利润";
    }
    q.m_dRiskRate = doc.m_dRiskRate;
    q.m_strRiskBase = doc.m_strRiskBase;
}

bool CXTGridCtrl::PriceResourceLine(const CQDDEO& q, CQDZMO& line, int tab,
                                    std::string_view contentVar)
{
    if (m_pLibraryMode) {
        const auto found = m_pLibraryMode->m_mapMaterials.find(line.m_strCode);
        if (found == m_pLibraryMode->m_mapMaterials.end() || !found->second) return false;
        const CCLMLO& node = *found->second;
        line.m_nKind = node.m_nKind;
        line.m_dPrice = node.m_dPrice;
        line.m_strCategory = node.m_strCategory;
    } else {
        // A fresh record for every line: a code no source holds leaves the line
        // without price and category, so it counts in no sum.
        CXCLO resolved;
        ResolveLineMaterial(&q, line, resolved, tab);
        line.m_nKind = resolved.m_nKind;
        line.m_dPrice = resolved.m_dPrice;
        line.m_strCategory = resolved.m_strCategory;
    }

    SetVar("HL", line.m_dContent);
    SetPrecision(5);
    const double content = EvalNumber(line.m_strContentExpr + line.m_strContentCoef);
    SetVar(contentVar, content);
    line.m_dContentValue = content;
    SetPrecision(3);
    return true;
}

namespace {

// The figures the analysis of one quota computes for itself, and those of its
// resource lines. A fee base may name one the analysis sets only later
// ("FY1+FY5"): it then reads 0, never what the quota priced before left.
constexpr std::string_view kQuotaFigures[] = {
    "FY1", "FY2", "FY3", "FY4", "FY5", "FY6", "RG", "CL", "ZC", "ZCHJ", "SB", "SBHJ",
    "JS4", "JS5", "JS6", "FL4", "FL5", "FL6", "ZHDJ"};
constexpr std::string_view kLineFigures[] = {
    "GCL", "DEHL", "HL", "ZMHL", "DJ", "ZMDJ", "XS", "ZMHLHL", "ZMDJHL"};

}  // namespace

VarTable CXTGridCtrl::AnalysisFigures(const VarTable* from)
{
    VarTable figures;
    const auto take = [&](std::string_view name) {
        const auto found = from ? from->find(name) : VarTable::const_iterator{};
        figures.emplace(name, from && found != from->end() ? found->second : 0.0);
    };
    for (std::string_view name : kQuotaFigures) take(name);
    for (std::string_view name : kLineFigures) take(name);
    // The building area stands for the whole analysis of a quota.
    take("JZMJ");
    return figures;
}

void CXTGridCtrl::ZeroAnalysisFigures(bool withLines)
{
    for (std::string_view name : kQuotaFigures) SetVar(name, 0);
    if (withLines)
        for (std::string_view name : kLineFigures) SetVar(name, 0);
}

void CXTGridCtrl::PrepareQuantityFigures()
{
    ZeroAnalysisFigures(true);
    if (m_pDoc) SetVar("JZMJ", ProjectArea(*m_pDoc));
}

void CXTGridCtrl::PlaceNestedQuota(CQDDEO& nested, const CQDDEO& outer)
{
    nested.m_pParentItem = outer.m_pParentItem;
    nested.m_pParentPart = outer.m_pParentPart;
    nested.m_dQuantity = 1;
    nested.m_strQuantityExpr = "1";
}

void CXTGridCtrl::CalcQuotaItem(CQDDEO& q, int tab)
{
    double labour = 0, material = 0, machine = 0, mainMaterial = 0, equipment = 0;
    double labourDays = 0, cement = 0;

    PrepareQuantityFigures();
    SetPrecision(3);
    q.m_dQuantity = EvalNumber(q.m_strQuantityExpr);
    SetVar("GCL", q.m_dQuantity);
    const double content = EvalNumber(q.m_strContentExpr);
    SetVar("DEHL", content);

    q.m_nSpeciality = QuotaSpeciality(q.m_strCode);
    TakeFeeRates(q);

    const std::string materialFactor = "1" + q.m_strUnitCoef + q.m_strMaterialCoef;
    bool hasNested = false;
    for (const auto& sub : q.m_pSubLines) {
        if (auto* line = dynamic_cast<CQDZMO*>(sub.get())) {
            if (!PriceResourceLine(q, *line, tab, "ZMHL")) continue;
            SetVar("DJ", line->m_dPrice);
            const double zmdj = EvalNumber(line->m_strPriceExpr);
            SetVar("ZMDJ", zmdj);
            line->m_dPriceValue = zmdj;

            const std::string& category = line->m_strCategory;
            if (category == kCategoryLabour) {
                SetPrecision(3);
                SetVar("XS", EvalNumber("1" + q.m_strUnitCoef + q.m_strLabourCoef));
                SetPrecision(2);
                const double amount = EvalNumber("ZMHL*XS*ZMDJ");
                SetPrecision(3);
                labourDays += EvalNumber("GCL*DEHL*ZMHL*XS");
                labour += amount;
            } else if (category == kCategoryMaterial) {
                SetPrecision(3);
                SetVar("XS", EvalNumber(materialFactor));
                SetPrecision(2);
                const double amount = EvalNumber("ZMHL*XS*ZMDJ");
                if (IsCementCode(line->m_strCode)) {
                    SetPrecision(3);
                    cement += EvalNumber("GCL*DEHL*ZMHL*XS");
                }
                material += amount;
                if (line->m_strNature == kNatureMain) mainMaterial += amount;
                if (line->m_strNature == kNatureEquipment) equipment += amount;
            } else if (category == kCategoryMachine) {
                SetPrecision(3);
                SetVar("XS", EvalNumber("1" + q.m_strUnitCoef + q.m_strMachineCoef));
                SetPrecision(2);
                machine += EvalNumber("ZMHL*XS*ZMDJ");
            }
        } else if (auto* product = dynamic_cast<CHLO*>(sub.get())) {
            SetVar("HL", product->m_dContent);
            SetPrecision(5);
            const double zmhl = EvalNumber(product->m_strContentExpr);
            SetVar("ZMHL", zmhl);
            product->m_dContentValue = zmhl;
            SetPrecision(3);
            SetVar("XS", EvalNumber(materialFactor));

            double components = 0;
            for (const auto& part : product->m_pComponents) {
                if (!PriceResourceLine(q, *part, tab, "ZMHLHL")) continue;
                SetVar("ZMDJHL", part->m_dPrice);
                SetPrecision(2);
                components += EvalNumber("ZMHLHL*ZMDJHL");
                if (IsCementCode(part->m_strCode)) {
                    SetPrecision(3);
                    cement += EvalNumber("GCL*DEHL*ZMHL*XS*ZMHLHL");
                }
            }
            product->m_dPrice = components;
            SetVar("DJ", components);
            SetPrecision(2);
            const double zmdj = EvalNumber(product->m_strPriceExpr);
            SetVar("ZMDJ", zmdj);
            product->m_dPriceValue = zmdj;
            SetPrecision(2);
            material += EvalNumber("ZMHL*XS*ZMDJ");
        } else if (auto* nested = dynamic_cast<CQDDEO*>(sub.get())) {
            hasNested = true;
            PlaceNestedQuota(*nested, q);
            CalcQuotaItem(*nested, tab);
            labourDays += nested->m_dLabourDays;
            cement += nested->m_dCementQuantity;
            labour += nested->m_dLabourAmount;
            material += nested->m_dMaterialAmount;
            machine += nested->m_dMachineAmount;
            // Unit values, not the content-weighted amounts.
            equipment += nested->m_dEquipmentUnit;
            mainMaterial += nested->m_dMainMaterialUnit;
        }
    }

    // A nested analysis has overwritten GCL and DEHL, and left its own fees.
    // The quantity and content are what they read above: a formula that names
    // a figure of the lines would otherwise read the last line's, which the
    // summaries and the typing check never see.
    if (hasNested) ZeroAnalysisFigures(false);
    SetPrecision(3);
    SetVar("GCL", q.m_dQuantity);
    SetVar("DEHL", content);
    q.m_dLabourDays = labourDays;
    q.m_dCementQuantity = cement;

    q.m_dLabourUnit = labour;
    SetVar("FY1", labour);
    SetVar("RG", labour);
    q.m_dLabourAmount = EvalNumber("GCL*DEHL*FY1");
    q.m_dMaterialUnit = material;
    SetVar("FY2", material);
    SetVar("CL", material);
    q.m_dMaterialAmount = EvalNumber("GCL*DEHL*FY2");
    q.m_dMachineUnit = machine;
    SetVar("FY3", machine);
    // CL ends up holding the machine cost; formulas of the fee tables rely on it.
    SetVar("CL", machine);
    q.m_dMachineAmount = EvalNumber("GCL*DEHL*FY3");
    q.m_dDirectUnit = machine + material + labour;

    q.m_dMainMaterialUnit = mainMaterial;
    SetVar("ZC", mainMaterial);
    q.m_dMainMaterialAmount = EvalNumber("GCL*DEHL*ZC");
    SetVar("ZCHJ", q.m_dMainMaterialAmount);
    q.m_dEquipmentUnit = equipment;
    SetVar("SB", equipment);
    q.m_dEquipmentAmount = EvalNumber("GCL*DEHL*SB");
    SetVar("SBHJ", q.m_dEquipmentAmount);

    // Each base is evaluated after the fee values before it are set, so the
    // default risk base FY1+FY2+FY3+FY4 sees this quota's management fee.
    SetVar("JS4", EvalNumber(q.m_strManageBase));
    SetVar("FL4", q.m_dManageRate);
    q.m_dManageUnit = EvalNumber("JS4*FL4/100");
    SetVar("FY4", q.m_dManageUnit);
    q.m_dManageAmount = EvalNumber("GCL*DEHL*FY4");

    SetVar("JS5", EvalNumber(q.m_strProfitBase) - equipment);
    SetVar("FL5", q.m_dProfitRate);
    q.m_dProfitUnit = EvalNumber("JS5*FL5/100");
    SetVar("FY5", q.m_dProfitUnit);
    q.m_dProfitAmount = EvalNumber("GCL*DEHL*FY5");

    SetVar("JS6", EvalNumber(q.m_strRiskBase));
    SetVar("FL6", q.m_dRiskRate);
    q.m_dRiskUnit = EvalNumber("JS6*FL6/100");
    SetVar("FY6", q.m_dRiskUnit);
    q.m_dRiskAmount = EvalNumber("GCL*DEHL*FY6");

    q.m_dUnitPrice = q.m_dRiskUnit + q.m_dDirectUnit + q.m_dProfitUnit + q.m_dManageUnit;
    SetVar("ZHDJ", q.m_dUnitPrice);

    // The bill table shows amounts with two decimals; the other tables round
    // them as the project's amount format says.
    SetPrecision(tab == kTabBill ? 2 : AmountFormatDecimals(m_pDoc ? m_pDoc->m_strAmountFormat : "%.2f"));
    q.m_dAmount = EvalNumber("GCL*ZHDJ");

    q.m_dHoleLabourDays = q.m_bHole ? labourDays : 0;
    q.m_strMarks = QuotaMarksText(q.m_strMarks, q.m_bHole != 0, q.m_bRatesEdited != 0, q.m_bSteel != 0,
                                  q.m_bFormwork != 0);
}

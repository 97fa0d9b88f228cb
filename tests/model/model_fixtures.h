// Builders of records and projects for the model tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/project_doc.h"

namespace fixtures {

// Concatenates s n times, byte for byte, so a zero or negative n gives an empty string. The two
// long texts below are built with it so their lengths are exact multiples of one character.
inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// 127 and 150 two-byte characters: 254 and 300 bytes in GBK, on both sides of
// the one-byte length prefix.
inline const std::string kText254 = Repeat("价", 127);
inline const std::string kText300 = Repeat("材", 150);

// Writes the whole document through a default-built archive, which these tests use as the writing
// side, and returns the bytes. Comparing two such results is how the tests check that nothing
// changed.
inline std::vector<std::uint8_t> Bytes(CKORVANTEDoc& doc)
{
    CArchive ar;
    doc.Serialize(ar);
    return ar.Buffer();
}

// The money fields follow the price so records differ only where the caller says. For a price of
// 0.32 the base price is 0.288 and the amount is 0.32 × 12.5 = 4. The nature stays empty unless
// given, which lets the own-price list carry two different natures.
inline std::unique_ptr<CXCLO> Material(const std::string& code, const std::string& name,
                                       double price, const std::string& nature = "")
{
    auto m = std::make_unique<CXCLO>();
    m->m_nKind = 3;
    m->m_strCode = code;
    m->m_strName = name;
    m->m_strSpec = "Φ12";
    m->m_strUnit = "kg";
    m->m_dBasePrice = price * 0.9;
    m->m_dPrice = price;
    m->m_strCategory = "材料";
    m->m_strNature = nature;
    m->m_dQuantity = 12.5;
    m->m_dAmount = price * 12.5;
    return m;
}

// Only the code and the content vary. The coefficient text, price, category and nature are fixed,
// so every resource line fills the same text fields.
inline std::unique_ptr<CQDZMO> Line(const std::string& code, double content)
{
    auto l = std::make_unique<CQDZMO>();
    l->m_strCode = code;
    l->m_strContentCoef = "*1.05";
    l->m_dContent = content;
    l->m_dPrice = 3.25;
    l->m_strCategory = "人工";
    l->m_strNature = "主材";
    return l;
}

// A quota item with a resource line, a semi-finished product with two
// components, a nested quota item with its own line, and a long note.
inline std::unique_ptr<CQDDEO> Quota(const std::string& code, bool nested = true)
{
    auto q = std::make_unique<CQDDEO>();
    q->m_strCode = code;
    q->m_strName = "人工挖土方 三类土";
    q->m_strUnit = "100m3";
    q->m_strQuantityExpr = "12.5*3";
    q->m_strFeeCategory = "土石方工程";
    q->m_strConvertNote = kText300;
    q->m_dReserved3 = 0.125;
    q->m_dManageRate = 6.5;
    q->m_strManageBase = "FY1+FY3";
    q->m_bHole = 1;
    q->m_bCategoryEdited = 1;
    q->m_strMarks = "0洞      ";
    // The sub-line list mixes three record kinds in one vector: a resource line, a semi-finished
    // record and a quota item. Reading it back therefore has to restore each element's class, and
    // the link test checks this by kind and position.
    q->m_pSubLines.push_back(Line("0001001", 0.55));
    auto semi = std::make_unique<CHLO>();
    semi->m_strCode = "8021105";
    semi->m_strName = "C20砼";
    semi->m_strConcreteGrade = "20";
    semi->m_strPumping = "泵送";
    semi->m_dContent = 1.015;
    semi->m_pComponents.push_back(Line("0401031", 0.31));
    semi->m_pComponents.push_back(Line("0403043", 0.52));
    q->m_pSubLines.push_back(std::move(semi));
    // The inner quota item is built here rather than by calling Quota again, so nesting stops at
    // one level whatever nested is. Passing false leaves only two sub-lines.
    if (nested) {
        auto inner = std::make_unique<CQDDEO>();
        inner->m_strCode = code + "-1";
        inner->m_strName = kText254;
        inner->m_pSubLines.push_back(Line("9901001", 2));
        q->m_pSubLines.push_back(std::move(inner));
    }
    return q;
}

// Each quota item gets the code "1010" followed by its index, so two quotas give "10100" and
// "10101". Zero quotas leaves the list empty, which the second measure item relies on.
inline std::unique_ptr<CQDXMO> BillItem(const std::string& code, int quotas)
{
    auto b = std::make_unique<CQDXMO>();
    b->m_nKind = 1;
    b->m_strCode = code;
    b->m_strName = "平整场地";
    b->m_strUnit = "m2";
    b->m_strText = "一、土方工程";
    b->m_strQuantityExpr = "1200";
    b->m_nReserved = 7;
    for (int i = 0; i < quotas; ++i) b->m_pQuotaItems.push_back(Quota("1010" + std::to_string(i)));
    return b;
}

// Each text and number gets its own value, and the shown name is the name with "(1)" appended. A
// row read back into the wrong members therefore differs from the one written.
inline std::unique_ptr<CZJO> ProgramRow(const std::string& code, const std::string& name)
{
    auto r = std::make_unique<CZJO>();
    r->m_strCode = code;
    r->m_strOldCode = "A9";
    r->m_strName = name;
    r->m_strShownName = name + "(1)";
    r->m_strFormula = "GCSTF*FLLB";
    r->m_strShownText = "∑(分部分项工程量×综合单价)";
    r->m_strText = "请填写具体内容";
    r->m_strText2 = "二";
    r->m_strText3 = "三";
    r->m_strText4 = "四";
    r->m_dValue = 1234.5;
    r->m_dValue2 = -2;
    r->m_dRate = 3.41;
    return r;
}

// A project with every stored member set away from its default and every one
// of the eighteen stored lists non-empty. Parts hold both bill items and quota
// items directly, so both pricing modes' shapes are in the file.
inline void FillRichProject(CKORVANTEDoc& doc, std::int32_t pricingMode)
{
    doc.m_nReserved1 = 5;
    doc.m_strProjectNo = "FZ-2005-017";
    doc.m_strProjectName = "福州市某住宅楼";
    doc.m_strProjectClass = "一类";
    doc.m_nPricingMode = pricingMode;
    doc.m_nPassword = 123456;
    doc.m_strOwnerUnit = "建设单位甲";
    // The two long texts sit in unit fields, so the project header itself carries both length
    // forms.
    doc.m_strDesignUnit = kText254;
    doc.m_strBuildUnit = kText300;
    doc.m_strCompileUnit = "编制单位";
    doc.m_strAuditUnit = "审核单位";
    doc.m_strSuperviseUnit = "监理单位";
    doc.m_strCompileKind = "预算";
    doc.m_strReservedText = "保留";
    doc.m_strArea = "1200.5平方米";
    doc.m_strInfoPriceFile = "厦门地区\\2005年3月.XXJ";
    doc.m_strAmountFormat = "%.1f";
    doc.m_strLabourInsurance = "乙类";
    doc.m_strCompanyInsurance = "计取";
    doc.m_strQuotaFeeRegion = "其他地区";
    doc.m_dRiskRate = 1.5;
    doc.m_strRiskBase = "FY1+FY2";
    doc.m_nReserved2 = -1;
    doc.m_dCostComputed = 98765.4321;
    doc.m_dCostEntered = 1e9;
    doc.m_bUseComputedCost = 0;
    doc.m_strTenderee = "招标人";
    doc.m_strTendereeCert = "Z-1";
    doc.m_strTenderer = "投标人";
    doc.m_strTendererCert = "T-2";
    doc.m_strLegalRep = "法人";
    doc.m_strLegalRepCert = "F-3";
    doc.m_strAgentRep = "中介";
    doc.m_strAgentRepCert = "J-4";
    doc.m_strCostEngineer = "造价师";
    doc.m_strCostEngineerCert = "G-5";
    doc.m_dReserved1 = 1;
    doc.m_dReserved6 = -6.5;

    // Two parts are built. Each has two bill items holding two and one quota items, one quota item
    // of its own, one material, and a measure record with three elements whose rates run 1.2, 2.2
    // and 3.2.
    for (int p = 0; p < 2; ++p) {
        auto part = std::make_unique<CWNBFO>();
        part->m_nKind = 1;
        part->m_strNumber = std::to_string(p + 1);
        part->m_strName = p == 0 ? "部分" : "装饰部分";
        part->m_strCategory = "建筑二类";
        part->m_pBillItems.push_back(BillItem("010101001001", 2));
        part->m_pBillItems.push_back(BillItem("010101002001", 1));
        part->m_pQuotaItems.push_back(Quota("2001" + std::to_string(p)));
        part->m_pMaterials.push_back(Material("0101001", "水泥32.5", 0.32));
        part->m_pMeasure1->m_strCode = "CS1";
        part->m_pMeasure1->m_strCategory = "建筑二类";
        part->m_pMeasure1->m_dSubtotal = 420;
        for (int e = 0; e < 3; ++e) {
            auto el = std::make_unique<CCSXMYS>();
            el->m_strCode = "CS1." + std::to_string(e);
            el->m_strName = "安全文明施工费";
            el->m_dRate = 1.2 + e;
            el->m_dAmount = 140;
            part->m_pMeasure1->m_pElements.push_back(std::move(el));
        }
        doc.m_pPartList.push_back(std::move(part));
    }
    doc.m_pMeasure2List.push_back(BillItem("1", 3));
    doc.m_pMeasure2List.push_back(BillItem("2", 0));
    // Each of the kRateListCount rate lists gets two rows with rate 4.5 + list index + row index.
    // List 0 names its rows by class number; the others use a fixed prefix plus the row index.
    // Names therefore stay distinct inside each list and can key the name map after reading.
    for (int i = 0; i < kRateListCount; ++i) {
        for (int r = 0; r < 2; ++r) {
            auto rate = std::make_unique<CGLFO>();
            rate->m_strCode = std::to_string(r + 1);
            rate->m_strName = i == 0 ? "利润" + std::to_string(r + 1) + "类" : "土石方工程" + std::to_string(r);
            rate->m_dRate = 4.5 + i + r;
            rate->m_strBase = "FY1+FY3";
            doc.m_pRateLists[i].push_back(std::move(rate));
        }
    }
    doc.m_pMeasureProg.push_back(ProgramRow("A1", "BH 措施项目费"));
    doc.m_pMeasureProg.push_back(ProgramRow("B1", "环境保护"));
    doc.m_pSporadicList.push_back(BillItem("L1", 1));
    doc.m_pOtherProg.push_back(ProgramRow("A1", "其他项目费"));
    doc.m_pFeeProg.push_back(ProgramRow("A1", "规费"));
    doc.m_pCostProg.push_back(ProgramRow("A1", "工程造价"));
    doc.m_pCostProg.push_back(ProgramRow("A2", kText300));
    doc.m_pSuppQuotaList.push_back(Quota("1001001~1"));
    doc.m_pSuppMaterialList.push_back(Material("0401031~1", "中砂", 45.5));
    doc.m_pOwnPriceList.push_back(Material("0101001", "水泥32.5", 0.35, "主材"));
    doc.m_pOwnPriceList.push_back(Material("0201001", "钢筋", 4.1, "设备"));
    auto semi = std::make_unique<CHLO>();
    semi->m_strCode = "8001";
    semi->m_strName = "M5水泥砂浆";
    semi->m_strCementGrade = "32.5";
    semi->m_pComponents.push_back(Line("0101001", 0.2));
    doc.m_pSemiFinishedList.push_back(std::move(semi));
    // Called last so the own-price mode text is worked out from the finished own-price list. The
    // round-trip test needs the stored text to match what reading derives from that list, or the
    // rewritten bytes would differ.
    doc.UpdateOwnPriceMode();
}

}  // namespace fixtures

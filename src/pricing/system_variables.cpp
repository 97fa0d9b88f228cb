/*
 * Gathers the system-variable values that program formulas read, taken from the project's totals
 * and from four statutory rates in an ini file, and builds the rows the variables window shows.
 * ReadStatutoryRate reads one key, notes duplicate sections or keys, and accepts number text typed
 * by an input method. SystemVariableValues names the totals and rates, and SystemVariableRows
 * formats them with labels. UntoldUnsetRates composes messages about clashing, rewritten, missing
 * or damaged rates, and uses the caller's `told` set so each is said once.
 */
#include "pricing/system_variables.h"

#include <algorithm>

#include "model/project_doc.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

// A default that no value typed into the ini is: tells a missing key from a
// key that reads "0".
constexpr const char* kMissing = "\x01";

}  // namespace

StatutoryRate ReadStatutoryRate(const std::string& iniPath, const std::string& section, const std::string& key)
{
    StatutoryRate rate;
    // An empty path or key returns a rate with found false and value 0.
    if (iniPath.empty() || key.empty()) return rate;
    const CProfileFile ini(iniPath);
    std::string text = ini.GetString(section, key, kMissing, 259);
    // Said with the lines in the file's order; the one that holds is the one
    // the rate is worked out with.
    auto tell = [](const ProfileClash& clash, const char* what) {
        std::vector<ProfileLine> lines = clash.others;
        lines.push_back(clash.used);
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? " 和第" : "第") + std::to_string(lines[i].number) + "行 \"" + lines[i].text + "\"";
        return text + " 写的是同一" + what + ",按第" + std::to_string(clash.used.number) + "行计算";
    };
    // Clashes are recorded before the missing-key check, so they are still reported for a key that
    // is absent.
    if (const auto clash = ini.SectionClash(section)) rate.sectionClash = tell(*clash, "节");
    if (const auto clash = ini.KeyClash(section, key)) rate.clash = tell(*clash, "个键");
    // An absent key and an empty value both count as not set. The default tells absence apart from
    // any real value.
    if (text == kMissing || text.empty()) return rate;
    rate.text = std::move(text);
    rate.found = true;
    // The plain parser is tried first. Only if it fails is the text read as a typed number.
    rate.damaged = !ParseNumberField(rate.text, &rate.value);
    // Full-width digits, stops and spaces an input method typed are the
    // number they spell, as in every figure cell.
    if (rate.damaged && ParseTypedNumberField(rate.text, &rate.value)) {
        rate.damaged = false;
        // The original text moves to `written` for the message. `text` becomes its ASCII form with
        // leading and trailing spaces and tabs removed.
        rate.written = std::move(rate.text);
        std::string ascii = AsciiForms(rate.written);
        const std::size_t first = ascii.find_first_not_of(" \t");
        rate.text = ascii.substr(first, ascii.find_last_not_of(" \t") - first + 1);
    }
    return rate;
}

std::vector<StatutoryRateKey> StatutoryRateKeys(const CKORVANTEDoc& doc)
{
    // This order fixes the order of ReadStatutoryRates and of the FL values, which are matched to
    // these keys by index.
    return {{"FLLB", "劳保费用", doc.m_strLabourInsurance},
            {"FLQYLB", "劳保费用", doc.m_strCompanyInsurance},
            {"FLSJ", "税金", doc.m_strTaxArea},
            {"FLCD", "定额测定费", doc.m_strQuotaFeeRegion}};
}

std::vector<StatutoryRate> ReadStatutoryRates(const CKORVANTEDoc& doc, const std::string& iniPath)
{
    std::vector<StatutoryRate> rates;
    for (const StatutoryRateKey& rate : StatutoryRateKeys(doc))
        rates.push_back(ReadStatutoryRate(iniPath, rate.section, rate.key));
    return rates;
}

double ProjectArea(const CKORVANTEDoc& doc)
{
    // The area is a text ("120.5 m2" reads 120.5).
    const double area = ReadLeadingNumber(doc.m_strArea);
    // A text with no leading number, or a value IsFigure rejects, gives 0.
    return IsFigure(area) ? area : 0.0;
}

std::vector<std::pair<std::string, double>> SystemVariableValues(const CKORVANTEDoc& doc,
                                                                 const std::string& iniPath)
{
    return SystemVariableValues(doc, ReadStatutoryRates(doc, iniPath));
}

std::vector<std::pair<std::string, double>> SystemVariableValues(const CKORVANTEDoc& doc,
                                                                 const std::vector<StatutoryRate>& rates)
{
    const CostVector& s = doc.m_billTotals;
    const CostVector& n = doc.m_measure2Totals;
    const CostVector& l = doc.m_sporadicTotals;
    std::vector<std::pair<std::string, double>> v;
    // 49 = 21 named totals + 24 FY values + 4 rates.
    v.reserve(49);
    v.emplace_back("GCSTF", s.amount);
    v.emplace_back("GCNST", n.amount);
    v.emplace_back("GCCSF", doc.m_dMeasureProgAmount);
    v.emplace_back("GCQTF", doc.m_dOtherProgAmount);
    v.emplace_back("GCGFF", doc.m_dFeeProgAmount);
    v.emplace_back("GCLXF", l.amount);
    v.emplace_back("GCSJF", doc.m_dSubcontractTotal);
    v.emplace_back("CSF", doc.m_dMeasure1Total);
    v.emplace_back("ZCF", s.mainMaterial + n.mainMaterial);
    v.emplace_back("ZCFS", s.mainMaterial);
    v.emplace_back("ZCFN", n.mainMaterial);
    v.emplace_back("SBF", s.equipment + n.equipment);
    v.emplace_back("SBFS", s.equipment);
    v.emplace_back("SBFN", n.equipment);
    v.emplace_back("JZMJ", ProjectArea(doc));
    v.emplace_back("RGYL", n.labourDays + s.labourDays);
    v.emplace_back("SNYL", n.cement + s.cement);
    v.emplace_back("RGYLS", s.labourDays);
    v.emplace_back("SNYLS", s.cement);
    v.emplace_back("RGYLN", n.labourDays);
    v.emplace_back("SNYLN", n.cement);
    // Plain FYn adds the bill and measure-2 parts only. The S, N and L variants hold the bill,
    // measure-2 and sporadic parts.
    for (int i = 0; i < 6; ++i) v.emplace_back("FY" + std::to_string(i + 1), n.fee[i] + s.fee[i]);
    for (int i = 0; i < 6; ++i) v.emplace_back("FY" + std::to_string(i + 1) + "S", s.fee[i]);
    for (int i = 0; i < 6; ++i) v.emplace_back("FY" + std::to_string(i + 1) + "N", n.fee[i]);
    for (int i = 0; i < 6; ++i) v.emplace_back("FY" + std::to_string(i + 1) + "L", l.fee[i]);
    const auto keys = StatutoryRateKeys(doc);
    for (std::size_t i = 0; i < keys.size(); ++i)
        v.emplace_back(keys[i].code, i < rates.size() ? rates[i].value : 0.0);
    return v;
}

const std::vector<std::pair<const char*, const char*>>& SystemVariableDescriptions()
{
    // GCCSF before CSF and the like: a plain substring replacement runs in this order.
    static const std::vector<std::pair<const char*, const char*>> texts{
        {"GCSTF", "∑(分部分项工程量×综合单价)"},
        {"GCCSF", "∑(各项措施项目费)"},
        {"GCLXF", "∑(各项零星项目费)"},
        {"GCQTF", "∑(各项其他项目费)"},
        {"GCGFF", "∑(各项规费)"},
        {"GCNST", "∑(工程量×综合单价)"},
        {"CSF", "∑(分部分项工程费×费率)"},
        {"LBFYJS", "(分部分项工程费+措施项目费+其他项目费)"},
        {"DECDFJS", "(分部分项工程费+措施项目费+其他项目费+规费(除定额测定费))"},
        {"JZMJ", "建筑面积"},
        {"RGYL", "人工用量"},
        {"SNYL", "水泥用量"}};
    return texts;
}

namespace {

// How a window row turns its variable into text.
enum class Shown { Amount, TwoDecimals, AreaText, Rate };

struct WindowRow {
    const char* code;
    const char* label;
    Shown shown;
};

// Sets which variables the window lists, and in what order. Some values, such as GCSJF and FY1L to
// FY6L, are not listed.
const WindowRow kWindowRows[] = {
    {"GCSTF", "工程实体费", Shown::Amount},
    {"GCNST", "工程非实体费(∑(工程量×综合单价))", Shown::Amount},
    {"GCCSF", "∑(各项措施项目费)", Shown::Amount},
    {"GCLXF", "∑(各项零星项目费)", Shown::Amount},
    {"GCQTF", "∑(各项其他项目费)", Shown::Amount},
    {"GCGFF", "∑(各项规费)", Shown::Amount},
    {"CSF", "∑(分部分项工程费×费率)", Shown::Amount},
    {"JZMJ", "建筑面积", Shown::AreaText},
    {"RGYL", "人工用量", Shown::Amount},
    {"SNYL", "水泥用量", Shown::Amount},
    {"FY1", "∑(各项定额人工费)", Shown::Amount},
    {"FY2", "∑(各项定额材料费)", Shown::Amount},
    {"FY3", "∑(各项定额机械费)", Shown::Amount},
    {"FY4", "∑(各项定额企业管理费)", Shown::Amount},
    {"FY5", "∑(各项定额利润)", Shown::Amount},
    {"FY6", "∑(各项定额风险费)", Shown::Amount},
    {"ZCF", "主材费", Shown::Amount},
    {"SBF", "设备费", Shown::Amount},
    {"RGYLS", "工程实体部分人工用量", Shown::TwoDecimals},
    {"SNYLS", "工程实体部分水泥用量", Shown::TwoDecimals},
    {"FY1S", "工程实体部分∑(各项定额人工费)", Shown::Amount},
    {"FY2S", "工程实体部分∑(各项定额材料费)", Shown::Amount},
    {"FY3S", "工程实体部分∑(各项定额机械费)", Shown::Amount},
    {"FY4S", "工程实体部分∑(各项定额企业管理费)", Shown::Amount},
    {"FY5S", "工程实体部分∑(各项定额利润)", Shown::Amount},
    {"FY6S", "工程实体部分∑(各项定额风险费)", Shown::Amount},
    {"ZCFS", "工程实体部分主材费", Shown::Amount},
    {"SBFS", "工程实体部分设备费", Shown::Amount},
    {"RGYLN", "工程非实体部分人工用量", Shown::TwoDecimals},
    {"SNYLN", "工程非实体部分水泥用量", Shown::TwoDecimals},
    {"FY1N", "工程非实体部分∑(各项定额人工费)", Shown::Amount},
    {"FY2N", "工程非实体部分∑(各项定额材料费)", Shown::Amount},
    {"FY3N", "工程非实体部分∑(各项定额机械费)", Shown::Amount},
    {"FY4N", "工程非实体部分∑(各项定额企业管理费)", Shown::Amount},
    {"FY5N", "工程非实体部分∑(各项定额利润)", Shown::Amount},
    {"FY6N", "工程非实体部分∑(各项定额风险费)", Shown::Amount},
    {"ZCFN", "工程非实体部分主材费", Shown::Amount},
    {"SBFN", "工程非实体部分设备费", Shown::Amount},
    {"FLLB", "劳保费率", Shown::Rate},
    {"FLQYLB", "企业劳保费率", Shown::Rate},
    {"FLSJ", "税金费率", Shown::Rate},
    {"FLCD", "定额测定费率", Shown::Rate},
};

}  // namespace

std::vector<SystemVariableRow> SystemVariableRows(const CKORVANTEDoc& doc, const std::string& iniPath)
{
    // The values are those the program formulas read; only the rates are shown
    // as their ini texts.
    const auto rates = ReadStatutoryRates(doc, iniPath);
    const auto values = SystemVariableValues(doc, rates);
    // Linear search by name; an unknown code shows 0.
    auto valueOf = [&values](const std::string& code) {
        for (const auto& [name, value] : values)
            if (name == code) return value;
        return 0.0;
    };
    std::vector<SystemVariableRow> rows;
    rows.reserve(std::size(kWindowRows));
    const auto keys = StatutoryRateKeys(doc);
    for (const WindowRow& r : kWindowRows) {
        std::string text;
        switch (r.shown) {
        case Shown::Amount: text = FormatAmount(doc.m_strAmountFormat, valueOf(r.code)); break;
        case Shown::TwoDecimals: text = FormatFixed(valueOf(r.code), 2); break;
        // The area shows the document's text as written, not the number JZMJ holds.
        case Shown::AreaText: text = doc.m_strArea; break;
        case Shown::Rate:
            // The rate row is found by matching its code to a key. It shows the not-set message,
            // the not-a-number message with the text and ")" appended, or the ini text itself.
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (std::string(keys[i].code) == r.code)
                    text = !rates[i].found    ? std::string(kRateNotSet)
                           : rates[i].damaged ? kRateNotANumber + rates[i].text + ")"
                                              : rates[i].text;
            break;
        }
        rows.push_back({r.code, r.label, std::move(text)});
    }
    return rows;
}

std::string UntoldUnsetRates(const CKORVANTEDoc& doc, const std::vector<StatutoryRate>& rates,
                             std::set<std::string>& told)
{
    std::string text;
    const auto keys = StatutoryRateKeys(doc);
    // Up to four messages can come from one rate: a section clash, a key clash, a rewritten text,
    // and a missing or damaged value. Each is added to `told` first, so the same thing is never
    // said twice across calls.
    for (std::size_t i = 0; i < keys.size() && i < rates.size(); ++i) {
        const StatutoryRate& rate = rates[i];
        // A project that names no key asks for no rate.
        if (keys[i].key.empty()) continue;
        const std::string where = std::string("[") + keys[i].section + "] " + keys[i].key;
        // A section headed twice is told once for all its rates.
        const std::string heading = std::string("[") + keys[i].section + "]\n" + rate.sectionClash;
        if (!rate.sectionClash.empty() && told.insert(heading).second) {
            if (!text.empty()) text += '\n';
            text += "岚澈设置.ini 中 " + rate.sectionClash + "。";
        }
        if (!rate.clash.empty() && told.insert(where + "\n" + rate.clash).second) {
            if (!text.empty()) text += '\n';
            text += "岚澈设置.ini 中 [" + std::string(keys[i].section) + "] " + rate.clash + "。";
        }
        // A rate read from input-method text is told once, together with the ASCII figure it was
        // computed with.
        if (rate.found && !rate.damaged && !rate.written.empty() && told.insert(where + "=" + rate.written).second) {
            if (!text.empty()) text += '\n';
            text += "岚澈设置.ini 中 " + where + " 的费率 \"" + rate.written + "\" 按 " + rate.text + " 计算。";
        }
        // A usable rate stops here. The last message is keyed by the bad text, so a damaged text
        // that changes is told again.
        if (rate.found && !rate.damaged) continue;
        if (!told.insert(where + (rate.damaged ? "=" + rate.text : std::string())).second) continue;
        if (!text.empty()) text += '\n';
        text += rate.damaged ? "岚澈设置.ini 中 " + where + " 的费率 \"" + rate.text + "\" 不是一个数字,按 0 计算。"
                             : "岚澈设置.ini 中没有 " + where + " 的费率,按 0 计算。";
    }
    return text;
}

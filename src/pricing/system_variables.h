// The system variables: the named project figures that the calculation-program
// formulas are written in (totals of the bill, measure and sporadic tables, the
// program results, the building area, the statutory rates of the settings ini),
// with the texts the programs show in their place and the rows of the
// system-variables window.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

class CKORVANTEDoc;

// A statutory rate of the settings ini: the text as read ("0" when the file,
// the section or the key is missing, or the key text is empty), whether it
// was there, and the rate it prices with. A text that is not a number as a
// whole ("3,55", "1e308") is damaged and prices as 0, never as its leading
// digits. One an input method typed ("３.４１", "　3.41", "3．41") is read as
// its ASCII form (AsciiForms, as the keys and every figure cell read it):
// `text` is then that form, `written` the file's.
struct StatutoryRate {
    std::string text = "0";
    std::string written;  // the file's text where it is not `text`; empty otherwise
    bool found = false;
    bool damaged = false;
    double value = 0;
    // Where the key is written on more than one line (full-width digits of
    // an input method folded): the lines, and the one that holds. Empty
    // otherwise.
    std::string clash;
    // The same of the section's heading.
    std::string sectionClash;
};
StatutoryRate ReadStatutoryRate(const std::string& iniPath, const std::string& section,
                                const std::string& key);

// The four rates FLLB, FLQYLB, FLSJ, FLCD of a project, in this order.
struct StatutoryRateKey {
    const char* code;
    const char* section;
    std::string key;
};
std::vector<StatutoryRateKey> StatutoryRateKeys(const CKORVANTEDoc& doc);

// The four rates of a project read from the ini now, in that order.
std::vector<StatutoryRate> ReadStatutoryRates(const CKORVANTEDoc& doc, const std::string& iniPath);

// The 49 variables with their values, in the order they are set; the rates
// as read by ReadStatutoryRates.
// The building area (JZMJ) the overview's 建筑面积 gives: its leading number,
// 0 for a text without one or a number beyond any building. It is the one
// system variable no pricing works out, so a quantity may name it.
double ProjectArea(const CKORVANTEDoc& doc);
std::vector<std::pair<std::string, double>> SystemVariableValues(const CKORVANTEDoc& doc,
                                                                 const std::vector<StatutoryRate>& rates);
std::vector<std::pair<std::string, double>> SystemVariableValues(const CKORVANTEDoc& doc,
                                                                 const std::string& iniPath);

// Codes that a computation text shows as words, in the order they are
// replaced, with their texts (the four rates are read from the ini instead).
const std::vector<std::pair<const char*, const char*>>& SystemVariableDescriptions();

// One row of the system-variables window.
struct SystemVariableRow {
    std::string code;
    std::string label;
    std::string value;
    bool operator==(const SystemVariableRow&) const = default;
};
// The 42 rows of the window from the project as it stands (run the cost chain
// first) and the settings ini. A rate the ini lacks shows "0(未设置)"; a
// damaged one "0(不是数字:" and its text ")".
std::vector<SystemVariableRow> SystemVariableRows(const CKORVANTEDoc& doc, const std::string& iniPath);
inline constexpr const char* kRateNotSet = "0(未设置)";
inline constexpr const char* kRateNotANumber = "0(不是数字:";

// What tells the person of the project's statutory rates the settings ini
// does not give as numbers (missing, or damaged), gives in an input method's
// forms (read as their ASCII form), or gives on more than one line (the key,
// or its section's heading), one line each, naming the
// section and the key (and the lines); rates already in `told` are left out
// and the others added to it. Empty when there is nothing new to tell.
std::string UntoldUnsetRates(const CKORVANTEDoc& doc, const std::vector<StatutoryRate>& rates,
                             std::set<std::string>& told);

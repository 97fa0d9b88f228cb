// Small rules of pricing that need neither the grid nor the libraries: the
// speciality of a quota code, base and variant codes, the marks text, the
// class-of-works rule of library fee categories, and the cost vector of a
// priced quota item.
#pragma once
#include <string>
#include <string_view>

#include "model/bill_records.h"

class CQDDEO;

// A code as the person typed it, without the blanks around it (ASCII blanks
// and the full-width blank of Chinese input): " 010101001001 " names the
// same bill item as "010101001001".
std::string TypedCode(std::string_view text);

// The speciality of a quota code: its first character read as a number
// ("3-12" -> 3); a letter, an empty code or a number above 6 gives 0.
int QuotaSpeciality(std::string_view code);

// True for the codes of cement (水泥): the first two characters read as a number
// give 1 ("01001").
bool IsCementCode(std::string_view code);

// The code a quota's variants are numbered from: the code cut before a "~" that
// stands at its third character or later ("1001~1" -> "1001", "1~5" -> "1~5").
std::string BaseQuotaCode(const std::string& code);
// The material a material variant was made from: the code cut before a "~"
// after its first character ("01001~2" -> "01001"); other codes stay whole.
std::string BaseMaterialCode(const std::string& code);
// True when the material code names a variant.
bool IsMaterialVariantCode(const std::string& code);
// "<base>~<n>".
std::string VariantCode(const std::string& base, int number);

// The marks text of a quota: "0" and four two-byte marks (洞 改 钢 模, two
// blanks for a clear flag). A text that does not start with "0" is the person's
// own and stays.
std::string QuotaMarksText(const std::string& current, bool hole, bool ratesEdited, bool steel,
                           bool formwork);

// A fee category read from a library into a project of the given class of
// works: "建筑二类" in a class "一类" project becomes "建筑一类". Categories that
// start with "二类" or do not hold it stay.
std::string CategoryForProjectClass(const std::string& category, const std::string& projectClass);

// The twelve totals a priced quota item adds to its parent.
CostVector QuotaCosts(const CQDDEO& quota);
void AddCosts(CostVector& to, const CostVector& from);
void SubCosts(CostVector& from, const CostVector& what);

// Amounts in Chinese capital numerals (大写金额) for tender and budget covers.
#pragma once
#include <string>

class CCapitalAmount {
public:
    CCapitalAmount() = default;
    virtual ~CCapitalAmount() = default;

    // 零 to 玖 for 0 to 9; "错" for any other value.
    static std::string DigitToCapital(int digit);

    // The amount text as written with the project's amount format ("1234.50",
    // "3000") in capital numerals with the units 元, 角 and 分: 1005 ->
    // 壹仟零伍元, 3000.25 -> 叁仟元贰角伍分, 1234.00 -> 壹仟贰佰叁拾肆元整.
    // An amount of zero gives an empty text.
    static std::string AmountToCapital(const std::string& amount);
};

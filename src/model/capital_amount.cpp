#include "model/capital_amount.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 10> kDigitNames{"零", "壹", "贰", "叁", "肆",
                                                       "伍", "陆", "柒", "捌", "玖"};

// By unit index: 4 is the units digit (元), lower indexes are decimal places,
// higher ones run up to 仟亿.
constexpr std::array<std::string_view, 16> kUnits{"毫", "厘", "分", "角", "元", "拾", "佰", "仟",
                                                  "万", "拾", "佰", "仟", "亿", "拾", "佰", "仟"};
constexpr int kUnitsIndex = 4;

std::string_view UnitAt(int index) {
    return index >= 0 && index < static_cast<int>(kUnits.size()) ? kUnits[static_cast<std::size_t>(index)]
                                                                  : std::string_view();
}

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Digits and the first "." only; anything else (a sign, a separator) has no
// place in the unit sequence.
std::string DigitsAndPoint(const std::string& amount) {
    std::string out;
    bool point = false;
    for (char c : amount) {
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string CCapitalAmount::DigitToCapital(int digit) {
    if (digit < 0 || digit > 9) return "错";
    return std::string(kDigitNames[static_cast<std::size_t>(digit)]);
}

std::string CCapitalAmount::AmountToCapital(const std::string& amount) {
    std::string text = DigitsAndPoint(amount);

    // Trailing zero decimals carry no unit of their own: "1234.50" reads as
    // 1234.5, and an amount with nothing but zeros after the point is a whole
    // amount, closed with 整.
    bool whole = false;
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        const std::size_t last = text.find_last_not_of('0');
        if (last == point) whole = point + 1 < text.size();
        text.erase(last == point ? point : last + 1);
    }
    if (text.empty() || text == "0") return {};

    const std::size_t point = text.find('.');
    int k = static_cast<int>(point == std::string::npos ? text.size() : point);  // digits still to come
    int unit = k + kUnitsIndex - 1;
    int zeros = 0;         // zeros pending since the last digit written
    bool flush = false;    // the pending zeros are to be written now
    std::string out;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') continue;
        const int digit = c - '0';
        const bool last = i + 1 == text.size();
        if (digit == 0 && i == 0) {
            --k;
            --unit;
            continue;
        }
        if (digit == 0) {
            ++zeros;
            if (last) flush = true;
        } else if (zeros > 0) {
            flush = true;
        }

        if (zeros == 0 || flush) {
            if (digit == 0) {
                // A run of zeros at the very end writes only the closing unit.
                out += UnitAt(unit);
                zeros = 0;
            } else {
                if (zeros > 0) {
                    out += kDigitNames[0];
                    zeros = 0;
                    flush = false;
                }
                out += kDigitNames[static_cast<std::size_t>(digit)];
                out += UnitAt(unit);
            }
        }

        // 亿, 万 and 元 close their group even when their own digit is a zero
        // (but 万 never follows 亿 directly).
        if ((k == 9 || k == 5 || k == 1) && zeros > 0) {
            const std::string_view groupUnit = UnitAt(unit);
            if (!(groupUnit == "万" && EndsWith(out, "亿"))) out += groupUnit;
            zeros = 0;
        }
        --k;
        --unit;
    }
    if (whole) out += "整";
    return out;
}

#include "platform/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/text.h"

namespace {

constexpr int kSignificantDigits = 17;
constexpr int kMaxDecimals = kMaxFixedDecimals;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod's white space in the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Adds one to a string of decimal digits.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

using Uint128 = unsigned __int128;

constexpr std::array<Uint128, 23> MakePowersOfTen() {
    std::array<Uint128, 23> powers{};
    Uint128 p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}
constexpr auto kPowersOfTen = MakePowersOfTen();
constexpr std::uint64_t kTen16 = 10000000000000000ULL;
constexpr std::uint64_t kTen17 = 100000000000000000ULL;

// The 17 significant digits that to_chars writes for the magnitude in
// scientific form with 16 decimals (the exact binary value rounded half to
// even), as an integer in [10^16, 10^17), and the decimal exponent of the first
// digit. Worked out in 128-bit integers, which covers every magnitude from
// 1e-6 up to 2^52, where nearly all amounts and quantities lie; false outside.
bool SeventeenDigits(double magnitude, std::uint64_t& digits, int& exponent) {
    if (!(magnitude >= 1e-6 && magnitude < 4503599627370496.0))
        return false;
    int binaryExponent = 0;
    const double fraction = std::frexp(magnitude, &binaryExponent);  // in [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - binaryExponent;  // magnitude = mantissa / 2^shift, shift in [1, 73]
    // log10 of the magnitude lies in [(b-1)*log10(2), b*log10(2)): this is the
    // decimal exponent or one below it.
    int e = static_cast<int>(std::floor((binaryExponent - 1) * 0.30102999566398120));
    for (int attempt = 0; attempt < 2; ++attempt, ++e) {
        const int k = 16 - e;
        if (k < 0 || k >= static_cast<int>(kPowersOfTen.size()))
            return false;
        const Uint128 scaled = static_cast<Uint128>(mantissa) * kPowersOfTen[static_cast<std::size_t>(k)];
        Uint128 whole = scaled >> shift;
        if (whole >= kTen17)
            continue;  // the exponent is one higher
        if (whole < kTen16)
            return false;
        const Uint128 rest = scaled - (whole << shift);
        const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0))
            ++whole;
        if (whole == kTen17) {  // 9.99...95 and up carries into the next exponent
            whole = kTen16;
            ++e;
        }
        digits = static_cast<std::uint64_t>(whole);
        exponent = e;
        return true;
    }
    return false;
}

// Writes the decimal digits of n at the end of [begin, end) and returns where
// they start.
char* WriteDigits(std::uint64_t n, char* end) {
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// FormatFixed for magnitudes SeventeenDigits covers (and zero): the same
// rounding on the same 17 digits, in integers and one buffer.
bool FormatFixedFast(double magnitude, bool negative, int decimals, std::string& out) {
    std::uint64_t digits = 0;
    int exponent = 0;
    if (magnitude != 0 && !SeventeenDigits(magnitude, digits, exponent))
        return false;
    const int keep = exponent + 1 + decimals;
    char buf[80];
    char* const end = buf + sizeof buf;
    char* start = end;
    if (keep >= kSignificantDigits && digits != 0) {
        start = end - (keep - kSignificantDigits);
        std::fill(start, end, '0');
        start = WriteDigits(digits, start);
    } else {
        std::uint64_t scaled = 0;  // the digits down to 10^-decimals, rounded
        if (keep >= 0 && digits != 0) {
            std::uint64_t unit = 1;
            for (int i = keep; i < kSignificantDigits; ++i)
                unit *= 10;
            scaled = digits / unit + (digits % unit >= unit / 2 ? 1 : 0);
        }
        start = scaled != 0 ? WriteDigits(scaled, end) : end;
    }
    const int width = decimals + 1;
    while (end - start < width)
        *--start = '0';
    const std::size_t count = static_cast<std::size_t>(end - start);
    const std::size_t whole = count - static_cast<std::size_t>(decimals);
    out.clear();
    out.reserve(count + 2);
    if (negative)
        out.push_back('-');
    out.append(start, whole);
    if (decimals > 0) {
        out.push_back('.');
        out.append(start + whole, static_cast<std::size_t>(decimals));
    }
    return true;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const bool negative = std::signbit(value);
    if (std::isnan(value))
        return negative ? "-nan" : "nan";
    if (std::isinf(value))
        return negative ? "-inf" : "inf";
    if (std::string fast; FormatFixedFast(std::fabs(value), negative, decimals, fast))
        return fast;

    // The magnitude as 17 significant digits d0 d1 ... d16 and the decimal
    // exponent of d0.
    std::string digits(kSignificantDigits, '0');
    int exponent = 0;
    const double magnitude = std::fabs(value);
    if (magnitude != 0) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, magnitude,
                                       std::chars_format::scientific, kSignificantDigits - 1);
        const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
        const std::size_t e = text.find('e');
        digits[0] = text[0];
        std::copy(text.begin() + 2, text.begin() + static_cast<std::ptrdiff_t>(e), digits.begin() + 1);
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                        exponent);
    }

    // The digits that stay are those down to 10^-decimals; the first digit
    // dropped decides the rounding, away from zero from 5 up.
    const int keep = exponent + 1 + decimals;
    std::string scaled;  // round(magnitude * 10^decimals) as decimal digits
    if (keep >= 0) {
        scaled = digits.substr(0, static_cast<std::size_t>(std::min(keep, kSignificantDigits)));
        if (keep > kSignificantDigits)
            scaled.append(static_cast<std::size_t>(keep - kSignificantDigits), '0');
        if (keep < kSignificantDigits && digits[static_cast<std::size_t>(keep)] >= '5')
            IncrementDigits(scaled);
    }
    const std::size_t firstNonZero = scaled.find_first_not_of('0');
    scaled.erase(0, std::min(firstNonZero, scaled.size()));
    const auto width = static_cast<std::size_t>(decimals) + 1;
    if (scaled.size() < width)
        scaled.insert(0, width - scaled.size(), '0');

    std::string out;
    out.reserve(scaled.size() + 2);
    if (negative)
        out.push_back('-');  // printf keeps the sign of a negative that rounds to zero
    out.append(scaled, 0, scaled.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        out.push_back('.');
        out.append(scaled, scaled.size() - static_cast<std::size_t>(decimals));
    }
    return out;
}

namespace {

// The number at the start of a text: where its digits begin (after blanks
// and sign) and end (after the fraction and an exponent with digits); end is
// 0 when the text begins with no number.
struct LeadingNumber {
    std::size_t start = 0;
    std::size_t end = 0;
    bool negative = false;
};

LeadingNumber ScanLeadingNumber(std::string_view text) {
    LeadingNumber number;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        number.negative = text[i] == '-';
        ++i;
    }
    number.start = i;
    std::size_t mantissaDigits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++mantissaDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return number;
    number.end = i;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j]))
                ++j;
            number.end = j;
        }
    }
    return number;
}

}  // namespace

std::size_t LeadingNumberEnd(std::string_view text) {
    return ScanLeadingNumber(text).end;
}

double ReadLeadingNumber(std::string_view text) {
    const LeadingNumber number = ScanLeadingNumber(text);
    if (number.end == 0)
        return 0;
    const std::size_t n = text.size();
    const std::size_t start = number.start, end = number.end;
    const bool negative = number.negative;

    double value = 0;
    const auto res = std::from_chars(text.data() + start, text.data() + end, value,
                                     std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity and too small gives zero, as strtod does.
        // Which one it was follows from where the first significant digit
        // stands and the exponent.
        long long point = 0;  // decimal exponent of the first non-zero digit, roughly
        bool seenNonZero = false;
        bool afterPoint = false;
        for (std::size_t k = start; k < n && k < end; ++k) {
            const char c = text[k];
            if (c == '.') {
                afterPoint = true;
            } else if (c == 'e' || c == 'E') {
                long long exp = 0;
                bool expNegative = false;
                std::size_t m = k + 1;
                if (text[m] == '+' || text[m] == '-')
                    expNegative = text[m++] == '-';
                for (; m < end && exp < 100000; ++m)
                    exp = exp * 10 + (text[m] - '0');
                point += expNegative ? -exp : exp;
                break;
            } else if (!seenNonZero) {
                if (c != '0')
                    seenNonZero = true;
                else if (afterPoint)
                    --point;
            } else if (!afterPoint) {
                ++point;
            }
        }
        value = point > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::int32_t Trunc32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

int AmountFormatDecimals(std::string_view amountFormat) {
    if (amountFormat == "%.0f")
        return 0;
    if (amountFormat == "%.1f")
        return 1;
    return 2;
}

std::string FormatAmount(std::string_view amountFormat, double value) {
    return FormatFixed(value, AmountFormatDecimals(amountFormat));
}

bool IsFigure(double value) {
    return std::isfinite(value) && std::fabs(value) <= kLargestFigure;
}

bool ReadWholeNumber(std::string_view text, double* value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    std::size_t digits = 0;
    bool nonZero = false;
    const auto digitRun = [&] {
        for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
            nonZero = nonZero || text[i] != '0';
    };
    digitRun();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digitRun();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponent = j;
        while (j < text.size() && IsDigit(text[j])) ++j;
        if (j == exponent) return false;
        i = j;
    }
    if (i != text.size()) return false;
    // The text is a number as a whole: read its magnitude at once. Too large
    // is out of range; digits that are not all zero but read as 0 or as a
    // subnormal double ("1e-320") name a number no double holds either.
    double read = 0;
    const auto res = std::from_chars(text.data() + start, text.data() + text.size(), read,
                                     std::chars_format::general);
    if (res.ec != std::errc() || !std::isfinite(read)) return false;
    if (nonZero && read < std::numeric_limits<double>::min()) return false;
    if (value) *value = read == 0 ? 0.0 : negative ? -read : read;
    return true;
}

bool ParseNumberField(std::string_view text, double* value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    double read = 0;
    if (!ReadWholeNumber(text, &read) || !IsFigure(read)) return false;
    if (value) *value = read;
    return true;
}

bool ParseTypedNumberField(std::string_view typed, double* value) {
    return ParseNumberField(AsciiForms(typed), value);
}

std::string FormatNumberField(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

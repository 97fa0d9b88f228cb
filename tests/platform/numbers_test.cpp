#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

const FixedCase kFixedCases[] = {
    {0.125, 2, "0.13"},
    {2.5, 0, "3"},
    {-2.5, 0, "-3"},
    {0.5, 0, "1"},
    {1.5, 0, "2"},
    {99.5, 0, "100"},
    {9.995, 2, "9.99"},     // 17 digits: 9.9949999999999992
    {1.005, 2, "1.00"},     // 17 digits: 1.0049999999999999
    {0.0115, 3, "0.012"},   // 17 digits: 0.0115 although the binary value lies below
    {0.045, 2, "0.04"},     // 17 digits: 0.044999999999999998
    {1e-7, 2, "0.00"},
    {0.0049, 2, "0.00"},
    {0.005, 2, "0.01"},
    {-0.4, 0, "-0"},        // printf keeps the sign of a negative rounded to zero
    {-0.001, 2, "-0.00"},
    {-0.0, 2, "-0.00"},
    {0.0, 0, "0"},
    {0.0, 3, "0.000"},
    {123456789.125, 2, "123456789.13"},
    {-1234.5678, 3, "-1234.568"},
    {999999.9999, 3, "1000000.000"},
    {1e22, 2, "10000000000000000000000.00"},
    {0.1, 20, "0.10000000000000001000"},  // 17 digits, then zeros
    {5e-324, 20, "0.00000000000000000000"},
    {1.0 / 3.0, 5, "0.33333"},
    {2.0 / 3.0, 5, "0.66667"},
    {7.0, -1, "7"},         // decimals below 0 act as 0
    {kInf, 2, "inf"},
    {-kInf, 2, "-inf"},
    {kNaN, 2, "nan"},
};

struct LeadingCase {
    const char* text;
    double expected;
};

const LeadingCase kLeadingCases[] = {
    {"", 0},
    {"abc", 0},
    {"0x1f", 0},
    {"inf", 0},
    {"-inf", 0},
    {"nan", 0},
    {"2a", 2},
    {"1e3", 1000},
    {"1E+3x", 1000},
    {"2.5e-1", 0.25},
    {"1e", 1},
    {"1e+", 1},
    {"1.5e-", 1.5},
    {".5", 0.5},
    {"5.", 5},
    {".", 0},
    {"-.", 0},
    {"+3", 3},
    {"-1.5", -1.5},
    {"  -1.5", -1.5},
    {"\t\n 42", 42},
    {"- 1", 0},
    {"1,5", 1},             // a comma never belongs to a number
    {"3.14159265358979", 3.14159265358979},
    {"0.1", 0.1},
    {"007", 7},
    {"1e400", kInf},
    {"-1e400", -kInf},
    {"1e-400", 0},
    {"0.000001e-320", 0},
    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"Syntax Error: x", 0},
};

struct TruncCase {
    double value;
    std::int32_t expected;
};

const TruncCase kTruncCases[] = {
    {0.0, 0},
    {2.9, 2},
    {-2.9, -2},
    {2147483647.0, 2147483647},
    {2147483647.9, 2147483647},
    {2147483648.0, std::numeric_limits<std::int32_t>::min()},
    {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
    {-2147483648.9, std::numeric_limits<std::int32_t>::min()},
    {-2147483649.0, std::numeric_limits<std::int32_t>::min()},
    {-2147483647.5, -2147483647},
    {1e300, std::numeric_limits<std::int32_t>::min()},
    {kInf, std::numeric_limits<std::int32_t>::min()},
    {-kInf, std::numeric_limits<std::int32_t>::min()},
    {kNaN, std::numeric_limits<std::int32_t>::min()},
};

void ExpectFormatting() {
    for (const FixedCase& c : kFixedCases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    // The largest double: its 17 digits, then zeros down to the units.
    EXPECT_EQ(FormatFixed(1.7976931348623157e308, 1), "17976931348623157" + std::string(292, '0') + ".0");
}

void ExpectReading() {
    for (const LeadingCase& c : kLeadingCases)
        EXPECT_EQ(ReadLeadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Numbers, FormatFixedRoundsHalfAwayOnSeventeenDigits) { ExpectFormatting(); }

TEST(Numbers, ReadLeadingNumberTakesOnlyTheNumberAtTheStart) { ExpectReading(); }

// The formatting rule spelt out on text: the 17 significant digits printf
// gives, then half away from zero at the last decimal kept.
std::string PlainFixed(double value, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 16);
    const std::string text(buf, res.ptr);
    const std::string digits = text.substr(0, 1) + text.substr(2, 16);
    const int exponent = value == 0 ? 0 : std::stoi(text.substr(text.find('e') + 1));
    // value = 0.d0d1...d16 * 10^(exponent+1); the units of value * 10^decimals
    // end after digit keep-1.
    const int keep = exponent + 1 + decimals;
    std::string scaled = "0";
    if (keep >= 17) {
        scaled += digits + std::string(static_cast<std::size_t>(keep - 17), '0');
    } else if (keep >= 0) {
        scaled += digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            std::size_t i = scaled.size();
            while (scaled[--i] == '9') scaled[i] = '0';
            ++scaled[i];
        }
    }
    scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
    if (scaled.size() < static_cast<std::size_t>(decimals) + 1)
        scaled.insert(0, static_cast<std::size_t>(decimals) + 1 - scaled.size(), '0');
    std::string out = std::signbit(value) ? "-" : "";
    out += scaled.substr(0, scaled.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) out += "." + scaled.substr(scaled.size() - static_cast<std::size_t>(decimals));
    return out;
}

// Amounts, quantities and rates of every size and at every precision,
// including the values next to rounding edges, powers of ten and exact ties of
// the 17th digit, format as the rule says.
TEST(Numbers, FormatFixedFollowsTheRuleOverManyValues) {
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    for (int i = 0; i < 10000; ++i) {
        // Random bit patterns over the whole range and near common magnitudes.
        const std::uint64_t bits = random();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        const double scale = std::pow(10.0, static_cast<int>(random() % 30) - 12);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * scale);
        // Short decimals (prices, contents) and their neighbours.
        const double decimal = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<int>(random() % 9));
        values.push_back(decimal);
        values.push_back(std::nextafter(decimal, 0.0));
        values.push_back(std::nextafter(decimal, 1e300));
        // Binary fractions long enough to tie on the 17th digit.
        values.push_back(static_cast<double>(random() >> 11) / static_cast<double>(1ULL << (random() % 40)));
        values.push_back(-decimal * 0.37);
    }
    for (int p = -30; p <= 30; ++p) {
        const double power = std::pow(10.0, p);
        for (double v = power, n = 0; n < 3; ++n, v = std::nextafter(v, 0.0)) values.push_back(v);
        for (double v = power, n = 0; n < 3; ++n, v = std::nextafter(v, 1e308)) values.push_back(v);
        values.push_back(power * 9.9999999999999995);
        values.push_back(power * 0.5);
    }
    for (const double v : {1234567890123.03125, 0.5, 5e-7, 1e-6, 4503599627370495.5, 4503599627370496.0, 1e-320})
        values.push_back(v);
    std::size_t checked = 0;
    for (const double v : values) {
        for (int d = 0; d <= 20; d += (d < 6 ? 1 : 7)) {
            ASSERT_EQ(FormatFixed(v, d), PlainFixed(v, d)) << std::hexfloat << v << " " << d;
            ++checked;
        }
    }
    EXPECT_GT(checked, 500000u);
}

TEST(Numbers, ReadLeadingNumberKeepsTheSignOfZero) {
    EXPECT_TRUE(std::signbit(ReadLeadingNumber("-0")));
    EXPECT_FALSE(std::signbit(ReadLeadingNumber("0")));
}

TEST(Numbers, FormattedValuesReadBack) {
    // What one part of the system writes another reads again.
    const double values[] = {0.0, 1.0, -1.0, 0.1, 123.456, -98765.4321, 1e15, 3.5e-3};
    for (double v : values) {
        for (int d = 0; d <= 6; ++d) {
            const double back = ReadLeadingNumber(FormatFixed(v, d));
            EXPECT_NEAR(back, v, 0.5 * std::pow(10.0, -d) * (1 + 1e-12)) << v << " " << d;
        }
    }
}

// What a whole-text number reader gives for a text: read or not, and the
// value (left as it was when not read; a zero read has no sign).
struct WholeReadCase {
    const char* text;
    bool read;
    double value;
};

void ExpectWholeReads(bool (*read)(std::string_view, double*), std::initializer_list<WholeReadCase> cases) {
    for (const WholeReadCase& c : cases) {
        double value = 99;
        EXPECT_EQ(read(c.text, &value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.value : 99.0) << '"' << c.text << '"';
        if (c.read && c.value == 0) { EXPECT_FALSE(std::signbit(value)) << '"' << c.text << '"'; }
    }
}

// The numbers people type into a price, rate or content field, and what a
// file may hold as text: a figure read whole, or nothing.
TEST(Numbers, ParseNumberFieldTakesOnlyWholeFigures) {
    ExpectWholeReads(ParseNumberField, {
        {"abc", false, 0},     {"nan", false, 0},      {"inf", false, 0},     {"-inf", false, 0},
        {"1e308", false, 0},   {"", false, 0},         {"1e-320", false, 0},  {"-0", true, 0},
        {"NaN", false, 0},     {"infinity", false, 0}, {"  ", false, 0},      {"3,55", false, 0},
        {"12abc", false, 0},   {"3..5", false, 0},     {"0x10", false, 0},    {"1e", false, 0},
        {"+", false, 0},       {".", false, 0},        {"1e13", false, 0},    {"-1e13", false, 0},
        {"12.5", true, 12.5},  {" 7 ", true, 7},       {"+3", true, 3},       {"-2.25", true, -2.25},
        {".5", true, 0.5},     {"5.", true, 5},        {"1e3", true, 1000},   {"1E-3", true, 0.001},
        {"1e12", true, 1e12},  {"-0.000", true, 0},    {"1e-300", true, 1e-300},
    });
}

// A number typed into a dialog's field: what an input method gives in full
// width is read as its ASCII form, then as ParseNumberField reads it.
TEST(Numbers, ParseTypedNumberFieldReadsFullWidthFormsAsAscii) {
    ExpectWholeReads(ParseTypedNumberField, {
        {"１２．５", true, 12.5}, {"－０", true, 0},     {"　７　", true, 7},  {"１。５", true, 1.5},
        {"12.5", true, 12.5},     {"１２ａ", false, 0},  {"１，２", false, 0}, {"", false, 0},
        {"１e999", false, 0},     {"１２元", false, 0},
    });
}

// Result texts of the evaluator: the whole text in decimal, or nothing.
TEST(Numbers, ReadWholeNumberReadsOnlyWholeDecimalTexts) {
    ExpectWholeReads(ReadWholeNumber, {
        {"30", true, 30},        {"-0.00", true, 0},     {"1e+20", true, 1e20},    {"1e308", true, 1e308},
        {"0.125", true, 0.125},  {"0xff", false, 0},     {"0x1e", false, 0},       {"inf", false, 0},
        {"-nan", false, 0},      {"nan", false, 0},      {" 1", false, 0},         {"1 ", false, 0},
        {"1e999", false, 0},     {"1e-320", false, 0},   {"Syntax Error: value", false, 0},
        {"", false, 0},          {"11111111", true, 11111111},
    });
}

TEST(Numbers, FiguresAreFiniteAndWithinTheLargest) {
    EXPECT_TRUE(IsFigure(0));
    EXPECT_TRUE(IsFigure(-kLargestFigure));
    EXPECT_TRUE(IsFigure(5e-324));
    EXPECT_FALSE(IsFigure(kLargestFigure * 1.0000001));
    EXPECT_FALSE(IsFigure(kInf));
    EXPECT_FALSE(IsFigure(-kInf));
    EXPECT_FALSE(IsFigure(kNaN));
    EXPECT_FALSE(IsFigure(1e308));
}

TEST(Numbers, Trunc32) {
    for (const TruncCase& c : kTruncCases)
        EXPECT_EQ(Trunc32(c.value), c.expected) << c.value;
}

TEST(Numbers, AmountFormats) {
    struct Case {
        const char* format;
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {"%.0f", 1234.5, 0, "1235"},
        {"%.1f", 1234.45, 1, "1234.5"},
        {"%.2f", 1234.125, 2, "1234.13"},
        {"%.3f", 1.2345, 2, "1.23"},    // not one of the project's formats
        {"", 1.0, 2, "1.00"},
        {"%d", 7.0, 2, "7.00"},
        {"%.0lf", 2.5, 2, "2.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AmountFormatDecimals(c.format), c.decimals) << c.format;
        EXPECT_EQ(FormatAmount(c.format, c.value), c.expected) << c.format;
    }
}

// Qt sets the C locale from the environment at start-up; a decimal comma must
// change nothing that is written or read.
class NumbersUnderDecimalComma : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
            GTEST_SKIP() << "no de_DE locale installed";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(NumbersUnderDecimalComma, FormatFixed) { ExpectFormatting(); }

TEST_F(NumbersUnderDecimalComma, ReadLeadingNumber) { ExpectReading(); }

}  // namespace

#include "model/capital_amount.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CapitalAmount, Digits) {
    const struct {
        int digit;
        const char* expected;
    } rows[] = {{0, "零"}, {1, "壹"}, {5, "伍"}, {9, "玖"}, {10, "错"}, {-1, "错"}};
    for (const auto& row : rows) EXPECT_EQ(CCapitalAmount::DigitToCapital(row.digit), row.expected) << row.digit;
}

TEST(CapitalAmount, Amounts) {
    const struct {
        const char* amount;
        const char* expected;
    } rows[] = {
        {"123.45", "壹佰贰拾叁元肆角伍分"},
        {"1234", "壹仟贰佰叁拾肆元"},
        {"1005", "壹仟零伍元"},
        {"10010", "壹万零壹拾元"},
        {"120000", "壹拾贰万元"},
        {"1000500", "壹佰万零伍佰元"},       // one 万 for a zero run across it
        {"100000000", "壹亿元"},             // no 万 right after 亿
        {"123456789012.34", "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分"},
        {"3000.25", "叁仟元贰角伍分"},
        {"20.5", "贰拾元伍角"},
        {"0.5", "伍角"},
        {"0", ""},
        {"", ""},
        // Zeros after the last non-zero decimal write no unit; no decimals at
        // all besides zeros closes a whole amount with 整.
        {"1234.50", "壹仟贰佰叁拾肆元伍角"},
        {"1234.00", "壹仟贰佰叁拾肆元整"},
        {"1234.0", "壹仟贰佰叁拾肆元整"},
        {"1230.00", "壹仟贰佰叁拾元整"},
        {"0.00", ""},
        {"0.0", ""},
        {"0.50", "伍角"},
        {"3000.20", "叁仟元贰角"},
        {"1234.05", "壹仟贰佰叁拾肆元零伍分"},
        {"100000000.00", "壹亿元整"},
        {"500000000", "伍亿元"},
        {"200010000", "贰亿零壹万元"},
    };
    for (const auto& row : rows) EXPECT_EQ(CCapitalAmount::AmountToCapital(row.amount), row.expected) << row.amount;
}

// No caller passes these; the result only has to stay inside the unit sequence.
TEST(CapitalAmount, OddTextStaysInsideTheUnits) {
    EXPECT_EQ(CCapitalAmount::AmountToCapital("1,234"), "壹仟贰佰叁拾肆元");
    EXPECT_EQ(CCapitalAmount::AmountToCapital("-5"), "伍元");
    const std::string big = CCapitalAmount::AmountToCapital("12345678901234567.123456");
    EXPECT_FALSE(big.empty());
}

}  // namespace

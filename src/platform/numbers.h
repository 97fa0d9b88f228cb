// Numbers as text, independent of the process locale (Qt sets LC_ALL from the
// environment at start-up, so printf/strtod must never reach a file or a sum).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The most decimals FormatFixed writes.
inline constexpr int kMaxFixedDecimals = 20;

// Fixed-point text with the given number of decimals (0..20), rounded half away
// from zero on the value's 17-significant-digit decimal form:
// 0.125 -> "0.13" (2), 2.5 -> "3" (0), -2.5 -> "-3" (0), 1e-7 -> "0.00" (2).
// A negative result that rounds to zero keeps its sign like printf ("-0.00").
std::string FormatFixed(double value, int decimals);

// The number at the start of a text, as every caller of the formula evaluator
// reads a result: optional sign, digits, optional fraction, optional exponent.
// Anything else ends the number; no number gives 0.
// "0x1f" -> 0, "inf" -> 0, "2a" -> 2, "1e3" -> 1000, "" -> 0, "  -1.5" -> -1.5.
double ReadLeadingNumber(std::string_view text);
// Where that number ends in the text (the blanks and sign before it
// included); 0 when the text begins with no number.
std::size_t LeadingNumberEnd(std::string_view text);

// Truncation toward zero to int32; out of range, infinite or NaN gives
// -2147483648, as the x87 conversion does.
std::int32_t Trunc32(double value);

// Formats a money amount with one of the project's amount formats
// "%.0f", "%.1f" or "%.2f"; any other format text is taken as "%.2f".
std::string FormatAmount(std::string_view amountFormat, double value);

// Number of decimals of an amount format ("%.0f" -> 0, "%.1f" -> 1, else 2).
int AmountFormatDecimals(std::string_view amountFormat);

// The largest magnitude a price, quantity, rate or content may have when it is
// typed or read from a file: a million million, far above any figure of a
// building project and far below where sums of such figures lose their cents.
inline constexpr double kLargestFigure = 1e12;

// True for a figure that may be typed or read: finite and at most
// kLargestFigure in magnitude.
bool IsFigure(double value);

// A whole text written in decimal, as the formula evaluator writes a result:
// optional sign, digits, optional fraction and optional exponent, nothing
// before or after. False for anything else ("0xff", "inf", "-nan", "12abc",
// "", an error text) and for a text whose digits lie beyond what a double
// holds (too large, or so small that it would read as 0); *value is then left
// as it was. A negative zero ("-0.00") gives 0.
bool ReadWholeNumber(std::string_view text, double* value);

// A number typed into a number field or read as text from a file: the whole
// text, blanks around it allowed, read as ReadWholeNumber reads it, and a
// figure (IsFigure). False for anything else (an empty text too); *value is
// then left as it was. "-0" gives 0.
bool ParseNumberField(std::string_view text, double* value);
// A number a person typed into a dialog's field: its full-width forms read as
// ASCII (AsciiForms, as in every figure cell), then as ParseNumberField.
bool ParseTypedNumberField(std::string_view typed, double* value);
// What a number field says of a text ParseNumberField does not take.
inline constexpr const char* kNotANumberMessage = "请输入一个数字。";

// A double as a number field shows it: up to 15 significant digits, no
// trailing zeros (0.1 -> "0.1", 12.5 -> "12.5", 1e20 -> "1e+20").
std::string FormatNumberField(double value);

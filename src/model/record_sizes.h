// The fewest bytes each record takes in an archive (every text empty, every
// list empty). Readers use them to refuse a count that the rest of a file
// cannot hold before they build a single record.
#pragma once
#include <cstddef>

// version, kind, 12 texts, 5 doubles, 6 ints, marks, 3 x (rate, base),
// profit class, note, category flag, sub-line count (uint16).
inline constexpr std::size_t kMinQuotaItemBytes = 8 + 12 + 40 + 24 + 1 + 27 + 2 + 4 + 2;
// version, kind, 5 texts, reserved int, quota count.
inline constexpr std::size_t kMinBillItemBytes = 8 + 5 + 4 + 4;
// version, kind, 3 texts, 3 counts, measure(一) settings (2 ints, 2 texts,
// double, count).
inline constexpr std::size_t kMinPartBytes = 8 + 3 + 12 + 22;
// A material of the older form without category: version, kind, 4 texts,
// 2 doubles, nature, 2 doubles.
inline constexpr std::size_t kMinMaterialBytes = 8 + 4 + 16 + 1 + 16;
// version, kind, 2 texts, rate, base.
inline constexpr std::size_t kMinRateBytes = 8 + 2 + 8 + 1;
// version, kind, 7 texts, 2 doubles, 3 texts, rate.
inline constexpr std::size_t kMinProgramRowBytes = 8 + 7 + 16 + 3 + 8;
// version, kind, 11 texts, content, price text, price, nature, component count.
inline constexpr std::size_t kMinSemiFinishedBytes = 8 + 11 + 8 + 1 + 8 + 1 + 4;

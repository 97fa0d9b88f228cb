#include "model/typed_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The thing a refusal names: the text inside its first “…”.
std::string Named(const std::string& fault) {
    const std::size_t open = fault.find("“");
    const std::size_t close = fault.find("”", open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return fault.substr(open + 3, close - open - 3);
}

// Every sign of a product an input method gives is read as one, right after
// the number, right after the unit and after a blank, and is named as typed;
// in a note in brackets or after a word it stays a note.
TEST(TypedAreaText, EveryProductSignIsReadAsOneAndNamedAsTyped) {
    for (const std::string sign : {"·", "•", "⋅", "∗", "✕", "✖", "⨯", "╳", "ⅹ", "Ⅹ", "×", "x", "*", "＊"}) {
        SCOPED_TRACE(sign);
        for (const std::string& typed : {"600" + sign + "2", "600㎡" + sign + "2", "600m2" + sign + "2层",
                                         "600 平方米 " + sign + " 2", "1200㎡" + sign, "1200(地上)" + sign + "2"}) {
            SCOPED_TRACE(typed);
            const TypedArea area = ReadTypedArea(typed);
            EXPECT_FALSE(area.ok());
            EXPECT_EQ(Named(area.fault), sign) << area.fault;
        }
        for (const std::string& typed : {"1200㎡（地上" + sign + "地下）", "1200㎡ 地上" + sign + "地下"}) {
            SCOPED_TRACE(typed);
            const TypedArea area = ReadTypedArea(typed);
            EXPECT_TRUE(area.ok()) << area.fault;
            EXPECT_EQ(area.text, typed);
        }
    }
}

// A power of ten is refused as a word of magnitude is, naming it as typed;
// "sqm" is square metres; a sign with nothing after it is refused after the
// unit as after the number.
TEST(TypedAreaText, APowerOfTenAndATrailingSignAreRefusedSqmTaken) {
    const struct {
        const char* typed;
        const char* named;  // empty: taken, as `kept`
        const char* kept;
    } cases[] = {
        {"1200e2", "e2", ""},
        {"1200E+2", "E+2", ""},
        {"1200.5e-1", "e-1", ""},
        {"1.2e3㎡", "e3", ""},
        {"１２００ｅ２", "ｅ２", ""},
        {"1.2万", "万", ""},
        {"1.2k", "k", ""},
        {"1200e", "e", ""},
        {"1200em", "em", ""},
        {"1200 sqm", "", "1200 sqm"},
        {"1200SQM", "", "1200SQM"},
        {"1200 Sqm（地上）", "", "1200 Sqm（地上）"},
        {"1200sqm2", "sqm2", ""},
        {"1200 sq m", "", "1200 sq m"},
        {"1200 sq.m", "", "1200 sq.m"},
        {"1200sq.m", "", "1200sq.m"},
        {"1200 SQ. M（地上）", "", "1200 SQ. M（地上）"},
        {"1200 sq m2", "sq", ""},
        {"1200 sq mm", "sq", ""},
        {"1200 sq ft", "sq", ""},
        {"1200 sq.m×2", "×", ""},
        {"1200㎡ 地上÷2", "÷", ""},
        {"1200㎡ 地上 ÷ 2层", "÷", ""},
        {"1200㎡÷2", "÷", ""},
        {"1200㎡ 地上/2栋", "", "1200㎡ 地上/2栋"},
        {"1200㎡（地上÷2）", "", "1200㎡（地上÷2）"},
        {"1200㎡ 地上÷地下", "", "1200㎡ 地上÷地下"},
        {"1200sqft", "sqft", ""},
        {"1200㎡×", "×", ""},
        {"1200㎡x", "x", ""},
        {"1200㎡ + ", "+", ""},
        {"1200 m2 -", "-", ""},
        {"1200×", "×", ""},
        {"1200㎡-地下室", "", "1200㎡-地下室"},
        {"1260m2xx", "", "1260m2xx"},
        {"1200", "", "1200"},
        {"0", "", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedArea area = ReadTypedArea(c.typed);
        EXPECT_EQ(area.ok(), *c.named == 0) << area.fault;
        if (area.ok()) {
            EXPECT_EQ(area.text, c.kept);
        } else {
            EXPECT_EQ(Named(area.fault), c.named) << area.fault;
        }
    }
}

}  // namespace

#include "model/typed_area.h"

#include <functional>

#include "model/typed_spelling.h"
#include "platform/numbers.h"
#include "platform/text.h"

using namespace typed_detail;

namespace {

const char* const kChangesTheFigure = "会改变面积的数值：建筑面积请写成以平方米计的数值";

// The ASCII form of a character of a typed area: besides the full-width
// forms, "×" and "÷", every sign of a product an input method gives ("·" for
// the ` key, "•", "⋅", "∗", "✕", "✖", "⨯", and the "╳" and "ⅹ" of the GBK
// signs) is read as "*".
char AreaFormOf(char32_t c)
{
    switch (c) {
    case 0xB7: case 0x2022: case 0x22C5: case 0x2217: case 0x2715: case 0x2716: case 0x2A2F:
    case 0x2573: case 0x2179: case 0x2169:
        return '*';
    default:
        return AsciiFormOf(c);
    }
}

// A letter of a unit: an ASCII letter, a Chinese character ("平方米") or one
// of the unit signs of a square ("㎡"); "²" and "³" after a letter ("m²").
// Punctuation and other signs ("……", "·", "—") are none.
bool IsUnitLetter(char32_t c, bool first)
{
    return (c < 0x80 && IsLetter(static_cast<char>(c))) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3380 && c <= 0x33FF) ||
           (!first && (c == 0xB2 || c == 0xB3));
}

// Whether `text` at `at` begins with `word`.
bool At(std::string_view text, std::size_t at, std::string_view word)
{
    return at <= text.size() && text.substr(at).starts_with(word);
}

// What is written after an area's number as its unit: how long it is (0
// when no unit begins there) and whether it is square metres.
struct AreaUnit {
    std::size_t length = 0;
    bool squareMetres = false;
    bool letters = false;  // a word of ASCII letters ("m2", "ha", "sqft")
    bool powered = false;  // with a power after it ("m2", "km2")
};

// A length's unit written in Chinese at `at` ("米", "厘米", "公里", "英尺"),
// its length; 0 when none.
std::size_t ChineseLengthAt(std::string_view text, std::size_t at)
{
    for (std::string_view unit :
         {"米", "厘米", "毫米", "分米", "千米", "公里", "公尺", "延米", "延长米", "英尺", "英寸", "英里", "尺", "寸", "丈", "码"})
        if (At(text, at, unit)) return unit.size();
    return 0;
}

// The unit that begins at `at`, read as units are written: a word of ASCII
// letters with its power ("m2", "M²", "m^2", "km2", "ha", "sqft"); a sign of
// a unit ("㎡", "㎥", "㏊"); or a unit of measure in Chinese: a length, squared
// or cubed ("米", "平方公里", "立方米"), "平方", "平米" and "立方" alone, or an
// area ("亩", "公顷"). Square metres are "m2" (with "M", "²" or "^2" too),
// "㎡", "平方米", "平米" and "平方".
AreaUnit AreaUnitAt(std::string_view text, std::size_t at)
{
    if (at >= text.size()) return {};
    if (IsLetter(text[at])) {
        std::size_t end = at;
        while (end < text.size() && IsLetter(text[end])) ++end;
        const bool metre = end == at + 1 && (text[at] == 'm' || text[at] == 'M');
        // "sqm", as square metres are written in English.
        const bool sqm = end == at + 3 && (text[at] | 0x20) == 's' && (text[at + 1] | 0x20) == 'q' &&
                         (text[at + 2] | 0x20) == 'm';
        // "sq m", "sq.m" and "sq. m" as "sqm".
        if (end == at + 2 && (text[at] | 0x20) == 's' && (text[at + 1] | 0x20) == 'q') {
            std::size_t m = end;
            if (At(text, m, ".")) ++m;
            if (At(text, m, " ")) ++m;
            if (m > end && m < text.size() && (text[m] | 0x20) == 'm' && (m + 1 == text.size() || !IsAlnum(text[m + 1])) &&
                !At(text, m + 1, "^") && !At(text, m + 1, "²") && !At(text, m + 1, "³"))
                return {m + 1 - at, true, true, false};
        }
        const std::size_t power = At(text, end, "^") ? end + 1 : end;
        const std::size_t letters = end;
        bool square = false;
        if (At(text, power, "2") || At(text, power, "3")) {
            square = text[power] == '2';
            end = power + 1;
        } else if (At(text, power, "²") || At(text, power, "³")) {
            square = At(text, power, "²");
            end = power + std::string_view("²").size();
        }
        if (sqm && end == letters) return {end - at, true, true, false};
        return {end - at, metre && square, true, end != letters};
    }
    for (std::string_view unit : {"㎡", "平米"})
        if (At(text, at, unit)) return {unit.size(), true, false};
    const bool squared = At(text, at, "平方"), cubed = At(text, at, "立方");
    const std::size_t from = squared || cubed ? at + std::string_view("平方").size() : at;
    if (squared && At(text, from, "米")) return {from + std::string_view("米").size() - at, true, false};
    if (const std::size_t length = ChineseLengthAt(text, from)) return {from + length - at, false, false};
    if (squared || cubed) return {from - at, squared, false};
    for (std::string_view unit : {"公亩", "公顷", "亩", "顷"})
        if (At(text, at, unit)) return {unit.size(), false, false};
    std::size_t past = at;
    const char32_t c = NextUtf8(text, past);
    if (c >= 0x3380 && c <= 0x33FF) return {past - at, false, false};
    return {};
}

// A word at `at` that counts the number before it in ten thousands,
// thousands, hundreds or hundred millions ("1.2万"). Its length, 0 when none.
std::size_t MagnitudeWordAt(std::string_view text, std::size_t at)
{
    for (std::string_view word : {"万", "千", "百", "亿", "萬", "億", "仟", "佰"})
        if (At(text, at, word)) return word.size();
    // "1.2w", "3k": the letters stand for 万 and 千.
    if (at < text.size() && std::string_view("wWkK").find(text[at]) != std::string_view::npos &&
        (at + 1 == text.size() || !IsLetter(text[at + 1])))
        return 1;
    return 0;
}

// A length's unit at `at` ("m", "米"), its length; 0 when none.
std::size_t LengthUnitAt(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == 'm' || text[at] == 'M')) return 1;
    return At(text, at, "米") ? std::string_view("米").size() : 0;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && text[at] == ' ') ++at;
    return at;
}

bool IsProductSign(char c) { return c == 'x' || c == 'X' || c == '*'; }

// Whether a figure begins at `at`: a digit, or a point before one; after a
// product sign a number in Chinese too ("×两层").
bool FigureAt(std::string_view text, std::size_t at, bool product)
{
    if (at >= text.size()) return false;
    if (IsDigit(text[at]) || (text[at] == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))) return true;
    if (product)
        for (std::string_view numeral : {"〇", "零", "一", "二", "两", "三", "四", "五", "六", "七", "八", "九", "十"})
            if (At(text, at, numeral)) return true;
    return false;
}

// A sign of multiplication at `at` followed by a number ("x40", " * 40"):
// the length of the sign, 0 when none.
std::size_t ProductAt(std::string_view text, std::size_t at)
{
    if (at >= text.size() || !IsProductSign(text[at])) return 0;
    return FigureAt(text, SkipBlanks(text, at + 1), false) ? 1 : 0;
}

// Past the bracket that opens at `at` and what it holds, its inner brackets
// too; npos when it is never closed.
std::size_t PastBracket(std::string_view text, std::size_t at)
{
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        else if (text[i] == ')' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

// Whether a figure follows the sign at `at`, after blanks, brackets and its
// own sign ("×-2").
bool FigureAfterSign(std::string_view text, std::size_t at)
{
    std::size_t figure = SkipBlanks(text, at + 1);
    while (figure < text.size() && (text[figure] == '(' || text[figure] == '-' || text[figure] == '+'))
        figure = SkipBlanks(text, figure + 1);
    return FigureAt(text, figure, IsProductSign(text[at]));
}

// Where a sign of arithmetic stands before a figure in what follows an
// area's number or unit, which would make the area another figure; npos when
// none. Right after the unit, or after notes in brackets right after it or
// the number, any sign ("600㎡×2", "1200㎡+300㎡", "1200m2-5", "1200㎡(地上)
// +300"); further on in a note, outside brackets, a sum or product ("1200㎡
// 地上×2", "1200 地上+300"). Anything else is a note: "/栋", "、地上",
// "-地下", "1-3层", "（地上900+地下300）".
std::size_t SignBeforeFigure(std::string_view text, std::size_t at, const std::function<bool(std::size_t)>& divides)
{
    at = SkipBlanks(text, at);
    while (at < text.size() && text[at] == '(') {
        const std::size_t past = PastBracket(text, at);
        if (past == std::string_view::npos) return std::string_view::npos;
        at = SkipBlanks(text, past);
    }
    // A sign with a figure after it, or with nothing: "1200㎡×" is as far
    // from an area as "1200×".
    if (at < text.size() && std::string_view("+-*/%^~xX").find(text[at]) != std::string_view::npos &&
        (FigureAfterSign(text, at) || SkipBlanks(text, at + 1) == text.size()))
        return at;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == '(') {
            i = PastBracket(text, i);
            if (i == std::string_view::npos) return i;
            --i;
            continue;
        }
        // "x" within a word ("box2") is a letter of it; a "/" is of a note
        // ("/栋"), but a "÷" never.
        const bool sign = text[i] == '+' || text[i] == '*' || (text[i] == '/' && divides(i)) ||
                          ((text[i] == 'x' || text[i] == 'X') && (i == 0 || !IsLetter(text[i - 1])));
        if (sign && FigureAfterSign(text, i)) return i;
    }
    return std::string_view::npos;
}

}  // namespace
TypedArea ReadTypedArea(std::string_view typed)
{
    TypedArea area;
    const TypedSpelling spelling(typed, AreaFormOf);
    const std::string_view text = spelling.Ascii();
    const auto named = [&spelling](std::string_view thing) { return NameOfThing(spelling.Typed(thing)); };
    // Whether the "/" at `at` was typed as "÷".
    const std::function<bool(std::size_t)> divides = [&](std::size_t at) {
        return typed.substr(spelling.TypedAt(at)).starts_with("÷");
    };
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) {
        area.text = std::string(typed);
        return area;
    }
    const std::size_t start = i;
    if (text[i] == '-' && SkipBlanks(text, i + 1) < text.size() && IsDigit(text[SkipBlanks(text, i + 1)])) {
        area.fault = named(text.substr(i, 1)) + "：建筑面积不能是负数";
        return area;
    }
    if (text[i] == '+') ++i;
    const std::size_t digits = DecimalLength(text.substr(i));
    // A power of ten ("1200e2") makes the number another figure, as a word
    // of magnitude does.
    std::size_t mantissa = 0;
    while (mantissa < digits && text[i + mantissa] != 'e' && text[i + mantissa] != 'E') ++mantissa;
    if (mantissa < digits) {
        area.fault = named(text.substr(i + mantissa, digits - mantissa)) + kChangesTheFigure;
        return area;
    }
    if (digits == 0) {
        const std::size_t at = i < text.size() ? i : start;
        area.fault = "建筑面积要以数值开头，不能以" + named(ThingAt(text, at)) + "开头";
        return area;
    }
    i += digits;
    if (!ParseNumberField(text.substr(start, i - start), nullptr)) {
        area.fault = named(text.substr(start, i - start)) + "超出了建筑面积的范围";
        return area;
    }
    // An area is its number, then its unit in square metres if written, then
    // a note: "1260", "1260m2", "1200㎡(地上)", "1200(m2)", "1200 地上",
    // "1200（地上）". What would make the number another figure is named: a
    // word of magnitude ("1.2万"), a unit other than square metres ("1200ha",
    // "1200米"), a sign of arithmetic before a figure ("30x40", "600㎡×2",
    // "1200m2-5"), a number after a blank or sign ("1 000", "1,000").
    // A full stop typed after the number ("1200。") stays as typed.
    std::size_t figureEnd = text[i - 1] == '.' && typed[spelling.TypedAt(i - 1)] != '.' ? i - 1 : i;
    const std::size_t next = SkipBlanks(text, i);
    const auto notSquareMetres = [&](std::size_t at, std::size_t length) {
        return named(text.substr(at, length)) +
               "不是平方米：建筑面积以平方米计，单位请写平方米、平米、m2 或 ㎡，说明请写在括号里";
    };
    const auto arithmetic = [&](std::size_t sign) -> std::string {
        if (sign == std::string_view::npos) return {};
        const std::string what = IsProductSign(text[sign]) ? "乘式，请写出乘得" : "算式，请写出算得";
        return named(text.substr(sign, 1)) + "：建筑面积只写一个数值，不能写成" + what +
               "的面积，说明里的算式请写在括号里";
    };
    const auto fault = [&]() -> std::string {
        if (next == text.size()) return {};
        const AreaUnit unit = AreaUnitAt(text, next);
        if (!unit.length || unit.letters)
            if (const std::size_t word = MagnitudeWordAt(text, next))
                return named(text.substr(next, word)) + kChangesTheFigure;
        std::size_t product = next;
        // "30m x 40m": a length's unit before the sign.
        const std::size_t length = LengthUnitAt(text, next);
        if (length && ProductAt(text, SkipBlanks(text, next + length))) product = SkipBlanks(text, next + length);
        if (ProductAt(text, product)) return arithmetic(product);
        if (unit.length) {
            if (!unit.squareMetres) return notSquareMetres(next, unit.length);
            figureEnd = next + unit.length;
            return arithmetic(SignBeforeFigure(text, next + unit.length, divides));
        }
        if (text[next] == '(') {
            const std::size_t inside = SkipBlanks(text, next + 1);
            const AreaUnit bracketed = AreaUnitAt(text, inside);
            const std::size_t close = SkipBlanks(text, inside + bracketed.length);
            // A unit in brackets ("(m2)", "(亩)"); a word of letters alone
            // there may be a note ("(GFA)").
            if (bracketed.length && close < text.size() && text[close] == ')' &&
                (bracketed.squareMetres || !bracketed.letters || bracketed.powered)) {
                if (!bracketed.squareMetres) return notSquareMetres(inside, bracketed.length);
                return arithmetic(SignBeforeFigure(text, close + 1, divides));
            }
            // A bracket holding a number or a sign would read as a product.
            if (inside < text.size() && (IsDigit(text[inside]) || OperatorLength(text.substr(inside)) > 0 ||
                                         text[inside] == '(' || text[inside] == ')' || text[inside] == '.'))
                return "数值后面的" + named(text.substr(next, 1)) + "里是数值或运算符，读不出一个面积：括号里只写单位或说明文字";
            return arithmetic(SignBeforeFigure(text, next, divides));
        }
        std::size_t after = next;
        if (IsUnitLetter(NextUtf8(text, after), true)) return arithmetic(SignBeforeFigure(text, next, divides));
        // Right after the number, a word of ASCII letters and digits, or the
        // signs beyond ASCII up to the next letter ("……").
        std::size_t end = after;
        if (!IsNonAscii(text[next])) end = next + ThingAt(text, next).size();
        else
            while (end < text.size() && IsNonAscii(text[end])) {
                std::size_t past = end;
                if (IsUnitLetter(NextUtf8(text, past), false)) break;
                end = past;
            }
        return "数值后面只能写面积单位（平方米、m2、㎡）或说明，不能写" + named(text.substr(next, end - next));
    };
    area.fault = fault();
    if (!area.ok()) return area;
    // The figure and its unit as the figure cells write them; the note as typed.
    const std::string_view note = typed.substr(spelling.TypedAt(figureEnd));
    area.text.reserve(figureEnd + note.size());
    area.text.append(text.substr(0, figureEnd)).append(note);
    return area;
}

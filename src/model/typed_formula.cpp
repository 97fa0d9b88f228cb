#include "model/typed_formula.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/numbers.h"
#include "platform/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }
bool IsNonAscii(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// Brackets deeper than this are no amount anyone types; the reader stops
// there rather than recurse without end.
constexpr int kDeepestBrackets = 100;

std::string Quoted(std::string_view thing) { return "“" + std::string(thing) + "”"; }

// The length of the decimal number at the start of `text` (digits, then a
// fraction, then an exponent with digits), as the figure cells read one; 0
// when it begins with no digit.
std::size_t DecimalLength(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == 0) return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t digits = j;
        while (j < text.size() && IsDigit(text[j])) ++j;
        if (j > digits) i = j;
    }
    return i;
}

// The thing a message names at `at`: a word of ASCII letters and digits, a
// run of characters beyond ASCII ("平方米"), or one character.
std::string_view ThingAt(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    if (IsAlnum(text[at])) {
        while (end < text.size() && IsAlnum(text[end])) ++end;
    } else if (IsNonAscii(text[at])) {
        while (end < text.size() && IsNonAscii(text[end])) ++end;
    }
    return text.substr(at, end - at);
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

std::string NameOfThing(std::string_view thing)
{
    if (thing.size() == 1 && static_cast<unsigned char>(thing[0]) < 0x20) return "控制字符";
    return Quoted(thing);
}

// A typed text read in its ASCII form (AsciiForms: full-width forms, "×",
// "÷"), knowing where each character of that form was typed, so that a
// reason quotes what the person typed ("（", "×") and not what it reads as.
class TypedSpelling {
public:
    explicit TypedSpelling(std::string_view typed) : m_typed(typed), m_ascii(typed)
    {
        // Most texts hold no character with another ASCII form (ASCII itself,
        // "平方米"): then there is nothing to map.
        std::size_t from = 0;
        while (from < typed.size()) {
            if (!IsNonAscii(typed[from])) {
                ++from;
                continue;
            }
            std::size_t next = from;
            if (AsciiFormOf(NextUtf8(typed, next)) != 0) break;
            from = next;
        }
        if (from == typed.size()) return;
        m_converted.reserve(typed.size());
        m_origin.reserve(typed.size() + 1);
        m_converted.assign(typed.substr(0, from));
        for (std::size_t i = 0; i < from; ++i) m_origin.push_back(i);
        for (std::size_t pos = from; pos < typed.size();) {
            const std::size_t start = pos;
            const char32_t c = NextUtf8(typed, pos);
            if (const char ascii = c >= 0x80 ? AsciiFormOf(c) : 0) {
                m_converted.push_back(ascii);
                m_origin.push_back(start);
                continue;
            }
            for (std::size_t i = start; i < pos; ++i) {
                m_converted.push_back(typed[i]);
                m_origin.push_back(i);
            }
        }
        m_origin.push_back(typed.size());
        m_ascii = m_converted;
    }
    TypedSpelling(const TypedSpelling&) = delete;
    TypedSpelling& operator=(const TypedSpelling&) = delete;

    std::string_view Ascii() const { return m_ascii; }
    // Where the character at `at` of the ASCII form was typed.
    std::size_t TypedAt(std::size_t at) const { return m_origin.empty() ? at : m_origin[at]; }
    // What was typed for `part`, a piece of the ASCII form; any other text
    // (a word of a reason) as it stands.
    std::string_view Typed(std::string_view part) const
    {
        const std::less<const char*> before;
        const char* base = m_ascii.data();
        if (m_origin.empty() || before(part.data(), base) || before(base + m_ascii.size(), part.data() + part.size()))
            return part;
        const std::size_t begin = TypedAt(static_cast<std::size_t>(part.data() - base));
        return m_typed.substr(begin, TypedAt(static_cast<std::size_t>(part.data() - base) + part.size()) - begin);
    }

private:
    std::string_view m_typed;
    std::string_view m_ascii;
    std::string m_converted;
    std::vector<std::size_t> m_origin;  // empty: typed in ASCII
};

struct Token {
    enum Kind { End, Number, Word, Operator, Open, Close, Comma, Other } kind = End;
    std::size_t begin = 0;
    std::string_view text;
};

// The length of the operator at the start of `text` (two characters for
// "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=" and ":="), 0 when it begins
// with none; which of them may stand in a typed amount the reader decides.
std::size_t OperatorLength(std::string_view text)
{
    switch (text[0]) {
    case '=': case '!': case '<': case '>': case '+': case '-': case '*': case '/': case ':':
        return text.size() > 1 && text[1] == '=' ? 2 : 1;
    case '%': case '&': case '|': case '^': case '~': case ';':
        return 1;
    default:
        return 0;
    }
}

bool IsBinary(std::string_view op)
{
    if (op.size() == 2) return op[1] == '=' && (op[0] == '=' || op[0] == '!' || op[0] == '<' || op[0] == '>');
    switch (op[0]) {
    case '+': case '-': case '*': case '/': case '%': case '&': case '|': case '^': case '<': case '>':
        return true;
    default:
        return false;
    }
}

bool IsPrefix(std::string_view op) { return op == "-" || op == "!" || op == "~"; }

bool IsAssignment(std::string_view op)
{
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == ":=";
}

const char* const kNoAssignment = "：格子里的算式只算出一个数值，不能赋值";
const char* const kOneStatement = "“;”：一个格子只写一个算式，不能用“;”分成几句";

// Reads a typed formula by the grammar of an amount, from left to right; the
// first thing outside it is the fault.
class AmountReader {
public:
    AmountReader(const TypedSpelling& spelling, const VarTable& scope)
        : m_spelling(spelling), m_text(spelling.Ascii()), m_scope(scope)
    {
    }

    TypedFormulaCheck Read()
    {
        Advance();
        if (m_token.kind == Token::End) Fail("没有输入算式");
        else if (Amount(Context::Whole) && m_token.kind != Token::End) AfterValue();
        return m_check;
    }

private:
    // What ends the amount being read.
    enum class Context { Whole, Bracket, OneArgument, FirstOfTwo, SecondOfTwo };

    const TypedSpelling& m_spelling;
    std::string_view m_text;  // the ASCII form of what was typed
    const VarTable& m_scope;
    std::size_t m_pos = 0;
    Token m_token;
    int m_depth = 0;
    std::size_t m_signsCheckedTo = 0;  // where the signs checked so far reach
    std::string m_function;  // the function whose arguments are being read
    TypedFormulaCheck m_check;

    // The text from the start of `first` to the end of `last`.
    std::string_view Between(const Token& first, const Token& last) const
    {
        return m_text.substr(first.begin, last.begin + last.text.size() - first.begin);
    }

    // A piece of the text, or a word, quoted and named as the person typed it.
    std::string Q(std::string_view thing) const { return Quoted(m_spelling.Typed(thing)); }
    std::string Name(std::string_view thing) const { return NameOfThing(m_spelling.Typed(thing)); }

    bool Fail(std::string why)
    {
        if (m_check.fault.empty()) m_check.fault = std::move(why);
        return false;
    }

    void Advance()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
        m_token = Token{};
        m_token.begin = m_pos;
        if (m_pos >= m_text.size()) return;
        const char c = m_text[m_pos];
        std::size_t end = m_pos + 1;
        if (IsDigit(c)) {
            m_token.kind = Token::Number;
            end = NumberLiteralEnd(m_text, m_pos);
        } else if (IsLetter(c)) {
            m_token.kind = Token::Word;
            while (end < m_text.size() && IsAlnum(m_text[end])) ++end;
        } else if (c == '(') {
            m_token.kind = Token::Open;
        } else if (c == ')') {
            m_token.kind = Token::Close;
        } else if (c == ',') {
            m_token.kind = Token::Comma;
        } else {
            const std::size_t length = OperatorLength(m_text.substr(m_pos));
            m_token.kind = length > 0 ? Token::Operator : Token::Other;
            end = m_pos + (length > 0 ? length : ThingAt(m_text, m_pos).size());
        }
        m_token.text = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
    }

    // operand (binary-operator operand)*, after `opening` (the "(" or ","
    // that opens it; none for the whole text).
    bool Amount(Context context, std::string_view opening = {})
    {
        std::string_view before = opening;
        for (;;) {
            if (!Operand(before)) return false;
            if (m_token.kind != Token::Operator || !IsBinary(m_token.text)) break;
            before = m_token.text;
            Advance();
        }
        return Ends(context);
    }

    // Whether the token after an amount is what ends it where it stands.
    bool Ends(Context context)
    {
        const auto function = [this] { return Quoted(m_function); };
        switch (context) {
        case Context::Whole:
            return true;  // the caller names what follows
        case Context::Bracket:
        case Context::OneArgument:
        case Context::SecondOfTwo:
            if (m_token.kind == Token::Close) return true;
            if (m_token.kind == Token::End) return Fail("缺少“)”");
            if (m_token.kind == Token::Comma && context == Context::OneArgument)
                return Fail("函数" + function() + "只有一个数值，不能写" + Q(m_token.text));
            return AfterValue();
        case Context::FirstOfTwo:
            if (m_token.kind == Token::Comma) return true;
            if (m_token.kind == Token::Close || m_token.kind == Token::End)
                return Fail("函数" + function() + "要写两个数值，中间用“,”隔开");
            return AfterValue();
        }
        return false;
    }

    // What stands right after a value where an operator or the end belongs.
    bool AfterValue()
    {
        const std::string_view t = m_token.text;
        switch (m_token.kind) {
        case Token::Open:
            return Fail("数值后面不能直接写" + Q(t) + "，括号前缺少运算符");
        case Token::Close:
            return Fail(Q(t) + "前面没有与它成对的“(”");
        case Token::Operator:
            if (t == ";") return Fail(kOneStatement);
            if (IsAssignment(t)) return Fail(Q(t) + kNoAssignment);
            if (IsPrefix(t)) return Fail(Q(t) + "要写在数值前面，不能写在数值后面");
            return Fail("算式里不能写" + Q(t));
        default:
            return Fail("数值后面不能直接写" + Name(t));
        }
    }

    // One value: a number, a name, a function, a bracket, or a sign before
    // one. `before` is what precedes it: an operator, "(", "," or nothing.
    bool Operand(std::string_view before)
    {
        // Signs before a value, as many as are written.
        while (m_token.kind == Token::Operator && IsPrefix(m_token.text)) {
            if (m_token.text == "-" && !SignCoversItsValue()) return false;
            before = m_token.text;
            Advance();
        }
        const bool afterOperator = !before.empty() && before != "(" && before != ",";
        const auto lacking = [this, before] { return Q(before) + "后面缺少数值"; };
        const std::string_view t = m_token.text;
        switch (m_token.kind) {
        case Token::End:
            if (afterOperator) return Fail(lacking());
            return Fail(Q(before) + (before == "(" ? "后面缺少数值和“)”" : "后面缺少数值"));
        case Token::Number:
            return Number();
        case Token::Word:
            return Word();
        case Token::Open: {
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            const Token open = m_token;
            Advance();
            if (m_token.kind == Token::Close) return Fail(Q(Between(open, m_token)) + "中没有数值");
            if (!Amount(Context::Bracket, open.text)) return false;
            --m_depth;
            Advance();
            return true;
        }
        case Token::Close:
        case Token::Comma:
            if (afterOperator) return Fail(lacking());
            if (m_token.kind == Token::Close)
                return Fail(before == "," ? Q(before) + "后面缺少数值" : Q(t) + "前面没有与它成对的“(”");
            return Fail(Q(t) + "前面缺少数值");
        case Token::Operator:
            if (IsBinary(t)) return Fail(afterOperator ? lacking() : Q(t) + "前面缺少数值");
            if (t == ";") return Fail(kOneStatement);
            if (t == "=" && m_token.begin == m_text.find_first_not_of(' ')) return Fail("算式前不必写“=”");
            if (IsAssignment(t)) return Fail(Q(t) + kNoAssignment);
            return Fail("算式里不能写" + Q(t));
        case Token::Other:
            if (t == "." && m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                const std::string_view fraction = m_text.substr(m_token.begin, 1 + ThingAt(m_text, m_pos).size());
                return Fail(Q(fraction) + "要写成“0" + std::string(m_spelling.Typed(fraction)) + "”");
            }
            return Fail("算式里不能写" + Name(t));
        }
        return false;
    }

    bool Number()
    {
        const std::string_view literal = m_token.text;
        const std::size_t decimal = DecimalLength(literal);
        if (decimal < literal.size() && !HexOrBinaryLiteral(literal)) {
            // "12abc", "3..5": the number stops where the evaluator would
            // read on.
            return Fail("数值后面不能直接写" + Name(ThingAt(m_text, m_token.begin + decimal)));
        }
        // Only an exponent or hundreds of digits reach beyond what a double holds.
        const bool farReaching =
            literal.size() > 300 || std::any_of(literal.begin(), literal.end(), [](char c) { return c == 'e' || c == 'E'; });
        if (decimal == literal.size() && farReaching && !ReadWholeNumber(literal, nullptr))
            return Fail(Q(literal) + "超出了数值的范围");
        Advance();
        return true;
    }

    // Where the two characters after a name stand, blanks left out, as the
    // evaluator looks at them (npos where the text ends first): a "=" there
    // makes the name a target of an assignment.
    std::array<std::size_t, 2> NextTwo() const
    {
        std::array<std::size_t, 2> at{std::string_view::npos, std::string_view::npos};
        std::size_t found = 0;
        for (std::size_t i = m_pos; i < m_text.size() && found < 2; ++i)
            if (m_text[i] != ' ') at[found++] = i;
        return at;
    }

    // A "-" before a number is applied by the evaluator at once, to that
    // number alone, and a bracket between them opens no group of its own
    // ("-(2+3)": the sign stops at 2, and "+3" is read beyond it, giving 1).
    // True when the sign's value is the number itself ("-2", "-(2)"); else
    // the sign is refused, saying how to write what it should cover.
    bool SignCoversItsValue()
    {
        // A sign inside the run of signs and brackets a sign before it was
        // checked over has the verdict of that one.
        if (m_pos < m_signsCheckedTo) return true;
        std::size_t i = m_pos, opens = 0, firstOpen = 0;
        for (; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '(') {
                if (opens++ == 0) firstOpen = i;
            } else if (c != ' ' && c != '-') {
                break;
            }
        }
        m_signsCheckedTo = i;
        if (opens == 0 || i == m_text.size() || !IsDigit(m_text[i])) return true;
        const std::size_t number = i;
        i = NumberLiteralEnd(m_text, i);
        const std::string_view signed_ = m_text.substr(number, i - number);
        for (std::size_t closes = 0; closes < opens && i < m_text.size(); ++i) {
            if (m_text[i] == ')') ++closes;
            else if (m_text[i] != ' ') break;
            if (closes == opens) return true;
        }
        if (i == m_text.size()) return true;  // an unclosed bracket is named as such
        // The bracket as typed, up to its own ")".
        std::size_t end = firstOpen, depth = 0;
        for (; end < m_text.size(); ++end) {
            if (m_text[end] == '(') ++depth;
            else if (m_text[end] == ')' && --depth == 0) break;
        }
        const std::size_t bracketEnd = std::min(end + 1, m_text.size());
        const std::string bracket(m_spelling.Typed(m_text.substr(firstOpen, bracketEnd - firstOpen)));
        const bool first = m_token.begin == m_text.find_first_not_of(' ');
        return Fail(Q(m_token.text) + "：按计算规则，负号只作用于紧跟它的数值" + Q(signed_) +
                    "，不作用于整个括号；请写成“" + (first ? "0-" + bracket : "(0-" + bracket + ")") + "”");
    }

    bool Word()
    {
        const std::string_view name = m_token.text;
        switch (BuiltInFunctionKind(name)) {
        case FunctionKind::Switch:
            return Fail(Q(name) + "不是计算数值的函数");
        case FunctionKind::OneFigure:
        case FunctionKind::TwoFigures: {
            const bool two = BuiltInFunctionKind(name) == FunctionKind::TwoFigures;
            Advance();
            if (m_token.kind != Token::Open) return Fail("函数" + Q(name) + "后面要写“(”");
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            const Token open = m_token;
            Advance();
            if (m_token.kind == Token::Close)
                return Fail("函数" + Q(name) + "的" + Q(Between(open, m_token)) + "中没有数值");
            const std::string outer = std::move(m_function);
            m_function = std::string(m_spelling.Typed(name));
            if (two) {
                if (!Amount(Context::FirstOfTwo, open.text)) return false;
                const std::string_view comma = m_token.text;
                Advance();
                if (!Amount(Context::SecondOfTwo, comma)) return false;
            } else if (!Amount(Context::OneArgument, open.text)) {
                return false;
            }
            m_function = outer;
            --m_depth;
            Advance();
            return true;
        }
        case FunctionKind::None:
            break;
        }
        // A word that begins with "m" is the evaluator's status command.
        const bool defined =
            name[0] != 'm' && (m_scope.find(name) != m_scope.end() || name == "pi" || name == "e");
        if (!defined) {
            m_check.unknownName = std::string(name);
            return Fail(Q(name) + "不是这里可以引用的名称");
        }
        const auto [one, two] = NextTwo();
        const auto is = [this](std::size_t at, char c) { return at != std::string_view::npos && m_text[at] == c; };
        if (is(one, '=') || is(two, '=')) {
            const std::string_view op = m_text.substr(one, is(one, '=') ? 1 : two - one + 1);
            // "+ =" reads as "+=" to the evaluator.
            std::string joined{m_text[one]};
            if (!is(one, '=')) joined.push_back('=');
            if (IsAssignment(joined)) return Fail(Q(op) + kNoAssignment);
            return Fail(Q(m_text.substr(m_token.begin, two - m_token.begin + 1)) +
                        "：名称后紧跟“=”时会被当作赋值的对象，读不出它的数值；比较时请把名称写在右边");
        }
        Advance();
        return true;
    }
};

}  // namespace

TypedFormulaCheck CheckTypedFormula(std::string_view formula, const VarTable& scope)
{
    const TypedSpelling spelling(formula);
    return AmountReader(spelling, scope).Read();
}

namespace {

// Whether `text` at `at` begins with `word`.
bool At(std::string_view text, std::size_t at, std::string_view word) { return text.substr(at).starts_with(word); }

// The unit of an area at `at` (its length; 0 when none): square metres,
// written "m2", "m²", "㎡", "平方米", "平米" or "平方" (an upper-case M too).
std::size_t AreaUnitAt(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == 'm' || text[at] == 'M')) {
        if (At(text, at + 1, "2")) return 2;
        if (At(text, at + 1, "²")) return 1 + std::string_view("²").size();
        return 0;
    }
    for (std::string_view unit : {"㎡", "平方米", "平米", "平方"})
        if (At(text, at, unit)) return unit.size();
    return 0;
}

// A word at `at` that makes the number before it another figure: a count of
// ten thousands, thousands, hundreds or hundred millions ("1.2万"), or a
// unit of area larger than a square metre ("3亩"). Its length, 0 when none.
std::size_t MagnitudeWordAt(std::string_view text, std::size_t at)
{
    for (std::string_view word : {"万", "千", "百", "亿", "萬", "億", "仟", "佰", "平方千米", "平方公里", "公顷", "亩",
                                  "㎢", "km", "KM", "Km"})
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

// A sign of multiplication at `at` followed by a number ("x40", " * 40"):
// the length of the sign, 0 when none.
std::size_t ProductAt(std::string_view text, std::size_t at)
{
    if (at >= text.size() || std::string_view("xX*").find(text[at]) == std::string_view::npos) return 0;
    const std::size_t next = SkipBlanks(text, at + 1);
    const bool number = next < text.size() && (IsDigit(text[next]) ||
                                               (text[next] == '.' && next + 1 < text.size() && IsDigit(text[next + 1])));
    return number ? 1 : 0;
}

}  // namespace

TypedArea ReadTypedArea(std::string_view typed)
{
    TypedArea area;
    const TypedSpelling spelling(typed);
    const std::string_view text = spelling.Ascii();
    const auto named = [&spelling](std::string_view thing) { return NameOfThing(spelling.Typed(thing)); };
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
    // What follows the number: its unit, and then anything as a note
    // ("1200㎡(地上)"); a bracketed unit ("(m2)") or a note in brackets or in
    // words ("1200 地上") in its place. What makes the number another figure
    // is named: a word of magnitude ("1.2万"), a product ("30x40",
    // "30m x 40m"), a number after a blank or sign ("1 000", "1,000").
    // A full stop typed after the number ("1200。") stays as typed.
    std::size_t figureEnd = text[i - 1] == '.' && typed[spelling.TypedAt(i - 1)] != '.' ? i - 1 : i;
    const std::size_t next = SkipBlanks(text, i);
    const auto fault = [&]() -> std::string {
        if (next == text.size()) return {};
        if (const std::size_t word = MagnitudeWordAt(text, next))
            return named(text.substr(next, word)) + "会改变面积的数值：建筑面积请写成以平方米计的数值";
        if (const std::size_t unit = AreaUnitAt(text, next)) {
            figureEnd = next + unit;
            return {};
        }
        std::size_t product = next;
        // "30m x 40m": a length's unit before the sign.
        const std::size_t length = LengthUnitAt(text, next);
        if (length && ProductAt(text, SkipBlanks(text, next + length))) product = SkipBlanks(text, next + length);
        if (ProductAt(text, product))
            return named(text.substr(product, 1)) + "：建筑面积只写一个数值，不能写成乘式，请写出乘得的面积";
        if (text[next] == '(') {
            const std::size_t inside = SkipBlanks(text, next + 1);
            const std::size_t unit = AreaUnitAt(text, inside);
            if (unit && SkipBlanks(text, inside + unit) < text.size() && text[SkipBlanks(text, inside + unit)] == ')')
                return {};
            // A bracket holding a number or a sign would read as a product.
            if (inside < text.size() && (IsDigit(text[inside]) || OperatorLength(text.substr(inside)) > 0 ||
                                         text[inside] == '(' || text[inside] == ')' || text[inside] == '.'))
                return "数值后面的" + named(text.substr(next, 1)) + "里是数值或运算符，读不出一个面积：括号里只写单位或说明文字";
            return {};
        }
        std::size_t after = next;
        if (IsUnitLetter(NextUtf8(text, after), true)) return {};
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

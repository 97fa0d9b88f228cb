#include "model/typed_formula.h"

#include <algorithm>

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
    AmountReader(std::string_view text, const VarTable& scope) : m_text(text), m_scope(scope) {}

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

    std::string_view m_text;
    const VarTable& m_scope;
    std::size_t m_pos = 0;
    Token m_token;
    int m_depth = 0;
    std::string m_function;  // the function whose arguments are being read
    TypedFormulaCheck m_check;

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

    // operand (binary-operator operand)*
    bool Amount(Context context)
    {
        std::string_view before = context == Context::Whole ? std::string_view() : "(";
        if (context == Context::SecondOfTwo) before = ",";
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
                return Fail("函数" + function() + "只有一个数值，不能写“,”");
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
            return Fail("数值后面不能直接写“(”，括号前缺少运算符");
        case Token::Close:
            return Fail("“)”前面没有与它成对的“(”");
        case Token::Operator:
            if (t == ";") return Fail(kOneStatement);
            if (IsAssignment(t)) return Fail(Quoted(t) + kNoAssignment);
            if (IsPrefix(t)) return Fail(Quoted(t) + "要写在数值前面，不能写在数值后面");
            return Fail("算式里不能写" + Quoted(t));
        default:
            return Fail("数值后面不能直接写" + NameOfThing(t));
        }
    }

    // One value: a number, a name, a function, a bracket, or a sign before
    // one. `before` is what precedes it: an operator, "(", "," or nothing.
    bool Operand(std::string_view before)
    {
        // Signs before a value, as many as are written.
        while (m_token.kind == Token::Operator && IsPrefix(m_token.text)) {
            before = m_token.text;
            Advance();
        }
        const bool afterOperator = !before.empty() && before != "(" && before != ",";
        const auto lacking = [before] { return Quoted(before) + "后面缺少数值"; };
        const std::string_view t = m_token.text;
        switch (m_token.kind) {
        case Token::End:
            if (afterOperator) return Fail(lacking());
            return Fail(before == "(" ? "“(”后面缺少数值和“)”" : "“,”后面缺少数值");
        case Token::Number:
            return Number();
        case Token::Word:
            return Word();
        case Token::Open: {
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            Advance();
            if (m_token.kind == Token::Close) return Fail("“()”中没有数值");
            if (!Amount(Context::Bracket)) return false;
            --m_depth;
            Advance();
            return true;
        }
        case Token::Close:
        case Token::Comma:
            if (afterOperator) return Fail(lacking());
            if (m_token.kind == Token::Close) return Fail(before == "," ? "“,”后面缺少数值" : "“)”前面没有与它成对的“(”");
            return Fail("“,”前面缺少数值");
        case Token::Operator:
            if (IsBinary(t)) return Fail(afterOperator ? lacking() : Quoted(t) + "前面缺少数值");
            if (t == ";") return Fail(kOneStatement);
            if (t == "=" && m_token.begin == m_text.find_first_not_of(' ')) return Fail("算式前不必写“=”");
            if (IsAssignment(t)) return Fail(Quoted(t) + kNoAssignment);
            return Fail("算式里不能写" + Quoted(t));
        case Token::Other:
            if (t == "." && m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                return Fail("“." + std::string(ThingAt(m_text, m_pos)) + "”要写成“0." +
                            std::string(ThingAt(m_text, m_pos)) + "”");
            return Fail("算式里不能写" + NameOfThing(t));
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
            return Fail("数值后面不能直接写" + NameOfThing(ThingAt(m_text, m_token.begin + decimal)));
        }
        // Only an exponent or hundreds of digits reach beyond what a double holds.
        const bool farReaching =
            literal.size() > 300 || std::any_of(literal.begin(), literal.end(), [](char c) { return c == 'e' || c == 'E'; });
        if (decimal == literal.size() && farReaching && !ReadWholeNumber(literal, nullptr))
            return Fail(Quoted(literal) + "超出了数值的范围");
        Advance();
        return true;
    }

    // The two characters after a name, blanks left out, as the evaluator
    // looks at them: a "=" there makes the name a target of an assignment.
    std::string NextTwo() const
    {
        std::string two;
        for (std::size_t i = m_pos; i < m_text.size() && two.size() < 2; ++i)
            if (m_text[i] != ' ') two.push_back(m_text[i]);
        return two;
    }

    bool Word()
    {
        const std::string_view name = m_token.text;
        switch (BuiltInFunctionKind(name)) {
        case FunctionKind::Switch:
            return Fail(Quoted(name) + "不是计算数值的函数");
        case FunctionKind::OneFigure:
        case FunctionKind::TwoFigures: {
            const bool two = BuiltInFunctionKind(name) == FunctionKind::TwoFigures;
            Advance();
            if (m_token.kind != Token::Open) return Fail("函数" + Quoted(name) + "后面要写“(”");
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            Advance();
            if (m_token.kind == Token::Close) return Fail("函数" + Quoted(name) + "的“()”中没有数值");
            const std::string outer = std::move(m_function);
            m_function = std::string(name);
            if (two) {
                if (!Amount(Context::FirstOfTwo)) return false;
                Advance();
                if (!Amount(Context::SecondOfTwo)) return false;
            } else if (!Amount(Context::OneArgument)) {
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
            return Fail(Quoted(name) + "不是这里可以引用的名称");
        }
        const std::string next = NextTwo();
        if (next.size() >= 1 && (next[0] == '=' || (next.size() == 2 && next[1] == '='))) {
            const std::string_view op = next[0] == '=' ? std::string_view("=") : std::string_view(next);
            if (IsAssignment(op)) return Fail(Quoted(op) + kNoAssignment);
            return Fail(Quoted(std::string(name) + next) + "：名称后紧跟“=”时会被当作赋值的对象，读不出它的数值；比较时请把名称写在右边");
        }
        Advance();
        return true;
    }
};

}  // namespace

TypedFormulaCheck CheckTypedFormula(std::string_view formula, const VarTable& scope)
{
    return AmountReader(formula, scope).Read();
}

std::string AreaTextFault(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return {};
    const std::size_t start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    const std::size_t digits = DecimalLength(text.substr(i));
    if (digits == 0) {
        const std::size_t at = i < text.size() ? i : start;
        return "建筑面积要以数值开头，不能以" + NameOfThing(ThingAt(text, at)) + "开头";
    }
    i += digits;
    if (!ParseNumberField(text.substr(start, i - start), nullptr))
        return Quoted(text.substr(start, i - start)) + "超出了建筑面积的范围";
    // A unit may follow: letters, and digits after them ("m2", "平方米").
    while (i < text.size() && text[i] == ' ') ++i;
    for (bool first = true; i < text.size(); first = false) {
        std::size_t next = i;
        const char32_t c = NextUtf8(text, next);
        if (IsUnitLetter(c, first) || (!first && (IsDigit(text[i]) || text[i] == ' '))) {
            i = next;
            continue;
        }
        // Within a unit the character is named; right after the number, a
        // word of ASCII letters and digits, or the signs beyond ASCII up to
        // the next letter ("……").
        std::size_t end = next;
        if (first && !IsNonAscii(text[i])) end = i + ThingAt(text, i).size();
        else if (first)
            while (end < text.size() && IsNonAscii(text[end])) {
                std::size_t after = end;
                if (IsUnitLetter(NextUtf8(text, after), false)) break;
                end = after;
            }
        return "数值后面只能写单位，不能写" + NameOfThing(text.substr(i, end - i));
    }
    return {};
}

#include "model/typed_formula.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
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

// What a typed amount is read as, token by token, for the model of its
// grouping below.
struct ReadToken {
    Token::Kind kind = Token::End;
    std::string_view text;
    std::size_t begin = 0;
    bool sign = false;      // a sign before a value ("-", "!", "~")
    bool function = false;  // a function's name
    std::size_t last = 0;   // of a sign: the index of the last token of its value
};

// Figures as their grouping makes them, so that two ways of working out one
// text compare equal exactly when they give one figure for every value of
// its names: a figure is a sum of signed terms, a term a product of factors
// each multiplied or divided, a factor a number or name of the text, a sum
// of more than one term, or an operation that is no sum or product. Terms
// and factors keep the order they are written in.
class Grouping {
public:
    static constexpr int kNothing = 0;

    // Ready for another text; what the last one used is kept for it.
    void Clear()
    {
        // What a long text took is given back rather than cleared each time.
        if (m_slots.size() > kKeptSlots) *this = Grouping();
        m_pool.assign(1, kSum);  // the figure kNothing: a sum of no terms
        m_items.assign(1, {0, 1});
        m_values.assign(1, kNotConstant);
        std::fill(m_slots.begin(), m_slots.end(), 0);
        m_work = 0;
    }

    int Leaf(long token)
    {
        if (Overrun()) return kNothing;
        m_scratch.assign(1, token);
        return FromAtom(Intern(kLeaf));
    }
    // A figure of numbers alone is one constant, whichever way it was
    // worked out: the text's numbers give it, not its grouping.
    int Constant(double value)
    {
        if (Overrun()) return kNothing;
        m_terms.clear();
        m_terms.push_back(ConstantTerm(value));
        m_scratch = m_terms;
        return Intern(kSum, value);
    }
    // The value of a figure of numbers alone; NaN for any other.
    double ValueOf(int a) const { return m_values[static_cast<std::size_t>(a)]; }
    int Other(long code, std::initializer_list<int> figures)
    {
        if (Overrun()) return kNothing;
        m_scratch.assign(1, code);
        m_scratch.insert(m_scratch.end(), figures.begin(), figures.end());
        return FromAtom(Intern(kOther));
    }
    // A sum keeps its terms in order, those of numbers alone added into one
    // constant term written first.
    int Add(int a, int b, int sign)
    {
        if (Overrun()) return kNothing;
        double constant = 0;
        bool anyConstant = false;
        m_terms.clear();
        const auto terms = [&](int figure, int times) {
            for (long t : Body(figure)) {
                const double v = ValueOf(static_cast<int>(std::labs(t)));
                if (std::isnan(v)) {
                    m_terms.push_back(times * t);
                } else {
                    anyConstant = true;
                    constant += (t < 0 ? -times : times) * v;
                }
            }
        };
        terms(a, 1);
        terms(b, sign);
        const bool allConstant = anyConstant && m_terms.empty();
        if (anyConstant) m_terms.insert(m_terms.begin(), ConstantTerm(constant));
        m_scratch = m_terms;
        return Intern(kSum, allConstant ? constant : kNotConstant);
    }
    int Negate(int a)
    {
        if (Overrun()) return kNothing;
        m_scratch.clear();
        for (long t : Body(a)) m_scratch.push_back(-t);
        return Intern(kSum, -ValueOf(a));
    }
    // A product keeps its factors in order, those of numbers alone
    // multiplied into one constant factor written first.
    int Multiply(int a, int b, int power)
    {
        if (Overrun()) return kNothing;
        const double va = ValueOf(a), vb = ValueOf(b);
        if (!std::isnan(va) && !std::isnan(vb)) return Constant(power > 0 ? va * vb : va / vb);
        // A sum of more than one term is one factor.
        const long groupA = std::isnan(va) && Body(a).size() != 1 ? Group(a) : 0;
        const long groupB = std::isnan(vb) && Body(b).size() != 1 ? Group(b) : 0;
        long sign = 1;
        double constant = 1;
        bool anyConstant = false;
        m_terms.clear();
        const auto factors = [&](int figure, long group, int times) {
            if (group != 0) {
                m_terms.push_back(times * group);
                return;
            }
            const double v = ValueOf(figure);
            if (!std::isnan(v)) {
                anyConstant = true;
                constant = times > 0 ? constant * v : constant / v;
                return;
            }
            const long term = Body(figure)[0];
            if (term < 0) sign = -sign;
            for (long f : Body(static_cast<int>(std::labs(term)))) {
                const double c = ValueOf(static_cast<int>(std::labs(f)));
                if (std::isnan(c)) {
                    m_terms.push_back(times * f);
                } else {
                    anyConstant = true;
                    constant = times > 0 ? constant * c : constant / c;
                }
            }
        };
        factors(a, groupA, 1);
        factors(b, groupB, power);
        if (anyConstant && constant < 0) {
            sign = -sign;
            constant = -constant;
        }
        if (anyConstant && constant != 1) m_terms.insert(m_terms.begin(), ConstantAtom(constant));
        m_scratch = m_terms;
        const long product = Intern(kProduct);
        m_scratch.assign(1, sign * product);
        return Intern(kSum);
    }
    // |a|: a figure that is never below 0 as it stands; of one term, the
    // product of |...| of each factor, those never below 0 as they are, so
    // that the evaluator's "abs" of part of a product gives what the whole
    // would.
    int Abs(int a, long code)
    {
        if (Overrun()) return kNothing;
        m_absCode = code;
        if (NonNegative(a)) return a;
        if (Body(a).size() != 1) {
            m_scratch.assign({code, a, kNothing});
            return FromAtom(Intern(kOther));
        }
        const std::span<const long> body = Body(static_cast<int>(std::labs(Body(a)[0])));
        std::vector<long> factors(body.begin(), body.end());
        for (long& f : factors) {
            const long atom = std::labs(f);
            if (NonNegativeFactor(atom)) continue;
            const auto [start, length] = m_items[static_cast<std::size_t>(atom)];
            const int figure = m_pool[start] == kGroup ? static_cast<int>(m_pool[start + 1]) : FromAtom(static_cast<int>(atom));
            m_scratch.assign({code, figure, kNothing});
            const long abs = Intern(kOther);
            f = f < 0 ? -abs : abs;
        }
        m_scratch = factors;
        m_scratch.assign(1, Intern(kProduct));
        return Intern(kSum);
    }
    // Whether a figure is one term with a minus ("-a", "-a*b").
    bool IsNegated(int a) const { return Body(a).size() == 1 && Body(a)[0] < 0; }
    // Past this much work the text is no amount anyone types.
    bool Overrun() const { return m_work > kMostWork; }

private:
    // What an item is: an atom (a number or name of the text, an operation
    // of figures, a sum as one factor), a product or a sum.
    enum Tag : long { kLeaf = 1, kOther, kGroup, kProduct, kSum, kConstant };
    static constexpr double kNotConstant = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> m_values = std::vector<double>(1, kNotConstant);  // of each item: its value when of numbers alone
    std::vector<long> m_terms;  // the terms or factors being gathered
    long m_absCode = -1;  // the code of "abs" among the operations
    static constexpr std::size_t kMostWork = 4'000'000;
    static constexpr std::size_t kKeptSlots = 4096;
    // Every item as its tag and body, one after another.
    std::vector<long> m_pool;
    std::vector<std::pair<std::size_t, std::size_t>> m_items;  // where each item lies in the pool
    std::vector<int> m_slots;  // the items by the hash of their contents; 0 empty
    std::vector<long> m_scratch;  // the body of the item being made
    std::size_t m_work = 0;

    std::span<const long> Body(int id) const
    {
        const auto [start, length] = m_items[static_cast<std::size_t>(id)];
        return {m_pool.data() + start + 1, length - 1};
    }
    // Constants are told apart by their first forty bits, about twelve
    // digits, so that the order of working out a sum or product of numbers
    // makes no difference.
    static long Key(double value)
    {
        if (std::isnan(value)) return 1;
        if (value == 0 || std::isinf(value)) return std::bit_cast<long>(value == 0 ? 0.0 : value);
        constexpr std::uint64_t kDropped = 12;
        const auto bits = std::bit_cast<std::uint64_t>(value);
        return static_cast<long>((bits + (std::uint64_t{1} << (kDropped - 1))) & ~((std::uint64_t{1} << kDropped) - 1));
    }
    long ConstantAtom(double magnitude)
    {
        m_scratch.assign(1, Key(magnitude));
        return Intern(kConstant, magnitude);
    }
    long ConstantTerm(double value)
    {
        const double magnitude = std::fabs(value);
        m_scratch.assign(1, ConstantAtom(magnitude));
        const long product = Intern(kProduct, magnitude);
        return value < 0 ? -product : product;
    }
    // Whether a figure is never below 0: a sum of terms without a minus,
    // each a product of constants, |...| and such sums.
    bool NonNegative(int a) const
    {
        for (long t : Body(a)) {
            if (t < 0) return false;
            for (long f : Body(static_cast<int>(t)))
                if (!NonNegativeFactor(std::labs(f))) return false;
        }
        return !Body(a).empty();
    }
    bool NonNegativeFactor(long atom) const
    {
        const std::size_t start = m_items[static_cast<std::size_t>(atom)].first;
        const long tag = m_pool[start];
        if (tag == kConstant) return true;
        if (tag == kOther) return m_pool[start + 1] == m_absCode;
        return tag == kGroup && NonNegative(static_cast<int>(m_pool[start + 1]));
    }
    long Group(int a)
    {
        m_scratch.assign(1, a);
        return Intern(kGroup);
    }
    int FromAtom(int atom)
    {
        m_scratch.assign(1, atom);
        m_scratch.assign(1, Intern(kProduct));
        return Intern(kSum);
    }
    static std::size_t Hash(long tag, std::span<const long> body)
    {
        std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(tag);
        for (long v : body) h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
        h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
        return static_cast<std::size_t>(h ^ (h >> 33));
    }
    bool Holds(int id, long tag, std::span<const long> body) const
    {
        const auto [start, length] = m_items[static_cast<std::size_t>(id)];
        return m_pool[start] == tag && length == body.size() + 1 &&
               std::equal(body.begin(), body.end(), m_pool.begin() + static_cast<std::ptrdiff_t>(start) + 1);
    }
    // The item of `tag` whose body is the scratch, made when new.
    int Intern(long tag, double value = kNotConstant)
    {
        m_work += m_scratch.size() + 1;
        if (m_work > kMostWork) return kNothing;
        if (m_items.size() * 2 >= m_slots.size()) Grow();
        const std::span<const long> body(m_scratch);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = Hash(tag, body) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == 0) {
                m_slots[at] = static_cast<int>(m_items.size());
                m_items.push_back({m_pool.size(), body.size() + 1});
                m_values.push_back(value);
                m_pool.push_back(tag);
                m_pool.insert(m_pool.end(), body.begin(), body.end());
                return m_slots[at];
            }
            if (Holds(m_slots[at], tag, body)) return m_slots[at];
        }
    }
    void Grow()
    {
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t id = 1; id < m_items.size(); ++id) {
            const auto [start, length] = m_items[id];
            const std::span<const long> body(m_pool.data() + start + 1, length - 1);
            std::size_t at = Hash(m_pool[start], body) & mask;
            while (m_slots[at] != 0) at = (at + 1) & mask;
            m_slots[at] = static_cast<int>(id);
        }
    }
};

// What the evaluator's operator stack holds, as far as grouping goes.
enum StackCode : long {
    kEmpty = 0, kStopMark, kNegate, kNot, kBitNot,
    kAdd = 100, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kLess, kGreater, kEqual, kNotEqual, kLessEqual, kGreaterEqual,
    kAbsFunction = 999,  // "abs" wherever it stands
    kFunctionAt = 1000,  // plus the index of the function's name
};

long BinaryCode(std::string_view op)
{
    static constexpr std::pair<std::string_view, long> kCodes[] = {
        {"+", kAdd},  {"-", kSub},     {"*", kMul},       {"/", kDiv},         {"%", kMod},
        {"&", kAnd},  {"|", kOr},      {"^", kXor},       {"<", kLess},        {">", kGreater},
        {"==", kEqual}, {"!=", kNotEqual}, {"<=", kLessEqual}, {">=", kGreaterEqual}};
    for (const auto& [text, code] : kCodes)
        if (text == op) return code;
    return kEmpty;
}

// An operation applied with `below` under it on the stack: the evaluator
// works a run from its right end, so a "+" or "-" under a "-" (a "*" or "/"
// under a "/") is turned round.
long AsApplied(long op, long below)
{
    if (below == kSub && (op == kAdd || op == kSub)) return op == kAdd ? kSub : kAdd;
    if (below == kDiv && (op == kMul || op == kDiv)) return op == kMul ? kDiv : kMul;
    return op;
}

int Apply(Grouping& g, long op, int left, int right)
{
    switch (op) {
    case kAdd: return g.Add(left, right, 1);
    case kSub: return g.Add(left, right, -1);
    case kMul: return g.Multiply(left, right, 1);
    case kDiv: return g.Multiply(left, right, -1);
    case kMod:
        // The remainder of a negated figure is the negated remainder.
        if (g.IsNegated(left)) return g.Negate(g.Other(op, {g.Negate(left), right}));
        return g.Other(op, {left, right});
    default: return g.Other(op, {left, right});
    }
}

// A number of the text: a decimal one as the constant it is.
int NumberFigure(Grouping& g, const std::vector<ReadToken>& tokens, std::size_t at)
{
    double value = 0;
    if (tokens[at].kind == Token::Number && ReadWholeNumber(tokens[at].text, &value)) return g.Constant(value);
    return g.Leaf(static_cast<long>(at));
}

// A function of figures; of numbers alone, the functions whose value a
// grouping may make by chance ("abs") give their value.
int FunctionFigure(Grouping& g, const std::vector<ReadToken>& tokens, std::size_t at, int one, int two)
{
    std::string name(tokens[at].text);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return IsLetter(c) ? static_cast<char>(c | 0x20) : c; });
    const double v = g.ValueOf(one);
    if (!std::isnan(v)) {
        if (name == "abs") return g.Constant(std::fabs(v));
        if (name == "sqr") return g.Constant(v * v);
        if (name == "cube") return g.Constant(v * v * v);
        if (name == "pow" && !std::isnan(g.ValueOf(two))) return g.Constant(std::pow(v, g.ValueOf(two)));
    }
    if (name == "abs") return g.Abs(one, kAbsFunction);
    return g.Other(kFunctionAt + static_cast<long>(at), {one, two});
}

// The figure a typed amount is meant to give: a sign applies to the value
// right after it; "*" and "/" bind before the other operators, which the
// evaluator works from the right of a run ("1+2<3" is 1+(2<3)).
class WrittenGrouping {
public:
    WrittenGrouping(const std::vector<ReadToken>& tokens, Grouping& g) : m_tokens(tokens), m_g(g) {}

private:
    const std::vector<ReadToken>& m_tokens;
    Grouping& m_g;

public:
    int Figure()
    {
        std::size_t at = 0;
        return Amount(at);
    }
    // What each sign "-" applies to, by the index of the sign (-1: no sign).
    std::vector<int> signed_ = std::vector<int>(m_tokens.size(), -1);

private:
    bool IsBinaryAt(std::size_t at) const
    {
        return at < m_tokens.size() && m_tokens[at].kind == Token::Operator && !m_tokens[at].sign;
    }
    int Amount(std::size_t& at)
    {
        std::vector<int> runs;
        std::vector<long> ops;
        runs.reserve(m_tokens.size() - at);
        ops.reserve(m_tokens.size() - at);
        runs.push_back(Operand(at));
        while (IsBinaryAt(at)) {
            const long op = BinaryCode(m_tokens[at++].text);
            const int next = Operand(at);
            if (op == kMul || op == kDiv) runs.back() = Apply(m_g, op, runs.back(), next);
            else {
                ops.push_back(op);
                runs.push_back(next);
            }
        }
        int figure = runs.back();
        for (std::size_t k = ops.size(); k-- > 0;)
            figure = Apply(m_g, AsApplied(ops[k], k > 0 ? ops[k - 1] : kStopMark), runs[k], figure);
        return figure;
    }
    int Operand(std::size_t& at)
    {
        const std::size_t signs = at;
        while (m_tokens[at].sign) ++at;
        const std::size_t first = at;
        int figure = Grouping::kNothing;
        if (m_tokens[at].kind == Token::Open) {
            ++at;
            figure = Amount(at);
            ++at;
        } else if (m_tokens[at].function) {
            at += 2;
            const int one = Amount(at);
            int two = Grouping::kNothing;
            if (m_tokens[at].kind == Token::Comma) two = Amount(++at);
            ++at;
            figure = FunctionFigure(m_g, m_tokens, first, one, two);
        } else if (m_tokens[at].kind == Token::Number) {
            figure = NumberFigure(m_g, m_tokens, at++);
        } else {
            figure = m_g.Leaf(static_cast<long>(at++));
        }
        for (std::size_t s = first; s-- > signs;) {
            const std::string_view sign = m_tokens[s].text;
            if (sign == "-") {
                signed_[s] = figure;
                figure = m_g.Negate(figure);
            } else {
                figure = m_g.Other(sign == "!" ? kNot : kBitNot, {figure});
            }
        }
        return figure;
    }
};

// The figure the evaluator gives: its operator stack run over the tokens.
// A "(" after an operator puts a stop on the stack, a function a stop and
// itself; a ")" works the stack down to the nearest stop and takes that stop
// away, whichever bracket it belonged to. An operator other than "*" and "/"
// that follows a "*" or "/" first has a ")" read before it; so has a number
// right after a "-" sign, which closes at once.
class EvaluatorGrouping {
public:
    EvaluatorGrouping(const std::vector<ReadToken>& tokens, Grouping& g) : m_tokens(tokens), m_g(g) {}

private:
    const std::vector<ReadToken>& m_tokens;
    Grouping& m_g;

public:
    int Figure()
    {
        m_ops.reserve(m_tokens.size() + 1);
        m_values.reserve(m_tokens.size() + 1);
        for (std::size_t at = 0; at < m_tokens.size() && !m_g.Overrun(); ++at) Step(at);
        Close();
        return m_values.empty() ? Grouping::kNothing : m_values.back();
    }
    // What each sign "-" was applied to, by the index of the sign (-1: none).
    std::vector<int> signed_ = std::vector<int>(m_tokens.size(), -1);
    // The signs "-" a number right after closed at once.
    std::vector<std::size_t> closedAtOnce;

private:
    struct Op {
        long code;
        std::size_t token;
    };
    std::vector<Op> m_ops;
    std::vector<int> m_values;
    bool m_pushed = false;

    long Top() const { return m_ops.empty() ? kEmpty : m_ops.back().code; }
    static bool IsOperator(long code) { return code >= kAdd && code < kFunctionAt; }
    void Push(int figure)
    {
        m_values.push_back(figure);
        m_pushed = true;
    }
    int Pop()
    {
        if (m_values.empty()) return m_g.Leaf(-1);
        const int figure = m_values.back();
        m_values.pop_back();
        return figure;
    }

    // One token as the evaluator reads it, with the product rule after it.
    void Step(std::size_t at)
    {
        const ReadToken& t = m_tokens[at];
        for (;;) {
            m_pushed = false;
            switch (t.kind) {
            case Token::Number:
                Push(NumberFigure(m_g, m_tokens, at));
                if (Top() == kNegate) {
                    closedAtOnce.push_back(m_ops.back().token);
                    Close();
                    return;
                }
                break;
            case Token::Word:
                if (t.function) {
                    m_ops.push_back({kStopMark, at});
                    m_ops.push_back({kFunctionAt + static_cast<long>(at), at});
                } else {
                    Push(m_g.Leaf(static_cast<long>(at)));
                }
                break;
            case Token::Open:
                if (IsOperator(Top())) m_ops.push_back({kStopMark, at});
                break;
            case Token::Close:
                Reduce();
                break;
            case Token::Operator:
                if (!t.sign) m_ops.push_back({BinaryCode(t.text), at});
                else m_ops.push_back({t.text == "-" ? kNegate : t.text == "!" ? kNot : kBitNot, at});
                break;
            default:
                break;
            }
            if (!ProductRule()) return;
            Close();  // read in place of the character before; then this one again
            if (m_g.Overrun()) return;
        }
    }
    void Close()
    {
        for (;;) {
            m_pushed = false;
            Reduce();
            if (!ProductRule()) return;
            if (m_g.Overrun()) return;
        }
    }
    // An operator other than "*" and "/" on a "*" or "/", after a token that
    // gave no value: it is dropped and a ")" is read before the token.
    bool ProductRule()
    {
        const long top = Top();
        if (m_pushed || !IsOperator(top) || top == kMul || top == kDiv) return false;
        const Op dropped = m_ops.back();
        m_ops.pop_back();
        if (Top() == kMul || Top() == kDiv) return true;
        m_ops.push_back(dropped);
        return false;
    }
    void Reduce()
    {
        for (;;) {
            Op op{kEmpty, 0};
            if (!m_ops.empty()) {
                op = m_ops.back();
                m_ops.pop_back();
            }
            const long below = m_ops.empty() ? kStopMark : m_ops.back().code;
            if (IsOperator(op.code)) {
                const int right = Pop();
                const int left = Pop();
                Push(Apply(m_g, AsApplied(op.code, below), left, right));
            } else if (op.code == kNegate) {
                const int figure = Pop();
                if (signed_[op.token] < 0) signed_[op.token] = figure;
                Push(m_g.Negate(figure));
            } else if (op.code == kNot || op.code == kBitNot) {
                Push(m_g.Other(op.code, {Pop()}));
            } else if (op.code >= kFunctionAt) {
                const bool two = BuiltInFunctionKind(m_tokens[op.token].text) == FunctionKind::TwoFigures;
                const int second = two ? Pop() : Grouping::kNothing;
                const int first = Pop();
                Push(FunctionFigure(m_g, m_tokens, op.token, first, second));
            }
            if (below == kStopMark) {
                if (!m_ops.empty()) m_ops.pop_back();
                return;
            }
        }
    }
};

const char* const kNoAssignment = "：格子里的算式只算出一个数值，不能赋值";
const char* const kOneStatement = "“;”：一个格子只写一个算式，不能用“;”分成几句";

// Reads a typed formula by the grammar of an amount, from left to right; the
// first thing outside it is the fault.
class AmountReader {
public:
    AmountReader(const TypedSpelling& spelling, const VarTable& scope)
        : m_spelling(spelling), m_text(spelling.Ascii()), m_scope(scope)
    {
        if (m_recording) m_tokens.reserve(std::min<std::size_t>(m_text.size(), 64));
    }

    TypedFormulaCheck Read()
    {
        Advance();
        if (m_token.kind == Token::End) Fail("没有输入算式");
        else if (Amount(Context::Whole) && m_token.kind != Token::End) AfterValue();
        else if (m_check.ok() && (m_minusSigns > LeadingSigns() || m_compareAlways || m_bracketed))
            SignsGiveTheWrittenFigure();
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
    // A bracket or a function, or a sign "!" or "~" (which covers what
    // follows it up to where the stack is worked out): the evaluator may
    // work out what stands around it in another order than written.
    bool m_bracketed = m_text.find_first_of("(!~") != std::string_view::npos;
    // What has been read, in order, kept for the grouping of the text when
    // it holds a "-" or a bracket at all.
    bool m_recording = m_bracketed || m_text.find('-') != std::string_view::npos;
    std::vector<ReadToken> m_tokens;
    std::size_t m_minusSigns = 0;
    bool m_compareAlways = false;  // only the verdict is asked for, of a way to write a sign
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
        if (m_recording) m_tokens.push_back({m_token.kind, m_token.text, m_token.begin});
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
        const std::size_t first = m_tokens.size() - 1;  // the token now looked at, when recorded
        std::size_t signs = 0;
        while (m_token.kind == Token::Operator && IsPrefix(m_token.text)) {
            if (m_recording) m_tokens.back().sign = true;
            if (m_token.text == "-") ++m_minusSigns;
            ++signs;
            before = m_token.text;
            Advance();
        }
        if (signs > 0 && m_recording) {
            if (!Primary(before)) return false;
            // The value of each sign ends with the last token read before the
            // one now looked at.
            const std::size_t last = m_tokens.size() - (m_token.kind == Token::End ? 1 : 2);
            for (std::size_t s = first; s < first + signs; ++s) m_tokens[s].last = last;
            return true;
        }
        return Primary(before);
    }

    // A number, a name, a function or a bracket, after `before`.
    bool Primary(std::string_view before)
    {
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

    // A sign "-" gives the figure written only where the evaluator's
    // grouping does: a number right after the sign closes at once and works
    // out everything pending back to the nearest "(", argument or start,
    // taking away the stop of that bracket so that its ")" reaches further
    // out ("3*(-2+1)" is -5, "1-(-2)*3" 9, "-(2+3)" 1); before a name, a
    // function or a bracket the sign waits for everything up to where the
    // stack is worked out ("-GCL+2" is -(GCL+2)). The text is read both ways,
    // as written and as the evaluator's stacks group it; where the figures
    // differ for some value of the names, a sign is refused, saying how to
    // write what it should cover.
    // The signs "-" before a number that begins the text or follows only a
    // product of numbers and names ("-2*3+1", "2*-3+1", "GCL/-2"): closing
    // the number at once works out that product alone, as written, and the
    // rest is read as after any first value. (It takes away the stop of
    // the whole text, which a bracket further on may reach past, so a text
    // holding a bracket is compared whatever its signs.)
    std::size_t LeadingSigns() const
    {
        const auto is = [this](std::size_t at, Token::Kind kind) {
            return at < m_tokens.size() && m_tokens[at].kind == kind && !m_tokens[at].sign && !m_tokens[at].function;
        };
        std::size_t at = 0;
        while ((is(at, Token::Number) || is(at, Token::Word)) && is(at + 1, Token::Operator) &&
               (m_tokens[at + 1].text == "*" || m_tokens[at + 1].text == "/"))
            at += 2;
        std::size_t signs = 0;
        while (at + signs < m_tokens.size() && m_tokens[at + signs].sign && m_tokens[at + signs].text == "-") ++signs;
        return is(at + signs, Token::Number) ? signs : 0;
    }

    void SignsGiveTheWrittenFigure()
    {
        // Kept from text to text for what it has taken; a reading within
        // this one (of the way to write it) clears it when these figures
        // are no longer looked at.
        static thread_local Grouping g;
        g.Clear();
        WrittenGrouping written(m_tokens, g);
        EvaluatorGrouping evaluated(m_tokens, g);
        const int meant = written.Figure();
        const int given = evaluated.Figure();
        if (meant == given && !g.Overrun()) return;
        if (m_compareAlways || m_minusSigns <= LeadingSigns()) {
            // No sign "-" is read otherwise than as after any first value:
            // the brackets or functions are what the evaluator works out in
            // another order.
            const std::size_t from = m_text.find_first_not_of(' ');
            const std::string_view typed = m_text.substr(from, m_text.find_last_not_of(' ') + 1 - from);
            Fail(Q(typed) + "：按计算规则，这个算式不按所写的先后计算，得数与所写的不同");
            return;
        }
        // The signs at fault: those applied to other than their value, then
        // those a number closed at once, then the first one; the first of
        // them whose "0-" gives the figure written is named with it.
        std::vector<std::size_t> signs;
        std::size_t firstSign = m_tokens.size();
        for (std::size_t at = 0; at < m_tokens.size(); ++at) {
            if (written.signed_[at] < 0) continue;
            firstSign = std::min(firstSign, at);
            if (evaluated.signed_[at] != written.signed_[at]) signs.push_back(at);
        }
        std::sort(evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.insert(signs.end(), evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.push_back(firstSign);
        constexpr std::size_t kMostTried = 8;
        std::vector<std::size_t> tried;
        for (const std::size_t sign : signs) {
            if (tried.size() == kMostTried) break;
            if (std::find(tried.begin(), tried.end(), sign) != tried.end()) continue;
            tried.push_back(sign);
            const ReadToken& last = m_tokens[m_tokens[sign].last];
            const std::size_t from = m_tokens[sign + 1].begin, to = last.begin + last.text.size();
            const std::string_view value = m_text.substr(from, to - from);
            // Written first in its bracket, argument or text, "0-" takes the
            // sign's place; elsewhere the difference goes in a bracket.
            const bool first =
                sign == 0 || m_tokens[sign - 1].kind == Token::Open || m_tokens[sign - 1].kind == Token::Comma;
            const auto rewrite = [first](std::string_view v) {
                return first ? "0-" + std::string(v) : "(0-" + std::string(v) + ")";
            };
            const std::string rewritten =
                std::string(m_text.substr(0, m_tokens[sign].begin)).append(rewrite(value)).append(m_text.substr(to));
            const TypedSpelling spelling(rewritten);
            AmountReader again(spelling, m_scope);
            again.m_compareAlways = true;
            if (again.Read().ok()) {
                Fail(SignFault(sign, value) + "；请写成“" + rewrite(m_spelling.Typed(value)) + "”");
                return;
            }
        }
        // No "0-" gives it (a first figure of "pow" is read wrong whatever
        // it holds): the sign is named alone.
        const std::size_t sign = tried.front();
        const ReadToken& last = m_tokens[m_tokens[sign].last];
        const std::size_t from = m_tokens[sign + 1].begin;
        Fail(SignFault(sign, m_text.substr(from, last.begin + last.text.size() - from)));
    }

    std::string SignFault(std::size_t sign, std::string_view value) const
    {
        return Q(m_tokens[sign].text) + "：按计算规则，这个负号与它后面的" + Q(value) +
               "不按所写的先后计算，得数与所写的不同";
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
            if (m_recording) m_tokens.back().function = true;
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
std::size_t SignBeforeFigure(std::string_view text, std::size_t at)
{
    at = SkipBlanks(text, at);
    while (at < text.size() && text[at] == '(') {
        const std::size_t past = PastBracket(text, at);
        if (past == std::string_view::npos) return std::string_view::npos;
        at = SkipBlanks(text, past);
    }
    if (at < text.size() && std::string_view("+-*/%^~xX").find(text[at]) != std::string_view::npos &&
        FigureAfterSign(text, at))
        return at;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == '(') {
            i = PastBracket(text, i);
            if (i == std::string_view::npos) return i;
            --i;
            continue;
        }
        // "x" within a word ("box2") is a letter of it.
        const bool sign = text[i] == '+' || text[i] == '*' ||
                          ((text[i] == 'x' || text[i] == 'X') && (i == 0 || !IsLetter(text[i - 1])));
        if (sign && FigureAfterSign(text, i)) return i;
    }
    return std::string_view::npos;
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
                return named(text.substr(next, word)) + "会改变面积的数值：建筑面积请写成以平方米计的数值";
        std::size_t product = next;
        // "30m x 40m": a length's unit before the sign.
        const std::size_t length = LengthUnitAt(text, next);
        if (length && ProductAt(text, SkipBlanks(text, next + length))) product = SkipBlanks(text, next + length);
        if (ProductAt(text, product)) return arithmetic(product);
        if (unit.length) {
            if (!unit.squareMetres) return notSquareMetres(next, unit.length);
            figureEnd = next + unit.length;
            return arithmetic(SignBeforeFigure(text, next + unit.length));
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
                return arithmetic(SignBeforeFigure(text, close + 1));
            }
            // A bracket holding a number or a sign would read as a product.
            if (inside < text.size() && (IsDigit(text[inside]) || OperatorLength(text.substr(inside)) > 0 ||
                                         text[inside] == '(' || text[inside] == ')' || text[inside] == '.'))
                return "数值后面的" + named(text.substr(next, 1)) + "里是数值或运算符，读不出一个面积：括号里只写单位或说明文字";
            return arithmetic(SignBeforeFigure(text, next));
        }
        std::size_t after = next;
        if (IsUnitLetter(NextUtf8(text, after), true)) return arithmetic(SignBeforeFigure(text, next));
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

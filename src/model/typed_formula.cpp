#include "model/typed_formula.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <unordered_map>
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
    std::string_view TypedText() const { return m_typed; }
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

// What the evaluator's operator stack holds, as far as grouping goes.
enum StackCode : long {
    kEmpty = 0, kStopMark, kNegate, kNot, kBitNot,
    kAdd = 100, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kLess, kGreater, kEqual, kNotEqual, kLessEqual, kGreaterEqual,
    kFunctionAt = 1000,  // plus the index of the function's name
};

bool IsComparison(long code) { return code >= kLess && code <= kGreaterEqual; }
bool IsAbs(std::string_view name)
{
    return name.size() == 3 && (name[0] | 0x20) == 'a' && (name[1] | 0x20) == 'b' && (name[2] | 0x20) == 's';
}
// An operation whose figure steps from one value to another as what it is
// of goes past a point: a comparison, "!", and those of whole numbers.
bool IsStepped(long code)
{
    return IsComparison(code) || code == kMod || code == kAnd || code == kOr || code == kXor || code == kNot ||
           code == kBitNot;
}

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

// Figures worked out by value in several sets of values of the names at
// once: the first set the values the names have here, the others spread over
// both signs and far apart sizes, the same for a name wherever it is
// written. Two ways of working out a text whose figures agree in every set
// are taken to give one figure for every value of its names; a text of
// numbers alone is compared by its value. Every operation is worked out
// as the evaluator works it out, infinite figures too; where a function
// gives no finite figure, the figure stands for its operands alone, so that
// a set is not lost to an undefined figure.
class Probes {
public:
    static constexpr std::size_t kSets = 24;
    using Values = std::array<double, kSets>;
    // Only how large a figure is matters of its size: a float holds it.
    using Sizes = std::array<float, kSets>;
    static float Size(double size)
    {
        return size < std::numeric_limits<float>::max() ? static_cast<float>(size) : std::numeric_limits<float>::max();
    }

    explicit Probes(const VarTable& scope) : m_scope(scope)
    {
        // The figures of a text live in room kept from the texts before, so
        // that a long text does not ask for new memory page by page.
        std::vector<std::vector<Figure>>& kept = Kept();
        if (!kept.empty()) {
            m_figures = std::move(kept.back());
            kept.pop_back();
            m_figures.clear();
        }
    }
    // Room for as many figures as the groupings of `tokens` tokens make.
    void Reserve(std::size_t tokens) { m_figures.reserve(2 * tokens + 8); }
    ~Probes()
    {
        // A text of many thousand figures does not keep its room.
        constexpr std::size_t kMostKept = 1 << 15;
        if (m_figures.capacity() <= kMostKept) Kept().push_back(std::move(m_figures));
    }
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    Values ValuesOf(int figure) const { return Get(figure).value; }

    int Constant(double value)
    {
        Figure f;
        f.value.fill(value);
        f.size.fill(Size(std::fabs(value)));
        return Add(f);
    }
    // A number the evaluator reads in another base ("0x1f", "101b"): one
    // figure, the same wherever it is written.
    int Literal(std::string_view literal) { return Constant(Opaque(NameHash(literal), 0, 0)); }
    int Name(std::string_view name)
    {
        // A name has one figure wherever it is written.
        const auto [made, added] = m_names.try_emplace(name, 0);
        if (!added) return made->second;
        made->second = NewName(name);
        return made->second;
    }
    int NewName(std::string_view name)
    {
        const auto found = m_scope.find(name);
        if (found == m_scope.end() && (name == "pi" || name == "e")) return Constant(name == "pi" ? kPi : std::exp(1.0));
        Figure f;
        const std::uint64_t hash = NameHash(name);
        for (std::size_t k = 0; k < kSets; ++k) {
            double v = 0;
            if (k == 0 && found != m_scope.end()) {
                v = found->second;
            } else {
                const std::uint64_t h = Mix(hash + k * 0x9E3779B97F4A7C15ull);
                // 1 to 10, never a whole number; all positive, then all
                // negative, each in sizes from 1/10000 to a hundred million,
                // then of either sign and any of those sizes.
                const double base = 1 + 9 * (static_cast<double>(h >> 11) / 9007199254740992.0) + 1.0 / 7;
                constexpr double kSizes[] = {1e-4, 1e-2, 1, 1e2, 1e4, 1e6, 1e8};
                constexpr std::size_t kScales = std::size(kSizes);
                const bool negative = k > kScales && (k <= 2 * kScales || ((h >> 3) & 1) != 0);
                const std::size_t scale = k <= 2 * kScales ? (k - 1) % kScales : (h >> 5) % kScales;
                v = (negative ? -base : base) * kSizes[scale];
            }
            f.value[k] = v;
            f.size[k] = Size(std::fabs(v));
        }
        return Add(f);
    }
    // What the evaluator fills in for an operand that is not there.
    int Missing() { return Constant(std::numeric_limits<double>::max()); }

    int Unary(long code, int a)
    {
        // A sign "-" makes no figure of its own: a run of them costs nothing.
        if (code == kNegate) return a ^ 1;
        Figure f;
        const Figure x = Get(a);
        for (std::size_t k = 0; k < kSets; ++k) {
            const double v = x.value[k];
            f.value[k] = code == kNegate ? -v : code == kNot ? (v == 0 ? 1 : 0) : ~Trunc32(v);
            f.size[k] = Size(std::fabs(f.value[k]));
        }
        return Add(f);
    }
    int Binary(long op, int a, int b)
    {
        Figure f;
        const Figure& x = m_figures[static_cast<std::size_t>(a >> 1)];
        const Figure& y = m_figures[static_cast<std::size_t>(b >> 1)];
        const double signA = (a & 1) ? -1 : 1, signB = (b & 1) ? -1 : 1;
        for (std::size_t k = 0; k < kSets; ++k) {
            const double l = signA * x.value[k], r = signB * y.value[k], sl = x.size[k], sr = y.size[k];
            double v = 0, size = -1;
            switch (op) {
            case kAdd: v = l + r; size = std::max(sl, sr); break;
            case kSub: v = l - r; size = std::max(sl, sr); break;
            case kMul: v = l * r; size = sl * sr; break;
            case kDiv: v = l / r; size = std::max(sl / std::fabs(r), std::fabs(l) * sr / (r * r)); break;
            case kMod: {
                const std::int32_t il = Trunc32(l), ir = Trunc32(r);
                v = ir == 0 || (il == std::numeric_limits<std::int32_t>::min() && ir == -1) ? 0 : il % ir;
                break;
            }
            case kAnd: v = Trunc32(l) & Trunc32(r); break;
            case kOr: v = Trunc32(l) | Trunc32(r); break;
            case kXor: v = Trunc32(l) ^ Trunc32(r); break;
            case kLess: v = l < r; break;
            case kGreater: v = l > r; break;
            case kLessEqual: v = !(l > r); break;
            case kGreaterEqual: v = l >= r; break;
            case kEqual: v = !(l < r || l > r); break;
            case kNotEqual: v = !(l == r); break;
            default: v = Opaque(static_cast<std::uint64_t>(op), l, r); break;
            }
            f.value[k] = v;
            // A size past what a double holds is none: such a figure agrees
            // only with the same figure.
            size = std::max(size, std::fabs(v));
            f.size[k] = Size(std::isfinite(size) ? size : 0);
        }
        return Add(f);
    }
    // A function of one figure or, "pow", two, by its name.
    int Function(std::string_view name, int one, int two)
    {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return IsLetter(c) ? static_cast<char>(c | 0x20) : c; });
        const std::uint64_t code = NameHash(lower);
        Figure f;
        const Figure x = Get(one);
        const Figure y = two == kNone ? Figure{} : Get(two);
        for (std::size_t k = 0; k < kSets; ++k) {
            const double a = x.value[k], b = y.value[k];
            double v = 0;
            if (lower == "abs") v = std::fabs(a);
            else if (lower == "sqr") v = a * a;
            else if (lower == "cube") v = a * a * a;
            else if (lower == "pow") v = std::pow(a, b);
            else if (lower == "sqrt") v = std::sqrt(a);
            else if (lower == "exp") v = std::exp(a);
            else if (lower == "log") v = std::log(a);
            else if (lower == "log10") v = std::log10(a);
            else if (lower == "sin") v = std::sin(a);
            else if (lower == "cos") v = std::cos(a);
            else if (lower == "tan") v = std::tan(a);
            else if (lower == "asin") v = std::asin(a);
            else if (lower == "acos") v = std::acos(a);
            else if (lower == "atan") v = std::atan(a);
            else if (lower == "int") v = std::trunc(a);
            else if (lower == "fract") v = a - std::trunc(a);
            else v = Opaque(code, a, b);
            if (!std::isfinite(v)) v = Opaque(code, a, b);
            f.value[k] = v;
            // abs() keeps the size of what it is of, as a sign does.
            f.size[k] = lower == "abs" ? x.size[k] : Size(std::fabs(v));
        }
        return Add(f);
    }
    // Whether two figures agree in every set, but for what the order of
    // working out a sum or product may move in its last digits.
    bool Same(int a, int b) const
    {
        const Figure x = Get(a), y = Get(b);
        return Agree(x.value, x.size, y.value, y.size);
    }
    // Whether two figures, each with its sizes, agree so.
    static bool Agree(const Values& x, const Sizes& xSize, const Values& y, const Sizes& ySize)
    {
        for (std::size_t k = 0; k < kSets; ++k) {
            const double a = x[k], b = y[k];
            if (a == b || (std::isnan(a) && std::isnan(b))) continue;
            if (!std::isfinite(a) || !std::isfinite(b)) return false;
            if (!(std::fabs(a - b) <= 1e-9 * std::max<double>(xSize[k], ySize[k]))) return false;
        }
        return true;
    }
    Sizes SizesOf(int figure) const { return Get(figure).size; }
    // Whether `a` is `b` times one number in every set.
    bool Multiple(int a, int b) const
    {
        const Figure x = Get(a);
        const Figure y = Get(b);
        double times = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t k = 0; k < kSets; ++k) {
            if (x.value[k] == 0 && y.value[k] == 0) continue;
            if (!std::isfinite(x.value[k]) || !std::isfinite(y.value[k]) || y.value[k] == 0) return false;
            if (std::isnan(times)) times = x.value[k] / y.value[k];
            if (!(std::fabs(x.value[k] - times * y.value[k]) <= 1e-9 * std::max<double>(x.size[k], std::fabs(times) * y.size[k])))
                return false;
        }
        return true;
    }
    // Whether a figure is other in some set than in the first: whether the
    // names make it.
    bool Varies(int figure) const
    {
        const Values v = Get(figure).value;
        return std::any_of(v.begin(), v.end(), [&v](double x) { return !(x == v[0] || (std::isnan(x) && std::isnan(v[0]))); });
    }

    static constexpr int kNone = -1;

private:
    struct Figure {
        Values value{};
        Sizes size{};  // the largest magnitude met in working it out
    };
    static constexpr double kPi = 3.141592653589793;
    const VarTable& m_scope;
    std::vector<Figure> m_figures;
    std::unordered_map<std::string_view, int> m_names;
    static std::vector<std::vector<Figure>>& Kept()
    {
        static thread_local std::vector<std::vector<Figure>> kept;
        return kept;
    }

    // A figure is told by its place among those made, twice over, and 1
    // more when it is the negated figure.
    Figure Get(int figure) const
    {
        Figure f = m_figures[static_cast<std::size_t>(figure >> 1)];
        if (figure & 1)
            for (double& v : f.value) v = -v;
        return f;
    }
    int Add(const Figure& f)
    {
        m_figures.push_back(f);
        return static_cast<int>(m_figures.size() - 1) << 1;
    }
    static std::uint64_t Mix(std::uint64_t h)
    {
        h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
        h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 33);
    }
    static std::uint64_t NameHash(std::string_view name)
    {
        std::uint64_t h = 1469598103934665603ull;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return Mix(h);
    }
    // A figure that stands for its operands alone: 1 to 2, told apart by them.
    static double Opaque(std::uint64_t code, double a, double b)
    {
        const std::uint64_t h =
            Mix(Mix(code ^ std::bit_cast<std::uint64_t>(a)) + std::bit_cast<std::uint64_t>(b) * 0x9E3779B97F4A7C15ull);
        return 1 + static_cast<double>(h >> 11) / 9007199254740992.0;
    }
};

// An operation applied with `below` under it on the stack: the evaluator
// works a run from its right end, so a "+" or "-" under a "-" (a "*" or "/"
// under a "/") is turned round.
long AsApplied(long op, long below)
{
    if (below == kSub && (op == kAdd || op == kSub)) return op == kAdd ? kSub : kAdd;
    if (below == kDiv && (op == kMul || op == kDiv)) return op == kMul ? kDiv : kMul;
    return op;
}

// A number of the text.
int NumberFigure(Probes& g, const std::vector<ReadToken>& tokens, std::size_t at)
{
    double value = 0;
    if (tokens[at].kind == Token::Number && ReadWholeNumber(tokens[at].text, &value)) return g.Constant(value);
    return g.Literal(tokens[at].text);
}

// The figure a typed amount is meant to give, as a person reads it: a sign
// applies to the value right after it; "*" and "/" bind first; the other
// operators but comparisons then, worked from the right of a run as the
// evaluator works them ("1-2+3" is 2); comparisons last, from the left
// ("JZMJ-1000>0" is (JZMJ-1000)>0).
class WrittenGrouping {
public:
    WrittenGrouping(const std::vector<ReadToken>& tokens, Probes& g) : m_tokens(tokens), m_g(g) {}

private:
    const std::vector<ReadToken>& m_tokens;
    Probes& m_g;

public:
    int Figure()
    {
        std::size_t at = 0;
        return Amount(at);
    }
    // What each sign "-" applies to, by the index of the sign (-1: no sign).
    std::vector<int> signed_ = std::vector<int>(m_tokens.size(), -1);
    // What each stepped operation is of, by the index of its operator (-1:
    // none; a sign has no second).
    std::vector<std::pair<int, int>> stepped = std::vector<std::pair<int, int>>(m_tokens.size(), {-1, -1});

private:
    bool IsBinaryAt(std::size_t at) const
    {
        return at < m_tokens.size() && m_tokens[at].kind == Token::Operator && !m_tokens[at].sign;
    }
    int Amount(std::size_t& at)
    {
        int figure = Arithmetic(at);
        while (IsBinaryAt(at) && IsComparison(BinaryCode(m_tokens[at].text))) {
            const std::size_t token = at;
            const long op = BinaryCode(m_tokens[at++].text);
            const int right = Arithmetic(at);
            stepped[token] = {figure, right};
            figure = m_g.Binary(op, figure, right);
        }
        return figure;
    }
    int Arithmetic(std::size_t& at)
    {
        std::vector<int> runs;
        std::vector<std::pair<long, std::size_t>> ops;  // each with its token
        runs.push_back(Operand(at));
        while (IsBinaryAt(at) && !IsComparison(BinaryCode(m_tokens[at].text))) {
            const std::size_t token = at;
            const long op = BinaryCode(m_tokens[at++].text);
            const int next = Operand(at);
            if (op == kMul || op == kDiv) runs.back() = m_g.Binary(op, runs.back(), next);
            else {
                ops.push_back({op, token});
                runs.push_back(next);
            }
        }
        int figure = runs.back();
        for (std::size_t k = ops.size(); k-- > 0;) {
            const long op = AsApplied(ops[k].first, k > 0 ? ops[k - 1].first : kStopMark);
            if (IsStepped(op)) stepped[ops[k].second] = {runs[k], figure};
            figure = m_g.Binary(op, runs[k], figure);
        }
        return figure;
    }
    int Operand(std::size_t& at)
    {
        const std::size_t signs = at;
        while (m_tokens[at].sign) ++at;
        const std::size_t first = at;
        int figure = 0;
        if (m_tokens[at].kind == Token::Open) {
            ++at;
            figure = Amount(at);
            ++at;
        } else if (m_tokens[at].function) {
            at += 2;
            const int one = Amount(at);
            int two = Probes::kNone;
            if (m_tokens[at].kind == Token::Comma) two = Amount(++at);
            ++at;
            if (IsAbs(m_tokens[first].text)) stepped[first] = {one, -1};
            figure = m_g.Function(m_tokens[first].text, one, two);
        } else if (m_tokens[at].kind == Token::Number) {
            figure = NumberFigure(m_g, m_tokens, at++);
        } else {
            figure = m_g.Name(m_tokens[at++].text);
        }
        for (std::size_t s = first; s-- > signs;) {
            const std::string_view sign = m_tokens[s].text;
            if (sign == "-") signed_[s] = figure;
            else stepped[s] = {figure, -1};
            figure = m_g.Unary(sign == "-" ? kNegate : sign == "!" ? kNot : kBitNot, figure);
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
    EvaluatorGrouping(const std::vector<ReadToken>& tokens, Probes& g) : m_tokens(tokens), m_g(g) {}

private:
    const std::vector<ReadToken>& m_tokens;
    Probes& m_g;

public:
    int Figure()
    {
        m_ops.reserve(m_tokens.size() + 1);
        m_values.reserve(m_tokens.size() + 1);
        for (std::size_t at = 0; at < m_tokens.size(); ++at) Step(at);
        Close();
        return m_values.empty() ? m_g.Missing() : m_values.back();
    }
    // What each sign "-" was applied to, by the index of the sign (-1: none).
    std::vector<int> signed_ = std::vector<int>(m_tokens.size(), -1);
    // The signs "-" a number right after closed at once.
    std::vector<std::size_t> closedAtOnce;
    // What each stepped operation is of, by the index of its operator.
    std::vector<std::pair<int, int>> stepped = std::vector<std::pair<int, int>>(m_tokens.size(), {-1, -1});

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
        if (m_values.empty()) return m_g.Missing();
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
                    Push(m_g.Name(t.text));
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
        }
    }
    void Close()
    {
        for (;;) {
            m_pushed = false;
            Reduce();
            if (!ProductRule()) return;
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
                if (IsStepped(op.code)) stepped[op.token] = {left, right};
                Push(m_g.Binary(AsApplied(op.code, below), left, right));
            } else if (op.code == kNegate) {
                const int figure = Pop();
                if (signed_[op.token] < 0) signed_[op.token] = figure;
                Push(m_g.Unary(kNegate, figure));
            } else if (op.code == kNot || op.code == kBitNot) {
                const int figure = Pop();
                stepped[op.token] = {figure, -1};
                Push(m_g.Unary(op.code, figure));
            } else if (op.code >= kFunctionAt) {
                const bool two = BuiltInFunctionKind(m_tokens[op.token].text) == FunctionKind::TwoFigures;
                const int second = two ? Pop() : Probes::kNone;
                const int first = Pop();
                if (IsAbs(m_tokens[op.token].text)) stepped[op.token] = {first, -1};
                Push(m_g.Function(m_tokens[op.token].text, first, second));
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
        else if (m_check.ok() && (m_amount = true) && !m_tokensOnly &&
                 (m_minusSigns > LeadingSigns() || m_compareAlways || m_bracketed))
            GivesTheWrittenFigure();
        return m_check;
    }
    // The part of the text the person typed, as places in it; the rest is
    // what it is appended to, which a refusal neither quotes nor rewrites.
    void TypedPart(std::size_t from, std::size_t to)
    {
        m_typedFrom = from;
        m_typedTo = to;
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
    // A bracket or a function, a sign "!" or "~" (which covers what follows
    // it up to where the stack is worked out), or a comparison (which the
    // evaluator works out before a "+" or "-" written before it): the
    // evaluator may work out what stands around it in another order than
    // written.
    bool m_bracketed = m_text.find_first_of("(!~<>=") != std::string_view::npos;
    // What has been read, in order, kept for the grouping of the text when
    // it holds a "-" or a bracket at all.
    bool m_recording = m_bracketed || m_text.find('-') != std::string_view::npos;
    std::vector<ReadToken> m_tokens;
    std::size_t m_minusSigns = 0;
    bool m_compareAlways = false;  // only the verdict is asked for, of a way to write it
    bool m_amount = false;         // the text is an amount by the grammar
    bool m_tokensOnly = false;     // only its tokens are asked for, of a way to write it
    std::size_t m_typedFrom = 0, m_typedTo = std::string::npos;
    // The figure written, in each set of values of the names.
    Probes::Values m_written{};
    Probes::Sizes m_writtenSize{};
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

    void GivesTheWrittenFigure()
    {
        if (m_tokens.empty()) return;  // nothing was kept: no grouping to look at
        Probes g(m_scope);
        g.Reserve(m_tokens.size());
        WrittenGrouping written(m_tokens, g);
        EvaluatorGrouping evaluated(m_tokens, g);
        const int meant = written.Figure();
        const int given = evaluated.Figure();
        m_written = g.ValuesOf(meant);
        m_writtenSize = g.SizesOf(meant);
        // A comparison gives 0 or 1, "!" 1 only at 0 and abs() turns at 0,
        // whatever they are of, so that figures may agree in every set by
        // chance: each comparison of what the names make must compare what
        // is written on either side of it, and each "!" and abs() be of
        // what is written or a multiple of it (0 at the same values). (Of
        // numbers alone either gives one figure, which the sets show.)
        const auto comparesAsWritten = [&] {
            const auto varies = [&g](int figure) { return figure >= 0 && g.Varies(figure); };
            for (std::size_t at = 0; at < m_tokens.size(); ++at) {
                const auto [left, right] = written.stepped[at];
                const std::string_view op = m_tokens[at].text;
                if (left < 0 || !(op == "!" || IsAbs(op) || IsComparison(BinaryCode(op)))) continue;
                const auto [l, r] = evaluated.stepped[at];
                if (right < 0) {
                    if (l < 0 ? varies(left) : (varies(left) || varies(l)) && !g.Multiple(l, left)) return false;
                    continue;
                }
                if (l >= 0 && g.Same(left, l) && r >= 0 && g.Same(right, r)) continue;
                if (varies(left) || varies(right) || l < 0 || varies(l) || varies(r)) return false;
            }
            return true;
        };
        if (g.Same(meant, given) && comparesAsWritten()) return;
        if (m_compareAlways || m_minusSigns <= LeadingSigns()) {
            // No sign "-" is read otherwise than as after any first value:
            // the brackets, functions or comparisons are what the evaluator
            // works out in another order.
            OrderFault();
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
            if (evaluated.signed_[at] < 0 || !g.Same(evaluated.signed_[at], written.signed_[at])) signs.push_back(at);
        }
        std::sort(evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.insert(signs.end(), evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.push_back(firstSign);
        constexpr std::size_t kMostTried = 8;
        std::vector<std::size_t> tried;
        std::vector<std::string> rewrittenTexts;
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
            if (Gives(rewritten)) {
                Fail(SignFault(sign, value) + "；请写成“" + rewrite(m_spelling.Typed(value)) + "”");
                return;
            }
            rewrittenTexts.push_back(rewritten);
        }
        // A sign written so and something else too ("-GCL+20>0" as
        // "(0-GCL+20)>0"): the whole text is quoted with the way.
        if (const std::string instead = WayToWrite(rewrittenTexts); !instead.empty()) {
            OrderFault(instead);
            return;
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

    // Whether `typed` is taken and gives the figure this text is written to
    // give.
    bool Gives(const std::string& typed) const
    {
        const TypedSpelling spelling(typed);
        AmountReader again(spelling, m_scope);
        again.m_compareAlways = true;
        again.m_recording = true;
        return again.Read().ok() &&
               Probes::Agree(again.m_written, again.m_writtenSize, m_written, m_writtenSize);
    }

    // A text the evaluator works out in another order than written, with no
    // sign "-" at fault: refused quoting what was typed, with a way of
    // writing it that is taken and gives the figure written, or else the
    // rule in words.
    void OrderFault(std::string instead = {})
    {
        if (m_compareAlways) {
            Fail("不按所写的先后计算");
            return;
        }
        const std::string_view typed = m_spelling.TypedText();
        const std::size_t to = std::min(m_typedTo, typed.size());
        const std::string_view part = Trimmed(typed.substr(std::min(m_typedFrom, to), to - std::min(m_typedFrom, to)));
        std::string why = Quoted(part) + "：按计算规则，这个算式不按所写的先后计算，得数与所写的不同";
        if (instead.empty()) instead = WayToWrite();
        if (!instead.empty()) {
            Fail(why + "；请写成“" + instead + "”");
            return;
        }
        Fail(why + "：" + RuleInWords());
    }

    static std::string_view Trimmed(std::string_view text)
    {
        const std::size_t from = text.find_first_not_of(' ');
        if (from == std::string_view::npos) return {};
        return text.substr(from, text.find_last_not_of(' ') + 1 - from);
    }

    // What the rules ask, for the first thing of the text they apply to.
    std::string RuleInWords() const
    {
        const std::vector<Level> levels = Levels();
        for (const Level& level : levels)
            if (level.pow && level.ops.size() > 0)
                return "“pow”的第一个数值只能写一个数、名称或函数，不能写算式，请先算出它";
        for (const Level& level : levels)
            for (std::size_t i = 0; i < level.ops.size(); ++i)
                if (IsComparison(BinaryCode(m_tokens[level.ops[i]].text)) && i > 0)
                    return "比较（<、>、<=、>=、==、!=）前面的算式要写在括号里，如“(JZMJ-1000)>0”";
        return "括号或函数里的乘除后面再写加减时，会越过括号先算，请把这个括号写在算式的最前面（如“(3.6*2.8-0.9*2.1)*0.24”），"
               "或把括号里的乘除写在最后、其余的乘除各加一层括号（如“3*(6+(2*4)+3*5)”）";
    }

    // A way of writing the text that is taken and gives the figure written:
    // comparisons with what is before them in a bracket; a bracket of one
    // value without it; the bracket first ("(3.6*2.8-0.9*2.1)*0.24"); in a
    // bracket or function, the product last and any other in a bracket
    // ("3*(0-6+4*5)"); a first figure of "pow" of numbers alone as its
    // value. Only what the person typed is shown, and only a way that keeps
    // what it is appended to as it stands. Empty when none is found.
    std::string WayToWrite(const std::vector<std::string>& moreBases = {}) const
    {
        const std::string typed(m_spelling.TypedText());
        const std::size_t to = std::min(m_typedTo, typed.size());
        const std::size_t from = std::min(m_typedFrom, to);
        const std::string_view head = std::string_view(typed).substr(0, from);
        const std::string_view tail = std::string_view(typed).substr(to);
        using Transform = std::string (AmountReader::*)() const;
        static constexpr Transform kWays[] = {
            nullptr, &AmountReader::WithoutBracketsOfOneValue, &AmountReader::BracketFirst,
            &AmountReader::ProductLastInBrackets, &AmountReader::ProductLastEverywhere, &AmountReader::PowerOfItsValue};
        // The text as typed, or as a sign would be written ("0-GCL"), each
        // first with its comparisons bracketed.
        std::vector<std::string> bases;
        for (const std::string& base : std::vector<std::string>{typed}) {
            if (std::string compared = Over(base, &AmountReader::ComparedInBrackets); !compared.empty())
                bases.push_back(compared);
            bases.push_back(base);
        }
        for (const std::string& base : moreBases) {
            if (std::string compared = Over(base, &AmountReader::ComparedInBrackets); !compared.empty())
                bases.push_back(compared);
            bases.push_back(base);
        }
        std::vector<std::string> tried;
        constexpr std::size_t kMostTried = 16;
        for (const std::string& base : bases) {
            for (const Transform way : kWays) {
                std::string candidate = way ? Over(base, way) : base;
                const auto keeps = [&] {
                    return candidate.starts_with(head) && candidate.ends_with(tail) &&
                           candidate.size() >= head.size() + tail.size();
                };
                // A bracket first, or a value for "pow", and then the
                // product last in the other brackets.
                bool gives = false, asked = false;
                if ((way == &AmountReader::BracketFirst || way == &AmountReader::PowerOfItsValue) &&
                    !candidate.empty() && keeps()) {
                    gives = Gives(candidate);
                    asked = true;
                    if (!gives) {
                        candidate = Over(candidate, &AmountReader::ProductLastInBrackets);
                        asked = false;
                    }
                }
                if (candidate.empty() || candidate == typed) continue;
                if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
                if (tried.size() == kMostTried) return {};
                tried.push_back(candidate);
                if (!keeps()) continue;
                if (asked ? gives : Gives(candidate))
                    return std::string(Trimmed(std::string_view(candidate).substr(head.size(), candidate.size() - head.size() - tail.size())));
            }
        }
        return {};
    }

    // `way` made of `typed` over and over, as long as it changes it (a few
    // times: a bracket within a bracket); empty when it never does.
    std::string Over(const std::string& typed, std::string (AmountReader::*way)() const) const
    {
        std::string text = typed;
        for (int pass = 0; pass < 8; ++pass) {
            const TypedSpelling spelling(text);
            AmountReader reader(spelling, m_scope);
            reader.m_tokensOnly = true;
            reader.m_recording = true;
            reader.Read();
            if (!reader.m_amount || reader.m_tokens.empty()) break;
            std::string next = (reader.*way)();
            if (next.empty() || next == text) break;
            text = std::move(next);
        }
        return text == typed ? std::string() : text;
    }

    // The amounts a text is made of: the whole, a bracket's, an argument's,
    // each with the indices of its operators (not those of what it holds).
    struct Level {
        std::size_t first = 0, end = 0;  // its tokens
        bool whole = false, argument = false, pow = false;  // pow: the first argument of "pow"
        std::size_t parent = 0;
        std::vector<std::size_t> ops;
    };
    std::vector<Level> Levels() const
    {
        std::vector<Level> levels(1);
        levels[0].whole = true;
        std::vector<std::size_t> open{0};
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const ReadToken& t = m_tokens[i];
            if (t.kind == Token::Open || t.kind == Token::Comma) {
                Level level;
                level.first = i + 1;
                level.parent = t.kind == Token::Comma ? levels[open.back()].parent : open.back();
                level.argument = t.kind == Token::Comma || (i > 0 && m_tokens[i - 1].function);
                level.pow = t.kind == Token::Open && level.argument &&
                            BuiltInFunctionKind(m_tokens[i - 1].text) == FunctionKind::TwoFigures;
                if (t.kind == Token::Comma) {
                    levels[open.back()].end = i;
                    open.pop_back();
                }
                open.push_back(levels.size());
                levels.push_back(std::move(level));
            } else if (t.kind == Token::Close && open.size() > 1) {
                levels[open.back()].end = i;
                open.pop_back();
            } else if (t.kind == Token::Operator && !t.sign) {
                levels[open.back()].ops.push_back(i);
            }
        }
        levels[0].end = m_tokens.size();
        return levels;
    }

    // A piece of the text to put in: one of its own (from, to of the ASCII
    // form), or words.
    struct Piece {
        std::size_t from = 0, to = 0;
        std::string words;
    };
    struct Edit {
        std::size_t from, to;  // what it takes the place of
        std::vector<Piece> with;
    };
    std::size_t EndOf(std::size_t token) const { return m_tokens[token].begin + m_tokens[token].text.size(); }
    Piece TokensPiece(std::size_t first, std::size_t last) const { return {m_tokens[first].begin, EndOf(last), {}}; }
    static Piece Words(std::string words) { return {0, 0, std::move(words)}; }
    // The typed text with the edits made, each piece of it as typed.
    std::string Edited(std::vector<Edit> edits) const
    {
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
        const auto typed = [this](std::size_t from, std::size_t to) {
            return std::string(m_spelling.Typed(m_text.substr(from, to - from)));
        };
        std::string out;
        std::size_t at = 0;
        for (const Edit& e : edits) {
            if (e.from < at) return {};  // edits that overlap
            out += typed(at, e.from);
            for (const Piece& p : e.with) out += p.words.empty() ? typed(p.from, p.to) : p.words;
            at = e.to;
        }
        return out + typed(at, m_text.size());
    }

    bool IsOpAt(std::size_t token, std::string_view ops) const
    {
        const std::string_view t = m_tokens[token].text;
        return t.size() == 1 && ops.find(t[0]) != std::string_view::npos;
    }

    // "JZMJ-1000>0" as "(JZMJ-1000)>0": what stands before a comparison, in
    // a bracket where it holds another operator.
    std::string ComparedInBrackets() const
    {
        std::vector<Edit> edits;
        for (const Level& level : Levels()) {
            std::size_t brackets = 0;
            bool other = false;
            for (const std::size_t op : level.ops) {
                if (!IsComparison(BinaryCode(m_tokens[op].text))) {
                    other = true;
                    continue;
                }
                if (other) {
                    ++brackets;
                    edits.push_back({EndOf(op - 1), EndOf(op - 1), {Words(")")}});
                }
                other = true;
            }
            if (brackets > 0) {
                const std::size_t at = m_tokens[level.first].begin;
                edits.push_back({at, at, {Words(std::string(brackets, '('))}});
            }
        }
        return edits.empty() ? std::string() : Edited(std::move(edits));
    }

    // "1+(2)*3" as "1+2*3".
    std::string WithoutBracketsOfOneValue() const
    {
        std::vector<Edit> edits;
        for (std::size_t i = 0; i + 2 < m_tokens.size(); ++i) {
            const bool value = m_tokens[i + 1].kind == Token::Number || (m_tokens[i + 1].kind == Token::Word && !m_tokens[i + 1].function);
            if (m_tokens[i].kind == Token::Open && value && m_tokens[i + 2].kind == Token::Close &&
                (i == 0 || !m_tokens[i - 1].function)) {
                edits.push_back({m_tokens[i].begin, EndOf(i), {}});
                edits.push_back({m_tokens[i + 2].begin, EndOf(i + 2), {}});
            }
        }
        return edits.empty() ? std::string() : Edited(std::move(edits));
    }

    // "0.24*(3.6*2.8-0.9*2.1)" as "(3.6*2.8-0.9*2.1)*0.24": a bracket that
    // multiplies the first term of the text put first in it.
    std::string BracketFirst() const
    {
        const Level whole = Levels().front();
        std::size_t termEnd = whole.end;
        for (const std::size_t op : whole.ops)
            if (!IsOpAt(op, "*/")) {
                termEnd = op;
                break;
            }
        for (const std::size_t op : whole.ops) {
            if (op >= termEnd) break;
            if (!IsOpAt(op, "*") || m_tokens[op + 1].kind != Token::Open) continue;
            // The bracket's last token: the ")" that pairs with it.
            std::size_t close = op + 1;
            for (int depth = 0; close < m_tokens.size(); ++close) {
                if (m_tokens[close].kind == Token::Open) ++depth;
                else if (m_tokens[close].kind == Token::Close && --depth == 0) break;
            }
            if (close >= termEnd) return {};
            const std::size_t at = m_tokens[0].begin;
            return Edited({{at, at, {TokensPiece(op + 1, close), TokensPiece(op, op)}},
                           {m_tokens[op].begin, EndOf(close), {}}});
        }
        return {};
    }

    std::string ProductLastInBrackets() const { return ProductLast(false); }
    std::string ProductLastEverywhere() const { return ProductLast(true); }
    // In each bracket or argument where a "*" or "/" comes before a "+" or
    // "-" (and the evaluator's ")" after the product would end it early),
    // the terms of numbers and names first, then the products, all but the
    // last one in a bracket: "3*(4*5-6)" as "3*(0-6+4*5)"; the brackets
    // innermost first, one at a time.
    std::string ProductLast(bool whole) const
    {
        const std::vector<Level> levels = Levels();
        std::vector<bool> held(levels.size(), false);  // holds a bracket being written again
        std::vector<Edit> edits;
        for (std::size_t l = levels.size(); l-- > 0;) {
            const Level& level = levels[l];
            const bool skip = held[l] || (level.whole && !whole) || level.ops.empty();
            if (held[l] && l > 0) held[level.parent] = true;
            if (skip) continue;
            bool product = false, late = false, plain = true;
            for (const std::size_t op : level.ops) {
                if (!IsOpAt(op, "+-*/")) plain = false;
                if (IsOpAt(op, "*/")) product = true;
                else if (product) late = true;
            }
            if (!plain || !late) continue;
            struct Term {
                std::size_t sign, first, last;  // sign: its operator, npos for none
                bool product;
            };
            std::vector<Term> terms;
            std::size_t first = level.first;
            std::size_t sign = std::string::npos;
            bool inProduct = false;
            for (std::size_t k = 0; k <= level.ops.size(); ++k) {
                const std::size_t op = k < level.ops.size() ? level.ops[k] : level.end;
                if (k < level.ops.size() && IsOpAt(op, "*/")) {
                    inProduct = true;
                    continue;
                }
                terms.push_back({sign, first, op - 1, inProduct});
                sign = op;
                first = op + 1;
                inProduct = false;
            }
            std::stable_partition(terms.begin(), terms.end(), [](const Term& t) { return !t.product; });
            std::size_t lastProduct = terms.size();
            for (std::size_t k = 0; k < terms.size(); ++k)
                if (terms[k].product) lastProduct = k;
            // A "+" put in is written as one of the level is typed ("＋").
            Piece plus = Words("+");
            for (const std::size_t op : level.ops)
                if (m_tokens[op].text == "+") {
                    plus = TokensPiece(op, op);
                    break;
                }
            std::vector<Piece> with;
            for (std::size_t k = 0; k < terms.size(); ++k) {
                const Term& t = terms[k];
                const bool bracket = t.product && k != lastProduct;
                const bool minus = t.sign != std::string::npos && m_tokens[t.sign].text == "-";
                if (k == 0 && (minus || bracket)) with.push_back(Words("0"));
                if (t.sign != std::string::npos && (k > 0 || minus)) with.push_back(TokensPiece(t.sign, t.sign));
                else if (k > 0 || bracket) with.push_back(plus);
                if (bracket) with.push_back(Words("("));
                with.push_back(TokensPiece(t.first, t.last));
                if (bracket) with.push_back(Words(")"));
            }
            edits.push_back({m_tokens[level.first].begin, EndOf(level.end - 1), std::move(with)});
            if (l > 0) held[level.parent] = true;
        }
        return edits.empty() ? std::string() : Edited(std::move(edits));
    }

    // "pow(1+0.05,3)" as "pow(1.05,3)": the first figure of "pow", when it
    // is of numbers alone, as its value.
    std::string PowerOfItsValue() const
    {
        std::vector<Edit> edits;
        for (const Level& level : Levels()) {
            if (!level.pow || level.ops.empty()) continue;
            bool numbers = true;
            for (std::size_t i = level.first; i < level.end; ++i)
                if (m_tokens[i].kind == Token::Word) numbers = false;
            if (!numbers) continue;
            const std::vector<ReadToken> part(m_tokens.begin() + static_cast<std::ptrdiff_t>(level.first),
                                              m_tokens.begin() + static_cast<std::ptrdiff_t>(level.end));
            Probes g(m_scope);
            WrittenGrouping written(part, g);
            const double value = g.ValuesOf(written.Figure())[0];
            if (!(value >= 0) || !std::isfinite(value)) continue;
            char buffer[32];
            const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
            if (error != std::errc()) continue;
            edits.push_back({m_tokens[level.first].begin, EndOf(level.end - 1), {Words(std::string(buffer, end))}});
        }
        return edits.empty() ? std::string() : Edited(std::move(edits));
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

TypedFormulaCheck CheckTypedFormula(std::string_view formula, const VarTable& scope, std::size_t typedFrom,
                                    std::size_t typedTo)
{
    const TypedSpelling spelling(formula);
    AmountReader reader(spelling, scope);
    reader.TypedPart(typedFrom, typedTo);
    return reader.Read();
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

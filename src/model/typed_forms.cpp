/*
 * Reduces expressions to one canonical form so that figures written differently share a node.
 * Callers build raw figures through Constant, Literal, Name, Missing, Unary, Binary and Function,
 * each returning an index into m_raw that records its operands, whether it is definite, and its
 * value with every name taken as 0. Expression turns a raw figure into a node of m_nodes, building
 * its parts first and memoising the result in m_expression. Make folds numbers, flattens and
 * orders sums and products, cancels terms and straightens abs and comparisons. Intern keys each
 * node by its bytes in m_known, so equal forms get one index.
 */
#include "model/typed_forms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "model/evaluator.h"
#include "platform/numbers.h"

namespace typed_detail {

namespace {

// The one value for a figure the evaluator gives none for; Intern folds every NaN into it.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Only ASCII capitals change, so "ABS" and "abs" meet in FunctionValue and other bytes stay as
// they are.
std::string Lower(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return lower;
}

// What the evaluator gives for an operation of two figures.
double BinaryValue(long op, double l, double r)
{
    // Checked before every operation, comparisons included, which would otherwise turn a NaN into
    // 0 or 1.
    if (std::isnan(l) || std::isnan(r)) return kUndefined;
    switch (op) {
    case kAdd: return l + r;
    case kSub: return l - r;
    case kMul: return l * r;
    case kDiv: return l / r;
    case kMod: {
        // Both sides are truncated to 32 bits first; a remainder by 0, or of the least int32 by
        // -1, is undefined behaviour in C++.
        const std::int32_t il = Trunc32(l), ir = Trunc32(r);
        // The evaluator gives no figure for these.
        return ir == 0 || (il == std::numeric_limits<std::int32_t>::min() && ir == -1) ? kUndefined : il % ir;
    }
    case kAnd: return Trunc32(l) & Trunc32(r);
    case kOr: return Trunc32(l) | Trunc32(r);
    case kXor: return Trunc32(l) ^ Trunc32(r);
    case kLess: return l < r;
    case kGreater: return l > r;
    // With NaN turned away above, these read as l <= r, l == r and l != r; -0 and 0 compare equal.
    case kLessEqual: return !(l > r);
    case kGreaterEqual: return l >= r;
    case kEqual: return !(l < r || l > r);
    case kNotEqual: return !(l == r);
    default: return kUndefined;
    }
}

// What the evaluator gives for a function of numbers alone; false for one
// whose figure is not worked out here.
bool FunctionValue(const std::string& f, double a, double b, double& v)
{
    // `f` must already be lower case, as Function and Make pass it; `b` is read only by pow.
    if (f == "abs") v = std::fabs(a);
    else if (f == "sqr") v = a * a;
    else if (f == "cube") v = a * a * a;
    else if (f == "pow") v = std::pow(a, b);
    else if (f == "sqrt") v = std::sqrt(a);
    else if (f == "exp") v = std::exp(a);
    else if (f == "log") v = std::log(a);
    else if (f == "log10") v = std::log10(a);
    // As the evaluator takes a whole number: to 32 bits.
    else if (f == "int") v = Trunc32(a);
    else if (f == "fract") v = a - Trunc32(a);
    else return false;
    // Tested after the name is matched: pow(NaN, 0) would give 1 in the C library, but here it is
    // undefined.
    if (std::isnan(a) || std::isnan(b)) v = kUndefined;
    return true;
}

template <typename T>
void Append(std::string& key, const T& value)
{
    // The exact bits of the value go into the key, so -0.0 and 0.0 or two NaNs with different
    // payloads would differ; Intern evens those out first.
    const auto bytes = std::bit_cast<std::array<char, sizeof(T)>>(value);
    key.append(bytes.data(), bytes.size());
}

}  // namespace

// True for the comparisons, not, mod and the bitwise operations, whose results elsewhere in this
// file are 0 or 1 or 32-bit whole numbers.
bool IsStepped(long code)
{
    return IsComparison(code) || code == kMod || code == kAnd || code == kOr || code == kXor || code == kNot ||
           code == kBitNot;
}

int Forms::Add(Raw raw)
{
    // m_raw and m_expression grow together, so every raw index also has a slot for its canonical
    // node, kNone until Expression fills it.
    m_raw.push_back(raw);
    m_expression.push_back(kNone);
    return static_cast<int>(m_raw.size() - 1);
}

// A constant is definite only when finite; having no names, its value at zero is itself.
int Forms::Constant(double value) { return Add({Kind::Number, 0, kNone, kNone, {}, value, std::isfinite(value), value}); }
// A literal has no figure, so its value at zero is undefined.
int Forms::Literal(std::string_view literal) { return Add({Kind::Literal, 0, kNone, kNone, literal, 0, true, kUndefined}); }
// Every name is taken as 0 for atZero.
int Forms::Name(std::string_view name) { return Add({Kind::Name, 0, kNone, kNone, name, 0, true, 0.0}); }
int Forms::Missing()
{
    const double most = std::numeric_limits<double>::max();
    // A missing figure is never definite and stands for the largest double both as value and at
    // zero.
    return Add({Kind::Missing, 0, kNone, kNone, {}, most, false, most});
}

int Forms::Unary(long code, int a)
{
    const Raw& x = m_raw[static_cast<std::size_t>(a)];
    const double v = x.atZero;
    // Negation passes NaN through; otherwise NaN stays undefined, not gives 1 for 0 and 0 for
    // anything else, bitwise not gives ~Trunc32. A name (0 at zero) gives 1 under not and -1 under
    // bitwise not.
    const double atZero = code == kNegate ? -v : std::isnan(v) ? kUndefined : code == kNot ? (v == 0 ? 1 : 0) : ~Trunc32(v);
    return Add({code == kNegate ? Kind::Negate : Kind::Unary, code, a, kNone, {}, 0, x.definite, atZero});
}

int Forms::Binary(long op, int a, int b)
{
    const Raw& x = m_raw[static_cast<std::size_t>(a)];
    const Raw& y = m_raw[static_cast<std::size_t>(b)];
    // A quotient or remainder is never definite, even of definite operands.
    const bool definite = x.definite && y.definite && op != kDiv && op != kMod;
    return Add({Kind::Binary, op, a, b, {}, 0, definite, BinaryValue(op, x.atZero, y.atZero)});
}

int Forms::Function(std::string_view name, int one, int two)
{
    const std::string f = Lower(name);
    const Raw& x = m_raw[static_cast<std::size_t>(one)];
    // Only abs, sqr, cube and int of a definite first argument are definite; pow, sqrt, exp and
    // the logarithms never are.
    const bool definite = x.definite && (f == "abs" || f == "sqr" || f == "cube" || f == "int");
    double atZero = kUndefined;
    // An unknown function name leaves atZero undefined.
    if (!FunctionValue(f, x.atZero, two == kNone ? 0 : m_raw[static_cast<std::size_t>(two)].atZero, atZero))
        atZero = kUndefined;
    return Add({Kind::Function, 0, one, two, name, 0, definite, atZero});
}

double Forms::Value(int figure)
{
    double value = kUndefined;
    // Only a canonical form that is a number or a negated number has a value; anything holding a
    // name gives undefined.
    return NumberOf(Expression(figure), value) ? value : kUndefined;
}

int Forms::Figure(double value)
{
    // !(value < 0) sends NaN and -0 to a plain number; -5 becomes a one-term sum {(5, -1)}, the
    // one form NumberOf reads as negative.
    if (!(value < 0)) return NumberNode(value);
    return Intern({Kind::Sum, {{NumberNode(-value), -1}}});
}

bool Forms::NumberOf(int node, double& value) const
{
    const Node& n = m_nodes[static_cast<std::size_t>(node)];
    if (n.kind == Kind::Number) {
        value = n.value;
        return true;
    }
    // Only a sum of a single term with sign -1 reads as a negative number.
    if (n.kind != Kind::Sum || n.parts.size() != 1 || n.parts[0].second != -1) return false;
    const Node& of = m_nodes[static_cast<std::size_t>(n.parts[0].first)];
    // `value` is written before the kind is checked, so callers may use it only when this returns
    // true.
    value = -of.value;
    return of.kind == Kind::Number;
}

int Forms::Intern(Node node, const std::string& name)
{
    std::string key;
    // The key is the kind byte, the value bits for a number, the part count, each part index and
    // sign, then the name.
    key.reserve(16 + name.size() + 8 * node.parts.size());
    key.push_back(static_cast<char>(node.kind));
    if (node.kind == Kind::Number) {
        // One undefined figure, one 0.
        if (std::isnan(node.value)) node.value = kUndefined;
        // -0.0 == 0 is true, so this writes +0 and both zeros share one key.
        if (node.value == 0) node.value = 0;
        Append(key, node.value);
    }
    Append(key, node.parts.size());
    for (const auto& [part, sign] : node.parts) {
        Append(key, part);
        Append(key, sign);
    }
    key += name;
    // try_emplace keeps the first index for a key; the node is pushed only when new, so its index
    // equals m_nodes.size() before the push.
    const auto [at, added] = m_known.try_emplace(std::move(key), static_cast<int>(m_nodes.size()));
    if (added) m_nodes.push_back(std::move(node));
    return at->second;
}

void Forms::Run(int figure, bool sum, std::vector<std::pair<int, int>>& parts) const
{
    // With a stack rather than recursion, a chain of sums or products collects its leaves with
    // signs ±1 (powers for a product): a-(b-c) gives (a,+1),(b,-1),(c,+1).
    std::vector<std::pair<int, int>> pending{{figure, 1}};
    while (!pending.empty()) {
        const auto [f, sign] = pending.back();
        pending.pop_back();
        const Raw& r = m_raw[static_cast<std::size_t>(f)];
        if (sum ? !InSum(r) : !InProduct(r)) {
            parts.push_back({f, sign});
        } else if (r.kind == Kind::Negate) {
            pending.push_back({r.a, -sign});
        } else {
            // Pushing `b` before `a` pops `a` first, keeping the left-to-right order of the terms.
            pending.push_back({r.b, r.code == kSub || r.code == kDiv ? -sign : sign});
            pending.push_back({r.a, sign});
        }
    }
}

int Forms::Expression(int figure)
{
    // Post-order without recursion: a figure stays on the stack until every part has its node,
    // then Make builds it; a figure pushed twice is popped at once when its node already exists.
    std::vector<int> pending{figure};
    std::vector<std::pair<int, int>> parts;
    while (!pending.empty()) {
        const int f = pending.back();
        if (m_expression[static_cast<std::size_t>(f)] != kNone) {
            pending.pop_back();
            continue;
        }
        // What it is made of first.
        const Raw& r = m_raw[static_cast<std::size_t>(f)];
        parts.clear();
        if (InSum(r) || InProduct(r)) Run(f, InSum(r), parts);
        else {
            // Sign 0: for other kinds the parts are only operands.
            if (r.a != kNone) parts.push_back({r.a, 0});
            if (r.b != kNone) parts.push_back({r.b, 0});
        }
        bool ready = true;
        for (const auto& [part, sign] : parts)
            if (m_expression[static_cast<std::size_t>(part)] == kNone) {
                pending.push_back(part);
                ready = false;
            }
        if (!ready) continue;
        m_expression[static_cast<std::size_t>(f)] = Make(f);
        pending.pop_back();
    }
    return m_expression[static_cast<std::size_t>(figure)];
}

int Forms::Make(int figure)
{
    const Raw& r = m_raw[static_cast<std::size_t>(figure)];
    const auto expression = [this](int f) { return m_expression[static_cast<std::size_t>(f)]; };
    // A sum: its terms in one order, a 0 left out, a term added and taken
    // away left out.
    const auto sumOf = [this](std::vector<std::pair<int, int>> terms) {
        std::vector<std::pair<int, int>> flat;
        std::vector<double> numbers;
        const auto add = [&](int term, int sign) {
            const Node& n = m_nodes[static_cast<std::size_t>(term)];
            if (n.kind == Kind::Number) numbers.push_back(sign * n.value);
            else flat.push_back({term, sign});
        };
        // A sum among the terms is spliced in, its signs times the outer sign; numbers go apart to
        // be folded.
        for (const auto& [term, sign] : terms) {
            const Node& n = m_nodes[static_cast<std::size_t>(term)];
            if (n.kind != Kind::Sum) add(term, sign);
            else
                for (const auto& [inner, s] : n.parts) add(inner, s * sign);
        }
        // The numbers as one, added in one order (none where one is none).
        double constant = 0;
        // Sorted before adding, so one set of numbers gives the same bits whatever order they came
        // in; floating addition depends on order.
        if (std::any_of(numbers.begin(), numbers.end(), [](double v) { return std::isnan(v); })) {
            constant = kUndefined;
        } else {
            std::sort(numbers.begin(), numbers.end());
            for (const double v : numbers) constant += v;
        }
        // A zero constant is left out; a negative one becomes its size with sign -1, and NaN stays
        // with sign +1.
        if (constant != 0 || std::isnan(constant)) flat.push_back({NumberNode(std::fabs(constant)), constant < 0 ? -1 : 1});
        // Sorting by (index, sign) brings equal terms together and their signs are netted: a + b -
        // a gives (a,+1),(a,-1),(b,+1), a nets to 0, so the result is b alone.
        std::sort(flat.begin(), flat.end());
        std::vector<std::pair<int, int>> kept;
        for (std::size_t i = 0; i < flat.size();) {
            std::size_t j = i;
            int count = 0;
            for (; j < flat.size() && flat[j].first == flat[i].first; ++j) count += flat[j].second;
            for (int k = 0; k < std::abs(count); ++k) kept.push_back({flat[i].first, count < 0 ? -1 : 1});
            i = j;
        }
        // Everything cancelled gives 0; a single positive term is itself, while a single negative
        // term stays a one-term sum, the form of negation.
        if (kept.empty()) return NumberNode(0);
        if (kept.size() == 1 && kept[0].second == 1) return kept[0].first;
        return Intern({Kind::Sum, std::move(kept)});
    };
    if (InSum(r)) {
        std::vector<std::pair<int, int>> parts;
        Run(figure, true, parts);
        for (auto& [part, sign] : parts) part = expression(part);
        return sumOf(std::move(parts));
    }
    // A product: its factors in one order, a sign before it, its numbers
    // as one, a factor 1 left out.
    const auto productOf = [this, &sumOf](const std::vector<std::pair<int, int>>& parts) {
        std::vector<std::pair<int, int>> factors;
        std::vector<std::pair<int, double>> numbers;
        int sign = 1;
        for (auto [e, power] : parts) {
            const Node* n = &m_nodes[static_cast<std::size_t>(e)];
            // A sign in a product stands before it.
            if (n->kind == Kind::Sum && n->parts.size() == 1 && n->parts[0].second == -1) {
                sign = -sign;
                e = n->parts[0].first;
                n = &m_nodes[static_cast<std::size_t>(e)];
            }
            // A negative number likewise gives its sign to the product and stays as its size.
            if (n->kind == Kind::Number && n->value < 0) {
                sign = -sign;
                e = NumberNode(-n->value);
                n = &m_nodes[static_cast<std::size_t>(e)];
            }
            // A product among the factors is spliced in, each inner power times the outer one.
            if (n->kind == Kind::Product) {
                for (const auto& [inner, p] : n->parts) {
                    const Node& f = m_nodes[static_cast<std::size_t>(inner)];
                    if (f.kind == Kind::Number) numbers.push_back({p * power, f.value});
                    else factors.push_back({inner, p * power});
                }
            } else if (n->kind == Kind::Number) {
                numbers.push_back({power, n->value});
            } else {
                factors.push_back({e, power});
            }
        }
        // The numbers as one, multiplied and divided in one order (none
        // where one is none).
        double constant = 1;
        if (std::any_of(numbers.begin(), numbers.end(), [](const auto& n) { return std::isnan(n.second); })) {
            constant = kUndefined;
        } else {
            // Positive powers first, then smaller values: 2*x/4*3 holds (1,2),(-1,4),(1,3), folded
            // as 2*3/4 = 1.5.
            std::sort(numbers.begin(), numbers.end(), [](const auto& x, const auto& y) {
                return x.first != y.first ? x.first > y.first : x.second < y.second;
            });
            for (const auto& [power, v] : numbers) constant = power > 0 ? constant * v : constant / v;
        }
        // A constant of 1 is left out; factors are ordered by (index, power).
        if (constant != 1) factors.push_back({NumberNode(constant), 1});
        std::sort(factors.begin(), factors.end());
        int product = 0;
        if (factors.empty()) product = NumberNode(1);
        else if (factors.size() == 1 && factors[0].second == 1) product = factors[0].first;
        else product = Intern({Kind::Product, std::move(factors)});
        // A negative product is wrapped by sumOf as a one-term negative sum, the form Figure gives
        // a negative number.
        return sign > 0 ? product : sumOf({{product, -1}});
    };
    if (InProduct(r)) {
        std::vector<std::pair<int, int>> parts;
        Run(figure, false, parts);
        for (auto& [part, power] : parts) {
            // A divisor that is 0 where every name is: the sign of its 0
            // ("1/(0-GB)" is +inf at GB 0, "1/(-GB)" -inf), which a
            // comparison after it turns into a figure, is a part of it.
            const double zero = m_raw[static_cast<std::size_t>(part)].atZero;
            part = expression(part);
            // Power -2 marks a divisor that is +0 with every name 0, -3 one that is -0: 0-GB and
            // -GB both reduce to the sum {(GB,-1)}, so only the power keeps the two quotients
            // apart.
            if (power < 0 && zero == 0) power = std::signbit(zero) ? -3 : -2;
        }
        return productOf(parts);
    }
    switch (r.kind) {
    case Kind::Number:
    case Kind::Missing:
        // Through Figure so a negative number takes the one-term-sum form.
        return Figure(r.value);
    case Kind::Literal:
    case Kind::Name:
        // Equal text gives one node; the kind byte keeps a name and a literal of the same text
        // apart.
        return Intern({r.kind, {}}, std::string(r.text));
    default: {
        Node node{r.kind, {}};
        if (r.a != kNone) node.parts.push_back({expression(r.a), 0});
        if (r.b != kNone) node.parts.push_back({expression(r.b), 0});
        const std::string function = r.kind == Kind::Function ? Lower(r.text) : std::string();
        // Of numbers alone: its figure, of the figures of what it is of.
        double a = 0, b = 0, value = 0;
        const bool second = node.parts.size() == 2;
        // When every part is a number the figure is folded; an unknown function name falls through
        // and stays a node.
        if (NumberOf(node.parts[0].first, a) && (!second || NumberOf(node.parts[1].first, b))) {
            if (r.kind == Kind::Unary)
                return Figure(std::isnan(a) ? kUndefined : r.code == kNot ? (a == 0 ? 1 : 0) : ~Trunc32(a));
            if (r.kind == Kind::Binary) return Figure(BinaryValue(r.code, a, b));
            if (FunctionValue(function, a, second ? b : 0, value)) return Figure(value);
        }
        if (function == "abs") {
            // abs() of a figure with a sign is of the figure alone; of abs(),
            // that abs().
            int of = node.parts[0].first;
            const Node* n = &m_nodes[static_cast<std::size_t>(of)];
            // abs(-x) becomes abs(x), and abs() of a node already flagged abs is that node.
            if (n->kind == Kind::Sum && n->parts.size() == 1 && n->parts[0].second == -1) {
                of = n->parts[0].first;
                n = &m_nodes[static_cast<std::size_t>(of)];
            }
            if (n->abs) return of;
            // abs() of a product with a number: the number times abs() of
            // the rest ("abs(GA*23)*53" as "abs(GA)*23*53").
            if (n->kind == Kind::Product) {
                std::vector<std::pair<int, int>> rest;
                int number = kNone;
                for (const auto& part : n->parts) {
                    // productOf folds a product's numbers into one nonnegative factor, its sign
                    // pulled out, so at most one number is found and it can stand outside abs().
                    if (m_nodes[static_cast<std::size_t>(part.first)].kind == Kind::Number) number = part.first;
                    else rest.push_back(part);
                }
                if (number != kNone) {
                    const int inner = productOf(rest);
                    Node absOfRest{Kind::Function, {{inner, 0}}};
                    absOfRest.abs = true;
                    std::string name = function;
                    // The same name that the end of Make appends, so this node shares its key with
                    // abs() of `inner` written directly.
                    Append(name, r.code);
                    // abs() of what is left, which may be abs() already.
                    const int outer = m_nodes[static_cast<std::size_t>(inner)].abs ? inner : Intern(std::move(absOfRest), name);
                    return productOf({{outer, 1}, {number, 1}});
                }
            }
            node.parts[0].first = of;
            node.abs = true;
        }
        long code = r.code;
        if (r.kind == Kind::Binary && node.parts.size() == 2) {
            // A comparison the other way round: "a>b" as "b<a".
            const bool definite = r.definite;
            // "a>=b" turns round only when definite; equality and inequality put their smaller
            // part first, so a=b and b=a share one node.
            if (code == kGreater || (code == kGreaterEqual && definite)) {
                std::swap(node.parts[0], node.parts[1]);
                code = code == kGreater ? kLess : kLessEqual;
            } else if ((code == kEqual || code == kNotEqual) && node.parts[1] < node.parts[0]) {
                std::swap(node.parts[0], node.parts[1]);
            }
        }
        std::string name = function;
        // The code is part of the key, so two operations of the same operands stay apart.
        Append(name, code);
        return Intern(std::move(node), name);
    }
    }
}

}  // namespace typed_detail

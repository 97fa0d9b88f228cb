#include "model/typed_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "platform/numbers.h"
#include "model/typed_spelling.h"

namespace typed_detail {

bool IsStepped(long code)
{
    return IsComparison(code) || code == kMod || code == kAnd || code == kOr || code == kXor || code == kNot ||
           code == kBitNot;
}

Probes::Probes(const VarTable& scope) : m_scope(scope)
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

Probes::~Probes()
{
    // A text of many thousand figures does not keep its room.
    constexpr std::size_t kMostKept = 1 << 15;
    if (m_figures.capacity() <= kMostKept) Kept().push_back(std::move(m_figures));
}

int Probes::Constant(double value)
{
    Figure f;
    f.value.fill(value);
    f.size.fill(Size(std::fabs(value)));
    return Add(f);
}

int Probes::Name(std::string_view name)
{
    // A name has one figure wherever it is written.
    const auto [made, added] = m_names.try_emplace(name, 0);
    if (!added) return made->second;
    made->second = NewName(name);
    return made->second;
}

int Probes::NewName(std::string_view name)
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

int Probes::Unary(long code, int a)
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

int Probes::Binary(long op, int a, int b)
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

int Probes::Function(std::string_view name, int one, int two)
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

bool Probes::Agree(const Values& x, const Sizes& xSize, const Values& y, const Sizes& ySize)
{
    for (std::size_t k = 0; k < kSets; ++k) {
        const double a = x[k], b = y[k];
        if (a == b || (std::isnan(a) && std::isnan(b))) continue;
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        if (!(std::fabs(a - b) <= 1e-9 * std::max<double>(xSize[k], ySize[k]))) return false;
    }
    return true;
}

bool Probes::Multiple(int a, int b) const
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

bool Probes::Varies(int figure) const
{
    const Values v = Get(figure).value;
    return std::any_of(v.begin(), v.end(), [&v](double x) { return !(x == v[0] || (std::isnan(x) && std::isnan(v[0]))); });
}

std::vector<std::vector<Probes::Figure>>& Probes::Kept()
{
    static thread_local std::vector<std::vector<Figure>> kept;
    return kept;
}

std::uint64_t Probes::Mix(std::uint64_t h)
{
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

std::uint64_t Probes::NameHash(std::string_view name)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return Mix(h);
}

double Probes::Opaque(std::uint64_t code, double a, double b)
{
    const std::uint64_t h =
        Mix(Mix(code ^ std::bit_cast<std::uint64_t>(a)) + std::bit_cast<std::uint64_t>(b) * 0x9E3779B97F4A7C15ull);
    return 1 + static_cast<double>(h >> 11) / 9007199254740992.0;
}

}  // namespace typed_detail

#include "model/typed_values.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <iterator>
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
    f.size.fill(Exponent(std::fabs(value)));
    return Add(f);
}

std::vector<Probes::Landmark> Probes::AtNumbers(std::span<const double> numbers)
{
    std::vector<Landmark> landmarks;
    for (const double n : numbers) {
        if (landmarks.size() == kNumberSets) break;
        if (!std::isfinite(n)) continue;
        // A number and a half on either side of it: a name there stands at
        // a comparison with it, and on both sides of it.
        for (const double v : {n, n - 0.5, n + 0.5}) {
            if (landmarks.size() == kNumberSets) break;
            if (std::find(landmarks.begin(), landmarks.end(), Landmark{v}) == landmarks.end()) landmarks.push_back({v});
        }
    }
    for (const double v : {0.0, 1.0, -1.0}) landmarks.push_back({v, kWeighted});
    return landmarks;
}

void Probes::Landmarks(std::span<const Landmark> landmarks)
{
    m_landmarks.assign(landmarks.begin(), landmarks.begin() + std::min(landmarks.size(), kLandmarkSets));
}

void Probes::TurningPoints(int left, int right, Line line, std::vector<Landmark>& landmarks) const
{
    const Values l = Get(left).value;
    const Values r = right == kNone ? Values{} : Get(right).value;
    const auto difference = [&](std::size_t set) { return l[set] - r[set]; };
    // How near beside a point its sides lie: far past the last digits of
    // what is compared, near enough to pass no other point.
    const auto beside = [](double at) { return std::ldexp(std::max(std::fabs(at), 1.0), -30); };
    const auto add = [&landmarks, &beside](Landmark point) {
        // A point found by a secant is off by what its last digits round to:
        // one a few digits write ("21.000000000000018") is taken as written.
        if (std::isfinite(point.at) && point.at != 0) {
            const auto rounded = [&point](int digits) {
                const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(point.at))) - digits + 1);
                return std::round(point.at / unit) * unit;
            };
            const double few = rounded(6);
            if (few == rounded(12) && std::fabs(few - point.at) <= std::ldexp(std::fabs(point.at), -40)) {
                // Written as a decimal, not as a product of its last digits.
                char digits[32];
                std::snprintf(digits, sizeof digits, "%.6g", few);
                point.at = std::strtod(digits, nullptr);
            }
        }
        // Every name 0, 1 or -1 is a set of its own.
        const bool unit = std::find(std::begin(kUnitValues), std::end(kUnitValues), point.at) != std::end(kUnitValues);
        if (!std::isfinite(point.at) || (point.line == kEqualNames && unit)) return;
        for (const Landmark& known : landmarks)
            if (known.line == point.line && std::fabs(known.at - point.at) <= beside(point.at))
                return;
        if (landmarks.size() + 3 > kLandmarkSets) return;
        const double side = beside(point.at);
        landmarks.push_back(point);
        landmarks.push_back({point.at - side, point.line});
        landmarks.push_back({point.at + side, point.line});
    };
    // Where the line through two points of the difference meets 0.
    const auto secant = [](double a, double da, double b, double db) {
        return da == db ? std::numeric_limits<double>::quiet_NaN() : a - da * (b - a) / (db - da);
    };
    // The difference at each set on the line, by its place there; between
    // two where its sign differs, and by the secant through its places 0 and
    // 1 and -1, where it meets 0.
    std::vector<std::pair<double, double>> points;
    if (line == kEqualNames) points = {{0, difference(1)}, {1, difference(2)}, {-1, difference(3)}};
    for (std::size_t k = 0; k < m_landmarks.size(); ++k)
        if (m_landmarks[k].line == line) points.push_back({m_landmarks[k].at, difference(kFirstLandmarkSet + k)});
    std::erase_if(points, [](const auto& p) { return std::isnan(p.second); });
    std::sort(points.begin(), points.end());
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const auto [a, da] = points[k];
        const auto [b, db] = points[k + 1];
        // Halfway where either is infinite ("1/GA" at 0).
        if ((da < 0 && db > 0) || (da > 0 && db < 0))
            add({std::isfinite(da) && std::isfinite(db) ? std::clamp(secant(a, da, b, db), a, b) : a + (b - a) / 2, line});
    }
    const auto at = [&points](double v) {
        const auto found = std::find_if(points.begin(), points.end(), [v](const auto& p) { return p.first == v; });
        return found == points.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
    };
    for (const auto& [a, b] : {std::pair{0.0, 1.0}, {0.0, -1.0}, {-1.0, 1.0}})
        if (std::isfinite(at(a)) && std::isfinite(at(b))) add({secant(a, at(a), b, at(b)), line});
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
    const double* own = found == m_scope.end() ? nullptr : &found->second;
    Figure f;
    const std::uint64_t hash = NameHash(name);
    for (std::size_t k = 0; k < kSets; ++k) {
        const std::size_t landmark = k - kFirstLandmarkSet;
        double v = 0;
        if (k < kFirstLandmarkSet || landmark >= m_landmarks.size()) {
            v = BaseValue(hash, own, k);
        } else if (const Landmark& l = m_landmarks[landmark]; l.line == kEqualNames) {
            v = l.at;
        } else {
            // A power of two and a whole number: where the name alone is 0
            // on the line, it is 0 to the last digit.
            v = std::ldexp(l.at, static_cast<int>((hash >> 7) % 6)) + static_cast<double>((hash >> 17) % 7) - 3;
        }
        f.value[k] = v;
        f.size[k] = Exponent(std::fabs(v));
    }
    return Add(f);
}

double Probes::BaseValue(std::uint64_t hash, const double* own, std::size_t k) const
{
    if (k == 0 && own) return *own;
    if (k >= 1 && k < 1 + std::size(kUnitValues)) return kUnitValues[k - 1];
    const std::uint64_t h = Mix(hash + k * 0x9E3779B97F4A7C15ull);
    // 1 to 10, never a whole number; all positive, then all negative, each
    // in sizes from 1/10000 to a hundred million, then of either sign and
    // any of those sizes.
    const std::size_t r = k - std::size(kUnitValues);
    const double base = 1 + 9 * (static_cast<double>(h >> 11) / 9007199254740992.0) + 1.0 / 7;
    constexpr double kSizes[] = {1e-4, 1e-2, 1, 1e2, 1e4, 1e6, 1e8};
    constexpr std::size_t kScales = std::size(kSizes);
    const bool negative = r > kScales && (r <= 2 * kScales || ((h >> 3) & 1) != 0);
    const std::size_t scale = r <= 2 * kScales ? (r - 1) % kScales : (h >> 5) % kScales;
    return (negative ? -base : base) * kSizes[scale];
}

int Probes::Unary(long code, int a)
{
    // A sign "-" makes no figure of its own: a run of them costs nothing.
    if (code == kNegate) return a ^ 1;
    Figure f;
    const Figure x = Get(a);
    for (std::size_t k = 0; k < kSets; ++k) {
        const double v = x.value[k];
        f.value[k] = std::isnan(v) ? kUndefined : code == kNot ? (v == 0 ? 1 : 0) : ~Trunc32(v);
        f.size[k] = Exponent(std::fabs(f.value[k]));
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
        const double l = signA * x.value[k], r = signB * y.value[k];
        const int sl = x.size[k], sr = y.size[k];
        double v = 0;
        int size = kNoSize;
        switch (op) {
        case kAdd: v = l + r; size = std::max(sl, sr); break;
        case kSub: v = l - r; size = std::max(sl, sr); break;
        case kMul: v = l * r; size = sl + sr; break;
        case kDiv: {
            // |r| is at least 2 to the power er - 1.
            const int er = Exponent(std::fabs(r));
            v = l / r;
            size = std::max(sl - er + 1, Exponent(std::fabs(l)) + sr - 2 * er + 2);
            break;
        }
        case kMod: {
            const std::int32_t il = Trunc32(l), ir = Trunc32(r);
            // The evaluator gives no figure for these.
            v = ir == 0 || (il == std::numeric_limits<std::int32_t>::min() && ir == -1) ? kUndefined : il % ir;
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
        // What is worked out of an undefined figure has none either, though
        // a comparison or a whole number made of it would give one.
        if (std::isnan(l) || std::isnan(r)) v = kUndefined;
        f.value[k] = v;
        f.size[k] = Clamped(std::max(size, static_cast<int>(Exponent(std::fabs(v)))));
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
        // As the evaluator takes a whole number: to 32 bits.
        else if (lower == "int") v = Trunc32(a);
        else if (lower == "fract") v = a - Trunc32(a);
        else v = Opaque(code, a, b);
        if (std::isnan(a) || std::isnan(b)) v = kUndefined;
        f.value[k] = v;
        // abs() keeps the size of what it is of, as a sign does; sqr() and
        // cube() that of the product they are.
        f.size[k] = lower == "abs"    ? x.size[k]
                    : lower == "sqr"  ? Clamped(std::max(2 * x.size[k], static_cast<int>(Exponent(std::fabs(v)))))
                    : lower == "cube" ? Clamped(std::max(3 * x.size[k], static_cast<int>(Exponent(std::fabs(v)))))
                                      : Exponent(std::fabs(v));
    }
    return Add(f);
}

bool Probes::Agree(const Values& x, const Sizes& xSize, const Values& y, const Sizes& ySize)
{
    for (std::size_t k = 0; k < kSets; ++k) {
        const double a = x[k], b = y[k];
        // A set where neither has a figure tells nothing; one where only
        // one has, that they differ.
        if (std::isnan(a) || std::isnan(b)) {
            if (std::isnan(a) != std::isnan(b)) return false;
            continue;
        }
        if (a == b) continue;
        // An infinite figure agrees only with the same figure.
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        if (!(std::fabs(a - b) <= Tolerance(std::max(xSize[k], ySize[k])))) return false;
    }
    return true;
}

bool Probes::Multiple(int a, int b) const
{
    const Figure x = Get(a);
    const Figure y = Get(b);
    double times = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < kSets; ++k) {
        if (std::isnan(x.value[k]) || std::isnan(y.value[k])) {
            if (std::isnan(x.value[k]) != std::isnan(y.value[k])) return false;
            continue;
        }
        if (x.value[k] == 0 && y.value[k] == 0) continue;
        // Infinite both: any multiple agrees there.
        if (std::isinf(x.value[k]) && std::isinf(y.value[k])) continue;
        if (!std::isfinite(x.value[k]) || !std::isfinite(y.value[k]) || y.value[k] == 0) return false;
        if (std::isnan(times)) times = x.value[k] / y.value[k];
        const int size = std::max<int>(x.size[k], y.size[k] + Exponent(std::fabs(times)));
        if (!(std::fabs(x.value[k] - times * y.value[k]) <= Tolerance(size))) return false;
    }
    return true;
}

bool Probes::Varies(int figure) const
{
    const Values v = Get(figure).value;
    return std::any_of(v.begin(), v.end(), [&v](double x) { return !(x == v[0] || (std::isnan(x) && std::isnan(v[0]))); });
}

std::int16_t Probes::Exponent(double magnitude)
{
    if (!(magnitude > 0)) return kNoSize;
    if (!std::isfinite(magnitude)) return kHugeSize;
    return Clamped(std::ilogb(magnitude) + 1);
}

std::int16_t Probes::Clamped(int exponent)
{
    return static_cast<std::int16_t>(std::clamp<int>(exponent, kNoSize, kHugeSize));
}

double Probes::Tolerance(int size)
{
    // Past what a double holds the sizes tell nothing of the last digits:
    // any two figures agree there, as they do where the names make none.
    if (size > std::numeric_limits<double>::max_exponent) return std::numeric_limits<double>::infinity();
    return std::ldexp(1e-9, size);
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

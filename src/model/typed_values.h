// Figures worked out by value in several sets of values of the names of a
// typed text at once: what the reader of a typed formula compares two ways
// of working out a text by. Nothing outside that reader includes this.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/evaluator.h"

namespace typed_detail {

// What the evaluator's operator stack holds, as far as grouping goes.
enum StackCode : long {
    kEmpty = 0, kStopMark, kNegate, kNot, kBitNot,
    kAdd = 100, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kLess, kGreater, kEqual, kNotEqual, kLessEqual, kGreaterEqual,
    kFunctionAt = 1000,  // plus the index of the function's name
};

inline bool IsComparison(long code) { return code >= kLess && code <= kGreaterEqual; }
// An operation whose figure steps from one value to another as what it is
// of goes past a point: a comparison, "!", and those of whole numbers.
bool IsStepped(long code);

// Figures worked out by value in several sets of values of the names at
// once: the first set the values the names have here; then every name 0,
// every name 1 and every name -1; then values spread over both signs and
// far apart sizes, the same for a name wherever it is written; then each
// number of the text and a half on either side of it (Landmarks), where a
// comparison with it turns; and where a comparison or "!" of what the names
// make turns, which need be no number of the text, and just on either side
// of it (TurningPoints). Two ways of working out a text whose figures agree
// in every set are taken to give one figure for every value of its names; a
// text of numbers alone is compared by its value. Every operation
// is worked out as the evaluator works it out, infinite figures too; one
// the evaluator gives no figure for (a remainder by 0), or an undefined
// figure ("0/0"), leaves the set undefined for all that is worked out of
// it: two figures agree in a set where both are undefined, never where only
// one is, and an infinite figure agrees only with the same figure.
class Probes {
public:
    static constexpr double kUnitValues[] = {0, 1, -1};
    static constexpr std::size_t kRandomSets = 20;
    // The sets at the numbers of the text, three on a line where the names
    // differ, and those where a comparison or "!" turns (TurningPoints).
    static constexpr std::size_t kNumberSets = 12;
    static constexpr std::size_t kLandmarkSets = kNumberSets + 3 + 18;
    static constexpr std::size_t kFirstLandmarkSet = 1 + std::size(kUnitValues) + kRandomSets;
    static constexpr std::size_t kSets = kFirstLandmarkSet + kLandmarkSets;
    using Values = std::array<double, kSets>;
    // How large a figure and what it was worked out of grew: the power of
    // two it stays below, which no size overflows.
    using Sizes = std::array<std::int16_t, kSets>;
    static constexpr std::int16_t kNoSize = -2000, kHugeSize = 2000;
    static constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

    explicit Probes(const VarTable& scope);
    // Room for as many figures as the groupings of `tokens` tokens make.
    void Reserve(std::size_t tokens) { m_figures.reserve(2 * tokens + 8); }
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    // A landmark set: the values of the names at `at` on a line: where every
    // name has the value `at`, or where each name has `at` times a power of
    // two of its own, 1 to 32, and a whole number of its own, -3 to 3, added
    // (which meets where one name is 0 and the others are not).
    enum Line : std::uint8_t { kEqualNames, kWeighted };
    struct Landmark {
        double at = 0;
        Line line = kEqualNames;
        bool operator==(const Landmark&) const = default;
    };

    Values ValuesOf(int figure) const { return Get(figure).value; }
    // Each number of the text, in order, and a half on either side of it;
    // then 0, 1 and -1 on the line of names of their own weights.
    static std::vector<Landmark> AtNumbers(std::span<const double> numbers);
    // The values of the landmark sets; given before the first name.
    void Landmarks(std::span<const Landmark> landmarks);
    // Where the difference `left` - `right` (a comparison's; `right` kNone:
    // the figure `left` itself, of "!") turns along a `line`: found by the
    // secant through its places 0, 1 and -1 and between any two sets on the
    // line where its sign differs. Each point new to `landmarks` is added
    // with a point just on either side of it, as long as there is room.
    void TurningPoints(int left, int right, Line line, std::vector<Landmark>& landmarks) const;

    int Constant(double value);
    // A number the evaluator reads in another base ("0x1f", "101b"): one
    // figure, the same wherever it is written.
    int Literal(std::string_view literal) { return Constant(Opaque(NameHash(literal), 0, 0)); }
    int Name(std::string_view name);
    int NewName(std::string_view name);
    // What the evaluator fills in for an operand that is not there.
    int Missing() { return Constant(std::numeric_limits<double>::max()); }

    int Unary(long code, int a);
    int Binary(long op, int a, int b);
    // A function of one figure or, "pow", two, by its name.
    int Function(std::string_view name, int one, int two);
    // Whether two figures agree in every set, but for what the order of
    // working out a sum or product may move in its last digits.
    bool Same(int a, int b) const
    {
        const Figure x = Get(a), y = Get(b);
        return Agree(x.value, x.size, y.value, y.size);
    }
    // Whether two figures, each with its sizes, agree so.
    static bool Agree(const Values& x, const Sizes& xSize, const Values& y, const Sizes& ySize);
    Sizes SizesOf(int figure) const { return Get(figure).size; }
    // Whether `a` is `b` times one number in every set.
    bool Multiple(int a, int b) const;
    // Whether a figure is other in some set than in the first: whether the
    // names make it.
    bool Varies(int figure) const;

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
    std::vector<Landmark> m_landmarks;
    static std::vector<std::vector<Figure>>& Kept();
    // The value a name has in a set not a landmark set.
    double BaseValue(std::uint64_t hash, const double* own, std::size_t set) const;
    static std::int16_t Exponent(double magnitude);
    static std::int16_t Clamped(int exponent);
    // How far apart two figures of that size may lie by the order of working
    // out a sum or product alone.
    static double Tolerance(int size);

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
    static std::uint64_t Mix(std::uint64_t h);
    static std::uint64_t NameHash(std::string_view name);
    // A figure that stands for its operands alone: 1 to 2, told apart by them.
    static double Opaque(std::uint64_t code, double a, double b);
};

}  // namespace typed_detail

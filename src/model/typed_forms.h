// The expressions the two readings of a typed text make, as a person reads
// what is written and as the evaluator's stacks work it out: what the reader
// of a typed formula compares the two readings by. Nothing outside that
// reader includes this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The expressions of the readings of one typed text (and of each way of
// writing it looked at), each operation as it is applied. Two figures are
// the same expression where they are equal up to what changes no figure:
//   - the order in which a run of "+" and "-" is worked, and a 0 in it (but
//     the sign of a divisor's 0 where every name is 0), and
//     a term taken away that is also added ("a-b+c" worked as "a-(b-c)",
//     "0-GCL" as "-GCL", "GCL-GCL+6" as "6");
//   - the order in which a run of "*" and "/" is worked, a factor 1 in it,
//     and where a sign stands in it ("(-2)*3" as "-(2*3)", "a/b*c" as
//     "a/(b/c)");
//   - a sign "-" taken twice, and a sign over a sum taken by each term;
//   - a comparison written the other way round ("a>b" as "b<a"), where
//     "<=" and ">=" are both of what is never undefined ("!(a>b)" is not
//     "b>=a" where a is undefined).
//   - the numbers of a run as one ("GA+72+103" as "GA+175"), and abs() of
//     a figure with a sign as of the figure.
// Every other operation is compared as it stands, what it is of in order;
// one of numbers alone is its figure ("pow(1+0.05,3)" is "pow(1.05,3)").
// Nothing is compared by trying values of the names.
class Forms {
public:
    static constexpr int kNone = -1;

    // A number, with the figure the evaluator reads it as.
    int Constant(double value);
    // A number the evaluator reads in another base ("0x1f", "101b"): known
    // by how it is written.
    int Literal(std::string_view literal);
    int Name(std::string_view name);
    // What the evaluator fills in for an operand that is not there.
    int Missing();

    int Unary(long code, int a);
    int Binary(long op, int a, int b);
    // A function of one figure or, "pow", two, by its name.
    int Function(std::string_view name, int one, int two);

    // The expression a figure is: equal numbers for the same expression,
    // for every figure made here.
    int Expression(int figure);
    bool Same(int a, int b) { return Expression(a) == Expression(b); }
    // What a figure of numbers alone is (its numbers worked out as one
    // expression is); NaN for any other.
    double Value(int figure);

private:
    enum class Kind : std::uint8_t { Number, Literal, Name, Missing, Negate, Binary, Unary, Function, Sum, Product };
    // An operation as it was applied.
    struct Raw {
        Kind kind;
        long code = 0;
        int a = kNone, b = kNone;
        std::string_view text;  // a literal, a name or a function's name
        double value = 0;       // of a number
        // Never undefined, whatever finite values the names have: made of
        // numbers, names, "+", "-", "*", signs, comparisons and the
        // functions that give a figure for every figure.
        bool definite = false;
        // What it is where every name is 0, worked out as applied.
        double atZero = 0;
    };
    // An expression: a sum of terms each with its sign (+1 or -1), a
    // product of factors each with its power (+1 or -1), a number, or
    // another operation with what it is of in order.
    struct Node {
        Kind kind;
        std::vector<std::pair<int, int>> parts;
        double value = 0;  // of a number
        bool abs = false;  // an abs(), known by its name
    };
    std::vector<Raw> m_raw;
    std::vector<int> m_expression;  // by figure: its expression, once made
    std::vector<Node> m_nodes;
    std::unordered_map<std::string, int> m_known;  // an expression by its key

    int Add(Raw raw);
    int Intern(Node node, const std::string& name = {});
    int NumberNode(double value) { return Intern({Kind::Number, {}, value}); }
    // A figure as an expression: one below 0 is the sum that takes it away.
    int Figure(double value);
    bool NumberOf(int node, double& value) const;
    static bool InSum(const Raw& r)
    {
        return r.kind == Kind::Negate || (r.kind == Kind::Binary && (r.code == kAdd || r.code == kSub));
    }
    static bool InProduct(const Raw& r) { return r.kind == Kind::Binary && (r.code == kMul || r.code == kDiv); }
    // The figures a run of sums (or products) rests on, each with its sign
    // (or power): what stands under it that is no part of the run.
    void Run(int figure, bool sum, std::vector<std::pair<int, int>>& parts) const;
    int Make(int figure);
};

}  // namespace typed_detail

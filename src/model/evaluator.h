// The formula evaluator: every quantity, content, price, amount and rate given
// by a formula is worked out here. It is a stack machine with operator rules of
// its own (sign rules for chains of "+"/"-" and "*"/"/", right-to-left
// application otherwise); stored calculation-program formulas and the printed
// amounts depend on those rules exactly, so they must not be "corrected" to
// school precedence.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/numbers.h"

// Hash of a variable name that also takes a string_view, so that the
// evaluator looks names up without building a string for each.
struct VarNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

// A caller's variable table: name -> value (a hash table; its order is none).
using VarTable = std::unordered_map<std::string, double, VarNameHash, std::equal_to<>>;

class CFormulaEvaluator {
public:
    enum class Base { Decimal, Hexadecimal, Binary, Character };
    enum class AngleUnit { Radian, Degree, Gon };

    CFormulaEvaluator();
    CFormulaEvaluator(const CFormulaEvaluator&) = delete;
    CFormulaEvaluator& operator=(const CFormulaEvaluator&) = delete;

    // Evaluates the ";"-separated statements of `formula` and returns the last
    // result as text (a number in the output base and precision, a command's
    // text, a function definition, an error text, or "0" after the errors that
    // count as 0). Names are read from `table` first, then from the evaluator's
    // own variables. Each call starts on empty stacks, and `table` is used only
    // during this call: a call without one sees the own variables alone.
    // Precision, output base, angle unit, own variables, user functions and the
    // last result carry over to the next call.
    std::string Evaluate(std::string_view formula, const VarTable* table);
    // As Evaluate, for a formula whose figure may depend on nothing but itself
    // and `table`: names are read from `table` (and the constants pi and e)
    // alone, never from the own variables or user functions earlier formulas
    // left, and a statement that would leave something for later formulas (an
    // assignment, a function definition, a reset) is an error instead.
    std::string EvaluateSealed(std::string_view formula, const VarTable& table);

    // Text of the last error ("Syntax Error: ..."); kept until the next error.
    const std::string& GetError() const { return m_strError; }
    // Decimals of results; -1 is full precision. More than 20 decimals are
    // kept as 20, the most a result is written with, so the status line tells
    // what results show.
    int GetFix() const { return m_nFix; }
    // What evaluating "FIX=decimals" does, without reading a formula: the
    // precision changes and, as after any statement, the last result is that
    // statement's value, 0. Callers that switch precision around every step of
    // a calculation use this.
    void SetFix(int decimals) {
        m_nFix = decimals < 0 ? -1 : std::min(decimals, kMaxFixedDecimals);
        m_dLastResult = 0;
    }
    double GetLastResult() const { return m_dLastResult; }
    // The base results are written in ("hex(…)", "dec(…)" switch it).
    Base GetBase() const { return m_nBase; }
    // Results in decimal and angles in radians, as at start. A formula may
    // switch either, and the switch holds for the calls after it; a caller
    // that reads figures sets them back before every formula.
    void UseDefaultForms() {
        m_nBase = Base::Decimal;
        m_nAngleUnit = AngleUnit::Radian;
    }
    // Why the last call's formula was not read whole, empty when it was: its
    // first error (as GetError gives it), a number written with more than a
    // number ("12abc", "3..5"), brackets that do not pair ("(1+2"), or values
    // with no operator between them ("1,000"). The result text is still what
    // the rules above give; a caller that reads figures counts it as none.
    const std::string& GetCallFault() const { return m_strCallFault; }
    // Whether the rules filled in an operand the last call's formula lacked
    // (the value stack was empty where an operator took one). The figure
    // stands as the rules give it.
    bool OperandFilledIn() const { return m_bOperandFilledIn; }
    // The steps the last call took: characters scanned, operators applied
    // and factors of "fak" multiplied, its statements and function bodies
    // included.
    std::size_t CallSteps() const { return m_nCallSteps; }

private:
    using OpCode = std::int32_t;
    using NameMap = std::map<std::string, double, std::less<>>;
    using FunctionMap = std::map<std::string, std::string, std::less<>>;

    std::string EvaluateNested(std::string_view formula);
    std::string Scan(std::string& text);
    bool Reduce();  // false: the error check stopped the evaluation
    void Apply(OpCode op, OpCode next);
    bool ApplyBuiltIn(OpCode op);
    bool CheckError();
    void SetError(std::string text);
    void NoteFault(const std::string& text);
    void AfterToken(std::string& text, int& pos);
    std::string ResultText(double value) const;

    double ParseNumber(std::string_view literal) const;
    std::string DefineFunction(const std::string& name, std::string_view body);
    double ApplyFunction(const std::string& name, double argument);
    void Reset();
    std::string Status() const;
    std::string ListVariables() const;
    std::string Help() const;
    static std::string FormatHex(double value);
    static std::string FormatBinary(double value);
    double ToRadians(double value) const;
    double FromRadians(double value) const;
    static bool IsOperatorChar(OpCode op);

    void PushValue(double value);
    void PushStop();
    double PopOperand();
    // Both operands of a binary operator. Most formulas have them at hand,
    // so that case is taken here and the check for a missing one made once.
    void PopOperands(double& left, double& right) {
        const std::size_t size = m_valueStack.size();
        if (size >= 2) {
            right = m_valueStack[size - 1];
            left = m_valueStack[size - 2];
            m_valueStack.pop_back();
            m_valueStack.pop_back();
            return;
        }
        right = PopOperand();
        left = PopOperand();
    }
    OpCode TopOp() const { return m_opStack.empty() ? 0 : m_opStack.back(); }
    std::string PopName();
    const double* FindVariable(std::string_view name) const;

    std::vector<OpCode> m_opStack;      // newest at the back
    std::vector<double> m_valueStack;
    std::vector<std::string> m_nameStack;
    FunctionMap m_userFunctions;        // name -> body
    NameMap m_vars;                     // the evaluator's own variables
    const VarTable* m_pExtVars = nullptr;  // the current call's table only
    std::string m_strError;
    std::string m_strCallFault;         // the current call's first fault
    bool m_bOperandFilledIn = false;    // the current call lacked an operand
    int m_nFix = -1;
    double m_dLastResult = 0;
    Base m_nBase = Base::Decimal;
    AngleUnit m_nAngleUnit = AngleUnit::Radian;
    bool m_bValuePushed = false;
    bool m_bLastWasValue = false;
    static constexpr int kMaxDepth = 64;
    int m_nDepth = 0;                   // nesting of statements and function bodies
    // Working texts by nesting depth, kept to save an allocation per call.
    std::array<std::string, kMaxDepth> m_workTexts;
    int m_nNestedCount = 0;             // nested evaluations in the current call
    std::size_t m_nCallSteps = 0;       // steps of the current call
    bool m_bSealed = false;             // the current call is an EvaluateSealed
};

// The one evaluator of the process. Constructed on first use, after the
// application object, and destroyed before it.
CFormulaEvaluator& theEvaluator();

// The only entry into the global evaluator: evaluates `formula` against the
// caller's `table` (none for precision statements such as "FIX=3") and
// returns the result text; callers take the number at its start (an error
// counts as 0).
std::string EvalFormula(const std::string& formula, VarTable* table = nullptr);

// Where the numeric literal that begins at `begin` (a digit) ends, as the
// evaluator reads one: it takes hexadecimal digits and points, an "x" right
// after a "0" and a sign right after an "e" or "E".
inline std::size_t NumberLiteralEnd(std::string_view text, std::size_t begin) {
    std::size_t end = begin + 1;
    for (; end < text.size(); ++end) {
        const char prev = text[end - 1];
        const char next = text[end];
        const bool hex = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'f') || (next >= 'A' && next <= 'F');
        if (!hex && next != '.' && !(next == 'x' && prev == '0') &&
            !((next == '+' || next == '-') && (prev == 'e' || prev == 'E')))
            break;
    }
    return end;
}
// A literal the evaluator reads whole as a hexadecimal ("0x1f") or binary
// ("101b") number.
bool HexOrBinaryLiteral(std::string_view literal);

// How a name reads as one of the evaluator's functions (looked up
// lower-cased, as the evaluator looks it up): not one, a function of one
// figure ("sqrt", "abs", ...), of two ("pow"), or one that switches how
// results are written or angles read, or the precision ("hex", "deg", "fix").
enum class FunctionKind { None, OneFigure, TwoFigures, Switch };
FunctionKind BuiltInFunctionKind(std::string_view name);

// A figure a formula gives, as every calculation takes it.
struct FormulaFigure {
    double value = 0;   // 0 when the formula gives no figure
    std::string error;  // why it gives none, in the evaluator's words
    // The rules filled in an operand the formula lacked: the figure stands
    // as they give it, and a typed formula counts it as a fault.
    bool operandFilledIn = false;
    // A typed formula refused for a name its place does not define: the name.
    std::string unknownName;
    bool ok() const { return error.empty(); }
};

// Evaluates `formula` against `table` at the precision in force, with results
// in decimal and angles in radians whatever an earlier formula switched to,
// and reads the figure: the formula read whole (GetCallFault) and the whole
// result text a finite decimal number ("-0.00" gives 0). Anything else (an
// error, "inf", "0xff" after a hex(…) in the formula itself, a command's text)
// gives 0 and the reason.
FormulaFigure EvalFigure(const std::string& formula, VarTable* table);
// EvalFigure through EvaluateSealed: the figure a formula gives wherever and
// whenever it is evaluated against the same table.
FormulaFigure EvalSealedFigure(const std::string& formula, const VarTable& table);
// A reason the evaluator gives (FormulaFigure::error, "Syntax Error: ..."),
// in the words a person reads in the program's messages.
std::string FormulaFaultInWords(std::string_view error);

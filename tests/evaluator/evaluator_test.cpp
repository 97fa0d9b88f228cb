#include "model/evaluator.h"
#include "model/typed_formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <array>
#include <algorithm>
#include <clocale>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "platform/text.h"
#include "offered_way.h"

namespace {

// One call of a sequence; `expected` null means the returned text is not
// looked at (a precision statement, say).
struct Step {
    const char* formula;
    const char* expected;
};

struct Case {
    const char* name;
    VarTable table;  // passed with every call when not empty
    std::vector<Step> steps;
    const char* error = nullptr;  // m_strError after the last step, when given
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class EvaluatorRules : public testing::TestWithParam<Case> {};

TEST_P(EvaluatorRules, ResultTexts) {
    const Case& c = GetParam();
    CFormulaEvaluator ev;  // fresh: full precision, decimal, radian
    const VarTable* table = c.table.empty() ? nullptr : &c.table;
    for (const Step& step : c.steps) {
        const std::string got = ev.Evaluate(step.formula, table);
        if (step.expected) {
            EXPECT_EQ(got, step.expected) << "formula " << step.formula;
        }
    }
    if (c.error) {
        EXPECT_EQ(ev.GetError(), c.error);
    }
}

const VarTable kGcl{{"GCL", 3}};
const VarTable kPricing{{"GCL", 2}, {"DEHL", 0.5}, {"FY1", 3}};

// The evaluator's own operator rules: sign rules for chains of "+"/"-" and
// "*"/"/", everything else applied right to left, an operator after a pending
// product closes the product first.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluatorRules,
    testing::Values(
        Case{"MinusChain", {}, {{"10-3-2", "5"}}},
        Case{"DivideChain", {}, {{"24/4/2", "3"}}},
        Case{"DivideThenMultiply", {}, {{"24/4*2", "12"}}},
        Case{"ProductInSum", {}, {{"1+2*3+4", "11"}}},
        Case{"GroupFirst", {}, {{"(2+3)*4", "20"}}},
        Case{"GroupLast", {}, {{"2*(3+4)", "14"}}},
        Case{"Functions", {}, {{"1+2*pow(3,4)-sqr(abs(-2))", "159"}}},
        Case{"CaretIsXor", {}, {{"2^3+1", "6"}}},
        Case{"RemainderRightToLeft", {}, {{"7%3*2", "1"}}},
        Case{"NegatedLiteralClosesSum", {}, {{"2+-3*4", "-4"}}},
        Case{"GroupThenProduct", {}, {{"1+(2*3+4)*5", "55"}}},
        Case{"SingleValueGroup", {}, {{"1+(5)*2", "12"}}},
        Case{"SumAsPowArgument", {}, {{"pow(2+3,4)", "128"}}},
        Case{"NegatedNameWaitsForSum", kGcl, {{"-GCL+2", "-5"}}},
        Case{"NegatedLiteral", {}, {{"-3+2", "-1"}}},
        Case{"MinusAfterGroupNegates", kGcl, {{"(GCL)-2", "-2"}}},
        Case{"ProductBetweenMinus", {}, {{"1-2*3-4", "-9"}}},
        Case{"FixThenPricing", kPricing, {{"FIX=3", nullptr}, {"GCL*DEHL*FY1", "3.000"}}},
        Case{"FixAndPricingInOneCall", kPricing, {{"FIX=3;GCL*DEHL*FY1", "3.000"}}},
        Case{"HalfUpTwoDecimals", {}, {{"FIX=2", nullptr}, {"0.125", "0.13"}}},
        Case{"HalfAwayFromZero", {}, {{"FIX=0", nullptr}, {"2.5", "3"}, {"-2.5", "-3"}}},
        Case{"UnknownName", {}, {{"A1", "0"}}, "Syntax Error: var A1"},
        Case{"EqualsFirst", {}, {{"=5", "0"}}, "Syntax Error: '='"},
        Case{"MissingOperand", {}, {{"5+", "Syntax Error: value"}}, "Syntax Error: value"},
        Case{"Empty", {}, {{"", "0"}}},
        Case{"Statements", {}, {{"3;4", "4"}, {"1 + 2 ; 5 * 2", "10"}}},
        Case{"CharacterCode", {}, {{"'A", "65"}, {"\"a+1", "98"}}},
        Case{"HexLiteral", {}, {{"0x1f", "31"}, {"0x1F", "31"}}},
        Case{"BinaryLiteral", {}, {{"101b", "5"}}},
        Case{"ExponentLiteral", {}, {{"1e3+1", "1001"}, {"1e3", "1000"}, {"2a", "2"}, {"1e+2*2", "200"}}},
        Case{"Assignments", {}, {{"a=5", "5"}, {"a+=2", "7"}, {"a", "7"}, {"a*=3", "21"},
                                 {"a-=1", "20"}, {"a/=4", "5"}}},
        Case{"AssignmentWritesOwnVariable", kGcl, {{"GCL=5", "5"}, {"GCL", "3"}}},
        Case{"NameBeforeEqualsIsTarget", kGcl, {{"GCL==3", "0"}}},
        Case{"ValueBeforeEquals", kGcl, {{"3==GCL", "1"}}},
        Case{"UserFunction", {}, {{"f:=x*2", "f := x*2"}, {"f(3)", "6"}, {"f(3)+1", "7"}}},
        Case{"UserFunctionRoundsThroughText", {}, {{"FIX=2", nullptr}, {"f:=x/3", "f := x/3"},
                                                   {"f(1)*3", "0.99"}}},
        Case{"TableXHidesArgument", {{"x", 10}}, {{"f:=x*2", nullptr}, {"f(3)", "20"}}},
        Case{"AssignmentDropsFunction", {}, {{"f:=x*2", nullptr}, {"f=3", nullptr}, {"f", "3"}}},
        Case{"BodyWithoutX", {}, {{"g:=2", "Syntax Error: fn(x) = ..x.."}}},
        Case{"Factorial", {}, {{"fak(5)", "120"}, {"fak(2.5)", "1.875"}, {"fak(0)", "1"}, {"fak(-3)", "1"}}},
        Case{"IntTruncates", {}, {{"int(-2.7)", "-2"}, {"int(2.7)", "2"}, {"int(1e10)", "-2147483648"}}},
        Case{"Fract", {}, {{"fract(2.75)", "0.75"}}},
        Case{"HexKeptUntilDec", {}, {{"hex(255)", "0xff"}, {"16", "0x10"}, {"-1", "0xffffffff"},
                                     {"m", "FIX = -1    RAD    HEX"}, {"dec(0)", "0"}, {"16", "16"}}},
        Case{"Binary", {}, {{"bin(5)", "101"}, {"6", "110"}}},
        Case{"Character", {}, {{"chr(65)", "A\t0x41\t 65"}}},
        Case{"DegreesKept", {}, {{"deg(0)", "0"}, {"sin(90)", "1"}, {"m", "FIX = -1    DEG    DEC"},
                                 {"asin(1)", "90"}, {"rad(0)", "0"}, {"sin(pi/2)", "1"}}},
        Case{"Gon", {}, {{"gon(0)", "0"}, {"cos(200)", "-1"}, {"m", "FIX = -1    GON    DEC"}}},
        Case{"StatusAtStart", {}, {{"m", "FIX = -1    RAD    DEC"}}},
        Case{"FixAboveTwentyKeepsTwenty", {}, {{"FIX=25", nullptr}, {"m", "FIX = 20    RAD    DEC"},
                                               {"1/3", "0.33333333333333331000"}}},
        Case{"FixAnyCase", {}, {{"Fix=1;2", "2.0"}, {"fix(3);2", "2.000"}, {"FIX=-3", nullptr},
                                {"m", "FIX = -1    RAD    DEC"}, {"0.5", "0.5"}}},
        Case{"Comparisons", {}, {{"2<3", "1"}, {"2>3", "0"}, {"3<=2", "0"}, {"3>=3", "1"},
                                 {"2!=3", "1"}, {"2==2", "1"}}},
        Case{"BitsAndNot", {}, {{"6&3", "2"}, {"6|3", "7"}, {"~0", "-1"}, {"!0", "1"}, {"!5", "0"}}},
        Case{"RemainderSign", {}, {{"5%-3", "2"}, {"-5%3", "-2"}}},
        Case{"MoreFunctions", {}, {{"sqrt(16)", "4"}, {"cube(2)", "8"}, {"log(e)", "1"},
                                   {"log10(1000)", "3"}, {"exp(0)", "1"}, {"abs(-3)", "3"}}},
        Case{"LastResult", {}, {{"6*7", "42"}, {"@+1", "43"}}},
        Case{"DivisionByZero", {}, {{"1/0", "inf"}, {"-1/0", "-inf"}}},
        Case{"MissingOperandOfProduct", {}, {{"5*", "inf"}, {"!", "0"}}},
        Case{"ResetKeepsPrecision", {}, {{"FIX=2;a=1", "1.00"}, {"#", "Reset"}, {"1", "1.00"}, {"a", "0"}},
             "Syntax Error: var a"},
        Case{"ListVariables", {{"GCL", 3}}, {{"f:=x*2", nullptr}, {"$", "[e] = 2.71828\n[pi] = 3.14159\n"
                                                                         "[GCL] = 3\n[f] = x*2\n"}}},
        Case{"ListVariablesFixed", {}, {{"FIX=1", nullptr}, {"$", "[e] = 2.7\n[pi] = 3.1\n"}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Evaluator, HelpEndsWithTheFunctionNames) {
    CFormulaEvaluator ev;
    const std::string help = ev.Evaluate("?", nullptr);
    const std::string names =
        "sin cos tan asin acos atan dec hex bin chr \n"
        "rad deg gon pow sqr sqrt exp log log10 cube \n"
        "abs int fract fak fix ";
    ASSERT_GE(help.size(), names.size());
    EXPECT_EQ(help.substr(help.size() - names.size()), names);
    EXPECT_GT(help.size(), names.size() + 100) << "the help lines come first";
}

// Nothing of one call's stacks reaches the next call.
TEST(Evaluator, EachCallStartsOnEmptyStacks) {
    CFormulaEvaluator ev;
    EXPECT_EQ(ev.Evaluate("'A'B", nullptr), "66");  // leaves 65 below
    EXPECT_EQ(ev.Evaluate("", nullptr), "0");
    EXPECT_EQ(ev.Evaluate(")", nullptr), "0");

    EXPECT_EQ(ev.Evaluate("b==3", nullptr), "0");   // leaves the target "b" behind
    EXPECT_EQ(ev.Evaluate("7=4", nullptr), "4");    // no target: not "b"
    EXPECT_EQ(ev.Evaluate("b", nullptr), "0");
    EXPECT_EQ(ev.GetError(), "Syntax Error: var b");

    for (int i = 0; i < 1000; ++i) ev.Evaluate("FIX=3", nullptr);
    EXPECT_EQ(ev.Evaluate("(2", nullptr), "2.000");
    EXPECT_EQ(ev.Evaluate("1+(2*3+4)*5", nullptr), "55.000");
}

// A sealed call gives the figure the formula gives over the table alone:
// nothing an earlier call left is read, and nothing is left for a later one.
TEST(Evaluator, SealedCallsReadOnlyTheirTableAndStoreNothing) {
    CFormulaEvaluator ev;
    EXPECT_EQ(ev.Evaluate("a=5", nullptr), "5");
    EXPECT_EQ(ev.Evaluate("f:=x*2", nullptr), "f := x*2");
    const VarTable table{{"GCL", 3}, {"HL", 0.5}};
    const struct {
        const char* formula;
        const char* result;
        const char* error;  // empty: none
    } cases[] = {
        {"GCL*HL+pi*0", "1.5", ""},
        {"3==GCL", "1", ""},
        {"GCL>=3", "0", "Syntax Error: '=' after GCL"},  // would be a target, not a value
        {"GCL==3", "0", "Syntax Error: '=' after GCL"},
        {"a*2", "0", "Syntax Error: var a"},
        {"f(3)", "0", "Syntax Error: var f"},
        {"b=5", "0", "Syntax Error: '=' after b"},
        {"GCL+=1", "0", "Syntax Error: '=' after GCL"},
        {"g:=x*2", "0", "Syntax Error: '=' after g"},
        {"#", "0", "Syntax Error: '#'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(ev.EvaluateSealed(c.formula, table), c.result);
        EXPECT_EQ(ev.GetCallFault(), c.error);
    }
    // What the earlier calls stored is still there for unsealed calls; nothing
    // the sealed calls saw was stored.
    EXPECT_EQ(ev.Evaluate("a+f(1)", nullptr), "7");
    EXPECT_EQ(ev.Evaluate("b", nullptr), "0");
    EXPECT_EQ(ev.GetError(), "Syntax Error: var b");
}

TEST(Evaluator, CallerTableIsUsedOnlyDuringItsCall) {
    CFormulaEvaluator ev;
    auto table = std::make_unique<VarTable>(VarTable{{"GCL", 3}, {"FL4", 10}});
    EXPECT_EQ(ev.Evaluate("GCL*2", table.get()), "6");
    // Leading statements and function bodies of the same call see the table.
    EXPECT_EQ(ev.Evaluate("FIX=2;GCL", table.get()), "3.00");
    EXPECT_EQ(ev.Evaluate("f:=x*FL4", table.get()), "f := x*FL4");
    EXPECT_EQ(ev.Evaluate("f(2)", table.get()), "20.00");
    table.reset();  // the caller's table is gone; a call without one must not reach it
    EXPECT_EQ(ev.Evaluate("GCL", nullptr), "0");
    EXPECT_EQ(ev.GetError(), "Syntax Error: var GCL");
    EXPECT_EQ(ev.Evaluate("$", nullptr), "[e] = 2.72\n[pi] = 3.14\n[f] = x*FL4\n");
    EXPECT_EQ(ev.Evaluate("f(2)", nullptr), "0.00");
}

// Arguments that would loop for ever, trap the processor or nest without end:
// each call ends within a bounded count of steps.
TEST(Evaluator, HostileArgumentsEndPromptly) {
    struct Row {
        const char* formula;
        const char* expected;
        const char* error;  // null: no error expected
    };
    const Row rows[] = {
        {"fak(170)", "7.257415615308004e+306", nullptr},  // 170 x 169 x ... in that order
        {"fak(171)", "inf", nullptr},
        {"fak(1e300)", "inf", nullptr},
        {"fak(1/0)", "inf", nullptr},
        {"7%0", "0", "Syntax Error: % by 0"},
        {"7%0.5", "0", "Syntax Error: % by 0"},
        {"-2147483648%-1", "0", "Syntax Error: % out of range"},
        {"1e10%-1", "0", "Syntax Error: % out of range"},
    };
    for (const Row& row : rows) {
        CFormulaEvaluator ev;
        EXPECT_EQ(ev.Evaluate(row.formula, nullptr), row.expected) << row.formula;
        // 170 factors at most, and the characters and operators around them.
        EXPECT_LE(ev.CallSteps(), 200u) << row.formula;
        EXPECT_EQ(ev.GetError(), row.error ? row.error : "") << row.formula;
    }

    CFormulaEvaluator ev;
    EXPECT_EQ(ev.Evaluate("f:=x*f(x)", nullptr), "f := x*f(x)");
    EXPECT_EQ(ev.Evaluate("f(2)", nullptr), "0");
    EXPECT_EQ(ev.GetError(), "Syntax Error: nesting too deep");
    // 64 bodies deep at most, each a few steps a character.
    EXPECT_LE(ev.CallSteps(), 64u * 4 * std::strlen("x*f(x))"));
    EXPECT_EQ(ev.Evaluate("g:=g(x)+g(x)", nullptr), "g := g(x)+g(x)");
    EXPECT_EQ(ev.Evaluate("g(1)", nullptr), "0");
    // A body that calls itself twice: 10,000 evaluations of it at most.
    EXPECT_LE(ev.CallSteps(), 10000u * 2 * std::strlen("g(x)+g(x))"));
    EXPECT_EQ(ev.Evaluate("2+2", nullptr), "4");  // the evaluator is still usable
}

// Results never take the decimal comma of the process locale.
TEST(Evaluator, RoundingIgnoresTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    CFormulaEvaluator ev;
    const Step steps[] = {
        {"FIX=2;0.125", "0.13"}, {"FIX=0;2.5", "3"}, {"FIX=0;-2.5", "-3"},
        {"FIX=-1;1.5", "1.5"},   {"0.25*2+0.125", "0.625"}, {"$", "[e] = 2.71828\n[pi] = 3.14159\n"},
    };
    for (const Step& step : steps) EXPECT_EQ(ev.Evaluate(step.formula, nullptr), step.expected) << step.formula;
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(Evaluator, GlobalEntryKeepsPrecisionBetweenCalls) {
    VarTable table{{"GCL", 2}, {"DEHL", 0.5}, {"FY1", 3}};
    EXPECT_EQ(&theEvaluator(), &theEvaluator());
    EvalFormula("FIX=3");
    EXPECT_EQ(EvalFormula("GCL*DEHL*FY1", &table), "3.000");
    EvalFormula("FIX=2");
    EXPECT_EQ(ReadLeadingNumber(EvalFormula("GCL/3", &table)), 0.67);
    EXPECT_EQ(ReadLeadingNumber(EvalFormula("NOSUCH", &table)), 0);
    EvalFormula("FIX=-1");
}

// Setting the precision directly leaves the evaluator as the statement does:
// same precision, same last result, same texts afterwards.
TEST(Evaluator, DirectPrecisionActsAsTheStatement) {
    const VarTable table{{"GCL", 2.5}};
    for (const int n : {-7, -1, 0, 1, 2, 3, 5, 9}) {
        CFormulaEvaluator byStatement, direct;
        for (CFormulaEvaluator* ev : {&byStatement, &direct}) ev->Evaluate("FIX=4;7.125", &table);
        byStatement.Evaluate("FIX=" + std::to_string(n), &table);
        direct.SetFix(n);
        EXPECT_EQ(direct.GetFix(), byStatement.GetFix()) << n;
        EXPECT_EQ(direct.GetLastResult(), byStatement.GetLastResult()) << n;
        for (const char* formula : {"@+1.23456", "m", "GCL/3", "@", "2.5"})
            EXPECT_EQ(direct.Evaluate(formula, &table), byStatement.Evaluate(formula, &table)) << n << " " << formula;
    }
}

// What a formula gives as a figure: read whole, or none with the reason. The
// result texts stay those of the rules above.
TEST(EvaluatorFigures, FormulasReadInPartGiveNoFigure) {
    VarTable table{{"GCL", 3}, {"A1", 2}};
    struct Case {
        const char* formula;
        const char* text;   // what Evaluate returns, unchanged
        const char* fault;  // the start of GetCallFault, "" when read whole
    };
    const Case cases[] = {
        {"1,000", "0", "Syntax Error: operator missing"},
        {"1,5", "5", "Syntax Error: operator missing"},
        {".5", "0", "Syntax Error: var "},
        {"12abc", "12", "Syntax Error: number 12abc"},
        {"3..5", "3", "Syntax Error: number 3..5"},
        {"(1+2", "3", "Syntax Error: brackets"},
        {"1+2)", "3", "Syntax Error: brackets"},
        {"(GCL)-2", "-2", "Syntax Error: operator missing"},
        {"5+", "Syntax Error: value", "Syntax Error: value"},
        {"NOSUCH*2", "0", "Syntax Error: var NOSUCH"},
        {"A1;NOSUCH", "0", "Syntax Error: var NOSUCH"},
        {"7%0", "0", "Syntax Error: % by 0"},
        {"1e999", "inf", "Syntax Error: number 1e999"},
        {"12b", "2", "Syntax Error: number 12b"},
        {"0x1g", "0", "Syntax Error: var g"},
        {"2*", "inf", ""},
        {"f:=x/0;f(1)", "0", "Syntax Error: f(x) = inf"},
        {"(1+2)*GCL", "9", ""},
        {"pow(2,3)+A1", "10", ""},
        {"0x1f+101b", "36", ""},
        {"'(+1", "41", ""},
        {"a=5;a*2", "10", ""},
        {"", "0", ""},
    };
    for (const Case& c : cases) {
        CFormulaEvaluator ev;
        EXPECT_EQ(ev.Evaluate(c.formula, &table), c.text) << c.formula;
        EXPECT_EQ(ev.GetCallFault().rfind(c.fault, 0), 0u) << c.formula << ": " << ev.GetCallFault();
        if (!*c.fault) { EXPECT_EQ(ev.GetCallFault(), "") << c.formula; }
    }
}

TEST(EvaluatorFigures, EveryFigureIsReadWholeAndInDecimal) {
    VarTable table{{"GCL", 3}};
    EvalFormula("FIX=3");
    struct Case {
        const char* formula;
        double value;
        bool ok;
    };
    const Case cases[] = {
        {"10*GCL", 30, true},    {"1,000", 0, false}, {"1,5", 0, false},  {".5", 0, false},
        {"12abc", 0, false},     {"3..5", 0, false},  {"(1+2", 0, false}, {"2*", 0, false},
        {"-GCL*0.0001", 0, true}, {"hex(255)", 0, false}, {"f:=x*2", 0, false}, {"?", 0, false},
        {"1/0", 0, false},       {"sqrt(-1)", 0, false}, {"1e300*1e300", 0, false}, {"GCL/3", 1, true},
    };
    for (const Case& c : cases) {
        const FormulaFigure figure = EvalFigure(c.formula, &table);
        EXPECT_EQ(figure.ok(), c.ok) << c.formula << ": " << figure.error;
        EXPECT_EQ(figure.value, c.value) << c.formula;
        EXPECT_FALSE(std::signbit(figure.value)) << c.formula;
        // Whatever the formula switched, the next figure is decimal.
        EXPECT_EQ(EvalFigure("10*GCL", &table).value, 30) << "after " << c.formula;
    }
    // A switch made through the plain entry holds for it (the evaluator's own
    // rule) but never for a figure.
    EvalFormula("hex(255)", &table);
    EXPECT_EQ(EvalFormula("10*GCL", &table), "0x1e");
    EvalFormula("deg(0)", &table);
    EXPECT_EQ(EvalFigure("sin(pi/2)*GCL", &table).value, 3);
    EXPECT_EQ(EvalFigure("10*GCL", &table).value, 30);
    EXPECT_EQ(EvalFormula("10*GCL", &table), "30.000");
    EvalFormula("FIX=-1");
}

// A typed text of any length is read as an amount or refused promptly: read
// once, token by token, a long run of signs without recursing for each,
// brackets nested deeper than anyone types refused at that depth, and what
// lies beyond ASCII named whole.
TEST(TypedFormula, AnyTextIsReadPromptlyAndWithoutRecursingWithoutEnd) {
    const VarTable scope{{"FY1", 2}};
    const struct {
        std::string typed;
        bool amount;
    } texts[] = {
        {std::string(200000, '-') + "5", true},
        {std::string(200000, '-') + "(5)", true},
        {[] {
             std::string signs;
             for (int i = 0; i < 100000; ++i) signs += "-(";
             return signs + "5";
         }(),
         false},
        {std::string(100, '(') + "FY1" + std::string(100, ')'), true},
        {std::string(101, '(') + "FY1" + std::string(101, ')'), false},
        {std::string(200000, '('), false},
        {"1" + std::string(200000, '+'), false},
        {std::string(100000, '1') + "+FY1", false},  // a number no double holds
        {"FY1*\xe5\xb9\xb3\xff", false},          // a broken byte after a character
    };
    for (const auto& t : texts) {
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.amount) << t.typed.substr(0, 20) << ": " << check.fault;
        EXPECT_LE(check.tokensRead, t.typed.size() + 1) << t.typed.substr(0, 20);
        EXPECT_LE(check.deepest, 101) << t.typed.substr(0, 20);
    }
}

// A sign "-" typed is taken exactly where the evaluator's grouping gives
// the figure written. Each text with the figure written (GCL 10, JZMJ 1260)
// and what the evaluator makes of it: a text taken gives the figure written;
// one refused names the sign, and the way of writing it the reason tells,
// typed instead, is taken and gives the figure written.
TEST(TypedFormula, ASignIsTakenExactlyWhereTheEvaluatorGivesTheFigureWritten) {
    const VarTable scope{{"GCL", 10}, {"JZMJ", 1260}};
    constexpr double kNone = 1e300;  // the evaluator gives no figure
    const struct {
        std::string typed;
        double written;
        double evaluated;  // what the evaluator gives it
        bool taken;
    } texts[] = {
        // A number closed at once works out what is pending back to its
        // bracket, argument or start and takes that stop away.
        {"3*(-2+1)", -3, -5, false},
        {"1-(-2)*3", 7, 9, false},
        {"1+(-3)*2", -5, -4, false},
        {"abs(-2+1)", 1, 3, false},
        {"2+-3*4", -10, -4, false},
        {"1+-2*3", -5, -3, false},
        {"2*(-3+1)", -4, -5, false},
        {"1-(-3+1)", 3, 5, false},
        {"1-(2*-3+1)", 6, 8, false},
        {"1<-2+3", 0, 3, false},
        {"pow(2,-3+1)", 0.25, 1.125, false},
        {"pow(-2,3)", -8, kNone, false},
        {"3 * ( -2 + 1 )", -3, -5, false},
        // A sign before a name, function or bracket covers what follows up
        // to where the stack is worked out.
        {"-GCL+2", -8, -12, false},
        {"2*-GCL+1", -19, -22, false},
        {"-sqrt(4)+1", -1, -3, false},
        {"1/-GCL*2", -0.2, -0.05, false},
        {"-(2+3)", -5, 1, false},
        {"1+-(2+3)", -4, 2, false},
        {"-(1+2)*3", -9, 3, false},
        {"2*-(3+1)", -8, -5, false},
        {"-(-2+3)", -1, 5, false},
        // Where working early changes nothing, the sign is taken.
        {"2*(-3)", -6, -6, true},
        {"2*(-3)+1", -5, -5, true},
        {"(-3)*2+1", -5, -5, true},
        {"-2+1", -1, -1, true},
        {"2*-3+1", -5, -5, true},
        {"-3*4", -12, -12, true},
        {"(-3)", -3, -3, true},
        {"(-3+1)*2", -4, -4, true},
        {"(1+-3)*2", -4, -4, true},
        {"5-(-3)", 8, 8, true},
        {"1-(-2)+3", 6, 6, true},
        {"1--2+3", 6, 6, true},
        {"-2-3", -5, -5, true},
        {"-2*-3", 6, 6, true},
        {"--(2+3)", 5, 5, true},
        {"-(-2)", 2, 2, true},
        {"-(2)*3", -6, -6, true},
        {"pow(2,-3)", 0.125, 0.125, true},
        {"-1+2*3", 5, 5, true},
        {"-1<2+3", 1, 1, true},
        {"~-3+1", 3, 3, true},
        {"2^-1", -3, -3, true},
        {"5%-3", 2, 2, true},
        {"-0x1f+1", -30, -30, true},
        {"-(JZMJ+1)", -1261, -1261, true},
        {"-(GCL)+1", -9, -9, true},
        {"-sqrt(4)", -2, -2, true},
        {"-GCL*2+1", -19, -19, true},
        {"-GCL/2+1", -4, -4, true},
        {"2*-GCL", -20, -20, true},
        {"1+-GCL*2", -19, -19, true},
        {"2*-(GCL+1)+1", -21, -21, true},
        {"-(GCL+1)*2", -22, -22, true},
        {"0-(2+3)", -5, -5, true},
        {"0-GCL+2", -8, -8, true},
        {"3*(0-2+1)", -3, -3, true},
        {"1-(0-2)*3", 7, 7, true},
    };
    const auto figure = [&scope](const std::string& text) {
        const FormulaFigure f = EvalSealedFigure(text, scope);
        return f.ok() ? f.value : kNone;
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        EXPECT_DOUBLE_EQ(figure(t.typed), t.evaluated);
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.taken) << check.fault;
        if (check.ok()) {
            EXPECT_DOUBLE_EQ(t.evaluated, t.written);
            continue;
        }
        EXPECT_NE(t.evaluated, t.written);
        // Where no "0-" alone gives the figure written, the whole text is
        // quoted with a way of writing it.
        if (check.fault.rfind("“" + t.typed + "”：", 0) == 0) {
            const std::string way = OfferedWay(check.fault);
            ASSERT_FALSE(way.empty()) << check.fault;
            EXPECT_TRUE(CheckTypedFormula(way, scope).ok());
            EXPECT_DOUBLE_EQ(figure(way), t.written);
            continue;
        }
        EXPECT_EQ(check.fault.rfind("“-”：", 0), 0u) << check.fault;
        const std::size_t told = check.fault.find("请写成“");
        if (told == std::string::npos) continue;
        const std::size_t from = told + std::string("请写成“").size();
        const std::string instead = check.fault.substr(from, check.fault.find("”", from) - from);
        // The text with the sign and its value written so.
        const std::size_t minus = check.fault.find("后面的“") + std::string("后面的“").size();
        const std::string value = check.fault.substr(minus, check.fault.find("”", minus) - minus);
        std::string rewritten = t.typed;
        const std::size_t at = rewritten.find("-" + value);
        ASSERT_NE(at, std::string::npos);
        rewritten.replace(at, value.size() + 1, instead);
        SCOPED_TRACE(rewritten);
        EXPECT_TRUE(CheckTypedFormula(rewritten, scope).ok());
        EXPECT_DOUBLE_EQ(figure(rewritten), t.written);
    }
}


// A text without a sign "-" whose brackets, functions or signs "~" and "!"
// the evaluator works out in another order than written is refused, quoting
// it as typed, with a way of writing it that is taken and gives the figure
// written (the bracket first, or the product last in the bracket) or, where
// none is found, the rule in words; its twins written so that the evaluator
// gives the figure are taken.
TEST(TypedFormula, BracketsTheEvaluatorWorksOutOtherwiseAreRefused) {
    const VarTable scope{{"GCL", 10}, {"FY1", 2}, {"L", 3}, {"B", 4}, {"H", 5}};
    static constexpr char kAnyWay[] = "?";  // any way the refusal offers, or the rule
    const struct {
        std::string typed;
        double written;
        bool taken;
        std::string way = kAnyWay;  // what the refusal offers, "" for the rule in words
    } texts[] = {
        {"1+(2)*3", 7, false, "1+2*3"},
        {"2*(3*4+1)", 26, false, "(3*4+1)*2"},
        {"2*(1+2*3+4)", 22, false},
        {"2+(3*4+1)*5", 67, false},
        {"1+((2+3))*3", 16, false},
        {"pow(1+1,3)", 8, false, "pow(2,3)"},
        {"1-((0-2)+1)", 2, false},
        {"2*3+GCL-(4/GCL+1)", 14.6, false},
        {"abs((7*5-GCL*5))", 15, false},
        // Common forms: a wall less an opening, the faces of a box, a
        // bracket of a product and a number, the functions.
        {"0.24*(3.6*2.8-0.9*2.1)", 1.9656, false, "(3.6*2.8-0.9*2.1)*0.24"},
        {"0.24 * (3.6*2.8 - 0.9*2.1)", 1.9656, false, "(3.6*2.8 - 0.9*2.1)*0.24"},
        {"0.24＊（3.6＊2.8－0.9＊2.1）", 1.9656, false, "（3.6＊2.8－0.9＊2.1）＊0.24"},
        {"0.24×(3.6×2.8-0.9×2.1)", 1.9656, false, "(3.6×2.8-0.9×2.1)×0.24"},
        {"2*(L*B+L*H+B*H)", 94, false, "(L*B+L*H+B*H)*2"},
        {"2*(L*B+L*H+B*H)+1", 95, false, "(L*B+L*H+B*H)*2+1"},
        {"3*(4*5-6)", 42, false, "(4*5-6)*3"},
        {"7-(3*2-1)", 2, false, "7-(0-1+3*2)"},
        {"sqrt(3*3+4*4)", 5, false, "sqrt(0+(3*3)+4*4)"},
        {"pow(1+0.05,3)", 1.157625, false, "pow(1.05,3)"},
        {"FY1*(0.5*2+1)", 4, false, "(0.5*2+1)*FY1"},
        {"pow(FY1+1,3)", 27, false, ""},
        {"(3.6*2.8-0.9*2.1)*0.24", 1.9656, true},
        {"（3.6＊2.8－0.9＊2.1）＊0.24", 1.9656, true},
        {"(L*B+L*H+B*H)*2", 94, true},
        {"7-(0-1+3*2)", 2, true},
        {"sqrt(0+(3*3)+4*4)", 5, true},
        {"sqrt(25)", 5, true},
        {"pow(1.05,3)", 1.157625, true},
        {"(0.5*2+1)*FY1", 4, true},
        {"FY1*(1+0.5*2)", 4, true},
        {"1+2*3", 7, true},
        {"(1+2)*3", 9, true},
        {"1+2*(3)", 7, true},
        {"2*(3+4)", 14, true},
        {"(3*4+1)*2", 26, true},
        {"(3*4+1)*5+2", 67, true},
        {"1+3*((2+3))", 16, true},
        {"pow(2,3)", 8, true},
        {"1-(1+(0-2))", 2, true},
        {"2-(abs(3*5-7))", -6, true},
        {"(abs(2/3+5+7))", 38.0 / 3, true},
        {"abs(2*(3)/5+abs(7))", 8.2, true},
        {"2/((3-5)+7-11-(13-17))/19", -1.0 / 19, true},
        {"abs(GCL*3)+1", 31, true},
        // A sign "~" or "!" covers what follows it up to where the stack is
        // worked out, not its value alone.
        {"~5+1", -5, false},
        {"~5-1", -7, false},
        {"~5*2", -12, false},
        {"~GCL+1", -10, false, "(~GCL)+1"},
        {"~GCL*2", -22, false},
        {"!0+1", 2, false, "(!0)+1"},
        {"!0*2", 2, false},
        {"~5", -6, true},
        {"1+~5", -5, true},
        {"2*~5", -12, true},
        {"(~5)+1", -5, true},
        {"~(5)+1", -5, true},
        {"!GCL", 0, true},
        {"(!0)+1", 2, true},
    };
    const auto figure = [&scope](const std::string& text) {
        const FormulaFigure f = EvalSealedFigure(AsciiForms(text), scope);
        EXPECT_TRUE(f.ok()) << text << ": " << f.error;
        return f.value;
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        EXPECT_EQ(std::fabs(figure(t.typed) - t.written) < 1e-9, t.taken);
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.taken) << check.fault;
        if (t.taken) continue;
        const std::string reason = "“" + t.typed + "”：按计算规则，这个算式不按所写的先后计算，得数与所写的不同";
        ASSERT_EQ(check.fault.rfind(reason, 0), 0u) << check.fault;
        const std::string way = OfferedWay(check.fault);
        if (t.way != kAnyWay) {
            EXPECT_EQ(way, t.way) << check.fault;
        }
        if (way.empty()) {
            // The rule, in words.
            EXPECT_GT(check.fault.size(), reason.size() + 30) << check.fault;
            continue;
        }
        SCOPED_TRACE(way);
        EXPECT_TRUE(CheckTypedFormula(way, scope).ok()) << CheckTypedFormula(way, scope).fault;
        EXPECT_NEAR(figure(way), t.written, 1e-9);
    }
}

// What is written reads a comparison after the arithmetic on either side of
// it, as a person reads it; the evaluator compares before a "+" or "-"
// written before the comparison ("GCL-5>0" is GCL-(5>0)). Such a text is
// refused with a way of writing it that is taken and gives the figure
// written; its twins are taken. JZMJ is 1200 and GCL 10.
TEST(TypedFormula, AComparisonIsReadAfterTheArithmeticAroundIt) {
    const VarTable scope{{"JZMJ", 1200}, {"GCL", 10}};
    const struct {
        std::string typed;
        double written;
        double evaluated;  // what the evaluator gives it
        std::string way;   // what the refusal offers; empty when taken
    } texts[] = {
        {"(JZMJ-1000>0)*500", 500, 599500, "((JZMJ-1000)>0)*500"},
        {"GCL-5>0", 1, 9, "(GCL-5)>0"},
        {"3+1>5", 0, 3, "(3+1)>5"},
        {"JZMJ-1000>0", 1, 1199, "(JZMJ-1000)>0"},
        {" JZMJ - 1000 > 0 ", 1, 1199, "(JZMJ - 1000) > 0"},
        {"（JZMJ－1000＞0）＊500", 500, 599500, "（(JZMJ－1000)＞0）＊500"},
        {"JZMJ-1000>=0", 1, 1199, "(JZMJ-1000)>=0"},
        {"JZMJ-1000==200", 1, 1200, "(JZMJ-1000)==200"},
        {"GCL+1<=11", 1, 11, "(GCL+1)<=11"},
        {"GCL*2+1>20", 1, 20, "(GCL*2+1)>20"},
        {"1<2<3", 1, 0, "(1<2)<3"},
        {"(GCL-5>0)+(GCL-20>0)", 1, 18, "((GCL-5)>0)+((GCL-20)>0)"},
        {"-GCL+20>0", 1, -11, "(0-GCL+20)>0"},
        // A fee of two rates, and one less a rate: a bracketed comparison
        // after an operator reaches past its bracket, so the sum goes on
        // the right of the comparison.
        {"(JZMJ-1000>0)*500+(JZMJ-1000<=0)*300", 500, 959500, "(0<JZMJ-1000)*500+(0>=JZMJ-1000)*300"},
        {"100-(JZMJ-1000>0)*50", 50, -59850, "100-(0<JZMJ-1000)*50"},
        {"100-(GCL*2-5>0)*50", 50, 3950, "100-(0<0-5+GCL*2)*50"},
        {"(0<JZMJ-1000)*500+(0>=JZMJ-1000)*300", 500, 500, ""},
        {"((JZMJ-1000)>0)*500+(1000>=JZMJ)*300", 500, 500, ""},
        {"100-(0<JZMJ-1000)*50", 50, 50, ""},
        {"(0-GCL+20)>0", 1, 1, ""},
        {"((JZMJ-1000)>0)*500", 500, 500, ""},
        {"（（JZMJ－1000）＞0）＊500", 500, 500, ""},
        {"(GCL-5)>0", 1, 1, ""},
        {"(3+1)>5", 0, 0, ""},
        {"(JZMJ-1000)>0", 1, 1, ""},
        {"(JZMJ-1000)==200", 1, 1, ""},
        {"(1<2)<3", 1, 1, ""},
        {"0<JZMJ-1000", 1, 1, ""},
        {"5>GCL-6", 1, 1, ""},
        {"GCL*2>5", 1, 1, ""},
        {"GCL>5", 1, 1, ""},
        {"(GCL>5)*2+1", 3, 3, ""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        const FormulaFigure f = EvalSealedFigure(AsciiForms(t.typed), scope);
        ASSERT_TRUE(f.ok()) << f.error;
        EXPECT_DOUBLE_EQ(f.value, t.evaluated);
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.way.empty()) << check.fault;
        if (check.ok()) {
            EXPECT_DOUBLE_EQ(t.evaluated, t.written);
            continue;
        }
        std::string quoted = t.typed;
        quoted = quoted.substr(quoted.find_first_not_of(' '), quoted.find_last_not_of(' ') + 1 - quoted.find_first_not_of(' '));
        EXPECT_EQ(check.fault.rfind("“" + quoted + "”：", 0), 0u) << check.fault;
        EXPECT_EQ(OfferedWay(check.fault), t.way) << check.fault;
        EXPECT_TRUE(CheckTypedFormula(t.way, scope).ok()) << CheckTypedFormula(t.way, scope).fault;
        const FormulaFigure way = EvalSealedFigure(AsciiForms(t.way), scope);
        EXPECT_DOUBLE_EQ(way.value, t.written);
    }
}

// Texts whose evaluator figure is the figure written for every value of
// their names are taken, however they are grouped: a factor of 1, terms
// that cancel, a "~" before numbers alone; and a long pasted text is read
// whole, never refused for its length alone. One refused is told a way of
// writing it that is taken; past 1,000 characters, read once, the rule in
// words, which followed gives a text that is taken with the figure written.
TEST(TypedFormula, FiguresEqualAsWrittenAreTaken) {
    const VarTable scope{{"JZMJ", 1200}, {"GCL", 10}};
    const auto sumOf = [](int pairs) {
        std::string sum;
        for (int i = 0; i < pairs; ++i) sum += std::string(i == 0 ? "" : "+") + "JZMJ+GCL";
        return sum;
    };
    const std::string sum = sumOf(1000), shortSum = sumOf(20);  // 2,000 and 40 names
    // The sum but its last name, which the texts below multiply.
    const std::string head = sum.substr(0, sum.size() - 4), shortHead = shortSum.substr(0, shortSum.size() - 4);
    const struct {
        std::string typed;
        bool taken;
        std::string followed = {};  // the rule in words followed, for a long text refused
    } texts[] = {
        {"JZMJ-(8)*1", true},
        {"8*7+JZMJ/(4)*1", true},
        {"~2-2*6*0", true},
        {"GCL-GCL+(2)*3", true},
        {"!0-1*0", true},
        {"(" + sum + ")*2", true},
        {"2*(" + sum + ")", true},
        {sum + "+(GCL)", true},
        {sum + "+(GCL>5)", true},
        {"2*(" + shortSum + "*2+1)", false},
        {shortSum + "-1>0", false},
        // The product last in its bracket; the sum on the right of the
        // comparison.
        {"2*(" + sum + "*2+1)", false, "2*(" + head + "+1+GCL*2)"},
        {sum + "-1>0", false, "0<" + sum + "-1"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed.substr(0, 40));
        const FormulaFigure f = EvalSealedFigure(t.typed, scope);
        ASSERT_TRUE(f.ok()) << f.error;
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.taken) << check.fault.substr(0, 200);
        if (check.ok()) continue;
        EXPECT_NE(check.fault.find("不按所写的先后计算"), std::string::npos) << check.fault.substr(0, 200);
        const std::string way = OfferedWay(check.fault);
        if (t.followed.empty()) {
            // Refused for its order, with a way of writing it that is taken.
            ASSERT_FALSE(way.empty()) << check.fault.substr(0, 200);
            EXPECT_TRUE(CheckTypedFormula(way, scope).ok());
            continue;
        }
        EXPECT_EQ(way, "");
        EXPECT_LE(check.tokensRead, t.typed.size() + 1);
        const TypedFormulaCheck followed = CheckTypedFormula(t.followed, scope);
        EXPECT_TRUE(followed.ok()) << followed.fault.substr(0, 200);
        const FormulaFigure figure = EvalSealedFigure(t.followed, scope);
        ASSERT_TRUE(figure.ok()) << figure.error;
        EXPECT_DOUBLE_EQ(figure.value, t.typed.ends_with(">0") ? 1 : 2 * (1000 * 1210 + 10 + 1));
    }
}

// Texts the evaluator reads otherwise only where a name is 0, or where a
// function gives no finite figure, are refused, each with a way of writing
// it that is taken, by the evaluator too, and gives the figure written at
// those values as at the names' own. Texts whose sizes grow past what a float
// holds are taken where the evaluator gives the figure written.
TEST(TypedFormula, AFigureOtherOnlyAtZeroOrWithNoFigureIsRefused) {
    const VarTable scope{{"FY1", 2}, {"FY2", 3}, {"GCL", 10}, {"L", 3}, {"B", 4}, {"GA", 2}, {"GB", 3}, {"GC", 5}};
    const struct {
        std::string typed;
        std::string way;  // empty: taken
        const char* name;  // the name at 0 where the figures part, or none
    } texts[] = {
        {"!FY1*500", "(!FY1)*500", "FY1"},
        {"!FY1*2", "(!FY1)*2", "FY1"},
        {"100*!FY1/4", "100*(!FY1)/4", "FY1"},
        {"!FY1*500+FY2", "(!FY1)*500+FY2", "FY1"},
        {"!GCL*GCL", "(!GCL)*GCL", "GCL"},
        {"(pow(5/4,0)>2)*100", "(pow(1.25,0)>2)*100", nullptr},
        {"int(pow(5/0.5,0))", "int(pow(10,0))", nullptr},
        {"7%pow(8/4,0)", "7%pow(2,0)", nullptr},
        {"(!FY1)*500", "", nullptr},
        {"!FY1", "", nullptr},
        {"!(FY1*500)", "", nullptr},
        {"cube(L/2*B)", "", nullptr},
        {"sqr(L/2*B)*sqr(L/2*B)", "", nullptr},
        {"cube(GC/24.29*GA)", "", nullptr},
        {"(1+GA/6*GB)*sqr(GA*GB)", "", nullptr},
        {"cube(cube(L*B))*cube(cube(L*B))", "", nullptr},
        {"GCL/FY1*FY1", "", nullptr},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.way.empty()) << check.fault;
        if (check.ok()) continue;
        EXPECT_EQ(OfferedWay(check.fault), t.way) << check.fault;
        EXPECT_TRUE(CheckTypedFormula(t.way, scope).ok()) << CheckTypedFormula(t.way, scope).fault;
        // At the names' own values and, where one is named, with it 0.
        VarTable zero = scope;
        if (t.name) zero[t.name] = 0;
        for (const VarTable* table : std::initializer_list<const VarTable*>{&scope, &zero}) {
            const FormulaFigure way = EvalSealedFigure(t.way, *table);
            ASSERT_TRUE(way.ok()) << way.error;
            if (table == &zero && t.name) {
                EXPECT_NE(EvalSealedFigure(t.typed, *table).value, way.value);
            }
        }
    }
}

// Texts the evaluator reads otherwise only where what a "!", abs() or
// comparison is of turns at a value that is no number of the text (FY1 7/3
// or 21, GCL 5.2, JZMJ one more than GCL) are refused, and a way of writing
// them offered is taken and gives the figure written there; their twins,
// bracketed as the evaluator reads them, are taken and give it there.
TEST(TypedFormula, AFigureOtherOnlyWhereAComparisonTurnsIsRefused) {
    const VarTable scope{{"JZMJ", 1200}, {"GCL", 10}, {"FY1", 2}};
    const struct {
        std::string typed;
        VarTable turning;  // values of the names where the figures part, or would
        double written;    // the figure written there
        bool taken;
    } texts[] = {
        {"!abs(0-7+FY1*3)*10", {{"FY1", 7.0 / 3}}, 10, false},
        {"!abs(7-FY1/3)*10", {{"FY1", 21}}, 10, false},
        {"!abs(0-1.3+GCL/4)*2", {{"GCL", 5.2}}, 2, false},
        {"!abs(0-1+(7==FY1*3))*10", {{"FY1", 7.0 / 3}}, 10, false},
        {"!abs(0-1-GCL+JZMJ)*100", {{"JZMJ", 11}, {"GCL", 10}}, 100, false},
        {"(!abs(0-7+FY1*3))*10", {{"FY1", 7.0 / 3}}, 10, true},
        {"(!abs(7-FY1/3))*10", {{"FY1", 21}}, 10, true},
        {"(!abs(0-1.3+GCL/4))*2", {{"GCL", 5.2}}, 2, true},
        {"(!abs(0-1+(7==FY1*3)))*10", {{"FY1", 7.0 / 3}}, 10, true},
        {"(!abs(0-1-GCL+JZMJ))*100", {{"JZMJ", 11}, {"GCL", 10}}, 100, true},
        {"(!abs(0-1-(8<FY1*3)+(7<FY1*3)))*10", {{"FY1", 2.4}}, 10, true},
        {"!abs(0-1+(FY1/4>=1.3))*2", {{"FY1", 5.2}}, 2, true},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        VarTable there = scope;
        for (const auto& [name, value] : t.turning) there[name] = value;
        const FormulaFigure f = EvalSealedFigure(t.typed, there);
        ASSERT_TRUE(f.ok()) << f.error;
        EXPECT_EQ(f.value == t.written, t.taken) << f.value;
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        EXPECT_EQ(check.ok(), t.taken) << check.fault;
        if (check.ok()) continue;
        EXPECT_NE(check.fault.find("不按所写的先后计算"), std::string::npos) << check.fault;
        const std::string way = OfferedWay(check.fault);
        if (way.empty()) continue;
        EXPECT_TRUE(CheckTypedFormula(way, scope).ok()) << way;
        const FormulaFigure followed = EvalSealedFigure(way, there);
        ASSERT_TRUE(followed.ok()) << followed.error;
        EXPECT_EQ(followed.value, t.written) << way;
    }
}

// Each rule in words a refusal gives, followed as it says, gives a text that
// is taken with the figure written (JZMJ 1200, GCL 10, FY1 2). Past 1,000
// characters every refusal gives the rule; below it, the rule comes where no
// way of writing the text is found.
TEST(TypedFormula, ARuleInWordsFollowedGivesATextThatIsTaken) {
    const VarTable scope{{"JZMJ", 1200}, {"GCL", 10}, {"FY1", 2}};
    std::string sum;  // 400 names, 1,999 characters, 242,000
    for (int i = 0; i < 200; ++i) sum += std::string(i == 0 ? "" : "+") + "JZMJ+GCL";
    const double total = 200 * 1210;
    const struct {
        std::string typed;
        const char* rule;  // words the rule holds
        std::string followed;
        double written;
    } texts[] = {
        {"pow(FY1+1,3)", "请先算出它", "pow(3,3)", 27},
        {"pow(" + sum + ",1)", "请先算出它", "pow(242000,1)", total},
        {sum + "+!0+1", "一起写在括号里", sum + "+(!0)+1", total + 2},
        {sum + "+~GCL+1", "一起写在括号里", sum + "+(~GCL)+1", total - 10},
        {"(" + sum + "-1000>0)*500+(" + sum + "-1000<=0)*300", "加减写在比较的右边",
         "(0<" + sum + "-1000)*500+(0>=" + sum + "-1000)*300", 500},
        {"100-(" + sum + "-1000>0)*50", "加减写在比较的右边", "100-(0<" + sum + "-1000)*50", 50},
        {"100-(" + sum + "+GCL*2-1000>0)*50", "乘除写在最后", "100-(0<" + sum + "-1000+GCL*2)*50", 50},
        {"2*(" + sum + "+GCL*2+1)", "括号里的乘除写在最后", "2*(" + sum + "+1+GCL*2)", 2 * (total + 21)},
        {"2*(" + sum + "+GCL*2+1)", "写在算式的最前面", "(" + sum + "+GCL*2+1)*2", 2 * (total + 21)},
        {"3*(-2+" + sum + ")", "改为“0-”", "3*(0-2+" + sum + ")", 3 * (total - 2)},
        {"3*(" + sum + "+-2*GCL)", "改为“(0-…)”", "3*(" + sum + "+(0-2)*GCL)", 3 * (total - 20)},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed.substr(0, 60));
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, scope);
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(OfferedWay(check.fault), "") << check.fault.substr(0, 300);
        EXPECT_NE(check.fault.find(t.rule), std::string::npos) << check.fault.substr(check.fault.size() - 300);
        const TypedFormulaCheck followed = CheckTypedFormula(t.followed, scope);
        EXPECT_TRUE(followed.ok()) << followed.fault.substr(0, 300);
        const FormulaFigure figure = EvalSealedFigure(t.followed, scope);
        ASSERT_TRUE(figure.ok()) << figure.error;
        EXPECT_NEAR(figure.value, t.written, 1e-6);
    }
}

// Random texts of + - * / and now and then < or >, brackets two deep, abs()
// and signs "-" (now and then "~" or "!", often "!" before a name, as in
// "!GA*5"), over numbers (distinct primes) and names: a text is taken exactly
// where the evaluator gives the figure written (brackets first, then * and /
// from the left, then + and - from the left, then comparisons from the
// left) whatever values its names have. Each text is worked out for twelve
// sets of values of the names where every one gives a figure: all above 0,
// all below, each in three far apart sizes, and of either sign and size;
// and for sets where a figure may be none, which then agree only with none:
// every name 0, 1 and -1, every name at a number beside a comparison and a
// half on either side of it, and just on either side of where each
// comparison and "!" turns, along the line where every name has one value
// and along one where they differ. A text taken is judged again where the
// check chose no value: each name alone at 0, a dense grid over each name and
// a grid over every two; none is taken with another figure.
TEST(TypedFormula, ATextIsTakenExactlyWhereTheEvaluatorGivesTheFigureWritten) {
    static constexpr int kPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53,
                                      59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131};
    static constexpr int kEverywhere = 12;  // sets where every text gives a figure
    static constexpr double kUnits[] = {0, 1, -1};
    static constexpr double kBeside[] = {0, -0.5, 0.5};
    static constexpr int kLandmarks = 2;  // numbers beside a comparison
    static constexpr int kTurning = 8;  // points where a comparison or "!" turns
    static constexpr int kFirstTurning = kEverywhere + 3 + 3 * kLandmarks;
    static constexpr int kValuations = kFirstTurning + 2 * kTurning;
    static constexpr int kScratch = kValuations;  // values the turning points are looked for at
    const char* const names[] = {"GA", "GB", "GC", "GD"};
    // One value: its slot's number or name, or a bracket or abs() of a run.
    struct Node {
        enum Kind { Slot, Bracket, Abs } kind = Slot;
        int slot = 0;
        char sign = 0;  // "-", "~", "!" or none
        std::vector<Node> run;  // operands of a bracket or abs()
        std::string ops;        // the operators between them
    };
    std::mt19937 random(20261216);
    const auto pick = [&random](unsigned n) { return static_cast<int>(random() % n); };
    int slots = 0;
    std::vector<bool> isName;
    std::function<Node(int, bool)> operand;
    const auto run = [&](int depth, Node& node) {
        const int length = 1 + pick(depth == 0 ? 5 : 4);
        for (int i = 0; i < length; ++i) {
            if (i > 0) node.ops.push_back(pick(12) == 0 ? "<>"[pick(2)] : "+-*/"[pick(4)]);
            node.run.push_back(operand(depth, i == 0 && node.kind == Node::Abs));
        }
    };
    operand = [&](int depth, bool firstInAbs) {
        Node node;
        const int sign = pick(40);
        node.sign = firstInAbs ? 0 : sign < 6 ? '-' : sign == 6 ? '~' : sign == 7 ? '!' : 0;
        const int what = depth < 2 ? pick(10) : 9;
        if (what < 2) node.kind = Node::Bracket;
        else if (what < 3) node.kind = Node::Abs;
        if (node.kind == Node::Slot) {
            node.slot = slots++;
            isName.push_back(pick(4) == 0);
            if (isName.back() && !firstInAbs && pick(6) == 0) node.sign = '!';
        } else {
            run(depth + 1, node);
        }
        return node;
    };
    std::vector<double> values[kValuations + 1];
    // What each comparison and "!" written is of, while looked at: the
    // difference of what it compares, or the figure after "!".
    std::map<std::pair<const Node*, std::size_t>, double>* turning = nullptr;
    std::function<std::string(const Node&, int)> text = [&](const Node& node, int v) {
        std::string out = node.sign ? std::string(1, node.sign) : "";
        if (node.kind == Node::Slot) {
            if (isName[static_cast<std::size_t>(node.slot)]) return out + names[node.slot % 4];
            return out + std::to_string(static_cast<int>(values[v][static_cast<std::size_t>(node.slot)]));
        }
        out += node.kind == Node::Abs ? "abs(" : "(";
        for (std::size_t i = 0; i < node.run.size(); ++i) {
            if (i > 0) out += node.ops[i - 1];
            out += text(node.run[i], v);
        }
        return out + ")";
    };
    std::function<double(const Node&, int)> written = [&](const Node& node, int v) {
        double figure = 0;
        if (node.kind == Node::Slot) {
            figure = values[v][static_cast<std::size_t>(node.slot)];
        } else {
            // The arithmetic between two comparisons, from operand `from` on.
            const auto arithmetic = [&](std::size_t& i) {
                // The first term stands as it is: 0 + -0 would lose the sign
                // a quotient by it takes.
                double sum = 0, term = written(node.run[i], v);
                char pending = 0;
                for (++i;; ++i) {
                    const char op = i < node.run.size() ? node.ops[i - 1] : '<';
                    if (op == '*' || op == '/') {
                        const double next = written(node.run[i], v);
                        term = op == '*' ? term * next : term / next;
                        continue;
                    }
                    sum = pending == 0 ? term : pending == '+' ? sum + term : sum - term;
                    if (op == '<' || op == '>') return sum;
                    pending = op;
                    term = written(node.run[i], v);
                }
            };
            std::size_t i = 0;
            double sum = arithmetic(i);
            while (i < node.run.size()) {
                const std::size_t at = i - 1;
                const char op = node.ops[at];
                const double next = arithmetic(i);
                if (turning) (*turning)[{&node, at}] = sum - next;
                sum = op == '<' ? sum < next : sum > next;
            }
            figure = node.kind == Node::Abs ? std::fabs(sum) : sum;
        }
        if (node.sign == '~') return static_cast<double>(~Trunc32(figure));
        if (node.sign == '!') {
            if (turning) (*turning)[{&node, node.ops.size()}] = figure;
            return figure == 0 ? 1.0 : 0.0;
        }
        return node.sign == '-' ? -figure : figure;
    };
    int taken = 0, refused = 0, noFigure = 0, comparing = 0, refusedComparing = 0, wronglyTaken = 0;
    int offered = 0, offersRefused = 0;
    std::vector<std::string> refusedUnmet;
    for (int n = 0; n < 4000; ++n) {
        slots = 0;
        isName.clear();
        Node whole;
        whole.kind = Node::Bracket;
        run(0, whole);
        if (slots > 24) continue;
        const auto number = [&](std::size_t slot) { return static_cast<double>(kPrimes[(slot * 7 + n) % 32]); };
        // The numbers beside a comparison, else the first number.
        std::vector<double> landmarks;
        std::function<void(const Node&)> beside = [&](const Node& node) {
            for (std::size_t i = 0; i < node.run.size(); ++i) {
                const Node& o = node.run[i];
                const bool compared = (i > 0 && (node.ops[i - 1] == '<' || node.ops[i - 1] == '>')) ||
                                      (i < node.ops.size() && (node.ops[i] == '<' || node.ops[i] == '>'));
                const bool isNumber = o.kind == Node::Slot && !isName[static_cast<std::size_t>(o.slot)];
                if (isNumber && compared && landmarks.size() < kLandmarks) landmarks.push_back(number(o.slot));
                beside(o);
            }
        };
        beside(whole);
        for (int s = 0; s < slots && landmarks.size() < kLandmarks; ++s)
            if (!isName[static_cast<std::size_t>(s)]) landmarks.push_back(number(static_cast<std::size_t>(s)));
        // Where each comparison and "!" turns along two lines of values of the
        // names, each found between two values of a spread where it has
        // opposite signs: a millionth on either side of it.
        std::vector<std::array<double, 4>> turns;
        {
            std::map<std::pair<const Node*, std::size_t>, double> at;
            turning = &at;
            const auto line = [](int which, double x) {
                return which == 0 ? std::array<double, 4>{x, x, x, x}
                                  : std::array<double, 4>{x, 2.1 - 1.37 * x, 0.61 * x - 3.3, 2.9 * x + 0.7};
            };
            const auto differences = [&](const std::array<double, 4>& names) {
                values[kScratch].assign(static_cast<std::size_t>(slots), 0);
                for (int s = 0; s < slots; ++s)
                    values[kScratch][static_cast<std::size_t>(s)] =
                        isName[static_cast<std::size_t>(s)] ? names[static_cast<std::size_t>(s % 4)] : number(static_cast<std::size_t>(s));
                at.clear();
                written(whole, kScratch);
                return at;
            };
            std::vector<double> spread{0};
            for (int e = -40; e <= 80; ++e) spread.push_back(std::pow(10.0, e / 10.0));
            for (int e = 0; e <= 120; ++e) spread.push_back(-spread[static_cast<std::size_t>(121 - e)]);
            std::sort(spread.begin(), spread.end());
            for (int which = 0; which < 2; ++which) {
                std::vector<std::map<std::pair<const Node*, std::size_t>, double>> along;
                for (const double x : spread) along.push_back(differences(line(which, x)));
                for (std::size_t k = 0; k + 1 < spread.size(); ++k) {
                    for (const auto& [key, d] : along[k]) {
                        const auto next = along[k + 1].find(key);
                        if (next == along[k + 1].end() || !std::isfinite(d) || !std::isfinite(next->second)) continue;
                        if (!((d < 0 && next->second > 0) || (d > 0 && next->second < 0))) continue;
                        double a = spread[k], b = spread[k + 1];
                        const bool rising = d < 0;
                        for (int step = 0; step < 200; ++step) {
                            const double mid = a + (b - a) / 2;
                            if (mid <= a || mid >= b) break;
                            const auto there = differences(line(which, mid));
                            const auto found = there.find(key);
                            if (found == there.end() || !std::isfinite(found->second)) break;
                            if (found->second == 0) a = b = mid;
                            else if ((found->second < 0) == rising) a = mid;
                            else b = mid;
                        }
                        // At the point itself a step rests on the last digits,
                        // which the order of working out moves.
                        const double side = 1e-6 * std::max(1.0, std::fabs(a));
                        for (const double x : {a - side, b + side})
                            if (turns.size() < 2 * kTurning) turns.push_back(line(which, x));
                    }
                }
            }
            turning = nullptr;
        }
        VarTable tables[kValuations];
        bool agree = true, figures = true;
        for (int v = 0; v < kValuations; ++v) {
            // Distinct primes for the numbers.
            values[v].assign(static_cast<std::size_t>(slots), 0);
            for (int s = 0; s < slots; ++s) values[v][static_cast<std::size_t>(s)] = number(static_cast<std::size_t>(s));
            for (int k = 0; k < 4; ++k) {
                // (No number is drawn for the turning points.)
                const bool drawn = v >= 6 && v < kFirstTurning;
                const double sign = v < 3 ? 1 : !drawn ? -1 : pick(2) == 0 ? -1 : 1;
                const int scale = !drawn ? v % 3 : pick(3);
                const double size = scale == 0 ? 1 : scale == 1 ? 1e-4 : 1e6;
                const int landmark = (v - kEverywhere - 3) / 3;
                const std::size_t turn = static_cast<std::size_t>(v - kFirstTurning);
                const double value =
                    v < kEverywhere      ? kPrimes[v < 6 ? (k * 11 + v * 3 + n + 1) % 32 : pick(32)] * sign * size
                    : v < kEverywhere + 3 ? kUnits[v - kEverywhere]
                    : v >= kFirstTurning  ? (turn < turns.size() ? turns[turn][static_cast<std::size_t>(k)] : kUnits[0])
                    : landmark < static_cast<int>(landmarks.size())
                        ? landmarks[static_cast<std::size_t>(landmark)] + kBeside[(v - kEverywhere - 3) % 3]
                        : kUnits[0];
                tables[v][names[k]] = value;
                for (int s = 0; s < slots; ++s)
                    if (isName[static_cast<std::size_t>(s)] && s % 4 == k) values[v][static_cast<std::size_t>(s)] = value;
            }
            std::string t = text(whole, v);
            t = t.substr(1, t.size() - 2);
            const FormulaFigure f = EvalSealedFigure(t, tables[v]);
            const double w = written(whole, v);
            if (v >= kEverywhere && (!f.ok() || !std::isfinite(w))) {
                // No figure agrees only with none.
                if (f.ok() != std::isfinite(w)) agree = false;
                continue;
            }
            if (!f.ok()) figures = false;
            if (!std::isfinite(w) || !(std::fabs(f.value - w) <= 1e-9 * std::max(1.0, std::fabs(w)))) agree = false;
        }
        std::string typed = text(whole, 0);
        typed = typed.substr(1, typed.size() - 2);
        if (figures && typed.find_first_of("<>!") != std::string::npos) ++comparing;
        if (!figures) {
            ++noFigure;
            continue;
        }
        const TypedFormulaCheck check = CheckTypedFormula(typed, tables[0]);
        // A way of writing a text refused, typed instead, is taken and gives
        // the figure written in every set.
        if (std::string way = OfferedWay(check.fault); !way.empty()) {
            if (check.fault.rfind("“-”：", 0) == 0) {
                const std::string after = "后面的“";
                const std::size_t from = check.fault.find(after) + after.size();
                const std::string value = check.fault.substr(from, check.fault.find("”", from) - from);
                std::string text = typed;
                std::size_t at = text.find("-" + value);
                // The sign before the value itself, not before a longer one.
                while (at != std::string::npos && at + value.size() + 1 < text.size() &&
                       std::isalnum(static_cast<unsigned char>(text[at + value.size() + 1])))
                    at = text.find("-" + value, at + 1);
                way = at == std::string::npos ? std::string() : text.replace(at, value.size() + 1, way);
            }
            ++offered;
            bool gives = !way.empty() && CheckTypedFormula(way, tables[0]).ok();
            std::string where;
            for (int v = 0; v < kValuations && gives; ++v) {
                const FormulaFigure f = EvalSealedFigure(way, tables[v]);
                const double w = written(whole, v);
                if (!f.ok() && !std::isfinite(w)) continue;
                gives = f.ok() && std::isfinite(w) && std::fabs(f.value - w) <= 1e-9 * std::max(1.0, std::fabs(w));
                if (!gives) where = testing::PrintToString(tables[v]) + " gives " + std::to_string(f.value) + ", written " + std::to_string(w);
            }
            if (!gives) {
                ++offersRefused;
                ADD_FAILURE() << typed << " offers " << way << " " << where;
            }
        }
        // Values of the names where the figures part may lie in a narrow
        // range none of the sets reaches ("abs(abs(43+73*GC/5)*29-59)" is
        // other than written only for GC near -3, "31/61/GC<-131*17" for GC
        // just below 0, "GA+!17*GC" for GC 0): a text refused with the figure
        // written in every set is looked at in many more, of any sign and
        // size, 0 and whole numbers too, and one where no set shows another
        // figure is told; such are rare.
        if (!check.ok() && agree) {
            bool shown = false;
            std::vector<double> numbers = values[0];
            std::mt19937 search(static_cast<unsigned>(n));
            const auto draw = [&search](unsigned m) { return static_cast<int>(search() % m); };
            for (int more = 0; more < 2000 && !shown; ++more) {
                VarTable table;
                values[0] = numbers;
                for (int k = 0; k < 4; ++k) {
                    // Now and then 0, a whole number, where "!" gives 1, or a
                    // number of the text.
                    const int kind = draw(8);
                    const double value = kind == 0   ? 0
                                         : kind == 1 ? draw(401) - 200.0
                                         : kind == 2 ? number(static_cast<std::size_t>(draw(static_cast<unsigned>(slots)))) +
                                                           kBeside[draw(3)]
                                                     : (draw(2) == 0 ? -1 : 1) * (1 + draw(1000) / 100.0) *
                                                           std::pow(10.0, draw(15) - 6);
                    table[names[k]] = value;
                    for (int s = 0; s < slots; ++s)
                        if (isName[static_cast<std::size_t>(s)] && s % 4 == k) values[0][static_cast<std::size_t>(s)] = value;
                }
                const FormulaFigure f = EvalSealedFigure(typed, table);
                const double w = written(whole, 0);
                shown = f.ok() && std::isfinite(w) && !(std::fabs(f.value - w) <= 1e-9 * std::max(1.0, std::fabs(w)));
            }
            values[0] = numbers;
            if (shown) {
                ++refused;
                continue;
            }
            // A comparison or "!" of what the names make is taken only where
            // it is of what is written on either side of it, since its 0 or
            // 1 may agree in every set by chance: a text whose comparison
            // gives the same whatever it compares ("!109/GB") is refused,
            // and is told apart.
            if (typed.find_first_of("<>!") != std::string::npos) ++refusedComparing;
            else refusedUnmet.push_back(typed);
            continue;
        }
        EXPECT_EQ(check.ok(), agree) << typed << ": " << check.fault;
        if (check.ok() && !agree) ++wronglyTaken;
        // A text taken is judged again at values the check never chooses:
        // each name alone at 0, a dense grid over each name and a grid of
        // whole numbers and halves over every two, the others at the first
        // set's values; it gives the figure written at every one.
        if (check.ok() && agree) {
            std::vector<std::array<double, 4>> judging;
            std::array<double, 4> own{};
            for (int k = 0; k < 4; ++k) own[static_cast<std::size_t>(k)] = tables[0][names[k]];
            for (std::size_t k = 0; k < 4; ++k) {
                std::array<double, 4> zero = own;
                zero[k] = 0;
                judging.push_back(zero);
                for (double x = -8; x <= 8; x += 0.25) {
                    std::array<double, 4> one = own;
                    one[k] = x;
                    judging.push_back(one);
                }
                for (std::size_t j = k + 1; j < 4; ++j)
                    for (double x = -3; x <= 3; x += 0.5)
                        for (double y = -3; y <= 3; y += 0.5) {
                            std::array<double, 4> two = own;
                            two[k] = x;
                            two[j] = y;
                            judging.push_back(two);
                        }
            }
            for (const std::array<double, 4>& at : judging) {
                VarTable table;
                values[kScratch] = values[0];
                for (std::size_t k = 0; k < 4; ++k) {
                    table[names[k]] = at[k];
                    for (int s = 0; s < slots; ++s)
                        if (isName[static_cast<std::size_t>(s)] && static_cast<std::size_t>(s % 4) == k)
                            values[kScratch][static_cast<std::size_t>(s)] = at[k];
                }
                const FormulaFigure f = EvalSealedFigure(typed, table);
                const double w = written(whole, kScratch);
                if (!f.ok() && !std::isfinite(w)) continue;
                if (f.ok() && std::isfinite(w) && std::fabs(f.value - w) <= 1e-9 * std::max(1.0, std::fabs(w))) continue;
                ADD_FAILURE() << typed << " at " << testing::PrintToString(at) << " gives "
                              << (f.ok() ? std::to_string(f.value) : f.error) << ", written " << w;
                ++wronglyTaken;
                break;
            }
        }
        ++(agree ? taken : refused);
    }
    // Both kinds are met often.
    EXPECT_EQ(wronglyTaken, 0);
    EXPECT_EQ(offersRefused, 0);
    EXPECT_GT(offered, 300);
    EXPECT_GT(taken, 1000);
    EXPECT_GT(refused, 300);
    EXPECT_LE(refusedUnmet.size(), 3u) << testing::PrintToString(refusedUnmet);
    EXPECT_GT(comparing, 500);
    EXPECT_LE(refusedComparing * 20, comparing);
    std::cout << "taken " << taken << ", refused " << refused << ", refused with the figure written in every set "
              << refusedUnmet.size() << " and, of " << comparing << " with a comparison or \"!\", " << refusedComparing
              << ", no figure " << noFigure << ", taken with another figure " << wronglyTaken << ", ways offered "
              << offered << " of which refused or giving another figure " << offersRefused << "\n";
}

}  // namespace

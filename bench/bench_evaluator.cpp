// Time per call of the formula evaluator on the unit-price analysis's typical
// formulas, with a variable table of the size a calculation grid holds, and
// of the reading of a formula or a building area as a person types them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "model/evaluator.h"
#include "model/typed_area.h"
#include "model/typed_formula.h"

namespace {

VarTable MakeGridTable() {
    VarTable table{{"GCL", 12.5}, {"DEHL", 0.853}, {"HL", 1.02},  {"ZMHL", 1.015}, {"DJ", 43.2},
                   {"ZMDJ", 312.5}, {"XS", 1.05},  {"FY1", 86.4}, {"FY2", 512.33}, {"FY3", 27.1},
                   {"FY4", 15.2},  {"FY5", 9.8},   {"FY6", 1.2},  {"FL4", 7.5},    {"FL5", 4.2},
                   {"FL6", 1.0},   {"JS4", 1.0},   {"JS5", 1.0},  {"JS6", 1.0},    {"ZC", 0},
                   {"SB", 0},      {"ZHDJ", 650.2}, {"RG", 86.4}, {"CL", 512.33},  {"ZCHJ", 0},
                   {"SBHJ", 0},    {"ZMHLHL", 0},  {"ZMDJHL", 0}, {"WNBF", 0},     {"FL", 0}};
    // Calculation-program row codes and system variables share the table.
    for (char level : {'A', 'B', 'C'})
        for (int i = 1; i <= 9; ++i) table[std::string(1, level) + std::to_string(i)] = i * 100.0;
    return table;
}

void EvalTypical(benchmark::State& state, const char* formula) {
    VarTable table = MakeGridTable();
    const std::string text = formula;
    EvalFormula("FIX=2");
    for (auto _ : state) benchmark::DoNotOptimize(EvalFormula(text, &table));
    EvalFormula("FIX=-1");
}

// A precision statement and a formula, as every analysis step does it.
void EvalFixAndFormula(benchmark::State& state) {
    VarTable table = MakeGridTable();
    const std::string fix = "FIX=3";
    const std::string text = "GCL*DEHL*FY1";
    for (auto _ : state) {
        EvalFormula(fix);
        benchmark::DoNotOptimize(EvalFormula(text, &table));
    }
    EvalFormula("FIX=-1");
}

// The reading of a typed formula before it is evaluated, over typical
// quantities, bases and deductions, one of them typed in full width.
void TypedFormulaReading(benchmark::State& state) {
    const VarTable table = MakeGridTable();
    const std::string texts[] = {"(12.5+0.25)*2", "GCL*DEHL*FY1", "1200", "2*-3+sqrt(16)", "0-(FY1+FY3)*1.1",
                                 "pow(2,3)+5", "（１＋２）×２"};
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CheckTypedFormula(texts[++n % std::size(texts)], table));
}

// The reading of a typed building area.
void TypedAreaReading(benchmark::State& state) {
    const std::string texts[] = {"1260", "120.5平方米", " 88 m2", "1200㎡(地上)", "1200m2 地上", "１２６０ｍ２"};
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ReadTypedArea(texts[++n % std::size(texts)]));
}

// The worst texts a person may paste into a figure cell, each over 6,000
// characters: a sum of 2,000 names in a bracket, taken, and texts refused
// with a way of writing them looked for (a bracket of products, a sum
// compared, signs before numbers, full-width forms). A text is checked well
// within 50 ms.
std::string PastedText(std::int64_t which) {
    const char* const names[] = {"GCL", "DEHL", "FY1", "FY2", "FY3", "HL"};
    std::string sum, products, minus;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = names[i % 6];
        sum += (i == 0 ? "" : "+") + name;
        if (i < 1000) products += std::string(i == 0 ? "" : "+") + name + "*" + names[(i + 1) % 6];
        minus += (i == 0 ? "" : "-") + name;
    }
    switch (which) {
    case 0: return "(" + sum + ")*2";                    // taken
    case 1: return "2*(" + sum + ")";                    // taken
    case 2: return minus + "+(1)";                       // taken
    case 3: return "2*(" + products + ")";               // refused: the bracket first
    case 4: return "3*(" + products + "+1)+(2)*3";       // refused: the product last in the bracket
    case 5: return sum + "-1>0";                          // refused: the sum in a bracket
    case 6: return "3*(-2+" + sum + ")";                 // refused: a sign closed at once
    case 7: {                                            // refused, in full width
        std::string full = "２＊（";
        for (int i = 0; i < 700; ++i) full += std::string(i == 0 ? "" : "＋") + "FY1＊HL";
        return full + "）";
    }
    default: return "pow(" + sum + ",2)";              // refused: the rule in words
    }
}

void TypedFormulaPasted(benchmark::State& state) {
    const VarTable table = MakeGridTable();
    const std::string text = PastedText(state.range(0));
    bool taken = false;
    for (auto _ : state) {
        const TypedFormulaCheck check = CheckTypedFormula(text, table);
        taken = check.ok();
        benchmark::DoNotOptimize(check);
    }
    state.counters["characters"] = static_cast<double>(text.size());
    state.counters["taken"] = taken ? 1 : 0;
}

}  // namespace

BENCHMARK(TypedFormulaReading);
BENCHMARK(TypedFormulaPasted)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedAreaReading);
BENCHMARK_CAPTURE(EvalTypical, QuantityTimesContentTimesFee, "GCL*DEHL*FY1");
BENCHMARK_CAPTURE(EvalTypical, MainMaterial, "ZMHL*XS*ZMDJ");
BENCHMARK_CAPTURE(EvalTypical, FeeRateOfSum, "(FY1+FY2)*FL4/100");
BENCHMARK(EvalFixAndFormula);

BENCHMARK_MAIN();

// Time per call of the formula evaluator on the unit-price analysis's typical
// formulas, with a variable table of the size a calculation grid holds.
#include <benchmark/benchmark.h>

#include <string>

#include "model/evaluator.h"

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

}  // namespace

BENCHMARK_CAPTURE(EvalTypical, QuantityTimesContentTimesFee, "GCL*DEHL*FY1");
BENCHMARK_CAPTURE(EvalTypical, MainMaterial, "ZMHL*XS*ZMDJ");
BENCHMARK_CAPTURE(EvalTypical, FeeRateOfSum, "(FY1+FY2)*FL4/100");
BENCHMARK(EvalFixAndFormula);

BENCHMARK_MAIN();

// Time per call of the formula evaluator on the unit-price analysis's typical
// formulas, with a variable table of the size a calculation grid holds, and
// of the reading of a formula or a building area as a person types them.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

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
// (a bracket of products, a sum compared, signs before numbers, full-width
// forms), which past 1,000 characters are told the rule in words without
// reading them again. A text is checked well within 50 ms, the first check
// of a fresh process too (TypedFormulaFirstCheck); so is a text just under
// 1,000 characters, for which a way of writing it is looked for.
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
    case 8: return "pow(" + sum + ",2)";               // refused: the rule in words
    default: break;
    }
    // Texts just under the length past which no way of writing them is
    // looked for, each refused and offered a way that is looked for.
    const auto near = [](const std::string& head, const std::string& piece, const std::string& tail) {
        std::string run = piece;
        while (head.size() + run.size() + 1 + piece.size() + tail.size() <= 995) run += "+" + piece;
        return head + run + tail;
    };
    switch (which) {
    case 9: return near("2*(", "GCL*DEHL", ")");                            // the bracket first
    case 10: return near("3*(", "FY1*HL", "+1)+(2)*3");                      // the product last in the bracket
    case 11: return near("", "GCL+DEHL", "-1>0");                           // the sum in a bracket
    case 12: return near("((", "FY1-FY2", "-1000)>0)*500+((FY1-1000)<=0)*300");  // a fee of two rates
    case 13: return near("", "!abs(GCL-DEHL-1)*2", "");                     // a "!" in a bracket
    default: return near("3*(-2+", "FY1-FY2", ")");                          // a sign closed at once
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

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr std::string_view kFirstCheck = "--first-check=";

// The first check of a pasted text in a fresh process, nothing warmed: the
// program runs itself with --first-check=N, which checks text N once and
// writes the processor time it took; that time is the iteration's.
void TypedFormulaFirstCheck(benchmark::State& state) {
    const std::string argument = std::string(kFirstCheck) + std::to_string(state.range(0));
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            execl("/proc/self/exe", "bench_evaluator", argument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string told;
        char buffer[64];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || told.empty()) {
            state.SkipWithError("the check did not run");
            return;
        }
        state.SetIterationTime(std::strtod(told.c_str(), nullptr));
    }
}

// What the first check of a fresh process runs.
int FirstCheck(std::int64_t which) {
    const VarTable table = MakeGridTable();
    const std::string text = PastedText(which);
    const double start = ProcessSeconds();
    const TypedFormulaCheck check = CheckTypedFormula(text, table);
    const double took = ProcessSeconds() - start;
    benchmark::DoNotOptimize(check);
    std::printf("%.9f\n", took);
    return 0;
}

// Texts no one types, which a check reads once without recursing for each
// sign or bracket: 200,000 signs before a number, 100,000 "-(" before one,
// 100 brackets round a name, 200,000 "(".
std::string HostileText(std::int64_t which) {
    switch (which) {
    case 0: return std::string(200000, '-') + "5";
    case 1: {
        std::string signs;
        for (int i = 0; i < 100000; ++i) signs += "-(";
        return signs + "5";
    }
    case 2: return std::string(100, '(') + "FY1" + std::string(100, ')');
    default: return std::string(200000, '(');
    }
}

void TypedFormulaHostile(benchmark::State& state) {
    const VarTable table = MakeGridTable();
    const std::string text = HostileText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(CheckTypedFormula(text, table));
}

}  // namespace

BENCHMARK(TypedFormulaReading);
BENCHMARK(TypedFormulaPasted)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedFormulaFirstCheck)->DenseRange(0, 14)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedFormulaHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedAreaReading);
BENCHMARK_CAPTURE(EvalTypical, QuantityTimesContentTimesFee, "GCL*DEHL*FY1");
BENCHMARK_CAPTURE(EvalTypical, MainMaterial, "ZMHL*XS*ZMDJ");
BENCHMARK_CAPTURE(EvalTypical, FeeRateOfSum, "(FY1+FY2)*FL4/100");
BENCHMARK(EvalFixAndFormula);
// Arguments that would loop for ever or trap the processor end promptly.
BENCHMARK_CAPTURE(EvalTypical, Factorial170, "fak(170)");
BENCHMARK_CAPTURE(EvalTypical, FactorialOfAHugeNumber, "fak(1e300)");
BENCHMARK_CAPTURE(EvalTypical, RemainderOutOfRange, "-2147483648%-1");

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(kFirstCheck))
        return FirstCheck(std::strtoll(argv[1] + kFirstCheck.size(), nullptr, 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

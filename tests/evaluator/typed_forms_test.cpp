#include "model/evaluator.h"
#include "model/typed_formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "platform/text.h"
#include "offered_way.h"

namespace {

// The figure a text is written to give, read as a person reads it: a sign
// binds to the value right after it, "*" and "/" before "+" and "-", then
// the comparisons, each from the left. NaN where it gives none.
class Written {
public:
    Written(const std::string& text, const VarTable& names) : m_text(text), m_names(names) {}
    double Figure()
    {
        const double v = Compared();
        Blanks();
        return m_at == m_text.size() ? v : NAN;
    }

private:
    const std::string& m_text;
    const VarTable& m_names;
    std::size_t m_at = 0;

    void Blanks()
    {
        while (m_at < m_text.size() && m_text[m_at] == ' ') ++m_at;
    }
    bool Eat(const char* op)
    {
        Blanks();
        const std::size_t n = std::strlen(op);
        if (m_text.compare(m_at, n, op) != 0) return false;
        // "<" is not the start of "<=".
        if (n == 1 && (op[0] == '<' || op[0] == '>' || op[0] == '!') && m_at + 1 < m_text.size() && m_text[m_at + 1] == '=')
            return false;
        m_at += n;
        return true;
    }
    double Compared()
    {
        double v = Sum();
        for (;;) {
            if (Eat("<=")) v = v <= Sum();
            else if (Eat(">=")) v = v >= Sum();
            else if (Eat("==")) v = v == Sum();
            else if (Eat("!=")) v = v != Sum();
            else if (Eat("<")) v = v < Sum();
            else if (Eat(">")) v = v > Sum();
            else return v;
        }
    }
    double Sum()
    {
        double v = Product();
        for (;;) {
            if (Eat("+")) v += Product();
            else if (Eat("-")) v -= Product();
            else return v;
        }
    }
    double Product()
    {
        double v = Signed();
        for (;;) {
            if (Eat("*")) v *= Signed();
            else if (Eat("/")) v /= Signed();
            else if (Eat("%")) {
                const double r = Signed();
                v = Trunc32(r) == 0 ? NAN : Trunc32(v) % Trunc32(r);
            } else return v;
        }
    }
    double Signed()
    {
        if (Eat("-")) return -Signed();
        if (Eat("!")) return Signed() == 0;
        return Value();
    }
    double Value()
    {
        Blanks();
        if (Eat("(")) {
            const double v = Compared();
            return Eat(")") ? v : NAN;
        }
        const std::size_t from = m_at;
        if (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.')) {
            while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
                ++m_at;
            return std::stod(m_text.substr(from, m_at - from));
        }
        while (m_at < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
        const std::string word = m_text.substr(from, m_at - from);
        if (Eat("(")) {
            const double a = Compared();
            const double b = Eat(",") ? Compared() : NAN;
            if (!Eat(")")) return NAN;
            if (word == "abs") return std::fabs(a);
            if (word == "sqr") return a * a;
            if (word == "cube") return a * a * a;
            if (word == "sqrt") return std::sqrt(a);
            if (word == "int") return Trunc32(a);
            if (word == "pow") return std::pow(a, b);
            return NAN;
        }
        const auto found = m_names.find(word);
        return found == m_names.end() ? NAN : found->second;
    }
};

double WrittenFigure(const std::string& text, const VarTable& names) { return Written(text, names).Figure(); }

const VarTable kScope{{"JZMJ", 1260}, {"GCL", 10}, {"FY1", 2}, {"FY2", 7}, {"DEHL", 3}, {"GA", 10},
                      {"GB", 3},      {"L", 3.6},   {"B", 2.4}, {"H", 2.8}};

// The values of the names a text is judged at, none of them chosen by the
// check: the names' own, each name alone at 0, each name over a dense grid
// and every two names over a grid of whole numbers and halves, the others
// at their own values.
std::vector<VarTable> Judging(const std::string& text) {
    std::vector<std::string> used;
    for (const auto& [name, value] : kScope) {
        // A name of the text: not a part of a longer word.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
            const std::size_t end = at + name.size();
            const bool after = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
            if (!before && !after) {
                used.push_back(name);
                break;
            }
        }
    }
    std::vector<VarTable> tables{kScope};
    for (const std::string& name : used) {
        VarTable zero = kScope;
        zero[name] = 0;
        tables.push_back(zero);
        for (double x = -60; x <= 60; x += 0.25) {
            VarTable one = kScope;
            one[name] = x;
            tables.push_back(one);
        }
        for (const double x : {999.5, 1000.0, 1000.5, 1260.0, 2147483648.0}) {
            VarTable one = kScope;
            one[name] = x;
            tables.push_back(one);
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        for (std::size_t j = i + 1; j < used.size(); ++j)
            for (double x = -12; x <= 12; x += 0.5)
                for (double y = -12; y <= 12; y += 0.5) {
                    VarTable two = kScope;
                    two[used[i]] = x;
                    two[used[j]] = y;
                    tables.push_back(two);
                }
    return tables;
}

// Where `typed` gives another figure than `written` is written to give: a
// description of the first such values, empty where none is found.
std::string WhereItDiffers(const std::string& typed, const std::string& written) {
    for (const VarTable& table : Judging(written)) {
        const FormulaFigure f = EvalSealedFigure(AsciiForms(typed), table);
        const double w = WrittenFigure(written, table);
        if (!std::isfinite(w) && !f.ok()) continue;
        if (f.ok() && std::isfinite(w) && std::fabs(f.value - w) <= 1e-9 * std::max(1.0, std::fabs(w))) continue;
        std::string at;
        for (const auto& [name, value] : table)
            if (kScope.at(name) != value) at += name + "=" + std::to_string(value) + " ";
        return at + "gives " + (f.ok() ? std::to_string(f.value) : f.error) + ", written " + std::to_string(w);
    }
    return {};
}

// A text refused with a way of writing it: the way is taken when typed and
// gives the figure the text is written to give, wherever it is judged.
void ExpectAWayThatIsTaken(const std::string& typed, const TypedFormulaCheck& check) {
    ASSERT_FALSE(check.ok());
    std::string way = OfferedWay(check.fault);
    ASSERT_FALSE(way.empty()) << check.fault;
    if (check.fault.rfind("“-”：", 0) == 0) {
        // A way of writing the sign and its value: the text with them so.
        const std::string after = "后面的“";
        const std::size_t from = check.fault.find(after) + after.size();
        const std::string value = check.fault.substr(from, check.fault.find("”", from) - from);
        const std::size_t at = typed.find("-" + value);
        ASSERT_NE(at, std::string::npos) << check.fault;
        way = std::string(typed).replace(at, value.size() + 1, way);
    }
    SCOPED_TRACE(way);
    const TypedFormulaCheck again = CheckTypedFormula(way, kScope);
    EXPECT_TRUE(again.ok()) << again.fault;
    EXPECT_EQ(WhereItDiffers(way, typed), "");
}

// Two readings of a text, as written and as the evaluator works it out, that
// are one expression up to the order a run is worked in, where a sign stands
// in a product, a 0 added or a factor 1, are taken, and give the figure
// written wherever judged; those that differ otherwise are refused, also
// where the figures agree at the names' own values, each with a way of
// writing it that is taken.
TEST(TypedForms, ATextIsTakenExactlyWhereItsReadingsAreOneExpression) {
    const struct {
        const char* typed;
        bool taken;
    } texts[] = {
        {"GA-GB+GCL-2", true},
        {"GA/GB*GCL/4", true},
        {"GA/GB/GCL*4", true},
        {"(-2)*GA+1", true},
        {"-2*GA+1", true},
        {"2*-3*GA", true},
        {"GA*-GB/-4", true},
        {"GA+0-GB", true},
        {"0-GA+GB", true},
        {"GA*1-GB", true},
        {"GCL-GCL+(2)*3", true},
        {"L*B*H-0.9*2.1*0.24", true},
        {"2.90*2.15*JZMJ>FY1", true},
        {"(GA>GB)*500", true},
        {"(GB<GA)*500", true},
        {"abs(GA-GB)*2", true},
        {"GA*(GB+1)", true},
        // The evaluator works these as another expression.
        {"!abs(GA-GB-7)*2", false},
        {"GA-5>0", false},
        {"2*(GA*GB-1)", false},
        {"-GA+2", false},
        {"-sqrt(GA)+1", false},
        {"sqrt(GA*GA+GB*GB)", false},
        {"((JZMJ-1000)>0)*500+((JZMJ-1000)<=0)*300", false},
        {"FY2*!sqr(FY1)*500", false},
        {"!FY1*500", false},
        {"-GCL%3", false},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, kScope);
        EXPECT_EQ(check.ok(), t.taken) << check.fault;
        if (check.ok()) {
            EXPECT_EQ(WhereItDiffers(t.typed, t.typed), "");
            continue;
        }
        ExpectAWayThatIsTaken(t.typed, check);
    }
    // "-GCL%3" differs only past what a whole number of 32 bits holds.
    VarTable far = kScope;
    far["GCL"] = 2147483648.0;
    EXPECT_NE(EvalSealedFigure("-GCL%3", far).value, WrittenFigure("-GCL%3", far));
}

// Texts taken before by their figures at values the check chose, which the
// evaluator works out to another figure at values it did not choose (a "!"
// whose zero a relation of names reaches, a sign a large number hides), are
// refused, each with a way of writing it that is taken and gives the figure
// written there; ordinary comparisons of a product of decimals with a name
// are taken; the two-rate fee in each bracketed form is refused with a way
// that is taken; an offer that a sign rule refused is now taken.
TEST(TypedForms, TextsWhoseFiguresAgreedOnlyAtChosenValues) {
    const struct {
        const char* typed;
        VarTable at;  // values where the evaluator gives another figure than written
    } refused[] = {
        {"!abs(GCL-DEHL-1)*2", {{"GCL", 4}, {"DEHL", 3}}},
        {"!sqrt(GA-GB-7)*10", {{"GA", 10}, {"GB", 3}}},
        {"FY2*!sqr(FY1)*500", {{"FY1", 0}, {"FY2", 7}}},
        {"JZMJ*!sqrt(FY1)*2", {{"FY1", 0}, {"JZMJ", 1260}}},
        {"GCL*-!sqr(GA)*2", {{"GA", 0}, {"GCL", 10}}},
        {"!int(sqr(FY1-FY2-50))*10", {{"FY1", 57}, {"FY2", 7}}},
        {"!abs(GA-GB-7)*2", {{"GA", 10}, {"GB", 3}}},
        {"!abs(FY2-FY1-5)*2", {{"FY1", 2}, {"FY2", 7}}},
        {"5000000000-5000000000+(-GCL+2)", {{"GCL", 10}}},
        {"8400000+(-GCL+0.002)", {{"GCL", 10}}},
        {"5000000000-5000000000+(-FY2+2)", {{"FY2", 7}}},
        {"((JZMJ-1000)>0)*500+((JZMJ-1000)<=0)*300", {{"JZMJ", 1260}}},
        {"300+((JZMJ-1000)>0)*500", {{"JZMJ", 1260}}},
        {"100-((JZMJ-1000)>0)*50", {{"JZMJ", 1260}}},
        {"500+((JZMJ-1000)<=0)*300", {{"JZMJ", 900}}},
        {"(0<JZMJ-1000)*500+((JZMJ-1000)<=0)*300", {{"JZMJ", 1260}}},
    };
    for (const auto& t : refused) {
        SCOPED_TRACE(t.typed);
        VarTable there = kScope;
        for (const auto& [name, value] : t.at) there[name] = value;
        const FormulaFigure f = EvalSealedFigure(t.typed, there);
        ASSERT_TRUE(f.ok()) << f.error;
        EXPECT_NE(f.value, WrittenFigure(t.typed, there));
        const TypedFormulaCheck check = CheckTypedFormula(t.typed, kScope);
        EXPECT_EQ(check.fault.find("括号或函数里的乘除"), std::string::npos) << check.fault;
        ExpectAWayThatIsTaken(t.typed, check);
    }
    for (const char* typed : {"2.90*2.15*JZMJ>FY1", "(0.9*9.1*JZMJ>FY1)*100", "(0.3*GCL*3.5<FY1)*500+FY2",
                              "JZMJ*2.8/3<=11/24.29", "10/12*FY1+3*GCL*7<=(5.19*5.25)", "((JZMJ-1000)>0)*500",
                              "(0<JZMJ-1000)*500+(0>=JZMJ-1000)*300"}) {
        SCOPED_TRACE(typed);
        const TypedFormulaCheck check = CheckTypedFormula(typed, kScope);
        EXPECT_TRUE(check.ok()) << check.fault;
        EXPECT_EQ(WhereItDiffers(typed, typed), "");
    }
    // An offer the sign rule refused before.
    const std::string typed = "-(abs(10/3*GA-6.78+GA)/(3*GA/GB-0))";
    const TypedFormulaCheck check = CheckTypedFormula(typed, kScope);
    if (!check.ok()) ExpectAWayThatIsTaken(typed, check);
    else EXPECT_EQ(WhereItDiffers(typed, typed), "");
}

// Formulas as estimators write them: products of decimals compared with
// names, the fee of two rates in each bracketed form, a wall less its
// openings, the functions. Each is taken or offered a way of writing it that
// is taken, and what is taken gives the figure written wherever judged.
TEST(TypedForms, OrdinaryFormulasAreTakenOrOfferedAWayThatIsTaken) {
    const char* const texts[] = {
        "0.9*9.1*JZMJ>FY1",
        "(2.15*JZMJ*2.90>=FY1)*FY2",
        "(FY1<=2.15*JZMJ*2.90)*FY2",
        "(GCL==10)*5+(GCL!=10)*3",
        "(JZMJ*0.85<1000)*300",
        "(JZMJ-1000>0)*500+(JZMJ-1000<=0)*300",
        "((JZMJ-1000)>0)*500+((JZMJ-1000)<=0)*300",
        "(JZMJ>1000)*500+(1000>=JZMJ)*300",
        "(JZMJ>1000)*500+(JZMJ<=1000)*300",
        "((JZMJ>1000))*500+((1000>=JZMJ))*300",
        "500*(JZMJ>1000)+300*(1000>=JZMJ)",
        "300+((JZMJ-1000)>0)*200",
        "100-((JZMJ-1000)>0)*50",
        "L*B*H-0.9*2.1*0.24-1.5*1.8*0.24",
        "(L*B-0.9*2.1)*H",
        "2*(L+B)*H-0.9*2.1",
        "0.24*(3.6*2.8-0.9*2.1)",
        "L*B*H-(0.9*2.1+1.5*1.8)*0.24",
        "sqrt(L*L+B*B)*H",
        "pow(1+0.05,3)*GCL",
        "abs(GA-GB)*2.5",
        "int(GCL/3)*3",
        "sqr(L)*3.14/4",
        "GCL*1.05*(1+0.03)",
        "-GCL*0.5+JZMJ",
    };
    for (const char* typed : texts) {
        SCOPED_TRACE(typed);
        const TypedFormulaCheck check = CheckTypedFormula(typed, kScope);
        if (check.ok()) {
            EXPECT_EQ(WhereItDiffers(typed, typed), "");
            continue;
        }
        ExpectAWayThatIsTaken(typed, check);
    }
}

// A product of decimals compared with a name, in the forms estimators write
// it (bare, in a bracket times a rate, plus a fee, either side of the
// comparison), is taken whatever its decimals, and gives the figure written
// at the names' own values and with each name 0.
TEST(TypedForms, AProductOfDecimalsComparedWithANameIsTaken) {
    const char* const forms[] = {"%s*%s*JZMJ>FY1", "(%s*%s*JZMJ>FY1)*100", "(%s*GCL*%s<FY1)*500+FY2",
                                 "JZMJ*%s/%s<=11/24.29", "10/12*FY1+%s*GCL*%s<=(5.19*5.25)", "FY1<%s*JZMJ*%s"};
    unsigned seed = 20261217;
    const auto decimal = [&seed] {
        seed = seed * 1103515245u + 12345u;
        const unsigned n = (seed >> 8) % 1000 + 1;
        return std::to_string(n / 100) + "." + std::to_string(n % 100 / 10) + std::to_string(n % 10);
    };
    int refused = 0;
    for (int i = 0; i < 1400; ++i) {
        char text[96];
        const std::string a = decimal(), b = decimal();
        std::snprintf(text, sizeof text, forms[i % std::size(forms)], a.c_str(), b.c_str());
        const TypedFormulaCheck check = CheckTypedFormula(text, kScope);
        if (!check.ok()) {
            ++refused;
            ADD_FAILURE() << text << ": " << check.fault;
            continue;
        }
        for (const char* zero : {"", "JZMJ", "FY1", "GCL"}) {
            VarTable at = kScope;
            if (*zero) at[zero] = 0;
            const FormulaFigure f = EvalSealedFigure(text, at);
            ASSERT_TRUE(f.ok()) << text;
            EXPECT_NEAR(f.value, WrittenFigure(text, at), 1e-9) << text << " " << zero;
        }
    }
    EXPECT_EQ(refused, 0);
}

// A bracket written right after "(" has its ")" end the bracket around it
// too: refused, with a way of writing it that is taken, or past 1,000
// characters with that rule in words, which followed gives a text that is
// taken with the figure written; the rule of a product in a bracket is not
// named where there is none.
TEST(TypedForms, ABracketRightAfterABracketIsToldItsOwnRule) {
    const TypedFormulaCheck check = CheckTypedFormula("1+((GA+GB)*2)*3", kScope);
    ExpectAWayThatIsTaken("1+((GA+GB)*2)*3", check);
    std::string sum;
    for (int i = 0; i < 200; ++i) sum += std::string(i == 0 ? "" : "+") + "GA+GB";
    const std::string typed = "1+((" + sum + ")*2)*3";
    const TypedFormulaCheck refused = CheckTypedFormula(typed, kScope);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(OfferedWay(refused.fault), "");
    EXPECT_NE(refused.fault.find("请在这样的括号前写“0+”"), std::string::npos) << refused.fault.substr(refused.fault.size() - 300);
    EXPECT_EQ(refused.fault.find("括号或函数里的乘除"), std::string::npos);
    const std::string followed = "1+(0+(" + sum + ")*2)*3";
    EXPECT_TRUE(CheckTypedFormula(followed, kScope).ok());
    const FormulaFigure figure = EvalSealedFigure(followed, kScope);
    ASSERT_TRUE(figure.ok());
    EXPECT_DOUBLE_EQ(figure.value, 1 + 200 * 13 * 2 * 3);
}

}  // namespace

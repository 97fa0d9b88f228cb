/*
 * Evaluates calculator formulas. Evaluate clears the operator, value and name stacks, notes
 * unpaired brackets and binds the caller's variable table for one call. EvaluateNested strips
 * blanks, appends a closing ")", works out the leading ";" statements and pushes a stop marker;
 * Scan then reads the rest one character at a time. Scan pushes operator codes and values, each
 * ")" makes Reduce apply operators down to the nearest stop marker, and AfterToken closes pending
 * products by writing a ")" back into the working text. User functions are kept as body text and
 * evaluated again with x bound, while variables, functions, base, angle unit and the last result
 * persist in the evaluator across calls. NoteFault keeps the first fault of a call, which
 * EvalFigure and EvalSealedFigure put into a FormulaFigure and FormulaFaultInWords turns into a
 * message.
 */
#include "model/evaluator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/application.h"
#include "platform/numbers.h"

namespace {

using OpCode = std::int32_t;

// Operator codes. 0 is the code an empty stack gives: applying it does nothing.
enum : OpCode {
    // Apply on kNone falls through to ApplyBuiltIn, whose default case does nothing, so popping
    // from an empty operator stack leaves the values alone.
    kNone = 0,
    // kStop marks where a group or statement begins; Reduce applies operators until the one below
    // is kStop (an empty stack counts as one) and then pops it.
    kStop,
    kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kLess, kGreater, kAssign,
    // kColon is pushed for ":"; the "=" of ":=" pops it again, and applied on its own it does
    // nothing.
    kNot, kBitNot, kColon,
    kAddAssign, kSubAssign, kMulAssign, kDivAssign,
    kEqual, kNotEqual, kLessEqual, kGreaterEqual,
    // kNegate is a "-" read where no value came just before; kCall applies a user function whose
    // name waits on the name stack.
    kNegate, kCall,
    kSin, kCos, kTan, kAsin, kAcos, kAtan,
    kDec, kHex, kBin, kChr, kRad, kDeg, kGon,
    kPow, kSqr, kSqrt, kExp, kLog, kLog10, kCube, kAbs, kInt, kFract, kFak, kFix,
};

struct BuiltIn {
    std::string_view name;
    OpCode code;
};

// The order here fixes Help's listing, ten names to a line, and kPackedBuiltIns holds each packed
// name at the same index.
constexpr std::array<BuiltIn, 25> kBuiltIns{{
    {"sin", kSin},   {"cos", kCos},     {"tan", kTan},   {"asin", kAsin},   {"acos", kAcos},
    {"atan", kAtan}, {"dec", kDec},     {"hex", kHex},   {"bin", kBin},     {"chr", kChr},
    {"rad", kRad},   {"deg", kDeg},     {"gon", kGon},   {"pow", kPow},     {"sqr", kSqr},
    {"sqrt", kSqrt}, {"exp", kExp},     {"log", kLog},   {"log10", kLog10}, {"cube", kCube},
    {"abs", kAbs},   {"int", kInt},     {"fract", kFract}, {"fak", kFak},   {"fix", kFix},
}};
// Length of the longest names here ("log10", "fract"); FindBuiltIn rejects longer names before
// packing, which also keeps PackLower within the eight bytes of its result.
constexpr std::size_t kLongestBuiltIn = 5;

// Stands for a missing operand; when it reaches the top of the value stack the
// formula was incomplete.
constexpr double kMissing = std::numeric_limits<double>::max();
constexpr double kPi = 3.141592653589793;
constexpr const char* kSyntaxError = "Syntax Error: ";
// What follows kSyntaxError in the faults a person may be told of, in words
// of his own by FormulaFaultInWords.
constexpr std::string_view kFaultVar = "var ";
constexpr std::string_view kFaultNumber = "number ";
constexpr std::string_view kFaultResult = "result ";
constexpr std::string_view kFaultBrackets = "brackets";
constexpr std::string_view kFaultOperatorMissing = "operator missing";
constexpr std::string_view kFaultValue = "value";
constexpr std::string_view kFaultModByZero = "% by 0";
constexpr std::string_view kFaultModRange = "% out of range";
constexpr std::string_view kInfinite = "infinite";
constexpr std::string_view kUndefined = "undefined";
// PopName's answer when no name waits, so an assignment without a target stores its value under
// this name; a formula cannot read it back, as the names Scan reads hold only ASCII letters and
// digits.
constexpr const char* kNoName = "+ERR+";

// Recursive user functions (f:=x*f(x)) would otherwise nest until the stack
// overflows, or branch without end; past these bounds the innermost
// evaluation gives an error text, which reads as 0.
constexpr int kMaxNestedPerCall = 10000;

// ASCII only: any other byte, such as part of a UTF-8 character, ends a name, and a name of no
// characters is a syntax error.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsDigit(c) || IsAsciiLetter(c); }

// Gives -1 for a character that is no hexadecimal digit; ParseNumber stops reading there and
// HexOrBinaryLiteral refuses the literal.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name of up to 8 characters packed into one integer, lower-cased; the
// function names are compared this way because every variable of every
// formula is looked up among them first.
constexpr std::uint64_t PackLower(std::string_view name) {
    // Character i goes into bits 8i to 8i+7, so "Sin" and "sin" both give 's' | 'i' << 8 | 'n' <<
    // 16 and match the same entry.
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * i);
    }
    return packed;
}

constexpr std::array<std::uint64_t, kBuiltIns.size()> PackBuiltIns() {
    std::array<std::uint64_t, kBuiltIns.size()> packed{};
    for (std::size_t i = 0; i < kBuiltIns.size(); ++i) packed[i] = PackLower(kBuiltIns[i].name);
    return packed;
}
constexpr auto kPackedBuiltIns = PackBuiltIns();

// Case does not matter: "SQRT" finds kSqrt. A six-character name such as "sqrtxy" is no built-in
// even though it begins with one.
OpCode FindBuiltIn(std::string_view name) {
    if (name.size() > kLongestBuiltIn) return kNone;
    const std::uint64_t key = PackLower(name);
    for (std::size_t i = 0; i < kPackedBuiltIns.size(); ++i)
        if (kPackedBuiltIns[i] == key) return kBuiltIns[i].code;
    return kNone;
}

// printf's "%.<precision>g" without the locale.
std::string FormatGeneral(double value, int precision) {
    // The buffer holds any double at the 16 and 6 significant digits used here; to_chars writes
    // infinity and NaN as "inf" and "nan", which ResultFaultText recognises.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return std::string(buf, res.ptr);
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Brackets of a formula pair up: every ")" closes an earlier "(" and none is
// left open. The character after a quote is a character code, not a bracket;
// blanks do not count, as the evaluator removes them.
bool BracketsPair(std::string_view formula) {
    // Most formulas of a calculation hold no bracket at all.
    if (formula.find('(') == std::string_view::npos && formula.find(')') == std::string_view::npos) return true;
    // Example: "(1+2))" drops depth to -1 at the last ")" and fails at once; "((1)" ends at depth
    // 1 and fails too.
    int depth = 0;
    bool quoted = false;
    for (const char c : formula) {
        if (c == ' ') continue;
        if (quoted) {
            quoted = false;
            continue;
        }
        // The next non-blank character is skipped, so in "'(" the "(" is a character code and
        // counts as no bracket, just as Scan reads it.
        if (c == '\'' || c == '"') quoted = true;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth < 0) return false;
    }
    return depth == 0;
}

// A numeric literal that ParseNumber reads to its last character: hexadecimal
// digits after "0x", binary digits before "b", else a whole decimal number.
bool LiteralReadWhole(std::string_view literal) {
    // A literal that passes neither test still gives a value in Scan, but is noted as a number
    // fault.
    return HexOrBinaryLiteral(literal) || ReadWholeNumber(literal, nullptr);
}

// The first line of a result text, short enough for a message.
std::string ShortText(std::string_view text) {
    // Example: "12\nabc" gives "12"; a line over 40 bytes is cut to 40 and "..." follows.
    text = text.substr(0, text.find('\n'));
    constexpr std::size_t kMost = 40;
    if (text.size() <= kMost) return std::string(text);
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// A result text that is no decimal number, as a fault names it: infinite and
// undefined results by those words, anything else as written.
std::string ResultFaultText(std::string_view text) {
    // A leading "-" is ignored for the check, so "-inf" also reads as infinite and "-nan" as
    // undefined.
    const std::string_view magnitude = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (magnitude == "inf") return std::string(kInfinite);
    if (magnitude == "nan") return std::string(kUndefined);
    return ShortText(text);
}

// Lower-case digits without leading zeros: 255 gives "ff".
std::string UnsignedHexDigits(std::uint32_t value) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    return std::string(buf, res.ptr);
}

}  // namespace

// Reset gives the starting variables pi and e, decimal results and radians.
CFormulaEvaluator::CFormulaEvaluator() {
    Reset();
}

// Evaluates one formula from the start, with `table` visible to it for this call only; the result
// is the text of the last statement's value, or of the error met.
std::string CFormulaEvaluator::Evaluate(std::string_view formula, const VarTable* table) {
    // Every call starts clean: what an unbalanced formula or a precision
    // statement leaves on the stacks must not leak into the next formula.
    m_opStack.clear();
    m_valueStack.clear();
    m_nameStack.clear();
    m_nNestedCount = 0;
    m_nCallSteps = 0;
    m_strCallFault.clear();
    m_bOperandFilledIn = false;
    // An unpaired bracket is only noted: the formula is still worked out, and the fault reaches
    // the caller through GetCallFault.
    if (!BracketsPair(formula)) NoteFault(std::string(kSyntaxError) + std::string(kFaultBrackets));
    // The table belongs to the caller and may die right after this call.
    struct TableScope {
        const VarTable*& slot;
        ~TableScope() { slot = nullptr; }
    } scope{m_pExtVars};
    m_pExtVars = table;
    return EvaluateNested(formula);
}

// As Evaluate, but the formula may read only the table, pi and e, and may not store values or
// functions, call user functions or reset; the scope clears the flag again however the call ends.
std::string CFormulaEvaluator::EvaluateSealed(std::string_view formula, const VarTable& table) {
    struct SealScope {
        bool& sealed;
        explicit SealScope(bool& s) : sealed(s) { sealed = true; }
        ~SealScope() { sealed = false; }
    } seal(m_bSealed);
    return Evaluate(formula, &table);
}

std::string CFormulaEvaluator::EvaluateNested(std::string_view formula) {
    // m_nDepth counts the evaluations open at once, up to kMaxDepth; m_nNestedCount counts every
    // nested evaluation of the present Evaluate call, which bounds recursion that branches without
    // going deep.
    if (m_nDepth >= kMaxDepth || ++m_nNestedCount > kMaxNestedPerCall) {
        SetError(std::string(kSyntaxError) + "nesting too deep");
        return m_strError;
    }
    // Each depth has its own working text: Scan edits it in place, and a user function called from
    // Scan evaluates one depth further on without touching the text its caller is still reading.
    std::string& text = m_workTexts[static_cast<std::size_t>(m_nDepth)];
    struct DepthScope {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depth(m_nDepth);

    // Blanks are removed so "2 * 3" and "2*3" read alike; the appended ")" reduces whatever is
    // left when the text ends.
    text.clear();
    for (char c : formula)
        if (c != ' ') text.push_back(c);
    text.push_back(')');

    // Leading statements are worked out for their effect on the evaluator
    // (precision, assignments, definitions); only the last one gives the result.
    for (std::size_t semi = text.find(';'); semi != std::string::npos && semi > 0;
         semi = text.find(';')) {
        // The nested call appends its own ")" in its own working text; its result text is dropped.
        EvaluateNested(std::string_view(text).substr(0, semi));
        text.erase(0, semi + 1);
    }

    PushStop();
    // No value came before the first character, so a leading "-" reads as negation: "-2+5" gives
    // 3.
    m_bLastWasValue = false;
    return Scan(text);
}

std::string CFormulaEvaluator::Scan(std::string& text) {
    const int len = static_cast<int>(text.size());
    int pos = 0;
    // What this statement leaves below its result was read but never used.
    const std::size_t base = m_valueStack.size();
    while (pos < len) {
        ++m_nCallSteps;
        // A kMissing on top of the value stack means the last operator found no operand; the
        // statement ends with a value fault.
        if (!CheckError()) return m_strError;
        const char c = text[static_cast<std::size_t>(pos)];
        // PushValue sets it again when this character gives a value; AfterToken reads it to decide
        // what a following "-" means and whether a product must be closed.
        m_bValuePushed = false;
        switch (c) {
        case '!': m_opStack.push_back(kNot); break;
        case '%': m_opStack.push_back(kMod); break;
        case '&': m_opStack.push_back(kAnd); break;
        case '*': m_opStack.push_back(kMul); break;
        case '+': m_opStack.push_back(kAdd); break;
        case '/': m_opStack.push_back(kDiv); break;
        case '<': m_opStack.push_back(kLess); break;
        case '>': m_opStack.push_back(kGreater); break;
        case '^': m_opStack.push_back(kXor); break;
        case '|': m_opStack.push_back(kOr); break;
        case '~': m_opStack.push_back(kBitNot); break;
        case ':': m_opStack.push_back(kColon); break;
        // Example: in "5-2" the "-" follows a value and subtracts; in "2*-3" it follows "*" and
        // negates.
        case '-': m_opStack.push_back(m_bLastWasValue ? kSub : kNegate); break;
        // Example: in "2*(3+4)" kMul is on top, so a stop marker is pushed and the ")" reduces
        // only 3+4 before popping it.
        case '(':
            // At the start, after a function name or after another "(" the stop
            // marker already there bounds the group.
            if (IsOperatorChar(TopOp())) PushStop();
            break;
        case ')':
            if (!Reduce()) return m_strError;
            break;
        // The comma of "pow(2,3)" gives nothing: both arguments simply stay on the value stack for
        // kPow.
        case ',': break;
        case '=': {
            if (pos == 0) {
                SetError(std::string(kSyntaxError) + "'='");
                return "0";
            }
            // The character before "=" was already read and its operator pushed; a compound form
            // replaces that operator below.
            const char prev = text[static_cast<std::size_t>(pos - 1)];
            OpCode compound = kNone;
            switch (prev) {
            case '+': compound = kAddAssign; break;
            case '-': compound = kSubAssign; break;
            case '*': compound = kMulAssign; break;
            case '/': compound = kDivAssign; break;
            case '=': compound = kEqual; break;
            case '!': compound = kNotEqual; break;
            case '<': compound = kLessEqual; break;
            case '>': compound = kGreaterEqual; break;
            default: break;
            }
            // What a sealed call refuses: a statement that stores a value or
            // a function for later formulas ("a=5", "a+=2", "f:=x*2"); the
            // first "=" of "==" and the "=" of "FIX=3" store nothing.
            const char next = pos + 1 < len ? text[static_cast<std::size_t>(pos) + 1] : '\0';
            const bool stores = compound == kAddAssign || compound == kSubAssign || compound == kMulAssign ||
                                compound == kDivAssign || prev == ':' ||
                                (compound == kNone && TopOp() != kFix && next != '=');
            if (m_bSealed && stores) {
                SetError(std::string(kSyntaxError) + "'='");
                return "0";
            }
            // Example: in "a+=2" the "+" pushed kAdd, which is swapped for kAddAssign; in "a==3"
            // the first "=" pushed kAssign, which the second swaps for kEqual.
            if (compound != kNone) {
                if (!m_opStack.empty()) m_opStack.pop_back();
                m_opStack.push_back(compound);
            } else if (prev == ':') {
                if (!m_opStack.empty()) m_opStack.pop_back();
                const std::string name = PopName();
                return DefineFunction(name, std::string_view(text).substr(static_cast<std::size_t>(pos) + 1));
            } else if (TopOp() != kFix) {
                // "FIX=3": the "=" only separates the function from its argument.
                m_opStack.push_back(kAssign);
            }
            break;
        }
        // The byte after the quote is pushed as a signed character code ("'A" gives 65, bytes from
        // 0x80 up give negative codes) and skipped, so it acts as no operator or bracket.
        case '\'':
        case '"':
            if (pos + 1 < len) {
                ++pos;
                PushValue(static_cast<signed char>(text[static_cast<std::size_t>(pos)]));
            }
            break;
        // m_dLastResult outlives the call, so "@*2" doubles the previous formula's value.
        case '@': PushValue(m_dLastResult); break;
        // Clears variables, functions and stacks; the text "Reset" is no number, so EvalFigure
        // reports it as a result fault.
        case '#':
            if (m_bSealed) {
                SetError(std::string(kSyntaxError) + "'#'");
                return "0";
            }
            m_opStack.clear();
            Reset();
            return "Reset";
        // These commands drop pending operators and return their text at once; the rest of the
        // formula is not read.
        case '$':
            m_opStack.clear();
            return ListVariables();
        case '?':
            m_opStack.clear();
            return Help();
        case 'm':
            m_opStack.clear();
            return Status();
        default:
            // NumberLiteralEnd gives the index after the literal; pos is left on its last
            // character, as the loop's ++pos expects.
            if (IsDigit(c)) {
                const int start = pos;
                pos = static_cast<int>(NumberLiteralEnd(text, static_cast<std::size_t>(start))) - 1;
                const std::string_view literal = std::string_view(text).substr(
                    static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start + 1));
                // A plain decimal literal read whole is its own value.
                double value = 0;
                // A literal ReadWholeNumber does not take whole goes to ParseNumber: "0x1f" as
                // hexadecimal 31, "101b" as binary 5; one that is neither is noted as a number
                // fault but still gives a value.
                if (!ReadWholeNumber(literal, &value)) {
                    if (!LiteralReadWhole(literal))
                        NoteFault(std::string(kSyntaxError) + std::string(kFaultNumber) + std::string(literal));
                    value = ParseNumber(literal);
                }
                PushValue(value);
                if (TopOp() == kNegate) {
                    // A negated literal is closed at once: the next step reads
                    // a ")" in place of its last character.
                    text[static_cast<std::size_t>(pos)] = ')';
                    --pos;
                }
            } else {
                // A name is the run of ASCII letters and digits that starts here.
                int n = 0;
                while (pos + n < len && IsAsciiAlnum(text[static_cast<std::size_t>(pos + n)])) ++n;
                const std::string_view name(text.data() + pos, static_cast<std::size_t>(n));
                // Reached for any character no case above takes, such as a stray ";" or a
                // non-ASCII byte; the fault then names nothing.
                if (n == 0) {
                    SetError(std::string(kSyntaxError) + std::string(kFaultVar));
                    return "0";
                }
                pos += n - 1;
                const auto after = [&](int offset) {
                    const int i = pos + offset;
                    return i < len ? text[static_cast<std::size_t>(i)] : '\0';
                };
                // Built-ins are matched before anything else, so a variable named "sin" is never
                // read. The stop pushed before the code bounds the argument: the following "("
                // pushes none, and its ")" applies the function.
                if (const OpCode f = FindBuiltIn(name); f != kNone) {
                    PushStop();
                    m_opStack.push_back(f);
                } else if (!m_bSealed && m_userFunctions.find(name) != m_userFunctions.end()) {
                    m_nameStack.emplace_back(name);
                    PushStop();
                    m_opStack.push_back(kCall);
                } else if (after(1) == '=' || after(2) == '=') {
                    // A name before "==", "<=" or "!=" is taken as a target
                    // too and gives no value ("GCL==3" is 0); a sealed call,
                    // which stores nothing, says so instead of giving 0.
                    if (m_bSealed) {
                        SetError(std::string(kSyntaxError) + "'=' after " + std::string(name));
                        return "0";
                    }
                    m_nameStack.emplace_back(name);
                } else if (const double* value = FindVariable(name)) {
                    PushValue(*value);
                } else {
                    SetError(std::string(kSyntaxError) + std::string(kFaultVar) + std::string(name));
                    return "0";
                }
            }
            break;
        }
        AfterToken(text, pos);
        ++pos;
    }

    // An empty value stack gives 0, as after "FIX=3", where kFix consumes its argument.
    double result = 0;
    if (!m_valueStack.empty()) {
        result = m_valueStack.back();
        m_valueStack.pop_back();
    }
    // Example: "(2)-3" reads the "-" after the bracket as negation and ends with 2 and -3 on the
    // stack: the result is -3, and the 2 below it is noted as an operator-missing fault.
    if (m_valueStack.size() > base) NoteFault(std::string(kSyntaxError) + std::string(kFaultOperatorMissing));
    // Only a statement scanned to its end sets it; one that returns early leaves the previous
    // value for "@".
    m_dLastResult = result;
    return ResultText(result);
}

// Applies operators from the top down, each with the operator below it, which Apply needs to keep
// chains of + and - or * and / in left-to-right order. Returns false when an operand was missing,
// with m_strError set.
bool CFormulaEvaluator::Reduce() {
    for (;;) {
        OpCode op = kNone;
        if (!m_opStack.empty()) {
            op = m_opStack.back();
            m_opStack.pop_back();
        }
        // An empty stack counts as a stop marker, so a surplus ")" applies nothing and still
        // returns true.
        const OpCode next = m_opStack.empty() ? kStop : m_opStack.back();
        ++m_nCallSteps;
        Apply(op, next);
        if (next == kStop) {
            if (!CheckError()) return false;
            if (!m_opStack.empty()) m_opStack.pop_back();
            return true;
        }
    }
}

void CFormulaEvaluator::Apply(OpCode op, OpCode next) {
    switch (op) {
    // Operators are applied right to left, so a kSub below flips this step's sign: "8-3+2" first
    // gives 3-2 = 1, then 8-1 = 7, as left to right would. kSub, and kMul and kDiv with kDiv
    // below, work the same way.
    case kAdd: {
        double l, r;
        PopOperands(l, r);
        PushValue(next == kSub ? l - r : l + r);
        return;
    }
    case kSub: {
        double l, r;
        PopOperands(l, r);
        PushValue(next == kSub ? l + r : l - r);
        return;
    }
    case kMul: {
        double l, r;
        PopOperands(l, r);
        PushValue(next == kDiv ? l / r : l * r);
        return;
    }
    case kDiv: {
        double l, r;
        PopOperands(l, r);
        PushValue(next == kDiv ? l * r : l / r);
        return;
    }
    // The operands are cut to 32-bit integers by Trunc32 before the remainder is taken.
    case kMod: {
        double lv, rv;
        PopOperands(lv, rv);
        const std::int32_t r = Trunc32(rv), l = Trunc32(lv);
        if (r == 0 || (l == std::numeric_limits<std::int32_t>::min() && r == -1)) {
            // Would trap the processor; the remainder counts as 0.
            SetError(std::string(kSyntaxError) + std::string(r == 0 ? kFaultModByZero : kFaultModRange));
            PushValue(0);
        } else {
            PushValue(l % r);
        }
        return;
    }
    // The bitwise operators also work on the Trunc32 integers, and the result goes back as a
    // double.
    case kAnd:
    case kOr:
    case kXor: {
        double lv, rv;
        PopOperands(lv, rv);
        const std::int32_t r = Trunc32(rv), l = Trunc32(lv);
        PushValue(op == kAnd ? (l & r) : op == kOr ? (l | r) : (l ^ r));
        return;
    }
    case kLess:
    case kGreater:
    case kLessEqual:
    case kGreaterEqual:
    case kEqual:
    case kNotEqual: {
        double l, r;
        PopOperands(l, r);
        bool v = false;
        // <=, == and != are written through negation, so with a NaN operand they give 1, while <,
        // > and >= give 0.
        switch (op) {
        case kLess: v = l < r; break;
        case kGreater: v = l > r; break;
        case kLessEqual: v = !(l > r); break;
        case kGreaterEqual: v = l >= r; break;
        case kEqual: v = !(l < r || l > r); break;
        default: v = !(l == r); break;
        }
        PushValue(v ? 1 : 0);
        return;
    }
    // On an empty value stack "!" gives 0 and does not count as a missing operand.
    case kNot:
        if (m_valueStack.empty()) {
            PushValue(0);
        } else {
            const double v = PopOperand();
            PushValue(v == 0 ? 1 : 0);
        }
        return;
    case kBitNot: PushValue(~Trunc32(PopOperand())); return;
    case kNegate: PushValue(-PopOperand()); return;
    // Example: "a=5" pops 5 and the name a, stores 5 among the evaluator's own variables and
    // leaves 5 as the value.
    case kAssign: {
        const double r = PopOperand();
        m_vars[PopName()] = r;
        PushValue(r);
        return;
    }
    // A name not yet stored starts from 0, so "b+=2" on a new b gives 2.
    case kAddAssign:
    case kSubAssign:
    case kMulAssign:
    case kDivAssign: {
        const double r = PopOperand();
        double& slot = m_vars[PopName()];
        switch (op) {
        case kAddAssign: slot += r; break;
        case kSubAssign: slot -= r; break;
        case kMulAssign: slot *= r; break;
        default: slot /= r; break;
        }
        PushValue(slot);
        return;
    }
    // The argument comes off the value stack and the name off the name stack, where Scan put it
    // when it read the call.
    case kCall: {
        const double r = PopOperand();
        const std::string name = PopName();
        PushValue(ApplyFunction(name, r));
        return;
    }
    default:
        ApplyBuiltIn(op);
        return;
    }
}

// Returns false for codes that have no case here, such as kNone, kStop and kColon.
bool CFormulaEvaluator::ApplyBuiltIn(OpCode op) {
    switch (op) {
    // Trigonometric arguments are converted from the current angle unit and inverse results back
    // into it: in degrees "sin(90)" gives 1.
    case kSin: PushValue(std::sin(ToRadians(PopOperand()))); break;
    case kCos: PushValue(std::cos(ToRadians(PopOperand()))); break;
    case kTan: PushValue(std::tan(ToRadians(PopOperand()))); break;
    case kAsin: PushValue(FromRadians(std::asin(PopOperand()))); break;
    case kAcos: PushValue(FromRadians(std::acos(PopOperand()))); break;
    case kAtan: PushValue(FromRadians(std::atan(PopOperand()))); break;
    // The base and unit switches leave their argument where it is.
    case kDec: m_nBase = Base::Decimal; break;
    // Example: "hex(255)" leaves 255 as the value, and the result is written "0xff".
    case kHex: m_nBase = Base::Hexadecimal; break;
    case kBin: m_nBase = Base::Binary; break;
    case kChr: m_nBase = Base::Character; break;
    case kRad: m_nAngleUnit = AngleUnit::Radian; break;
    case kDeg: m_nAngleUnit = AngleUnit::Degree; break;
    case kGon: m_nAngleUnit = AngleUnit::Gon; break;
    // "pow(2,3)": the comma left 2 and 3 on the stack, and 8 is pushed.
    case kPow: {
        double l, r;
        PopOperands(l, r);
        PushValue(std::pow(l, r));
        break;
    }
    case kSqr: {
        const double v = PopOperand();
        PushValue(v * v);
        break;
    }
    case kSqrt: PushValue(std::sqrt(PopOperand())); break;
    case kExp: PushValue(std::exp(PopOperand())); break;
    case kLog: PushValue(std::log(PopOperand())); break;
    case kLog10: PushValue(std::log10(PopOperand())); break;
    case kCube: {
        const double v = PopOperand();
        PushValue(v * v * v);
        break;
    }
    case kAbs: PushValue(std::fabs(PopOperand())); break;
    case kInt: PushValue(Trunc32(PopOperand())); break;
    case kFract: {
        const double v = PopOperand();
        PushValue(v - Trunc32(v));
        break;
    }
    // Non-integers multiply down in steps of 1 while the factor is positive: fak(2.5) is
    // 2.5*1.5*0.5 = 1.875; zero and negative arguments give 1.
    case kFak: {
        const double v = PopOperand();
        double product = 1;
        // Past 171 factors the product is infinite and stays so; stopping
        // there also ends the loop for arguments where v - 1 == v.
        for (double factor = v; factor > 0 && !std::isinf(product); factor -= 1) {
            product *= factor;
            ++m_nCallSteps;
        }
        PushValue(product);
        break;
    }
    // Any negative count means full precision (-1); larger counts are capped at kMaxFixedDecimals.
    case kFix: {
        const std::int32_t n = Trunc32(PopOperand());
        m_nFix = n < 0 ? -1 : std::min<std::int32_t>(n, kMaxFixedDecimals);
        break;
    }
    default:  // stop marker, ":", the empty-stack code
        return false;
    }
    return true;
}

// m_strError holds the latest error, returned as the text of the statement that failed; NoteFault
// keeps the first one for the whole call.
void CFormulaEvaluator::SetError(std::string text) {
    m_strError = std::move(text);
    NoteFault(m_strError);
}

// Evaluate clears m_strCallFault, so only the first fault of each call is kept and later ones are
// dropped.
void CFormulaEvaluator::NoteFault(const std::string& text) {
    if (m_strCallFault.empty()) m_strCallFault = text;
}

bool CFormulaEvaluator::CheckError() {
    if (!m_valueStack.empty() && m_valueStack.back() == kMissing) {
        m_valueStack.pop_back();
        SetError(std::string(kSyntaxError) + std::string(kFaultValue));
        return false;
    }
    return true;
}

void CFormulaEvaluator::AfterToken(std::string& text, int& pos) {
    // An assignment to a name drops a user function of that name.
    if (TopOp() == kAssign) {
        const std::string_view target = m_nameStack.empty() ? std::string_view(kNoName)
                                                            : std::string_view(m_nameStack.back());
        if (const auto it = m_userFunctions.find(target); it != m_userFunctions.end())
            m_userFunctions.erase(it);
    }

    // Product rule: an operator that follows a pending "*" or "/" first closes
    // it. A ")" written just before the current character reduces the product
    // (down to the nearest stop marker); the character is then read again.
    m_bLastWasValue = m_bValuePushed;
    const OpCode top = TopOp();
    if (!m_bValuePushed && IsOperatorChar(top) && top != kMul && top != kDiv) {
        m_opStack.pop_back();
        const OpCode below = TopOp();
        if ((below == kMul || below == kDiv) && pos >= 1) {
            // Example: in "2*3+4" the "+" finds kMul below: the "3", already read, is overwritten
            // with ")", pos steps back so that ")" is read next and reduces 2*3 to 6, and then the
            // "+" is read again.
            text[static_cast<std::size_t>(pos - 1)] = ')';
            pos -= 2;
        } else {
            m_opStack.push_back(top);
        }
    }
}

// Results are written in the current base; in decimal with FIX set, FormatFixed gives that many
// decimals, otherwise 16 significant digits.
std::string CFormulaEvaluator::ResultText(double value) const {
    switch (m_nBase) {
    case Base::Hexadecimal: return FormatHex(value);
    case Base::Binary: return FormatBinary(value);
    // Example: 65 gives "A", a tab, "0x41", a tab and " 65": the character, then its code in
    // hexadecimal padded to 2 and in decimal padded to 3.
    case Base::Character: {
        const std::int32_t n = Trunc32(value);
        std::string out(1, static_cast<char>(static_cast<std::uint32_t>(n) & 0xffu));
        out += "\t0x";
        out += PadLeft(UnsignedHexDigits(static_cast<std::uint32_t>(n)), 2);
        out += '\t';
        out += PadLeft(std::to_string(n), 3);
        return out;
    }
    case Base::Decimal:
    default:
        return m_nFix < 0 ? FormatGeneral(value, 16) : FormatFixed(value, m_nFix);
    }
}

// Example: "0x1f" gives 31 and "0x1g" stops at "g" with 1; in "102b" every digit other than 1
// counts as 0, giving 4.
double CFormulaEvaluator::ParseNumber(std::string_view literal) const {
    if (literal.size() > 2 && literal[0] == '0' && literal[1] == 'x') {
        double value = 0;
        for (std::size_t i = 2; i < literal.size(); ++i) {
            const int digit = HexValue(literal[i]);
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        return value;
    }
    if (!literal.empty() && literal.back() == 'b') {
        double value = 0;
        for (std::size_t i = 0; i + 1 < literal.size(); ++i) value = value * 2 + (literal[i] == '1' ? 1 : 0);
        return value;
    }
    return ReadLeadingNumber(literal);
}

// Any "x" in the body will do, so "f:=exp(2)" passes though it never uses the argument. A new
// definition replaces an old one of the same name.
std::string CFormulaEvaluator::DefineFunction(const std::string& name, std::string_view body) {
    if (body.find('x') == std::string_view::npos) {
        SetError(std::string(kSyntaxError) + "fn(x) = ..x..");
        return m_strError;
    }
    // The body carries the ")" that closes every working text.
    std::string stored(body.substr(0, body.size() - 1));
    // The returned text echoes the definition: "f:=x*2" gives "f := x*2".
    std::string out = name + " := " + stored;
    m_userFunctions[name] = std::move(stored);
    return out;
}

// Binds x to the argument while the body is evaluated, then puts back the x there was before, or
// removes it if there was none, so after "x=7;f(2)" x is still 7.
double CFormulaEvaluator::ApplyFunction(const std::string& name, double argument) {
    const auto old = m_vars.find("x");
    const bool hadX = old != m_vars.end();
    const double oldX = hadX ? old->second : 0;
    m_vars["x"] = argument;

    // A copy: the body may redefine or drop its own function.
    std::string body;
    if (const auto it = m_userFunctions.find(name); it != m_userFunctions.end()) body = it->second;
    // The body is evaluated one depth further on and shares the operator and value stacks with the
    // caller.
    const std::string result = EvaluateNested(body);
    // ReadLeadingNumber takes the number at the start of the text; a result that is not wholly a
    // number, such as an error text, is also noted as a fault of this function.
    const double value = ReadLeadingNumber(result);
    if (!ReadWholeNumber(result, nullptr))
        NoteFault(std::string(kSyntaxError) + name + "(x) = " + ShortText(result));

    if (hadX)
        m_vars["x"] = oldX;
    else if (const auto it = m_vars.find("x"); it != m_vars.end())
        m_vars.erase(it);
    return value;
}

// FIX is left as it was, so "#" keeps the decimals setting.
void CFormulaEvaluator::Reset() {
    m_vars.clear();
    m_userFunctions.clear();
    m_opStack.clear();
    m_valueStack.clear();
    m_nameStack.clear();
    m_vars["pi"] = kPi;
    m_vars["e"] = 2.718281828459045;
    m_nBase = Base::Decimal;
    m_nAngleUnit = AngleUnit::Radian;
}

// Example: FIX 2 in degrees with hexadecimal results gives "FIX = 2    DEG    HEX".
std::string CFormulaEvaluator::Status() const {
    std::string out = "FIX = " + std::to_string(m_nFix) + "    ";
    switch (m_nAngleUnit) {
    case AngleUnit::Degree: out += "DEG"; break;
    case AngleUnit::Gon: out += "GON"; break;
    default: out += "RAD"; break;
    }
    out += "    ";
    switch (m_nBase) {
    case Base::Binary: out += "BIN"; break;
    case Base::Hexadecimal: out += "HEX"; break;
    case Base::Character: out += "CHR"; break;
    default: out += "DEC"; break;
    }
    return out;
}

// One line per name: own variables, then the caller's table, then user functions with their
// bodies; without FIX, pi shows as "[pi] = 3.14159".
std::string CFormulaEvaluator::ListVariables() const {
    std::string out;
    const auto line = [&](const std::string& name, double value) {
        out += '[';
        out += name;
        out += "] = ";
        out += m_nFix < 0 ? FormatGeneral(value, 6) : FormatFixed(value, m_nFix);
        out += '\n';
    };
    for (const auto& [name, value] : m_vars) line(name, value);
    if (m_pExtVars)
        for (const auto& [name, value] : *m_pExtVars) line(name, value);
    for (const auto& [name, body] : m_userFunctions) out += '[' + name + "] = " + body + '\n';
    return out;
}

std::string CFormulaEvaluator::Help() const {
    std::string out =
        "Formula evaluator\n"
        "Type a whole formula and finish it with Enter, for example (2+3)*4 gives 20.\n"
        "Statements are separated by \";\"; the last one gives the result, @ is the last result.\n"
        "Assignments: a=5  a+=2  a-=2  a*=2  a/=2  (FIX=n or fix(n): n decimals, -1 full)\n"
        "Number systems: 0x1f hexadecimal, 101b binary, 'A character code;\n"
        "  dec() hex() bin() chr() choose how results are written.\n"
        "User functions: f:=x*2 defines f, f(3) calls it.\n"
        "Operators: + - * / % & | ^(xor) ~ ! < > <= >= == != += -= *= /= ( )\n"
        "Commands: # reset  $ variables  ? help  m status\n"
        "Functions:\n";
    // Ten names to a line; with 25 names the last line holds five and ends with no line break.
    for (std::size_t i = 0; i < kBuiltIns.size(); ++i) {
        out += kBuiltIns[i].name;
        out += ' ';
        if ((i + 1) % 10 == 0) out += '\n';
    }
    return out;
}

// Negative values show in two's complement: -1 gives "0xffffffff".
std::string CFormulaEvaluator::FormatHex(double value) {
    return "0x" + UnsignedHexDigits(static_cast<std::uint32_t>(Trunc32(value)));
}

// At most 32 binary digits, so 40 bytes suffice; -1 gives 32 ones.
std::string CFormulaEvaluator::FormatBinary(double value) {
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(Trunc32(value)), 2);
    return std::string(buf, res.ptr);
}

// One gon is pi/200 radians (0.005*pi) and one degree pi/180; radians pass unchanged.
double CFormulaEvaluator::ToRadians(double value) const {
    switch (m_nAngleUnit) {
    case AngleUnit::Gon: return value * kPi * 0.005;
    case AngleUnit::Degree: return value * kPi * 0.005555555555555556;
    default: return value;
    }
}

double CFormulaEvaluator::FromRadians(double value) const {
    switch (m_nAngleUnit) {
    case AngleUnit::Gon: return value * 200 / kPi;
    case AngleUnit::Degree: return value * 180 / kPi;
    default: return value;
    }
}

// Only binary operators count; negation, "!", "~", functions and the stop marker do not, so "("
// after them pushes no stop and the product rule leaves them alone.
bool CFormulaEvaluator::IsOperatorChar(OpCode op) {
    switch (op) {
    case kAdd: case kSub: case kMul: case kDiv: case kMod: case kAnd: case kOr: case kXor:
    case kLess: case kAssign: case kGreater:
    case kAddAssign: case kSubAssign: case kMulAssign: case kDivAssign:
    case kEqual: case kNotEqual: case kLessEqual: case kGreaterEqual:
        return true;
    default:
        return false;
    }
}

// Every value goes through here, so m_bValuePushed tells AfterToken that the current character
// gave a value.
void CFormulaEvaluator::PushValue(double value) {
    m_valueStack.push_back(value);
    m_bValuePushed = true;
}

void CFormulaEvaluator::PushStop() {
    m_opStack.push_back(kStop);
}

// An empty stack gives kMissing in place of the operand and sets m_bOperandFilledIn, which stays
// set until the next Evaluate.
double CFormulaEvaluator::PopOperand() {
    if (m_valueStack.empty()) {
        m_bOperandFilledIn = true;
        return kMissing;
    }
    const double v = m_valueStack.back();
    m_valueStack.pop_back();
    return v;
}

std::string CFormulaEvaluator::PopName() {
    if (m_nameStack.empty()) return kNoName;
    std::string name = std::move(m_nameStack.back());
    m_nameStack.pop_back();
    return name;
}

const double* CFormulaEvaluator::FindVariable(std::string_view name) const {
    // The caller's table comes first, so its names hide the evaluator's own variables of the same
    // name.
    if (m_pExtVars)
        if (const auto it = m_pExtVars->find(name); it != m_pExtVars->end()) return &it->second;
    // A sealed call sees, of the evaluator's own variables, only pi and e.
    if (m_bSealed && name != "pi" && name != "e") return nullptr;
    if (const auto it = m_vars.find(name); it != m_vars.end()) return &it->second;
    return nullptr;
}

CFormulaEvaluator& theEvaluator() {
    // The application object is completed first, so it is destroyed after the
    // evaluator at exit.
    static CFormulaEvaluator& evaluator = []() -> CFormulaEvaluator& {
        (void)theApp();
        static CFormulaEvaluator instance;
        return instance;
    }();
    return evaluator;
}

// Returns the raw result text and does not call UseDefaultForms, unlike the figure functions
// below.
std::string EvalFormula(const std::string& formula, VarTable* table) {
    return theEvaluator().Evaluate(formula, table);
}

// Example: "0x1f" and "101b" pass; "0x" and "b" have no digits and fail, and "0x1g" and "102b"
// hold a wrong digit.
bool HexOrBinaryLiteral(std::string_view literal) {
    if (literal.size() > 2 && literal[0] == '0' && literal[1] == 'x') {
        for (std::size_t i = 2; i < literal.size(); ++i)
            if (HexValue(literal[i]) < 0) return false;
        return true;
    }
    if (literal.size() < 2 || literal.back() != 'b') return false;
    for (std::size_t i = 0; i + 1 < literal.size(); ++i)
        if (literal[i] != '0' && literal[i] != '1') return false;
    return true;
}

// Sorts a built-in name for callers: pow takes two arguments, the base, angle and FIX functions
// set a mode, and the rest take one.
FunctionKind BuiltInFunctionKind(std::string_view name) {
    switch (FindBuiltIn(name)) {
    case kNone: return FunctionKind::None;
    case kPow: return FunctionKind::TwoFigures;
    case kDec: case kHex: case kBin: case kChr: case kRad: case kDeg: case kGon: case kFix:
        return FunctionKind::Switch;
    default: return FunctionKind::OneFigure;
    }
}

namespace {

// The call's first fault wins over the result text; otherwise the text must read wholly as a
// number. Example: "#" returns "Reset", which becomes "Syntax Error: result Reset".
FormulaFigure ReadFigure(const CFormulaEvaluator& evaluator, const std::string& text) {
    FormulaFigure figure;
    figure.operandFilledIn = evaluator.OperandFilledIn();
    if (!evaluator.GetCallFault().empty())
        figure.error = evaluator.GetCallFault();
    else if (!ReadWholeNumber(text, &figure.value))
        figure.error = std::string(kSyntaxError) + std::string(kFaultResult) + ResultFaultText(text);
    // Any fault gives the value 0, whatever was read.
    if (!figure.ok()) figure.value = 0;
    return figure;
}

}  // namespace

// Goes through the shared evaluator, so values and functions one formula stores stay there for
// later formulas.
FormulaFigure EvalFigure(const std::string& formula, VarTable* table) {
    CFormulaEvaluator& evaluator = theEvaluator();
    evaluator.UseDefaultForms();
    return ReadFigure(evaluator, evaluator.Evaluate(formula, table));
}

// Sealed: the formula reads only the table, pi and e and stores nothing in the shared evaluator.
FormulaFigure EvalSealedFigure(const std::string& formula, const VarTable& table) {
    CFormulaEvaluator& evaluator = theEvaluator();
    evaluator.UseDefaultForms();
    return ReadFigure(evaluator, evaluator.EvaluateSealed(formula, table));
}

// Turns a fault text from this evaluator into a message for the person; the "Syntax Error: "
// prefix may be there or not.
std::string FormulaFaultInWords(std::string_view error) {
    std::string_view why = error;
    if (why.starts_with(kSyntaxError)) why.remove_prefix(std::strlen(kSyntaxError));
    const auto quoted = [](std::string_view thing) { return "“" + std::string(thing) + "”"; };
    // The rest of the fault is the name or literal, quoted in the message; a name of no characters
    // gives empty quotes.
    if (why.starts_with(kFaultVar)) return quoted(why.substr(kFaultVar.size())) + "不是这里可以引用的名称";
    if (why.starts_with(kFaultNumber)) return quoted(why.substr(kFaultNumber.size())) + "不是一个数值";
    if (why.starts_with(kFaultResult)) {
        const std::string_view result = why.substr(kFaultResult.size());
        if (result == kInfinite) return "计算结果是无穷大（如除以0）";
        if (result == kUndefined) return "计算结果不是一个数（如0/0、负数开平方）";
        return "计算结果" + quoted(result) + "不是一个数值";
    }
    if (why == kFaultModByZero) return "求余数“%”的除数是0";
    if (why == kFaultModRange) return "求余数“%”的数值超出范围";
    if (why == kFaultBrackets) return "括号不成对";
    if (why == kFaultOperatorMissing)
        return "按计算规则有数值没有参与计算：只括着一个数值的括号后面的“-”读作负号，请去掉这个括号";
    if (why == kFaultValue) return "缺少数值";
    // Both "=" faults, with or without a name after them, and the "#" refusal map to one message.
    if (why.starts_with("'='") || why == "'#'") return "格子里的算式只算出一个数值，不能赋值";
    // Anything else, such as "nesting too deep", a definition without x or a user function's
    // result fault, gets this general message.
    return "算式读不出一个数值";
}

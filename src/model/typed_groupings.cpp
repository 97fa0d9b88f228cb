/*
 * Reads a typed amount's tokens two ways and builds other ways of writing it. WrittenGrouping
 * reads them recursively by the written rules, and EvaluatorGrouping replays them on a stack of
 * pending operators and values as the evaluator works them. Both build figures in the Forms they
 * are given and record, by token, the figures each operator or sign was applied to (stepped,
 * signed_, closedAtOnce). WaysOfWriting splits the text into bracket and argument levels and turns
 * edits on them into a rewritten text, kept in the spelling it was typed; an empty string means no
 * rewrite.
 */
#include "model/typed_groupings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace typed_detail {

// Compares case-insensitively by setting the 0x20 bit of each ASCII letter, so "ABS" and "Abs"
// match as well.
bool IsAbs(std::string_view name)
{
    return name.size() == 3 && (name[0] | 0x20) == 'a' && (name[1] | 0x20) == 'b' && (name[2] | 0x20) == 's';
}

// Any text not in the table, such as a sign or an empty text, gives kEmpty.
long BinaryCode(std::string_view op)
{
    static constexpr std::pair<std::string_view, long> kCodes[] = {
        {"+", kAdd},  {"-", kSub},     {"*", kMul},       {"/", kDiv},         {"%", kMod},
        {"&", kAnd},  {"|", kOr},      {"^", kXor},       {"<", kLess},        {">", kGreater},
        {"==", kEqual}, {"!=", kNotEqual}, {"<=", kLessEqual}, {">=", kGreaterEqual}};
    for (const auto& [text, code] : kCodes)
        if (text == op) return code;
    return kEmpty;
}

// Models the evaluator working a run from the right. Under a "-", a "+" or "-" is applied flipped,
// so "1-2+3" is worked as 1-(2-3)=2, the figure written. Under a "/", "*" and "/" swap in the same
// way. Any other pair is returned unchanged.
long AsApplied(long op, long below)
{
    if (below == kSub && (op == kAdd || op == kSub)) return op == kAdd ? kSub : kAdd;
    if (below == kDiv && (op == kMul || op == kDiv)) return op == kMul ? kDiv : kMul;
    return op;
}

// When ReadWholeNumber succeeds on a number token, the figure is a constant of that value;
// otherwise it stays a literal of the token's text.
int NumberFigure(Forms& g, const std::vector<ReadToken>& tokens, std::size_t at)
{
    double value = 0;
    if (tokens[at].kind == Token::Number && ReadWholeNumber(tokens[at].text, &value)) return g.Constant(value);
    return g.Literal(tokens[at].text);
}

// Reads from the first token as one amount. The readers below step past brackets and commas
// without checking them, so the tokens must already form an amount.
int WrittenGrouping::Figure()
{
    std::size_t at = 0;
    return Amount(at);
}

bool WrittenGrouping::IsBinaryAt(std::size_t at) const
{
    // A sign is an Operator token flagged sign, so it is not taken as a binary operator. Past the
    // end this gives false, which stops the loops.
    return at < m_tokens.size() && m_tokens[at].kind == Token::Operator && !m_tokens[at].sign;
}

// Comparisons bind lowest and group from the left: each new one takes everything read so far as
// its left side, so "a<b==c" is (a<b)==c.
int WrittenGrouping::Amount(std::size_t& at)
{
    int figure = Arithmetic(at);
    while (IsBinaryAt(at) && IsComparison(BinaryCode(m_tokens[at].text))) {
        const std::size_t token = at;
        const long op = BinaryCode(m_tokens[at++].text);
        const int right = Arithmetic(at);
        stepped[token] = {figure, right};
        figure = m_g.Binary(op, figure, right);
    }
    return figure;
}

// Each "*" and "/" folds into the current run at once, left to right, while every other operator
// that is not a comparison starts a new run. The runs are then joined from the right through
// AsApplied: "1-2*3+4" gives runs 1, 6 and 4, worked as 1-(6-4)=-1.
int WrittenGrouping::Arithmetic(std::size_t& at)
{
    std::vector<int> runs;
    std::vector<std::pair<long, std::size_t>> ops;  // each with its token
    runs.push_back(Operand(at));
    while (IsBinaryAt(at) && !IsComparison(BinaryCode(m_tokens[at].text))) {
        const std::size_t token = at;
        const long op = BinaryCode(m_tokens[at++].text);
        const int next = Operand(at);
        if (op == kMul || op == kDiv) runs.back() = m_g.Binary(op, runs.back(), next);
        else {
            ops.push_back({op, token});
            runs.push_back(next);
        }
    }
    int figure = runs.back();
    // k-- > 0 counts down through 0 without wrapping the unsigned index. The first operator, with
    // nothing under it, is checked against kStopMark, which leaves it unflipped.
    for (std::size_t k = ops.size(); k-- > 0;) {
        const long op = AsApplied(ops[k].first, k > 0 ? ops[k - 1].first : kStopMark);
        // Only operators that IsStepped accepts are recorded, each with its left run and
        // everything joined to its right.
        if (IsStepped(op)) stepped[ops[k].second] = {runs[k], figure};
        figure = m_g.Binary(op, runs[k], figure);
    }
    return figure;
}

// Signs bind tighter than any operator. The signs before a value cover only that number, name,
// bracket or call.
int WrittenGrouping::Operand(std::size_t& at)
{
    const std::size_t signs = at;
    while (m_tokens[at].sign) ++at;
    const std::size_t first = at;
    int figure = 0;
    // Steps past "(", reads the amount, then steps past its ")".
    if (m_tokens[at].kind == Token::Open) {
        ++at;
        figure = Amount(at);
        ++at;
    } else if (m_tokens[at].function) {
        // Skips the name and its "(". A comma after the first argument brings a second one, and
        // the last ++at steps past ")".
        at += 2;
        const int one = Amount(at);
        int two = Forms::kNone;
        if (m_tokens[at].kind == Token::Comma) two = Amount(++at);
        ++at;
        // abs is recorded with its argument alone; -1 stands for no second figure.
        if (IsAbs(m_tokens[first].text)) stepped[first] = {one, -1};
        figure = m_g.Function(m_tokens[first].text, one, two);
    } else if (m_tokens[at].kind == Token::Number) {
        figure = NumberFigure(m_g, m_tokens, at++);
    } else {
        figure = m_g.Name(m_tokens[at++].text);
    }
    // Works from the sign nearest the value out to the first one, so "-!a" is -(!a).
    for (std::size_t s = first; s-- > signs;) {
        const std::string_view sign = m_tokens[s].text;
        if (sign == "-") signed_[s] = figure;
        else stepped[s] = {figure, -1};
        figure = m_g.Unary(sign == "-" ? kNegate : sign == "!" ? kNot : kBitNot, figure);
    }
    return figure;
}

// Once every token has been through Step, Close works out what is still pending. An empty value
// stack gives Missing.
int EvaluatorGrouping::Figure()
{
    m_ops.reserve(m_tokens.size() + 1);
    m_values.reserve(m_tokens.size() + 1);
    for (std::size_t at = 0; at < m_tokens.size(); ++at) Step(at);
    Close();
    return m_values.empty() ? m_g.Missing() : m_values.back();
}

// m_pushed tells ProductRule that the last thing this step added was a value, not an operator.
void EvaluatorGrouping::Push(int figure)
{
    m_values.push_back(figure);
    m_pushed = true;
}

int EvaluatorGrouping::Pop()
{
    // An empty stack gives Missing, so a reading short of values still yields a figure.
    if (m_values.empty()) return m_g.Missing();
    const int figure = m_values.back();
    m_values.pop_back();
    return figure;
}

// Handles one token. Each time ProductRule takes back an operator, Close works out the product and
// the same token is handled again.
void EvaluatorGrouping::Step(std::size_t at)
{
    const ReadToken& t = m_tokens[at];
    for (;;) {
        m_pushed = false;
        switch (t.kind) {
        case Token::Number:
            Push(NumberFigure(m_g, m_tokens, at));
            // A number right after a "-" sign ends it at once: Close works out everything pending
            // back to the nearest stop mark. In "3*(-2+1)", -2 uses up the bracket's mark, so the
            // "+" works out 3*-2 through ProductRule and ")" adds 1 at the top, giving -5.
            if (Top() == kNegate) {
                closedAtOnce.push_back(m_ops.back().token);
                Close();
                return;
            }
            break;
        case Token::Word:
            if (t.function) {
                // The stop mark, then a code carrying the function's token index, so that Reduce
                // at its ")" knows which function to apply and stops at the mark.
                m_ops.push_back({kStopMark, at});
                m_ops.push_back({kFunctionAt + static_cast<long>(at), at});
            } else {
                Push(m_g.Name(t.text));
            }
            break;
        case Token::Open:
            // A "(" with no operator on top gets no mark of its own. Its ")" then reduces through
            // to the mark below it and ends the bracket around it too.
            if (IsOperator(Top())) m_ops.push_back({kStopMark, at});
            break;
        case Token::Close:
            Reduce();
            break;
        case Token::Operator:
            // A comma falls to default and does nothing, leaving the first argument's value on the
            // stack.
            if (!t.sign) m_ops.push_back({BinaryCode(t.text), at});
            else m_ops.push_back({t.text == "-" ? kNegate : t.text == "!" ? kNot : kBitNot, at});
            break;
        default:
            break;
        }
        // A true result means the operator just pushed was taken back so that the product under it
        // is worked out first.
        if (!ProductRule()) return;
        Close();  // read in place of the character before; then this one again
    }
}

// Reduces back to a stop mark, and again each time ProductRule finds an operator sitting on a
// product.
void EvaluatorGrouping::Close()
{
    for (;;) {
        m_pushed = false;
        Reduce();
        if (!ProductRule()) return;
    }
}

// When an operator other than "*" or "/" is pushed straight onto "*" or "/", with no value added
// in this step, it is taken off and true returned. Otherwise the stack is left as it was. For ops
// [*, +] after "3*(-2", the "+" is dropped.
bool EvaluatorGrouping::ProductRule()
{
    const long top = Top();
    if (m_pushed || !IsOperator(top) || top == kMul || top == kDiv) return false;
    const Op dropped = m_ops.back();
    m_ops.pop_back();
    if (Top() == kMul || Top() == kDiv) return true;
    m_ops.push_back(dropped);
    return false;
}

// Pops operators until the one just worked out had a stop mark, or nothing, under it, then drops
// that mark. Each binary operator takes the two top values and is flipped by AsApplied against the
// operator below it, so a run is worked from the right.
void EvaluatorGrouping::Reduce()
{
    for (;;) {
        Op op{kEmpty, 0};
        if (!m_ops.empty()) {
            op = m_ops.back();
            m_ops.pop_back();
        }
        const long below = m_ops.empty() ? kStopMark : m_ops.back().code;
        if (IsOperator(op.code)) {
            const int right = Pop();
            const int left = Pop();
            if (IsStepped(op.code)) stepped[op.token] = {left, right};
            Push(m_g.Binary(AsApplied(op.code, below), left, right));
        } else if (op.code == kNegate) {
            const int figure = Pop();
            // Keeps the first figure recorded for the sign; a negative entry means none has been
            // recorded yet.
            if (signed_[op.token] < 0) signed_[op.token] = figure;
            Push(m_g.Unary(kNegate, figure));
        } else if (op.code == kNot || op.code == kBitNot) {
            const int figure = Pop();
            stepped[op.token] = {figure, -1};
            Push(m_g.Unary(op.code, figure));
        } else if (op.code >= kFunctionAt) {
            const bool two = BuiltInFunctionKind(m_tokens[op.token].text) == FunctionKind::TwoFigures;
            const int second = two ? Pop() : Forms::kNone;
            const int first = Pop();
            if (IsAbs(m_tokens[op.token].text)) stepped[op.token] = {first, -1};
            Push(m_g.Function(m_tokens[op.token].text, first, second));
        }
        // At the bottom of the stack there is no mark left to drop.
        if (below == kStopMark) {
            if (!m_ops.empty()) m_ops.pop_back();
            return;
        }
    }
}

// Gives the first rule that applies, in this order: pow's first argument holding an operator, a
// sign at faultAt, a comparison there, "+" or "-" after a product inside a bracket or function,
// and a "(" right after "(" or ",". It is empty when none applies. A faultAt past the end is read
// as an empty text.
std::string WaysOfWriting::RuleInWords(std::size_t faultAt) const
{
    const std::vector<Level> levels = Levels();
    for (const Level& level : levels)
        if (level.pow && level.ops.size() > 0)
            return "“pow”的第一个数值只能写一个数、名称或函数，不能写算式，请先算出它";
    const std::string_view at = faultAt < m_tokens.size() ? m_tokens[faultAt].text : std::string_view();
    // The sign is quoted as it was typed.
    if (faultAt < m_tokens.size() && m_tokens[faultAt].sign)
        return "“" + std::string(m_spelling.Typed(at)) +
               "”会连同它后面的乘除、加减一起计算，请把它和它后面的数值一起写在括号里，如“(!0)+1”";
    if (IsComparison(BinaryCode(at)))
        return "比较（<、>、<=、>=、==、!=）左边的加减会在比较之后才算，请把加减写在比较的右边，有乘除时乘除写在最后，"
               "如“JZMJ-1000>0”写成“0<JZMJ-1000”，“GCL*2-5>0”写成“0<0-5+GCL*2”";
    // A product in a bracket or function with a sum or difference after it.
    for (const Level& level : levels) {
        bool product = false;
        // Within one level, a "+" or "-" after any "*" or "/" matches. The whole text is exempt,
        // since it has no bracket to cross.
        for (const std::size_t op : level.ops) {
            if (IsOpAt(op, "*/")) product = true;
            else if (product && !level.whole && IsOpAt(op, "+-"))
                return "括号或函数里的乘除后面再写加减时，会越过括号先算，请把这个括号写在算式的最前面（如“(3.6*2.8-0.9*2.1)*0.24”），"
                       "或把括号里的乘除写在最后、其余的乘除各加一层括号（如“3*(6+(2*4)+3*5)”）";
        }
    }
    // A bracket right after "(" or ",": its ")" ends the bracket around it too.
    bool opened = false;
    for (std::size_t i = 1; i < m_tokens.size(); ++i)
        if (m_tokens[i].kind == Token::Open && (m_tokens[i - 1].kind == Token::Open || m_tokens[i - 1].kind == Token::Comma))
            opened = true;
    if (!opened) return {};
    return "紧跟在“(”或“,”后面的括号，它的“)”会连同外面的括号一起算完，请在这样的括号前写“0+”，如“(0+(JZMJ-1000)>0)*500”";
}

// For each level with exactly one comparison and "+" or "-" only on its left, swaps the two sides
// and mirrors the comparison, so "a-1000>0" becomes "0<a-1000". "==" and "!=" are kept as typed.
std::string WaysOfWriting::ComparedMirrored() const
{
    std::vector<Edit> edits;
    for (const Level& level : Levels()) {
        std::size_t comparison = 0, comparisons = 0;
        for (const std::size_t op : level.ops)
            if (IsComparison(BinaryCode(m_tokens[op].text))) {
                comparison = op;
                ++comparisons;
            }
        if (comparisons != 1) continue;
        bool sumBefore = false, sumAfter = false;
        for (const std::size_t op : level.ops)
            if (IsOpAt(op, "+-")) (op < comparison ? sumBefore : sumAfter) = true;
        if (!sumBefore || sumAfter) continue;
        const std::string_view op = m_tokens[comparison].text;
        const std::string mirrored = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : "";
        // One edit replaces the level, from its first token to its last, with right side,
        // comparison, left side.
        edits.push_back({m_tokens[level.first].begin, EndOf(level.end - 1),
                         {TokensPiece(comparison + 1, level.end - 1),
                          mirrored.empty() ? TokensPiece(comparison, comparison) : Words(mirrored),
                          TokensPiece(level.first, comparison - 1)}});
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Where a comparison's left side is one bracket alone holding no comparison, as in "(a-1)>0", it
// leaves the bracket out, giving "a-1>0". from is where the current side starts: the level's first
// token, or just after the previous comparison.
std::string WaysOfWriting::ComparedUnbracketed() const
{
    const std::vector<Level> levels = Levels();
    std::vector<Edit> edits;
    for (const Level& level : levels) {
        std::size_t from = level.first;
        for (const std::size_t op : level.ops) {
            if (!IsComparison(BinaryCode(m_tokens[op].text))) continue;
            const std::size_t first = from;
            from = op + 1;
            // Testing op == 0 first keeps op - 1 in range.
            if (m_tokens[first].kind != Token::Open || op == 0 || m_tokens[op - 1].kind != Token::Close) continue;
            const auto inner = std::find_if(levels.begin(), levels.end(), [&](const Level& l) {
                // The inner level must be a plain bracket, not an argument, opening right after
                // that "(" and ending at the ")" just before the comparison. So "(a)+(b)>0" is
                // left alone.
                return l.first == first + 1 && !l.argument && !l.whole;
            });
            if (inner == levels.end() || inner->end != op - 1) continue;
            const bool compares = std::any_of(inner->ops.begin(), inner->ops.end(),
                                              [this](std::size_t o) { return IsComparison(BinaryCode(m_tokens[o].text)); });
            if (compares) continue;
            edits.push_back({m_tokens[first].begin, EndOf(first), {}});
            edits.push_back({m_tokens[op - 1].begin, EndOf(op - 1), {}});
        }
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Puts "0+" before each "(" that follows "(" or ",". The "+" is then on top when that "(" is read,
// so it gets a stop mark of its own.
std::string WaysOfWriting::ZeroBeforeBrackets() const
{
    std::vector<Edit> edits;
    for (std::size_t i = 1; i < m_tokens.size(); ++i)
        if (m_tokens[i].kind == Token::Open && (m_tokens[i - 1].kind == Token::Open || m_tokens[i - 1].kind == Token::Comma))
            edits.push_back({m_tokens[i].begin, m_tokens[i].begin, {Words("0+")}});
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Brackets a sign that is not "-" and has no sign before it, up to its token's last, when an
// operator follows: "!0+1" becomes "(!0)+1". Skipping signs that follow a sign brackets only the
// outermost one of a run.
std::string WaysOfWriting::SignsInBrackets() const
{
    std::vector<Edit> edits;
    for (std::size_t s = 0; s < m_tokens.size(); ++s) {
        if (!m_tokens[s].sign || m_tokens[s].text == "-" || (s > 0 && m_tokens[s - 1].sign)) continue;
        const std::size_t last = m_tokens[s].last;
        const std::size_t next = last + 1;
        // Only a sign something follows that it may reach.
        if (next >= m_tokens.size() || m_tokens[next].kind != Token::Operator) continue;
        edits.push_back({m_tokens[s].begin, m_tokens[s].begin, {Words("(")}});
        edits.push_back({EndOf(last), EndOf(last), {Words(")")}});
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Level 0 is the whole text. Each "(" or "," opens a level starting at the next token and ending
// at the matching ")" or the next ",". Levels are numbered as they open, so a parent always comes
// before its children, and each binary operator goes to the innermost level open.
std::vector<WaysOfWriting::Level> WaysOfWriting::Levels() const
{
    std::vector<Level> levels(1);
    levels[0].whole = true;
    std::vector<std::size_t> open{0};
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const ReadToken& t = m_tokens[i];
        if (t.kind == Token::Open || t.kind == Token::Comma) {
            Level level;
            level.first = i + 1;
            // An argument after a comma is a sibling of the one the comma ends, so they share a
            // parent.
            level.parent = t.kind == Token::Comma ? levels[open.back()].parent : open.back();
            level.argument = t.kind == Token::Comma || (i > 0 && m_tokens[i - 1].function);
            // Only the first argument of a two-figure function is marked pow.
            level.pow = t.kind == Token::Open && level.argument &&
                        BuiltInFunctionKind(m_tokens[i - 1].text) == FunctionKind::TwoFigures;
            if (t.kind == Token::Comma) {
                levels[open.back()].end = i;
                open.pop_back();
            }
            open.push_back(levels.size());
            levels.push_back(std::move(level));
        } else if (t.kind == Token::Close && open.size() > 1) {
            levels[open.back()].end = i;
            open.pop_back();
        } else if (t.kind == Token::Operator && !t.sign) {
            levels[open.back()].ops.push_back(i);
        }
    }
    levels[0].end = m_tokens.size();
    return levels;
}

// Splices in the edits in order of where they start. Text between edits, and pieces without words,
// are copied as typed. An edit whose from equals its to inserts, and edits at one place keep the
// order given. Overlapping edits give an empty string, the same as no rewrite.
std::string WaysOfWriting::Edited(std::vector<Edit> edits) const
{
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    const auto typed = [this](std::size_t from, std::size_t to) {
        return std::string(m_spelling.Typed(m_text.substr(from, to - from)));
    };
    std::string out;
    std::size_t at = 0;
    for (const Edit& e : edits) {
        if (e.from < at) return {};  // edits that overlap
        out += typed(at, e.from);
        for (const Piece& p : e.with) out += p.words.empty() ? typed(p.from, p.to) : p.words;
        at = e.to;
    }
    return out + typed(at, m_text.size());
}

// Matches only a one-character operator, so "<=" never counts as "<".
bool WaysOfWriting::IsOpAt(std::size_t token, std::string_view ops) const
{
    const std::string_view t = m_tokens[token].text;
    return t.size() == 1 && ops.find(t[0]) != std::string_view::npos;
}

// Brackets a comparison's left side whenever some operator comes before it in the level: "a+b>c"
// becomes "(a+b)>c" and "a<b<c" becomes "(a<b)<c". Each ")" goes right before its comparison, and
// all the "(" go together at the level's first token, one for each ")".
std::string WaysOfWriting::ComparedInBrackets() const
{
    std::vector<Edit> edits;
    for (const Level& level : Levels()) {
        std::size_t brackets = 0;
        bool other = false;
        for (const std::size_t op : level.ops) {
            if (!IsComparison(BinaryCode(m_tokens[op].text))) {
                other = true;
                continue;
            }
            if (other) {
                ++brackets;
                edits.push_back({EndOf(op - 1), EndOf(op - 1), {Words(")")}});
            }
            other = true;
        }
        if (brackets > 0) {
            const std::size_t at = m_tokens[level.first].begin;
            edits.push_back({at, at, {Words(std::string(brackets, '('))}});
        }
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Leaves out the inner of two brackets that open and close together. Only if there are none does
// it take the brackets off a lone number or name. Brackets that follow a function name are kept in
// both cases.
std::string WaysOfWriting::WithoutBracketsOfOneValue() const
{
    std::vector<Edit> edits;
    // A bracket that holds one bracket alone ("((JZMJ>1000))*500"): the
    // inner one left out.
    std::vector<std::size_t> open, closing(m_tokens.size(), m_tokens.size());
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        if (m_tokens[i].kind == Token::Open) open.push_back(i);
        else if (m_tokens[i].kind == Token::Close && !open.empty()) {
            closing[open.back()] = i;
            open.pop_back();
        }
    }
    for (std::size_t i = 0; i + 1 < m_tokens.size(); ++i) {
        if (m_tokens[i].kind != Token::Open || m_tokens[i + 1].kind != Token::Open) continue;
        if (i > 0 && m_tokens[i - 1].function) continue;
        const std::size_t inner = closing[i + 1];
        if (inner >= m_tokens.size() || closing[i] != inner + 1) continue;
        edits.push_back({m_tokens[i + 1].begin, EndOf(i + 1), {}});
        edits.push_back({m_tokens[inner].begin, EndOf(inner), {}});
        // Moves past the inner "(" just handled, so its bracket is not edited twice, which would
        // overlap.
        ++i;
    }
    if (!edits.empty()) return Edited(std::move(edits));
    for (std::size_t i = 0; i + 2 < m_tokens.size(); ++i) {
        const bool value = m_tokens[i + 1].kind == Token::Number || (m_tokens[i + 1].kind == Token::Word && !m_tokens[i + 1].function);
        if (m_tokens[i].kind == Token::Open && value && m_tokens[i + 2].kind == Token::Close &&
            (i == 0 || !m_tokens[i - 1].function)) {
            edits.push_back({m_tokens[i].begin, EndOf(i), {}});
            edits.push_back({m_tokens[i + 2].begin, EndOf(i + 2), {}});
        }
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Moves a bracket multiplied into the leading product of the whole text to the front:
// "0.24*(3.6*2.8-0.9*2.1)" becomes "(3.6*2.8-0.9*2.1)*0.24". termEnd is the first whole-level
// operator other than "*" or "/". Only the first "*(" is tried, and a bracket reaching termEnd
// gives no rewrite.
std::string WaysOfWriting::BracketFirst() const
{
    const Level whole = Levels().front();
    std::size_t termEnd = whole.end;
    for (const std::size_t op : whole.ops)
        if (!IsOpAt(op, "*/")) {
            termEnd = op;
            break;
        }
    for (const std::size_t op : whole.ops) {
        if (op >= termEnd) break;
        if (!IsOpAt(op, "*") || m_tokens[op + 1].kind != Token::Open) continue;
        // The bracket's last token: the ")" that pairs with it.
        std::size_t close = op + 1;
        // depth counts from the "(" itself, so the loop stops at the ")" that pairs with it.
        for (int depth = 0; close < m_tokens.size(); ++close) {
            if (m_tokens[close].kind == Token::Open) ++depth;
            else if (m_tokens[close].kind == Token::Close && --depth == 0) break;
        }
        if (close >= termEnd) return {};
        const std::size_t at = m_tokens[0].begin;
        // The bracket and then its "*" are inserted before the first token, and "*(...)" is taken
        // out of its place.
        return Edited({{at, at, {TokensPiece(op + 1, close), TokensPiece(op, op)}},
                       {m_tokens[op].begin, EndOf(close), {}}});
    }
    return {};
}

// Rewrites each side of every comparison so its products come last, working from inner levels out.
// An edited level marks its parent held, and a held level passes that upward and is skipped, so no
// edit covers another. The whole text is looked at only when whole is true.
std::string WaysOfWriting::ProductLast(bool whole) const
{
    const std::vector<Level> levels = Levels();
    std::vector<bool> held(levels.size(), false);  // holds a bracket being written again
    std::vector<Edit> edits;
    // Reverse order visits children before parents, since Levels numbers a parent first.
    for (std::size_t l = levels.size(); l-- > 0;) {
        const Level& level = levels[l];
        const bool skip = held[l] || (level.whole && !whole) || level.ops.empty();
        if (held[l] && l > 0) held[level.parent] = true;
        if (skip) continue;
        // Each side of a comparison on its own ("0<0-5+GCL*2").
        bool edited = false;
        std::size_t first = level.first;
        std::vector<std::size_t> ops;
        for (std::size_t k = 0; k <= level.ops.size(); ++k) {
            const std::size_t op = k < level.ops.size() ? level.ops[k] : level.end;
            if (k < level.ops.size() && !IsComparison(BinaryCode(m_tokens[op].text))) {
                ops.push_back(op);
                continue;
            }
            if (std::optional<Edit> edit = ProductLastIn(first, op, ops)) {
                edits.push_back(std::move(*edit));
                edited = true;
            }
            first = op + 1;
            ops.clear();
        }
        if (edited && l > 0) held[level.parent] = true;
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

// Works only on a side made solely of "+", "-", "*" and "/" in which a "+" or "-" comes after a
// product. Terms without a product keep their order and go first, then the products, all but the
// last one in brackets. So "6+2*4+3*5" becomes "6+(2*4)+3*5" and "a*2-5" becomes "0-5+a*2".
std::optional<WaysOfWriting::Edit> WaysOfWriting::ProductLastIn(std::size_t from, std::size_t end,
                                                                const std::vector<std::size_t>& ops) const
{
    bool product = false, late = false;
    for (const std::size_t op : ops) {
        if (!IsOpAt(op, "+-*/")) return std::nullopt;
        if (IsOpAt(op, "*/")) product = true;
        else if (product) late = true;
    }
    if (!late) return std::nullopt;
    struct Term {
        std::size_t sign, first, last;  // sign: its operator, npos for none
        bool product;
    };
    std::vector<Term> terms;
    std::size_t first = from;
    std::size_t sign = std::string::npos;
    bool inProduct = false;
    // Splits at each "+" or "-": a term runs from after its sign to the token before the next sign
    // or end.
    for (std::size_t k = 0; k <= ops.size(); ++k) {
        const std::size_t op = k < ops.size() ? ops[k] : end;
        if (k < ops.size() && IsOpAt(op, "*/")) {
            inProduct = true;
            continue;
        }
        terms.push_back({sign, first, op - 1, inProduct});
        sign = op;
        first = op + 1;
        inProduct = false;
    }
    // stable_partition keeps each group in its typed order.
    std::stable_partition(terms.begin(), terms.end(), [](const Term& t) { return !t.product; });
    std::size_t lastProduct = terms.size();
    for (std::size_t k = 0; k < terms.size(); ++k)
        if (terms[k].product) lastProduct = k;
    // A "+" put in is written as one of the run is typed ("＋").
    Piece plus = Words("+");
    for (const std::size_t op : ops)
        if (m_tokens[op].text == "+") {
            plus = TokensPiece(op, op);
            break;
        }
    std::vector<Piece> with;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const Term& t = terms[k];
        const bool bracket = t.product && k != lastProduct;
        const bool minus = t.sign != std::string::npos && m_tokens[t.sign].text == "-";
        // A first term that is bracketed, or signed "-", gets a "0" before it so that its operator
        // has a left value.
        if (k == 0 && (minus || bracket)) with.push_back(Words("0"));
        // A term keeps its own sign unless it is first with a "+". A term with no sign, the one
        // typed first, gets the plus whenever it is moved later or bracketed.
        if (t.sign != std::string::npos && (k > 0 || minus)) with.push_back(TokensPiece(t.sign, t.sign));
        else if (k > 0 || bracket) with.push_back(plus);
        if (bracket) with.push_back(Words("("));
        with.push_back(TokensPiece(t.first, t.last));
        if (bracket) with.push_back(Words(")"));
    }
    return Edit{m_tokens[from].begin, EndOf(end - 1), std::move(with)};
}

// Where pow's first argument holds operators but no word token, replaces it with its figure as
// worked by the written rules, written by to_chars in its shortest round-trip form: "pow(2+1,2)"
// becomes "pow(3,2)". Negative, NaN and infinite figures are skipped, as is one that does not fit
// the buffer.
std::string WaysOfWriting::PowerOfItsValue() const
{
    std::vector<Edit> edits;
    for (const Level& level : Levels()) {
        if (!level.pow || level.ops.empty()) continue;
        bool numbers = true;
        for (std::size_t i = level.first; i < level.end; ++i)
            if (m_tokens[i].kind == Token::Word) numbers = false;
        if (!numbers) continue;
        // The argument's tokens are copied and read alone with a fresh Forms, apart from the full
        // text's figures.
        const std::vector<ReadToken> part(m_tokens.begin() + static_cast<std::ptrdiff_t>(level.first),
                                          m_tokens.begin() + static_cast<std::ptrdiff_t>(level.end));
        Forms g;
        WrittenGrouping written(part, g);
        const double value = g.Value(written.Figure());
        if (!(value >= 0) || !std::isfinite(value)) continue;
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (error != std::errc()) continue;
        edits.push_back({m_tokens[level.first].begin, EndOf(level.end - 1), {Words(std::string(buffer, end))}});
    }
    return edits.empty() ? std::string() : Edited(std::move(edits));
}

}  // namespace typed_detail

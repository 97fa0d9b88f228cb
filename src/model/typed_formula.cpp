#include "model/typed_formula.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "model/typed_groupings.h"
#include "model/typed_spelling.h"
#include "model/typed_forms.h"
#include "platform/numbers.h"
#include "platform/text.h"

using namespace typed_detail;

namespace {

// Brackets deeper than this are no amount anyone types; the reader stops
// there rather than recurse without end.
constexpr int kDeepestBrackets = 100;

const char* const kNoAssignment = "：格子里的算式只算出一个数值，不能赋值";
const char* const kOneStatement = "“;”：一个格子只写一个算式，不能用“;”分成几句";
const char* const kSignRule = "负号写在括号、函数或算式的开头时请改为“0-”，写在别处时请连同它的数值改为“(0-…)”";

// What the readings of one typed text took, all ways of writing it read
// again included.
struct Work {
    std::size_t tokens = 0;
    int deepest = 0;
};
thread_local Work tWork;
// The expressions of every reading of one typed text: those of each way of
// writing it are compared with those of the text as typed.
thread_local Forms* tForms = nullptr;

// Past this many characters a refusal gives the rule in words, not a way of
// writing the text: each way looked for reads the whole text again.
constexpr std::size_t kLongestOffered = 1000;

// Reads a typed formula by the grammar of an amount, from left to right; the
// first thing outside it is the fault.
class AmountReader {
public:
    AmountReader(const TypedSpelling& spelling, const VarTable& scope)
        : m_spelling(spelling), m_text(spelling.Ascii()), m_scope(scope)
    {
        if (m_recording) m_tokens.reserve(std::min<std::size_t>(m_text.size(), 64));
    }

    TypedFormulaCheck Read()
    {
        Advance();
        if (m_token.kind == Token::End) Fail("没有输入算式");
        else if (Amount(Context::Whole) && m_token.kind != Token::End) AfterValue();
        else if (m_check.ok() && (m_amount = true) && !m_tokensOnly &&
                 (m_minusSigns > LeadingSigns() || m_compareAlways || m_bracketed))
            GivesTheWrittenFigure();
        return m_check;
    }
    // The part of the text the person typed, as places in it; the rest is
    // what it is appended to, which a refusal neither quotes nor rewrites.
    void TypedPart(std::size_t from, std::size_t to, std::span<const TypedPlace> elsewhere)
    {
        m_typedFrom = from;
        m_typedTo = to;
        m_elsewhere = elsewhere;
    }

private:
    // What ends the amount being read.
    enum class Context { Whole, Bracket, OneArgument, FirstOfTwo, SecondOfTwo };

    const TypedSpelling& m_spelling;
    std::string_view m_text;  // the ASCII form of what was typed
    const VarTable& m_scope;
    std::size_t m_pos = 0;
    Token m_token;
    int m_depth = 0;
    // A bracket or a function, a sign "!" or "~" (which covers what follows
    // it up to where the stack is worked out), or a comparison (which the
    // evaluator works out before a "+" or "-" written before it): the
    // evaluator may work out what stands around it in another order than
    // written.
    bool m_bracketed = m_text.find_first_of("(!~<>=") != std::string_view::npos;
    // What has been read, in order, kept for the grouping of the text when
    // it holds a "-" or a bracket at all.
    bool m_recording = m_bracketed || m_text.find('-') != std::string_view::npos;
    std::vector<ReadToken> m_tokens;
    std::size_t m_minusSigns = 0;
    bool m_compareAlways = false;  // only the verdict is asked for, of a way to write it
    bool m_amount = false;         // the text is an amount by the grammar
    bool m_tokensOnly = false;     // only its tokens are asked for, of a way to write it
    std::size_t m_typedFrom = 0, m_typedTo = std::string::npos;
    // The other texts the typed part is committed in.
    std::span<const TypedPlace> m_elsewhere;
    static constexpr std::size_t kNoFault = static_cast<std::size_t>(-1);
    std::size_t m_faultAt = kNoFault;  // what the rule in words is about
    // The expression the text is written as, in the expressions of this check.
    int m_written = Forms::kNone;
    std::string m_function;  // the function whose arguments are being read
    TypedFormulaCheck m_check;

    // The text from the start of `first` to the end of `last`.
    std::string_view Between(const Token& first, const Token& last) const
    {
        return m_text.substr(first.begin, last.begin + last.text.size() - first.begin);
    }

    // A piece of the text, or a word, quoted and named as the person typed it.
    std::string Q(std::string_view thing) const { return Quoted(m_spelling.Typed(thing)); }
    std::string Name(std::string_view thing) const { return NameOfThing(m_spelling.Typed(thing)); }

    bool Fail(std::string why)
    {
        if (m_check.fault.empty()) m_check.fault = std::move(why);
        return false;
    }

    void Advance()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
        m_token = Token{};
        m_token.begin = m_pos;
        if (m_pos >= m_text.size()) return;
        const char c = m_text[m_pos];
        std::size_t end = m_pos + 1;
        if (IsDigit(c)) {
            m_token.kind = Token::Number;
            end = NumberLiteralEnd(m_text, m_pos);
        } else if (IsLetter(c)) {
            m_token.kind = Token::Word;
            while (end < m_text.size() && IsAlnum(m_text[end])) ++end;
        } else if (c == '(') {
            m_token.kind = Token::Open;
        } else if (c == ')') {
            m_token.kind = Token::Close;
        } else if (c == ',') {
            m_token.kind = Token::Comma;
        } else {
            const std::size_t length = OperatorLength(m_text.substr(m_pos));
            m_token.kind = length > 0 ? Token::Operator : Token::Other;
            end = m_pos + (length > 0 ? length : ThingAt(m_text, m_pos).size());
        }
        m_token.text = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        ++tWork.tokens;
        if (m_recording) m_tokens.push_back({m_token.kind, m_token.text, m_token.begin});
    }

    // operand (binary-operator operand)*, after `opening` (the "(" or ","
    // that opens it; none for the whole text).
    bool Amount(Context context, std::string_view opening = {})
    {
        std::string_view before = opening;
        for (;;) {
            if (!Operand(before)) return false;
            if (m_token.kind != Token::Operator || !IsBinary(m_token.text)) break;
            before = m_token.text;
            Advance();
        }
        return Ends(context);
    }

    // Whether the token after an amount is what ends it where it stands.
    bool Ends(Context context)
    {
        const auto function = [this] { return Quoted(m_function); };
        switch (context) {
        case Context::Whole:
            return true;  // the caller names what follows
        case Context::Bracket:
        case Context::OneArgument:
        case Context::SecondOfTwo:
            if (m_token.kind == Token::Close) return true;
            if (m_token.kind == Token::End) return Fail("缺少“)”");
            if (m_token.kind == Token::Comma && context == Context::OneArgument)
                return Fail("函数" + function() + "只有一个数值，不能写" + Q(m_token.text));
            return AfterValue();
        case Context::FirstOfTwo:
            if (m_token.kind == Token::Comma) return true;
            if (m_token.kind == Token::Close || m_token.kind == Token::End)
                return Fail("函数" + function() + "要写两个数值，中间用“,”隔开");
            return AfterValue();
        }
        return false;
    }

    // What stands right after a value where an operator or the end belongs.
    bool AfterValue()
    {
        const std::string_view t = m_token.text;
        switch (m_token.kind) {
        case Token::Open:
            return Fail("数值后面不能直接写" + Q(t) + "，括号前缺少运算符");
        case Token::Close:
            return Fail(Q(t) + "前面没有与它成对的“(”");
        case Token::Operator:
            if (t == ";") return Fail(kOneStatement);
            if (IsAssignment(t)) return Fail(Q(t) + kNoAssignment);
            if (IsPrefix(t)) return Fail(Q(t) + "要写在数值前面，不能写在数值后面");
            return Fail("算式里不能写" + Q(t));
        default:
            return Fail("数值后面不能直接写" + Name(t));
        }
    }

    // One value: a number, a name, a function, a bracket, or a sign before
    // one. `before` is what precedes it: an operator, "(", "," or nothing.
    bool Operand(std::string_view before)
    {
        // Signs before a value, as many as are written.
        const std::size_t first = m_tokens.size() - 1;  // the token now looked at, when recorded
        std::size_t signs = 0;
        while (m_token.kind == Token::Operator && IsPrefix(m_token.text)) {
            if (m_recording) m_tokens.back().sign = true;
            if (m_token.text == "-") ++m_minusSigns;
            ++signs;
            before = m_token.text;
            Advance();
        }
        if (signs > 0 && m_recording) {
            if (!Primary(before)) return false;
            // The value of each sign ends with the last token read before the
            // one now looked at.
            const std::size_t last = m_tokens.size() - (m_token.kind == Token::End ? 1 : 2);
            for (std::size_t s = first; s < first + signs; ++s) m_tokens[s].last = last;
            return true;
        }
        return Primary(before);
    }

    // A number, a name, a function or a bracket, after `before`.
    bool Primary(std::string_view before)
    {
        const bool afterOperator = !before.empty() && before != "(" && before != ",";
        const auto lacking = [this, before] { return Q(before) + "后面缺少数值"; };
        const std::string_view t = m_token.text;
        switch (m_token.kind) {
        case Token::End:
            if (afterOperator) return Fail(lacking());
            return Fail(Q(before) + (before == "(" ? "后面缺少数值和“)”" : "后面缺少数值"));
        case Token::Number:
            return Number();
        case Token::Word:
            return Word();
        case Token::Open: {
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            tWork.deepest = std::max(tWork.deepest, m_depth);
            const Token open = m_token;
            Advance();
            if (m_token.kind == Token::Close) return Fail(Q(Between(open, m_token)) + "中没有数值");
            if (!Amount(Context::Bracket, open.text)) return false;
            --m_depth;
            Advance();
            return true;
        }
        case Token::Close:
        case Token::Comma:
            if (afterOperator) return Fail(lacking());
            if (m_token.kind == Token::Close)
                return Fail(before == "," ? Q(before) + "后面缺少数值" : Q(t) + "前面没有与它成对的“(”");
            return Fail(Q(t) + "前面缺少数值");
        case Token::Operator:
            if (IsBinary(t)) return Fail(afterOperator ? lacking() : Q(t) + "前面缺少数值");
            if (t == ";") return Fail(kOneStatement);
            if (t == "=" && m_token.begin == m_text.find_first_not_of(' ')) return Fail("算式前不必写“=”");
            if (IsAssignment(t)) return Fail(Q(t) + kNoAssignment);
            return Fail("算式里不能写" + Q(t));
        case Token::Other:
            if (t == "." && m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                const std::string_view fraction = m_text.substr(m_token.begin, 1 + ThingAt(m_text, m_pos).size());
                return Fail(Q(fraction) + "要写成“0" + std::string(m_spelling.Typed(fraction)) + "”");
            }
            return Fail("算式里不能写" + Name(t));
        }
        return false;
    }

    bool Number()
    {
        const std::string_view literal = m_token.text;
        const std::size_t decimal = DecimalLength(literal);
        if (decimal < literal.size() && !HexOrBinaryLiteral(literal)) {
            // "12abc", "3..5": the number stops where the evaluator would
            // read on.
            return Fail("数值后面不能直接写" + Name(ThingAt(m_text, m_token.begin + decimal)));
        }
        // Only an exponent or hundreds of digits reach beyond what a double holds.
        const bool farReaching =
            literal.size() > 300 || std::any_of(literal.begin(), literal.end(), [](char c) { return c == 'e' || c == 'E'; });
        if (decimal == literal.size() && farReaching && !ReadWholeNumber(literal, nullptr))
            return Fail(Q(literal) + "超出了数值的范围");
        Advance();
        return true;
    }

    // Where the two characters after a name stand, blanks left out, as the
    // evaluator looks at them (npos where the text ends first): a "=" there
    // makes the name a target of an assignment.
    std::array<std::size_t, 2> NextTwo() const
    {
        std::array<std::size_t, 2> at{std::string_view::npos, std::string_view::npos};
        std::size_t found = 0;
        for (std::size_t i = m_pos; i < m_text.size() && found < 2; ++i)
            if (m_text[i] != ' ') at[found++] = i;
        return at;
    }

    // A sign "-" gives the figure written only where the evaluator's
    // grouping does: a number right after the sign closes at once and works
    // out everything pending back to the nearest "(", argument or start,
    // taking away the stop of that bracket so that its ")" reaches further
    // out ("3*(-2+1)" is -5, "1-(-2)*3" 9, "-(2+3)" 1); before a name, a
    // function or a bracket the sign waits for everything up to where the
    // stack is worked out ("-GCL+2" is -(GCL+2)). The text is read both ways,
    // as written and as the evaluator's stacks group it; where the two are
    // other expressions, a sign is refused, saying how to write what it
    // should cover.
    // The signs "-" before a number that begins the text or follows only a
    // product of numbers and names ("-2*3+1", "2*-3+1", "GCL/-2"): closing
    // the number at once works out that product alone, as written, and the
    // rest is read as after any first value. (It takes away the stop of
    // the whole text, which a bracket further on may reach past, so a text
    // holding a bracket is compared whatever its signs.)
    std::size_t LeadingSigns() const
    {
        const auto is = [this](std::size_t at, Token::Kind kind) {
            return at < m_tokens.size() && m_tokens[at].kind == kind && !m_tokens[at].sign && !m_tokens[at].function;
        };
        std::size_t at = 0;
        while ((is(at, Token::Number) || is(at, Token::Word)) && is(at + 1, Token::Operator) &&
               (m_tokens[at + 1].text == "*" || m_tokens[at + 1].text == "/"))
            at += 2;
        std::size_t signs = 0;
        while (at + signs < m_tokens.size() && m_tokens[at + signs].sign && m_tokens[at + signs].text == "-") ++signs;
        return is(at + signs, Token::Number) ? signs : 0;
    }

    // The text read both ways, as written and as the evaluator works it out,
    // in the expressions of this check: taken where the two are one.
    void GivesTheWrittenFigure()
    {
        if (m_tokens.empty()) return;  // nothing was kept: no grouping to look at
        Forms& g = *tForms;
        WrittenGrouping written(m_tokens, g);
        EvaluatorGrouping evaluated(m_tokens, g);
        const int meant = written.Figure(), given = evaluated.Figure();
        m_written = g.Expression(meant);
        if (g.Same(meant, given)) return;
        // The first sign "!" or "~" or comparison the evaluator works out of
        // other figures than written: what the rule in words is about.
        for (std::size_t at = 0; at < m_tokens.size() && m_faultAt == kNoFault; ++at) {
            const auto [left, right] = written.stepped[at];
            const auto [l, r] = evaluated.stepped[at];
            const bool sign = m_tokens[at].sign && m_tokens[at].text != "-";
            if (left < 0 || !(sign || IsComparison(BinaryCode(m_tokens[at].text)))) continue;
            if (l < 0 || !g.Same(left, l) || (right >= 0 && (r < 0 || !g.Same(right, r)))) m_faultAt = at;
        }
        if (m_compareAlways || m_minusSigns <= LeadingSigns()) {
            // No sign "-" is read otherwise than as after any first value:
            // the brackets, functions or comparisons are what the evaluator
            // works out in another order.
            OrderFault();
            return;
        }
        // The signs at fault: those applied to other than their value, then
        // those a number closed at once, then the first one; the first of
        // them whose "0-" gives the figure written is named with it.
        std::vector<std::size_t> signs;
        std::size_t firstSign = m_tokens.size();
        for (std::size_t at = 0; at < m_tokens.size(); ++at) {
            if (written.signed_[at] < 0) continue;
            firstSign = std::min(firstSign, at);
            if (evaluated.signed_[at] < 0 || !g.Same(evaluated.signed_[at], written.signed_[at])) signs.push_back(at);
        }
        std::sort(evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.insert(signs.end(), evaluated.closedAtOnce.begin(), evaluated.closedAtOnce.end());
        signs.push_back(firstSign);
        constexpr std::size_t kMostTried = 8;
        std::vector<std::size_t> tried;
        std::vector<std::string> rewrittenTexts;
        if (!Offered()) {
            // Too long a text to look for a way of writing it: the rule.
            const std::size_t sign = signs.front();
            const ReadToken& last = m_tokens[m_tokens[sign].last];
            const std::size_t from = m_tokens[sign + 1].begin;
            Fail(SignFault(sign, m_text.substr(from, last.begin + last.text.size() - from)) + "：" + kSignRule);
            return;
        }
        for (const std::size_t sign : signs) {
            if (tried.size() == kMostTried) break;
            if (std::find(tried.begin(), tried.end(), sign) != tried.end()) continue;
            tried.push_back(sign);
            const ReadToken& last = m_tokens[m_tokens[sign].last];
            const std::size_t from = m_tokens[sign + 1].begin, to = last.begin + last.text.size();
            const std::string_view value = m_text.substr(from, to - from);
            // Written first in its bracket, argument or text, "0-" takes the
            // sign's place; elsewhere the difference goes in a bracket.
            const bool first =
                sign == 0 || m_tokens[sign - 1].kind == Token::Open || m_tokens[sign - 1].kind == Token::Comma;
            // ("-GCL%3" is "(0-GCL)%3" though first.)
            for (const bool bare : {first, false}) {
                const auto rewrite = [bare](std::string_view v) {
                    return bare ? "0-" + std::string(v) : "(0-" + std::string(v) + ")";
                };
                const std::string rewritten =
                    std::string(m_text.substr(0, m_tokens[sign].begin)).append(rewrite(value)).append(m_text.substr(to));
                if (Gives(rewritten)) {
                    Fail(SignFault(sign, value) + "；请写成“" + rewrite(m_spelling.Typed(value)) + "”");
                    return;
                }
                rewrittenTexts.push_back(rewritten);
                if (!bare) break;
            }
        }
        // A sign written so and something else too ("-GCL+20>0" as
        // "(0-GCL+20)>0"): the whole text is quoted with the way.
        if (const std::string instead = WayToWrite(rewrittenTexts); !instead.empty()) {
            OrderFault(instead);
            return;
        }
        // No "0-" gives it (a first figure of "pow" is read wrong whatever
        // it holds): the sign is named alone.
        const std::size_t sign = tried.front();
        const ReadToken& last = m_tokens[m_tokens[sign].last];
        const std::size_t from = m_tokens[sign + 1].begin;
        Fail(SignFault(sign, m_text.substr(from, last.begin + last.text.size() - from)));
    }

    std::string SignFault(std::size_t sign, std::string_view value) const
    {
        return Q(m_tokens[sign].text) + "：按计算规则，这个负号与它后面的" + Q(value) +
               "不按所写的先后计算，得数与所写的不同";
    }

    // The part of `text` that stands where the person typed, where `text`
    // keeps what that part is appended to as it stands; none elsewhere.
    std::optional<std::string_view> TypedPartOf(std::string_view text) const
    {
        const std::string_view whole = m_spelling.TypedText();
        const std::size_t to = std::min(m_typedTo, whole.size()), from = std::min(m_typedFrom, to);
        const std::string_view head = whole.substr(0, from), tail = whole.substr(to);
        if (!text.starts_with(head) || !text.ends_with(tail) || text.size() < head.size() + tail.size()) return std::nullopt;
        return text.substr(head.size(), text.size() - head.size() - tail.size());
    }

    // Whether `typed` is taken and gives the figure this text is written to
    // give.
    bool Gives(const std::string& typed) const
    {
        if (!GivesHere(typed, m_written)) return false;
        if (m_elsewhere.empty()) return true;
        // The same typed part in every other text it is committed in.
        const std::optional<std::string_view> offered = TypedPartOf(typed);
        if (!offered) return false;
        for (const TypedPlace& place : m_elsewhere) {
            // The figure written there.
            const std::string original = place.before + std::string(*TypedPartOf(m_spelling.TypedText())) + place.after;
            const TypedSpelling spelling(original);
            AmountReader there(spelling, m_scope);
            there.m_compareAlways = true;
            there.m_recording = true;
            there.Read();
            if (!there.m_amount || !GivesHere(place.before + std::string(*offered) + place.after, there.m_written))
                return false;
        }
        return true;
    }

    // Whether `typed` is taken, by this reader and by the evaluator after it
    // as a cell takes a typed text, with the figure `written`.
    // (`written` none: whatever expression it is.)
    bool GivesHere(const std::string& typed, std::optional<int> written) const
    {
        const TypedSpelling spelling(typed);
        AmountReader again(spelling, m_scope);
        again.m_compareAlways = true;
        again.m_recording = true;
        if (!again.Read().ok() || (written && (again.m_written == Forms::kNone || again.m_written != *written))) return false;
        const FormulaFigure figure = EvalSealedFigure(AsciiForms(typed), m_scope);
        return figure.ok() && !figure.operandFilledIn && IsFigure(figure.value);
    }

    // "JZMJ<=1000" as "1000>=JZMJ": each comparison with a name right before
    // its sign written the other way round, what stands on either side of it
    // up to the bracket, argument or other comparison it is in. The typed
    // part so written, where that is taken, here and in every text it is
    // committed in; else empty.
    std::string ComparisonsTurned() const
    {
        const auto comparisonAt = [this](std::size_t at) {
            const char c = m_text[at];
            return c == '<' || c == '>' || c == '=' || (c == '!' && at + 1 < m_text.size() && m_text[at + 1] == '=');
        };
        const auto trimmed = [this](std::size_t a, std::size_t b) { return Trimmed(m_text.substr(a, b - a)); };
        const auto typed = [this](std::string_view part) { return std::string(m_spelling.Typed(part)); };
        std::string candidate;
        std::size_t done = 0;
        for (std::size_t name = 0; name < m_text.size(); ++name) {
            if (!IsLetter(m_text[name]) || (name > 0 && IsAlnum(m_text[name - 1]))) continue;
            std::size_t op = name;
            while (op < m_text.size() && IsAlnum(m_text[op])) ++op;
            while (op < m_text.size() && m_text[op] == ' ') ++op;
            const std::string_view sign = m_text.substr(op, 2);
            const char* const turned = sign == "<=" ? ">=" : sign == ">=" ? "<=" : sign == "==" ? "==" : sign == "!=" ? "!=" : nullptr;
            if (!turned) continue;
            std::size_t from = name;
            for (int depth = 0; from > 0; --from) {
                const char c = m_text[from - 1];
                if (c == ')') ++depth;
                else if (c == '(' && depth-- == 0) break;
                else if (depth == 0 && (c == ',' || comparisonAt(from - 1))) break;
            }
            std::size_t to = op + 2;
            for (int depth = 0; to < m_text.size(); ++to) {
                const char c = m_text[to];
                if (c == '(') ++depth;
                else if (c == ')' && depth-- == 0) break;
                else if (depth == 0 && (c == ',' || comparisonAt(to))) break;
            }
            const std::string_view left = trimmed(from, op), right = trimmed(op + 2, to);
            if (from < done || left.empty() || right.empty()) return {};
            candidate += typed(m_text.substr(done, from - done)) + typed(right) + turned + typed(left);
            done = to;
            name = to;
        }
        if (done == 0) return {};
        candidate += typed(m_text.substr(done));
        // What the person typed, and what it is appended to, kept.
        const std::optional<std::string_view> offered = TypedPartOf(candidate);
        if (!offered || !GivesHere(candidate, std::nullopt)) return {};
        for (const TypedPlace& place : m_elsewhere)
            if (!GivesHere(place.before + std::string(*offered) + place.after, std::nullopt)) return {};
        return std::string(Trimmed(*offered));
    }

    // Whether a way of writing the text is looked for: not past a length
    // where reading it again for each way would keep the person waiting.
    bool Offered() const { return m_text.size() <= kLongestOffered; }

    // A text the evaluator works out in another order than written, with no
    // sign "-" at fault: refused quoting what was typed, with a way of
    // writing it that is taken and gives the figure written, or else the
    // rule in words.
    void OrderFault(std::string instead = {})
    {
        if (m_compareAlways) {
            Fail("不按所写的先后计算");
            return;
        }
        const std::string_view typed = m_spelling.TypedText();
        const std::string_view part = Trimmed(*TypedPartOf(typed));
        std::string why = Quoted(part) + "：按计算规则，这个算式不按所写的先后计算，得数与所写的不同";
        if (instead.empty() && Offered()) instead = WayToWrite();
        if (!instead.empty()) {
            Fail(why + "；请写成“" + instead + "”");
            return;
        }
        const std::string rule = WaysOfWriting(m_spelling, m_tokens).RuleInWords(m_faultAt);
        Fail(rule.empty() ? why : why + "：" + rule);
    }

    static std::string_view Trimmed(std::string_view text)
    {
        const std::size_t from = text.find_first_not_of(' ');
        if (from == std::string_view::npos) return {};
        return text.substr(from, text.find_last_not_of(' ') + 1 - from);
    }

    // A way of writing the text that is taken and gives the figure written:
    // comparisons with what is before them in a bracket; a bracket of one
    // value without it; the bracket first ("(3.6*2.8-0.9*2.1)*0.24"); in a
    // bracket or function, the product last and any other in a bracket
    // ("3*(0-6+4*5)"); a first figure of "pow" of numbers alone as its
    // value; "0+" before a bracket right after "("; a bracket alone before a
    // comparison left out and the comparison turned round ("(0>=JZMJ-1000)").
    // Only what the person typed is shown, and only a way that keeps
    // what it is appended to as it stands. Empty when none is found.
    std::string WayToWrite(const std::vector<std::string>& moreBases = {}) const
    {
        const std::string typed(m_spelling.TypedText());
        using Transform = WaysOfWriting::Way;
        static constexpr Transform kWays[] = {
            nullptr, &WaysOfWriting::WithoutBracketsOfOneValue, &WaysOfWriting::BracketFirst,
            &WaysOfWriting::ProductLastInBrackets, &WaysOfWriting::ProductLastEverywhere, &WaysOfWriting::PowerOfItsValue};
        // Looked at only after all the others: "0+" before a bracket.
        static constexpr Transform kLastWays[] = {&WaysOfWriting::ZeroBeforeBrackets};
        // The text as typed, or as a sign would be written ("0-GCL"), each
        // first with its comparisons bracketed, then as typed, then with its
        // comparisons the other way round and its signs "!" and "~" in
        // brackets.
        std::vector<std::string> bases;
        std::vector<std::string> all{typed};
        all.insert(all.end(), moreBases.begin(), moreBases.end());
        for (const std::string& base : all) {
            if (std::string compared = Over(base, &WaysOfWriting::ComparedInBrackets); !compared.empty())
                bases.push_back(compared);
            bases.push_back(base);
            if (std::string mirrored = Over(base, &WaysOfWriting::ComparedMirrored); !mirrored.empty())
                bases.push_back(mirrored);
            if (std::string bare = Over(base, &WaysOfWriting::ComparedUnbracketed); !bare.empty()) {
                std::string mirrored = Over(bare, &WaysOfWriting::ComparedMirrored);
                bases.push_back(mirrored.empty() ? std::move(bare) : std::move(mirrored));
            }
            if (std::string signs = Over(base, &WaysOfWriting::SignsInBrackets); !signs.empty())
                bases.push_back(signs);
        }
        std::vector<std::string> tried;
        constexpr std::size_t kMostTried = 24;
        for (const std::span<const Transform> ways : {std::span<const Transform>(kWays), std::span<const Transform>(kLastWays)}) {
            const std::size_t most = tried.size() + kMostTried;
            for (std::size_t b = 0; b < bases.size() && tried.size() < most; ++b) {
                const std::string& base = bases[b];
                for (const Transform way : ways) {
                    std::string candidate = way ? Over(base, way) : base;
                    const auto keeps = [&] { return TypedPartOf(candidate).has_value(); };
                    // A bracket first, or a value for "pow", and then the
                    // product last in the other brackets.
                    bool gives = false, asked = false;
                    if ((way == &WaysOfWriting::BracketFirst || way == &WaysOfWriting::PowerOfItsValue) &&
                        !candidate.empty() && keeps()) {
                        gives = Gives(candidate);
                        asked = true;
                        if (!gives) {
                            candidate = Over(candidate, &WaysOfWriting::ProductLastInBrackets);
                            asked = false;
                        }
                    }
                    if (candidate.empty() || candidate == typed) continue;
                    if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
                    if (tried.size() == most) break;
                    tried.push_back(candidate);
                    if (!keeps()) continue;
                    if (asked ? gives : Gives(candidate)) return std::string(Trimmed(*TypedPartOf(candidate)));
                }
            }
        }
        return {};
    }

    // `way` made of `typed` over and over, as long as it changes it (a few
    // times: a bracket within a bracket); empty when it never does.
    std::string Over(const std::string& typed, WaysOfWriting::Way way) const
    {
        std::string text = typed;
        for (int pass = 0; pass < 8; ++pass) {
            const TypedSpelling spelling(text);
            AmountReader reader(spelling, m_scope);
            reader.m_tokensOnly = true;
            reader.m_recording = true;
            reader.Read();
            if (!reader.m_amount || reader.m_tokens.empty()) break;
            std::string next = (WaysOfWriting(spelling, reader.m_tokens).*way)();
            if (next.empty() || next == text) break;
            text = std::move(next);
        }
        return text == typed ? std::string() : text;
    }


    bool Word()
    {
        const std::string_view name = m_token.text;
        switch (BuiltInFunctionKind(name)) {
        case FunctionKind::Switch:
            return Fail(Q(name) + "不是计算数值的函数");
        case FunctionKind::OneFigure:
        case FunctionKind::TwoFigures: {
            const bool two = BuiltInFunctionKind(name) == FunctionKind::TwoFigures;
            if (m_recording) m_tokens.back().function = true;
            Advance();
            if (m_token.kind != Token::Open) return Fail("函数" + Q(name) + "后面要写“(”");
            if (++m_depth > kDeepestBrackets) return Fail("括号的层数太多");
            tWork.deepest = std::max(tWork.deepest, m_depth);
            const Token open = m_token;
            Advance();
            if (m_token.kind == Token::Close)
                return Fail("函数" + Q(name) + "的" + Q(Between(open, m_token)) + "中没有数值");
            const std::string outer = std::move(m_function);
            m_function = std::string(m_spelling.Typed(name));
            if (two) {
                if (!Amount(Context::FirstOfTwo, open.text)) return false;
                const std::string_view comma = m_token.text;
                Advance();
                if (!Amount(Context::SecondOfTwo, comma)) return false;
            } else if (!Amount(Context::OneArgument, open.text)) {
                return false;
            }
            m_function = outer;
            --m_depth;
            Advance();
            return true;
        }
        case FunctionKind::None:
            break;
        }
        // A word that begins with "m" is the evaluator's status command.
        const bool defined =
            name[0] != 'm' && (m_scope.find(name) != m_scope.end() || name == "pi" || name == "e");
        if (!defined) {
            m_check.unknownName = std::string(name);
            return Fail(Q(name) + "不是这里可以引用的名称");
        }
        const auto [one, two] = NextTwo();
        const auto is = [this](std::size_t at, char c) { return at != std::string_view::npos && m_text[at] == c; };
        if (is(one, '=') || is(two, '=')) {
            const std::string_view op = m_text.substr(one, is(one, '=') ? 1 : two - one + 1);
            // "+ =" reads as "+=" to the evaluator.
            std::string joined{m_text[one]};
            if (!is(one, '=')) joined.push_back('=');
            const bool offered = !m_compareAlways && !m_tokensOnly && Offered();
            if (IsAssignment(joined)) {
                std::string why = Q(op) + kNoAssignment;
                // "GCL==10": a comparison the evaluator reads as one.
                if (m_text.substr(one, 2) == "==" && offered)
                    if (const std::string way = ComparisonsTurned(); !way.empty())
                        why += "；比较时请把名称写在右边，请写成“" + way + "”";
                return Fail(why);
            }
            std::string why = Q(m_text.substr(m_token.begin, two - m_token.begin + 1)) +
                              "：名称后紧跟“=”时会被当作赋值的对象，读不出它的数值；比较时请把名称写在右边";
            if (two == one + 1 && offered)
                if (const std::string way = ComparisonsTurned(); !way.empty())
                    why += "，请写成“" + way + "”";
            return Fail(why);
        }
        Advance();
        return true;
    }
};

}  // namespace

TypedFormulaCheck CheckTypedFormula(std::string_view formula, const VarTable& scope, std::size_t typedFrom,
                                    std::size_t typedTo, std::span<const TypedPlace> elsewhere)
{
    const TypedSpelling spelling(formula);
    AmountReader reader(spelling, scope);
    reader.TypedPart(typedFrom, typedTo, elsewhere);
    tWork = {};
    // The expressions of this check, whatever becomes of it.
    struct Expressions {
        Forms forms;
        Forms* outer = tForms;
        Expressions() { tForms = &forms; }
        ~Expressions() { tForms = outer; }
        Expressions(const Expressions&) = delete;
        Expressions& operator=(const Expressions&) = delete;
    } expressions;
    TypedFormulaCheck check = reader.Read();
    check.tokensRead = tWork.tokens;
    check.deepest = tWork.deepest;
    return check;
}

// The two groupings of a typed text, as a person reads what is written and as
// the evaluator's stacks work it out, each made of the expressions it
// applies; and the ways of writing a text otherwise that a refusal may
// offer. Nothing outside the reader of a typed formula includes this.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/evaluator.h"
#include "model/typed_spelling.h"
#include "model/typed_forms.h"

namespace typed_detail {

// What a typed amount is read as, token by token, for the model of its
// grouping below.
struct ReadToken {
    Token::Kind kind = Token::End;
    std::string_view text;
    std::size_t begin = 0;
    bool sign = false;      // a sign before a value ("-", "!", "~")
    bool function = false;  // a function's name
    std::size_t last = 0;   // of a sign: the index of the last token of its value
};

bool IsAbs(std::string_view name);
long BinaryCode(std::string_view op);

// An operation applied with `below` under it on the stack: the evaluator
// works a run from its right end, so a "+" or "-" under a "-" (a "*" or "/"
// under a "/") is turned round.
long AsApplied(long op, long below);

// A number of the text.
int NumberFigure(Forms& g, const std::vector<ReadToken>& tokens, std::size_t at);

// What a grouping of a text tells besides its figure: of what figures each
// sign "-" and each stepped operation are worked out.
class Grouping {
public:
    Grouping(const std::vector<ReadToken>& tokens, Forms& g) : m_tokens(tokens), m_g(g) {}

protected:
    const std::vector<ReadToken>& m_tokens;
    Forms& m_g;

public:
    // What each sign "-" applies to, by the index of the sign (-1: none).
    std::vector<int> signed_ = std::vector<int>(m_tokens.size(), -1);
    // What each stepped operation is of, by the index of its operator (-1:
    // none; a sign has no second).
    std::vector<std::pair<int, int>> stepped = std::vector<std::pair<int, int>>(m_tokens.size(), {-1, -1});
};

// The figure a typed amount is meant to give, as a person reads it: a sign
// applies to the value right after it; "*" and "/" bind first; the other
// operators but comparisons then, worked from the right of a run as the
// evaluator works them ("1-2+3" is 2); comparisons last, from the left
// ("JZMJ-1000>0" is (JZMJ-1000)>0).
class WrittenGrouping : public Grouping {
public:
    using Grouping::Grouping;
    int Figure();

private:
    bool IsBinaryAt(std::size_t at) const;
    int Amount(std::size_t& at);
    int Arithmetic(std::size_t& at);
    int Operand(std::size_t& at);
};

// The figure the evaluator gives: its operator stack run over the tokens.
// A "(" after an operator puts a stop on the stack, a function a stop and
// itself; a ")" works the stack down to the nearest stop and takes that stop
// away, whichever bracket it belonged to. An operator other than "*" and "/"
// that follows a "*" or "/" first has a ")" read before it; so has a number
// right after a "-" sign, which closes at once.
class EvaluatorGrouping : public Grouping {
public:
    using Grouping::Grouping;
    int Figure();
    // The signs "-" a number right after closed at once.
    std::vector<std::size_t> closedAtOnce;

private:
    struct Op {
        long code;
        std::size_t token;
    };
    std::vector<Op> m_ops;
    std::vector<int> m_values;
    bool m_pushed = false;

    long Top() const { return m_ops.empty() ? kEmpty : m_ops.back().code; }
    static bool IsOperator(long code) { return code >= kAdd && code < kFunctionAt; }
    void Push(int figure);
    int Pop();

    // One token as the evaluator reads it, with the product rule after it.
    void Step(std::size_t at);
    void Close();
    // An operator other than "*" and "/" on a "*" or "/", after a token that
    // gave no value: it is dropped and a ")" is read before the token.
    bool ProductRule();
    void Reduce();
};

// Ways of writing a typed text otherwise, each made of the tokens the reader
// kept, each piece written as it was typed; and the rule in words where
// none of them serves.
class WaysOfWriting {
public:
    WaysOfWriting(const TypedSpelling& spelling, const std::vector<ReadToken>& tokens)
        : m_spelling(spelling), m_text(spelling.Ascii()), m_tokens(tokens)
    {
    }
    // One way of writing the text; empty when it changes nothing.
    using Way = std::string (WaysOfWriting::*)() const;

    // What the rules ask, for the first thing of the text they apply to:
    // `faultAt`, the first sign or comparison the evaluator works out of
    // other figures than written, where there is one. Empty where no rule
    // applies.
    std::string RuleInWords(std::size_t faultAt) const;

    // "JZMJ-1000>0" as "(JZMJ-1000)>0": what stands before a comparison, in
    // a bracket where it holds another operator.
    std::string ComparedInBrackets() const;

    // "JZMJ-1000>0" as "0<JZMJ-1000": a comparison with a sum or difference
    // before it and none after it written the other way round.
    std::string ComparedMirrored() const;

    // "((JZMJ-1000)<=0)" as "(JZMJ-1000<=0)": a bracket that is all there
    // is before a comparison, and holds none, left out (and then the
    // comparison written the other way round, "(0>=JZMJ-1000)").
    std::string ComparedUnbracketed() const;

    // "1+((GA+GB)*2)*3" as "1+(0+(GA+GB)*2)*3": "0+" before a bracket
    // right after "(" or ",".
    std::string ZeroBeforeBrackets() const;

    // "!0+1" as "(!0)+1": a sign "!" or "~" in a bracket with its value.
    std::string SignsInBrackets() const;

    // "1+(2)*3" as "1+2*3"; first "((a>b))*5" as "(a>b)*5".
    std::string WithoutBracketsOfOneValue() const;

    // "0.24*(3.6*2.8-0.9*2.1)" as "(3.6*2.8-0.9*2.1)*0.24": a bracket that
    // multiplies the first term of the text put first in it.
    std::string BracketFirst() const;

    // In each bracket or argument (and the whole text too, the second) the
    // product last: "3*(4*5-6)" as "3*(0-6+4*5)".
    std::string ProductLastInBrackets() const { return ProductLast(false); }
    std::string ProductLastEverywhere() const { return ProductLast(true); }
    // "pow(1+0.05,3)" as "pow(1.05,3)": the first figure of "pow", when it
    // is of numbers alone, as its value.
    std::string PowerOfItsValue() const;

private:
    // The amounts a text is made of: the whole, a bracket's, an argument's,
    // each with the indices of its operators (not those of what it holds).
    struct Level {
        std::size_t first = 0, end = 0;  // its tokens
        bool whole = false, argument = false, pow = false;  // pow: the first argument of "pow"
        std::size_t parent = 0;
        std::vector<std::size_t> ops;
    };
    std::vector<Level> Levels() const;

    // A piece of the text to put in: one of its own (from, to of the ASCII
    // form), or words.
    struct Piece {
        std::size_t from = 0, to = 0;
        std::string words;
    };
    struct Edit {
        std::size_t from, to;  // what it takes the place of
        std::vector<Piece> with;
    };
    std::size_t EndOf(std::size_t token) const { return m_tokens[token].begin + m_tokens[token].text.size(); }
    Piece TokensPiece(std::size_t first, std::size_t last) const { return {m_tokens[first].begin, EndOf(last), {}}; }
    static Piece Words(std::string words) { return {0, 0, std::move(words)}; }
    // The typed text with the edits made, each piece of it as typed.
    std::string Edited(std::vector<Edit> edits) const;

    bool IsOpAt(std::size_t token, std::string_view ops) const;

    // In each bracket or argument where a "*" or "/" comes before a "+" or
    // "-" (and the evaluator's ")" after the product would end it early),
    // the terms of numbers and names first, then the products, all but the
    // last one in a bracket: "3*(4*5-6)" as "3*(0-6+4*5)"; the brackets
    // innermost first, one at a time.
    std::string ProductLast(bool whole) const;
    // The edit that writes the run of tokens from `from` to `end`, its
    // operators `ops`, with the product last; none where it needs none.
    std::optional<Edit> ProductLastIn(std::size_t from, std::size_t end, const std::vector<std::size_t>& ops) const;

    const TypedSpelling& m_spelling;
    std::string_view m_text;  // the ASCII form of what was typed
    const std::vector<ReadToken>& m_tokens;
};

}  // namespace typed_detail

// What a formula typed into a figure cell may be. A formula read from a file
// is evaluated by the evaluator's rules whatever it holds; one a person types
// is first read against what an amount may be at the place it is typed, and
// anything else is refused before it can become a figure.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "model/evaluator.h"

// An amount is, with blanks between its parts (never inside a number or a
// name):
//   - a number: decimal ("12", "0.5", "3.", "1e3"), or written as the
//     evaluator reads "0x1f" and "101b";
//   - a name `scope` defines, or the constants pi and e;
//   - an amount in brackets;
//   - a function of figures with its arguments in brackets: "sqrt(a)",
//     "pow(a,b)" and the others of one figure;
//   - the signs "-", "!" and "~" before an amount; a "-" only where the
//     evaluator's grouping gives the figure written: it closes a number
//     after it at once, working out what is pending back to the bracket,
//     argument or start ("3*(-2+1)" would be -5, "-(2+3)" 1), and before a
//     name, function or bracket covers what follows ("-GCL+2" would be
//     -(GCL+2)); such a sign is refused, told to be written "0-2" or
//     "(0-GCL)", while "2*(-3)", "-2+1" and "-(GCL+1)" are taken;
//   - two amounts joined by an operator that stands between two values:
//     + - * / % & | ^ < > == != <= >=; "*" and "/" first, then the others
//     but comparisons, from the right as the evaluator works them ("1-2+3"
//     is 2), then comparisons, from the left ("JZMJ-1000>0" is
//     (JZMJ-1000)>0).
// An amount is taken only where the evaluator's grouping is the expression
// written, up to what changes no figure: the order a run of "+" and "-" or
// of "*" and "/" is worked in, where a sign stands in a product, a 0 added
// (a text of numbers alone may also give the same figure); otherwise, also
// where the two figures might happen to agree, it is refused
// with a way of writing it that is taken and gives the figure written,
// where one is found ("“0.24*(3.6*2.8-0.9*2.1)”: ...请写成“(3.6*2.8-0.9*2.1)*0.24”"),
// else with the rule in words.
// Nothing else: no sign after a value ("5~"), no bracket or name right after
// a value ("5(2*)", "12m2"), no empty bracket, no statement list ("6;"), no
// assignment, no calculator command ("m", "#", "$", "?", "@"), no function
// that switches how results are written ("hex", "fix").
struct TypedFormulaCheck {
    // Empty when the text is an amount; otherwise why not, in words naming
    // the first thing outside as it was typed ("“~”不能写在数值后面"; a
    // text typed in full width or with "×" and "÷" is read in its ASCII form
    // and named as typed).
    std::string fault;
    // The name `scope` does not define, when that is the fault.
    std::string unknownName;
    // What the check took: the tokens read over every reading of the text
    // (each way of writing it looked at read again too), and the deepest
    // its reader went into brackets and functions.
    std::size_t tokensRead = 0;
    int deepest = 0;
    bool ok() const { return fault.empty(); }
};
// Another text a typed part is committed in beside the one it is read in:
// what stands before and after it there (a coefficient after "1 " and after
// "HL ", and with the coefficients appended to it).
struct TypedPlace {
    std::string before, after;
};
// Only `formula` from `typedFrom` to `typedTo` (places in it) was typed, the
// rest is what it is appended to ("HL " before a coefficient "*(1+0.05*2)"):
// a refusal quotes the typed part and offers a way to write only it, one
// that is taken, by this reading and by the evaluator's as a cell commits a
// typed text, with the figure written, here and in every text `elsewhere`.
// Past a length the refusal gives the rule in words instead.
TypedFormulaCheck CheckTypedFormula(std::string_view formula, const VarTable& scope, std::size_t typedFrom = 0,
                                    std::size_t typedTo = std::string_view::npos,
                                    std::span<const TypedPlace> elsewhere = {});

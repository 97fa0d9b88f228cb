// The spelling of what a person typed into a figure cell: the characters of
// a typed text, its ASCII form with where each character of it was typed, and
// the words a refusal names them with. Shared by the reader of a typed
// formula and the reader of a typed building area; nothing outside them
// includes this.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace typed_detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }
inline bool IsNonAscii(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

std::string Quoted(std::string_view thing);

// The length of the decimal number at the start of `text` (digits, then a
// fraction, then an exponent with digits), as the figure cells read one; 0
// when it begins with no digit.
std::size_t DecimalLength(std::string_view text);

// The thing a message names at `at`: a word of ASCII letters and digits, a
// run of characters beyond ASCII ("平方米"), or one character.
std::string_view ThingAt(std::string_view text, std::size_t at);

// A thing as a message names it: quoted, or in words where it is a control
// character.
std::string NameOfThing(std::string_view thing);

// A typed text read in its ASCII form (AsciiForms: full-width forms, "×",
// "÷"), knowing where each character of that form was typed, so that a
// reason quotes what the person typed ("（", "×") and not what it reads as.
class TypedSpelling {
public:
    // `formOf` gives the ASCII form of a character beyond ASCII, 0 for none.
    explicit TypedSpelling(std::string_view typed, char (*formOf)(char32_t) = AsciiFormOf);
    TypedSpelling(const TypedSpelling&) = delete;
    TypedSpelling& operator=(const TypedSpelling&) = delete;

    std::string_view Ascii() const { return m_ascii; }
    std::string_view TypedText() const { return m_typed; }
    // Where the character at `at` of the ASCII form was typed.
    std::size_t TypedAt(std::size_t at) const { return m_origin.empty() ? at : m_origin[at]; }
    // What was typed for `part`, a piece of the ASCII form; any other text
    // (a word of a reason) as it stands.
    std::string_view Typed(std::string_view part) const
    {
        const std::less<const char*> before;
        const char* base = m_ascii.data();
        if (m_origin.empty() || before(part.data(), base) || before(base + m_ascii.size(), part.data() + part.size()))
            return part;
        const std::size_t begin = TypedAt(static_cast<std::size_t>(part.data() - base));
        return m_typed.substr(begin, TypedAt(static_cast<std::size_t>(part.data() - base) + part.size()) - begin);
    }

private:
    std::string_view m_typed;
    std::string_view m_ascii;
    std::string m_converted;
    std::vector<std::size_t> m_origin;  // empty: typed in ASCII
};

struct Token {
    enum Kind { End, Number, Word, Operator, Open, Close, Comma, Other } kind = End;
    std::size_t begin = 0;
    std::string_view text;
};

// The length of the operator at the start of `text` (two characters for
// "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=" and ":="), 0 when it begins
// with none; which of them may stand in a typed amount the reader decides.
inline std::size_t OperatorLength(std::string_view text)
{
    switch (text[0]) {
    case '=': case '!': case '<': case '>': case '+': case '-': case '*': case '/': case ':':
        return text.size() > 1 && text[1] == '=' ? 2 : 1;
    case '%': case '&': case '|': case '^': case '~': case ';':
        return 1;
    default:
        return 0;
    }
}

inline bool IsBinary(std::string_view op)
{
    if (op.size() == 2) return op[1] == '=' && (op[0] == '=' || op[0] == '!' || op[0] == '<' || op[0] == '>');
    switch (op[0]) {
    case '+': case '-': case '*': case '/': case '%': case '&': case '|': case '^': case '<': case '>':
        return true;
    default:
        return false;
    }
}

inline bool IsPrefix(std::string_view op) { return op == "-" || op == "!" || op == "~"; }

inline bool IsAssignment(std::string_view op)
{
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == ":=";
}

}  // namespace typed_detail

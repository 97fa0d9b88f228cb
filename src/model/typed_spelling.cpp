/*
 * Gives the shared spelling helpers their bodies: quoting a thing for a message, measuring a
 * decimal number, picking the thing a message names at an offset, and building a typed text's
 * ASCII form. The constructor turns each character beyond ASCII that has an ASCII form into that
 * one character. It records in m_origin the typed offset of each byte of the converted text, plus
 * one past its end, so a piece of the ASCII form leads back to what was typed.
 */
#include "model/typed_spelling.h"

#include "platform/text.h"

namespace typed_detail {

std::string Quoted(std::string_view thing) { return "“" + std::string(thing) + "”"; }

std::size_t DecimalLength(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == 0) return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    // An exponent counts only when it has a digit: "2e+" gives 1, leaving "e+" unread.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t digits = j;
        while (j < text.size() && IsDigit(text[j])) ++j;
        if (j > digits) i = j;
    }
    return i;
}

std::string_view ThingAt(std::string_view text, std::size_t at)
{
    std::size_t end = at + 1;
    if (IsAlnum(text[at])) {
        while (end < text.size() && IsAlnum(text[end])) ++end;
    } else if (IsNonAscii(text[at])) {
        while (end < text.size() && IsNonAscii(text[end])) ++end;
    }
    return text.substr(at, end - at);
}

std::string NameOfThing(std::string_view thing)
{
    if (thing.size() == 1 && static_cast<unsigned char>(thing[0]) < 0x20) return "控制字符";
    return Quoted(thing);
}

TypedSpelling::TypedSpelling(std::string_view typed, char (*formOf)(char32_t)) : m_typed(typed), m_ascii(typed)
{
    // Most texts hold no character with another ASCII form (ASCII itself,
    // "平方米"): then there is nothing to map.
    std::size_t from = 0;
    // Finds the first character with an ASCII form; without one, m_origin stays empty and Ascii()
    // is the typed text itself.
    while (from < typed.size()) {
        if (!IsNonAscii(typed[from])) {
            ++from;
            continue;
        }
        std::size_t next = from;
        if (formOf(NextUtf8(typed, next)) != 0) break;
        from = next;
    }
    if (from == typed.size()) return;
    m_converted.reserve(typed.size());
    m_origin.reserve(typed.size() + 1);
    m_converted.assign(typed.substr(0, from));
    for (std::size_t i = 0; i < from; ++i) m_origin.push_back(i);
    for (std::size_t pos = from; pos < typed.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(typed, pos);
        // A mapped character of several bytes becomes one byte whose origin is its first typed
        // byte.
        if (const char ascii = c >= 0x80 ? formOf(c) : 0) {
            m_converted.push_back(ascii);
            m_origin.push_back(start);
            continue;
        }
        for (std::size_t i = start; i < pos; ++i) {
            m_converted.push_back(typed[i]);
            m_origin.push_back(i);
        }
    }
    // This end entry lets TypedAt give the typed end of a piece reaching the end of the ASCII
    // form.
    m_origin.push_back(typed.size());
    m_ascii = m_converted;
}

}  // namespace typed_detail

// Text in memory is UTF-8; every file of the system holds code page 936 (GBK).
// These are the only places where the two meet.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Decodes GBK bytes the way Windows code page 936 does. Bytes that do not decode
// (a bad trail, a lead byte cut off at the end, 0xFF, ...) become the private-use
// escape U+EF80 + (b - 0x80), so that GbkToUtf8 followed by Utf8ToGbk gives back
// exactly the bytes read.
std::string GbkToUtf8(std::string_view gbk);

// Encodes UTF-8 text as GBK. Escapes U+EF80..U+EFFF go back to their raw byte;
// a character with no GBK code becomes "?" and sets *lossy when given.
std::string Utf8ToGbk(std::string_view utf8, bool* lossy = nullptr);

// The code point of the UTF-8 character at text[pos], with pos moved past
// it; a malformed sequence gives kBadUtf8 and moves pos one byte.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, std::size_t& pos);

// Number of bytes the text takes in GBK.
std::size_t GbkLength(std::string_view utf8);

// The longest prefix of the text whose GBK form has at most maxBytes bytes,
// cut on a character boundary.
std::string CutToGbkBytes(std::string_view utf8, std::size_t maxBytes);

// Orders two texts by their GBK bytes (unsigned), like the system's multibyte
// string comparison: <0, 0 or >0.
int CompareGbk(std::string_view a, std::string_view b);

// The distinct characters of a text that its GBK form cannot keep, each once,
// in the order they first come: characters with no GBK code and, in a typed
// text (`typed`), the escapes U+EF80..U+EFFF, which stand for undecodable file
// bytes and would join the next character when the file is read again.
std::vector<std::string> CharactersGbkCannotKeep(std::string_view utf8, bool typed);

// What a typed text becomes before it may reach a record. The common unit and
// diameter signs the files cannot keep are written as the libraries write
// them ("m²" -> "m2", "m³" -> "m3", "Ø50" -> "φ50"); a text still holding a
// character the files cannot keep is refused, and the record keeps its old
// value. A code, figure or formula is never written otherwise (`respellSigns`
// false): it would be another code or figure ("3²" would be 32), so it is
// refused instead.
struct TypedTextCheck {
    bool accepted = true;
    std::string text;     // what to keep when accepted
    std::string message;  // what the person is told; empty when the text stands as typed
};
TypedTextCheck CheckTypedText(std::string_view typed, bool respellSigns = true);

// A figure, formula or code typed with a Chinese input method, read as it is
// meant: the full-width forms of the ASCII characters ("６", "（1+2）",
// "ＧＣＬ") and the ideographic space and full stop ("1。5") become their
// ASCII forms, and the signs "×" and "÷" the operators "*" and "/"; every
// other character stays as typed.
std::string AsciiForms(std::string_view typed);
// The ASCII form AsciiForms gives the character `c`, or 0 when it has none
// and stays as typed.
char AsciiFormOf(char32_t c);

// The text fields of one form, checked together when it is confirmed: each
// field as CheckTypedText checks it (a code's signs never written otherwise).
struct TypedField {
    std::string* text;
    bool respellSigns = true;
};
// True when every field may be kept: each then holds its text as the files
// keep it, and *notice tells of the signs written otherwise (one line per
// field, empty when every text stands as typed). False at the first field
// the files cannot keep: no field changes, and *notice is its refusal.
bool CheckTypedFields(const std::vector<TypedField>& fields, std::string* notice);

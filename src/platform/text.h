// Text in memory is UTF-8; every file of the system holds code page 936 (GBK).
// These are the only places where the two meet.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Decodes GBK bytes the way Windows code page 936 does. Bytes that do not decode
// (a bad trail, a lead byte cut off at the end, 0xFF, ...) become the private-use
// escape U+EF80 + (b - 0x80), so that GbkToUtf8 followed by Utf8ToGbk gives back
// exactly the bytes read.
std::string GbkToUtf8(std::string_view gbk);

// Encodes UTF-8 text as GBK. Escapes U+EF80..U+EFFF go back to their raw byte;
// a character with no GBK code becomes "?" and sets *lossy when given.
std::string Utf8ToGbk(std::string_view utf8, bool* lossy = nullptr);

// Number of bytes the text takes in GBK.
std::size_t GbkLength(std::string_view utf8);

// The longest prefix of the text whose GBK form has at most maxBytes bytes,
// cut on a character boundary.
std::string CutToGbkBytes(std::string_view utf8, std::size_t maxBytes);

// Orders two texts by their GBK bytes (unsigned), like the system's multibyte
// string comparison: <0, 0 or >0.
int CompareGbk(std::string_view a, std::string_view b);

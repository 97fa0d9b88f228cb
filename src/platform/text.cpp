#include "platform/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Undecodable bytes 0x80..0xFF travel through UTF-8 as these private-use
// characters so that nothing read from a file is ever lost.
constexpr char32_t kEscapeBase = 0xEF80;
constexpr char32_t kEscapeLast = 0xEFFF;
constexpr char32_t kEuro = 0x20AC;

constexpr int kLeadFirst = 0x81;
constexpr int kLeadLast = 0xFE;

bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// Code page 936 tables, filled once from ICU's copy of the Windows table.
struct GbkTables {
    // Two-byte code (lead 81..FE, any trail) -> BMP character, 0 when none.
    std::vector<char16_t> decode;
    // BMP character (from U+0080) -> its code: a two-byte code as lead << 8 |
    // trail, a one-byte form (the euro sign, the escapes) as the byte itself;
    // 0 when it has none.
    std::vector<std::uint16_t> encode;

    GbkTables() : decode((kLeadLast - kLeadFirst + 1) * 256, 0), encode(0x10000, 0) {
        encode[kEuro] = 0x80;
        for (char32_t c = kEscapeBase; c <= kEscapeLast; ++c)
            encode[c] = static_cast<std::uint16_t>(c - kEscapeBase + 0x80);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> conv(
            ucnv_open("windows-936-2000", &status), ucnv_close);
        if (U_FAILURE(status) || !conv)
            return;  // only ASCII and escapes then; tests catch a missing table
        for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!IsTrail(static_cast<unsigned char>(trail)))
                    continue;
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                UChar out[4];
                status = U_ZERO_ERROR;
                ucnv_reset(conv.get());
                const int32_t n = ucnv_toUChars(conv.get(), out, 4, bytes, 2, &status);
                if (U_FAILURE(status) || n != 1)
                    continue;
                const char16_t ch = out[0];
                // A character that would collide with a single-byte form or an
                // escape, or that two codes share, could not come back as it came.
                if (ch < 0x80 || ch == 0xFFFD || ch == kEuro ||
                    (ch >= kEscapeBase && ch <= kEscapeLast) || (ch >= 0xD800 && ch <= 0xDFFF) ||
                    encode[ch] != 0)
                    continue;
                decode[(lead - kLeadFirst) * 256 + trail] = ch;
                encode[ch] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
};

const GbkTables& Tables() {
    static const GbkTables tables;  // thread-safe one-time initialisation
    return tables;
}

// GBK form of one character: up to two bytes in out, returns the count;
// 0 means the character has no GBK code.
inline int EncodeChar(const GbkTables& t, char32_t c, unsigned char out[2]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c >= 0x10000)
        return 0;
    const std::uint16_t code = t.encode[c];
    if (code == 0)
        return 0;
    if (code < 0x100) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code & 0xFF);
    return 2;
}

// Byte count of one character's GBK form ("?" counts one).
std::size_t EncodedLength(const GbkTables& t, char32_t c) {
    unsigned char bytes[2];
    const int n = EncodeChar(t, c, bytes);
    return n == 0 ? 1 : static_cast<std::size_t>(n);
}

}  // namespace

char32_t NextUtf8(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kBadUtf8;
    }
    if (pos + len > text.size()) {
        ++pos;
        return kBadUtf8;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kBadUtf8;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kBadUtf8;
    }
    pos += len;
    return c;
}

std::string GbkToUtf8(std::string_view gbk) {
    const GbkTables& t = Tables();
    const auto* in = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    // Chinese text grows by half; escapes (up to three bytes for one) make
    // room for themselves.
    std::string out(n + n / 2 + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    auto* end = o + out.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n && end - o >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            std::memcpy(o, in + i, 8);
            o += 8;
            i += 8;
        }
        if (i >= n)
            break;
        if (end - o < 3) {
            const auto used = static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data()));
            out.resize(out.size() * 2);
            o = reinterpret_cast<unsigned char*>(out.data()) + used;
            end = reinterpret_cast<unsigned char*>(out.data()) + out.size();
        }
        const unsigned char b = in[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        char32_t c;
        if (b == 0x80) {
            c = kEuro;
            ++i;
        } else if (b >= kLeadFirst && b <= kLeadLast && i + 1 < n &&
                   t.decode[(b - kLeadFirst) * 256 + in[i + 1]] != 0) {
            c = t.decode[(b - kLeadFirst) * 256 + in[i + 1]];
            i += 2;
        } else {
            c = kEscapeBase + (b - 0x80);
            ++i;
        }
        if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

std::string Utf8ToGbk(std::string_view utf8, bool* lossy) {
    const GbkTables& t = Tables();
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Every character's GBK form is at most as long as its UTF-8 form.
    std::string out(n, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    bool lost = false;
    std::size_t pos = 0;
    while (pos < n) {
        while (pos + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, in + pos, 8);
            if (word & 0x8080808080808080ull)
                break;
            std::memcpy(o, in + pos, 8);
            o += 8;
            pos += 8;
        }
        if (pos >= n)
            break;
        if (in[pos] < 0x80) {
            *o++ = in[pos++];
            continue;
        }
        char32_t c;
        const unsigned char b0 = in[pos];
        if ((b0 & 0xF0) == 0xE0 && pos + 2 < n && (in[pos + 1] & 0xC0) == 0x80 &&
            (in[pos + 2] & 0xC0) == 0x80 && (b0 != 0xE0 || in[pos + 1] >= 0xA0) &&
            (b0 != 0xED || in[pos + 1] < 0xA0)) {
            // The common case of a Chinese text: a well-formed three-byte
            // sequence (neither overlong nor a surrogate).
            c = static_cast<char32_t>((b0 & 0x0F) << 12 | (in[pos + 1] & 0x3F) << 6 | (in[pos + 2] & 0x3F));
            pos += 3;
        } else {
            c = NextUtf8(utf8, pos);
        }
        unsigned char bytes[2];
        const int len = c == kBadUtf8 ? 0 : EncodeChar(t, c, bytes);
        if (len == 0) {
            *o++ = '?';
            lost = true;
        } else {
            *o++ = bytes[0];
            if (len == 2)
                *o++ = bytes[1];
        }
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    if (lossy)
        *lossy = lost;
    return out;
}

std::size_t GbkLength(std::string_view utf8) {
    const GbkTables& t = Tables();
    std::size_t total = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = NextUtf8(utf8, pos);
        total += c == kBadUtf8 ? 1 : EncodedLength(t, c);
    }
    return total;
}

std::string CutToGbkBytes(std::string_view utf8, std::size_t maxBytes) {
    const GbkTables& t = Tables();
    std::size_t total = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t next = pos;
        const char32_t c = NextUtf8(utf8, next);
        const std::size_t len = c == kBadUtf8 ? 1 : EncodedLength(t, c);
        if (total + len > maxBytes)
            break;
        total += len;
        pos = next;
    }
    return std::string(utf8.substr(0, pos));
}

int CompareGbk(std::string_view a, std::string_view b) {
    const std::string ga = Utf8ToGbk(a);
    const std::string gb = Utf8ToGbk(b);
    const std::size_t n = std::min(ga.size(), gb.size());
    const int c = n == 0 ? 0 : std::memcmp(ga.data(), gb.data(), n);  // memcmp is unsigned
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (ga.size() == gb.size())
        return 0;
    return ga.size() < gb.size() ? -1 : 1;
}

namespace {

// The unit and diameter signs estimators type that the files cannot keep,
// written as the libraries write them.
struct SignSpelling {
    char32_t sign;
    const char* spelled;
};
constexpr SignSpelling kSignSpellings[] = {
    {0x00B2, "2"},          // ² of m²
    {0x00B3, "3"},          // ³ of m³
    {0x33A5, "m3"},         // ㎥
    {0x00D8, "\u03C6"},     // Ø, a pipe or bar diameter
    {0x00F8, "\u03C6"},     // ø
    {0x2205, "\u03C6"},     // ∅
    {0x2300, "\u03C6"},     // ⌀
    {0x00B5, "\u03BC"},     // µ of µm
};

const char* SpellingOf(char32_t c) {
    for (const SignSpelling& s : kSignSpellings)
        if (s.sign == c)
            return s.spelled;
    return nullptr;
}

bool IsEscape(char32_t c) { return c >= kEscapeBase && c <= kEscapeLast; }

// "U+20000": the code point, at least four hex digits.
std::string CodePointName(char32_t c) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (; c != 0 || digits.size() < 4; c >>= 4)
        digits.insert(digits.begin(), kHex[c & 0xF]);
    return "U+" + digits;
}

bool Keepable(const GbkTables& t, char32_t c, bool typed) {
    if (c == kBadUtf8)
        return false;
    if (typed && IsEscape(c))
        return false;
    unsigned char bytes[2];
    return EncodeChar(t, c, bytes) != 0;
}

// One character for a message: the character and its code; an escape or a
// broken sequence shows no glyph of its own, so only its code.
std::string NameForMessage(std::string_view ch) {
    std::size_t pos = 0;
    const char32_t c = NextUtf8(ch, pos);
    if (c == kBadUtf8)
        return "(无效的字节)";
    if (IsEscape(c))
        return CodePointName(c);
    return "“" + std::string(ch) + "”(" + CodePointName(c) + ")";
}

}  // namespace

std::vector<std::string> CharactersGbkCannotKeep(std::string_view utf8, bool typed) {
    const GbkTables& t = Tables();
    std::vector<std::string> found;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(utf8, pos);
        if (Keepable(t, c, typed))
            continue;
        std::string ch(utf8.substr(start, pos - start));
        if (std::find(found.begin(), found.end(), ch) == found.end())
            found.push_back(std::move(ch));
    }
    return found;
}

TypedTextCheck CheckTypedText(std::string_view typed, bool respellSigns) {
    const GbkTables& t = Tables();
    TypedTextCheck check;
    std::vector<std::string> respelled;  // the signs written otherwise, each once
    char32_t before = 0;
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(typed, pos);
        // A power sign right after a digit would join the number ("1260²"
        // would read 12602): it is refused, never written otherwise.
        const bool joinsNumber = (c == 0x00B2 || c == 0x00B3) && before >= '0' && before <= '9';
        before = c;
        const char* spelled = !respellSigns || joinsNumber || Keepable(t, c, true) ? nullptr : SpellingOf(c);
        if (!spelled) {
            check.text.append(typed.substr(start, pos - start));
            continue;
        }
        check.text += spelled;
        std::string sign(typed.substr(start, pos - start));
        if (std::find(respelled.begin(), respelled.end(), sign) == respelled.end())
            respelled.push_back(std::move(sign));
    }
    const std::vector<std::string> lost = CharactersGbkCannotKeep(check.text, true);
    if (!lost.empty()) {
        check.accepted = false;
        check.text = std::string(typed);
        std::string names;
        for (const std::string& ch : lost)
            names += (names.empty() ? "" : "、") + NameForMessage(ch);
        check.message = "文件不能保存这些字符：" + names + "。\n请改用别的字符，原来的内容不变。";
        return check;
    }
    if (!respelled.empty()) {
        std::string signs;
        for (const std::string& s : respelled)
            signs += "“" + s + "”";
        check.message = "文件不能保存" + signs + "，已按库中的写法写成“" + check.text + "”。";
    }
    return check;
}

char AsciiFormOf(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFF01 + 0x21);
    switch (c) {
    case 0x3000: return ' ';
    case 0x3002: return '.';
    case 0x00D7: return '*';
    case 0x00F7: return '/';
    default: return 0;
    }
}

std::string AsciiForms(std::string_view typed) {
    std::string out;
    out.reserve(typed.size());
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(typed, pos);
        if (const char ascii = c >= 0x80 ? AsciiFormOf(c) : 0) out.push_back(ascii);
        else out.append(typed.substr(start, pos - start));
    }
    return out;
}

bool CheckTypedFields(const std::vector<TypedField>& fields, std::string* notice) {
    std::vector<TypedTextCheck> checks;
    std::string told;
    for (const TypedField& field : fields) {
        TypedTextCheck check = CheckTypedText(*field.text, field.respellSigns);
        if (!check.accepted) {
            *notice = std::move(check.message);
            return false;
        }
        if (!check.message.empty())
            told += (told.empty() ? "" : "\n") + check.message;
        checks.push_back(std::move(check));
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i].text = std::move(checks[i].text);
    *notice = std::move(told);
    return true;
}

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
    // BMP character -> two-byte code (lead << 8 | trail), 0 when none.
    std::vector<std::uint16_t> encode;

    GbkTables() : decode((kLeadLast - kLeadFirst + 1) * 256, 0), encode(0x10000, 0) {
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

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t kBadUtf8 = 0xFFFFFFFF;

// Reads one UTF-8 character at text[pos], advancing pos. A malformed sequence
// gives kBadUtf8 and advances one byte.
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

// GBK form of one character: up to two bytes in out, returns the count;
// 0 means the character has no GBK code.
int EncodeChar(const GbkTables& t, char32_t c, unsigned char out[2]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c >= kEscapeBase && c <= kEscapeLast) {
        out[0] = static_cast<unsigned char>(c - kEscapeBase + 0x80);
        return 1;
    }
    if (c == kEuro) {
        out[0] = 0x80;
        return 1;
    }
    if (c < 0x10000) {
        const std::uint16_t code = t.encode[c];
        if (code != 0) {
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code & 0xFF);
            return 2;
        }
    }
    return 0;
}

// Byte count of one character's GBK form ("?" counts one).
std::size_t EncodedLength(const GbkTables& t, char32_t c) {
    unsigned char bytes[2];
    const int n = EncodeChar(t, c, bytes);
    return n == 0 ? 1 : static_cast<std::size_t>(n);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    const GbkTables& t = Tables();
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (b == 0x80) {
            AppendUtf8(out, kEuro);
            ++i;
            continue;
        }
        if (b >= kLeadFirst && b <= kLeadLast && i + 1 < n) {
            const auto trail = static_cast<unsigned char>(gbk[i + 1]);
            const char16_t ch = t.decode[(b - kLeadFirst) * 256 + trail];
            if (ch != 0) {
                AppendUtf8(out, ch);
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, kEscapeBase + (b - 0x80));
        ++i;
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8, bool* lossy) {
    const GbkTables& t = Tables();
    std::string out;
    out.reserve(utf8.size());
    bool lost = false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const char32_t c = NextUtf8(utf8, pos);
        unsigned char bytes[2];
        const int len = c == kBadUtf8 ? 0 : EncodeChar(t, c, bytes);
        if (len == 0) {
            out.push_back('?');
            lost = true;
        } else {
            out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(len));
        }
    }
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

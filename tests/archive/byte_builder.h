// Builds expected archive bytes field by field, independently of CArchive.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"

using Bytes = std::vector<std::uint8_t>;

class ByteBuilder {
public:
    ByteBuilder& U8(std::uint8_t v) { m_b.push_back(v); return *this; }
    ByteBuilder& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    ByteBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ByteBuilder& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    ByteBuilder& F64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return U32(bits & 0xFFFFFFFF).U32(bits >> 32);
    }
    // Raw bytes, e.g. GBK written as escapes: "\xD6\xD0".
    ByteBuilder& Raw(const std::string& s) { m_b.insert(m_b.end(), s.begin(), s.end()); return *this; }
    ByteBuilder& Raw(const Bytes& b) { m_b.insert(m_b.end(), b.begin(), b.end()); return *this; }
    // Bytes written as hex pairs: "01 00 FF FF".
    ByteBuilder& HexBytes(const std::string& hex)
    {
        for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
            U8(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return *this;
    }
    // A text shorter than 255 bytes: one-byte length, then the bytes.
    ByteBuilder& Text(const std::string& gbk) { return U8(static_cast<std::uint8_t>(gbk.size())).Raw(gbk); }
    // A new class tag: FFFF, schema 1, name length, name.
    ByteBuilder& NewClass(const std::string& name, std::uint16_t schema = 1)
    {
        return U16(0xFFFF).U16(schema).U16(static_cast<std::uint16_t>(name.size())).Raw(name);
    }
    const Bytes& bytes() const { return m_b; }
    operator Bytes() const { return m_b; }

private:
    Bytes m_b;
};

// The stored fields of one record, without any tag: a way to compare records.
inline Bytes Dump(CObject& rec)
{
    CArchive ar;
    rec.Serialize(ar);
    return ar.Buffer();
}

inline std::string Hex(const Bytes& b, std::size_t from = 0, std::size_t count = std::string::npos)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = from; i < b.size() && i - from < count; ++i) {
        if (!s.empty()) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

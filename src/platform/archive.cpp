/*
 * Holds a byte archive that either stores or loads. A storing archive appends little-endian
 * numbers, length-prefixed GBK texts, counts and tagged objects to m_bytes. A loading archive
 * reads the same forms from m_pos, and every read goes through Need. The first fault is recorded
 * by Fail, and after that every read gives 0 or empty. Tagged objects share one numbering per
 * archive, kept in m_nextNumber. The writer and the reader must advance that numbering in the same
 * order: for each new class, then for each object before its fields.
 */
#include "platform/archive.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/file_read.h"
#include "platform/numbers.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

// Tag values of the framework's object form.
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;

// Longest class name the framework's reader takes.
constexpr std::size_t kMaxClassName = 64;
}  // namespace

// Each call gets a distinct value from the atomic add, whatever the memory ordering, and the count
// starts at 1.
std::uint64_t CObject::NextSerial()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

CArchive::CArchive() : m_mode(store) {}

CArchive::CArchive(std::vector<std::uint8_t> bytes) : m_mode(load), m_bytes(std::move(bytes)) {}

bool CArchive::LoadFile(const std::string& path, CArchive& out, std::string* error,
                        std::size_t maxBytes)
{
    // A folder, FIFO or device in the file's place is refused by kind, without
    // blocking and without an exception.
    std::string bytes;
    const FileReadStatus status = ReadRegularFile(path, bytes, maxBytes);
    if (status != FileReadStatus::Read) {
        if (error) *error = FileReadMessage(status, path);
        return false;
    }
    // Replaces out entirely, so any position, failure or class numbers it held before are dropped.
    out = CArchive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return true;
}

bool CArchive::SaveToFile(const std::string& path, std::string* error) const
{
    return SafeSave(path, m_bytes.data(), m_bytes.size(), error);
}

void CArchive::Fail(const std::string& why)
{
    // Only the first reason is kept, because later faults follow from it; for example "unexpected
    // end of file (at byte 12)".
    if (m_failed) return;
    m_failed = true;
    m_failReason = why + " (at byte " + std::to_string(m_pos) + ")";
}

void CArchive::RequireEnd()
{
    // A storing archive or an already failed one is left unchanged, so the first reason stays.
    if (IsLoading() && !m_failed && !AtEnd()) Fail("bytes after the last record");
}

bool CArchive::Need(std::size_t n)
{
    if (m_failed) return false;
    if (m_mode != load) {
        Fail("read from a storing archive");
        return false;
    }
    // Compares against the bytes left rather than adding n to m_pos, so a huge n from a damaged
    // count cannot wrap. Reads advance m_pos only after this check, so m_pos never passes the end.
    // With 10 bytes, m_pos 8 and n 4, the check fails because 4 > 2.
    if (n > m_bytes.size() - m_pos) {
        Fail("unexpected end of file");
        return false;
    }
    return true;
}

// ---- primitive forms -------------------------------------------------------

void CArchive::WriteByte(std::uint8_t v) { m_bytes.push_back(v); }

void CArchive::WriteUInt16(std::uint16_t v)
{
    // Low byte first: 0x1234 is written as 34 12.
    m_bytes.push_back(static_cast<std::uint8_t>(v));
    m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void CArchive::WriteUInt32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void CArchive::WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }

void CArchive::WriteDouble(double v)
{
    // bit_cast keeps the exact IEEE bits, so loading gives the same double back.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void CArchive::WriteString(const std::string& utf8)
{
    bool lossy = false;
    const std::string gbk = Utf8ToGbk(utf8, &lossy);
    // Each character GBK cannot hold is listed once in m_lost, in the order it is first met.
    if (lossy) {
        for (std::string& c : CharactersGbkCannotKeep(utf8, false))
            if (std::find(m_lost.begin(), m_lost.end(), c) == m_lost.end()) m_lost.push_back(std::move(c));
    }
    const std::size_t n = gbk.size();
    // Prefix examples: 10 bytes gives 0A; 255 bytes gives FF FF 00; 300 bytes gives FF 2C 01;
    // 70000 bytes gives FF FF FF 70 11 01 00.
    if (n < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        // 0xFFFE in the short slot is the framework's wide-text marker, so the
        // two-byte form stops at 65533.
        WriteByte(0xFF);
        WriteUInt16(static_cast<std::uint16_t>(n));
    } else {
        WriteByte(0xFF);
        WriteUInt16(0xFFFF);
        WriteUInt32(static_cast<std::uint32_t>(n));
    }
    m_bytes.insert(m_bytes.end(), gbk.begin(), gbk.end());
}

std::uint8_t CArchive::ReadByte()
{
    if (!Need(1)) return 0;
    return m_bytes[m_pos++];
}

std::uint16_t CArchive::ReadUInt16()
{
    if (!Need(2)) return 0;
    const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

std::uint32_t CArchive::ReadUInt32()
{
    if (!Need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(m_bytes[m_pos + i]) << (8 * i);
    m_pos += 4;
    return v;
}

std::int32_t CArchive::ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }

double CArchive::ReadDouble()
{
    if (!Need(8)) return 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t(m_bytes[m_pos + i]) << (8 * i);
    m_pos += 8;
    return std::bit_cast<double>(bits);
}

void CArchive::Figure(double& v)
{
    if (IsStoring()) {
        WriteDouble(v);
        return;
    }
    const double read = ReadDouble();
    // On a failed read the target keeps its old value rather than taking the 0.
    if (m_failed) return;
    if (!IsFigure(read)) {
        Fail("a price, content or rate that is not a number");
        return;
    }
    v = read;
}

std::string CArchive::ReadString()
{
    // Follows the escapes of WriteString in reverse. After a failed read n is 0, and Need stops at
    // once.
    std::size_t n = ReadByte();
    if (n == 0xFF) {
        n = ReadUInt16();
        if (n == 0xFFFE) {
            // The wide-text form; no file of the system holds one.
            Fail("unexpected wide text");
            return {};
        }
        if (n == 0xFFFF) n = ReadUInt32();
    }
    if (!Need(n)) return {};
    // The bytes are still GBK at this point and are converted to UTF-8 on return.
    const std::string_view bytes(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return GbkToUtf8(bytes);
}

// ---- counts ----------------------------------------------------------------

namespace {
// True when n elements of at least minBytes each fit in the bytes left.
bool CountFits(std::size_t n, std::size_t minBytes, std::size_t left)
{
    // Treating 0 as 1 avoids dividing by zero. Dividing instead of multiplying keeps n times
    // minBytes from overflowing. With 100 bytes left and 8 per item, 12 items pass and 13 fail.
    if (minBytes == 0) minBytes = 1;
    return n <= left / minBytes;
}
}  // namespace

void CArchive::WriteCount(std::size_t n) { WriteInt32(static_cast<std::int32_t>(n)); }

std::size_t CArchive::ReadCount(std::size_t minBytesPerItem)
{
    // The count is stored signed, so a damaged high bit reads as negative and is refused.
    const std::int32_t n = ReadInt32();
    if (m_failed) return 0;
    if (n < 0) {
        Fail("negative list count");
        return 0;
    }
    if (!CountFits(static_cast<std::size_t>(n), minBytesPerItem, Remaining())) {
        Fail("list count larger than the file");
        return 0;
    }
    return static_cast<std::size_t>(n);
}

void CArchive::WriteCollectionCount(std::size_t n)
{
    // 0xFFFF marks the long form, so 65535 itself is written as FF FF followed by four bytes.
    if (n < 0xFFFF) {
        WriteUInt16(static_cast<std::uint16_t>(n));
    } else {
        WriteUInt16(0xFFFF);
        WriteUInt32(static_cast<std::uint32_t>(n));
    }
}

std::size_t CArchive::ReadCollectionCount(std::size_t minBytesPerItem)
{
    std::size_t n = ReadUInt16();
    if (n == 0xFFFF) n = ReadUInt32();
    // This one check covers a failure in either read above.
    if (m_failed) return 0;
    if (!CountFits(n, minBytesPerItem, Remaining())) {
        Fail("list count larger than the file");
        return 0;
    }
    return n;
}

// ---- tagged objects --------------------------------------------------------

void CArchive::WriteObject(CObject* obj)
{
    if (!obj) {
        WriteUInt16(kNullTag);
        return;
    }
    const CRuntimeClass* cls = obj->GetRuntimeClass();
    // The first object of a class writes the class tag, its schema and its name. The class takes
    // the current number and the object takes the next one. For example, class A gets 1 and its
    // object gets 2; a second A object then writes 0x8001.
    auto it = m_storeClassNumbers.find(cls);
    if (it == m_storeClassNumbers.end()) {
        WriteUInt16(kNewClassTag);
        WriteUInt16(static_cast<std::uint16_t>(cls->m_wSchema));
        const std::size_t len = std::strlen(cls->m_lpszClassName);
        WriteUInt16(static_cast<std::uint16_t>(len));
        m_bytes.insert(m_bytes.end(), cls->m_lpszClassName, cls->m_lpszClassName + len);
        m_storeClassNumbers.emplace(cls, m_nextNumber++);
    } else if (it->second < kBigObjectTag) {
        WriteUInt16(static_cast<std::uint16_t>(kClassTag | it->second));
    } else {
        WriteUInt16(kBigObjectTag);
        WriteUInt32(kBigClassTag | it->second);
    }
    // Every object written is a new one: the system never writes an object
    // twice, and a reference to an earlier object would be refused on reading.
    // The object takes its number before its own fields, so objects nested in
    // it number after it.
    ++m_nextNumber;
    // Serialize runs after the object has its number, so nested objects take later numbers.
    obj->Serialize(*this);
}

std::unique_ptr<CObject> CArchive::ReadObject(std::initializer_list<const CRuntimeClass*> allowed)
{
    const std::uint16_t tag = ReadUInt16();
    if (m_failed) return nullptr;

    const CRuntimeClass* cls = nullptr;
    if (tag == kNewClassTag) {
        const std::uint16_t schema = ReadUInt16();
        const std::uint16_t len = ReadUInt16();
        if (m_failed) return nullptr;
        // The length is capped before any name bytes are read.
        if (len > kMaxClassName) {
            Fail("bad class name");
            return nullptr;
        }
        if (!Need(len)) return nullptr;
        const std::string name(reinterpret_cast<const char*>(m_bytes.data() + m_pos), len);
        m_pos += len;
        for (const CRuntimeClass* c : allowed)
            if (name == c->m_lpszClassName) cls = c;
        if (!cls) {
            Fail("unexpected class " + GbkToUtf8(name));
            return nullptr;
        }
        if (schema != cls->m_wSchema) {
            Fail("bad schema of class " + name);
            return nullptr;
        }
        // Records the number this class took, so later class tags can refer back to it.
        m_loadClasses.emplace(m_nextNumber++, cls);
    } else {
        std::uint32_t number;
        bool isClass;
        // A class reference is told by bit 31 in the long form and by bit 15 in the short form.
        if (tag == kBigObjectTag) {
            const std::uint32_t big = ReadUInt32();
            if (m_failed) return nullptr;
            isClass = (big & kBigClassTag) != 0;
            number = big & ~kBigClassTag;
        } else {
            isClass = (tag & kClassTag) != 0;
            number = tag & ~kClassTag;
        }
        if (!isClass) {
            // Null elements and references to objects read before: the system
            // writes neither, and taking them would give a record two owners
            // or a missing sub-line.
            Fail(number == 0 ? "null element in a list" : "reference to an earlier object");
            return nullptr;
        }
        // A number that was never given to a class, such as an object's number, is refused here.
        auto it = m_loadClasses.find(number);
        if (it == m_loadClasses.end()) {
            Fail("bad class reference");
            return nullptr;
        }
        for (const CRuntimeClass* c : allowed)
            if (c == it->second) cls = c;
        if (!cls) {
            Fail(std::string("unexpected class ") + it->second->m_lpszClassName);
            return nullptr;
        }
    }

    // Checked before the object is created, so the recursion through nested Serialize calls stops
    // at kMaxDepth.
    if (m_depth >= kMaxDepth) {
        Fail("objects nested too deep");
        return nullptr;
    }
    std::unique_ptr<CObject> obj = cls->m_pfnCreateObject();
    // The object's number is used up before its fields, as on writing, so the class numbers of
    // nested objects line up.
    ++m_nextNumber;
    ++m_depth;
    obj->Serialize(*this);
    --m_depth;
    // The unique_ptr destroys the partly read object.
    if (m_failed) return nullptr;  // a half-read object goes nowhere
    return obj;
}

// ---- string arrays ---------------------------------------------------------

void CArchive::WriteStringArray(const std::vector<std::string>& texts)
{
    WriteCollectionCount(texts.size());
    for (const auto& t : texts) WriteString(t);
}

std::vector<std::string> CArchive::ReadStringArray()
{
    // Each text takes at least its one-byte prefix. The vector grows as texts
    // are read rather than from the count.
    const std::size_t n = ReadCollectionCount(1);
    std::vector<std::string> texts;
    // The loop also stops once the archive fails, instead of running on to n.
    for (std::size_t i = 0; i < n && !m_failed; ++i) {
        std::string t = ReadString();
        if (m_failed) break;
        texts.push_back(std::move(t));
    }
    // No part of a failed list is returned.
    if (m_failed) texts.clear();
    return texts;
}

// The framework's serialisable object and archive, in the byte forms every file
// of the system uses: little-endian int32 and IEEE doubles, texts with a 1-, 3-
// or 7-byte length prefix counting GBK bytes, plain lists (int32 count, no tags),
// tagged object lists with one class/object numbering per archive, string arrays.
//
// Loading never throws: the first fault (a read past the end, a count larger than
// the bytes left could hold, a bad tag, an unknown or disallowed class, nesting
// too deep) marks the archive failed; every later read returns 0 / empty and every
// count 0, so loops end. Callers check Failed() once the whole file is read and
// keep nothing of a failed read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CArchive;
class CObject;

// Run-time class record: the name written in class tags, the schema (always 1)
// and a factory, so a reader can create an object by its stored class name.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_wSchema;
    std::unique_ptr<CObject> (*m_pfnCreateObject)();
};

class CObject {
public:
    CObject() = default;
    // A copy is another object: it bears a serial of its own.
    CObject(const CObject&) {}
    CObject& operator=(const CObject&) { return *this; }
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const = 0;
    virtual void Serialize(CArchive& ar) = 0;
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass() == cls; }
    // A number no other object of this run of the program bears. With the
    // address it tells an object from one made later at the address of one
    // that has gone.
    std::uint64_t Serial() const { return m_nSerial; }

private:
    static std::uint64_t NextSerial();
    std::uint64_t m_nSerial = NextSerial();
};

// In a record class body: KV_DECLARE_SERIAL(CQDZMO)
// In its .cpp:             KV_IMPLEMENT_SERIAL(CQDZMO)
#define KV_DECLARE_SERIAL(cls)                                                     \
public:                                                                            \
    static const CRuntimeClass classCObject;                                       \
    const CRuntimeClass* GetRuntimeClass() const override { return &classCObject; } \
    void Serialize(CArchive& ar) override;

#define KV_IMPLEMENT_SERIAL(cls)                                                   \
    const CRuntimeClass cls::classCObject{#cls, 1,                                 \
        []() -> std::unique_ptr<CObject> { return std::make_unique<cls>(); }};

#define KV_RUNTIME_CLASS(cls) (&cls::classCObject)

class CArchive {
public:
    enum Mode { store, load };

    // Storing into a memory buffer.
    CArchive();
    // Loading from bytes.
    explicit CArchive(std::vector<std::uint8_t> bytes);

    // Loads a whole file into a loading archive. Returns false (with a reason)
    // when the file cannot be read or is larger than maxBytes.
    static bool LoadFile(const std::string& path, CArchive& out, std::string* error = nullptr,
                         std::size_t maxBytes = std::size_t(1) << 30);
    // Writes the stored bytes with the safe save (temporary file, then rename).
    bool SaveToFile(const std::string& path, std::string* error = nullptr) const;

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    bool Failed() const { return m_failed; }
    const std::string& FailReason() const { return m_failReason; }
    void Fail(const std::string& why);

    const std::vector<std::uint8_t>& Buffer() const { return m_bytes; }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_failed ? 0 : m_bytes.size() - m_pos; }
    // True when a loading archive has read every byte.
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    // Loading a whole file: fails the archive when bytes are left after what
    // was read, so a file with anything after its last record is damaged.
    void RequireEnd();

    // Primitive forms.
    void WriteByte(std::uint8_t v);
    void WriteUInt16(std::uint16_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteInt32(std::int32_t v);
    void WriteDouble(double v);
    void WriteString(const std::string& utf8);  // GBK bytes with the length prefix
    // The characters a storing archive wrote as "?" because GBK has no code
    // for them, each once in the order met; empty when every text was kept.
    const std::vector<std::string>& LostCharacters() const { return m_lost; }
    std::uint8_t ReadByte();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32();
    double ReadDouble();
    std::string ReadString();  // returned as UTF-8 (undecodable bytes escaped)

    // Either direction, for Serialize bodies: writes the value when storing,
    // reads into it when loading.
    void Int32(std::int32_t& v) { if (IsStoring()) WriteInt32(v); else v = ReadInt32(); }
    void Double(double& v) { if (IsStoring()) WriteDouble(v); else v = ReadDouble(); }
    void String(std::string& s) { if (IsStoring()) WriteString(s); else s = ReadString(); }
    // A price, content or rate: loading fails the archive when the stored
    // value is not a figure (IsFigure), so such a file is refused as damaged.
    void Figure(double& v);

    // Plain list count (int32). ReadCount fails on a negative count or one that
    // the bytes left cannot hold at minBytesPerItem bytes per element.
    void WriteCount(std::size_t n);
    std::size_t ReadCount(std::size_t minBytesPerItem);

    // The framework's collection count (uint16, or 0xFFFF then uint32), used by
    // tagged lists and string arrays; checked like ReadCount.
    void WriteCollectionCount(std::size_t n);
    std::size_t ReadCollectionCount(std::size_t minBytesPerItem);

    // A tagged object: class tag or class reference, then its Serialize.
    // WriteObject(nullptr) writes the null tag. Every object written takes a new
    // number (no object is written twice, so no object reference is ever
    // written). ReadObject creates the object by its class, which must be one
    // of `allowed`; a null element and a reference to an object already read
    // are refused as damage (the system writes neither). It returns null when
    // the archive has failed, and never an object that was not read whole.
    void WriteObject(CObject* obj);
    std::unique_ptr<CObject> ReadObject(std::initializer_list<const CRuntimeClass*> allowed);

    // String array: collection count, then each text.
    void WriteStringArray(const std::vector<std::string>& texts);
    std::vector<std::string> ReadStringArray();
    void StringArray(std::vector<std::string>& texts)
    {
        if (IsStoring()) WriteStringArray(texts); else texts = ReadStringArray();
    }

    // Deepest nesting of tagged objects a reader accepts.
    static constexpr int kMaxDepth = 64;

private:
    bool Need(std::size_t n);

    Mode m_mode;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_failed = false;
    std::string m_failReason;
    std::vector<std::string> m_lost;
    int m_depth = 0;
    // One numbering of classes and objects per archive, from 1.
    std::uint32_t m_nextNumber = 1;
    std::map<const CRuntimeClass*, std::uint32_t> m_storeClassNumbers;
    std::unordered_map<std::uint32_t, const CRuntimeClass*> m_loadClasses;
};

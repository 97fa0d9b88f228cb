// Raw record files: little-endian int32 values, IEEE doubles and texts stored as
// an int32 byte count followed by that many GBK bytes (no terminator). No text
// of such a file is longer than kMaxRawText bytes. The library files of this
// kind stay open for the program's life and are read by byte offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::int32_t kMaxRawText = 299;

// Reads a raw file (or bytes in memory). Like an archive it never throws: a
// read past the end, a seek out of the file or a text length outside
// 0..kMaxRawText sets a failure flag that stays set until ClearFailure; reads
// after a failure give 0 or "" and move nothing.
class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(RawFile&& other) noexcept;
    RawFile& operator=(RawFile&& other) noexcept;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Opens the file for reading at offset 0, whatever the letter case of its
    // name on disk; false when it cannot be opened.
    bool Open(const std::string& path);
    // Reads from these bytes instead of a file.
    void OpenMemory(std::string bytes);
    void Close();
    bool IsOpen() const { return m_fd >= 0 || m_inMemory; }

    std::int64_t Size() const;
    std::int64_t Position() const { return m_pos; }
    // Moves to a byte offset from the start; an offset outside 0..Size() fails.
    bool Seek(std::int64_t offset);

    std::int32_t ReadInt32();
    double ReadDouble();
    // A price, content or rate: a double that is not a figure (IsFigure)
    // fails the file and gives 0.
    double ReadFigure();
    // A length-prefixed text, decoded from GBK.
    std::string ReadString();
    bool ReadBytes(void* out, std::size_t count);

    bool Failed() const { return m_failed; }
    void ClearFailure() { m_failed = false; }
    // True when every byte was read and nothing failed: a whole file read to
    // its last record with bytes left after it is damaged.
    bool AtEnd() const { return !m_failed && m_pos == Size(); }

private:
    void Fail() { m_failed = true; }

    // Reads a window of the file at the position into the buffer; false when
    // nothing could be read there.
    bool FillBuffer();

    int m_fd = -1;
    // The bytes last read ahead from the file and their offset, so that the
    // small fields of a record do not cost a read each.
    std::string m_buffer;
    std::int64_t m_bufferStart = 0;
    bool m_inMemory = false;
    std::string m_memory;
    std::int64_t m_pos = 0;
    bool m_failed = false;
};

// Builds a raw file in memory; Position() is the offset the next value gets,
// which catalogues keep to find a record again.
class RawWriter {
public:
    void WriteInt32(std::int32_t value);
    void WriteDouble(double value);
    // Written as GBK; a text longer than kMaxRawText bytes is cut on a
    // character boundary, so that every reader can take it back.
    void WriteString(std::string_view utf8);
    void WriteBytes(const void* data, std::size_t count);

    std::int64_t Position() const { return static_cast<std::int64_t>(m_bytes.size()); }
    const std::string& Bytes() const { return m_bytes; }
    void Clear() { m_bytes.clear(); }

    // Replaces the file through the safe save.
    bool SaveTo(const std::string& path, std::string* error = nullptr) const;

private:
    std::string m_bytes;
};

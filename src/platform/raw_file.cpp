/*
 * RawFile reads little-endian records either from an open descriptor or from bytes held in memory,
 * and RawWriter appends the same encodings to a string that the safe save then writes in one
 * piece. Reads of up to 4096 bytes come through a read-ahead window. Longer reads go straight to
 * the file at the position. Every failed read sets a flag, and later reads see it and give 0 or
 * empty text without moving. Texts are GBK on disk and UTF-8 in memory, at most kMaxRawText bytes.
 */
#include "platform/raw_file.h"

#include "platform/file_read.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kReadAhead = 4096;

// Builds the value least significant byte first, so the result does not depend on the host's byte
// order; bytes 01 00 00 00 give 1.
std::uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Appends the low `bytes` bytes of value, least significant first; WriteInt32 of -1 appends FF FF
// FF FF.
void StoreLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

RawFile::~RawFile() { Close(); }

// The source is left closed (descriptor -1, not in memory), so its destructor cannot close the
// descriptor that now belongs here.
RawFile::RawFile(RawFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_buffer(std::move(other.m_buffer)),
      m_bufferStart(std::exchange(other.m_bufferStart, 0)),
      m_inMemory(std::exchange(other.m_inMemory, false)),
      m_memory(std::move(other.m_memory)),
      m_pos(std::exchange(other.m_pos, 0)),
      m_failed(std::exchange(other.m_failed, false)) {}

// Close comes first so the descriptor held here is released; self-assignment is skipped because
// Close would wipe the source too.
RawFile& RawFile::operator=(RawFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_buffer = std::move(other.m_buffer);
        m_bufferStart = std::exchange(other.m_bufferStart, 0);
        m_inMemory = std::exchange(other.m_inMemory, false);
        m_memory = std::move(other.m_memory);
        m_pos = std::exchange(other.m_pos, 0);
        m_failed = std::exchange(other.m_failed, false);
    }
    return *this;
}

bool RawFile::Open(const std::string& path) {
    Close();
    // The name may differ in letter case from the file on disk.
    const std::string found = ResolvePathForWrite(path);
    int fd;
    do {
        // Non-blocking: a FIFO standing in the file's place must not hang the open.
        fd = ::open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // A folder, FIFO or device that opened is closed again and refused, so only a regular file is
    // ever read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void RawFile::OpenMemory(std::string bytes) {
    Close();
    m_memory = std::move(bytes);
    m_inMemory = true;
}

void RawFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_bufferStart = 0;
    m_inMemory = false;
    m_memory.clear();
    m_pos = 0;
    m_failed = false;
}

std::int64_t RawFile::Size() const {
    if (m_inMemory)
        return static_cast<std::int64_t>(m_memory.size());
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

bool RawFile::Seek(std::int64_t offset) {
    // An offset equal to Size is allowed; it is the end, where AtEnd holds.
    if (!IsOpen() || offset < 0 || offset > Size()) {
        Fail();
        return false;
    }
    m_pos = offset;
    return true;
}

bool RawFile::ReadBytes(void* out, std::size_t count) {
    if (m_failed || !IsOpen()) {
        Fail();
        return false;
    }
    if (count == 0)
        return true;
    if (m_inMemory) {
        const auto size = static_cast<std::int64_t>(m_memory.size());
        // Written as count > size - pos rather than pos + count > size, so a very large count
        // cannot overflow the sum.
        if (m_pos > size || static_cast<std::int64_t>(count) > size - m_pos) {
            Fail();
            return false;
        }
        std::memcpy(out, m_memory.data() + m_pos, count);
        m_pos += static_cast<std::int64_t>(count);
        return true;
    }
    if (count <= kReadAhead) {
        const auto end = m_bufferStart + static_cast<std::int64_t>(m_buffer.size());
        // The span must lie wholly inside the window; a window at 0 holding 4096 bytes does not
        // hold 4 bytes at 4094 (4098 > 4096), so the window is refilled from 4094.
        const bool held = m_pos >= m_bufferStart && m_pos + static_cast<std::int64_t>(count) <= end;
        // After a refill the window starts at m_pos, so the copy starts at its first byte; a
        // window shorter than count near the end of the file fails the read.
        if (held || (FillBuffer() && static_cast<std::size_t>(count) <= m_buffer.size())) {
            std::memcpy(out, m_buffer.data() + (m_pos - m_bufferStart), count);
            m_pos += static_cast<std::int64_t>(count);
            return true;
        }
        Fail();
        return false;
    }
    // A short read from the file counts as a failure, and the position stays where it was.
    if (ReadAt(m_fd, out, count, m_pos) < count) {
        Fail();
        return false;
    }
    m_pos += static_cast<std::int64_t>(count);
    return true;
}

bool RawFile::FillBuffer() {
    m_buffer.resize(kReadAhead);
    m_bufferStart = m_pos;
    const std::size_t done = ReadAt(m_fd, m_buffer.data(), kReadAhead, m_pos);
    m_buffer.resize(done);
    return done > 0;
}

std::int32_t RawFile::ReadInt32() {
    unsigned char b[4];
    if (!ReadBytes(b, sizeof b))
        return 0;
    return static_cast<std::int32_t>(LoadLe32(b));
}

double RawFile::ReadDouble() {
    unsigned char b[8];
    if (!ReadBytes(b, sizeof b))
        return 0;
    // The low word comes first, so the eight bytes are taken as one little-endian 64-bit pattern
    // and reinterpreted as an IEEE double.
    const std::uint64_t bits = LoadLe32(b) | static_cast<std::uint64_t>(LoadLe32(b + 4)) << 32;
    return std::bit_cast<double>(bits);
}

double RawFile::ReadFigure() {
    const double value = ReadDouble();
    if (m_failed)
        return 0;
    if (!IsFigure(value)) {
        Fail();
        return 0;
    }
    return value;
}

std::string RawFile::ReadString() {
    // Remembered so that a refused or short text leaves the position back at its length field.
    const std::int64_t start = m_pos;
    const std::int32_t length = ReadInt32();
    if (m_failed)
        return {};
    // This check must come before the read, because buf holds only kMaxRawText bytes.
    if (length < 0 || length > kMaxRawText) {
        // A damaged length: refuse it rather than read a record's worth of
        // neighbouring data as one text.
        m_pos = start;
        Fail();
        return {};
    }
    char buf[kMaxRawText];
    if (!ReadBytes(buf, static_cast<std::size_t>(length))) {
        m_pos = start;
        return {};
    }
    return GbkToUtf8(std::string_view(buf, static_cast<std::size_t>(length)));
}

void RawWriter::WriteInt32(std::int32_t value) {
    StoreLe(m_bytes, static_cast<std::uint32_t>(value), 4);
}

void RawWriter::WriteDouble(double value) {
    StoreLe(m_bytes, std::bit_cast<std::uint64_t>(value), 8);
}

void RawWriter::WriteString(std::string_view utf8) {
    std::string gbk = Utf8ToGbk(utf8);
    // When the GBK form is over the cap, the UTF-8 is cut to fit within kMaxRawText GBK bytes and
    // converted again, so ReadString always accepts the written length.
    if (gbk.size() > static_cast<std::size_t>(kMaxRawText))
        gbk = Utf8ToGbk(CutToGbkBytes(utf8, kMaxRawText));
    WriteInt32(static_cast<std::int32_t>(gbk.size()));
    m_bytes += gbk;
}

void RawWriter::WriteBytes(const void* data, std::size_t count) {
    m_bytes.append(static_cast<const char*>(data), count);
}

bool RawWriter::SaveTo(const std::string& path, std::string* error) const {
    return SafeSave(path, m_bytes.data(), m_bytes.size(), error);
}

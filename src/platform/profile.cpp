#include "platform/profile.h"

#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safe_save.h"
#include "platform/text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Well-formed UTF-8 holding at least one character beyond ASCII. GBK texts of
// Chinese words practically never pass: their trail bytes are rarely 80-BF
// after a valid lead.
bool IsMultibyteUtf8(std::string_view s) {
    bool multibyte = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) { extra = 1; cp = b & 0x1Fu; }
        else if (b >= 0xE0 && b <= 0xEF) { extra = 2; cp = b & 0x0Fu; }
        else if (b >= 0xF0 && b <= 0xF4) { extra = 3; cp = b & 0x07u; }
        else return false;
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (t & 0x3Fu);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multibyte = true;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return multibyte;
}

// No settings file is anywhere near this long; a larger one is refused.
constexpr std::size_t kMaxProfileBytes = std::size_t(16) << 20;

// The file as lines of UTF-8 text, with what is needed to write it back alike.
struct IniFile {
    FileReadStatus status = FileReadStatus::Missing;
    std::string name;  // the file as found, for messages
    bool exists = false;
    bool utf8 = false;
    bool bom = false;
    std::string newline = "\r\n";
    bool endsWithNewline = true;
    std::vector<std::string> lines;
};

IniFile Load(const std::string& path) {
    IniFile ini;
    ini.name = ResolvePathForWrite(path);
    // A folder, FIFO or device in the file's place gives no values, without
    // blocking; it is never taken for a missing file, so nothing overwrites it.
    std::string bytes;
    ini.status = ReadRegularFile(ini.name, bytes, kMaxProfileBytes);
    if (ini.status != FileReadStatus::Read)
        return ini;
    ini.exists = true;
    std::string text;
    if (bytes.starts_with(kUtf8Bom)) {
        ini.utf8 = true;
        ini.bom = true;
        text = bytes.substr(kUtf8Bom.size());
    } else if (IsMultibyteUtf8(bytes)) {
        // Saved back by a desktop editor as UTF-8 without a byte-order mark.
        ini.utf8 = true;
        text = bytes;
    } else {
        text = GbkToUtf8(bytes);
    }
    const std::size_t firstNewline = text.find('\n');
    if (firstNewline != std::string::npos && (firstNewline == 0 || text[firstNewline - 1] != '\r'))
        ini.newline = "\n";
    ini.endsWithNewline = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos)
        line = line.substr(0, close);
    return Trim(line);
}

// The key and raw value of a "key=value" line; none for comments and other lines.
bool SplitKeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return false;
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return false;
    *key = Trim(trimmed.substr(0, eq));
    *value = Trim(trimmed.substr(eq + 1));
    return true;
}

bool SameName(std::string_view a, std::string_view b) { return SameNameNoCase(std::string(a), std::string(b)); }

// Index of the "[section]" line, or lines.size().
std::size_t FindSection(const IniFile& ini, const std::string& section) {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const auto name = SectionName(ini.lines[i]);
        if (name && SameName(*name, wanted))
            return i;
    }
    return ini.lines.size();
}

// One past the last line that belongs to the section starting at index head.
std::size_t SectionEnd(const IniFile& ini, std::size_t head) {
    std::size_t i = head + 1;
    while (i < ini.lines.size() && !SectionName(ini.lines[i]))
        ++i;
    return i;
}

std::optional<std::string> FindValue(const IniFile& ini, const std::string& section,
                                     const std::string& key) {
    const std::size_t head = FindSection(ini, section);
    if (head == ini.lines.size())
        return std::nullopt;
    const std::string_view wanted = Trim(key);
    const std::size_t end = SectionEnd(ini, head);
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (SplitKeyLine(ini.lines[i], &k, &v) && SameName(k, wanted)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path,
                                    std::size_t maxBytes) {
    const IniFile ini = Load(path);
    std::optional<std::string> value = FindValue(ini, section, key);
    if (!value) {
        std::string_view def = defaultValue;
        while (!def.empty() && def.back() == ' ')
            def.remove_suffix(1);
        value = std::string(def);
    }
    if (maxBytes != kProfileNoLimit && GbkLength(*value) > maxBytes)
        return CutToGbkBytes(*value, maxBytes);
    return *value;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    const std::optional<std::string> value = FindValue(Load(path), section, key);
    if (!value || value->empty())
        return defaultValue;
    std::string_view s = *value;
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // 32-bit arithmetic that wraps, as the system's own conversion does.
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

std::string ProfileFileProblem(const std::string& path) {
    const IniFile ini = Load(path);
    if (ini.status == FileReadStatus::Read || ini.status == FileReadStatus::Missing)
        return {};
    return FileReadMessage(ini.status, ini.name);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error) {
    IniFile ini = Load(path);
    if (ini.status != FileReadStatus::Read && ini.status != FileReadStatus::Missing) {
        // Something stands there that was not read whole: writing would lose it.
        if (error)
            *error = FileReadMessage(ini.status, ini.name);
        return false;
    }
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    const std::string newLine = std::string(keyName) + "=" + value;

    std::size_t head = FindSection(ini, section);
    if (head == ini.lines.size()) {
        // A new section goes at the end, after a blank line when the file has text.
        while (!ini.lines.empty() && Trim(ini.lines.back()).empty())
            ini.lines.pop_back();
        if (!ini.lines.empty())
            ini.lines.emplace_back();
        ini.lines.push_back("[" + std::string(sectionName) + "]");
        ini.lines.push_back(newLine);
    } else {
        const std::size_t end = SectionEnd(ini, head);
        std::size_t found = end;
        std::size_t lastFilled = head;
        for (std::size_t i = head + 1; i < end; ++i) {
            std::string_view k, v;
            if (SplitKeyLine(ini.lines[i], &k, &v) && SameName(k, keyName)) {
                found = i;
                break;
            }
            if (!Trim(ini.lines[i]).empty())
                lastFilled = i;
        }
        if (found != end) {
            // Keep the key as the file spells it.
            std::string_view k, v;
            SplitKeyLine(ini.lines[found], &k, &v);
            // A key that holds the value already leaves the file untouched.
            if (v == value)
                return true;
            ini.lines[found] = std::string(k) + "=" + value;
        } else {
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, newLine);
        }
    }

    std::string text;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        text += ini.lines[i];
        if (i + 1 < ini.lines.size() || ini.endsWithNewline || !ini.exists)
            text += ini.newline;
    }
    std::string bytes;
    if (ini.utf8) {
        if (ini.bom) bytes.assign(kUtf8Bom);
        bytes += text;
    } else {
        bytes = Utf8ToGbk(text);
    }
    return SafeSave(path, bytes, error);
}

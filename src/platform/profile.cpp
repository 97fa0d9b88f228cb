#include "platform/profile.h"

#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <algorithm>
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

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

// A section or key name trimmed of blanks and of the ideographic space a
// Chinese input method types ("列2　=220").
std::string_view TrimName(std::string_view s) {
    for (;;) {
        s = Trim(s);
        if (s.starts_with(kIdeographicSpace))
            s.remove_prefix(kIdeographicSpace.size());
        else if (s.ends_with(kIdeographicSpace))
            s.remove_suffix(kIdeographicSpace.size());
        else
            return s;
    }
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

// A write changes a file's times by at least the clock's tick (a few
// milliseconds, two seconds on FAT); a file untouched for this long before it
// was read cannot have been written again with times that look the same. A
// file system that keeps parts of a second (its times are seldom whole
// seconds) ticks in milliseconds, so a tenth of a second is ample there.
constexpr std::int64_t kSettledNs = 2'000'000'000;
constexpr std::int64_t kFineSettledNs = 100'000'000;

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

std::int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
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

// The file's bytes as found under its name, whatever the case of the name.
struct RawIni {
    std::string name;
    FileReadStatus status = FileReadStatus::Missing;
    FileReadDetail detail;
    std::string bytes;
};

RawIni ReadIni(const std::string& path) {
    RawIni raw;
    raw.name = ResolvePathForWrite(path);
    // A folder, FIFO or device in the file's place gives no values, without
    // blocking; it is never taken for a missing file, so nothing overwrites it.
    raw.status = ReadRegularFile(raw.name, raw.bytes, kMaxProfileBytes, &raw.detail);
    if (raw.status != FileReadStatus::Read)
        raw.bytes.clear();
    return raw;
}

// The file's text in UTF-8, and whether it was stored so (with the mark).
std::string DecodeIni(const std::string& bytes, bool* utf8, bool* bom) {
    *utf8 = *bom = false;
    if (bytes.starts_with(kUtf8Bom)) {
        *utf8 = *bom = true;
        return bytes.substr(kUtf8Bom.size());
    }
    if (IsMultibyteUtf8(bytes)) {
        // Saved back by a desktop editor as UTF-8 without a byte-order mark.
        *utf8 = true;
        return bytes;
    }
    return GbkToUtf8(bytes);
}

// Calls f(line, next) for each line of text, without its "\n" or "\r\n";
// `next` is where the following line starts.
template <class F>
void ForEachLine(std::string_view text, F f) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line, std::min(end + 1, text.size()));
        start = end + 1;
    }
}

IniFile Parse(const std::string& name, FileReadStatus status, const std::string& bytes) {
    IniFile ini;
    ini.name = name;
    ini.status = status;
    if (status != FileReadStatus::Read)
        return ini;
    ini.exists = true;
    const std::string text = DecodeIni(bytes, &ini.utf8, &ini.bom);
    const std::size_t firstNewline = text.find('\n');
    if (firstNewline != std::string::npos && (firstNewline == 0 || text[firstNewline - 1] != '\r'))
        ini.newline = "\n";
    ini.endsWithNewline = text.empty() || text.back() == '\n';
    ForEachLine(text, [&](std::string_view line, std::size_t) { ini.lines.emplace_back(line); });
    return ini;
}

IniFile Load(const std::string& path) {
    const RawIni raw = ReadIni(path);
    return Parse(raw.name, raw.status, raw.bytes);
}

// The brackets and the equals sign, also in the full-width forms an input
// method types ("［WN101］", "列2＝220").
constexpr std::string_view kFullOpen = "\xEF\xBC\xBB", kFullClose = "\xEF\xBC\xBD", kFullEquals = "\xEF\xBC\x9D";

bool OpensSection(std::string_view line) { return line.starts_with('[') || line.starts_with(kFullOpen); }

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimName(line);
    if (!OpensSection(line))
        return std::nullopt;
    line.remove_prefix(line.front() == '[' ? 1 : kFullOpen.size());
    const std::size_t close = std::min(line.find(']'), line.find(kFullClose));
    if (close != std::string_view::npos)
        line = line.substr(0, close);
    return TrimName(line);
}

// The key and raw value of a "key=value" line; none for comments and other lines.
bool SplitKeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::string_view trimmed = TrimName(line);
    if (trimmed.empty() || trimmed.front() == ';' || OpensSection(trimmed))
        return false;
    const std::size_t ascii = trimmed.find('='), full = trimmed.find(kFullEquals);
    const std::size_t eq = std::min(ascii, full);
    if (eq == std::string_view::npos)
        return false;
    *key = TrimName(trimmed.substr(0, eq));
    *value = Trim(trimmed.substr(eq + (eq == ascii ? 1 : kFullEquals.size())));
    return true;
}

std::string FoldedName(std::string_view name);

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// How closely a "[section]" or "key=value" line names what is asked for,
// once full-width forms are folded: 2 when it is written as the program
// writes it (ASCII blanks, brackets and equals sign, the name as asked but
// for the case of ASCII letters: the line the profile functions always
// found), 1 when only an input method's ideographic spaces stand around the
// name as asked, 0 otherwise. Of the lines naming one section or key, the
// first of the highest likeness holds, so a line an input method spelt
// otherwise never outranks one written as the program writes it.
int Likeness(std::string_view line, std::string_view name, std::string_view asked) {
    asked = TrimName(asked);
    const std::string_view text = Trim(line);
    std::string_view plain;
    bool delimited = false;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        delimited = close != std::string_view::npos;
        if (delimited)
            plain = Trim(text.substr(1, close - 1));
    } else {
        const std::size_t eq = text.find('=');
        delimited = eq != std::string_view::npos;
        if (delimited)
            plain = Trim(text.substr(0, eq));
    }
    if (delimited && SameLetters(plain, asked))
        return 2;
    return SameLetters(TrimName(name), asked) ? 1 : 0;
}

// The index of the line that holds among `count` lines naming one section
// or key: line(i) gives the i-th line's text and name as written.
template <class LineAt>
std::size_t HoldingIndex(std::size_t count, LineAt line, std::string_view asked) {
    std::size_t best = 0;
    int likeness = -1;
    for (std::size_t i = 0; i < count && likeness < 2; ++i) {
        const auto [text, name] = line(i);
        const int l = Likeness(text, name, asked);
        if (l > likeness) {
            best = i;
            likeness = l;
        }
    }
    return best;
}

bool SameName(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

// Index of the "[section]" line that holds, or lines.size().
std::size_t FindSection(const IniFile& ini, const std::string& section) {
    std::vector<std::size_t> heads;
    for (std::size_t i = 0; i < ini.lines.size(); ++i)
        if (const auto name = SectionName(ini.lines[i]); name && SameName(*name, section))
            heads.push_back(i);
    if (heads.empty())
        return ini.lines.size();
    return heads[HoldingIndex(
        heads.size(),
        [&](std::size_t i) {
            const std::string_view line = ini.lines[heads[i]];
            return std::pair{line, *SectionName(line)};
        },
        section)];
}

// One past the last line that belongs to the section starting at index head.
std::size_t SectionEnd(const IniFile& ini, std::size_t head) {
    std::size_t i = head + 1;
    while (i < ini.lines.size() && !SectionName(ini.lines[i]))
        ++i;
    return i;
}

// A value without one pair of enclosing quotes.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// A name with the full-width letters and digits of an input method in their
// ASCII forms (as AsciiForms reads them in a figure or a value), the case
// kept; every other character stays as written.
std::string AsciiName(std::string_view name) {
    const std::string_view trimmed = TrimName(name);
    std::string ascii;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(trimmed, pos);
        const char form = c >= 0x80 ? AsciiFormOf(c) : 0;
        if ((form >= '0' && form <= '9') || (form >= 'A' && form <= 'Z') || (form >= 'a' && form <= 'z'))
            ascii.push_back(form);
        else
            ascii.append(trimmed.substr(start, pos - start));
    }
    return ascii;
}

// A section or key name as looked up: trimmed, letters and digits typed in
// their full-width forms (a Chinese input method's "列２", "ＷＮ１０１") read as
// ASCII, ASCII letters in lower case.
std::string FoldedName(std::string_view name) {
    std::string folded = AsciiName(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The number at the start of a value as the system's own conversion reads it.
int LeadingInt(std::string_view s) {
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

// Sets key in section, adding the section at the end or the key after the
// section's last filled line where missing. False when the key held the value
// already, so nothing changed.
bool SetKey(IniFile& ini, const std::string& section, const std::string& key, const std::string& value,
            bool onlyWhereMissing = false) {
    const std::string_view sectionName = TrimName(section);
    const std::string_view keyName = TrimName(key);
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
        return true;
    }
    const std::size_t end = SectionEnd(ini, head);
    std::vector<std::size_t> named;
    std::size_t lastFilled = head;
    for (std::size_t i = head + 1; i < end; ++i) {
        std::string_view k, v;
        if (SplitKeyLine(ini.lines[i], &k, &v) && SameName(k, keyName))
            named.push_back(i);
        if (!Trim(ini.lines[i]).empty())
            lastFilled = i;
    }
    // The line the readers take is the one written.
    std::size_t found = end;
    if (!named.empty())
        found = named[HoldingIndex(
            named.size(),
            [&](std::size_t i) {
                std::string_view k, v;
                SplitKeyLine(ini.lines[named[i]], &k, &v);
                return std::pair{std::string_view(ini.lines[named[i]]), k};
            },
            keyName)];
    if (found != end && onlyWhereMissing)
        return false;
    if (found != end) {
        // Keep the key as the file spells it.
        std::string_view k, v;
        SplitKeyLine(ini.lines[found], &k, &v);
        if (v == value)
            return false;
        ini.lines[found] = std::string(k) + "=" + value;
    } else {
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, newLine);
    }
    return true;
}

}  // namespace

CProfileFile::CProfileFile(const std::string& path)
    : CProfileFile([&] {
          RawIni raw = ReadIni(path);
          return CProfileFile(path, std::move(raw.name), raw.status, std::move(raw.bytes), raw.detail);
      }())
{
}

CProfileFile::CProfileFile(const std::string& path, std::string name, FileReadStatus status, std::string bytes,
                           FileReadDetail detail)
    : m_path(path), m_name(std::move(name)), m_status(status), m_bytes(std::move(bytes))
{
    if (m_status != FileReadStatus::Read && m_status != FileReadStatus::Missing) {
        m_problem = FileReadMessage(m_status, m_name);
        m_reason = FileReadReason(m_status, detail);
    }
    if (m_status != FileReadStatus::Read)
        return;
    bool utf8 = false, bom = false;
    m_text = DecodeIni(m_bytes, &utf8, &bom);
    // Only where each section's lines lie: its keys are taken when first asked
    // for, so sections nobody reads cost nothing.
    SectionLines* open = nullptr;
    std::size_t lineStart = 0, number = 0;
    ForEachLine(m_text, [&](std::string_view line, std::size_t next) {
        ++number;
        if (const auto name = SectionName(line)) {
            if (open)
                open->end = lineStart;
            auto& sections = m_sections[FoldedName(*name)];
            sections.push_back({next, next, {number, std::string(line)}, std::string(*name)});
            open = &sections.back();
        }
        lineStart = next;
    });
    if (open)
        open->end = m_text.size();
}

const CProfileFile::SectionLines* CProfileFile::HoldingSection(const std::string& section, const Keys** keys) const {
    const std::string folded = FoldedName(section);
    const auto found = m_sections.find(folded);
    if (found == m_sections.end())
        return nullptr;
    const std::size_t index = HoldingIndex(
        found->second.size(),
        [&](std::size_t i) {
            const SectionLines& s = found->second[i];
            return std::pair{std::string_view(s.heading.text), std::string_view(s.name)};
        },
        section);
    const SectionLines& lines = found->second[index];
    if (keys) {
        auto [cached, fresh] = m_keys.try_emplace(folded + '\n' + std::to_string(index));
        if (fresh) {
            const std::string_view body = std::string_view(m_text).substr(lines.begin, lines.end - lines.begin);
            std::size_t number = lines.heading.number;
            ForEachLine(body, [&](std::string_view line, std::size_t) {
                ++number;
                std::string_view k, v;
                if (SplitKeyLine(line, &k, &v))
                    cached->second[FoldedName(k)].push_back({{number, std::string(line)}, std::string(k),
                                                             std::string(Unquote(v))});
            });
        }
        *keys = &cached->second;
    }
    return &lines;
}

namespace {

// Of the lines naming one key, the one that holds.
template <class Line>
std::size_t HoldingLine(const std::vector<Line>& lines, const std::string& asked) {
    return HoldingIndex(
        lines.size(),
        [&](std::size_t i) {
            const Line& l = lines[i];
            if constexpr (requires { l.heading; })
                return std::pair{std::string_view(l.heading.text), std::string_view(l.name)};
            else
                return std::pair{std::string_view(l.line.text), std::string_view(l.name)};
        },
        asked);
}

template <class Line>
std::optional<ProfileClash> ClashOf(const std::vector<Line>& lines, const std::string& asked,
                                    ProfileLine Line::*line) {
    if (lines.size() < 2)
        return std::nullopt;
    const std::size_t holding = HoldingLine(lines, asked);
    ProfileClash clash;
    clash.used = lines[holding].*line;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != holding)
            clash.others.push_back(lines[i].*line);
    return clash;
}

}  // namespace

const std::string* CProfileFile::FindInFile(const std::string& section, const std::string& key) const {
    const Keys* keys = nullptr;
    if (!HoldingSection(section, &keys))
        return nullptr;
    const auto value = keys->find(FoldedName(key));
    if (value == keys->end())
        return nullptr;
    return &value->second[HoldingLine(value->second, key)].value;
}

const std::string* CProfileFile::Find(const std::string& section, const std::string& key) const {
    if (const std::string* value = FindInFile(section, key))
        return value;
    // A missing file, section or key reads as installed, where it is; so
    // does every key of a file that could not be read.
    return m_installed ? m_installed->Find(section, key) : nullptr;
}

bool CProfileFile::KeyFromInstalled(const std::string& section, const std::string& key) const {
    return !FindInFile(section, key) && Find(section, key);
}

std::optional<ProfileClash> CProfileFile::SectionClash(const std::string& section) const {
    const auto found = m_sections.find(FoldedName(section));
    if (found == m_sections.end())
        return std::nullopt;
    return ClashOf(found->second, section, &SectionLines::heading);
}

std::optional<ProfileClash> CProfileFile::KeyClash(const std::string& section, const std::string& key) const {
    const Keys* keys = nullptr;
    if (!HoldingSection(section, &keys))
        return std::nullopt;
    const auto value = keys->find(FoldedName(key));
    if (value == keys->end())
        return std::nullopt;
    return ClashOf(value->second, key, &KeyLine::line);
}

std::vector<ProfileClash> CProfileFile::KeyClashes(const std::string& section) const {
    std::vector<ProfileClash> clashes;
    const Keys* keys = nullptr;
    if (!HoldingSection(section, &keys))
        return clashes;
    for (const auto& [folded, lines] : *keys)
        // Asked for as the first line writes it: the line spelt in ASCII
        // holds, as it does for whoever asks in ASCII.
        if (auto clash = ClashOf(lines, AsciiName(lines.front().name), &KeyLine::line))
            clashes.push_back(std::move(*clash));
    std::sort(clashes.begin(), clashes.end(),
              [](const ProfileClash& a, const ProfileClash& b) { return a.used.number < b.used.number; });
    return clashes;
}

std::shared_ptr<const CProfileFile> CProfileFile::FromText(const std::string& path, const std::string& text) {
    return std::shared_ptr<const CProfileFile>(
        new CProfileFile(path, path, FileReadStatus::Read, std::string(kUtf8Bom) + text));
}

std::shared_ptr<const CProfileFile> CProfileFile::OverInstalled(std::shared_ptr<const CProfileFile> installed) const {
    auto reading = std::make_shared<CProfileFile>(*this);
    reading->m_installed = std::move(installed);
    return reading;
}

bool CProfileFile::SectionFromInstalled(const std::string& section) const {
    return m_installed && m_status == FileReadStatus::Read && !HoldingSection(section, nullptr) &&
           m_installed->HoldingSection(section, nullptr);
}

CProfileFile::Stamp CProfileFile::StampOf(const std::string& name) {
    Stamp stamp;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    return stamp;
}

std::shared_ptr<const CProfileFile> CProfileFile::Refresh(std::shared_ptr<const CProfileFile> previous,
                                                         const std::string& path) {
    // The stamp is taken before the bytes are read: a write after it shows in
    // the next stamp.
    const std::int64_t now = NowNs();
    const Stamp stamp = StampOf(ResolvePathForWrite(path));
    const bool fine = stamp.modified % 1'000'000'000 != 0 && stamp.changed % 1'000'000'000 != 0;
    const bool settled =
        !stamp.exists || now - std::max(stamp.modified, stamp.changed) > (fine ? kFineSettledNs : kSettledNs);
    const bool samePlace = previous && previous->m_path == path && previous->m_name == ResolvePathForWrite(path);
    if (samePlace && previous->m_settled && previous->m_stamp == stamp)
        return previous;
    RawIni raw = ReadIni(path);
    if (samePlace && previous->m_status == raw.status && previous->m_bytes == raw.bytes) {
        previous->m_stamp = stamp;
        previous->m_settled = settled;
        return previous;
    }
    std::shared_ptr<CProfileFile> fresh(
        new CProfileFile(path, std::move(raw.name), raw.status, std::move(raw.bytes), raw.detail));
    if (previous)
        fresh->m_installed = previous->m_installed;
    fresh->m_stamp = stamp;
    fresh->m_settled = settled;
    return fresh;
}

std::string CProfileFile::GetString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t maxBytes) const {
    std::string value;
    if (const std::string* found = Find(section, key)) {
        value = *found;
    } else {
        std::string_view def = defaultValue;
        while (!def.empty() && def.back() == ' ')
            def.remove_suffix(1);
        value = std::string(def);
    }
    if (maxBytes != kProfileNoLimit && GbkLength(value) > maxBytes)
        return CutToGbkBytes(value, maxBytes);
    return value;
}

int CProfileFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    const std::string* value = Find(section, key);
    return !value || value->empty() ? defaultValue : LeadingInt(*value);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path,
                                    std::size_t maxBytes) {
    return CProfileFile(path).GetString(section, key, defaultValue, maxBytes);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    return CProfileFile(path).GetInt(section, key, defaultValue);
}

std::string ProfileFileProblem(const std::string& path) {
    const RawIni raw = ReadIni(path);
    if (raw.status == FileReadStatus::Read || raw.status == FileReadStatus::Missing)
        return {};
    return FileReadMessage(raw.status, raw.name);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error) {
    return WritePrivateProfileStrings(section, {{key, value}}, path, error);
}

bool WritePrivateProfileStrings(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values,
                                const std::string& path, std::string* error) {
    std::vector<ProfileRow> rows;
    for (const auto& [key, value] : values)
        rows.push_back({section, key, value});
    return WritePrivateProfileRows(rows, path, error);
}

bool WritePrivateProfileRows(const std::vector<ProfileRow>& rows, const std::string& path, std::string* error) {
    IniFile ini = Load(path);
    if (ini.status != FileReadStatus::Read && ini.status != FileReadStatus::Missing) {
        // Something stands there that was not read whole: writing would lose it.
        if (error)
            *error = FileReadMessage(ini.status, ini.name);
        return false;
    }
    // Keys that hold their values already leave the file untouched.
    bool changed = false;
    for (const ProfileRow& row : rows)
        changed = SetKey(ini, row.section, row.key, row.value, row.onlyWhereMissing) || changed;
    if (!changed)
        return true;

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

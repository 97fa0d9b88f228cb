#include "model/tips.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Longest prefix of at most maxBytes bytes that does not split a two-byte GBK
// character.
std::size_t GbkCut(const std::string& bytes, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool pair = b >= 0x81 && b <= 0xFE && i + 1 < bytes.size();
        const std::size_t step = pair ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

bool SkippedLine(const std::string& line)
{
    if (line.empty()) return true;
    const char c = line.front();
    return c == '\t' || c == ' ' || c == ';';
}

}  // namespace

std::string TipFileTimeStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // The time the file last changed as a file (replaced, renamed into place),
    // not its contents' own date, so a replaced tip file restarts at its top.
    const std::time_t t = st.st_ctime;
    std::tm tm {};
    if (!::localtime_r(&t, &tm)) return {};
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    std::string day = std::to_string(tm.tm_mday);
    if (day.size() < 2) day = " " + day;
    return std::string(kDays[tm.tm_wday % 7]) + " " + kMonths[tm.tm_mon % 12] + " " + day + " " +
           two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec) + " " +
           std::to_string(tm.tm_year + 1900);
}

bool TipReader::Open(const std::string& path)
{
    m_open = false;
    m_bytes.clear();
    m_pos = 0;
    m_status = ReadRegularFile(path, m_bytes, kMaxTipFileBytes);
    m_open = m_status == FileReadStatus::Read;
    return m_open;
}

bool TipReader::Seek(std::int64_t pos)
{
    if (!m_open || pos < 0) return false;
    // A position past the end is reached like any other; the next read finds the
    // end there and starts again at the top.
    m_pos = static_cast<std::size_t>(std::min<std::int64_t>(pos, std::int64_t(m_bytes.size())));
    return true;
}

bool TipReader::ReadLine(std::string* line)
{
    if (m_pos >= m_bytes.size()) return false;
    std::size_t end = m_bytes.find('\n', m_pos);
    std::size_t next = end == std::string::npos ? m_bytes.size() : end + 1;
    if (end == std::string::npos) end = m_bytes.size();
    if (end > m_pos && m_bytes[end - 1] == '\r') --end;
    std::string text = m_bytes.substr(m_pos, end - m_pos);
    if (text.size() > kMaxTipBytes) {
        // The rest of a long line is read as the following tip.
        const std::size_t cut = GbkCut(text, kMaxTipBytes);
        text.resize(cut);
        next = m_pos + cut;
    }
    m_pos = next;
    *line = std::move(text);
    return true;
}

std::optional<std::string> TipReader::Next()
{
    if (!m_open) return std::nullopt;
    bool wrapped = false;
    std::string line;
    for (;;) {
        if (!ReadLine(&line)) {
            // A second end of the file in one search: every line was read once
            // and none can be shown.
            if (wrapped) return std::nullopt;
            wrapped = true;
            m_pos = 0;
            continue;
        }
        if (!SkippedLine(line)) return GbkToUtf8(line);
    }
}

TipOfDay::TipOfDay(const std::string& folder, TipProfile& profile) : m_profile(profile)
{
    m_bStartup = m_profile.startUp == 0;
    std::int64_t pos = m_profile.filePos;
    const std::string path = FindFileNoCase(folder, kTipFileName);
    if (path.empty() || !m_reader.Open(path)) {
        m_strTip = kTipFileMissingText;
        // Something stands there that is no tip file: said once, by its name.
        if (!path.empty() && m_reader.Status() != FileReadStatus::Missing)
            m_strError = FileReadMessage(m_reader.Status(), path.substr(path.find_last_of('/') + 1));
        return;
    }
    const std::string stamp = TipFileTimeStamp(path);
    if (stamp != m_profile.timeStamp) {
        m_profile.timeStamp = stamp;
        pos = 0;
    }
    if (!m_reader.Seek(pos)) {
        m_strError = kTipFileReadFailedText;
        return;
    }
    GetNextTipString();
}

TipOfDay::~TipOfDay()
{
    if (m_reader.IsOpen()) m_profile.filePos = m_reader.Position();
}

void TipOfDay::GetNextTipString()
{
    m_strTip = m_reader.Next().value_or(std::string());
}

void TipOfDay::NextTip()
{
    if (m_reader.IsOpen()) GetNextTipString();
}

void TipOfDay::Close(bool showAtStartup)
{
    m_bStartup = showAtStartup;
    m_profile.startUp = showAtStartup ? 0 : 1;
}

// Tip of the day without its window: reading tips one at a time from the tip
// file WNTips.txt, remembering where the next one starts, and starting again at
// the first tip when the file has been replaced.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_read.h"

inline constexpr const char* kTipFileName = "WNTips.txt";
inline constexpr const char* kTipFileMissingText = "提示文件wntips.txt不存在,请岚澈开发组联系!";
inline constexpr const char* kTipFileReadFailedText = "读取wntips.txt文件失败!";
inline constexpr const char* kTipQuestionText = "你知道吗?";

// The tip values of the profile (section "Tip").
struct TipProfile {
    std::int64_t startUp = 0;  // "StartUp": 0 shows the tips at start-up
    std::int64_t filePos = 0;  // "FilePos": where the next tip is looked for
    std::string timeStamp;     // "TimeStamp": the tip file's time stamp at the last reset
};

// The tip file's time stamp as it is kept in the profile: the time of its last
// replacement, in the C library's time text ("Wed Jun 30 21:49:08 1993").
std::string TipFileTimeStamp(const std::string& path);

// One tip file, read line by line from a byte position. Every line is a tip; a
// line that begins with a tab, a blank or ";" and an empty line are skipped. A
// line longer than 999 bytes gives its first 999 bytes (cut on a character
// boundary) as one tip and the rest as the next. Lines may end in LF or CRLF.
class TipReader {
public:
    static constexpr std::size_t kMaxTipBytes = 999;

    // No tip file is anywhere near this long; a larger one is refused.
    static constexpr std::size_t kMaxTipFileBytes = std::size_t(16) << 20;

    // Reads the whole file; false when it cannot be read whole. A folder, FIFO
    // or device in its place is refused without blocking.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_open; }
    // How the last Open went.
    FileReadStatus Status() const { return m_status; }

    // Moves to a byte position; false for a position no file has (negative).
    bool Seek(std::int64_t pos);
    std::int64_t Position() const { return static_cast<std::int64_t>(m_pos); }

    // The next tip (UTF-8, without its line end), going back to the start of the
    // file after the last line; nullopt when the file holds no line that can be
    // shown.
    std::optional<std::string> Next();

private:
    // The next line's bytes without its line end; false at the end of the file.
    bool ReadLine(std::string* line);

    bool m_open = false;
    FileReadStatus m_status = FileReadStatus::Missing;
    std::string m_bytes;
    std::size_t m_pos = 0;
};

// What the tip dialog holds and does, apart from drawing: built with the
// profile values, it opens the tip file and reads the first tip to show; it
// writes the profile back as the dialog's life ends.
class TipOfDay {
public:
    // `folder` is the start-up folder, where the tip file is looked for.
    TipOfDay(const std::string& folder, TipProfile& profile);
    ~TipOfDay();
    TipOfDay(const TipOfDay&) = delete;
    TipOfDay& operator=(const TipOfDay&) = delete;

    bool m_bStartup = true;  // "启动显示该窗口"
    std::string m_strTip;    // the tip shown
    // A message to show once (the stored position could not be reached, or
    // something that is no file stands in the tip file's place).
    std::string m_strError;

    bool HasFile() const { return m_reader.IsOpen(); }
    // 下页.
    void NextTip();
    // 退出: stores whether the tips show at start-up.
    void Close(bool showAtStartup);

private:
    void GetNextTipString();

    TipProfile& m_profile;
    TipReader m_reader;
};

// Private-profile ini files ("[section]" lines and "key=value" lines) read and
// written the way the Windows profile functions do it. The files hold GBK; a
// file that starts with a UTF-8 byte-order mark, or that is well-formed UTF-8
// with characters beyond ASCII, is read as UTF-8 and written back the same way
// (with or without the mark), so an ini saved by a desktop editor keeps working.
// Section and key names compare without regard to ASCII letter case, with the
// letters, digits, brackets, equals sign and ideographic space a Chinese input
// method types read as their ASCII forms ("［ＷＮ１０１］", "列２　＝220"); of
// two lines that so name one section or key, the one written as the program
// writes it holds (ASCII brackets or equals sign around the name as asked),
// else the one whose name is as asked but for an input method's spaces, else
// the first. Values are trimmed of blanks and of one pair of
// enclosing quotes; lines starting with ';' are comments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_read.h"

inline constexpr std::size_t kProfileNoLimit = std::numeric_limits<std::size_t>::max();

// The value of key in section, or defaultValue (without trailing blanks) when
// the file, the section or the key is missing. The result holds at most
// maxBytes GBK bytes, cut on a character boundary.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path,
                                    std::size_t maxBytes = kProfileNoLimit);

// The number at the start of the value (blanks, an optional sign, decimal
// digits); a value without digits gives 0, a missing or empty value gives
// defaultValue.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// Why the file at path gives no values although something stands there (a
// folder, a FIFO, a file too large or unreadable), naming it; empty when the
// file was read or is missing. Such a file is never written.
std::string ProfileFileProblem(const std::string& path);

// A line of a profile file: its number, counted from 1, and its text.
struct ProfileLine {
    std::size_t number = 0;
    std::string text;
};

// A section or key written on more than one line once full-width forms and
// case are folded: the line that holds and the others.
struct ProfileClash {
    ProfileLine used;
    std::vector<ProfileLine> others;
};

// One reading of a profile file: every value it holds, looked up by section
// and key without reading the file again. The functions above read the file
// afresh at each call; whoever takes many keys at once reads it here once.
class CProfileFile {
public:
    // No file: every key is missing.
    CProfileFile() = default;
    explicit CProfileFile(const std::string& path);

    // The reading of `path` as it stands: `previous` itself when the file
    // still holds the same bytes, otherwise a new reading. A file that had
    // not changed for a while when it was read is known unchanged by its
    // length and times alone; a fresher one is read again and compared.
    static std::shared_ptr<const CProfileFile> Refresh(std::shared_ptr<const CProfileFile> previous,
                                                       const std::string& path);

    const std::string& Path() const { return m_path; }
    // As GetPrivateProfileString, GetPrivateProfileInt and ProfileFileProblem.
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t maxBytes = kProfileNoLimit) const;
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    std::string Problem() const { return m_problem; }
    // Why the file gives no values of its own, in words that follow its name
    // ("是一个文件夹,不是文件"); empty where Problem is.
    const std::string& ProblemReason() const { return m_reason; }
    // The value as the file holds it (trimmed, one pair of quotes gone);
    // null when the section or the key is missing.
    const std::string* Find(const std::string& section, const std::string& key) const;

    // The lines of the section's heading and of its key, where either is
    // written more than once (see above); none otherwise.
    std::optional<ProfileClash> SectionClash(const std::string& section) const;
    std::optional<ProfileClash> KeyClash(const std::string& section, const std::string& key) const;
    // Every key of the section written more than once, in the file's order.
    std::vector<ProfileClash> KeyClashes(const std::string& section) const;

    // A reading of `text` (UTF-8) for the file at path, as if the file held it.
    static std::shared_ptr<const CProfileFile> FromText(const std::string& path, const std::string& text);
    // This reading with `installed` giving what the file lacks: every section
    // while the file is missing or cannot be read (Problem says why), a
    // missing section's keys and a section's missing keys while it was read.
    // A later Refresh keeps it.
    std::shared_ptr<const CProfileFile> OverInstalled(std::shared_ptr<const CProfileFile> installed) const;
    // The file was missing; its values are the installed reading's.
    bool FileFromInstalled() const { return m_installed && m_status == FileReadStatus::Missing; }
    // Something stands at the path that could not be read (Problem); its
    // values are the installed reading's. Such a file is never written.
    bool UnreadFromInstalled() const { return m_installed && !m_problem.empty(); }
    // The section was missing from the file read; its values are the
    // installed reading's (the installed reading has it).
    bool SectionFromInstalled(const std::string& section) const;
    // The key was missing from the file read (or its section, or the file);
    // its value is the installed reading's.
    bool KeyFromInstalled(const std::string& section, const std::string& key) const;

private:
    // Who the file is, its length and when it last changed, as the file
    // system tells it (times in nanoseconds).
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modified = 0, changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::string& name);

    CProfileFile(const std::string& path, std::string name, FileReadStatus status, std::string bytes,
                 FileReadDetail detail = {});

    std::string m_path;
    std::string m_name;    // the file as found
    FileReadStatus m_status = FileReadStatus::Missing;
    std::string m_bytes;   // what was read, to tell a changed file
    std::string m_problem;
    std::string m_reason;  // the problem in words that follow the file's name
    // The file's stamp when it was last found to hold m_bytes, and whether it
    // had then been left alone long enough that any later write shows in it.
    // Kept up to date by Refresh, from the user-interface thread only.
    mutable Stamp m_stamp;
    mutable bool m_settled = false;
    // The text (UTF-8) and where the lines of each section lie.
    struct SectionLines {
        std::size_t begin = 0, end = 0;
        ProfileLine heading;
        std::string name;  // as written
    };
    struct KeyLine {
        ProfileLine line;
        std::string name;  // as written
        std::string value;
    };
    using Keys = std::unordered_map<std::string, std::vector<KeyLine>>;  // by folded key, in the file's order
    std::string m_text;
    std::unordered_map<std::string, std::vector<SectionLines>> m_sections;  // by folded name, in the file's order
    // The keys of the sections asked for so far, by folded name and place
    // among the sections of that name.
    mutable std::unordered_map<std::string, Keys> m_keys;
    std::shared_ptr<const CProfileFile> m_installed;

    // The value as the file itself holds it; null when missing there.
    const std::string* FindInFile(const std::string& section, const std::string& key) const;
    // The section of that name that holds, and its keys; null when missing.
    const SectionLines* HoldingSection(const std::string& section, const Keys** keys) const;
};

// A key to set in a section: to `value`, or only where the file lacks the
// key.
struct ProfileRow {
    std::string section, key, value;
    bool onlyWhereMissing = false;
};
// Sets every row at once (one reading and one save of the file), each as
// WritePrivateProfileString would, in their order.
bool WritePrivateProfileRows(const std::vector<ProfileRow>& rows, const std::string& path,
                             std::string* error = nullptr);

// Sets every key of `values` in section at once (one reading and one save of
// the file), each as WritePrivateProfileString would.
bool WritePrivateProfileStrings(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values,
                                const std::string& path, std::string* error = nullptr);

// Sets key in section to value, adding the section and the key where missing
// and keeping every other line of the file as it was. The file is replaced
// through the safe save; false when it cannot be written. A key that holds
// the value already leaves the file as it was, unwritten.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error = nullptr);

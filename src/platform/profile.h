// Private-profile ini files ("[section]" lines and "key=value" lines) read and
// written the way the Windows profile functions do it. The files hold GBK; a
// file that starts with a UTF-8 byte-order mark, or that is well-formed UTF-8
// with characters beyond ASCII, is read as UTF-8 and written back the same way
// (with or without the mark), so an ini saved by a desktop editor keeps working.
// Section and key names compare without regard to ASCII letter case; values are
// trimmed of blanks and of one pair of enclosing quotes; lines starting with ';'
// are comments.
#pragma once
#include <cstddef>
#include <limits>
#include <string>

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

// Sets key in section to value, adding the section and the key where missing
// and keeping every other line of the file as it was. The file is replaced
// through the safe save; false when it cannot be written. A key that holds
// the value already leaves the file as it was, unwritten.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error = nullptr);

// Journals of set saves written by hand, as someone who may write a folder
// could leave one there: the lines the saves write, with names in
// hexadecimal.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace planted {

inline std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// A file of a journal: its folder ("." for the journal's own), its target,
// temporary and old file ("" for none).
struct Entry {
    std::string folder, target, temp, backup;
};

inline std::string FileLines(const std::vector<Entry>& files)
{
    std::string text;
    for (const Entry& f : files)
        text += "file " + Hex(f.folder) + " " + Hex(f.target) + " " + Hex(f.temp) + " " +
                (f.backup.empty() ? std::string("-") : Hex(f.backup)) + "\n";
    return text;
}

// The whole journal of a set, naming the other folders' journals.
inline std::string WholeJournal(const std::vector<Entry>& files,
                                const std::vector<std::pair<std::string, std::string>>& others = {})
{
    std::string text = "KVSET1 C\n";
    for (const auto& [folder, name] : others) text += "journal " + Hex(folder) + " " + Hex(name) + "\n";
    return text + FileLines(files) + "end\n";
}

// Another folder's journal, pointing to the whole one.
inline std::string PointingJournal(const std::string& folder, const std::string& whole, const std::vector<Entry>& files)
{
    return "KVSET1 P\nwhole " + Hex(folder) + " " + Hex(whole) + "\n" + FileLines(files) + "end\n";
}

}  // namespace planted

/*
 * Reads the demo sources' tab-separated files: ReadTextLines loads a file whole and splits it into
 * lines, SplitCell cuts each line at tabs, and ReadTsv checks the first line that is not a comment
 * against the expected columns before it collects rows. Problems gathers the messages as
 * "name:line: what". ParseNumber and ParseInt accept only text that from_chars reads to its end.
 */
#include "tsv_reader.h"

#include <charconv>
#include <fstream>
#include <sstream>

void Problems::Add(const std::string& where, int line, const std::string& what)
{
    std::string text = where;
    // A line of 0 stands for the whole file, so the message has no number: "name: what".
    if (line > 0) text += ":" + std::to_string(line);
    m_list.push_back(text + ": " + what);
}

std::string Problems::Text() const
{
    std::string text;
    for (const auto& p : m_list) text += p + "\n";
    return text;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // The byte-order mark is dropped so it does not stick to the first header cell and fail the
    // column match.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A CRLF line end loses its '\r' here; a final '\n' adds no empty line, because the loop
        // stops once start reaches the size. Example: "a\r\nb\n" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

std::vector<std::string> SplitCell(const std::string& cell, char sep)
{
    std::vector<std::string> parts;
    if (cell.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = cell.find(sep, start);
        // At the last part end is npos, so end - start wraps around and substr takes the rest.
        // Example: "a\t\tb" gives "a", "" and "b".
        parts.push_back(cell.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

TsvTable ReadTsv(const std::string& dir, const std::string& name,
                 const std::vector<std::string>& columns, Problems& problems)
{
    TsvTable table;
    table.name = name;
    std::vector<std::string> lines;
    if (!ReadTextLines(dir + "/" + name, lines)) {
        problems.Add(name, 0, "cannot be read");
        return table;
    }
    bool haveHeader = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int lineNo = static_cast<int>(i) + 1;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells = SplitCell(line, '\t');
        if (!haveHeader) {
            if (cells != columns) {
                std::string expected;
                for (const auto& c : columns) expected += (expected.empty() ? "" : " ") + c;
                problems.Add(name, lineNo, "header must name the columns: " + expected);
                // A header that does not match ends the reading, so no row is read into the wrong
                // columns.
                return table;
            }
            haveHeader = true;
            continue;
        }
        if (cells.size() > columns.size()) {
            problems.Add(name, lineNo, "more cells than columns");
            continue;
        }
        // Missing trailing cells become empty strings, so every row holds exactly columns.size()
        // cells.
        cells.resize(columns.size());
        table.rows.push_back({lineNo, std::move(cells)});
    }
    if (!haveHeader) problems.Add(name, 0, "no header line");
    return table;
}

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    // The check on ptr refuses trailing text such as "12abc"; from_chars also refuses a leading
    // '+' or space and numbers out of range.
    return result.ec == std::errc() && result.ptr == last;
}

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

// Reading the demo sources: UTF-8 text files of tab-separated rows. Lines that
// start with '#' and empty lines are skipped; the first other line names the
// columns and must match what the reader expects, so a reordered column is
// caught instead of read into the wrong field. A row may leave trailing cells
// out (they read as empty) but may not hold more cells than the header.
#pragma once
#include <string>
#include <vector>

struct TsvRow {
    int line = 0;  // line number in the file, for messages
    std::vector<std::string> cells;
};

struct TsvTable {
    std::string name;  // file name, for messages
    std::vector<TsvRow> rows;
};

// Problems found while reading and checking the sources, each "file:line: what".
class Problems {
public:
    void Add(const std::string& where, int line, const std::string& what);
    bool Any() const { return !m_list.empty(); }
    // All problems, one per line.
    std::string Text() const;

private:
    std::vector<std::string> m_list;
};

// Reads dir/name; the header must equal `columns`. Problems go to `problems`;
// the result holds the rows that were read.
TsvTable ReadTsv(const std::string& dir, const std::string& name,
                 const std::vector<std::string>& columns, Problems& problems);

// Reads a plain UTF-8 text file into lines (without line ends); false when it
// cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// Splits a cell at every occurrence of sep; an empty cell gives no parts.
std::vector<std::string> SplitCell(const std::string& cell, char sep);

// A decimal number in the C locale; false when the text is not one whole number.
bool ParseNumber(const std::string& text, double& value);
bool ParseInt(const std::string& text, int& value);

// The bill guide of the bill item last clicked: its entry read from the
// bill-item library, and what the guide pane and the dialog bar show of it.
#pragma once
#include <string>
#include <vector>

class CQDO;
class SystemLibraries;

// Reads the guide record of the entry's code (set by the click together with
// the name) into the entry. A code the bill catalogue does not hold and a
// record that cannot be read whole alike leave the clicked code and name and
// clear the unit, the rule and both group lists.
void LoadGuideEntry(SystemLibraries& libs, CQDO& entry);

// What the guide shows of an entry: the tree (root, work contents, their
// quota codes), the feature list 1022 and the rule edit 1023.
struct GuideCodeRow {
    std::string code;  // the stored code, which a drop inserts
    std::string text;  // catalogue code and name, or the code alone
};
struct GuideContentRow {
    std::string text;
    std::vector<GuideCodeRow> codes;
};
struct GuideView {
    std::string rootText;
    std::vector<GuideContentRow> contents;
    std::vector<std::string> features;  // sorted as the list box keeps them
    std::string rule;
};
GuideView BuildGuideView(const CQDO& entry, const SystemLibraries& libs);

// Sorts texts as every list here that is kept sorted shows them (Chinese
// collation).
void SortChinese(std::vector<std::string>& texts);

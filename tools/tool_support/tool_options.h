// The command lines of the developer tools, read one way in every tool: an
// option is given at most once (a second value is refused, never silently
// taken over the first), an option that takes a value has one, and no
// argument is empty (what an unset variable gives), so a mistyped command
// never does something else than was asked.
#pragma once
#include <map>
#include <string>
#include <vector>

struct ToolOption {
    std::string name;           // "--export"
    const char* value = nullptr;  // what its value should be ("the workbook file"); nullptr: a switch
};

struct ToolArguments {
    std::map<std::string, std::string> options;  // each option given, with its value ("" for a switch)
    std::vector<std::string> positional;         // the other arguments, in their order

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // The option's value; empty when it was not given.
    std::string Value(const std::string& name) const;
};

// Reads argv[first] to argv[argc - 1]. Refused, with the reason in *error: an
// argument starting with "--" that is no option of `options`; an option given
// twice; an option without its value (nothing, or another option, follows it)
// or with an empty one; an empty argument elsewhere, said as "an empty
// argument is given " followed by `emptyWhere` (e.g. "where the folder is
// named; name the folder to serve").
bool ReadToolArguments(int argc, const char* const* argv, int first, const std::vector<ToolOption>& options,
                       const std::string& emptyWhere, ToolArguments* out, std::string* error);

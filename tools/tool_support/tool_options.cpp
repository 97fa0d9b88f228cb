/*
 * Reads a tool's command line into a map of the options given and a list of the positional
 * arguments, in order, and stops at the first argument it refuses; ReadToolArguments fills the
 * ToolArguments that Has and Value then read.
 */
#include "tool_options.h"

#include <algorithm>

std::string ToolArguments::Value(const std::string& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

bool ReadToolArguments(int argc, const char* const* argv, int first, const std::vector<ToolOption>& options,
                       const std::string& emptyWhere, ToolArguments* out, std::string* error)
{
    // Matches an argument by its exact name. The same lookup also tells whether the word after an
    // option is itself an option.
    const auto optionNamed = [&](const std::string& arg) {
        return std::find_if(options.begin(), options.end(), [&](const ToolOption& o) { return o.name == arg; });
    };
    *out = {};
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto option = optionNamed(arg);
        if (option == options.end()) {
            // An unknown word starting with "--", such as a mistyped --pasword, is refused rather
            // than taken as a positional argument.
            if (arg.rfind("--", 0) == 0) {
                *error = "unknown argument " + arg;
                return false;
            }
            if (arg.empty()) {
                *error = "an empty argument is given " + emptyWhere;
                return false;
            }
            out->positional.push_back(arg);
            continue;
        }
        if (out->options.count(arg)) {
            *error = arg + " is given twice; give it once";
            return false;
        }
        std::string value;
        if (option->value) {
            // A known option name is never taken as a value, so `--password --risk` is refused. An
            // unknown `--x` after the option would still be taken as its value.
            if (i + 1 >= argc || optionNamed(argv[i + 1]) != options.end()) {
                *error = arg + " needs a value: " + option->value;
                return false;
            }
            value = argv[++i];
            if (value.empty()) {
                *error = arg + " is given an empty value; give " + option->value;
                return false;
            }
        }
        out->options.emplace(arg, value);
    }
    return true;
}

#include "platform/prompts.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

std::string ReplaceQuestion(const std::string& chosenPath)
{
    if (chosenPath.empty()) return {};
    // The file a save to this path writes: the existing one of any case.
    const std::string target = ResolvePathForWrite(chosenPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(target, ec)) return {};
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return name + " 已存在。\n要替换它吗？";
}

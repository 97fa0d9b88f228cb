// What a project needs from outside itself while it is created, opened, saved
// and closed: the application's folders, the system libraries (with the count
// of open projects), the prompts through which it asks the person, and the
// recent-file list. The document holds pointers to these; it owns none of them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CKORVANTEApp;
class SystemLibraries;
class IPrompts;

// The four most recent project files, most recent first.
class RecentFileList {
public:
    static constexpr std::size_t kMaxEntries = 4;

    // Puts the path at the head; an entry already there moves up, the fifth drops.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    void SetPaths(std::vector<std::string> paths);
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

struct DocEnvironment {
    CKORVANTEApp* app = nullptr;          // 系统库 and 信息价 folders, the skip-first-New flag
    SystemLibraries* libs = nullptr;      // catalogue, self materials, measure templates, m_nDocCount
    IPrompts* prompts = nullptr;          // every dialog and message of the lifecycle
    RecentFileList* recentFiles = nullptr;
};

// How a Save-As ended.
enum class SaveOutcome { Saved, Cancelled, Failed };

// File names of the default tables in 系统库.
inline constexpr const char* kDefaultMeasure2File = "标准措施(二)表.cs2";
inline constexpr const char* kDefaultSporadicFile = "标准零星项目表.LXM";
inline constexpr const char* kDefaultRatesFile = "WNGLFOL.LIB";

// Texts of the project's dialogs and messages.
inline constexpr const char* kProjectExtension = ".vq5";
inline constexpr const char* kNewProjectName = "新工程";   // proposed when the project has no name
inline constexpr const char* kProjectDefaultExt = "VQ5";
inline constexpr const char* kProjectFilter = "岚澈2005计价(*.VQ5)|*.VQ5|所有文件(*.*)|*.*||";
inline constexpr const char* kProjectPasswordCaption = "工程文件加密保护";
inline constexpr const char* kPasswordCancelled = "你可要牢记密码，否则你无法打开已加密文件！";
inline constexpr const char* kPasswordWrong = "密码不正确，你无权打开已加密文件！";
inline constexpr const char* kCloseUnsavedQuestion = "工程文件没有保存，是否不保存就关闭工程？";

// The project name a file name gives: the name without its folder and without
// what follows its last dot ("A.vq5" -> "A", "B.ABC" -> "B", "a.b.vq5" -> "a.b").
std::string ProjectNameFromPath(const std::string& path);

// What a project needs from outside itself while it is created, opened, saved
// and closed: the application's folders, the system libraries (with the count
// of open projects), the prompts through which it asks the person, and the
// recent-file list. The document holds pointers to these; it owns none of them.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CKORVANTEApp;
class CKORVANTEDoc;
class SystemLibraries;
class IPrompts;

// The four most recent project files, most recent first.
class RecentFileList {
public:
    static constexpr std::size_t kMaxEntries = 4;

    // Puts the path at the head; an entry already there moves up, the fifth drops.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    // The list as stored, with no change of this run in it.
    void SetPaths(std::vector<std::string> paths);
    const std::vector<std::string>& Paths() const { return m_paths; }

    // The adds and removals since the list was set or last merged, in order.
    struct Change {
        bool added = true;
        std::string path;
        bool operator==(const Change&) const = default;
    };
    const std::vector<Change>& Changes() const { return m_changes; }
    // The list as stored meanwhile (another running copy may have changed it)
    // with this run's changes done on it again: this list becomes that, and
    // its changes are counted as stored.
    const std::vector<std::string>& MergeInto(std::vector<std::string> stored);

private:
    void Put(const std::string& path);
    void Erase(const std::string& path);

    std::vector<std::string> m_paths;
    std::vector<Change> m_changes;
};

struct DocEnvironment {
    CKORVANTEApp* app = nullptr;          // 系统库 and 信息价 folders, the skip-first-New flag
    SystemLibraries* libs = nullptr;      // catalogue, self materials, measure templates, m_nDocCount
    IPrompts* prompts = nullptr;          // every dialog and message of the lifecycle
    RecentFileList* recentFiles = nullptr;
    // The name of another open project whose file `path` is (empty when none):
    // a Save-As never writes over a file another project window holds.
    std::function<std::string(const CKORVANTEDoc* self, const std::string& path)> projectHolding;
    // Asked last before a save writes `path`: takes the file for this project
    // against other running copies of the program. Empty when the project may
    // write it; otherwise what to tell the person (the dialog comes again).
    std::function<std::string(const CKORVANTEDoc* self, const std::string& path)> claimForWrite;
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

// The project name a project file gives: its name without the folder and
// without ".vq5" in any case ("A.vq5" -> "A", "二期1.2标段.VQ5" -> "二期1.2标段");
// a name without it stands whole, and a name that is nothing but ".vq5" keeps it.
std::string ProjectNameFromPath(const std::string& path);

// The file a Save-As writes for a chosen name: a project file always ends in
// ".vq5" (any case kept), so a name without it gets it ("二期1.2标段" ->
// "二期1.2标段.vq5"; a dot at the end is the extension's: "工程." -> "工程.vq5").
std::string WithProjectExtension(const std::string& path);

// The message when the chosen file is another open project's.
std::string HeldByAnotherProjectMessage(const std::string& path, const std::string& project);
// The question before a save writes "?" for characters the file cannot keep.
std::string LostCharactersQuestion(const std::vector<std::string>& characters);

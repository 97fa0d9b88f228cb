// The application object: the start-up folder and every data folder below it,
// the settings ini, the program version, the users and the current user.
// Everything else takes its folders from here. It holds no window; the Qt
// application in src/app drives it.
#pragma once
#include <string>

#include "model/record_base.h"

class CYHO;

class CKORVANTEApp {
public:
    CKORVANTEApp();
    ~CKORVANTEApp();
    CKORVANTEApp(const CKORVANTEApp&) = delete;
    CKORVANTEApp& operator=(const CKORVANTEApp&) = delete;

    // Sets the start-up folder and builds every path from it (no trailing
    // separator is kept), then reads 版本 of section 配置 from the settings ini
    // ("20040518" when the file or the key is missing). Start-up passes the
    // process's current directory (CurrentDirectory()).
    void InitFolders(const std::string& rootDir);

    // The process's current directory, as the start-up folder is taken.
    static std::string CurrentDirectory();

    std::string m_strRootDir;        // start-up folder
    std::string m_strLibDir;         // 系统库
    std::string m_strSuppDir;        // 补充
    std::string m_strIniPath;        // 岚澈设置.ini
    std::string m_strInfoPriceDir;   // 信息价
    std::string m_strQuoteDir;       // 报价
    std::string m_strReportIniPath;  // 报表设置.ini
    std::string m_strVersion;        // 版本 of 配置
    // One-shot: the first File New (the framework's own at start-up) makes no
    // project; start-up clears it once the command line is processed.
    int m_bSkipFirstNew = 1;
    OwningList<CYHO> m_pUserList;    // users, owned
    CYHO* m_pCurrentUser = nullptr;  // the logged-in user (an element of the list)
    bool m_bUsersLoaded = false;     // the users file was read in this run
};

// The one application object of the process. Constructed on first use and
// destroyed at exit after everything constructed later (the global formula
// evaluator calls theApp() in its own construction so that the order holds).
CKORVANTEApp& theApp();

// Names of the folders and files below the start-up folder.
inline constexpr const char* kLibFolderName = "系统库";
inline constexpr const char* kSuppFolderName = "补充";
inline constexpr const char* kInfoPriceFolderName = "信息价";
inline constexpr const char* kQuoteFolderName = "报价";
inline constexpr const char* kSettingsIniName = "岚澈设置.ini";
inline constexpr const char* kReportIniName = "报表设置.ini";
inline constexpr const char* kDefaultVersion = "20040518";

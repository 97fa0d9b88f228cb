/*
 * Keeps the application's start-up folder and the paths built below it. InitFolders has to run
 * before any of those path members are read, and it also reads the version from the settings ini.
 * theApp() returns the single instance, created on first use.
 */
#include "model/application.h"

#include <filesystem>
#include <system_error>

#include "model/users.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {
// The settings ini's texts are read into buffers of 260 bytes.
constexpr std::size_t kMaxSettingBytes = 259;
}  // namespace

CKORVANTEApp::CKORVANTEApp() = default;
CKORVANTEApp::~CKORVANTEApp() = default;

std::string CKORVANTEApp::CurrentDirectory()
{
    // The error_code overload does not throw; on failure the folder falls back to ".".
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

void CKORVANTEApp::InitFolders(const std::string& rootDir)
{
    std::string root = rootDir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    m_strRootDir = root;
    m_strLibDir = JoinPath(root, kLibFolderName);
    m_strSuppDir = JoinPath(root, kSuppFolderName);
    m_strIniPath = JoinPath(root, kSettingsIniName);
    m_strInfoPriceDir = JoinPath(root, kInfoPriceFolderName);
    m_strQuoteDir = JoinPath(root, kQuoteFolderName);
    m_strReportIniPath = JoinPath(root, kReportIniName);
    // The value is read with at most kMaxSettingBytes characters.
    m_strVersion = GetPrivateProfileString("配置", "版本", kDefaultVersion, m_strIniPath,
                                           kMaxSettingBytes);
}

CKORVANTEApp& theApp()
{
    // A function-local static, constructed on the first call.
    static CKORVANTEApp app;
    return app;
}

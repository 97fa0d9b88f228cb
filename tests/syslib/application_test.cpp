// The application object's folders and the version read from the settings ini.
#include <gtest/gtest.h>

#include <optional>

#include "model/application.h"
#include "model/users.h"
#include "platform/text.h"
#include "syslib_fixture.h"

namespace {

using namespace syslib_test;

// A new object starts with empty folder strings, an empty user list, no current user and users not
// yet loaded; only m_bSkipFirstNew starts at 1.
TEST(Application, StartsWithTheDefaultsOfANewObject)
{
    CKORVANTEApp app;
    EXPECT_TRUE(app.m_strRootDir.empty());
    EXPECT_TRUE(app.m_strLibDir.empty());
    EXPECT_TRUE(app.m_strVersion.empty());
    EXPECT_EQ(app.m_bSkipFirstNew, 1);
    EXPECT_TRUE(app.m_pUserList.empty());
    EXPECT_EQ(app.m_pCurrentUser, nullptr);
    EXPECT_FALSE(app.m_bUsersLoaded);
    // theApp() must hand back the same object on every call, so the two addresses compare equal.
    EXPECT_EQ(&theApp(), &theApp());
}

TEST(Application, BuildsEveryPathFromTheStartUpFolder)
{
    TempFolder root;
    // The same folder is given with no, one and two trailing slashes; each form must give the same
    // root with no slash at its end, and every other path joins one slash and its name to that
    // root.
    for (const std::string& given : {root.Path(), root.Path() + "/", root.Path() + "//"}) {
        CKORVANTEApp app;
        app.InitFolders(given);
        const std::string r = root.Path();
        // Streaming the given form names which of the three spellings failed.
        EXPECT_EQ(app.m_strRootDir, r) << given;
        EXPECT_EQ(app.m_strLibDir, r + "/系统库");
        EXPECT_EQ(app.m_strSuppDir, r + "/补充");
        EXPECT_EQ(app.m_strIniPath, r + "/岚澈设置.ini");
        EXPECT_EQ(app.m_strInfoPriceDir, r + "/信息价");
        EXPECT_EQ(app.m_strQuoteDir, r + "/报价");
        EXPECT_EQ(app.m_strReportIniPath, r + "/报表设置.ini");
    }
}

TEST(Application, ReadsTheVersionOfTheSettingsIni)
{
    struct Case {
        const char* what;
        std::optional<std::string> ini;  // UTF-8, written as GBK; none = no file
        std::string version;
    };
    // Each case gives the version expected after InitFolders: the default when the file, the
    // section or the key is missing, the trimmed value when set, and 259 sevens when the value
    // holds 300.
    const Case cases[] = {
        {"no ini", std::nullopt, "20040518"},
        {"no key", "[配置]\n用户=管理员\n", "20040518"},
        {"other section", "[劳保费用]\n版本=1\n", "20040518"},
        {"set", "[劳保费用]\na=1\n[配置]\n用户=管理员\n版本 = 20230101 \n", "20230101"},
        {"cut to the 259 bytes of its buffer", "[配置]\n版本=" + std::string(300, '7') + "\n",
         std::string(259, '7')},
    };
    for (const Case& c : cases) {
        TempFolder root;
        // The "no ini" case writes nothing, so the folder holds no settings file at all.
        if (c.ini) WriteBytes(root.Path() + "/岚澈设置.ini", Utf8ToGbk(*c.ini));
        CKORVANTEApp app;
        app.InitFolders(root.Path());
        // Streaming c.what names the failing case.
        EXPECT_EQ(app.m_strVersion, c.version) << c.what;
    }
}

TEST(Application, TakesTheCurrentDirectoryAsStartUpFolder)
{
    // The start-up folder is the process's current working directory.
    EXPECT_EQ(CKORVANTEApp::CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace

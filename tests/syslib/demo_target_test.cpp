// The folder the demo generator writes: a new or empty one, or with --replace
// the build's own; a folder that holds files, which may be one a person works
// in, is refused and keeps every file as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/temp_folder.h"
#include "demo_gen.h"

namespace fs = std::filesystem;

namespace {

// What stands at the target before the generator runs.
enum class Made { Nothing, EmptyFolder, UsersFile, Subfolder, FileInItsPlace };

std::string Make(const TempFolder& temp, Made made)
{
    const std::string target = temp.File("demo");
    if (made == Made::FileInItsPlace) temp.Write("demo", "x");
    if (made == Made::Nothing || made == Made::FileInItsPlace) return target;
    fs::create_directory(target);
    if (made == Made::UsersFile) temp.Write("demo/WNYHO.YHO", "users");
    if (made == Made::Subfolder) fs::create_directory(temp.File("demo/补充"));
    return target;
}

TEST(DemoTarget, OnlyANewOrEmptyFolderUnlessReplaced)
{
    const struct Case {
        const char* what;
        Made made;
        bool replace;
        bool allowed;
        const char* reason;
    } cases[] = {
        {"a folder not there yet", Made::Nothing, false, true, ""},
        {"an empty folder", Made::EmptyFolder, false, true, ""},
        {"a folder someone works in", Made::UsersFile, false, false, "is not empty"},
        {"a folder with only a subfolder", Made::Subfolder, false, false, "is not empty"},
        {"the build's folder, replaced", Made::UsersFile, true, true, ""},
        {"a file in the folder's place", Made::FileInItsPlace, true, false, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string target = Make(temp, c.made);
        std::string error;
        EXPECT_EQ(DemoTargetAllowed(target, c.replace, &error), c.allowed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.allowed) {
            EXPECT_EQ(error, "");
        }
    }
}

}  // namespace

// The folder the demo generator writes: a new or empty one, or with --replace
// the build's own; a folder that holds files, which may be one a person works
// in, is refused and keeps every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "../platform/temp_folder.h"
#include "demo_gen.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoTarget, OnlyANewOrEmptyFolderUnlessReplaced)
{
    struct Case {
        const char* what;
        std::function<std::string(const TempFolder&)> make;  // gives the target
        bool replace;
        bool allowed;
        const char* reason;
    } cases[] = {
        {"a folder not there yet", [](const TempFolder& t) { return t.File("demo"); }, false, true, ""},
        {"an empty folder",
         [](const TempFolder& t) {
             fs::create_directory(t.File("demo"));
             return t.File("demo");
         },
         false, true, ""},
        {"a folder someone works in",
         [](const TempFolder& t) {
             fs::create_directory(t.File("demo"));
             t.Write("demo/WNYHO.YHO", "users");
             return t.File("demo");
         },
         false, false, "is not empty"},
        {"a folder with only a subfolder",
         [](const TempFolder& t) {
             fs::create_directories(t.File("demo/补充"));
             return t.File("demo");
         },
         false, false, "is not empty"},
        {"the build's folder, replaced",
         [](const TempFolder& t) {
             fs::create_directory(t.File("demo"));
             t.Write("demo/WNYHO.YHO", "users");
             return t.File("demo");
         },
         true, true, ""},
        {"a file in the folder's place",
         [](const TempFolder& t) {
             t.Write("demo", "x");
             return t.File("demo");
         },
         true, false, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string target = c.make(temp);
        std::string error;
        EXPECT_EQ(DemoTargetAllowed(target, c.replace, &error), c.allowed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.allowed) {
            EXPECT_EQ(error, "");
        }
    }
}

}  // namespace

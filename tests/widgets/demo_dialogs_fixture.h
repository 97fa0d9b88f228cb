// The library dialogs' tests run offscreen over a private copy of the demo
// start-up folder with its libraries loaded.
#pragma once
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/system_libraries.h"
#include "platform/prompts.h"

// The images live in the app library; outside any namespace, as Qt asks.
inline void InitDialogResources() { Q_INIT_RESOURCE(resources); }

namespace dialogs_fixture {

// The test program's application, made once.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "dialogs_test";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static auto* app = new QApplication(argc, argv);
    InitDialogResources();
    return *app;
}

// A copy of the demo folder (named after `tag`) with its libraries loaded;
// `ok` says whether the copy and the load worked.
struct Demo {
    std::filesystem::path dir;
    SystemLibraries libs;
    ScriptedPrompts prompts;
    bool ok = false;
    explicit Demo(const std::string& tag)
    {
        namespace fs = std::filesystem;
        App();
        dir = fs::temp_directory_path() / ("kv_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        std::error_code ec;
        fs::copy(KV_DEMO_DIR, dir, fs::copy_options::recursive, ec);
        ok = !ec && fs::is_directory(dir / "系统库");
        libs.SetFolders((dir / "系统库").string(), (dir / "补充").string());
        if (ok) libs.LoadAll();
    }
    ~Demo()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;
};

}  // namespace dialogs_fixture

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
#include "widgets_app.h"

namespace dialogs_fixture {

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

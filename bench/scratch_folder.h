// A start-up folder of the benchmarks' own under the temporary folder, with
// empty 系统库 and 补充 folders and libraries pointed at them; removed again
// when the benchmark program ends.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "model/system_libraries.h"

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag)
    {
        namespace fs = std::filesystem;
        m_dir = (fs::temp_directory_path() / ("kv_bench_" + tag + "_" + std::to_string(::getpid()))).string();
        fs::create_directories(m_dir + "/系统库");
        fs::create_directories(m_dir + "/补充");
        m_libs.SetFolders(m_dir + "/系统库", m_dir + "/补充");
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    SystemLibraries& Libs() { return m_libs; }
    const std::string& Path() const { return m_dir; }

protected:
    std::string m_dir;
    SystemLibraries m_libs;
};

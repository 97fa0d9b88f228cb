// A fresh folder for one test, removed with everything in it afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

class TempFolder {
public:
    // mkdtemp fills in the XXXXXX and makes the folder with mode 0700. If it fails, m_path stays
    // empty, so Path() is "" and File(name) gives "/name".
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so that no two objects remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    // A missing file reads as "".
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // File names in the folder, sorted.
    std::string Listing() const { return ListingOf(m_path); }
    // Names are sorted and joined by single spaces, so an empty folder gives "" and two files give
    // "p.ini q.ini".
    static std::string ListingOf(const std::string& folder) {
        std::string names;
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        for (const auto& n : all)
            names += (names.empty() ? "" : " ") + n;
        return names;
    }

private:
    std::string m_path;
};

// Folders for the library tests: a private temporary folder per test, a copy of
// the generated demo start-up folder, and a small library folder written with
// the model's own writers where a test needs records it controls.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "model/catalogue_records.h"
#include "model/quota_records.h"
#include "model/system_libraries.h"
#include "platform/archive.h"
#include "platform/raw_file.h"
#include "platform/text.h"

namespace syslib_test {

namespace fs = std::filesystem;

// Gives each instance its own folder under the system temp folder, named from the process id and a
// counter that every instance in the process shares. Two folders made in one test, or in two test
// processes running at once, therefore never share a path. Copying is deleted so that only one
// owner ever removes the folder.
class TempFolder {
public:
    TempFolder()
    {
        // The counter is static and atomic, so constructions on different threads still each take
        // a distinct number.
        static std::atomic<int> counter{0};
        m_path = fs::temp_directory_path() /
                 ("kv_syslib_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Clears any leftover folder with the same process id and number first, so files from an
        // earlier run cannot leak into this test.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        // Uses the error_code overload, so a failed removal is ignored instead of throwing from
        // the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path() const { return m_path.string(); }
    // Only builds the path; nothing creates these subfolders here. Lib uses the same folder name
    // that CopyDemo looks for, so after a copy it points at the copied library.
    std::string Lib() const { return (m_path / "系统库").string(); }
    std::string Supp() const { return (m_path / "补充").string(); }

private:
    fs::path m_path;
};

// KV_DEMO_DIR must be defined as a string when this header is compiled.
inline std::string DemoDir() { return KV_DEMO_DIR; }

// Copies the generated demo folder into `to`; false when there is none.
inline bool CopyDemo(const TempFolder& to)
{
    std::error_code ec;
    // Without the library subfolder the function returns false before copying anything, so a
    // missing demo never yields a half-filled temp folder.
    if (!fs::is_directory(fs::path(DemoDir()) / "系统库", ec)) return false;
    // A recursive copy of a folder puts its contents straight into to.Path(), not into a subfolder
    // of it. Errors land in ec and become the return value instead of an exception.
    fs::copy(DemoDir(), to.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    return !ec;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Creates the missing parent folders first, so tests can write to nested paths directly; trunc
    // replaces any earlier content.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteArchive(const std::string& path, const CArchive& ar)
{
    WriteBytes(path, std::string(ar.Buffer().begin(), ar.Buffer().end()));
}

// The path of a file in dir whatever the case of its name.
inline std::string FileIn(const std::string& dir, const std::string& name)
{
    // Only names with the same byte length can match, and bytes are compared after tolower. The
    // fallback path lets a caller create the file under the exact name when nothing matched.
    // directory_iterator throws if dir does not exist.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return e.path().string();
    }
    return (fs::path(dir) / name).string();
}

// The parent pointer stays unset; AddChild fills it in when the node is attached.
inline std::unique_ptr<CMLO> Node(const std::string& code, const std::string& name, int kind = 0,
                                  int offset = 0)
{
    auto n = std::make_unique<CMLO>();
    n->m_strCode = code;
    n->m_strName = name;
    n->m_nKind = kind;
    n->m_nOffset = offset;
    return n;
}

// Sets the back pointer before the move, while child still owns the node. The returned pointer
// stays valid while the parent keeps the child, because growing the vector moves only the
// unique_ptr and never the node it points to.
inline CMLO* AddChild(CMLO& parent, std::unique_ptr<CMLO> child)
{
    child->m_pParent = &parent;
    parent.m_pChildren.push_back(std::move(child));
    return parent.m_pChildren.back().get();
}

inline void WriteCatalogue(const std::string& path, CMLO& root)
{
    CArchive ar;
    // The catalogue starts with the same leading Int32 of 10 as WriteSemiFinishedLibrary.
    ar.WriteInt32(10);
    // The map is needed only as scratch for SerializeIndexed; just the archive bytes reach the
    // file.
    CodeMap<CMLO> scratch;
    root.SerializeIndexed(ar, scratch);
    WriteArchive(path, ar);
}

struct QuotaLine {
    std::string code;
    double content;
    std::string tail;
};

// Writes a record in a fixed field order: code, name, two constant strings, the line count as
// Int32, then code, content and tail for each line. A reader must take the fields in this same
// order.
inline void WriteQuotaRecord(RawWriter& w, const std::string& code, const std::string& name,
                             const std::vector<QuotaLine>& lines)
{
    w.WriteString(code);
    w.WriteString(name);
    w.WriteString("m3");
    w.WriteString("建筑二类");
    w.WriteInt32(static_cast<std::int32_t>(lines.size()));
    for (const auto& l : lines) {
        w.WriteString(l.code);
        w.WriteDouble(l.content);
        w.WriteString(l.tail);
    }
}

// A semi-finished product with one component, as the library holds it.
inline std::unique_ptr<CHLO> Product(const std::string& code, const std::string& name,
                                     const std::string& nature)
{
    auto p = std::make_unique<CHLO>();
    p->m_strCode = code;
    p->m_strName = name;
    p->m_strUnit = "m3";
    p->m_strNature = nature;
    // The price, the component code and its content are fixed, so tests can compare loaded
    // products against known values.
    p->m_dPrice = 210.5;
    auto c = std::make_unique<CQDZMO>();
    c->m_strCode = "0101";
    c->m_dContent = 0.35;
    p->m_pComponents.push_back(std::move(c));
    return p;
}

inline void WriteSemiFinishedLibrary(const std::string& path, OwningList<CHLO>& products)
{
    CArchive ar;
    ar.WriteInt32(10);
    SerializePlainList(ar, products);
    WriteArchive(path, ar);
}

}  // namespace syslib_test

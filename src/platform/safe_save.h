// Saving without ever losing the old file: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and only then replace the target.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Writes size bytes to path. An existing file whose name differs from path's
// only in letter case is the one replaced. On failure the old file is left as
// it was, the temporary file is removed, false is returned and *error (when
// given) says what failed.
bool SafeSave(const std::string& path, const void* data, std::size_t size,
              std::string* error = nullptr);
bool SafeSave(const std::string& path, std::string_view bytes, std::string* error = nullptr);
bool SafeSave(const std::string& path, const std::vector<unsigned char>& bytes,
              std::string* error = nullptr);

// Files that must change together (a library and the catalogue that holds its
// record offsets). Every file is first written and flushed to a temporary file
// beside its target; Commit then replaces the targets in order, keeping each old
// file aside until all are replaced, and puts the old files back when one
// cannot be replaced. A set that is not committed removes its temporaries.
class SafeSaveSet {
public:
    SafeSaveSet() = default;
    ~SafeSaveSet();
    SafeSaveSet(const SafeSaveSet&) = delete;
    SafeSaveSet& operator=(const SafeSaveSet&) = delete;

    // Writes the bytes to a temporary file for path (an existing file whose name
    // differs only in letter case is the target). False with *error on failure.
    bool Stage(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    // Replaces every staged target. On failure every target is as it was,
    // *failedPath names the target that could not be replaced and *error says why.
    bool Commit(std::string* error = nullptr, std::string* failedPath = nullptr);

    // Tests make a step fail: called with the target and "stage" or "commit"
    // before that step; returning true fails it.
    using FaultHook = bool (*)(const std::string& target, const char* step);
    static void SetFaultHookForTesting(FaultHook hook);

private:
    struct Entry {
        std::string target;
        std::string temp;
        std::string backup;  // the old file while the set commits; empty when there was none
    };
    void Discard();
    std::vector<Entry> m_entries;
};

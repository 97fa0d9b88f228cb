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

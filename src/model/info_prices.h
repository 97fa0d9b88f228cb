// Information-price files (材料信息价): one file per region and period in a
// region folder of the 信息价 folder, by convention named *.XXJ. Layout, all
// integers int32 little-endian:
//   int32, int32 (not tested), int32 count,
//   count x (int32 code length n, n GBK bytes of code, double price).
// A code is at most 299 bytes long.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The region folders, in the order the information-price chooser lists them.
inline constexpr std::array<const char*, 9> kInfoPriceRegions{
    "福州地区", "厦门地区", "三明地区", "漳州地区", "南平地区",
    "龙岩地区", "泉州地区", "莆田地区", "宁德地区"};

// A project names its information-price file as "region\file". The text comes
// from project files and from the chooser, so it is taken only when the region
// is one of the nine and the file a plain name (no separator, no ".."). Returns
// the relative path "region/file" to look up in the 信息价 folder, or empty.
std::string InfoPriceRelativePath(const std::string& infoPriceFile);

struct InfoPriceEntry {
    std::string code;
    double price = 0;
};

struct InfoPriceFileRead {
    bool opened = false;    // the file could be opened
    bool notAFile = false;  // a folder, FIFO or device stands at the path
    bool complete = false;  // every entry the count announces was read, and nothing after
    std::vector<InfoPriceEntry> entries;  // the complete entries, in file order
};

// Reads a file. A code length outside 0..299, a price that is not finite, an
// entry cut off by the end of the file or a count larger than the file holds
// ends the reading; the entries read before stay. Bytes after the last entry
// leave the entries but make the read incomplete. A project uses the prices
// of a complete read only.
InfoPriceFileRead ReadInfoPriceFile(const std::string& path);

// What the estimator is told when the project's information-price file
// ("region\file") is damaged or something that is no file stands in its place.
std::string DamagedInfoPriceMessage(const std::string& infoPriceFile);
std::string NotAnInfoPriceFileMessage(const std::string& infoPriceFile);

// The same reading over the bytes of a file held in memory (a downloaded
// package's files are checked this way before they are written). `whole` is
// set when every entry was read and no byte follows the last one.
InfoPriceFileRead ReadInfoPriceBytes(std::string bytes, bool* whole = nullptr);

// The bytes of a file: the version (the reading passes over it), 0, the
// count, then per entry its code and price.
std::string EncodeInfoPriceFile(const std::vector<InfoPriceEntry>& entries, std::int32_t version = 0);

// Writes a file: the version (the reading passes over it), 0, the count, then
// per entry its code and price.
bool WriteInfoPriceFile(const std::string& path, const std::vector<InfoPriceEntry>& entries,
                        std::string* error = nullptr, std::int32_t version = 0);

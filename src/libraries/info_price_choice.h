// The information-price file choice (选择材料信息价格) without its window: the
// .XXJ files of each region folder of 信息价, the file chosen per region and
// the chosen region. The window shows and edits these members.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "model/info_prices.h"

// The files of infoPriceDir/<region> whose name ends in .XXJ in any letter
// case, in the order a sorted list shows them (Chinese collation, letter case
// ignored). A missing folder lists nothing.
std::vector<std::string> ListInfoPriceFiles(const std::string& infoPriceDir, const std::string& region);

class CInfoPriceFileChoice {
public:
    static constexpr int kRegionCount = static_cast<int>(kInfoPriceRegions.size());

    // Lists every region's files; each region's chosen file is its last one
    // (empty when it has none).
    void FillFileCombos(const std::string& infoPriceDir);

    // Only the chosen region's list can be edited.
    bool ComboEnabled(int region) const { return region == m_nRegion; }
    // What the opener stores: the chosen region, a backslash and its file.
    std::string ChosenText() const;
    // A file name typed for the chosen region (none of its listed files) must
    // be one the project file keeps as typed. False, with *message saying
    // why and the region's first choice (its last file) chosen again, when
    // it is not.
    bool KeepTypedFile(std::string* message);

    std::array<std::vector<std::string>, kInfoPriceRegions.size()> m_files;
    std::array<std::string, kInfoPriceRegions.size()> m_strFiles;  // chosen (or typed) file per region
    int m_nRegion = 0;
    int m_bDetailsEnabled = 0;  // enables 详细材料价格信息
};

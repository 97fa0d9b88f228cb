// The information-price file choice: the .XXJ files of each region folder in
// the order of a sorted list, the last one chosen, a missing folder empty.
#include <gtest/gtest.h>

#include "../platform/temp_folder.h"
#include "info_price_test_support.h"
#include "libraries/info_price_choice.h"

using namespace iptest;

TEST(InfoPriceChoice, ListsXxjFilesOfAnyCaseSorted)
{
    TempFolder root;
    for (const char* name : {"B.XXJ", "A.XXJ", "c.xxj", "2005年二季度.XXJ", "readme.txt", "vq2005A2.exe"})
        WriteAll(root.File(std::string("厦门地区/") + name), "x");
    std::filesystem::create_directories(root.File("厦门地区/folder.XXJ"));
    EXPECT_EQ(ListInfoPriceFiles(root.Path(), "厦门地区"),
              (std::vector<std::string>{"2005年二季度.XXJ", "A.XXJ", "B.XXJ", "c.xxj"}));
    EXPECT_TRUE(ListInfoPriceFiles(root.Path(), "三明地区").empty());
    EXPECT_TRUE(ListInfoPriceFiles(root.File("no such folder"), "厦门地区").empty());
}

TEST(InfoPriceChoice, EachRegionChoosesItsLastFile)
{
    TempFolder root;
    WriteAll(root.File("厦门地区/A.XXJ"), "x");
    WriteAll(root.File("厦门地区/B.XXJ"), "x");
    WriteAll(root.File("福州地区/2005年01月.XXJ"), "x");
    WriteAll(root.File("福州地区/2005年02月.XXJ"), "x");

    CInfoPriceFileChoice choice;
    choice.FillFileCombos(root.Path());
    EXPECT_EQ(choice.m_strFiles[0], "2005年02月.XXJ");
    EXPECT_EQ(choice.m_strFiles[1], "B.XXJ");
    EXPECT_EQ(choice.m_strFiles[2], "");
    EXPECT_EQ(choice.ChosenText(), "福州地区\\2005年02月.XXJ");
    EXPECT_TRUE(choice.ComboEnabled(0));
    EXPECT_FALSE(choice.ComboEnabled(1));

    choice.m_nRegion = 1;
    EXPECT_EQ(choice.ChosenText(), "厦门地区\\B.XXJ");
    EXPECT_TRUE(choice.ComboEnabled(1));
    EXPECT_FALSE(choice.ComboEnabled(0));
    // A region without files stores its name and whatever was typed.
    choice.m_nRegion = 2;
    EXPECT_EQ(choice.ChosenText(), "三明地区\\");
    choice.m_strFiles[2] = "typed.XXJ";
    EXPECT_EQ(choice.ChosenText(), "三明地区\\typed.XXJ");
}

// A typed file name the project file cannot keep is refused naming what it
// cannot keep, and the region's own choice comes back; a listed file or a
// name it keeps stands as typed (a file name is never written otherwise).
TEST(InfoPriceChoice, ATypedFileTheProjectCannotKeepIsRefused)
{
    TempFolder root;
    WriteAll(root.File("厦门地区/A.XXJ"), "x");
    WriteAll(root.File("厦门地区/B.XXJ"), "x");
    struct Case {
        int region;
        const char* typed;
        const char* named;  // nullptr: taken
        const char* chosen;
    };
    const Case cases[] = {
        {1, "A.XXJ", nullptr, "厦门地区\\A.XXJ"},
        {1, "2005年05月.XXJ", nullptr, "厦门地区\\2005年05月.XXJ"},
        {1, "\U00020000.XXJ", "U+20000", "厦门地区\\B.XXJ"},
        {1, "m\u00B2.XXJ", "U+00B2", "厦门地区\\B.XXJ"},
        {2, "\U0001F3E0.XXJ", "U+1F3E0", "三明地区\\"},
        {2, "A\uEF81.XXJ", "U+EF81", "三明地区\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CInfoPriceFileChoice choice;
        choice.FillFileCombos(root.Path());
        choice.m_nRegion = c.region;
        choice.m_strFiles[static_cast<std::size_t>(c.region)] = c.typed;
        std::string message;
        EXPECT_EQ(choice.KeepTypedFile(&message), c.named == nullptr);
        if (c.named) EXPECT_NE(message.find(c.named), std::string::npos) << message;
        else EXPECT_TRUE(message.empty());
        EXPECT_EQ(choice.ChosenText(), c.chosen);
    }
}

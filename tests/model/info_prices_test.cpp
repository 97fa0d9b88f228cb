/*
 * Tests the reading of information-price files and the project's own-price and supplementary
 * lists. The helpers build the price file byte by byte: three little-endian 32-bit integers whose
 * third is the entry count, then for each entry a 32-bit length, the code's GBK bytes and a
 * little-endian double. The fixture enters two catalogue materials and makes one region folder,
 * and LoadBytes writes bytes under a fixed name and loads them into a fresh document. The cases
 * cover good and damaged files, paths that are not files, which name texts are taken, rereading on
 * open, and when a typed price becomes an own price.
 */
#include "model/info_prices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "../platform/time_limit.h"
#include "doc_world.h"
#include "platform/text.h"

namespace {

std::string Int32(std::int32_t v)
{
    std::string out;
    // Emits the bytes lowest first whatever the host order, so 300 gives 0x2C 0x01 0x00 0x00; a
    // negative value keeps its two's complement bits through the unsigned cast.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(std::uint32_t(v) >> (8 * i)));
    return out;
}

std::string Double(double d)
{
    // The low 32 bits go first, so the eight bytes are the double's IEEE bits in little-endian
    // order.
    const auto bits = std::bit_cast<std::uint64_t>(d);
    return Int32(static_cast<std::int32_t>(bits & 0xFFFFFFFFu)) +
           Int32(static_cast<std::int32_t>(bits >> 32));
}

std::string Entry(const std::string& code, double price)
{
    const std::string gbk = Utf8ToGbk(code);
    // The length written is the GBK byte count, not the UTF-8 one, so each Chinese character of a
    // code counts two bytes.
    return Int32(static_cast<std::int32_t>(gbk.size())) + gbk + Double(price);
}

// Only the third integer is the count; the damaged cases set it to zero, to a negative value or
// beyond the entries to see where the reader stops.
std::string Header(std::int32_t count) { return Int32(2005) + Int32(3) + Int32(count); }

class InfoPrices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sand and cement are the codes the price files use, so loaded entries with these codes
        // pick up these texts and base prices, while other codes find nothing.
        world.AddCatalogueMaterial("0401031", "中砂", 45.0);
        world.AddCatalogueMaterial("0101001", "水泥", 320.0);
        // Every price file of these tests is written into this region folder.
        std::filesystem::create_directories(world.app.m_strInfoPriceDir + "/厦门地区");
    }

    // Writes the bytes as 厦门地区\2005年3月.XXJ and loads them into a project.
    std::unique_ptr<CKORVANTEDoc> LoadBytes(const std::string& bytes)
    {
        world.root.Write("信息价/厦门地区/2005年3月.XXJ", bytes);
        auto doc = world.MakeDoc();
        // The document is given the backslash form it stores, region then file name, and resolves
        // it inside its information-price folder.
        doc->m_strInfoPriceFile = "厦门地区\\2005年3月.XXJ";
        doc->LoadInfoPrices();
        return doc;
    }

    DocWorld world;
};

std::vector<std::string> Codes(const CKORVANTEDoc& doc)
{
    std::vector<std::string> codes;
    for (const auto& rec : doc.m_pInfoPriceList) codes.push_back(rec->m_strCode);
    return codes;
}

TEST_F(InfoPrices, GoodFileKeepsFileOrderAndTakesCatalogueTexts)
{
    auto doc = LoadBytes(Header(3) + Entry("0401031", 52.5) + Entry("0101001", 335) +
                         Entry("9999", 7.25));
    // 9999 is not in the catalogue, yet it is loaded and kept third: the list follows the file,
    // not code order.
    EXPECT_EQ(Codes(*doc), (std::vector<std::string>{"0401031", "0101001", "9999"}));
    ASSERT_EQ(doc->m_mapInfoPrices.size(), 3u);
    const CXCLO& sand = *doc->m_mapInfoPrices.at("0401031");
    EXPECT_EQ(sand.m_nKind, 2);
    EXPECT_EQ(sand.m_strName, "中砂");
    EXPECT_EQ(sand.m_strSpec, "32.5级");
    EXPECT_EQ(sand.m_strUnit, "t");
    EXPECT_EQ(sand.m_strCategory, "材料");
    EXPECT_EQ(sand.m_dBasePrice, 45.0);
    EXPECT_EQ(sand.m_dPrice, 52.5);
    EXPECT_TRUE(sand.m_strNature.empty());
    // A code the catalogue does not hold: empty texts, base price 0.
    const CXCLO& unknown = *doc->m_mapInfoPrices.at("9999");
    EXPECT_TRUE(unknown.m_strName.empty());
    EXPECT_TRUE(unknown.m_strCategory.empty());
    EXPECT_EQ(unknown.m_dBasePrice, 0);
    EXPECT_EQ(unknown.m_dPrice, 7.25);
}

// Files from downloads: a bad entry ends the reading and the reader keeps the
// complete entries before it; a project uses the prices of a whole file only,
// and says by name that a damaged one was not used.
TEST_F(InfoPrices, DamagedFilesAreReportedAndNoneOfTheirPricesUsed)
{
    const std::string two = Entry("0401031", 52.5) + Entry("0101001", 335);
    // A 299-byte code is accepted while a length of 300 ends the reading, so this code has the
    // longest length that is read.
    const std::string longCode(299, '7');
    // codes are what ReadInfoPriceFile keeps before it stops; complete says whether the entries
    // matched the count with nothing left over.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> codes;
        bool complete;
    } cases[] = {
        {"count 0", Header(0), {}, true},
        {"count 0, entries after it", Header(0) + two, {}, false},
        {"negative count", Header(-5) + two, {}, false},
        {"bytes after the last entry", Header(2) + two + "\x01", {"0401031", "0101001"}, false},
        {"infinite price", Header(2) + Entry("0401031", 1) + Entry("0101001", HUGE_VAL), {"0401031"}, false},
        {"price not a number", Header(2) + Entry("0401031", NAN) + two, {}, false},
        {"299-byte code", Header(1) + Entry(longCode, 1), {longCode}, true},
        {"empty code", Header(1) + Entry("", 1), {""}, true},
        {"code length 300", Header(3) + two + Int32(300) + std::string(300, '1') + Double(1),
         {"0401031", "0101001"}, false},
        {"code length -1", Header(3) + Entry("0401031", 1) + Int32(-1) + Double(1) + two,
         {"0401031"}, false},
        {"count beyond the file", Header(1000) + two, {"0401031", "0101001"}, false},
        {"count far beyond", Header(0x7FFFFFFF) + two, {"0401031", "0101001"}, false},
        {"truncated double", Header(2) + Entry("0401031", 1) + Entry("0101001", 2).substr(0, 13),
         {"0401031"}, false},
        {"code cut by the end", Header(1) + Int32(7) + "040", {}, false},
        {"header cut", Int32(1) + Int32(2), {}, false},
    };
    // Each case rewrites x.XXJ and reads it directly, then loads the same bytes into a document
    // under the fixed name.
    for (const auto& c : cases) {
        world.root.Write("信息价/厦门地区/x.XXJ", c.bytes);
        const auto read = ReadInfoPriceFile(world.root.File("信息价/厦门地区/x.XXJ"));
        // Every file here exists as a regular file, so opening succeeds and the damage is only in
        // its bytes.
        EXPECT_TRUE(read.opened) << c.what;
        EXPECT_EQ(read.complete, c.complete) << c.what;
        std::vector<std::string> codes;
        for (const auto& e : read.entries) codes.push_back(e.code);
        EXPECT_EQ(codes, c.codes) << c.what;

        // Clearing per case keeps each expectation to the messages of its own load.
        world.prompts.messages.clear();
        auto doc = LoadBytes(c.bytes);
        // An incomplete file gives the document no prices at all, even where the reader kept
        // entries: "bytes after the last entry" reads two codes, yet the document takes none.
        EXPECT_EQ(Codes(*doc), c.complete ? c.codes : std::vector<std::string>{}) << c.what;
        if (c.complete) {
            EXPECT_TRUE(world.prompts.messages.empty()) << c.what;
        } else {
            // Exactly one message, naming the file by the text the document holds, not by its path
            // on disk.
            EXPECT_EQ(world.prompts.messages,
                      std::vector<std::string>{DamagedInfoPriceMessage("厦门地区\\2005年3月.XXJ")})
                << c.what;
        }
    }
    EXPECT_NE(DamagedInfoPriceMessage("厦门地区\\2005年3月.XXJ").find("厦门地区\\2005年3月.XXJ"), std::string::npos);
}

// A folder or FIFO where the chosen file goes gives no prices and a message
// naming it, at once; a missing file gives none, silently, as before.
TEST_F(InfoPrices, SomethingThatIsNoFileIsRefusedByName)
{
    std::filesystem::create_directories(world.root.File("信息价/厦门地区/folder.XXJ"));
    // Opening a FIFO for reading blocks until a writer opens it, which is why the load below is
    // passed to GuardAgainstEndlessBlock.
    ASSERT_EQ(::mkfifo(world.root.File("信息价/厦门地区/fifo.XXJ").c_str(), 0600), 0);
    const struct {
        const char* file;
        bool said;
    } cases[] = {{"厦门地区\\folder.XXJ", true}, {"厦门地区\\FIFO.xxj", true}, {"厦门地区\\missing.XXJ", false}};
    for (const auto& c : cases) {
        world.prompts.messages.clear();
        auto doc = world.MakeDoc();
        doc->m_strInfoPriceFile = c.file;
        GuardAgainstEndlessBlock(c.file, [&] { doc->LoadInfoPrices(); });
        EXPECT_TRUE(doc->m_pInfoPriceList.empty()) << c.file;
        if (c.said) {
            EXPECT_EQ(world.prompts.messages, std::vector<std::string>{NotAnInfoPriceFileMessage(c.file)});
        } else {
            EXPECT_TRUE(world.prompts.messages.empty()) << c.file;
        }
    }
}

// Opening a project whose price file is damaged: the project opens, without
// the prices, and the message comes once it is open.
TEST_F(InfoPrices, OpeningAProjectWithADamagedPriceFileSaysSo)
{
    const std::string whole = Header(2) + Entry("0401031", 55) + Entry("0101001", 335);
    world.root.Write("信息价/厦门地区/3月.XXJ", whole);
    auto doc = world.MakeDoc();
    doc->m_strInfoPriceFile = "厦门地区\\3月.XXJ";
    // Saving keeps only the name of the price file; the prices come from reading it again on open.
    ASSERT_TRUE(doc->SaveFile(world.File("p.vq5")));
    // Cutting five bytes takes the end off the second entry's double, so the reader keeps only the
    // first entry and the file counts as damaged.
    world.root.Write("信息价/厦门地区/3月.XXJ", whole.substr(0, whole.size() - 5));  // cut short

    world.prompts.messages.clear();
    auto opened = world.MakeDoc();
    ASSERT_TRUE(opened->OnOpenDocument(world.File("p.vq5")));
    EXPECT_TRUE(opened->m_pInfoPriceList.empty());
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{DamagedInfoPriceMessage("厦门地区\\3月.XXJ")});
}

// The file name comes from project files: only a region folder and a plain
// file name inside 信息价 are taken.
TEST_F(InfoPrices, OnlyRegionFolderAndPlainNameAreTaken)
{
    const std::string bytes = Header(1) + Entry("0401031", 52.5);
    world.root.Write("信息价/厦门地区/2005年3月.XXJ", bytes);
    // Each file sits where one refused text would lead if it were followed, so an empty list shows
    // the text was refused, not that the file was missing.
    world.root.Write("secret.XXJ", bytes);
    world.root.Write("信息价/厦门地区/a..XXJ", bytes);
    std::filesystem::create_directories(world.root.File("信息价/厦门地区/sub"));
    world.root.Write("信息价/厦门地区/sub/b.XXJ", bytes);
    world.root.Write("信息价/外省地区.XXJ", bytes);

    const struct {
        const char* text;
        bool loads;
    } cases[] = {
        {"厦门地区\\2005年3月.XXJ", true},
        {"厦门地区\\2005年3月.xxj", true},  // names are looked up without regard to case
        {"福州地区\\请单击这里选好材料信息价", false},
        {"厦门地区\\..\\..\\secret.XXJ", false},
        {"厦门地区\\..", false},
        {"厦门地区\\a..XXJ", false},
        {"厦门地区\\sub/b.XXJ", false},
        {"厦门地区\\sub\\b.XXJ", false},
        {"厦门地区/2005年3月.XXJ", false},
        {"厦门地区\\", false},
        {"..\\secret.XXJ", false},
        {"北京地区\\2005年3月.XXJ", false},
        {"\\2005年3月.XXJ", false},
        {"", false},
        {"/tmp/secret.XXJ", false},
    };
    for (const auto& c : cases) {
        auto doc = world.MakeDoc();
        doc->m_strInfoPriceFile = c.text;
        doc->LoadInfoPrices();
        EXPECT_EQ(doc->m_pInfoPriceList.size(), c.loads ? 1u : 0u) << c.text;
        // The text is never rewritten, whether it was taken or not.
        EXPECT_EQ(doc->m_strInfoPriceFile, c.text) << "kept as text";
    }
    // Every listed region, followed by a backslash and a plain name, maps to the slash form
    // relative to 信息价.
    for (const char* region : kInfoPriceRegions)
        EXPECT_EQ(InfoPriceRelativePath(std::string(region) + "\\a.XXJ"), std::string(region) + "/a.XXJ");
}

// Opening a project reads the prices from the file it names, as the file is now.
TEST_F(InfoPrices, OpeningAProjectRereadsThePrices)
{
    world.root.Write("信息价/厦门地区/3月.XXJ", Header(1) + Entry("0401031", 50));
    auto doc = world.MakeDoc();
    doc->m_strInfoPriceFile = "厦门地区\\3月.XXJ";
    ASSERT_TRUE(doc->SaveFile(world.File("p.vq5")));
    // After the rewrite the file holds two entries with sand at 55; the open has to show both, not
    // the single price there was at saving.
    world.root.Write("信息价/厦门地区/3月.XXJ", Header(2) + Entry("0401031", 55) + Entry("1", 1));

    auto opened = world.MakeDoc();
    ASSERT_TRUE(opened->OnOpenDocument(world.File("p.vq5")));
    ASSERT_EQ(opened->m_pInfoPriceList.size(), 2u);
    EXPECT_EQ(opened->m_mapInfoPrices.at("0401031")->m_dPrice, 55);
}

// Builds a typed material with the catalogue's spec, unit, category and base price 45, so only
// code, price and name vary between cases.
CXCLO Material(const std::string& code, double price, const std::string& name = "中砂")
{
    CXCLO m;
    m.m_nKind = 3;
    m.m_strCode = code;
    m.m_strName = name;
    m.m_strSpec = "32.5级";
    m.m_strUnit = "t";
    m.m_dBasePrice = 45.0;
    m.m_dPrice = price;
    m.m_strCategory = "材料";
    return m;
}

// Own prices and supplementary materials keep code order (GBK bytes); a same
// code and price is not added twice; the map points at the record added last.
TEST(PriceLists, SortedInsertion)
{
    struct Add {
        const char* code;
        double price;
        bool added;
    };
    // Adding a code again with the same price returns false and changes nothing; the same code
    // with another price is added as a second record.
    const std::vector<Add> adds = {
        {"0401031", 50, true}, {"0101001", 3, true},  {"0401031", 50, false},
        {"0401031", 55, true}, {"0201001", 4, true},  {"0401031", 50, false},
        {"9", 1, true},        {"04", 2, true},       {"砂", 5, true},
        {"0401031~1", 60, true},
    };
    // 04 comes before 0401031 as its prefix, and 0401031~1 after it because '~' is above the end
    // of the shorter code; 砂 is last, since a GBK lead byte is above every ASCII byte. The two
    // 0401031 records keep the order in which they were added.
    const std::vector<std::pair<std::string, double>> order = {
        {"0101001", 3}, {"0201001", 4}, {"04", 2},   {"0401031", 50}, {"0401031", 55},
        {"0401031~1", 60}, {"9", 1}, {"砂", 5}};

    // Both lists are checked against one table, so own prices and supplementary materials follow
    // one rule.
    for (bool own : {true, false}) {
        CKORVANTEDoc doc;
        for (const auto& a : adds) {
            const CXCLO m = Material(a.code, a.price);
            EXPECT_EQ(own ? doc.AddOwnPrice(m) : doc.AddSuppMaterial(m), a.added)
                << a.code << " " << a.price;
        }
        const auto& list = own ? doc.m_pOwnPriceList : doc.m_pSuppMaterialList;
        const auto& map = own ? doc.m_mapOwnPrices : doc.m_mapSuppMaterials;
        std::vector<std::pair<std::string, double>> got;
        for (const auto& rec : list) got.emplace_back(rec->m_strCode, rec->m_dPrice);
        EXPECT_EQ(got, order) << (own ? "own prices" : "supplementary");
        EXPECT_EQ(map.at("0401031")->m_dPrice, 55);
        // Seven keys for eight records, because the two 0401031 records share one key.
        EXPECT_EQ(map.size(), 7u);
        EXPECT_EQ(list[1]->m_strSpec, "32.5级");  // a whole copy
    }
}

// A typed price becomes an own price unless it is the price pricing takes for
// the material already: an information price comes before the catalogue.
TEST_F(InfoPrices, TypedPriceIsComparedWithThePricePricingTakes)
{
    world.root.Write("信息价/厦门地区/3月.XXJ", Header(1) + Entry("0401031", 52.5));
    struct Case {
        const char* what;
        bool infoPrices;
        bool ownBefore;
        CXCLO typed;
        std::size_t ownAfter;
        double ownPrice;  // of the code's own price afterwards
    } cases[] = {
        {"catalogue price of a catalogue material", false, false, Material("0101001", 320, "水泥"), 0, 0},
        {"other price of a catalogue material", false, false, Material("0101001", 330, "水泥"), 1, 330},
        {"catalogue price over an information price", true, false, Material("0401031", 45), 1, 45},
        {"the information price itself", true, false, Material("0401031", 52.5), 0, 0},
        {"another text than the catalogue", false, false, Material("0101001", 320, "水泥2"), 1, 320},
        {"existing own price updated, even to the catalogue price", true, true,
         Material("0401031", 45), 1, 45},
        {"a code no source holds", false, false, Material("XYZ", 1), 1, 1},
    };
    for (auto& c : cases) {
        // The base price is set to the catalogue's, 320 for cement and 45 otherwise, so only price
        // and name separate a typed material from its catalogue record.
        c.typed.m_dBasePrice = c.typed.m_strCode == "0101001" ? 320 : 45;
        auto doc = world.MakeDoc();
        if (c.infoPrices) {
            doc->m_strInfoPriceFile = "厦门地区\\3月.XXJ";
            // With prices loaded, the reference for sand becomes the file's 52.5, so 45 turns into
            // an own price and 52.5 does not.
            doc->LoadInfoPrices();
        }
        // An own price of 99 already there is updated by the typed price, even when that price
        // equals the catalogue's.
        if (c.ownBefore) doc->AddOwnPrice(Material(c.typed.m_strCode, 99));
        doc->SetOwnMaterialPrice(c.typed);
        ASSERT_EQ(doc->m_pOwnPriceList.size(), c.ownAfter) << c.what;
        // The mode text follows whether any own price is left after the call.
        EXPECT_EQ(doc->m_strOwnPriceMode,
                  c.ownAfter ? "本工程有自己控制材料价格" : "本工程无自己输入材料价格")
            << c.what;
        if (c.ownAfter) {
            const CXCLO& own = *doc->m_mapOwnPrices.at(c.typed.m_strCode);
            EXPECT_EQ(own.m_dPrice, c.ownPrice) << c.what;
            EXPECT_EQ(own.m_strName, c.typed.m_strName) << c.what;
            EXPECT_EQ(own.m_nKind, 3) << c.what;
        }
    }
}

// A project supplementary material is what pricing takes before the
// information prices and the catalogue.
TEST_F(InfoPrices, SupplementaryMaterialIsTheReferenceBeforeTheCatalogue)
{
    auto doc = world.MakeDoc();
    CXCLO variant = Material("0401031", 47);
    variant.m_nKind = 1;
    // The supplementary record at 47 becomes the reference for sand, ahead of the catalogue's 45.
    doc->AddSuppMaterial(variant);
    doc->SetOwnMaterialPrice(Material("0401031", 47));
    EXPECT_TRUE(doc->m_pOwnPriceList.empty());
    doc->SetOwnMaterialPrice(Material("0401031", 45));  // the catalogue price
    ASSERT_EQ(doc->m_pOwnPriceList.size(), 1u);
    EXPECT_EQ(doc->m_pOwnPriceList[0]->m_dPrice, 45);
}

}  // namespace

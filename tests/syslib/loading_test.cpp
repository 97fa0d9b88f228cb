// Loading the system libraries on a small folder whose every record the test
// wrote itself: the order, the containers filled, the defaults, and the saves.
#include <gtest/gtest.h>

#include <limits>

#include "model/system_libraries.h"
#include "platform/text.h"
#include "syslib_fixture.h"

namespace {

using namespace syslib_test;

// The catalogue is the root CL, one group 01 and three materials, five nodes in all once loaded
// into the map; price lets the damage test store values that are no figure.
void WriteMaterialCatalogue(const std::string& lib, double price = 12.5)
{
    CCLMLO root;
    root.m_strCode = "CL";
    // Parent pointers are set by hand before serialising; the indexed serialisation also fills a
    // map that is thrown away here.
    auto group = std::make_unique<CCLMLO>();
    group->m_strCode = "01";
    group->m_pParent = &root;
    for (const char* code : {"0001", "0101", "3001"}) {
        auto leaf = std::make_unique<CCLMLO>();
        leaf->m_nKind = CCLMLO::kKindMaterial;
        leaf->m_strCode = code;
        leaf->m_dPrice = price;
        leaf->m_pParent = group.get();
        group->m_pChildren.push_back(std::move(leaf));
    }
    root.m_pChildren.push_back(std::move(group));
    CArchive ar;
    ar.WriteInt32(10);
    CodeMap<CCLMLO> scratch;
    root.SerializeIndexed(ar, scratch);
    WriteArchive(lib + "/WNCLML.MLL", ar);
}

// A small but complete library folder; the provincial catalogue is left out so
// that its default tree is built.
void WriteMiniLibrary(const TempFolder& root)
{
    // The start-up and supplement folders are made first so every WriteBytes and WriteArchive
    // below has a place to go.
    const std::string lib = root.Lib();
    const std::string supp = root.Supp();
    fs::create_directories(lib);
    fs::create_directories(supp);

    WriteMaterialCatalogue(lib);

    CMLO semiCat;
    AddChild(semiCat, Node("8001", "C20混凝土", 1));
    WriteCatalogue(lib + "/WNHL.MLL", semiCat);

    OwningList<CHLO> products;
    // Two products share 8001, so the test can check that the list keeps all three while the map
    // keeps the later one.
    products.push_back(Product("8001", "C20混凝土", "半成品"));
    products.push_back(Product("8002", "M5砂浆", "半成品"));
    products.push_back(Product("8001", "C25混凝土", "砼"));
    WriteSemiFinishedLibrary(lib + "/WNHL.LIB", products);

    CMLO quotaCat;
    quotaCat.m_strCode = "DE";
    // Each speciality gets its own quota file and a chapter 0s holding leaf s-1; each record sits
    // at byte 8 after the two leading ints, which is where the leaf must point for
    // ReadQuotaRecordAt to succeed.
    for (int s = 1; s <= kSpecialityCount; ++s) {
        const std::string code = std::to_string(s) + "-1";
        CMLO* chapter = AddChild(quotaCat, Node("0" + std::to_string(s), SpecialityName(s)));
        AddChild(*chapter, Node(code, "定额" + code, 8 + s, 8));
        RawWriter w;
        w.WriteInt32(10);
        w.WriteInt32(1);
        // 8002 is a semi-finished product, so on loading the second line of every quota becomes a
        // CHLO.
        WriteQuotaRecord(w, code, "定额" + code, {{"0001", 0.5, ""}, {"8002", 1.5, ""}});
        WriteBytes(lib + "/" + QuotaLibraryFileName(s), w.Bytes());
    }
    WriteCatalogue(lib + "/WNDE.MLL", quotaCat);

    CMLO billCat;
    AddChild(billCat, Node("010101001", "平整场地", 1, 8));
    WriteCatalogue(lib + "/WNQD.MLL", billCat);
    {
        // The bill file has two leading ints, then one record: head ints 10 and 0, four texts, and
        // zero feature and zero work-content groups.
        RawWriter w;
        w.WriteInt32(10);
        w.WriteInt32(1);
        w.WriteInt32(10);
        w.WriteInt32(0);
        for (const char* t : {"010101001", "平整场地", "m2", "规则"}) w.WriteString(t);
        w.WriteInt32(0);
        w.WriteInt32(0);
        WriteBytes(lib + "/WNQD.lib", w.Bytes());
    }

    {
        OwningList<CCSXMYS> elements;
        for (const char* code : {"1", "2"}) {
            elements.push_back(std::make_unique<CCSXMYS>());
            elements.back()->m_strCode = code;
        }
        CArchive ar;
        ar.WriteInt32(10);
        SerializePlainList(ar, elements);
        WriteArchive(lib + "/WNCSXMYS.LIB", ar);
    }
    {
        CArchive ar;
        ar.WriteInt32(10);
        // One template list per speciality, in order; only speciality 1 gets two, so later
        // specialities load as empty lists.
        for (int s = 1; s <= kSpecialityCount; ++s) {
            OwningList<CCSXM> templates;
            if (s == 1) {
                for (const char* cat : {"建筑一类", "建筑二类"}) {
                    templates.push_back(std::make_unique<CCSXM>());
                    templates.back()->m_strCategory = cat;
                }
            }
            SerializePlainList(ar, templates);
        }
        WriteArchive(lib + "/WNCSXM.LIB", ar);
    }

    {
        // A count of 2, then per material four texts, two doubles (loaded as base price 3 and
        // price 4), a category and an empty text.
        RawWriter w;
        w.WriteInt32(10);
        w.WriteInt32(2);
        for (const char* code : {"Z001", "Z002"}) {
            for (const char* t : {code, "自补材料", "规格", "kg"}) w.WriteString(t);
            w.WriteDouble(3);
            w.WriteDouble(4);
            w.WriteString("材料");
            w.WriteString("");
        }
        WriteBytes(supp + "/wnzbcl.lib", w.Bytes());
    }
    // The provincial and self supplement files get the same one-quota record; its first line,
    // 8002, names a product, so the file's nature 忽略 is replaced by the product's.
    for (const char* name : {"WNBCDEL.LIB", "WNZBDEL.LIB"}) {
        RawWriter w;
        w.WriteInt32(10);
        w.WriteInt32(1);
        WriteQuotaRecord(w, "B1-1", "补充定额", {{"8002", 2.0, "忽略"}, {"0101", 0.3, "主材"}});
        WriteBytes(supp + "/" + name, w.Bytes());
    }
}

// What one load returns: the progress texts passed to the callback in order, and the messages
// LoadAll gives back.
struct Loaded {
    std::vector<std::string> progress;
    std::vector<std::string> messages;
};

Loaded LoadInto(SystemLibraries& libs, const TempFolder& root)
{
    // The folders must be set before LoadAll, which reads from them.
    libs.SetFolders(root.Lib(), root.Supp());
    Loaded out;
    out.messages = libs.LoadAll([&](const std::string& t) { out.progress.push_back(t); });
    return out;
}

TEST(Loading, FillsEveryContainerOfACompleteFolder)
{
    TempFolder root;
    WriteMiniLibrary(root);
    SystemLibraries libs;
    const Loaded r = LoadInto(libs, root);

    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    // Progress reports exactly three stages when everything opens.
    EXPECT_EQ(r.progress, (std::vector<std::string>{kSplashReadingMaterials, kSplashReadingQuotas,
                                                    kSplashReadingBills}));
    EXPECT_EQ(libs.m_mapMaterials.size(), 5u);  // root, group and three materials
    // After loading, the parent pointers lead to the same nodes the map holds.
    EXPECT_EQ(libs.m_mapMaterials.at("0101")->m_pParent, libs.m_mapMaterials.at("01"));
    EXPECT_EQ(libs.m_mapSemiFinishedCatalogue.count("8001"), 1u);

    // Two products with one code: both listed, the map holds the later.
    ASSERT_EQ(libs.m_pSemiFinishedLib.size(), 3u);
    EXPECT_EQ(libs.m_mapSemiFinished.at("8001")->m_strName, "C25混凝土");

    ASSERT_EQ(libs.m_pSelfMaterialList.size(), 2u);
    for (const auto& m : libs.m_pSelfMaterialList) {
        // Every self-supplement material loads with kind 2, though the file stores no kind.
        EXPECT_EQ(m->m_nKind, 2);
        EXPECT_EQ(libs.m_mapSelfMaterials.at(m->m_strCode), m.get());
    }
    EXPECT_EQ(libs.m_pSelfMaterialList[1]->m_dBasePrice, 3);
    EXPECT_EQ(libs.m_pSelfMaterialList[1]->m_dPrice, 4);
    EXPECT_EQ(libs.m_pSelfMaterialList[1]->m_strCategory, "材料");

    // For each speciality the library file stays open, the leaf s-1 reports speciality s, and the
    // record at the leaf's offset reads back with both lines.
    for (int s = 1; s <= kSpecialityCount; ++s) {
        EXPECT_TRUE(libs.m_fileQuotaLib[s].IsOpen()) << s;
        const CMLO* node = libs.m_mapQuotaIndex.at(std::to_string(s) + "-1");
        ASSERT_EQ(node->Speciality(), s);
        CQDDEO q;
        ASSERT_TRUE(libs.ReadQuotaRecordAt(s, node->m_nOffset, q));
        EXPECT_EQ(q.m_strCode, node->m_strCode);
        ASSERT_EQ(q.m_pSubLines.size(), 2u);
        EXPECT_NE(dynamic_cast<CHLO*>(q.m_pSubLines[1].get()), nullptr);
    }

    // No provincial catalogue file: the default tree, not entered in the map.
    const CMLO& prov = *libs.m_pProvQuotaCatalogue;
    EXPECT_EQ(prov.m_strCode, "BCDE");
    EXPECT_EQ(prov.m_strName, "补充定额");
    // The default tree has six branches under its root; the third is 03, and each branch's parent
    // is the root.
    ASSERT_EQ(prov.m_pChildren.size(), 6u);
    EXPECT_EQ(prov.m_pChildren[2]->m_strCode, "03");
    EXPECT_EQ(prov.m_pChildren[2]->m_strName, "安装补充定额");
    EXPECT_EQ(prov.m_pChildren[5]->m_pParent, &prov);
    EXPECT_TRUE(libs.m_mapProvQuotaCatalogue.empty());

    // Each supplement file gives one quota, and its map entry points at the listed object.
    ASSERT_EQ(libs.m_pProvQuotaList.size(), 1u);
    ASSERT_EQ(libs.m_pSelfQuotaList.size(), 1u);
    EXPECT_EQ(libs.m_mapProvQuotas.at("B1-1"), libs.m_pProvQuotaList[0].get());
    EXPECT_EQ(libs.m_mapSelfQuotas.at("B1-1"), libs.m_pSelfQuotaList[0].get());

    // The bill library stays open so guide entries are read on demand at a catalogue leaf's
    // offset.
    EXPECT_TRUE(libs.m_fileBillLib.IsOpen());
    CQDO entry;
    ASSERT_TRUE(libs.ReadBillGuideAt(libs.m_mapBillCatalogue.at("010101001")->m_nOffset, entry));
    EXPECT_EQ(entry.m_strRule, "规则");

    EXPECT_EQ(libs.m_pMeasureElements.size(), 2u);
    EXPECT_EQ(libs.m_mapMeasureElements.size(), 2u);
    // Templates are keyed by category, per speciality.
    EXPECT_EQ(libs.m_pMeasureTemplates[1].size(), 2u);
    EXPECT_EQ(libs.m_mapMeasureTemplates[1].count("建筑二类"), 1u);
    EXPECT_TRUE(libs.m_pMeasureTemplates[2].empty());
}

// An empty start-up folder: one message naming every library that could not be
// opened, empty containers and the default provincial catalogue.
TEST(Loading, AnEmptyFolderGivesOneMessageAndEmptyContainers)
{
    TempFolder root;
    SystemLibraries libs;
    const Loaded r = LoadInto(libs, root);
    // The quota and bill failures are joined with newlines into one message; the missing
    // catalogues and supplement files add nothing to it.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0],
              "不能打开土建定额文件!\n不能打开装饰定额文件!\n不能打开安装定额文件!\n"
              "不能打开市政定额文件!\n不能打开园林定额文件!\n不能打开修缮定额文件!\n"
              "不能打开项目清单文件!");
    // Progress ends with the bill failure text rather than the reading-bills stage.
    EXPECT_EQ(r.progress.back(), kBillLibraryOpenFailed);
    EXPECT_TRUE(libs.m_mapMaterials.empty());
    // The material root exists even when nothing was read, so code can walk it without a null
    // check.
    EXPECT_TRUE(libs.m_pMaterialRoot->m_pChildren.empty());
    EXPECT_TRUE(libs.m_mapQuotaIndex.empty());
    EXPECT_EQ(libs.m_pProvQuotaCatalogue->m_pChildren.size(), 6u);
    EXPECT_TRUE(libs.m_pMeasureElements.empty());
    CQDDEO q;
    // With nothing open, a read fails instead of touching the quota; speciality 7 is beyond the
    // six and fails too.
    EXPECT_FALSE(libs.ReadQuotaRecordAt(1, 8, q));
    EXPECT_FALSE(libs.ReadQuotaRecordAt(7, 8, q));
    CQDO entry;
    EXPECT_FALSE(libs.ReadBillGuideAt(8, entry));
}

// A price or content that is no figure makes its file damaged: the message
// names the file, its container stays empty, the rest loads.
TEST(Loading, APriceOrContentThatIsNoFigureIsDamage)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities and 1e308 all count as damage, in a material price and in a
    // self-material price alike.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e308}) {
        SCOPED_TRACE(bad);
        {
            TempFolder root;
            WriteMiniLibrary(root);
            WriteMaterialCatalogue(root.Lib(), bad);
            SystemLibraries libs;
            const Loaded r = LoadInto(libs, root);
            ASSERT_EQ(r.messages.size(), 1u);
            // The message names the catalogue file, its map stays empty, and the self-material
            // file still loads its two.
            EXPECT_NE(r.messages[0].find(kMaterialCatalogueFile), std::string::npos) << r.messages[0];
            EXPECT_TRUE(libs.m_mapMaterials.empty());
            EXPECT_EQ(libs.m_pSelfMaterialList.size(), 2u);
        }
        {
            // Same check for the self-material file: one price is bad, so the whole list is
            // refused while the material catalogue loads its five nodes.
            TempFolder root;
            WriteMiniLibrary(root);
            RawWriter w;
            w.WriteInt32(10);
            w.WriteInt32(1);
            for (const char* t : {"Z001", "自补材料", "规格", "kg"}) w.WriteString(t);
            w.WriteDouble(3);
            w.WriteDouble(bad);
            w.WriteString("材料");
            w.WriteString("");
            WriteBytes(root.Supp() + "/wnzbcl.lib", w.Bytes());
            SystemLibraries libs;
            const Loaded r = LoadInto(libs, root);
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_NE(r.messages[0].find(kSelfMaterialFile), std::string::npos) << r.messages[0];
            EXPECT_TRUE(libs.m_pSelfMaterialList.empty());
            EXPECT_EQ(libs.m_mapMaterials.size(), 5u);
        }
    }
}

TEST(Loading, ReadsTheLibraryFilesWhateverTheCaseOfTheirNames)
{
    TempFolder root;
    WriteMiniLibrary(root);
    // The speciality-1 quota file, the semi-finished library and the self-material file are
    // renamed in other cases, and still found.
    fs::rename(root.Lib() + "/WNTJDE.lib", root.Lib() + "/wntjde.LIB");
    fs::rename(root.Lib() + "/WNHL.LIB", root.Lib() + "/wnhl.lib");
    fs::rename(root.Supp() + "/wnzbcl.lib", root.Supp() + "/WNZBCL.LIB");
    SystemLibraries libs;
    EXPECT_TRUE(LoadInto(libs, root).messages.empty());
    EXPECT_TRUE(libs.m_fileQuotaLib[1].IsOpen());
    EXPECT_EQ(libs.m_pSemiFinishedLib.size(), 3u);
    EXPECT_EQ(libs.m_pSelfMaterialList.size(), 2u);

    // A save replaces the file of another case instead of adding a second one.
    ASSERT_TRUE(libs.SaveSelfMaterials());
    ASSERT_TRUE(libs.SaveSemiFinishedLibrary());
    EXPECT_TRUE(fs::exists(root.Supp() + "/WNZBCL.LIB"));
    EXPECT_FALSE(fs::exists(root.Supp() + "/wnzbcl.lib"));
    EXPECT_TRUE(fs::exists(root.Lib() + "/wnhl.lib"));
    EXPECT_FALSE(fs::exists(root.Lib() + "/WNHL.lib"));
}

// The save operations write what the next start reads back.
TEST(Saving, WhatIsSavedLoadsBack)
{
    TempFolder root;
    WriteMiniLibrary(root);
    SystemLibraries libs;
    ASSERT_TRUE(LoadInto(libs, root).messages.empty());

    // Edits as the library windows make them.
    libs.m_mapMaterials.at("0101")->m_dPrice = 99.5;
    auto leaf = std::make_unique<CCLMLO>();
    leaf->m_strCode = "0102";
    leaf->m_nKind = CCLMLO::kKindMaterial;
    leaf->m_pParent = libs.m_mapMaterials.at("01");
    libs.m_mapMaterials.at("01")->m_pChildren.push_back(std::move(leaf));
    // Removing the third product, C25混凝土, leaves C20混凝土 as the only 8001.
    libs.m_pSemiFinishedLib.erase(libs.m_pSemiFinishedLib.begin() + 2);
    libs.m_mapQuotaIndex.at("2-1")->m_nOffset = 1234;
    // B1-1 goes under the first branch of the default provincial tree, which was built because no
    // catalogue file existed.
    AddChild(*libs.m_pProvQuotaCatalogue->m_pChildren[0], Node("B1-1", "补充定额", 9));
    libs.m_pProvQuotaList[0]->m_strName = "改过的名称";

    // Each save takes a pointer for its message, and the loop prints that message if the save
    // fails.
    const std::pair<const char*, bool (SystemLibraries::*)(std::string*)> saves[] = {
        {"material catalogue", &SystemLibraries::SaveMaterialCatalogue},
        {"semi-finished catalogue", &SystemLibraries::SaveSemiFinishedCatalogue},
        {"semi-finished library", &SystemLibraries::SaveSemiFinishedLibrary},
        {"quota catalogue", &SystemLibraries::SaveQuotaCatalogue},
        {"provincial catalogue", &SystemLibraries::SaveProvQuotaCatalogue},
        {"provincial quotas", &SystemLibraries::SaveProvQuotas},
        {"self-supplement materials", &SystemLibraries::SaveSelfMaterials},
    };
    for (const auto& [what, save] : saves) {
        std::string message;
        EXPECT_TRUE((libs.*save)(&message)) << what << ": " << message;
    }
    // The material map was rebuilt from the tree as it was written.
    EXPECT_EQ(libs.m_mapMaterials.count("0102"), 1u);
    // The semi-finished map follows the list written: 8001 is the first product again.
    EXPECT_EQ(libs.m_mapSemiFinished.at("8001")->m_strName, "C20混凝土");

    // A fresh object reads the same folders, so every check below sees only what was written.
    SystemLibraries again;
    ASSERT_TRUE(LoadInto(again, root).messages.empty());
    EXPECT_EQ(again.m_mapMaterials.at("0101")->m_dPrice, 99.5);
    EXPECT_EQ(again.m_mapMaterials.count("0102"), 1u);
    EXPECT_EQ(again.m_pSemiFinishedLib.size(), 2u);
    // Only the catalogue records this offset; it is not read through here.
    EXPECT_EQ(again.m_mapQuotaIndex.at("2-1")->m_nOffset, 1234);
    // The provincial catalogue saved into the supplement folder is read from there.
    EXPECT_EQ(again.m_mapProvQuotaCatalogue.count("B1-1"), 1u);
    EXPECT_EQ(again.m_pProvQuotaCatalogue->m_pChildren[0]->m_pChildren.size(), 1u);
    EXPECT_EQ(again.m_pProvQuotaList[0]->m_strName, "改过的名称");
    ASSERT_EQ(again.m_pSelfMaterialList.size(), 2u);
    EXPECT_EQ(again.m_pSelfMaterialList[0]->m_strSpec, "规格");
}

TEST(Saving, AFailedSaveIsReported)
{
    TempFolder root;
    WriteMiniLibrary(root);
    SystemLibraries libs;
    ASSERT_TRUE(LoadInto(libs, root).messages.empty());
    // A folder that no longer exists cannot take the temporary file.
    libs.SetFolders(root.Path() + "/gone/系统库", root.Path() + "/gone/补充");
    const std::pair<const char*, bool (SystemLibraries::*)(std::string*)> saves[] = {
        {"WNCLML.MLL", &SystemLibraries::SaveMaterialCatalogue},
        {"WNHL.MLL", &SystemLibraries::SaveSemiFinishedCatalogue},
        {"WNHL.lib", &SystemLibraries::SaveSemiFinishedLibrary},
        {"WNDE.MLL", &SystemLibraries::SaveQuotaCatalogue},
        {"WNBCDE.MLL", &SystemLibraries::SaveProvQuotaCatalogue},
        {"WNBCDEL.LIB", &SystemLibraries::SaveProvQuotas},
        {"wnzbcl.lib", &SystemLibraries::SaveSelfMaterials},
    };
    for (const auto& [file, save] : saves) {
        std::string message;
        EXPECT_FALSE((libs.*save)(&message)) << file;
        // Each failure message names the file it could not write.
        EXPECT_NE(message.find(file), std::string::npos) << message;
    }
    // The material map is rebuilt from the tree even so.
    EXPECT_EQ(libs.m_mapMaterials.size(), 5u);
}

TEST(Saving, TextsLongerThanARawFileHoldsAreCutOnACharacterBoundary)
{
    TempFolder root;
    WriteMiniLibrary(root);
    SystemLibraries libs;
    ASSERT_TRUE(LoadInto(libs, root).messages.empty());
    std::string longName;
    // Each 砼 takes 2 bytes in GBK and 3 in the text as held, so 150 of them make 300 GBK bytes.
    for (int i = 0; i < 150; ++i) longName += "砼";  // 300 GBK bytes
    libs.m_pSelfMaterialList[0]->m_strName = "a" + longName;  // 301
    libs.m_pSelfMaterialList[1]->m_strName = longName.substr(0, 3 * 149) + "ab";  // 300
    libs.m_pProvQuotaList[0]->m_strName = longName;
    ASSERT_TRUE(libs.SaveSelfMaterials());
    ASSERT_TRUE(libs.SaveProvQuotas());

    SystemLibraries again;
    ASSERT_TRUE(LoadInto(again, root).messages.empty());
    // A saved text keeps at most 299 GBK bytes and is cut only between characters: a plus 150 砼
    // (301 bytes) keeps a plus 149 砼 (299), 149 砼 plus ab (300) drops the b, and 150 砼 (300) drops
    // a whole 砼, leaving 298.
    EXPECT_EQ(again.m_pSelfMaterialList[0]->m_strName, "a" + longName.substr(0, 3 * 149));
    EXPECT_EQ(again.m_pSelfMaterialList[1]->m_strName, longName.substr(0, 3 * 149) + "a");
    EXPECT_EQ(again.m_pProvQuotaList[0]->m_strName, longName.substr(0, 3 * 149));
    EXPECT_EQ(again.m_pSelfMaterialList[1]->m_strCode, "Z002");  // the fields after it stay in place
}

TEST(SelfMaterials, AreKeptInGbkCodeOrder)
{
    // "中" sorts before "啊" by UTF-8 bytes but after it by GBK bytes.
    struct Add {
        const char* code;
        double price;
        bool added;
    };
    // Each add goes in at its place by code in GBK order; an exact repeat of code and price is
    // refused, while a repeat of the code with a new price is added after the first.
    const Add adds[] = {
        {"C中", 1, true}, {"B", 1, true},  {"C啊", 1, true}, {"C中", 1, false},
        {"C中", 2, true}, {"D", 5, true},  {"A", 1, true},   {"C啊", 1, false},
    };
    SystemLibraries libs;
    for (const Add& a : adds) {
        CXCLO m;
        m.m_strCode = a.code;
        m.m_dPrice = a.price;
        m.m_nKind = 2;
        EXPECT_EQ(libs.AddSelfMaterial(m), a.added) << a.code << " " << a.price;
    }
    std::vector<std::string> order;
    for (const auto& m : libs.m_pSelfMaterialList)
        order.push_back(m->m_strCode + "/" + std::to_string(static_cast<int>(m->m_dPrice)));
    EXPECT_EQ(order, (std::vector<std::string>{"A/1", "B/1", "C啊/1", "C中/1", "C中/2", "D/5"}));
    EXPECT_EQ(libs.m_pSelfMaterialList[2]->m_nKind, 2);

    // The map keeps one entry per code, five for six materials, and the later of the two C中 wins.
    libs.RebuildSelfMaterialMap();
    EXPECT_EQ(libs.m_mapSelfMaterials.size(), 5u);
    EXPECT_EQ(libs.m_mapSelfMaterials.at("C中")->m_dPrice, 2);  // the later element wins
}

TEST(Clearing, EmptiesListsAndTheirMaps)
{
    TempFolder root;
    WriteMiniLibrary(root);
    SystemLibraries libs;
    ASSERT_TRUE(LoadInto(libs, root).messages.empty());
    // Whichever the flag, each clear empties both its list and its map.
    libs.ClearSemiFinishedLibrary(true);
    libs.ClearProvQuotas(false);
    libs.ClearSelfQuotas(true);
    libs.ClearSelfMaterials(false);
    libs.ClearMeasureElements(true);
    EXPECT_TRUE(libs.m_pSemiFinishedLib.empty() && libs.m_mapSemiFinished.empty());
    EXPECT_TRUE(libs.m_pProvQuotaList.empty() && libs.m_mapProvQuotas.empty());
    EXPECT_TRUE(libs.m_pSelfQuotaList.empty() && libs.m_mapSelfQuotas.empty());
    EXPECT_TRUE(libs.m_pSelfMaterialList.empty() && libs.m_mapSelfMaterials.empty());
    EXPECT_TRUE(libs.m_pMeasureElements.empty() && libs.m_mapMeasureElements.empty());
    EXPECT_TRUE(libs.m_pMeasureTemplates[1].empty() && libs.m_mapMeasureTemplates[1].empty());
}

// A library file that the loading did not read whole is named, and none of
// the saves that would write it does: its bytes (or the folder in its place)
// stay as they were, while a file that was read whole is written as before.
TEST(UnreadFiles, AreNamedAndNeverWrittenBack)
{
    using Save = bool (SystemLibraries::*)(std::string*);
    // Each case names a library file, whether it lies in the supplement folder, and every save
    // that would write it.
    struct Case {
        const char* file;
        bool supp;
        std::vector<Save> saves;
    };
    const Case cases[] = {
        {"WNCLML.MLL", false, {&SystemLibraries::SaveMaterialCatalogue}},
        {"WNHL.MLL", false, {&SystemLibraries::SaveSemiFinishedCatalogue, &SystemLibraries::SaveSemiFinished}},
        {"WNHL.LIB", false, {&SystemLibraries::SaveSemiFinishedLibrary, &SystemLibraries::SaveSemiFinished}},
        {"WNDE.MLL", false, {&SystemLibraries::SaveQuotaCatalogue}},
        {"WNBCDEL.LIB", true, {&SystemLibraries::SaveProvQuotas, &SystemLibraries::SaveProvQuotaLibrary}},
        {"WNBCDE.MLL", true, {&SystemLibraries::SaveProvQuotaCatalogue, &SystemLibraries::SaveProvQuotaLibrary}},
        {"wnzbcl.lib", true, {&SystemLibraries::SaveSelfMaterials}},
    };
    const char* const damages[] = {"one byte appended", "cut short", "a folder"};
    for (const Case& c : cases) {
        for (const char* damage : damages) {
            const std::string what = std::string(c.file) + ", " + damage;
            TempFolder root;
            WriteMiniLibrary(root);
            const std::string path = (c.supp ? root.Supp() : root.Lib()) + "/" + c.file;
            // The mini folder has no provincial catalogue, so a one-branch one is written to be
            // damaged.
            if (std::string(c.file) == "WNBCDE.MLL") {
                // The mini folder has none: a catalogue of one branch.
                CMLO cat;
                AddChild(cat, Node("01", "土建补充定额"));
                WriteCatalogue(path, cat);
            }
            const std::string bytes = ReadBytes(path);
            if (damage == damages[0]) WriteBytes(path, bytes + 'x');
            if (damage == damages[1]) WriteBytes(path, bytes.substr(0, bytes.size() - 2));
            if (damage == damages[2]) {
                fs::remove(path);
                fs::create_directory(path);
            }
            // The damaged bytes are kept to prove that no save rewrites them; a folder has no
            // bytes to keep.
            const std::string damaged = damage == damages[2] ? std::string() : ReadBytes(path);

            SystemLibraries libs;
            const Loaded r = LoadInto(libs, root);
            ASSERT_EQ(r.messages.size(), 1u) << what;
            // A folder in the file's place and a file of wrong length give different texts, but
            // either way it is the only message.
            EXPECT_EQ(r.messages[0], damage == damages[2] ? std::string(c.file) + "不是一个文件!"
                                                          : "文件" + std::string(c.file) + "已损坏,未能读入!")
                << what;
            EXPECT_FALSE(libs.ReadWhole(c.file)) << what;
            EXPECT_EQ(libs.NotReadMessage(c.file), r.messages[0]) << what;
            // Each save that would write the file refuses with the very message the load gave, and
            // leaves the damaged file or folder as it is.
            for (Save save : c.saves) {
                std::string message;
                EXPECT_FALSE((libs.*save)(&message)) << what;
                EXPECT_EQ(message, r.messages[0]) << what;
            }
            if (damage == damages[2]) {
                EXPECT_TRUE(fs::is_directory(path)) << what;
            } else {
                EXPECT_EQ(ReadBytes(path), damaged) << what;
            }
            // A file read whole is still written.
            std::string message;
            // An undamaged file is still read whole, and an unrelated save still succeeds, unless
            // the damaged file is the one that save writes.
            EXPECT_TRUE(libs.ReadWhole("WNQD.MLL")) << what;
            if (std::string(c.file) != "wnzbcl.lib") {
                EXPECT_TRUE(libs.SaveSelfMaterials(&message)) << what << ": " << message;
            }
        }
    }
}

TEST(UnreadFiles, AFolderInPlaceOfAQuotaOrBillLibraryIsNamedAndATrailingByteIsDamage)
{
    TempFolder root;
    WriteMiniLibrary(root);
    // Folders take the place of the speciality-1 quota file and the bill file; the install quota
    // file, speciality 3, instead gets one trailing zero byte.
    for (const char* name : {"WNTJDE.lib", "WNQD.lib"}) {
        fs::remove(root.Lib() + "/" + name);
        fs::create_directory(root.Lib() + "/" + name);
    }
    const std::string install = root.Lib() + "/WNAZDE.lib";
    WriteBytes(install, ReadBytes(install) + '\0');
    SystemLibraries libs;
    const Loaded r = LoadInto(libs, root);
    ASSERT_EQ(r.messages.size(), 1u);
    // Only the two folders are named at loading; the trailing byte is not caught then, as quota
    // records are read at catalogue offsets.
    EXPECT_EQ(r.messages[0], "WNTJDE.lib不是一个文件!\nWNQD.lib不是一个文件!");
    // The record the catalogue points at reads, but the whole file is not the
    // list of its records: a window would not write it back.
    CQDDEO q;
    // The single record at the catalogue offset reads, but reading the whole file fails because of
    // the trailing byte, though the one record still lands in the list.
    EXPECT_TRUE(libs.ReadQuotaRecordOf(*libs.m_mapQuotaIndex.at("3-1"), q));
    OwningList<CQDDEO> list;
    CodeMap<CQDDEO> map;
    EXPECT_FALSE(libs.ReadQuotaLibrary(3, list, map));
    EXPECT_EQ(list.size(), 1u);
    // Speciality 2 is undamaged, so its whole file reads.
    EXPECT_TRUE(libs.ReadQuotaLibrary(2, list, map));
}

}  // namespace

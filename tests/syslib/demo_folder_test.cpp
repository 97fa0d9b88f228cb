// Loading the generated demo start-up folder: it loads with no message, every
// record the catalogues point at reads back, and missing or damaged files cost
// only their own library. Each test works on its own copy of the folder.
#include <gtest/gtest.h>

#include <set>

#include "model/bill_records.h"
#include "model/system_libraries.h"
#include "syslib_fixture.h"

namespace {

using namespace syslib_test;

// SetUp gives each test its own TempFolder copy of the demo folder, so a test may delete or damage
// files freely; the copy goes when the fixture is destroyed.
class DemoFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test runs against a
        // missing or partial folder.
        ASSERT_TRUE(CopyDemo(root)) << "no demo folder at " << DemoDir()
                                    << " (the demo_folder target builds it)";
    }

    // The folders must be set before LoadAll. The callback records each progress text only when a
    // vector is passed; the returned vector holds the messages of the load.
    std::vector<std::string> Load(SystemLibraries& libs, std::vector<std::string>* progress = nullptr)
    {
        libs.SetFolders(root.Lib(), root.Supp());
        return libs.LoadAll([&](const std::string& t) {
            if (progress) progress->push_back(t);
        });
    }

    // Lib and Supp give the path of a named file in the library and the supplement folder of this
    // test's copy.
    std::string Lib(const std::string& name) const { return FileIn(root.Lib(), name); }
    std::string Supp(const std::string& name) const { return FileIn(root.Supp(), name); }

    TempFolder root;
};

// Every node of a catalogue, depth first.
template <class Node, class F>
void Walk(const Node& node, F&& f)
{
    // The explicit stack visits nodes in the same pre-order as recursion: children are pushed last
    // first, so the first child is popped next. For A with children B and C: push C, push B, pop B
    // and its subtree, then C.
    std::vector<const Node*> stack{&node};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        f(*n);
        for (auto it = n->m_pChildren.rbegin(); it != n->m_pChildren.rend(); ++it)
            stack.push_back(it->get());
    }
}

// Each container comes from a different file, so a test that damages one file can check that the
// rest still loaded; index 1 of m_pMeasureTemplates is the slot checked here.
void ExpectEverythingLoaded(const SystemLibraries& libs)
{
    EXPECT_FALSE(libs.m_mapMaterials.empty());
    EXPECT_FALSE(libs.m_mapSemiFinishedCatalogue.empty());
    EXPECT_FALSE(libs.m_pSemiFinishedLib.empty());
    EXPECT_FALSE(libs.m_mapQuotaIndex.empty());
    EXPECT_FALSE(libs.m_mapBillCatalogue.empty());
    EXPECT_FALSE(libs.m_pMeasureElements.empty());
    EXPECT_FALSE(libs.m_pMeasureTemplates[1].empty());
}

TEST_F(DemoFolder, LoadsWithNoMessage)
{
    SystemLibraries libs;
    std::vector<std::string> progress;
    const auto messages = Load(libs, &progress);
    // The text after << is built only when the expectation fails, that is when messages is
    // non-empty, so front() is never called on an empty vector here.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // A full load reports exactly three progress texts, in this order; a bill library that cannot
    // be opened adds its message after them.
    EXPECT_EQ(progress, (std::vector<std::string>{kSplashReadingMaterials, kSplashReadingQuotas,
                                                  kSplashReadingBills}));
    ExpectEverythingLoaded(libs);
    // Specialities are numbered from 1 to kSpecialityCount, so index 0 of m_fileQuotaLib is not
    // checked.
    for (int s = 1; s <= kSpecialityCount; ++s) EXPECT_TRUE(libs.m_fileQuotaLib[s].IsOpen()) << s;
    EXPECT_TRUE(libs.m_fileBillLib.IsOpen());
    EXPECT_FALSE(libs.m_pSelfMaterialList.empty());
    EXPECT_FALSE(libs.m_pProvQuotaList.empty());
    EXPECT_FALSE(libs.m_mapProvQuotaCatalogue.empty());
}

// Every quota of the catalogue reads back from its speciality file at its
// offset with its lines; every bill item from the bill-item library with its
// guide; every material a line names is in the material catalogue or the
// semi-finished library.
TEST_F(DemoFolder, EveryCatalogueEntryReadsBack)
{
    SystemLibraries libs;
    ASSERT_TRUE(Load(libs).empty());

    // A code counts only when it is in the material map and its node is of the material kind, so a
    // group code fails the check.
    auto isMaterial = [&](const std::string& code) {
        auto it = libs.m_mapMaterials.find(code);
        return it != libs.m_mapMaterials.end() && it->second->m_nKind == CCLMLO::kKindMaterial;
    };
    // Self-supplement quotas may also name self-supplement materials.
    auto checkLines = [&](const CQDDEO& q, bool selfSupplement = false) {
        // A quota with no lines fails; the code is streamed to name it.
        EXPECT_FALSE(q.m_pSubLines.empty()) << q.m_strCode;
        for (const auto& obj : q.m_pSubLines) {
            // Every line must be either a CQDZMO naming a material or a CHLO naming a
            // semi-finished product; any other kind fails the test.
            if (auto* line = dynamic_cast<const CQDZMO*>(obj.get())) {
                EXPECT_TRUE(isMaterial(line->m_strCode) ||
                            (selfSupplement && libs.m_mapSelfMaterials.count(line->m_strCode)))
                    << q.m_strCode << " names " << line->m_strCode;
            } else if (auto* mix = dynamic_cast<const CHLO*>(obj.get())) {
                // The product must appear once in the library map and once in its catalogue, and
                // each of its components must name a material.
                EXPECT_EQ(libs.m_mapSemiFinished.count(mix->m_strCode), 1u);
                EXPECT_EQ(libs.m_mapSemiFinishedCatalogue.count(mix->m_strCode), 1u) << mix->m_strCode;
                EXPECT_FALSE(mix->m_pComponents.empty()) << mix->m_strCode;
                for (const auto& c : mix->m_pComponents)
                    EXPECT_TRUE(isMaterial(c->m_strCode)) << mix->m_strCode << " names " << c->m_strCode;
            } else {
                ADD_FAILURE() << q.m_strCode << " holds a line of another kind";
            }
        }
    };

    std::set<int> specialities;
    int quotas = 0;
    Walk(*libs.m_pQuotaCatalogue, [&](const CMLO& node) {
        // Only nodes whose kind has the 8 bit set are checked as quotas; every other node is
        // skipped.
        if (!(node.m_nKind & 8)) return;
        ++quotas;
        specialities.insert(node.Speciality());
        // The index must point at this very catalogue node, not at an equal copy.
        EXPECT_EQ(libs.m_mapQuotaIndex.at(node.m_strCode), &node) << node.m_strCode;
        CQDDEO q;
        // An ASSERT inside the lambda returns only from the lambda, so a failed read skips this
        // node and the walk goes on.
        ASSERT_TRUE(libs.ReadQuotaRecordAt(node.Speciality(), node.m_nOffset, q)) << node.m_strCode;
        EXPECT_EQ(q.m_strCode, node.m_strCode);
        EXPECT_EQ(q.m_strName, node.m_strName);
        // The code's first character is the speciality's digit: a quota of speciality 3 has a code
        // starting with "3".
        EXPECT_EQ(q.m_strCode.substr(0, 1), std::to_string(node.Speciality())) << node.m_strCode;
        EXPECT_FALSE(q.m_strFeeCategory.empty()) << node.m_strCode;
        checkLines(q);
    });
    // Every one of the six specialities must hold at least one quota.
    EXPECT_EQ(specialities, (std::set<int>{1, 2, 3, 4, 5, 6}));
    // The total must reach 90; how they share out among specialities is not checked.
    EXPECT_GE(quotas, 6 * 15);

    // Supplementary quotas must name only library materials; self-supplement quotas may also name
    // self-supplement materials.
    for (const auto& q : libs.m_pProvQuotaList) checkLines(*q);
    for (const auto& q : libs.m_pSelfQuotaList) checkLines(*q, true);
    for (const auto& p : libs.m_pSemiFinishedLib)
        for (const auto& c : p->m_pComponents) EXPECT_TRUE(isMaterial(c->m_strCode)) << c->m_strCode;

    int bills = 0;
    Walk(*libs.m_pBillCatalogue, [&](const CMLO& node) {
        // Only nodes of kind 1 are bill items; other kinds are skipped.
        if (node.m_nKind != 1) return;
        ++bills;
        CQDO entry;
        // The guide record at the catalogue offset must be of version 10 and carry the node's code
        // and name.
        ASSERT_TRUE(libs.ReadBillGuideAt(node.m_nOffset, entry)) << node.m_strCode;
        EXPECT_EQ(entry.m_nVersion, 10);
        EXPECT_EQ(entry.m_strCode, node.m_strCode);
        EXPECT_EQ(entry.m_strName, node.m_strName);
        EXPECT_FALSE(entry.m_strUnit.empty()) << node.m_strCode;
        EXPECT_FALSE(entry.m_pFeatures.empty()) << node.m_strCode;
        ASSERT_FALSE(entry.m_pWorkContents.empty()) << node.m_strCode;
        // Each quota a work content names must be in the quota index or among the supplementary
        // quotas.
        for (const auto& work : entry.m_pWorkContents)
            for (const auto& code : work->m_arrLines)
                EXPECT_TRUE(libs.m_mapQuotaIndex.count(code) || libs.m_mapProvQuotas.count(code))
                    << node.m_strCode << " names quota " << code;
        CQDXMO item;
        // The item record is read from the same offset as the guide, and its unit must agree with
        // the guide's.
        ASSERT_TRUE(libs.ReadBillItemAt(node.m_nOffset, item));
        EXPECT_EQ(item.m_strUnit, entry.m_strUnit);
    });
    EXPECT_GE(bills, 30);
}

// The library windows tell groups from materials by the length of the code:
// five characters or fewer is a group, a longer code a material.
TEST_F(DemoFolder, MaterialCodesFollowTheLengthRule)
{
    SystemLibraries libs;
    ASSERT_TRUE(Load(libs).empty());
    int materials = 0;
    // Code length decides the kind: a code of five characters or fewer must be a group and a
    // longer one a material.
    Walk(*libs.m_pMaterialRoot, [&](const CCLMLO& node) {
        const bool material = node.m_nKind == CCLMLO::kKindMaterial;
        // The bool adds as 0 or 1, so this counts material nodes.
        materials += material;
        EXPECT_EQ(node.m_strCode.size() > 5, material) << node.m_strCode;
    });
    EXPECT_GT(materials, 50);
    // Every semi-finished product code is longer than five characters.
    for (const auto& p : libs.m_pSemiFinishedLib) EXPECT_GT(p->m_strCode.size(), 5u) << p->m_strCode;
    Walk(*libs.m_pSemiFinishedCatalogue, [&](const CMLO& node) {
        // In the semi-finished catalogue a node is a product exactly when its code is longer than
        // five characters.
        EXPECT_EQ(node.m_strCode.size() > 5, libs.m_mapSemiFinished.count(node.m_strCode) == 1) << node.m_strCode;
    });
    ASSERT_FALSE(libs.m_pSelfMaterialList.empty());
    // Self-supplement material codes obey the same rule and are all longer than five characters.
    for (const auto& m : libs.m_pSelfMaterialList) EXPECT_GT(m->m_strCode.size(), 5u) << m->m_strCode;
}

// A speciality quota library that cannot be opened is named in the one message
// at the end; the other quota libraries and every library after it load.
TEST_F(DemoFolder, AMissingQuotaLibraryCostsOnlyItself)
{
    // The files of specialities 1, 3 and 6 are deleted before loading.
    const int missing[] = {1, 3, 6};
    for (int s : missing) fs::remove(Lib(QuotaLibraryFileName(s)));
    SystemLibraries libs;
    const auto messages = Load(libs);
    ASSERT_EQ(messages.size(), 1u);
    // Failures come back as one message, one line per missing library in speciality order, joined
    // by "\n" with no line end after the last.
    EXPECT_EQ(messages[0], "不能打开土建定额文件!\n不能打开安装定额文件!\n不能打开修缮定额文件!");
    for (int s = 1; s <= kSpecialityCount; ++s)
        EXPECT_EQ(libs.m_fileQuotaLib[s].IsOpen(), s != 1 && s != 3 && s != 6) << s;
    ExpectEverythingLoaded(libs);
    EXPECT_FALSE(libs.m_pProvQuotaList.empty());
    EXPECT_FALSE(libs.m_mapProvQuotaCatalogue.empty());
    EXPECT_TRUE(libs.m_fileBillLib.IsOpen());

    // A quota of a missing speciality cannot be read; one of another can.
    bool readOther = false;
    // Only quota nodes are tried; a read must fail for a deleted speciality and succeed for any
    // other.
    for (const auto& [code, node] : libs.m_mapQuotaIndex) {
        if (!(node->m_nKind & 8)) continue;
        CQDDEO q;
        const int s = node->Speciality();
        EXPECT_EQ(libs.ReadQuotaRecordAt(s, node->m_nOffset, q), s != 1 && s != 3 && s != 6) << code;
        // readOther proves that a quota of a kept speciality was actually reached, so the
        // succeeding branch was exercised too.
        readOther = readOther || (s == 2);
    }
    EXPECT_TRUE(readOther);
}

TEST_F(DemoFolder, AMissingBillLibraryIsReportedAndTheRestLoads)
{
    // Only the bill library file is removed; its catalogue stays.
    fs::remove(Lib(kBillLibraryFile));
    SystemLibraries libs;
    std::vector<std::string> progress;
    const auto messages = Load(libs, &progress);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kBillLibraryOpenFailed);
    // The open failure is both the one message returned and the last progress text.
    EXPECT_EQ(progress.back(), kBillLibraryOpenFailed);
    EXPECT_FALSE(libs.m_fileBillLib.IsOpen());
    ExpectEverythingLoaded(libs);
    CQDO entry;
    // The catalogue still gives an offset, but with the library file closed the guide read must
    // fail.
    EXPECT_FALSE(libs.ReadBillGuideAt(libs.m_mapBillCatalogue.begin()->second->m_nOffset, entry));
}

// A damaged file (cut short, or with bytes after its last record) leaves its
// own container empty, with a message naming it; everything else loads.
TEST_F(DemoFolder, ADamagedFileLeavesItsContainerEmpty)
{
    using Check = bool (*)(const SystemLibraries&);
    // Each case names the damaged file, whether it lies in the supplement folder, and a check that
    // the file's own container came out empty.
    struct Case {
        const char* file;
        bool supplement;
        Check empty;
    };
    const Case cases[] = {
        {kQuotaCatalogueFile, false,
         [](const SystemLibraries& l) { return l.m_mapQuotaIndex.empty() && l.m_pQuotaCatalogue->m_pChildren.empty(); }},
        {kMaterialCatalogueFile, false, [](const SystemLibraries& l) { return l.m_mapMaterials.empty(); }},
        {kSemiFinishedCatalogueFile, false,
         [](const SystemLibraries& l) { return l.m_mapSemiFinishedCatalogue.empty(); }},
        {kSemiFinishedLibraryFile, false,
         [](const SystemLibraries& l) { return l.m_pSemiFinishedLib.empty() && l.m_mapSemiFinished.empty(); }},
        {kBillCatalogueFile, false, [](const SystemLibraries& l) { return l.m_mapBillCatalogue.empty(); }},
        {kMeasureTemplateFile, false,
         [](const SystemLibraries& l) { return l.m_pMeasureTemplates[1].empty() && !l.m_pMeasureElements.empty(); }},
        {kMeasureElementFile, false,
         [](const SystemLibraries& l) { return l.m_pMeasureElements.empty() && !l.m_pMeasureTemplates[1].empty(); }},
        {kSelfMaterialFile, true,
         [](const SystemLibraries& l) { return l.m_pSelfMaterialList.empty() && l.m_mapSelfMaterials.empty(); }},
        {kProvQuotaFile, true,
         [](const SystemLibraries& l) { return l.m_pProvQuotaList.empty() && l.m_mapProvQuotas.empty(); }},
        {kProvQuotaCatalogueFile, true,
         [](const SystemLibraries& l) {
             // A damaged supplementary quota catalogue leaves its map empty while its root keeps
             // the code "BCDE".
             return l.m_mapProvQuotaCatalogue.empty() && l.m_pProvQuotaCatalogue->m_strCode == "BCDE";
         }},
    };
    // An undamaged copy is kept beside root so every case starts from intact files; it is removed
    // at the end.
    const std::string pristine = root.Path() + "_pristine";
    fs::copy(root.Path(), pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        for (const bool trailing : {false, true}) {
            // Each variant restores the whole folder first, so only one file is ever damaged.
            fs::remove_all(root.Path());
            fs::copy(pristine, root.Path(), fs::copy_options::recursive);
            const std::string path = c.supplement ? Supp(c.file) : Lib(c.file);
            ASSERT_TRUE(fs::exists(path)) << path;
            const std::string bytes = ReadBytes(path);
            // Damage is either four zero bytes after the last record or a cut to half the size
            // plus one byte: a file of 1000 bytes keeps 501.
            WriteBytes(path, trailing ? bytes + std::string(4, '\0') : bytes.substr(0, bytes.size() / 2 + 1));
            SCOPED_TRACE(trailing ? "bytes after the last record" : "cut short");

            SystemLibraries libs;
            const auto messages = Load(libs);
            ASSERT_EQ(messages.size(), 1u) << c.file;
            // The one message must name the damaged file.
            EXPECT_NE(messages[0].find(c.file), std::string::npos) << messages[0];
            EXPECT_TRUE(c.empty(libs)) << c.file;
            const std::string damaged = c.file;
            // The three main catalogues still load unless the damaged file is their own.
            EXPECT_TRUE(damaged == kQuotaCatalogueFile || !libs.m_mapQuotaIndex.empty()) << damaged;
            EXPECT_TRUE(damaged == kMaterialCatalogueFile || !libs.m_mapMaterials.empty()) << damaged;
            EXPECT_TRUE(damaged == kBillCatalogueFile || !libs.m_mapBillCatalogue.empty()) << damaged;
            // No damaged file closes any speciality quota library.
            for (int s = 1; s <= kSpecialityCount; ++s) EXPECT_TRUE(libs.m_fileQuotaLib[s].IsOpen());
        }
    }
    fs::remove_all(pristine);
}

// A raw text of 300 bytes does not fit the readers' buffers: the file is
// refused whole instead of copied past them.
TEST_F(DemoFolder, ARawTextOf300BytesIsRefused)
{
    // text writes a 32-bit length followed by exactly that many raw bytes.
    auto text = [](const std::string& s) {
        RawWriter w;
        w.WriteInt32(static_cast<std::int32_t>(s.size()));
        w.WriteBytes(s.data(), s.size());
        return w.Bytes();
    };
    // The file starts with the numbers 10 and 2, then two material records follow.
    RawWriter head;
    head.WriteInt32(10);
    head.WriteInt32(2);
    std::string materials = head.Bytes();
    // The first record has an ordinary name and the second a name of 300 bytes; both are otherwise
    // alike.
    for (const std::string& name : {std::string("水泥"), std::string(300, 'x')}) {
        RawWriter w;
        w.WriteString("Z9");
        materials += w.Bytes() + text(name);
        RawWriter rest;
        // The remaining fields of a record follow in this order: two texts, two doubles, two
        // texts.
        for (const char* t : {"", "t"}) rest.WriteString(t);
        rest.WriteDouble(1);
        rest.WriteDouble(2);
        for (const char* t : {"材料", ""}) rest.WriteString(t);
        materials += rest.Bytes();
    }
    // The built bytes replace the self-supplement material file.
    WriteBytes(Supp(kSelfMaterialFile), materials);

    RawWriter q;
    q.WriteInt32(10);
    q.WriteInt32(1);
    // One supplementary quota record whose fourth text is 300 bytes long; 64 zero bytes follow it.
    std::string quotas = q.Bytes() + text("B1") + text("n") + text("m") + text(std::string(300, 'c'));
    WriteBytes(Supp(kProvQuotaFile), quotas + std::string(64, '\0'));

    SystemLibraries libs;
    const auto messages = Load(libs);
    // Two messages come back, the self-supplement material file's first and the supplementary
    // quota file's second.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find(kSelfMaterialFile), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find(kProvQuotaFile), std::string::npos) << messages[1];
    // The record with the ordinary name is dropped as well, since a file holding a refused record
    // loads nothing.
    EXPECT_TRUE(libs.m_pSelfMaterialList.empty());
    EXPECT_TRUE(libs.m_pProvQuotaList.empty());
    // Refusing those two files leaves every library loaded.
    ExpectEverythingLoaded(libs);
}

// A supplementary quota line naming a semi-finished product becomes a copy of
// the product with the file's content, and goes back to the file with the same
// code, content and the product's nature.
TEST_F(DemoFolder, SupplementaryQuotaRoundTrip)
{
    SystemLibraries first;
    ASSERT_TRUE(Load(first).empty());
    ASSERT_FALSE(first.m_pSemiFinishedLib.empty());
    // Any product of the library serves; it is taken from the start of the map.
    const CHLO& product = *first.m_mapSemiFinished.begin()->second;
    // The lambda is called at once and yields the first material code, or an empty string when
    // there is none, which the ASSERT below stops.
    const std::string material = [&] {
        for (const auto& [code, node] : first.m_mapMaterials)
            if (node->m_nKind == CCLMLO::kKindMaterial) return code;
        return std::string();
    }();
    ASSERT_FALSE(material.empty());

    // A supplementary quota file with one record: a material line of content 0.25 and a product
    // line of content 1.01 whose text differs from the product's nature.
    RawWriter w;
    w.WriteInt32(10);
    w.WriteInt32(1);
    WriteQuotaRecord(w, "B1-90", "补充混凝土垫层",
                     {{material, 0.25, "主材"}, {product.m_strCode, 1.01, "文件里的文字"}});
    WriteBytes(Supp(kProvQuotaFile), w.Bytes());

    SystemLibraries libs;
    ASSERT_TRUE(Load(libs).empty());
    ASSERT_EQ(libs.m_pProvQuotaList.size(), 1u);
    const CQDDEO& q = *libs.m_pProvQuotaList[0];
    ASSERT_EQ(q.m_pSubLines.size(), 2u);
    auto* mix = dynamic_cast<const CHLO*>(q.m_pSubLines[1].get());
    ASSERT_NE(mix, nullptr);
    // The quota's line is a separate object, not the library's product: name, price, nature and
    // component count come from the library, while the content 1.01 comes from the file.
    const CHLO& own = *libs.m_mapSemiFinished.at(product.m_strCode);
    EXPECT_NE(mix, &own);
    EXPECT_EQ(mix->m_strName, own.m_strName);
    EXPECT_EQ(mix->m_dContent, 1.01);
    EXPECT_EQ(mix->m_dPrice, own.m_dPrice);
    EXPECT_EQ(mix->m_strNature, own.m_strNature);
    EXPECT_EQ(mix->m_pComponents.size(), own.m_pComponents.size());

    // Saving rewrites the file, and the expected bytes differ from those written only in the
    // product line's text, which becomes the product's nature.
    ASSERT_TRUE(libs.SaveProvQuotas());
    RawWriter expected;
    expected.WriteInt32(10);
    expected.WriteInt32(1);
    WriteQuotaRecord(expected, "B1-90", "补充混凝土垫层",
                     {{material, 0.25, "主材"}, {product.m_strCode, 1.01, own.m_strNature}});
    // The file must match byte for byte.
    EXPECT_EQ(ReadBytes(Supp(kProvQuotaFile)), expected.Bytes());
}

}  // namespace

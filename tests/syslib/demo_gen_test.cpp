// The demo start-up folder generator: what it writes loads with the system's own
// readers and every catalogue offset finds its record, also in a folder made ten
// times larger; faults in the sources are refused with the file and line; the
// information-price key is taken only as a public key.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo_data.h"
#include "demo_gen.h"
#include "info_price_key.h"
#include "libraries/info_price_package.h"
#include "model/application.h"
#include "model/bill_records.h"
#include "model/doc_lifecycle.h"
#include "model/system_libraries.h"
#include "model/table_files.h"
#include "model/tips.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/raw_file.h"
#include "platform/text.h"
#include "../platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The sources in the tree: data/demo beside tests/.
const std::string kSources =
    (fs::path(KV_TEST_DATA).parent_path().parent_path() / "data" / "demo").string();

// TempDir makes a unique folder under the system temp folder and removes it with all its contents
// on destruction.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "kv_demo_gen_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path; on failure
        // the path stays empty.
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing, and an empty path is skipped.
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& name) const { return JoinPath(m_path, name); }

private:
    std::string m_path;
};

// ReadAll returns the whole file's bytes, read in binary mode so line ends are kept.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ForEachNode visits a node and then its children recursively, in pre-order.
template <class Node, class F>
void ForEachNode(const Node& node, F&& f)
{
    f(node);
    for (const auto& child : node.m_pChildren) ForEachNode(*child, f);
}

// The parameter is the scale passed to WriteDemoFolder.
class DemoGeneratorScale : public ::testing::TestWithParam<int> {};

TEST_P(DemoGeneratorScale, LoadsWithNoMessageAndEveryOffsetFindsItsRecord)
{
    const int scale = GetParam();
    DemoData sources;
    std::string error;
    ASSERT_TRUE(LoadDemoData(kSources, sources, &error)) << error;
    TempDir dir;
    // The sources are loaded once beforehand so the counts below can be compared with them.
    ASSERT_TRUE(WriteDemoFolder(kSources, dir.Path(), scale, &error)) << error;

    const std::string lib = dir.Sub(kLibFolderName), supp = dir.Sub(kSuppFolderName);
    // Files are found by name without regard to case, so lower-case names such as "WNQD.lib" match
    // too.
    for (const char* name : {"WNCLML.MLL", "WNHL.MLL", "WNHL.LIB", "WNDE.MLL", "WNQD.MLL", "WNQD.lib",
                             "WNCSXMYS.LIB", "WNCSXM.LIB", "WNGLFOL.LIB", "标准措施项目计算程序.CSM",
                             "标准其他项目计算程序.QTM", "标准规费计算程序.GFM", "单位工程费汇总表.ZJM",
                             kDefaultMeasure2File, kDefaultSporadicFile})
        EXPECT_FALSE(FindFileNoCase(lib, name).empty()) << name;
    for (int s = 1; s <= kSpecialityCount; ++s)
        EXPECT_FALSE(FindFileNoCase(lib, QuotaLibraryFileName(s)).empty()) << s;
    for (const char* name : {"WNBCDE.MLL", "WNBCDEL.LIB", "WNZBDEL.LIB", "wnzbcl.lib"})
        EXPECT_FALSE(FindFileNoCase(supp, name).empty()) << name;
    // The information-price folder gets one subfolder per region of the sources.
    for (const auto& region : sources.regions)
        EXPECT_TRUE(fs::is_directory(JoinPath(dir.Sub(kInfoPriceFolderName), region))) << region;
    EXPECT_TRUE(fs::is_directory(dir.Sub(kQuoteFolderName)));

    // The folders are given to the constructor here instead of through SetFolders.
    SystemLibraries libs(lib, supp);
    const auto messages = libs.LoadAll();
    ASSERT_TRUE(messages.empty()) << messages.front();

    std::size_t materials = 0, quotas = 0, bills = 0;
    ForEachNode(*libs.m_pMaterialRoot, [&](const CCLMLO& n) { materials += n.m_nKind == CCLMLO::kKindMaterial; });
    // Every count scales exactly: at scale 10, n source materials give 10n material nodes.
    EXPECT_EQ(materials, sources.materials.size() * scale);
    EXPECT_EQ(libs.m_pSemiFinishedLib.size(), sources.semiFinished.size() * scale);

    ForEachNode(*libs.m_pQuotaCatalogue, [&](const CMLO& n) {
        if (!(n.m_nKind & 8)) return;
        ++quotas;
        CQDDEO quota;
        // A failed ASSERT returns from the lambda only, so the rest of the catalogue is still
        // checked.
        ASSERT_TRUE(libs.ReadQuotaRecordAt(n.Speciality(), n.m_nOffset, quota)) << n.m_strCode;
        EXPECT_EQ(quota.m_strCode, n.m_strCode);
        // Subtracting '0' turns the code's first digit into the speciality number.
        EXPECT_EQ(quota.m_strCode[0] - '0', n.Speciality()) << n.m_strCode;
        EXPECT_FALSE(quota.m_pSubLines.empty()) << n.m_strCode;
    });
    EXPECT_EQ(quotas, sources.quotas.size() * scale);
    // The code "103002" must be in the index once at each scale.
    EXPECT_EQ(libs.m_mapQuotaIndex.count("103002"), 1u);

    ForEachNode(*libs.m_pBillCatalogue, [&](const CMLO& n) {
        if (n.m_nKind != 1) return;
        ++bills;
        CQDO entry;
        ASSERT_TRUE(libs.ReadBillGuideAt(n.m_nOffset, entry)) << n.m_strCode;
        EXPECT_EQ(entry.m_strCode, n.m_strCode);
        EXPECT_EQ(entry.m_nVersion, 10);
        EXPECT_FALSE(entry.m_pWorkContents.empty()) << n.m_strCode;
    });
    EXPECT_EQ(bills, sources.billItems.size() * scale);
}

// Scales 1 and 10 are both run; 11 is refused, as the fault test checks.
INSTANTIATE_TEST_SUITE_P(Scales, DemoGeneratorScale, ::testing::Values(1, 10));

TEST(DemoGenerator, TablesSettingsTipsAndPricesReadBack)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoFolder(kSources, dir.Path(), 1, &error)) << error;
    const std::string lib = dir.Sub(kLibFolderName);

    // The cost summary is numbered as the table shows it and ends in the cost.
    OwningList<CZJO> rows;
    // ReadProgramFile fills rows and reports Read on success.
    ASSERT_EQ(ReadProgramFile(JoinPath(lib, "单位工程费汇总表.ZJM"), rows), TableFileStatus::Read);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->m_strShownName, "(一)分部分项工程费");
    // The last row carries code "A6" and a shown text adding the five numbered parts.
    EXPECT_EQ(rows.back()->m_strCode, "A6");
    EXPECT_EQ(rows.back()->m_strShownText, "(一)+(二)+(三)+(四)+(五)");
    // The same rows list is reused for the other three program files; only their status is
    // checked.
    for (const char* name : {"标准措施项目计算程序.CSM", "标准其他项目计算程序.QTM", "标准规费计算程序.GFM"})
        EXPECT_EQ(ReadProgramFile(JoinPath(lib, name), rows), TableFileStatus::Read) << name;

    // The measure(二) table carries whole quotas, a semi-finished line included.
    OwningList<CQDXMO> items;
    ASSERT_EQ(ReadItemTableFile(JoinPath(lib, kDefaultMeasure2File), items), TableFileStatus::Read);
    ASSERT_FALSE(items.empty());
    // The first measure item must carry three quota items.
    ASSERT_EQ(items.front()->m_pQuotaItems.size(), 3u);
    EXPECT_EQ(items.front()->m_pQuotaItems.front()->m_strFeeCategory, "建筑二类");
    // The sporadic table is read into the same items list; at least one of its quota lines must be
    // a CHLO.
    ASSERT_EQ(ReadItemTableFile(JoinPath(lib, kDefaultSporadicFile), items), TableFileStatus::Read);
    bool semiFinishedLine = false;
    for (const auto& item : items)
        for (const auto& quota : item->m_pQuotaItems)
            for (const auto& line : quota->m_pSubLines)
                semiFinishedLine = semiFinishedLine || dynamic_cast<const CHLO*>(line.get()) != nullptr;
    EXPECT_TRUE(semiFinishedLine);

    RateGroups rates;
    ASSERT_EQ(ReadRateFile(JoinPath(lib, kDefaultRatesFile), rates), TableFileStatus::Read);
    for (const auto& group : rates) EXPECT_FALSE(group.empty());
    // The second rate of the first group is the one named here.
    EXPECT_EQ(rates[0][1]->m_strName, "利润二类");

    // Settings: the tax keys of every year from 2004 to 2035.
    const std::string ini = dir.Sub(kSettingsIniName);
    // Read with an empty default, so a missing key would fail the comparison.
    EXPECT_EQ(GetPrivateProfileString("配置", "版本", "", ini), "20040518");
    EXPECT_EQ(GetPrivateProfileString("劳保费用", "甲类", "0", ini), "3.55");
    // Every year from 2004 to 2035 with each of three areas: 32 × 3 = 96 keys, each non-empty.
    for (int year = 2004; year <= 2035; ++year)
        for (const char* area : {"市区", "县城乡镇", "其他地区"})
            EXPECT_NE(GetPrivateProfileString("税金", std::to_string(year) + area, "", ini), "")
                << year << area;

    // Tips: GBK, one per line, each line ended by CR LF.
    const std::string tips = ReadAll(dir.Sub(kTipFileName));
    ASSERT_FALSE(tips.empty());
    // The last two bytes must be CR LF.
    EXPECT_EQ(tips.substr(tips.size() - 2), "\r\n");
    // The file is GBK, so it is converted to UTF-8 before the search.
    EXPECT_NE(GbkToUtf8(tips).find("清单指引窗口"), std::string::npos);

    // An information-price file: 10, 0, the count, then code and price.
    RawFile prices;
    ASSERT_TRUE(prices.Open(JoinPath(JoinPath(dir.Sub(kInfoPriceFolderName), "福州地区"), "2005年01月.XXJ")));
    // The file holds 10, then 0, then the count, then count pairs of a code string and a price
    // double.
    EXPECT_EQ(prices.ReadInt32(), 10);
    EXPECT_EQ(prices.ReadInt32(), 0);
    const int count = prices.ReadInt32();
    ASSERT_GT(count, 0);
    EXPECT_EQ(prices.ReadString(), "0000001");
    EXPECT_EQ(prices.ReadDouble(), 60.0);
    // The first pair was read above, so the loop starts at 1.
    for (int i = 1; i < count; ++i) {
        prices.ReadString();
        prices.ReadDouble();
    }
    // No read failed and the position is at the end: the file holds nothing after its last pair.
    EXPECT_FALSE(prices.Failed());
    EXPECT_EQ(prices.Position(), prices.Size());
}

// A fault in the sources stops the generator with the file and line, before a
// single file is written.
TEST(DemoGenerator, SourceFaultsAreRefusedWithFileAndLine)
{
    // Each case replaces one text of a source file and expects the error to contain its message.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"quotas.tsv", "0000001=28.60", "0000009=28.60",
         "quotas.tsv:9: line names no material or semi-finished product: 0000009"},
        {"quotas.tsv", "100m3\t土石方二类", "100m3\t土方二类", "fee category is no rate item of its speciality"},
        {"bill_guide.tsv", "\t101007\n", "\t109999\n", "work content names no quota: 109999"},
        {"materials.tsv", "group\tcode", "code\tgroup", "materials.tsv:7: header must name the columns"},
        {"materials.tsv", "01\t0100001\t", "01\t01001\t", "materials.tsv:14: code of a group's length: 01001"},
        {"material_groups.tsv", "12\t混凝土制品", "120001\t混凝土制品", "group code longer than five: 120001"},
        {"self_materials.tsv", "900002\t", "ZB002\t", "code of a group's length: ZB002"},
        {"sample_projects.tsv", "quota\t101007\t", "quota\t109999\t", "unknown quota 109999"},
        {"sample_projects.tsv", "bill\t010101001\t", "nested\t010101001\t", "nested quota not under a quota"},
        {"semi_finished_components.tsv", "8000001\t0100001\t275", "8000001\t0100001\t2x5", "not a number"},
        {"measure_templates.tsv", "0103\t建筑三类\t01", "0103\t建筑二类\t01", "category used by two templates: 建筑二类"},
    };
    // Every case copies the sources afresh and writes to its own output folder.
    for (const auto& c : cases) {
        TempDir src, out;
        fs::copy(kSources, src.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const std::string path = src.Sub(c.file);
        std::string text = ReadAll(path);
        // The text to replace must be in the file, or the case would test the unchanged sources.
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.file << ": " << c.from;
        // Only the first occurrence is replaced.
        text.replace(at, std::string(c.from).size(), c.to);
        // The file is truncated and written in binary so its other bytes stay as they were.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        std::string error;
        // The generator must fail, name the fault, and leave no output folder behind.
        EXPECT_FALSE(WriteDemoFolder(src.Path(), out.Sub("demo"), 1, &error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out.Sub("demo"))) << c.file;
    }
    std::string error;
    TempDir out;
    // A scale of 11 is refused with this exact message.
    EXPECT_FALSE(WriteDemoFolder(kSources, out.Sub("demo"), 11, &error));
    EXPECT_EQ(error, "scale must be 1 to 10");
}

// The key of a private key in PEM.
EVP_PKEY* PrivateKeyOf(const std::string& pem)
{
    // The BIO reads pem's bytes in place; the key is nullptr when no private key can be parsed,
    // and the caller owns any key returned.
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    return key;
}

// What write(bio) writes, as text; the key is freed.
template <class Write>
std::string PemText(EVP_PKEY* key, Write write)
{
    // BIO_get_mem_data yields a pointer into the BIO, so the text is copied into a string before
    // the BIO is freed; the key passed in is freed here too.
    BIO* out = BIO_new(BIO_s_mem());
    write(out, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    EVP_PKEY_free(key);
    return pem;
}

// A private key in PEM as another program may write it: of another kind, or
// locked with a password.
std::string OtherPem(const std::string& ed25519Pem, bool locked)
{
    // Locked: the given Ed25519 key, re-read and written encrypted with AES-256-CBC. Unlocked: a
    // fresh EC P-256 key, written plain.
    EVP_PKEY* key = locked ? PrivateKeyOf(ed25519Pem) : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    return PemText(key, [locked](BIO* out, EVP_PKEY* k) {
        char password[] = "geheim";
        // The length argument 6 is the password's length without its terminating zero.
        PEM_write_bio_PrivateKey(out, k, locked ? EVP_aes_256_cbc() : nullptr,
                                 locked ? reinterpret_cast<unsigned char*>(password) : nullptr,
                                 locked ? 6 : 0, nullptr, nullptr);
    });
}

// The public key of a private key in PEM, in PEM.
std::string PublicPem(const std::string& privatePem)
{
    // PEM_write_bio_PUBKEY writes only the public part of the key.
    return PemText(PrivateKeyOf(privatePem), [](BIO* out, EVP_PKEY* k) { PEM_write_bio_PUBKEY(out, k); });
}

// Only a public key goes into a folder's settings: its digits, labelled or
// not (the label as the settings reader takes it, the file in GBK or UTF-8,
// with or without a byte-order mark), or the one of a PEM key, private or
// public, or of several PEM keys of one pair. Every other text, and a folder,
// FIFO or empty file in the file's place, is refused naming the file, each
// beside the form of it that is taken.
TEST(DemoGenerator, InformationPriceKeyIsOnlyAPublicKey)
{
    // GenerateInfoPriceKeyPair yields the private key in PEM and its public key as hexadecimal
    // digits.
    std::string pem, hex;
    ASSERT_TRUE(GenerateInfoPriceKeyPair(&pem, &hex));
    std::string upper = hex;
    // An upper-case copy of the digits, for the cases that give the key in capitals.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string cutShort = pem.substr(0, pem.size() / 2);
    const std::string label = "信息价公钥=";
    const std::string bom = "\xEF\xBB\xBF";
    std::string otherPem, otherHex;
    // A second pair provides keys of another pair for the mismatch cases.
    ASSERT_TRUE(GenerateInfoPriceKeyPair(&otherPem, &otherHex));

    // What is placed at the key path: a file with the case's text, a folder, a FIFO, or nothing.
    enum Kind { File, Folder, Fifo, Nothing };
    const struct Case {
        const char* what;
        Kind kind;
        std::string text;
        const char* refusal;  // nullptr: taken
        // The key text expected when taken; the capitals cases keep their capitals.
        std::string taken;
    } cases[] = {
        {"the digits as the public key file holds them", File, hex + "\n", nullptr, hex},
        {"the digits without a line end", File, hex, nullptr, hex},
        {"the digits in capitals", File, upper + "\r\n", nullptr, upper},
        {"two hexadecimal letters", File, "zz\n", "holds no public key", ""},
        {"one digit short", File, hex.substr(1) + "\n", "holds no public key", ""},
        {"one digit more", File, hex + "0\n", "holds no public key", ""},
        {"the line keygen prints", File, label + hex + "\n", nullptr, hex},
        {"that line from a settings file, in GBK", File, Utf8ToGbk(label + hex) + "\r\n", nullptr, hex},
        {"that line with blanks around its sign", File, "信息价公钥 =\t" + hex + "\n", nullptr, hex},
        {"the label twice", File, label + label + hex + "\n", "holds no public key", ""},
        {"the label twice, the second with a full-width sign", File, label + "信息价公钥＝" + hex + "\n",
         "holds no public key", ""},
        {"another setting's line", File, "网址=" + hex + "\n", "holds no public key", ""},
        {"the digits after a byte-order mark", File, bom + hex + "\n", nullptr, hex},
        {"the line keygen prints after a byte-order mark", File, bom + label + hex + "\r\n", nullptr, hex},
        {"the line with a full-width sign", File, "信息价公钥＝" + hex + "\n", nullptr, hex},
        {"that line in GBK", File, Utf8ToGbk("信息价公钥＝" + hex) + "\r\n", nullptr, hex},
        {"the line with an ideographic space before its sign", File, "信息价公钥　=" + hex + "\n", nullptr, hex},
        {"the line with the digits in quotes", File, label + "\"" + hex + "\"\n", nullptr, hex},
        {"the label without its sign", File, "信息价公钥" + hex + "\n", "holds no public key", ""},
        {"the label with nothing after it", File, label + "\n", "holds no public key", ""},
        {"blank lines around the digits", File, "\n" + hex + "\n\n", nullptr, hex},
        {"another line after the digits", File, hex + "\n# the demo key\n", "holds a line that is no key (line 2)",
         ""},
        {"the private key file", File, pem, nullptr, hex},
        {"the public key in PEM", File, PublicPem(pem), nullptr, hex},
        {"the public key in PEM after a byte-order mark", File, bom + PublicPem(pem), nullptr, hex},
        {"the private key beside its public key", File, pem + PublicPem(pem), nullptr, hex},
        {"the private key beside another key's public key", File, pem + PublicPem(otherPem),
         "keys of different public keys", ""},
        {"two private keys", File, pem + otherPem, "keys of different public keys", ""},
        // Every key the file holds, in whichever form, is of the one pair.
        {"the private key beside its line", File, pem + label + hex + "\n", nullptr, hex},
        {"its digits in capitals before its public key", File, upper + "\n" + PublicPem(pem), nullptr, hex},
        {"its digits twice", File, hex + "\n" + hex + "\n", nullptr, hex},
        {"the private key beside another pair's line", File, pem + label + otherHex + "\n",
         "keys of different public keys", ""},
        {"another pair's digits before the public key", File, otherHex + "\n" + PublicPem(pem),
         "keys of different public keys", ""},
        {"another pair's line in GBK with a full-width sign after the private key", File,
         pem + Utf8ToGbk("信息价公钥＝" + otherHex) + "\r\n", "keys of different public keys", ""},
        {"another pair's digits between the private and the public key", File, pem + otherHex + "\n" + PublicPem(pem),
         "keys of different public keys", ""},
        {"another pair's digits after its own", File, hex + "\n" + otherHex + "\n", "keys of different public keys",
         ""},
        {"the private key beside a line that is no key", File, pem + "# the demo key\n",
         "holds a line that is no key (line 4)", ""},
        {"a private key cut short", File, cutShort, "no Ed25519 key", ""},
        {"a public key cut short", File, PublicPem(pem).substr(0, 60), "no Ed25519 key", ""},
        {"a private key of another kind", File, OtherPem(pem, false), "no Ed25519 key", ""},
        {"a public key of another kind", File, PublicPem(OtherPem(pem, false)), "no Ed25519 key", ""},
        {"a private key locked with a password", File, OtherPem(pem, true), "no Ed25519 key", ""},
        {"an empty file", File, "", "is empty", ""},
        {"a file of blank lines", File, "\n \r\n", "is empty", ""},
        {"a folder", Folder, "", "is no file", ""},
        {"a FIFO", Fifo, "", "is no file", ""},
        {"nothing", Nothing, "", "does not exist", ""},
    };
    // Each case gets a fresh temporary folder, so nothing is left at the path from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string path = temp.File("key");
        if (c.kind == File) temp.Write("key", c.text);
        if (c.kind == Folder) fs::create_directory(path);
        if (c.kind == Fifo) {
            // mkfifo places a named pipe at the path, a thing that is not a regular file.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        std::string key, error;
        const bool taken = ReadInfoPriceKeyFile(path, &key, &error);
        if (!c.refusal) {
            EXPECT_TRUE(taken) << error;
            EXPECT_EQ(key, c.taken);
            // Every taken key must also parse as a public key.
            EXPECT_TRUE(ParseInfoPricePublicKey(key, nullptr));
            continue;
        }
        // On a refusal the returned key is streamed in the failure text, to show what was wrongly
        // taken.
        EXPECT_FALSE(taken) << key;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        // The error must name the file's path as well as the reason.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

}  // namespace

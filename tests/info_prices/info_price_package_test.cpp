// Signed information-price packages: only a package signed for its own name
// with the configured key, whose every entry is in bounds and whose every file
// is a whole .XXJ file, is installed; anything else changes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "../platform/temp_folder.h"
#include "../platform/time_limit.h"
#include "info_price_test_support.h"
#include "libraries/info_price_package.h"
#include "platform/safekeeping/safe_save.h"

using namespace iptest;

namespace {

// Encodes a value in four bytes, lowest first: 65 becomes 0x41 followed by three zero bytes. It is
// used to build payloads by hand.
std::string Int32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Signs a raw payload with the test private key, so malformed payloads pass the signature check
// and reach the structural checks behind it.
std::string SignPayload(const std::string& payload, const std::string& name = "vq2005A2.exe")
{
    std::string package;
    SignInfoPricePackage(payload, name, TestKeys().pem, &package);
    return package;
}

// The good files plus one extra, so a single bad entry among good ones must refuse the whole
// package.
std::vector<InfoPricePackageFile> With(InfoPricePackageFile extra)
{
    auto files = GoodFiles();
    files.push_back(std::move(extra));
    return files;
}

// An empty key means the test key; "none" stands for an empty key string.
struct Case {
    const char* what;
    std::function<std::string()> package;
    std::string key;  // empty: the test key
    const char* message;  // a part of the message
};

}  // namespace

// Every row must be refused with no files returned and with its message part present.
TEST(InfoPricePackage, RefusedPackagesInstallNothing)
{
    const std::string xxj = Xxj({{"02001", 1}});
    const std::vector<Case> cases{
        {"a byte changed", [] { auto p = Package(GoodFiles()); p[p.size() - 3] ^= 1; return p; }, {}, "签名不对"},
        {"signed for another name", [] { return Package(GoodFiles(), "vq2005A1.exe"); }, {}, "签名不对"},
        {"another key", [] { return Package(GoodFiles(), "vq2005A2.exe", 1); }, {}, "签名不对"},
        {"no key", [] { return Package(GoodFiles()); }, "none", "公钥无效"},
        {"a region outside the nine", [&] { return Package(With({"北京地区", "a.XXJ", xxj})); }, {}, "地区"},
        {"a name with /", [&] { return Package(With({"福州地区", "../x/a.XXJ", xxj})); }, {}, "文件名"},
        {"a name with \\", [&] { return Package(With({"福州地区", "x\\a.XXJ", xxj})); }, {}, "文件名"},
        {"a name with ..", [&] { return Package(With({"福州地区", "a..XXJ", xxj})); }, {}, "文件名"},
        {"a name not .XXJ", [&] { return Package(With({"福州地区", "setup.exe", xxj})); }, {}, "文件名"},
        {"a control character", [&] { return Package(With({"福州地区", "a\nb.XXJ", xxj})); }, {}, "文件名"},
        {"a name of 300 bytes", [&] { return Package(With({"福州地区", std::string(296, 'a') + ".XXJ", xxj})); },
         {}, "长度"},
        {"a duplicate in another case", [&] { return Package(With({"三明地区", "2005年二季度.xxj", xxj})); },
         {}, "重复"},
        {"a broken .XXJ", [&] { return Package(With({"福州地区", "a.XXJ", xxj.substr(0, xxj.size() - 1)})); },
         {}, "损坏"},
        {"a .XXJ with bytes after its entries", [&] { return Package(With({"福州地区", "a.XXJ", xxj + "x"})); },
         {}, "损坏"},
        {"no files", [] { return SignPayload(Int32(0)); }, {}, "文件个数"},
        {"65 files", [] { return SignPayload(Int32(65)); }, {}, "文件个数"},
        {"a size over 16 MiB", [] {
             // The hand-built payload follows this layout: a file count, a region length and its 8
             // bytes, a name length with the name, then a size. The size is 16777217, one byte
             // over 16 MiB, so it is refused on the bound alone.
             return SignPayload(Int32(1) + Int32(8) + "\xb8\xa3\xd6\xdd\xb5\xd8\xc7\xf8" + Int32(5) + "a.XXJ" +
                               Int32(16 * 1024 * 1024 + 1));
         }, {}, "长度"},
        {"a size past the end", [&] {
             // The announced size is one byte more than the bytes that follow it.
             return SignPayload(Int32(1) + Int32(8) + "\xb8\xa3\xd6\xdd\xb5\xd8\xc7\xf8" + Int32(5) + "a.XXJ" +
                                Int32(static_cast<std::uint32_t>(xxj.size() + 1)) + xxj);
         }, {}, "长度"},
        {"bytes after the last file", [] { return SignPayload(EncodeInfoPricePayload(GoodFiles()) + "x"); }, {},
         "多余"},
        {"an executable", [] { return std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200, '\0'); }, {},
         "可执行程序"},
        {"no package at all", [] { return std::string("<html>not found</html>"); }, {}, "不是信息价数据包"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = c.key.empty() ? TestKeys().hex : c.key == "none" ? std::string() : c.key;
        // The expected name is always vq2005A2.exe, so a package signed for vq2005A1.exe fails the
        // check.
        const InfoPricePackageCheck check = CheckInfoPricePackage(c.package(), "vq2005A2.exe", key);
        EXPECT_FALSE(check.ok);
        EXPECT_TRUE(check.files.empty());
        EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
    }
}

TEST(InfoPricePackage, GoodPackageInstallsOverAFileOfAnotherCase)
{
    // The good files, signed for their own name with the configured key, pass the check in package
    // order.
    const InfoPricePackageCheck check =
        CheckInfoPricePackage(Package(GoodFiles()), "vq2005A2.exe", TestKeys().hex);
    ASSERT_TRUE(check.ok) << check.message;
    ASSERT_EQ(check.files.size(), 2u);
    EXPECT_EQ(check.files[0].region, "福州地区");
    EXPECT_EQ(check.files[0].name, "2005年二季度.XXJ");

    TempFolder root;
    WriteAll(root.File("福州地区/2005年二季度.xxj"), "old");
    // 福州地区 already holds the same name in lower case, so the install must write over that file
    // rather than add a second one.
    const InfoPriceInstall install = InstallInfoPricePackage(check.files, root.Path());
    ASSERT_TRUE(install.ok) << install.message;
    EXPECT_EQ(install.installed,
              (std::vector<std::string>{"福州地区\\2005年二季度.XXJ", "三明地区\\2005年二季度.XXJ"}));
    // One file per name: the old lower-case file now holds the new prices.
    const auto files = Snapshot(root.Path());
    EXPECT_EQ(files.count("福州地区/2005年二季度.XXJ"), 0u);
    EXPECT_EQ(files.at("福州地区/2005年二季度.xxj"), GoodFiles()[0].bytes);
    EXPECT_EQ(files.at("三明地区/2005年二季度.XXJ"), GoodFiles()[1].bytes);
    const InfoPriceFileRead read = ReadInfoPriceFile(root.File("福州地区/2005年二季度.xxj"));
    ASSERT_EQ(read.entries.size(), 2u);
    // The first entry's price, as the good files hold it, is read back through the .XXJ reader.
    EXPECT_EQ(read.entries[0].price, 3890.5);
}

TEST(InfoPricePackage, AFileThatCannotBeWrittenPutsBackTheOnesBefore)
{
    TempFolder root;
    WriteAll(root.File("福州地区/2005年二季度.XXJ"), "old prices");
    // A file stands where the 三明地区 folder should be, so the second file fails after the first has
    // replaced the old prices.
    WriteAll(root.File("三明地区"), "a file where the region folder should be");
    const auto before = Snapshot(root.Path());
    const InfoPriceInstall install = InstallInfoPricePackage(GoodFiles(), root.Path());
    EXPECT_FALSE(install.ok);
    EXPECT_TRUE(install.installed.empty());
    EXPECT_NE(install.message.find("写文件"), std::string::npos);
    // The first file's old prices are back, and nothing else changed.
    EXPECT_EQ(Snapshot(root.Path()), before);
}

// Whatever stands where the second file goes, and whichever step fails, the
// install refuses by name, at once, and leaves every file as it was: the first
// file of the package is not left replaced.
TEST(InfoPricePackage, AnInstallFailingAtAnyFileLeavesEveryFileAsItWas)
{
    // Each kind of fault sits at the second file's path.
    enum Fault { Folder, Fifo, FifoOtherCase, CommitFails, ReadOnly, DiskFull };
    const struct {
        const char* what;
        Fault fault;
        const char* says;  // why, in the message
    } cases[] = {{"a folder in place of the second file", Folder, "不是一个文件"},
                 {"a FIFO in place of the second file", Fifo, "不是一个文件"},
                 {"a FIFO of another case", FifoOtherCase, "不是一个文件"},
                 {"the second file cannot replace the old one", CommitFails, "\n原因：读写磁盘时出错。\n"},
                 {"the second file is read-only", ReadOnly, "\n原因：文件是只读的。\n"},
                 {"the disk fills up at the second file", DiskFull, "\n原因：磁盘空间不够。\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        WriteAll(root.File("福州地区/2005年二季度.XXJ"), "old prices");
        WriteAll(root.File("三明地区/old.XXJ"), "other prices");
        const std::string second = root.File(c.fault == FifoOtherCase ? "三明地区/2005年二季度.xxj"
                                                                      : "三明地区/2005年二季度.XXJ");
        switch (c.fault) {
        case Folder: std::filesystem::create_directory(second); break;
        case Fifo:
        case FifoOtherCase: ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0); break;
        case CommitFails:
        case DiskFull: WriteAll(second, "old second"); break;
        case ReadOnly:
            WriteAll(second, "old second");
            ::chmod(second.c_str(), 0444);
            break;
        }
        // Static so that the hook, a lambda with no captures, can read them.
        static std::string failing;
        static const char* failingStep;
        // Only CommitFails and DiskFull use the hook; an empty target matches no path.
        failing = c.fault == CommitFails || c.fault == DiskFull ? second : std::string();
        failingStep = c.fault == DiskFull ? "write" : "commit";
        SetSaveFaultHookForTesting([](const std::string& target, const char* step) {
            if (target != failing || std::string(step) != failingStep) return 0;
            // Returning 0 lets a step go on; ENOSPC at the write step and EIO at the commit step
            // produce the disk-full and disk-error reasons.
            return std::string(step) == "write" ? ENOSPC : EIO;
        });
        const auto before = Snapshot(root.Path());
        InfoPriceInstall install;
        // Opening a FIFO can block without a reader, so the install runs under a guard that fails
        // the test instead of hanging.
        GuardAgainstEndlessBlock(c.what, [&] { install = InstallInfoPricePackage(GoodFiles(), root.Path()); });
        // The hook is cleared before the checks, so a later case or test does not inherit it.
        SetSaveFaultHookForTesting(nullptr);
        EXPECT_FALSE(install.ok);
        EXPECT_TRUE(install.installed.empty());
        EXPECT_NE(install.message.find(second), std::string::npos) << install.message;
        EXPECT_NE(install.message.find("信息价没有安装"), std::string::npos) << install.message;
        EXPECT_NE(install.message.find(c.says), std::string::npos) << install.message;
        EXPECT_EQ(Snapshot(root.Path()), before);
    }
}

// A region folder the install made for a package that then fails goes again.
TEST(InfoPricePackage, AFailedInstallRemovesTheFoldersItMade)
{
    TempFolder root;
    // 福州地区 is created for the first file and must be removed when the second region cannot be
    // made.
    ASSERT_EQ(::mkfifo(root.File("三明地区").c_str(), 0600), 0);  // no folder can stand there
    const auto before = Snapshot(root.Path());
    const InfoPriceInstall install = InstallInfoPricePackage(GoodFiles(), root.Path());
    EXPECT_FALSE(install.ok);
    EXPECT_NE(install.message.find("三明地区"), std::string::npos) << install.message;
    EXPECT_EQ(Snapshot(root.Path()), before);  // 福州地区 made for the first file, and gone again
}

TEST(InfoPricePackage, KeysAndNames)
{
    std::string raw;
    // 64 hex digits decode to 32 raw bytes.
    EXPECT_TRUE(ParseInfoPricePublicKey(TestKeys().hex, &raw));
    EXPECT_EQ(raw.size(), 32u);
    EXPECT_EQ(InfoPricePublicKeyOf(TestKeys().pem), TestKeys().hex);
    // Refused: an empty key, a key too short, and one with characters that are not hex digits.
    for (const char* bad : {"", "00", "zz00000000000000000000000000000000000000000000000000000000000000"})
        EXPECT_FALSE(ParseInfoPricePublicKey(bad, nullptr)) << bad;
    EXPECT_EQ(InfoPricePublicKeyOf("not a key"), "");

    for (const char* good : {"2005年03月.XXJ", "a.xxj", "B.Xxj"}) EXPECT_TRUE(IsInfoPricePackageFileName(good)) << good;
    // Refused: no name before the extension, a leading dot, a different last extension, a colon,
    // DEL, and a three-byte sequence.
    for (const char* bad : {"", ".XXJ", ".hidden.XXJ", "a.XXJ.exe", "a:b.XXJ", "a\x7f.XXJ", "\xee\xbe\x80.XXJ"})
        EXPECT_FALSE(IsInfoPricePackageFileName(bad)) << bad;
}

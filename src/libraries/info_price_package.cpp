#include "libraries/info_price_package.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "model/info_prices.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kEd25519KeySize = 32;

const char* const kNotPackage = "下载的文件不是信息价数据包，没有安装。";
const char* const kProgram =
    "下载的文件是一个可执行程序，不是信息价数据包。为安全起见，程序不会运行它，也没有安装任何文件。";
const char* const kBadSignature = "信息价数据包的签名不对（文件已被改动，或不是本期的数据包），没有安装。";
const char* const kBadKey = "设置文件中的信息价公钥无效，不能检查下载的数据包。";

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

KeyPtr ReadPrivateKey(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    // A key locked with a password is refused as one that cannot be read: with
    // no callback the library would ask for the password on the terminal.
    const auto noPassword = [](char*, int, int, void*) { return -1; };
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

std::string SignedMessage(std::string_view packageName, std::string_view payload)
{
    std::string message(kInfoPricePackageMagic, kInfoPricePackageMagicSize);
    message.append(packageName);
    message.append(payload);
    return message;
}

bool Verify(std::string_view message, std::string_view signature, const std::string& rawKey)
{
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(rawKey), rawKey.size()));
    CtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(message),
                            message.size()) == 1;
}

// Reads the payload with every count and length checked against its bound and
// against the bytes left before anything is taken.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : m_rest(bytes) {}

    std::optional<std::int32_t> Int32()
    {
        if (m_rest.size() < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m_rest[i]);
        m_rest.remove_prefix(4);
        return static_cast<std::int32_t>(v);
    }
    std::optional<std::string_view> Block(std::int64_t maxSize)
    {
        const auto size = Int32();
        if (!size || *size < 0 || *size > maxSize || static_cast<std::size_t>(*size) > m_rest.size())
            return std::nullopt;
        std::string_view block = m_rest.substr(0, static_cast<std::size_t>(*size));
        m_rest.remove_prefix(block.size());
        return block;
    }
    bool AtEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

bool IsRegion(const std::string& name)
{
    return std::any_of(kInfoPriceRegions.begin(), kInfoPriceRegions.end(),
                       [&](const char* r) { return name == r; });
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

InfoPricePackageCheck Refuse(std::string message)
{
    InfoPricePackageCheck check;
    check.message = std::move(message);
    return check;
}

InfoPricePackageCheck Malformed(const std::string& what)
{
    return Refuse("信息价数据包的内容有误（" + what + "），没有安装。");
}

InfoPricePackageCheck ParsePayload(std::string_view payload)
{
    PayloadReader in(payload);
    const auto count = in.Int32();
    if (!count || *count < 1 || *count > kInfoPricePackageMaxFiles) return Malformed("文件个数");
    InfoPricePackageCheck check;
    for (std::int32_t i = 0; i < *count; ++i) {
        const auto region = in.Block(kInfoPricePackageMaxName);
        const auto name = region ? in.Block(kInfoPricePackageMaxName) : std::nullopt;
        const auto body = name ? in.Block(kInfoPricePackageMaxFileBytes) : std::nullopt;
        if (!body) return Malformed("第" + std::to_string(i + 1) + "个文件的长度");
        InfoPricePackageFile file{GbkToUtf8(*region), GbkToUtf8(*name), std::string(*body)};
        if (!IsRegion(file.region)) return Malformed("地区“" + file.region + "”");
        if (!IsInfoPricePackageFileName(file.name)) return Malformed("文件名“" + file.name + "”");
        const bool duplicate = std::any_of(check.files.begin(), check.files.end(), [&](const auto& f) {
            return f.region == file.region && Lower(f.name) == Lower(file.name);
        });
        if (duplicate) return Malformed("文件“" + file.name + "”重复");
        bool whole = false;
        ReadInfoPriceBytes(file.bytes, &whole);
        if (!whole) return Malformed("信息价文件“" + file.name + "”已损坏");
        check.files.push_back(std::move(file));
    }
    if (!in.AtEnd()) return Malformed("数据包末尾有多余的数据");
    check.ok = true;
    return check;
}

// The folder at path, made (with the folders above it) when missing; each one
// made is noted in `made`. False when something else stands in its way.
bool MakeFolder(const std::string& path, std::vector<std::string>& made)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    if (KindOfPath(path) != PathKind::Missing) return false;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash), made)) return false;
    if (::mkdir(path.c_str(), 0777) != 0) return false;
    made.push_back(path);
    return true;
}

std::string FolderMessage(const std::string& path)
{
    return KindOfPath(path) == PathKind::Other ? path + "不是一个文件夹!" : "不能建立文件夹" + path + "!";
}

// Every file is written beside its target first; the targets are replaced
// together only when all are written, and a failed replacement puts every old
// file back, so a package goes in whole or not at all. On failure the set's
// temporary files are gone when this returns, and `why` holds the lines that
// say why (each after a line break).
bool WritePackageFiles(const std::vector<InfoPricePackageFile>& files, const std::string& infoPriceDir,
                       std::vector<std::string>& madeFolders, std::vector<std::string>& installed,
                       std::string& failedPath, std::string& why)
{
    SafeSaveSet set;
    std::string error;
    for (const auto& f : files) {
        const std::string folder = JoinPath(infoPriceDir, f.region);
        if (!MakeFolder(folder, madeFolders)) {
            failedPath = folder;
            why = "\n" + FolderMessage(folder);
            return false;
        }
        failedPath = ResolveForWrite(folder, f.name);
        // A folder, FIFO or device where the file goes is no price file to replace.
        if (KindOfPath(failedPath) == PathKind::Other) {
            why = "\n" + FileReadMessage(FileReadStatus::NotAFile, failedPath);
            return false;
        }
        if (!set.Stage(failedPath, f.bytes, &error)) {
            why = SaveReasonLine(error);
            return false;
        }
        installed.push_back(f.region + "\\" + f.name);
    }
    if (set.Commit(&error, &failedPath)) return true;
    why = SaveReasonLine(error);
    return false;
}

}  // namespace

bool ParseInfoPricePublicKey(std::string_view hex, std::string* key)
{
    if (hex.size() != 2 * kEd25519KeySize) return false;
    std::string raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + d;
        }
        raw += static_cast<char>(v);
    }
    if (key) *key = std::move(raw);
    return true;
}

bool IsInfoPricePackageFileName(const std::string& name)
{
    if (name.empty() || name.front() == '.' || GbkLength(name) > kInfoPricePackageMaxName) return false;
    if (name.size() < 5 || Lower(name.substr(name.size() - 4)) != ".xxj") return false;
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // Bytes that were no GBK character come back as the escapes
        // U+EF80..U+EFFF (UTF-8 EE BE 80 .. EE BF BF): no file is named so.
        if (c == 0xEE && i + 1 < name.size() &&
            (static_cast<unsigned char>(name[i + 1]) == 0xBE || static_cast<unsigned char>(name[i + 1]) == 0xBF))
            return false;
    }
    return true;
}

InfoPricePackageCheck CheckInfoPricePackage(std::string_view package, std::string_view packageName,
                                            std::string_view publicKeyHex)
{
    std::string key;
    if (!ParseInfoPricePublicKey(publicKeyHex, &key)) return Refuse(kBadKey);
    if (package.substr(0, 2) == "MZ" || package.substr(0, 4) == "\x7f" "ELF") return Refuse(kProgram);
    const std::size_t head = kInfoPricePackageMagicSize + kInfoPriceSignatureSize;
    if (package.size() < head ||
        package.substr(0, kInfoPricePackageMagicSize) !=
            std::string_view(kInfoPricePackageMagic, kInfoPricePackageMagicSize))
        return Refuse(kNotPackage);
    const std::string_view signature = package.substr(kInfoPricePackageMagicSize, kInfoPriceSignatureSize);
    const std::string_view payload = package.substr(head);
    if (!Verify(SignedMessage(packageName, payload), signature, key)) return Refuse(kBadSignature);
    return ParsePayload(payload);
}

bool GenerateInfoPriceKeyPair(std::string* privatePem, std::string* publicHex)
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!key || !bio) return false;
    if (PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return false;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0) return false;
    const std::string pem(data, static_cast<std::size_t>(size));
    const std::string hex = InfoPricePublicKeyOf(pem);
    if (hex.empty()) return false;
    *privatePem = pem;
    *publicHex = hex;
    return true;
}

std::string InfoPricePublicKeyOf(const std::string& privatePem)
{
    KeyPtr key = ReadPrivateKey(privatePem);
    unsigned char raw[kEd25519KeySize];
    std::size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != sizeof raw) return {};
    return Hex(raw, size);
}

std::string EncodeInfoPricePayload(const std::vector<InfoPricePackageFile>& files)
{
    std::string out;
    auto int32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto block = [&](std::string_view bytes) {
        int32(static_cast<std::uint32_t>(bytes.size()));
        out.append(bytes);
    };
    int32(static_cast<std::uint32_t>(files.size()));
    for (const auto& f : files) {
        block(Utf8ToGbk(f.region));
        block(Utf8ToGbk(f.name));
        block(f.bytes);
    }
    return out;
}

bool SignInfoPricePackage(std::string_view payload, std::string_view packageName,
                          const std::string& privatePem, std::string* package, std::string* error)
{
    KeyPtr key = ReadPrivateKey(privatePem);
    CtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) {
        if (error) *error = "not an Ed25519 private key";
        return false;
    }
    const std::string message = SignedMessage(packageName, payload);
    unsigned char signature[kInfoPriceSignatureSize];
    std::size_t size = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, Bytes(message), message.size()) != 1 ||
        size != sizeof signature) {
        if (error) *error = "signing failed";
        return false;
    }
    package->assign(kInfoPricePackageMagic, kInfoPricePackageMagicSize);
    package->append(reinterpret_cast<const char*>(signature), size);
    package->append(payload);
    return true;
}

InfoPriceInstall InstallInfoPricePackage(const std::vector<InfoPricePackageFile>& files,
                                         const std::string& infoPriceDir)
{
    InfoPriceInstall result;
    std::vector<std::string> madeFolders;  // made by this install, outermost first
    std::string failedPath, why;
    if (!WritePackageFiles(files, infoPriceDir, madeFolders, result.installed, failedPath, why)) {
        // Folders this install made go again (they are empty: nothing was replaced).
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) ::rmdir(it->c_str());
        result.installed.clear();
        result.message = "写文件" + failedPath + "错误！" + why + "\n信息价没有安装。";
        return result;
    }
    result.ok = true;
    return result;
}

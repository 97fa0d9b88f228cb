#include "info_price_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string_view>
#include <vector>

#include "libraries/info_price_download.h"
#include "libraries/info_price_package.h"
#include "platform/file_read.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

// A key file is a line or a PEM block of a few hundred bytes.
constexpr std::size_t kKeyFileMaxBytes = 64 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// How many lines of the text are not blank; *line is the last of them.
int LinesOf(std::string_view text, std::string_view* line)
{
    int lines = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view here = Trim(text.substr(0, end));
        if (!here.empty()) {
            *line = here;
            ++lines;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The text of a key file as a settings file's is read: UTF-8 where it is
// (after a byte-order mark or not), else GBK.
std::string TextOf(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom)) return std::string(bytes.substr(kUtf8Bom.size()));
    for (std::size_t pos = 0; pos < bytes.size();)
        if (NextUtf8(bytes, pos) == kBadUtf8) return GbkToUtf8(bytes);
    return std::string(bytes);
}

// The PEM blocks of the text, each from its BEGIN line to the end of its END
// line (or of the text, where it has none).
std::vector<std::string_view> PemBlocks(std::string_view text)
{
    std::vector<std::string_view> blocks;
    for (std::size_t begin = text.find(kPemBegin); begin != std::string_view::npos;) {
        const std::size_t endLine = text.find(kPemEnd, begin + kPemBegin.size());
        const std::size_t next = text.find(kPemBegin, begin + kPemBegin.size());
        std::size_t end = text.size();
        if (endLine != std::string_view::npos && endLine < next) end = std::min(text.find('\n', endLine), text.size());
        else if (next != std::string_view::npos) end = next;
        blocks.push_back(text.substr(begin, end - begin));
        begin = next;
    }
    return blocks;
}

// The public key (hex) of an Ed25519 public key in PEM; empty when it is none.
std::string PublicKeyOfPublicPem(std::string_view pem)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                        &BIO_free);
    if (!bio) return {};
    const auto noPassword = [](char*, int, int, void*) { return -1; };
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassword, nullptr), &EVP_PKEY_free);
    ERR_clear_error();
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != sizeof raw)
        return {};
    std::string hex;
    for (const unsigned char byte : raw) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 0x0F];
    }
    return hex;
}

// The public key a PEM block gives: a private key's, or the public key itself.
std::string PublicKeyOfPem(std::string_view block)
{
    const std::string hex = InfoPricePublicKeyOf(std::string(block));
    ERR_clear_error();
    return hex.empty() ? PublicKeyOfPublicPem(block) : hex;
}

}  // namespace

std::string ToolReadProblem(FileReadStatus status, const std::string& what)
{
    switch (status) {
    case FileReadStatus::Missing:
        return "does not exist";
    case FileReadStatus::NotAFile:
        return "is no file (a folder, FIFO or device stands there)";
    case FileReadStatus::TooLarge:
        return "is larger than any " + what;
    case FileReadStatus::Read:
    case FileReadStatus::Unreadable:
        break;
    }
    return "cannot be read";
}

bool ReadInfoPriceKeyFile(const std::string& path, std::string* publicHex, std::string* error)
{
    const std::string name = "the information-price key file " + path;
    std::string bytes;
    const FileReadStatus status = ReadRegularFile(path, bytes, kKeyFileMaxBytes);
    if (status != FileReadStatus::Read) {
        *error = name + ' ' + ToolReadProblem(status, "key file");
        return false;
    }
    const std::string wanted = ": give a file with the public key's 64 hexadecimal digits, the line " +
                               std::string(kInfoPricePublicKeyKey) +
                               "=... that info_price_pack keygen prints, or the private or public key in PEM";
    const std::string text = TextOf(bytes);
    const std::vector<std::string_view> blocks = PemBlocks(text);
    if (!blocks.empty()) {
        // Every key the file holds must give the one public key taken.
        std::string hex;
        for (const std::string_view block : blocks) {
            const std::string here = PublicKeyOfPem(block);
            if (here.empty()) {
                *error = name + " holds a PEM block that is no Ed25519 key (a private key that can be read"
                                " without a password, or a public key)" + wanted;
                return false;
            }
            if (!hex.empty() && here != hex) {
                *error = name + " holds keys of different public keys" + wanted;
                return false;
            }
            hex = here;
        }
        *publicHex = hex;
        return true;
    }
    std::string_view line;
    const int lines = LinesOf(text, &line);
    if (lines != 1) {
        *error = name + (lines == 0 ? " is empty" : " holds more than one line") + wanted;
        return false;
    }
    // The line labelled as the settings take it, however they take it ("＝",
    // an ideographic space, quotes), or the digits alone.
    const auto settings = CProfileFile::FromText(path, "[" + std::string(kInfoPriceSettingsSection) + "]\n" +
                                                           std::string(line));
    const std::string* labelled = settings->Find(kInfoPriceSettingsSection, kInfoPricePublicKeyKey);
    const std::string key = labelled ? *labelled : std::string(line);
    if (!ParseInfoPricePublicKey(key, nullptr)) {
        *error = name + " holds no public key" + wanted;
        return false;
    }
    *publicHex = key;
    return true;
}

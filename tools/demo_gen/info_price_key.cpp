#include "info_price_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <utility>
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

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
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

// A key file's parts: its PEM blocks, each from its BEGIN line to its END line
// (or to the next BEGIN line or the end of the text, where it has none), and
// the other lines that are not blank, with their numbers.
struct KeyFileParts {
    std::vector<std::string> blocks;
    std::vector<std::pair<int, std::string>> lines;
};

KeyFileParts PartsOf(std::string_view text)
{
    KeyFileParts parts;
    std::string* block = nullptr;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        const std::string_view line = Trim(raw);
        if (line.starts_with(kPemBegin)) {
            block = &parts.blocks.emplace_back();
        }
        if (block) {
            block->append(raw);
            block->push_back('\n');
            if (line.starts_with(kPemEnd)) block = nullptr;
        } else if (!line.empty()) {
            parts.lines.emplace_back(number, std::string(line));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// The public key of a line: the digits alone, or labelled as the settings
// take the line, however they take it ("＝", an ideographic space, quotes);
// empty when the line gives none.
std::string PublicKeyOfLine(const std::string& path, const std::string& line)
{
    const auto settings =
        CProfileFile::FromText(path, "[" + std::string(kInfoPriceSettingsSection) + "]\n" + line);
    const std::string* labelled = settings->Find(kInfoPriceSettingsSection, kInfoPricePublicKeyKey);
    const std::string key = labelled ? *labelled : line;
    return ParseInfoPricePublicKey(key, nullptr) ? key : std::string();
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
    const KeyFileParts parts = PartsOf(TextOf(bytes));
    if (parts.blocks.empty() && parts.lines.empty()) {
        *error = name + " is empty" + wanted;
        return false;
    }
    // Every key the file holds, in whichever form, must be of the one key
    // pair whose public key is taken: a private key beside another pair's
    // public key gives no key a download could be sure of.
    std::vector<std::string> keys;
    for (const std::string& block : parts.blocks) {
        keys.push_back(PublicKeyOfPem(block));
        if (keys.back().empty()) {
            *error = name + " holds a PEM block that is no Ed25519 key (a private key that can be read"
                            " without a password, or a public key)" + wanted;
            return false;
        }
    }
    for (const auto& [number, line] : parts.lines) {
        keys.push_back(PublicKeyOfLine(path, line));
        if (keys.back().empty()) {
            *error = name + (parts.blocks.empty() && parts.lines.size() == 1
                                 ? std::string(" holds no public key")
                                 : " holds a line that is no key (line " + std::to_string(number) + ")") +
                     wanted;
            return false;
        }
    }
    for (const std::string& key : keys) {
        if (Lower(key) != Lower(keys.front())) {
            *error = name + " holds keys of different public keys" + wanted;
            return false;
        }
    }
    *publicHex = keys.front();
    return true;
}

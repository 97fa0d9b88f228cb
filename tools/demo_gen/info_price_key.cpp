#include "info_price_key.h"

#include <string_view>
#include <vector>

#include "libraries/info_price_download.h"
#include "libraries/info_price_package.h"
#include "platform/file_read.h"
#include "platform/text.h"

namespace {

// A key file is a line or a PEM block of a few hundred bytes.
constexpr std::size_t kKeyFileMaxBytes = 64 * 1024;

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

}  // namespace

bool ReadInfoPriceKeyFile(const std::string& path, std::string* publicHex, std::string* error)
{
    const std::string name = "the information-price key file " + path;
    std::string bytes;
    switch (ReadRegularFile(path, bytes, kKeyFileMaxBytes)) {
    case FileReadStatus::Read:
        break;
    case FileReadStatus::Missing:
        *error = name + " does not exist";
        return false;
    case FileReadStatus::NotAFile:
        *error = name + " is no file (a folder, FIFO or device stands there)";
        return false;
    case FileReadStatus::TooLarge:
        *error = name + " is larger than any key file";
        return false;
    case FileReadStatus::Unreadable:
        *error = name + " cannot be read";
        return false;
    }
    const std::string wanted = ": give a file with the public key's 64 hexadecimal digits, the line " +
                               std::string(kInfoPricePublicKeyKey) +
                               "=... that info_price_pack keygen prints, or the private key file";
    if (bytes.find("-----BEGIN") != std::string::npos) {
        const std::string hex = InfoPricePublicKeyOf(bytes);
        if (hex.empty()) {
            *error = name + " holds no Ed25519 private key that can be read without a password" + wanted;
            return false;
        }
        *publicHex = hex;
        return true;
    }
    std::string_view line;
    const int lines = LinesOf(bytes, &line);
    if (lines != 1) {
        *error = name + (lines == 0 ? " is empty" : " holds more than one line") + wanted;
        return false;
    }
    for (const std::string& label : {std::string(kInfoPricePublicKeyKey), Utf8ToGbk(kInfoPricePublicKeyKey)}) {
        if (line.substr(0, label.size()) != label) continue;
        const std::string_view rest = Trim(line.substr(label.size()));
        if (!rest.empty() && rest.front() == '=') line = Trim(rest.substr(1));
        break;
    }
    if (!ParseInfoPricePublicKey(line, nullptr)) {
        *error = name + " holds no public key" + wanted;
        return false;
    }
    *publicHex = std::string(line);
    return true;
}

// Information-price packages: what the price server publishes for one period.
// A package is data, never a program. Layout (integers int32 little-endian,
// texts GBK with an int32 byte count in front):
//   8 bytes   kInfoPricePackageMagic
//   64 bytes  Ed25519 signature over the magic, the package name as requested
//             (e.g. "vq2005A2.exe") and the payload
//   payload:  int32 file count (1..64), then per file
//             region (one of the nine region folders), file name (a plain
//             name ending in .XXJ, at most 299 bytes), int32 size (at most
//             16 MiB) and the bytes of the information-price file.
// The signature ties the contents to the name, so a package cannot be served
// in place of another period's. Nothing of a package is used before the
// signature and every entry have been checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kInfoPricePackageMagic[] = "KVXXJPK1";  // 8 bytes, no terminator
inline constexpr std::size_t kInfoPricePackageMagicSize = 8;
inline constexpr std::size_t kInfoPriceSignatureSize = 64;
inline constexpr int kInfoPricePackageMaxFiles = 64;
inline constexpr std::int64_t kInfoPricePackageMaxFileBytes = 16LL * 1024 * 1024;
inline constexpr std::size_t kInfoPricePackageMaxName = 299;

struct InfoPricePackageFile {
    std::string region;  // region folder name
    std::string name;    // file name inside it
    std::string bytes;   // the information-price file as it is written
};

struct InfoPricePackageCheck {
    bool ok = false;
    std::string message;  // why the package is refused, for the person
    std::vector<InfoPricePackageFile> files;
};

// A public key as the settings hold it: 64 hexadecimal digits (32 bytes).
// False when the text is not one.
bool ParseInfoPricePublicKey(std::string_view hex, std::string* key);

// Checks a downloaded package against the name it was requested under and the
// public key (hex). On success the files are those to install.
InfoPricePackageCheck CheckInfoPricePackage(std::string_view package, std::string_view packageName,
                                            std::string_view publicKeyHex);

// Whether a file name may come from a package: a plain name ending in .XXJ in
// any case, no separator, no "..", no control character, not hidden, at most
// kInfoPricePackageMaxName GBK bytes.
bool IsInfoPricePackageFileName(const std::string& name);

// ---- building packages (the packing tool and the tests) ----

// A new Ed25519 key pair: the private key as PEM, the public key as 64 hex digits.
bool GenerateInfoPriceKeyPair(std::string* privatePem, std::string* publicHex);
// The public key (hex) of a private key in PEM; empty when it is not an Ed25519 key.
std::string InfoPricePublicKeyOf(const std::string& privatePem);
// The payload of the files as they stand; nothing is checked.
std::string EncodeInfoPricePayload(const std::vector<InfoPricePackageFile>& files);
// Magic, signature and payload. False with the reason when the key is unusable.
bool SignInfoPricePackage(std::string_view payload, std::string_view packageName,
                          const std::string& privatePem, std::string* package,
                          std::string* error = nullptr);

// ---- installing ----

struct InfoPriceInstall {
    bool ok = false;
    std::string message;                 // what failed
    std::vector<std::string> installed;  // "region\file" of every file written
};

// Writes every file through the safe save into infoPriceDir/<region>/ (the
// folder made when missing, an existing file of the same name in any case
// replaced). When one cannot be written the files written before are put back
// as they were, so a package goes in whole or not at all.
InfoPriceInstall InstallInfoPricePackage(const std::vector<InfoPricePackageFile>& files,
                                         const std::string& infoPriceDir);

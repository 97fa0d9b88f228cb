// The information-price key demo_gen puts into a folder's settings.
#pragma once
#include <string>

#include "platform/file_read.h"

// The public key (64 hexadecimal digits) of the key file named by
// --info-price-key: a file that holds those digits on a line of their own,
// with or without the label "信息价公钥=" in front (the line keygen prints, or
// one copied out of a settings file), or an Ed25519 key in PEM, a private key
// (whose public key is taken) or a public key. The file is read as a settings
// file is: in GBK or UTF-8, with or without a byte-order mark, the label as
// the settings reader takes it ("信息价公钥＝", an ideographic space before the
// sign). A file may hold the key in several of these forms (a private key
// beside its public key, in PEM or as a line), but every key it holds must be
// of the one key pair. Anything else (another text, a key that cannot be
// read, keys of two different key pairs, an empty file, a folder, a FIFO) is
// refused: false with the reason, naming the file, in *error.
bool ReadInfoPriceKeyFile(const std::string& path, std::string* publicHex, std::string* error);

// Why a file the tools were given could not be read, for a status other than
// Read: "does not exist", "is no file (a folder, FIFO or device stands
// there)", "is larger than any <what>", "cannot be read".
std::string ToolReadProblem(FileReadStatus status, const std::string& what);

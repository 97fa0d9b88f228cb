// The information-price key demo_gen puts into a folder's settings.
#pragma once
#include <string>

// The public key (64 hexadecimal digits) of the key file named by
// --info-price-key: a file that holds those digits on a line of their own,
// with or without the label "信息价公钥=" in front (the line keygen prints, or
// one copied out of a settings file), or an Ed25519 key in PEM, a private key
// (whose public key is taken) or a public key. The file is read as a settings
// file is: in GBK or UTF-8, with or without a byte-order mark, the label as
// the settings reader takes it ("信息价公钥＝", an ideographic space before the
// sign). Anything else (another text, a key that cannot be read, PEM keys of
// two different public keys, an empty file, a folder, a FIFO) is refused:
// false with the reason, naming the file, in *error.
bool ReadInfoPriceKeyFile(const std::string& path, std::string* publicHex, std::string* error);

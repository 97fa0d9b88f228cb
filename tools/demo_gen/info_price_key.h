// The information-price key demo_gen puts into a folder's settings.
#pragma once
#include <string>

// The public key (64 hexadecimal digits) of the key file named by
// --info-price-key: a file that holds those digits on a line of their own,
// with or without the label "信息价公钥=" in front (the line keygen prints, or
// one copied out of a settings file in GBK), or an Ed25519 private key in PEM,
// whose public key is taken. Anything else (another text, a key that cannot be
// read, an empty file, a folder, a FIFO) is refused: false with the reason,
// naming the file, in *error.
bool ReadInfoPriceKeyFile(const std::string& path, std::string* publicHex, std::string* error);

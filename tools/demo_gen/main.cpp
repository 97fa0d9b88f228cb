// demo_gen: writes a demo start-up folder from the readable sources.
//   demo_gen <sources> <target folder> [--scale N] [--info-price-key FILE] [--replace]
// <sources> is data/demo of the source tree; N (1 to 10, default 1) makes the
// libraries N times larger, for load measurements. FILE gives the public key
// the demo information-price packages are signed for (its 64 hex digits, alone
// or after "信息价公钥=", or the private or public key in PEM); it goes into the
// settings ini as 信息价公钥. The target folder must be new or empty; only
// --replace (the build, on its own demo folder) writes over a folder's files.
// Each option is given at most once, and no argument is empty.
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "model/application.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include "demo_gen.h"
#include "info_price_key.h"
#include "tsv_reader.h"

int main(int argc, char** argv)
{
    std::string source, target;
    std::optional<std::string> keyFile;
    int scale = 1;
    bool replace = false;
    int positional = 0;
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = arg == "--scale" || arg == "--info-price-key" || arg == "--replace";
        if (!option && arg.rfind("--", 0) == 0) {
            std::cerr << "demo_gen: unknown argument " << arg << "\n";
            return 2;
        }
        // An option given twice is refused rather than one of its values
        // silently taken.
        if (option && !given.insert(arg).second) {
            std::cerr << "demo_gen: " << arg << " is given twice; give it once\n";
            return 2;
        }
        if (arg == "--replace") {
            replace = true;
        } else if (option) {
            if (i + 1 >= argc) {
                std::cerr << "demo_gen: " << arg << " needs a value\n";
                return 2;
            }
            const std::string value = argv[++i];
            if (arg == "--scale") {
                if (!ParseInt(value, scale) || scale < 1 || scale > 10) {
                    std::cerr << "demo_gen: --scale " << value << ": give a whole number, 1 to 10\n";
                    return 2;
                }
            } else if (value.empty()) {
                // What an unset variable gives: the folder would have no key.
                std::cerr << "demo_gen: --info-price-key is given an empty file name; give the key file\n";
                return 2;
            } else {
                keyFile = value;
            }
        } else if (arg.empty()) {
            std::cerr << "demo_gen: an empty argument is given where a folder is named;"
                         " name the sources and the target folder\n";
            return 2;
        } else if (++positional == 1) {
            source = arg;
        } else if (positional == 2) {
            target = arg;
        }
    }
    if (positional != 2) {
        std::cerr << "usage: demo_gen <sources: data/demo> <target folder> [--scale 1..10]"
                     " [--info-price-key FILE] [--replace]\n";
        return 2;
    }
    // The key is read before anything is written: a folder is never left without the key it was asked for,
    // nor with one no download could be checked against.
    std::string key, error;
    if (keyFile && !ReadInfoPriceKeyFile(*keyFile, &key, &error)) {
        std::cerr << "demo_gen: " << error << "\n";
        return 2;
    }
    if (!DemoTargetAllowed(target, replace, &error) || !WriteDemoFolder(source, target, scale, &error)) {
        std::cerr << "demo_gen: " << error << "\n";
        return 1;
    }
    if (keyFile &&
        !WritePrivateProfileString("配置", "信息价公钥", key, JoinPath(target, kSettingsIniName), &error)) {
        std::cerr << "demo_gen: cannot take the information-price key " << *keyFile << ": " << error << "\n";
        return 1;
    }
    return 0;
}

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
#include <string>

#include "model/application.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include "demo_gen.h"
#include "info_price_key.h"
#include "tool_options.h"
#include "tsv_reader.h"

int main(int argc, char** argv)
{
    ToolArguments args;
    std::string error;
    if (!ReadToolArguments(argc, argv, 1,
                           {{"--scale", "a whole number, 1 to 10"}, {"--info-price-key", "the key file"}, {"--replace"}},
                           "where a folder is named; name the sources and the target folder", &args, &error)) {
        std::cerr << "demo_gen: " << error << "\n";
        return 2;
    }
    if (args.positional.size() != 2) {
        std::cerr << "usage: demo_gen <sources: data/demo> <target folder> [--scale 1..10]"
                     " [--info-price-key FILE] [--replace]\n";
        return 2;
    }
    const std::string& source = args.positional[0];
    const std::string& target = args.positional[1];
    int scale = 1;
    if (args.Has("--scale") && (!ParseInt(args.Value("--scale"), scale) || scale < 1 || scale > 10)) {
        std::cerr << "demo_gen: --scale " << args.Value("--scale") << ": give a whole number, 1 to 10\n";
        return 2;
    }
    const bool replace = args.Has("--replace");
    const std::optional<std::string> keyFile =
        args.Has("--info-price-key") ? std::optional(args.Value("--info-price-key")) : std::nullopt;
    // The key is read before anything is written: a folder is never left without the key it was asked for,
    // nor with one no download could be checked against.
    std::string key;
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

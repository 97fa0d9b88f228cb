// demo_gen: writes a demo start-up folder from the readable sources.
//   demo_gen <sources> <target folder> [--scale N]
// <sources> is data/demo of the source tree; N (1 to 10, default 1) makes the
// libraries N times larger, for load measurements.
#include <iostream>
#include <string>

#include "demo_gen.h"
#include "tsv_reader.h"

int main(int argc, char** argv)
{
    std::string source, target;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            if (!ParseInt(argv[++i], scale)) scale = 0;
        } else if (source.empty()) {
            source = arg;
        } else if (target.empty()) {
            target = arg;
        } else {
            source.clear();
            break;
        }
    }
    if (source.empty() || target.empty() || scale < 1 || scale > 10) {
        std::cerr << "usage: demo_gen <sources: data/demo> <target folder> [--scale 1..10]\n";
        return 2;
    }
    std::string error;
    if (!WriteDemoFolder(source, target, scale, &error)) {
        std::cerr << "demo_gen: " << error << "\n";
        return 1;
    }
    return 0;
}

// The window tests share one QApplication with the program's resources.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "another_copy.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    // Started again by a test as another running copy of the program.
    if (qEnvironmentVariableIsSet("KV_ANOTHER_COPY")) {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return RunAsAnotherCopy(args);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

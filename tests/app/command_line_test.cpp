/*
 * Checks how command-line arguments become the program's start-up request. ParseCommandLine runs
 * over a table of argument lists, and each result's shell command, file name and tips flag are
 * compared. A separate call covers the print-to form with its three extra words. FileArguments is
 * then checked for making file arguments absolute against a given working folder while leaving out
 * switches and the print-to extras.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

TEST(CommandLine, SwitchesAndFiles)
{
    using C = CCommandLineInfo;
    struct Case {
        std::vector<std::string> args;
        C::ShellCommand command;
        std::string file;
        bool tips;
    };
    // A switch is matched with a leading / or -, in any letter case. A leading / that names no
    // switch is read as a path. /Embedding and -automation turn tips off, and with an unknown
    // switch the first of several files is taken.
    const std::vector<Case> cases = {
        {{}, C::FileNew, "", true},
        {{"a.vq5"}, C::FileOpen, "a.vq5", true},
        {{"/home/u/工程/a.vq5"}, C::FileOpen, "/home/u/工程/a.vq5", true},  // a path, not a switch
        {{"/p", "a.vq5"}, C::FilePrint, "a.vq5", true},
        {{"-P", "a.vq5"}, C::FilePrint, "a.vq5", true},
        {{"-p"}, C::FileNew, "", true},  // nothing to print
        {{"-dde"}, C::FileDDE, "", true},
        {{"/Embedding"}, C::FileNew, "", false},
        {{"-automation", "a.vq5"}, C::FileOpen, "a.vq5", false},
        {{"/Unregserver"}, C::AppUnregister, "", true},
        {{"-unregister"}, C::AppUnregister, "", true},
        {{"-x", "b.vq5", "c.vq5"}, C::FileOpen, "b.vq5", true},  // unknown switch, first file wins
    };
    for (const Case& c : cases) {
        const C info = ParseCommandLine(c.args);
        // The first argument labels each failure, so a broken case can be found in the table.
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(info.m_nShellCommand, c.command) << what;
        EXPECT_EQ(info.m_strFileName, c.file) << what;
        EXPECT_EQ(info.ShowsTips(), c.tips) << what;
    }

    const C printTo = ParseCommandLine({"/pt", "a.vq5", "打印机", "驱动", "端口"});
    EXPECT_EQ(printTo.m_nShellCommand, C::FilePrintTo);
    EXPECT_EQ(printTo.m_strFileName, "a.vq5");
    EXPECT_EQ(printTo.m_strPrinterName, "打印机");
    EXPECT_EQ(printTo.m_strDriverName, "驱动");
    EXPECT_EQ(printTo.m_strPortName, "端口");
}

TEST(CommandLine, HandedOverFilesAreAbsolute)
{
    // Relative names are joined to the working folder and the result is normalised: "../b.vq5"
    // from "/home/u/work" gives "/home/u/b.vq5". An absolute path passes unchanged, and the "-p"
    // switch is dropped.
    EXPECT_EQ(FileArguments({"-p", "a.vq5", "../b.vq5", "/x/c.vq5"}, "/home/u/work"),
              (std::vector<std::string>{"/home/u/work/a.vq5", "/home/u/b.vq5", "/x/c.vq5"}));
    // The printer, driver and port of "pt" are not handed over as projects.
    const std::vector<std::vector<std::string>> printTo{
        {"/pt", "a.vq5", "打印机", "驱动", "LPT1:"},
        {"a.vq5", "/pt", "打印机", "驱动", "LPT1:"},
        {"-PT", "a.vq5", "打印机", "驱动", "LPT1:"},
    };
    for (const auto& args : printTo)
        EXPECT_EQ(FileArguments(args, "/w"), std::vector<std::string>{"/w/a.vq5"}) << args[0];
}

// The program's command line: a plain start opens no project, a file name opens
// that project, and the switches "p", "pt", "dde", "Embedding", "Automation",
// "Unregister" and "Unregserver" (after "-" or "/", any letter case) say what
// else the start is for.
#pragma once
#include <string>
#include <vector>

struct CCommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;

    // No tip of the day for a start by another program.
    bool ShowsTips() const { return !m_bRunEmbedded && !m_bRunAutomated; }
};

// Parses the arguments after the program name. A word starting with "/" is a
// switch only when it names one: "/home/a.vq5" is a file. Unknown switches are
// ignored; after "pt" the next three words are printer, driver and port.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// The file arguments of a start, made absolute against `currentDir`, as a
// second copy hands them to the running one.
std::vector<std::string> FileArguments(const std::vector<std::string>& args,
                                       const std::string& currentDir);

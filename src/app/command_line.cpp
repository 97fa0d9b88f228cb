/*
 * Turns the program's arguments into a CCommandLineInfo and lists the file arguments to forward.
 * SwitchOf recognises a switch by its leading '-' or '/' and a name matched without regard to
 * case. IsSwitchWord decides which words are skipped as switches. ParseCommandLine and
 * FileArguments walk the words with the same print-to countdown. So the words after "pt" that
 * follow the file are printer, driver and port in one, and are skipped in the other.
 */
#include "app/command_line.h"

#include <filesystem>

#include "platform/paths.h"

namespace {

enum class Switch { None, Print, PrintTo, Dde, Embedding, Automation, Unregister };

Switch SwitchOf(const std::string& word)
{
    // A prefix alone, such as "-", is no switch, since at least one name letter must follow it.
    if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) return Switch::None;
    const std::string name = word.substr(1);
    struct Known {
        const char* name;
        Switch value;
    };
    static const Known kKnown[] = {
        {"p", Switch::Print},          {"pt", Switch::PrintTo},
        {"dde", Switch::Dde},          {"Embedding", Switch::Embedding},
        {"Automation", Switch::Automation}, {"Unregister", Switch::Unregister},
        {"Unregserver", Switch::Unregister},
    };
    for (const Known& k : kKnown)
        if (SameNameNoCase(name, k.name)) return k.value;
    return Switch::None;
}

bool IsSwitchWord(const std::string& word)
{
    // "-anything" is always a switch; "/..." only when it names one.
    if (word.size() >= 2 && word[0] == '-') return true;
    return SwitchOf(word) != Switch::None;
}

}  // namespace

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args)
{
    CCommandLineInfo info;
    int printToParams = 0;  // printer, driver, port still to come after "pt"
    for (const std::string& word : args) {
        // An unknown '-' word arrives here as Switch::None and is dropped; it is never taken as
        // the file.
        if (IsSwitchWord(word)) {
            switch (SwitchOf(word)) {
            case Switch::Print: info.m_nShellCommand = CCommandLineInfo::FilePrint; break;
            case Switch::PrintTo:
                info.m_nShellCommand = CCommandLineInfo::FilePrintTo;
                printToParams = 3;
                break;
            case Switch::Dde: info.m_nShellCommand = CCommandLineInfo::FileDDE; break;
            case Switch::Embedding: info.m_bRunEmbedded = true; break;
            case Switch::Automation: info.m_bRunAutomated = true; break;
            case Switch::Unregister: info.m_nShellCommand = CCommandLineInfo::AppUnregister; break;
            case Switch::None: break;
            }
            continue;
        }
        if (info.m_strFileName.empty()) {
            info.m_strFileName = word;
            // A shell command set by a switch stays as it is. Example: "a.vq5 -p" and "-p a.vq5"
            // both give FilePrint with file a.vq5.
            if (info.m_nShellCommand == CCommandLineInfo::FileNew)
                info.m_nShellCommand = CCommandLineInfo::FileOpen;
            continue;
        }
        // Example: "-pt a.vq5 P D X" gives the file a.vq5, then the countdown 3, 2, 1 assigns P, D
        // and X. A fifth plain word finds zero and is ignored.
        if (printToParams == 3) info.m_strPrinterName = word;
        else if (printToParams == 2) info.m_strDriverName = word;
        else if (printToParams == 1) info.m_strPortName = word;
        if (printToParams > 0) --printToParams;
    }
    // A print switch without a file has nothing to print.
    if ((info.m_nShellCommand == CCommandLineInfo::FilePrint ||
         info.m_nShellCommand == CCommandLineInfo::FilePrintTo) &&
        info.m_strFileName.empty())
        info.m_nShellCommand = CCommandLineInfo::FileNew;
    return info;
}

std::vector<std::string> FileArguments(const std::vector<std::string>& args,
                                       const std::string& currentDir)
{
    // The printer, driver and port after "pt" follow the file name the same
    // way the parser takes them: they are no project files.
    std::vector<std::string> files;
    int printToParams = 0;
    for (const std::string& word : args) {
        if (IsSwitchWord(word)) {
            if (SwitchOf(word) == Switch::PrintTo) printToParams = 3;
            continue;
        }
        // The first plain word is always kept as a file, even right after "pt", as the parser
        // does.
        if (!files.empty() && printToParams > 0) {
            --printToParams;
            continue;
        }
        std::filesystem::path p(word);
        // Example: "b/../a.vq5" with currentDir "/home/u" becomes "/home/u/a.vq5"; the normalising
        // works on the text alone and does not touch the disk.
        if (p.is_relative()) p = std::filesystem::path(currentDir) / p;
        files.push_back(p.lexically_normal().string());
    }
    return files;
}

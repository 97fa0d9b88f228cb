// print_reports: opens a project without a window, recalculates it fully,
// collects its material summaries and writes each of the twenty reports (the
// four covers, the sixteen tables) with the start-up folder's 报表设置.ini as
// <id>.pdf, as the print master window prints it to a file with the printer
// as the program starts (A4, the same margins and resolution): the same pages,
// every text in the same place.
//   print_reports <start-up folder> <project.vq5> <out folder> [--password N] [--risk] [--text]
// --risk shows the risk-fee columns whatever the project's rate; --text also
// writes each table's grid as <id>.tsv (tab-separated cell texts, GBK like
// every file of the system). Prints id,
// 表名 and page count per report.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "headless_project.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"
#include "reports/print_master.h"
#include "reports/report_settings.h"
#include "reports/report_text.h"
#include "reports/widgets/dyf_view.h"
#include "tool_options.h"

namespace {

int Usage()
{
    std::cerr << "usage: print_reports <start-up folder> <project.vq5> <out folder> [--password N] [--risk] [--text]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    ToolArguments args;
    std::string parseError;
    if (!ReadToolArguments(argc, argv, 1, {{"--password", "the project's password"}, {"--risk"}, {"--text"}},
                           "where a folder or project is named; name the start-up folder, the project and the"
                           " out folder",
                           &args, &parseError)) {
        std::cerr << "print_reports: " << parseError << "\n";
        return 2;
    }
    if (args.positional.size() != 3) return Usage();
    const std::string& root = args.positional[0];
    const std::string& path = args.positional[1];
    const std::string& outDir = args.positional[2];
    const std::string password = args.Value("--password");
    const bool risk = args.Has("--risk"), text = args.Has("--text");

    // No window is shown: the offscreen platform serves the printing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);

    HeadlessProject project;
    std::string error;
    if (!project.Open(root, path, password, &error)) {
        std::cerr << "print_reports: " << path << ": " << error << "\n";
        return 1;
    }
    CKORVANTEApp& app = project.app;
    CKORVANTEDoc& doc = project.doc;
    CXTGridCtrl& calc = project.calc;

    std::error_code made;
    std::filesystem::create_directories(outDir, made);
    if (made) {
        std::cerr << "print_reports: cannot make " << outDir << ": " << SaveFailureReason(made.value()) << "\n";
        return 1;
    }
    CPrintMaster master(&app, &doc, &calc);
    ScriptedPrompts prompts;
    CDYFView view([] { return nullptr; }, prompts);
    view.m_pDoc = &doc;
    view.m_pGrid = &master.m_grid;
    view.m_pView = &calc;
    int failed = 0;
    for (int id : master.m_arrReportIds) {
        master.ShowSelectedReport(id);  // widths are only read, never written back
        if (risk) master.OnRiskColumn(true);
        const std::string base = JoinPath(outDir, std::to_string(id));
        prompts.messages.clear();
        const bool written = view.PrintToPdf(QString::fromStdString(base + ".pdf"));
        // What the settings could not give, from the choice and from the pages.
        for (const std::string& message : master.TakeSettingsMessages()) std::cerr << message << "\n";
        if (!written) {
            // The reason, as the save (or the print) gave it to the person.
            std::string why;
            for (std::string message : prompts.messages) {
                for (char& c : message)
                    if (c == '\n') c = ' ';
                why += (why.empty() ? "" : " ") + message;
            }
            std::cerr << "print_reports: cannot write " << base << ".pdf" << (why.empty() ? "" : ": " + why) << "\n";
            ++failed;
            continue;
        }
        if (text && IsTableReport(id))
            std::ofstream(base + ".tsv", std::ios::binary) << Utf8ToGbk(ReportGridText(master.m_grid));
        const ReportEntry e = ReadReportEntry(id, *master.m_grid.Settings());
        std::cout << id << "\t" << e.name << "\t" << master.m_grid.GetPrintLayout().PageCount() << "\n";
    }
    return failed ? 1 : 0;
}

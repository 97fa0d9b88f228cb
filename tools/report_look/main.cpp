// report_look: opens the print master window over the report settings of a
// start-up folder, for a look at the window, its tree and its preview.
//   report_look <start-up folder> [--report ID] [--sample-rows N] [--preview-after SECONDS]
//               [--project <project.vq5>] [--size WIDTHxHEIGHT]
// --sample-rows fills the report shown with N numbered sample rows in two-row
// blocks (the tables themselves come from a project); --preview-after opens
// the preview after that many seconds; --project shows that project's reports,
// recalculated as the print command does; --size gives the window that size.
// The window works on a copy of the folder's 报表设置.ini in a temporary
// folder: widths dragged there never reach the start-up folder, which the
// tool never writes.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>

#include "../../tests/reports/report_fixture.h"
#include "../print_reports/headless_project.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "reports/report_grid.h"
#include "reports/report_settings.h"
#include "reports/widgets/print_master_dlg.h"
#include "reports/widgets/report_printer.h"
#include "tool_options.h"

static void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

int Usage()
{
    std::cerr << "usage: report_look <start-up folder> [--report ID] [--sample-rows N] [--preview-after S]"
                 " [--project P] [--size WxH]\n";
    return 2;
}

int Refuse(const std::string& why)
{
    std::cerr << "report_look: " << why << "\n";
    return 2;
}

// A whole number of digits within lo..hi, or false.
bool WholeNumber(const std::string& text, int lo, int hi, int& value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value >= lo && value <= hi;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    InitResources();
    ToolArguments args;
    std::string parseError;
    if (!ReadToolArguments(argc, argv, 1,
                           {{"--report", "a report's number"}, {"--sample-rows", "a number of rows"},
                            {"--preview-after", "whole seconds"}, {"--project", "the project file"},
                            {"--size", "WIDTHxHEIGHT in pixels"}},
                           "where the folder is named; name the start-up folder", &args, &parseError))
        return Refuse(parseError);
    if (args.positional.size() != 1) return Usage();
    const std::string folder = args.positional[0];
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return Refuse(folder + " is no folder");
    int report = 0, sampleRows = 0, previewAfter = -1, width = 0, height = 0;
    const std::string projectPath = args.Value("--project");
    if (args.Has("--size")) {
        const std::string value = args.Value("--size");
        std::smatch m;
        if (!std::regex_match(value, m, std::regex("([0-9]{1,5})x([0-9]{1,5})")) ||
            !WholeNumber(m[1], 1, 20000, width) || !WholeNumber(m[2], 1, 20000, height))
            return Refuse("--size " + value + ": give WIDTHxHEIGHT in pixels, each 1 to 20000, e.g. 1200x800");
    }
    if (args.Has("--report")) {
        const std::string value = args.Value("--report");
        if (!WholeNumber(value, 1, 116, report) || (!IsCoverReport(report) && !IsTableReport(report)))
            return Refuse("--report " + value + ": no such report; the reports are 1 to 4 (covers) and 101 to 116");
    }
    if (args.Has("--sample-rows") && !WholeNumber(args.Value("--sample-rows"), 0, 10000, sampleRows))
        return Refuse("--sample-rows " + args.Value("--sample-rows") + ": give a number of rows, 0 to 10000");
    if (args.Has("--preview-after") && !WholeNumber(args.Value("--preview-after"), 0, 86400, previewAfter))
        return Refuse("--preview-after " + args.Value("--preview-after") + ": give whole seconds, 0 to 86400");
    if (sampleRows > 0 && !report) return Refuse("--sample-rows needs --report: the rows go into the report shown");

    // The folder's report settings, copied: what the window writes stays in the copy.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return Refuse("cannot make a temporary folder: " + scratch.errorString().toStdString());
    const std::string iniCopy = JoinPath(scratch.path().toStdString(), kReportIniName);
    const std::string iniFound = FindFileNoCase(folder, kReportIniName);
    if (std::filesystem::is_regular_file(iniFound, ec) &&
        !QFile::copy(QString::fromStdString(iniFound), QString::fromStdString(iniCopy)))
        return Refuse("cannot copy " + iniFound + " to " + iniCopy);
    QFile::setPermissions(QString::fromStdString(iniCopy), QFile::ReadOwner | QFile::WriteOwner);

    CKORVANTEApp& app = theApp();
    app.InitFolders(folder);
    app.m_strReportIniPath = iniCopy;
    CKORVANTEDoc doc;
    doc.m_strProjectName = "滨江花园3号楼";
    HeadlessProject project;
    if (!projectPath.empty()) {
        std::string error;
        if (!project.Open(folder, projectPath, "", &error)) {
            std::cerr << "report_look: " << projectPath << ": " << error << "\n";
            return 1;
        }
        project.app.m_strReportIniPath = iniCopy;
    }
    const bool own = !projectPath.empty();
    ScriptedPrompts prompts;
    const std::unique_ptr<QPrinter> printer = NewReportPrinter();
    auto* dlg = new CPrintMasterDlg(own ? &project.app : &app, own ? &project.doc : &doc, own ? &project.calc : nullptr,
                                    [&printer] { return printer.get(); }, prompts);
    if (width > 0 && height > 0) dlg->resize(width, height);
    dlg->show();
    if (report) {
        if (QTreeWidgetItem* item = dlg->ItemOfReport(report)) dlg->SelectItem(item);
        if (sampleRows > 0) {
            const std::string title = dlg->Grid().m_strTitle;
            const int portrait = dlg->Grid().m_bPortrait;
            FillAnalysisLikeTable(dlg->Grid(), sampleRows, title);
            dlg->Grid().m_nReportId = report;
            dlg->Grid().m_bPortrait = portrait;
        }
    }
    if (previewAfter >= 0) QTimer::singleShot(previewAfter * 1000, dlg, [dlg] { dlg->OnPreview(); });
    QObject::connect(dlg, &QObject::destroyed, &qapp, &QApplication::quit);
    return qapp.exec();
}

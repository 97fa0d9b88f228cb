// report_look: opens the print master window over the report settings of a
// start-up folder, for a look at the window, its tree and its preview.
//   report_look <start-up folder> [--report ID] [--sample-rows N] [--preview-after SECONDS]
//               [--project <project.vq5>] [--size WIDTHxHEIGHT]
// --sample-rows fills the report shown with N numbered sample rows in two-row
// blocks (the tables themselves come from a project); --preview-after opens
// the preview after that many seconds; --project shows that project's reports,
// recalculated as the print command does; --size gives the window that size.
#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "../../tests/reports/report_fixture.h"
#include "../print_reports/headless_project.h"
#include "model/application.h"
#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/widgets/grid_view.h"
#include "reports/report_settings.h"
#include "reports/widgets/print_master_dlg.h"

static void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    InitResources();
    if (argc < 2) {
        std::cerr << "usage: report_look <start-up folder> [--report ID] [--sample-rows N] [--preview-after S]"
                     " [--project P] [--size WxH]\n";
        return 2;
    }
    int report = 0, sampleRows = 0, previewAfter = -1, width = 0, height = 0;
    std::string projectPath;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--project") projectPath = argv[i + 1];
        if (opt == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) width = height = 0;
        const int value = std::atoi(argv[i + 1]);
        if (opt == "--report") report = value;
        else if (opt == "--sample-rows") sampleRows = value;
        else if (opt == "--preview-after") previewAfter = value;
    }
    CKORVANTEApp& app = theApp();
    app.InitFolders(argv[1]);
    CKORVANTEDoc doc;
    doc.m_strProjectName = "滨江花园3号楼";
    HeadlessProject project;
    if (!projectPath.empty()) {
        std::string error;
        if (!project.Open(argv[1], projectPath, "", &error)) {
            std::cerr << "report_look: " << projectPath << ": " << error << "\n";
            return 1;
        }
    }
    const bool own = !projectPath.empty();
    ScriptedPrompts prompts;
    QPrinter printer(QPrinter::HighResolution);
    auto* dlg = new CPrintMasterDlg(own ? &project.app : &app, own ? &project.doc : &doc, own ? &project.calc : nullptr,
                                    [&printer] { return &printer; }, prompts);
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

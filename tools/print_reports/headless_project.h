// A project opened without a window for the report tools: the start-up
// folder's libraries, the project file, then what the print command does
// before the print master opens (the full recalculation and the collection of
// the material summaries).
#pragma once
#include <iostream>
#include <string>

#include "model/application.h"
#include "model/project_doc.h"
#include "pricing/headless_frame.h"
#include "pricing/project_view_commands.h"
#include "pricing/system_variables.h"
#include "pricing/xt_grid.h"

struct HeadlessProject {
    CKORVANTEApp app;
    HeadlessFrame frame;
    CKORVANTEDoc doc;
    CXTGridCtrl calc;

    // False with the reason in `error`; library messages and what the window
    // tells when the project opens (its information prices, the settings'
    // rates) go to stderr.
    bool Open(const std::string& root, const std::string& path, const std::string& password, std::string* error)
    {
        app.InitFolders(root);
        frame.onMessage = [](const std::string& message) { std::cerr << message << "\n"; };
        frame.libs.SetFolders(app.m_strLibDir, app.m_strSuppDir);
        for (const std::string& message : frame.libs.LoadAll()) std::cerr << message << "\n";
        doc.m_env.app = &app;
        doc.m_env.libs = &frame.libs;
        if (!doc.LoadFile(path, error)) return false;
        if (!doc.InfoPriceProblem().empty()) std::cerr << doc.InfoPriceProblem() << "\n";
        // A protected project opens here only with its password, as in the program.
        if (doc.m_nPassword != 0 && password != std::to_string(doc.m_nPassword)) {
            *error = "wrong or missing --password";
            return false;
        }
        calc.m_pApp = &app;
        calc.m_pDoc = &doc;
        calc.m_pFrame = &frame;
        calc.RebuildBillCodeMap();
        CProjectViewCommands commands(calc);
        commands.RecalculateAll();
        // What the window tells of the settings' rates when the project opens.
        if (const std::string told = UntoldUnsetRates(doc, ReadStatutoryRates(doc, app.m_strIniPath), doc.m_toldRates);
            !told.empty())
            std::cerr << told << "\n";
        commands.CollectMaterialSummaries();
        return true;
    }
};

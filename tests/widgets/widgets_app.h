// What every window test of this program shares: the one QApplication
// (offscreen) with the program's images and dialogs, and the output of the
// system's tools that read the PDFs back.
#pragma once
#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "../platform/event_wait.h"

// The images live in the app library; outside any namespace, as Qt asks.
inline void InitWidgetTestResources() { Q_INIT_RESOURCE(resources); }

// The program's application, made at the first call. Never destroyed: a
// QApplication torn down among the static destructors outlives parts of Qt
// it still needs.
inline QApplication& App()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "test_widgets";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    InitWidgetTestResources();
    return *app;
}

// What a tool (pdftotext, pdfinfo) writes to its standard output, once it
// has ended.
inline std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(kEndlessBlockMs);
    return p.readAllStandardOutput().toStdString();
}

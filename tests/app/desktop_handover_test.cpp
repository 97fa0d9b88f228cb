// Handing a written file to the desktop: the ways tried and their order, the
// environment the opened program gets, and the fallback when the desktop's
// opener finds no program, run with small stand-in programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "../platform/event_wait.h"
#include "app/desktop_handover.h"

namespace {

// A finder that knows only the programs named.
std::function<QString(const QString&)> Finder(std::map<QString, QString> programs)
{
    return [programs](const QString& name) {
        auto it = programs.find(name);
        return it == programs.end() ? QString() : it->second;
    };
}

TEST(DesktopHandOver, WaysInOrderAndOnlyThoseThatExist)
{
    const QString book = QStringLiteral("/tmp/报价 一.xlsx");
    const QString ini = QStringLiteral("/tmp/报表设置.ini");
    const std::map<QString, QString> all = {{"xdg-open", "/usr/bin/xdg-open"},
                                            {"soffice", "/usr/bin/soffice"},
                                            {"libreoffice", "/usr/bin/libreoffice"}};
    struct Case {
        const char* what;
        QString path;
        std::map<QString, QString> programs;
        std::vector<HandOverCommand> expected;
    } cases[] = {
        {"workbook, everything there", book, all,
         {{"/usr/bin/xdg-open", {book}}, {"/usr/bin/soffice", {"--calc", book}}}},
        {"workbook in upper case, no opener", "/tmp/A.XLSX", {{"libreoffice", "/opt/lo/libreoffice"}},
         {{"/opt/lo/libreoffice", {"--calc", "/tmp/A.XLSX"}}}},
        {"text file: the desktop only", ini, all, {{"/usr/bin/xdg-open", {ini}}}},
        {"nothing installed", book, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(HandOverCommands(c.path, Finder(c.programs)), c.expected) << c.what;
}

TEST(DesktopHandOver, SpreadsheetSpeaksChineseWithTheOtherLocaleSettingsKept)
{
    struct Case {
        const char* what;
        std::map<QString, QString> before;
        std::map<QString, QString> after;  // the locale variables afterwards
    } cases[] = {
        {"plain C", {{"LANG", "C.UTF-8"}}, {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}},
        {"nothing set", {}, {{"LC_MESSAGES", "zh_CN.UTF-8"}}},
        {"already Chinese", {{"LANG", "zh_CN.UTF-8"}, {"LC_NUMERIC", "C"}},
         {{"LANG", "zh_CN.UTF-8"}, {"LC_NUMERIC", "C"}}},
        {"Chinese messages only", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}},
         {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}},
        {"LC_ALL outweighs the rest", {{"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "C"}, {"LANG", "C"}},
         {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        for (const auto& [k, v] : c.before) env.insert(k, v);
        const QProcessEnvironment out = HandOverEnvironment(env);
        std::map<QString, QString> locale;
        for (const QString& k : out.keys())
            if (k == QLatin1String("LANG") || k.startsWith(QLatin1String("LC_"))) locale[k] = out.value(k);
        EXPECT_EQ(locale, c.after) << c.what;
        EXPECT_EQ(out.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin")) << c.what;
    }
}

// Stand-in programs in a temporary folder: each writes its name and
// arguments into a log, then ends as told.
class HandOverRun : public ::testing::Test {
protected:
    QString Program(const QString& name, const QString& body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\necho \"" + name + " $*\" >> '" + dir.filePath("log") + "'\n" + body + "\n").toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    QStringList Log() const
    {
        QFile f(dir.filePath("log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs the ways until they settle; the number of failures reported. By
    // default a way fails by ending with an error at any time: the stand-ins
    // end at once or wait for the test. The hand-over lives on until the
    // program it started has ended.
    int Run(std::vector<HandOverCommand> commands, int patienceMs = kEndlessBlockMs, bool* opened = nullptr)
    {
        int failures = 0;
        bool settled = false, result = false;
        handOver = DesktopHandOver::Start(std::move(commands), QProcessEnvironment::systemEnvironment(),
                                          [&failures] { ++failures; }, patienceMs);
        if (handOver) {
            QObject::connect(handOver, &DesktopHandOver::Settled, [&](bool o) {
                settled = true;
                result = o;
            });
        }
        EXPECT_TRUE(WaitFor([&] { return settled || failures > 0; }));
        if (opened) *opened = settled && result;
        return failures;
    }

    QTemporaryDir dir;
    QPointer<DesktopHandOver> handOver;
};

TEST_F(HandOverRun, OpenerWithoutProgramFallsBackToTheSpreadsheet)
{
    const QString book = dir.filePath("报价.xlsx");
    const QString opener = Program("xdg-open", "exit 3");  // "no method available"
    const QString office = Program("soffice", "exit 0");
    bool opened = false;
    EXPECT_EQ(Run(HandOverCommands(book, Finder({{"xdg-open", opener}, {"soffice", office}})), kEndlessBlockMs, &opened), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Log(), QStringList({"xdg-open " + book, "soffice --calc " + book}));
}

TEST_F(HandOverRun, OpenerThatFindsAProgramIsTheOnlyWay)
{
    const QString book = dir.filePath("报价.xlsx");
    const QString opener = Program("xdg-open", "exit 0");
    const QString office = Program("soffice", "exit 0");
    EXPECT_EQ(Run(HandOverCommands(book, Finder({{"xdg-open", opener}, {"soffice", office}}))), 0);
    EXPECT_EQ(Log(), QStringList({"xdg-open " + book}));
}

TEST_F(HandOverRun, ProgramStillRunningAfterThePatienceHasOpenedIt)
{
    // The desktop's program runs in the opener's place until the person closes
    // it; an error it ends with later starts nothing else.
    // The opener runs until the test lets it end, well after the patience.
    const QString book = dir.filePath("报价.xlsx");
    const QString closed = dir.filePath("closed");
    ASSERT_EQ(::mkfifo(closed.toLocal8Bit().constData(), 0600), 0);
    const QString opener = Program("xdg-open", "read word < '" + closed + "'; exit 4");
    const QString office = Program("soffice", "exit 0");
    bool opened = false;
    EXPECT_EQ(Run(HandOverCommands(book, Finder({{"xdg-open", opener}, {"soffice", office}})), 300, &opened), 0);
    EXPECT_TRUE(opened);
    GuardAgainstEndlessBlock("the opener waiting for the person", [&] {
        QFile person(closed);
        ASSERT_TRUE(person.open(QIODevice::WriteOnly));
        person.write("closed\n");
    });
    // Once the opener has ended, the hand-over is done and gone.
    EXPECT_TRUE(WaitFor([&] { return handOver.isNull(); }));
    EXPECT_EQ(Log(), QStringList({"xdg-open " + book}));
}

TEST_F(HandOverRun, EveryWayFailedIsReportedOnce)
{
    const QString book = dir.filePath("报价.xlsx");
    const QString opener = Program("xdg-open", "exit 3");
    const QString office = Program("soffice", "exit 1");
    EXPECT_EQ(Run(HandOverCommands(book, Finder({{"xdg-open", opener}, {"soffice", office}}))), 1);
    EXPECT_EQ(Log().size(), 2);
    // A program that cannot be started at all, and no way at all.
    EXPECT_EQ(Run({{dir.filePath("missing"), {book}}}), 1);
    EXPECT_EQ(Run({}), 1);
    // A text file the desktop cannot open: no spreadsheet for it.
    EXPECT_EQ(Run(HandOverCommands(dir.filePath("报表设置.ini"), Finder({{"xdg-open", opener}, {"soffice", office}}))), 1);
    EXPECT_EQ(Log().size(), 3);
}

}  // namespace

// Two running copies of the program for the tests: this test process is one
// (a KorvanteApplication started here), and this same test program, started
// again with KV_ANOTHER_COPY set, is the other, on its own display, taking
// commands on its standard input:
//   open PATH      opens a project      -> "opened 1" or "opened 0"
//   projects       how many projects it has open -> "projects N"
//   password N     sets the first user's password in memory -> "done"
//   exit           closes its projects and ends as the program does -> "exited"
// Every message it shows comes as "said TEXT" (line breaks as "\n") before the
// answer; once started it says the steps its lock of the start-up folder took
// ("steps ATTEMPTS LOOKS WAITS PAUSES"), then "started 1" (running) or
// "started 0" (ended).
#pragma once
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../platform/another_person.h"
#include "app/korvante_app.h"
#include "app_test_support.h"
#include "platform/safekeeping/file_lock.h"
#include "platform/prompts.h"

// The other copy's side: runs when KV_ANOTHER_COPY is set; `args` are its
// command-line arguments after the program name.
int RunAsAnotherCopy(const std::vector<std::string>& args);

// The login dialog answered as `password` for the preset user.
ModalDriver::Step LoginWith(const QString& password);

// Why `who` cannot start another copy, or empty. A test program that lies
// where `who` cannot reach it (a clone in root's home) is started from a
// copy that every account may reach.
std::string CannotStartAs(const Person& who);

// The test's side of another copy.
class AnotherCopy {
public:
    // Starts it in `folder` on `display`, its runtime folder and profile file
    // given, logging in with `password`; as the person `as` when given (only
    // root can start one), and with `startAt` (ms since the epoch) not before
    // then, so that copies started together take the folder at one moment.
    AnotherCopy(const QString& folder, const QString& display, const QString& runtimeFolder,
                const QString& profileFile, const QStringList& args = {}, const QString& password = "1",
                const Person* as = nullptr, qint64 startAt = 0);
    ~AnotherCopy();

    // True when it started and runs.
    bool Started();
    // Sends a command and waits for its answer word; the rest of that line,
    // nothing when the copy ended without it (or the common guard against an
    // endless block ran out).
    std::optional<QString> Do(const QString& command, const QString& answer);
    // Ends it as a power cut would.
    void Kill();
    qint64 Pid() const { return m_pid; }

    QStringList said;  // every message it showed
    FileLock::Steps steps;  // what its lock of the start-up folder took

private:
    std::optional<QString> WaitFor(const QString& word);

    QProcess m_process;
    qint64 m_pid = 0;
};

// A copy in this test process: the application object with scripted
// answers, started in `folder` (made the current folder while it starts).
class ThisCopy {
public:
    ThisCopy(const QString& folder, const QString& display, const QString& runtimeFolder, QSettings* profile,
             int handOverWaitMs = 10000);
    ~ThisCopy();

    // InitInstance with `args`, logging in with password 1.
    bool Start(const std::vector<std::string>& args = {});
    // Closes every project (answering Yes to closing unsaved) and ends.
    void Exit();

    ScriptedPrompts prompts;
    std::unique_ptr<KorvanteApplication> app;

private:
    QString m_folder;
    bool m_exited = false;
};

// A start-up folder of its own: a users file whose administrator's password
// is 1, and settings naming him with the login box unticked.
struct StartUpFolder {
    QTemporaryDir dir;
    StartUpFolder();
    QString Path() const { return dir.path(); }
    std::string File(const QString& name) const { return (dir.path() + "/" + name).toStdString(); }
};

// A profile file no tip of the day is shown for.
void NoTipsAtStartUp(const QString& profileFile);

/*
 * Runs a second copy of the program for tests and drives it from the test process. In the child,
 * RunAsAnotherCopy builds a KorvanteApplication from environment variables, answers the login
 * dialog, prints its messages and lock steps on standard output, then serves line commands until
 * exit or end of input. On the test side, AnotherCopy launches this same executable with those
 * variables, optionally as another account through a reachable copy of the program, and WaitFor
 * parses its output lines. ThisCopy runs an application object inside this process, resetting the
 * shared global object around it; StartUpFolder and NoTipsAtStartUp prepare the files copies start
 * from.
 */
#include "another_copy.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QThread>
#include <filesystem>
#include <iostream>
#include <map>

#include "../platform/event_wait.h"
#include "app/doc_commands.h"
#include "app/login_dialogs.h"
#include "model/application.h"
#include "model/users.h"
#include "platform/safekeeping/file_lock.h"
#include "platform/profile.h"
#include "ui_login.h"

namespace {

// Clears the global application object's users and login state, so each in-process copy starts
// from the same state; called before building one and after tearing one down.
void ResetApplicationObject()
{
    CKORVANTEApp& a = theApp();
    a.m_pUserList.clear();
    a.m_pCurrentUser = nullptr;
    a.m_bUsersLoaded = false;
    a.m_bSkipFirstNew = 1;
}

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

// The messages shown since the last call, one line each.
void SayMessages(ScriptedPrompts& prompts)
{
    for (const std::string& m : prompts.messages) {
        std::string line = m;
        // Writes each line break as the two characters backslash and n, so a message stays one
        // output line; WaitFor turns them back.
        for (std::size_t i = 0; (i = line.find('\n', i)) != std::string::npos;) line.replace(i, 1, "\\n");
        Say("said " + line);
    }
    // Cleared so the next call reports only messages shown since.
    prompts.messages.clear();
}

}  // namespace

ModalDriver::Step LoginWith(const QString& password)
{
    // The cast assumes the modal widget the driver hands over is the login dialog; accept is
    // queued so it runs from the dialog's own event loop.
    return [password](QWidget* w) {
        auto* login = static_cast<CLoginDlg*>(w);
        login->Form().editPassword->setText(password);
        QMetaObject::invokeMethod(login, "accept", Qt::QueuedConnection);
    };
}

int RunAsAnotherCopy(const std::vector<std::string>& args)
{
    // Every setting comes from the variables AnotherCopy puts in the environment.
    QSettings profile(qEnvironmentVariable("KV_COPY_PROFILE"), QSettings::IniFormat);
    ScriptedPrompts prompts;
    // Yes to every yes/no question, so no prompt stops the copy.
    prompts.defaultYesNo = IPrompts::Yes;
    KorvanteApplication::Options o;
    o.instanceFolder = qEnvironmentVariable("KV_COPY_RUNTIME");
    o.profile = &profile;
    o.prompts = &prompts;
    o.splash = false;
    auto app = std::make_unique<KorvanteApplication>(o);
    const qint64 startAt = qEnvironmentVariable("KV_COPY_START_AT").toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < startAt) QThread::usleep(200);
    bool started = false;
    {
        // The driver lives only through InitInstance, so only the login at start-up is answered.
        ModalDriver driver({LoginWith(qEnvironmentVariable("KV_COPY_PASSWORD"))});
        started = app->InitInstance(args);
    }
    // Messages go out before the start result, so they are in `said` by the time Started()
    // returns.
    SayMessages(prompts);
    // What its latest lock took (the start-up folder's, at a start without
    // projects): how often it tried and waited.
    const FileLock::Steps steps = FileLock::LastSteps();
    Say("steps " + std::to_string(steps.attempts) + " " + std::to_string(steps.looks) + " " +
        std::to_string(steps.waits) + " " + std::to_string(steps.pauses));
    Say(started ? "started 1" : "started 0");
    // A copy that did not start still runs ExitInstance and ends with 0; the test learns of the
    // failure from "started 0".
    if (!started) {
        app->ExitInstance();
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        // rfind at position 0 is a prefix test and substr(5) drops "open "; events are processed
        // so messages raised by opening come before the answer.
        if (line.rfind("open ", 0) == 0) {
            const bool opened = app->DocCommands()->OpenDocumentFile(line.substr(5));
            QCoreApplication::processEvents();
            SayMessages(prompts);
            Say(opened ? "opened 1" : "opened 0");
        } else if (line == "projects") {
            Say("projects " + std::to_string(app->DocCommands()->DocumentCount()));
        } else if (line.rfind("password ", 0) == 0) {
            theApp().m_pUserList.front()->m_nPassword = std::stoi(line.substr(9));
            Say("done");
        } else if (line == "exit") {
            // Projects close before ExitInstance and the application is destroyed before the last
            // messages are sent, so everything said while closing and ending comes before
            // "exited".
            app->DocCommands()->CloseAllDocuments();
            app->ExitInstance();
            app.reset();
            SayMessages(prompts);
            Say("exited");
            return 0;
        }
    }
    // An unknown line gets no answer; the test's WaitFor then waits until the copy ends or its
    // guard runs out.
    return 0;
}

// ---- the test's side ----------------------------------------------------------------

// LeakSanitizer's options built into the programs of a sanitizer build
// (tests/sanitizer_options.cpp); none elsewhere.
extern "C" const char* __lsan_default_options() __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// Whether `who` may start the program at `path` and read `readable` (when
// given), every folder above them included.
bool MayStart(const Person& who, const std::string& path, const std::string& readable)
{
    // The check runs as that person through AsPerson; no answer at all counts as no.
    const std::optional<std::string> answer = AsPerson(who, [&path, &readable] {
        const bool ok =
            ::access(path.c_str(), X_OK) == 0 && (readable.empty() || ::access(readable.c_str(), R_OK) == 0);
        return std::string(ok ? "yes" : "no");
    });
    return answer == "yes";
}

// The file of LeakSanitizer's suppressions the programs of this build read,
// or empty.
std::string LeakSuppressions()
{
    // The weak symbol is null when no sanitizer options are linked in, so such builds name no
    // suppressions file.
    if (!__lsan_default_options) return {};
    const std::string options = __lsan_default_options();
    const std::string key = "suppressions=";
    const std::size_t at = options.find(key);
    if (at == std::string::npos) return {};
    const std::size_t end = options.find(':', at + key.size());
    // Takes the text after "suppressions=" up to the next colon or the end:
    // "a=1:suppressions=/x/s.supp:b=2" gives "/x/s.supp".
    return options.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// A copy of this test program (and of the suppressions it reads) that other
// accounts may start, for a build that lies where they cannot reach (a
// clone in root's home): in a temporary folder of its own, which others may
// enter but not list, made at the first need and removed when the tests end.
struct ProgramCopy {
    std::string folder;
    std::string program;
    std::string suppressions;
    std::string why;  // why there is none

    ProgramCopy()
    {
        // mkdtemp replaces the XXXXXX in the buffer and creates the folder with that name.
        std::string tmpl = (fs::temp_directory_path() / "kv_test_program.XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            why = "no temporary folder for a copy of the test program";
            return;
        }
        folder = tmpl;
        ::chmod(folder.c_str(), 0711);
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        program = folder + "/" + fs::path(self).filename().string();
        std::error_code ec;
        // A link is enough where both lie on one file system.
        if (::link(self.c_str(), program.c_str()) != 0 && !fs::copy_file(self, program, ec)) {
            why = "cannot copy the test program to " + folder + ": " + ec.message();
            return;
        }
        ::chmod(program.c_str(), 0755);
        if (const std::string supp = LeakSuppressions(); !supp.empty()) {
            suppressions = folder + "/lsan.supp";
            if (!fs::copy_file(supp, suppressions, ec)) {
                why = "cannot copy " + supp + " to " + folder + ": " + ec.message();
                return;
            }
            ::chmod(suppressions.c_str(), 0644);
        }
    }
    ~ProgramCopy()
    {
        std::error_code ec;
        // Errors while removing are ignored at teardown.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
};

struct Reachable {
    std::string program;
    std::string suppressions;  // to be given to the copy, or empty
    std::string why;
};

// The test program as `who` may start it: this one, else the copy.
const Reachable& ProgramFor(const Person& who)
{
    // Results are kept per user id, so each account is checked once, and a failure's reason is
    // kept and returned again just like a success.
    static std::map<uid_t, Reachable> known;
    if (const auto it = known.find(who.uid); it != known.end()) return it->second;
    Reachable r;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // This program is used as it stands when the account can run it and read the suppressions file
    // it names.
    if (MayStart(who, self, LeakSuppressions())) {
        r.program = self;
    } else {
        // The copy is made only when some account cannot start this program, at most once per run,
        // and is removed when the process's statics are destroyed.
        static ProgramCopy copy;
        if (!copy.why.empty()) {
            r.why = copy.why;
        } else if (!MayStart(who, copy.program, copy.suppressions)) {
            r.why = "the account " + who.what + " can start neither " + self + " nor its copy in " + copy.folder +
                    " (the temporary folder must lie in folders others may search, on a file system that lets "
                    "programs run)";
        } else {
            r.program = copy.program;
            r.suppressions = copy.suppressions;
        }
    }
    return known.emplace(who.uid, r).first->second;
}

}  // namespace

std::string CannotStartAs(const Person& who)
{
    return ProgramFor(who).why;
}

AnotherCopy::AnotherCopy(const QString& folder, const QString& display, const QString& runtimeFolder,
                         const QString& profileFile, const QStringList& args, const QString& password,
                         const Person* as, qint64 startAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KV_ANOTHER_COPY makes the child run RunAsAnotherCopy; the KV_COPY_ variables are what it
    // reads.
    env.insert("KV_ANOTHER_COPY", "1");
    env.insert("KV_COPY_RUNTIME", runtimeFolder);
    env.insert("KV_COPY_PROFILE", profileFile);
    env.insert("KV_COPY_PASSWORD", password);
    // The copy uses its own runtime folder and Qt's offscreen platform; WAYLAND_DISPLAY is removed
    // so only the given DISPLAY is seen.
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DISPLAY", display);
    env.remove("WAYLAND_DISPLAY");
    // A start time of 0 is left out, so the copy does not wait.
    if (startAt) env.insert("KV_COPY_START_AT", QString::number(startAt));
    QString program = QCoreApplication::applicationFilePath();
    if (as) {
        const Reachable& reachable = ProgramFor(*as);
        program = QString::fromStdString(reachable.program);
        if (!reachable.suppressions.empty()) {
            // The environment's options come after the built-in ones.
            const QString before = env.value("LSAN_OPTIONS");
            env.insert("LSAN_OPTIONS", (before.isEmpty() ? QString() : before + ":") + "suppressions=" +
                                           QString::fromStdString(reachable.suppressions));
        }
    }
    m_process.setProcessEnvironment(env);
    if (as) {
        const Person who = *as;
        // Runs in the child between fork and exec; if it cannot become that person for good, the
        // child exits with 2 instead of running as the test's account.
        m_process.setChildProcessModifier([who] {
            if (!BecomeForGood(who)) ::_exit(2);
        });
    }
    m_process.setWorkingDirectory(folder);
    // The copy's error output goes straight to the test's own; only standard output is read for
    // answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    // The pid stays 0 when the copy did not start.
    if (m_process.waitForStarted(kEndlessBlockMs)) m_pid = m_process.processId();
}

AnotherCopy::~AnotherCopy()
{
    // Closing its input ends the copy's command loop so it can return on its own; it is killed
    // only when it does not finish within the guard.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kEndlessBlockMs)) Kill();
    }
}

bool AnotherCopy::Started()
{
    const auto word = WaitFor("started");
    // Only the word 1 counts; 0 or no answer means not started.
    return word && *word == "1";
}

std::optional<QString> AnotherCopy::Do(const QString& command, const QString& answer)
{
    // One line per command; the answer is awaited before the caller can send another.
    m_process.write((command + "\n").toUtf8());
    m_process.waitForBytesWritten(kEndlessBlockMs);
    return WaitFor(answer);
}

void AnotherCopy::Kill()
{
    m_process.kill();
    m_process.waitForFinished(kEndlessBlockMs);
}

std::optional<QString> AnotherCopy::WaitFor(const QString& word)
{
    // One deadline covers the whole wait, not each read.
    QDeadlineTimer deadline(kEndlessBlockMs);
    for (;;) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            // Message and steps lines may come before the answer; they are stored in `said` and
            // `steps` instead of being matched.
            if (line.startsWith("said ")) {
                said << line.mid(5).replace("\\n", "\n");
            } else if (line.startsWith("steps ")) {
                const QStringList n = line.mid(6).split(' ');
                if (n.size() == 4) steps = {n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()};
            } else if (line == word || line.startsWith(word + " ")) {
                return line.mid(word.size()).trimmed();
            }
        }
        // After the copy ends or time runs out, lines already buffered are still read; nothing is
        // returned only when none is left.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            if (!m_process.canReadLine()) return std::nullopt;
            continue;
        }
        // Each wait is clamped between 1 and 200 ms; a remaining time of 0 or -1 passed on
        // directly would mean no wait or an endless one.
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(200, deadline.remainingTime()))));
    }
}

ThisCopy::ThisCopy(const QString& folder, const QString& display, const QString& runtimeFolder, QSettings* profile,
                   int handOverWaitMs)
    : m_folder(folder)
{
    // Cleared first, since an earlier copy in this process may have left users in the global
    // object.
    ResetApplicationObject();
    prompts.defaultYesNo = IPrompts::Yes;
    KorvanteApplication::Options o;
    o.instanceFolder = runtimeFolder;
    o.display = display;
    o.profile = profile;
    o.prompts = &prompts;
    o.splash = false;
    o.handOverWaitMs = handOverWaitMs;
    app = std::make_unique<KorvanteApplication>(o);
}

ThisCopy::~ThisCopy()
{
    Exit();
    app.reset();
    // Reset again after destruction so the next test starts from an empty user list.
    ResetApplicationObject();
}

bool ThisCopy::Start(const std::vector<std::string>& args)
{
    // The start-up folder is the current one, as when the program starts.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_folder);
    bool started = false;
    {
        // Password 1 is the one the header gives StartUpFolder's administrator.
        ModalDriver driver({LoginWith("1")});
        started = app->InitInstance(args);
    }
    // The earlier current folder comes back so later tests resolve relative paths as before.
    QDir::setCurrent(before);
    return started;
}

void ThisCopy::Exit()
{
    // Runs once: the destructor calls it again after an explicit Exit, and without an application
    // there is nothing to end.
    if (m_exited || !app) return;
    m_exited = true;
    // Projects close before ExitInstance; a null command object skips the closing.
    if (CDocCommands* docs = app->DocCommands()) docs->CloseAllDocuments();
    app->ExitInstance();
}

StartUpFolder::StartUpFolder()
{
    // The users file and the settings file go into the temporary folder and are removed with it.
    OwningList<CYHO> users;
    users.push_back(MakeAdministrator(1));
    SaveUserList(File("WNYHO.YHO"), users, nullptr);
    const std::string ini = File("岚澈设置.ini");
    WritePrivateProfileString("配置", "用户", kAdministratorName, ini);
    WritePrivateProfileString("配置", "自动", "0", ini);
}

void NoTipsAtStartUp(const QString& profileFile)
{
    QSettings profile(profileFile, QSettings::IniFormat);
    // sync puts the value on disk before a copy that reads the file starts.
    profile.setValue("Tip/StartUp", 1);
    profile.sync();
}

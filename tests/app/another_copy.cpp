#include "another_copy.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QThread>
#include <iostream>

#include "app/doc_commands.h"
#include "app/login_dialogs.h"
#include "model/application.h"
#include "model/users.h"
#include "platform/profile.h"
#include "ui_login.h"

namespace {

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
        for (std::size_t i = 0; (i = line.find('\n', i)) != std::string::npos;) line.replace(i, 1, "\\n");
        Say("said " + line);
    }
    prompts.messages.clear();
}

}  // namespace

ModalDriver::Step LoginWith(const QString& password)
{
    return [password](QWidget* w) {
        auto* login = static_cast<CLoginDlg*>(w);
        login->Form().editPassword->setText(password);
        QMetaObject::invokeMethod(login, "accept", Qt::QueuedConnection);
    };
}

int RunAsAnotherCopy(const std::vector<std::string>& args)
{
    QSettings profile(qEnvironmentVariable("KV_COPY_PROFILE"), QSettings::IniFormat);
    ScriptedPrompts prompts;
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
        ModalDriver driver({LoginWith(qEnvironmentVariable("KV_COPY_PASSWORD"))});
        started = app->InitInstance(args);
    }
    SayMessages(prompts);
    Say(started ? "started 1" : "started 0");
    if (!started) {
        app->ExitInstance();
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("open ", 0) == 0) {
            const bool opened = app->DocCommands()->OpenDocumentFile(line.substr(5));
            QCoreApplication::processEvents();
            SayMessages(prompts);
            Say(opened ? "opened 1" : "opened 0");
        } else if (line.rfind("password ", 0) == 0) {
            theApp().m_pUserList.front()->m_nPassword = std::stoi(line.substr(9));
            Say("done");
        } else if (line == "exit") {
            app->DocCommands()->CloseAllDocuments();
            app->ExitInstance();
            app.reset();
            SayMessages(prompts);
            Say("exited");
            return 0;
        }
    }
    return 0;
}

// ---- the test's side ----------------------------------------------------------------

AnotherCopy::AnotherCopy(const QString& folder, const QString& display, const QString& runtimeFolder,
                         const QString& profileFile, const QStringList& args, const QString& password,
                         const Person* as, qint64 startAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KV_ANOTHER_COPY", "1");
    env.insert("KV_COPY_RUNTIME", runtimeFolder);
    env.insert("KV_COPY_PROFILE", profileFile);
    env.insert("KV_COPY_PASSWORD", password);
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DISPLAY", display);
    env.remove("WAYLAND_DISPLAY");
    if (startAt) env.insert("KV_COPY_START_AT", QString::number(startAt));
    m_process.setProcessEnvironment(env);
    if (as) {
        const Person who = *as;
        m_process.setChildProcessModifier([who] {
            if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(who.gid) != 0 ||
                ::setuid(who.uid) != 0)
                ::_exit(2);
        });
    }
    m_process.setWorkingDirectory(folder);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), args);
    if (m_process.waitForStarted(30000)) m_pid = m_process.processId();
}

AnotherCopy::~AnotherCopy()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) Kill();
    }
}

bool AnotherCopy::Started()
{
    const auto word = WaitFor("started");
    return word && *word == "1";
}

std::optional<QString> AnotherCopy::Do(const QString& command, const QString& answer)
{
    m_process.write((command + "\n").toUtf8());
    m_process.waitForBytesWritten(10000);
    return WaitFor(answer);
}

void AnotherCopy::Kill()
{
    m_process.kill();
    m_process.waitForFinished(20000);
}

std::optional<QString> AnotherCopy::WaitFor(const QString& word, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith("said ")) {
                said << line.mid(5).replace("\\n", "\n");
            } else if (line == word || line.startsWith(word + " ")) {
                return line.mid(word.size()).trimmed();
            }
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            if (!m_process.canReadLine()) return std::nullopt;
            continue;
        }
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(200, deadline.remainingTime()))));
    }
}

ThisCopy::ThisCopy(const QString& folder, const QString& display, const QString& runtimeFolder, QSettings* profile,
                   int handOverWaitMs)
    : m_folder(folder)
{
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
    ResetApplicationObject();
}

bool ThisCopy::Start(const std::vector<std::string>& args)
{
    // The start-up folder is the current one, as when the program starts.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_folder);
    bool started = false;
    {
        ModalDriver driver({LoginWith("1")});
        started = app->InitInstance(args);
    }
    QDir::setCurrent(before);
    return started;
}

void ThisCopy::Exit()
{
    if (m_exited || !app) return;
    m_exited = true;
    if (CDocCommands* docs = app->DocCommands()) docs->CloseAllDocuments();
    app->ExitInstance();
}

StartUpFolder::StartUpFolder()
{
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
    profile.setValue("Tip/StartUp", 1);
    profile.sync();
}

#include "app/desktop_handover.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

// The messages locale a program of the desktop follows: LC_ALL, else
// LC_MESSAGES, else LANG.
QString MessagesLocale(const QProcessEnvironment& env)
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QLatin1String(name));
        if (!value.isEmpty()) return value;
    }
    return {};
}

// Kinds of file the system opens itself when the desktop has no program for
// them. A text file has none: the programs at hand would not keep its GBK
// bytes as they are.
bool IsWorkbook(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls");
}

}  // namespace

std::vector<HandOverCommand> HandOverCommands(const QString& path,
                                              const std::function<QString(const QString&)>& findProgram)
{
    std::vector<HandOverCommand> commands;
    if (const QString opener = findProgram(QStringLiteral("xdg-open")); !opener.isEmpty())
        commands.push_back({opener, {path}});
    if (IsWorkbook(path)) {
        for (const char* name : {"soffice", "libreoffice"}) {
            const QString office = findProgram(QLatin1String(name));
            if (office.isEmpty()) continue;
            commands.push_back({office, {QStringLiteral("--calc"), path}});
            break;
        }
    }
    return commands;
}

QProcessEnvironment HandOverEnvironment(const QProcessEnvironment& base)
{
    QProcessEnvironment env = base;
    if (MessagesLocale(env).startsWith(QLatin1String("zh"))) return env;
    // LC_ALL would outweigh LC_MESSAGES: its value moves to LANG, and the
    // single categories it hid stay hidden.
    const QString all = env.value(QStringLiteral("LC_ALL"));
    if (!all.isEmpty()) {
        for (const QString& name : env.keys())
            if (name.startsWith(QLatin1String("LC_"))) env.remove(name);
        env.insert(QStringLiteral("LANG"), all);
    }
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("zh_CN.UTF-8"));
    return env;
}

DesktopHandOver::DesktopHandOver(std::vector<HandOverCommand> commands, const QProcessEnvironment& environment,
                                 std::function<void()> failed, int patienceMs)
    : m_commands(std::move(commands)), m_environment(environment), m_failed(std::move(failed)), m_patienceMs(patienceMs)
{
}

DesktopHandOver* DesktopHandOver::Start(std::vector<HandOverCommand> commands, const QProcessEnvironment& environment,
                                        std::function<void()> failed, int patienceMs)
{
    auto* handOver = new DesktopHandOver(std::move(commands), environment, std::move(failed), patienceMs);
    handOver->StartNext();
    return handOver;
}

void DesktopHandOver::StartNext()
{
    if (m_process) {
        m_process->deleteLater();
        m_process = nullptr;
    }
    if (m_next >= m_commands.size()) {
        Settle(false);
        deleteLater();
        return;
    }
    const HandOverCommand& command = m_commands[m_next++];
    auto* process = new QProcess(this);
    m_process = process;
    process->setProcessEnvironment(m_environment);
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    // Nobody reads what the program says; it must never wait on a full pipe.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process) OnEnded(true);
    });
    connect(process, &QProcess::finished, this, [this, process, clock](int code, QProcess::ExitStatus status) {
        if (process != m_process) return;
        const bool failed = status != QProcess::NormalExit || code != 0;
        OnEnded(failed && clock->elapsed() < m_patienceMs);
    });
    // Still running after the patience: the program is up, whatever it ends with.
    QTimer::singleShot(m_patienceMs, process, [this, process] {
        if (process == m_process && process->state() != QProcess::NotRunning) Settle(true);
    });
    process->start();
}

void DesktopHandOver::OnEnded(bool failedInTime)
{
    if (failedInTime && !m_settled) {
        // Not from inside the process's own signal: the next way starts afresh.
        QTimer::singleShot(0, this, &DesktopHandOver::StartNext);
        return;
    }
    Settle(true);
    deleteLater();
}

void DesktopHandOver::Settle(bool opened)
{
    if (m_settled) return;
    m_settled = true;
    emit Settled(opened);
    if (!opened && m_failed) m_failed();
}

// Handing a written file to the person: the desktop's opener first (xdg-open,
// which starts the program the desktop keeps for the file's kind); when that
// finds no program, the program this system starts itself for the kind (a
// workbook in LibreOffice Calc); a message only when every way failed. The
// opener tells whether it found a program only by how it ends, so the ways
// run one after the other without blocking the windows.
#pragma once
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProcess;

// One way of opening a file: a program (a full path) and its arguments.
struct HandOverCommand {
    QString program;
    QStringList arguments;
    bool operator==(const HandOverCommand&) const = default;
};

// The ways to open `path`, in order. `findProgram` gives the full path of a
// program found on PATH, or nothing; ways whose program is missing are left out.
std::vector<HandOverCommand> HandOverCommands(const QString& path,
                                              const std::function<QString(const QString&)>& findProgram);

// The environment the opened program runs in: the program's own, with its
// messages in Chinese unless they already are, so that the spreadsheet
// program speaks the language this program speaks. Every other locale
// setting stays as it was.
QProcessEnvironment HandOverEnvironment(const QProcessEnvironment& base);

// Runs the ways one after another until one opens the file: a way has failed
// when its program cannot be started, or ends with an error within
// `patienceMs` of its start (later, the program did run and the person has
// closed it). When every way failed, `failed` is called once. The object
// deletes itself when its work is done; it has no parent, so the program's
// own exit never ends a spreadsheet program it started.
class DesktopHandOver : public QObject {
    Q_OBJECT
public:
    static constexpr int kPatienceMs = 15000;

    // Starts the first way; the object then lives on its own.
    static DesktopHandOver* Start(std::vector<HandOverCommand> commands, const QProcessEnvironment& environment,
                                  std::function<void()> failed, int patienceMs = kPatienceMs);

signals:
    // The way that opened the file has been started and did not fail in time,
    // or every way failed (opened false); emitted once.
    void Settled(bool opened);

private:
    DesktopHandOver(std::vector<HandOverCommand> commands, const QProcessEnvironment& environment,
                    std::function<void()> failed, int patienceMs);
    void StartNext();
    void OnEnded(bool failedInTime);
    void Settle(bool opened);

    std::vector<HandOverCommand> m_commands;
    std::size_t m_next = 0;
    QProcessEnvironment m_environment;
    std::function<void()> m_failed;
    int m_patienceMs;
    QProcess* m_process = nullptr;
    bool m_settled = false;
};

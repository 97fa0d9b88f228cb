// One running copy per user and display. The first copy on a display takes a
// lock file and listens on a local socket beside it, both named after the
// display; a later copy on that display finds the lock taken, hands its file
// arguments to the running copy over the socket (which also brings that copy's
// window to the front) and ends. A copy on another display or in another
// session runs on its own and keeps its projects on its own screen. The lock
// is taken before anything else runs, so two copies started at the same moment
// cannot both go on.
#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket: by default the user's runtime
    // folder, which only the user can enter; without one (empty) the copy
    // runs on its own.
    // `session` names the display the copy shows its windows on.
    explicit SingleInstance(const QString& folder = DefaultFolder(), const QString& session = SessionName(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString DefaultFolder();
    // The display of this process, as a file-name part: the Wayland display or
    // the X display (its screen number left out) the windows go to, else the
    // login session, else "console".
    static QString SessionName();
    // The same from the environment's values.
    static QString SessionName(const QString& waylandDisplay, const QString& x11Display,
                               const QString& sessionId, bool preferWayland);
    // The display as a person reads it (":47", "wayland-0"), to name the copy
    // that shows its windows there; empty without a display.
    static QString DisplayName();
    static QString DisplayName(const QString& waylandDisplay, const QString& x11Display, bool preferWayland);

    // True when this process is the running copy (it then listens for later
    // copies); false when another copy holds the lock.
    bool Claim();
    bool IsRunningCopy() const { return m_lock && m_lock->isLocked(); }

    // A later copy: hands the files to the running copy and waits for its answer.
    // False when no running copy answered within the time; the running copy
    // then drops the request when it comes to it, so the files stay unopened.
    bool HandOver(const QStringList& files, int timeoutMs = 10000);

    QString SocketPath() const { return m_folder + QStringLiteral("/korvante-") + m_session + QStringLiteral(".socket"); }
    QString LockPath() const { return m_folder + QStringLiteral("/korvante-") + m_session + QStringLiteral(".lock"); }

signals:
    // The running copy: another copy started with these files (maybe none).
    void Activated(const QStringList& files);

private:
    void OnNewConnection();

    QString m_folder;
    QString m_session;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

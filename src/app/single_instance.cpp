#include "app/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {
// A message is a 32-bit length, then a QDataStream of the file list; the answer
// is one byte.
constexpr quint32 kMaxMessage = 1u << 20;
constexpr char kAnswer = 'K';

// Letters, digits, '.', '-' and '_' are kept, ':' becomes '_', anything else
// '%' and its code; bounded, so the socket's path stays within what a local
// socket takes.
QString FileNamePart(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-') ||
            c == QLatin1Char('_'))
            out += c;
        else if (c == QLatin1Char(':'))
            out += QLatin1Char('_');
        else
            out += QLatin1Char('%') + QString::number(c.unicode(), 16);
    }
    return out.left(48);
}

bool UsesWayland(const QString& waylandDisplay, const QString& x11Display, bool preferWayland)
{
    return !waylandDisplay.isEmpty() && (preferWayland || x11Display.isEmpty());
}

// "host:display.screen": every screen of a display is one desktop, and the
// local socket is the same display as no host at all.
QString X11Display(const QString& x11Display)
{
    QString display = x11Display;
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon) display.truncate(dot);
    if (display.startsWith(QLatin1String("unix:"))) display.remove(0, 4);
    return display;
}

bool PrefersWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& session, QObject* parent)
    : QObject(parent), m_folder(folder), m_session(session.isEmpty() ? QStringLiteral("console") : session)
{
    QDir().mkpath(m_folder);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::DefaultFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/korvante-") + qEnvironmentVariable("USER");
    return dir;
}

QString SingleInstance::SessionName()
{
    return SessionName(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                       qEnvironmentVariable("XDG_SESSION_ID"), PrefersWayland());
}

QString SingleInstance::SessionName(const QString& waylandDisplay, const QString& x11Display,
                                    const QString& sessionId, bool preferWayland)
{
    if (UsesWayland(waylandDisplay, x11Display, preferWayland))
        return QStringLiteral("wayland-") + FileNamePart(waylandDisplay);
    if (!x11Display.isEmpty()) return QStringLiteral("x11-") + FileNamePart(X11Display(x11Display));
    if (!sessionId.isEmpty()) return QStringLiteral("session-") + FileNamePart(sessionId);
    return QStringLiteral("console");
}

QString SingleInstance::DisplayName()
{
    return DisplayName(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"), PrefersWayland());
}

QString SingleInstance::DisplayName(const QString& waylandDisplay, const QString& x11Display, bool preferWayland)
{
    if (UsesWayland(waylandDisplay, x11Display, preferWayland)) return waylandDisplay;
    return x11Display.isEmpty() ? QString() : X11Display(x11Display);
}

bool SingleInstance::Claim()
{
    m_lock = std::make_unique<QLockFile>(LockPath());
    // A lock left by a copy that died is taken over (the lock file names its
    // process); a lock of a live copy never goes stale by age.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // The socket of a copy that died may still lie there.
    QLocalServer::removeServer(SocketPath());
    m_server.listen(SocketPath());
    return true;
}

bool SingleInstance::HandOver(const QStringList& files, int timeoutMs)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out << files;
    }
    QDeadlineTimer deadline(timeoutMs);
    // The running copy may have taken the lock a moment ago and not be
    // listening yet: try until the time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (!socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime())))) {
            QThread::msleep(50);
            continue;
        }
        QByteArray message;
        QDataStream head(&message, QIODevice::WriteOnly);
        head << quint32(body.size());
        message.append(body);
        socket.write(message);
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
        while (socket.bytesAvailable() < 1)
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
        char answer = 0;
        socket.getChar(&answer);
        return answer == kAnswer;
    }
    return false;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("done").toBool()) return;
            const QByteArray data = socket->peek(socket->bytesAvailable());
            if (data.size() < 4) return;
            quint32 size = 0;
            QDataStream head(data);
            head >> size;
            if (size > kMaxMessage) {
                socket->abort();
                return;
            }
            if (quint32(data.size()) < 4 + size) return;
            socket->read(4 + size);
            QStringList files;
            QDataStream in(data.mid(4, int(size)));
            in >> files;
            socket->setProperty("done", true);
            socket->putChar(kAnswer);
            socket->flush();
            // Told after this handler has returned: opening the files may show
            // dialogs, and the socket may go while they are open.
            if (in.status() != QDataStream::Ok) files.clear();
            QMetaObject::invokeMethod(
                this, [this, files] { emit Activated(files); }, Qt::QueuedConnection);
        });
    }
}

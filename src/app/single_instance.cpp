#include "app/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QThread>

#include "platform/safekeeping/file_lock.h"

namespace {
// A message is a 32-bit length, then a QDataStream of the file list; the answer
// is one byte, and the later copy's word that it heard it in time another.
constexpr quint32 kMaxMessage = 1u << 20;
constexpr char kAnswer = 'K';
// The later copy's word that it heard the answer in time.
constexpr char kGo = 'G';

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
    if (!m_folder.isEmpty()) QDir().mkpath(m_folder);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::DefaultFolder()
{
    return QString::fromStdString(PrivateRuntimeFolder());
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
    // Without a folder of the person's own, no other user's file may stand
    // for this copy: it runs on its own.
    if (m_folder.isEmpty()) return true;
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
        if (answer != kAnswer) return false;
        // From here on the running copy opens the files.
        socket.putChar(kGo);
        socket.flush();
        if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(1000);
        return true;
    }
    return false;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // A request is dropped with its connection unless the later copy said
        // it heard the answer: one that gave up waiting has told the person
        // that its files were not opened.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("done").toBool()) return;
            if (socket->property("answered").toBool()) {
                char go = 0;
                if (!socket->getChar(&go)) return;
                socket->setProperty("done", true);
                if (go != kGo) return;
                const QStringList files = socket->property("files").toStringList();
                // Told after this handler has returned: opening the files may
                // show dialogs, and the socket may go while they are open.
                QMetaObject::invokeMethod(
                    this, [this, files] { emit Activated(files); }, Qt::QueuedConnection);
                return;
            }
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
            if (in.status() != QDataStream::Ok) files.clear();
            socket->setProperty("files", files);
            socket->setProperty("answered", true);
            socket->putChar(kAnswer);
            socket->flush();
        });
    }
}

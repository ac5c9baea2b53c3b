/*
 * Uses a lock file to decide which process owns the instance, and a local socket beside it to
 * carry later starts' arguments to that owner. claim() checks the folder, takes the lock and only
 * then opens the socket; a process told it is Secondary calls forward(), which writes one encoded
 * message and disconnects. In the owner, acceptConnections() feeds each connection's bytes to a
 * reader of its own and emits argumentsReceived once a message is complete. It runs from socket
 * signals, so the owner needs a running event loop.
 */
#include "core/platform/single_instance_local.h"

#include "core/platform/single_instance_message.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovrin {
namespace {

void warn(const char *text) {
    std::fprintf(stderr, "tovrin: %s\n", text);
}

} // namespace

LocalSingleInstance::LocalSingleInstance(const QString &folder, QObject *parent)
    : SingleInstance(parent), m_folder(folder) {}

LocalSingleInstance::~LocalSingleInstance() {
    release();
}

QString LocalSingleInstance::defaultFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Stays empty without a runtime folder, instead of becoming /tovrin at the root;
    // prepareFolder() refuses an empty folder and claim() then answers Unlocked.
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/tovrin");
}

QString LocalSingleInstance::lockFilePath() const {
    return m_folder + QStringLiteral("/instance.lock");
}

QString LocalSingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/instance.sock");
}

bool LocalSingleInstance::prepareFolder() const {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
#ifdef Q_OS_UNIX
    // The socket carries links with invitation tokens: the folder must be ours alone and not a
    // link planted elsewhere.
    const QByteArray path = QFile::encodeName(m_folder);
    struct stat info;
    // lstat() looks at the path itself, so a symbolic link fails S_ISDIR even when it points to a
    // directory of ours.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
#endif
    return true;
}

SingleInstance::Role LocalSingleInstance::claim() {
    // A repeated call must not build a second QLockFile, since replacing m_lock would give up the
    // lock already held.
    if (m_lock && m_lock->isLocked())
        return Role::Primary;
    if (!prepareFolder()) {
        warn("the runtime folder is not usable; running without the single-instance lock");
        return Role::Unlocked;
    }

    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Held for the whole run, so age says nothing; only a dead owner makes the lock stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_lock.reset();
        // LockFailedError means another process holds the lock; other errors, such as a missing
        // write permission, say nothing about one, so the program still runs.
        if (error == QLockFile::LockFailedError)
            return Role::Secondary;
        warn("the instance lock cannot be written; running without the single-instance lock");
        return Role::Unlocked;
    }

    // With the lock held, a socket file still there belongs to a crashed run.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        warn("the instance socket cannot be opened; later starts will not reach this window");
        delete m_server;
        m_server = nullptr;
        return Role::Primary;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalSingleInstance::acceptConnections);
    return Role::Primary;
}

void LocalSingleInstance::release() {
    // The server goes first: closing it removes the socket file, which must happen while the lock
    // still keeps another start from creating its own there.
    delete m_server;
    m_server = nullptr;
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool LocalSingleInstance::forward(const QStringList &arguments) {
    const QByteArray message = instance_message::encode(arguments);
    if (message.isEmpty())
        return false;

    QDeadlineTimer deadline(kConnectWindow);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        // At least 1 ms, so an attempt begun as the window closes still gets a moment to connect.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        // Refused or missing: the instance holds the lock but is still starting. Try again
        // briefly; past the window the link is dropped rather than starting a second program.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(kConnectWindow.count())))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

void LocalSingleInstance::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto reader = std::make_shared<instance_message::Reader>();
        auto *limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, &QLocalSocket::abort);
        // Started once and not renewed by arriving bytes, so a sender that trickles its message is
        // cut off too. As the socket's child, the timer goes with it.
        limit->start(kReadWindow);
        const auto read = [this, socket, reader] {
            // Disconnecting can lead back here through the disconnected handler; a reader past
            // NeedMore returns at once, so one connection emits its arguments at most once.
            if (reader->status() != instance_message::Reader::Status::NeedMore)
                return;
            switch (reader->feed(socket->readAll())) {
            case instance_message::Reader::Status::NeedMore:
                return;
            case instance_message::Reader::Status::Complete:
                socket->disconnectFromServer();
                emit argumentsReceived(reader->arguments());
                return;
            case instance_message::Reader::Status::Invalid:
                warn("a message on the instance socket was not understood and is ignored");
                socket->abort();
                return;
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
            // Bytes that arrived together with the disconnection are read before the socket goes.
            read();
            socket->deleteLater();
        });
        if (socket->state() == QLocalSocket::UnconnectedState) {
            // The sender already went; what it wrote is still buffered.
            read();
            socket->deleteLater();
        } else if (socket->bytesAvailable() > 0) {
            read();
        }
    }
}

} // namespace tovrin

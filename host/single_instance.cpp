#include "host/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace host {

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A real folder (not a link) of this user. With `tighten`, group and other
// access is taken away; without, such access makes it unusable.
bool privateFolder(const QString& path, bool tighten, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(path, errnoText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (!tighten) {
            *why = QStringLiteral("%1 can be used by other users").arg(path);
            return false;
        }
        if (::chmod(native.constData(), 0700) != 0) {
            *why = QStringLiteral("%1: %2").arg(path, errnoText(errno));
            return false;
        }
    }
    return true;
}

}  // namespace

QString SingleInstance::rendezvousDirectory(QString* error) {
    QString why;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    while (runtime.size() > 1 && runtime.endsWith(QLatin1Char('/'))) runtime.chop(1);
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolder(runtime, false, &why)) return runtime;

    // Never a fixed name in a shared folder such as /tmp: another user could
    // take it first. The user's cache folder is theirs alone.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        if (error) *error = QStringLiteral("no folder for the instance lock (XDG_RUNTIME_DIR and the cache folder are unusable)");
        return {};
    }
    QDir().mkpath(cache);
    const QString own = cache + QStringLiteral("/zentaly_assistant");
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = QStringLiteral("cannot create %1: %2").arg(own, errnoText(errno));
        return {};
    }
    if (!privateFolder(own, true, &why)) {
        if (error) *error = why;
        return {};
    }
    return own;
}

SingleInstance::SingleInstance(const QString& dataDir) {
    const QString dir = rendezvousDirectory(&error_);
    if (dir.isEmpty()) return;
    const QByteArray scope =
        QSysInfo::machineHostName().toUtf8() + '\n' + qgetenv("DISPLAY") + '\n' + QDir::cleanPath(dataDir).toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16));
    const QString base = dir + QStringLiteral("/zentaly_assistant-") + hash;
    socketPath_ = base + QStringLiteral(".sock");
    lockPath_ = base + QStringLiteral(".lock");
    if (QFile::encodeName(socketPath_).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        error_ = QStringLiteral("the instance socket path %1 is too long").arg(socketPath_);
        socketPath_.clear();
        lockPath_.clear();
    }
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock: whoever takes the lock next finds no live socket to remove.
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::tryLock() {
    if (lockFd_ < 0) {
        // The lock file is never deleted, so every start locks the same file.
        lockFd_ = ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) {
            error_ = QStringLiteral("cannot open %1: %2").arg(lockPath_, errnoText(errno));
            return false;
        }
        ::fchmod(lockFd_, 0600);
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) error_ = QStringLiteral("cannot lock %1: %2").arg(lockPath_, errnoText(errno));
    return false;
}

bool SingleInstance::askToShow(const QByteArray& command) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(500)) return false;
    socket.write(command + '\n');
    if (!socket.waitForBytesWritten(1000)) return false;
    // The holder may still be starting up (its loop not running yet): wait
    // for the answer, so that the window is up before this process ends.
    QDeadlineTimer answer(15000);
    while (!socket.canReadLine()) {
        if (answer.hasExpired() || socket.state() != QLocalSocket::ConnectedState) return false;
        socket.waitForReadyRead(int(std::min<qint64>(answer.remainingTime(), 1000)));
    }
    return socket.readLine(64).trimmed() == "shown";
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience, const QByteArray& command) {
    if (!isCommand(command)) {
        error_ = QStringLiteral("unknown command");
        return Claim::Failed;
    }
    if (lockPath_.isEmpty()) return Claim::Failed;
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (tryLock()) return Claim::First;
        if (!error_.isEmpty()) return Claim::Failed;
        if (askToShow(command)) return Claim::Raised;
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("another start holds %1 but does not answer").arg(lockPath_);
            return Claim::Unanswered;
        }
        // The holder has not started listening yet, or has just died.
        QThread::msleep(50);
    }
}

bool SingleInstance::listen(std::function<void()> onShow) {
    if (lockFd_ < 0) return false;
    // Only the lock's holder binds here, so whatever is there was left by a dead instance.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    if (!server_->listen(socketPath_)) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath_, server_->errorString());
        server_.reset();
        return false;
    }
    const auto handler = commandHandler_;
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onShow, handler] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client, onShow, handler] {
                while (client->canReadLine()) {
                    const QByteArray command = client->readLine(64).trimmed();
                    if (!isCommand(command)) continue;
                    if (*handler)
                        (*handler)(command);
                    else if (onShow)
                        onShow();
                    client->write("shown\n");
                    client->flush();
                }
                if (client->bytesAvailable() > 64) client->abort();  // not one of ours
            });
        }
    });
    return true;
}

void SingleInstance::setCommandHandler(std::function<void(const QByteArray& command)> handler) {
    *commandHandler_ = std::move(handler);
}

}  // namespace host

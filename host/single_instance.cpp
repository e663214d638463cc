#include "host/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QPointer>
#include <unistd.h>

namespace host {

QString SingleInstance::serverName(const QString& dataDir) {
    const QByteArray scope = qgetenv("DISPLAY") + '\n' + dataDir.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("zentaly_assistant-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::notifyRunning(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("show\n");
    socket.flush();
    socket.waitForBytesWritten(1000);
    // Wait for the answer so that the window is up before this process ends.
    socket.waitForReadyRead(2000);
    return true;
}

bool SingleInstance::listen(const QString& name, std::function<void()> onShow) {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // A socket left by an instance that died: nobody answered, so take it over.
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onShow] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client, onShow] {
                while (client->canReadLine()) {
                    if (client->readLine(64).trimmed() == "show") {
                        if (onShow) onShow();
                        client->write("shown\n");
                        client->flush();
                    }
                }
                if (client->bytesAvailable() > 64) client->abort();  // not one of ours
            });
        }
    });
    return true;
}

}  // namespace host

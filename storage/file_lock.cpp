#include "storage/file_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "storage/box_store.h"
#include "storage/private_files.h"

namespace storage {

namespace {
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
}  // namespace

int lockBoxFile(const QString& lockPath, const QString& boxName) {
    const QByteArray path = QFile::encodeName(lockPath);
    // Another process may delete the lock file between our open and our lock;
    // then the lock we hold is on a file nobody else sees, so try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = openPrivateFile(lockPath, O_WRONLY | O_CREAT | O_TRUNC);
        if (fd < 0) {
            const int err = errno;
            throw core::TextError(QStringLiteral("Cannot open the lock file of box %1: %2").arg(boxName, errnoText(err)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw core::TextError(QStringLiteral("Box %1 is already open in another process").arg(boxName));
            throw core::TextError(QStringLiteral("Cannot lock box %1: %2").arg(boxName, errnoText(err)));
        }
        struct stat held, current;
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &current) == 0 && held.st_ino == current.st_ino &&
            held.st_dev == current.st_dev)
            return fd;
        ::close(fd);
    }
    throw core::TextError(QStringLiteral("Cannot lock box %1: its lock file keeps changing").arg(boxName));
}

void unlockBoxFile(int lockFd, const QString& lockPath) noexcept {
    ::unlink(QFile::encodeName(lockPath).constData());
    ::close(lockFd);
}

void removeBoxFilesLocked(const QString& basePath, int lockFd, const QString& boxName) {
    int failure = 0;
    for (const char* ext : {BoxStore::kDataExtension, BoxStore::kCompactionExtension}) {
        const QByteArray path = QFile::encodeName(basePath + QLatin1String(ext));
        if (::unlink(path.constData()) != 0 && errno != ENOENT && !failure) failure = errno;
    }
    unlockBoxFile(lockFd, basePath + QLatin1String(BoxStore::kLockExtension));
    if (failure)
        throw core::TextError(QStringLiteral("Cannot delete the files of box %1: %2").arg(boxName, errnoText(failure)));
}

}  // namespace storage

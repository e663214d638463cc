#include "storage/private_files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/log.h"
#include "core/errors.h"

namespace storage {

int openPrivateFile(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kPrivateFileMode && ::fchmod(fd, kPrivateFileMode) != 0) {
        // Still usable; say so rather than fail the box over it.
        app::printToLog(QStringLiteral("Cannot make %1 private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return fd;
}

void makePrivateDirectories(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        throw core::TextError(QStringLiteral("Cannot create the box directory %1: a file is in the way").arg(path));
    }
    // Parents first; the slash at 0 is the root, which exists.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) makePrivateDirectories(path.left(slash));
    if (::mkdir(native.constData(), kPrivateDirectoryMode) != 0) {
        if (errno == EEXIST) return;  // made by someone else meanwhile: not ours to change
        throw core::TextError(QStringLiteral("Cannot create the box directory %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // mkdir's mode went through the umask, which can only have narrowed it.
    if (::chmod(native.constData(), kPrivateDirectoryMode) != 0)
        throw core::TextError(QStringLiteral("Cannot make the box directory %1 private: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace storage

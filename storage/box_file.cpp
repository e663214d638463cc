#include "storage/box_file.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/log.h"
#include "storage/box_frame.h"
#include "storage/box_store.h"
#include "storage/file_lock.h"
#include "storage/private_files.h"

namespace storage {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void failErrno(const QString& what, int err) {
    throw core::TextError(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)));
}

bool exists(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0;
}

void writeAll(int fd, const char* data, qsizetype size, qint64 offset, const QString& what) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(what, errno);
        }
        if (n == 0) failErrno(what, ENOSPC);
        done += n;
    }
}

void syncDirectory(const QString& directory) {
    // Makes a rename in the directory durable; a failure here loses nothing now.
    const int fd = ::open(native(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file's first `size` bytes, mapped read-only; null when it cannot be mapped.
std::shared_ptr<const QByteArray> mapFile(int fd, qsizetype size) {
    if (size <= 0) return nullptr;
    void* p = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<const QByteArray>(new QByteArray(QByteArray::fromRawData(static_cast<const char*>(p), size)),
                                             [p, size](const QByteArray* b) {
                                                 delete b;
                                                 ::munmap(p, size_t(size));
                                             });
}

}  // namespace

BoxFile::BoxFile(QString name, QString directory, const AdapterRegistry& adapters)
    : name_(std::move(name)), directory_(std::move(directory)), adapters_(adapters) {}

BoxFile::~BoxFile() { close(); }

QString BoxFile::dataPath() const {
    return directory_ + QLatin1Char('/') + name_ + QLatin1String(BoxStore::kDataExtension);
}

BoxFile::Loaded BoxFile::open() {
    openFiles();
    try {
        return load();
    } catch (...) {
        close();
        frames_.clear();
        throw;
    }
}

void BoxFile::openFiles() {
    const QString base = directory_ + QLatin1Char('/') + name_;
    const QByteArray data = native(base + QLatin1String(BoxStore::kDataExtension));
    const QByteArray compaction = native(base + QLatin1String(BoxStore::kCompactionExtension));

    // The lock comes first: while another process has the box, nothing here is touched.
    lockFd_ = lockBoxFile(base + QLatin1String(BoxStore::kLockExtension), name_);
    try {
        if (exists(data)) {
            // Left by an interrupted compaction; the data file is whole.
            if (::unlink(compaction.constData()) != 0 && errno != ENOENT)
                failErrno(QStringLiteral("Cannot delete the compaction file of box %1").arg(name_), errno);
        } else if (exists(compaction)) {
            // The compaction was written in full and only its rename is missing.
            if (::rename(compaction.constData(), data.constData()) != 0)
                failErrno(QStringLiteral("Cannot restore box %1 from its compaction file").arg(name_), errno);
            app::printToLog(QStringLiteral("Box %1: restored its data file from the compaction file").arg(name_));
        }
        dataFd_ = openPrivateFile(base + QLatin1String(BoxStore::kDataExtension), O_RDWR | O_CREAT);
        if (dataFd_ < 0) failErrno(QStringLiteral("Cannot open the data file of box %1").arg(name_), errno);
    } catch (...) {
        close();
        throw;
    }
}

std::shared_ptr<const QByteArray> BoxFile::readFile(qsizetype length) const {
    auto buffer = std::make_shared<QByteArray>(length, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < buffer->size()) {
        const ssize_t n = ::pread(dataFd_, buffer->data() + size, size_t(buffer->size() - size), off_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(QStringLiteral("Cannot read the data file of box %1").arg(name_), errno);
        }
        if (n == 0) break;
        size += n;
    }
    buffer->truncate(size);
    return buffer;
}

BoxFile::Loaded BoxFile::load() {
    struct stat st;
    if (::fstat(dataFd_, &st) != 0) failErrno(QStringLiteral("Cannot read the data file of box %1").arg(name_), errno);
    // Mapped rather than read: filling fresh memory costs a page fault per
    // page, several times the cost of mapping the page cache (about 10 ms
    // against 2 for a 3.4 MB box). Read only when the mapping fails.
    std::shared_ptr<const QByteArray> bytes = mapFile(dataFd_, qsizetype(st.st_size));
    mapping_ = bytes;
    if (!bytes) bytes = readFile(qsizetype(st.st_size));
    const qsizetype size = bytes->size();

    BoxFileContents contents;
    try {
        contents = readBoxFile(bytes->constData(), size, adapters_);
    } catch (const core::DecodeError& e) {
        throw core::DecodeError(QStringLiteral("Box %1 cannot be opened: %2").arg(name_, e.text()));
    }
    const FrameScan& scan = contents.scan;
    Loaded loaded;
    liveBytes_ = 0;
    for (const auto& [key, f] : contents.live) {
        loaded.values.emplace(key, Raw{bytes, f.valueOffset, f.valueSize});
        frames_.emplace(key, Frame{f.offset, f.length});
        liveBytes_ += f.length;
    }
    stale_ = contents.staleFrames;
    loaded.highestIntKey = contents.highestIntKey;

    if (scan.goodLength < size) {
        if (::ftruncate(dataFd_, off_t(scan.goodLength)) != 0)
            failErrno(QStringLiteral("Cannot cut the damaged end of box %1").arg(name_), errno);
        app::printToLog(QStringLiteral("Box %1: the data file ended in damage (%2); cut it back from %3 to %4 bytes")
                            .arg(name_, scan.tailProblem)
                            .arg(size)
                            .arg(scan.goodLength));
    }
    fileLength_ = scan.goodLength;

    // The file's bytes stay only for one value that fills most of them (a
    // big cache entry, read once); otherwise each value gets its own copy, so
    // that replacing one later frees what it took.
    qsizetype live = 0;
    for (const auto& [key, raw] : loaded.values) live += raw.size;
    if (loaded.values.size() > 1 || live * 2 < size) {
        for (auto& [key, raw] : loaded.values) {
            auto own = std::make_shared<const QByteArray>(bytes->constData() + raw.offset, raw.size);
            raw = Raw{own, 0, raw.size};
        }
    }
    return loaded;
}

void BoxFile::close() noexcept {
    if (dataFd_ >= 0) ::close(dataFd_);
    dataFd_ = -1;
    if (lockFd_ >= 0) unlockBoxFile(lockFd_, directory_ + QLatin1Char('/') + name_ + QLatin1String(BoxStore::kLockExtension));
    lockFd_ = -1;
}

void BoxFile::ensureWritable() const {
    if (!broken_.isEmpty()) throw core::TextError(broken_);
    if (dataFd_ < 0) throw core::TextError(QStringLiteral("Box %1 has already been closed").arg(name_));
}

void BoxFile::appendToFile(const QByteArray& bytes) {
    const qint64 start = fileLength_;
    try {
        writeAll(dataFd_, bytes.constData(), bytes.size(), start, QStringLiteral("Cannot write to box %1").arg(name_));
    } catch (...) {
        // Part of the frames may have reached the file. Cut them off now, or
        // the next open would stop at them and drop every later write.
        if (::ftruncate(dataFd_, off_t(start)) != 0)
            broken_ = QStringLiteral("Box %1 cannot be written any more: a failed write could not be undone in its "
                                     "file; it is repaired at the next open")
                          .arg(name_);
        throw;
    }
    fileLength_ = start + bytes.size();
}

void BoxFile::write(const std::vector<Change>& changes) {
    ensureWritable();
    // Encoded first: a key or value that cannot be written changes nothing.
    QByteArray bytes;
    std::vector<quint32> lengths;
    lengths.reserve(changes.size());
    for (const Change& c : changes) {
        if (c.builder) {
            const BoxValue built = (*c.builder)();
            lengths.push_back(appendFrame(bytes, c.key, &built, adapters_));
        } else {
            lengths.push_back(appendFrame(bytes, c.key, c.value ? &*c.value : nullptr, adapters_));
        }
    }
    if (bytes.isEmpty()) return;
    const qint64 start = fileLength_;
    appendToFile(bytes);

    qint64 offset = start;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        const auto it = frames_.find(c.key);
        if (it != frames_.end()) {
            liveBytes_ -= it->second.length;
            ++stale_;
            if (c.isDeletion()) frames_.erase(it);
        }
        if (!c.isDeletion()) {
            frames_.insert_or_assign(c.key, Frame{offset, lengths[i]});
            liveBytes_ += lengths[i];
        }
        offset += lengths[i];
    }

    const qint64 staleBytes = fileLength_ - liveBytes_;
    const bool manyStaleFrames =
        stale_ > kCompactionStaleFrames && double(stale_) / double(frames_.size()) > kCompactionRatio;
    const bool mostlyStaleBytes = staleBytes > liveBytes_ && staleBytes > kCompactionBufferSize;
    if (manyStaleFrames || mostlyStaleBytes) {
        // The write itself is done; a failed compaction only leaves the file longer.
        try {
            compactNow();
        } catch (const core::AppError& e) {
            app::printToLog(QStringLiteral("Box %1: compaction failed, the data file stays as it was: %2").arg(name_, e.text()));
        }
    }
}

void BoxFile::clear() {
    ensureWritable();
    if (mapping_.expired()) {
        if (::ftruncate(dataFd_, 0) != 0) failErrno(QStringLiteral("Cannot clear box %1").arg(name_), errno);
    } else {
        // Values not built yet still read the mapped file, maybe on another
        // thread: cut short, its pages would fault (SIGBUS). An empty file
        // takes its place instead, and the mapping keeps the old one.
        const QString base = directory_ + QLatin1Char('/') + name_;
        const int out = openPrivateFile(base + QLatin1String(BoxStore::kCompactionExtension), O_WRONLY | O_CREAT | O_TRUNC);
        if (out < 0) failErrno(QStringLiteral("Cannot clear box %1").arg(name_), errno);
        const bool synced = ::fsync(out) == 0;
        const int err = errno;
        ::close(out);
        if (!synced) failErrno(QStringLiteral("Cannot clear box %1").arg(name_), err);
        replaceDataFile();
        mapping_.reset();
    }
    frames_.clear();
    stale_ = 0;
    liveBytes_ = 0;
    fileLength_ = 0;
}

void BoxFile::compact() { compactNow(); }

void BoxFile::compactNow() {
    ensureWritable();
    if (stale_ == 0) return;
    const QString base = directory_ + QLatin1Char('/') + name_;
    int out = openPrivateFile(base + QLatin1String(BoxStore::kCompactionExtension), O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) failErrno(QStringLiteral("Cannot create the compaction file of box %1").arg(name_), errno);
    auto closeOut = qScopeGuard([&] {
        if (out >= 0) ::close(out);
    });

    std::vector<Frame*> live;
    live.reserve(frames_.size());
    for (auto& [key, f] : frames_) live.push_back(&f);
    std::sort(live.begin(), live.end(), [](const Frame* a, const Frame* b) { return a->offset < b->offset; });

    const QString writeError = QStringLiteral("Cannot write the compaction file of box %1").arg(name_);
    QByteArray buffer(kCompactionBufferSize, Qt::Uninitialized);
    qsizetype used = 0;
    qint64 written = 0;
    auto flush = [&] {
        writeAll(out, buffer.constData(), used, written, writeError);
        written += used;
        used = 0;
    };
    std::vector<qint64> newOffsets;
    newOffsets.reserve(live.size());
    qint64 newLength = 0;
    for (const Frame* f : live) {
        newOffsets.push_back(newLength);
        qint64 from = f->offset;
        qint64 left = f->length;
        while (left > 0) {
            if (used == buffer.size()) flush();
            const qsizetype chunk = qsizetype(std::min<qint64>(left, buffer.size() - used));
            const ssize_t n = ::pread(dataFd_, buffer.data() + used, size_t(chunk), off_t(from));
            if (n < 0) {
                if (errno == EINTR) continue;
                failErrno(QStringLiteral("Cannot read box %1 for compaction").arg(name_), errno);
            }
            if (n == 0)
                throw core::TextError(
                    QStringLiteral("The data file of box %1 is shorter than its frames; compaction stopped").arg(name_));
            used += n;
            from += n;
            left -= n;
        }
        newLength += f->length;
    }
    flush();
    // The compacted file must be on disk before it replaces the data file.
    if (::fsync(out) != 0) failErrno(writeError, errno);
    ::close(out);
    out = -1;

    replaceDataFile();
    for (size_t i = 0; i < live.size(); ++i) live[i]->offset = newOffsets[i];
    fileLength_ = newLength;
    liveBytes_ = newLength;
    stale_ = 0;
}

void BoxFile::replaceDataFile() {
    const QString base = directory_ + QLatin1Char('/') + name_;
    const QByteArray dataPath = native(base + QLatin1String(BoxStore::kDataExtension));
    const QByteArray compactionPath = native(base + QLatin1String(BoxStore::kCompactionExtension));
    if (::rename(compactionPath.constData(), dataPath.constData()) != 0)
        failErrno(QStringLiteral("Cannot replace the data file of box %1").arg(name_), errno);
    syncDirectory(directory_);
    ::close(dataFd_);
    dataFd_ = ::open(dataPath.constData(), O_RDWR | O_CLOEXEC);
    if (dataFd_ < 0) {
        const int err = errno;
        broken_ = QStringLiteral("Box %1 cannot be written any more: its new data file could not be reopened").arg(name_);
        failErrno(broken_, err);
    }
}

void BoxFile::deleteFiles() {
    const QString base = directory_ + QLatin1Char('/') + name_;
    if (dataFd_ >= 0) ::close(dataFd_);
    dataFd_ = -1;
    frames_.clear();
    const int lockFd = lockFd_;
    lockFd_ = -1;
    if (lockFd >= 0) removeBoxFilesLocked(base, lockFd, name_);
}

}  // namespace storage

#include "storage/box.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/log.h"
#include "storage/box_codec.h"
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

}  // namespace

struct Box::Undo {
    int stale;
    std::optional<quint32> highestIntKey;
    std::vector<std::pair<BoxKey, std::optional<Entry>>> previous;

    void revert(Box& box) {
        for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
            if (it->second)
                box.entries_.insert_or_assign(it->first, std::move(*it->second));
            else
                box.entries_.erase(it->first);
        }
        box.stale_ = stale;
        box.highestIntKey_ = highestIntKey;
    }
};

Box::Box(BoxStore& store, QString name, QString directory)
    : store_(&store), name_(std::move(name)), directory_(std::move(directory)), adapters_(store.adapters()) {}

Box::~Box() {
    if (open_) releaseFiles();
}

QString Box::dataPath() const { return directory_ + QLatin1Char('/') + name_ + QLatin1String(BoxStore::kDataExtension); }

void Box::openFiles() {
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
        load();
    } catch (...) {
        releaseFiles();
        entries_.clear();
        throw;
    }
    open_ = true;
}

void Box::load() {
    struct stat st;
    if (::fstat(dataFd_, &st) != 0) failErrno(QStringLiteral("Cannot read the data file of box %1").arg(name_), errno);
    auto buffer = std::make_shared<QByteArray>(qsizetype(st.st_size), Qt::Uninitialized);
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
    const std::shared_ptr<const QByteArray> bytes = buffer;

    BoxFileContents contents;
    try {
        contents = readBoxFile(bytes->constData(), size, adapters_);
    } catch (const core::DecodeError& e) {
        throw core::DecodeError(QStringLiteral("Box %1 cannot be opened: %2").arg(name_, e.text()));
    }
    const FrameScan& scan = contents.scan;
    for (const auto& [key, f] : contents.live) {
        Entry e;
        e.raw = Raw{bytes, f.valueOffset, f.valueSize};
        e.frameOffset = f.offset;
        e.frameLength = f.length;
        entries_.emplace(key, std::move(e));
    }
    stale_ = contents.staleFrames;
    highestIntKey_ = contents.highestIntKey;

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
    for (const auto& [key, e] : entries_) live += e.raw.size;
    if (entries_.size() > 1 || live * 2 < size) {
        for (auto& [key, e] : entries_) {
            auto own = std::make_shared<const QByteArray>(bytes->constData() + e.raw.offset, e.raw.size);
            e.raw = Raw{own, 0, e.raw.size};
        }
    }
}

void Box::releaseFiles() noexcept {
    if (dataFd_ >= 0) ::close(dataFd_);
    dataFd_ = -1;
    if (lockFd_ >= 0) unlockBoxFile(lockFd_, directory_ + QLatin1Char('/') + name_ + QLatin1String(BoxStore::kLockExtension));
    lockFd_ = -1;
}

void Box::ensureOpen() const {
    if (!open_) throw core::TextError(QStringLiteral("Box %1 has already been closed").arg(name_));
}

void Box::ensureWritable() const {
    ensureOpen();
    if (!broken_.isEmpty()) throw core::TextError(broken_);
}

const BoxValue& Box::valueOf(const Entry& e) const {
    if (!e.value) {
        BoxReader r(e.raw.buffer->constData() + e.raw.offset, e.raw.size, adapters_);
        BoxValue v = r.readValue();
        if (r.remaining() != 0)
            throw core::DecodeError(QStringLiteral("Box %1: %2 unused bytes after a value").arg(name_).arg(r.remaining()));
        e.value = std::move(v);
        e.raw = Raw{};
    }
    return *e.value;
}

qsizetype Box::length() const {
    ensureOpen();
    return qsizetype(entries_.size());
}

bool Box::containsKey(const BoxKey& key) const {
    ensureOpen();
    return entries_.count(key) != 0;
}

QList<BoxKey> Box::keys() const {
    ensureOpen();
    QList<BoxKey> out;
    out.reserve(qsizetype(entries_.size()));
    for (const auto& [key, e] : entries_) out.push_back(key);
    return out;
}

std::optional<BoxValue> Box::get(const BoxKey& key) const {
    ensureOpen();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return valueOf(it->second);
}

std::optional<BoxValue> Box::first() const {
    ensureOpen();
    if (entries_.empty()) return std::nullopt;
    return valueOf(entries_.begin()->second);
}

void Box::applyValue(const BoxKey& key, Entry entry, Undo* undo) {
    if (key.isInt() && (!highestIntKey_ || key.toInt() > *highestIntKey_)) highestIntKey_ = key.toInt();
    const auto it = entries_.find(key);
    if (it != entries_.end()) {
        if (undo) undo->previous.push_back({key, std::move(it->second)});
        it->second = std::move(entry);
        ++stale_;
    } else {
        if (undo) undo->previous.push_back({key, std::nullopt});
        entries_.emplace(key, std::move(entry));
    }
}

void Box::applyDeletion(const BoxKey& key, Undo* undo) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    if (undo) undo->previous.push_back({key, std::move(it->second)});
    entries_.erase(it);
    ++stale_;
}

void Box::appendToFile(const QByteArray& bytes) {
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

void Box::write(QList<Change> changes) {
    ensureWritable();
    // Encoded first: a key or value that cannot be written changes nothing.
    QByteArray bytes;
    std::vector<quint32> lengths;
    lengths.reserve(size_t(changes.size()));
    for (const Change& c : changes)
        lengths.push_back(appendFrame(bytes, c.key, c.value ? &*c.value : nullptr, adapters_));
    if (bytes.isEmpty()) return;

    std::vector<bool> isPut;
    isPut.reserve(size_t(changes.size()));
    for (const Change& c : changes) isPut.push_back(c.value.has_value());
    Undo undo{stale_, highestIntKey_, {}};
    for (Change& c : changes) {
        if (c.value) {
            Entry e;
            e.value = std::move(c.value);
            applyValue(c.key, std::move(e), &undo);
        } else {
            applyDeletion(c.key, &undo);
        }
    }
    const qint64 start = fileLength_;
    try {
        appendToFile(bytes);
    } catch (...) {
        undo.revert(*this);
        throw;
    }
    qint64 offset = start;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (isPut[size_t(i)]) {
            Entry& e = entries_.at(changes[i].key);  // a later frame of the same key overwrites this
            e.frameOffset = offset;
            e.frameLength = lengths[size_t(i)];
        }
        offset += lengths[size_t(i)];
    }

    if (stale_ > kCompactionStaleFrames && double(stale_) / double(entries_.size()) > kCompactionRatio) {
        // The write itself is done and durable; a failed compaction only leaves the file longer.
        try {
            compactNow();
        } catch (const core::AppError& e) {
            app::printToLog(QStringLiteral("Box %1: compaction failed, the data file stays as it was: %2").arg(name_, e.text()));
        }
    }
}

QCoro::Task<> Box::put(BoxKey key, BoxValue value) {
    QList<Change> changes;
    changes.push_back(Change{std::move(key), std::move(value)});
    write(std::move(changes));
    co_return;
}

QCoro::Task<> Box::putAll(QList<std::pair<BoxKey, BoxValue>> entries) {
    QList<Change> changes;
    changes.reserve(entries.size());
    for (auto& [k, v] : entries) changes.push_back(Change{std::move(k), std::move(v)});
    write(std::move(changes));
    co_return;
}

QCoro::Task<quint32> Box::add(BoxValue value) {
    ensureWritable();
    const qint64 next = highestIntKey_ ? qint64(*highestIntKey_) + 1 : 0;
    if (next > BoxKey::kMaxInt)
        throw core::TextError(QStringLiteral("Box %1 has no integer key left to add under").arg(name_));
    QList<Change> changes;
    changes.push_back(Change{BoxKey(next), std::move(value)});
    write(std::move(changes));
    co_return quint32(next);
}

QCoro::Task<> Box::remove(BoxKey key) {
    QList<BoxKey> keys;
    keys.push_back(std::move(key));
    co_await removeAll(std::move(keys));
}

QCoro::Task<> Box::removeAll(QList<BoxKey> keys) {
    ensureWritable();
    QList<Change> changes;
    std::set<BoxKey> seen;
    for (BoxKey& k : keys)
        if (entries_.count(k) && seen.insert(k).second) changes.push_back(Change{std::move(k), std::nullopt});
    write(std::move(changes));
    co_return;
}

QCoro::Task<qsizetype> Box::clear() {
    ensureWritable();
    if (::ftruncate(dataFd_, 0) != 0) failErrno(QStringLiteral("Cannot clear box %1").arg(name_), errno);
    const qsizetype removed = qsizetype(entries_.size());
    entries_.clear();
    stale_ = 0;
    highestIntKey_.reset();
    fileLength_ = 0;
    co_return removed;
}

QCoro::Task<> Box::compact() {
    compactNow();
    co_return;
}

void Box::compactNow() {
    ensureWritable();
    if (stale_ == 0) return;
    const QString base = directory_ + QLatin1Char('/') + name_;
    const QByteArray dataPath = native(base + QLatin1String(BoxStore::kDataExtension));
    const QByteArray compactionPath = native(base + QLatin1String(BoxStore::kCompactionExtension));

    int out = openPrivateFile(base + QLatin1String(BoxStore::kCompactionExtension), O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) failErrno(QStringLiteral("Cannot create the compaction file of box %1").arg(name_), errno);
    auto closeOut = qScopeGuard([&] {
        if (out >= 0) ::close(out);
    });

    std::vector<Entry*> live;
    live.reserve(entries_.size());
    for (auto& [key, e] : entries_) live.push_back(&e);
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->frameOffset < b->frameOffset; });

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
    for (const Entry* e : live) {
        newOffsets.push_back(newLength);
        qint64 from = e->frameOffset;
        qint64 left = e->frameLength;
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
        newLength += e->frameLength;
    }
    flush();
    // The compacted file must be on disk before it replaces the data file.
    if (::fsync(out) != 0) failErrno(writeError, errno);
    ::close(out);
    out = -1;

    if (::rename(compactionPath.constData(), dataPath.constData()) != 0)
        failErrno(QStringLiteral("Cannot replace the data file of box %1").arg(name_), errno);
    syncDirectory(directory_);
    ::close(dataFd_);
    dataFd_ = ::open(dataPath.constData(), O_RDWR | O_CLOEXEC);
    if (dataFd_ < 0) {
        const int err = errno;
        broken_ = QStringLiteral("Box %1 cannot be written any more: its compacted data file could not be reopened")
                      .arg(name_);
        failErrno(broken_, err);
    }
    for (size_t i = 0; i < live.size(); ++i) live[i]->frameOffset = newOffsets[i];
    fileLength_ = newLength;
    stale_ = 0;
}

QCoro::Task<> Box::close() {
    if (!open_) co_return;
    releaseFiles();
    open_ = false;
    entries_.clear();
    if (store_) store_->forget(this);
}

QCoro::Task<> Box::deleteFromDisk() {
    const QString base = directory_ + QLatin1Char('/') + name_;
    if (open_) {
        // The lock is held until the files are gone, so no other process opens them half-deleted.
        ::close(dataFd_);
        dataFd_ = -1;
        open_ = false;
        entries_.clear();
        if (store_) store_->forget(this);
        const int lockFd = lockFd_;
        lockFd_ = -1;
        removeBoxFilesLocked(base, lockFd, name_);
        co_return;
    }
    if (!store_) co_return;
    co_await store_->deleteBoxFromDisk(name_);
}

}  // namespace storage

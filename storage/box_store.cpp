#include "storage/box_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QCoro/QCoroFuture>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "storage/file_lock.h"
#include "storage/private_files.h"
#include "core/worker_priority.h"

namespace storage {

BoxStore& BoxStore::instance() {
    static BoxStore store;
    return store;
}

BoxStore::~BoxStore() { closeAll(); }

void BoxStore::flushAll() {
    for (const auto& box : std::as_const(open_)) box->flush();
}

void BoxStore::closeAll() {
    const auto boxes = std::exchange(open_, {});
    for (const auto& box : boxes) {
        // What was asked for is written before the files close.
        box->flush();
        box->file_->close();
        box->open_ = false;
        box->store_ = nullptr;
    }
}

void BoxStore::init(const QString& directory) {
    QString dir = directory;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    if (dir.isEmpty()) throw core::TextError(QStringLiteral("The box store needs a directory"));
    makePrivateDirectories(dir);
    directory_ = dir;
    if (QCoreApplication::instance() && !quitWatch_) {
        // After the loop ends no event brings a worker's result back: write what is pending now.
        quitWatch_ = std::make_unique<QObject>();
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, quitWatch_.get(), [this] {
            quitting_ = true;
            flushAll();
        });
    }
}

void BoxStore::requireDirectory() const {
    if (!isInitialized()) throw core::TextError(QStringLiteral("The box store has not been given its directory"));
}

QString BoxStore::fileBaseName(const QString& name) {
    const QString base = name.toLower();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || base.contains(QLatin1Char('/')) ||
        base.contains(QChar(0)))
        throw core::TextError(QStringLiteral("\"%1\" cannot be used as a box name").arg(name));
    return base;
}

QCoro::Task<std::shared_ptr<Box>> BoxStore::openBox(QString name) {
    requireDirectory();
    const QString base = fileBaseName(name);
    for (;;) {
        if (const auto it = open_.constFind(base); it != open_.constEnd()) {
            const std::shared_ptr<Box> open = *it;
            if (open->isOpen()) co_return open;
            // Still closing: its files are released once its queue is done.
            co_await open->idle();
            continue;
        }
        if (const auto it = opening_.constFind(base); it != opening_.constEnd()) {
            OpeningAwaiter other{*it};
            co_await other;
            continue;
        }
        break;
    }
    auto opening = startOpening(base);
    co_await std::move(opening);
    const auto it = open_.constFind(base);
    if (it == open_.constEnd()) throw core::TextError(QStringLiteral("Box %1 was not opened").arg(base));
    co_return *it;
}

QThreadPool& BoxStore::openers() {
    // Opening is file reading and decoding, a few boxes at the start: each on
    // its own thread, so that a small box the start waits for is never queued
    // behind the large ones or other background work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

QCoro::Task<> BoxStore::startOpening(QString base) {
    // Reading and checking the whole file is work for a worker, not the loop.
    auto file = std::make_shared<BoxFile>(base, directory_, adapters_);
    auto loaded = std::make_shared<BoxFile::Loaded>();
    auto error = std::make_shared<std::exception_ptr>();
    auto open = [file, loaded, error] {
        try {
            *loaded = file->open();
        } catch (...) {
            *error = std::current_exception();
        }
    };
    // Once quitting, no worker's result comes back: a box first needed by the
    // last writes is opened here.
    QFuture<void> opened = quitting_ ? (open(), QtFuture::makeReadyFuture()) : core::onWorker(&openers(), std::move(open));
    const auto gate = std::make_shared<Opening>();
    opening_.insert(base, gate);
    co_await opened;
    opening_.remove(base);
    if (!*error) open_.insert(base, std::shared_ptr<Box>(new Box(*this, base, directory_, std::move(file), std::move(*loaded))));
    // Others waiting for this open look again: at the box, or at nothing after a failure.
    gate->done = true;
    for (const auto h : std::exchange(gate->waiters, {})) h.resume();
    if (*error) std::rethrow_exception(*error);
}

void BoxStore::prepareBox(const QString& name) {
    requireDirectory();
    const QString base = fileBaseName(name);
    if (open_.contains(base) || opening_.contains(base)) return;
    auto prepared = [](BoxStore* store, QString base) -> QCoro::Task<> {
        try {
            co_await store->startOpening(std::move(base));
        } catch (...) {
            // openBox opens it again and reports what goes wrong.
        }
    };
    prepared(this, base);
}

bool BoxStore::holdsData(const QString& name) const {
    requireDirectory();
    return QFileInfo(directory_ + QLatin1Char('/') + fileBaseName(name) + QLatin1String(kDataExtension)).size() > 0;
}

bool BoxStore::isBoxOpen(const QString& name) const {
    const auto it = open_.constFind(name.toLower());
    return it != open_.constEnd() && (*it)->isOpen();
}

QCoro::Task<> BoxStore::deleteBoxFromDisk(QString name) {
    const QString base = fileBaseName(name);
    if (const auto it = open_.constFind(base); it != open_.constEnd()) {
        const std::shared_ptr<Box> box = *it;
        co_await box->deleteFromDisk();
        co_return;
    }
    requireDirectory();
    const QString path = directory_ + QLatin1Char('/') + base;
    const int lockFd = lockBoxFile(path + QLatin1String(kLockExtension), base);
    removeBoxFilesLocked(path, lockFd, base);
}

QCoro::Task<QString> BoxStore::setDamagedBoxAside(QString name) {
    requireDirectory();
    const QString base = fileBaseName(name);
    if (open_.contains(base)) throw core::TextError(QStringLiteral("Box %1 is open and cannot be set aside").arg(base));
    const QString path = directory_ + QLatin1Char('/') + base;
    const QString data = path + QLatin1String(kDataExtension);
    const QString aside = data + QLatin1String(kDamagedSuffix);
    // Under the box's lock, so that no other process is reading what moves.
    const int lockFd = lockBoxFile(path + QLatin1String(kLockExtension), base);
    const auto unlock = qScopeGuard([&] { unlockBoxFile(lockFd, path + QLatin1String(kLockExtension)); });
    if (::rename(QFile::encodeName(data).constData(), QFile::encodeName(aside).constData()) != 0) {
        const int err = errno;
        if (err == ENOENT) co_return QString();
        throw core::TextError(QStringLiteral("Cannot set box %1 aside: %2").arg(base, QString::fromLocal8Bit(std::strerror(err))));
    }
    // A compaction file would otherwise come back as the data file.
    ::unlink(QFile::encodeName(path + QLatin1String(kCompactionExtension)).constData());
    co_return aside;
}

void BoxStore::forget(const Box* box) {
    const auto it = open_.find(box->name());
    if (it != open_.end() && it->get() == box) open_.erase(it);
}

}  // namespace storage

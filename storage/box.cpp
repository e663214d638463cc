#include "storage/box.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <set>

#include "storage/box_codec.h"
#include "storage/box_store.h"
#include "core/worker_priority.h"

namespace storage {

// What the worker hands back for one operation.
struct Box::Outcome {
    std::exception_ptr error;
    BoxFile::Figures figures;
};

Box::Box(BoxStore& store, QString name, QString directory, std::shared_ptr<BoxFile> file, BoxFile::Loaded loaded)
    : store_(&store), name_(std::move(name)), directory_(std::move(directory)), adapters_(store.adapters()),
      highestIntKey_(loaded.highestIntKey), file_(std::move(file)), worker_(std::make_unique<QThreadPool>()),
      receiver_(std::make_unique<QObject>()) {
    worker_->setMaxThreadCount(1);
    for (auto& [key, raw] : loaded.values) {
        Entry e;
        e.raw = std::move(raw);
        entries_.emplace(key, std::move(e));
    }
    figures_ = file_->figures();
}

Box::~Box() {
    destroying_ = true;
    flush();
    if (file_) file_->close();
}

QString Box::dataPath() const {
    return directory_ + QLatin1Char('/') + name_ + QLatin1String(BoxStore::kDataExtension);
}

void Box::ensureOpen() const {
    if (!open_) throw core::TextError(QStringLiteral("Box %1 has already been closed").arg(name_));
}

const BoxValue& Box::valueOf(const Entry& e) const {
    if (!e.value) {
        if (e.builder) {
            e.value = (*e.builder)();
        } else {
            BoxReader r(e.raw.buffer->constData() + e.raw.offset, e.raw.size, adapters_);
            BoxValue v = r.readValue();
            if (r.remaining() != 0)
                throw core::DecodeError(QStringLiteral("Box %1: %2 unused bytes after a value").arg(name_).arg(r.remaining()));
            e.value = std::move(v);
            e.raw = BoxFile::Raw{};
        }
    }
    return *e.value;
}

BoxValue Box::valueOffLoop(const Entry& e, const AdapterRegistry& adapters) {
    if (e.value) return *e.value;
    if (e.builder) return (*e.builder)();
    BoxReader r(e.raw.buffer->constData() + e.raw.offset, e.raw.size, adapters);
    BoxValue v = r.readValue();
    if (r.remaining() != 0) throw core::DecodeError(QStringLiteral("%1 unused bytes after a value").arg(r.remaining()));
    return v;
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

QCoro::Task<bool> Box::readOffLoop(BoxKey key, std::function<void(const BoxValue&)> use) const {
    ensureOpen();
    const auto it = entries_.find(key);
    if (it == entries_.end()) co_return false;
    // A copy: the value, the file's bytes and the builder never change, so the worker may read them.
    Entry snapshot = it->second;
    const AdapterRegistry* adapters = &adapters_;
    QFuture<std::exception_ptr> done =
        core::onWorker([snapshot = std::move(snapshot), adapters, use = std::move(use)]() -> std::exception_ptr {
            try {
                use(valueOffLoop(snapshot, *adapters));
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        });
    const std::exception_ptr error = co_await done;
    if (error) std::rethrow_exception(error);
    co_return true;
}

void Box::keepAs(const BoxKey& key, std::function<BoxValue()> build) {
    ensureOpen();
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.value || it->second.builder) return;
    Entry e;
    e.builder = std::make_shared<const std::function<BoxValue()>>(std::move(build));
    it->second = std::move(e);
}

// ---- the queue of file operations

Box::Op& Box::writeOp() {
    if (queue_.empty() || queue_.back().kind != Kind::Write || (running_ && queue_.size() == 1)) {
        Op op;
        op.kind = Kind::Write;
        enqueue(std::move(op));
    }
    return queue_.back();
}

void Box::change(Op& op, BoxKey key, Entry entry, bool deletion) {
    const auto current = entries_.find(key);
    if (!op.before.count(key))
        op.before.emplace(key, current == entries_.end() ? std::nullopt : std::optional<Entry>(current->second));
    if (key.isInt() && !deletion && (!highestIntKey_ || key.toInt() > *highestIntKey_)) highestIntKey_ = key.toInt();

    BoxFile::Change c{key, std::nullopt, {}};
    if (!deletion) {
        c.value = entry.value;
        c.builder = entry.builder;
        entries_.insert_or_assign(key, std::move(entry));
    } else {
        entries_.erase(key);
    }

    const auto at = op.at.find(key);
    if (at == op.at.end()) {
        op.at.emplace(key, op.changes.size());
        op.changes.push_back(std::move(c));
    } else if (deletion && !op.before.at(key)) {
        // Put and deleted again before it reached the file: the file needs neither.
        op.changes.erase(op.changes.begin() + qsizetype(at->second));
        op.at.clear();
        for (size_t i = 0; i < op.changes.size(); ++i) op.at.emplace(op.changes[i].key, i);
    } else {
        op.changes[at->second] = std::move(c);
    }
}

std::shared_ptr<Box::Done> Box::enqueue(Op op) {
    op.highestBefore = highestIntKey_;
    auto done = op.done;
    queue_.push_back(std::move(op));
    // A new write gets its changes right after this returns; it starts at the next turn of the loop at the earliest.
    if (!running_) QMetaObject::invokeMethod(receiver_.get(), [this] { startNext(); }, Qt::QueuedConnection);
    return done;
}

void Box::flushIfQuitting() {
    if (store_ && store_->quitting_) flush();
}

void Box::startNext() {
    if (running_ || queue_.empty()) return;
    running_ = true;
    const quint64 job = ++job_;
    auto outcome = std::make_shared<Outcome>();
    outcome_ = outcome;
    const Op& op = queue_.front();
    const Kind kind = op.kind;
    std::vector<BoxFile::Change> changes = op.changes;
    QObject* receiver = receiver_.get();
    core::onWorker(worker_.get(), [this, job, kind, changes = std::move(changes), file = file_, outcome, receiver] {
        try {
            switch (kind) {
            case Kind::Write: file->write(changes); break;
            case Kind::Clear: file->clear(); break;
            case Kind::Compact: file->compact(); break;
            case Kind::Close: file->close(); break;
            case Kind::Delete: file->deleteFiles(); break;
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->figures = file->figures();
        // The receiver outlives every job: the box waits for its worker before it goes.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(receiver, [this, job] { finished(job); }, Qt::QueuedConnection);
    });
}

void Box::flush() {
    for (;;) {
        if (!running_) startNext();
        if (!running_) return;
        worker_->waitForDone();
        finished(job_);
    }
}

void Box::finished(quint64 job) {
    if (!running_ || job != job_) return;  // carried out by flush already
    running_ = false;
    Op op = std::move(queue_.front());
    queue_.pop_front();
    const std::shared_ptr<Outcome> outcome = std::move(outcome_);
    figures_ = outcome->figures;
    if (outcome->error) undo(op);
    op.done->done = true;
    op.done->error = outcome->error;
    if (!queue_.empty()) startNext();
    if (destroying_) return;
    const auto waiters = std::move(op.done->waiters);
    // What the operation held (the keys' earlier values: whole lists of
    // responses at times) is let go on the worker; freeing them here was the
    // longest stall of a realtime edit.
    core::letGoOnWorker(std::move(op), worker_.get());
    // Nothing of the box is touched from here on: a resumed caller may let it go.
    for (const auto h : waiters) h.resume();
}

void Box::undo(Op& op) {
    if (op.kind == Kind::Clear) {
        if (queue_.empty() && open_) {
            entries_ = std::move(op.cleared);
            highestIntKey_ = op.highestBefore;
        }
        return;
    }
    if (op.kind != Kind::Write) return;
    for (auto& [key, previous] : op.before) {
        // A later write of the same key now starts from what this one found.
        bool later = false;
        for (Op& next : queue_) {
            if (next.kind == Kind::Clear || next.kind == Kind::Close || next.kind == Kind::Delete) {
                later = true;
                break;
            }
            if (const auto b = next.before.find(key); b != next.before.end()) {
                b->second = previous;
                later = true;
                break;
            }
        }
        if (later || !open_) continue;
        if (previous)
            entries_.insert_or_assign(key, std::move(*previous));
        else
            entries_.erase(key);
    }
    if (queue_.empty()) highestIntKey_ = op.highestBefore;
}

QCoro::Task<> Box::wait(std::shared_ptr<Done> done) {
    DoneAwaiter awaiter{done};
    co_await awaiter;
    if (done->error) std::rethrow_exception(done->error);
}

QCoro::Task<> Box::idle() const {
    while (!queue_.empty()) {
        DoneAwaiter last{queue_.back().done};
        co_await last;
    }
}

// ---- writing

QCoro::Task<> Box::put(BoxKey key, BoxValue value) {
    QList<std::pair<BoxKey, BoxValue>> entries;
    entries.push_back({std::move(key), std::move(value)});
    auto putting = putAll(std::move(entries));
    co_await std::move(putting);
}

QCoro::Task<> Box::putBuilt(BoxKey key, std::function<BoxValue()> build) {
    ensureOpen();
    Entry e;
    e.builder = std::make_shared<const std::function<BoxValue()>>(std::move(build));
    Op& op = writeOp();
    change(op, std::move(key), std::move(e), false);
    auto done = op.done;
    flushIfQuitting();
    auto waiting = wait(done);
    co_await std::move(waiting);
}

QCoro::Task<> Box::putAll(QList<std::pair<BoxKey, BoxValue>> entries) {
    ensureOpen();
    if (entries.isEmpty()) co_return;
    // A key the file cannot hold changes nothing.
    QByteArray probe;
    for (const auto& [k, v] : entries) BoxWriter(adapters_, probe).writeKey(k);
    Op& op = writeOp();
    for (auto& [k, v] : entries) {
        Entry e;
        e.value = std::move(v);
        change(op, std::move(k), std::move(e), false);
    }
    auto done = op.done;
    flushIfQuitting();
    auto waiting = wait(done);
    co_await std::move(waiting);
}

QCoro::Task<quint32> Box::add(BoxValue value) {
    ensureOpen();
    const qint64 next = highestIntKey_ ? qint64(*highestIntKey_) + 1 : 0;
    if (next > BoxKey::kMaxInt)
        throw core::TextError(QStringLiteral("Box %1 has no integer key left to add under").arg(name_));
    auto putting = put(BoxKey(next), std::move(value));
    co_await std::move(putting);
    co_return quint32(next);
}

QCoro::Task<> Box::remove(BoxKey key) {
    QList<BoxKey> keys;
    keys.push_back(std::move(key));
    auto removing = removeAll(std::move(keys));
    co_await std::move(removing);
}

QCoro::Task<> Box::removeAll(QList<BoxKey> keys) {
    ensureOpen();
    std::set<BoxKey> present;
    for (BoxKey& k : keys)
        if (entries_.count(k)) present.insert(std::move(k));
    if (present.empty()) co_return;
    Op& op = writeOp();
    for (const BoxKey& k : present) change(op, k, Entry{}, true);
    auto done = op.done;
    flushIfQuitting();
    auto waiting = wait(done);
    co_await std::move(waiting);
}

QCoro::Task<qsizetype> Box::clear() {
    ensureOpen();
    const qsizetype removed = qsizetype(entries_.size());
    Op op;
    op.kind = Kind::Clear;
    op.cleared = std::move(entries_);
    entries_.clear();
    const auto done = enqueue(std::move(op));
    // Forgotten with the entries; restored only if the clear fails.
    highestIntKey_.reset();
    flushIfQuitting();
    auto waiting = wait(done);
    co_await std::move(waiting);
    co_return removed;
}

QCoro::Task<> Box::compact() {
    ensureOpen();
    Op op;
    op.kind = Kind::Compact;
    auto done = enqueue(std::move(op));
    flushIfQuitting();
    auto waiting = wait(done);
    co_await std::move(waiting);
}

QCoro::Task<> Box::end(Kind kind, bool reportFailure) {
    open_ = false;
    entries_.clear();
    Op op;
    op.kind = kind;
    const auto done = enqueue(std::move(op));
    BoxStore* store = store_;
    flushIfQuitting();
    DoneAwaiter awaiter{done};
    co_await awaiter;
    if (store && store_ == store) store->forget(this);
    if (reportFailure && done->error) std::rethrow_exception(done->error);
}

QCoro::Task<> Box::close() {
    if (!open_) co_return;
    co_await end(Kind::Close, false);  // a failed close leaves nothing to do
}

QCoro::Task<> Box::deleteFromDisk() {
    if (open_) {
        co_await end(Kind::Delete, true);
        co_return;
    }
    if (!store_) co_return;
    co_await store_->deleteBoxFromDisk(name_);
}

}  // namespace storage

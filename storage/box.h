#pragma once
// One open box: a persistent map from keys to values, kept whole in memory
// and backed by an append-only data file.
//
// The memory side lives on the loop thread and changes at once, so reads
// always see the latest write. Everything that touches the file (encoding,
// appending, compaction, clear, close) runs on the box's own worker, one
// operation at a time in the order they were requested, over values that
// never change once handed over. Writes that queue up while the worker is busy
// are carried out together, each key only in its latest state. A write's task
// ends when its bytes are in the file (or fails, and then memory is as it
// was before it). Destroying the box, or its store, carries out what is still
// pending first.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "storage/box_file.h"
#include "storage/box_value.h"
#include "storage/type_adapter.h"

class QObject;
class QThreadPool;

namespace storage {

class BoxStore;

class Box {
public:
    static constexpr int kCompactionStaleFrames = BoxFile::kCompactionStaleFrames;
    static constexpr double kCompactionRatio = BoxFile::kCompactionRatio;
    static constexpr qsizetype kCompactionBufferSize = BoxFile::kCompactionBufferSize;

    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return name_; }
    bool isOpen() const { return open_; }

    // Memory only; all fail once the box is closed.
    qsizetype length() const;
    bool isEmpty() const { return length() == 0; }
    bool containsKey(const BoxKey& key) const;
    QList<BoxKey> keys() const;  // integer keys ascending, then text keys
    std::optional<BoxValue> get(const BoxKey& key) const;
    // The value under the first key, whatever it is.
    std::optional<BoxValue> first() const;
    // Hands the value under `key` to `use` on a worker thread, built or
    // decoded there; false when there is none. `use` may throw.
    QCoro::Task<bool> readOffLoop(BoxKey key, std::function<void(const BoxValue&)> use) const;
    // Keeps the value under `key`, when it is still the one read from the
    // file, as `build` makes it instead of as its bytes: for a caller that
    // holds the value in a form of its own anyway. `build` must make the same
    // value. Nothing is written.
    void keepAs(const BoxKey& key, std::function<BoxValue()> build);

    QCoro::Task<> put(BoxKey key, BoxValue value);
    // The value is made by `build` on the worker when it is written (on the
    // loop only when read before that); `build` must only read data that no
    // one changes any more.
    QCoro::Task<> putBuilt(BoxKey key, std::function<BoxValue()> build);
    QCoro::Task<> putAll(QList<std::pair<BoxKey, BoxValue>> entries);
    // Stores under one more than the highest integer key seen; returns that key.
    QCoro::Task<quint32> add(BoxValue value);
    // Writes nothing for a key that is not present.
    QCoro::Task<> remove(BoxKey key);
    QCoro::Task<> removeAll(QList<BoxKey> keys);
    // Returns how many entries were removed.
    QCoro::Task<qsizetype> clear();
    QCoro::Task<> compact();
    QCoro::Task<> close();
    QCoro::Task<> deleteFromDisk();

    // Waits until every file operation asked for so far has been carried out.
    QCoro::Task<> idle() const;
    // Carries out every pending file operation before returning (used when
    // the program ends, when no event brings the worker's results back).
    void flush();

    // Figures for tests and tools, as of the last operation carried out.
    int staleFrames() const { return figures_.staleFrames; }
    qint64 fileLength() const { return figures_.fileLength; }
    QString dataPath() const;

private:
    friend class BoxStore;

    struct Entry {
        mutable std::optional<BoxValue> value;  // built on first read
        mutable BoxFile::Raw raw;
        BoxFile::Builder builder;
    };
    // Shared by the callers waiting for one file operation.
    struct Done {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct DoneAwaiter {
        std::shared_ptr<Done> d;
        bool await_ready() const noexcept { return d->done; }
        void await_suspend(std::coroutine_handle<> h) { d->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    enum class Kind { Write, Clear, Compact, Close, Delete };
    struct Op {
        Kind kind = Kind::Write;
        std::vector<BoxFile::Change> changes;
        std::map<BoxKey, size_t> at;                    // where each key's change is
        std::map<BoxKey, std::optional<Entry>> before;  // memory before the operation
        std::optional<quint32> highestBefore;
        std::map<BoxKey, Entry> cleared;                // what a clear took from memory
        std::shared_ptr<Done> done = std::make_shared<Done>();
    };
    struct Outcome;

    Box(BoxStore& store, QString name, QString directory, std::shared_ptr<BoxFile> file, BoxFile::Loaded loaded);
    void ensureOpen() const;
    const BoxValue& valueOf(const Entry& e) const;
    static BoxValue valueOffLoop(const Entry& e, const AdapterRegistry& adapters);

    // The write operation new changes join: the last one queued, unless the
    // worker has it already.
    Op& writeOp();
    void change(Op& op, BoxKey key, Entry entry, bool deletion);
    std::shared_ptr<Done> enqueue(Op op);
    // Closes or deletes the file after what is queued, failing with it when asked.
    QCoro::Task<> end(Kind kind, bool reportFailure);
    // Once the program is about to end, an operation is carried out at once.
    void flushIfQuitting();
    void startNext();
    void finished(quint64 job);
    void undo(Op& op);
    static QCoro::Task<> wait(std::shared_ptr<Done> done);

    BoxStore* store_;
    QString name_;  // lower-cased
    QString directory_;
    const AdapterRegistry& adapters_;
    bool open_ = true;
    bool destroying_ = false;
    std::map<BoxKey, Entry> entries_;
    std::optional<quint32> highestIntKey_;

    std::shared_ptr<BoxFile> file_;
    std::deque<Op> queue_;  // the front one is with the worker while running_
    bool running_ = false;
    quint64 job_ = 0;
    std::shared_ptr<Outcome> outcome_;
    BoxFile::Figures figures_;
    std::unique_ptr<QThreadPool> worker_;
    std::unique_ptr<QObject> receiver_;  // where the worker's results arrive
};

}  // namespace storage

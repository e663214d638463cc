#pragma once
// One open box: a persistent map from keys to values, kept whole in memory
// and backed by an append-only data file.
//
// Order of file operations: every operation that touches the file (writes,
// compaction, clear, close) runs to completion on the loop thread inside the
// call that requested it, before that call returns its task. So the file sees
// them one at a time, in the order they were requested; nothing can slip in
// between. Reads are answered from memory.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "storage/box_value.h"
#include "storage/type_adapter.h"

namespace storage {

class BoxStore;

class Box {
public:
    // Compaction runs when a write leaves more than this many stale frames...
    static constexpr int kCompactionStaleFrames = 60;
    // ...and more stale frames than this share of the live keys.
    static constexpr double kCompactionRatio = 0.15;
    static constexpr qsizetype kCompactionBufferSize = 64000;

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

    QCoro::Task<> put(BoxKey key, BoxValue value);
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

    // Figures for tests and tools.
    int staleFrames() const { return stale_; }
    qint64 fileLength() const { return fileLength_; }
    QString dataPath() const;

private:
    friend class BoxStore;

    // Value bytes not built yet; shared with the buffer they were read into.
    struct Raw {
        std::shared_ptr<const QByteArray> buffer;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    struct Entry {
        mutable std::optional<BoxValue> value;  // built on first read
        mutable Raw raw;
        qint64 frameOffset = 0;
        quint32 frameLength = 0;
    };
    struct Undo;

    Box(BoxStore& store, QString name, QString directory);
    void openFiles();
    void load();
    void releaseFiles() noexcept;
    void ensureOpen() const;
    void ensureWritable() const;
    const BoxValue& valueOf(const Entry& e) const;

    // Writing: apply to memory, append one buffer, undo memory when that fails.
    struct Change {
        BoxKey key;
        std::optional<BoxValue> value;  // none: deletion
    };
    void write(QList<Change> changes);
    void applyValue(const BoxKey& key, Entry entry, Undo* undo);
    void applyDeletion(const BoxKey& key, Undo* undo);
    void appendToFile(const QByteArray& bytes);
    void compactNow();

    BoxStore* store_;
    QString name_;  // lower-cased
    QString directory_;
    const AdapterRegistry& adapters_;
    bool open_ = false;
    int dataFd_ = -1;
    int lockFd_ = -1;
    qint64 fileLength_ = 0;  // where the next frame goes
    QString broken_;         // why the file cannot be written any more
    std::map<BoxKey, Entry> entries_;
    int stale_ = 0;
    std::optional<quint32> highestIntKey_;
};

}  // namespace storage

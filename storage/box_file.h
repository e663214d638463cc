#pragma once
// The file side of one box: its data file, lock file and the frame of each
// live key. Only ever used by one thread at a time (the box's worker), so it
// needs no locks; the box hands it immutable values and takes back figures.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "storage/box_value.h"
#include "storage/type_adapter.h"

namespace storage {

class BoxFile {
public:
    // Compaction runs when a write leaves more than this many stale frames...
    static constexpr int kCompactionStaleFrames = 60;
    // ...and more stale frames than this share of the live keys.
    static constexpr double kCompactionRatio = 0.15;
    // It also runs when the stale frames take more bytes than the live ones
    // (and more than one buffer), so that a box holds at most about twice its
    // live data whatever the number of keys.
    static constexpr qsizetype kCompactionBufferSize = 64000;

    // Value bytes not built yet; shared with the buffer they were read into.
    struct Raw {
        std::shared_ptr<const QByteArray> buffer;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    // A value made only when it is needed (on the worker when it is written).
    using Builder = std::shared_ptr<const std::function<BoxValue()>>;

    struct Change {
        BoxKey key;
        std::optional<BoxValue> value;  // neither value nor builder: deletion
        Builder builder;
        bool isDeletion() const { return !value && !builder; }
    };

    struct Figures {
        int staleFrames = 0;
        qint64 fileLength = 0;
    };

    struct Loaded {
        std::map<BoxKey, Raw> values;
        std::optional<quint32> highestIntKey;
    };

    BoxFile(QString name, QString directory, const AdapterRegistry& adapters);
    ~BoxFile();
    BoxFile(const BoxFile&) = delete;
    BoxFile& operator=(const BoxFile&) = delete;

    // Takes the lock, repairs a damaged tail, reads the whole file.
    Loaded open();
    // Encodes, appends with one write, then compacts when the rules say so.
    // A failure leaves the file as it was.
    void write(const std::vector<Change>& changes);
    void clear();
    void compact();
    void close() noexcept;
    // Deletes the files, the lock held until they are gone.
    void deleteFiles();

    Figures figures() const { return {stale_, fileLength_}; }
    QString dataPath() const;

private:
    struct Frame {
        qint64 offset = 0;
        quint32 length = 0;
    };

    void openFiles();
    Loaded load();
    std::shared_ptr<const QByteArray> readFile(qsizetype length) const;
    // Puts the synced compaction file in the data file's place and reopens it.
    void replaceDataFile();
    void appendToFile(const QByteArray& bytes);
    void compactNow();
    void ensureWritable() const;

    QString name_;
    QString directory_;
    const AdapterRegistry& adapters_;
    int dataFd_ = -1;
    int lockFd_ = -1;
    qint64 fileLength_ = 0;  // where the next frame goes
    qint64 liveBytes_ = 0;   // the frames of the live keys
    QString broken_;         // why the file cannot be written any more
    std::map<BoxKey, Frame> frames_;
    int stale_ = 0;
    // The data file as mapped at the open, while raw values still use it.
    std::weak_ptr<const QByteArray> mapping_;
};

}  // namespace storage

#pragma once
// The box store: where the boxes live, which are open, and the registry of
// type adapters.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <coroutine>
#include <memory>
#include <vector>

#include "storage/box.h"
#include "storage/type_adapter.h"

namespace storage {

class BoxStore {
public:
    static constexpr const char* kDataExtension = ".box";
    static constexpr const char* kCompactionExtension = ".boxc";
    static constexpr const char* kLockExtension = ".lock";
    static constexpr const char* kDamagedSuffix = ".damaged";

    BoxStore() = default;
    ~BoxStore();  // closes the boxes still open, after carrying out what they have pending
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    // The one store of the process.
    static BoxStore& instance();

    // Points the store at a directory (a trailing "/" dropped), creating it
    // with its parents when missing.
    void init(const QString& directory);
    bool isInitialized() const { return !directory_.isEmpty(); }
    const QString& directory() const { return directory_; }

    AdapterRegistry& adapters() { return adapters_; }
    const AdapterRegistry& adapters() const { return adapters_; }
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter) { adapters_.registerAdapter(std::move(adapter)); }
    bool isAdapterRegistered(int typeId) const { return adapters_.isRegistered(typeId); }

    // Opens a box by name (lower-cased); an open box is handed out again.
    // Fails when another process has it open or its file is damaged inside a
    // frame (a damaged tail is cut off instead).
    QCoro::Task<std::shared_ptr<Box>> openBox(QString name);
    bool isBoxOpen(const QString& name) const;
    // Whether the box has a data file with anything in it, without opening it.
    bool holdsData(const QString& name) const;
    // Starts opening a box on a worker without anyone waiting for it; the
    // next openBox of the name takes the result over. A failure is left for
    // that openBox to meet again. The adapters its records need must be
    // registered already.
    void prepareBox(const QString& name);
    // Carries out every pending file operation of the open boxes before returning.
    void flushAll();
    // Flushes and closes every open box (the program's end).
    void closeAll();
    // Closes the box if it is open here, then deletes its files. Fails when
    // another process has it open.
    QCoro::Task<> deleteBoxFromDisk(QString name);

    // Moves the data file of a box that cannot be opened out of the way, to
    // the data file's name plus kDamagedSuffix (replacing an older one), so
    // that the next open starts it empty. Returns the new path, or an empty
    // text when there was no data file. Fails when another process has the
    // box open; the box must not be open here.
    QCoro::Task<QString> setDamagedBoxAside(QString name);

    // A box name as its files use it; fails for names that are not a plain file name.
    static QString fileBaseName(const QString& name);

private:
    friend class Box;
    static QThreadPool& openers();
    QCoro::Task<> startOpening(QString base);
    void forget(const Box* box);
    void requireDirectory() const;

    QString directory_;
    AdapterRegistry adapters_;
    QHash<QString, std::shared_ptr<Box>> open_;
    struct Opening {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct OpeningAwaiter {
        std::shared_ptr<Opening> o;
        bool await_ready() const noexcept { return o->done; }
        void await_suspend(std::coroutine_handle<> h) { o->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    QHash<QString, std::shared_ptr<Opening>> opening_;
    // Set when the program is about to end: from then on every file
    // operation is carried out before the call that asks for it returns.
    bool quitting_ = false;
    std::unique_ptr<QObject> quitWatch_;
};

}  // namespace storage

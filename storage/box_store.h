#pragma once
// The box store: where the boxes live, which are open, and the registry of
// type adapters.

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <memory>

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
    void forget(const Box* box);
    void requireDirectory() const;

    QString directory_;
    AdapterRegistry adapters_;
    QHash<QString, std::shared_ptr<Box>> open_;
    QHash<QString, QFuture<void>> opening_;
};

}  // namespace storage

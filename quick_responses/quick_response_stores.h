#pragma once
// The local cache of the quick responses: one box per store, one entry per
// operator (the cache key), the whole list as the entry's value. The lists
// become box values, bytes and file writes on the box's worker; a read is
// decoded on a worker too. The window's thread only hands lists over.

#include <QPromise>
#include <QString>
#include <initializer_list>
#include <memory>

#include "app/interfaces/quick_responses.h"
#include "quick_responses/flat_responses.h"
#include "quick_responses/records.h"

namespace storage {
class Box;
class BoxStore;
}  // namespace storage

namespace qr {

// What both stores are; `Record` is the element of the stored list,
// `Interface` the store's interface.
template <class Record, class Interface>
class ListBoxStore : public Interface {
public:
    ListBoxStore(storage::BoxStore& store, QString boxName, QString logName, std::initializer_list<int> adapterIds);
    ~ListBoxStore() override;

    // A box that cannot be opened for damage is set aside (see
    // BoxStore::setDamagedBoxAside) and opened afresh, empty. Without an
    // init the box is opened by the first operation that needs it.
    QCoro::Task<> init() override;
    QCoro::Task<> write(qint64 key, QList<Record> list) override;
    QCoro::Task<std::optional<QList<Record>>> read(qint64 key) override;
    // An I/O failure of the box is logged and swallowed; any other failure propagates.
    QCoro::Task<> clear(qint64 key) override;

    storage::Box* box() const { return box_.get(); }
    // Waits until every operation asked for so far has reached the file.
    QCoro::Task<> idle();

protected:
    // The box, opened first when nothing has opened it yet.
    QCoro::Task<std::shared_ptr<storage::Box>> openedBox();
    // One opening: a damaged box is set aside and opened afresh.
    QCoro::Task<std::shared_ptr<storage::Box>> openOrSetAside();
    // read, with `onWorker` run on the list where it was decoded.
    QCoro::Task<std::optional<QList<Record>>> readList(qint64 key, std::function<void(const QList<Record>&)> onWorker);

    storage::BoxStore& store_;
    QString boxName_;
    QString logName_;
    QList<int> adapterIds_;
    std::shared_ptr<storage::Box> box_;
    std::shared_ptr<QPromise<void>> opening_;  // while the box opens
};

// The lists, each with all its responses flat in children.
class QuickResponsesTreeStore : public ListBoxStore<QuickResponseCategoryData, app::IQuickResponsesTreeStore> {
public:
    static constexpr const char* kBoxName = "assistant_quick_responses_tree_box";
    explicit QuickResponsesTreeStore(storage::BoxStore& store);
    QuickResponsesTreeStore();  // on the process's box store

    QCoro::Task<std::optional<QList<QuickResponseCategoryData>>> readThen(qint64 key, ListsWork onWorker) override {
        return readList(key, std::move(onWorker));
    }
};

// The flat list that search runs on, each response with its path.
class QuickResponseStore : public ListBoxStore<QuickResponseDetailedData, app::IQuickResponseStore> {
public:
    static constexpr const char* kBoxName = "assistant_quick_response_box";
    explicit QuickResponseStore(storage::BoxStore& store);
    QuickResponseStore();  // on the process's box store

    // The pieces are joined into one box value on the box's worker.
    QCoro::Task<> writeFlat(qint64 key, std::shared_ptr<const FlatResponses> responses) override;
};

}  // namespace qr

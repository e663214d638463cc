#pragma once
// The local cache of the quick responses: one box per store, one entry per
// operator (the cache key), the whole list as the entry's value.

#include <QString>
#include <initializer_list>
#include <memory>

#include "app/interfaces/quick_responses.h"
#include "quick_responses/records.h"

namespace storage {
class Box;
class BoxStore;
}  // namespace storage

namespace qr {

// What both stores share; `Record` is the element of the stored list.
template <class Record>
class ListBoxStore {
public:
    ListBoxStore(storage::BoxStore& store, QString boxName, QString logName, std::initializer_list<int> adapterIds);
    ~ListBoxStore();

    QCoro::Task<> init();
    QCoro::Task<> write(qint64 key, QList<Record> list);
    QCoro::Task<std::optional<QList<Record>>> read(qint64 key);
    // An I/O failure of the box is logged and swallowed; any other failure propagates.
    QCoro::Task<> clear(qint64 key);

    storage::Box* box() const { return box_.get(); }

private:
    storage::Box& requireBox() const;

    storage::BoxStore& store_;
    QString boxName_;
    QString logName_;
    QList<int> adapterIds_;
    std::shared_ptr<storage::Box> box_;
};

// The lists, each with all its responses flat in children.
class QuickResponsesTreeStore : public app::IQuickResponsesTreeStore {
public:
    static constexpr const char* kBoxName = "assistant_quick_responses_tree_box";
    explicit QuickResponsesTreeStore(storage::BoxStore& store);
    QuickResponsesTreeStore();  // on the process's box store

    QCoro::Task<> init() override { return impl_.init(); }
    QCoro::Task<> write(qint64 key, QList<QuickResponseCategoryData> lists) override {
        return impl_.write(key, std::move(lists));
    }
    QCoro::Task<std::optional<QList<QuickResponseCategoryData>>> read(qint64 key) override { return impl_.read(key); }
    QCoro::Task<> clear(qint64 key) override { return impl_.clear(key); }
    storage::Box* box() const { return impl_.box(); }

private:
    ListBoxStore<QuickResponseCategoryData> impl_;
};

// The flat list that search runs on, each response with its path.
class QuickResponseStore : public app::IQuickResponseStore {
public:
    static constexpr const char* kBoxName = "assistant_quick_response_box";
    explicit QuickResponseStore(storage::BoxStore& store);
    QuickResponseStore();  // on the process's box store

    QCoro::Task<> init() override { return impl_.init(); }
    QCoro::Task<> write(qint64 key, QList<QuickResponseDetailedData> responses) override {
        return impl_.write(key, std::move(responses));
    }
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> read(qint64 key) override { return impl_.read(key); }
    QCoro::Task<> clear(qint64 key) override { return impl_.clear(key); }
    storage::Box* box() const { return impl_.box(); }

private:
    ListBoxStore<QuickResponseDetailedData> impl_;
};

}  // namespace qr

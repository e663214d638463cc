#include "quick_responses/quick_response_stores.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include "app/log.h"
#include "core/errors.h"
#include "quick_responses/box_adapters.h"
#include "storage/box.h"
#include "storage/box_store.h"

namespace qr {

namespace {

QList<QuickResponseCategoryData> listFromBox(const storage::BoxValue& v, const QuickResponseCategoryData*) {
    return categoryListFromBox(v);
}
QList<QuickResponseDetailedData> listFromBox(const storage::BoxValue& v, const QuickResponseDetailedData*) {
    return detailedListFromBox(v);
}

}  // namespace

template <class Record, class Interface>
ListBoxStore<Record, Interface>::ListBoxStore(storage::BoxStore& store, QString boxName, QString logName,
                                   std::initializer_list<int> adapterIds)
    : store_(store), boxName_(std::move(boxName)), logName_(std::move(logName)), adapterIds_(adapterIds) {}

template <class Record, class Interface>
ListBoxStore<Record, Interface>::~ListBoxStore() = default;

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::idle() {
    while (const auto opening = opening_) co_await opening->future();
    if (const auto box = box_) co_await box->idle();
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::init() {
    (void)co_await openedBox();
}

template <class Record, class Interface>
QCoro::Task<std::shared_ptr<storage::Box>> ListBoxStore<Record, Interface>::openedBox() {
    while (!box_) {
        // Operations that come while the box opens wait for that opening:
        // a damaged box is set aside once.
        if (const auto opening = opening_) {
            co_await opening->future();
            continue;
        }
        const auto opening = std::make_shared<QPromise<void>>();
        opening->start();
        opening_ = opening;
        std::exception_ptr failure;
        try {
            box_ = co_await openOrSetAside();
        } catch (...) {
            failure = std::current_exception();
        }
        opening_.reset();
        opening->finish();
        if (failure) std::rethrow_exception(failure);
    }
    co_return std::shared_ptr<storage::Box>(box_);  // a copy: a member co_returned is moved from
}

template <class Record, class Interface>
QCoro::Task<std::shared_ptr<storage::Box>> ListBoxStore<Record, Interface>::openOrSetAside() {
    for (const int id : adapterIds_) registerMissingAdapters(store_.adapters(), {id});
    // The cache only holds what the service can send again: a damaged box is
    // moved out of the way instead of stopping the start. Other failures (the
    // box held by another process, no access to the folder) still stop it.
    QString damage;
    std::shared_ptr<storage::Box> opened;
    try {
        opened = co_await store_.openBox(boxName_);
    } catch (const core::DecodeError& e) {
        damage = e.text();
    }
    if (opened) co_return opened;
    const QString aside = co_await store_.setDamagedBoxAside(boxName_);
    app::printToLog(QStringLiteral("%1: %2 could not be opened (%3); moved to %4, starting with an empty cache")
                        .arg(logName_, boxName_, damage, aside.isEmpty() ? QStringLiteral("nowhere") : aside));
    co_return co_await store_.openBox(boxName_);
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::write(qint64 key, QList<Record> list) {
    // The list is shared, not copied: the caller's next change copies it for itself.
    const auto box = co_await openedBox();
    storage::BoxKey boxKey(key);
    std::function<storage::BoxValue()> build = [list = std::move(list)] { return toBoxValue(list); };
    co_await box->putBuilt(std::move(boxKey), std::move(build));
}

template <class Record, class Interface>
QCoro::Task<std::optional<QList<Record>>> ListBoxStore<Record, Interface>::read(qint64 key) {
    return readList(key, nullptr);
}

template <class Record, class Interface>
QCoro::Task<std::optional<QList<Record>>> ListBoxStore<Record, Interface>::readList(
    qint64 key, std::function<void(const QList<Record>&)> onWorker) {
    const auto box = co_await openedBox();
    // Decoding ten thousand records is for a worker; memory already holds every write asked for.
    auto out = std::make_shared<QList<Record>>();
    storage::BoxKey boxKey(key);
    std::function<void(const storage::BoxValue&)> use = [out, onWorker = std::move(onWorker)](const storage::BoxValue& v) {
        *out = listFromBox(v, static_cast<const Record*>(nullptr));
        if (onWorker) onWorker(std::as_const(*out));
    };
    storage::BoxKey readKey = boxKey;
    const bool found = co_await box->readOffLoop(std::move(readKey), std::move(use));
    if (!found) co_return std::nullopt;
    QList<Record> list = std::move(*out);
    // The caller keeps the list: the box lets go of the file's bytes and
    // shares the list instead, as long as the caller does not change it.
    if (box->isOpen()) box->keepAs(boxKey, [list] { return toBoxValue(list); });
    co_return list;
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::clear(qint64 key) {
    const auto box = co_await openedBox();
    const QString logName = logName_, boxName = boxName_;
    storage::BoxKey boxKey(key);
    bool failed = !box->isOpen();
    try {
        if (!failed) co_await box->remove(std::move(boxKey));
    } catch (const core::TextError&) {
        // The box reports I/O failures, and a box closed under it, as text errors.
        failed = true;
    }
    if (failed) app::printToLog(QStringLiteral("%1: %2 clear filed. Box is not initd.").arg(logName, boxName));
}

template class ListBoxStore<QuickResponseCategoryData, app::IQuickResponsesTreeStore>;
template class ListBoxStore<QuickResponseDetailedData, app::IQuickResponseStore>;

QuickResponsesTreeStore::QuickResponsesTreeStore(storage::BoxStore& store)
    : ListBoxStore(store, QString::fromLatin1(kBoxName), QStringLiteral("QuickResponsesTreeBox"),
            {QuickResponsesTreeDataAdapter::kTypeId, QuickResponseDetailedDataAdapter::kTypeId,
             ParentDataAdapter::kTypeId}) {}

QuickResponsesTreeStore::QuickResponsesTreeStore() : QuickResponsesTreeStore(storage::BoxStore::instance()) {}

QuickResponseStore::QuickResponseStore(storage::BoxStore& store)
    : ListBoxStore(store, QString::fromLatin1(kBoxName), QStringLiteral("QuickResponseBox"),
            {QuickResponseDetailedDataAdapter::kTypeId, ParentDataAdapter::kTypeId}) {}

QuickResponseStore::QuickResponseStore() : QuickResponseStore(storage::BoxStore::instance()) {}

QCoro::Task<> QuickResponseStore::writeFlat(qint64 key, std::shared_ptr<const FlatResponses> responses) {
    const auto box = co_await this->openedBox();
    storage::BoxKey boxKey(key);
    std::function<storage::BoxValue()> build = [responses = std::move(responses)] { return toBoxValue(*responses); };
    co_await box->putBuilt(std::move(boxKey), std::move(build));
}

}  // namespace qr

#include "quick_responses/quick_response_stores.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "app/log.h"
#include "core/errors.h"
#include "quick_responses/box_adapters.h"
#include "storage/box.h"
#include "storage/box_store.h"

namespace qr {

namespace {

// Set once the event loop has ended: from then on a write converts on the
// spot, since no event would bring the worker's result back.
bool& quitting() {
    static bool flag = false;
    return flag;
}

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
    : store_(store), boxName_(std::move(boxName)), logName_(std::move(logName)), adapterIds_(adapterIds),
      worker_(std::make_shared<QThreadPool>()) {
    worker_->setMaxThreadCount(1);
    // What is under way when the program ends is written before it ends.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, worker_.get(), [turns = turns_] {
            quitting() = true;
            QElapsedTimer waited;
            waited.start();
            while (turns->busy && waited.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(1);
            }
        });
}

template <class Record, class Interface>
ListBoxStore<Record, Interface>::~ListBoxStore() {
    worker_->waitForDone();
}

template <class Record, class Interface>
ListBoxStore<Record, Interface>::TurnRelease::~TurnRelease() {
    if (turns.waiting.empty()) {
        turns.busy = false;
        return;
    }
    const auto next = turns.waiting.front();
    turns.waiting.pop_front();
    next.resume();
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::idle() {
    const auto turns = turns_;
    co_await TurnAwaiter{*turns};
    TurnRelease release{*turns};
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::init() {
    for (const int id : adapterIds_) registerMissingAdapters(store_.adapters(), {id});
    // The cache only holds what the service can send again: a damaged box is
    // moved out of the way instead of stopping the start. Other failures (the
    // box held by another process, no access to the folder) still stop it.
    QString damage;
    try {
        box_ = co_await store_.openBox(boxName_);
        co_return;
    } catch (const core::DecodeError& e) {
        damage = e.text();
    }
    const QString aside = co_await store_.setDamagedBoxAside(boxName_);
    app::printToLog(QStringLiteral("%1: %2 could not be opened (%3); moved to %4, starting with an empty cache")
                        .arg(logName_, boxName_, damage, aside.isEmpty() ? QStringLiteral("nowhere") : aside));
    box_ = co_await store_.openBox(boxName_);
}

template <class Record, class Interface>
storage::Box& ListBoxStore<Record, Interface>::requireBox() const {
    if (!box_) throw core::TextError(QStringLiteral("%1 is used before its init").arg(boxName_));
    return *box_;
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::write(qint64 key, QList<Record> list) {
    requireBox();
    // Not kept alive past its store: a box outliving its box store would close into nothing.
    const std::weak_ptr<storage::Box> box = box_;
    // Nothing of the store itself is touched after waiting: it may be gone by then.
    const auto turns = turns_;
    const auto worker = worker_;
    co_await TurnAwaiter{*turns};
    TurnRelease release{*turns};
    // Turning ten thousand records into box values takes tens of
    // milliseconds: not on the window's thread.
    storage::BoxValue value;
    if (quitting()) {
        value = toBoxValue(list);
    } else {
        QFuture<storage::BoxValue> converted =
            QtConcurrent::run(worker.get(), [list = std::move(list)] { return toBoxValue(list); });
        value = co_await converted;
    }
    const auto open = box.lock();
    if (!open) co_return;
    storage::BoxKey boxKey(key);
    co_await open->put(std::move(boxKey), std::move(value));
}

template <class Record, class Interface>
QCoro::Task<std::optional<QList<Record>>> ListBoxStore<Record, Interface>::read(qint64 key) {
    requireBox();
    const std::weak_ptr<storage::Box> box = box_;
    // Writes asked for before are read back.
    co_await idle();
    const auto open = box.lock();
    if (!open) co_return std::nullopt;
    const auto value = open->get(storage::BoxKey(key));
    if (!value) co_return std::nullopt;
    co_return listFromBox(*value, static_cast<const Record*>(nullptr));
}

template <class Record, class Interface>
QCoro::Task<> ListBoxStore<Record, Interface>::clear(qint64 key) {
    requireBox();
    const std::weak_ptr<storage::Box> box = box_;
    const QString logName = logName_, boxName = boxName_;
    const auto turns = turns_;
    co_await TurnAwaiter{*turns};
    TurnRelease release{*turns};
    const auto open = box.lock();
    storage::BoxKey boxKey(key);
    bool failed = !open;
    try {
        if (open) co_await open->remove(std::move(boxKey));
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

}  // namespace qr

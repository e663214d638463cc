#include "quick_responses/machines.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include "app/async.h"
#include "app/log.h"
#include "app/ui_holders.h"
#include "core/errors.h"
#include "quick_responses/download_failure.h"

namespace qr {

QuickResponsesMachine::QuickResponsesMachine(std::shared_ptr<app::IQuickResponseRepository> repository,
                                             QObject* parent)
    : StateHolder(QuickResponsesIdleState{}, parent), repository_(std::move(repository)) {
    // Lower-case the texts when a new flat list is set, not per keystroke.
    listenerId_ = repository_->quickResponsesNotifier().addListener([this] {
        followResponses();
        if (!activeQuery_.isEmpty() && std::holds_alternative<QuickResponsesSearchState>(state()))
            app::spawn(refreshResults());
    });
    followResponses();
}

QuickResponsesMachine::~QuickResponsesMachine() {
    *alive_ = false;
    if (realtime_) realtime_->status().removeListener(realtimeListener_);
    repository_->quickResponsesNotifier().removeListener(listenerId_);
}

void QuickResponsesMachine::followRealtime(std::shared_ptr<app::IPusherService> realtime) {
    if (realtime_) realtime_->status().removeListener(realtimeListener_);
    realtime_ = std::move(realtime);
    if (!realtime_) return;
    subscriptionsSeen_ = realtime_->status().value().subscriptions;
    realtimeListener_ = realtime_->status().addListener([this] {
        const int subscriptions = realtime_->status().value().subscriptions;
        // The count starts again after a sign-out.
        const bool more = subscriptions > subscriptionsSeen_;
        subscriptionsSeen_ = subscriptions;
        if (more) add(QuickResponsesReconcileEvent{});
    });
}

void QuickResponsesMachine::followResponses() { index_.setInBackground(repository_->quickResponsesNotifier().value()); }

QCoro::Task<> QuickResponsesMachine::refreshResults() {
    if (std::exchange(refreshing_, true)) {
        refreshAgain_ = true;
        co_return;
    }
    const auto alive = alive_;
    do {
        refreshAgain_ = false;
        const int serial = searchSerial_;
        auto finding = index_.findLatest(activeQuery_);
        SearchResults results = co_await std::move(finding);
        if (!*alive) co_return;
        if (serial == searchSerial_ && !activeQuery_.isEmpty() &&
            std::holds_alternative<QuickResponsesSearchState>(state()))
            emitState(QuickResponsesSearchState{std::move(results)});
    } while (refreshAgain_);
    refreshing_ = false;
}

void QuickResponsesMachine::add(QuickResponsesEvent event) { app::spawn(handle(std::move(event))); }

QCoro::Task<> QuickResponsesMachine::handle(QuickResponsesEvent event) {
    if (std::holds_alternative<QuickResponsesInitialLoadingEvent>(event))
        co_await onInitialLoading();
    else if (const auto* search = std::get_if<QuickResponsesSearchEvent>(&event))
        co_await onSearch(search->query);
    else if (std::holds_alternative<QuickResponseUpdateEvent>(event))
        co_await onUpdate();
    else
        co_await onReconcile();
}

bool QuickResponsesMachine::hasData() const {
    const auto& lists = repository_->categoriesNotifier().value();
    return (lists && !lists->isEmpty()) || repository_->quickResponsesNotifier().value() || repository_->isInitialized();
}

QString QuickResponsesMachine::report(std::exception_ptr failure) {
    const QString sentence = describeDownloadFailure(failure);
    app::printToLog(QStringLiteral("Quick responses download failed: ") + core::describeError(failure));
    if (auto* errorLogs = app::errorLogsHolder()) errorLogs->save(sentence);
    return sentence;
}

QCoro::Task<> QuickResponsesMachine::onInitialLoading() {
    const auto alive = alive_;
    const auto repository = repository_;
    bool treeShown = false;
    if (!repository->isInitialized()) {
        app::printToLog(QStringLiteral("!!! ON INITIAL LOADING EVENT INIT PUSHER SUBSCRIBE"));
        app::printToLog(QStringLiteral("Initialize pusher"));
        app::printToLog(QStringLiteral("Initialize pusher listeners"));
        app::printToLog(QStringLiteral("Try to get cached data"));
        // The tree is shown as soon as its box is read; the flat list follows
        // on a worker, and a search waits for it (restoring_).
        QPromise<void> restoring;
        restoring_ = restoring.future();
        restoring.start();
        const int treeListener = repository->treeNotifier().addListener([this, alive, &treeShown] {
            if (!*alive || treeShown || repository_->treeNotifier().value()->categories.isEmpty()) return;
            treeShown = true;
            emitState(QuickResponsesTreeState{});
        });
        bool restored = false;
        std::exception_ptr failure;
        try {
            restored = co_await repository->initFromLocalStorage();
        } catch (...) {
            failure = std::current_exception();
        }
        restoring.finish();
        repository->treeNotifier().removeListener(treeListener);
        if (!*alive) co_return;
        // An unreadable cache is only a copy: download instead.
        if (failure) app::printToLog(QStringLiteral("Cached data cannot be read: ") + core::describeError(failure));
        if (!restored) {
            app::printToLog(QStringLiteral("Cached data doesn't exist, sync init quick responses service"));
            co_await downloadAll();
            co_return;
        }
        // Shown from the cache at once; what changed meanwhile comes in the background.
        add(QuickResponsesReconcileEvent{});
    }
    if (repository->isInitialized()) app::printToLog(QStringLiteral("Already initialized, showing tree view"));
    // Announced once: a search typed since must not be replaced by the tree.
    if (!treeShown) emitState(QuickResponsesTreeState{});
}

QCoro::Task<> QuickResponsesMachine::downloadAll() {
    const auto alive = alive_;
    const auto repository = repository_;
    const int generation = ++downloadGeneration_;
    // Built outside the co_await: g++ 12 destroys captures of a temporary there twice.
    app::IQuickResponseRepository::ProgressCallback onProgress = [this, alive, generation](const DownloadProgress& p) {
        if (*alive && generation == downloadGeneration_) emitState(QuickResponsesDownloadProgressState{p});
    };
    std::exception_ptr failure;
    try {
        co_await repository->init(std::move(onProgress));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    // A newer download has the screen now.
    if (generation != downloadGeneration_) co_return;
    if (failure) {
        if (isOvertaken(failure)) {
            app::printToLog(QStringLiteral("Quick responses download given up: ") + core::describeError(failure));
            co_return;
        }
        const QString sentence = report(failure);
        if (hasData()) {
            // The lists held stay: the operator keeps working and sees why they were not renewed.
            ++updateFailures_;
            updateFailure_.setValue(sentence);
            emitState(QuickResponsesTreeState{});
        } else {
            emitState(QuickResponsesFailureState{sentence});
        }
        co_return;
    }
    updateFailure_.setValue(QString());
    if (repository->isInitialized()) app::printToLog(QStringLiteral("Already initialized, showing tree view"));
    emitState(QuickResponsesTreeState{});
}

QCoro::Task<> QuickResponsesMachine::onReconcile() {
    const auto alive = alive_;
    const auto repository = repository_;
    // A first download that failed is tried again when the service is back.
    if (std::holds_alternative<QuickResponsesFailureState>(state())) {
        co_await downloadAll();
        co_return;
    }
    // Nothing shown yet: the initial loading downloads anyway.
    if (!hasData()) co_return;
    if (reconciling_) {
        reconcileAgain_ = true;
        co_return;
    }
    reconciling_ = true;
    do {
        reconcileAgain_ = false;
        const int failuresBefore = updateFailures_;
        std::exception_ptr failure;
        bool changed = false;
        try {
            changed = co_await repository->reconcile();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) co_return;
        if (!failure) {
            app::printToLog(changed ? QStringLiteral("Quick responses brought up to date with the service")
                                    : QStringLiteral("Quick responses are up to date with the service"));
            // An update that failed while this check ran keeps its note: the
            // check read the service before that failure.
            if (updateFailures_ == failuresBefore) updateFailure_.setValue(QString());
        } else if (!isOvertaken(failure)) {
            updateFailure_.setValue(report(failure));
        }
    } while (reconcileAgain_);
    reconciling_ = false;
}

QCoro::Task<> QuickResponsesMachine::onSearch(QString query) {
    const auto alive = alive_;
    app::printToLog(QStringLiteral("Search event - '") + query + QStringLiteral("'..."));
    activeQuery_ = query;
    ++searchSerial_;
    if (query.isEmpty()) {
        emitState(QuickResponsesTreeState{});
        co_return;
    }
    SearchResults results = co_await search(query);
    if (!*alive) co_return;
    emitState(QuickResponsesSearchState{std::move(results)});
}

QCoro::Task<> QuickResponsesMachine::onUpdate() {
    // The lists and the cache stay until the new download has fully succeeded.
    emitState(QuickResponsesInitialLoadingState{});
    co_await downloadAll();
}

QCoro::Task<SearchResults> QuickResponsesMachine::search(QString query) {
    // Typed while the cache is read: the flat list is on its way.
    if (restoring_.isRunning()) {
        const auto alive = alive_;
        QFuture<void> restoring = restoring_;
        co_await restoring;
        if (!*alive) co_return SearchResults{};
    }
    // The listener keeps the index current; this covers a list set before it was added.
    followResponses();
    auto found = index_.findLatest(std::move(query));
    co_return co_await std::move(found);
}

void ShowItemMachine::add(const ItemsEvent& event) {
    if (const auto* show = std::get_if<ShowItemEvent>(&event)) {
        current_ = show->response;
        emitState(ShowItemQuickResponseState{show->response});
    } else if (std::holds_alternative<ShowItemEmptyEvent>(event)) {
        emitState(ShowItemEmptyState{});
    }
    // ShowItemSectionEvent changes nothing.
}

}  // namespace qr

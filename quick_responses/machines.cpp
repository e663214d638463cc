#include "quick_responses/machines.h"

#include "app/async.h"
#include "app/log.h"

namespace qr {

QuickResponsesMachine::QuickResponsesMachine(std::shared_ptr<app::IQuickResponseRepository> repository,
                                             QObject* parent)
    : StateHolder(QuickResponsesIdleState{}, parent), repository_(std::move(repository)) {
    // Lower-case the texts when a new flat list is set, not per keystroke.
    listenerId_ = repository_->quickResponsesNotifier().addListener([this] { followResponses(); });
    followResponses();
}

QuickResponsesMachine::~QuickResponsesMachine() {
    *alive_ = false;
    repository_->quickResponsesNotifier().removeListener(listenerId_);
}

void QuickResponsesMachine::followResponses() { index_.set(repository_->quickResponsesNotifier().value()); }

void QuickResponsesMachine::add(QuickResponsesEvent event) { app::spawn(handle(std::move(event))); }

QCoro::Task<> QuickResponsesMachine::handle(QuickResponsesEvent event) {
    if (std::holds_alternative<QuickResponsesInitialLoadingEvent>(event))
        co_await onInitialLoading();
    else if (const auto* search = std::get_if<QuickResponsesSearchEvent>(&event))
        co_await onSearch(search->query);
    else
        co_await onUpdate();
}

QCoro::Task<> QuickResponsesMachine::onInitialLoading() {
    const auto alive = alive_;
    const auto repository = repository_;
    if (!repository->isInitialized()) {
        app::printToLog(QStringLiteral("!!! ON INITIAL LOADING EVENT INIT PUSHER SUBSCRIBE"));
        app::printToLog(QStringLiteral("Initialize pusher"));
        app::printToLog(QStringLiteral("Initialize pusher listeners"));
        app::printToLog(QStringLiteral("Try to get cached data"));
        const bool restored = co_await repository->initFromLocalStorage();
        if (!*alive) co_return;
        if (!restored) {
            app::printToLog(QStringLiteral("Cached data doesn't exist, sync init quick responses service"));
            // Built outside the co_await: g++ 12 destroys captures of a temporary there twice.
            app::IQuickResponseRepository::ProgressCallback onProgress = [this, alive](const DownloadProgress& p) {
                if (*alive) emitState(QuickResponsesDownloadProgressState{p});
            };
            co_await repository->init(std::move(onProgress));
            if (!*alive) co_return;
        }
    }
    if (repository->isInitialized()) app::printToLog(QStringLiteral("Already initialized, showing tree view"));
    emitState(QuickResponsesTreeState{});
}

QCoro::Task<> QuickResponsesMachine::onSearch(QString query) {
    const auto alive = alive_;
    app::printToLog(QStringLiteral("Search event - '") + query + QStringLiteral("'..."));
    if (query.isEmpty()) {
        emitState(QuickResponsesTreeState{});
        co_return;
    }
    SearchResults results = co_await search(query);
    if (!*alive) co_return;
    emitState(QuickResponsesSearchState{std::move(results)});
}

QCoro::Task<> QuickResponsesMachine::onUpdate() {
    const auto alive = alive_;
    co_await repository_->clear(true);
    if (!*alive) co_return;
    emitState(QuickResponsesInitialLoadingState{});
    add(QuickResponsesInitialLoadingEvent{});
}

QCoro::Task<SearchResults> QuickResponsesMachine::search(QString query) {
    // The listener keeps the index current; this covers a list set before it was added.
    followResponses();
    co_return index_.find(query);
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

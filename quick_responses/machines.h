#pragma once
// The state holders between the quick-responses data and the screens.

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "app/interfaces/quick_responses.h"
#include "app/interfaces/realtime.h"
#include "core/notifier.h"
#include "core/state_holder.h"
#include "quick_responses/records.h"
#include "quick_responses/search_index.h"

namespace qr {

struct QuickResponsesInitialLoadingEvent {};
struct QuickResponsesSearchEvent {
    QString query;
};
struct QuickResponseUpdateEvent {};
// Bring the lists shown to the service's state in the background (after a
// start from the cache, after every realtime (re)subscription).
struct QuickResponsesReconcileEvent {};
using QuickResponsesEvent = std::variant<QuickResponsesInitialLoadingEvent, QuickResponsesSearchEvent,
                                         QuickResponseUpdateEvent, QuickResponsesReconcileEvent>;

struct QuickResponsesIdleState {};
struct QuickResponsesInitialLoadingState {};
struct QuickResponsesDownloadProgressState {
    DownloadProgress progress;
};
struct QuickResponsesTreeState {};
struct QuickResponsesSearchState {
    SearchResults results;
};
// A download failed and there is nothing to show instead: the splash says why
// and offers to try again.
struct QuickResponsesFailureState {
    QString message;
};
using QuickResponsesState = std::variant<QuickResponsesIdleState, QuickResponsesInitialLoadingState,
                                         QuickResponsesDownloadProgressState, QuickResponsesTreeState,
                                         QuickResponsesSearchState, QuickResponsesFailureState>;

// Decides between the cache and a download, passes the progress on, searches,
// and says whether the tree or the results are shown. Every state is
// announced, even one that looks like the current one.
class QuickResponsesMachine : public core::StateHolder<QuickResponsesState> {
public:
    explicit QuickResponsesMachine(std::shared_ptr<app::IQuickResponseRepository> repository,
                                   QObject* parent = nullptr);
    ~QuickResponsesMachine() override;

    // Handles the event as its own task, interleaved with those still running;
    // its failure goes to the application's error handler.
    void add(QuickResponsesEvent event);
    // The same handling, for callers that wait for it.
    QCoro::Task<> handle(QuickResponsesEvent event);

    QCoro::Task<SearchResults> search(QString query);

    // Catches up with the service after every (re)subscription of the channel:
    // events sent while it was not subscribed never arrive.
    void followRealtime(std::shared_ptr<app::IPusherService> realtime);

    // Why the last download of lists already shown failed; empty once one succeeds.
    core::Notifier<QString>& updateFailure() { return updateFailure_; }

private:
    QCoro::Task<> onInitialLoading();
    QCoro::Task<> onSearch(QString query);
    QCoro::Task<> onUpdate();
    QCoro::Task<> onReconcile();
    // The full download with progress on the splash; on failure the lists
    // held stay shown, or the splash says why when there are none.
    QCoro::Task<> downloadAll();
    bool hasData() const;
    // Logged, put into the error log, and the operator's sentence for it.
    static QString report(std::exception_ptr failure);
    void followResponses();
    // Results shown for a query follow changes to the responses under it, so
    // that what is copied out is what the service holds. One refresh at a
    // time; changes that come meanwhile are taken by one more.
    QCoro::Task<> refreshResults();

    std::shared_ptr<app::IQuickResponseRepository> repository_;
    SearchIndex index_;
    int listenerId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    core::Notifier<QString> updateFailure_;
    std::shared_ptr<app::IPusherService> realtime_;
    int realtimeListener_ = 0;
    int subscriptionsSeen_ = 0;
    // The newest full download (with progress); older ones give way.
    int downloadGeneration_ = 0;
    // Running while the cache is read: the tree may be shown before the flat
    // list a search needs is there.
    QFuture<void> restoring_;
    // The query in the search field, and a count of searches asked for: a
    // refresh that a newer search overtook shows nothing.
    QString activeQuery_;
    int searchSerial_ = 0;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    bool reconciling_ = false;
    bool reconcileAgain_ = false;
    // Failed updates reported so far: a check of the service that began
    // before one of them says nothing about it when it ends.
    int updateFailures_ = 0;
};

struct ShowItemEvent {
    QuickResponseDetailedData response;
};
struct ShowItemEmptyEvent {};
struct ShowItemSectionEvent {};
using ItemsEvent = std::variant<ShowItemEvent, ShowItemEmptyEvent, ShowItemSectionEvent>;

struct ShowItemEmptyState {};
struct ShowItemQuickResponseState {
    QuickResponseDetailedData response;
};
using ItemsState = std::variant<ShowItemEmptyState, ShowItemQuickResponseState>;

// Which single response the response pane shows.
class ShowItemMachine : public core::StateHolder<ItemsState> {
public:
    explicit ShowItemMachine(QObject* parent = nullptr) : StateHolder(ShowItemEmptyState{}, parent) {}

    void add(const ItemsEvent& event);
    // The last response it was asked to show.
    const std::optional<QuickResponseDetailedData>& currentQuickResponse() const { return current_; }

private:
    std::optional<QuickResponseDetailedData> current_;
};

// The download progress the splash screen shows. Unlike the machines it
// announces only a value that differs.
class ProgressHolder : public core::StateHolder<DownloadProgress> {
public:
    explicit ProgressHolder(QObject* parent = nullptr) : StateHolder(DownloadProgress{}, parent) {}

    void setProgress(const DownloadProgress& progress) {
        if (progress == state()) return;
        emitState(progress);
    }
    void clearProgress() { setProgress(DownloadProgress{}); }
};

}  // namespace qr

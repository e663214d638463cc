#pragma once
// The operator's quick responses in memory: the full download, the restore
// from the cache, the arranged tree, and the incremental changes that
// realtime events apply.

#include <QTimer>
#include <coroutine>
#include <deque>
#include <memory>

#include "app/interfaces/auth.h"
#include "app/interfaces/quick_responses.h"
#include "quick_responses/arrangement.h"
#include "quick_responses/quick_responses_source.h"
#include "quick_responses/records.h"

namespace qr {

class QuickResponseRepository : public app::IQuickResponseRepository {
public:
    // Without a source, the repository downloads through a REST client of its own.
    QuickResponseRepository(std::shared_ptr<app::IQuickResponsesTreeStore> treeStore,
                            std::shared_ptr<app::IQuickResponseStore> responseStore,
                            std::shared_ptr<app::IAuthorizationRepository> authorization,
                            std::shared_ptr<QuickResponsesSource> source = nullptr);
    ~QuickResponseRepository() override;

    QCoro::Task<> init(ProgressCallback progress) override;
    QCoro::Task<bool> reconcile() override;
    QCoro::Task<bool> initFromLocalStorage() override;
    // Reads and arranges the cached lists of `key` on workers. The restore
    // takes them when it is for that key with nothing changed or cleared since;
    // left unused, they are let go after kReadAheadKeptMs.
    void readAhead(qint64 key) override;
    static constexpr int kReadAheadKeptMs = 10000;
    // From this many responses without their paths or flat pieces, the flat
    // list a change needs is prepared on a worker (below it, a few milliseconds).
    static constexpr qsizetype kColdResponsesForWorker = 2048;
    QCoro::Task<> clear(bool isUpdate = false) override;
    void rebuildQuickResponseTree() override;
    void setRebuildDone() override { needRebuild_ = false; }
    QString getPathToQuickResp(const QList<QuickResponseCategoryData>& lists, qint64 responseId) override;

    void addCategory(const QuickResponseCategoryData& list) override;
    void editCategory(const QuickResponseCategoryData& list) override;
    void destroyCategory(qint64 listId) override;
    void addQuickResponse(qint64 listId, const QuickResponseDetailedData& response) override;
    void editQuickResponse(qint64 listId, const QuickResponseDetailedData& response) override;
    void destroyQuickResponse(qint64 listId, qint64 responseId) override;

    core::Notifier<Lists>& categoriesNotifier() override { return categoriesNotifier_; }
    core::Notifier<Tree>& treeNotifier() override { return treeNotifier_; }
    core::Notifier<Responses>& quickResponsesNotifier() override { return quickResponsesNotifier_; }
    bool isInitialized() const override { return isInitialized_; }
    bool needRebuild() const override { return needRebuild_; }

    int portionSize() const { return portionSize_; }
    void setPortionSize(int size) { portionSize_ = size > 0 ? size : 1; }
    // At most this many responses asked for at once (0: twice the portion
    // size). Answers that arrive together are taken in one turn of the
    // window's loop, so no more than the connections can carry.
    void setDetailsInFlight(int count) { detailsInFlight_ = count; }
    // How long after a download its lists are handed to the cache: long enough
    // for the screen that shows them to be made and painted before the
    // cache's workers take the processor (tests make it 0).
    void setWriteAfterDownload(int milliseconds) { writeAfterDownloadMs_ = milliseconds; }
    // How long the lists stay unchanged before the index is made ready for
    // changes on a worker (tests make it short).
    void setWarmAfterQuiet(int milliseconds) { warmTimer_.setInterval(milliseconds); }
    static constexpr int kWarmAfterQuietMs = 1000;
    // Whether a change now finds the index ready and publishes its flat list at once.
    bool readyForChanges() const { return !warming_ && index_.coldResponses(false) < kColdResponsesForWorker; }
    // Waits before the second, third, … try of a failed request (tests shorten them).
    void setRetryDelays(QList<int> milliseconds) { retryDelaysMs_ = std::move(milliseconds); }
    int sessionCounter() const { return sessionCounter_; }
    // The operator's cabinetUserId, or 0 without a current token.
    qint64 cacheKey() const;

    // Starts the cache writes of incremental changes that wait for the next
    // turn of the event loop (see afterCategoryDataChanged).
    void flushCacheWrites();
    void showTree(QuickResponseTreeData tree);

private:
    using MutableLists = std::shared_ptr<QList<QuickResponseCategoryData>>;

    // A realtime change seen while a download runs, replayed onto what it downloaded.
    struct Change {
        enum Kind { AddList, EditList, DestroyList, AddResponse, EditResponse, DestroyResponse } kind;
        qint64 listId = 0;
        QuickResponseCategoryData list;
        QuickResponseDetailedData response;
        quint64 sequence = 0;
    };

    void setCategories(MutableLists lists);
    // A full download made current; false when nothing differed from what is held.
    QCoro::Task<bool> synchronise(ProgressCallback progress);
    // Every list with all its responses, or a failure; touches nothing held.
    QCoro::Task<MutableLists> download(ProgressCallback progress, int session);
    // Makes a finished download current, keeping what did not change. False when nothing changed.
    QCoro::Task<bool> commit(MutableLists working, int session, qint64 key, quint64 changesFrom, quint64 serial);
    void journal(Change change);
    static void replay(QList<QuickResponseCategoryData>& lists, const Change& change);
    // Replays the journal's changes after `sequence` onto `lists`; the journal
    // is emptied once no download needs it.
    void replayChangesAfter(QList<QuickResponseCategoryData>& lists, quint64 sequence);
    // A request tried again after a quick failure of the service's side.
    template <class T>
    QCoro::Task<T> withRetries(std::function<QCoro::Task<T>()> request);
    // Index of the first list with this id, or -1.
    qsizetype findList(qint64 listId) const;
    void afterCategoryDataChanged();
    // The flat list of the current lists made, shown and handed to the cache.
    void publishFlat();
    // The index made ready for changes (every list's paths and flat pieces) on
    // a worker, then taken over; the flat list owed meanwhile is published then.
    QCoro::Task<> warmIndex();
    // After a restore or a download the index has no pieces of the kind a
    // change needs; they are made once the lists have been quiet a while, so
    // that the first change of the day costs what the later ones do.
    void warmWhenQuiet();
    // `lists` and `flat` go to the cache under `key` once `delayMs` has passed;
    // a change before then takes their place, and the two are written once.
    void scheduleCacheWrite(qint64 key, QList<QuickResponseCategoryData> lists, Responses flat, int delayMs);
    // Gives every response with this id in lists[at] the edited texts; false when there is none.
    bool applyResponseEdit(int at, const QuickResponseDetailedData& response);
    // The full records of one list's responses, their answers possibly still
    // unread, sequentially on "mac"/"ios", else in portions; any request that
    // still fails after its retries fails the download.
    QCoro::Task<> fetchDetails(qint64 listId, QList<QuickResponseDetailedData> responses,
                               std::function<void(const DetailedAnswer&)> processResponseDetails);
    static void reportFailure(std::exception_ptr error);

    struct PendingWrite {
        qint64 key;
        QList<QuickResponseCategoryData> lists;
        Responses flat;
    };

    std::shared_ptr<QuickResponsesSource> source_;
    std::shared_ptr<app::IQuickResponsesTreeStore> treeStore_;
    std::shared_ptr<app::IQuickResponseStore> responseStore_;
    std::shared_ptr<app::IAuthorizationRepository> authorization_;
    bool isInitialized_ = false;
    int portionSize_ = 100;
    int detailsInFlight_ = 0;
    int writeAfterDownloadMs_ = 500;
    bool needRebuild_ = false;
    // The lists the incremental changes patch in place; categoriesNotifier holds the same object.
    MutableLists categories_;
    core::Notifier<Lists> categoriesNotifier_;
    core::Notifier<Tree> treeNotifier_;
    core::Notifier<Responses> quickResponsesNotifier_{nullptr};
    int sessionCounter_ = 0;
    struct TreeAhead;
    std::shared_ptr<TreeAhead> treeAhead_;
    // Tree and flat list, reusing the work of lists a change did not touch.
    ListsIndex index_;
    // A change is shown in the tree but its flat list is still being prepared.
    bool flatOwed_ = false;
    bool warming_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<PendingWrite> pendingWrite_;
    QTimer writeTimer_;
    QTimer warmTimer_;
    QList<int> retryDelaysMs_{250, 1000};
    // The flat list shown was read from the cache, not derived from the lists.
    bool flatFromCache_ = false;
    int downloadsRunning_ = 0;
    // Downloads are numbered as they start; one that started before the last
    // committed one gives way instead of putting older data back.
    quint64 downloadSerial_ = 0;
    quint64 committedSerial_ = 0;
    // Commits run one at a time.
    bool committing_ = false;
    std::deque<std::coroutine_handle<>> commitWaiting_;
    struct CommitTurn {
        std::deque<std::coroutine_handle<>>& waiting;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    // Lets the next waiting commit go.
    struct CommitRelease {
        bool& committing;
        std::deque<std::coroutine_handle<>>& waiting;
        ~CommitRelease();
    };
    quint64 changeSequence_ = 0;
    QList<Change> journal_;
};

}  // namespace qr

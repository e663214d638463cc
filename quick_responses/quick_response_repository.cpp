#include "quick_responses/quick_response_repository.h"
#include "quick_responses/quick_response_stores.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>

#include "app/async.h"
#include "app/environment.h"
#include "app/memory.h"
#include "app/ui_holders.h"
#include "auth/auth_records.h"
#include "core/errors.h"
#include "core/first_paint.h"
#include "core/worker_priority.h"
#include "app/log.h"
#include "quick_responses/download_failure.h"
#include "quick_responses/request_batch.h"

namespace qr {

namespace {

// A failed request that took longer than this is not tried again.
constexpr qint64 kSlowFailureMs = 5000;

// What an edit event changes of a list, and of a response; the rest stays.
void takeEdit(QuickResponseCategoryData& list, const QuickResponseCategoryData& edit) {
    list.name = edit.name;
    list.sort = edit.sort;
}
void takeEdit(QuickResponseDetailedData& response, const QuickResponseDetailedData& edit) {
    response.name = edit.name;
    response.sort = edit.sort;
    response.text = edit.text;
    response.keywords = edit.keywords;
    response.enableAI = edit.enableAI;
}

QuickResponseDetailedData takenIn(QuickResponseDetailedData response, qint64 listId) {
    response.parentId = response.parent ? std::optional<qint64>(response.parent->id) : std::nullopt;
    response.parentCategoryId = listId;
    return response;
}

struct ReadList {
    QList<QuickResponseDetailedData> children;
    std::exception_ptr failure;
};

// A list's downloaded answers read into its responses, in the list's own
// order, not in the order the answers came: two downloads of the same data
// give the same lists. On a worker; the answers are let go there.
ReadList readList(QList<DetailedAnswer> answers, const QList<QuickResponseDetailedData>& responses, qint64 listId) {
    ReadList read;
    try {
        QList<QuickResponseDetailedData> children;
        children.reserve(answers.size());
        for (DetailedAnswer& answer : answers) children.push_back(takenIn(readDetailed(std::move(answer)), listId));
        answers = {};
        QHash<qint64, int> order;
        for (int k = int(responses.size()) - 1; k >= 0; --k) order.insert(responses[k].id, k);
        std::stable_sort(children.begin(), children.end(),
                         [&order](const QuickResponseDetailedData& a, const QuickResponseDetailedData& b) {
                             return order.value(a.id) < order.value(b.id);
                         });
        read.children = std::move(children);
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

}  // namespace

QuickResponseRepository::QuickResponseRepository(std::shared_ptr<app::IQuickResponsesTreeStore> treeStore,
                                                 std::shared_ptr<app::IQuickResponseStore> responseStore,
                                                 std::shared_ptr<app::IAuthorizationRepository> authorization,
                                                 std::shared_ptr<QuickResponsesSource> source)
    : source_(source ? std::move(source) : std::make_shared<ApiQuickResponsesSource>()),
      treeStore_(std::move(treeStore)),
      responseStore_(std::move(responseStore)),
      authorization_(std::move(authorization)),
      categories_(std::make_shared<QList<QuickResponseCategoryData>>()),
      categoriesNotifier_(categories_),
      treeNotifier_(std::make_shared<const QuickResponseTreeData>()) {
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(0);
    QObject::connect(&writeTimer_, &QTimer::timeout, [this] { flushCacheWrites(); });
    warmTimer_.setSingleShot(true);
    warmTimer_.setInterval(kWarmAfterQuietMs);
    QObject::connect(&warmTimer_, &QTimer::timeout, [this] {
        // A download makes its own index: the one it commits is warmed after it.
        if (downloadsRunning_ > 0) {
            warmTimer_.start();
            return;
        }
        if (warming_ || readyForChanges()) return;
        app::spawn(warmIndex());
    });
    // The timer does not fire once the loop has ended: the last change is handed to the cache before.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &writeTimer_, [this] { flushCacheWrites(); });
}

QuickResponseRepository::~QuickResponseRepository() {
    *alive_ = false;
    // Once the application is gone, so are the loop and the boxes' files: what
    // was pending went to the cache when quitting began.
    if (QCoreApplication::instance()) flushCacheWrites();
}

void QuickResponseRepository::flushCacheWrites() {
    // A change whose flat list is still being prepared is written all the same.
    if (flatOwed_) publishFlat();
    writeTimer_.stop();
    if (!pendingWrite_) return;
    PendingWrite write = std::move(*pendingWrite_);
    pendingWrite_.reset();
    app::spawn(treeStore_->write(write.key, std::move(write.lists)));
    app::spawn(responseStore_->writeFlat(write.key, write.flat));
}

qint64 QuickResponseRepository::cacheKey() const {
    const auto& token = authorization_->authData().value();
    return token ? token->cabinetUserId : 0;
}

void QuickResponseRepository::setCategories(MutableLists lists) {
    categories_ = std::move(lists);
    categoriesNotifier_.setValue(categories_);
}

void QuickResponseRepository::reportFailure(std::exception_ptr error) {
    const QString text = core::describeError(error);
    qDebug().noquote() << text;
    if (auto* errorLogs = app::errorLogsHolder()) errorLogs->save(text);
}

template <class T>
QCoro::Task<T> QuickResponseRepository::withRetries(std::function<QCoro::Task<T>()> request) {
    const QList<int> delays = retryDelaysMs_;
    for (int attempt = 0;; ++attempt) {
        QElapsedTimer took;
        took.start();
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await request());
        } catch (...) {
            failure = std::current_exception();
        }
        if (value) co_return std::move(*value);
        // A failure that took long (a time-out) would only take as long again.
        if (attempt >= delays.size() || !isWorthRetrying(failure) || took.elapsed() > kSlowFailureMs)
            std::rethrow_exception(failure);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delays[attempt]));
    }
}

QCoro::Task<> QuickResponseRepository::init(ProgressCallback progress) { co_await synchronise(std::move(progress)); }

QCoro::Task<bool> QuickResponseRepository::reconcile() { co_return co_await synchronise({}); }

QCoro::Task<bool> QuickResponseRepository::synchronise(ProgressCallback progress) {
    const qint64 key = cacheKey();
    const int session = sessionCounter_;
    const quint64 changesFrom = changeSequence_ + 1;
    const quint64 serial = ++downloadSerial_;
    ++downloadsRunning_;
    MutableLists working;
    std::exception_ptr failure;
    try {
        working = co_await download(std::move(progress), session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (--downloadsRunning_ == 0 && failure) journal_.clear();
    // What the download freed goes back to the system once it is over.
    app::releaseFreedMemorySoon();
    if (failure) std::rethrow_exception(failure);
    const bool changed = co_await commit(working, session, key, changesFrom, serial);
    app::releaseFreedMemorySoon();
    warmWhenQuiet();
    co_return changed;
}

QCoro::Task<QuickResponseRepository::MutableLists> QuickResponseRepository::download(ProgressCallback progress,
                                                                                     int session) {
    DownloadProgress current;
    const auto report = [&](const std::function<void(DownloadProgress&)>& change) {
        if (sessionCounter_ != session) return;
        change(current);
        if (progress) progress(current);
    };

    const auto source = source_;
    std::function<QCoro::Task<QList<QuickResponseCategoryData>>()> listsRequest = [source] {
        return source->getQuickResponseLists();
    };
    QList<QuickResponseCategoryData> fetched = co_await withRetries(std::move(listsRequest));
    // The working lists belong to this download alone until it commits them.
    const auto working = std::make_shared<QList<QuickResponseCategoryData>>(std::move(fetched));
    const int listCount = int(working->size());
    if (listCount > 0 && sessionCounter_ != session) throw core::TextError(kSessionNotMachedStart);

    using Contents = std::optional<QList<QuickResponseDetailedData>>;
    const RequestBatch<Contents>::EveryCallback noCallback;
    const auto contents = RequestBatch<Contents>::start(
        listCount, 2 * portionSize_,
        [this, source, working](int i) {
            const qint64 listId = working->at(i).id;
            return withRetries<Contents>([source, listId] { return source->getQuickResponsesData(listId); });
        },
        [working](int i, const Contents& children) { (*working)[i].children = children; });
    report([&](DownloadProgress& p) { p.categoriesTotal = listCount; });
    co_await contents->loadByPortions(portionSize_, noCallback);

    // Each list's answers are read into records on a worker while the next
    // list downloads: the window's thread neither reads them nor keeps tens of
    // thousands of records between its requests meanwhile.
    struct Reading {
        int at;
        QFuture<ReadList> future;
    };
    QList<Reading> readings;
    // A list read fails the download as its answer would have; one read
    // already done is taken at once, so that a failure stops the download early.
    const auto settle = [&working](int at, ReadList read) {
        if (read.failure) {
            reportFailure(read.failure);
            std::rethrow_exception(read.failure);
        }
        (*working)[at].children = std::move(read.children);
    };
    for (int i = 0; i < listCount; ++i) {
        if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
        while (!readings.isEmpty() && readings.first().future.isFinished()) {
            const Reading done = readings.takeFirst();
            settle(done.at, done.future.result());
        }
        if (!(*working)[i].children) continue;
        const qint64 listId = (*working)[i].id;
        const QList<QuickResponseDetailedData> responses = *(*working)[i].children;
        auto collected = std::make_shared<QList<DetailedAnswer>>();
        collected->reserve(responses.size());
        auto fetchedCount = std::make_shared<int>(0);
        // A std::function made here, not in the co_await below: g++ 12 destroys a
        // temporary converted inside a co_await expression twice.
        std::function<void(const DetailedAnswer&)> processResponseDetails =
            [&report, collected, fetchedCount](const DetailedAnswer& response) {
                const int count = ++*fetchedCount;
                report([count](DownloadProgress& p) { p.quickResponsesDone = count; });
                collected->push_back(response);
            };
        const int total = int(responses.size());
        report([total](DownloadProgress& p) { p.quickResponsesTotal = total; });
        report([](DownloadProgress& p) { p.quickResponsesDone = 0; });
        co_await fetchDetails(listId, responses, std::move(processResponseDetails));
        readings.push_back({i, core::onWorker([answers = std::move(*collected), responses, listId]() mutable {
                                return readList(std::move(answers), responses, listId);
                            })});
        report([i](DownloadProgress& p) { p.categoriesDone = i + 1; });
    }
    for (Reading& reading : readings) {
        ReadList read = co_await reading.future;
        settle(reading.at, std::move(read));
    }
    if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
    co_return working;
}

QCoro::Task<bool> QuickResponseRepository::commit(MutableLists working, int session, qint64 key,
                                                  quint64 changesFrom, quint64 serial) {
    // One commit at a time: a later download waits while the lists of the one
    // before are made on a worker, its journal kept meanwhile.
    ++downloadsRunning_;
    while (committing_) {
        CommitTurn turn{commitWaiting_};
        co_await turn;
    }
    --downloadsRunning_;
    committing_ = true;
    const CommitRelease release{committing_, commitWaiting_};
    if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
    // A download that started later has already committed newer lists: this
    // one gives way and changes nothing. Each list is read on a worker, so the
    // two may finish in either order.
    if (serial < committedSerial_) co_return false;
    committedSerial_ = serial;
    // Changes that came in while the download ran may be missing from it:
    // each is applied again (they are idempotent), in their order.
    replayChangesAfter(*working, changesFrom - 1);

    // Lists equal to the ones held are taken over as they are, so the index
    // and the tree keep their work for them. Comparing every response, and
    // letting the downloaded copies go, is tens of milliseconds at team scale:
    // done on a worker, changes that come in meanwhile journaled and applied after.
    const quint64 comparedFrom = changeSequence_;
    ++downloadsRunning_;
    QFuture<QList<QuickResponseCategoryData>> takingOver =
        core::onWorker([held = *categories_, lists = std::move(*working)]() mutable {
            QHash<qint64, qsizetype> at;
            for (qsizetype i = held.size() - 1; i >= 0; --i) at.insert(held.at(i).id, i);
            for (auto& list : lists) {
                const auto it = at.constFind(list.id);
                if (it != at.cend() && held.at(*it) == list) list = held.at(*it);
            }
            return lists;
        });
    *working = co_await takingOver;
    --downloadsRunning_;
    replayChangesAfter(*working, comparedFrom);
    if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
    const bool listsChanged = *working != *categories_ || key != cacheKey();
    // Nothing waited for since the session was checked above.
    if (!listsChanged && !flatFromCache_ && quickResponsesNotifier_.value()) {
        isInitialized_ = true;
        co_return false;
    }

    // The flat list and the tree of every response take tens of milliseconds
    // at team scale: they are made on a worker, on a copy of the index. Changes
    // that come in meanwhile are journaled and applied on top afterwards.
    struct Built {
        ListsIndex index;
        FlatResponses flat;
        QuickResponseTreeData tree;
    };
    const quint64 sequenceBefore = changeSequence_;
    ++downloadsRunning_;
    QFuture<Built> building = core::onWorker([index = index_, lists = *working]() mutable {
        FlatResponses flat = index.flat(lists, true);
        QuickResponseTreeData tree = index.tree(lists);
        return Built{std::move(index), std::move(flat), std::move(tree)};
    });
    Built built = co_await building;
    --downloadsRunning_;
    const bool changedMeanwhile = changeSequence_ != sequenceBefore;
    replayChangesAfter(*working, sequenceBefore);
    if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);

    std::shared_ptr<const FlatResponses> flat;
    std::optional<QuickResponseTreeData> tree;
    if (changedMeanwhile) {
        // The index went on with those changes: the lists are made here, as before.
        flat = std::make_shared<const FlatResponses>(index_.flat(*working, true));
    } else {
        index_ = std::move(built.index);
        flat = std::make_shared<const FlatResponses>(std::move(built.flat));
        tree = std::move(built.tree);
    }
    const bool listsChangedNow = *working != *categories_ || key != cacheKey();
    const auto& shown = quickResponsesNotifier_.value();
    if (!listsChangedNow && shown && *shown == *flat) {
        flatFromCache_ = false;
        isInitialized_ = true;
        co_return false;
    }
    if (listsChangedNow) {
        setCategories(working);
        needRebuild_ = true;
        if (tree)
            showTree(std::move(*tree));
        else
            rebuildQuickResponseTree();
    }
    flatFromCache_ = false;
    quickResponsesNotifier_.setValue(flat);
    // This download's lists take the place of earlier changes' writes. The
    // cache is written behind the window, once the lists are on the screen:
    // they are the operator's as soon as they are in memory, and quitting
    // writes what is pending.
    scheduleCacheWrite(key, *working, flat, writeAfterDownloadMs_);
    isInitialized_ = true;
    // What follows the end of a download (the screen that shows the lists) is
    // made in a turn of the loop of its own, not on top of these announcements.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return true;
}

QuickResponseRepository::CommitRelease::~CommitRelease() {
    committing = false;
    if (waiting.empty()) return;
    const auto next = waiting.front();
    waiting.pop_front();
    next.resume();
}

void QuickResponseRepository::journal(Change change) {
    change.sequence = ++changeSequence_;
    if (downloadsRunning_ > 0) journal_.push_back(std::move(change));
}

void QuickResponseRepository::replayChangesAfter(QList<QuickResponseCategoryData>& lists, quint64 sequence) {
    for (const Change& change : std::as_const(journal_))
        if (change.sequence > sequence) replay(lists, change);
    if (downloadsRunning_ == 0) journal_.clear();
}

void QuickResponseRepository::replay(QList<QuickResponseCategoryData>& lists, const Change& change) {
    const auto listAt = [&lists](qint64 id) -> QuickResponseCategoryData* {
        for (auto& list : lists)
            if (list.id == id) return &list;
        return nullptr;
    };
    QuickResponseCategoryData* list = listAt(change.kind <= Change::DestroyList ? change.list.id : change.listId);
    switch (change.kind) {
    case Change::AddList:
        if (!list) {
            lists.push_back(change.list);
            return;
        }
        [[fallthrough]];
    case Change::EditList:
        if (list) takeEdit(*list, change.list);
        return;
    case Change::DestroyList:
        lists.removeIf([&](const QuickResponseCategoryData& l) { return l.id == change.list.id; });
        return;
    default:
        break;
    }
    if (!list) return;
    QList<QuickResponseDetailedData> children = list->children.value_or(QList<QuickResponseDetailedData>{});
    const qint64 id = change.response.id;
    const auto has = [&] { return std::any_of(children.begin(), children.end(), [id](const auto& r) { return r.id == id; }); };
    if (change.kind == Change::DestroyResponse) {
        if (!has()) return;
        children.removeIf([id](const QuickResponseDetailedData& r) { return r.id == id; });
    } else if (change.kind == Change::AddResponse && !has()) {
        children.push_back(takenIn(change.response, change.listId));
    } else {
        if (!has()) return;
        for (auto& r : children)
            if (r.id == id) takeEdit(r, change.response);
    }
    list->children = std::move(children);
}

QCoro::Task<> QuickResponseRepository::fetchDetails(qint64 listId, QList<QuickResponseDetailedData> responses,
                                                    std::function<void(const DetailedAnswer&)> processResponseDetails) {
    const auto source = source_;
    // One response, tried again after quick failures. Any failure left fails
    // the download, a 404 too: taking it for a deletion would let a
    // misrouted service empty every list.
    const auto fetchOne = [this, source, listId](qint64 responseId) -> QCoro::Task<DetailedAnswer> {
        std::function<QCoro::Task<DetailedAnswer>()> request = [source, listId, responseId] {
            return source->getQuickResponseDetailedAnswer(listId, responseId);
        };
        std::optional<DetailedAnswer> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await withRetries(std::move(request)));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!value) {
            reportFailure(failure);
            std::rethrow_exception(failure);
        }
        co_return std::move(*value);
    };
    if (app::ApplicationEnvironment::iOsorMacos()) {
        for (const auto& response : responses) {
            const DetailedAnswer detailed = co_await fetchOne(response.id);
            processResponseDetails(detailed);
        }
        co_return;
    }
    const auto batch = RequestBatch<DetailedAnswer>::start(
        int(responses.size()), detailsInFlight_ > 0 ? std::min(2 * portionSize_, detailsInFlight_) : 2 * portionSize_,
        [fetchOne, responses](int i) { return fetchOne(responses[i].id); });
    co_await batch->loadByPortions(portionSize_, processResponseDetails);
}

namespace {
struct Arranged {
    ListsIndex index;
    QuickResponseTreeData tree;
};
// Arranged with a copy of the index, on a worker, as a download's lists are.
Arranged arrange(ListsIndex index, const QList<QuickResponseCategoryData>& lists) {
    QuickResponseTreeData tree = index.tree(lists);
    return Arranged{std::move(index), std::move(tree)};
}
QFuture<Arranged> arrangeOnWorker(ListsIndex index, QList<QuickResponseCategoryData> lists) {
    return core::onWorker([index = std::move(index), lists = std::move(lists)]() mutable {
        return arrange(std::move(index), lists);
    });
}
// The lists of the tree box, and the tree arranged from them when there are any.
struct CachedTree {
    std::optional<QList<QuickResponseCategoryData>> lists;
    std::optional<Arranged> arranged;
};
QCoro::Task<CachedTree> readArranged(std::shared_ptr<app::IQuickResponsesTreeStore> store, qint64 key,
                                     ListsIndex index) {
    // Arranged on the worker that decoded the lists.
    auto arranged = std::make_shared<std::optional<Arranged>>();
    app::IQuickResponsesTreeStore::ListsWork arranging = [arranged, index = std::move(index)](
                                                        const QList<QuickResponseCategoryData>& lists) mutable {
        if (!lists.isEmpty()) arranged->emplace(arrange(std::move(index), lists));
    };
    CachedTree read;
    read.lists = co_await store->readThen(key, std::move(arranging));
    if (read.lists) read.arranged = std::move(*arranged);
    co_return read;
}
// The flat list read from the cache, sharing the lists' texts (two boxes, two
// copies of every text otherwise), on a worker.
QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> sharedFlat(
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> read, QList<QuickResponseCategoryData> lists) {
    std::optional<QList<QuickResponseDetailedData>> flat = co_await std::move(read);
    if (!flat || flat->isEmpty()) co_return flat;
    QFuture<QList<QuickResponseDetailedData>> sharing =
        core::onWorker([flat = std::move(*flat), lists = std::move(lists)]() mutable {
            return sharingWith(std::move(flat), lists);
        });
    QList<QuickResponseDetailedData> shared = co_await sharing;
    co_return shared;
}
}  // namespace

// The restore's own tree read, started early; taken only by a restore for the
// same key with nothing changed or cleared since.
struct QuickResponseRepository::TreeAhead {
    qint64 key = 0;
    int session = 0;
    quint64 changes = 0;
    std::optional<QCoro::Task<CachedTree>> reading;  // none once let go
};

void QuickResponseRepository::readAhead(qint64 key) {
    auto ahead = std::make_shared<TreeAhead>();
    ahead->key = key;
    ahead->session = sessionCounter_;
    ahead->changes = changeSequence_;
    ahead->reading.emplace(readArranged(treeStore_, key, index_));
    treeAhead_ = ahead;
    // Not taken (the credentials turned out missing): the lists are not kept for nothing.
    QTimer::singleShot(kReadAheadKeptMs, [weak = std::weak_ptr<TreeAhead>(ahead)] {
        if (const auto a = weak.lock()) a->reading.reset();
    });
}

QCoro::Task<bool> QuickResponseRepository::initFromLocalStorage() {
    const qint64 key = cacheKey();
    const int session = sessionCounter_;
    flushCacheWrites();
    // The tree is decoded and arranged on a worker and shown first; the flat
    // list's box is read after it, so that the two do not share the cores
    // while the window waits for the tree.
    // The tree read ahead is taken when nothing has changed or been cleared since.
    const std::shared_ptr<TreeAhead> ahead = std::exchange(treeAhead_, nullptr);
    const bool aheadFits = ahead && ahead->reading && ahead->key == key && ahead->session == session &&
                           ahead->changes == changeSequence_;
    std::optional<QCoro::Task<CachedTree>> taken;
    std::optional<QCoro::Task<std::optional<QList<QuickResponseCategoryData>>>> treeRead;
    if (aheadFits)
        taken = std::move(*ahead->reading);
    else
        treeRead.emplace(treeStore_->read(key));
    CachedTree read;
    if (taken)
        read = co_await std::move(*taken);
    else
        read.lists = co_await std::move(*treeRead);
    const std::optional<QList<QuickResponseCategoryData>>& lists = read.lists;
    const bool hasLists = lists && !lists->isEmpty();
    if (hasLists) {
        if (!read.arranged) {
            QFuture<Arranged> arranging = arrangeOnWorker(index_, *lists);
            read.arranged = co_await arranging;
        }
        // Signed out meanwhile: what was read belongs to no one now.
        if (sessionCounter_ != session) co_return false;
        setCategories(std::make_shared<QList<QuickResponseCategoryData>>(*lists));
        index_ = std::move(read.arranged->index);
        showTree(std::move(read.arranged->tree));
    }
    if (hasLists) co_await core::firstPaint();
    // Built outside the co_await: g++ 12 destroys a temporary there twice.
    auto flatPart = sharedFlat(responseStore_->read(key), hasLists ? *lists : QList<QuickResponseCategoryData>());
    auto flat = co_await std::move(flatPart);
    std::shared_ptr<const FlatResponses> shown;
    if (flat && !flat->isEmpty()) {
        shown = std::make_shared<const FlatResponses>(std::move(*flat));
    } else if (hasLists) {
        // The flat list's box lost its entry (a damaged tail cut off, a write
        // that never came): the lists shown hold every response, so the flat
        // list is made from them again rather than everything downloaded anew
        // behind a splash that would replace the tree the operator has.
        QFuture<FlatResponses> making =
            core::onWorker([index = index_, lists = *lists]() mutable { return index.flat(lists, true); });
        FlatResponses made = co_await making;
        shown = std::make_shared<const FlatResponses>(std::move(made));
    }
    if (shown) {
        if (sessionCounter_ != session) co_return false;
        quickResponsesNotifier_.setValue(std::move(shown));
        flatFromCache_ = true;
    }
    if (hasLists) warmWhenQuiet();
    co_return hasLists;
}

QCoro::Task<> QuickResponseRepository::clear(bool isUpdate) {
    ++sessionCounter_;
    // Changes made before the clear are written before it, as if written at once.
    flushCacheWrites();
    if (isUpdate) {
        const qint64 key = cacheKey();
        co_await treeStore_->clear(key);
        co_await responseStore_->clear(key);
    }
    isInitialized_ = false;
    setCategories(std::make_shared<QList<QuickResponseCategoryData>>());
    if (!treeNotifier_.value()->categories.isEmpty())
        treeNotifier_.setValue(std::make_shared<const QuickResponseTreeData>());
    quickResponsesNotifier_.setValue(nullptr);
}

void QuickResponseRepository::rebuildQuickResponseTree() { showTree(index_.tree(*categoriesNotifier_.value())); }

void QuickResponseRepository::showTree(QuickResponseTreeData tree) {
    // The tree announces only a value that differs.
    if (*treeNotifier_.value() == tree) return;
    treeNotifier_.setValue(std::make_shared<const QuickResponseTreeData>(std::move(tree)));
}

QString QuickResponseRepository::getPathToQuickResp(const QList<QuickResponseCategoryData>& lists,
                                                    qint64 responseId) {
    return pathToResponse(lists, responseId);
}

qsizetype QuickResponseRepository::findList(qint64 listId) const {
    for (qsizetype i = 0; i < categories_->size(); ++i)
        if (categories_->at(i).id == listId) return i;
    return -1;
}

void QuickResponseRepository::addCategory(const QuickResponseCategoryData& list) {
    journal({Change::AddList, list.id, list, {}});
    if (findList(list.id) >= 0) {
        // A second create must not show the list twice.
        app::printToLog(QStringLiteral("Created list %1 is known already, taken as an edit").arg(list.id));
        editCategory(list);
        return;
    }
    categories_->push_back(list);
    afterCategoryDataChanged();
}

void QuickResponseRepository::editCategory(const QuickResponseCategoryData& list) {
    journal({Change::EditList, list.id, list, {}});
    const qsizetype i = findList(list.id);
    if (i < 0) {
        // Not one of this operator's lists as far as we know: the next
        // download brings it if it is.
        app::printToLog(QStringLiteral("Edited list %1 is unknown, ignored").arg(list.id));
        return;
    }
    auto& stored = (*categories_)[i];
    if (stored.name == list.name && stored.sort == list.sort) return;
    takeEdit(stored, list);
    afterCategoryDataChanged();
}

void QuickResponseRepository::destroyCategory(qint64 listId) {
    QuickResponseCategoryData gone;
    gone.id = listId;
    journal({Change::DestroyList, listId, gone, {}});
    if (findList(listId) < 0) return;
    categories_->removeIf([listId](const QuickResponseCategoryData& l) { return l.id == listId; });
    afterCategoryDataChanged();
}

void QuickResponseRepository::addQuickResponse(qint64 listId, const QuickResponseDetailedData& response) {
    journal({Change::AddResponse, listId, {}, response});
    const qsizetype i = findList(listId);
    if (i < 0) {
        app::printToLog(QStringLiteral("Created quick response %1 is in unknown list %2, ignored").arg(response.id).arg(listId));
        return;
    }
    auto& list = (*categories_)[i];
    if (list.children && std::any_of(list.children->cbegin(), list.children->cend(),
                                     [&](const QuickResponseDetailedData& r) { return r.id == response.id; })) {
        app::printToLog(QStringLiteral("Created quick response %1 is known already, taken as an edit").arg(response.id));
        applyResponseEdit(int(i), response);
        return;
    }
    QList<QuickResponseDetailedData> children = list.children.value_or(QList<QuickResponseDetailedData>{});
    children.push_back(takenIn(response, listId));
    list.children = std::move(children);
    afterCategoryDataChanged();
}

void QuickResponseRepository::editQuickResponse(qint64 listId, const QuickResponseDetailedData& response) {
    journal({Change::EditResponse, listId, {}, response});
    const qsizetype i = findList(listId);
    if (i >= 0 && applyResponseEdit(int(i), response)) return;
    app::printToLog(QStringLiteral("Edited quick response %1 of list %2 is unknown, ignored").arg(response.id).arg(listId));
}

bool QuickResponseRepository::applyResponseEdit(int i, const QuickResponseDetailedData& response) {
    const auto& list = std::as_const(*categories_)[i];
    if (!list.children) return false;
    const auto& children = *list.children;
    std::vector<int> rows;
    for (int k = 0; k < int(children.size()); ++k)
        if (children[k].id == response.id) rows.push_back(k);
    if (rows.empty()) return false;
    // Every child with the id becomes the first one with the new texts; where it sits stays.
    QuickResponseDetailedData edited = children[rows.front()];
    takeEdit(edited, response);
    std::vector<int> renamed;
    bool sameParents = true;
    for (const int k : rows) {
        if (children[k].name != edited.name) renamed.push_back(k);
        sameParents = sameParents && children[k].parentId == edited.parentId && ancestorId(children[k]) == ancestorId(edited);
    }

    // The responses are changed where they are, not copied whole for one of
    // them: the pending write and the index let go of their shares first
    // (the pending write is replaced by this change's anyway).
    if (pendingWrite_ && pendingWrite_->key != cacheKey()) flushCacheWrites();
    if (pendingWrite_) pendingWrite_->lists = QList<QuickResponseCategoryData>();
    const bool lent = sameParents && index_.lend(*categories_, int(i));
    auto& stored = *(*categories_)[i].children;
    for (const int k : rows) stored[k] = edited;
    if (lent) index_.edited(*categories_, int(i), rows, renamed);
    afterCategoryDataChanged();
    return true;
}

void QuickResponseRepository::destroyQuickResponse(qint64 listId, qint64 responseId) {
    QuickResponseDetailedData gone;
    gone.id = responseId;
    journal({Change::DestroyResponse, listId, {}, gone});
    const qsizetype i = findList(listId);
    if (i < 0) return;
    auto& list = (*categories_)[i];
    if (!list.children || list.children->isEmpty()) return;
    const auto& children = *list.children;
    if (std::none_of(children.begin(), children.end(), [&](const auto& r) { return r.id == responseId; })) return;
    QList<QuickResponseDetailedData> next = children;
    next.removeIf([responseId](const QuickResponseDetailedData& r) { return r.id == responseId; });
    list.children = std::move(next);
    afterCategoryDataChanged();
}

void QuickResponseRepository::afterCategoryDataChanged() {
    needRebuild_ = true;
    // A change within a second of a start or a download, before the index is
    // readied, finds it without the paths and flat pieces changes reuse:
    // making them all is tens of milliseconds at team scale, done on a
    // worker. The tree shows the change at once; the flat list (search, the
    // cache) follows.
    if (!readyForChanges()) {
        flatOwed_ = true;
        rebuildQuickResponseTree();
        if (!warming_) app::spawn(warmIndex());
        return;
    }
    publishFlat();
}

QCoro::Task<> QuickResponseRepository::warmIndex() {
    const auto alive = alive_;
    const int session = sessionCounter_;
    warming_ = true;
    QFuture<ListsIndex> warming = core::onWorker([index = index_, lists = *categories_]() mutable {
        index.flat(lists, false);
        return std::move(index);
    });
    ListsIndex warmed = co_await warming;
    if (!*alive) co_return;
    warming_ = false;
    // Made from the lists as they were: the changes since are derived from it as usual.
    if (sessionCounter_ == session) {
        // The index it replaces holds pieces of every response: let go on a worker, not here.
        core::letGoOnWorker(std::move(index_));
        index_ = std::move(warmed);
    }
    if (flatOwed_) publishFlat();
}

void QuickResponseRepository::warmWhenQuiet() { warmTimer_.start(); }

void QuickResponseRepository::publishFlat() {
    flatOwed_ = false;
    const qint64 key = cacheKey();
    const auto flat = std::make_shared<const FlatResponses>(index_.flat(*categories_, false));
    quickResponsesNotifier_.setValue(flat);
    rebuildQuickResponseTree();
    // The two writes (tree box, then response box) are started at the next
    // turn of the event loop: each rewrites the whole list, so a burst of
    // events writes its final state once instead of once per event.
    scheduleCacheWrite(key, *categories_, flat, 0);
}

void QuickResponseRepository::scheduleCacheWrite(qint64 key, QList<QuickResponseCategoryData> lists, Responses flat,
                                                 int delayMs) {
    // Another operator's pending write goes to its own key first.
    if (pendingWrite_ && pendingWrite_->key != key) flushCacheWrites();
    pendingWrite_ = PendingWrite{key, std::move(lists), std::move(flat)};
    writeTimer_.start(delayMs);
}

}  // namespace qr

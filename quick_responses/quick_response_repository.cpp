#include "quick_responses/quick_response_repository.h"

#include <QDebug>

#include "app/async.h"
#include "app/environment.h"
#include "app/ui_holders.h"
#include "auth/auth_records.h"
#include "core/errors.h"
#include "quick_responses/request_batch.h"

namespace qr {

namespace {

// Two texts on purpose: they tell the check before the list requests from the later ones.
const QString kSessionNotMachedStart = QStringLiteral("current session not mached");
const QString kSessionNotMatched = QStringLiteral("current session not matched");

QuickResponseDetailedData takenIn(const QuickResponseDetailedData& response, qint64 listId) {
    QuickResponseDetailedData copy = response;
    copy.parentId = response.parent ? std::optional<qint64>(response.parent->id) : std::nullopt;
    copy.parentCategoryId = listId;
    return copy;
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
}

QuickResponseRepository::~QuickResponseRepository() { flushCacheWrites(); }

void QuickResponseRepository::flushCacheWrites() {
    writeTimer_.stop();
    if (!pendingWrite_) return;
    PendingWrite write = std::move(*pendingWrite_);
    pendingWrite_.reset();
    app::spawn(treeStore_->write(write.key, std::move(write.lists)));
    app::spawn(responseStore_->write(write.key, write.flat->toList()));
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

QCoro::Task<> QuickResponseRepository::init(ProgressCallback progress) {
    const qint64 key = cacheKey();
    const int session = sessionCounter_;
    DownloadProgress current;
    const auto report = [&](const std::function<void(DownloadProgress&)>& change) {
        if (sessionCounter_ != session) return;
        change(current);
        if (progress) progress(current);
    };

    QList<QuickResponseCategoryData> fetched = co_await source_->getQuickResponseLists();
    // The working lists belong to this download alone until it commits them.
    const auto working = std::make_shared<QList<QuickResponseCategoryData>>(std::move(fetched));
    const int listCount = int(working->size());
    if (listCount > 0 && sessionCounter_ != session) throw core::TextError(kSessionNotMachedStart);

    const auto source = source_;
    const RequestBatch<std::optional<QList<QuickResponseDetailedData>>>::EveryCallback noCallback;
    const auto contents = RequestBatch<std::optional<QList<QuickResponseDetailedData>>>::start(
        listCount, 2 * portionSize_,
        [source, working](int i) { return source->getQuickResponsesData(working->at(i).id); },
        [working](int i, const std::optional<QList<QuickResponseDetailedData>>& children) {
            (*working)[i].children = children;
        });
    report([&](DownloadProgress& p) { p.categoriesTotal = listCount; });
    co_await contents->loadByPortions(portionSize_, noCallback);

    for (int i = 0; i < listCount; ++i) {
        if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
        if (!(*working)[i].children) continue;
        const qint64 listId = (*working)[i].id;
        const QList<QuickResponseDetailedData> responses = *(*working)[i].children;
        auto collected = std::make_shared<QList<QuickResponseDetailedData>>();
        collected->reserve(responses.size());
        auto fetchedCount = std::make_shared<int>(0);
        // A std::function made here, not in the co_await below: g++ 12 destroys a
        // temporary converted inside a co_await expression twice.
        std::function<void(const QuickResponseDetailedData&)> processResponseDetails =
            [&report, collected, fetchedCount, listId](const QuickResponseDetailedData& response) {
                const int count = ++*fetchedCount;
                report([count](DownloadProgress& p) { p.quickResponsesDone = count; });
                collected->push_back(takenIn(response, listId));
            };
        const int total = int(responses.size());
        report([total](DownloadProgress& p) { p.quickResponsesTotal = total; });
        report([](DownloadProgress& p) { p.quickResponsesDone = 0; });
        co_await fetchDetails(listId, responses, std::move(processResponseDetails));
        (*working)[i].children = *collected;
        report([i](DownloadProgress& p) { p.categoriesDone = i + 1; });
    }

    if (sessionCounter_ != session) throw core::TextError(kSessionNotMatched);
    setCategories(working);
    // Writes of earlier changes go first: this download's lists replace them.
    flushCacheWrites();
    app::spawn(treeStore_->write(key, *working));
    const auto flat = std::make_shared<const FlatResponses>(index_.flat(*working, true));
    quickResponsesNotifier_.setValue(flat);
    needRebuild_ = true;
    rebuildQuickResponseTree();
    co_await responseStore_->write(key, flat->toList());
    if (sessionCounter_ == session) isInitialized_ = true;
}

QCoro::Task<> QuickResponseRepository::fetchDetails(
    qint64 listId, QList<QuickResponseDetailedData> responses,
    std::function<void(const QuickResponseDetailedData&)> processResponseDetails) {
    const auto source = source_;
    if (app::ApplicationEnvironment::iOsorMacos()) {
        for (const auto& response : responses) {
            std::exception_ptr failure;
            try {
                const QuickResponseDetailedData detailed =
                    co_await source->getQuickResponseDetailed(listId, response.id);
                processResponseDetails(detailed);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) reportFailure(failure);
        }
        co_return;
    }
    const auto batch = RequestBatch<QuickResponseDetailedData>::start(
        int(responses.size()), 2 * portionSize_,
        [source, listId, responses](int i) { return source->getQuickResponseDetailed(listId, responses[i].id); });
    std::exception_ptr failure;
    try {
        co_await batch->loadByPortions(portionSize_, processResponseDetails);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) reportFailure(failure);
}

QCoro::Task<bool> QuickResponseRepository::initFromLocalStorage() {
    const qint64 key = cacheKey();
    flushCacheWrites();
    const auto lists = co_await treeStore_->read(key);
    const auto flat = co_await responseStore_->read(key);
    const bool hasLists = lists && !lists->isEmpty();
    if (hasLists) {
        setCategories(std::make_shared<QList<QuickResponseCategoryData>>(*lists));
        rebuildQuickResponseTree();
    }
    const bool hasFlat = flat && !flat->isEmpty();
    if (hasFlat) quickResponsesNotifier_.setValue(std::make_shared<const FlatResponses>(*flat));
    co_return hasLists && hasFlat;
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

void QuickResponseRepository::rebuildQuickResponseTree() {
    QuickResponseTreeData tree = index_.tree(*categoriesNotifier_.value());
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
    categories_->push_back(list);
    afterCategoryDataChanged();
}

void QuickResponseRepository::editCategory(const QuickResponseCategoryData& list) {
    const qsizetype i = findList(list.id);
    if (i < 0) {
        addCategory(list);
        return;
    }
    auto& stored = (*categories_)[i];
    stored.name = list.name;
    stored.sort = list.sort;
    afterCategoryDataChanged();
}

void QuickResponseRepository::destroyCategory(qint64 listId) {
    categories_->removeIf([listId](const QuickResponseCategoryData& l) { return l.id == listId; });
    afterCategoryDataChanged();
}

void QuickResponseRepository::addQuickResponse(qint64 listId, const QuickResponseDetailedData& response) {
    const qsizetype i = findList(listId);
    if (i < 0) return;
    auto& list = (*categories_)[i];
    QList<QuickResponseDetailedData> children = list.children.value_or(QList<QuickResponseDetailedData>{});
    children.push_back(takenIn(response, listId));
    list.children = std::move(children);
    afterCategoryDataChanged();
}

void QuickResponseRepository::editQuickResponse(qint64 listId, const QuickResponseDetailedData& response) {
    const qsizetype i = findList(listId);
    if (i < 0) return;
    const auto& list = std::as_const(*categories_)[i];
    if (!list.children) return;
    const auto& children = *list.children;
    std::vector<int> rows;
    for (int k = 0; k < int(children.size()); ++k)
        if (children[k].id == response.id) rows.push_back(k);
    if (rows.empty()) return;
    // Every child with the id becomes the first one with the new texts; where it sits stays.
    QuickResponseDetailedData edited = children[rows.front()];
    edited.name = response.name;
    edited.sort = response.sort;
    edited.text = response.text;
    edited.keywords = response.keywords;
    edited.enableAI = response.enableAI;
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
}

void QuickResponseRepository::destroyQuickResponse(qint64 listId, qint64 responseId) {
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
    const qint64 key = cacheKey();
    needRebuild_ = true;
    const auto flat = std::make_shared<const FlatResponses>(index_.flat(*categories_, false));
    quickResponsesNotifier_.setValue(flat);
    rebuildQuickResponseTree();
    // The two writes (tree box, then response box) are started at the next
    // turn of the event loop: each rewrites the whole list, so a burst of
    // events writes its final state once instead of once per event.
    if (pendingWrite_ && pendingWrite_->key != key) flushCacheWrites();
    pendingWrite_ = PendingWrite{key, *categories_, flat};
    writeTimer_.start();
}

}  // namespace qr

#pragma once
// Quick-response cache stores and repository.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/notifier.h"

namespace qr {
struct QuickResponseCategoryData;
struct QuickResponseDetailedData;
struct QuickResponseTreeData;
struct DownloadProgress;
class FlatResponses;
}  // namespace qr

namespace app {

class IQuickResponsesTreeStore {
public:
    virtual ~IQuickResponsesTreeStore() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> write(qint64 key, QList<qr::QuickResponseCategoryData> lists) = 0;
    virtual QCoro::Task<std::optional<QList<qr::QuickResponseCategoryData>>> read(qint64 key) = 0;
    // As read, and `onWorker` runs with the lists on the worker that decoded
    // them, before the answer comes back: work on the lists does not wait for
    // a turn of the window's loop in between.
    using ListsWork = std::function<void(const QList<qr::QuickResponseCategoryData>&)>;
    virtual QCoro::Task<std::optional<QList<qr::QuickResponseCategoryData>>> readThen(qint64 key, ListsWork onWorker) = 0;
    virtual QCoro::Task<> clear(qint64 key) = 0;
};

class IQuickResponseStore {
public:
    virtual ~IQuickResponseStore() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> write(qint64 key, QList<qr::QuickResponseDetailedData> responses) = 0;
    // As write, with the list in the pieces the repository holds. A store that
    // can take them as they are spares the window's thread a copy of every
    // response; by default they are joined into one list.
    virtual QCoro::Task<> writeFlat(qint64 key, std::shared_ptr<const qr::FlatResponses> responses);
    virtual QCoro::Task<std::optional<QList<qr::QuickResponseDetailedData>>> read(qint64 key) = 0;
    virtual QCoro::Task<> clear(qint64 key) = 0;
};

class IQuickResponseRepository {
public:
    using ProgressCallback = std::function<void(const qr::DownloadProgress&)>;
    using Lists = std::shared_ptr<const QList<qr::QuickResponseCategoryData>>;
    // The flat list of every response, in pieces shared between successive lists.
    using Responses = std::shared_ptr<const qr::FlatResponses>;
    using Tree = std::shared_ptr<const qr::QuickResponseTreeData>;

    virtual ~IQuickResponseRepository() = default;
    // The full download. It changes nothing unless every request of it succeeded.
    virtual QCoro::Task<> init(ProgressCallback progress) = 0;
    // A full download in the background, brought into the lists held now:
    // only what differs from the service's state changes. False when nothing did.
    virtual QCoro::Task<bool> reconcile() { co_return false; }
    virtual QCoro::Task<bool> initFromLocalStorage() = 0;
    // A hint at the start: the next initFromLocalStorage is likely for `key`,
    // so its lists may be read from the cache already (the default reads nothing).
    virtual void readAhead(qint64 key) { Q_UNUSED(key); }
    virtual QCoro::Task<> clear(bool isUpdate = false) = 0;
    virtual void rebuildQuickResponseTree() = 0;
    virtual void setRebuildDone() = 0;
    virtual QString getPathToQuickResp(const QList<qr::QuickResponseCategoryData>& lists, qint64 responseId) = 0;
    virtual void addCategory(const qr::QuickResponseCategoryData& list) = 0;
    virtual void editCategory(const qr::QuickResponseCategoryData& list) = 0;
    virtual void destroyCategory(qint64 listId) = 0;
    virtual void addQuickResponse(qint64 listId, const qr::QuickResponseDetailedData& response) = 0;
    virtual void editQuickResponse(qint64 listId, const qr::QuickResponseDetailedData& response) = 0;
    virtual void destroyQuickResponse(qint64 listId, qint64 responseId) = 0;
    // Lists held by the repository are compared by identity.
    virtual core::Notifier<Lists>& categoriesNotifier() = 0;
    virtual core::Notifier<Tree>& treeNotifier() = 0;
    virtual core::Notifier<Responses>& quickResponsesNotifier() = 0;  // null: none
    virtual bool isInitialized() const = 0;
    virtual bool needRebuild() const = 0;
};

}  // namespace app

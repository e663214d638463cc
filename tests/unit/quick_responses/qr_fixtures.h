#pragma once
// Shared pieces of the quick-response tests: a signed-in operator, a REST
// source the test controls, and real cache stores on a temporary folder.

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "core/errors.h"
#include "quick_responses/quick_response_repository.h"
#include "quick_responses/quick_response_stores.h"
#include "storage/box_store.h"
#include "support/run_task.h"

namespace testing_support {

class FakeAuthorization : public app::IAuthorizationRepository {
public:
    core::Notifier<std::optional<auth::AuthResponseData>> data{std::nullopt};
    core::Notifier<std::optional<auth::AuthRequest>> fields{std::nullopt};

    void signIn(qint64 cabinetUserId) {
        data.setValue(auth::AuthResponseData{cabinetUserId, QStringLiteral("token-%1").arg(cabinetUserId), std::nullopt,
                                             QStringLiteral("refresh"), std::nullopt, false});
    }
    void signOut() { data.setValue(std::nullopt); }

    QCoro::Task<> init() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> login(QString, QString, bool) override { co_return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> readToken() override {
        co_return std::optional<auth::AuthResponseData>(data.value());
    }
    QCoro::Task<> saveToken(auth::AuthResponseData) override { co_return; }
    QCoro::Task<> removeToken() override { co_return; }
    QCoro::Task<std::optional<auth::AuthRequest>> readAuthFieldsData() override { co_return std::nullopt; }
    QCoro::Task<> saveAuthFieldsData(auth::AuthRequest) override { co_return; }
    core::Notifier<std::optional<auth::AuthResponseData>>& authData() override { return data; }
    core::Notifier<std::optional<auth::AuthRequest>>& authFieldsData() override { return fields; }
    QCoro::Task<bool> renewAfterRejection(QString) override { co_return false; }
};

inline core::TransportError serverError(const QString& path) {
    return core::TransportError(core::RequestOptions{"GET", QStringLiteral("http://sandbox.test/"), path, {}},
                                core::HttpResponse{500, QJsonValue(), QStringLiteral("http://sandbox.test/") + path},
                                QStringLiteral("Internal Server Error"));
}

// Answers after a turn of the event loop, so requests really overlap.
class FakeSource : public qr::QuickResponsesSource {
public:
    QList<qr::QuickResponseCategoryData> lists;
    QHash<qint64, std::optional<QList<qr::QuickResponseDetailedData>>> contents;  // by list id
    QSet<qint64> failingLists;
    QSet<qint64> failingResponses;
    // Responses whose next N requests fail, then succeed.
    QHash<qint64, int> failuresLeft;
    // Responses deleted after their list was read: 404.
    QSet<qint64> goneResponses;
    // Responses whose record cannot be read.
    QSet<qint64> garbledResponses;
    bool failLists = false;
    // Runs when the lists have been asked for, before they are answered.
    std::function<void()> onListsRequested;
    // Runs when a response's full record has been asked for.
    std::function<void(qint64)> onDetailRequested;
    int listRequests = 0;
    QList<qint64> contentRequests;
    QList<qint64> detailRequests;
    int inFlight = 0;
    int maxInFlight = 0;

    // One list of `count` responses with ids from `firstId` on, as the service sends them.
    void addList(qint64 listId, int count, qint64 firstId = 1, std::optional<QString> name = QStringLiteral("List")) {
        qr::QuickResponseCategoryData l;
        l.id = listId;
        l.name = name;
        lists.push_back(l);
        QList<qr::QuickResponseDetailedData> rs;
        for (int i = 0; i < count; ++i) {
            qr::QuickResponseDetailedData r;
            r.id = firstId + i;
            r.name = QStringLiteral("Response %1").arg(firstId + i);
            rs.push_back(r);
        }
        contents.insert(listId, rs);
    }

    QCoro::Task<QList<qr::QuickResponseCategoryData>> getQuickResponseLists() override {
        ++listRequests;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (onListsRequested) onListsRequested();
        if (failLists) throw serverError(QStringLiteral("v1/quickResponseLists"));
        co_return QList<qr::QuickResponseCategoryData>(lists);
    }

    QCoro::Task<std::optional<QList<qr::QuickResponseDetailedData>>> getQuickResponsesData(qint64 listId) override {
        contentRequests.push_back(listId);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failingLists.contains(listId))
            throw serverError(QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(listId));
        co_return contents.value(listId);
    }

    QCoro::Task<qr::QuickResponseDetailedData> getQuickResponseDetailed(qint64 listId, qint64 responseId) override {
        detailRequests.push_back(responseId);
        if (onDetailRequested) onDetailRequested(responseId);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        --inFlight;
        const QString path = QStringLiteral("v1/quickResponseLists/%1/quickResponses/%2").arg(listId).arg(responseId);
        if (failingResponses.contains(responseId)) throw serverError(path);
        if (failuresLeft.value(responseId) > 0) {
            --failuresLeft[responseId];
            throw serverError(path);
        }
        if (goneResponses.contains(responseId))
            throw core::TransportError(core::RequestOptions{"GET", QStringLiteral("http://sandbox.test/"), path, {}},
                                       core::HttpResponse{404, QJsonValue(), QStringLiteral("http://sandbox.test/") + path},
                                       QStringLiteral("Not Found"));
        if (garbledResponses.contains(responseId)) throw core::DecodeError(QStringLiteral("\"id\" is not an integer"));
        for (const auto& r : contents.value(listId).value_or(QList<qr::QuickResponseDetailedData>{}))
            if (r.id == responseId) {
                qr::QuickResponseDetailedData full = r;
                full.text = QStringLiteral("Text of %1").arg(responseId);
                co_return full;
            }
        throw serverError(QStringLiteral("not found"));
    }
};

// The two cache stores on a box store of their own, in a temporary folder.
struct CacheFixture {
    QTemporaryDir dir;
    std::unique_ptr<storage::BoxStore> boxes;
    std::shared_ptr<qr::QuickResponsesTreeStore> treeStore;
    std::shared_ptr<qr::QuickResponseStore> responseStore;

    CacheFixture() { open(); }

    // Without `openFlat` the flat list's box is left to its first use, as the start does.
    void open(bool openFlat = true) {
        boxes = std::make_unique<storage::BoxStore>();
        boxes->init(dir.path());
        treeStore = std::make_shared<qr::QuickResponsesTreeStore>(*boxes);
        responseStore = std::make_shared<qr::QuickResponseStore>(*boxes);
        runTask(treeStore->init());
        if (openFlat) runTask(responseStore->init());
    }
    // As at a restart: the boxes are closed and opened again from their files.
    void reopen(bool openFlat = true) {
        // As at a clean exit: what was asked for is written first.
        runTask(treeStore->idle());
        runTask(responseStore->idle());
        treeStore.reset();
        responseStore.reset();
        boxes.reset();
        open(openFlat);
    }
};

}  // namespace testing_support

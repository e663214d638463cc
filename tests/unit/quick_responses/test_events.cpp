// Channel events: reading their data, dispatching them, dropping bad ones.

#include <QtTest>

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/locator.h"
#include "services/realtime/events.h"

using namespace rt;

namespace {

// Records which repository operation each event called.
class RecordingRepository : public app::IQuickResponseRepository {
public:
    QStringList calls;
    core::Notifier<Lists> lists;
    core::Notifier<Tree> tree;
    core::Notifier<Responses> responses;

    QCoro::Task<> init(ProgressCallback) override { co_return; }
    QCoro::Task<bool> initFromLocalStorage() override { co_return false; }
    QCoro::Task<> clear(bool) override { co_return; }
    void rebuildQuickResponseTree() override {}
    void setRebuildDone() override {}
    QString getPathToQuickResp(const QList<qr::QuickResponseCategoryData>&, qint64) override { return {}; }
    void addCategory(const qr::QuickResponseCategoryData& l) override { calls << QStringLiteral("addCategory %1 %2").arg(l.id).arg(l.name.value_or("-")); }
    void editCategory(const qr::QuickResponseCategoryData& l) override { calls << QStringLiteral("editCategory %1 %2").arg(l.id).arg(l.name.value_or("-")); }
    void destroyCategory(qint64 id) override { calls << QStringLiteral("destroyCategory %1").arg(id); }
    void addQuickResponse(qint64 list, const qr::QuickResponseDetailedData& r) override { calls << QStringLiteral("addQuickResponse %1 %2 %3").arg(list).arg(r.id).arg(r.name); }
    void editQuickResponse(qint64 list, const qr::QuickResponseDetailedData& r) override { calls << QStringLiteral("editQuickResponse %1 %2 %3").arg(list).arg(r.id).arg(r.name); }
    void destroyQuickResponse(qint64 list, qint64 id) override { calls << QStringLiteral("destroyQuickResponse %1 %2").arg(list).arg(id); }
    core::Notifier<Lists>& categoriesNotifier() override { return lists; }
    core::Notifier<Tree>& treeNotifier() override { return tree; }
    core::Notifier<Responses>& quickResponsesNotifier() override { return responses; }
    bool isInitialized() const override { return false; }
    bool needRebuild() const override { return false; }
};

QString listEvent(const QString& type, const QString& list = QStringLiteral(R"({"id": 4, "name": "Sales"})")) {
    return QStringLiteral(R"({"payload": {"data": [{"type": %1, "quickResponseList": %2}],
        "meta": {"type": "quickResponseList", "licenseId": 1, "messengerType": "wa", "companyId": 2, "userId": "u"}},
        "queue": "default"})").arg(type, list);
}

QString responseEvent(const QString& type, const QString& response = QStringLiteral(R"({"id": 9, "name": "Hi"})")) {
    return QStringLiteral(R"({"payload": {"data": [{"type": %1, "quickResponseList": {"id": 4},
        "quickResponse": %2}], "meta": {"type": "quickResponse"}}})").arg(type, response);
}

}  // namespace

class TestEvents : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingRepository> repo;
    PusherListeners listeners;
    QStringList errors;

private slots:
    void init() {
        app::Locator::resetInstance("nix");
        repo = std::make_shared<RecordingRepository>();
        app::locator().singleton<app::IQuickResponseRepository>({}, [this] { return repo; });
        listeners.clear();
        listeners.add(quickResponseListListener());
        listeners.add(quickResponseListener());
        errors.clear();
        app::setErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const core::AppError& error) {
                errors << error.text();
            }
        });
    }
    void cleanup() { app::setErrorHandler({}); }

    void dispatch_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("list created") << "quickResponseList" << listEvent("\"create\"") << QStringList{"addCategory 4 Sales"};
        QTest::newRow("list edited") << "quickResponseList" << listEvent("\"edit\"") << QStringList{"editCategory 4 Sales"};
        QTest::newRow("list deleted, id only") << "quickResponseList" << listEvent("\"destroy\"", R"({"id": 4})")
                                               << QStringList{"destroyCategory 4"};
        QTest::newRow("list event of unknown type") << "quickResponseList" << listEvent("\"archive\"") << QStringList{};
        QTest::newRow("list event without type") << "quickResponseList" << listEvent("null") << QStringList{};
        QTest::newRow("response created") << "quickResponse" << responseEvent("\"create\"")
                                          << QStringList{"addQuickResponse 4 9 Hi"};
        QTest::newRow("response edited") << "quickResponse" << responseEvent("\"edit\"")
                                         << QStringList{"editQuickResponse 4 9 Hi"};
        QTest::newRow("response deleted, ids only") << "quickResponse" << responseEvent("\"destroy\"", R"({"id": 9})")
                                                    << QStringList{"destroyQuickResponse 4 9"};
        QTest::newRow("response event of unknown type") << "quickResponse" << responseEvent("\"moved\"") << QStringList{};
        QTest::newRow("other event names are ignored") << "somethingElse" << responseEvent("\"create\"") << QStringList{};
        QTest::newRow("only the first record")
            << "quickResponseList"
            << R"({"payload": {"data": [{"type": "create", "quickResponseList": {"id": 1}},
                  {"type": "create", "quickResponseList": {"id": 2}}], "meta": {"type": "quickResponseList"}}})"
            << QStringList{"addCategory 1 -"};
        QTest::newRow("unknown meta type is accepted")
            << "quickResponse"
            << R"({"payload": {"data": [{"type": "destroy", "quickResponseList": {"id": 1}, "quickResponse": {"id": 2}}],
                  "meta": {"type": "somethingNew"}}})"
            << QStringList{"destroyQuickResponse 1 2"};
    }
    void dispatch() {
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(QStringList, calls);
        QVERIFY(listeners.receive(name, data));
        QCOMPARE(repo->calls, calls);
        QCOMPARE(errors, QStringList{});
    }

    void badEventsAreDropped_data() {
        QTest::addColumn<QString>("data");
        QTest::newRow("missing data") << QString();
        QTest::newRow("not JSON") << "{payload";
        QTest::newRow("a JSON array") << "[]";
        QTest::newRow("no payload") << R"({"queue": "q"})";
        QTest::newRow("payload not an object") << R"({"payload": []})";
        QTest::newRow("data not a list") << R"({"payload": {"data": {}, "meta": {"type": "quickResponse"}}})";
        QTest::newRow("data item not an object") << R"({"payload": {"data": [1], "meta": {"type": "quickResponse"}}})";
        QTest::newRow("no meta") << R"({"payload": {"data": []}})";
        QTest::newRow("meta without type") << responseEvent("\"create\"").replace(R"("type": "quickResponse")", R"("userId": "u")");
        QTest::newRow("meta type not text") << responseEvent("\"create\"").replace(R"("type": "quickResponse")", R"("type": 1)");
        QTest::newRow("queue not text") << responseEvent("\"create\"").replace("}}}", "}}, \"queue\": 5}");
        QTest::newRow("event type not text") << responseEvent("5");
        QTest::newRow("response without id") << responseEvent("\"edit\"", R"({"name": "x"})");
        QTest::newRow("list not an object") << responseEvent("\"edit\"").replace(R"({"id": 4})", "4");
        QTest::newRow("licenseId of wrong type") << responseEvent("\"create\"").replace(R"("type": "quickResponse")", R"("type": "quickResponse", "licenseId": "x")");
        QTest::newRow("empty data list") << R"({"payload": {"data": [], "meta": {"type": "quickResponse"}}})";
    }
    void badEventsAreDropped() {
        QFETCH(QString, data);
        QVERIFY(!listeners.receive(kQuickResponseEventName, data));
        QCOMPARE(errors.size(), 1);
        QVERIFY(repo->calls.isEmpty());
        // The next event is handled normally.
        QVERIFY(listeners.receive(kQuickResponseEventName, responseEvent("\"create\"")));
        QCOMPARE(repo->calls.size(), 1);
    }

    void noListenerAfterClear() {
        listeners.clear();
        QVERIFY(listeners.receive(kQuickResponseEventName, responseEvent("\"create\"")));
        QVERIFY(repo->calls.isEmpty());
        QCOMPARE(listeners.count(), 0);
    }

    void listenersInRegistrationOrderByType() {
        QStringList order;
        PusherListeners own;
        own.add(PusherListeners::Listener<QuickResponseEvent>([&](const auto&, const auto&) { order << "first"; }));
        own.add(PusherListeners::Listener<QuickResponseListEvent>([&](const auto&, const auto&) { order << "list"; }));
        own.add(PusherListeners::Listener<QuickResponseEvent>([&](const auto&, const auto& payload) {
            order << "second:" + QString::number(payload.meta.companyId.value_or(-1));
        }));
        const auto event = decodeEvent<QuickResponseEvent>(responseEvent("\"edit\"").replace(
            R"("type": "quickResponse")", R"("type": "quickResponse", "companyId": 12)"));
        own.notifyListeners(event);
        QCOMPARE(order, QStringList({"first", "second:12"}));
    }

    void recordsPrintAndWrite() {
        const auto event = decodeEvent<QuickResponseListEvent>(listEvent("\"edit\""));
        QCOMPARE(core::toString(event.payload.data[0].type), QStringLiteral("QuickResponseListEventType.edit"));
        QCOMPARE(core::toString(event.payload.meta),
                 QStringLiteral("PusherEventMetaData(type: PusherEventTypes.quickResponseList, licenseId: 1, "
                                "messengerType: wa, companyId: 2, userId: u)"));
        QCOMPARE(core::toJson(event.payload.meta).value("type").toString(), QStringLiteral("quickResponseList"));
        QCOMPARE(core::toJson(event.payload.data[0]).value("type").toString(), QStringLiteral("edit"));
        QCOMPARE(event.queue, QStringLiteral("default"));
        // Written and read back, the records are equal.
        QCOMPARE(core::fromJson<PusherEventData<QuickResponseListEvent>>(core::toJson(event)), event);
    }
};

QTEST_GUILESS_MAIN(TestEvents)
#include "test_events.moc"

#include <QLabel>
#include <QtTest>

#include "app/environment.h"
#include "app/error_logs_holder.h"
#include "app/interfaces/auth.h"
#include "app/interfaces/desktop.h"
#include "app/interfaces/quick_responses.h"
#include "auth/auth_records.h"
#include "auth/authorization_store.h"
#include "core/first_paint.h"
#include "storage/box_store.h"
#include "quick_responses/records.h"
#include "app/locator.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "app/start_app_wrapper.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "ui/shell/startup_failure_view.h"

using namespace app;

namespace {
QStringList calls;

struct FakeAuthStore : IAuthorizationStore {
    bool fail = false;
    QCoro::Task<bool> init() override {
        calls << "auth store init";
        if (fail) throw core::TextError("auth box open error");
        co_return true;
    }
    QCoro::Task<> write(auth::AuthResponseData) override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> read() override { co_return std::nullopt; }
    QCoro::Task<> clear() override { co_return; }
};
struct FakeFieldsStore : IAuthorizationFieldsStore {
    QCoro::Task<bool> init() override {
        calls << "fields store init";
        co_return false;  // its failure does not stop start-up
    }
    QCoro::Task<> write(auth::AuthRequest) override { co_return; }
    QCoro::Task<std::optional<auth::AuthRequest>> read() override { co_return std::nullopt; }
};
struct FakeTreeStore : IQuickResponsesTreeStore {
    QCoro::Task<> init() override { calls << "tree store init"; co_return; }
    QCoro::Task<> write(qint64, QList<qr::QuickResponseCategoryData>) override { co_return; }
    QCoro::Task<std::optional<QList<qr::QuickResponseCategoryData>>> read(qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<qr::QuickResponseCategoryData>>> readThen(qint64, ListsWork) override {
        co_return std::nullopt;
    }
    QCoro::Task<> clear(qint64) override { co_return; }
};
struct FakeResponseStore : IQuickResponseStore {
    QCoro::Task<> init() override { calls << "response store init"; co_return; }
    QCoro::Task<> write(qint64, QList<qr::QuickResponseDetailedData>) override { co_return; }
    QCoro::Task<std::optional<QList<qr::QuickResponseDetailedData>>> read(qint64) override { co_return std::nullopt; }
    QCoro::Task<> clear(qint64) override { co_return; }
};
struct FakeUpdate : IUpdateService {
    QCoro::Task<> init() override { calls << "update init"; co_return; }
    QCoro::Task<> getUpdate(bool) override { co_return; }
};
struct FakeWindow : IWindowManager {
    QCoro::Task<> init() override { calls << "window init"; co_return; }
};
struct FakeKeys : IKeyEventManager {
    QCoro::Task<> init() override { calls << "keys init"; co_return; }
};
struct FakeRepository : IAuthorizationRepository {
    core::Notifier<std::optional<auth::AuthResponseData>>* data = nullptr;
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> login(QString, QString, bool) override { co_return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<std::optional<auth::AuthResponseData>> readToken() override { co_return std::nullopt; }
    QCoro::Task<> saveToken(auth::AuthResponseData) override { co_return; }
    QCoro::Task<> removeToken() override { co_return; }
    QCoro::Task<std::optional<auth::AuthRequest>> readAuthFieldsData() override { co_return std::nullopt; }
    QCoro::Task<> saveAuthFieldsData(auth::AuthRequest) override { co_return; }
    core::Notifier<std::optional<auth::AuthResponseData>>& authData() override { return *data; }
    core::Notifier<std::optional<auth::AuthRequest>>& authFieldsData() override {
        throw core::TextError("not used");
    }
    QCoro::Task<bool> renewAfterRejection(QString) override { co_return false; }
};

std::shared_ptr<FakeAuthStore> authStore;

QCoro::Task<> fakeFill(Locator& l) {
    calls << "fill";
    l.singleton<IAuthorizationFieldsStore>(allEnvironments(), [] { return std::make_shared<FakeFieldsStore>(); });
    l.singleton<IAuthorizationStore>(allEnvironments(), [] { return authStore; });
    l.singleton<IKeyEventManager>({"nix"}, [] { return std::make_shared<FakeKeys>(); });
    l.singleton<IQuickResponseStore>(allEnvironments(), [] { return std::make_shared<FakeResponseStore>(); });
    l.singleton<IQuickResponsesTreeStore>(allEnvironments(), [] { return std::make_shared<FakeTreeStore>(); });
    l.singleton<IUpdateService>(allEnvironments(), [] { return std::make_shared<FakeUpdate>(); });
    l.singleton<IWindowManager>({"nix"}, [] { return std::make_shared<FakeWindow>(); });
    l.singleton<IWindowManager>({"web"}, [] { return std::make_shared<FakeWindow>(); });
    co_await l.awaitedSingleton<IAuthorizationRepository>(allEnvironments(), []() -> QCoro::Task<std::shared_ptr<IAuthorizationRepository>> {
        co_return std::make_shared<FakeRepository>();
    });
}
}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
    testing_support::FakePlatform platform;

    StartAppWrapper::Hooks hooks(bool* shown, QString* failure) {
        StartAppWrapper::Hooks h;
        h.initBoxStore = [](const QString& dir) { calls << "box store on " + dir; };
        h.showRoot = [shown] { *shown = true; calls << "root shown"; };
        h.startupFailed = [failure](const QString& text) { *failure = text; };
        h.fillRegistry = fakeFill;
        return h;
    }

private slots:
    void init() {
        calls.clear();
        authStore = std::make_shared<FakeAuthStore>();
        setPlatformRegistry(&platform.registry);
        auto c = ServiceConfig::defaults();
        c.dataDir.clear();
        ServiceConfig::setCurrent(c);
    }

    void desktopSequence() {
        Locator::resetInstance("nix");
        testing_support::LogCapture log;
        bool shown = false;
        QString failure;
        QVERIFY(testing_support::runTask(StartAppWrapper::startUp(hooks(&shown, &failure))));
        QCOMPARE(log.lines, (QStringList{
            "Start initializing DB", "DB initialized", "Configuring dependencies:",
            "Initialize authorization stores", "Is auth store registered = true",
            "Is authFields store registered = true", "Is auth repository registered = true",
            "Initialize data stores",
            "Initialize updater service", "Is update service registered = true",
            "Initialize window service", "Initialize key events service",
            "Dependencies configured, running app..."}));
        // The flat list's store opens its box at its first use, after the tree is shown.
        QCOMPARE(calls, (QStringList{
            "box store on " + platform.documents.path(), "fill", "auth store init", "fields store init",
            "tree store init", "update init", "window init", "keys init", "root shown"}));
        QVERIFY(failure.isEmpty());
    }

    void webSkipsDesktopServices() {
        Locator::resetInstance("web");
        testing_support::LogCapture log;
        bool shown = false;
        QString failure;
        QVERIFY(testing_support::runTask(StartAppWrapper::startUp(hooks(&shown, &failure))));
        QVERIFY(!log.joined().contains("updater"));
        QVERIFY(!log.joined().contains("window service"));
        QVERIFY(!log.joined().contains("key events"));
        QVERIFY(!calls.contains("keys init"));
        QVERIFY(shown);
        Locator::resetInstance("nix");
    }

    void failureStopsStartupAndExplainsItself() {
        Locator::resetInstance("nix");
        authStore->fail = true;
        testing_support::LogCapture log;
        bool shown = false;
        QString failure;
        QVERIFY(!testing_support::runTask(StartAppWrapper::startUp(hooks(&shown, &failure))));
        QVERIFY(!shown);
        QCOMPARE(failure, QStringLiteral("auth box open error"));
        const int at = log.lines.indexOf("auth box open error");
        QVERIFY(at > 0);
        QVERIFY(log.lines.value(at + 1).startsWith("#0"));  // then its stack trace
        QVERIFY(!log.joined().contains("Dependencies configured"));
        QVERIFY(!calls.contains("fields store init"));

        QWidget window;
        ui::showStartupFailure(&window, failure);
        auto* text = window.findChild<QLabel*>("startupFailureText");
        QVERIFY(text);
        QCOMPARE(text->text(), failure);
    }

    void dataDirectoryOverride() {
        Locator::resetInstance("nix");
        QTemporaryDir dir;
        auto c = ServiceConfig::defaults();
        c.dataDir = dir.path() + "/nested/data";
        ServiceConfig::setCurrent(c);
        bool shown = false;
        QString failure;
        testing_support::LogCapture log;
        QVERIFY(testing_support::runTask(StartAppWrapper::startUp(hooks(&shown, &failure))));
        QCOMPARE(calls.first(), "box store on " + c.dataDir);
        QVERIFY(QFileInfo(c.dataDir).isDir());
    }

    void unusableSettingsStopStartup() {
        Locator::resetInstance("nix");
        auto c = ServiceConfig::defaults();
        c.apiBaseUrl = "http://api.example.com/";
        ServiceConfig::setCurrent(c);
        bool shown = false;
        QString failure;
        testing_support::LogCapture log;
        QVERIFY(!testing_support::runTask(StartAppWrapper::startUp(hooks(&shown, &failure))));
        QVERIFY(failure.contains("plain http is allowed only for loopback hosts"));
        QVERIFY(calls.isEmpty());
    }

    // With a sign-in stored, the start holds back what the first screen does
    // not show (here the shortcut's grab) from the moment it sees the sign-in,
    // before the services it configures ask for it: until the screen is
    // painted, or at the most a second.
    void storedSignInHoldsBackWhatTheFirstScreenDoesNotShow() {
        Locator::resetInstance("nix");
        QTemporaryDir dir;
        QFile token(dir.path() + '/' + auth::AuthorizationStore::kBoxName + storage::BoxStore::kDataExtension);
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("stored");
        token.close();
        auto c = ServiceConfig::defaults();
        c.dataDir = dir.path();
        ServiceConfig::setCurrent(c);
        bool shown = false;
        QString failure;
        StartAppWrapper::Hooks h = hooks(&shown, &failure);
        h.initBoxStore = [](const QString& directory) { storage::BoxStore::instance().init(directory); };
        testing_support::LogCapture log;
        QVERIFY(testing_support::runTask(StartAppWrapper::startUp(h)));
        QVERIFY(shown);
        QVERIFY(core::firstPaintHeld());
        QVERIFY(calls.contains("window init"));
        QVERIFY(!calls.contains("keys init"));
        QTRY_VERIFY_WITH_TIMEOUT(calls.contains("keys init"), 3000);
        QVERIFY(!core::firstPaintHeld());
        storage::BoxStore::instance().closeAll();
    }

    void errorLogsPublishNewLists() {
        ErrorLogsHolder holder;
        QList<QStringList> seen;
        holder.addListener([&](const QStringList& s) { seen << s; });
        holder.save("a");
        holder.save("a");  // the same text twice is shown twice
        holder.save("line 1\nline 2");
        holder.clear();
        QCOMPARE(seen, (QList<QStringList>{{"a"}, {"a", "a"}, {"a", "a", "line 1\nline 2"}, {}}));
        holder.clear();  // every change is published, even to an equal list
        QCOMPARE(seen.size(), 5);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

// Sign-in, refresh, restart and sign-out against the sandbox, with the real
// box files and the real keychain.

#include <QtTest>

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "app/start_app_wrapper.h"
#include "auth/auth_machine.h"
#include "auth/authorization_fields_store.h"
#include "auth/authorization_repository.h"
#include "auth/authorization_store.h"
#include "quick_responses/records.h"
#include "services/api/api_service.h"
#include "storage/box_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/sandbox_process.h"

using namespace auth;
using testing_support::runTask;

namespace {
QStringList signOutSteps;

struct RecordingQuickResponses : app::IQuickResponseRepository {
    core::Notifier<Lists> lists;
    core::Notifier<Tree> tree;
    core::Notifier<Responses> responses;
    QCoro::Task<> init(ProgressCallback) override { co_return; }
    QCoro::Task<bool> initFromLocalStorage() override { co_return false; }
    QCoro::Task<> clear(bool) override {
        signOutSteps << "quick responses cleared";
        co_return;
    }
    void rebuildQuickResponseTree() override {}
    void setRebuildDone() override {}
    QString getPathToQuickResp(const QList<qr::QuickResponseCategoryData>&, qint64) override { return {}; }
    void addCategory(const qr::QuickResponseCategoryData&) override {}
    void editCategory(const qr::QuickResponseCategoryData&) override {}
    void destroyCategory(qint64) override {}
    void addQuickResponse(qint64, const qr::QuickResponseDetailedData&) override {}
    void editQuickResponse(qint64, const qr::QuickResponseDetailedData&) override {}
    void destroyQuickResponse(qint64, qint64) override {}
    core::Notifier<Lists>& categoriesNotifier() override { return lists; }
    core::Notifier<Tree>& treeNotifier() override { return tree; }
    core::Notifier<Responses>& quickResponsesNotifier() override { return responses; }
    bool isInitialized() const override { return false; }
    bool needRebuild() const override { return false; }
};

struct RecordingPusher : app::IPusherService {
    int starts = 0;
    core::Notifier<app::RealtimeStatus> realtime;
    QCoro::Task<> start() override { ++starts; co_return; }
    QCoro::Task<> clear() override {
        signOutSteps << "realtime cleared";
        co_return;
    }
    core::Notifier<app::RealtimeStatus>& status() override { return realtime; }
};
}  // namespace

class TestAuthFlow : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    QTemporaryDir dir;
    std::unique_ptr<storage::BoxStore> boxes;
    std::shared_ptr<AuthorizationStore> store;
    std::shared_ptr<AuthorizationFieldsStore> fields;
    std::shared_ptr<RecordingPusher> pusher;

    // A fresh run of the program: new stores and repository over the same files.
    std::shared_ptr<AuthorizationRepository> run() {
        boxes = std::make_unique<storage::BoxStore>();
        boxes->init(dir.path());
        store = std::make_shared<AuthorizationStore>(AuthorizationStore::kBoxName, *boxes);
        fields = std::make_shared<AuthorizationFieldsStore>(AuthorizationFieldsStore::kBoxName, *boxes);
        runTask(store->init());
        runTask(fields->init());
        auto repository = std::make_shared<AuthorizationRepository>(store, fields);
        runTask(repository->init());
        app::Locator::resetInstance("nix");
        pusher = std::make_shared<RecordingPusher>();
        app::locator().singleton<app::IAuthorizationRepository>({}, [&] { return repository; });
        app::locator().singleton<app::IQuickResponseRepository>({}, [] { return std::make_shared<RecordingQuickResponses>(); });
        app::locator().singleton<app::IPusherService>({}, [&] { return pusher; });
        app::locator().singleton<app::NavigationService>({}, [] { return std::make_shared<app::NavigationService>(); });
        return repository;
    }

    QJsonArray requests(const QString& path) {
        return sandbox->admin("GET", "requests?path=" + path).body.toObject().value("requests").toArray();
    }

    // Signed in with "Remain in the system", both writes done.
    std::shared_ptr<AuthorizationRepository> signedIn() {
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), true));
        waitUntilStored(repo->authData().value()->accessToken);
        return repo;
    }

    // The token writes run detached: wait until the store holds `access`.
    void waitUntilStored(const QString& access) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto stored = runTask(store->read());
                return stored && stored->accessToken == access;
            }(),
            10000);
    }

    // The lists request fails, with the service's 401.
    void listsRequestFailsWith401() {
        api::ApiService api;
        try {
            runTask(api.getQuickResponseLists());
            QFAIL("the request must fail");
        } catch (const core::TransportError& e) {
            QCOMPARE(e.status(), 401);
        }
    }

    void expire(const QString& kind) {
        QCOMPARE(sandbox->admin("POST", "tokens/expire", QJsonObject{{"kind", kind}}).status, 200);
    }

    void startSandbox(QStringList args = {}) {
        sandbox = std::make_unique<testing_support::SandboxProcess>(args);
        app::ServiceConfig::setCurrent(sandbox->config());
    }

private slots:
    void init() {
        startSandbox();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        signOutSteps.clear();
    }
    void cleanup() {
        store.reset();
        fields.reset();
        boxes.reset();
        sandbox.reset();
    }

    void signInWithoutRemainKeepsNothing() {
        auto repo = run();
        const auto token = runTask(repo->login(sandbox->email(), sandbox->password(), false));
        QVERIFY(token);
        QCOMPARE(repo->authData().value(), token);
        QCOMPARE(token->cabinetUserId, sandbox->userId());
        QTest::qWait(50);
        auto next = run();
        QCOMPARE(runTask(next->readToken()), std::nullopt);
        QCOMPARE(runTask(next->readAuthFieldsData()), std::nullopt);
    }

    void signInWithRemainSurvivesARestartAndSignOut() {
        auto repo = run();
        const auto token = runTask(repo->login(sandbox->email(), sandbox->password(), true));
        QVERIFY(token);
        waitUntilStored(token->accessToken);
        QTest::qWait(100);  // the fields' write runs detached too

        auto next = run();
        QCOMPARE(runTask(next->readToken()), token);
        const auto remembered = runTask(next->readAuthFieldsData());
        QCOMPARE(remembered, std::optional(AuthRequest{sandbox->email(), sandbox->password(), "webchat"}));

        // Sign-out: token store, quick responses, realtime, then the current token, in that order.
        bool clearedLast = false;
        next->authData().addListener([&] { clearedLast = signOutSteps.size() == 2; });
        runTask(next->removeToken());
        QCOMPARE(signOutSteps, (QStringList{"quick responses cleared", "realtime cleared"}));
        QVERIFY(clearedLast);
        QCOMPARE(next->authData().value(), std::nullopt);
        auto after = run();
        QCOMPARE(runTask(after->readToken()), std::nullopt);
        QCOMPARE(runTask(after->readAuthFieldsData()), remembered);  // the remembered fields stay
    }

    void headersOnTheWire() {
        auto repo = run();
        const auto token = runTask(repo->login(sandbox->email(), sandbox->password(), false));
        api::ApiService api;
        runTask(api.getQuickResponseLists());
        const QJsonObject login = requests("/api/v1/tokens").first().toObject();
        QCOMPARE(login.value("headers").toObject().value("content-type").toString(), QString("application/json"));
        QVERIFY(!login.value("headers").toObject().contains("authorization"));
        const QJsonObject lists = requests("/api/v1/quickResponseLists").first().toObject();
        QCOMPARE(lists.value("tokens").toObject().value("authorization").toObject().value("state").toString(), QString("valid"));
        QCOMPARE(lists.value("headers").toObject().value("authorization").toString(), QString("<redacted>"));

        // Signed out, a request is not sent at all.
        repo->authData().setValue(std::nullopt);
        const int before = requests("*").size();
        try {
            runTask(api.getQuickResponseLists());
            QFAIL("a request without a token must fail");
        } catch (const core::TransportError& e) {
            QVERIFY(!e.response());
        }
        QCOMPARE(requests("*").size(), before);
    }

    void tokenCloseToItsEndIsRefreshedAtStart() {
        startSandbox({"--access-ttl", "3600"});  // one hour left: less than ten
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), true));
        waitUntilStored(repo->authData().value()->accessToken);
        const QString first = repo->authData().value()->accessToken;

        auto next = run();
        AuthMachine machine(next);
        QTRY_VERIFY(std::holds_alternative<AuthSuccess>(machine.state()));
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        const QString renewed = next->authData().value()->accessToken;
        QVERIFY(renewed != first);
        // The next request carries the new token, and the new token is stored.
        api::ApiService api;
        runTask(api.getQuickResponseLists());
        const auto seen = requests("/api/v1/quickResponseLists").last().toObject().value("tokens").toObject();
        const auto tokens = sandbox->admin("GET", "tokens").body.toObject().value("tokens").toArray();
        qint64 newestAccess = 0;
        for (const auto& t : tokens)
            if (t.toObject().value("kind").toString() == "access") newestAccess = t.toObject().value("serial").toInteger();
        QCOMPARE(seen.value("authorization").toObject().value("serial").toInteger(), newestAccess);
        waitUntilStored(renewed);
        QCOMPARE(runTask(run()->readToken())->accessToken, renewed);
    }

    void refreshRefusedSignsOut() {
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), true));
        waitUntilStored(repo->authData().value()->accessToken);
        const auto stored = *repo->authData().value();
        sandbox->admin("POST", "faults/rules",
                       QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 200}, {"count", 1},
                                   {"body", QJsonObject{{"success", false}, {"data", core::toJson(stored)}}}});
        runTask(repo->refresh());
        QCOMPARE(repo->authData().value(), std::nullopt);
        QCOMPARE(signOutSteps.size(), 2);
        QCOMPARE(runTask(store->read()), std::nullopt);
    }

    void refreshTransportErrorChangesNothing() {
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), true));
        waitUntilStored(repo->authData().value()->accessToken);
        const auto current = repo->authData().value();
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 500}, {"count", 1}});
        testing_support::LogCapture log;
        runTask(repo->refresh());
        QCOMPARE(repo->authData().value(), current);
        QVERIFY(log.lines.value(0).startsWith("ERROR TransportError: POST"));
        QVERIFY(signOutSteps.isEmpty());
    }

    // An access token the service stopped accepting is renewed on the first
    // 401, the request goes through on its second try, and the renewed token
    // is the stored one, while running and after a restart.
    void rejectedAccessTokenIsRenewed_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("expired while running") << "expire";
        QTest::newRow("short lifetime") << "ttl";
        QTest::newRow("expired before a restart") << "restart";
    }
    void rejectedAccessTokenIsRenewed() {
        QFETCH(QString, how);
        if (how == "ttl") startSandbox({"--access-ttl", "2"});
        auto repo = signedIn();
        const QString first = repo->authData().value()->accessToken;
        if (how == "ttl") QTest::qWait(3000);
        else expire("access");
        if (how == "restart") {
            repo = run();
            QCOMPARE(runTask(repo->readToken())->accessToken, first);
        }
        testing_support::LogCapture log;
        api::ApiService api;
        const auto lists = runTask(api.getQuickResponseLists());
        QVERIFY(lists.data.success);
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        const QJsonArray tries = requests("/api/v1/quickResponseLists");
        QCOMPARE(tries.size(), 2);
        QCOMPARE(tries[0].toObject().value("status").toInt(), 401);
        QCOMPARE(tries[1].toObject().value("status").toInt(), 200);
        const QString renewed = repo->authData().value()->accessToken;
        QVERIFY(renewed != first);
        QVERIFY(log.lines.contains("GET v1/quickResponseLists: 401 not authorised"));
        QVERIFY(!log.joined().contains(first) && !log.joined().contains(renewed));
        waitUntilStored(renewed);
        QCOMPARE(runTask(run()->readToken())->accessToken, renewed);
    }

    // A sign-in without "Remain in the system" is renewed too, and stays unsaved.
    void unsavedSignInIsRenewedAndStaysUnsaved() {
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), false));
        expire("access");
        api::ApiService api;
        QVERIFY(runTask(api.getQuickResponseLists()).data.success);
        QTest::qWait(100);
        QCOMPARE(runTask(run()->readToken()), std::nullopt);
    }

    // A request refused again with the renewed token fails: one renewal, one more try, no loop.
    void refusedAgainAfterRenewalFails() {
        auto repo = signedIn();
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/quickResponseLists"}, {"status", 401}});
        listsRequestFailsWith401();
        QCOMPARE(requests("/api/v1/quickResponseLists").size(), 2);
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        QVERIFY(repo->authData().value());
    }

    // Requests refused together share one renewal and each is sent once more.
    void concurrentRejectionsShareOneRenewal() {
        auto repo = signedIn();
        expire("access");
        api::ApiService lists, licenses;
        int done = 0;
        auto fetchLists = [&]() -> QCoro::Task<> {
            co_await lists.getQuickResponseLists();
            ++done;
        };
        auto fetchLicenses = [&]() -> QCoro::Task<> {
            co_await licenses.getBotModels(1001);
            ++done;
        };
        for (int i = 0; i < 4; ++i) app::spawn(fetchLists());
        app::spawn(fetchLicenses());
        QTRY_COMPARE(done, 5);
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        QCOMPARE(requests("/api/v1/quickResponseLists").size(), 8);
        // A caller that saw the old token refused after the renewal gets the new one at once.
        QVERIFY(runTask(repo->renewAfterRejection("an access token of the past")));
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
    }

    // A refused renewal ends the session: the login form says so, with the
    // remembered e-mail; the request fails with its 401, once.
    void refusedRenewalEndsTheSession() {
        auto repo = signedIn();
        AuthMachine machine(repo);
        QTRY_VERIFY(std::holds_alternative<AuthSuccess>(machine.state()));
        expire("all");
        listsRequestFailsWith401();
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        QCOMPARE(requests("/api/v1/quickResponseLists").size(), 1);
        QCOMPARE(repo->authData().value(), std::nullopt);
        QTRY_VERIFY(std::holds_alternative<Empty>(machine.state()));
        const auto empty = std::get<Empty>(machine.state());
        QVERIFY(empty.sessionEnded);
        QCOMPARE(empty.rememberedFields->email, sandbox->email());
        QCOMPARE(signOutSteps, (QStringList{"quick responses cleared", "realtime cleared"}));
        QCOMPARE(runTask(store->read()), std::nullopt);
    }

    // A renewal without a usable answer keeps the token and the session.
    void renewalWithoutAnswerKeepsTheToken_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("offline") << "offline";
        QTest::newRow("service failure") << "503";
        QTest::newRow("proxy page") << "html";
        QTest::newRow("no user id") << "shape";
    }
    void renewalWithoutAnswerKeepsTheToken() {
        QFETCH(QString, fault);
        auto repo = signedIn();
        const auto current = repo->authData().value();
        if (fault == "offline") sandbox.reset();
        if (fault == "503")
            sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 503}});
        if (fault == "html")
            sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 200},
                                                               {"body", "<html>maintenance</html>"}});
        if (fault == "shape")
            sandbox->admin("POST", "faults/rules",
                           QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 200},
                                       {"body", QJsonObject{{"success", true}, {"data", QJsonObject{{"accessToken", "x"}}}}}});
        QVERIFY(!runTask(repo->renewAfterRejection(current->accessToken)));
        QCOMPARE(repo->authData().value(), current);
        QVERIFY(!repo->sessionEndedByService());
        QVERIFY(signOutSteps.isEmpty());
        QCOMPARE(runTask(store->read()), current);
    }

    // An unreadable answer to the start-up refresh changes nothing and the
    // machine leaves Init for the main screen with the token it had.
    void unreadableStartUpRefreshLeavesInit_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("proxy page") << QJsonValue("<html><body>Bad gateway</body></html>");
        QTest::newRow("no user id") << QJsonValue(QJsonObject{{"success", true}, {"data", QJsonObject{{"accessToken", "x"}}}});
    }
    void unreadableStartUpRefreshLeavesInit() {
        QFETCH(QJsonValue, body);
        startSandbox({"--access-ttl", "3600"});
        const auto stored = signedIn()->authData().value();
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 200}, {"body", body}});
        auto next = run();
        testing_support::LogCapture log;
        AuthMachine machine(next);
        QTRY_VERIFY(std::holds_alternative<AuthSuccess>(machine.state()));
        QCOMPARE(requests("/api/v1/tokens/refresh").size(), 1);
        QCOMPARE(next->authData().value(), stored);
        QVERIFY(!log.lines.filter(QRegularExpression("^ERROR ")).isEmpty());
        QCOMPARE(runTask(store->read()), stored);
    }

    void signInFailuresShowAPlainMessage() {
        auto repo = run();
        AuthMachine machine(repo);
        QTRY_VERIFY(std::holds_alternative<Empty>(machine.state()));

        runTask(machine.login(sandbox->email(), "wrong password", false));
        QCOMPARE(std::get<Empty>(machine.state()).networkError, std::optional<QString>("Wrong e-mail or password."));

        // An answer that is not JSON: a clear message, nothing kept.
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens"}, {"status", 200}, {"count", 1},
                                                           {"body", "<html>maintenance</html>"}});
        runTask(machine.login(sandbox->email(), sandbox->password(), true));
        QVERIFY(std::get<Empty>(machine.state()).networkError->contains("could not be read"));
        QCOMPARE(repo->authData().value(), std::nullopt);

        // Nobody listens any more.
        sandbox.reset();
        runTask(machine.login("op@example.com", "pw", false));
        const QString text = *std::get<Empty>(machine.state()).networkError;
        QVERIFY2(text.startsWith("Could not connect to the service"), qPrintable(text));
    }

    void tlsIsVerifiedWithTheExtraRoots() {
        QTemporaryDir certs;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", certs.filePath("key.pem"), "-out",
                                  certs.filePath("cert.pem")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        startSandbox({"--tls-cert", certs.filePath("cert.pem"), "--tls-key", certs.filePath("key.pem")});
        QVERIFY(sandbox->apiBaseUrl().startsWith("https://"));

        auto repo = run();
        try {
            runTask(repo->login(sandbox->email(), sandbox->password(), false));
            QFAIL("an unknown certificate must not be trusted");
        } catch (const core::TextError& e) {
            QVERIFY2(e.text().startsWith("A secure connection to the service could not be made"), qPrintable(e.text()));
        }
        auto config = sandbox->config();
        config.caFile = certs.filePath("cert.pem");
        QCOMPARE(config.validate(), QStringList{});
        api::configureTls(config.caFile);
        repo = run();
        QVERIFY(runTask(repo->login(sandbox->email(), sandbox->password(), false)));
    }

    void noSecretInTheLog() {
        testing_support::LogCapture log;
        QStringList secrets{sandbox->password()};
        auto repo = run();
        runTask(repo->login(sandbox->email(), sandbox->password(), true));
        waitUntilStored(repo->authData().value()->accessToken);
        secrets << repo->authData().value()->accessToken << repo->authData().value()->refreshToken;
        runTask(repo->refresh());
        secrets << repo->authData().value()->accessToken << repo->authData().value()->refreshToken;
        sandbox->admin("POST", "faults/rules", QJsonObject{{"pattern", "v1/tokens/refresh"}, {"status", 401}, {"count", 1}});
        runTask(repo->refresh());
        // Errors that reach the handler are logged too.
        app::StartAppWrapper::asyncErrorWrapper(std::make_exception_ptr(core::TransportError(
            core::RequestOptions{"GET", sandbox->apiBaseUrl(), "v1/licenses", {{"Authorization", secrets[1].toUtf8()}}},
            core::HttpResponse{403, QJsonValue(), sandbox->apiBaseUrl() + "v1/licenses"}, "forbidden")));
        runTask(repo->removeToken());
        QVERIFY(!log.lines.isEmpty());
        for (const QString& s : secrets) QVERIFY2(!log.joined().contains(s), qPrintable("leaked: " + s.left(4)));
    }
};

QTEST_GUILESS_MAIN(TestAuthFlow)
#include "test_auth_flow.moc"

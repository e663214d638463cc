#include <QtTest>

#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "auth/auth_machine.h"
#include "support/run_task.h"

using namespace auth;

namespace {

struct FakePusher : app::IPusherService {
    int starts = 0;
    core::Notifier<app::RealtimeStatus> realtime;
    QCoro::Task<> start() override { ++starts; co_return; }
    QCoro::Task<> clear() override { co_return; }
    core::Notifier<app::RealtimeStatus>& status() override { return realtime; }
};

struct FakeRepository : app::IAuthorizationRepository {
    core::Notifier<std::optional<AuthResponseData>> data{std::nullopt};
    core::Notifier<std::optional<AuthRequest>> fieldsData{std::nullopt};
    std::optional<AuthResponseData> stored;
    std::optional<AuthRequest> fields;
    int refreshes = 0;
    QStringList renewals;  // the access tokens renewal was asked for
    bool endedByService = false;
    bool canRemember = true;
    std::function<QCoro::Task<>()> onRefresh;
    std::function<QCoro::Task<std::optional<AuthResponseData>>(QString, QString, bool)> onLogin;
    QList<QString> seenStates;  // states observed while login ran

    QCoro::Task<> init() override { co_return; }
    QCoro::Task<std::optional<AuthResponseData>> login(QString e, QString p, bool r) override {
        co_return co_await onLogin(e, p, r);
    }
    QCoro::Task<> refresh() override {
        ++refreshes;
        if (onRefresh) co_await onRefresh();
    }
    QCoro::Task<std::optional<AuthResponseData>> readToken() override {
        data.setValue(stored);
        // An explicit copy: g++ 12 moves from a member named in co_return.
        co_return std::optional<AuthResponseData>(stored);
    }
    QCoro::Task<> saveToken(AuthResponseData) override { co_return; }
    QCoro::Task<> removeToken() override { data.setValue(std::nullopt); co_return; }
    QCoro::Task<std::optional<AuthRequest>> readAuthFieldsData() override {
        fieldsData.setValue(fields);
        co_return std::optional<AuthRequest>(fields);
    }
    QCoro::Task<> saveAuthFieldsData(AuthRequest) override { co_return; }
    core::Notifier<std::optional<AuthResponseData>>& authData() override { return data; }
    core::Notifier<std::optional<AuthRequest>>& authFieldsData() override { return fieldsData; }
    QCoro::Task<bool> renewAfterRejection(QString rejected) override {
        renewals << rejected;
        co_return false;
    }
    bool sessionEndedByService() const override { return endedByService; }
    QCoro::Task<bool> canRememberSignIn() override { co_return canRemember; }
};

AuthResponseData token(std::optional<QDateTime> end, const QString& access = "access-1") {
    return AuthResponseData{7, access, end, "refresh-1", std::nullopt, false};
}

QString name(const AuthState& s) {
    return std::visit([](const auto& v) -> QString {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Init>) return "Init";
        if constexpr (std::is_same_v<T, AuthRead>) return "AuthRead";
        if constexpr (std::is_same_v<T, Empty>) return "Empty";
        return "AuthSuccess";
    }, s);
}

}  // namespace

class TestAuthMachine : public QObject {
    Q_OBJECT
    std::shared_ptr<FakeRepository> repo;
    std::shared_ptr<FakePusher> pusher;
    std::shared_ptr<app::NavigationService> navigation;

    std::unique_ptr<AuthMachine> started() {
        auto m = std::make_unique<AuthMachine>(repo);
        QTest::qWaitFor([&] { return !std::holds_alternative<Init>(m->state()); }, 5000);
        return m;
    }

private slots:
    void init() {
        app::Locator::resetInstance("nix");
        repo = std::make_shared<FakeRepository>();
        pusher = std::make_shared<FakePusher>();
        navigation = std::make_shared<app::NavigationService>();
        app::locator().singleton<app::IPusherService>({}, [this] { return pusher; });
        app::locator().singleton<app::NavigationService>({}, [this] { return navigation; });
    }

    void verify_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("emailOk");
        QTest::addColumn<bool>("passwordOk");
        QTest::newRow("plain") << "op@example.com" << "pw" << true << true;
        QTest::newRow("surrounding blanks") << "  op@example.com \t" << " pw " << true << true;
        QTest::newRow("single-label domain") << "op@localhost" << "pw" << true << true;
        QTest::newRow("domain ends in dot") << "op@example." << "pw" << false << true;
        QTest::newRow("blank in local part") << "o p@example.com" << "pw" << false << true;
        QTest::newRow("no at") << "example.com" << "pw" << false << true;
        QTest::newRow("blank password") << "op@example.com" << "   " << true << false;
        QTest::newRow("both wrong") << "" << "" << false << false;
    }
    void verify() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, emailOk);
        QFETCH(bool, passwordOk);
        const auto v = AuthMachine::verify(email, password);
        QCOMPARE(v.emailError, emailOk ? std::nullopt : std::optional<QString>("Incorrect email"));
        QCOMPARE(v.passwordError, passwordOk ? std::nullopt : std::optional<QString>("Password cannot be empty"));
    }

    void refreshRuleAtStart_data() {
        QTest::addColumn<qint64>("minutesLeft");  // -1: no end time
        QTest::addColumn<int>("refreshes");
        QTest::newRow("9h59m") << qint64(9 * 60 + 59) << 1;
        QTest::newRow("10h01m") << qint64(10 * 60 + 1) << 0;
        QTest::newRow("already ended") << qint64(-30) << 1;
        QTest::newRow("no end time") << qint64(-1) << 0;
    }
    void refreshRuleAtStart() {
        QFETCH(qint64, minutesLeft);
        QFETCH(int, refreshes);
        repo->stored = token(minutesLeft == -1 ? std::nullopt
                                               : std::optional(QDateTime::currentDateTime().addSecs(minutesLeft * 60)));
        auto m = started();
        QCOMPARE(repo->refreshes, refreshes);
        QVERIFY(std::holds_alternative<AuthSuccess>(m->state()));
        QCOMPARE(navigation->current(), std::optional(app::Screen::QuickResponses));
        QCOMPARE(pusher->starts, 1);
    }

    void noTokenOffersRememberedFields() {
        repo->fields = AuthRequest{"op@example.com", "pw", "webchat"};
        auto m = started();
        QCOMPARE(navigation->current(), std::optional(app::Screen::Auth));
        QVERIFY(m->isDataSave().value());
        const auto& empty = std::get<Empty>(m->state());
        QCOMPARE(empty.rememberedFields, repo->fields);
        QCOMPARE(empty.toString(), QStringLiteral("Empty(emailError: null, passwordError: null, networkError: null)"));
        QCOMPARE(pusher->starts, 0);
    }

    void loginPaths() {
        auto m = started();
        QStringList seen;
        m->addListener([&](const AuthState& s) { seen << name(s); });

        // Invalid input never reaches the repository.
        repo->onLogin = [](QString, QString, bool) -> QCoro::Task<std::optional<AuthResponseData>> {
            throw std::logic_error("must not be called");
        };
        testing_support::runTask(m->login(" x ", " ", true));
        QCOMPARE(seen, (QStringList{"AuthRead", "Empty"}));
        const auto& invalid = std::get<Empty>(m->state());
        QVERIFY(invalid.emailError && invalid.passwordError && !invalid.networkError);

        // The service refuses: back to the form with its message.
        seen.clear();
        repo->onLogin = [](QString, QString, bool) -> QCoro::Task<std::optional<AuthResponseData>> {
            throw core::TextError("Wrong e-mail or password");
        };
        testing_support::runTask(m->login("op@example.com", "pw", false));
        QCOMPARE(std::get<Empty>(m->state()).networkError, std::optional<QString>("Wrong e-mail or password"));

        // "success": false: back to the form with a message, not stuck in AuthRead.
        repo->onLogin = [](QString, QString, bool) -> QCoro::Task<std::optional<AuthResponseData>> {
            co_return std::nullopt;
        };
        testing_support::runTask(m->login("op@example.com", "pw", false));
        QVERIFY(std::get<Empty>(m->state()).networkError.has_value());

        // Success: trimmed texts are sent, and AuthSuccess comes before login returns.
        seen.clear();
        QString sentEmail, sentPassword;
        bool sentRemain = false;
        repo->onLogin = [&](QString e, QString p, bool r) -> QCoro::Task<std::optional<AuthResponseData>> {
            sentEmail = e;
            sentPassword = p;
            sentRemain = r;
            repo->data.setValue(token(std::nullopt));
            QTest::qWaitFor([&] { return seen.last() == "AuthSuccess"; }, 5000);
            co_return token(std::nullopt);
        };
        testing_support::runTask(m->login("  op@example.com ", " pw ", true));
        QCOMPARE(sentEmail, QString("op@example.com"));
        QCOMPARE(sentPassword, QString("pw"));
        QVERIFY(sentRemain);
        QCOMPARE(seen, (QStringList{"AuthRead", "AuthSuccess"}));
        QCOMPARE(navigation->current(), std::optional(app::Screen::QuickResponses));

        // Sign-out returns to the form with the remembered fields.
        repo->fields = AuthRequest{"op@example.com", "pw", "webchat"};
        testing_support::runTask(repo->removeToken());
        QTRY_VERIFY(std::holds_alternative<Empty>(m->state()));
        QCOMPARE(std::get<Empty>(m->state()).rememberedFields, repo->fields);
        QCOMPARE(navigation->current(), std::optional(app::Screen::Auth));
    }

    // Whatever the start-up refresh throws, the machine leaves Init and
    // follows the token that is current.
    void startUpFailureLeavesInit_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("decode error") << 0;
        QTest::newRow("transport error") << 1;
        QTest::newRow("text error") << 2;
    }
    void startUpFailureLeavesInit() {
        QFETCH(int, kind);
        repo->stored = token(QDateTime::currentDateTime().addSecs(60));
        repo->onRefresh = [kind]() -> QCoro::Task<> {
            if (kind == 0) throw core::DecodeError("the answer to v1/tokens/refresh is not JSON");
            if (kind == 1) throw core::TransportError(core::RequestOptions{"POST", "http://x/", "v1/tokens/refresh", {}}, std::nullopt, "offline");
            throw core::TextError("write to auth box error");
            co_return;
        };
        auto m = started();
        QCOMPARE(repo->refreshes, 1);
        QVERIFY(std::holds_alternative<AuthSuccess>(m->state()));
    }

    // A session the service ended says so on the form; the operator's own
    // sign-out and the next attempt do not.
    void sessionEndedByTheService() {
        repo->stored = token(std::nullopt);
        repo->fields = AuthRequest{"op@example.com", "pw", "webchat"};
        auto m = started();
        repo->endedByService = true;
        repo->data.setValue(std::nullopt);
        QTRY_VERIFY(std::holds_alternative<Empty>(m->state()));
        QVERIFY(std::get<Empty>(m->state()).sessionEnded);
        QCOMPARE(std::get<Empty>(m->state()).rememberedFields, repo->fields);

        repo->onLogin = [](QString, QString, bool) -> QCoro::Task<std::optional<AuthResponseData>> { co_return std::nullopt; };
        testing_support::runTask(m->login("op@example.com", "pw", false));
        QVERIFY(!std::get<Empty>(m->state()).sessionEnded);

        repo->endedByService = false;
        repo->data.setValue(token(std::nullopt));
        QTRY_VERIFY(std::holds_alternative<AuthSuccess>(m->state()));
        repo->data.setValue(std::nullopt);
        QTRY_VERIFY(std::holds_alternative<Empty>(m->state()));
        QVERIFY(!std::get<Empty>(m->state()).sessionEnded);
    }

    // A renewed token of the same operator leaves the main screen, the lists
    // and the channel alone; another operator's token starts over.
    void renewedTokenChangesNothingOnScreen() {
        repo->stored = token(std::nullopt);
        auto m = started();
        int emitted = 0;
        m->addListener([&](const AuthState&) { ++emitted; });
        repo->data.setValue(token(std::nullopt, "access-2"));
        QTest::qWait(20);
        QCOMPARE(emitted, 0);
        QCOMPARE(pusher->starts, 1);
        auto other = token(std::nullopt, "access-3");
        other.cabinetUserId = 8;
        repo->data.setValue(other);
        QTRY_COMPARE(emitted, 1);
        QCOMPARE(pusher->starts, 2);
    }

    // While signed in the start-up rule is applied again when due and on the
    // first tick after the computer slept, never for a token far from its end.
    void lifetimeCheckedWhenDueAndAfterSleep() {
        repo->stored = token(QDateTime::currentDateTime().addSecs(9 * 3600), "access-9h");
        auto m = std::make_unique<AuthMachine>(repo);
        QDateTime wall = QDateTime::currentDateTimeUtc();
        m->setWallClock([&] { return wall; });
        m->setTokenCheckTiming({std::chrono::milliseconds(10), std::chrono::hours(1), std::chrono::minutes(1)});
        QTRY_VERIFY(std::holds_alternative<AuthSuccess>(m->state()));
        QTest::qWait(60);  // ticks, neither due nor after a sleep
        QCOMPARE(repo->renewals, QStringList{});

        wall = wall.addSecs(2 * 3600);  // the computer slept two hours
        QTRY_COMPARE(repo->renewals, QStringList{"access-9h"});
        QTest::qWait(60);
        QCOMPARE(repo->renewals.size(), 1);

        m->setTokenCheckTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(30), std::chrono::minutes(1)});
        QTRY_VERIFY(repo->renewals.size() >= 3);

        // Far from its end: nothing to renew, however often it is checked.
        repo->data.setValue(token(QDateTime::currentDateTime().addSecs(11 * 3600), "access-11h"));
        const qsizetype before = repo->renewals.size();
        wall = wall.addSecs(5 * 3600);
        QTest::qWait(80);
        QCOMPARE(repo->renewals.size(), before);

        // Signed out: no more checks.
        repo->data.setValue(std::nullopt);
        QTRY_VERIFY(std::holds_alternative<Empty>(m->state()));
        QTest::qWait(60);
        QCOMPARE(repo->renewals.size(), before);
    }

    void rememberUnavailableFollowsTheStore() {
        repo->canRemember = false;
        auto m = started();
        QTRY_VERIFY(m->rememberUnavailable().value());
        repo->canRemember = true;
        auto other = started();
        QTest::qWait(20);
        QVERIFY(!other->rememberUnavailable().value());
    }

    void closedMachineStopsFollowing() {
        auto m = started();
        m->close();
        repo->data.setValue(token(std::nullopt));
        QTest::qWait(10);
        QVERIFY(std::holds_alternative<Empty>(m->state()));
        QCOMPARE(repo->data.listenerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAuthMachine)
#include "test_auth_machine.moc"

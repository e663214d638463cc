// The whole program against the sandbox with its faults: for each route and
// fault, what the operator sees, and that everything comes back by itself
// (or with the one key offered) once the fault is cleared, without a restart.

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/async.h"
#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "quick_responses/machines.h"
#include "support/sandbox_process.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/custom_text_field.h"
#include "ui/screens/auth_screen/auth_screen.h"
#include "ui/screens/quick_responses/connection_indicator.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/splash_screen.h"
#include "unit/ui_shell/shell_harness.h"

namespace {

using Rule = QJsonObject;

// Every record of every list, by id: what the operator holds.
QMap<qint64, QString> heldNames(const app::IQuickResponseRepository& repo) {
    QMap<qint64, QString> names;
    for (const auto& l : *const_cast<app::IQuickResponseRepository&>(repo).categoriesNotifier().value())
        for (const auto& r : l.children.value_or(QList<qr::QuickResponseDetailedData>{})) names.insert(r.id, r.name);
    return names;
}

}  // namespace

class TestFaultTable : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    testing_support::ShellHarness shell;

    std::shared_ptr<app::IQuickResponseRepository> repo() const { return shell.state().quickResponseRepository(); }
    ui::QuickResponsesScreen* mainScreen() const { return shell.screen<ui::QuickResponsesScreen>(); }
    ui::ConnectionIndicator* indicator() const {
        auto* s = mainScreen();
        return s && s->view() ? s->view()->connectionIndicator() : nullptr;
    }
    ui::LoadingInfo* splash() const {
        auto* s = mainScreen();
        auto* splash = s ? qobject_cast<ui::InitialSplashScreen*>(s->content()) : nullptr;
        return splash ? splash->info() : nullptr;
    }
    QString shownNote() const {
        auto* i = indicator();
        return i && i->isVisibleTo(mainScreen()) ? i->text() : QString();
    }
    app::RealtimeState channel() const {
        return app::locator().get<app::IPusherService>()->status().value().state;
    }
    QMap<qint64, QString> serviceNames() {
        QMap<qint64, QString> names;
        for (const QJsonValue& l : sandbox->admin("GET", "lists").body.toObject().value("lists").toArray())
            for (const QJsonValue& r : l.toObject().value("children").toArray())
                names.insert(r.toObject().value("id").toInteger(), r.toObject().value("name").toString());
        return names;
    }
    void updateCategories() {
        app::locator().get<app::NavigationService>()->go(app::Screen::Settings);
        auto* settings = shell.screen<ui::SettingsScreen>();
        QVERIFY(settings);
        QTest::mouseClick(settings->updateCategoriesButton(), Qt::LeftButton);
    }
    void signIn(QString email = {}, QString password = {}) {
        if (email.isEmpty()) email = sandbox->email(), password = sandbox->password();
        auto* body = shell.screen<ui::AuthScreen>() ? shell.screen<ui::AuthScreen>()->body() : nullptr;
        QTRY_VERIFY(body = shell.screen<ui::AuthScreen>() ? shell.screen<ui::AuthScreen>()->body() : nullptr);
        qobject_cast<QLineEdit*>(body->emailField()->editor())->clear();
        qobject_cast<QLineEdit*>(body->passwordField()->editor())->clear();
        QTest::keyClicks(body->emailField()->editor(), email);
        QTest::keyClicks(body->passwordField()->editor(), password);
        QTest::mouseClick(body->loginButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(mainScreen(), 15000);
    }
    void signOut() {
        app::locator().get<app::NavigationService>()->go(app::Screen::Settings);
        QTest::mouseClick(shell.screen<ui::SettingsScreen>()->logOutButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shell.signedOut(), 10000);
    }

private slots:
    void initTestCase() {
        // Failures also reach the one error handler; what the operator sees is this test's subject.
        app::setErrorHandler([](std::exception_ptr) {});
        // Operators of their own for the first downloads: nothing of theirs is cached yet.
        QStringList accounts{"--account", "demo@example.com:demo-password:42"};
        for (int id = 43; id <= 45; ++id) accounts << "--account" << QStringLiteral("op%1@example.com:pw-%1:%1").arg(id);
        sandbox = std::make_unique<testing_support::SandboxProcess>(accounts);
        QVERIFY(shell.start(sandbox->config()));
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(mainScreen()->treeView(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(channel() == app::RealtimeState::Live, 15000);
    }
    void cleanupTestCase() { app::setErrorHandler({}); }
    void cleanup() { sandbox->admin("DELETE", "faults"); }

    // An update that fails keeps every list and says why in the top row;
    // the next update after the fault is gone brings the service's state.
    void failedUpdate_data() {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("detail");
        const QString lists = QStringLiteral("v1/quickResponseLists");
        const QString records = QStringLiteral("v1/quickResponseLists/*/quickResponses/*");
        const QString contents = QStringLiteral("v1/quickResponseLists/*/quickResponses");
        for (const auto& [route, name] : {std::pair{lists, "lists"}, std::pair{contents, "list contents"}, std::pair{records, "records"}}) {
            for (int status : {401, 403, 404, 500, 503})
                QTest::addRow("%s %d", name, status) << Rule{{"pattern", route}, {"status", status}} << QString::number(status);
            QTest::addRow("%s not JSON", name) << Rule{{"pattern", route}, {"status", 200}, {"body", "<html>proxy</html>"}}
                                               << "cannot be read";
            QTest::addRow("%s wrong shape", name) << Rule{{"pattern", route}, {"status", 200},
                                                          {"body", QJsonObject{{"success", true}, {"data", "nothing"}}}}
                                                  << "cannot be read";
        }
        QTest::addRow("lists past the time-out") << Rule{{"pattern", lists}, {"delayMs", 40000}} << "cannot be reached";
    }
    void failedUpdate() {
        QFETCH(Rule, rule);
        QFETCH(QString, detail);
        const auto before = heldNames(*repo());
        const auto lists = repo()->categoriesNotifier().value();
        QVERIFY(!before.isEmpty());
        QCOMPARE(sandbox->admin("POST", "faults/rules", rule).status, 201);
        // Changed on the service meanwhile, without an event: the update would bring it.
        const QJsonObject first = sandbox->admin("GET", "lists").body.toObject().value("lists").toArray()[0].toObject();
        const qint64 listId = first.value("id").toInteger();
        const qint64 responseId = first.value("children").toArray()[0].toObject().value("id").toInteger();
        sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2?silent=1").arg(listId).arg(responseId),
                       QJsonObject{{"name", QStringLiteral("Renamed %1").arg(QTest::currentDataTag())}});

        updateCategories();
        QTRY_VERIFY_WITH_TIMEOUT(mainScreen() && mainScreen()->treeView(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(shownNote(), QStringLiteral("Lists not updated"), 60000);
        QVERIFY2(indicator()->toolTip().contains(detail), qPrintable(indicator()->toolTip()));
        QCOMPARE(repo()->categoriesNotifier().value(), lists);
        QCOMPARE(heldNames(*repo()), before);
        QVERIFY(!shell.state().errorLogs().state().isEmpty());
        QVERIFY(!shell.signedOut());

        sandbox->admin("DELETE", "faults");
        updateCategories();
        QTRY_VERIFY_WITH_TIMEOUT(shownNote().isEmpty() && heldNames(*repo()) == serviceNames(), 20000);
        shell.state().errorLogs().clear();
    }

    // The first download after a sign-in fails: the splash says why, "Try
    // again" has the focus, and Enter brings the lists once the fault is gone.
    void failedFirstDownload_data() {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("operatorId");
        QTest::newRow("503") << Rule{{"pattern", "v1/quickResponseLists"}, {"status", 503}} << "error 503" << 43;
        QTest::newRow("records 500") << Rule{{"pattern", "v1/quickResponseLists/*/quickResponses/*"}, {"status", 500}}
                                     << "error 500" << 44;
        QTest::newRow("not JSON") << Rule{{"pattern", "v1/quickResponseLists"}, {"status", 200}, {"body", "garbage"}}
                                  << "cannot be read" << 45;
    }
    void failedFirstDownload() {
        QFETCH(Rule, rule);
        QFETCH(QString, says);
        QFETCH(int, operatorId);
        signOut();
        QCOMPARE(sandbox->admin("POST", "faults/rules", rule).status, 201);
        signIn(QStringLiteral("op%1@example.com").arg(operatorId), QStringLiteral("pw-%1").arg(operatorId));
        QTRY_VERIFY_WITH_TIMEOUT(splash() && splash()->tryAgainButton()->isVisibleTo(splash()), 30000);
        QVERIFY2(splash()->failureLabel()->text().contains(says), qPrintable(splash()->failureLabel()->text()));
        QApplication::setActiveWindow(&shell.window);
        QTRY_COMPARE(QApplication::focusWidget(), splash()->tryAgainButton());

        sandbox->admin("DELETE", "faults");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(mainScreen()->treeView(), 20000);
        QCOMPARE(heldNames(*repo()), serviceNames());
    }

    // The channel goes down: the top row says so, the lists stay usable, and
    // once it is back what changed meanwhile is there.
    void channelDown_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("dropped") << "drop";
        QTest::newRow("refused") << "refuse";
        QTest::newRow("authorisation 500") << "auth500";
    }
    void channelDown() {
        QFETCH(QString, fault);
        QTRY_VERIFY_WITH_TIMEOUT(channel() == app::RealtimeState::Live, 30000);
        const auto before = heldNames(*repo());
        if (fault == "refuse") sandbox->admin("PATCH", "faults", QJsonObject{{"refuseWebsockets", true}});
        if (fault == "auth500")
            sandbox->admin("POST", "faults/rules", Rule{{"pattern", "/api/broadcasting/auth"}, {"status", 500}});
        sandbox->admin("POST", "websockets/close", QJsonObject{{"abort", true}});
        QTRY_VERIFY_WITH_TIMEOUT(!shownNote().isEmpty(), 10000);
        const QString note = shownNote();
        QVERIFY2(note == "Reconnecting…" || note.startsWith("Offline since "), qPrintable(note));
        QCOMPARE(heldNames(*repo()), before);

        // Changed while the channel was down: no event reaches the program.
        const QJsonObject first = sandbox->admin("GET", "lists").body.toObject().value("lists").toArray()[0].toObject();
        const qint64 listId = first.value("id").toInteger();
        const qint64 responseId = first.value("children").toArray()[0].toObject().value("id").toInteger();
        const QString name = QStringLiteral("While down, %1").arg(fault);
        sandbox->admin("PATCH", QStringLiteral("lists/%1/responses/%2").arg(listId).arg(responseId), QJsonObject{{"name", name}});

        sandbox->admin("DELETE", "faults");
        QTRY_VERIFY_WITH_TIMEOUT(channel() == app::RealtimeState::Live, 90000);
        QTRY_VERIFY_WITH_TIMEOUT(heldNames(*repo()).value(responseId) == name, 20000);
        QTRY_VERIFY(shownNote().isEmpty());
        QCOMPARE(heldNames(*repo()), serviceNames());
    }
};

QTEST_MAIN(TestFaultTable)
#include "test_fault_table.moc"

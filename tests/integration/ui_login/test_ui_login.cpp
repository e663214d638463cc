// The login screen and the settings actions against the sandbox service, with
// the program's real start-up, box files and keychain.

#include <QAbstractButton>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/async.h"
#include "app/navigation_service.h"
#include "support/sandbox_process.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/custom_text_field.h"
#include "ui/screens/auth_screen/auth_screen.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/screens/quick_responses/search_view.h"
#include "ui/screens/quick_responses/tree_view.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/splash_screen.h"
#include "unit/ui_shell/shell_harness.h"

namespace {
QLineEdit* lineOf(ui::CustomTextField* field) { return qobject_cast<QLineEdit*>(field->editor()); }

// Visible controls a screen reader would announce as a bare "button".
QStringList unnamedButtons(QWidget* root) {
    QStringList unnamed;
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().isEmpty() && b->accessibleName().isEmpty())
            unnamed << b->objectName();
    return unnamed;
}
}  // namespace

class TestUiLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    testing_support::ShellHarness shell;

    ui::AuthBody* form() {
        auto* screen = shell.screen<ui::AuthScreen>();
        return screen ? screen->body() : nullptr;
    }
    int tokenRequests() {
        const auto answer = sandbox->admin("GET", QStringLiteral("requests?path=*tokens*"));
        return int(answer.body.toObject().value(QStringLiteral("requests")).toArray().size());
    }
    void fill(const QString& email, const QString& password) {
        lineOf(form()->emailField())->clear();
        lineOf(form()->passwordField())->clear();
        QTest::keyClicks(form()->emailField()->editor(), email);
        QTest::keyClicks(form()->passwordField()->editor(), password);
    }

    // A response the service adds while the operator works arrives over the
    // realtime channel; searched for and chosen with the keyboard, its text
    // goes to the clipboard and the window is minimised.
    void copyOutARealtimeAddition() {
        auto* screen = shell.screen<ui::QuickResponsesScreen>();
        QApplication::setActiveWindow(&shell.window);
        QCOMPARE(unnamedButtons(screen), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), screen->view()->searchField()->editor());
        const auto lists = sandbox->admin("GET", QStringLiteral("lists")).body.toObject().value("lists").toArray();
        QVERIFY(!lists.isEmpty());
        const QString text = QStringLiteral("Our e2e-marker answer\nwith a second line");
        const auto added = sandbox->admin(
            "POST", QStringLiteral("lists/%1/responses").arg(lists.first().toObject().value("id").toInteger()),
            QJsonObject{{"name", "Marker"}, {"text", text}});
        QCOMPARE(added.status, 201);
        const qint64 id = added.body.toObject().value("response").toObject().value("id").toInteger();
        auto arrived = [&] {
            const auto flat = shell.state().quickResponseRepository()->quickResponsesNotifier().value();
            return flat && std::any_of(flat->begin(), flat->end(), [&](const auto& r) { return r.id == id; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(arrived(), 10000);

        QTest::keyClicks(screen->view()->searchField()->editor(), QStringLiteral("E2E-MARKER"));
        QTRY_VERIFY(screen->searchView() && screen->searchView()->resultsModel()->rowCount() == 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), screen->searchView()->list());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), text);
        QCOMPARE(shell.platform.window->calls.count("minimize"), 1);

        // Clearing the search brings the tree back.
        screen->view()->searchField()->editor()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTRY_VERIFY(screen->treeView());
    }

private slots:
    void initTestCase() {
        // Connection retries of the realtime service end there; not this test's subject.
        app::setErrorHandler([](std::exception_ptr) {});
        sandbox = std::make_unique<testing_support::SandboxProcess>();
        QVERIFY(shell.start(sandbox->config()));
        QTRY_VERIFY(form());
        QApplication::setActiveWindow(&shell.window);
    }
    void cleanupTestCase() { app::setErrorHandler({}); }

    // Keyboard first: the keys typed at once land in the e-mail field, Tab
    // leads to the password; a window whose focus was cleared when it was
    // sent away gives it back to the form when called up.
    void typedAtOnceLandsInTheForm() {
        QTRY_COMPARE(QApplication::focusWidget(), form()->emailField()->editor());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("someone@example.com"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
        QCOMPARE(form()->emailField()->text(), QStringLiteral("someone@example.com"));
        QCOMPARE(form()->passwordField()->text(), QStringLiteral("pw"));

        QApplication::focusWidget()->clearFocus();
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(&shell.window);
        QCOMPARE(QApplication::focusWidget(), form()->passwordField()->editor());  // the e-mail is there
        lineOf(form()->emailField())->clear();
        lineOf(form()->passwordField())->clear();

        QCOMPARE(unnamedButtons(form()), QStringList());
        QCOMPARE(form()->passwordField()->visibilityButton()->accessibleName(), QStringLiteral("Show password"));
    }

    void emptyFieldsShowBothErrors() {
        QTest::mouseClick(form()->loginButton(), Qt::LeftButton);
        QTRY_VERIFY(form() && form()->emailField()->errorText());
        QCOMPARE(form()->emailField()->errorText().value(), QStringLiteral("Incorrect email"));
        QCOMPARE(form()->passwordField()->errorText().value(), QStringLiteral("Password cannot be empty"));
        QVERIFY(form()->emailField()->text().isEmpty());
        QVERIFY(form()->passwordField()->text().isEmpty());
        QVERIFY(form()->networkError()->isHidden());
    }

    void enterDoesNotSignIn() {
        fill(sandbox->email(), sandbox->password());
        const int before = tokenRequests();
        ui::AuthBody* body = form();
        QTest::keyClick(body->emailField()->editor(), Qt::Key_Return);
        QTest::keyClick(body->passwordField()->editor(), Qt::Key_Enter);
        QTest::qWait(300);
        QCOMPARE(form(), body);
        QVERIFY(shell.signedOut());
        QCOMPARE(tokenRequests(), before);
    }

    void showHidePassword() {
        fill(QString(), QStringLiteral("secret"));
        ui::TextFieldButtonVisibilityPassword* field = form()->passwordField();
        QToolButton* eye = field->visibilityButton();
        const qint64 openEye = eye->icon().cacheKey();
        QCOMPARE(lineOf(field)->displayText(), QString(6, QChar(0x2022)));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(lineOf(field)->displayText(), QStringLiteral("secret"));
        QVERIFY(eye->icon().cacheKey() != openEye);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(lineOf(field)->displayText(), QString(6, QChar(0x2022)));
    }

    void forgotPasswordOpensTheCabinet() {
        QTest::mouseClick(form()->forgotPasswordButton(), Qt::LeftButton);
        QCOMPARE(shell.platform.urlOpener->opened.last(),
                 QUrl(sandbox->config().cabinetUrl + QStringLiteral("forgot-password")));
    }

    // The service's own message for refused credentials; a plain text when
    // the answer carries none. The form comes back empty each time.
    void signInFailures_data() {
        QTest::addColumn<QJsonValue>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password") << QJsonValue() << "Wrong e-mail or password.";
        QJsonObject fault{{"pattern", "/api/v1/tokens"}, {"status", 503}, {"body", "upstream unavailable"}};
        QTest::newRow("service down") << QJsonValue(fault)
                                      << "The service could not sign you in (error 503). Try again later.";
    }
    void signInFailures() {
        QFETCH(QJsonValue, fault);
        QFETCH(QString, shown);
        if (fault.isObject()) QCOMPARE(sandbox->admin("POST", QStringLiteral("faults/rules"), fault).status, 201);
        fill(QStringLiteral("  ") + sandbox->email() + QStringLiteral(" "),
             fault.isObject() ? sandbox->password() : QStringLiteral("not-the-password"));
        QTest::mouseClick(form()->loginButton(), Qt::LeftButton);
        // The progress indicator while the service answers.
        QVERIFY(shell.screen<ui::AuthScreen>()->progressIndicator());
        QVERIFY(!form());
        QTRY_VERIFY(form() && !form()->networkError()->isHidden());
        QCOMPARE(form()->networkError()->text(), shown);
        QVERIFY(!form()->emailField()->errorText());
        QVERIFY(form()->emailField()->text().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), form()->emailField()->editor());
        sandbox->admin("DELETE", QStringLiteral("faults"));
    }

    // Signed in with "Remain in the system", the lists load; the settings
    // reload them; "Log Out" brings the form back with the remembered fields.
    void signInReloadAndLogOut() {
        QVERIFY(!form()->remainBox()->value());
        QTest::mouseClick(form()->remainBox(), Qt::LeftButton);
        QVERIFY(form()->remainBox()->value());
        QVERIFY(shell.state().authMachine()->isDataSave().value());
        fill(sandbox->email(), sandbox->password());
        QTest::mouseClick(form()->loginButton(), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(shell.screen<ui::QuickResponsesScreen>(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shell.screen<ui::QuickResponsesScreen>()->treeView(), 15000);
        QTRY_VERIFY(shell.screen<ui::QuickResponsesScreen>()->treeView()->body());
        QVERIFY(shell.screen<ui::QuickResponsesScreen>()->treeView()->body()->model()->rowCount() > 0);
        copyOutARealtimeAddition();

        app::locator().get<app::NavigationService>()->go(app::Screen::Settings);
        auto* settings = shell.screen<ui::SettingsScreen>();
        QVERIFY(settings);
        QTest::mouseClick(settings->updateCategoriesButton(), Qt::LeftButton);
        QTRY_VERIFY(shell.screen<ui::QuickResponsesScreen>());
        QTRY_VERIFY_WITH_TIMEOUT(shell.screen<ui::QuickResponsesScreen>()->treeView(), 15000);
        QTRY_VERIFY(shell.screen<ui::QuickResponsesScreen>()->treeView()->body());
        QVERIFY(shell.screen<ui::QuickResponsesScreen>()->treeView()->body()->model()->rowCount() > 0);

        app::locator().get<app::NavigationService>()->go(app::Screen::Settings);
        QTest::mouseClick(shell.screen<ui::SettingsScreen>()->logOutButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form(), 10000);
        QCOMPARE(form()->emailField()->text(), sandbox->email());
        QCOMPARE(form()->passwordField()->text(), sandbox->password());
        QVERIFY(form()->remainBox()->value());
        QTRY_COMPARE(QApplication::focusWidget(), form()->passwordField()->editor());
    }
};

QTEST_MAIN(TestUiLogin)
#include "test_ui_login.moc"

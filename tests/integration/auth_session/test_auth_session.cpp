// The login screen when the service ends the session, and on a desktop
// without a secure credential store: the program's real start-up and shell
// against the sandbox, with real box files.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/async.h"
#include "app/interfaces/auth.h"
#include "auth/secure_store.h"
#include "services/api/api_service.h"
#include "settings/settings_holder.h"
#include "support/sandbox_process.h"
#include "ui/elements/custom_check_box.h"
#include "ui/elements/custom_text_field.h"
#include "ui/screens/auth_screen/auth_screen.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "unit/ui_shell/shell_harness.h"

using testing_support::runTask;

class TestAuthSession : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::SandboxProcess> sandbox;
    testing_support::ShellHarness shell;

    static bool withoutSecureStore() { return qEnvironmentVariableIsSet("ASSISTANT_TEST_NO_SECURE_STORE"); }

    ui::AuthBody* form() {
        auto* screen = shell.screen<ui::AuthScreen>();
        return screen ? screen->body() : nullptr;
    }
    void signIn() {
        if (!form()->remainBox()->value()) QTest::mouseClick(form()->remainBox(), Qt::LeftButton);
        qobject_cast<QLineEdit*>(form()->emailField()->editor())->setText(sandbox->email());
        qobject_cast<QLineEdit*>(form()->passwordField()->editor())->setText(sandbox->password());
        QTest::mouseClick(form()->loginButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shell.screen<ui::QuickResponsesScreen>(), 15000);
    }

private slots:
    void initTestCase() {
        // Realtime reconnections are not this test's subject.
        app::setErrorHandler([](std::exception_ptr) {});
        sandbox = std::make_unique<testing_support::SandboxProcess>();
        QVERIFY(shell.start(sandbox->config()));
        QTRY_VERIFY(form());
    }
    void cleanupTestCase() { app::setErrorHandler({}); }

    // The form tells, in the operator's language, when the sign-in cannot be
    // remembered; found out once for the run.
    void rememberNoteFollowsTheDesktop() {
        QTRY_VERIFY_WITH_TIMEOUT(auth::SecureStore::knownAvailability().has_value(), 30000);
        QCOMPARE(*auth::SecureStore::knownAvailability(), !withoutSecureStore());
        QLabel* note = form()->rememberUnavailableNote();
        QTRY_COMPARE(note->isVisible(), withoutSecureStore());
        if (!withoutSecureStore()) return;
        QVERIFY(note->text().contains(QStringLiteral("cannot be remembered")));
        runTask(shell.state().settings().setLanguage(QStringLiteral("ru")));
        QTRY_COMPARE(form()->rememberUnavailableNote()->text(),
                     QStringLiteral("Вход нельзя запомнить на этом компьютере: в нём нет защищённого хранилища паролей."));
        runTask(shell.state().settings().setLanguage(QStringLiteral("en")));
        QTRY_VERIFY(form()->rememberUnavailableNote()->text().startsWith(QStringLiteral("The sign-in")));
    }

    // The service refuses to renew the session: the login form comes back
    // with the remembered e-mail and says that the session has ended; the
    // next sign-in clears the message.
    void sessionEndedByTheService() {
        signIn();
        QCOMPARE(sandbox->admin("POST", QStringLiteral("tokens/expire"), QJsonObject{{"kind", "all"}}).status, 200);
        api::ApiService api;
        try {
            runTask(api.getQuickResponseLists());
        } catch (const core::TransportError&) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(form(), 10000);
        QTRY_VERIFY(form()->sessionEndedNotice()->isVisible());
        QCOMPARE(form()->sessionEndedNotice()->text(), QStringLiteral("Your session has ended. Please sign in again."));
        // Without a secure store nothing was remembered, not even the e-mail.
        QCOMPARE(form()->emailField()->text(), withoutSecureStore() ? QString() : sandbox->email());
        runTask(shell.state().settings().setLanguage(QStringLiteral("pt")));
        QTRY_COMPARE(form()->sessionEndedNotice()->text(), QStringLiteral("Sua sessão terminou. Faça login novamente."));
        runTask(shell.state().settings().setLanguage(QStringLiteral("en")));

        signIn();
        app::spawn(app::locator().get<app::IAuthorizationRepository>()->removeToken());
        QTRY_VERIFY_WITH_TIMEOUT(form(), 10000);
        QTest::qWait(50);
        QVERIFY(form()->sessionEndedNotice()->isHidden());
    }
};

QTEST_MAIN(TestAuthSession)
#include "test_auth_session.moc"

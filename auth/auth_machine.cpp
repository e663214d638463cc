#include "auth/auth_machine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QRegularExpression>

#include "app/async.h"
#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/log.h"
#include "app/navigation_service.h"

namespace auth {

namespace {
QString optionalText(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }

const QRegularExpression& emailPattern() {
    static const QRegularExpression re(QStringLiteral(
        "^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?"
        "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?)*$"));
    return re;
}
}  // namespace

QString Empty::toString() const {
    return QStringLiteral("Empty(emailError: %1, passwordError: %2, networkError: %3)")
        .arg(optionalText(emailError), optionalText(passwordError), optionalText(networkError));
}

AuthMachine::AuthMachine(std::shared_ptr<app::IAuthorizationRepository> repository, QObject* parent)
    : StateHolder(Init{}, parent), repository_(std::move(repository)) {
    app::spawn(init());
}

AuthMachine::~AuthMachine() {
    *alive_ = false;
    if (listenerId_) repository_->authData().removeListener(listenerId_);
}

void AuthMachine::close() {
    if (listenerId_) repository_->authData().removeListener(listenerId_);
    listenerId_ = 0;
    StateHolder::close();
}

AuthMachine::Verification AuthMachine::verify(const QString& email, const QString& password) {
    Verification v;
    if (!emailPattern().match(email.trimmed()).hasMatch()) v.emailError = QStringLiteral("Incorrect email");
    if (password.trimmed().isEmpty()) v.passwordError = QStringLiteral("Password cannot be empty");
    return v;
}

QCoro::Task<> AuthMachine::init() {
    const auto alive = alive_;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!*alive) co_return;
    co_await refreshToken();
    if (!*alive || isClosed()) co_return;
    listenerId_ = repository_->authData().addListener([this] { app::spawn(authorizationListener()); });
    co_await authorizationListener();
}

QCoro::Task<> AuthMachine::refreshToken() {
    const auto token = co_await repository_->readToken();
    if (!token || !token->accessTokenEndTime) co_return;
    // Whole hours left, truncated toward zero; a past end time counts as less than 10.
    const qint64 hoursLeft = QDateTime::currentDateTime().msecsTo(*token->accessTokenEndTime) / 3'600'000;
    if (hoursLeft < 10) co_await repository_->refresh();
}

QCoro::Task<> AuthMachine::authorizationListener() {
    const auto alive = alive_;
    auto& navigation = *app::locator().get<app::NavigationService>();
    if (!repository_->authData().value()) {
        navigation.go(app::Screen::Auth);
        const auto fields = co_await repository_->readAuthFieldsData();
        if (!*alive) co_return;
        if (fields) isDataSave_.setValue(true);
        emitState(Empty{std::nullopt, std::nullopt, std::nullopt, fields});
    } else {
        navigation.go(app::Screen::QuickResponses);
        app::spawn(app::locator().get<app::IPusherService>()->start());
        emitState(AuthSuccess{});
    }
}

QCoro::Task<> AuthMachine::login(QString email, QString password, bool remain) {
    const auto alive = alive_;
    emitState(AuthRead{});
    const QString trimmedEmail = email.trimmed();
    const QString trimmedPassword = password.trimmed();
    const Verification v = verify(trimmedEmail, trimmedPassword);
    if (v.emailError || v.passwordError) {
        emitState(Empty{v.emailError, v.passwordError, std::nullopt, std::nullopt});
        co_return;
    }
    std::optional<QString> failure;
    try {
        const auto token = co_await repository_->login(trimmedEmail, trimmedPassword, remain);
        if (!token)
            failure = QCoreApplication::translate("AuthMachine",
                                                  "The service did not accept the sign-in. Check the e-mail and password.");
    } catch (const core::DecodeError& e) {
        app::printToLog(QStringLiteral("Sign-in answer unreadable: ") + e.text());
        failure = QCoreApplication::translate("AuthMachine", "The service sent an answer that could not be read. Try again later.");
    } catch (const core::AppError& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure && *alive) emitState(Empty{std::nullopt, std::nullopt, failure, std::nullopt});
}

}  // namespace auth

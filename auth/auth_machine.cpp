#include "auth/auth_machine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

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

// Whole hours left, truncated toward zero; a past end time counts as less than 10.
bool closeToItsEnd(const AuthResponseData& token) {
    if (!token.accessTokenEndTime) return false;
    return QDateTime::currentDateTime().msecsTo(*token.accessTokenEndTime) / 3'600'000 < 10;
}
}  // namespace

QString Empty::toString() const {
    return QStringLiteral("Empty(emailError: %1, passwordError: %2, networkError: %3)")
        .arg(optionalText(emailError), optionalText(passwordError), optionalText(networkError));
}

AuthMachine::AuthMachine(std::shared_ptr<app::IAuthorizationRepository> repository, QObject* parent)
    : StateHolder(Init{}, parent), repository_(std::move(repository)) {
    tokenCheck_ = new QTimer(this);
    tokenCheck_->setInterval(timing_.tick);
    connect(tokenCheck_, &QTimer::timeout, this, [this] { app::guard([this] { tokenCheckTick(); }); });
    app::spawn(init());
}

void AuthMachine::setTokenCheckTiming(TokenCheckTiming timing) {
    timing_ = timing;
    tokenCheck_->setInterval(timing_.tick);
}

AuthMachine::~AuthMachine() {
    *alive_ = false;
    if (listenerId_) repository_->authData().removeListener(listenerId_);
}

void AuthMachine::close() {
    tokenCheck_->stop();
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
    // Whatever goes wrong here, the machine leaves Init: the listener decides
    // from whatever token is current.
    try {
        co_await refreshToken();
    } catch (...) {
        app::printToLog(QStringLiteral("The stored sign-in could not be checked: ") +
                        core::describeError(std::current_exception()));
    }
    if (!*alive || isClosed()) co_return;
    listenerId_ = repository_->authData().addListener([this] { app::spawn(authorizationListener()); });
    co_await authorizationListener();
}

QCoro::Task<> AuthMachine::refreshToken() {
    const auto token = co_await repository_->readToken();
    if (token && closeToItsEnd(*token)) co_await repository_->refresh();
}

QCoro::Task<> AuthMachine::authorizationListener() {
    const auto alive = alive_;
    auto& navigation = *app::locator().get<app::NavigationService>();
    const auto token = repository_->authData().value();
    if (!token) {
        shownUser_.reset();
        tokenCheck_->stop();
        const bool sessionEnded = repository_->sessionEndedByService();
        navigation.go(app::Screen::Auth);
        const auto fields = co_await repository_->readAuthFieldsData();
        if (!*alive) co_return;
        if (fields) isDataSave_.setValue(true);
        Empty empty{std::nullopt, std::nullopt, std::nullopt, fields};
        empty.sessionEnded = sessionEnded;
        emitState(empty);
        co_await checkRememberable();
    } else {
        // A renewed token of the operator already shown: the screens, the
        // lists and the channel stay as they are.
        if (shownUser_ == token->cabinetUserId && std::holds_alternative<AuthSuccess>(state())) co_return;
        shownUser_ = token->cabinetUserId;
        navigation.go(app::Screen::QuickResponses);
        app::spawn(app::locator().get<app::IPusherService>()->start());
        if (!tokenCheck_->isActive()) {
            lastTick_ = wallClock_();
            sinceCheck_.start();
            tokenCheck_->start();
        }
        emitState(AuthSuccess{});
    }
}

QCoro::Task<> AuthMachine::checkRememberable() {
    if (rememberableChecked_) co_return;
    rememberableChecked_ = true;
    const auto alive = alive_;
    const bool can = co_await repository_->canRememberSignIn();
    if (*alive) rememberUnavailable_.setValue(!can);
}

void AuthMachine::tokenCheckTick() {
    const QDateTime now = wallClock_();
    const bool woke = lastTick_.isValid() && lastTick_.msecsTo(now) > (timing_.tick + timing_.wakeJump).count();
    lastTick_ = now;
    const bool due = !sinceCheck_.isValid() || sinceCheck_.elapsed() >= timing_.every.count();
    if (!woke && !due) return;
    if (woke) app::printToLog(QStringLiteral("The computer slept: checking the sign-in's lifetime"));
    sinceCheck_.start();
    app::spawn(checkTokenLifetime());
}

QCoro::Task<> AuthMachine::checkTokenLifetime() {
    const auto token = repository_->authData().value();
    if (checking_ || !token || !closeToItsEnd(*token)) co_return;
    const auto alive = alive_;
    checking_ = true;
    std::exception_ptr failure;
    try {
        co_await repository_->renewAfterRejection(token->accessToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) checking_ = false;
    if (failure) std::rethrow_exception(failure);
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

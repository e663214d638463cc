#include "auth/authorization_repository.h"

#include <QCoreApplication>
#include <coroutine>
#include <vector>

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/log.h"
#include "auth/secure_store.h"

namespace auth {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("AuthorizationRepository", text); }

// A refresh the service answered with a refusal, as opposed to one that got
// no usable answer (offline, a proxy's error page, a service failure).
bool refusedByService(const core::TransportError& error) {
    const int status = error.status();
    return status == 400 || status == 401 || status == 403;
}
}  // namespace

struct AuthorizationRepository::Renewal {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        for (auto h : std::exchange(waiters, {})) h.resume();
    }

    struct Wait {
        std::shared_ptr<Renewal> renewal;
        bool await_ready() const noexcept { return renewal->done; }
        void await_suspend(std::coroutine_handle<> h) { renewal->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

AuthorizationRepository::AuthorizationRepository(std::shared_ptr<app::IAuthorizationStore> store,
                                                 std::shared_ptr<app::IAuthorizationFieldsStore> fieldsStore)
    : store_(std::move(store)), fieldsStore_(std::move(fieldsStore)) {}

QCoro::Task<> AuthorizationRepository::init() {
    api_ = std::make_unique<api::ApiService>();
    co_return;
}

QString AuthorizationRepository::signInFailureText(const core::TransportError& error) {
    if (const auto& response = error.response()) {
        const QJsonValue message = response->body.toObject().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        if (message.isString() && !message.toString().trimmed().isEmpty()) return message.toString();
        return tr("The service could not sign you in (error %1). Try again later.").arg(response->statusCode);
    }
    const QString reason = error.reason().toLower();
    if (reason.contains(QLatin1String("in time")))
        return tr("The service did not answer in time. Check your connection and try again.");
    if (reason.contains(QLatin1String("ssl")) || reason.contains(QLatin1String("tls")) ||
        reason.contains(QLatin1String("certificate")))
        return tr("A secure connection to the service could not be made (%1).").arg(error.reason());
    return tr("Could not connect to the service (%1). Check your connection and try again.").arg(error.reason());
}

QCoro::Task<std::optional<AuthResponseData>> AuthorizationRepository::login(QString email, QString password,
                                                                            bool remain) {
    AuthRequest request{email, password, QStringLiteral("webchat")};
    api::ResponseData<AuthResponseData> envelope;
    try {
        envelope = co_await api_->login(request);
    } catch (const core::TransportError& e) {
        throw core::TextError(signInFailureText(e));
    }
    if (!envelope.success) co_return std::nullopt;
    persisted_ = remain;
    sessionEndedByService_ = false;
    authData_.setValue(envelope.data);
    if (remain) {
        app::spawn(fieldsStore_->write(request));
        app::spawn(store_->write(envelope.data));
    }
    co_return envelope.data;
}

QCoro::Task<> AuthorizationRepository::refresh() {
    try {
        const auto stored = co_await store_->read();
        if (!stored) {
            co_await removeToken();
            co_return;
        }
        const auto envelope = co_await api_->refresh(stored->refreshToken);
        if (envelope.success) {
            persisted_ = true;
            authData_.setValue(envelope.data);
            app::spawn(store_->write(envelope.data));
        } else {
            co_await endSession(true);
        }
    } catch (const core::TransportError& e) {
        app::printToLog(QStringLiteral("ERROR ") + e.text());
    } catch (const core::DecodeError& e) {
        // A proxy's page or a malformed answer says nothing about the token.
        app::printToLog(QStringLiteral("ERROR ") + e.text());
    }
}

QCoro::Task<bool> AuthorizationRepository::renewAfterRejection(QString rejectedAccessToken) {
    const auto current = authData_.value();
    if (!current) co_return false;
    if (current->accessToken != rejectedAccessToken) co_return true;
    auto renewal = renewal_;
    if (!renewal) {
        renewal = std::make_shared<Renewal>();
        renewal_ = renewal;
        app::spawn(renew(renewal, *current));
    }
    Renewal::Wait finished{renewal};
    co_await finished;
    const auto& now = authData_.value();
    co_return now && now->accessToken != rejectedAccessToken;
}

QCoro::Task<> AuthorizationRepository::renew(std::shared_ptr<Renewal> renewal, AuthResponseData rejected) {
    enum class Outcome { Renewed, Refused, Kept };
    Outcome outcome = Outcome::Kept;
    std::optional<AuthResponseData> renewed;
    std::exception_ptr failure;
    app::printToLog(QStringLiteral("Renewing the access token"));
    try {
        const auto envelope = co_await api_->refresh(rejected.refreshToken);
        if (envelope.success) {
            outcome = Outcome::Renewed;
            renewed = envelope.data;
        } else {
            outcome = Outcome::Refused;
        }
    } catch (const core::TransportError& e) {
        outcome = refusedByService(e) ? Outcome::Refused : Outcome::Kept;
        app::printToLog(QStringLiteral("ERROR ") + e.text());
    } catch (const core::DecodeError& e) {
        app::printToLog(QStringLiteral("ERROR ") + e.text());
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // A sign-out or another sign-in while the request ran has the last word.
        const auto& current = authData_.value();
        const bool stillCurrent = current && current->accessToken == rejected.accessToken;
        if (stillCurrent && outcome == Outcome::Renewed) {
            authData_.setValue(*renewed);
            if (persisted_) app::spawn(store_->write(*renewed));
        } else if (stillCurrent && outcome == Outcome::Refused) {
            app::printToLog(QStringLiteral("The service refused to renew the sign-in: the session has ended"));
            co_await endSession(true);
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (renewal_ == renewal) renewal_.reset();
    renewal->finish();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> AuthorizationRepository::canRememberSignIn() {
    const SecureStore secure;
    co_return co_await secure.available();
}

QCoro::Task<std::optional<AuthResponseData>> AuthorizationRepository::readToken() {
    app::printToLog(QStringLiteral("Read authorization data"));
    auto token = co_await store_->read();
    app::printToLog(token ? QStringLiteral("Authorization data found, updating it")
                          : QStringLiteral("Authorization data doesn't found, updating it"));
    persisted_ = token.has_value();
    if (token) sessionEndedByService_ = false;
    authData_.setValue(token);
    co_return token;
}

QCoro::Task<> AuthorizationRepository::saveToken(AuthResponseData token) {
    co_await store_->write(std::move(token));
    persisted_ = true;
}

QCoro::Task<> AuthorizationRepository::removeToken() { co_await endSession(false); }

QCoro::Task<> AuthorizationRepository::endSession(bool byService) {
    co_await store_->clear();
    co_await app::locator().get<app::IQuickResponseRepository>()->clear();
    co_await app::locator().get<app::IPusherService>()->clear();
    persisted_ = false;
    sessionEndedByService_ = byService;
    authData_.setValue(std::nullopt);
}

QCoro::Task<std::optional<AuthRequest>> AuthorizationRepository::readAuthFieldsData() {
    auto fields = co_await fieldsStore_->read();
    authFieldsData_.setValue(fields);
    co_return fields;
}

QCoro::Task<> AuthorizationRepository::saveAuthFieldsData(AuthRequest fields) {
    co_await fieldsStore_->write(std::move(fields));
}

}  // namespace auth

#include "auth/authorization_repository.h"

#include <QCoreApplication>

#include "app/async.h"
#include "app/interfaces/quick_responses.h"
#include "app/interfaces/realtime.h"
#include "app/locator.h"
#include "app/log.h"

namespace auth {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("AuthorizationRepository", text); }
}  // namespace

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
            authData_.setValue(envelope.data);
            app::spawn(store_->write(envelope.data));
        } else {
            co_await removeToken();
        }
    } catch (const core::TransportError& e) {
        app::printToLog(QStringLiteral("ERROR ") + e.text());
    }
}

QCoro::Task<std::optional<AuthResponseData>> AuthorizationRepository::readToken() {
    app::printToLog(QStringLiteral("Read authorization data"));
    auto token = co_await store_->read();
    app::printToLog(token ? QStringLiteral("Authorization data found, updating it")
                          : QStringLiteral("Authorization data doesn't found, updating it"));
    authData_.setValue(token);
    co_return token;
}

QCoro::Task<> AuthorizationRepository::saveToken(AuthResponseData token) { co_await store_->write(std::move(token)); }

QCoro::Task<> AuthorizationRepository::removeToken() {
    co_await store_->clear();
    co_await app::locator().get<app::IQuickResponseRepository>()->clear();
    co_await app::locator().get<app::IPusherService>()->clear();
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

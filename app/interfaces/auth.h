#pragma once
// Credential stores and the authorization repository.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "core/notifier.h"

namespace auth {
struct AuthResponseData;
struct AuthRequest;
}  // namespace auth

namespace app {

class IAuthorizationStore {
public:
    virtual ~IAuthorizationStore() = default;
    virtual QCoro::Task<bool> init() = 0;
    virtual QCoro::Task<> write(auth::AuthResponseData token) = 0;
    virtual QCoro::Task<std::optional<auth::AuthResponseData>> read() = 0;
    virtual QCoro::Task<> clear() = 0;
    // The stored token's cabinetUserId, from the box alone (no secret is read):
    // whose cache the start may read ahead. None when nothing is stored.
    virtual std::optional<qint64> storedUserId() const { return std::nullopt; }
};

class IAuthorizationFieldsStore {
public:
    virtual ~IAuthorizationFieldsStore() = default;
    virtual QCoro::Task<bool> init() = 0;
    virtual QCoro::Task<> write(auth::AuthRequest fields) = 0;
    virtual QCoro::Task<std::optional<auth::AuthRequest>> read() = 0;
};

class IAuthorizationRepository {
public:
    virtual ~IAuthorizationRepository() = default;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<std::optional<auth::AuthResponseData>> login(QString email, QString password, bool remain) = 0;
    virtual QCoro::Task<> refresh() = 0;
    virtual QCoro::Task<std::optional<auth::AuthResponseData>> readToken() = 0;
    virtual QCoro::Task<> saveToken(auth::AuthResponseData token) = 0;
    virtual QCoro::Task<> removeToken() = 0;
    virtual QCoro::Task<std::optional<auth::AuthRequest>> readAuthFieldsData() = 0;
    virtual QCoro::Task<> saveAuthFieldsData(auth::AuthRequest fields) = 0;
    virtual core::Notifier<std::optional<auth::AuthResponseData>>& authData() = 0;
    virtual core::Notifier<std::optional<auth::AuthRequest>>& authFieldsData() = 0;
    // The service refused `rejectedAccessToken` (a 401, a refused channel authorisation).
    // Renews the token at most once for every caller that saw the same refusal; true when
    // a token other than the rejected one is current afterwards (the caller retries once).
    // A refused renewal ends the session: the login screen says so.
    virtual QCoro::Task<bool> renewAfterRejection(QString rejectedAccessToken) = 0;
    // True while signed out because the service refused to renew the session;
    // false after the operator's own sign-out and once signed in again.
    virtual bool sessionEndedByService() const { return false; }
    // False once the desktop turned out to have no secure credential store:
    // a sign-in then lasts for this run only.
    virtual QCoro::Task<bool> canRememberSignIn() { co_return true; }
};

}  // namespace app

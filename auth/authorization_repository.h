#pragma once
#include <memory>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "services/api/api_service.h"

namespace auth {

// The operator's sign-in: signs in, refreshes, persists through the two
// stores and publishes the current token.
class AuthorizationRepository : public app::IAuthorizationRepository {
public:
    AuthorizationRepository(std::shared_ptr<app::IAuthorizationStore> store,
                            std::shared_ptr<app::IAuthorizationFieldsStore> fieldsStore);

    QCoro::Task<> init() override;
    QCoro::Task<std::optional<AuthResponseData>> login(QString email, QString password, bool remain) override;
    QCoro::Task<> refresh() override;
    QCoro::Task<std::optional<AuthResponseData>> readToken() override;
    QCoro::Task<> saveToken(AuthResponseData token) override;
    QCoro::Task<> removeToken() override;
    QCoro::Task<std::optional<AuthRequest>> readAuthFieldsData() override;
    QCoro::Task<> saveAuthFieldsData(AuthRequest fields) override;
    core::Notifier<std::optional<AuthResponseData>>& authData() override { return authData_; }
    core::Notifier<std::optional<AuthRequest>>& authFieldsData() override { return authFieldsData_; }
    QCoro::Task<bool> renewAfterRejection(QString rejectedAccessToken) override;
    bool sessionEndedByService() const override { return sessionEndedByService_; }
    QCoro::Task<bool> canRememberSignIn() override;

    // The text a failed sign-in shows: the service's own message when it sent
    // one, otherwise what failed, in a few plain words.
    static QString signInFailureText(const core::TransportError& error);

private:
    struct Renewal;
    QCoro::Task<> renew(std::shared_ptr<Renewal> renewal, AuthResponseData rejected);
    // Sign-out; `byService` says the service ended the session.
    QCoro::Task<> endSession(bool byService);

    std::shared_ptr<app::IAuthorizationStore> store_;
    std::shared_ptr<app::IAuthorizationFieldsStore> fieldsStore_;
    std::unique_ptr<api::ApiService> api_;
    core::Notifier<std::optional<AuthResponseData>> authData_{std::nullopt};
    core::Notifier<std::optional<AuthRequest>> authFieldsData_{std::nullopt};
    // The one renewal in flight, shared by every caller that saw the same refusal.
    std::shared_ptr<Renewal> renewal_;
    // Whether the current token is the stored one: a renewed token is written
    // back only then, so a sign-in without "Remain in the system" stays unsaved.
    bool persisted_ = false;
    bool sessionEndedByService_ = false;
};

}  // namespace auth

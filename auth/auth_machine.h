#pragma once
// Behind the login screen and the switch between it and the main screen.

#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "core/notifier.h"
#include "core/state_holder.h"

namespace auth {

struct Init {};
struct AuthRead {};
struct AuthSuccess {};
struct Empty {
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    std::optional<QString> networkError;
    std::optional<AuthRequest> rememberedFields;
    QString toString() const;
};
using AuthState = std::variant<Init, AuthRead, Empty, AuthSuccess>;

class AuthMachine : public core::StateHolder<AuthState> {
public:
    // Starts picking up a stored token at once.
    explicit AuthMachine(std::shared_ptr<app::IAuthorizationRepository> repository, QObject* parent = nullptr);
    ~AuthMachine() override;

    // Never fails: errors end in Empty.
    QCoro::Task<> login(QString email, QString password, bool remain);

    // "Remain in the system".
    core::Notifier<bool>& isDataSave() { return isDataSave_; }
    void setDataSave(bool value) { isDataSave_.setValue(value); }

    void close() override;

    struct Verification {
        std::optional<QString> emailError;
        std::optional<QString> passwordError;
    };
    // Checks the trimmed texts.
    static Verification verify(const QString& email, const QString& password);

private:
    QCoro::Task<> init();
    QCoro::Task<> refreshToken();
    QCoro::Task<> authorizationListener();

    std::shared_ptr<app::IAuthorizationRepository> repository_;
    core::Notifier<bool> isDataSave_{false};
    int listenerId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace auth

#pragma once
// Behind the login screen and the switch between it and the main screen.

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/interfaces/auth.h"
#include "auth/auth_records.h"
#include "core/notifier.h"
#include "core/state_holder.h"

class QTimer;

namespace auth {

struct Init {};
struct AuthRead {};
struct AuthSuccess {};
struct Empty {
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    std::optional<QString> networkError;
    std::optional<AuthRequest> rememberedFields;
    // Signed out because the service would not renew the session: the form says so.
    bool sessionEnded = false;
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

    // True once the desktop turned out to have no secure credential store:
    // the form says that the sign-in cannot be remembered.
    core::Notifier<bool>& rememberUnavailable() { return rememberUnavailable_; }

    void close() override;

    // While signed in, the start-up rule (under 10 whole hours left: renew) is
    // applied every `every`, and on the first tick after the computer slept: a
    // wall-clock step between two ticks longer than `tick` + `wakeJump`.
    struct TokenCheckTiming {
        std::chrono::milliseconds tick{60'000};
        std::chrono::milliseconds every{30 * 60'000};
        std::chrono::milliseconds wakeJump{5 * 60'000};
    };
    void setTokenCheckTiming(TokenCheckTiming timing);
    // The wall clock the sleep detector reads (tests move it).
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }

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
    QCoro::Task<> checkRememberable();
    void tokenCheckTick();
    QCoro::Task<> checkTokenLifetime();

    std::shared_ptr<app::IAuthorizationRepository> repository_;
    core::Notifier<bool> isDataSave_{false};
    core::Notifier<bool> rememberUnavailable_{false};
    bool rememberableChecked_ = false;
    // The operator the main screen was shown for: a renewed token of the same
    // operator changes nothing on screen.
    std::optional<qint64> shownUser_;
    TokenCheckTiming timing_;
    QTimer* tokenCheck_ = nullptr;
    std::function<QDateTime()> wallClock_ = [] { return QDateTime::currentDateTimeUtc(); };
    QDateTime lastTick_;
    QElapsedTimer sinceCheck_;
    bool checking_ = false;
    int listenerId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace auth

#include "ui/shell/state_wrapper.h"

#include <variant>

#include "app/locator.h"
#include "app/log.h"
#include "app/ui_holders.h"
#include "app/async.h"
#include "auth/auth_machine.h"
#include "chat_gpt/gpt_holder.h"
#include "core/errors.h"
#include "quick_responses/machines.h"
#include "settings/settings_holder.h"

namespace ui {

namespace {
QPointer<StateWrapper>& contextSlot() {
    static QPointer<StateWrapper> slot;
    return slot;
}
}  // namespace

StateWrapper* navigatorContext() { return contextSlot().data(); }

StateWrapper::StateWrapper(QObject* parent) : QObject(parent) {
    app::printToLog(QStringLiteral("Preparing services..."));
    app::printToLog(QStringLiteral("Preparing authorization service"));
    try {
        autRepository_ = app::locator().get<app::IAuthorizationRepository>();
    } catch (const core::AppError& e) {
        app::printToLog(e.text());
        app::printToLog(e.stackTrace());
    }
    app::printToLog(QStringLiteral("Preparing quick responses service"));
    quickResponseRepository_ = app::locator().get<app::IQuickResponseRepository>();
    app::printToLog(QStringLiteral("Necessary services prepared"));

    contextSlot() = this;
    // The two the wrapper listens to, and the one the application reads, exist from the first build.
    authMachine();
    quickResponses();
    settings();
    errorLogs();
}

StateWrapper::~StateWrapper() {
    if (authMachine_) authMachine_->close();
    if (quickResponses_) quickResponses_->close();
    if (showItem_) showItem_->close();
    if (progress_) progress_->close();
    if (settings_) settings_->close();
    if (gpt_) gpt_->close();
    if (errorLogs_) errorLogs_->close();
}

qr::ProgressHolder& StateWrapper::progress() {
    if (!progress_) progress_ = std::make_unique<qr::ProgressHolder>();
    return *progress_;
}

auth::AuthMachine* StateWrapper::authMachine() {
    if (!authMachine_ && autRepository_) {
        authMachine_ = std::make_unique<auth::AuthMachine>(autRepository_);
        authMachine_->addListener([this](const auth::AuthState&) { onAuthState(); });
    }
    return authMachine_.get();
}

qr::QuickResponsesMachine& StateWrapper::quickResponses() {
    if (!quickResponses_) {
        quickResponses_ = std::make_unique<qr::QuickResponsesMachine>(quickResponseRepository_);
        quickResponses_->addListener([this](const qr::QuickResponsesState&) { onQuickResponsesState(); });
        if (app::locator().isRegistered<app::IPusherService>())
            quickResponses_->followRealtime(app::locator().get<app::IPusherService>());
    }
    return *quickResponses_;
}

qr::ShowItemMachine& StateWrapper::showItem() {
    if (!showItem_) showItem_ = std::make_unique<qr::ShowItemMachine>();
    return *showItem_;
}

settings::SettingsHolder& StateWrapper::settings() {
    if (!settings_) settings_ = app::locator().get<settings::SettingsHolder>();
    return *settings_;
}

gpt::GPTHolder& StateWrapper::gpt() {
    if (!gpt_) gpt_ = app::locator().get<gpt::GPTHolder>();
    return *gpt_;
}

app::ErrorLogsHolder& StateWrapper::errorLogs() {
    if (!errorLogs_) {
        errorLogs_ = std::make_unique<app::ErrorLogsHolder>();
        app::setErrorLogsHolder(errorLogs_.get());
    }
    return *errorLogs_;
}

void StateWrapper::onAuthState() {
    if (!std::holds_alternative<auth::AuthSuccess>(authMachine_->state())) return;
    progress().clearProgress();
    app::spawn(gpt().start());
    quickResponses().add(qr::QuickResponsesInitialLoadingEvent{});
}

void StateWrapper::onQuickResponsesState() {
    const auto& state = quickResponses_->state();
    if (std::holds_alternative<qr::QuickResponsesInitialLoadingState>(state))
        progress().clearProgress();
    else if (const auto* download = std::get_if<qr::QuickResponsesDownloadProgressState>(&state))
        progress().setProgress(download->progress);
}

}  // namespace ui

#include "settings/settings_holder.h"

#include <QCoro/QCoroTimer>

#include "app/async.h"
#include "app/interfaces/desktop.h"
#include "app/language.h"
#include "app/locator.h"
#include "settings/app_localizations.h"
#include "settings/settings_storage.h"

namespace settings {

SettingsHolder::SettingsHolder(std::shared_ptr<SettingsStorage> storage, QObject* parent)
    : StateHolder(SettingsStorage::defaults(), parent), storage_(std::move(storage)) {
    app::setCurrentLanguage(state().locale);
    app::spawn(init());
}

SettingsHolder::~SettingsHolder() { *alive_ = false; }

QString SettingsHolder::languageCode() const { return state().locale; }

QString SettingsHolder::themeModeName() const { return state().themeMode.toString(); }

void SettingsHolder::publish(Settings settings) {
    if (settings == state()) return;
    // The tray menu reads the language outside the screens.
    app::setCurrentLanguage(settings.locale);
    emitState(std::move(settings));
}

QCoro::Task<> SettingsHolder::init() {
    const auto alive = alive_;
    const auto storage = storage_;
    Settings stored = co_await storage->get();
    if (!*alive) co_return;
    publish(std::move(stored));
    // The tray icon shows once the language of its menu is known.
    co_await app::locator().get<app::ISystemTray>()->init();
}

void SettingsHolder::store(Settings next) {
    if (next == state()) return;
    publish(next);
    app::spawn(storage_->update(std::move(next)));
}

void SettingsHolder::setShowShortcut(const QString& portableText) {
    Settings next = state();
    next.showShortcut = portableText;
    store(std::move(next));
}

void SettingsHolder::setPasteIntoActiveWindow(bool on) {
    Settings next = state();
    next.pasteIntoActiveWindow = on;
    store(std::move(next));
}

void SettingsHolder::setStartAtLogin(bool on) {
    Settings next = state();
    next.startAtLogin = on;
    store(std::move(next));
}

QCoro::Task<> SettingsHolder::setLanguage(std::optional<QString> code) {
    if (!code) co_return;
    const auto alive = alive_;
    Settings next = state();
    next.locale = *code;
    publish(next);
    app::spawn(storage_->update(next));
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!*alive) co_return;
    app::spawn(app::locator().get<app::ISystemTray>()->updateMenu());
}

}  // namespace settings

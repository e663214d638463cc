#pragma once
// The operator's settings as the screens follow them. Starts with the
// defaults, becomes the stored settings once they are read, and changes the
// language on the language picker's request.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "core/state_holder.h"
#include "settings/settings.h"

namespace settings {

class SettingsStorage;

class SettingsHolder : public core::StateHolder<Settings> {
public:
    // Starts reading the stored settings at once.
    explicit SettingsHolder(std::shared_ptr<SettingsStorage> storage, QObject* parent = nullptr);
    ~SettingsHolder() override;

    // Nothing happens for none. The new settings are written (not waited
    // for) and the tray menu follows 100 ms later.
    QCoro::Task<> setLanguage(std::optional<QString> code);

    // The desktop settings: the new value is published and written (not
    // waited for). What they do (grabbing the shortcut, the autostart entry)
    // is done by the desktop services before they are stored.
    void setShowShortcut(const QString& portableText);
    void setPasteIntoActiveWindow(bool on);
    void setStartAtLogin(bool on);

    // The language code of the current settings.
    QString languageCode() const;
    // The theme mode of the current settings: "system", "light" or "dark".
    QString themeModeName() const;

private:
    QCoro::Task<> init();
    void publish(Settings settings);
    void store(Settings next);

    std::shared_ptr<SettingsStorage> storage_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace settings

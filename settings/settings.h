#pragma once
// The operator's settings: the interface language, a theme mode, and the
// desktop ones (the shortcut that shows the window, pasting into the window
// the operator came from, starting at login).

#include <QJsonValue>
#include <QString>
#include <optional>

#include "core/record.h"

namespace settings {

// "system", "light" or "dark"; nothing in the program changes it.
class ThemeMode {
public:
    enum Value { System, Light, Dark };

    constexpr ThemeMode(Value v = Light) : value_(v) {}
    constexpr Value value() const { return value_; }

    // "system", "light" or "dark".
    QString toString() const;
    static std::optional<ThemeMode> fromString(const QString& name);

    friend constexpr bool operator==(ThemeMode a, ThemeMode b) { return a.value_ == b.value_; }
    friend size_t qHash(ThemeMode m, size_t seed = 0) { return ::qHash(int(m.value_), seed); }

private:
    Value value_;
};

// The language written as its code; absent or null reads as "en", any other
// text is taken as it is.
struct LocaleConverter {
    QString read(const QJsonValue& v) const;
    QJsonValue write(const QString& code) const { return code; }
};

// Absent or null reads as light; a name other than the three fails the read.
struct ThemeModeConverter {
    ThemeMode read(const QJsonValue& v) const;
    QJsonValue write(ThemeMode m) const { return m.toString(); }
};

// The shortcut that shows the window, as a portable key sequence text.
inline QString defaultShowShortcut() { return QStringLiteral("Shift+Space"); }

struct Settings {
    QString locale = QStringLiteral("en");  // a language code
    ThemeMode themeMode = ThemeMode::Light;
    // Absent or null read as these defaults, so older records read unchanged.
    QString showShortcut = defaultShowShortcut();
    bool pasteIntoActiveWindow = false;
    bool startAtLogin = false;

    ASSISTANT_RECORD(Settings)
    static auto fields() {
        return std::tuple{core::field("locale", "locale", &Settings::locale, LocaleConverter{}),
                          core::field("themeMode", "themeMode", &Settings::themeMode, ThemeModeConverter{}),
                          core::field("showShortcut", "showShortcut", &Settings::showShortcut,
                                      core::OrDefault<QString>{defaultShowShortcut()}),
                          core::field("pasteIntoActiveWindow", "pasteIntoActiveWindow",
                                      &Settings::pasteIntoActiveWindow, core::OrDefault<bool>{false}),
                          core::field("startAtLogin", "startAtLogin", &Settings::startAtLogin,
                                      core::OrDefault<bool>{false})};
    }
};

}  // namespace settings

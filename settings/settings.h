#pragma once
// The operator's settings: the interface language and a theme mode.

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

struct Settings {
    QString locale = QStringLiteral("en");  // a language code
    ThemeMode themeMode = ThemeMode::Light;

    ASSISTANT_RECORD(Settings)
    static auto fields() {
        return std::tuple{core::field("locale", "locale", &Settings::locale, LocaleConverter{}),
                          core::field("themeMode", "themeMode", &Settings::themeMode, ThemeModeConverter{})};
    }
};

}  // namespace settings

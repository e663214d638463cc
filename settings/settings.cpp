#include "settings/settings.h"

namespace settings {

QString ThemeMode::toString() const {
    switch (value_) {
    case System: return QStringLiteral("system");
    case Light: return QStringLiteral("light");
    case Dark: return QStringLiteral("dark");
    }
    return QStringLiteral("light");
}

std::optional<ThemeMode> ThemeMode::fromString(const QString& name) {
    if (name == QLatin1String("system")) return ThemeMode(System);
    if (name == QLatin1String("light")) return ThemeMode(Light);
    if (name == QLatin1String("dark")) return ThemeMode(Dark);
    return std::nullopt;
}

QString LocaleConverter::read(const QJsonValue& v) const {
    if (v.isNull() || v.isUndefined()) return QStringLiteral("en");
    return core::Json<QString>{}.read(v);
}

ThemeMode ThemeModeConverter::read(const QJsonValue& v) const {
    if (v.isNull() || v.isUndefined()) return ThemeMode::Light;
    const QString name = core::Json<QString>{}.read(v);
    if (const auto mode = ThemeMode::fromString(name)) return *mode;
    throw core::DecodeError(QStringLiteral("unknown theme mode \"%1\"").arg(name));
}

}  // namespace settings

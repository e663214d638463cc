#include "settings/settings_storage.h"

#include <QJsonObject>

#include "storage/box_json.h"

namespace settings {

using storage::BoxValue;

namespace {

QString key() { return QString::fromLatin1(SettingsStorage::kKey); }

}  // namespace

QCoro::Task<> SettingsStorage::init() {
    box_ = co_await boxes_.openBox(QString::fromLatin1(kBoxName));
}

storage::Box& SettingsStorage::box() const {
    if (!box_) throw core::TextError(QStringLiteral("The settings are used before their box was opened"));
    return *box_;
}

QCoro::Task<Settings> SettingsStorage::get() {
    const std::optional<BoxValue> stored = box().get(key());
    if (!stored) co_return defaults();
    QJsonObject json;
    try {
        for (const auto& [k, v] : stored->toMap()) json.insert(k.toString(), storage::boxValueToJson(v, boxes_.adapters()));
    } catch (const core::AppError& e) {
        throw core::DecodeError(QStringLiteral("The stored settings cannot be read: ") + e.text());
    }
    co_return core::fromJson<Settings>(json);
}

QCoro::Task<> SettingsStorage::update(Settings settings) {
    // Written in the record's field order. The desktop settings are written
    // only when they differ from their defaults: a record that uses none of
    // them stays the two-key map older versions read and write.
    const QJsonObject json = core::toJson(settings);
    const QJsonObject defaultJson = core::toJson(defaults());
    storage::BoxMap map;
    core::forEachField<Settings>([&](const auto& field) {
        const QString name = QLatin1String(field.key);
        const bool always = name == QLatin1String("locale") || name == QLatin1String("themeMode");
        if (!always && json.value(name) == defaultJson.value(name)) return;
        map.push_back({BoxValue::fromString(name), storage::boxValueFromJson(json.value(name))});
    });
    co_await box().put(key(), BoxValue::fromMap(std::move(map)));
}

}  // namespace settings

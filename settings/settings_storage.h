#pragma once
// Keeps the settings in the box "assistant_settings", as a map of their JSON
// form under the key "assistant_settings".

#include <QCoro/QCoroTask>
#include <memory>

#include "settings/settings.h"
#include "storage/box_store.h"

namespace settings {

class SettingsStorage {
public:
    static constexpr const char* kBoxName = "assistant_settings";
    static constexpr const char* kKey = "assistant_settings";

    explicit SettingsStorage(storage::BoxStore& boxes = storage::BoxStore::instance()) : boxes_(boxes) {}

    // Opens the box; the other operations need it done.
    QCoro::Task<> init();
    // The stored settings, or the defaults when none are stored. A stored
    // record that cannot be read fails with a DecodeError.
    QCoro::Task<Settings> get();
    // Replaces the stored settings.
    QCoro::Task<> update(Settings settings);

    static Settings defaults() { return Settings{}; }

private:
    storage::Box& box() const;

    storage::BoxStore& boxes_;
    std::shared_ptr<storage::Box> box_;
};

}  // namespace settings

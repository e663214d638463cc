#include "services/desktop/key_event_manager.h"

#include "app/async.h"
#include "app/log.h"
#include "app/platform.h"
#include "core/errors.h"
#include "services/desktop/window_manager.h"

namespace desktop {

namespace {
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kLeftShift = 160;

const platform::HotKey kShowKey{QStringLiteral("Space"), unsigned(platform::KeyModifier::Shift)};
const platform::HotKey kHideKey{QStringLiteral("Escape"), 0};

std::shared_ptr<platform::GlobalShortcuts> shortcuts() {
    auto s = app::platformRegistry().get<platform::GlobalShortcuts>();
    if (!s) throw core::TextError(QStringLiteral("The global shortcut service is not available"));
    return s;
}
}  // namespace

void onShowEvent() { platformWindow()->show(); }

void onHideEvent() {
    auto window = platformWindow();
    window->blur();
    window->minimize();
}

QCoro::Task<> KeyEventManagerMacos::init() {
    // A failed registration ends the guard: the window simply lacks the shortcut.
    try {
        auto s = shortcuts();
        if (!s->registerHotKey(kHideKey, [] { app::guard(onHideEvent); }))
            throw std::runtime_error("Escape could not be registered");
        if (!s->registerHotKey(kShowKey, [] { app::guard(onShowEvent); }))
            throw std::runtime_error("Shift+Space could not be registered");
    } catch (const std::exception&) {
    }
    co_return;
}

void KeyEventManagerLinux::grabEscape(bool on) {
    if (on == escapeGrabbed_) return;
    auto s = shortcuts();
    if (on) {
        escapeGrabbed_ = s->registerHotKey(kHideKey, [] { app::guard(onHideEvent); });
    } else {
        s->unregisterHotKey(kHideKey);
        escapeGrabbed_ = false;
    }
}

QCoro::Task<> KeyEventManagerLinux::init() {
    auto s = shortcuts();
    if (!s->registerHotKey(kShowKey, [] { app::guard(onShowEvent); }))
        app::printToLog(QStringLiteral("Shift+Space is taken by another program; the window can be opened from the tray"));
    platformWindow()->addEventListener([this](const QString& event) {
        app::guard([&] {
            if (event == QLatin1String("focus")) grabEscape(true);
            else if (event == QLatin1String("blur")) grabEscape(false);
        });
    });
    if (platformWindow()->isFocused()) grabEscape(true);
    co_return;
}

QCoro::Task<> KeyEventManagerWindows::init() {
    if (listening_) throw core::TextError(QStringLiteral("The keyboard hook is already listening"));
    if (!source_ || !source_([this](const HookEvent& e) { app::guard([&] { onKeyboardEvent(e); }); }))
        throw core::TextError(QStringLiteral("No low-level keyboard hook on this platform"));
    listening_ = true;
    co_return;
}

void KeyEventManagerWindows::onKeyboardEvent(const HookEvent& event) {
    if (event.isKeyUp()) {
        lastKey_ = 0;
        return;
    }
    if (event.vkCode == kEscape) onHideEvent();
    const int code = event.vkCode;
    if (code == lastKey_) return;  // auto-repeat
    if ((code == kSpace && lastKey_ == kLeftShift) || (code == kLeftShift && lastKey_ == kSpace)) {
        onShowEvent();
        lastKey_ = 0;
        return;
    }
    lastKey_ = code;
}

}  // namespace desktop

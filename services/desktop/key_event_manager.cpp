#include "services/desktop/key_event_manager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "app/async.h"
#include "app/locator.h"
#include "app/log.h"
#include "app/platform.h"
#include "core/errors.h"
#include "services/desktop/autostart.h"
#include "services/desktop/shortcut_text.h"
#include "services/desktop/window_manager.h"
#include "settings/settings_storage.h"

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

namespace {
struct EscapeOverride {
    QPointer<QObject> owner;
    std::function<bool()> handler;
};
EscapeOverride& escapeOverride() {
    static EscapeOverride o;
    return o;
}
}  // namespace

void setEscapeOverride(QObject* owner, std::function<bool()> handler) {
    escapeOverride() = EscapeOverride{owner, std::move(handler)};
}

namespace {
void hideWindow() {
    auto window = platformWindow();
    window->blur();
    window->minimize();
}
}  // namespace

void onHideEvent() {
    const EscapeOverride& o = escapeOverride();
    if (o.owner && o.handler && platformWindow()->isFocused()) {
        const auto handler = o.handler;  // it may replace the override
        if (handler()) return;
    }
    hideWindow();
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

namespace {

// The stored settings, or the defaults where there is no store (or it cannot be read).
QCoro::Task<settings::Settings> storedSettings() {
    if (!app::locator().isRegistered<settings::SettingsStorage>()) co_return settings::SettingsStorage::defaults();
    const auto storage = app::locator().get<settings::SettingsStorage>();
    try {
        co_return co_await storage->get();
    } catch (const core::AppError& e) {
        app::printToLog(QStringLiteral("The stored settings cannot be read: ") + e.text());
    }
    co_return settings::SettingsStorage::defaults();
}

}  // namespace

PasteFollower::PasteFollower() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) onClipboardChanged();
        });
}

bool PasteFollower::available() {
    const auto sender = app::platformRegistry().get<platform::KeySender>();
    return sender && sender->available();
}

void PasteFollower::rememberTarget() {
    const auto sender = app::platformRegistry().get<platform::KeySender>();
    if (!sender || !sender->available()) return;
    // Our own window in front (the shortcut pressed again) keeps the one remembered before.
    if (const quint32 active = sender->activeWindow()) target_ = active;
}

void PasteFollower::onClipboardChanged() {
    // A copy-out sets the text while the window is up and minimises it in
    // the same turn; a copy that leaves the window up (a selection, the
    // answer's copy button) is not one, nor is another program's copy while
    // the window is away.
    if (!target_ || pending_) return;
    const auto window = app::platformRegistry().get<platform::WindowManager>();
    if (!window || !window->isVisible()) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        app::guard([this] {
            if (!target_ || !platformWindow()->isMinimized()) return;
            const quint32 target = target_;
            target_ = 0;  // one shortcut, one paste
            app::spawn(pasteIfEnabled(target));
        });
    });
}

QCoro::Task<> PasteFollower::pasteIfEnabled(quint32 target) {
    const settings::Settings current = co_await storedSettings();
    if (!current.pasteIntoActiveWindow) co_return;
    const auto sender = app::platformRegistry().get<platform::KeySender>();
    if (!sender || !sender->available()) co_return;
    sender->paste(target, [](bool pasted) {
        if (!pasted)
            app::printToLog(QStringLiteral(
                "The response was copied; the window it was meant for is gone or did not take the focus"));
    });
}

QCoro::Task<> KeyEventManagerLinux::init() {
    auto s = shortcuts();
    paste_ = std::make_unique<PasteFollower>();
    const settings::Settings stored = co_await storedSettings();
    ParsedShortcut parsed = parseShowShortcut(stored.showShortcut);
    if (!parsed.key) {
        app::printToLog(QStringLiteral("The stored shortcut \"%1\" cannot be used; Shift+Space is used").arg(stored.showShortcut));
        parsed = parseShowShortcut(settings::defaultShowShortcut());
    }
    if (s->registerHotKey(*parsed.key, [this] { app::guard([this] { show(); }); }))
        showKey_ = parsed.key;
    else
        app::printToLog(QStringLiteral("%1 is taken by another program; the window can be opened from the tray")
                            .arg(shortcutText(*parsed.key)));
    if (auto commands = app::platformRegistry().get<platform::InstanceCommands>())
        commands->setHandler([this](const QString& command) { app::guard([&] { runCommand(command); }); });
    // The entry follows the program's current path.
    if (stored.startAtLogin)
        if (const auto error = setStartAtLogin(true)) app::printToLog(QStringLiteral("Start at login: ") + *error);
    platformWindow()->addEventListener([this](const QString& event) {
        app::guard([&] {
            if (event == QLatin1String("focus")) grabEscape(true);
            else if (event == QLatin1String("blur")) grabEscape(false);
        });
    });
    if (platformWindow()->isFocused()) grabEscape(true);
}

KeyEventManagerLinux::Change KeyEventManagerLinux::changeShowShortcut(const QString& portableText) {
    const ParsedShortcut parsed = parseShowShortcut(portableText);
    if (!parsed.key) return Change::Invalid;
    if (showKey_ && *showKey_ == *parsed.key) return Change::Applied;
    auto s = shortcuts();
    // The new one first: when it is held elsewhere the old one stays.
    if (!s->registerHotKey(*parsed.key, [this] { app::guard([this] { show(); }); })) return Change::Taken;
    if (showKey_) s->unregisterHotKey(*showKey_);
    showKey_ = parsed.key;
    return Change::Applied;
}

QString KeyEventManagerLinux::activeShowShortcut() const { return showKey_ ? shortcutText(*showKey_) : QString(); }

platform::ShortcutBackend KeyEventManagerLinux::backend() const {
    auto s = app::platformRegistry().get<platform::GlobalShortcuts>();
    return s ? s->backend() : platform::ShortcutBackend::None;
}

void KeyEventManagerLinux::show() {
    if (paste_) paste_->rememberTarget();  // before the window takes the focus
    auto window = platformWindow();
    if (!window->isVisible()) placeOnCurrentScreen(*window);
    window->show();
    window->focus();
}

void KeyEventManagerLinux::runCommand(const QString& command) {
    if (command == QLatin1String("toggle") && platformWindow()->isVisible())
        hideWindow();
    else if (command == QLatin1String("show") || command == QLatin1String("toggle"))
        show();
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

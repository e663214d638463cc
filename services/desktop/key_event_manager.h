#pragma once
// System-wide shortcuts: Shift+Space brings the window up, Escape sends it away.

#include <QObject>
#include <functional>
#include <optional>

#include "app/interfaces/desktop.h"
#include "platform_api/services.h"

namespace desktop {

void onShowEvent();  // show the window
void onHideEvent();  // blur, then minimise

// Escape reaches the program through its system-wide grab, never as a key
// event: a screen that gives Escape a meaning of its own (the settings screen
// goes back) takes it here while `owner` lives. The handler returns whether
// it used the key; otherwise the window hides as always.
void setEscapeOverride(QObject* owner, std::function<bool()> handler);

class KeyEventManagerMacos : public app::IKeyEventManager {
public:
    QCoro::Task<> init() override;
};

// Remembers the window the operator was in when the shortcut showed the
// program; after a copy-out (the program put text on the clipboard and its
// window minimised in the same turn) it gives that window the focus back and
// pastes, when the setting says so. The clipboard keeps the text either way.
class PasteFollower : public QObject {
public:
    PasteFollower();
    void rememberTarget();
    quint32 target() const { return target_; }
    // Whether keys can be sent to other programs in this session.
    static bool available();

private:
    void onClipboardChanged();
    QCoro::Task<> pasteIfEnabled(quint32 target);

    quint32 target_ = 0;
    bool pending_ = false;
};

// Escape is grabbed only while the window has the focus: a permanent grab
// would take Escape away from every other program. The show shortcut is the
// one in the settings (Shift+Space unless the operator chose another).
class KeyEventManagerLinux : public app::IKeyEventManager {
public:
    QCoro::Task<> init() override;

    enum class Change { Applied, Taken, Invalid };
    // Grabs `portableText` as the show shortcut instead of the current one.
    // The current one stays in force when the new one cannot be had.
    Change changeShowShortcut(const QString& portableText);
    // The combination in force ("Shift+Space"), empty when none is.
    QString activeShowShortcut() const;
    platform::ShortcutBackend backend() const;

    // Shows the window on the operator's screen, remembering where they came from.
    void show();
    // "show" or "toggle" (show, or hide when shown).
    void runCommand(const QString& command);

    const PasteFollower* pasteFollower() const { return paste_.get(); }

private:
    void grabEscape(bool on);
    bool escapeGrabbed_ = false;
    std::optional<platform::HotKey> showKey_;
    std::unique_ptr<PasteFollower> paste_;
};

// A low-level keyboard hook event.
struct HookEvent {
    enum Kind { KeyDown = 0x100, KeyUp = 0x101, SysKeyDown = 0x104, SysKeyUp = 0x105 };
    int kind = KeyDown;
    int vkCode = 0;
    int flags = 0;
    bool isKeyUp() const { return kind == KeyUp || kind == SysKeyUp || (flags & 0x80); }
};

// Follows every key transition: Escape hides, left Shift with Space (either
// order) shows. Runs where a keyboard hook exists; the logic is plain.
class KeyEventManagerWindows : public app::IKeyEventManager {
public:
    using HookSource = std::function<bool(std::function<void(const HookEvent&)>)>;
    explicit KeyEventManagerWindows(HookSource source = {}) : source_(std::move(source)) {}
    QCoro::Task<> init() override;

    void onKeyboardEvent(const HookEvent& event);
    int lastKey() const { return lastKey_; }

private:
    HookSource source_;
    bool listening_ = false;
    int lastKey_ = 0;
};

}  // namespace desktop

#pragma once
// System-wide shortcuts: Shift+Space brings the window up, Escape sends it away.

#include <functional>

#include "app/interfaces/desktop.h"

namespace desktop {

void onShowEvent();  // show the window
void onHideEvent();  // blur, then minimise

class KeyEventManagerMacos : public app::IKeyEventManager {
public:
    QCoro::Task<> init() override;
};

// Escape is grabbed only while the window has the focus: a permanent grab
// would take Escape away from every other program.
class KeyEventManagerLinux : public app::IKeyEventManager {
public:
    QCoro::Task<> init() override;

private:
    void grabEscape(bool on);
    bool escapeGrabbed_ = false;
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

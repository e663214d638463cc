#pragma once
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <functional>

#include "platform_api/services.h"

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace host {

// System-wide shortcuts on X11: each combination is grabbed on the root window
// (also with NumLock and CapsLock on, which X counts as modifiers), and the key
// presses arrive through Qt's native event filter.
class GlobalShortcutsX11 : public platform::GlobalShortcuts, public QAbstractNativeEventFilter {
public:
    GlobalShortcutsX11();
    ~GlobalShortcutsX11() override;

    bool registerHotKey(const platform::HotKey& key, std::function<void()> onPressed) override;
    void unregisterHotKey(const platform::HotKey& key) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        platform::HotKey key;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onPressed;
    };
    bool grab(quint8 keycode, quint16 modifiers, bool on);

    xcb_connection_t* connection_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    quint32 root_ = 0;
    QList<Grab> grabs_;
};

}  // namespace host

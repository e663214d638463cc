#include "host/services/global_shortcuts_x11.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>

namespace host {

namespace {

// X keysyms of the key labels the program grabs (Qt's portable key names).
quint32 keysymFor(const QString& label) {
    static const QHash<QString, quint32> named{
        {QStringLiteral("Space"), 0x0020},    {QStringLiteral("Escape"), 0xff1b}, {QStringLiteral("Esc"), 0xff1b},
        {QStringLiteral("Return"), 0xff0d},   {QStringLiteral("Enter"), 0xff0d},  {QStringLiteral("Tab"), 0xff09},
        {QStringLiteral("Backspace"), 0xff08}, {QStringLiteral("Ins"), 0xff63},   {QStringLiteral("Del"), 0xffff},
        {QStringLiteral("Home"), 0xff50},     {QStringLiteral("End"), 0xff57},    {QStringLiteral("PgUp"), 0xff55},
        {QStringLiteral("PgDown"), 0xff56},   {QStringLiteral("Left"), 0xff51},   {QStringLiteral("Up"), 0xff52},
        {QStringLiteral("Right"), 0xff53},    {QStringLiteral("Down"), 0xff54},   {QStringLiteral("Print"), 0xff61},
        {QStringLiteral("Pause"), 0xff13}};
    if (const auto it = named.constFind(label); it != named.constEnd()) return *it;
    if (label.size() == 1) {
        const QChar c = label.at(0).toLower();
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) return c.unicode();
    }
    if (label.size() >= 2 && label.at(0) == QLatin1Char('F')) {
        bool ok = false;
        const int n = label.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 35) return 0xffbe + quint32(n - 1);
    }
    return 0;
}

quint16 xModifiers(unsigned mods) {
    quint16 m = 0;
    if (mods & unsigned(platform::KeyModifier::Shift)) m |= XCB_MOD_MASK_SHIFT;
    if (mods & unsigned(platform::KeyModifier::Control)) m |= XCB_MOD_MASK_CONTROL;
    if (mods & unsigned(platform::KeyModifier::Alt)) m |= XCB_MOD_MASK_1;
    if (mods & unsigned(platform::KeyModifier::Meta)) m |= XCB_MOD_MASK_4;
    return m;
}

// NumLock (Mod2) and CapsLock (Lock) must not stop a shortcut.
constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr quint16 kIgnoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

}  // namespace

GlobalShortcutsX11::GlobalShortcutsX11() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        connection_ = x11->connection();
        if (connection_) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
            symbols_ = xcb_key_symbols_alloc(connection_);
            qApp->installNativeEventFilter(this);
        }
    }
}

GlobalShortcutsX11::~GlobalShortcutsX11() {
    if (qApp) qApp->removeNativeEventFilter(this);
    if (symbols_) xcb_key_symbols_free(symbols_);
}

bool GlobalShortcutsX11::grab(quint8 keycode, quint16 modifiers, bool on) {
    bool ok = true;
    if (on) {
        // Every grab is sent before any is checked: one round trip answers them all.
        std::array<xcb_void_cookie_t, std::size(kLockVariants)> cookies;
        for (std::size_t i = 0; i < cookies.size(); ++i)
            cookies[i] = xcb_grab_key_checked(connection_, 1, root_, modifiers | kLockVariants[i], keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                std::free(error);
                ok = false;
            }
        }
    } else {
        for (quint16 variant : kLockVariants) xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
    }
    xcb_flush(connection_);
    return ok;
}

bool GlobalShortcutsX11::registerHotKey(const platform::HotKey& key, std::function<void()> onPressed) {
    if (!connection_ || !symbols_) return false;
    const quint32 keysym = keysymFor(key.key);
    if (!keysym) return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    const quint8 keycode = codes[0];
    std::free(codes);
    unregisterHotKey(key);
    const quint16 modifiers = xModifiers(key.modifiers);
    if (!grab(keycode, modifiers, true)) {
        grab(keycode, modifiers, false);  // another program holds it: release what we got
        return false;
    }
    grabs_.push_back(Grab{key, keycode, modifiers, std::move(onPressed)});
    return true;
}

void GlobalShortcutsX11::unregisterHotKey(const platform::HotKey& key) {
    for (qsizetype i = grabs_.size() - 1; i >= 0; --i) {
        if (grabs_[i].key == key) {
            if (connection_) grab(grabs_[i].keycode, grabs_[i].modifiers, false);
            grabs_.removeAt(i);
        }
    }
}

void GlobalShortcutsX11::unregisterAll() {
    for (const auto& g : grabs_)
        if (connection_) grab(g.keycode, g.modifiers, false);
    grabs_.clear();
}

bool GlobalShortcutsX11::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->event != root_) return false;
    const quint16 state = press->state & ~kIgnoredMask & 0xff;
    for (const auto& g : grabs_) {
        if (g.keycode == press->detail && g.modifiers == state) {
            // The callback may change the grabs: call a copy.
            const auto callback = g.onPressed;
            if (callback) callback();
            return true;
        }
    }
    return false;
}

}  // namespace host

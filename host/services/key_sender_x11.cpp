#include "host/services/key_sender_x11.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

#include "host/services/x11_atoms.h"

namespace host {

namespace {

// Where a window may be gone at any moment, its errors are answers, not
// something for the connection's error log.
struct Quiet {
    xcb_generic_error_t* error = nullptr;
    ~Quiet() { std::free(error); }
    operator xcb_generic_error_t**() { return &error; }
};

// The window's parent, or 0 at the root or on error.
xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w) {
    auto r = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), Quiet()));
    if (!r || r->parent == r->root) return 0;
    return r->parent;
}

constexpr quint32 kControlL = 0xffe3, kShiftL = 0xffe1, kLetterV = 0x0076;

}  // namespace

KeySenderX11::KeySenderX11(QWidget* own, bool usable) : own_(own) {
    if (!usable) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_test_id);
    available_ = ext && ext->present;
}

bool KeySenderX11::isOwn(quint32 window) const {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && quint32(w->winId()) == window) return true;
    return false;
}

quint32 KeySenderX11::activeWindow() const {
    if (!connection_) return 0;
    xcb_window_t found = 0;
    const xcb_atom_t active = internedAtom(connection_, "_NET_ACTIVE_WINDOW", true);
    if (active != XCB_ATOM_NONE) {
        auto r = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4)
            found = *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    }
    if (!found) {
        // No window manager that says: the X input focus itself.
        auto r = reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        if (r && r->focus != XCB_NONE && r->focus != XCB_INPUT_FOCUS_POINTER_ROOT && r->focus != root_) found = r->focus;
    }
    if (!found || isOwn(found)) return 0;
    return found;
}

bool KeySenderX11::exists(quint32 window) const {
    auto r = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), Quiet()));
    return bool(r);
}

bool KeySenderX11::hasFocus(quint32 window) const {
    auto r = reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!r) return false;
    // The focus may sit on a child of the window (or the window inside its frame).
    xcb_window_t w = r->focus;
    for (int depth = 0; w && w != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 32; ++depth) {
        if (w == window) return true;
        w = parentOf(connection_, w);
    }
    return false;
}

void KeySenderX11::activate(quint32 window) const {
    const xcb_atom_t active = internedAtom(connection_, "_NET_ACTIVE_WINDOW", true);
    if (windowManagerSupports(connection_, root_, active)) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = active;
        ev.data.data32[0] = 2;  // source: a pager, which window managers obey without a timestamp check
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    } else {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(connection_);
}

bool KeySenderX11::isTerminalClass(const QByteArray& instance, const QByteArray& className) {
    static const QList<QByteArray> terminals{
        "xterm", "uxterm", "rxvt", "urxvt", "rxvt-unicode", "gnome-terminal", "gnome-terminal-server", "konsole",
        "xfce4-terminal", "terminator", "tilix", "alacritty", "kitty", "st", "st-256color", "lxterminal",
        "mate-terminal", "qterminal", "terminology", "wezterm", "org.wezfurlong.wezterm", "foot", "sakura", "guake",
        "yakuake", "cool-retro-term", "kgx", "org.gnome.console", "ptyxis", "org.gnome.ptyxis", "eterm", "aterm"};
    for (const QByteArray& name : {instance.toLower(), className.toLower()}) {
        if (name.isEmpty()) continue;
        if (terminals.contains(name) || name.contains("terminal")) return true;
    }
    return false;
}

bool KeySenderX11::isTerminal(quint32 window) const {
    // WM_CLASS is on the client window; the focus may have given a child of it.
    xcb_window_t w = window;
    for (int depth = 0; w && depth < 8; ++depth) {
        auto r = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), Quiet()));
        if (r && xcb_get_property_value_length(r.get()) > 0) {
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(r.get())),
                                   xcb_get_property_value_length(r.get()));
            const QList<QByteArray> parts = value.split('\0');
            return isTerminalClass(parts.value(0), parts.value(1));
        }
        w = parentOf(connection_, w);
    }
    return false;
}

void KeySenderX11::sendPaste(bool terminal) const {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    if (!symbols) return;
    const auto code = [symbols](quint32 keysym) -> xcb_keycode_t {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    };
    const xcb_keycode_t control = code(kControlL), shift = code(kShiftL), v = code(kLetterV);
    xcb_key_symbols_free(symbols);
    if (!control || !v || (terminal && !shift)) return;
    const auto key = [this](quint8 type, xcb_keycode_t keycode) {
        xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    key(XCB_KEY_PRESS, control);
    if (terminal) key(XCB_KEY_PRESS, shift);
    key(XCB_KEY_PRESS, v);
    key(XCB_KEY_RELEASE, v);
    if (terminal) key(XCB_KEY_RELEASE, shift);
    key(XCB_KEY_RELEASE, control);
    xcb_flush(connection_);
}

void KeySenderX11::paste(quint32 window, std::function<void(bool)> done) {
    const auto finish = [done](bool pasted) {
        if (done) done(pasted);
    };
    if (!available_ || !window || isOwn(window) || !exists(window)) {
        QTimer::singleShot(0, this, [finish] { finish(false); });
        return;
    }
    const bool terminal = isTerminal(window);
    activate(window);
    // The window manager hands the focus over in its own time (it may still
    // be busy minimising this program's window): wait until the server says
    // the window has it, asking again now and then, for two seconds at most.
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    const QDeadlineTimer deadline(2000);
    auto tick = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, deadline, tick, window, terminal, finish] {
        if (!exists(window)) {
            timer->deleteLater();
            timer->stop();
            return finish(false);
        }
        if (hasFocus(window)) {
            timer->stop();
            timer->deleteLater();
            sendPaste(terminal);
            return finish(true);
        }
        if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            return finish(false);
        }
        if (++*tick % 12 == 0) activate(window);
    });
    timer->start();
}

}  // namespace host

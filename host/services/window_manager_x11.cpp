#include "host/services/window_manager_x11.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "host/services/x11_atoms.h"

namespace host {

namespace {
// The first frame writes every pixel of the window's buffer, and each page of
// a fresh buffer is mapped in on its first touch: about 700 of them for the
// main window, at several microseconds each on a virtual machine. Made here,
// the buffer is mapped in by a thread of its own while the start-up goes on, and the first
// frame finds it ready. Mapping in changes no byte: it cannot race the painting.
//
// It is made one row taller than the window. The first frame then finds it the
// wrong size and paints the whole window in one pass, into the same memory
// (the toolkit keeps a buffer that is at most twice the size it needs). Made
// the right size, a first frame in which every widget asked to be painted
// paints the window twice: once for the window itself, once for the rest.
void mapInWindowBuffer(QWidget& window) {
    QBackingStore* store = window.backingStore();
    if (!store || window.size().isEmpty()) return;
    if (!store->size().isEmpty()) return;  // made already: painted into, or mapped in before
    store->resize(window.size() + QSize(0, 1));
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull()) return;
    const auto start = reinterpret_cast<quintptr>(image->constBits());
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = start & ~(page - 1);
    const quintptr to = start + quintptr(image->sizeInBytes());
    // A thread of its own: the workers are busy opening the cache at this point of a start. A kernel
    // without MADV_POPULATE_WRITE refuses it; the frame then maps the pages in itself.
    std::thread([from, to] {
        (void)madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_POPULATE_WRITE);
    }).detach();
}

// Without a compositing manager a translucent window shows black where it
// should be see-through; it then keeps an opaque background.
bool compositorRunning() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t selection = internedAtom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

}  // namespace

WindowManagerX11::WindowManagerX11(QWidget* window) : window_(window) {
    if (window_) window_->installEventFilter(this);
}

void WindowManagerX11::setWindowFlag(Qt::WindowType flag, bool on) {
    if (!window_ || window_->windowFlags().testFlag(flag) == on) return;
    const Qt::WindowFlags flags = window_->windowFlags().setFlag(flag, on);
    QWindow* handle = window_->windowHandle();
    if (!handle) {
        window_->setWindowFlags(flags);
        return;
    }
    // Changed on the native window in place. QWidget::setWindowFlags would
    // destroy and remake it, unmapped and mapped again within milliseconds
    // when shown: a window manager can lose that map, and the window then
    // never appears (and Qt forgets which window is active).
    window_->overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void WindowManagerX11::applyOptions(const platform::WindowOptions& options) {
    if (!window_) return;
    options_ = options;
    setWindowFlag(Qt::WindowStaysOnTopHint, options.alwaysOnTop);
    if (options.transparentBackground && compositorRunning()) {
        window_->setAttribute(Qt::WA_TranslucentBackground, true);
        window_->setAutoFillBackground(false);
    }
    if (options.hiddenTitleBar) setWindowFlag(Qt::FramelessWindowHint, true);
    if (options.size.isValid()) window_->resize(options.size);
    applyNetWmState();
}

// _NET_WM_STATE is read by the window manager when the window is mapped, and
// changed by a client message afterwards; set both ways.
void WindowManagerX11::applyNetWmState() {
    if (!window_) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    window_->winId();  // make sure the native window exists
    const xcb_window_t id = xcb_window_t(window_->windowHandle()->winId());
    const xcb_atom_t state = internedAtom(c, "_NET_WM_STATE");
    QList<xcb_atom_t> atoms;
    if (options_.skipTaskbar)
        atoms << internedAtom(c, "_NET_WM_STATE_SKIP_TASKBAR") << internedAtom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (options_.alwaysOnTop) atoms << internedAtom(c, "_NET_WM_STATE_ABOVE");
    if (atoms.isEmpty()) return;
    if (!window_->isVisible()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(atoms.size()),
                            atoms.constData());
    } else {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (xcb_atom_t a : atoms) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = id;
            ev.type = state;
            ev.data.data32[0] = 1;  // add
            ev.data.data32[1] = a;
            ev.data.data32[3] = 1;  // from an application
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
        }
    }
    xcb_flush(c);
}

void WindowManagerX11::setFrameless() { setWindowFlag(Qt::FramelessWindowHint, true); }

void WindowManagerX11::setBounds(const QRect& bounds) {
    if (window_) window_->setGeometry(bounds);
}

QRect WindowManagerX11::bounds() const { return window_ ? window_->geometry() : QRect(); }

void WindowManagerX11::show() {
    if (!window_) return;
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    mapInWindowBuffer(*window_);
    window_->raise();
    window_->activateWindow();
    applyNetWmState();
    makeActive();
}

namespace {
// The window manager's active window, 0 when it names none.
xcb_window_t netActiveWindow(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, internedAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        w = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return w;
}
// Whether the X input focus is on `window` or inside it.
bool inputFocusOn(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = reply ? reply->focus : 0;
    std::free(reply);
    for (int depth = 0; w && w != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 16; ++depth) {
        if (w == window) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        w = tree && tree->parent != tree->root ? tree->parent : 0;
        std::free(tree);
    }
    return false;
}

}  // namespace

// Qt's own activation request carries the time of the last event Qt saw,
// and a window manager may refuse it as focus stealing (a shortcut's key
// press is not one of those events). Ask as a pager does, which needs no
// time; once the window manager names this window active but the X input
// focus has not followed (Qt then never hears of it, and no field has the
// focus), give it the input focus directly. Until the X input focus is on
// the window, for one second at most, and never against the operator: once
// another window than the one active at the start becomes active, they have
// moved on.
void WindowManagerX11::makeActive() {
    if (activating_ || !window_) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // Without a window manager that names the active window, nothing would
    // answer: Qt's own request then gives the window the input focus itself.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (!windowManagerSupports(connection, root, internedAtom(connection, "_NET_ACTIVE_WINDOW"))) return;
    activating_ = true;
    const QDeadlineTimer deadline(1000);
    const xcb_window_t before = netActiveWindow(connection);
    auto* timer = new QTimer(this);
    timer->setInterval(25);
    auto named = std::make_shared<bool>(false);  // the window manager has named it active once
    connect(timer, &QTimer::timeout, this, [this, timer, deadline, x11, before, named] {
        xcb_connection_t* c = x11->connection();
        const xcb_window_t own = window_ ? xcb_window_t(window_->winId()) : 0;
        const xcb_window_t now = netActiveWindow(c);
        if (now == own) *named = true;
        // Once it was active, anything else (minimised, another window) is the operator's doing.
        // Before that, a minimised window is the show going wrong, not the
        // operator: a state the window manager restated from before the show,
        // or a brief activation lost again and answered by minimising. Only
        // this request (as from a pager) brings it back then.
        if (!window_ || (*named && window_->isMinimized()) || deadline.hasExpired() ||
            (now == own && inputFocusOn(c, own)) ||
            (*named && now != own) || (now && now != before && now != own)) {
            timer->stop();
            timer->deleteLater();
            activating_ = false;
            return;
        }
        if (now == own) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, own, XCB_CURRENT_TIME);
        } else {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = own;
            ev.type = internedAtom(c, "_NET_ACTIVE_WINDOW");
            ev.data.data32[0] = 2;
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
        }
        xcb_flush(c);
    });
    timer->start();
}

void WindowManagerX11::focus() {
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
}

void WindowManagerX11::blur() {
    if (window_ && window_->focusWidget()) window_->focusWidget()->clearFocus();
}

void WindowManagerX11::minimize() {
    if (window_) window_->showMinimized();
}

bool WindowManagerX11::isVisible() const { return window_ && window_->isVisible() && !window_->isMinimized(); }
bool WindowManagerX11::isMinimized() const { return window_ && window_->isMinimized(); }
bool WindowManagerX11::isFocused() const { return window_ && window_->isActiveWindow(); }

void WindowManagerX11::close() {
    if (window_) window_->close();
}

void WindowManagerX11::destroy() {
    if (window_) window_->deleteLater();
}

void WindowManagerX11::addEventListener(std::function<void(const QString&)> listener) {
    listeners_.push_back(std::move(listener));
}

bool WindowManagerX11::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
        const QString name = event->type() == QEvent::WindowActivate ? QStringLiteral("focus") : QStringLiteral("blur");
        const auto listeners = listeners_;
        for (const auto& l : listeners) l(name);
    }
    return false;
}

}  // namespace host

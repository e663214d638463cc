// The host's X11 services on a real X server: a combination another program
// holds is refused and the ones held stay; which windows count as terminals;
// the portal's names for combinations.

#include <QApplication>
#include <QtTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "host/services/global_shortcuts_portal.h"
#include "host/services/global_shortcuts_x11.h"
#include "host/services/key_sender_x11.h"

namespace {
using platform::HotKey;
using platform::KeyModifier;
constexpr unsigned kCtrlAlt = unsigned(KeyModifier::Control) | unsigned(KeyModifier::Alt);

// Another program's connection, grabbing a combination on the root window.
struct OtherProgram {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~OtherProgram() { xcb_disconnect(c); }
    bool grab(quint32 keysym, quint16 modifiers) {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(syms);
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return !error;
    }
};
}  // namespace

class TestX11Services : public QObject {
    Q_OBJECT
private slots:
    void heldCombinationIsRefused() {
        host::GlobalShortcutsX11 shortcuts;
        OtherProgram other;
        QVERIFY(other.grab(0x6a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));  // Ctrl+Alt+J
        QVERIFY(shortcuts.registerHotKey(HotKey{"K", kCtrlAlt}, [] {}));
        QVERIFY(!shortcuts.registerHotKey(HotKey{"J", kCtrlAlt}, [] {}));
        // Ours stays held; nothing of the refused one is left behind once the other lets go.
        OtherProgram third;
        QVERIFY(!third.grab(0x6b, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        xcb_disconnect(other.c);
        other.c = xcb_connect(nullptr, nullptr);
        QTRY_VERIFY(third.grab(0x6a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        shortcuts.unregisterHotKey(HotKey{"K", kCtrlAlt});
        QTRY_VERIFY(third.grab(0x6b, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    }

    void terminalClasses_data() {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("xterm") << QByteArray("xterm") << QByteArray("XTerm") << true;
        QTest::newRow("gnome terminal") << QByteArray("gnome-terminal-server") << QByteArray("Gnome-terminal") << true;
        QTest::newRow("konsole") << QByteArray("konsole") << QByteArray("konsole") << true;
        QTest::newRow("kitty by class") << QByteArray("") << QByteArray("kitty") << true;
        QTest::newRow("a browser") << QByteArray("Navigator") << QByteArray("firefox") << false;
        QTest::newRow("a chat") << QByteArray("telegram-desktop") << QByteArray("TelegramDesktop") << false;
        QTest::newRow("no class") << QByteArray() << QByteArray() << false;
    }
    void terminalClasses() {
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, className);
        QFETCH(bool, terminal);
        QCOMPARE(host::KeySenderX11::isTerminalClass(instance, className), terminal);
    }

    void portalTriggers() {
        QCOMPARE(host::GlobalShortcutsPortal::trigger(HotKey{"Space", unsigned(KeyModifier::Shift)}),
                 QString("SHIFT+space"));
        QCOMPARE(host::GlobalShortcutsPortal::trigger(HotKey{"K", kCtrlAlt}), QString("CTRL+ALT+k"));
        QCOMPARE(host::GlobalShortcutsPortal::trigger(HotKey{"PgUp", unsigned(KeyModifier::Meta)}),
                 QString("LOGO+Prior"));
    }

    // A gone window is never pasted into, and says so at once.
    void goneWindowIsNotPastedInto() {
        QWidget own;
        host::KeySenderX11 sender(&own, true);
        QVERIFY(sender.available());
        bool answered = false, pasted = true;
        sender.paste(0x7fffff0, [&](bool ok) {
            answered = true;
            pasted = ok;
        });
        QTRY_VERIFY(answered);
        QVERIFY(!pasted);
        host::KeySenderX11 unusable(&own, false);
        QVERIFY(!unusable.available());
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestX11Services test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_x11_services_e2e.moc"

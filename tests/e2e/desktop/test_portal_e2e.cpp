// A session that says it is Wayland: the program binds its shortcut through
// the desktop portal's GlobalShortcuts interface (here a small fake of it on
// the tests' private session bus) instead of grabbing it from the X server,
// and shows its window when the portal says the shortcut was activated.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include "desktop_session.h"

namespace {

struct Shortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& a, const Shortcut& s) {
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Shortcut& s) {
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

}  // namespace
Q_DECLARE_METATYPE(Shortcut)

namespace {

const QString kPath = "/org/freedesktop/portal/desktop";
const QString kInterface = "org.freedesktop.portal.GlobalShortcuts";

// The portal's side of CreateSession and BindShortcuts, each answered through
// a Request object's Response signal as the real portal does.
class FakePortal : public QDBusVirtualObject {
public:
    QString session;
    QList<Shortcut> bound;
    int sessionsCreated = 0;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        QDBusConnection bus(connection);
        if (m.interface() == "org.freedesktop.DBus.Properties" && m.member() == "Get") {
            bus.send(m.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (m.interface() != kInterface) return false;
        QString sender = m.service().mid(1);
        sender.replace('.', '_');
        const auto options = qdbus_cast<QVariantMap>(m.arguments().last());
        const QString request =
            QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
        QVariantMap results;
        if (m.member() == "CreateSession") {
            ++sessionsCreated;
            session = QString("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value("session_handle_token").toString());
            results.insert("session_handle", session);
        } else if (m.member() == "BindShortcuts") {
            if (m.arguments().value(0).value<QDBusObjectPath>().path() != session) return false;
            bound = qdbus_cast<QList<Shortcut>>(m.arguments().value(1));
            results.insert("shortcuts", QVariant::fromValue(bound));
        } else {
            return false;
        }
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QTimer::singleShot(0, [bus, request, results]() mutable {
            auto signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            signal << 0u << results;
            bus.send(signal);
        });
        return true;
    }

    void activate(const QString& id) {
        auto signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        QDBusConnection::sessionBus().send(signal);
    }
};

}  // namespace

class TestPortalE2E : public QObject {
    Q_OBJECT
    e2e::Session session;
    FakePortal portal;

private slots:
    void initTestCase() {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        auto bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "needs a session bus (tools/with-keyring.sh gives a private one)");
        QVERIFY(bus.registerVirtualObject(kPath, &portal));
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
        session.startDesktop();
    }
    void cleanupTestCase() {
        session.stopAll();
        QDBusConnection::sessionBus().unregisterService("org.freedesktop.portal.Desktop");
    }

    void bindsThroughThePortalAndShowsOnActivated() {
        session.prepare(settings::Settings{});
        auto env = session.environment();
        env.insert("XDG_SESSION_TYPE", "wayland");
        session.program.setProcessEnvironment(env);
        session.program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        session.program.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + "/zentaly_assistant", {});
        QVERIFY(session.program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            !(session.window = e2e::firstWindow({"--pid", QString::number(session.program.processId())})).isEmpty(), 20000);

        QTRY_COMPARE_WITH_TIMEOUT(portal.bound.size(), 1, 15000);
        QCOMPARE(portal.bound[0].properties.value("preferred_trigger").toString(), QString("SHIFT+space"));
        QCOMPARE(portal.sessionsCreated, 1);
        // Not grabbed from the X server: the portal holds it.
        QVERIFY(e2e::comboIsFree(0x20, XCB_MOD_MASK_SHIFT));

        e2e::run("xdotool", {"windowminimize", session.window});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::wmState(session.window), QString("Iconic"), 5000);
        portal.activate(portal.bound[0].id);
        QTRY_COMPARE_WITH_TIMEOUT(e2e::wmState(session.window), QString("Normal"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(e2e::activeWindow(), session.window, 5000);

        // An id the program never bound does nothing. The program keeps asking
        // for the focus for a moment after it is shown (the window manager may
        // refuse the first request), so a minimise at once can be undone: ask
        // again until it holds, as an operator would press Escape again.
        QTRY_VERIFY_WITH_TIMEOUT((e2e::run("xdotool", {"windowminimize", session.window}),
                                  e2e::wmState(session.window) == QString("Iconic")),
                                 5000);
        portal.activate("someone-else");
        QCOMPARE(session.program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestPortalE2E)
#include "test_portal_e2e.moc"

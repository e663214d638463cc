#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform_api/services.h"

namespace host {

// System-wide shortcuts in a Wayland session, through the desktop portal's
// GlobalShortcuts interface: one portal session holds every shortcut of the
// program, bound again whenever the set changes; the portal's Activated
// signal calls the shortcut's callback. Escape is only ever wanted while the
// program's own (XWayland) window has the focus, where an X11 grab sees it,
// so it goes to the X11 service given.
class GlobalShortcutsPortal : public QObject, public platform::GlobalShortcuts {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

    // Whether the bus has a portal with the GlobalShortcuts interface.
    static bool available(const QDBusConnection& bus);
    // Whether this is a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY).
    static bool waylandSession();
    // A key in the portal's trigger notation: "SHIFT+space", "CTRL+ALT+a".
    static QString trigger(const platform::HotKey& key);

    GlobalShortcutsPortal(const QDBusConnection& bus, std::shared_ptr<platform::GlobalShortcuts> local);
    ~GlobalShortcutsPortal() override;

    bool registerHotKey(const platform::HotKey& key, std::function<void()> onPressed) override;
    void unregisterHotKey(const platform::HotKey& key) override;
    void unregisterAll() override;
    platform::ShortcutBackend backend() const override { return platform::ShortcutBackend::Portal; }

    // For tests and logs: the shortcuts the portal confirmed in the last bind.
    QStringList boundIds() const { return bound_; }

signals:
    void bound();

private slots:
    void onActivated(const QDBusMessage& message);

private:
    struct Entry {
        platform::HotKey key;
        std::function<void()> onPressed;
    };
    static bool isLocal(const platform::HotKey& key);
    static QString idOf(const platform::HotKey& key);
    void scheduleBind();
    void bind();
    void closeSession();
    // Calls `method` with a fresh request token; `onResponse` gets the
    // Request's Response (code, results).
    void request(const QString& method, QList<QVariant> args, QVariantMap options,
                 std::function<void(uint, const QVariantMap&)> onResponse);

    QDBusConnection bus_;
    std::shared_ptr<platform::GlobalShortcuts> local_;
    QHash<QString, Entry> entries_;  // by id
    QString session_;
    bool bindScheduled_ = false;
    quint64 generation_ = 0;
    int tokens_ = 0;
    QStringList bound_;
};

}  // namespace host

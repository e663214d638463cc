#include "host/services/global_shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <cstdio>

namespace host {

namespace {

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace
}  // namespace host

Q_DECLARE_METATYPE(host::PortalShortcut)

namespace host {

namespace {

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(done);
}

// An object path the portal may hand out as a string (older versions) or as a path.
QString pathOf(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>() && v.userType() == qMetaTypeId<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

}  // namespace

// Waits for one Request's Response signal.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(std::function<void(uint, const QVariantMap&)> done, QObject* parent)
        : QObject(parent), done_(std::move(done)) {}
public slots:
    void response(uint code, const QVariantMap& results) {
        if (finished_) return;
        finished_ = true;
        if (done_) done_(code, results);
        deleteLater();
    }

private:
    std::function<void(uint, const QVariantMap&)> done_;
    bool finished_ = false;
};

bool GlobalShortcutsPortal::waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool GlobalShortcutsPortal::available(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(kInterface) << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString GlobalShortcutsPortal::trigger(const platform::HotKey& key) {
    QStringList parts;
    if (key.modifiers & unsigned(platform::KeyModifier::Control)) parts << QStringLiteral("CTRL");
    if (key.modifiers & unsigned(platform::KeyModifier::Alt)) parts << QStringLiteral("ALT");
    if (key.modifiers & unsigned(platform::KeyModifier::Shift)) parts << QStringLiteral("SHIFT");
    if (key.modifiers & unsigned(platform::KeyModifier::Meta)) parts << QStringLiteral("LOGO");
    // The keysym's name: letters in lower case, the rest as X names them.
    static const QHash<QString, QString> names{
        {QStringLiteral("Space"), QStringLiteral("space")},   {QStringLiteral("Return"), QStringLiteral("Return")},
        {QStringLiteral("Enter"), QStringLiteral("Return")},  {QStringLiteral("Ins"), QStringLiteral("Insert")},
        {QStringLiteral("Del"), QStringLiteral("Delete")},    {QStringLiteral("PgUp"), QStringLiteral("Prior")},
        {QStringLiteral("PgDown"), QStringLiteral("Next")},   {QStringLiteral("Esc"), QStringLiteral("Escape")},
        {QStringLiteral("Backspace"), QStringLiteral("BackSpace")}};
    QString k = names.value(key.key, key.key);
    if (k.size() == 1) k = k.toLower();
    parts << k;
    return parts.join(QLatin1Char('+'));
}

bool GlobalShortcutsPortal::isLocal(const platform::HotKey& key) {
    return key.modifiers == 0 && (key.key == QLatin1String("Escape") || key.key == QLatin1String("Esc"));
}

QString GlobalShortcutsPortal::idOf(const platform::HotKey& key) {
    return QStringLiteral("zentaly-") + trigger(key).toLower();
}

GlobalShortcutsPortal::GlobalShortcutsPortal(const QDBusConnection& bus, std::shared_ptr<platform::GlobalShortcuts> local)
    : bus_(bus), local_(std::move(local)) {
    registerTypes();
    if (!bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Activated"),
                      this, SLOT(onActivated(QDBusMessage))))
        std::fprintf(stderr, "zentaly_assistant: the desktop portal's shortcut signal cannot be followed: %s\n",
                     qPrintable(bus_.lastError().message()));
}

GlobalShortcutsPortal::~GlobalShortcutsPortal() { closeSession(); }

bool GlobalShortcutsPortal::registerHotKey(const platform::HotKey& key, std::function<void()> onPressed) {
    if (isLocal(key)) return local_ && local_->registerHotKey(key, std::move(onPressed));
    entries_.insert(idOf(key), Entry{key, std::move(onPressed)});
    scheduleBind();
    return true;
}

void GlobalShortcutsPortal::unregisterHotKey(const platform::HotKey& key) {
    if (isLocal(key)) {
        if (local_) local_->unregisterHotKey(key);
        return;
    }
    if (entries_.remove(idOf(key))) scheduleBind();
}

void GlobalShortcutsPortal::unregisterAll() {
    if (local_) local_->unregisterAll();
    entries_.clear();
    scheduleBind();
}

// A change of shortcut unregisters one and registers another: bind once for both.
void GlobalShortcutsPortal::scheduleBind() {
    if (bindScheduled_) return;
    bindScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        bindScheduled_ = false;
        bind();
    });
}

void GlobalShortcutsPortal::closeSession() {
    if (session_.isEmpty()) return;
    bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(kService), session_,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    session_.clear();
}

void GlobalShortcutsPortal::request(const QString& method, QList<QVariant> args, QVariantMap options,
                                    std::function<void(uint, const QVariantMap&)> onResponse) {
    const QString token = QStringLiteral("zentaly%1").arg(++tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Listen before asking: the Response may come before the call's reply.
    auto* waiter = new PortalResponse(std::move(onResponse), this);
    bus_.connect(QLatin1String(kService), expected, QStringLiteral("org.freedesktop.portal.Request"),
                 QStringLiteral("Response"), waiter, SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), method);
    args << options;
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, waiter, expected, method] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            std::fprintf(stderr, "zentaly_assistant: the desktop portal refused %s: %s\n", qPrintable(method),
                         qPrintable(reply.error().message()));
            waiter->response(2, {});
            return;
        }
        const QString handle = reply.value().path();
        if (handle != expected)  // a portal older than the handle_token rule
            bus_.connect(QLatin1String(kService), handle, QStringLiteral("org.freedesktop.portal.Request"),
                         QStringLiteral("Response"), waiter, SLOT(response(uint, QVariantMap)));
    });
}

void GlobalShortcutsPortal::bind() {
    const quint64 generation = ++generation_;
    closeSession();
    bound_.clear();
    if (entries_.isEmpty()) return;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("zentaly%1").arg(generation));
    request(QStringLiteral("CreateSession"), {}, options, [this, generation](uint code, const QVariantMap& results) {
        if (generation != generation_) return;  // the set changed meanwhile; a newer bind runs
        if (code != 0) {
            std::fprintf(stderr, "zentaly_assistant: the desktop portal did not create a shortcut session (%u)\n", code);
            return;
        }
        session_ = pathOf(results.value(QStringLiteral("session_handle")));
        QList<PortalShortcut> shortcuts;
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            QVariantMap props;
            props.insert(QStringLiteral("description"), QStringLiteral("Show Zentaly Assistant"));
            props.insert(QStringLiteral("preferred_trigger"), trigger(it->key));
            shortcuts.push_back(PortalShortcut{it.key(), props});
        }
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {},
                [this, generation](uint code, const QVariantMap& results) {
                    if (generation != generation_) return;
                    if (code != 0) {
                        std::fprintf(stderr, "zentaly_assistant: the shortcuts were not bound by the desktop portal (%u)\n",
                                     code);
                        return;
                    }
                    const QDBusArgument arg = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
                    QList<PortalShortcut> confirmed;
                    if (arg.currentType() == QDBusArgument::ArrayType) arg >> confirmed;
                    for (const auto& s : confirmed) bound_ << s.id;
                    emit bound();
                });
    });
}

// The whole message: (o session_handle, s shortcut_id, t timestamp, a{sv} options).
void GlobalShortcutsPortal::onActivated(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return;
    if (pathOf(args.at(0)) != session_ || session_.isEmpty()) return;
    const auto it = entries_.constFind(args.at(1).toString());
    if (it == entries_.constEnd()) return;
    const auto callback = it->onPressed;  // the callback may change the set
    if (callback) callback();
}

}  // namespace host

#include "global_shortcuts_portal.moc"

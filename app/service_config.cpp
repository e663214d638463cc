#include "app/service_config.h"

#include "app/build_config.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QUrl>
#include <QtGlobal>

namespace app {

ServiceConfig ServiceConfig::defaults() {
    ServiceConfig c;
    c.apiBaseUrl = QStringLiteral(ASSISTANT_DEFAULT_API_BASE_URL);
    c.realtimeHost = QStringLiteral(ASSISTANT_DEFAULT_REALTIME_HOST);
    c.realtimePort = QStringLiteral(ASSISTANT_DEFAULT_REALTIME_PORT).toInt();
    c.realtimeTls = QStringLiteral(ASSISTANT_DEFAULT_REALTIME_TLS) != QLatin1String("0");
    c.realtimeKey = QStringLiteral(ASSISTANT_DEFAULT_REALTIME_KEY);
    c.cabinetUrl = QStringLiteral(ASSISTANT_DEFAULT_CABINET_URL);
    c.helpUrl = QStringLiteral(ASSISTANT_DEFAULT_HELP_URL);
    c.updateFeedUrl = QStringLiteral(ASSISTANT_DEFAULT_UPDATE_FEED_URL);
    return c;
}

ServiceConfig ServiceConfig::fromEnvironment() {
    ServiceConfig c = defaults();
    auto env = [](const char* name, QString& target) {
        if (qEnvironmentVariableIsSet(name)) target = qEnvironmentVariable(name);
    };
    env("ASSISTANT_API_BASE_URL", c.apiBaseUrl);
    env("ASSISTANT_REALTIME_HOST", c.realtimeHost);
    env("ASSISTANT_REALTIME_KEY", c.realtimeKey);
    env("ASSISTANT_CABINET_URL", c.cabinetUrl);
    env("ASSISTANT_HELP_URL", c.helpUrl);
    env("ASSISTANT_UPDATE_FEED_URL", c.updateFeedUrl);
    env("ASSISTANT_DATA_DIR", c.dataDir);
    env("ASSISTANT_CA_FILE", c.caFile);
    if (qEnvironmentVariableIsSet("ASSISTANT_REALTIME_PORT")) {
        bool ok = false;
        const QString v = qEnvironmentVariable("ASSISTANT_REALTIME_PORT");
        const int port = v.toInt(&ok);
        if (ok)
            c.realtimePort = port;
        else
            c.readProblems << QStringLiteral("ASSISTANT_REALTIME_PORT is \"%1\", not a port number.").arg(v);
    }
    if (qEnvironmentVariableIsSet("ASSISTANT_REALTIME_TLS")) {
        const QString v = qEnvironmentVariable("ASSISTANT_REALTIME_TLS");
        if (v == QLatin1String("1"))
            c.realtimeTls = true;
        else if (v == QLatin1String("0"))
            c.realtimeTls = false;
        else
            c.readProblems << QStringLiteral("ASSISTANT_REALTIME_TLS is \"%1\"; use 1 (wss) or 0 (ws).").arg(v);
    }
    return c;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

namespace {
// A web address the program may use: https anywhere, http only on loopback.
void checkWebUrl(const char* name, const QString& value, bool needsTrailingSlash, QStringList& problems) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        problems << QStringLiteral("%1 is \"%2\", not an absolute https address.").arg(QLatin1String(name), value);
        return;
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        problems << QStringLiteral("%1 uses plain http for %2; plain http is allowed only for loopback hosts.")
                        .arg(QLatin1String(name), url.host());
    if (needsTrailingSlash && !value.endsWith(QLatin1Char('/')))
        problems << QStringLiteral("%1 must end with \"/\".").arg(QLatin1String(name));
}
}  // namespace

QStringList ServiceConfig::validate() const {
    QStringList problems = readProblems;
    checkWebUrl("ASSISTANT_API_BASE_URL", apiBaseUrl, true, problems);
    checkWebUrl("ASSISTANT_CABINET_URL", cabinetUrl, false, problems);
    checkWebUrl("ASSISTANT_HELP_URL", helpUrl, false, problems);
    checkWebUrl("ASSISTANT_UPDATE_FEED_URL", updateFeedUrl, false, problems);
    QHostAddress literal;
    const bool hostReadable = literal.setAddress(realtimeHost) ||
                              QUrl(QStringLiteral("wss://") + realtimeHost, QUrl::StrictMode).host() == realtimeHost.toLower();
    if (realtimeHost.isEmpty() || !hostReadable)
        problems << QStringLiteral("ASSISTANT_REALTIME_HOST is \"%1\", not a host name.").arg(realtimeHost);
    else if (!realtimeTls && !isLoopbackHost(realtimeHost))
        problems << QStringLiteral("ASSISTANT_REALTIME_TLS is 0 for %1; plain ws is allowed only for loopback hosts.")
                        .arg(realtimeHost);
    if (realtimePort < 1 || realtimePort > 65535)
        problems << QStringLiteral("ASSISTANT_REALTIME_PORT is %1, outside 1 to 65535.").arg(realtimePort);
    if (!caFile.isEmpty() && QSslCertificate::fromPath(caFile, QSsl::Pem).isEmpty())
        problems << QStringLiteral("ASSISTANT_CA_FILE is \"%1\", which holds no readable PEM certificate.").arg(caFile);
    if (realtimeKey.isEmpty()) problems << QStringLiteral("ASSISTANT_REALTIME_KEY is empty.");
    return problems;
}

QString ServiceConfig::apiHost() const { return QUrl(apiBaseUrl).host(); }

namespace {
ServiceConfig& currentConfig() {
    static ServiceConfig c = ServiceConfig::fromEnvironment();
    return c;
}
}  // namespace

const ServiceConfig& ServiceConfig::current() { return currentConfig(); }
void ServiceConfig::setCurrent(const ServiceConfig& config) { currentConfig() = config; }

}  // namespace app

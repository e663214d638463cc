// assistant_sandbox: a local stand-in for the messaging service.
// Prints one JSON line with its addresses on stdout once it listens.
#include "sandbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Quit through the event loop on SIGINT and SIGTERM, so sockets close cleanly.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "assistant_sandbox: %s\n", qPrintable(message));
    std::exit(2);
}

qint64 number(const QCommandLineParser& p, const QString& name, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = p.value(name).toLongLong(&ok);
    if (!ok || v < min || v > max)
        fail(QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(min).arg(max));
    return v;
}

sandbox::Account parseAccount(const QString& specifier, qint64 defaultId)
{
    const QStringList parts = specifier.split(u':');
    if (parts.size() < 2 || parts.size() > 4 || parts[0].isEmpty() || parts[1].isEmpty())
        fail(QStringLiteral("--account needs EMAIL:PASSWORD[:ID[:admin]], got \"%1\"").arg(specifier));
    sandbox::Account a{defaultId, parts[0], parts[1], false};
    if (parts.size() >= 3) {
        bool ok = false;
        a.id = parts[2].toLongLong(&ok);
        if (!ok || a.id <= 0)
            fail(QStringLiteral("--account: the id must be a positive number in \"%1\"").arg(specifier));
    }
    if (parts.size() == 4) {
        if (parts[3] != QLatin1String("admin"))
            fail(QStringLiteral("--account: the fourth field can only be \"admin\" in \"%1\"").arg(specifier));
        a.admin = true;
    }
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("assistant_sandbox"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Local stand-in for the messaging service: REST API, realtime server, update feed and an admin API, "
        "on loopback. Prints one JSON line with its addresses when ready."));
    p.addHelpOption();
    const sandbox::Config defaults;
    const auto option = [&](const char* name, const char* help, const char* valueName, const QString& def = {}) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName), def);
        p.addOption(o);
    };
    option("http-port", "Port of the REST API, feed and admin API (0 = any free port).", "port", QStringLiteral("0"));
    option("ws-port", "Port of the realtime server (0 = any free port).", "port", QStringLiteral("0"));
    option("dataset", "demo, or large:N for N generated responses.", "name", defaults.dataset);
    option("seed", "Seed of the generated data set and of shared faults.", "n", QString::number(defaults.seed));
    option("account", "An operator account EMAIL:PASSWORD[:ID[:admin]]; repeat for more. "
                      "Default: demo@example.com:demo-password:42.", "specifier");
    option("app-key", "Realtime application key.", "key", defaults.appKey);
    option("app-secret", "Secret that signs channel authorizations.", "secret", defaults.appSecret);
    option("access-ttl", "Lifetime of access tokens in seconds.", "seconds", QString::number(defaults.accessTtl));
    option("refresh-ttl", "Lifetime of refresh tokens in seconds.", "seconds", QString::number(defaults.refreshTtl));
    option("activity-timeout", "activity_timeout sent to realtime clients in seconds (0 = leave it out and never ping).",
           "seconds", QString::number(defaults.activityTimeout));
    option("pong-timeout", "Seconds a realtime client has to answer the server's ping.", "seconds",
           QString::number(defaults.pongTimeout));
    option("generate-delay-ms", "Delay before a generated answer is sent.", "ms", QString::number(defaults.generateDelayMs));
    option("appcast-version", "Latest version in the update feed.", "version", defaults.appcastVersion);
    option("max-body-bytes", "Largest accepted request body.", "bytes", QString::number(defaults.maxBodyBytes));
    option("tls-cert", "PEM certificate: serve https and wss.", "file");
    option("tls-key", "PEM private key of --tls-cert.", "file");
    p.addOption(QCommandLineOption(QStringLiteral("verbose"), QStringLiteral("Print each request on stderr.")));
    if (!p.parse(app.arguments()))
        fail(p.errorText());
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);
    if (!p.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));

    sandbox::Config config;
    config.httpPort = quint16(number(p, QStringLiteral("http-port"), 0, 65535));
    config.wsPort = quint16(number(p, QStringLiteral("ws-port"), 0, 65535));
    config.dataset = p.value(QStringLiteral("dataset"));
    config.seed = quint32(number(p, QStringLiteral("seed"), 0, 4294967295LL));
    config.appKey = p.value(QStringLiteral("app-key"));
    config.appSecret = p.value(QStringLiteral("app-secret"));
    config.accessTtl = number(p, QStringLiteral("access-ttl"), 1, 10LL * 365 * 86400);
    config.refreshTtl = number(p, QStringLiteral("refresh-ttl"), 1, 10LL * 365 * 86400);
    config.activityTimeout = int(number(p, QStringLiteral("activity-timeout"), 0, 86400));
    config.pongTimeout = int(number(p, QStringLiteral("pong-timeout"), 1, 86400));
    config.generateDelayMs = int(number(p, QStringLiteral("generate-delay-ms"), 0, 600000));
    config.appcastVersion = p.value(QStringLiteral("appcast-version"));
    config.maxBodyBytes = number(p, QStringLiteral("max-body-bytes"), 1, 512LL * 1024 * 1024);
    config.tlsCert = p.value(QStringLiteral("tls-cert"));
    config.tlsKey = p.value(QStringLiteral("tls-key"));
    config.verbose = p.isSet(QStringLiteral("verbose"));
    if (config.appKey.isEmpty() || config.appSecret.isEmpty())
        fail(QStringLiteral("--app-key and --app-secret must not be empty"));
    qint64 nextId = 42;
    for (const QString& specifier : p.values(QStringLiteral("account"))) {
        config.accounts.append(parseAccount(specifier, nextId));
        nextId = config.accounts.last().id + 1;
    }
    if (config.accounts.isEmpty())
        config.accounts.append({42, QStringLiteral("demo@example.com"), QStringLiteral("demo-password"), false});
    for (int i = 0; i < config.accounts.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (config.accounts[i].id == config.accounts[j].id
                || config.accounts[i].email.compare(config.accounts[j].email, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("two accounts share an id or an e-mail"));
        }
    }

    quitOnSignals(app);
    sandbox::Sandbox server(config);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "assistant_sandbox: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", QJsonDocument(server.readyInfo()).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}

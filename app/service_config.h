#pragma once
// Service addresses: compiled-in defaults, each overridable at run time by the
// environment variable of the same name.

#include <QString>
#include <QStringList>

namespace app {

struct ServiceConfig {
    QString apiBaseUrl;      // ASSISTANT_API_BASE_URL, with trailing "/"
    QString realtimeHost;    // ASSISTANT_REALTIME_HOST
    int realtimePort = 0;    // ASSISTANT_REALTIME_PORT
    bool realtimeTls = true; // ASSISTANT_REALTIME_TLS
    QString realtimeKey;     // ASSISTANT_REALTIME_KEY
    QString cabinetUrl;      // ASSISTANT_CABINET_URL
    QString helpUrl;         // ASSISTANT_HELP_URL
    QString updateFeedUrl;   // ASSISTANT_UPDATE_FEED_URL
    QString dataDir;         // ASSISTANT_DATA_DIR; empty: the documents directory
    QString caFile;          // ASSISTANT_CA_FILE; extra trusted roots (PEM)

    static ServiceConfig defaults();
    // The defaults with the environment's overrides applied. Values that cannot
    // be read (a port that is not a number) are reported by validate().
    static ServiceConfig fromEnvironment();

    // What is wrong with these settings, one clear sentence each; empty when usable.
    // Plain http and ws are accepted only for loopback hosts.
    QStringList validate() const;

    // The settings of this run.
    static const ServiceConfig& current();
    static void setCurrent(const ServiceConfig& config);

    // The host name of the API base URL (the error handler tells 403s apart by it).
    QString apiHost() const;

    QStringList readProblems;  // values the environment gave that could not be read
};

bool isLoopbackHost(const QString& host);

}  // namespace app

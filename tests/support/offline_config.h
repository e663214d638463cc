#pragma once
// Service settings that reach nothing: no service listens on port 9.

#include "app/service_config.h"

namespace testing_support {

inline app::ServiceConfig offlineConfig() {
    app::ServiceConfig c = app::ServiceConfig::defaults();
    c.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    c.realtimeHost = QStringLiteral("127.0.0.1");
    c.realtimePort = 9;
    c.realtimeTls = false;
    c.cabinetUrl = QStringLiteral("http://127.0.0.1:9/cabinet/");
    c.helpUrl = QStringLiteral("http://127.0.0.1:9/help/bots");
    c.updateFeedUrl = QStringLiteral("http://127.0.0.1:9/appcast.xml");
    return c;
}

}  // namespace testing_support

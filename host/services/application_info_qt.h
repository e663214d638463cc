#pragma once
#include <QCoreApplication>

#include "platform_api/services.h"

namespace host {

class ApplicationInfoQt : public platform::ApplicationInfo {
public:
    QString appName() const override { return QCoreApplication::applicationName(); }
    QString version() const override { return QStringLiteral(ASSISTANT_VERSION); }
    QString buildNumber() const override { return QStringLiteral(ASSISTANT_VERSION).section(QLatin1Char('.'), -1); }
};

}  // namespace host

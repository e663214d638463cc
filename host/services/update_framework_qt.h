#pragma once
#include <QNetworkAccessManager>
#include <QUrl>

#include "platform_api/services.h"

namespace host {

// Reads the appcast feed over HTTPS and compares its newest version with the
// running one. Nothing is downloaded or installed.
class UpdateFrameworkQt : public platform::UpdateFramework {
public:
    explicit UpdateFrameworkQt(QString runningVersion);
    void setFeedUrl(const QUrl& url) override;
    void checkForUpdates(bool inBackground, std::function<void(const platform::UpdateCheckResult&)> done) override;

private:
    QString runningVersion_;
    QUrl feedUrl_;
    QNetworkAccessManager network_;
};

}  // namespace host

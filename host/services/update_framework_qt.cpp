#include "host/services/update_framework_qt.h"

#include <QNetworkReply>
#include <QPointer>

#include "host/services/appcast.h"

namespace host {

UpdateFrameworkQt::UpdateFrameworkQt(QString runningVersion) : runningVersion_(std::move(runningVersion)) {}

void UpdateFrameworkQt::setFeedUrl(const QUrl& url) { feedUrl_ = url; }

void UpdateFrameworkQt::checkForUpdates(bool, std::function<void(const platform::UpdateCheckResult&)> done) {
    if (!feedUrl_.isValid()) {
        platform::UpdateCheckResult r;
        r.error = QStringLiteral("no update feed is set");
        if (done) done(r);
        return;
    }
    QNetworkRequest request(feedUrl_);
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, done] {
        reply->deleteLater();
        platform::UpdateCheckResult r;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            r.error = QStringLiteral("the update feed could not be read (%1)").arg(reply->errorString());
        } else {
            const AppcastParse feed = parseAppcast(reply->read(8 * 1024 * 1024));
            if (!feed.error.isEmpty()) {
                r.error = feed.error;
            } else if (const auto newest = newestItem(feed.items)) {
                r.ok = true;
                r.latest = *newest;
                r.updateAvailable = compareVersions(newest->version, runningVersion_) > 0;
            } else {
                r.ok = true;  // an empty feed: nothing newer
            }
        }
        if (done) done(r);
    });
}

}  // namespace host

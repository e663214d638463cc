#pragma once
#include <QDesktopServices>

#include "platform_api/services.h"

namespace host {

class UrlOpenerQt : public platform::UrlOpener {
public:
    bool canOpen(const QUrl& url) const override {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                                 scheme == QLatin1String("mailto"));
    }
    bool open(const QUrl& url) override { return canOpen(url) && QDesktopServices::openUrl(url); }
};

}  // namespace host

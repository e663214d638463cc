#pragma once
// Reading an appcast feed: RSS items, each with a version and an enclosure.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "platform_api/services.h"

namespace host {

struct AppcastParse {
    QList<platform::AppcastItem> items;
    QString error;  // empty when the feed was read
};

AppcastParse parseAppcast(const QByteArray& xml);

// Numeric comparison of dotted versions ("1.10.0" > "1.9"); missing parts count as 0.
int compareVersions(const QString& a, const QString& b);

// The newest item of the feed, if any.
std::optional<platform::AppcastItem> newestItem(const QList<platform::AppcastItem>& items);

}  // namespace host

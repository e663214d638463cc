#include "host/services/appcast.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace host {

int compareVersions(const QString& a, const QString& b) {
    static const QRegularExpression sep(QStringLiteral("[.\\-+]"));
    const QStringList pa = a.trimmed().split(sep), pb = b.trimmed().split(sep);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i].toLongLong() : 0;
        const qint64 y = i < pb.size() ? pb[i].toLongLong() : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

AppcastParse parseAppcast(const QByteArray& xml) {
    AppcastParse out;
    QXmlStreamReader r(xml);
    bool sawRss = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("rss")) sawRss = true;
        if (r.name() != QLatin1String("item")) continue;
        platform::AppcastItem item;
        QString elementVersion;
        while (!(r.isEndElement() && r.name() == QLatin1String("item")) && !r.atEnd()) {
            r.readNext();
            if (!r.isStartElement()) continue;
            const auto name = r.name();
            if (name == QLatin1String("title")) {
                item.title = r.readElementText().trimmed();
            } else if (name == QLatin1String("link")) {
                item.infoUrl = QUrl(r.readElementText().trimmed());
            } else if (name == QLatin1String("version")) {
                elementVersion = r.readElementText().trimmed();
            } else if (name == QLatin1String("enclosure")) {
                for (const auto& attr : r.attributes()) {
                    if (attr.name() == QLatin1String("url")) item.downloadUrl = QUrl(attr.value().toString());
                    if (attr.name() == QLatin1String("version")) item.version = attr.value().toString().trimmed();
                }
            }
        }
        if (item.version.isEmpty()) item.version = elementVersion;
        if (!item.version.isEmpty()) out.items.push_back(item);
    }
    if (r.hasError())
        out.error = QStringLiteral("the update feed is not valid XML (%1)").arg(r.errorString());
    else if (!sawRss)
        out.error = QStringLiteral("the update feed is not an RSS feed");
    if (!out.error.isEmpty()) out.items.clear();
    return out;
}

std::optional<platform::AppcastItem> newestItem(const QList<platform::AppcastItem>& items) {
    std::optional<platform::AppcastItem> best;
    for (const auto& i : items)
        if (!best || compareVersions(i.version, best->version) > 0) best = i;
    return best;
}

}  // namespace host

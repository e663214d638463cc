#pragma once
// Date-times on the wire: whole seconds since the epoch.

#include <QDateTime>
#include <QJsonValue>
#include <optional>

#include "core/record.h"

namespace api {

struct TimeStampToDateTime {
    // The range of representable date-times: 100 000 000 days either side of the epoch.
    static constexpr qint64 kMaxMilliseconds = 8'640'000'000'000'000LL;

    std::optional<QDateTime> read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) return std::nullopt;
        const qint64 seconds = core::Json<qint64>{}.read(v);
        if (seconds > kMaxMilliseconds / 1000 || seconds < -kMaxMilliseconds / 1000)
            throw core::DecodeError(QStringLiteral("time stamp %1 is out of range").arg(seconds));
        return fromTimestamp(seconds);
    }
    QJsonValue write(const std::optional<QDateTime>& d) const {
        if (!d) return qint64(1);
        return d->toMSecsSinceEpoch() / 1000;  // truncated toward zero
    }
    // The seconds-to-local-date-time step.
    static QDateTime fromTimestamp(qint64 seconds) {
        return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
    }
};

}  // namespace api

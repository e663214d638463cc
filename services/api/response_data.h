#pragma once
// The envelope of every JSON answer of the service, and the wrapper some
// operations return it in.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include "core/errors.h"
#include "core/record.h"

namespace api {

template <class T>
struct ResponseData {
    bool success = false;
    T data;
};

template <class T>
struct ResponseWrapper {
    T data;
};

namespace detail {
template <class T> struct IsQList : std::false_type {};
template <class T> struct IsQList<QList<T>> : std::true_type {};
}  // namespace detail

// Reads {"success": bool, "data": …}; "data" goes through the record's reader,
// or, for a list, each element of the array does.
template <class T>
ResponseData<T> readEnvelope(const QJsonValue& body) {
    if (!body.isObject()) throw core::DecodeError(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject o = body.toObject();
    ResponseData<T> out;
    try {
        out.success = core::Json<bool>{}.read(o.value(QLatin1String("success")));
    } catch (const core::DecodeError& e) {
        throw core::DecodeError(QStringLiteral("success: ") + e.text());
    }
    try {
        out.data = core::Json<T>{}.read(o.value(QLatin1String("data")));
    } catch (const core::DecodeError& e) {
        throw core::DecodeError(QStringLiteral("data: ") + e.text());
    }
    return out;
}

}  // namespace api

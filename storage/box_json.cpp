#include "storage/box_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

#include "core/record.h"

namespace storage {

namespace {

QJsonValue doubleToJson(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return d;
}

}  // namespace

QJsonValue boxValueToJson(const BoxValue& value, const AdapterRegistry& adapters) {
    using Type = BoxValue::Type;
    switch (value.type()) {
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Int: return value.toInt();
    case Type::Double: return doubleToJson(value.toDouble());
    case Type::Bool: return value.toBool();
    case Type::String: return value.toString();
    case Type::Bytes:
        return QJsonObject{{QStringLiteral("$bytes"), QString::fromLatin1(value.toBytes().toBase64())}};
    case Type::IntList: {
        QJsonArray a;
        for (qint64 i : value.toIntList()) a.append(i);
        return a;
    }
    case Type::DoubleList: {
        QJsonArray a;
        for (double d : value.toDoubleList()) a.append(doubleToJson(d));
        return a;
    }
    case Type::BoolList: {
        QJsonArray a;
        for (bool b : value.toBoolList()) a.append(b);
        return a;
    }
    case Type::StringList: return QJsonArray::fromStringList(value.toStringList());
    case Type::List: {
        QJsonArray a;
        for (const BoxValue& e : value.toList()) a.append(boxValueToJson(e, adapters));
        return a;
    }
    case Type::Map: {
        const BoxMap& m = value.toMap();
        const bool textKeys =
            std::all_of(m.begin(), m.end(), [](const auto& e) { return e.first.type() == Type::String; });
        if (textKeys) {
            QJsonObject o;
            for (const auto& [k, v] : m) o.insert(k.toString(), boxValueToJson(v, adapters));
            return o;
        }
        QJsonArray pairs;
        for (const auto& [k, v] : m) pairs.append(QJsonArray{boxValueToJson(k, adapters), boxValueToJson(v, adapters)});
        return QJsonObject{{QStringLiteral("$map"), pairs}};
    }
    case Type::DateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case Type::Record: {
        const BoxRecord& r = value.toRecord();
        const TypeAdapter* a = adapters.find(r.typeId());
        if (!a) throw core::TextError(QStringLiteral("No adapter is registered for type id %1").arg(r.typeId()));
        return a->toJson(r, adapters);
    }
    }
    return QJsonValue(QJsonValue::Null);
}

BoxValue boxValueFromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::Bool: return BoxValue::fromBool(json.toBool());
    case QJsonValue::Double:
        if (core::isJsonInteger(json)) return BoxValue::fromInt(json.toInteger());
        return BoxValue::fromDouble(json.toDouble());
    case QJsonValue::String: return BoxValue::fromString(json.toString());
    case QJsonValue::Array: {
        BoxList l;
        for (const QJsonValue& e : json.toArray()) l.push_back(boxValueFromJson(e));
        return BoxValue::fromList(std::move(l));
    }
    case QJsonValue::Object: {
        BoxMap m;
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            m.push_back({BoxValue::fromString(it.key()), boxValueFromJson(it.value())});
        return BoxValue::fromMap(std::move(m));
    }
    }
    return {};
}

}  // namespace storage

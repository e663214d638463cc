#pragma once
// Value records driven by one field table each.
//
// A record is a plain struct with a static `fields()` returning a tuple of
// `core::field(...)` entries in declared order and a static `kName`. The table
// drives equality, hashing, the printed form `Name(field: value, ...)` and
// JSON reading/writing. Special reading rules are field converters.

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>
#include <tuple>
#include <type_traits>

#include "core/errors.h"
#include "core/json_text.h"

namespace core {

template <class T>
concept IsRecord = requires {
    { T::kName } -> std::convertible_to<const char*>;
    T::fields();
};

template <class T> struct Json;  // converter for a C++ type

template <class T>
QString printValue(const T& v);

// One entry of a record's field table.
template <class R, class M, class Conv>
struct FieldDef {
    const char* name;
    const char* key;
    M R::*member;
    Conv conv;
    using Record = R;
    using Member = M;
};

template <class R, class M>
constexpr auto field(const char* name, M R::*member) {
    return FieldDef<R, M, Json<M>>{name, name, member, Json<M>{}};
}
template <class R, class M>
constexpr auto field(const char* name, const char* key, M R::*member) {
    return FieldDef<R, M, Json<M>>{name, key, member, Json<M>{}};
}
template <class R, class M, class Conv>
constexpr auto field(const char* name, const char* key, M R::*member, Conv conv) {
    return FieldDef<R, M, Conv>{name, key, member, std::move(conv)};
}

template <class R, class F>
void forEachField(F&& f) {
    std::apply([&](const auto&... fd) { (f(fd), ...); }, R::fields());
}

inline QString jsonTypeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return QStringLiteral("unknown");
}

[[noreturn]] inline void typeMismatch(const char* expected, const QJsonValue& v) {
    throw DecodeError(QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), jsonTypeName(v)));
}

// True for a JSON number written without fraction or exponent.
inline bool isJsonInteger(const QJsonValue& v) {
    return v.isDouble() && v.toVariant().typeId() != QMetaType::Double;
}

template <> struct Json<bool> {
    bool read(const QJsonValue& v) const { if (!v.isBool()) typeMismatch("bool", v); return v.toBool(); }
    QJsonValue write(bool b) const { return b; }
};
template <> struct Json<qint64> {
    qint64 read(const QJsonValue& v) const {
        if (!isJsonInteger(v)) typeMismatch("integer", v);
        return v.toVariant().toLongLong();
    }
    QJsonValue write(qint64 i) const { return i; }
};
template <> struct Json<int> {
    int read(const QJsonValue& v) const {
        qint64 i = Json<qint64>{}.read(v);
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            throw DecodeError(QStringLiteral("integer out of range"));
        return int(i);
    }
    QJsonValue write(int i) const { return i; }
};
template <> struct Json<double> {
    double read(const QJsonValue& v) const { if (!v.isDouble()) typeMismatch("number", v); return v.toDouble(); }
    QJsonValue write(double d) const { return d; }
};
template <> struct Json<QString> {
    QString read(const QJsonValue& v) const { if (!v.isString()) typeMismatch("string", v); return v.toString(); }
    QJsonValue write(const QString& s) const { return s; }
};
template <class T> struct Json<std::optional<T>> {
    std::optional<T> read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) return std::nullopt;
        return Json<T>{}.read(v);
    }
    QJsonValue write(const std::optional<T>& o) const {
        return o ? Json<T>{}.write(*o) : QJsonValue(QJsonValue::Null);
    }
};
template <class T> struct Json<QList<T>> {
    QList<T> read(const QJsonValue& v) const {
        if (!v.isArray()) typeMismatch("array", v);
        const QJsonArray a = v.toArray();
        QList<T> out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            try {
                out.push_back(Json<T>{}.read(a.at(i)));
            } catch (const DecodeError& e) {
                throw DecodeError(QStringLiteral("[%1]: %2").arg(i).arg(e.text()));
            }
        }
        return out;
    }
    QJsonValue write(const QList<T>& l) const {
        QJsonArray a;
        for (const auto& e : l) a.append(Json<T>{}.write(e));
        return a;
    }
};

template <IsRecord R>
R fromJson(const QJsonObject& o);
template <IsRecord R>
QJsonObject toJson(const R& r);

template <IsRecord R> struct Json<R> {
    R read(const QJsonValue& v) const { if (!v.isObject()) typeMismatch("object", v); return fromJson<R>(v.toObject()); }
    QJsonValue write(const R& r) const { return toJson(r); }
};

// Reads a record from a JSON object through its field table. A field that
// cannot be read fails the whole record with a DecodeError naming it.
template <IsRecord R>
R fromJson(const QJsonObject& o) {
    R r{};
    forEachField<R>([&](const auto& fd) {
        try {
            r.*(fd.member) = fd.conv.read(o.value(QLatin1String(fd.key)));
        } catch (const DecodeError& e) {
            throw DecodeError(QStringLiteral("%1.%2: %3").arg(QLatin1String(R::kName), QLatin1String(fd.key), e.text()));
        }
    });
    return r;
}

template <IsRecord R>
QJsonObject toJson(const R& r) {
    QJsonObject o;
    forEachField<R>([&](const auto& fd) { o.insert(QLatin1String(fd.key), fd.conv.write(r.*(fd.member))); });
    return o;
}

// The same JSON as toJson, as text with every record's keys in declared order
// (a QJsonObject would sort them). Request bodies go out this way.
template <class T>
void appendJsonText(QByteArray& out, const T& v);

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsList : std::false_type {};
template <class T> struct IsList<QList<T>> : std::true_type {};

template <class M, class Conv>
void appendFieldText(QByteArray& out, const Conv& conv, const M& v) {
    // A field read by its type's own converter may hold records: written in order.
    // A special converter decides its value itself.
    if constexpr (std::is_same_v<Conv, Json<M>>)
        appendJsonText(out, v);
    else
        appendJsonValueText(out, conv.write(v));
}
}  // namespace detail

template <class T>
void appendJsonText(QByteArray& out, const T& v) {
    if constexpr (IsRecord<T>) {
        out += '{';
        bool first = true;
        forEachField<T>([&](const auto& fd) {
            if (!first) out += ',';
            first = false;
            appendJsonValueText(out, QJsonValue(QLatin1String(fd.key)));
            out += ':';
            detail::appendFieldText(out, fd.conv, v.*(fd.member));
        });
        out += '}';
    } else if constexpr (detail::IsOptional<T>::value) {
        if (v)
            appendJsonText(out, *v);
        else
            out += "null";
    } else if constexpr (detail::IsList<T>::value) {
        out += '[';
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            appendJsonText(out, v.at(i));
        }
        out += ']';
    } else if constexpr (std::is_same_v<T, double>) {
        // A double keeps a fraction, so that 1.0 does not read back as an integer.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            out += QByteArray::number(qint64(v)) + ".0";
        else
            appendJsonValueText(out, Json<T>{}.write(v));
    } else {
        appendJsonValueText(out, Json<T>{}.write(v));
    }
}

template <IsRecord R>
QByteArray toJsonText(const R& r) {
    QByteArray out;
    appendJsonText(out, r);
    return out;
}

template <class R>
bool recordEquals(const R& a, const R& b) {
    bool eq = true;
    forEachField<R>([&](const auto& fd) { eq = eq && (a.*(fd.member) == b.*(fd.member)); });
    return eq;
}

inline size_t hashCombine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

template <class T>
size_t hashValue(const T& v) {
    if constexpr (IsRecord<T>) {
        size_t h = qHash(QLatin1String(T::kName));
        forEachField<T>([&](const auto& fd) { h = hashCombine(h, hashValue(v.*(fd.member))); });
        return h;
    } else if constexpr (requires { v.has_value(); *v; }) {
        return v ? hashCombine(1, hashValue(*v)) : 0;
    } else if constexpr (requires { v.begin(); v.end(); typename T::value_type; } && !std::is_same_v<T, QString>) {
        size_t h = 7;
        for (const auto& e : v) h = hashCombine(h, hashValue(e));
        return h;
    } else {
        return qHash(v);
    }
}

template <class T>
QString printValue(const T& v) {
    if constexpr (IsRecord<T>) {
        QString out = QLatin1String(T::kName) + QLatin1Char('(');
        bool first = true;
        forEachField<T>([&](const auto& fd) {
            if (!first) out += QLatin1String(", ");
            first = false;
            out += QLatin1String(fd.name) + QLatin1String(": ") + printValue(v.*(fd.member));
        });
        return out + QLatin1Char(')');
    } else if constexpr (std::is_same_v<T, QString>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_floating_point_v<T>) {
        // Doubles always show a fraction so they read apart from integers.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v)) + QLatin1String(".0");
        return QString::number(v, 'g', 17);
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(v);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return v.toString(Qt::ISODateWithMs);
    } else if constexpr (requires { v.has_value(); *v; }) {
        return v ? printValue(*v) : QStringLiteral("null");
    } else if constexpr (requires { v.begin(); v.end(); }) {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += QLatin1String(", ");
            first = false;
            out += printValue(e);
        }
        return out + QLatin1Char(']');
    } else {
        return v.toString();
    }
}

template <class R>
QString toString(const R& r) { return printValue(r); }

}  // namespace core

// Inside a record's body: its name and the table-driven equality and hash.
#define ASSISTANT_RECORD(Name)                                                                       \
    static constexpr const char* kName = #Name;                                                      \
    friend bool operator==(const Name& a, const Name& b) { return core::recordEquals(a, b); }        \
    friend size_t qHash(const Name& r, size_t seed = 0) { return core::hashCombine(seed, core::hashValue(r)); }

namespace core {

// Reads a missing or null value as `fallback`; writes the value as it is.
template <class T>
struct OrDefault {
    T fallback;
    T read(const QJsonValue& v) const {
        if (v.isNull() || v.isUndefined()) return fallback;
        return Json<T>{}.read(v);
    }
    QJsonValue write(const T& value) const { return Json<T>{}.write(value); }
};

}  // namespace core

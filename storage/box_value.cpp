#include "storage/box_value.h"

namespace storage {

BoxValue::Type BoxValue::type() const {
    static constexpr Type kTypes[] = {Type::Null,       Type::Int,        Type::Double,   Type::Bool,   Type::String,
                                      Type::Bytes,      Type::IntList,    Type::DoubleList, Type::BoolList,
                                      Type::StringList, Type::List,       Type::Map,      Type::DateTime,
                                      Type::Record};
    return kTypes[payload_.index()];
}

quint8 BoxValue::typeByte() const {
    if (payload_.index() == 13) return quint8(32 + std::get<13>(payload_).typeId());
    return quint8(type());
}

const BoxValue* BoxValue::mapValue(const QString& key) const {
    const BoxMap& m = toMap();
    for (auto it = m.crbegin(); it != m.crend(); ++it)
        if (it->first.type() == Type::String && it->first.toString() == key) return &it->second;
    return nullptr;
}

QString BoxValue::kindName() const {
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Int: return QStringLiteral("int");
    case Type::Double: return QStringLiteral("double");
    case Type::Bool: return QStringLiteral("bool");
    case Type::String: return QStringLiteral("string");
    case Type::Bytes: return QStringLiteral("byte list");
    case Type::IntList: return QStringLiteral("int list");
    case Type::DoubleList: return QStringLiteral("double list");
    case Type::BoolList: return QStringLiteral("bool list");
    case Type::StringList: return QStringLiteral("string list");
    case Type::List: return QStringLiteral("list");
    case Type::Map: return QStringLiteral("map");
    case Type::DateTime: return QStringLiteral("date-time");
    case Type::Record: return QStringLiteral("record of type id %1").arg(std::get<13>(payload_).typeId());
    }
    return QStringLiteral("unknown");
}

void BoxValue::wrongKind(const char* expected) const {
    throw core::DecodeError(QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindName()));
}

BoxKey::BoxKey(qint64 key) {
    if (key < 0 || key > kMaxInt)
        throw core::TextError(QStringLiteral("Integer keys must be between 0 and 4294967295, got %1").arg(key));
    key_ = quint32(key);
}

std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b) {
    if (a.isInt() != b.isInt()) return a.isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.isInt()) return a.toInt() <=> b.toInt();
    const int c = QString::compare(a.toText(), b.toText(), Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

QString BoxKey::toDisplayString() const {
    return isInt() ? QString::number(toInt()) : QLatin1Char('"') + toText() + QLatin1Char('"');
}

}  // namespace storage

#include "storage/box_codec.h"

#include <cmath>

namespace storage {

namespace {

using Type = BoxValue::Type;

// Date-times span 100 000 000 days either side of the epoch.
constexpr double kMaxDateTimeMs = 8.64e15;

[[noreturn]] void damaged(const QString& what) { throw core::DecodeError(what); }

}  // namespace

void BoxReader::notEnoughBytes() { throw core::DecodeError(QStringLiteral("Not enough bytes available.")); }

void BoxReader::needMore(qsizetype n) {
    if (n < 0 || n > size_ - pos_) notEnoughBytes();
    if (watcher_) limit_ = watcher_->reach(pos_ + n);
}

qint64 BoxReader::integerFromDouble(double d) {
    // The range of qint64; NaN fails both comparisons.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        damaged(QStringLiteral("integer value %1 is out of range").arg(d));
    return qint64(d);
}

BoxReader::Depth::Depth(BoxReader& reader) : r(reader) {
    if (++r.depth_ > kMaxDepth) {
        --r.depth_;
        damaged(QStringLiteral("values are nested more than %1 levels deep").arg(kMaxDepth));
    }
}

quint32 BoxReader::readCount(qsizetype minElementSize) {
    const quint32 n = readUint32();
    // Checked before anything is allocated: a count the bytes cannot hold is damage.
    if (qsizetype(n) * minElementSize > remaining()) notEnoughBytes();
    return n;
}

BoxKey BoxReader::readKey() {
    const quint8 kind = readByte();
    if (kind == 0) return BoxKey(qint64(readUint32()));
    if (kind == 1) {
        const quint8 n = readByte();
        const char* p = take(n);
        return BoxKey(QString::fromUtf8(p, n));
    }
    damaged(QStringLiteral("unknown key type %1").arg(kind));
}

const TypeAdapter& BoxReader::adapterFor(quint8 typeByte) const {
    if (typeByte < 32) damaged(QStringLiteral("unknown value type %1").arg(typeByte));
    const TypeAdapter* a = adapters_.find(typeByte - 32);
    if (!a) damaged(QStringLiteral("no adapter is registered for type id %1").arg(typeByte - 32));
    return *a;
}

QDateTime BoxReader::readDateTime() {
    const double ms = readDouble();
    if (!(std::fabs(ms) <= kMaxDateTimeMs)) damaged(QStringLiteral("date-time %1 is out of range").arg(ms));
    const bool utc = readByte() != 0;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), utc ? Qt::UTC : Qt::LocalTime);
}

void BoxReader::skipDateTime() {
    const double ms = readDouble();
    if (!(std::fabs(ms) <= kMaxDateTimeMs)) damaged(QStringLiteral("date-time %1 is out of range").arg(ms));
    readByte();
}

BoxValue BoxReader::readValue() {
    Depth depth(*this);
    const quint8 t = readByte();
    switch (t) {
    case 0: return {};
    case 1: return BoxValue::fromInt(integerFromDouble(readDouble()));
    case 2: return BoxValue::fromDouble(readDouble());
    case 3: return BoxValue::fromBool(readByte() != 0);
    case 4: {
        const quint32 n = readCount(1);
        return BoxValue::fromString(QString::fromUtf8(take(n), n));
    }
    case 5: {
        const quint32 n = readCount(1);
        return BoxValue::fromBytes(QByteArray(take(n), n));
    }
    case 6: {
        const quint32 n = readCount(8);
        QList<qint64> l(n);
        for (quint32 i = 0; i < n; ++i) l[i] = integerFromDouble(readDouble());
        return BoxValue::fromIntList(std::move(l));
    }
    case 7: {
        const quint32 n = readCount(8);
        QList<double> l(n);
        for (quint32 i = 0; i < n; ++i) l[i] = readDouble();
        return BoxValue::fromDoubleList(std::move(l));
    }
    case 8: {
        const quint32 n = readCount(1);
        QList<bool> l(n);
        const char* p = take(n);
        for (quint32 i = 0; i < n; ++i) l[i] = p[i] != 0;
        return BoxValue::fromBoolList(std::move(l));
    }
    case 9: {
        const quint32 n = readCount(4);
        QStringList l;
        l.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            const quint32 len = readCount(1);
            l.push_back(QString::fromUtf8(take(len), len));
        }
        return BoxValue::fromStringList(std::move(l));
    }
    case 10: {
        const quint32 n = readCount(1);
        BoxList l;
        l.reserve(n);
        for (quint32 i = 0; i < n; ++i) l.push_back(readValue());
        return BoxValue::fromList(std::move(l));
    }
    case 11: {
        const quint32 n = readCount(2);
        BoxMap m;
        m.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            BoxValue k = readValue();
            BoxValue v = readValue();
            m.push_back({std::move(k), std::move(v)});
        }
        return BoxValue::fromMap(std::move(m));
    }
    case 18: return BoxValue::fromDateTime(readDateTime());
    default: return BoxValue::fromRecord(adapterFor(t).read(*this));
    }
}

ValueShape BoxReader::skipValue() {
    Depth depth(*this);
    ValueShape shape;
    shape.type = readByte();
    switch (shape.type) {
    case 0: break;
    case 1: integerFromDouble(readDouble()); break;
    case 2: take(8); break;
    case 3: take(1); break;
    case 4:
    case 5:
    case 8: take(readCount(1)); break;
    case 6: {
        const quint32 n = readCount(8);
        for (quint32 i = 0; i < n; ++i) integerFromDouble(readDouble());
        break;
    }
    case 7: take(qsizetype(readCount(8)) * 8); break;
    case 9: {
        const quint32 n = readCount(4);
        for (quint32 i = 0; i < n; ++i) take(readCount(1));
        break;
    }
    case 10: {
        const quint32 n = readCount(1);
        shape.listRecordType = n == 0 ? ValueShape::kEmpty : ValueShape::kMixed;
        for (quint32 i = 0; i < n; ++i) {
            const ValueShape e = skipValue();
            const int recordType = e.type >= 32 ? e.type - 32 : ValueShape::kMixed;
            if (i == 0)
                shape.listRecordType = recordType;
            else if (recordType != shape.listRecordType)
                shape.listRecordType = ValueShape::kMixed;
        }
        break;
    }
    case 11: {
        const quint32 n = readCount(2);
        for (quint32 i = 0; i < n; ++i) {
            skipValue();
            skipValue();
        }
        break;
    }
    case 18: skipDateTime(); break;
    default: adapterFor(shape.type).scan(*this);
    }
    return shape;
}

ValueShape shapeOf(const BoxValue& value) {
    ValueShape shape;
    shape.type = value.typeByte();
    if (value.type() == Type::List) {
        const BoxList& l = value.toList();
        shape.listRecordType = l.isEmpty() ? ValueShape::kEmpty : ValueShape::kMixed;
        for (qsizetype i = 0; i < l.size(); ++i) {
            const int recordType = l[i].type() == Type::Record ? l[i].toRecord().typeId() : ValueShape::kMixed;
            if (i == 0)
                shape.listRecordType = recordType;
            else if (recordType != shape.listRecordType)
                shape.listRecordType = ValueShape::kMixed;
        }
    }
    return shape;
}

void BoxWriter::writeCount(qsizetype n) {
    if (n > qsizetype(0xFFFFFFFFu)) throw core::TextError(QStringLiteral("A value has more than 4294967295 elements"));
    writeUint32(quint32(n));
}

void BoxWriter::writeUtf8(const QString& s) {
    const QByteArray u = s.toUtf8();
    writeCount(u.size());
    out_.append(u);
}

void BoxWriter::writeKey(const BoxKey& key) {
    if (key.isInt()) {
        writeByte(0);
        writeUint32(key.toInt());
        return;
    }
    const QByteArray u = key.toText().toUtf8();
    if (u.size() > 255)
        throw core::TextError(QStringLiteral("Text keys are at most 255 bytes long, got %1").arg(u.size()));
    writeByte(1);
    writeByte(quint8(u.size()));
    out_.append(u);
}

void BoxWriter::writeValue(const BoxValue& value) {
    switch (value.type()) {
    case Type::Null: writeByte(0); return;
    case Type::Int:
        writeByte(1);
        writeDouble(double(value.toInt()));
        return;
    case Type::Double:
        writeByte(2);
        writeDouble(value.toDouble());
        return;
    case Type::Bool:
        writeByte(3);
        writeByte(value.toBool() ? 1 : 0);
        return;
    case Type::String:
        writeByte(4);
        writeUtf8(value.toString());
        return;
    case Type::Bytes:
        writeByte(5);
        writeCount(value.toBytes().size());
        out_.append(value.toBytes());
        return;
    case Type::IntList:
        writeByte(6);
        writeCount(value.toIntList().size());
        for (qint64 i : value.toIntList()) writeDouble(double(i));
        return;
    case Type::DoubleList:
        writeByte(7);
        writeCount(value.toDoubleList().size());
        for (double d : value.toDoubleList()) writeDouble(d);
        return;
    case Type::BoolList:
        writeByte(8);
        writeCount(value.toBoolList().size());
        for (bool b : value.toBoolList()) writeByte(b ? 1 : 0);
        return;
    case Type::StringList:
        writeByte(9);
        writeCount(value.toStringList().size());
        for (const QString& s : value.toStringList()) writeUtf8(s);
        return;
    case Type::List:
        writeByte(10);
        writeCount(value.toList().size());
        for (const BoxValue& e : value.toList()) writeValue(e);
        return;
    case Type::Map:
        writeByte(11);
        writeCount(value.toMap().size());
        for (const auto& [k, v] : value.toMap()) {
            writeValue(k);
            writeValue(v);
        }
        return;
    case Type::DateTime: {
        const QDateTime& d = value.toDateTime();
        if (!d.isValid()) throw core::TextError(QStringLiteral("An invalid date-time cannot be stored"));
        writeByte(18);
        writeDouble(double(d.toMSecsSinceEpoch()));
        writeByte(d.timeSpec() == Qt::UTC ? 1 : 0);
        return;
    }
    case Type::Record: {
        const BoxRecord& r = value.toRecord();
        const TypeAdapter* a = adapters_.find(r.typeId());
        if (!a) throw core::TextError(QStringLiteral("No adapter is registered for type id %1").arg(r.typeId()));
        writeByte(quint8(32 + r.typeId()));
        a->write(*this, r);
        return;
    }
    }
}

QByteArray encodeValue(const BoxValue& value, const AdapterRegistry& adapters) {
    QByteArray out;
    BoxWriter(adapters, out).writeValue(value);
    return out;
}

BoxValue decodeValue(const QByteArray& bytes, const AdapterRegistry& adapters) {
    BoxReader r(bytes.constData(), bytes.size(), adapters);
    BoxValue v = r.readValue();
    if (r.remaining() != 0) damaged(QStringLiteral("%1 unused bytes after the value").arg(r.remaining()));
    return v;
}

}  // namespace storage

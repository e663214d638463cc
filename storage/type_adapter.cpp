#include "storage/type_adapter.h"

#include <QVarLengthArray>

#include "storage/box_codec.h"
#include "storage/box_json.h"

namespace storage {

void AdapterRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
    if (!adapter) throw core::TextError(QStringLiteral("Cannot register a null type adapter"));
    const int id = adapter->typeId();
    if (id < 0 || id > kMaxTypeId)
        throw core::TextError(QStringLiteral("Type ids are between 0 and %1, got %2").arg(kMaxTypeId).arg(id));
    if (adapters_[std::size_t(id)])
        throw core::TextError(QStringLiteral("There is already a type adapter for type id %1").arg(id));
    adapters_[std::size_t(id)] = std::move(adapter);
}

FieldRecordAdapterBase::FieldRecordAdapterBase(int typeId, const char* recordName, QList<FieldSpec> specs)
    : TypeAdapter(typeId), recordName_(recordName), specs_(std::move(specs)) {
    position_.fill(-1);
    for (qsizetype i = 0; i < specs_.size(); ++i) {
        if (position_[specs_[i].index] != -1)
            throw core::TextError(QStringLiteral("%1: field index %2 is declared twice")
                                      .arg(QLatin1String(recordName_))
                                      .arg(specs_[i].index));
        position_[specs_[i].index] = qint16(i);
    }
}

void FieldRecordAdapterBase::check(const FieldSpec& specifier, const ValueShape* shape) const {
    if (shape->type == 0) {
        if (specifier.required)
            throw core::DecodeError(QStringLiteral("%1: field %2 (%3) is missing")
                                        .arg(QLatin1String(recordName_))
                                        .arg(specifier.index)
                                        .arg(QLatin1String(specifier.name)));
        return;
    }
    bool ok = false;
    switch (specifier.kind) {
    case FieldKind::Int: ok = shape->type == 1; break;
    case FieldKind::Double: ok = shape->type == 2; break;
    case FieldKind::Bool: ok = shape->type == 3; break;
    case FieldKind::String: ok = shape->type == 4; break;
    case FieldKind::DateTime: ok = shape->type == 18; break;
    case FieldKind::Record: ok = shape->type == 32 + specifier.recordTypeId; break;
    case FieldKind::RecordList:
        ok = shape->type == 10 &&
             (shape->listRecordType == ValueShape::kEmpty || shape->listRecordType == specifier.recordTypeId);
        break;
    }
    if (!ok)
        throw core::DecodeError(QStringLiteral("%1: field %2 (%3) has a value of the wrong kind (type %4)")
                                    .arg(QLatin1String(recordName_))
                                    .arg(specifier.index)
                                    .arg(QLatin1String(specifier.name))
                                    .arg(shape->type));
}

void FieldRecordAdapterBase::scan(BoxReader& reader) const {
    const int count = reader.readByte();
    // A field never seen reads like a null one; a later pair replaces an earlier one.
    QVarLengthArray<ValueShape, 16> shapes(specs_.size());
    for (int i = 0; i < count; ++i) {
        const quint8 index = reader.readByte();
        const ValueShape shape = reader.skipValue();
        if (const int pos = position_[index]; pos >= 0) shapes[pos] = shape;
    }
    for (qsizetype i = 0; i < specs_.size(); ++i) check(specs_[i], &shapes[i]);
}

BoxRecord FieldRecordAdapterBase::read(BoxReader& reader) const {
    const int count = reader.readByte();
    QVarLengthArray<BoxValue, 16> values(specs_.size());
    for (int i = 0; i < count; ++i) {
        const quint8 index = reader.readByte();
        BoxValue value = reader.readValue();  // unknown indices are read all the same, then dropped
        if (const int pos = position_[index]; pos >= 0) values[pos] = std::move(value);
    }
    for (qsizetype i = 0; i < specs_.size(); ++i) {
        const ValueShape shape = shapeOf(values[i]);
        check(specs_[i], &shape);
    }
    return decodeFields(FieldValues(values.data()));
}

void FieldRecordAdapterBase::write(BoxWriter& writer, const BoxRecord& record) const {
    const QList<BoxValue> values = encodeFields(record);
    Q_ASSERT(values.size() == specs_.size());
    // Never write what could not be read back.
    for (qsizetype i = 0; i < specs_.size(); ++i) {
        const ValueShape shape = shapeOf(values[i]);
        check(specs_[i], &shape);
    }
    writer.writeByte(quint8(specs_.size()));
    for (qsizetype i = 0; i < specs_.size(); ++i) {
        writer.writeByte(specs_[i].index);
        writer.writeValue(values[i]);
    }
}

QJsonObject FieldRecordAdapterBase::toJson(const BoxRecord& record, const AdapterRegistry& adapters) const {
    const QList<BoxValue> values = encodeFields(record);
    QJsonObject o;
    o.insert(QStringLiteral("$type"), typeName());
    for (qsizetype i = 0; i < specs_.size(); ++i)
        o.insert(QLatin1String(specs_[i].name), boxValueToJson(values[i], adapters));
    return o;
}

}  // namespace storage

#pragma once
// Type adapters: how a record of the program is written into a box value
// (type byte 32 + type id), and the process-wide registry that finds them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "storage/box_value.h"

namespace storage {

class AdapterRegistry;
class BoxReader;
class BoxWriter;

// What checking a value learned without building it.
struct ValueShape {
    static constexpr int kMixed = -1;
    static constexpr int kEmpty = -2;
    quint8 type = 0;           // the type byte
    int listRecordType = kMixed;  // lists (type 10): the record type id every element has, or kEmpty / kMixed
};

class TypeAdapter {
public:
    explicit TypeAdapter(int typeId) : typeId_(typeId) {}
    virtual ~TypeAdapter() = default;
    TypeAdapter(const TypeAdapter&) = delete;
    TypeAdapter& operator=(const TypeAdapter&) = delete;

    int typeId() const { return typeId_; }
    virtual QString typeName() const = 0;

    // The record after its type byte. `scan` checks exactly what `read` checks
    // and builds nothing: a record that scans cleanly always reads.
    virtual void scan(BoxReader& reader) const = 0;
    virtual BoxRecord read(BoxReader& reader) const = 0;
    virtual void write(BoxWriter& writer, const BoxRecord& record) const = 0;
    // A readable form for tools.
    virtual QJsonObject toJson(const BoxRecord& record, const AdapterRegistry& adapters) const = 0;

private:
    int typeId_;
};

class AdapterRegistry {
public:
    static constexpr int kMaxTypeId = 223;

    // A second adapter under a type id, or a type id outside 0 to 223, is an error.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    bool isRegistered(int typeId) const { return find(typeId) != nullptr; }
    const TypeAdapter* find(int typeId) const {
        return typeId >= 0 && typeId <= kMaxTypeId ? adapters_[std::size_t(typeId)].get() : nullptr;
    }

private:
    std::array<std::shared_ptr<const TypeAdapter>, kMaxTypeId + 1> adapters_;
};

// Records written as a field count, then (index byte, value) per field.
// Reading takes fields in any order, ignores unknown indices, and lets a
// repeated index replace the earlier one.

enum class FieldKind { Int, Double, Bool, String, DateTime, Record, RecordList };

struct FieldSpec {
    quint8 index;
    const char* name;
    FieldKind kind;
    bool required = false;  // missing or null fails the read
    int recordTypeId = -1;  // Record and RecordList: the elements' type id
};

// The decoded fields of one record, by position in the adapter's specifier list;
// already checked against the specs. They belong to the record's reader: a
// record or a list of records is moved out of them, so each is taken once.
class FieldValues {
public:
    explicit FieldValues(BoxValue* values) : values_(values) {}

    bool has(int i) const { return !values_[i].isNull(); }
    qint64 integer(int i) const { return values_[i].toInt(); }
    std::optional<qint64> optInteger(int i) const { return has(i) ? std::optional(integer(i)) : std::nullopt; }
    double real(int i) const { return values_[i].toDouble(); }
    bool boolean(int i) const { return values_[i].toBool(); }
    std::optional<bool> optBoolean(int i) const { return has(i) ? std::optional(boolean(i)) : std::nullopt; }
    const QString& string(int i) const { return values_[i].toString(); }
    std::optional<QString> optString(int i) const { return has(i) ? std::optional(string(i)) : std::nullopt; }
    std::optional<QDateTime> optDateTime(int i) const {
        return has(i) ? std::optional(values_[i].toDateTime()) : std::nullopt;
    }
    template <class R>
    std::optional<R> optRecord(int i) const {
        return has(i) ? std::optional<R>(std::move(values_[i]).template takeRecordAs<R>()) : std::nullopt;
    }
    template <class R>
    std::optional<QList<R>> optRecordList(int i) const {
        if (!has(i)) return std::nullopt;
        BoxList l = std::move(values_[i]).takeList();
        QList<R> out;
        out.reserve(l.size());
        for (BoxValue& e : l) out.push_back(std::move(e).template takeRecordAs<R>());
        return out;
    }

private:
    BoxValue* values_;
};

class FieldRecordAdapterBase : public TypeAdapter {
public:
    FieldRecordAdapterBase(int typeId, const char* recordName, QList<FieldSpec> specs);

    QString typeName() const override { return QLatin1String(recordName_); }
    const QList<FieldSpec>& specs() const { return specs_; }

    void scan(BoxReader& reader) const override;
    BoxRecord read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
    QJsonObject toJson(const BoxRecord& record, const AdapterRegistry& adapters) const override;

protected:
    // One value per specifier, in specifier order (the order they are written in).
    virtual QList<BoxValue> encodeFields(const BoxRecord& record) const = 0;
    virtual BoxRecord decodeFields(const FieldValues& fields) const = 0;

private:
    // The one rule for a field, used by scan, read and write alike; a missing
    // field has the shape of a null one.
    void check(const FieldSpec& specifier, const ValueShape* shape) const;

    const char* recordName_;
    QList<FieldSpec> specs_;
    std::array<qint16, 256> position_;  // field index -> position in specs_, or -1
};

template <class R>
class FieldRecordAdapter : public FieldRecordAdapterBase {
public:
    FieldRecordAdapter(int typeId, QList<FieldSpec> specs) : FieldRecordAdapterBase(typeId, R::kName, std::move(specs)) {}

protected:
    virtual QList<BoxValue> encode(const R& record) const = 0;
    virtual R decode(const FieldValues& fields) const = 0;

private:
    QList<BoxValue> encodeFields(const BoxRecord& record) const final {
        const R* r = record.get<R>();
        if (!r)
            throw core::TextError(QStringLiteral("The adapter of %1 cannot write a record of another type")
                                      .arg(QLatin1String(R::kName)));
        return encode(*r);
    }
    BoxRecord decodeFields(const FieldValues& fields) const final {
        return BoxRecord::make<R>(typeId(), decode(fields));
    }
};

}  // namespace storage

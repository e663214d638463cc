#pragma once
// The values and keys a box holds, as they are kept in memory.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <compare>
#include <memory>
#include <typeinfo>
#include <utility>
#include <variant>

#include "core/errors.h"

namespace storage {

// A record written by a type adapter: its type id and an immutable value of
// the adapter's C++ type, shared between copies.
class BoxRecord {
public:
    template <class R>
    static BoxRecord make(int typeId, R value) {
        BoxRecord r;
        r.typeId_ = typeId;
        r.type_ = &typeid(R);
        // Made non-const: its only holder may move it out (take).
        r.data_ = std::make_shared<R>(std::move(value));
        r.equals_ = [](const void* a, const void* b) { return *static_cast<const R*>(a) == *static_cast<const R*>(b); };
        return r;
    }

    int typeId() const { return typeId_; }

    // The value when it is an R, else null.
    template <class R>
    const R* get() const {
        return (type_ && *type_ == typeid(R)) ? static_cast<const R*>(data_.get()) : nullptr;
    }

    // The value, moved out when no other record shares it, else copied.
    // Only for an R (see get).
    template <class R>
    R take() && {
        const R* r = get<R>();
        if (data_.use_count() != 1) return *r;
        R out = std::move(*const_cast<R*>(r));
        data_.reset();
        type_ = nullptr;
        return out;
    }

    friend bool operator==(const BoxRecord& a, const BoxRecord& b) {
        if (a.typeId_ != b.typeId_ || !a.type_ || !b.type_ || *a.type_ != *b.type_) return false;
        return a.data_ == b.data_ || a.equals_(a.data_.get(), b.data_.get());
    }

private:
    int typeId_ = 0;
    const std::type_info* type_ = nullptr;
    std::shared_ptr<const void> data_;
    bool (*equals_)(const void*, const void*) = nullptr;
};

class BoxValue;
using BoxList = QList<BoxValue>;
using BoxMap = QList<std::pair<BoxValue, BoxValue>>;  // entries in insertion order

class BoxValue {
    using Payload = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, QList<qint64>,
                                 QList<double>, QList<bool>, QStringList, BoxList, BoxMap, QDateTime, BoxRecord>;

    template <std::size_t I>
    const std::variant_alternative_t<I, Payload>& as(const char* expected) const {
        if (payload_.index() != I) wrongKind(expected);
        return std::get<I>(payload_);
    }

public:
    // The type byte each kind is written with.
    enum class Type : quint8 {
        Null = 0,
        Int = 1,
        Double = 2,
        Bool = 3,
        String = 4,
        Bytes = 5,
        IntList = 6,
        DoubleList = 7,
        BoolList = 8,
        StringList = 9,
        List = 10,
        Map = 11,
        DateTime = 18,
        Record = 32,  // 32 + the adapter's type id
    };

    BoxValue() = default;  // no value

    static BoxValue fromInt(qint64 v) { return BoxValue(Payload(std::in_place_index<1>, v)); }
    static BoxValue fromDouble(double v) { return BoxValue(Payload(std::in_place_index<2>, v)); }
    static BoxValue fromBool(bool v) { return BoxValue(Payload(std::in_place_index<3>, v)); }
    static BoxValue fromString(QString v) { return BoxValue(Payload(std::in_place_index<4>, std::move(v))); }
    static BoxValue fromBytes(QByteArray v) { return BoxValue(Payload(std::in_place_index<5>, std::move(v))); }
    static BoxValue fromIntList(QList<qint64> v) { return BoxValue(Payload(std::in_place_index<6>, std::move(v))); }
    static BoxValue fromDoubleList(QList<double> v) { return BoxValue(Payload(std::in_place_index<7>, std::move(v))); }
    static BoxValue fromBoolList(QList<bool> v) { return BoxValue(Payload(std::in_place_index<8>, std::move(v))); }
    static BoxValue fromStringList(QStringList v) { return BoxValue(Payload(std::in_place_index<9>, std::move(v))); }
    static BoxValue fromList(BoxList v) { return BoxValue(Payload(std::in_place_index<10>, std::move(v))); }
    static BoxValue fromMap(BoxMap v) { return BoxValue(Payload(std::in_place_index<11>, std::move(v))); }
    static BoxValue fromDateTime(QDateTime v) { return BoxValue(Payload(std::in_place_index<12>, std::move(v))); }
    static BoxValue fromRecord(BoxRecord v) { return BoxValue(Payload(std::in_place_index<13>, std::move(v))); }
    template <class R>
    static BoxValue record(int typeId, R value) {
        return fromRecord(BoxRecord::make<R>(typeId, std::move(value)));
    }

    Type type() const;
    bool isNull() const { return payload_.index() == 0; }
    // The type byte this value is written with (records: 32 + type id).
    quint8 typeByte() const;

    // Typed access; the wrong kind fails with a DecodeError.
    qint64 toInt() const { return as<1>("int"); }
    double toDouble() const { return as<2>("double"); }
    bool toBool() const { return as<3>("bool"); }
    const QString& toString() const { return as<4>("string"); }
    const QByteArray& toBytes() const { return as<5>("byte list"); }
    const QList<qint64>& toIntList() const { return as<6>("int list"); }
    const QList<double>& toDoubleList() const { return as<7>("double list"); }
    const QList<bool>& toBoolList() const { return as<8>("bool list"); }
    const QStringList& toStringList() const { return as<9>("string list"); }
    const BoxList& toList() const { return as<10>("list"); }
    const BoxMap& toMap() const { return as<11>("map"); }
    const QDateTime& toDateTime() const { return as<12>("date-time"); }
    const BoxRecord& toRecord() const { return as<13>("record"); }

    // The record as an R; fails when this is not a record of that C++ type.
    template <class R>
    const R& recordAs() const {
        const R* r = toRecord().get<R>();
        if (!r) throw core::DecodeError(QStringLiteral("expected %1, got a record of type id %2")
                                            .arg(QLatin1String(R::kName))
                                            .arg(toRecord().typeId()));
        return *r;
    }

    // For a reader that owns this value: the record or the list moved out
    // instead of copied, leaving this value spent.
    template <class R>
    R takeRecordAs() && {
        recordAs<R>();  // fails for another kind or type
        return std::move(std::get<13>(payload_)).template take<R>();
    }
    BoxList takeList() && {
        as<10>("list");
        return std::move(std::get<10>(payload_));
    }

    // A map entry's value by text key (the last one when a key repeats), or null.
    const BoxValue* mapValue(const QString& key) const;

    friend bool operator==(const BoxValue& a, const BoxValue& b) { return a.payload_ == b.payload_; }

    // Short readable form for messages, e.g. "string", "record 2".
    QString kindName() const;

private:
    explicit BoxValue(Payload p) : payload_(std::move(p)) {}
    [[noreturn]] void wrongKind(const char* expected) const;

    Payload payload_;
};

// A key: an integer from 0 to 4294967295 or a text of at most 255 UTF-8 bytes.
// Integer keys sort before text keys; integers ascending, texts by code unit.
class BoxKey {
public:
    BoxKey(int key) : BoxKey(qint64(key)) {}
    BoxKey(qint64 key);  // fails outside 0 to 4294967295
    BoxKey(QString key) : key_(std::move(key)) {}
    BoxKey(const char* key) = delete;  // say QStringLiteral: avoids a literal 0 turning into a text key

    static constexpr qint64 kMaxInt = 4294967295LL;

    bool isInt() const { return key_.index() == 0; }
    quint32 toInt() const { return std::get<0>(key_); }
    const QString& toText() const { return std::get<1>(key_); }

    friend bool operator==(const BoxKey& a, const BoxKey& b) = default;
    friend std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b);

    QString toDisplayString() const;

private:
    std::variant<quint32, QString> key_;
};

}  // namespace storage

#pragma once
// The byte form of keys and values. Multi-byte integers are little-endian.

#include <QByteArray>
#include <QtEndian>
#include <cstring>

#include "storage/box_value.h"
#include "storage/type_adapter.h"

namespace storage {

// Reads keys and values from a byte range. Every shortfall fails with
// "Not enough bytes available."; any other damage with a DecodeError that says
// what is wrong. Never reads outside the range, never allocates more than the
// range can hold.
class BoxReader {
public:
    // Deeper values are refused: they would only come from a damaged file.
    static constexpr int kMaxDepth = 100;

    // Sees the bytes just before the reader gets to them: reach(end) makes
    // the first `end` bytes available and returns how many are (at most size).
    class Watcher {
    public:
        virtual qsizetype reach(qsizetype end) = 0;

    protected:
        ~Watcher() = default;
    };

    BoxReader(const char* data, qsizetype size, const AdapterRegistry& adapters, Watcher* watcher = nullptr)
        : data_(data), size_(size), limit_(watcher ? 0 : size), watcher_(watcher), adapters_(adapters) {}

    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return size_ - pos_; }
    const AdapterRegistry& adapters() const { return adapters_; }

    quint8 readByte() {
        need(1);
        return quint8(data_[pos_++]);
    }
    quint32 readUint32() {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(data_ + pos_);
        pos_ += 4;
        return v;
    }
    double readDouble() {
        need(8);
        const quint64 bits = qFromLittleEndian<quint64>(data_ + pos_);
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    const char* take(qsizetype n) {
        need(n);
        const char* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    BoxKey readKey();
    BoxValue readValue();
    // Checks a value exactly as readValue would, building nothing.
    ValueShape skipValue();

    [[noreturn]] static void notEnoughBytes();
    // An integer is written as a double and read back by truncation.
    static qint64 integerFromDouble(double d);

private:
    void need(qsizetype n) {
        if (n < 0 || n > limit_ - pos_) needMore(n);
    }
    void needMore(qsizetype n);
    // A count of elements that take at least `minElementSize` bytes each.
    quint32 readCount(qsizetype minElementSize);
    QDateTime readDateTime();
    void skipDateTime();
    const TypeAdapter& adapterFor(quint8 typeByte) const;

    struct Depth {
        explicit Depth(BoxReader& r);
        ~Depth() { --r.depth_; }
        BoxReader& r;
    };

    const char* data_;
    qsizetype size_;
    qsizetype limit_;  // bytes the watcher has seen
    Watcher* watcher_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    const AdapterRegistry& adapters_;
};

// Appends keys and values to a buffer.
class BoxWriter {
public:
    explicit BoxWriter(const AdapterRegistry& adapters, QByteArray& out) : adapters_(adapters), out_(out) {}

    const AdapterRegistry& adapters() const { return adapters_; }
    QByteArray& buffer() { return out_; }

    void writeByte(quint8 b) { out_.append(char(b)); }
    void writeUint32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out_.append(b, 4);
    }
    void writeDouble(double d) {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        char b[8];
        qToLittleEndian(bits, b);
        out_.append(b, 8);
    }

    // Fails (before writing anything) for a text key over 255 bytes.
    void writeKey(const BoxKey& key);
    void writeValue(const BoxValue& value);

private:
    void writeCount(qsizetype n);
    void writeUtf8(const QString& s);

    const AdapterRegistry& adapters_;
    QByteArray& out_;
};

// The shape of a built value, as skipValue reports it for its bytes.
ValueShape shapeOf(const BoxValue& value);

// The bytes of one value; for tests and tools.
QByteArray encodeValue(const BoxValue& value, const AdapterRegistry& adapters);
// Reads one value that must fill the bytes exactly.
BoxValue decodeValue(const QByteArray& bytes, const AdapterRegistry& adapters);

}  // namespace storage

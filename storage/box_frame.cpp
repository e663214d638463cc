#include "storage/box_frame.h"

#include <QtEndian>
#include <zlib.h>

#include "storage/box_codec.h"

namespace storage {

quint32 frameChecksum(const char* data, qsizetype size) {
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data), z_size_t(size)));
}

namespace {

// The CRC-32 of a frame's first L - 4 bytes, computed a slice at a time.
class FrameChecksum final : public BoxReader::Watcher {
public:
    static constexpr qsizetype kSlice = 64 * 1024;

    FrameChecksum(const char* frame, qsizetype covered) : frame_(frame), total_(covered) {}

    // The reader starts 4 bytes into the frame, after the length.
    qsizetype reach(qsizetype end) override {
        extendTo(std::min(total_, std::max(done_, end + 4) + kSlice));
        return std::max<qsizetype>(0, done_ - 4);
    }
    quint32 finish() {
        extendTo(total_);
        return quint32(crc_);
    }

private:
    void extendTo(qsizetype end) {
        if (end <= done_) return;
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(frame_ + done_), z_size_t(end - done_));
        done_ = end;
    }

    const char* frame_;
    qsizetype total_;
    qsizetype done_ = 0;
    uLong crc_ = 0;
};

}  // namespace

quint32 appendFrame(QByteArray& out, const BoxKey& key, const BoxValue* value, const AdapterRegistry& adapters) {
    const qsizetype start = out.size();
    try {
        BoxWriter w(adapters, out);
        w.writeUint32(0);  // the length, filled in below
        w.writeKey(key);
        if (value) w.writeValue(*value);
        const qsizetype length = out.size() - start + 4;
        if (length > qsizetype(0xFFFFFFFFu))
            throw core::TextError(QStringLiteral("A value of %1 bytes does not fit in one frame").arg(length));
        qToLittleEndian(quint32(length), out.data() + start);
        w.writeUint32(frameChecksum(out.constData() + start, length - 4));
        return quint32(length);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

FrameScan parseFrames(const char* data, qsizetype size, const AdapterRegistry& adapters,
                      const std::function<void(const ParsedFrame&)>& onFrame) {
    FrameScan scan;
    qsizetype pos = 0;
    while (pos < size) {
        if (size - pos < 4) {
            scan.tailProblem = QStringLiteral("%1 stray bytes").arg(size - pos);
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(data + pos);
        if (length < kMinFrameLength) {
            scan.tailProblem = QStringLiteral("a frame length of %1").arg(length);
            break;
        }
        if (qsizetype(length) > size - pos) {
            scan.tailProblem = QStringLiteral("a frame of %1 bytes with %2 bytes left").arg(length).arg(size - pos);
            break;
        }
        // The checksum is computed just ahead of the reader, so the bytes are
        // still in the cache when they are checked; damage inside the frame
        // counts only once the checksum has been found good.
        FrameChecksum checksum(data + pos, length - 4);
        ParsedFrame f{BoxKey(0), pos, length, 0, 0};
        QString damage;
        try {
            BoxReader r(data + pos + 4, length - 8, adapters, &checksum);
            f.key = r.readKey();
            f.valueOffset = pos + 4 + r.pos();
            if (r.remaining() > 0) {
                r.skipValue();
                if (r.remaining() != 0)
                    throw core::DecodeError(QStringLiteral("%1 unused bytes after the value").arg(r.remaining()));
                f.valueSize = pos + length - 4 - f.valueOffset;
            }
        } catch (const core::DecodeError& e) {
            damage = e.text();
        }
        if (checksum.finish() != qFromLittleEndian<quint32>(data + pos + length - 4)) {
            scan.tailProblem = QStringLiteral("a checksum mismatch");
            break;
        }
        if (!damage.isEmpty())
            throw core::DecodeError(QStringLiteral("damaged frame at offset %1: %2").arg(pos).arg(damage));
        onFrame(f);
        pos += length;
        ++scan.frames;
    }
    scan.goodLength = pos;
    return scan;
}

BoxFileContents readBoxFile(const char* data, qsizetype size, const AdapterRegistry& adapters) {
    BoxFileContents c;
    c.scan = parseFrames(data, size, adapters, [&](const ParsedFrame& f) {
        // A frame that replaces or removes a present key leaves one stale frame behind.
        const auto it = c.live.find(f.key);
        if (f.isDeletion()) {
            ++c.deletionFrames;
            if (it == c.live.end()) return;
            c.live.erase(it);
            ++c.staleFrames;
            return;
        }
        if (f.key.isInt() && (!c.highestIntKey || f.key.toInt() > *c.highestIntKey)) c.highestIntKey = f.key.toInt();
        if (it != c.live.end()) {
            it->second = f;
            ++c.staleFrames;
        } else {
            c.live.emplace(f.key, f);
        }
    });
    return c;
}

}  // namespace storage

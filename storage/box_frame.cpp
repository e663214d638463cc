#include "storage/box_frame.h"

#include <QtEndian>
#include <zlib.h>

#include "storage/box_codec.h"

namespace storage {

namespace {

quint32 crc(const char* data, qsizetype size) {
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data), z_size_t(size)));
}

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
        w.writeUint32(crc(out.constData() + start, length - 4));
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
        const quint32 stored = qFromLittleEndian<quint32>(data + pos + length - 4);
        if (crc(data + pos, length - 4) != stored) {
            scan.tailProblem = QStringLiteral("a checksum mismatch");
            break;
        }
        try {
            BoxReader r(data + pos + 4, length - 8, adapters);
            ParsedFrame f{r.readKey(), pos, length, 0, 0};
            f.valueOffset = pos + 4 + r.pos();
            if (r.remaining() > 0) {
                r.skipValue();
                if (r.remaining() != 0)
                    throw core::DecodeError(QStringLiteral("%1 unused bytes after the value").arg(r.remaining()));
                f.valueSize = pos + length - 4 - f.valueOffset;
            }
            onFrame(f);
        } catch (const core::DecodeError& e) {
            throw core::DecodeError(QStringLiteral("damaged frame at offset %1: %2").arg(pos).arg(e.text()));
        }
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

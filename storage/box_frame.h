#pragma once
// Frames: the unit a box file is made of.
//
//   u32 length L (the whole frame, at least 8) | key | value (absent: deletion) | u32 CRC-32 of the first L - 4 bytes

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "storage/box_value.h"
#include "storage/type_adapter.h"

namespace storage {

constexpr quint32 kMinFrameLength = 8;

// zlib's CRC-32 (IEEE 802.3, reflected, initial and final 0xFFFFFFFF).
quint32 frameChecksum(const char* data, qsizetype size);

// Appends one frame to `out`: a deletion frame when `value` is null. Fails on
// a key or value that cannot be written, leaving `out` as it was. Returns the
// frame's length.
quint32 appendFrame(QByteArray& out, const BoxKey& key, const BoxValue* value, const AdapterRegistry& adapters);

struct ParsedFrame {
    BoxKey key;
    qsizetype offset = 0;       // of the frame
    quint32 length = 0;
    qsizetype valueOffset = 0;  // of the value's bytes
    qsizetype valueSize = 0;    // 0 for a deletion frame
    bool isDeletion() const { return valueSize == 0; }
};

struct FrameScan {
    qsizetype goodLength = 0;  // the good frames' bytes, from the start
    qint64 frames = 0;         // good frames
    QString tailProblem;       // why parsing stopped before the end; empty when it did not
};

// Parses frames from offset 0 and hands each good one to `onFrame`, its value
// checked but not built. The first bad frame (fewer than 4 bytes left, a length
// below 8 or past the end, a checksum mismatch) ends the parse. Damage inside
// a frame whose checksum is good fails with a DecodeError naming its offset.
FrameScan parseFrames(const char* data, qsizetype size, const AdapterRegistry& adapters,
                      const std::function<void(const ParsedFrame&)>& onFrame);

// What a data file holds, as opening it sees it: the frame of each live key,
// the stale-frame count and the highest integer key seen.
struct BoxFileContents {
    std::map<BoxKey, ParsedFrame> live;
    int staleFrames = 0;
    qint64 deletionFrames = 0;
    std::optional<quint32> highestIntKey;
    FrameScan scan;
};

// Applies every good frame in file order. Fails as parseFrames does.
BoxFileContents readBoxFile(const char* data, qsizetype size, const AdapterRegistry& adapters);

}  // namespace storage

// A whole data file as opening a box reads it. Never crashes or allocates
// past the input; agrees with the plain order of checksum first, then
// content; and every live value it accepts reads and writes back.

#include <QtEndian>
#include <map>

#include "fuzz_support.h"
#include "storage/box_frame.h"

namespace {

// Checksum over the whole frame first, then the content: the order the
// format describes, which the interleaved open must match.
struct Outcome {
    qsizetype goodLength = 0;
    bool damagedInside = false;
    qsizetype liveKeys = 0;
};

Outcome reference(const char* data, qsizetype size) {
    Outcome o;
    std::map<storage::BoxKey, bool> live;
    qsizetype pos = 0;
    while (size - pos >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(data + pos);
        if (length < storage::kMinFrameLength || qsizetype(length) > size - pos) break;
        if (storage::frameChecksum(data + pos, length - 4) != qFromLittleEndian<quint32>(data + pos + length - 4)) break;
        try {
            storage::BoxReader r(data + pos + 4, length - 8, fuzzing::adapters());
            const storage::BoxKey key = r.readKey();
            if (r.remaining() == 0) {
                live.erase(key);
            } else {
                r.skipValue();
                if (r.remaining() != 0) throw core::DecodeError(QStringLiteral("unused bytes"));
                live[key] = true;
            }
        } catch (const core::DecodeError&) {
            o.damagedInside = true;
            return o;
        }
        pos += length;
    }
    o.goodLength = pos;
    o.liveKeys = qsizetype(live.size());
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const Outcome expected = reference(bytes, qsizetype(size));

    storage::BoxFileContents contents;
    try {
        contents = storage::readBoxFile(bytes, qsizetype(size), fuzzing::adapters());
    } catch (const core::DecodeError&) {
        if (!expected.damagedInside) fuzzing::fault("open fails where the plain order does not");
        return 0;
    }
    if (expected.damagedInside) fuzzing::fault("open accepts what the plain order refuses");
    if (contents.scan.goodLength != expected.goodLength) fuzzing::fault("the good part ends elsewhere");
    if (qsizetype(contents.live.size()) != expected.liveKeys) fuzzing::fault("different live keys");

    for (const auto& [key, frame] : contents.live) {
        storage::BoxReader r(bytes + frame.valueOffset, frame.valueSize, fuzzing::adapters());
        try {
            const storage::BoxValue v = r.readValue();
            if (r.remaining() != 0) fuzzing::fault("a value reads shorter than it checked");
            fuzzing::checkRoundTrip(v);
        } catch (const core::DecodeError& e) {
            fuzzing::fault("a value that passed the check at open does not read:", e.text());
        }
    }
    return 0;
}

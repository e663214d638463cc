// The value reader on any bytes: both passes (the check at open and the
// building on first read) agree, never crash, and what they read writes back.

#include <optional>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto& adapters = fuzzing::adapters();

    qsizetype scanned = -1;
    QString scanError;
    try {
        storage::BoxReader r(bytes, qsizetype(size), adapters);
        r.skipValue();
        scanned = r.pos();
    } catch (const core::DecodeError& e) {
        scanError = e.text();
    }

    std::optional<storage::BoxValue> value;
    qsizetype read = -1;
    QString readError;
    try {
        storage::BoxReader r(bytes, qsizetype(size), adapters);
        value = r.readValue();
        read = r.pos();
    } catch (const core::DecodeError& e) {
        readError = e.text();
    }

    if (scanError != readError) fuzzing::fault("the passes disagree:", scanError + QStringLiteral(" / ") + readError);
    if (scanned != read) fuzzing::fault("the passes end in different places");
    if (value) fuzzing::checkRoundTrip(*value);
    return 0;
}

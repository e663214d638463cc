#pragma once
// Shared by the fuzz targets: the program's adapters and the checks every
// value that reads must pass.

#include <cstdio>
#include <cstdlib>

#include "auth/auth_adapters.h"
#include "quick_responses/box_adapters.h"
#include "storage/box_codec.h"

namespace fuzzing {

inline const storage::AdapterRegistry& adapters() {
    static const storage::AdapterRegistry registry = [] {
        storage::AdapterRegistry a;
        a.registerAdapter(std::make_shared<auth::AuthDataAdapter>());
        a.registerAdapter(std::make_shared<auth::AuthFieldsDataAdapter>());
        qr::registerMissingAdapters(a, {2, 3, 4});
        return a;
    }();
    return registry;
}

[[noreturn]] inline void fault(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz fault: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// A value that was read writes back to bytes that read back to the same bytes.
inline void checkRoundTrip(const storage::BoxValue& value) {
    try {
        const QByteArray once = storage::encodeValue(value, adapters());
        const QByteArray twice = storage::encodeValue(storage::decodeValue(once, adapters()), adapters());
        if (once != twice) fault("a value does not write back the same");
    } catch (const core::AppError& e) {
        fault("a value that was read cannot be written back:", e.text());
    }
}

}  // namespace fuzzing

#pragma once
// Shared pieces of the box store tests.

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <zlib.h>

#include "auth/auth_adapters.h"
#include "quick_responses/box_adapters.h"
#include "storage/box_frame.h"
#include "storage/box_store.h"
#include "support/run_task.h"

namespace box_testing {

inline void registerProgramAdapters(storage::AdapterRegistry& adapters) {
    adapters.registerAdapter(std::make_shared<auth::AuthDataAdapter>());
    adapters.registerAdapter(std::make_shared<auth::AuthFieldsDataAdapter>());
    qr::registerMissingAdapters(adapters, {4, 2, 3});
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write fixture");
    f.write(bytes);
}

// A frame built by hand: length, the given body (key and value bytes), CRC-32.
inline QByteArray handFrame(const QByteArray& body) {
    QByteArray f(4, '\0');
    qToLittleEndian(quint32(body.size() + 8), f.data());
    f += body;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(f.constData()), uInt(f.size())));
    char c[4];
    qToLittleEndian(crc, c);
    return f + QByteArray(c, 4);
}

inline QByteArray frame(const storage::BoxKey& key, const storage::BoxValue* value,
                        const storage::AdapterRegistry& adapters) {
    QByteArray out;
    storage::appendFrame(out, key, value, adapters);
    return out;
}

// A store on a fresh directory with the program's adapters.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<storage::BoxStore> store = std::make_unique<storage::BoxStore>();

    Fixture() {
        store->init(dir.path());
        registerProgramAdapters(store->adapters());
    }
    QString path(const QString& file) const { return dir.path() + QLatin1Char('/') + file; }
    std::shared_ptr<storage::Box> open(const QString& name) { return testing_support::runTask(store->openBox(name)); }
    // Closes every box, as a restart of the program would.
    void restart() {
        store = std::make_unique<storage::BoxStore>();
        store->init(dir.path());
        registerProgramAdapters(store->adapters());
    }
};

}  // namespace box_testing

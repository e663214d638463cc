// Box store figures.
//
//  - opening a box that holds one 50 MB list value (the quick-response cache
//    of a big account), next to the floor for the same file in the same run:
//    reading it whole and computing zlib's CRC-32 over it;
//  - building that value on its first read;
//  - a put of a 1 MB value;
//  - compaction of a box of 2000 live keys.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quick_responses/box_adapters.h"
#include "storage/box_frame.h"
#include "storage/box_store.h"
#include "support/run_task.h"

using storage::BoxKey;
using storage::BoxStore;
using storage::BoxValue;
using testing_support::runTask;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Responses of about `bytes` in total, texts in English and Russian.
QList<qr::QuickResponseDetailedData> responses(qint64 bytes) {
    const QString text = QStringLiteral("Hello! Thank you for your message, we will answer shortly. "
                                        "Здравствуйте! Спасибо за обращение, мы скоро ответим. ")
                             .repeated(8);
    QList<qr::QuickResponseDetailedData> out;
    qint64 size = 0;
    for (qint64 id = 1; size < bytes; ++id) {
        qr::QuickResponseDetailedData r;
        r.id = id;
        r.name = QStringLiteral("Response %1").arg(id);
        r.sort = id;
        r.parentId = id / 10;
        r.parent = qr::Parent{id / 10, QStringLiteral("Section %1").arg(id / 10)};
        r.text = text;
        r.keywords = QStringLiteral("greeting, answer");
        r.path = QStringLiteral("List / Section %1 / Response %2").arg(id / 10).arg(id);
        r.parentCategoryId = 3;
        size += 190 + text.toUtf8().size();
        out.push_back(std::move(r));
    }
    return out;
}

std::unique_ptr<BoxStore> makeStore(const QString& dir) {
    auto store = std::make_unique<BoxStore>();
    store->init(dir);
    qr::registerMissingAdapters(store->adapters(), {2, 3});
    return store;
}

struct BigBox {
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
    BigBox() {
        auto store = makeStore(dir.path());
        auto box = runTask(store->openBox(QStringLiteral("big")));
        runTask(box->put(BoxKey(1), qr::toBoxValue(responses(50LL * 1000 * 1000))));
        path = box->dataPath();
        size = box->fileLength();
    }
};

BigBox& bigBox() {
    static BigBox b;
    return b;
}

// The floor: the whole file into a fresh buffer, then its CRC-32.
quint32 readAndCrc(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    QByteArray buffer(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, size_t(buffer.size() - done), off_t(done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    return storage::frameChecksum(buffer.constData(), done);  // zlib's crc32_z
}

void openBox(const QString& dir) {
    auto store = makeStore(dir);
    auto box = runTask(store->openBox(QStringLiteral("big")));
    benchmark::DoNotOptimize(box->length());
}

void BM_Floor_ReadAndCrc50MB(benchmark::State& state) {
    BigBox& b = bigBox();
    for (auto _ : state) benchmark::DoNotOptimize(readAndCrc(b.path));
    state.SetBytesProcessed(state.iterations() * b.size);
}
BENCHMARK(BM_Floor_ReadAndCrc50MB)->Unit(benchmark::kMillisecond);

void BM_Open50MBListBox(benchmark::State& state) {
    BigBox& b = bigBox();
    for (auto _ : state) openBox(b.dir.path());
    state.SetBytesProcessed(state.iterations() * b.size);
}
BENCHMARK(BM_Open50MBListBox)->Unit(benchmark::kMillisecond);

// Both, alternating, timed by hand; the ratio is floor time / open time (goal: at least 0.8).
void BM_OpenAgainstFloor50MB(benchmark::State& state) {
    BigBox& b = bigBox();
    double floor = 0, open = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        benchmark::DoNotOptimize(readAndCrc(b.path));
        floor += secondsSince(t);
        t = Clock::now();
        openBox(b.dir.path());
        const double o = secondsSince(t);
        open += o;
        state.SetIterationTime(o);
    }
    state.counters["floor_ms"] = floor * 1000 / double(state.iterations());
    state.counters["open_ms"] = open * 1000 / double(state.iterations());
    state.counters["floor_over_open"] = floor / open;
    state.SetLabel("goal: floor_over_open >= 0.8");
}
BENCHMARK(BM_OpenAgainstFloor50MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// The open and the first read, which builds the records.
void BM_Open50MBListBoxAndRead(benchmark::State& state) {
    BigBox& b = bigBox();
    for (auto _ : state) {
        auto store = makeStore(b.dir.path());
        auto box = runTask(store->openBox(QStringLiteral("big")));
        benchmark::DoNotOptimize(qr::detailedListFromBox(*box->get(BoxKey(1))).size());
    }
    state.SetBytesProcessed(state.iterations() * b.size);
}
BENCHMARK(BM_Open50MBListBoxAndRead)->Unit(benchmark::kMillisecond);

void BM_Put1MBValue(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = makeStore(dir.path());
    auto box = runTask(store->openBox(QStringLiteral("put")));
    const BoxValue value = qr::toBoxValue(responses(1000 * 1000));
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 before = box->fileLength();
        runTask(box->put(BoxKey(7), value));
        bytes += box->fileLength() - before;
        state.PauseTiming();
        if (box->staleFrames() > 50) runTask(box->clear());  // keeps compaction out of this figure
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Put1MBValue)->Unit(benchmark::kMillisecond);

// 2000 live keys of about 5 kB each (about 10 MB kept) and 290 stale frames,
// just under the share that compacts by itself.
void BM_Compaction(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = makeStore(dir.path());
    auto box = runTask(store->openBox(QStringLiteral("compact")));
    const BoxValue value = qr::toBoxValue(responses(5000));
    for (int k = 0; k < 2000; ++k) runTask(box->put(BoxKey(k), value));
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 290; ++k) runTask(box->put(BoxKey(k), value));
        bytes += box->fileLength();
        state.ResumeTiming();
        runTask(box->compact());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Compaction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

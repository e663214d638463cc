// Quick-response figures.
//
//  - arranging the tree and building the flat list with paths, 10 000 and 50 000 responses;
//  - one realtime change at 10 000 responses: the patch, the flat list, the
//    tree, the search index and the start of both cache writes (they run at
//    the next turn of the event loop); the same with the writes carried out;
//    the same recomputation by the plainly written algorithms;
//  - one search at 50 000 responses;
//  - the tree box's value at 10 000 responses decoded into records (the start's longest worker job);
//  - a restore of 10 000 responses from the cache (boxes opened, read, tree built);
//  - a full download of 10 000 responses from the sandbox, against the same
//    requests sent by a bare loop of network requests in the same run.

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

#include "app/locator.h"
#include "app/log.h"
#include "app/service_config.h"
#include "quick_responses/arrangement.h"
#include "quick_responses/box_adapters.h"
#include "quick_responses/machines.h"
#include "quick_responses/quick_response_repository.h"
#include "restored_repository.h"
#include "storage/box_codec.h"
#include "support/run_task.h"
#include "support/sandbox_process.h"
#include "unit/quick_responses/qr_fixtures.h"
#include "unit/quick_responses/random_lists.h"
#include "unit/quick_responses/reference_algorithms.h"

using namespace qr;
using testing_support::runTask;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using bench_support::lists;

void BM_ArrangeAndFlatten(benchmark::State& state) {
    const auto& data = lists(int(state.range(0)));
    for (auto _ : state) {
        auto tree = arrangeTree(data);
        auto flat = flatResponses(data, true);
        benchmark::DoNotOptimize(tree);
        benchmark::DoNotOptimize(flat);
    }
}
BENCHMARK(BM_ArrangeAndFlatten)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A repository holding `total` responses, restored from real cache boxes.
struct Loaded : bench_support::RestoredRepository {
    explicit Loaded(int total, int listCount = 10) : RestoredRepository(total, listCount), listCount(listCount) {}

    int listCount;

    // An edit of one response's name and text, as a realtime event brings it.
    void change(int step) {
        const auto& list = repo->categoriesNotifier().value()->at(step % listCount);
        QuickResponseDetailedData r = list.children->at((step * 37) % list.children->size());
        r.name = QStringLiteral("Edited %1").arg(step);
        r.text = QStringLiteral("Edited text %1").arg(step);
        repo->editQuickResponse(list.id, r);
    }
};

void BM_RealtimeChange(benchmark::State& state) {
    Loaded loaded(int(state.range(0)), int(state.range(1)));
    int step = 0;
    for (auto _ : state) loaded.change(step++);
    state.SetLabel("goal: < 5");
}
BENCHMARK(BM_RealtimeChange)->Args({10000, 10})->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The same change with its two cache writes carried out at once, as when
// one event comes alone: the box store appends the whole list of each box.
void BM_RealtimeChangeWithCacheWrites(benchmark::State& state) {
    Loaded loaded(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        loaded.change(step++);
        loaded.repo->flushCacheWrites();
    }
}
BENCHMARK(BM_RealtimeChangeWithCacheWrites)->Arg(10000)->Unit(benchmark::kMillisecond);

// Stores that keep nothing: the change's work in memory alone.
struct NullTreeStore : app::IQuickResponsesTreeStore {
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> write(qint64, QList<QuickResponseCategoryData>) override { co_return; }
    QCoro::Task<std::optional<QList<QuickResponseCategoryData>>> read(qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<QuickResponseCategoryData>>> readThen(qint64, ListsWork) override {
        co_return std::nullopt;
    }
    QCoro::Task<> clear(qint64) override { co_return; }
};
struct NullResponseStore : app::IQuickResponseStore {
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> write(qint64, QList<QuickResponseDetailedData>) override { co_return; }
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> read(qint64) override { co_return std::nullopt; }
    QCoro::Task<> clear(qint64) override { co_return; }
};

void BM_RealtimeChangeInMemory(benchmark::State& state) {
    Loaded loaded(int(state.range(0)));
    auto repo = std::make_shared<QuickResponseRepository>(std::make_shared<NullTreeStore>(),
                                                          std::make_shared<NullResponseStore>(), loaded.auth,
                                                          std::make_shared<testing_support::FakeSource>());
    for (const auto& l : lists(int(state.range(0)))) repo->addCategory(l);
    QuickResponsesMachine machine(repo);
    int step = 0;
    for (auto _ : state) {
        const auto& list = repo->categoriesNotifier().value()->at(step % 10);
        QuickResponseDetailedData r = list.children->at((step * 37) % list.children->size());
        r.name = QStringLiteral("Edited %1").arg(step++);
        repo->editQuickResponse(list.id, r);
    }
}
BENCHMARK(BM_RealtimeChangeInMemory)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same change recomputed by the plainly written algorithms (no cache
// writes, no search index: only the flat list with paths and the tree).
void BM_RealtimeChangeStatedAlgorithm(benchmark::State& state) {
    auto data = lists(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        auto& list = data[step % 10];
        (*list.children)[(step * 37) % list.children->size()].name = QStringLiteral("Edited %1").arg(step);
        ++step;
        auto flat = reference::flatList(data, false);
        auto tree = reference::rebuildQuickResponseTree(data);
        benchmark::DoNotOptimize(flat);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_RealtimeChangeStatedAlgorithm)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);

// Both in one run on the same data, with the ratio.
void BM_RealtimeChangeAgainstStated(benchmark::State& state) {
    const int total = int(state.range(0));
    const int listCount = int(state.range(1));
    Loaded loaded(total, listCount);
    const auto& data = lists(total, listCount);
    double ours = 0, stated = 0;
    int step = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < 20; ++i) loaded.change(step++);
        ours += secondsSince(start) / 20;
        start = Clock::now();
        auto flat = reference::flatList(data, false);
        auto tree = reference::rebuildQuickResponseTree(data);
        stated += secondsSince(start);
        benchmark::DoNotOptimize(flat);
        benchmark::DoNotOptimize(tree);
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["change_ms"] = ours * 1000 / double(state.iterations());
    state.counters["stated_ms"] = stated * 1000 / double(state.iterations());
    state.counters["speedup"] = stated / ours;
    state.SetLabel("goal: speedup >= 100");
}
BENCHMARK(BM_RealtimeChangeAgainstStated)->Args({10000, 10})->Args({10000, 1})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    // A word, an upper-case Cyrillic word, two words, a rare phrase, nothing, and a single letter.
    static const QStringList queries{"заказ", "ДОСТАВКА", "refund please", "kaloru", "no such words", "o"};
    const QString query = queries[int(state.range(1))];
    SearchIndex index;
    index.set(std::make_shared<const FlatResponses>(flatResponses(lists(int(state.range(0))), true)));
    qsizetype found = 0;
    for (auto _ : state) {
        auto results = index.find(query);
        found = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.SetLabel(query.toStdString() + "; goal: < 3");
    state.counters["found"] = double(found);
}
BENCHMARK(BM_Search)->ArgsProduct({{50000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

void BM_DecodeTreeValue(benchmark::State& state) {
    storage::AdapterRegistry adapters;
    registerMissingAdapters(adapters, {ParentDataAdapter::kTypeId, QuickResponseDetailedDataAdapter::kTypeId,
                                       QuickResponsesTreeDataAdapter::kTypeId});
    const QByteArray bytes = storage::encodeValue(toBoxValue(lists(int(state.range(0)))), adapters);
    for (auto _ : state) benchmark::DoNotOptimize(categoryListFromBox(storage::decodeValue(bytes, adapters)));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeTreeValue)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RestoreFromCache(benchmark::State& state) {
    const int total = int(state.range(0));
    QTemporaryDir dir;
    {
        storage::BoxStore boxes;
        boxes.init(dir.path());
        QuickResponsesTreeStore tree(boxes);
        QuickResponseStore responses(boxes);
        runTask(tree.init());
        runTask(responses.init());
        runTask(tree.write(42, lists(total)));
        runTask(responses.write(42, flatResponses(lists(total), true)));
    }
    auto auth = std::make_shared<testing_support::FakeAuthorization>();
    auth->signIn(42);
    for (auto _ : state) {
        storage::BoxStore boxes;
        boxes.init(dir.path());
        auto tree = std::make_shared<QuickResponsesTreeStore>(boxes);
        auto responses = std::make_shared<QuickResponseStore>(boxes);
        runTask(tree->init());
        runTask(responses->init());
        QuickResponseRepository repo(tree, responses, auth, std::make_shared<testing_support::FakeSource>());
        if (!runTask(repo.initFromLocalStorage())) state.SkipWithError("nothing restored");
    }
}
BENCHMARK(BM_RestoreFromCache)->Arg(10000)->Unit(benchmark::kMillisecond);

// The sandbox with `total` generated responses and a signed-in operator.
struct Service {
    testing_support::SandboxProcess sandbox;
    std::shared_ptr<testing_support::FakeAuthorization> auth = std::make_shared<testing_support::FakeAuthorization>();

    explicit Service(int total) : sandbox({QStringLiteral("--dataset"), QStringLiteral("large:%1").arg(total)}) {
        app::ServiceConfig::setCurrent(sandbox.config());
        app::Locator::resetInstance(QStringLiteral("nix"));
        app::locator().singleton<app::IAuthorizationRepository>({}, [a = auth] { return a; });
        const auto answer = sandbox.request(
            "POST", QUrl(sandbox.apiBaseUrl() + QStringLiteral("v1/tokens")),
            QJsonObject{{"email", sandbox.email()}, {"password", sandbox.password()}, {"appId", "webchat"}});
        auth->data.setValue(core::fromJson<auth::AuthResponseData>(answer.body.toObject().value("data").toObject()));
    }
    QByteArray token() const { return auth->data.value()->accessToken.toUtf8(); }
};

// The download's requests through a plain network manager, each stage's
// requests all started at once: lists, then every list's responses, then
// every response in full. Returns the number of requests.
int bareClientLoop(const Service& service) {
    QNetworkAccessManager network;
    const QString base = service.sandbox.apiBaseUrl();
    const auto getAll = [&](const QStringList& paths) {
        QList<QJsonValue> bodies(paths.size());
        int pending = int(paths.size());
        QEventLoop loop;
        for (int i = 0; i < paths.size(); ++i) {
            QNetworkRequest request(QUrl(base + paths[i]));
            request.setRawHeader("Content-Type", "application/json");
            request.setRawHeader("Authorization", service.token());
            QNetworkReply* reply = network.get(request);
            QObject::connect(reply, &QNetworkReply::finished, [&, reply, i] {
                bodies[i] = QJsonDocument::fromJson(reply->readAll()).object().value("data");
                reply->deleteLater();
                if (--pending == 0) loop.quit();
            });
        }
        if (pending > 0) loop.exec();
        return bodies;
    };
    int requests = 1;
    const auto listsBody = getAll({QStringLiteral("v1/quickResponseLists")});
    QStringList contentPaths;
    for (const auto& l : listsBody[0].toArray())
        contentPaths << QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(l.toObject().value("id").toInteger());
    const auto contents = getAll(contentPaths);
    requests += int(contentPaths.size());
    for (int i = 0; i < contents.size(); ++i) {
        QStringList detailPaths;
        for (const auto& r : contents[i].toArray())
            detailPaths << contentPaths[i] + QStringLiteral("/%1").arg(r.toObject().value("id").toInteger());
        requests += int(getAll(detailPaths).size());
    }
    return requests;
}

void BM_FullSyncAgainstBareClient(benchmark::State& state) {
    const int total = int(state.range(0));
    Service service(total);
    double ours = 0, bare = 0;
    int requests = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        requests = bareClientLoop(service);
        bare += secondsSince(start);

        testing_support::CacheFixture cache;
        auto repo = std::make_shared<QuickResponseRepository>(cache.treeStore, cache.responseStore, service.auth);
        start = Clock::now();
        runTask(repo->init({}), 600000);
        const double elapsed = secondsSince(start);
        ours += elapsed;
        state.SetIterationTime(elapsed);
        if (repo->quickResponsesNotifier().value()->size() < total / 2) state.SkipWithError("incomplete download");
    }
    const double n = double(state.iterations());
    state.counters["requests"] = requests;
    state.counters["sync_req_per_s"] = requests * n / ours;
    state.counters["bare_req_per_s"] = requests * n / bare;
    state.counters["throughput_ratio"] = bare / ours;
    state.SetLabel("goal: throughput_ratio >= 0.8");
}
BENCHMARK(BM_FullSyncAgainstBareClient)->Arg(10000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ASSISTANT_BIN_DIR"))
        qputenv("ASSISTANT_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    app::setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

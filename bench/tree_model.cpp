// The main window's tree at 10 000 responses:
//  - building the tree model from the arranged lists;
//  - one realtime change: the repository's work (patch, flat list, tree,
//    search index, start of both cache writes) and the update pass of the
//    shown tree (one list expanded, a row current), up to the relayout.

#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/log.h"
#include "quick_responses/flat_responses.h"
#include "quick_responses/search_index.h"
#include "restored_repository.h"
#include "ui/screens/quick_responses/search_view.h"
#include "ui/screens/quick_responses/tree_model.h"
#include "ui/screens/quick_responses/tree_view.h"
#include "ui/shell/focus_service.h"
#include "ui/shell/hot_keys_service.h"

using namespace qr;

namespace {

using bench_support::lists;

void BM_TreeModelBuild(benchmark::State& state) {
    const auto tree = arrangeTree(lists(int(state.range(0))));
    for (auto _ : state) {
        ui::TreeModel model;
        model.build(tree.categories);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_TreeModelBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

// A restored repository and what the main view's parts work with.
struct Restored : bench_support::RestoredRepository {
    ShowItemMachine showItem;
    ui::QuickResponsesDeps deps;

    explicit Restored(int total) : RestoredRepository(total) {
        deps.repository = repo;
        deps.machine = machine.get();
        deps.showItem = &showItem;
        deps.focus = std::make_shared<ui::FocusService>();
        deps.hotKeys = std::make_shared<ui::HotKeysService>();
    }
};

void BM_TreeRealtimeChange(benchmark::State& state) {
    Restored restored(int(state.range(0)));
    auto& repo = restored.repo;
    ui::TreeBody tree(restored.deps);
    tree.resize(600, 800);
    tree.show();
    tree.expand(tree.model()->index(0, 0));
    tree.setCurrentIndex(tree.model()->index(3, 0, tree.model()->index(0, 0)));
    QCoreApplication::processEvents();

    int step = 0;
    for (auto _ : state) {
        const auto& list = repo->categoriesNotifier().value()->at(step % 10);
        QuickResponseDetailedData r = list.children->at((step * 37) % list.children->size());
        r.name = QStringLiteral("Edited %1").arg(step++);
        repo->editQuickResponse(list.id, r);
        tree.doItemsLayout();  // the relayout the next paint would do
    }
    state.counters["rows_under_first_list"] = tree.model()->rowCount(tree.model()->index(0, 0));
    state.SetLabel("goal: < 5");
}
BENCHMARK(BM_TreeRealtimeChange)->Arg(10000)->Unit(benchmark::kMillisecond);

// The tree with every list open, laid out and painted once.
void BM_TreeExpandAll(benchmark::State& state) {
    Restored restored(int(state.range(0)));
    ui::TreeBody view(restored.deps);
    view.resize(600, 800);
    view.show();
    for (auto _ : state) {
        view.expandAll();
        view.doItemsLayout();
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        view.collapseAll();
        view.doItemsLayout();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeExpandAll)->Arg(10000)->Unit(benchmark::kMillisecond);

// A one-letter search's results (most of 50 000) shown: set, laid out, painted once.
void BM_SearchResultsShown(benchmark::State& state) {
    SearchIndex index;
    index.set(std::make_shared<const FlatResponses>(flatResponses(lists(int(state.range(0))), true)));
    const auto results = index.find(QStringLiteral("o"));
    Restored restored(10);
    ui::QuickResponsesSearchView view(restored.deps);
    view.resize(600, 800);
    view.show();
    for (auto _ : state) {
        view.setResults(results);
        view.list()->doItemsLayout();
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        view.setResults(SearchResults{});
        state.ResumeTiming();
    }
    state.counters["results"] = double(results.size());
}
BENCHMARK(BM_SearchResultsShown)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

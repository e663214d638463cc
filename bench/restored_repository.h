#pragma once
// What the quick-response benchmarks share: generated lists, and a
// repository restored from them through real cache boxes, with the state
// machine (and so the search index) following it.

#include <QHash>
#include <QPair>
#include <memory>
#include <stdexcept>

#include "quick_responses/arrangement.h"
#include "quick_responses/machines.h"
#include "quick_responses/quick_response_repository.h"
#include "support/run_task.h"
#include "unit/quick_responses/qr_fixtures.h"
#include "unit/quick_responses/random_lists.h"

namespace bench_support {

// Generated lists: `total` responses over `listCount` lists, made once.
inline const QList<qr::QuickResponseCategoryData>& lists(int total, int listCount = 10) {
    static QHash<QPair<int, int>, QList<qr::QuickResponseCategoryData>> cache;
    const QPair<int, int> key{total, listCount};
    if (!cache.contains(key)) cache.insert(key, testing_support::realisticLists(total, listCount));
    return cache[key];
}

struct RestoredRepository {
    testing_support::CacheFixture cache;
    std::shared_ptr<testing_support::FakeAuthorization> auth = std::make_shared<testing_support::FakeAuthorization>();
    std::shared_ptr<qr::QuickResponseRepository> repo;
    std::unique_ptr<qr::QuickResponsesMachine> machine;

    explicit RestoredRepository(int total, int listCount = 10) {
        auth->signIn(42);
        const auto& data = lists(total, listCount);
        testing_support::runTask(cache.treeStore->write(42, data));
        testing_support::runTask(cache.responseStore->write(42, qr::flatResponses(data, true)));
        repo = std::make_shared<qr::QuickResponseRepository>(cache.treeStore, cache.responseStore, auth,
                                                             std::make_shared<testing_support::FakeSource>());
        machine = std::make_unique<qr::QuickResponsesMachine>(repo);
        if (!testing_support::runTask(repo->initFromLocalStorage())) throw std::runtime_error("nothing restored");
    }
};

}  // namespace bench_support

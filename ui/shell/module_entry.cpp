#include "ui/shell/module_entry.h"

#include <QFontDatabase>
#include <QPointer>
#include <QWidget>

#include "app/async.h"
#include "app/platform.h"
#include "app/stall_watch.h"
#include "app/start_app_wrapper.h"
#include "core/worker_memory.h"
#include "core/worker_priority.h"
#include "services/desktop/window_manager.h"
#include "storage/box_store.h"
#include "ui/shell/first_paint_gate.h"
#include "ui/shell/startup_failure_view.h"
#include "ui/shell/type_ahead.h"
#include "ui/shell/zentaly_assistant.h"

int assistant_module_main(int abi, QWidget* window, platform::PlatformRegistry* registry) {
    if (abi != ASSISTANT_MODULE_ABI || !window || !registry) return 1;
    // Before the first worker starts: the cache is decoded on workers.
    core::prepareWorkerHeaps();
    // The first text laid out reads the desktop's whole font configuration:
    // a worker reads it while the window goes up and the boxes open.
    (void)core::onWorker([] { (void)QFontDatabase::families(); });
    app::setPlatformRegistry(registry);
    app::startStallWatchFromEnvironment();
    // Keys typed from the moment the window goes up are kept for the search field.
    ui::watchTypeAhead(window);
    // The window goes up at once, and paints first with content in it: the
    // first screen, and from the cache the lists. An empty frame painted before
    // has nothing to show, and the turns it takes hold up the cache's reading,
    // which waits for the loop. Whatever keeps the content away, the window does
    // not stay unpainted for long.
    constexpr int kLongestUnpaintedMs = 500;
    ui::holdWindowPaint(window, kLongestUnpaintedMs);
    // A failure here is logged; the start-up shows the window later all the same.
    app::guard([] { desktop::showWindowAtStart(); });
    QPointer<QWidget> w(window);
    app::StartAppWrapper::Hooks hooks;
    hooks.initBoxStore = [](const QString& directory) { storage::BoxStore::instance().init(directory); };
    // The screens say when their content is up (releaseAfterPaint), the failure view too.
    hooks.showRoot = [w] {
        if (w) ui::showRoot(w);
    };
    hooks.startupFailed = [w](const QString& text) {
        if (!w) return;
        ui::showStartupFailure(w, text);
        ui::releaseAfterPaint(w);
    };
    app::StartAppWrapper::runApplication(std::move(hooks));
    return 0;
}

// The program's registry entries, in their fixed order. An entry's
// constructor arguments are looked up at the moment it is made, so the order
// matters.

#include <QUrl>

#include "app/configure_dependencies.h"
#include "app/interfaces/desktop.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "app/service_config.h"
#include "quick_responses/quick_response_repository.h"
#include "quick_responses/quick_response_stores.h"
#include "auth/authorization_fields_store.h"
#include "auth/authorization_repository.h"
#include "auth/authorization_store.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "services/desktop/key_event_manager.h"
#include "services/realtime/pusher_service.h"
#include "services/desktop/system_tray_service.h"
#include "services/desktop/update_service.h"
#include "services/desktop/window_manager.h"
#include "settings/settings_holder.h"
#include "settings/settings_storage.h"
#include "ui/shell/focus_service.h"
#include "ui/shell/hot_keys_service.h"

namespace app {

namespace {
// A few times the six connections: they stay busy, the bunches stay small.
constexpr int kCleartextDetailsInFlight = 24;
}  // namespace

QCoro::Task<> fillRegistry(Locator& l) {
    const Environments all = allEnvironments();
    using namespace desktop;

    l.singleton<IWindowManager>({"mac"}, [] { return std::make_shared<WindowManagerMacos>(); });
    l.singleton<IWindowManager>({"win"}, [] { return std::make_shared<WindowManagerWindows>(); });
    l.singleton<gpt::BotsRepository>(kEveryEnvironment, [] { return std::make_shared<gpt::BotsRepository>(); });
    l.factory<gpt::GPTHolder>(kEveryEnvironment, [bots = l.get<gpt::BotsRepository>()] {
        return std::make_shared<gpt::GPTHolder>(bots);
    });
    l.singleton<IAuthorizationFieldsStore>(all, [] { return std::make_shared<auth::AuthorizationFieldsStore>(); });
    l.singleton<IAuthorizationStore>(all, [] { return std::make_shared<auth::AuthorizationStore>(); });
    l.singleton<IFocusService>(all, [] { return std::make_shared<ui::FocusService>(); });
    l.singleton<IHotKeysService>(all, [] { return std::make_shared<ui::HotKeysService>(); });
    l.singleton<IKeyEventManager>({"mac"}, [] { return std::make_shared<KeyEventManagerMacos>(); });
    l.singleton<IKeyEventManager>({"nix"}, [] { return std::make_shared<KeyEventManagerLinux>(); });
    l.singleton<IKeyEventManager>({"win"}, [] { return std::make_shared<KeyEventManagerWindows>(); });
    l.singleton<IQuickResponseStore>(all, [] { return std::make_shared<qr::QuickResponseStore>(); });
    l.singleton<IQuickResponsesTreeStore>(all, [] { return std::make_shared<qr::QuickResponsesTreeStore>(); });
    l.singleton<ISystemTray>(all, [] { return std::make_shared<SystemTrayService>(); });
    l.singleton<IUpdateService>(all, [] { return std::make_shared<UpdateService>(); });
    l.singleton<IWindowManager>({"nix"}, [] { return std::make_shared<WindowManagerLinux>(); });
    l.singleton<IWindowManager>({"web"}, [] { return std::make_shared<WindowManagerWeb>(); });
    l.singleton<NavigationService>(all, [] { return std::make_shared<NavigationService>(); });
    co_await l.awaitedSingleton<settings::SettingsStorage>(all, []() -> QCoro::Task<std::shared_ptr<settings::SettingsStorage>> {
        auto storage = std::make_shared<settings::SettingsStorage>();
        co_await storage->init();
        co_return storage;
    });
    co_await l.awaitedSingleton<IAuthorizationRepository>(all, [&l]() -> QCoro::Task<std::shared_ptr<IAuthorizationRepository>> {
        auto repository = std::make_shared<auth::AuthorizationRepository>(l.get<IAuthorizationStore>(),
                                                                           l.get<IAuthorizationFieldsStore>());
        co_await repository->init();
        co_return repository;
    });
    l.singleton<IPusherService>(all, [&l] {
        return std::make_shared<realtime::PusherService>(l.get<IAuthorizationRepository>());
    });
    l.singleton<IQuickResponseRepository>(all, [&l] {
        auto repository = std::make_shared<qr::QuickResponseRepository>(l.get<IQuickResponsesTreeStore>(),
                                                                         l.get<IQuickResponseStore>(),
                                                                         l.get<IAuthorizationRepository>());
        // In plain HTTP/1.1 the network keeps six connections to the service:
        // more requests only queue, and their answers come in bunches that
        // hold the window's loop for tens of milliseconds. Over TLS, HTTP/2
        // may carry many at once.
        if (QUrl(ServiceConfig::current().apiBaseUrl).scheme() == QLatin1String("http"))
            repository->setDetailsInFlight(kCleartextDetailsInFlight);
        return repository;
    });
    {
        // A new holder per lookup, on the store registered above.
        const auto storage = l.get<settings::SettingsStorage>();
        l.factory<settings::SettingsHolder>(kEveryEnvironment, [storage] {
            return std::make_shared<settings::SettingsHolder>(storage);
        });
    }
}

}  // namespace app

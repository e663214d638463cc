#include "app/assistant_controller.h"

namespace app {

QCoro::Task<> AssistantController::init(RegistryFill fill) { co_await configureDependencies(std::move(fill)); }

TextController& AssistantController::searchController() {
    static auto* c = new TextController;
    return *c;
}
ScrollController& AssistantController::searchScrollController() {
    static auto* c = new ScrollController;
    return *c;
}
TabController& AssistantController::tabContoller() {
    static auto* c = new TabController;
    return *c;
}

}  // namespace app

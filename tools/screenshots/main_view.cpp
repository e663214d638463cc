#include "main_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "app/assistant_controller.h"
#include "app/locator.h"
#include "app/navigation_service.h"
#include "quick_responses/machines.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/screens/quick_responses/search_view.h"
#include "ui/screens/quick_responses/tree_view.h"
#include "ui/shell/state_wrapper.h"

namespace {

qr::QuickResponseDetailedData response(qint64 id, const QString& name, const QString& text,
                                       std::optional<qint64> section = {}) {
    qr::QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    r.text = text;
    if (section) r.parent = qr::Parent{*section, QString()};
    r.parentId = section;
    return r;
}

QList<qr::QuickResponseCategoryData> demoLists() {
    auto list = [](qint64 id, const QString& name, QList<qr::QuickResponseDetailedData> responses) {
        qr::QuickResponseCategoryData l;
        l.id = id;
        l.name = name;
        for (auto& r : responses) r.parentCategoryId = id;
        l.children = responses;
        return l;
    };
    return {
        list(12, QStringLiteral("Orders"),
             {response(301, QStringLiteral("Order received"),
                       QStringLiteral("Thank you for your order! We have received it and will confirm it within the hour.")),
              response(302, QStringLiteral("Delivery"), QString()),
              response(303, QStringLiteral("Delivery times"),
                       QStringLiteral("We deliver every day from 9:00 to 21:00.\nOrders placed before noon arrive the "
                                      "same day."),
                       302),
              response(304, QStringLiteral("Courier is on the way"),
                       QStringLiteral("Your order has left our warehouse; the courier will call you 30 minutes before "
                                      "arriving."),
                       302),
              response(305, QStringLiteral("Order cancelled"),
                       QStringLiteral("Your order has been cancelled. The refund reaches your card within 5 working "
                                      "days."))}),
        list(13, QStringLiteral("Greetings"),
             {response(401, QStringLiteral("Hello"), QStringLiteral("Hello! How can I help you today?")),
              response(402, QStringLiteral("Good bye"), QStringLiteral("Thank you for contacting us. Have a nice day!"))}),
        list(14, QStringLiteral("Payments and refunds"),
             {response(501, QStringLiteral("Refund order"),
                       QStringLiteral("To return an order, reply with its number and we will send a courier."))}),
    };
}

void settle(const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100 || (done && !done() && t.elapsed() < 3000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

void renderMainView(ui::StateWrapper& state, QWidget& window, const std::function<void(const QString&)>& save) {
    auto repository = state.quickResponseRepository();
    auto& machine = state.quickResponses();
    auto& navigation = *app::locator().get<app::NavigationService>();
    // Screens replaced earlier may wait for their deletion: the shown one counts.
    auto screen = [&]() -> ui::QuickResponsesScreen* {
        for (auto* s : window.findChildren<ui::QuickResponsesScreen*>())
            if (s->isVisible()) return s;
        return nullptr;
    };
    auto& search = app::AssistantController::searchController();

    // Pop-ups of earlier screens may have taken the activation: the focused row shows.
    QApplication::setActiveWindow(&window);
    // Realtime additions fill the repository without a download.
    for (const auto& list : demoLists()) repository->addCategory(list);
    search.setText(QString());
    machine.emitState(qr::QuickResponsesTreeState{});
    navigation.go(app::Screen::QuickResponses);
    settle([&] { return screen() && screen()->treeView() && screen()->treeView()->body(); });
    if (auto* tree = screen() && screen()->treeView() ? screen()->treeView()->body() : nullptr) {
        const QModelIndex orders = tree->model()->index(0, 0);
        tree->setFocus();
        tree->expand(orders);
        tree->expand(tree->model()->index(1, 0, orders));
        tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(1, 0, orders)));
        save(QStringLiteral("main-tree"));
    }

    search.setText(QStringLiteral("order"));
    machine.add(qr::QuickResponsesSearchEvent{QStringLiteral("order")});
    settle([&] { return screen() && screen()->searchView(); });
    if (auto* results = screen() ? screen()->searchView() : nullptr) {
        results->list()->setFocus();
        results->list()->setCurrentIndex(results->resultsModel()->index(1, 0));
        save(QStringLiteral("main-search"));
    }
    search.setText(QString());

    state.showItem().add(qr::ShowItemEmptyEvent{});
    for (const auto& list : demoLists()) repository->destroyCategory(list.id);
    machine.emitState(qr::QuickResponsesTreeState{});
    navigation.go(app::Screen::QuickResponses);
    settle([&] { return screen() && screen()->treeView() && screen()->treeView()->emptyMessage(); });
    save(QStringLiteral("main-empty"));
}

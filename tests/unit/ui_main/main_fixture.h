#pragma once
// The main view on a real repository (a source the test controls, real
// cache boxes), real machines and the real focus and hot-keys services, on
// fake platform services, in a shown window.

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

#include "app/error_logs_holder.h"
#include "app/locator.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "quick_responses/machines.h"
#include "support/fake_platform.h"
#include "support/offline_config.h"
#include "ui/elements/custom_text_field.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/screens/quick_responses/response_view.h"
#include "ui/screens/quick_responses/search_view.h"
#include "ui/screens/quick_responses/tree_model.h"
#include "ui/screens/quick_responses/tree_view.h"
#include "ui/shell/focus_service.h"
#include "ui/shell/hot_keys_service.h"
#include "unit/quick_responses/qr_fixtures.h"

namespace testing_support {

inline qr::QuickResponseDetailedData response(qint64 id, const QString& name, std::optional<qint64> parentId = {}) {
    qr::QuickResponseDetailedData r;
    r.id = id;
    r.name = name;
    // The service names the section a response lies in as its parent.
    if (parentId) r.parent = qr::Parent{*parentId, QString()};
    r.parentId = parentId;
    return r;
}

// Lists: 10 "Alpha" (101, section 102 holding 103), 20 "Beta" (201, 202),
// 30 "Empty" without responses. Every text is "Text of <id>".
inline void fillSource(FakeSource& source) {
    auto addList = [&](qint64 id, const QString& name, QList<qr::QuickResponseDetailedData> responses) {
        qr::QuickResponseCategoryData list;
        list.id = id;
        list.name = name;
        source.lists.push_back(list);
        source.contents.insert(id, responses);
    };
    addList(10, QStringLiteral("Alpha"),
            {response(101, QStringLiteral("Greeting")), response(102, QStringLiteral("Section")),
             response(103, QStringLiteral("Inside"), 102)});
    addList(20, QStringLiteral("Beta"), {response(201, QStringLiteral("Bye")), response(202, QStringLiteral("Later"))});
    addList(30, QStringLiteral("Empty"), {});
}

struct MainFixture {
    FakePlatform platform;
    CacheFixture cache;
    std::shared_ptr<FakeAuthorization> auth = std::make_shared<FakeAuthorization>();
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<qr::QuickResponseRepository> repository;
    std::unique_ptr<qr::QuickResponsesMachine> machine;
    qr::ShowItemMachine showItem;
    std::shared_ptr<gpt::GPTHolder> gpt;
    app::ErrorLogsHolder errorLogs;
    std::shared_ptr<ui::FocusService> focus = std::make_shared<ui::FocusService>();
    QWidget window;
    ui::QuickResponsesScreen* screen = nullptr;

    MainFixture() {
        app::ServiceConfig config = offlineConfig();
        config.cabinetUrl = QStringLiteral("https://cabinet.test/");
        app::ServiceConfig::setCurrent(config);
        app::setPlatformRegistry(&platform.registry);
        app::Locator::resetInstance(QStringLiteral("nix"));
        app::locator().singleton<app::IFocusService>({}, [this] { return focus; });
        app::locator().singleton<app::IHotKeysService>({}, [] { return std::make_shared<ui::HotKeysService>(); });
        auth->signIn(7);
        fillSource(*source);
        repository = std::make_shared<qr::QuickResponseRepository>(cache.treeStore, cache.responseStore, auth, source);
        runTask(repository->init({}));
        machine = std::make_unique<qr::QuickResponsesMachine>(repository);
        gpt = std::make_shared<gpt::GPTHolder>(std::make_shared<gpt::BotsRepository>());
        window.resize(960, 700);
    }

    ui::QuickResponsesDeps deps() {
        ui::QuickResponsesDeps d;
        d.repository = repository;
        d.machine = machine.get();
        d.showItem = &showItem;
        d.gpt = gpt.get();
        d.errorLogs = &errorLogs;
        d.focus = focus;
        d.hotKeys = app::locator().get<app::IHotKeysService>();
        return d;
    }

    // The main screen in the window, showing the tree.
    bool show() {
        screen = new ui::QuickResponsesScreen(deps(), [] { return new QWidget; }, &window);
        screen->resize(window.size());
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) return false;
        runTask(machine->handle(qr::QuickResponsesInitialLoadingEvent{}));
        return screen->treeView() != nullptr;
    }

    ui::TreeBody* tree() const { return screen->treeView() ? screen->treeView()->body() : nullptr; }
    QWidget* searchEditor() const { return screen->view()->searchField()->editor(); }
    QString currentTitle() const {
        return QApplication::focusWidget() == tree() ? tree()->currentIndex().data().toString() : QString();
    }
    // Press and release, each to the widget that has the focus at that moment.
    static void key(Qt::Key k) {
        QTest::keyPress(QApplication::focusWidget(), k);
        QTest::keyRelease(QApplication::focusWidget(), k);
    }
    std::optional<qint64> shownId() const {
        const auto* s = std::get_if<qr::ShowItemQuickResponseState>(&showItem.state());
        return s ? std::optional<qint64>(s->response.id) : std::nullopt;
    }
};

}  // namespace testing_support

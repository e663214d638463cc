#include <QtTest>

#include "app/configure_dependencies.h"
#include <QCoro/QCoroTimer>

#include "app/locator.h"
#include "storage/box_store.h"
#include "support/run_task.h"

using app::Locator;
using testing_support::runTask;

namespace {
struct IThing {
    virtual ~IThing() = default;
    virtual QString name() const = 0;
};
struct MacThing : IThing { QString name() const override { return "mac"; } };
struct WinThing : IThing { QString name() const override { return "win"; } };
struct NixThing : IThing { QString name() const override { return "nix"; } };
struct WebThing : IThing { QString name() const override { return "web"; } };
struct Counter { int id; };
struct Awaited { int value = 0; };
struct Dependent { std::shared_ptr<Awaited> awaited; };

// The program's fill shape with test entries: one variant per environment,
// an entry for every environment, an awaited one, and one built on it.
QCoro::Task<> fillWithTestEntries(Locator& l) {
    l.singleton<IThing>({"mac"}, [] { return std::make_shared<MacThing>(); });
    l.singleton<IThing>({"win"}, [] { return std::make_shared<WinThing>(); });
    l.singleton<IThing>({"nix"}, [] { return std::make_shared<NixThing>(); });
    l.singleton<IThing>({"web"}, [] { return std::make_shared<WebThing>(); });
    static int made = 0;
    l.factory<Counter>(app::kEveryEnvironment, [] { return std::make_shared<Counter>(Counter{++made}); });
    co_await l.awaitedSingleton<Awaited>(app::allEnvironments(), []() -> QCoro::Task<std::shared_ptr<Awaited>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::make_shared<Awaited>(Awaited{42});
    });
    l.singleton<Dependent>(app::allEnvironments(),
                           [&l] { return std::make_shared<Dependent>(Dependent{l.get<Awaited>()}); });
}
}  // namespace

class TestLocator : public QObject {
    Q_OBJECT
private slots:
    void environmentRule_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("thing");
        QTest::newRow("mac") << "mac" << "mac";
        QTest::newRow("win") << "win" << "win";
        QTest::newRow("nix") << "nix" << "nix";
        QTest::newRow("web") << "web" << "web";
    }
    void environmentRule() {
        QFETCH(QString, environment);
        QFETCH(QString, thing);
        Locator l(environment);
        runTask(fillWithTestEntries(l));
        QCOMPARE(l.get<IThing>()->name(), thing);
        // Exactly one variant made; the others skipped without error.
        const QList<Locator::Entry> expected{{"IThing", Locator::Kind::Singleton},
                                             {"Counter", Locator::Kind::Factory},
                                             {"Awaited", Locator::Kind::AwaitedSingleton},
                                             {"Dependent", Locator::Kind::Singleton}};
        QCOMPARE(l.entries(), expected);
    }

    void kinds() {
        Locator l("nix");
        runTask(fillWithTestEntries(l));
        QCOMPARE(l.get<IThing>().get(), l.get<IThing>().get());        // singleton: same instance
        QVERIFY(l.get<Counter>()->id != l.get<Counter>()->id);           // factory: a new one each time
        QCOMPARE(l.get<Awaited>()->value, 42);                           // awaited: registered after its start-up
        QCOMPARE(l.get<Dependent>()->awaited.get(), l.get<Awaited>().get());  // later entries find it
    }

    void unknownAndDuplicateTypesFail() {
        Locator l("nix");
        QVERIFY(!l.isRegistered<IThing>());
        try {
            l.get<IThing>();
            QFAIL("lookup of an unregistered type must fail");
        } catch (const core::TextError& e) {
            QCOMPARE(e.text(), QStringLiteral("IThing is not registered"));
        }
        l.singleton<IThing>({}, [] { return std::make_shared<NixThing>(); });
        QVERIFY_THROWS_EXCEPTION(core::TextError,
                                 l.singleton<IThing>({}, [] { return std::make_shared<NixThing>(); }));
    }

    // The program's own fill: its entries appear in this order, with these kinds,
    // for the Linux build. Entries of subsystems not built yet are absent; those
    // present must keep the order.
    void programFillOrder() {
        using K = Locator::Kind;
        const QList<Locator::Entry> full{
            {"BotsRepository", K::Singleton},
            {"GPTHolder", K::Factory},
            {"IAuthorizationFieldsStore", K::Singleton},
            {"IAuthorizationStore", K::Singleton},
            {"IFocusService", K::Singleton},
            {"IHotKeysService", K::Singleton},
            {"IKeyEventManager", K::Singleton},
            {"IQuickResponseStore", K::Singleton},
            {"IQuickResponsesTreeStore", K::Singleton},
            {"ISystemTray", K::Singleton},
            {"IUpdateService", K::Singleton},
            {"IWindowManager", K::Singleton},
            {"NavigationService", K::Singleton},
            {"SettingsStorage", K::AwaitedSingleton},
            {"IAuthorizationRepository", K::AwaitedSingleton},
            {"IPusherService", K::Singleton},
            {"IQuickResponseRepository", K::Singleton},
            {"SettingsHolder", K::Factory},
        };
        // The awaited entries open their boxes.
        QTemporaryDir data;
        storage::BoxStore::instance().init(data.path());
        Locator::resetInstance("nix");
        runTask(app::fillRegistry(app::locator()));
        const auto& actual = app::locator().entries();
        QList<Locator::Entry> expected;
        for (const auto& e : full)
            if (std::any_of(actual.begin(), actual.end(), [&](const auto& a) { return a.type == e.type; }))
                expected.push_back(e);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestLocator)
#include "test_locator.moc"

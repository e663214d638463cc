#include <QLineEdit>
#include <QtTest>

#include "app/language.h"
#include "app/locator.h"
#include "app/platform.h"
#include "core/first_paint.h"
#include "services/desktop/key_event_manager.h"
#include "services/desktop/shortcut_text.h"
#include "settings/settings_holder.h"
#include "settings/settings_storage.h"
#include "storage/box_store.h"
#include "services/desktop/system_tray_service.h"
#include "services/desktop/update_service.h"
#include "services/desktop/window_manager.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/shell/focus_service.h"

using namespace desktop;
Q_DECLARE_METATYPE(desktop::HookEvent)
using testing_support::runTask;

namespace {
// A screen elsewhere than at the origin, with a panel taken off its area.
class SecondScreen : public testing_support::FakeScreenGeometry {
public:
    QRect area;
    QRect currentScreenGeometry() const override { return area; }
};

const platform::HotKey kShiftSpace{"Space", unsigned(platform::KeyModifier::Shift)};
const platform::HotKey kEscape{"Escape", 0};
}  // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT
    std::unique_ptr<testing_support::FakePlatform> platform;
    std::shared_ptr<ui::FocusService> focus;

private slots:
    void init() {
        platform = std::make_unique<testing_support::FakePlatform>();
        app::setPlatformRegistry(&platform->registry);
        app::Locator::resetInstance("nix");
        focus = std::make_shared<ui::FocusService>();
        app::locator().singleton<app::IFocusService>({}, [this] { return focus; });
    }

    void placement_data() {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("1440x900") << QSizeF(1440, 900) << QRectF(504, 135, 720, 630);
        QTest::newRow("1920x1080") << QSizeF(1920, 1080) << QRectF(672, 162, 960, 756);
        QTest::newRow("2560x1440") << QSizeF(2560, 1440) << QRectF(896, 216.00000000000006, 1280, 1007.9999999999999);
    }
    void placement() {
        QFETCH(QSizeF, screen);
        QFETCH(QRectF, expected);
        const QRectF r = windowPlacement(screen);
        QCOMPARE(r.x(), expected.x());
        QCOMPARE(r.y(), expected.y());
        QCOMPARE(r.width(), expected.width());
        QCOMPARE(r.height(), expected.height());
    }

    void linuxWindowIsPlacedAndFollowsFocus() {
        WindowManagerLinux wm;
        runTask(wm.init());
        QCOMPARE(platform->window->rect, QRect(672, 162, 960, 756));
        QCOMPARE(platform->window->calls, (QStringList{"options", "bounds", "frameless", "show", "focus"}));
        const auto& o = platform->window->options;
        QVERIFY(o.alwaysOnTop && o.skipTaskbar && o.transparentBackground && o.hiddenTitleBar);

        // Blur minimises; focus goes to the entry node when it can take it.
        platform->window->emitEvent("blur");
        QVERIFY(platform->window->minimized);
        QWidget top;
        auto* entry = new QLineEdit(&top);
        focus->setEntryNode(entry);
        platform->window->emitEvent("focus");  // not visible: nothing happens
        QVERIFY(!entry->hasFocus());
        top.show();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        entry->clearFocus();
        platform->window->emitEvent("focus");
        QVERIFY(entry->hasFocus());

        // Each init places the window again and adds one more observer.
        runTask(wm.init());
        QCOMPARE(wm.observers(), 2);
    }

    // Placed as the module starts: the window service's init then only
    // follows it, and the init after that places it again as usual.
    void linuxWindowPlacedAtStartIsPlacedOnce() {
        desktop::showWindowAtStart();
        QCOMPARE(platform->window->rect, QRect(672, 162, 960, 756));
        const QStringList placing{"options", "bounds", "frameless", "show", "focus"};
        QCOMPARE(platform->window->calls, placing);
        WindowManagerLinux wm;
        runTask(wm.init());
        QCOMPARE(platform->window->calls, placing);
        QCOMPARE(wm.observers(), 1);
        platform->window->emitEvent("blur");
        QVERIFY(platform->window->minimized);
        runTask(wm.init());
        QCOMPARE(platform->window->calls.count("show"), 2);
    }

    // A window of the program's own taking the focus (the update result, the
    // error log) is no reason to minimise.
    void ownWindowsDoNotCountAsBlur() {
        WindowManagerLinux wm;
        runTask(wm.init());
        QWidget dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        platform->window->emitEvent("blur");
        QVERIFY(!platform->window->minimized);

        // Back to the main window, then to our dialog again: still shown.
        platform->window->emitEvent("focus");
        platform->window->emitEvent("blur");
        QVERIFY(!platform->window->minimized);

        // The focus leaving the program from there is in the host's end-to-end test.
    }

    void windowsVariantRunsOnce() {
        WindowManagerWindows wm;
        runTask(wm.init());
        runTask(wm.init());
        QCOMPARE(platform->window->calls.count("show"), 1);
        QCOMPARE(platform->window->listeners.size(), 1);
        QVERIFY(wm.windowReady());
    }

    void linuxShortcuts() {
        KeyEventManagerLinux keys;
        runTask(keys.init());
        QVERIFY(platform->shortcuts->has(kShiftSpace));
        QVERIFY(!platform->shortcuts->has(kEscape));  // the window has no focus yet

        platform->window->minimized = true;
        platform->shortcuts->press(kShiftSpace);
        QVERIFY(!platform->window->minimized);

        platform->window->emitEvent("focus");
        QVERIFY(platform->shortcuts->has(kEscape));
        platform->shortcuts->press(kEscape);
        QCOMPARE(platform->window->calls.mid(platform->window->calls.size() - 2), (QStringList{"blur", "minimize"}));
        platform->window->emitEvent("blur");
        QVERIFY(!platform->shortcuts->has(kEscape));  // Escape belongs to other programs again
    }

    void macShortcutsStopAtTheFirstFailure() {
        platform->shortcuts->refuse << kEscape;
        KeyEventManagerMacos keys;
        runTask(keys.init());
        QVERIFY(platform->shortcuts->grabbed.isEmpty());
    }

    void windowsHook_data() {
        using E = HookEvent;
        QTest::addColumn<QList<HookEvent>>("events");
        QTest::addColumn<int>("shows");
        QTest::addColumn<int>("hides");
        const E spaceDown{E::KeyDown, 32, 0}, shiftDown{E::KeyDown, 160, 0}, rshiftDown{E::KeyDown, 161, 0},
            shiftGeneric{E::KeyDown, 16, 0}, spaceUp{E::KeyUp, 32, 0}, escDown{E::KeyDown, 27, 0},
            releasedFlag{E::KeyDown, 65, 0x80}, sysUp{E::SysKeyUp, 18, 0};
        QTest::newRow("space then left shift") << QList<E>{spaceDown, shiftDown} << 1 << 0;
        QTest::newRow("left shift then space") << QList<E>{shiftDown, spaceDown} << 1 << 0;
        QTest::newRow("right shift") << QList<E>{rshiftDown, spaceDown} << 0 << 0;
        QTest::newRow("generic shift") << QList<E>{shiftGeneric, spaceDown} << 0 << 0;
        QTest::newRow("auto-repeat then shift") << QList<E>{spaceDown, spaceDown, spaceDown, shiftDown} << 1 << 0;
        QTest::newRow("release breaks it") << QList<E>{spaceDown, spaceUp, shiftDown} << 0 << 0;
        QTest::newRow("released flag breaks it") << QList<E>{spaceDown, releasedFlag, shiftDown} << 0 << 0;
        QTest::newRow("system key up breaks it") << QList<E>{spaceDown, sysUp, shiftDown} << 0 << 0;
        QTest::newRow("escape then space") << QList<E>{escDown, spaceDown} << 0 << 1;
    }
    void windowsHook() {
        QFETCH(QList<HookEvent>, events);
        QFETCH(int, shows);
        QFETCH(int, hides);
        std::function<void(const HookEvent&)> deliver;
        KeyEventManagerWindows keys([&](std::function<void(const HookEvent&)> h) {
            deliver = std::move(h);
            return true;
        });
        runTask(keys.init());
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(keys.init()));  // one hook only
        for (const auto& e : events) deliver(e);
        QCOMPARE(platform->window->calls.count("show"), shows);
        QCOMPARE(platform->window->calls.count("minimize"), hides);
    }

    void tray() {
        app::setCurrentLanguage("en");
        SystemTrayService tray;
        // While the start holds the first paint, the icon waits for it.
        core::holdUntilFirstPaint();
        auto initializing = tray.init();
        QVERIFY(platform->tray->icon.isEmpty());
        core::releaseFirstPaint();
        runTask(std::move(initializing));
        QCOMPARE(platform->tray->icon, QString(SystemTrayService::kIconPath));
        QVERIFY(!QIcon(SystemTrayService::kIconPath).isNull());
        QCOMPARE(platform->tray->menu.value(0).label, QString("Open App"));
        QCOMPARE(platform->tray->menu.value(1).label, QString("Close App"));

        platform->tray->handler("click", {});
        QCOMPARE(platform->tray->popUps, 1);
        platform->tray->handler("rightClick", {});
        QCOMPARE(platform->tray->popUps, 1);
        platform->window->minimized = true;
        platform->tray->handler("menuItem", "open");
        QVERIFY(!platform->window->minimized);
        platform->tray->handler("menuItem", "close");
        QVERIFY(platform->window->calls.contains("destroy"));

        app::setCurrentLanguage("ru");
        runTask(tray.updateMenu());
        QCOMPARE(platform->tray->menu.value(0).label, QString("Открыть приложение"));
        QCOMPARE(platform->tray->menu.value(1).label, QString("Закрыть приложение"));
        app::setCurrentLanguage("de");
        runTask(tray.updateMenu());
        QCOMPARE(platform->tray->menu.value(0).label, QString("Open App"));
        QVERIFY_THROWS_EXCEPTION(core::TextError, runTask(tray.init()));
        app::setCurrentLanguage("en");
    }

    // The settings set the tray up once read, and its menu follows a language change 100 ms later.
    void trayFollowsTheLanguage() {
        QTemporaryDir dir;
        storage::BoxStore boxes;
        boxes.init(dir.path());
        auto storage = std::make_shared<settings::SettingsStorage>(boxes);
        runTask(storage->init());
        app::locator().singleton<app::ISystemTray>({}, [] { return std::make_shared<SystemTrayService>(); });
        settings::SettingsHolder holder(storage);
        QTRY_COMPARE(platform->tray->menu.value(0).label, QString("Open App"));
        QElapsedTimer clock;
        clock.start();
        auto change = holder.setLanguage(QString("ru"));
        QCOMPARE(platform->tray->menu.value(0).label, QString("Open App"));
        QTRY_COMPARE(platform->tray->menu.value(0).label, QString("Открыть приложение"));
        QVERIFY(clock.elapsed() >= 100);
        QCOMPARE(platform->tray->menu.value(1).label, QString("Закрыть приложение"));
        app::setCurrentLanguage("en");
    }

    void updates() {
        UpdateService service(std::chrono::milliseconds(40));
        runTask(service.init());
        QCOMPARE(platform->updates->checks, QList<bool>{true});  // once at start-up, in the background
        QTRY_COMPARE_WITH_TIMEOUT(platform->updates->checks.size(), 3, 2000);
        QCOMPARE(platform->updates->checks, (QList<bool>{true, true, true}));

        QList<platform::UpdateCheckResult> shown;
        UpdateService::setPresenter([&](const auto& r) { shown << r; });
        UpdateService manual(std::chrono::hours(1));
        platform->updates->checks.clear();
        runTask(manual.getUpdate());
        runTask(manual.getUpdate());
        QCOMPARE(platform->updates->checks.mid(0, 2), (QList<bool>{false, false}));
        QCOMPARE(shown.size(), 2);

        // A newer version found in the background is told from the tray.
        platform->updates->answer.ok = true;
        platform->updates->answer.updateAvailable = true;
        platform->updates->answer.latest.version = "9.0.0";
        runTask(manual.getUpdate(true));
        QCOMPARE(platform->tray->messages.size(), 1);
        QVERIFY(platform->tray->messages.first().contains("9.0.0"));
        UpdateService::setPresenter({});
    }

    // The placement rule on the pointer's screen: its area, origin included;
    // shown again from the shortcut while minimised, the window follows the pointer.
    void linuxWindowOpensOnTheCurrentScreen() {
        auto screen = std::make_shared<SecondScreen>();
        screen->area = QRect(1920, 30, 2560, 1410);
        platform->registry.registerService(screen);
        WindowManagerLinux wm;
        runTask(wm.init());
        const QRectF expected = windowPlacement(QSizeF(2560, 1410)).translated(1920, 30);
        QCOMPARE(platform->window->rect, expected.toRect());
        QCOMPARE(platform->window->rect.topLeft(), QPoint(1920 + 896, 30 + 212));

        KeyEventManagerLinux keys;
        runTask(keys.init());
        platform->window->minimized = true;
        screen->area = QRect(0, 0, 1440, 900);
        platform->shortcuts->press(kShiftSpace);
        QCOMPARE(platform->window->rect, QRect(504, 135, 720, 630));
        QVERIFY(!platform->window->minimized);
        // Already shown: it stays where it is.
        screen->area = QRect(1920, 30, 2560, 1410);
        platform->shortcuts->press(kShiftSpace);
        QCOMPARE(platform->window->rect, QRect(504, 135, 720, 630));
    }

    void showShortcutText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grabbed");  // empty: refused
        QTest::addColumn<int>("problem");
        using P = ShortcutProblem;
        QTest::newRow("default") << "Shift+Space" << "Shift+Space" << int(P::None);
        QTest::newRow("several modifiers") << "Ctrl+Alt+K" << "Ctrl+Alt+K" << int(P::None);
        QTest::newRow("meta") << "Meta+F2" << "Meta+F2" << int(P::None);
        QTest::newRow("a function key alone") << "F9" << "F9" << int(P::None);
        QTest::newRow("a letter alone") << "Q" << "" << int(P::NoModifier);
        QTest::newRow("escape") << "Ctrl+Esc" << "" << int(P::Reserved);
        QTest::newRow("two chords") << "Ctrl+K, Ctrl+L" << "" << int(P::SeveralChords);
        QTest::newRow("empty") << "" << "" << int(P::Empty);
        QTest::newRow("unknown key") << "Ctrl+Nothing" << "" << int(P::UnknownKey);
    }
    void showShortcutText() {
        QFETCH(QString, text);
        QFETCH(QString, grabbed);
        QFETCH(int, problem);
        const ParsedShortcut parsed = parseShowShortcut(text);
        QCOMPARE(int(parsed.problem), problem);
        QCOMPARE(parsed.key ? shortcutText(*parsed.key) : QString(), grabbed);
    }

    // The stored shortcut is grabbed at start-up; --toggle hides a shown window
    // and shows a hidden one; --show only shows.
    void commandsFromLaterStarts() {
        class Commands : public platform::InstanceCommands {
        public:
            std::function<void(const QString&)> handler;
            void setHandler(std::function<void(const QString&)> h) override { handler = std::move(h); }
        };
        auto commands = std::make_shared<Commands>();
        platform->registry.registerService(commands);
        KeyEventManagerLinux keys;
        runTask(keys.init());
        QVERIFY(commands->handler);
        platform->window->minimized = true;
        commands->handler("toggle");
        QVERIFY(!platform->window->minimized);
        commands->handler("show");
        QVERIFY(!platform->window->minimized);
        commands->handler("toggle");
        QVERIFY(platform->window->minimized);
        commands->handler("bogus");
        QVERIFY(platform->window->minimized);
    }
};

QTEST_MAIN(TestDesktopServices)
#include "test_desktop_services.moc"

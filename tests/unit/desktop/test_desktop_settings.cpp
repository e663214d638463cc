// The desktop settings on the real start-up and shell, on fake platform
// services: the shortcut recorder, pasting, starting at login, and the
// settings screen's keys and names.

#include <QAbstractButton>
#include <QClipboard>
#include <QPushButton>
#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QtTest>

#include "app/async.h"
#include "app/navigation_service.h"
#include "services/desktop/autostart.h"
#include "services/desktop/key_event_manager.h"
#include "settings/settings_holder.h"
#include "settings/settings_storage.h"
#include "ui/screens/quick_responses/quick_responses_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "unit/ui_shell/shell_harness.h"

using testing_support::runTask;

namespace {
const platform::HotKey kShiftSpace{"Space", unsigned(platform::KeyModifier::Shift)};
const platform::HotKey kCtrlAltK{"K", unsigned(platform::KeyModifier::Control) | unsigned(platform::KeyModifier::Alt)};
const platform::HotKey kCtrlAltJ{"J", unsigned(platform::KeyModifier::Control) | unsigned(platform::KeyModifier::Alt)};

class FakeKeySender : public platform::KeySender {
public:
    bool usable = true;
    quint32 active = 0;
    QList<quint32> pasted;
    bool available() const override { return usable; }
    quint32 activeWindow() const override { return active; }
    void paste(quint32 window, std::function<void(bool)> done) override {
        pasted << window;
        if (done) done(true);
    }
};

app::NavigationService& navigation() { return *app::locator().get<app::NavigationService>(); }

// The combination recorded as the operator types it into the recorder.
void record(QKeySequenceEdit* edit, Qt::Key key, Qt::KeyboardModifiers mods) {
    edit->setFocus();
    edit->clear();
    QTest::keyClick(edit, key, mods);
    QTRY_VERIFY(!edit->keySequence().isEmpty());
    emit edit->editingFinished();  // the recorder's own pause, without waiting for it
}
}  // namespace

class TestDesktopSettings : public QObject {
    Q_OBJECT
    testing_support::ShellHarness shell;
    std::shared_ptr<FakeKeySender> keys = std::make_shared<FakeKeySender>();
    QTemporaryDir config;

    ui::SettingsScreen* settingsScreen() {
        navigation().go(app::Screen::Settings);
        return shell.screen<ui::SettingsScreen>();
    }
    settings::Settings stored() {
        return runTask(app::locator().get<settings::SettingsStorage>()->get());
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        shell.platform.registry.registerService(keys);
        app::setErrorHandler([](std::exception_ptr) {});
        QVERIFY(shell.start(testing_support::offlineConfig()));
        QTRY_VERIFY(shell.signedOut());
        QTRY_VERIFY(shell.platform.shortcuts->has(kShiftSpace));
    }
    void cleanupTestCase() { app::setErrorHandler({}); }

    // A new combination is grabbed at once and stored; the old one is let go.
    // One held elsewhere is reported in the operator's language and the
    // current one stays. Combinations that cannot show the window are refused.
    void shortcutRecorder() {
        auto* screen = settingsScreen();
        QVERIFY(screen);
        QCOMPARE(screen->shortcutEdit()->keySequence().toString(QKeySequence::PortableText), QString("Shift+Space"));
        QCOMPARE(screen->shortcutBackend()->text(), QString("The shortcut is registered with the X server."));
        // In a Wayland session the grab alone is not enough: the screen says how to bind the command.
        qputenv("XDG_SESSION_TYPE", "wayland");
        navigation().go(app::Screen::QuickResponses);
        screen = settingsScreen();
        QVERIFY(screen->shortcutBackend()->text().endsWith("zentaly_assistant --toggle"));
        qunsetenv("XDG_SESSION_TYPE");
        navigation().go(app::Screen::QuickResponses);
        screen = settingsScreen();

        record(screen->shortcutEdit(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(shell.platform.shortcuts->has(kCtrlAltK));
        QVERIFY(!shell.platform.shortcuts->has(kShiftSpace));
        QVERIFY(screen->shortcutStatus()->isHidden());
        QTRY_COMPARE(stored().showShortcut, QString("Ctrl+Alt+K"));
        // It works at once.
        shell.platform.window->minimized = true;
        shell.platform.shortcuts->press(kCtrlAltK);
        QVERIFY(!shell.platform.window->minimized);

        shell.platform.shortcuts->refuse << kCtrlAltJ;
        record(screen->shortcutEdit(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(screen->shortcutStatus()->isVisibleTo(screen));
        QCOMPARE(screen->shortcutStatus()->text(), QString("Ctrl+Alt+J is held by another program; Ctrl+Alt+K stays in use."));
        QVERIFY(shell.platform.shortcuts->has(kCtrlAltK));
        QCOMPARE(screen->shortcutEdit()->keySequence().toString(QKeySequence::PortableText), QString("Ctrl+Alt+K"));
        QCOMPARE(stored().showShortcut, QString("Ctrl+Alt+K"));

        runTask(shell.state().settings().setLanguage(QString("ru")));
        QVERIFY(screen->shortcutStatus()->text().contains(QString::fromUtf8("занята другой программой")));
        runTask(shell.state().settings().setLanguage(QString("pt")));
        QVERIFY(screen->shortcutStatus()->text().contains(QString::fromUtf8("outro programa")));
        runTask(shell.state().settings().setLanguage(QString("en")));

        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* note;
        } refused[] = {{Qt::Key_Q, Qt::NoModifier, "Add Ctrl, Alt, Shift or Meta"},
                       {Qt::Key_Escape, Qt::ControlModifier, "Escape hides the window"}};
        for (const auto& r : refused) {
            record(screen->shortcutEdit(), r.key, r.mods);
            QVERIFY2(screen->shortcutStatus()->text().startsWith(r.note), qPrintable(screen->shortcutStatus()->text()));
            QVERIFY(shell.platform.shortcuts->has(kCtrlAltK));
        }
        // Back to the default for the tests after this one.
        record(screen->shortcutEdit(), Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(shell.platform.shortcuts->has(kShiftSpace));
        QTRY_COMPARE(stored().showShortcut, QString("Shift+Space"));
    }

    // With the setting on, a copy-out (text on the clipboard, the window
    // minimised in the same turn) pastes into the window remembered when the
    // shortcut showed the program; with it off, or a copy that leaves the
    // window up, nothing is sent.
    void pasteFollowsTheSetting() {
        auto* screen = settingsScreen();
        QVERIFY(screen->pasteBox()->isEnabled());
        QVERIFY(!screen->pasteBox()->isChecked());
        const auto copyOut = [&](bool minimise) {
            shell.platform.window->minimized = true;
            keys->active = 77;
            shell.platform.shortcuts->press(kShiftSpace);
            QGuiApplication::clipboard()->setText(QString("a reply %1").arg(keys->pasted.size()));
            if (minimise) shell.platform.window->minimize();
        };
        copyOut(true);
        QTest::qWait(0);
        QTRY_VERIFY(shell.platform.window->minimized);
        screen->pasteBox()->setChecked(true);
        QTRY_VERIFY(stored().pasteIntoActiveWindow);
        QVERIFY(keys->pasted.isEmpty());
        copyOut(false);
        copyOut(true);
        QTRY_COMPARE(keys->pasted, (QList<quint32>{77}));
        // Our own window in front when the shortcut comes again keeps the target.
        keys->active = 0;
        shell.platform.window->minimized = true;
        shell.platform.shortcuts->press(kShiftSpace);
        QGuiApplication::clipboard()->setText("again");
        shell.platform.window->minimize();
        QTRY_COMPARE(keys->pasted, (QList<quint32>{77}));  // one shortcut, one paste: nothing remembered now
        screen->pasteBox()->setChecked(false);
        QTRY_VERIFY(!stored().pasteIntoActiveWindow);

        // Without a way to send keys the setting is off and says so.
        keys->usable = false;
        screen = settingsScreen();
        navigation().go(app::Screen::QuickResponses);
        screen = settingsScreen();
        QVERIFY(!screen->pasteBox()->isEnabled());
        QVERIFY(!screen->pasteBox()->isChecked());
        keys->usable = true;
    }

    void startAtLogin() {
        auto* screen = settingsScreen();
        const QString entry = config.path() + "/autostart/zentaly_assistant.desktop";
        screen->startAtLoginBox()->setChecked(true);
        QVERIFY(QFile::exists(entry));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\""));
        QTRY_VERIFY(stored().startAtLogin);
        screen->startAtLoginBox()->setChecked(false);
        QVERIFY(!QFile::exists(entry));
        QTRY_VERIFY(!stored().startAtLogin);
    }

    // The Exec line of an odd path: quoted, its specials escaped twice; a line break refuses.
    void autostartEntryQuoting() {
        QCOMPARE(desktop::autostartEntry("/opt/my apps/$x\"%/zentaly").value().section("Exec=", 1).section('\n', 0, 0),
                 QString("\"/opt/my apps/\\\\$x\\\\\"%%/zentaly\""));
        QVERIFY(!desktop::autostartEntry("/opt/a\nExec=rm -rf ~").has_value());
        QVERIFY(!desktop::autostartEntry("relative/path").has_value());
    }

    // Escape (through its grab) and Backspace go back from the settings
    // screen instead of hiding the window; on other screens Escape hides.
    void escapeAndBackspaceGoBack() {
        auto* screen = settingsScreen();
        shell.platform.window->minimized = false;
        shell.platform.window->focused = true;
        desktop::onHideEvent();
        QTRY_VERIFY(shell.screen<ui::QuickResponsesScreen>() || !shell.screen<ui::SettingsScreen>());
        QVERIFY(!shell.platform.window->minimized);
        desktop::onHideEvent();
        QVERIFY(shell.platform.window->minimized);

        screen = settingsScreen();
        screen->pasteBox()->setFocus();
        QTest::keyClick(screen->pasteBox(), Qt::Key_Backspace);
        QTRY_VERIFY(!shell.screen<ui::SettingsScreen>());
    }

    // Enter presses the focused action button, as Space does.
    void enterPressesTheFocusedButton() {
        auto* screen = settingsScreen();
        QSignalSpy pressed(screen->updateCategoriesButton(), &QAbstractButton::clicked);
        QTest::keyClick(screen->updateCategoriesButton(), Qt::Key_Return);
        QTest::keyClick(screen->updateCategoriesButton(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pressed.count(), 2);
    }

    // Every control says what it is and what it does, in the operator's language.
    void controlsHaveNamesAndTips() {
        auto* screen = settingsScreen();
        QList<QWidget*> controls{screen->shortcutEdit(), screen->pasteBox(), screen->startAtLoginBox(),
                                 screen->updateCategoriesButton(), screen->checkUpdateButton(), screen->logOutButton()};
        for (QWidget* w : controls) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
        }
        // Tab goes down the screen in the order the controls are shown.
        const auto nextTabStop = [](QWidget* w) {
            QWidget* n = w->nextInFocusChain();
            // A widget that hands its focus to another (the recorder's own line) is no stop.
            while (n != w && !((n->focusPolicy() & Qt::TabFocus) && !n->focusProxy() && n->isVisibleTo(n->window()) &&
                               n->isEnabled()))
                n = n->nextInFocusChain();
            return n;
        };
        QCOMPARE(nextTabStop(screen)->objectName(), controls[0]->objectName());
        for (qsizetype i = 0; i + 1 < controls.size(); ++i)
            QCOMPARE(nextTabStop(controls[i])->objectName(), controls[i + 1]->objectName());

        const QString english = screen->pasteBox()->toolTip();
        runTask(shell.state().settings().setLanguage(QString("ru")));
        QVERIFY(screen->pasteBox()->toolTip() != english);
        QVERIFY(!screen->pasteBox()->accessibleName().isEmpty());
        runTask(shell.state().settings().setLanguage(QString("en")));
    }
};

QTEST_MAIN(TestDesktopSettings)
#include "test_desktop_settings.moc"

// The settings record and its box.

#include <QtTest>

#include "settings/settings_storage.h"
#include "support/run_task.h"

using namespace settings;
using storage::BoxValue;
using testing_support::runTask;

Q_DECLARE_METATYPE(storage::BoxValue)

namespace {

BoxValue text(const char* s) { return BoxValue::fromString(QString::fromUtf8(s)); }

BoxValue map(std::initializer_list<std::pair<BoxValue, BoxValue>> entries) { return BoxValue::fromMap(entries); }

QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.text();
    }
    return {};
}

}  // namespace

class TestSettingsStorage : public QObject {
    Q_OBJECT
private slots:
    void firstStartAndUpdate() {
        QTemporaryDir dir;
        {
            storage::BoxStore boxes;
            boxes.init(dir.path());
            SettingsStorage store(boxes);
            runTask(store.init());
            QCOMPARE(runTask(store.get()), (Settings{QStringLiteral("en"), ThemeMode::Light}));
            runTask(store.update(Settings{QStringLiteral("ru"), ThemeMode::Light}));
            runTask(store.update(Settings{QStringLiteral("pt"), ThemeMode::Dark}));
        }
        storage::BoxStore boxes;
        boxes.init(dir.path());
        SettingsStorage store(boxes);
        runTask(store.init());
        QCOMPARE(runTask(store.get()), (Settings{QStringLiteral("pt"), ThemeMode::Dark}));

        // A map of the two keys in field order, not JSON text.
        QFile file(dir.path() + QStringLiteral("/assistant_settings.box"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArray::fromHex("0b 02000000") + QByteArray::fromHex("04 06000000") + "locale" +
                                    QByteArray::fromHex("04 02000000") + "pt" + QByteArray::fromHex("04 09000000") +
                                    "themeMode" + QByteArray::fromHex("04 04000000") + "dark";
        const QByteArray bytes = file.readAll();
        const QByteArray lastFrameValue = bytes.mid(bytes.size() - 4 - expected.size(), expected.size());  // before its CRC
        QCOMPARE(lastFrameValue.toHex(' '), expected.toHex(' '));
    }

    void readingRules_data() {
        QTest::addColumn<BoxValue>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("themeMode");
        QTest::addColumn<QString>("error");
        QTest::newRow("unsupported language kept") << map({{text("locale"), text("de")}}) << "de" << "light" << "";
        QTest::newRow("empty map") << map({}) << "en" << "light" << "";
        QTest::newRow("nulls") << map({{text("locale"), BoxValue()}, {text("themeMode"), BoxValue()}}) << "en" << "light" << "";
        QTest::newRow("system theme") << map({{text("themeMode"), text("system")}}) << "en" << "system" << "";
        QTest::newRow("unknown theme") << map({{text("themeMode"), text("blue")}}) << "" << ""
                                       << "Settings.themeMode: unknown theme mode \"blue\"";
        QTest::newRow("locale not text") << map({{text("locale"), BoxValue::fromInt(3)}}) << "" << ""
                                         << "Settings.locale: expected string, got number";
        QTest::newRow("not a map") << text("{\"locale\":\"pt\"}") << "" << ""
                                   << "The stored settings cannot be read: expected map, got string";
        QTest::newRow("key not text") << map({{BoxValue::fromInt(1), text("x")}}) << "" << ""
                                      << "The stored settings cannot be read: expected string, got int";
    }
    void readingRules() {
        QFETCH(BoxValue, stored);
        QFETCH(QString, locale);
        QFETCH(QString, themeMode);
        QFETCH(QString, error);
        QTemporaryDir dir;
        storage::BoxStore boxes;
        boxes.init(dir.path());
        runTask(runTask(boxes.openBox(QStringLiteral("assistant_settings")))->put(QStringLiteral("assistant_settings"), stored));
        SettingsStorage store(boxes);
        runTask(store.init());
        if (!error.isEmpty()) {
            QCOMPARE(failureOf([&] { runTask(store.get()); }), error);
            return;
        }
        const Settings s = runTask(store.get());
        QCOMPARE(s.locale, locale);
        QCOMPARE(s.themeMode.toString(), themeMode);
    }

    // The desktop settings read as their defaults when absent (records of older
    // versions), are kept when set, and are left out of the stored map while
    // they hold their defaults, so that map stays the two keys.
    void desktopSettings() {
        QTemporaryDir dir;
        Settings chosen;
        chosen.showShortcut = QStringLiteral("Ctrl+Alt+K");
        chosen.pasteIntoActiveWindow = true;
        chosen.startAtLogin = true;
        {
            storage::BoxStore boxes;
            boxes.init(dir.path());
            SettingsStorage store(boxes);
            runTask(store.init());
            runTask(store.update(chosen));
            QCOMPARE(runTask(store.get()), chosen);
            runTask(store.update(Settings{}));
            const auto stored =
                runTask(boxes.openBox(QStringLiteral("assistant_settings")))->get(QStringLiteral("assistant_settings"));
            QVERIFY(stored);
            QCOMPARE(stored->toMap().size(), 2);
        }
        storage::BoxStore boxes;
        boxes.init(dir.path());
        runTask(runTask(boxes.openBox(QStringLiteral("assistant_settings")))
                    ->put(QStringLiteral("assistant_settings"),
                          map({{text("locale"), text("ru")}, {text("pasteIntoActiveWindow"), BoxValue::fromBool(true)},
                               {text("showShortcut"), BoxValue()}})));
        SettingsStorage store(boxes);
        runTask(store.init());
        const Settings s = runTask(store.get());
        QCOMPARE(s.locale, QStringLiteral("ru"));
        QVERIFY(s.pasteIntoActiveWindow);
        QCOMPARE(s.showShortcut, QStringLiteral("Shift+Space"));
        QVERIFY(!s.startAtLogin);
    }

    void printedForm() {
        QCOMPARE(core::toString(Settings{}),
                 QStringLiteral("Settings(locale: en, themeMode: light, showShortcut: Shift+Space, "
                                "pasteIntoActiveWindow: false, startAtLogin: false)"));
    }

    void usedBeforeInit() {
        SettingsStorage store;
        QVERIFY(failureOf([&] { runTask(store.get()); }).contains(QStringLiteral("before their box was opened")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStorage)
#include "test_settings_storage.moc"

// assistant_boxtool on real box files: what it prints, its exit codes, and
// that it leaves the file as it was.

#include <QProcess>
#include <QtTest>

#include "box_test_support.h"
#include "settings/settings_storage.h"

using namespace storage;
using box_testing::Fixture;
using box_testing::readFile;
using box_testing::writeFile;
using testing_support::runTask;

namespace {

struct Result {
    int exitCode = -1;
    QStringList out;
    QString err;
};

Result boxtool(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("ASSISTANT_BIN_DIR") + QStringLiteral("/assistant_boxtool"), args);
    if (!p.waitForFinished(30000)) return {};
    Result r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

class TestBoxtool : public QObject {
    Q_OBJECT
private slots:
    void dumpDecodesRecords() {
        Fixture f;
        auto tokens = f.open(QStringLiteral("assistant_auth_box"));
        runTask(tokens->add(BoxValue::record(1, auth::AuthResponseData{7, QString(), std::nullopt, QString(),
                                                                       QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), true})));
        qr::QuickResponseDetailedData response;
        response.id = 5;
        response.name = QStringLiteral("Hi");
        response.parent = qr::Parent{2, QStringLiteral("Sec")};
        auto responses = f.open(QStringLiteral("assistant_quick_response_box"));
        runTask(responses->put(BoxKey(7), qr::toBoxValue(QList{response})));
        runTask(responses->put(BoxKey(0), qr::toBoxValue(QList<qr::QuickResponseDetailedData>{})));
        settings::SettingsStorage settingsStore(*f.store);
        runTask(settingsStore.init());
        runTask(settingsStore.update(settings::Settings{QStringLiteral("pt"), settings::ThemeMode::Dark}));

        Result r = boxtool({QStringLiteral("dump"), f.path(QStringLiteral("assistant_auth_box.box"))});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringList{QStringLiteral(
                            R"({"key":0,"value":{"$type":"AuthResponseData","accessToken":"","accessTokenEndTime":null,)"
                            R"("cabinetUserId":7,"cabinetUserIsAdmin":true,"refreshToken":"","refreshTokenEndTime":"1970-01-01T00:00:00.000Z"}})")});

        r = boxtool({QStringLiteral("dump"), f.path(QStringLiteral("assistant_quick_response_box.box"))});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.size(), 2);
        QCOMPARE(r.out[0], QStringLiteral(R"({"key":0,"value":[]})"));
        QVERIFY2(r.out[1].startsWith(QStringLiteral(R"({"key":7,"value":[{"$type":"QuickResponseDetailedData","children":null,)")),
                 qPrintable(r.out[1]));
        QVERIFY(r.out[1].contains(QStringLiteral(R"("parent":{"$type":"Parent","id":2,"name":"Sec"})")));

        r = boxtool({QStringLiteral("dump"), f.path(QStringLiteral("assistant_settings.box"))});
        QCOMPARE(r.out, QStringList{QStringLiteral(R"({"key":"assistant_settings","value":{"locale":"pt","themeMode":"dark"}})")});
    }

    void checkReportsWithoutChanging() {
        Fixture f;
        auto box = f.open(QStringLiteral("b"));
        for (int i = 0; i < 3; ++i) runTask(box->put(BoxKey(1), BoxValue::fromInt(i)));
        runTask(box->put(QStringLiteral("t"), BoxValue::fromBool(true)));
        runTask(box->remove(QStringLiteral("t")));
        const QString path = f.path(QStringLiteral("b.box"));
        const QByteArray whole = readFile(path);

        Result r = boxtool({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.mid(1), (QStringList{QStringLiteral("bytes: %1").arg(whole.size()), QStringLiteral("frames: 5 (deletions: 1)"),
                                            QStringLiteral("live keys: 1"), QStringLiteral("stale frames: 3"),
                                            QStringLiteral("tail: intact")}));

        // A torn last write: reported, not repaired.
        const QByteArray torn = whole + QByteArray("\x20\x00\x00\x00\x00", 5);
        writeFile(path, torn);
        r = boxtool({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out.last(), QStringLiteral("tail: damaged at byte %1 of %2: a frame of 32 bytes with 5 bytes left "
                                              "(the next open cuts it off there)")
                                   .arg(whole.size())
                                   .arg(torn.size()));
        r = boxtool({QStringLiteral("dump"), path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringList{QStringLiteral(R"({"key":1,"value":2})")});
        QVERIFY(r.err.contains(QStringLiteral("damaged at byte")));
        QCOMPARE(readFile(path), torn);
        QVERIFY(QFile::exists(f.path(QStringLiteral("b.lock"))));  // still the open box's, untouched
    }

    void exitCodes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << 2 << "usage:";
        QTest::newRow("unknown command") << QStringList{"repair", "x.box"} << 2 << "usage:";
        QTest::newRow("missing file") << QStringList{"dump", "/nonexistent/x.box"} << 3 << "cannot read /nonexistent/x.box";
        QTest::newRow("a directory") << QStringList{"check", "/"} << 3 << "cannot read /";
        QTest::newRow("damaged frame") << QStringList{"check", "DAMAGED"} << 4 << "damaged frame at offset 0: unknown key type 9";
    }
    void exitCodes() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString damaged = dir.path() + QStringLiteral("/d.box");
        writeFile(damaged, box_testing::handFrame(QByteArray("\x09\x00", 2)));
        args.replaceInStrings(QStringLiteral("DAMAGED"), damaged);
        const Result r = boxtool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBoxtool)
#include "test_boxtool.moc"

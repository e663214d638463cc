// One instance per user: the rendezvous folder, and real processes started
// together many times over, through this same binary in probe mode.

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "host/single_instance.h"

using host::SingleInstance;

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Probe mode: claims like the program does, prints the outcome; the first
// listens after `delay` ms, prints "show" for each request, and ends when its
// standard input closes.
int runProbe(const QString& dataDir, int delay) {
    SingleInstance instance(dataDir);
    switch (instance.claim(std::chrono::seconds(15))) {
    case SingleInstance::Claim::Raised:
        std::puts("raised");
        return 0;
    case SingleInstance::Claim::Unanswered:
        std::printf("unanswered %s\n", qPrintable(instance.error()));
        return 3;
    case SingleInstance::Claim::Failed:
        std::printf("failed %s\n", qPrintable(instance.error()));
        return 4;
    case SingleInstance::Claim::First:
        break;
    }
    std::puts("first");
    std::fflush(stdout);
    QThread::msleep(ulong(delay));
    if (!instance.listen([] {
            std::puts("show");
            std::fflush(stdout);
        })) {
        std::printf("listen failed %s\n", qPrintable(instance.error()));
        return 5;
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char c;
        if (::read(0, &c, 1) <= 0) QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// Sets or unsets environment variables for the lifetime of the object.
struct Env {
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
    void set(const char* name, const std::optional<QByteArray>& value) {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~Env() {
        for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
};

QStringList linesOf(QProcess& p) {
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    // Where the lock and socket live: the runtime folder only when it is
    // private to this user, else a user-only folder in the cache folder.
    void rendezvousDirectory_data() {
        QTest::addColumn<QString>("runtime");  // "private", "open", "relative", "link", "" (unset)
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << "private" << true;
        QTest::newRow("runtime folder others can use") << "open" << false;
        QTest::newRow("relative runtime path") << "relative" << false;
        QTest::newRow("runtime folder through a link") << "link" << false;
        QTest::newRow("no runtime folder") << "" << false;
    }
    void rendezvousDirectory() {
        QFETCH(QString, runtime);
        QFETCH(bool, usesRuntime);
        QTemporaryDir root;
        const QString run = root.path() + "/run", cache = root.path() + "/cache";
        QVERIFY(QDir().mkpath(run));
        QVERIFY(::chmod(QFile::encodeName(run).constData(), runtime == "open" ? 0777 : 0700) == 0);
        QVERIFY(QFile::link(run, root.path() + "/run-link"));
        Env env;
        env.set("XDG_CACHE_HOME", QFile::encodeName(cache));
        if (runtime.isEmpty())
            env.set("XDG_RUNTIME_DIR", std::nullopt);
        else if (runtime == "relative")
            env.set("XDG_RUNTIME_DIR", QByteArray("run"));
        else if (runtime == "link")
            env.set("XDG_RUNTIME_DIR", QFile::encodeName(root.path() + "/run-link/"));
        else
            env.set("XDG_RUNTIME_DIR", QFile::encodeName(run + "/"));

        QString error;
        const QString dir = SingleInstance::rendezvousDirectory(&error);
        QCOMPARE(dir, usesRuntime ? run : cache + "/zentaly_assistant");
        QCOMPARE(modeOf(dir), 0700);
        QCOMPARE(modeOf(run), runtime == "open" ? 0777 : 0700);  // not ours to change

        // Both files of an instance go there, the lock user-only.
        SingleInstance instance("/data");
        QCOMPARE(QFileInfo(instance.socketPath()).path(), dir);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QCOMPARE(modeOf(instance.lockPath()), 0600);
    }

    // Our own fallback folder: tightened when found open, refused when it is
    // someone else's or a link (a name taken first by another user).
    void fallbackFolderTakenOrOpen() {
        QTemporaryDir root;
        Env env;
        env.set("XDG_RUNTIME_DIR", std::nullopt);
        env.set("XDG_CACHE_HOME", QFile::encodeName(root.path()));
        const QString own = root.path() + "/zentaly_assistant";
        QVERIFY(QDir().mkdir(own));
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        QCOMPARE(SingleInstance::rendezvousDirectory(nullptr), own);
        QCOMPARE(modeOf(own), 0700);

        QVERIFY(QDir(own).removeRecursively());
        QVERIFY(QFile::link(root.path(), own));
        QString error;
        QCOMPARE(SingleInstance::rendezvousDirectory(&error), QString());
        QVERIFY(!error.isEmpty());
        QCOMPARE(SingleInstance(QStringLiteral("/data")).claim(), SingleInstance::Claim::Failed);

        if (::geteuid() != 0) QSKIP("handing a folder to another user needs root");
        QVERIFY(QFile::remove(own));
        QVERIFY(QDir().mkdir(own));
        QVERIFY(::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0);
        QCOMPARE(SingleInstance::rendezvousDirectory(&error), QString());
    }

    // Two starts at the same moment, twenty times: one stays, the other has
    // raised it and ended. The first listens after a random delay, so the
    // second also arrives between the lock and the listening; every other
    // round the first is killed, leaving its socket behind for the next round.
    void concurrentStartsLeaveOne() {
        QTemporaryDir runtime;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        const QString data = runtime.path() + "/data";
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            QProcess a, b;
            for (QProcess* p : {&a, &b}) {
                p->setProcessEnvironment(env);
                p->start(QCoreApplication::applicationFilePath(),
                         {"--probe", data, QString::number(random->bounded(300))});
            }
            QVERIFY(a.waitForStarted() && b.waitForStarted());
            // The second ends once the first has shown itself.
            QProcess* first = nullptr;
            QProcess* second = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20000);
            second = a.state() == QProcess::NotRunning ? &a : &b;
            first = second == &a ? &b : &a;
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(linesOf(*second), QStringList{"raised"});
            QStringList seen;
            QTRY_VERIFY_WITH_TIMEOUT((seen += linesOf(*first)).contains("show"), 5000);
            QCOMPARE(seen, QStringList({"first", "show"}));
            QCOMPARE(first->state(), QProcess::Running);

            if (round % 2) {
                ::kill(pid_t(first->processId()), SIGKILL);
            } else {
                first->closeWriteChannel();
            }
            QVERIFY(first->waitForFinished(10000));
        }
    }

    // What another user may have put at the fixed /tmp name of older
    // versions (a socket that answers anything, or a plain file) decides nothing.
    void squattedOldNameDoesNotStopTheStart() {
        QTemporaryDir runtime;
        Env env;
        env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString data = QStringLiteral("/squatted/data");
        const QByteArray scope = qgetenv("DISPLAY") + '\n' + data.toUtf8();
        const QString oldName = QStringLiteral("zentaly_assistant-%1-%2")
                                    .arg(::getuid())
                                    .arg(QString::fromLatin1(
                                        QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16)));
        QLocalServer squatter;
        QLocalServer::removeServer(oldName);
        QVERIFY(squatter.listen(oldName));
        QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* c = squatter.nextPendingConnection()) {
                c->write("shown\n");
                c->flush();
            }
        });

        auto penv = QProcessEnvironment::systemEnvironment();
        penv.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess p;
        p.setProcessEnvironment(penv);
        p.start(QCoreApplication::applicationFilePath(), {"--probe", data, "0"});
        QStringList seen;
        QTRY_VERIFY_WITH_TIMEOUT(!(seen += linesOf(p)).isEmpty(), 20000);
        QCOMPARE(seen.first(), QString("first"));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        squatter.close();

        // A plain file there is no obstacle either.
        QFile file(QDir::tempPath() + "/" + oldName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        SingleInstance instance(data);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        QVERIFY(instance.listen({}));
        file.remove();
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--probe") == 0)
        return runProbe(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"

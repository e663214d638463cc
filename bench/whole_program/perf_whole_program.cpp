// Whole-process figures of the real program against the sandbox, next to
// bare floors measured in the same run:
//
//  - the longest event-loop stall (the program's own probe, ASSISTANT_STALL_LOG_MS)
//    during a burst of 50 realtime edits, and during and at the end of the
//    first synchronisation;
//  - the data folder after the first synchronisation and after 200 edits;
//  - the start from the cache to the tree's first paint, against a bare Qt
//    window started to its first paint, alternating (Qt's own painting log
//    tells when each painted);
//  - the first synchronisation against a bare client making the same requests;
//  - memory when idle.
//
// Runs under an X server and a private keyring (./dev bench provides both).
// Signs in through the real form with xdotool, as an operator would.
//
//   perf_whole_program [--bin DIR] [--sizes 10000,50000] [--starts N] [--json FILE] [--micro]
//
// --starts is the number of alternating cold starts per size (default 9: the
// median of three moved by 20 ms from one run to the next on two cores).
//
// --bin names the folder of zentaly_assistant and libApp.so (default: this
// program's folder); the sandbox and the bare programs always come from this
// program's folder. --micro also runs every bench_* of --bin and puts their
// figures into the same table.

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

QElapsedTimer& clock_() {
    static QElapsedTimer c;
    return c;
}
double now() { return double(clock_().nsecsElapsed()) / 1e6; }

void say(const QString& text) {
    std::fprintf(stderr, "perf: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Runs the event loop until `done` holds; false after `timeoutMs`.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

qint64 folderBytes(const QString& path) {
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

double rssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// User plus system time of a running process, in milliseconds.
double cpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = f.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class Sandbox {
public:
    explicit Sandbox(const QString& bin, int responses) {
        process_.start(bin + QStringLiteral("/assistant_sandbox"),
                       {"--http-port", "0", "--ws-port", "0", "--dataset", QStringLiteral("large:%1").arg(responses)});
        if (!process_.waitForStarted(10000)) throw std::runtime_error("the sandbox did not start");
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000)) throw std::runtime_error("the sandbox is not ready");
        info = QJsonDocument::fromJson(process_.readLine()).object();
        if (!info.value("ready").toBool()) throw std::runtime_error("the sandbox's ready line is unreadable");
    }
    ~Sandbox() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    QString api() const { return info.value("apiBaseUrl").toString(); }

    QJsonObject admin(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
        QNetworkRequest request(QUrl(info.value("adminBaseUrl").toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network_.sendCustomRequest(
            request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(
                ("admin " + method + " " + path.toUtf8() + ": " + reply->errorString().toUtf8()).toStdString());
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // When the sandbox answered the latest request for a single response in full,
    // looking back from request `seq` (its own clock, ms since the epoch), or -1.
    qint64 lastDetailAnsweredAt(qint64 seq) {
        const QJsonArray requests =
            admin("GET", QStringLiteral("requests?since=%1&path=/api/v1/quickResponseLists/*/quickResponses/*")
                             .arg(seq - 100))
                .value("requests")
                .toArray();
        return requests.isEmpty() ? -1 : requests.last().toObject().value("time").toInteger();
    }
    qint64 requestSeq() {
        // Asked for none of the log, so that the answer costs the sandbox next to nothing.
        return admin("GET", QStringLiteral("requests?since=%1&path=/none").arg(std::numeric_limits<qint64>::max()))
            .value("lastSeq")
            .toInteger();
    }

    QJsonObject info;

private:
    QProcess process_;
    QNetworkAccessManager network_;
};

struct Stall {
    double at;  // when the harness read it
    int ms;
};

// The program (or the bare window) as a process whose probe lines and paint
// log are read as they come.
class Watched {
public:
    Watched(const QString& program, QProcessEnvironment env) {
        // A program whose probe writes the stall file is read from there (exact times), others from their log.
        env.insert("ASSISTANT_STALL_LOG_FILE", stallDir_.filePath("stalls"));
        // A runtime folder of its own: the single-instance lock lives there, and others may run the program too.
        const QString runtime = stallDir_.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        process_.setProcessEnvironment(env);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readOut(); });
        QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { readErr(); });
        QObject::connect(&fileTimer_, &QTimer::timeout, [this] { readFile(); });
        fileTimer_.start(10);
        startedAt = now();
        process_.start(program, {});
        if (!process_.waitForStarted(10000)) throw std::runtime_error("could not start " + program.toStdString());
    }
    ~Watched() { stop(); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // For conditions waited on: a program that ended will not bring them about.
    void mustRun() {
        if (running()) return;
        readOut();
        readErr();
        throw std::runtime_error(QStringLiteral("%1 ended (%2 %3): %4 | %5")
                                     .arg(QFileInfo(process_.program()).fileName())
                                     .arg(process_.exitStatus() == QProcess::CrashExit ? "crashed, signal" : "exit")
                                     .arg(process_.exitCode())
                                     .arg(QString::fromUtf8(lastOut_.right(400)))
                                     .arg(QString::fromUtf8(lastErr_.right(400)))
                                     .toStdString());
    }

    const QList<Stall>& stalls() const { return filed_.isEmpty() ? logged_ : filed_; }
    bool filed() const { return !filed_.isEmpty(); }

    // The longest stall in [from, to).
    int longest(double from, double to = 1e300) const {
        int m = 0;
        for (const Stall& s : stalls())
            if (s.at >= from && s.at < to) m = std::max(m, s.ms);
        return m;
    }
    // Waits until no stall of `ms` or more has been read for `quietMs`, and the
    // process used little CPU meanwhile: a loop stuck in one long turn says
    // nothing until it ends, so silence alone is not quiet.
    bool waitQuiet(int quietMs, int ms = 5, int timeoutMs = 300000) {
        QList<QPair<double, double>> samples;  // (time, CPU ms)
        return waitFor(
            [&] {
                mustRun();
                const double t = now();
                samples.append({t, cpuMs(pid())});
                while (samples.size() > 1 && samples.at(1).first <= t - quietMs) samples.removeFirst();
                const bool covered = samples.first().first <= t - quietMs;
                const double cpu = samples.last().second - samples.first().second;
                return covered && cpu <= 0.1 * quietMs && t - lastBusy(ms) >= quietMs;
            },
            timeoutMs);
    }
    // When the longest stall since `from` ended; `from` when there was none.
    double longestAt(double from) const {
        double at = from;
        int m = 0;
        for (const Stall& s : stalls())
            if (s.at >= from && s.ms > m) {
                m = s.ms;
                at = s.at;
            }
        return at;
    }
    double lastBusy(int ms) const {
        for (auto it = stalls().crbegin(); it != stalls().crend(); ++it)
            if (it->ms >= ms) return it->at;
        return startedAt;
    }

    double startedAt = 0;
    double firstPaint = -1;  // of the object named `paintedName`
    QString paintedName;
    QHash<QString, QRect> widgets;        // full first paints by object name, window coordinates
    QHash<QString, double> markedPaints;  // first paints the program's probe marked

private:
    void readOut() {
        static const QRegularExpression stall(QStringLiteral("stall: the event loop was busy for (\\d+) ms"));
        buffer_ += process_.readAllStandardOutput();
        int nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(nl));
            lastOut_ += buffer_.left(nl + 1);
            if (lastOut_.size() > 4000) lastOut_.remove(0, lastOut_.size() - 2000);
            buffer_.remove(0, nl + 1);
            const auto m = stall.match(line);
            if (m.hasMatch()) logged_.append({now(), m.captured(1).toInt()});
        }
    }
    void readErr() {
        static const QRegularExpression drawing(
            QStringLiteral("Drawing QRegion\\((\\d+),(\\d+) (\\d+)x(\\d+)\\) of [^(]+\\(0x[0-9a-f]+, "
                           "name=\"([^\"]+)\"\\) at QPoint\\((-?\\d+),(-?\\d+)\\)"));
        errBuffer_ += process_.readAllStandardError();
        int nl;
        while ((nl = errBuffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(errBuffer_.left(nl));
            if (!line.startsWith(QLatin1String("qt.widgets.painting"))) {
                lastErr_ += errBuffer_.left(nl + 1);
                if (lastErr_.size() > 4000) lastErr_.remove(0, lastErr_.size() - 2000);
            }
            errBuffer_.remove(0, nl + 1);
            if (!line.contains(QLatin1String("Drawing"))) continue;
            const auto m = drawing.match(line);
            if (!m.hasMatch()) continue;
            const QString name = m.captured(5);
            if (firstPaint < 0 && name == paintedName) firstPaint = now();
            if (m.captured(1) == "0" && m.captured(2) == "0" && !widgets.contains(name))
                widgets.insert(name, QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(3).toInt(),
                                           m.captured(4).toInt()));
        }
    }

    void readFile() {
        if (!stallFile_.isOpen()) {
            stallFile_.setFileName(stallDir_.filePath("stalls"));
            if (!stallFile_.open(QIODevice::ReadOnly)) return;
        }
        fileBuffer_ += stallFile_.readAll();
        int nl;
        while ((nl = fileBuffer_.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = fileBuffer_.left(nl).split(' ');
            fileBuffer_.remove(0, nl + 1);
            // Monotonic milliseconds, the clock this harness counts from.
            const double at = double(fields[0].toLongLong() - clock_().msecsSinceReference());
            if (fields.size() == 2) filed_.append({at, fields[1].toInt()});
            if (fields.size() == 3 && fields[1] == "paint") markedPaints.insert(QString::fromUtf8(fields[2]), at);
        }
    }

    QTemporaryDir stallDir_;
    QFile stallFile_;
    QTimer fileTimer_;
    QProcess process_;
    QByteArray buffer_, errBuffer_, fileBuffer_, lastOut_, lastErr_;
    QList<Stall> logged_, filed_;
};

struct Row {
    QString figure;
    double value;
    QString unit;
    QString goal;  // empty: reported only
    std::optional<bool> met;
};

class Harness {
public:
    Harness(QString appBin, QString toolBin, int starts) : appBin_(appBin), toolBin_(toolBin), starts_(starts) {}

    QList<Row> rows;

    void measure(int n) {
        say(QStringLiteral("dataset large:%1").arg(n));
        Sandbox sandbox(toolBin_, n);
        QTemporaryDir home, data;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ASSISTANT_API_BASE_URL", sandbox.api());
        env.insert("ASSISTANT_REALTIME_HOST", sandbox.info.value("realtimeHost").toString());
        env.insert("ASSISTANT_REALTIME_PORT", QString::number(sandbox.info.value("realtimePort").toInt()));
        env.insert("ASSISTANT_REALTIME_TLS", "0");
        env.insert("ASSISTANT_REALTIME_KEY", sandbox.info.value("appKey").toString());
        env.insert("ASSISTANT_CABINET_URL", sandbox.info.value("cabinetUrl").toString());
        env.insert("ASSISTANT_HELP_URL", sandbox.info.value("helpUrl").toString());
        env.insert("ASSISTANT_UPDATE_FEED_URL", sandbox.info.value("feedUrl").toString());
        env.insert("ASSISTANT_DATA_DIR", data.path());
        env.insert("ASSISTANT_STALL_LOG_MS", "1");
        env.insert("ASSISTANT_STALL_MARK_PAINT", "treeBody");
        env.insert("HOME", home.path());
        auto painting = env;
        painting.insert("QT_LOGGING_RULES", "qt.widgets.painting=true");
        const QString program = appBin_ + QStringLiteral("/zentaly_assistant");
        const QString tag = QStringLiteral(" at %1").arg(n);

        // The floor first, then the program's first synchronisation, then the floor again.
        // Two windows of requests in flight, one before and one after the program: the faster counts.
        const auto bare = [&](int inFlight) {
            QProcess client;
            client.start(toolBin_ + "/perf_bare_client",
                         {sandbox.api(), sandbox.info.value("email").toString(),
                          sandbox.info.value("password").toString(), QString::number(inFlight)});
            client.waitForFinished(600000);
            const QJsonObject out = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
            if (out.value("failures").toInt() != 0 || out.isEmpty()) throw std::runtime_error("the bare client failed");
            return out;
        };
        QJsonObject bareRun = bare(6);

        // Where the form's fields are, from the painting log of a first start.
        QHash<QString, QRect> form;
        {
            Watched probe(program, painting);
            probe.paintedName = "loginButton";
            if (!waitFor(
                    [&] {
                        probe.mustRun();
                        return probe.widgets.contains("loginButton") && probe.widgets.contains("remainBox");
                    },
                    30000))
                throw std::runtime_error("the sign-in form was not painted");
            form = probe.widgets;
        }
        say("signing in");
        Watched first(program, env);
        QString window;
        waitFor(
            [&] {
                first.mustRun();
                window = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(first.pid())})
                             .section('\n', 0, 0)
                             .trimmed();
                return !window.isEmpty();
            },
            30000);
        first.waitQuiet(500);
        const auto click = [&](const QString& name) {
            const QPoint c = form.value(name).center();
            run("xdotool",
                {"mousemove", "--window", window, QString::number(c.x()), QString::number(c.y()), "click", "1"});
        };
        click("emailField");
        run("xdotool", {"type", "--delay", "2", sandbox.info.value("email").toString()});
        click("passwordField");
        run("xdotool", {"type", "--delay", "2", sandbox.info.value("password").toString()});
        click("remainBox");
        // The sandbox serves one request at a time: watching it closely during the
        // sync would slow the very thing measured (the bare client is not watched).
        // So it is asked rarely, and only for its request counter; the time of the
        // last request comes from the sandbox's own log afterwards.
        const qint64 seqBefore = sandbox.requestSeq();
        const double cpu0 = cpuMs(first.pid());
        const double t0 = now();
        const qint64 epochAtT0 = QDateTime::currentMSecsSinceEpoch();
        click("loginButton");
        qint64 seen = seqBefore;
        if (!waitFor(
                [&] {
                    first.mustRun();
                    pause(300);
                    const qint64 s = sandbox.requestSeq();
                    const bool settled = s == seen && s - seqBefore > n;
                    seen = s;
                    return settled;
                },
                600000))
            throw std::runtime_error("the first synchronisation did not finish");
        const qint64 lastAnswered = sandbox.lastDetailAnsweredAt(seen);
        if (lastAnswered < 0) throw std::runtime_error("the sandbox's log lost the last request");
        const double lastRequest = t0 + double(lastAnswered - epochAtT0);
        first.waitQuiet(700);
        // The end: the tree shown, where the probe marks it: the operator has the lists then. Without the mark,
        // the last request answered or the end of the longest turn after it (the final build, where it runs on
        // the loop), whichever is last. What comes after the tree is shown (the cache written behind it, the
        // realtime subscription, housekeeping) is not the synchronisation; its turns still count as stalls.
        const double finalTurn = first.longestAt(lastRequest);
        const double syncEnd = first.markedPaints.contains("treeBody")
                                   ? std::max(lastRequest, first.markedPaints.value("treeBody"))
                                   : std::max(lastRequest, finalTurn);
        say(QStringLiteral("sync: last request at %1 ms, longest turn after it ended at %2, tree painted at %3 (probe: %4)")
                .arg(lastRequest - t0)
                .arg(finalTurn - t0)
                .arg(first.markedPaints.contains("treeBody") ? first.markedPaints.value("treeBody") - t0 : -1)
                .arg(first.filed() ? "file" : "log"));
        const double syncCpu = cpuMs(first.pid()) - cpu0;
        const double syncMs = syncEnd - t0;
        const QJsonObject again = bare(24);
        say(QStringLiteral("bare client: %1 ms with 6 in flight, %2 ms with 24")
                .arg(bareRun.value("wallMs").toDouble())
                .arg(again.value("wallMs").toDouble()));
        if (again.value("wallMs").toDouble() < bareRun.value("wallMs").toDouble()) bareRun = again;
        const double bareMs = bareRun.value("wallMs").toDouble();
        rows.append({"first sync: longest stall during" + tag, double(first.longest(t0, lastRequest)), "ms", "< 50",
                     first.longest(t0, lastRequest) < 50});
        rows.append({"first sync: longest stall at its end" + tag, double(first.longest(lastRequest)), "ms", "< 50",
                     first.longest(lastRequest) < 50});
        rows.append({"first sync: whole program" + tag, syncMs, "ms", "", {}});
        rows.append({"first sync: bare client (best of 2)" + tag, bareMs, "ms", "", {}});
        rows.append(
            {"first sync: throughput, program / bare" + tag, bareMs / syncMs, "x", ">= 0.8", bareMs / syncMs >= 0.8});
        rows.append({"first sync: program CPU" + tag, syncCpu, "ms", "", {}});
        rows.append({"first sync: bare client CPU" + tag, bareRun.value("cpuMs").toDouble(), "ms", "", {}});
        waitStable(data.path());
        const qint64 afterSync = folderBytes(data.path());
        rows.append({"data folder after the first sync" + tag, afterSync / 1048576.0, "MB", "", {}});
        first.stop();

        // Start from the cache, alternating with the bare window.
        say("cold starts");
        QList<double> ours, floor;
        double bareRss = -1;
        for (int i = 0; i < starts_; ++i) {
            {
                Watched w(toolBin_ + "/perf_bare_window", painting);
                w.paintedName = "bareWindow";
                if (!waitFor([&] { return w.firstPaint >= 0; }, 30000))
                    throw std::runtime_error("no paint of the bare window");
                floor.append(w.firstPaint - w.startedAt);
                if (i == starts_ - 1) {
                    pause(1000);
                    bareRss = rssMb(w.pid());
                }
            }
            {
                Watched w(program, painting);
                w.paintedName = "treeBody";
                if (!waitFor(
                        [&] {
                            w.mustRun();
                            return w.firstPaint >= 0;
                        },
                        60000))
                    throw std::runtime_error("no paint of the tree");
                ours.append(w.firstPaint - w.startedAt);
            }
            say(QStringLiteral("start %1: program %2 ms, bare window %3 ms").arg(i).arg(ours.last()).arg(floor.last()));
        }
        const double startMs = median(ours), floorMs = median(floor);
        rows.append({"cold start to the tree painted (median)" + tag, startMs, "ms", "", {}});
        rows.append({"bare window to its first paint (median)" + tag, floorMs, "ms", "", {}});
        rows.append({"cold start, program / bare window" + tag, startMs / floorMs, "x", n <= 10000 ? "<= 2" : "",
                     n <= 10000 ? std::optional<bool>(startMs / floorMs <= 2) : std::nullopt});

        // Idle, then the realtime edits.
        say("idle, then realtime edits");
        Watched idle(program, env);
        const qint64 seqAtStart = sandbox.requestSeq();
        waitFor(
            [&] {
                idle.mustRun();
                const QJsonArray sockets = sandbox.admin("GET", "websockets").value("connections").toArray();
                return !sockets.isEmpty() && !sockets.first().toObject().value("channels").toArray().isEmpty();
            },
            60000);
        // Whatever it asks the service after starting is answered before it counts as idle.
        qint64 seq = seqAtStart;
        waitFor(
            [&] {
                const qint64 s = sandbox.requestSeq();
                const bool still = s == seq;
                seq = s;
                pause(500);
                return still && idle.waitQuiet(700);
            },
            300000);
        // Idle is the operator at work in another window: the X focus leaves
        // the program (there is no window manager here to do it), then comes back.
        const QString idleWindow =
            run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(idle.pid())}).section('\n', 0, 0).trimmed();
        const QString root = run("xwininfo", {"-root"}).section("Window id: ", 1).section(' ', 0, 0);
        run("xdotool", {"windowfocus", root});
        pause(1500);
        idle.waitQuiet(700);
        const double rss = rssMb(idle.pid());
        if (!idleWindow.isEmpty()) run("xdotool", {"windowfocus", idleWindow});
        rows.append({"RSS idle" + tag, rss, "MB", "", {}});
        rows.append({"RSS idle, bare window (same run)" + tag, bareRss, "MB", "", {}});

        const QJsonArray lists = sandbox.admin("GET", "lists").value("lists").toArray();
        QList<QPair<qint64, qint64>> targets;
        for (const QJsonValue& l : lists)
            for (const QJsonValue& r : l.toObject().value("children").toArray())
                targets.append({l.toObject().value("id").toInteger(), r.toObject().value("id").toInteger()});
        int edit = 0;
        const auto burst = [&](int count) {
            for (int i = 0; i < count; ++i, ++edit) {
                const auto [list, response] = targets.at((edit * 7919) % targets.size());
                const QJsonObject answer =
                    sandbox.admin("PATCH", QStringLiteral("lists/%1/responses/%2").arg(list).arg(response),
                                  {{"name", QStringLiteral("Edited %1").arg(edit)}});
                if (answer.value("delivered").toInt() < 1) throw std::runtime_error("an edit reached no one");
            }
        };
        const double b0 = now();
        burst(50);
        idle.waitQuiet(1000);
        const int burstStall = idle.longest(b0);
        rows.append({"50 realtime edits: longest stall" + tag, double(burstStall), "ms", n <= 10000 ? "< 16" : "< 50",
                     burstStall < (n <= 10000 ? 16 : 50)});
        if (n <= 10000) {
            burst(150);
            idle.waitQuiet(1000);
            waitStable(data.path());
            const qint64 afterEdits = folderBytes(data.path());
            rows.append({"data folder after 200 realtime edits" + tag, afterEdits / 1048576.0, "MB", "", {}});
            rows.append({"data folder, after 200 edits / after the first sync" + tag,
                         double(afterEdits) / double(afterSync), "x", "< 3",
                         double(afterEdits) / double(afterSync) < 3});
        }
    }

    // Micro-benchmarks of `bin`, through Google Benchmark's JSON output.
    void micro(const QString& bin) {
        const QStringList benches = QDir(bin).entryList({"bench_*"}, QDir::Files | QDir::Executable, QDir::Name);
        for (const QString& name : benches) {
            say("running " + name);
            QProcess p;
            p.setProcessChannelMode(QProcess::SeparateChannels);
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("ASSISTANT_BIN_DIR", toolBin_);
            // The benchmark's own build of the module, not the one its run path names.
            env.insert("LD_LIBRARY_PATH", bin);
            p.setProcessEnvironment(env);
            p.start(bin + "/" + name, {"--benchmark_format=json"});
            p.waitForFinished(-1);
            const QJsonArray results =
                QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("benchmarks").toArray();
            if (results.isEmpty()) {
                rows.append({name + ": no figures (exit " + QString::number(p.exitCode()) + ")", 0, "", "", false});
                continue;
            }
            static const QStringList known{"name",
                                           "family_index",
                                           "per_family_instance_index",
                                           "run_name",
                                           "run_type",
                                           "repetitions",
                                           "repetition_index",
                                           "threads",
                                           "iterations",
                                           "real_time",
                                           "cpu_time",
                                           "time_unit",
                                           "label",
                                           "error_occurred",
                                           "error_message",
                                           "aggregate_name",
                                           "aggregate_unit"};
            for (const QJsonValue& v : results) {
                const QJsonObject b = v.toObject();
                const QString label = b.value("label").toString();
                // "[what; ]goal: …": the goal, after what else the label says (part of the name).
                const qsizetype g = label.indexOf("goal: ");
                const QString said = QString(g >= 0 ? label.left(g) : label).remove(QRegularExpression("[; ]+$"));
                const QString bname = b.value("name").toString() + (said.isEmpty() ? "" : " [" + said + "]");
                if (b.value("error_occurred").toBool()) {
                    rows.append({bname + ": " + b.value("error_message").toString(), 0, "", "", false});
                    continue;
                }
                // "goal: floor_over_open >= 0.8" is about a counter; "goal: < 16" about the time.
                const QString goal = g >= 0 ? label.mid(g + 6).trimmed() : QString();
                static const QRegularExpression rule(QStringLiteral("^(\\w*) *(>=|<=|<|>) *([0-9.]+)"));
                const auto m = rule.match(goal);
                const auto check = [&](double x) -> std::optional<bool> {
                    if (!m.hasMatch()) return std::nullopt;
                    const double limit = m.captured(3).toDouble();
                    const QString op = m.captured(2);
                    return op == ">=" ? x >= limit : op == "<=" ? x <= limit : op == "<" ? x < limit : x > limit;
                };
                const bool onTime = m.hasMatch() && m.captured(1).isEmpty();
                const double time = b.value("real_time").toDouble();
                rows.append({bname, time, b.value("time_unit").toString(), onTime ? goal : QString(),
                             onTime ? check(time) : std::nullopt});
                for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
                    if (known.contains(it.key())) continue;
                    const bool mine = m.hasMatch() && m.captured(1) == it.key();
                    rows.append({"  " + bname + " " + it.key(), it.value().toDouble(), "",
                                 mine ? m.captured(2) + " " + m.captured(3) : QString(),
                                 mine ? check(it.value().toDouble()) : std::nullopt});
                }
            }
        }
    }

private:
    static double median(QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0 : v.at(v.size() / 2);
    }
    // Until the folder's size has not changed for a second.
    static void waitStable(const QString& path) {
        qint64 last = -1;
        waitFor(
            [&] {
                const qint64 s = folderBytes(path);
                const bool same = s == last;
                last = s;
                pause(1000);
                return same;
            },
            120000);
    }

    QString appBin_, toolBin_;
    int starts_;
};

void printTable(const QList<Row>& rows) {
    int width = 40;
    for (const Row& r : rows) width = std::max(width, int(r.figure.size()));
    // Padded as text, not bytes: names may hold Cyrillic.
    const auto line = [&](const QString& figure, const QString& value, const QString& unit, const QString& goal,
                          const QString& met) {
        const QString text = figure.leftJustified(width) + ' ' + value.rightJustified(16) + ' ' + unit.leftJustified(6) +
                             ' ' + goal.leftJustified(10) + ' ' + met;
        std::printf("%s\n", qPrintable(text));
    };
    line("figure", "value", "unit", "goal", "met");
    for (const Row& r : rows)
        line(r.figure, QString::number(r.value, 'f', 3), r.unit, r.goal, r.met ? (*r.met ? "yes" : "NO") : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    clock_().start();
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const int i = int(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString toolBin = QCoreApplication::applicationDirPath();
    const QString appBin = QFileInfo(option("--bin", toolBin)).absoluteFilePath();
    Harness harness(appBin, toolBin, option("--starts", "9").toInt());
    int status = 0;
    try {
        if (args.contains("--micro")) harness.micro(appBin);
        const QStringList sizes = option("--sizes", "10000,50000").split(',', Qt::SkipEmptyParts);
        for (const QString& s : sizes) harness.measure(s.toInt());
    } catch (const std::exception& e) {
        say(QStringLiteral("stopped: %1").arg(e.what()));
        // The whole message went to stderr; the table keeps one short line.
        const QString first = QString::fromUtf8(e.what()).section('\n', 0, 0);
        harness.rows.append({QStringLiteral("stopped: %1").arg(first.left(100)), 0, "", "", false});
        status = 1;
    }
    printTable(harness.rows);
    const QString json = option("--json", {});
    if (!json.isEmpty()) {
        QJsonArray out;
        for (const Row& r : harness.rows)
            out.append(QJsonObject{{"figure", r.figure},
                                   {"value", r.value},
                                   {"unit", r.unit},
                                   {"goal", r.goal},
                                   {"met", r.met ? QJsonValue(*r.met) : QJsonValue()}});
        QFile f(json);
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(out).toJson());
    }
    return status;
}

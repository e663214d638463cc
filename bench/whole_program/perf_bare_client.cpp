// The floor for the first synchronisation: the same requests the program
// makes (a token, the lists, each list's responses, every response in full)
// through one network manager, every body decoded. Requests wait in one queue
// and at most IN_FLIGHT (default 6: one for each connection the network
// manager keeps per host) are out at a time; a manager handed tens of
// thousands at once spends its time on its own queue. Prints one JSON line:
// requests, wall and CPU milliseconds.
//
//   perf_bare_client API_BASE_URL EMAIL PASSWORD [IN_FLIGHT]

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <deque>
#include <functional>

namespace {

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: perf_bare_client API_BASE_URL EMAIL PASSWORD [IN_FLIGHT]\n");
        return 2;
    }
    const int maxInFlight = argc == 5 ? std::max(1, std::atoi(argv[4])) : 6;
    const QString base = QString::fromUtf8(argv[1]);
    QNetworkAccessManager network;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    QByteArray token;
    int requests = 0, failures = 0, pending = 0, inFlight = 0;
    using Then = std::function<void(const QJsonValue&)>;
    std::deque<std::pair<QString, Then>> queue;

    const auto finish = [&] {
        const QJsonObject out{{"requests", requests},
                              {"failures", failures},
                              {"wallMs", double(clock.nsecsElapsed()) / 1e6},
                              {"cpuMs", cpuMs() - cpuStart}};
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QCoreApplication::exit(failures ? 1 : 0);
    };
    std::function<void()> pump;
    const auto get = [&](const QString& path, Then then) {
        ++pending;
        queue.emplace_back(path, std::move(then));
        pump();
    };
    pump = [&] {
        while (inFlight < maxInFlight && !queue.empty()) {
            auto [path, then] = std::move(queue.front());
            queue.pop_front();
            QNetworkRequest request(QUrl(base + path));
            request.setRawHeader("Content-Type", "application/json");
            request.setRawHeader("Authorization", token);
            QNetworkReply* reply = network.get(request);
            ++requests;
            ++inFlight;
            QObject::connect(reply, &QNetworkReply::finished, [&, reply, then] {
                reply->deleteLater();
                --inFlight;
                if (reply->error() != QNetworkReply::NoError) ++failures;
                then(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")));
                if (--pending == 0)
                    finish();
                else
                    pump();
            });
        }
    };

    QNetworkRequest login(QUrl(base + QStringLiteral("v1/tokens")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject credentials{
        {"email", QString::fromUtf8(argv[2])}, {"password", QString::fromUtf8(argv[3])}, {"appId", "webchat"}};
    QNetworkReply* reply = network.post(login, QJsonDocument(credentials).toJson(QJsonDocument::Compact));
    ++requests;
    QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
        reply->deleteLater();
        token = QJsonDocument::fromJson(reply->readAll())
                    .object()
                    .value(QStringLiteral("data"))
                    .toObject()
                    .value(QStringLiteral("accessToken"))
                    .toString()
                    .toUtf8();
        if (token.isEmpty()) {
            ++failures;
            finish();
            return;
        }
        get(QStringLiteral("v1/quickResponseLists"), [&](const QJsonValue& lists) {
            for (const QJsonValue& l : lists.toArray()) {
                const QString listPath =
                    QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(l.toObject().value("id").toInteger());
                get(listPath, [&, listPath](const QJsonValue& responses) {
                    for (const QJsonValue& r : responses.toArray())
                        get(listPath + QStringLiteral("/%1").arg(r.toObject().value("id").toInteger()),
                            [](const QJsonValue&) {});
                });
            }
        });
    });
    return app.exec();
}

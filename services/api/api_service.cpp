#include "services/api/api_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>
#include <chrono>

#include "app/interfaces/auth.h"
#include "app/locator.h"
#include "app/log.h"
#include "app/service_config.h"
#include "core/worker_priority.h"

namespace api {

namespace {

// An answer this long (a list's responses) is parsed on a worker: at team
// scale it is hundreds of records, milliseconds of the window's thread.
constexpr qsizetype kParseOnWorkerBytes = 32 * 1024;

QJsonValue bodyForError(const QByteArray& bytes) {
    if (auto v = parseJson(bytes)) return *v;
    return QString::fromUtf8(bytes.left(4096));
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
};

// Every reply's deadline and transfer time-out on one timer that runs while
// any is out, checked once a second: a timer of its own for each of tens of
// thousands of requests (Qt's transfer time-out makes one per reply) cost the
// window's thread more than limits of tens of seconds are worth. A reply past
// its deadline, or with no bytes moving for its time-out, is aborted; its end
// then reads as "no answer in time".
class Deadlines {
public:
    using Clock = std::chrono::steady_clock;
    static Deadlines& instance() {
        static Deadlines* deadlines = new Deadlines;  // never destroyed: requests may end as the program does
        return *deadlines;
    }
    // A negative deadline or a time-out of zero or less is none.
    void watch(QNetworkReply* reply, std::chrono::milliseconds deadline, std::chrono::milliseconds idle) {
        if (deadline.count() < 0 && idle.count() <= 0) return;
        const auto now = Clock::now();
        watched_.insert(reply, Limits{deadline.count() < 0 ? Clock::time_point::max() : now + deadline, idle, now});
        if (!timer_.isActive()) timer_.start();
    }
    // Bytes moved: the transfer time-out starts again.
    void moved(QNetworkReply* reply) {
        const auto it = watched_.find(reply);
        if (it != watched_.end()) it->lastMoved = Clock::now();
    }
    // Whether the reply was aborted for one of its limits.
    bool forget(QNetworkReply* reply) {
        watched_.remove(reply);
        if (watched_.isEmpty()) timer_.stop();
        return overdue_.remove(reply);
    }

private:
    struct Limits {
        Clock::time_point due;
        std::chrono::milliseconds idle;
        Clock::time_point lastMoved;
    };
    Deadlines() {
        timer_.setInterval(std::chrono::seconds(1));
        QObject::connect(&timer_, &QTimer::timeout, [this] { abortOverdue(); });
    }
    void abortOverdue() {
        const auto now = Clock::now();
        QList<QNetworkReply*> overdue;
        for (auto it = watched_.cbegin(); it != watched_.cend(); ++it) {
            const Limits& l = it.value();
            if (now >= l.due || (l.idle.count() > 0 && now - l.lastMoved >= l.idle)) overdue.push_back(it.key());
        }
        // Aborting finishes the reply, whose request then forgets it.
        for (QNetworkReply* reply : overdue) {
            watched_.remove(reply);
            overdue_.insert(reply);
            reply->abort();
        }
        if (watched_.isEmpty()) timer_.stop();
    }
    QTimer timer_;
    QHash<QNetworkReply*, Limits> watched_;
    QSet<QNetworkReply*> overdue_;  // aborted, until their requests learn it
};

}  // namespace

std::optional<QJsonValue> parseJson(const QByteArray& bytes) {
    QJsonParseError error;
    // Nearly every answer is an object: read as it stands, without a copy.
    if (bytes.trimmed().startsWith('{')) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
        return doc.object();
    }
    // Wrapped in an array so that a scalar body reads too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

core::DecodeError notJsonError(const QString& path) {
    return core::DecodeError(QStringLiteral("the answer to %1 is not JSON").arg(path));
}

ApiService::ApiService(QString baseUrl)
    : baseUrl_(baseUrl.isEmpty() ? app::ServiceConfig::current().apiBaseUrl : std::move(baseUrl)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

ApiService::~ApiService() = default;

QCoro::Task<QJsonValue> ApiService::send(QByteArray method, QString path, QList<QPair<QByteArray, QByteArray>> headers,
                                         std::optional<QByteArray> body, std::chrono::milliseconds transferTimeout,
                                         std::chrono::milliseconds deadline) {
    JsonBody answer = co_await sendForText(std::move(method), std::move(path), std::move(headers), std::move(body),
                                           transferTimeout, deadline);
    co_return std::move(answer.value);
}

QCoro::Task<JsonBody> ApiService::sendForText(QByteArray method, QString path,
                                              QList<QPair<QByteArray, QByteArray>> headers,
                                              std::optional<QByteArray> body,
                                              std::chrono::milliseconds transferTimeout,
                                              std::chrono::milliseconds deadline, BodyReading reading) {
    const bool tokenOperation = AuthorizationInterceptor::isTokenOperation(path);
    for (int attempt = 1;; ++attempt) {
        core::RequestOptions options{method, baseUrl_, path, headers};
        options.headers.prepend({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        if (!interceptor_.onRequest(options))
            throw core::TransportError(options, std::nullopt, QStringLiteral("not sent: nobody is signed in"));

        std::exception_ptr failure;
        int status = 0;
        try {
            co_return co_await exchange(options, body, transferTimeout, deadline, reading);
        } catch (const core::TransportError& e) {
            failure = std::current_exception();
            status = e.status();
        }
        // One renewal and one more try; a second refusal is the answer.
        if (status != 401 || tokenOperation || attempt > 1) std::rethrow_exception(failure);
        QString carried;
        for (const auto& [name, value] : options.headers)
            if (name == "Authorization") carried = QString::fromUtf8(value);
        const auto repository = app::locator().get<app::IAuthorizationRepository>();
        if (!co_await repository->renewAfterRejection(carried)) std::rethrow_exception(failure);
    }
}

QCoro::Task<JsonBody> ApiService::exchange(core::RequestOptions options, std::optional<QByteArray> body,
                                           std::chrono::milliseconds transferTimeout,
                                           std::chrono::milliseconds deadline, BodyReading bodyReading) {
    QNetworkRequest request{QUrl(options.fullUrl())};
    for (const auto& [name, value] : options.headers)
        if (!value.isNull()) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);

    const QByteArray payload = body.value_or(QByteArray());
    // A plain GET takes the network's shortest way; it is most of what is sent.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? network_->sendCustomRequest(request, options.method, payload)
        : options.method == "GET" ? network_->get(request)
                                  : network_->sendCustomRequest(request, options.method));

    // The body is taken as it arrives, so that an oversized one is stopped
    // early: by its announced length, or once more than the limit came.
    struct Reading {
        QByteArray bytes;
        bool tooLarge = false;
    };
    auto reading = std::make_shared<Reading>();
    QNetworkReply* raw = reply.get();
    const auto stopWhenTooLarge = [raw, reading] {
        if (reading->tooLarge) return;
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > kMaxReplyBytes) ||
            reading->bytes.size() + raw->bytesAvailable() > kMaxReplyBytes) {
            reading->tooLarge = true;
            reading->bytes.clear();
            raw->abort();
        }
    };
    // The first bytes of the body come after the headers: the announced length is checked then.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, reading, stopWhenTooLarge] {
        Deadlines::instance().moved(raw);
        stopWhenTooLarge();
        if (!reading->tooLarge) reading->bytes += raw->readAll();
    });
    if (body) QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [raw] { Deadlines::instance().moved(raw); });

    Deadlines::instance().watch(raw, deadline, transferTimeout);
    bool overdue = false;
    {
        // Also when the request is dropped while it waits.
        const auto unwatch = qScopeGuard([raw, &overdue] { overdue = Deadlines::instance().forget(raw); });
        if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    }
    if (overdue) throw core::TransportError(options, std::nullopt, QStringLiteral("no answer in time"));
    stopWhenTooLarge();
    if (reading->tooLarge) {
        app::printToLog(QStringLiteral("%1 %2: the answer is larger than %3 MB and was dropped")
                            .arg(QString::fromLatin1(options.method), options.path)
                            .arg(kMaxReplyBytes / (1024 * 1024)));
        throw core::TransportError(
            options, std::nullopt,
            QStringLiteral("the answer is larger than the limit of %1 MB").arg(kMaxReplyBytes / (1024 * 1024)));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes = std::move(reading->bytes);
    bytes += reply->readAll();
    if (status == 401)
        app::printToLog(QStringLiteral("%1 %2: 401 not authorised").arg(QString::fromLatin1(options.method), options.path));
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        std::optional<core::HttpResponse> response;
        if (status > 0) response = core::HttpResponse{status, bodyForError(bytes), reply->url().toString()};
        QString reason = reply->errorString();
        if (status == 0 && reply->error() == QNetworkReply::OperationCanceledError)
            reason = QStringLiteral("no answer in time");
        throw core::TransportError(options, response, reason);
    }
    const QString& path = options.path;
    if (bytes.isEmpty()) throw core::DecodeError(QStringLiteral("the answer to %1 has no body").arg(path));
    if (bodyReading == BodyReading::TextOnly) co_return JsonBody{QJsonValue(), std::move(bytes)};
    std::optional<QJsonValue> value;
    if (bytes.size() >= kParseOnWorkerBytes) {
        // Done with the reply: it is not left to outlive its manager across the wait.
        reply.reset();
        QFuture<std::optional<QJsonValue>> parsing = core::onWorker([bytes] { return parseJson(bytes); });
        value = co_await parsing;
    } else {
        value = parseJson(bytes);
    }
    if (!value) throw notJsonError(path);
    co_return JsonBody{std::move(*value), bytes};
}

QCoro::Task<ResponseData<auth::AuthResponseData>> ApiService::login(auth::AuthRequest request) {
    const QJsonValue body = co_await send("POST", QStringLiteral("v1/tokens"), {}, core::toJsonText(request));
    co_return readEnvelope<auth::AuthResponseData>(body);
}

QCoro::Task<ResponseData<auth::AuthResponseData>> ApiService::refresh(QString refreshToken) {
    // Built outside the co_await: g++ 12 miscompiles braced lists inside one.
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.push_back({QByteArrayLiteral("Refresh"), refreshToken.toUtf8()});
    const QJsonValue body = co_await send("POST", QStringLiteral("v1/tokens/refresh"), headers, std::nullopt);
    co_return readEnvelope<auth::AuthResponseData>(body);
}

QCoro::Task<ResponseWrapper<ResponseData<QList<qr::QuickResponseCategoryData>>>> ApiService::getQuickResponseLists() {
    const QJsonValue body = co_await send("GET", QStringLiteral("v1/quickResponseLists"), {}, std::nullopt);
    co_return ResponseWrapper<ResponseData<QList<qr::QuickResponseCategoryData>>>{
        readEnvelope<QList<qr::QuickResponseCategoryData>>(body)};
}

QCoro::Task<ResponseWrapper<ResponseData<QList<qr::QuickResponseDetailedData>>>> ApiService::getQuickResponsesData(
    qint64 listId) {
    QJsonValue body =
        co_await send("GET", QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(listId), {}, std::nullopt);
    // A list's responses are hundreds of records at team scale.
    auto contents = co_await readEnvelopeOnWorker<QList<qr::QuickResponseDetailedData>>(std::move(body));
    co_return ResponseWrapper<ResponseData<QList<qr::QuickResponseDetailedData>>>{std::move(contents)};
}

QCoro::Task<ResponseWrapper<ResponseData<qr::QuickResponseDetailedData>>> ApiService::getQuickResponseDetailed(
    qint64 listId, qint64 responseId) {
    // Tens of thousands of these in a first download: one coroutine fewer than send().
    const JsonBody body = co_await sendForText("GET", quickResponseDetailedPath(listId, responseId), {}, std::nullopt);
    co_return ResponseWrapper<ResponseData<qr::QuickResponseDetailedData>>{
        readEnvelope<qr::QuickResponseDetailedData>(body.value)};
}

QString ApiService::quickResponseDetailedPath(qint64 listId, qint64 responseId) {
    return QStringLiteral("v1/quickResponseLists/%1/quickResponses/%2").arg(listId).arg(responseId);
}

QCoro::Task<ResponseWrapper<JsonBody>> ApiService::getBotModels(qint64 licenseId) {
    JsonBody body = co_await sendForText("GET", QStringLiteral("v1/licenses/%1/apps/msbot/ai/models").arg(licenseId),
                                         {}, std::nullopt);
    co_return ResponseWrapper<JsonBody>{std::move(body)};
}

QCoro::Task<ResponseWrapper<QJsonValue>> ApiService::generateMessage(QByteArray request, qint64 licenseId,
                                                                     QString model) {
    const QJsonValue body = co_await send(
        "POST",
        // The model id is one path segment, whatever characters it holds.
        QStringLiteral("v1/licenses/%1/apps/msbot/ai/models/%2/generateMessage")
            .arg(licenseId)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(model))),
        {},
        request, kGenerateTransferTimeout, kGenerateDeadline);
    co_return ResponseWrapper<QJsonValue>{body};
}

void configureTls(const QString& caFile) {
    if (caFile.isEmpty()) return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(caFile, QSsl::Pem);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(tls);
}

}  // namespace api

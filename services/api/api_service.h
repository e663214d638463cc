#pragma once
// The client of the service's REST API: one instance per owner, each with its
// own network manager and interceptor.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "auth/auth_records.h"
#include "core/errors.h"
#include "core/worker_priority.h"
#include "quick_responses/records.h"
#include "services/api/authorization_interceptor.h"
#include "services/api/response_data.h"
#include "services/api/timeouts.h"

namespace api {

// readEnvelope on a worker, for answers of hundreds of records; the body is
// let go there too. A failure is thrown here, as readEnvelope throws it.
template <class T>
QCoro::Task<ResponseData<T>> readEnvelopeOnWorker(QJsonValue body) {
    using Read = std::pair<std::optional<ResponseData<T>>, std::exception_ptr>;
    QFuture<Read> reading = core::onWorker([body = std::move(body)]() mutable {
        Read out;
        try {
            out.first = readEnvelope<T>(body);
        } catch (...) {
            out.second = std::current_exception();
        }
        body = QJsonValue();
        return out;
    });
    Read read = co_await reading;
    if (read.second) std::rethrow_exception(read.second);
    co_return std::move(*read.first);
}

// An answer's body: its JSON value and the text it was read from.
struct JsonBody {
    QJsonValue value;
    QByteArray text;
};

// How an answer's body is taken: parsed, or as text alone (its value left
// undefined) for a caller that reads it later, off the window's thread.
enum class BodyReading { Parsed, TextOnly };

// An answer's text as JSON: an object, array or scalar; none when it is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray& bytes);
// The failure of an answer to `path` that parseJson could not read.
core::DecodeError notJsonError(const QString& path);

class ApiService {
public:
    // Far above any real list; a larger answer fails instead of filling memory.
    static constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;

    explicit ApiService(QString baseUrl = {});
    ~ApiService();
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    const QString& baseUrl() const { return baseUrl_; }

    QCoro::Task<ResponseData<auth::AuthResponseData>> login(auth::AuthRequest request);
    QCoro::Task<ResponseData<auth::AuthResponseData>> refresh(QString refreshToken);
    QCoro::Task<ResponseWrapper<ResponseData<QList<qr::QuickResponseCategoryData>>>> getQuickResponseLists();
    QCoro::Task<ResponseWrapper<ResponseData<QList<qr::QuickResponseDetailedData>>>> getQuickResponsesData(qint64 listId);
    QCoro::Task<ResponseWrapper<ResponseData<qr::QuickResponseDetailedData>>> getQuickResponseDetailed(qint64 listId,
                                                                                                      qint64 responseId);
    // Licences are read into the caller's record type.
    template <class License>
    QCoro::Task<ResponseWrapper<ResponseData<QList<License>>>> getLicenses() {
        const QJsonValue body = co_await send("GET", QStringLiteral("v1/licenses"), {}, std::nullopt);
        co_return ResponseWrapper<ResponseData<QList<License>>>{readEnvelope<QList<License>>(body)};
    }
    // The two raw operations: the decoded body as it is; the models with the
    // text they were read from (how a number was written counts there).
    QCoro::Task<ResponseWrapper<JsonBody>> getBotModels(qint64 licenseId);
    // `request` is the body's JSON text.
    QCoro::Task<ResponseWrapper<QJsonValue>> generateMessage(QByteArray request, qint64 licenseId, QString model);

    // Sends one request through the interceptor and returns the decoded body.
    // `body` is JSON text, sent as it is. Fails with TransportError (non-2xx,
    // no answer, not sent, too large) or DecodeError (not JSON). A 401 to
    // anything but the token operations renews the token and sends the
    // request once more.
    QCoro::Task<QJsonValue> send(QByteArray method, QString path, QList<QPair<QByteArray, QByteArray>> headers,
                                 std::optional<QByteArray> body,
                                 std::chrono::milliseconds transferTimeout = kTransferTimeout,
                                 std::chrono::milliseconds deadline = kRequestDeadline);
    // The same, with the body's text kept.
    QCoro::Task<JsonBody> sendForText(QByteArray method, QString path, QList<QPair<QByteArray, QByteArray>> headers,
                                      std::optional<QByteArray> body,
                                      std::chrono::milliseconds transferTimeout = kTransferTimeout,
                                      std::chrono::milliseconds deadline = kRequestDeadline,
                                      BodyReading reading = BodyReading::Parsed);

    static QString quickResponseDetailedPath(qint64 listId, qint64 responseId);

private:
    QCoro::Task<JsonBody> exchange(core::RequestOptions options, std::optional<QByteArray> body,
                                   std::chrono::milliseconds transferTimeout, std::chrono::milliseconds deadline,
                                   BodyReading reading);

    QString baseUrl_;
    std::unique_ptr<QNetworkAccessManager> network_;
    AuthorizationInterceptor interceptor_;
};

// The TLS settings of every request: the system's roots plus ASSISTANT_CA_FILE.
void configureTls(const QString& caFile);

}  // namespace api

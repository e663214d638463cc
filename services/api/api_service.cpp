#include "services/api/api_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include "app/service_config.h"

namespace api {

namespace {

// The body of an answer: its JSON value, or its text when it is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray& bytes) {
    // Wrapped in an array so that a scalar body reads too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

QJsonValue bodyForError(const QByteArray& bytes) {
    if (auto v = parseJson(bytes)) return *v;
    return QString::fromUtf8(bytes.left(4096));
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
};

}  // namespace

ApiService::ApiService(QString baseUrl)
    : baseUrl_(baseUrl.isEmpty() ? app::ServiceConfig::current().apiBaseUrl : std::move(baseUrl)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

ApiService::~ApiService() = default;

QCoro::Task<QJsonValue> ApiService::send(QByteArray method, QString path, QList<QPair<QByteArray, QByteArray>> headers,
                                         std::optional<QJsonObject> body, std::chrono::milliseconds transferTimeout,
                                         std::chrono::milliseconds deadline) {
    core::RequestOptions options{method, baseUrl_, path, std::move(headers)};
    options.headers.prepend({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (!interceptor_.onRequest(options))
        throw core::TransportError(options, std::nullopt, QStringLiteral("not sent: nobody is signed in"));

    QNetworkRequest request{QUrl(options.fullUrl())};
    for (const auto& [name, value] : options.headers)
        if (!value.isNull()) request.setRawHeader(name, value);
    request.setTransferTimeout(int(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);

    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? network_->sendCustomRequest(request, method, payload) : network_->sendCustomRequest(request, method));

    const bool finished = co_await qCoro(reply.get()).waitForFinished(deadline);
    if (!finished) {
        reply->abort();
        throw core::TransportError(options, std::nullopt, QStringLiteral("no answer in time"));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        std::optional<core::HttpResponse> response;
        if (status > 0) response = core::HttpResponse{status, bodyForError(bytes), reply->url().toString()};
        QString reason = reply->errorString();
        if (status == 0 && reply->error() == QNetworkReply::OperationCanceledError)
            reason = QStringLiteral("no answer in time");
        throw core::TransportError(options, response, reason);
    }
    if (bytes.isEmpty()) throw core::DecodeError(QStringLiteral("the answer to %1 has no body").arg(path));
    auto value = parseJson(bytes);
    if (!value) throw core::DecodeError(QStringLiteral("the answer to %1 is not JSON").arg(path));
    co_return *value;
}

QCoro::Task<ResponseData<auth::AuthResponseData>> ApiService::login(auth::AuthRequest request) {
    const QJsonValue body = co_await send("POST", QStringLiteral("v1/tokens"), {}, core::toJson(request));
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
    const QJsonValue body =
        co_await send("GET", QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(listId), {}, std::nullopt);
    co_return ResponseWrapper<ResponseData<QList<qr::QuickResponseDetailedData>>>{
        readEnvelope<QList<qr::QuickResponseDetailedData>>(body)};
}

QCoro::Task<ResponseWrapper<ResponseData<qr::QuickResponseDetailedData>>> ApiService::getQuickResponseDetailed(
    qint64 listId, qint64 responseId) {
    const QJsonValue body = co_await send(
        "GET", QStringLiteral("v1/quickResponseLists/%1/quickResponses/%2").arg(listId).arg(responseId), {},
        std::nullopt);
    co_return ResponseWrapper<ResponseData<qr::QuickResponseDetailedData>>{
        readEnvelope<qr::QuickResponseDetailedData>(body)};
}

QCoro::Task<ResponseWrapper<QJsonValue>> ApiService::getBotModels(qint64 licenseId) {
    const QJsonValue body =
        co_await send("GET", QStringLiteral("v1/licenses/%1/apps/msbot/ai/models").arg(licenseId), {}, std::nullopt);
    co_return ResponseWrapper<QJsonValue>{body};
}

QCoro::Task<ResponseWrapper<QJsonValue>> ApiService::generateMessage(QJsonObject request, qint64 licenseId,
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

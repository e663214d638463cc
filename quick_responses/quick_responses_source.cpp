#include "quick_responses/quick_responses_source.h"

#include "services/api/api_service.h"

namespace qr {

QuickResponseDetailedData readDetailed(DetailedAnswer answer) {
    if (auto* record = std::get_if<QuickResponseDetailedData>(&answer)) return std::move(*record);
    const DetailedText& unread = std::get<DetailedText>(answer);
    const std::optional<QJsonValue> body = api::parseJson(unread.text);
    if (!body) throw api::notJsonError(api::ApiService::quickResponseDetailedPath(unread.listId, unread.responseId));
    return api::readEnvelope<QuickResponseDetailedData>(*body).data;
}

QCoro::Task<DetailedAnswer> QuickResponsesSource::getQuickResponseDetailedAnswer(qint64 listId, qint64 responseId) {
    co_return DetailedAnswer{co_await getQuickResponseDetailed(listId, responseId)};
}

ApiQuickResponsesSource::ApiQuickResponsesSource(QString baseUrl)
    : api_(std::make_unique<api::ApiService>(std::move(baseUrl))) {}

ApiQuickResponsesSource::~ApiQuickResponsesSource() = default;

QCoro::Task<QList<QuickResponseCategoryData>> ApiQuickResponsesSource::getQuickResponseLists() {
    auto result = co_await api_->getQuickResponseLists();
    co_return std::move(result.data.data);
}

QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> ApiQuickResponsesSource::getQuickResponsesData(
    qint64 listId) {
    // The same request as ApiService::getQuickResponsesData, read so that a
    // null "data" means a list without responses instead of a failure.
    // Hundreds of records at team scale: read on a worker.
    QJsonValue body = co_await api_->send(
        "GET", QStringLiteral("v1/quickResponseLists/%1/quickResponses").arg(listId), {}, std::nullopt);
    auto envelope =
        co_await api::readEnvelopeOnWorker<std::optional<QList<QuickResponseDetailedData>>>(std::move(body));
    co_return std::move(envelope.data);
}

QCoro::Task<QuickResponseDetailedData> ApiQuickResponsesSource::getQuickResponseDetailed(qint64 listId,
                                                                                        qint64 responseId) {
    auto result = co_await api_->getQuickResponseDetailed(listId, responseId);
    co_return std::move(result.data.data);
}

QCoro::Task<DetailedAnswer> ApiQuickResponsesSource::getQuickResponseDetailedAnswer(qint64 listId, qint64 responseId) {
    api::JsonBody body =
        co_await api_->sendForText("GET", api::ApiService::quickResponseDetailedPath(listId, responseId), {}, std::nullopt,
                                   api::kTransferTimeout, api::kRequestDeadline, api::BodyReading::TextOnly);
    co_return DetailedAnswer{DetailedText{listId, responseId, std::move(body.text)}};
}

}  // namespace qr

#include "quick_responses/quick_responses_source.h"

#include "services/api/api_service.h"

namespace qr {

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

}  // namespace qr

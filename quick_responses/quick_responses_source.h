#pragma once
// The three REST operations the repository downloads with. Each result is the
// envelope's data.

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

#include "quick_responses/records.h"

namespace api {
class ApiService;
}

namespace qr {

class QuickResponsesSource {
public:
    virtual ~QuickResponsesSource() = default;
    virtual QCoro::Task<QList<QuickResponseCategoryData>> getQuickResponseLists() = 0;
    // No value when the service sends "data": null for the list.
    virtual QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> getQuickResponsesData(qint64 listId) = 0;
    virtual QCoro::Task<QuickResponseDetailedData> getQuickResponseDetailed(qint64 listId, qint64 responseId) = 0;
};

// The source backed by a REST client of its own.
class ApiQuickResponsesSource : public QuickResponsesSource {
public:
    explicit ApiQuickResponsesSource(QString baseUrl = {});
    ~ApiQuickResponsesSource() override;

    QCoro::Task<QList<QuickResponseCategoryData>> getQuickResponseLists() override;
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> getQuickResponsesData(qint64 listId) override;
    QCoro::Task<QuickResponseDetailedData> getQuickResponseDetailed(qint64 listId, qint64 responseId) override;

private:
    std::unique_ptr<api::ApiService> api_;
};

}  // namespace qr

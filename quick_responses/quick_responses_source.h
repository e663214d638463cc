#pragma once
// The three REST operations the repository downloads with. Each result is the
// envelope's data.

#include <QCoro/QCoroTask>
#include <QList>
#include <QByteArray>
#include <memory>
#include <optional>
#include <variant>

#include "quick_responses/records.h"

namespace api {
class ApiService;
}

namespace qr {

// One response's full record as a source gave it: read already, or the text
// of its answer, read later by readDetailed.
struct DetailedText {
    qint64 listId = 0;
    qint64 responseId = 0;
    QByteArray text;
};
using DetailedAnswer = std::variant<QuickResponseDetailedData, DetailedText>;

// The record of an answer; an unread one is read here, on any thread. Fails
// as reading the answer at once would have.
QuickResponseDetailedData readDetailed(DetailedAnswer answer);

class QuickResponsesSource {
public:
    virtual ~QuickResponsesSource() = default;
    virtual QCoro::Task<QList<QuickResponseCategoryData>> getQuickResponseLists() = 0;
    // No value when the service sends "data": null for the list.
    virtual QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> getQuickResponsesData(qint64 listId) = 0;
    virtual QCoro::Task<QuickResponseDetailedData> getQuickResponseDetailed(qint64 listId, qint64 responseId) = 0;
    // The same request, its answer possibly left unread: a first download
    // makes tens of thousands and reads them on a worker, so that their
    // records are neither read nor kept on the window's thread meanwhile.
    virtual QCoro::Task<DetailedAnswer> getQuickResponseDetailedAnswer(qint64 listId, qint64 responseId);
};

// The source backed by a REST client of its own.
class ApiQuickResponsesSource : public QuickResponsesSource {
public:
    explicit ApiQuickResponsesSource(QString baseUrl = {});
    ~ApiQuickResponsesSource() override;

    QCoro::Task<QList<QuickResponseCategoryData>> getQuickResponseLists() override;
    QCoro::Task<std::optional<QList<QuickResponseDetailedData>>> getQuickResponsesData(qint64 listId) override;
    QCoro::Task<QuickResponseDetailedData> getQuickResponseDetailed(qint64 listId, qint64 responseId) override;
    // The answer's text, unread.
    QCoro::Task<DetailedAnswer> getQuickResponseDetailedAnswer(qint64 listId, qint64 responseId) override;

private:
    std::unique_ptr<api::ApiService> api_;
};

}  // namespace qr

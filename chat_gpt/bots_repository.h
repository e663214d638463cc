#pragma once
// The operator's bots with neural-network models, and answers from them.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

#include "chat_gpt/bots_records.h"

namespace api {
class ApiService;
}

namespace gpt {

// The models in display order: walking the service's list, a default model
// goes to the front of what is built so far, any other to the back. So the
// defaults come first, the last listed first, and the others keep their order.
QList<BotModel> orderModels(const QList<BotModel>& models);

// The models of an answer to the models request (`body` parsed from `text`).
QList<BotModel> readModels(const QJsonValue& body, QByteArrayView text);

// Holds its own REST client and nothing else; caches nothing.
class BotsRepository {
public:
    // With a REST client of its own.
    BotsRepository();
    explicit BotsRepository(std::unique_ptr<api::ApiService> api);
    virtual ~BotsRepository();
    BotsRepository(const BotsRepository&) = delete;
    BotsRepository& operator=(const BotsRepository&) = delete;

    // The msbot apps of every licence that have at least one model, in licence
    // and app order. A failure of the licence request ends it; a failure while
    // fetching or reading one bot's models only leaves that bot out. Requests
    // go one after another.
    virtual QCoro::Task<QList<Bot>> getBots();

    // The answer of `model` to `question` (sent as typed). Fails with the
    // TransportError of the request, or a DecodeError when the answer holds no
    // text.
    virtual QCoro::Task<QString> generateMessage(qint64 licenseId, BotModel model, QString question);

private:
    std::unique_ptr<api::ApiService> api_;
};

}  // namespace gpt

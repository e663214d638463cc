#pragma once
// The neural-network tab's state: the operator's bots, the chosen bot and
// model, and the answer to the latest question.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <memory>
#include <optional>

#include "chat_gpt/bots_records.h"
#include "core/errors.h"
#include "core/state_holder.h"

namespace gpt {

class BotsRepository;

enum class GptLoadingState { initial, loading, data, error };
enum class AnswerLoadingState { initial, loading, data, error };

// Its state value means nothing: each change of the fields is announced as
// the value 1 and then 0, and the screens re-read the fields they show.
class GPTHolder : public core::StateHolder<int> {
public:
    // Starts following the process-wide search text.
    explicit GPTHolder(std::shared_ptr<BotsRepository> botsRepository, QObject* parent = nullptr);
    ~GPTHolder() override;

    const std::shared_ptr<BotsRepository>& botsRepository() const { return botsRepository_; }
    const QList<Bot>& bots() const { return bots_; }
    GptLoadingState botsState() const { return botsState_; }
    AnswerLoadingState answerState() const { return answerState_; }
    const QString& answer() const { return answer_; }
    const QString& botsError() const { return botsError_; }
    const QString& answerError() const { return answerError_; }
    const std::optional<Bot>& selectedBot() const { return selectedBot_; }
    const std::optional<BotModel>& selectedModel() const { return selectedModel_; }
    int requestCounter() const { return requestCounter_; }

    // (Re)loads the bots and selects the first one with its first model.
    QCoro::Task<> start();
    // Asks the selected model; only the answer of the latest question is kept.
    QCoro::Task<> generateMessage(QString question);
    void selectBot(const Bot& bot);
    void selectModel(const BotModel& model);
    // Blank search text empties the answer.
    void contollerListener();
    // Stops following the search text, then ends the holder.
    void close() override;

    // The service's own message in a failed request's body ("error" → "message"), or empty.
    static QString serviceMessage(const core::TransportError& failure);

private:
    void setState();

    std::shared_ptr<BotsRepository> botsRepository_;
    QList<Bot> bots_;
    GptLoadingState botsState_ = GptLoadingState::initial;
    AnswerLoadingState answerState_ = AnswerLoadingState::initial;
    QString answer_;
    QString botsError_;
    QString answerError_;
    std::optional<Bot> selectedBot_;
    std::optional<BotModel> selectedModel_;
    int requestCounter_ = 0;
    QMetaObject::Connection searchConnection_;
};

}  // namespace gpt

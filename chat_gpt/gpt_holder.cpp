#include "chat_gpt/gpt_holder.h"

#include <QCoro/QCoroFuture>
#include <QJsonObject>
#include <QPointer>

#include "app/assistant_controller.h"
#include "app/async.h"
#include "chat_gpt/bots_repository.h"
#include "core/first_paint.h"

namespace gpt {

GPTHolder::GPTHolder(std::shared_ptr<BotsRepository> botsRepository, QObject* parent)
    : StateHolder(0, parent), botsRepository_(std::move(botsRepository)) {
    searchConnection_ = connect(&app::AssistantController::searchController(), &app::TextController::textChanged, this,
                                [this] { app::guard([this] { contollerListener(); }); });
}

GPTHolder::~GPTHolder() = default;

QString GPTHolder::serviceMessage(const core::TransportError& failure) {
    if (!failure.response()) return {};
    const QJsonValue message =
        failure.response()->body.toObject().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    return message.isString() ? message.toString() : QString();
}

void GPTHolder::setState() {
    emitState(1);
    emitState(0);
}

QCoro::Task<> GPTHolder::start() {
    QPointer<GPTHolder> self(this);
    // Kept alive while its request runs, whatever happens to the holder.
    const std::shared_ptr<BotsRepository> repository = botsRepository_;
    botsState_ = GptLoadingState::loading;
    setState();
    try {
        co_await core::firstPaint();
        if (!self) co_return;
        QList<Bot> bots = co_await repository->getBots();
        if (!self) co_return;
        bots_ = std::move(bots);
        botsState_ = GptLoadingState::data;
        // No bots: the earlier choice stays.
        if (!bots_.isEmpty()) {
            selectedBot_ = bots_.first();
            if (!selectedBot_->models.isEmpty()) selectedModel_ = selectedBot_->models.first();
        }
        setState();
    } catch (const core::TransportError& e) {
        if (!self) co_return;
        botsState_ = GptLoadingState::error;
        botsError_ = serviceMessage(e);
        setState();
    } catch (...) {
        // An answer that cannot be read: the tab shows an error rather than
        // loading for ever, and the failure still reaches the error handler.
        if (self) {
            botsState_ = GptLoadingState::error;
            botsError_.clear();
            setState();
        }
        throw;
    }
}

QCoro::Task<> GPTHolder::generateMessage(QString question) {
    QPointer<GPTHolder> self(this);
    ++requestCounter_;
    if (question.trimmed().isEmpty()) {
        // Any question still in flight is stale now; a progress indicator
        // waiting for it would never go away, so a change is announced.
        const bool changed = answerState_ != AnswerLoadingState::data;
        answerState_ = AnswerLoadingState::data;
        if (changed) setState();
        co_return;
    }
    if (!selectedBot_ || !selectedModel_) co_return;
    answerState_ = AnswerLoadingState::loading;
    setState();
    const int asked = requestCounter_;
    const qint64 licenseId = selectedBot_->licenseId;
    const BotModel model = *selectedModel_;
    const std::shared_ptr<BotsRepository> repository = botsRepository_;
    try {
        QString answer = co_await repository->generateMessage(licenseId, model, question);
        if (!self || requestCounter_ != asked) co_return;
        answer_ = std::move(answer);
        answerState_ = AnswerLoadingState::data;
        setState();
    } catch (const core::TransportError& e) {
        // Even a stale question's failure is shown.
        if (!self) co_return;
        answerError_ = serviceMessage(e);
        answerState_ = AnswerLoadingState::error;
        setState();
    } catch (...) {
        // As a failed request, and still reported to the error handler.
        if (self) {
            answerError_.clear();
            answerState_ = AnswerLoadingState::error;
            setState();
        }
        throw;
    }
}

void GPTHolder::selectBot(const Bot& bot) {
    selectedBot_ = bot;
    if (!bot.models.isEmpty()) selectedModel_ = bot.models.first();
    setState();
}

void GPTHolder::selectModel(const BotModel& model) {
    selectedModel_ = model;
    setState();
}

void GPTHolder::contollerListener() {
    if (!app::AssistantController::searchController().text().trimmed().isEmpty()) return;
    answer_.clear();
    setState();
}

void GPTHolder::close() {
    disconnect(searchConnection_);
    StateHolder::close();
}

}  // namespace gpt

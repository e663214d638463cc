#include "gpt_tab.h"

#include <QAbstractItemView>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QVBoxLayout>

#include "app/assistant_controller.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "chat_gpt/gpt_screen.h"
#include "chat_gpt/settings_area.h"
#include "support/run_task.h"
#include "ui/shell/decoration.h"

namespace {

gpt::BotModel model(const char* id, const char* name, bool isDefault) {
    gpt::BotModel m;
    m.id = QString::fromLatin1(id);
    m.modelName = QString::fromLatin1(name);
    m.defaultModel = isDefault;
    return m;
}

core::TransportError refusal(int status, const QString& message) {
    const QJsonObject body{{"success", false}, {"error", QJsonObject{{"message", message}}}};
    return core::TransportError(core::RequestOptions{}, core::HttpResponse{status, body, QString()}, QString());
}

// Answers from memory; a held request waits until it is released.
class CannedBots : public gpt::BotsRepository {
public:
    QList<gpt::Bot> bots;
    std::optional<core::TransportError> failure;
    bool hold = false;
    QTimer gate;

    QCoro::Task<QList<gpt::Bot>> getBots() override {
        co_await waitIfHeld();
        if (failure) throw *failure;
        co_return QList<gpt::Bot>(bots);
    }
    QCoro::Task<QString> generateMessage(qint64, gpt::BotModel m, QString question) override {
        co_await waitIfHeld();
        if (failure) throw *failure;
        co_return QStringLiteral("[%1] You asked: %2\nOur team is always happy to help, so do not hesitate to ask again.")
            .arg(m.modelName.value_or(QString()), question);
    }
    void release() { gate.start(0); }

private:
    QCoro::Task<> waitIfHeld() {
        if (hold) co_await qCoro(&gate, &QTimer::timeout);
    }
};

}  // namespace

void renderGptTab(const std::function<void(const QString&, QWidget&, QWidget*)>& save) {
    auto bots = std::make_shared<CannedBots>();
    bots->gate.setSingleShot(true);
    const QList<gpt::BotModel> models{model("support", "Support assistant", true), model("sales", "Sales writer", false),
                                      model("short", "Short answers", false)};
    bots->bots = {gpt::Bot{1001, QStringLiteral("Support bot"), models}, gpt::Bot{1001, QStringLiteral("Sales bot"), models}};
    auto& search = app::AssistantController::searchController();
    const QString question = QStringLiteral("How long does delivery to Lisbon take?");

    gpt::GPTHolder holder(bots);
    // The tab's panel, at the size the main window gives it.
    ui::Panel tab;
    tab.resize(560, 470);
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new gpt::GPTScreen(holder, &tab);
    layout->addWidget(screen);
    tab.show();

    bots->hold = true;
    auto loading = holder.start();
    save(QStringLiteral("gpt-loading"), tab, nullptr);
    bots->release();
    testing_support::runTask(std::move(loading));
    bots->hold = false;
    save(QStringLiteral("gpt-hint"), tab, nullptr);

    auto* dropdown = screen->loaded()->settingsArea()->modelDropdown();
    dropdown->showPopup();
    save(QStringLiteral("gpt-models"), tab, dropdown->view()->window());
    dropdown->hidePopup();

    bots->hold = true;
    auto asking = holder.generateMessage(question);
    save(QStringLiteral("gpt-answer-loading"), tab, nullptr);
    bots->release();
    testing_support::runTask(std::move(asking));
    bots->hold = false;
    search.setText(question);
    save(QStringLiteral("gpt-answer"), tab, nullptr);

    bots->failure = refusal(429, QStringLiteral("The monthly limit of answers is reached."));
    testing_support::runTask(holder.generateMessage(question));
    save(QStringLiteral("gpt-answer-error"), tab, nullptr);

    bots->failure.reset();
    bots->bots.clear();
    testing_support::runTask(holder.start());
    save(QStringLiteral("gpt-no-bots"), tab, nullptr);

    bots->failure = refusal(503, QStringLiteral("The service is under maintenance."));
    testing_support::runTask(holder.start());
    save(QStringLiteral("gpt-bots-error"), tab, nullptr);

    holder.close();
    search.setText({});
}

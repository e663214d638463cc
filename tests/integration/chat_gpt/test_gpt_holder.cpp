// The neural-network holder against the sandbox: loading the bots, the
// choice of bot and model, and which answer counts.

#include <QtTest>

#include "app/assistant_controller.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "gpt_sandbox.h"
#include "support/run_task.h"

using namespace gpt;
using namespace gpt_testing;
using testing_support::runTask;

namespace {

QJsonObject quotaExceeded() {
    return {{"success", false}, {"error", QJsonObject{{"message", "Quota exceeded"}}}};
}

}  // namespace

class TestGptHolder : public QObject {
    Q_OBJECT
    std::unique_ptr<GptSandbox> sandbox;
    std::shared_ptr<BotsRepository> repository;
    std::unique_ptr<GPTHolder> holder;
    QList<int> notes;

    int generateRequests() { return sandbox->requests("*/generateMessage").size(); }

    void loaded() {
        runTask(holder->start());
        QCOMPARE(holder->botsState(), GptLoadingState::data);
        notes.clear();
    }

private slots:
    void initTestCase() {
        sandbox = std::make_unique<GptSandbox>();
        repository = std::make_shared<BotsRepository>();
    }
    void init() {
        sandbox->reset();
        app::AssistantController::searchController().setText({});
        holder = std::make_unique<GPTHolder>(repository);
        notes.clear();
        holder->addListener([this](int v) { notes << v; });
    }
    void cleanup() { holder.reset(); }
    void cleanupTestCase() {
        repository.reset();
        sandbox.reset();
    }

    void startSelectsTheFirstBotAndItsFirstModel() {
        QCOMPARE(holder->botsState(), GptLoadingState::initial);
        GptLoadingState whileWaiting = GptLoadingState::initial;
        holder->addListener([&](int) {
            if (notes.size() == 1) whileWaiting = holder->botsState();
        });
        runTask(holder->start());
        QCOMPARE(whileWaiting, GptLoadingState::loading);
        // Two announcements (1, then 0) for each change: loading, then the data.
        QCOMPARE(notes, (QList<int>{1, 0, 1, 0}));
        QCOMPARE(holder->state(), 0);
        QCOMPARE(holder->botsState(), GptLoadingState::data);
        QCOMPARE(holder->bots().size(), 2);
        QCOMPARE(holder->selectedBot(), holder->bots().first());
        QCOMPARE(holder->selectedModel()->id, QStringLiteral("support-assistant"));

        // No default: the first model still is the one chosen.
        sandbox->putLicences(QJsonArray{
            licence(5, QJsonArray{licenceApp("Bot", "msbot")}, QJsonArray{model("x", "X"), model("y", "Y")})});
        runTask(holder->start());
        QCOMPARE(holder->selectedModel()->id, QStringLiteral("x"));
    }

    // A reload without bots shows none but keeps the choice, so a question still goes to it.
    void reloadWithoutBotsKeepsTheChoice() {
        loaded();
        const auto bot = holder->selectedBot();
        const auto model = holder->selectedModel();
        sandbox->putLicences(QJsonArray{});
        runTask(holder->start());
        QCOMPARE(holder->botsState(), GptLoadingState::data);
        QVERIFY(holder->bots().isEmpty());
        QCOMPARE(holder->selectedBot(), bot);
        QCOMPARE(holder->selectedModel(), model);
        runTask(holder->generateMessage(QStringLiteral("Still there?")));
        QCOMPARE(sandbox->requests("*/generateMessage").at(0).toObject().value("path").toString(),
                 QStringLiteral("/api/v1/licenses/1001/apps/msbot/ai/models/support-assistant/generateMessage"));
    }

    void botsLoadFailures() {
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 503},
                        {"body", QJsonObject{{"success", false}, {"error", QJsonObject{{"message", "Maintenance"}}}}},
                        {"count", 1}});
        runTask(holder->start());
        QCOMPARE(holder->botsState(), GptLoadingState::error);
        QCOMPARE(holder->botsError(), QStringLiteral("Maintenance"));
        // Every start goes through loading again.
        runTask(holder->start());
        QCOMPARE(holder->botsState(), GptLoadingState::data);

        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 502}, {"body", "Bad gateway"}, {"count", 1}});
        runTask(holder->start());
        QCOMPARE(holder->botsState(), GptLoadingState::error);
        QCOMPARE(holder->botsError(), QString());

        // An answer that cannot be read is an error too, not loading for ever,
        // and it still reaches the caller.
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 200}, {"body", "[1, 2"}, {"count", 1}});
        notes.clear();
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, runTask(holder->start()));
        QCOMPARE(holder->botsState(), GptLoadingState::error);
        QCOMPARE(holder->botsError(), QString());
        QCOMPARE(notes, (QList<int>{1, 0, 1, 0}));
    }

    void questionGetsTheAnswer() {
        loaded();
        auto asking = holder->generateMessage(QStringLiteral("Where is my order?"));
        QCOMPARE(holder->answerState(), AnswerLoadingState::loading);
        runTask(std::move(asking));
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        QVERIFY2(holder->answer().startsWith(QStringLiteral("[Support assistant] You asked: Where is my order?\n")),
                 qPrintable(holder->answer()));
        QCOMPARE(holder->requestCounter(), 1);
        QCOMPARE(notes, (QList<int>{1, 0, 1, 0}));
    }

    void onlyTheLatestAnswerCounts() {
        loaded();
        sandbox->fault({{"pattern", "*/generateMessage"}, {"delayMs", 700}, {"count", 1}});
        auto first = holder->generateMessage(QStringLiteral("first"));
        auto second = holder->generateMessage(QStringLiteral("second"));
        runTask(std::move(second));
        QVERIFY(holder->answer().contains(QStringLiteral("You asked: second")));
        notes.clear();
        runTask(std::move(first));
        QCOMPARE(generateRequests(), 2);
        QVERIFY(holder->answer().contains(QStringLiteral("You asked: second")));
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        QVERIFY(notes.isEmpty());
    }

    void blankQuestionsAskNothing_data() {
        QTest::addColumn<QString>("question");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("tabs and new lines") << QStringLiteral("\t\n \r\n");
    }
    void blankQuestionsAskNothing() {
        QFETCH(QString, question);
        loaded();
        runTask(holder->generateMessage(question));
        QCOMPARE(generateRequests(), 0);
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        QCOMPARE(holder->requestCounter(), 1);
        // Announced only when the state changes.
        QCOMPARE(notes, (QList<int>{1, 0}));
        runTask(holder->generateMessage(question));
        QCOMPARE(notes, (QList<int>{1, 0}));
        QCOMPARE(holder->requestCounter(), 2);
    }

    // A blank question makes the one in flight stale; the progress it showed goes.
    void blankQuestionDropsTheOneInFlight() {
        loaded();
        sandbox->fault({{"pattern", "*/generateMessage"}, {"delayMs", 500}, {"count", 1}});
        auto asking = holder->generateMessage(QStringLiteral("Hello"));
        QCOMPARE(holder->answerState(), AnswerLoadingState::loading);
        notes.clear();
        runTask(holder->generateMessage(QStringLiteral(" ")));
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        QCOMPARE(notes, (QList<int>{1, 0}));
        runTask(std::move(asking));
        QCOMPARE(holder->answer(), QString());
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        QCOMPARE(notes, (QList<int>{1, 0}));
    }

    void noChoiceAsksNothing() {
        // Before the bots are loaded.
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        // With no bots at all.
        sandbox->putLicences(QJsonArray{});
        runTask(holder->start());
        notes.clear();
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        QCOMPARE(generateRequests(), 0);
        QCOMPARE(holder->answerState(), AnswerLoadingState::initial);
        QVERIFY(notes.isEmpty());
        QCOMPARE(holder->requestCounter(), 2);
    }

    void failedQuestions() {
        loaded();
        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 429}, {"body", quotaExceeded()}, {"count", 1}});
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        QCOMPARE(holder->answerState(), AnswerLoadingState::error);
        QCOMPARE(holder->answerError(), QStringLiteral("Quota exceeded"));

        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 500}, {"body", "oops"}, {"count", 1}});
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        QCOMPARE(holder->answerState(), AnswerLoadingState::error);
        QCOMPARE(holder->answerError(), QString());

        // An answer that cannot be read ends in an error, and still reaches the caller.
        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 200},
                        {"body", QJsonObject{{"success", true}, {"data", QJsonObject{}}}}, {"count", 1}});
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, runTask(holder->generateMessage(QStringLiteral("Hello"))));
        QCOMPARE(holder->answerState(), AnswerLoadingState::error);
    }

    // Even a stale question's failure is shown, after the newer answer arrived.
    void staleFailureIsShown() {
        loaded();
        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 429}, {"body", quotaExceeded()}, {"delayMs", 600},
                        {"count", 1}});
        auto first = holder->generateMessage(QStringLiteral("first"));
        runTask(holder->generateMessage(QStringLiteral("second")));
        QCOMPARE(holder->answerState(), AnswerLoadingState::data);
        runTask(std::move(first));
        QCOMPARE(holder->answerState(), AnswerLoadingState::error);
        QCOMPARE(holder->answerError(), QStringLiteral("Quota exceeded"));
        QVERIFY(holder->answer().contains(QStringLiteral("You asked: second")));
    }

    void clearingTheSearchTextEmptiesTheAnswer() {
        loaded();
        auto& search = app::AssistantController::searchController();
        search.setText(QStringLiteral("Hello"));
        runTask(holder->generateMessage(search.text()));
        QVERIFY(!holder->answer().isEmpty());
        notes.clear();
        search.setText(QStringLiteral("Hello again"));
        QVERIFY(notes.isEmpty());
        QVERIFY(!holder->answer().isEmpty());
        search.setText(QStringLiteral("  "));
        QCOMPARE(holder->answer(), QString());
        QCOMPARE(notes, (QList<int>{1, 0}));

        // A progress indicator or an error stays as it was.
        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 429}, {"body", quotaExceeded()}, {"count", 1}});
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        search.setText({});
        QCOMPARE(holder->answerState(), AnswerLoadingState::error);
        QCOMPARE(holder->answerError(), QStringLiteral("Quota exceeded"));

        // A closed holder no longer follows the text.
        runTask(holder->generateMessage(QStringLiteral("Hello")));
        holder->close();
        search.setText(QStringLiteral(" "));
        QVERIFY(!holder->answer().isEmpty());
    }

    void choosingBotAndModel() {
        sandbox->putLicences(QJsonArray{licence(
            3, QJsonArray{licenceApp("Sales", "msbot")},
            QJsonArray{model("s1", "S1"), model("s2", "S2", true)})});
        loaded();
        Bot other = holder->bots().first();
        other.name = QStringLiteral("Other");
        other.models = {core::fromJson<BotModel>(model("o1", "O1")), core::fromJson<BotModel>(model("o2", "O2"))};
        holder->selectBot(other);
        QCOMPARE(holder->selectedBot(), other);
        QCOMPARE(holder->selectedModel(), other.models.first());
        holder->selectModel(other.models.last());
        QCOMPARE(holder->selectedModel(), other.models.last());
        // A bot without models leaves the model as it was.
        holder->selectBot(Bot{9, QStringLiteral("Empty"), {}});
        QCOMPARE(holder->selectedModel(), other.models.last());
        QCOMPARE(notes, (QList<int>{1, 0, 1, 0, 1, 0}));

        holder->selectBot(holder->bots().first());
        holder->selectModel(holder->bots().first().models.last());
        runTask(holder->generateMessage(QStringLiteral("Hi")));
        QCOMPARE(sandbox->requests("*/generateMessage").at(0).toObject().value("path").toString(),
                 QStringLiteral("/api/v1/licenses/3/apps/msbot/ai/models/s1/generateMessage"));
    }
};

QTEST_GUILESS_MAIN(TestGptHolder)
#include "test_gpt_holder.moc"

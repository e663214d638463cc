// The neural-network tab on the holder, against the sandbox, offscreen.

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/assistant_controller.h"
#include "app/platform.h"
#include "chat_gpt/answer_area.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "chat_gpt/gpt_screen.h"
#include "chat_gpt/settings_area.h"
#include "gpt_sandbox.h"
#include "settings/app_localizations.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/elements/progress_indicator.h"
#include "ui/shell/theme.h"

using namespace gpt;
using namespace gpt_testing;
using testing_support::runTask;

namespace {

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

QColor textColour(QLabel* label) {
    label->ensurePolished();
    return label->palette().color(label->foregroundRole());
}

}  // namespace

class TestGptScreen : public QObject {
    Q_OBJECT
    testing_support::FakePlatform platform;
    std::unique_ptr<GptSandbox> sandbox;
    std::shared_ptr<BotsRepository> repository;
    std::unique_ptr<GPTHolder> holder;
    std::unique_ptr<GPTScreen> screen;

    AsnwerArea* answerArea() const { return screen->loaded()->answerArea(); }
    SettingsArea* settingsArea() const { return screen->loaded()->settingsArea(); }

private slots:
    void initTestCase() {
        app::setPlatformRegistry(&platform.registry);
        qApp->setStyleSheet(ui::Theme::lightTheme().styleSheet());
        sandbox = std::make_unique<GptSandbox>();
        repository = std::make_shared<BotsRepository>();
    }
    void init() {
        sandbox->reset();
        app::AssistantController::searchController().setText({});
        holder = std::make_unique<GPTHolder>(repository);
        screen = std::make_unique<GPTScreen>(*holder);
        screen->resize(640, 480);
        screen->show();
    }
    void cleanup() {
        screen.reset();
        holder.reset();
        settings::applyAppLocalizations(QStringLiteral("en"));
    }
    void cleanupTestCase() {
        repository.reset();
        sandbox.reset();
    }

    void progressWhileTheBotsLoad() {
        QCOMPARE(screen->shown(), GPTScreen::Shown::Progress);
        sandbox->fault({{"pattern", "v1/licenses"}, {"delayMs", 300}, {"count", 1}});
        auto loading = holder->start();
        QCOMPARE(screen->shown(), GPTScreen::Shown::Progress);
        QVERIFY(screen->progressIndicator()->isVisible());
        runTask(std::move(loading));
        QCOMPARE(screen->shown(), GPTScreen::Shown::Loaded);
        QVERIFY(!screen->loaded()->showsNoBots());
        QVERIFY(settingsArea()->isVisible());
        QCOMPARE(screen->loaded()->heading()->text(), QStringLiteral("Answer"));
        QVERIFY(screen->loaded()->heading()->font().bold());
    }

    void failedLoadShownInRed() {
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 503},
                        {"body", QJsonObject{{"success", false}, {"error", QJsonObject{{"message", "Maintenance"}}}}},
                        {"count", 1}});
        runTask(holder->start());
        QCOMPARE(screen->shown(), GPTScreen::Shown::Error);
        QCOMPARE(screen->errorLabel()->text(), QStringLiteral("Maintenance"));
        QCOMPARE(textColour(screen->errorLabel()), ui::Theme::current().error);
        QVERIFY(screen->errorLabel()->alignment() & Qt::AlignHCenter);

        // Without a message of the service, the tab still says what happened.
        sandbox->fault({{"pattern", "v1/licenses"}, {"status", 200}, {"body", "not json"}, {"count", 1}});
        QVERIFY_THROWS_EXCEPTION(core::DecodeError, runTask(holder->start()));
        QCOMPARE(screen->shown(), GPTScreen::Shown::Error);
        QCOMPARE(screen->errorLabel()->text(), QStringLiteral("The bots could not be loaded. Try again later."));
    }

    void noBotsMessageWithHelpLink() {
        sandbox->putLicences(QJsonArray{licence(1002, QJsonArray{licenceApp("FAQ bot", "msbot")})});
        runTask(holder->start());
        QCOMPARE(screen->shown(), GPTScreen::Shown::Loaded);
        QVERIFY(screen->loaded()->showsNoBots());
        NoBotsMessage* message = screen->loaded()->noBotsMessage();
        QVERIFY(message->isVisible());
        QCOMPARE(message->messageLabel()->text(), QStringLiteral("No bots with neural network models"));
        QCOMPARE(message->instructionsButton()->text(), QStringLiteral("Setup instructions"));
        platform.urlOpener->opened.clear();
        QTest::mouseClick(message->instructionsButton(), Qt::LeftButton);
        QCOMPARE(platform.urlOpener->opened, QList<QUrl>{QUrl(app::ServiceConfig::current().helpUrl)});
        QVERIFY(!platform.urlOpener->opened.first().isEmpty());
    }

    void dropDowns() {
        // A model without a name is labelled by its id.
        QJsonObject unnamed = model("raw-model", "x");
        unnamed.remove("modelName");
        sandbox->putLicences(QJsonArray{
            licence(1001, QJsonArray{licenceApp("Support bot", "msbot")},
                    QJsonArray{model("sales", "Sales writer"), model("support", "Support assistant", true)}),
            licence(1005, QJsonArray{licenceApp("Bare bot", "msbot")}, QJsonArray{unnamed})});
        runTask(holder->start());
        QComboBox* bots = settingsArea()->botDropdown();
        QComboBox* models = settingsArea()->modelDropdown();
        QCOMPARE(items(bots), (QStringList{"Support bot", "Bare bot"}));
        QCOMPARE(bots->currentIndex(), 0);
        QCOMPARE(items(models), (QStringList{"Support assistant  (Default)", "Sales writer "}));
        QCOMPARE(models->currentText(), QStringLiteral("Support assistant  (Default)"));

        emit models->activated(1);
        QCOMPARE(holder->selectedModel()->id, QStringLiteral("sales"));
        QCOMPARE(models->currentIndex(), 1);
        emit bots->activated(1);
        QCOMPARE(holder->selectedBot()->name, QStringLiteral("Bare bot"));
        QCOMPARE(items(models), QStringList{"raw-model "});
        QCOMPARE(models->currentIndex(), 0);

        // Each takes half of the row, whatever the names.
        QTRY_VERIFY(bots->width() > 0);
        QVERIFY2(qAbs(bots->width() - models->width()) <= 1,
                 qPrintable(QStringLiteral("%1 and %2").arg(bots->width()).arg(models->width())));
        // Choosing with the mouse does not take the focus from the search field.
        QVERIFY(!(bots->focusPolicy() & Qt::ClickFocus));
    }

    // Nothing chosen: both show the hint.
    void dropDownHint() {
        GPTHolder empty(repository);
        SettingsArea area(empty);
        for (QComboBox* box : {static_cast<QComboBox*>(area.botDropdown()), static_cast<QComboBox*>(area.modelDropdown())}) {
            QCOMPARE(box->currentIndex(), -1);
            QCOMPARE(box->placeholderText(), QStringLiteral("Model"));
        }
        QCOMPARE(area.modelDropdown()->count(), 0);
    }

    void answerStates() {
        runTask(holder->start());
        AsnwerArea* area = answerArea();
        QCOMPARE(area->shown(), AsnwerArea::Shown::Hint);
        QCOMPARE(area->hintLabel()->text(), QStringLiteral("Enter a question for a neural network\nand press Enter"));

        auto& search = app::AssistantController::searchController();
        search.setText(QStringLiteral("Where is my parcel?"));
        sandbox->fault({{"pattern", "*/generateMessage"}, {"delayMs", 300}, {"count", 1}});
        auto asking = holder->generateMessage(search.text());
        QCOMPARE(area->shown(), AsnwerArea::Shown::Progress);
        runTask(std::move(asking));
        QCOMPARE(area->shown(), AsnwerArea::Shown::Answer);
        QCOMPARE(area->answerLabel()->text(), holder->answer());
        QVERIFY(area->answerLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(area->answerLabel()->textFormat(), Qt::PlainText);

        // The copy button puts the answer on the clipboard exactly as received.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(area->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), holder->answer());
        QVERIFY(holder->answer().contains(QLatin1Char('\n')));
        // An icon alone says nothing to a screen reader.
        QCOMPARE(area->copyButton()->accessibleName(), QStringLiteral("Copy the answer"));

        search.setText({});
        QCOMPARE(area->shown(), AsnwerArea::Shown::Hint);

        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 429},
                        {"body", QJsonObject{{"success", false}, {"error", QJsonObject{{"message", "Quota <b>exceeded</b>"}}}}},
                        {"count", 1}});
        runTask(holder->generateMessage(QStringLiteral("Again")));
        QCOMPARE(area->shown(), AsnwerArea::Shown::Error);
        QCOMPARE(area->errorLabel()->text(), QStringLiteral("Quota <b>exceeded</b>"));
        QCOMPARE(area->errorLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(textColour(area->errorLabel()), ui::Theme::current().error);
        // Clearing the search field leaves the error.
        search.setText(QStringLiteral(" "));
        QCOMPARE(area->shown(), AsnwerArea::Shown::Error);

        sandbox->fault({{"pattern", "*/generateMessage"}, {"status", 500}, {"body", "oops"}, {"count", 1}});
        runTask(holder->generateMessage(QStringLiteral("Again")));
        QCOMPARE(area->errorLabel()->text(), QStringLiteral("The answer could not be received. Try again later."));
    }

    void otherLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("pt") << "pt"
                            << QStringList{"Não há bots com modelos de redes neurais", "Instruções de configuração",
                                           "Responder", "Modelo", "Support assistant  (Padrão)",
                                           "Insira uma pergunta para a rede neural\ne pressione Enter",
                                           "Copiar a resposta"};
        QTest::newRow("ru") << "ru"
                            << QStringList{"Нет ботов с моделями нейросети", "Инструкция по настройке", "Ответ",
                                           "Модель", "Support assistant  (По умолчанию)",
                                           "Введите вопрос для нейросети\nи нажмите Enter", "Скопировать ответ"};
    }
    void otherLanguages() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        runTask(holder->start());
        settings::applyAppLocalizations(language);
        NoBotsMessage* message = screen->loaded()->noBotsMessage();
        const auto shown = [&] {
            return QStringList{message->messageLabel()->text(), message->instructionsButton()->text(),
                               screen->loaded()->heading()->text(), settingsArea()->modelDropdown()->placeholderText(),
                               settingsArea()->modelDropdown()->itemText(0), answerArea()->hintLabel()->text(),
                               answerArea()->copyButton()->toolTip()};
        };
        // The change of language reaches the widgets as an event.
        QTRY_COMPARE(shown(), texts);
    }
};

QTEST_MAIN(TestGptScreen)
#include "test_gpt_screen.moc"

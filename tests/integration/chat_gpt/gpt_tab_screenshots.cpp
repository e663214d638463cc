// gpt_tab_screenshots DIR: renders the neural-network tab in each of its
// states, light and dark, in three languages, against the sandbox.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include "app/assistant_controller.h"
#include "app/platform.h"
#include "chat_gpt/bots_repository.h"
#include "chat_gpt/gpt_holder.h"
#include "chat_gpt/gpt_screen.h"
#include "chat_gpt/settings_area.h"
#include "gpt_sandbox.h"
#include "settings/app_localizations.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/shell/decoration.h"
#include "ui/shell/theme.h"

using namespace gpt;
using testing_support::runTask;

namespace {

void settle(int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: gpt_tab_screenshots DIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    testing_support::FakePlatform platform;
    app::setPlatformRegistry(&platform.registry);
    gpt_testing::GptSandbox sandbox;
    auto repository = std::make_shared<BotsRepository>();
    int written = 0;

    for (const bool dark : {false, true}) {
        const ui::Theme& theme = dark ? ui::Theme::darkTheme() : ui::Theme::lightTheme();
        ui::Theme::setCurrent(theme);
        QApplication::setPalette(theme.palette());
        qApp->setStyleSheet(theme.styleSheet());
        for (const QString language : {QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("ru")}) {
            settings::applyAppLocalizations(language);
            sandbox.reset();
            app::AssistantController::searchController().setText({});
            GPTHolder holder(repository);
            // The tab's panel, as the main window shows it.
            ui::Panel panel;
            panel.resize(560, 460);
            auto* layout = new QVBoxLayout(&panel);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* screen = new GPTScreen(holder, &panel);
            layout->addWidget(screen);
            panel.show();
            const QString prefix = language + (dark ? QStringLiteral("-dark-gpt-") : QStringLiteral("-light-gpt-"));
            auto save = [&](const QString& name) {
                settle();
                if (panel.grab().save(out.filePath(prefix + name + QStringLiteral(".png")))) ++written;
            };

            sandbox.fault({{"pattern", "v1/licenses"}, {"delayMs", 2000}, {"count", 1}});
            auto loading = holder.start();
            save(QStringLiteral("loading"));
            runTask(std::move(loading));
            save(QStringLiteral("hint"));

            auto& search = app::AssistantController::searchController();
            search.setText(QStringLiteral("How long does delivery to Lisbon take?"));
            sandbox.fault({{"pattern", "*/generateMessage"}, {"delayMs", 2000}, {"count", 1}});
            auto asking = holder.generateMessage(search.text());
            save(QStringLiteral("answer-loading"));
            runTask(std::move(asking));
            save(QStringLiteral("answer"));

            sandbox.fault({{"pattern", "*/generateMessage"}, {"status", 429},
                           {"body", QJsonObject{{"success", false},
                                                {"error", QJsonObject{{"message", "The monthly limit of answers is reached."}}}}},
                           {"count", 1}});
            runTask(holder.generateMessage(search.text()));
            save(QStringLiteral("answer-error"));

            auto* models = screen->loaded()->settingsArea()->modelDropdown();
            models->showPopup();
            settle();
            {
                QImage image = panel.grab().toImage();
                QWidget* popup = models->view()->window();
                QPainter p(&image);
                p.drawPixmap(panel.mapFromGlobal(popup->pos()), popup->grab());
                p.end();
                if (image.save(out.filePath(prefix + QStringLiteral("models.png")))) ++written;
            }
            models->hidePopup();

            sandbox.putLicences(QJsonArray{});
            runTask(holder.start());
            save(QStringLiteral("no-bots"));

            sandbox.fault({{"pattern", "v1/licenses"}, {"status", 503},
                           {"body", QJsonObject{{"success", false},
                                                {"error", QJsonObject{{"message", "The service is under maintenance."}}}}},
                           {"count", 1}});
            runTask(holder.start());
            save(QStringLiteral("bots-error"));
            holder.close();
        }
    }
    settings::applyAppLocalizations(QStringLiteral("en"));
    QTextStream(stdout) << written << " screenshots in " << out.path() << "\n";
    return written == 48 ? 0 : 1;
}

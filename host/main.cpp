// zentaly_assistant: the program the operator starts. It owns the window and
// the platform services, then loads the application module and hands over.

#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "host/main_window.h"
#include "host/module_loader.h"
#include "host/platform_services.h"
#include "host/services/instance_commands.h"
#include "host/single_instance.h"
#include "platform_api/services.h"

namespace {

const char* kUsage =
    "Usage: zentaly_assistant [--help] [--version] [--show | --toggle]\n"
    "\n"
    "Quick responses for operators: Shift+Space (or the shortcut chosen in the\n"
    "settings) calls the window up from any program.\n"
    "\n"
    "Options:\n"
    "  --show       show the running program's window (starts it when it is not running)\n"
    "  --toggle     show the window, or hide it when it is shown; bind this to a\n"
    "               shortcut in the desktop's own settings where the program's\n"
    "               shortcut cannot be registered\n"
    "  --version    print the version\n"
    "  --help       print this help\n"
    "\n"
    "Environment:\n"
    "  ASSISTANT_API_BASE_URL      REST base URL, with trailing /\n"
    "  ASSISTANT_REALTIME_HOST     realtime server host\n"
    "  ASSISTANT_REALTIME_PORT     realtime server port\n"
    "  ASSISTANT_REALTIME_TLS      1 for wss (default), 0 for ws on loopback only\n"
    "  ASSISTANT_REALTIME_KEY      realtime application key\n"
    "  ASSISTANT_CABINET_URL       web cabinet address\n"
    "  ASSISTANT_HELP_URL          help page for bots\n"
    "  ASSISTANT_UPDATE_FEED_URL   update feed\n"
    "  ASSISTANT_DATA_DIR          where the data files live (default: Documents)\n"
    "  ASSISTANT_CA_FILE           extra trusted CA certificates (PEM)\n";

void showHostFailure(QWidget& window, const QString& text) {
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Zentaly Assistant could not start.\n\n") + text, &window);
    label->setTextFormat(Qt::PlainText);  // paths and the loader's own words
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    window.show();
}

}  // namespace

int main(int argc, char** argv) {
    QByteArray command = "show";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--show") || !std::strcmp(argv[i], "--toggle")) {
            command = argv[i] + 2;
            continue;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("zentaly_assistant %s\n", ASSISTANT_VERSION);
            return 0;
        }
        std::fprintf(stderr, "zentaly_assistant: unknown option %s\n\n%s", argv[i], kUsage);
        return 2;
    }

    // X11 everywhere: the global shortcuts and window placement need it (XWayland on Wayland desktops).
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("zentaly_assistant: no X display (DISPLAY is not set).\n", stderr);
        return 1;
    }

    // The module loads on the second core while the toolkit starts on this one.
    host::ModulePreload preload(host::programDirectory());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zentaly_assistant"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zentaly Assistant"));
    QApplication::setApplicationVersion(QStringLiteral(ASSISTANT_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    const QString dataDir = qEnvironmentVariableIsEmpty("ASSISTANT_DATA_DIR")
                                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : qEnvironmentVariable("ASSISTANT_DATA_DIR");
    host::SingleInstance instance(dataDir);
    switch (instance.claim(std::chrono::seconds(20), command)) {
    case host::SingleInstance::Claim::Raised:
        if (command == "show")
            std::fputs("zentaly_assistant is already running; its window was brought to the front.\n", stdout);
        return 0;
    case host::SingleInstance::Claim::Unanswered:
        std::fprintf(stderr, "zentaly_assistant: already running, but it does not answer (%s).\n",
                     qPrintable(instance.error()));
        return 1;
    case host::SingleInstance::Claim::Failed:
        // Without the lock a second start cannot find this one; the boxes' own locks still keep the data safe.
        std::fprintf(stderr, "zentaly_assistant: cannot make sure only one instance runs: %s\n", qPrintable(instance.error()));
        break;
    case host::SingleInstance::Claim::First:
        break;
    }

    auto* window = new host::MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &host::MainWindow::closed, &application, &QApplication::quit);
    QObject::connect(window, &QObject::destroyed, &application, &QApplication::quit);

    // Lives for the whole process (never freed): the module keeps a pointer to it.
    auto& registry = *new platform::PlatformRegistry;
    host::registerPlatformServices(registry, *window);

    // Later starts' commands go to the module once it takes them; until then they show the window.
    instance.setCommandHandler([&registry](const QByteArray& command) {
        if (auto commands = registry.get<host::InstanceCommandsHost>()) commands->run(QString::fromLatin1(command));
    });
    if (instance.error().isEmpty() && !instance.listen([&registry] {
            if (auto w = registry.get<platform::WindowManager>()) w->show();
        }))
        std::fprintf(stderr, "zentaly_assistant: %s; a second start will not find this one.\n",
                     qPrintable(instance.error()));

    QString error;
    preload.wait();
    if (!host::loadAndStartModule(host::moduleCandidates(QApplication::applicationDirPath()), window, &registry,
                                  &error)) {
        std::fprintf(stderr, "zentaly_assistant: %s\n", qPrintable(error));
        showHostFailure(*window, error);
    }
    // Otherwise the module shows the window: in its place, once it is configured.
    return application.exec();
}

#include "app/start_app_wrapper.h"

#include "app/async.h"
#include "app/assistant_controller.h"
#include "app/log.h"
#include "app/platform.h"
#include "app/service_config.h"
#include "auth/authorization_store.h"
#include "core/errors.h"
#include "core/first_paint.h"
#include "platform_api/services.h"
#include "services/api/api_service.h"
#include "quick_responses/box_adapters.h"
#include "quick_responses/quick_response_stores.h"
#include "storage/box_store.h"
#include "storage/private_files.h"

namespace app {

namespace {
// A failure that keeps coming back (a server that stays away, a retry every
// few seconds) shows its stack trace the first time only; each repeat is the
// one line of its text. The memory is bounded: the oldest text is forgotten.
bool firstSighting(const QString& text) {
    static QStringList seen;
    constexpr qsizetype kRemembered = 64;
    const qsizetype at = seen.indexOf(text);
    if (at >= 0) {
        seen.move(at, seen.size() - 1);
        return false;
    }
    seen.push_back(text);
    if (seen.size() > kRemembered) seen.removeFirst();
    return true;
}
// The tree box is the large one the first screen needs: its file is read and
// checked on a worker while the credentials are read, instead of after them.
void prepareCacheBoxes() {
    storage::BoxStore& boxes = storage::BoxStore::instance();
    if (!boxes.isInitialized()) return;
    // The adapters in the order the tree store registers them.
    qr::registerMissingAdapters(boxes.adapters(), {qr::QuickResponsesTreeDataAdapter::kTypeId,
                                                   qr::QuickResponseDetailedDataAdapter::kTypeId,
                                                   qr::ParentDataAdapter::kTypeId});
    boxes.prepareBox(QString::fromLatin1(qr::QuickResponsesTreeStore::kBoxName));
}
// A sign-in is stored when the token box holds data. Then the main screen
// comes first, from the cache, and the work it does not show waits for its
// paint; and the secure store, slowest to answer at the start, is asked for
// its secrets before any box is open.
void expectStoredSignIn() {
    const storage::BoxStore& boxes = storage::BoxStore::instance();
    if (!boxes.isInitialized() || !boxes.holdsData(QString::fromLatin1(auth::AuthorizationStore::kBoxName))) return;
    core::holdUntilFirstPaint();
    auth::AuthorizationStore::readSecretsEarly();
}
}  // namespace

void StartAppWrapper::asyncErrorWrapper(std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const core::TransportError& e) {
            if (!e.response()) return;
            const int status = e.response()->statusCode;
            if (status == 403) {
                const QString host = ServiceConfig::current().apiHost();
                const QString line = !host.isEmpty() && e.options().fullUrl().contains(host)
                                         ? QStringLiteral("Authorization failed. Access token is broken")
                                         : QStringLiteral("Others domain auth error");
                printToLog(line);
                if (firstSighting(line + QLatin1Char(' ') + e.text())) printToLog(e.stackTrace());
            } else if (status == 400) {
                printToLog(QStringLiteral("400 error. Address ") + e.response()->finalUrl);
            }
        } catch (...) {
            QString stack;
            const QString text = core::describeError(std::current_exception(), &stack);
            printToLog(text);
            if (firstSighting(text)) printToLog(stack);
        }
    } catch (...) {
    }
}

QString dataDirectory() {
    const QString configured = ServiceConfig::current().dataDir;
    if (!configured.isEmpty()) return configured;
    const auto documents = platformRegistry().get<platform::DocumentsDirectory>();
    if (!documents) throw core::TextError(QStringLiteral("The documents directory service is not available"));
    return documents->documentsPath();
}

QCoro::Task<bool> StartAppWrapper::startUp(Hooks hooks) {
    try {
        const QStringList problems = ServiceConfig::current().validate();
        if (!problems.isEmpty())
            throw core::TextError(QStringLiteral("The service settings cannot be used: ") + problems.join(QLatin1Char(' ')));
        api::configureTls(ServiceConfig::current().caFile);

        printToLog(QStringLiteral("Start initializing DB"));
        const QString dir = dataDirectory();
        // The folders made for the data are the operator's alone, like the files in them.
        try {
            storage::makePrivateDirectories(dir);
        } catch (const core::TextError& e) {
            throw core::TextError(QStringLiteral("Cannot create the data directory %1 (%2)").arg(dir, e.text()));
        }
        if (hooks.initBoxStore) hooks.initBoxStore(dir);
        expectStoredSignIn();
        prepareCacheBoxes();
        printToLog(QStringLiteral("DB initialized"));

        printToLog(QStringLiteral("Configuring dependencies:"));
        co_await AssistantController::init(hooks.fillRegistry);
        printToLog(QStringLiteral("Dependencies configured, running app..."));
    } catch (...) {
        const auto error = std::current_exception();
        handleError(error);
        if (hooks.startupFailed) hooks.startupFailed(core::describeError(error));
        co_return false;
    }
    if (hooks.showRoot) hooks.showRoot();
    co_return true;
}

void StartAppWrapper::runApplication(Hooks hooks) { spawn(startUp(std::move(hooks))); }

}  // namespace app

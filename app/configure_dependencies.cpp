#include "app/configure_dependencies.h"

#include <QCoro/QCoroFuture>

#include "app/async.h"
#include "app/environment.h"
#include "app/interfaces/auth.h"
#include "app/interfaces/desktop.h"
#include "app/interfaces/quick_responses.h"
#include "app/locator.h"
#include "app/log.h"
#include "core/first_paint.h"

namespace app {

namespace {
QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The tree box of the operator signed in last is decoded and arranged while
// the desktop services start, the shell is built and the credentials are
// read, instead of after them.
void readCacheAhead(Locator& l) {
    if (!l.isRegistered<IQuickResponseRepository>()) return;
    if (const std::optional<qint64> user = l.get<IAuthorizationStore>()->storedUserId())
        l.get<IQuickResponseRepository>()->readAhead(*user);
}
}  // namespace

QCoro::Task<> configureDependencies(RegistryFill fill) {
    Locator& l = locator();
    if (fill)
        co_await fill(l);
    else
        co_await fillRegistry(l);

    printToLog(QStringLiteral("Initialize authorization stores"));
    printToLog(QStringLiteral("Is auth store registered = ") + yesNo(l.isRegistered<IAuthorizationStore>()));
    co_await l.get<IAuthorizationStore>()->init();
    printToLog(QStringLiteral("Is authFields store registered = ") + yesNo(l.isRegistered<IAuthorizationFieldsStore>()));
    co_await l.get<IAuthorizationFieldsStore>()->init();
    printToLog(QStringLiteral("Is auth repository registered = ") + yesNo(l.isRegistered<IAuthorizationRepository>()));

    printToLog(QStringLiteral("Initialize data stores"));
    co_await l.get<IQuickResponsesTreeStore>()->init();
    // The flat list's box is opened when it is first used: after the tree is
    // shown, so that its reading does not compete with the tree's.
    readCacheAhead(l);

    if (ApplicationEnvironment::isDesktop()) {
        printToLog(QStringLiteral("Initialize updater service"));
        printToLog(QStringLiteral("Is update service registered = ") + yesNo(l.isRegistered<IUpdateService>()));
        co_await l.get<IUpdateService>()->init();
        printToLog(QStringLiteral("Initialize window service"));
        co_await l.get<IWindowManager>()->init();
        // The shortcut's grabs wait on the display server, which is busy with
        // the window's first paint at this point of a start from the cache.
        spawn([]() -> QCoro::Task<> {
            co_await core::firstPaint();
            printToLog(QStringLiteral("Initialize key events service"));
            co_await locator().get<IKeyEventManager>()->init();
        }());
    }
}

}  // namespace app
